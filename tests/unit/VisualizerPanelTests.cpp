// The visualizer's parameter panel and its small buttons, headless: layout, hit testing, lane and
// mode state, switching an EQ off and back on, "Init EQ", undo steps, outside clicks and the looks.

#include "EditorTestSupport.h"

#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterIndices.h"
#include "ui/controls/TextParamSlider.h"
#include "ui/visualizer/DetectionEQView.h"
#include "ui/visualizer/LaneEQEditor.h"
#include "ui/visualizer/VisualizerParamsPanel.h"

#include <gtest/gtest.h>

#include <map>

using namespace editor_test;
using namespace VisualizerPanelRules;
namespace PI = ParamIndex;

namespace
{
// Filter set 0 belongs to lane 1 and set 1 to lane 2. Lane 3 has no input filter set, so there is
// no third group here.
constexpr int lowCutA = PI::tdFilter (0, PI::TdFilter::LOW_CUT_ON);
constexpr int highCutA = PI::tdFilter (0, PI::TdFilter::HIGH_CUT_ON);
constexpr int lowCutB = PI::tdFilter (1, PI::TdFilter::LOW_CUT_ON);
constexpr int highCutB = PI::tdFilter (1, PI::TdFilter::HIGH_CUT_ON);
constexpr int soloA = PI::tdFilter (0, PI::TdFilter::MONITOR);

// Takes the lane number as the panel counts it, from 1, while the parameter index helper counts
// from 0: laneEqSwitch (2) asks for lane 1 of the table.
int laneEqSwitch (int lane) { return PI::lane (lane - 1, PI::Lane::OUT_EQ_ENABLE); }

// Calls the handler directly, without a mouse-up and without JUCE's event dispatch. The buttons
// therefore have to act on the press itself, and mouse listeners attached to the component are not
// told.
void press (juce::Component& c)
{
    c.mouseDown (mouseAt (c, c.getLocalBounds().getCentre()));
}

std::vector<float> allValues (StateManager& state)
{
    // Position i holds parameter i, so a parameter index can be used directly as a position in the
    // snapshot.
    std::vector<float> values;
    for (int i = 0; i < StateManager::NUM_PARAMS; ++i)
        values.push_back (state.get_raw_value (i));
    return values;
}

// The indices whose values differ between two snapshots.
std::vector<int> changedIndices (const std::vector<float>& before, const std::vector<float>& after)
{
    // Compares exactly, without a tolerance, and returns the indices in ascending order. Lists it
    // is compared with must be ascending too, and both snapshots must have the same length.
    std::vector<int> changed;
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            changed.push_back ((int) i);
    return changed;
}

// Paints a component over opaque black and returns the image.
juce::Image paintOverBlack (juce::Component& c)
{
    // The image takes its size from the component, so bounds must be set before this is called.
    // Children are painted as well, and the component's own alpha is applied.
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    c.paintEntireComponent (g, false);
    return image;
}

// The tolerance of one step per channel absorbs rounding when translucent colours are blended.
// Alpha is not compared, because the ground is opaque.
void expectColourNear (juce::Colour actual, juce::Colour expected, int tolerance = 1)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << actual.toDisplayString (true);
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << actual.toDisplayString (true);
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << actual.toDisplayString (true);
}

// Gives the colour a translucent fill should leave on the black ground of paintOverBlack. White at
// 0.05, for example, ends up as a grey of about 13 per channel.
juce::Colour overBlack (juce::Colour c)
{
    return juce::Colours::black.overlaidWith (c);
}

// A panel on its own processor's state, expanded, outside any editor.
struct PanelFixture
{
    // Creates the processor but no panel. The panel reads lane and mode while it is constructed,
    // so a test can store those values first and then call build.
    PanelFixture()
    {
        processor = std::make_unique<PluginProcessor> (BuildVariant::Effect);
    }

    // The default size is that of the expanded panel, yet the panel still starts collapsed. Tests
    // of the collapsed look pass a height of 20.
    void build (int width = 541, int height = 293)
    {
        panel = std::make_unique<VisualizerParamsPanel> (processor->stateManager.get(), processor.get());
        panel->setBounds (0, 0, width, height);
    }

    ~PanelFixture()
    {
        // The panel was given raw pointers to the processor and its state manager, so it has to be
        // destroyed before them.
        panel.reset();
        processor.reset();
    }

    StateManager& state() { return *processor->stateManager; }
    // Both accessors work in plain parameter units, such as 12000 for a cut frequency, not in a
    // range of 0 to 1.
    void set (int index, float value) { state().set_parameter_value (index, value); }
    float get (int index) { return state().get_raw_value (index); }

    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<VisualizerParamsPanel> panel;
};
} // namespace

// ---- layout and hit testing ------------------------------------------------------------------------

TEST (VisualizerPanelLayout, NumbersAtTheEditorsWidth)
{
    // The row starts at a margin of 8. Each chip is 22 wide with a gap of 4, which puts the chips
    // at 8, 34 and 60 and the threshold at 86. The last button ends at 533, again 8 from the right
    // edge.
    const auto l = computeLayout (541, 293, true);
    using R = juce::Rectangle<int>;
    EXPECT_EQ (l.laneChips[0], R (8, 8, 22, 22));
    EXPECT_EQ (l.laneChips[1], R (34, 8, 22, 22));
    EXPECT_EQ (l.laneChips[2], R (60, 8, 22, 22));
    EXPECT_EQ (l.threshold, R (86, 8, 102, 22));   // 86..188
    EXPECT_EQ (l.hold, R (192, 8, 63, 22));         // 192..255
    EXPECT_EQ (l.sensitivity, R (263, 8, 51, 22));  // 263..314
    EXPECT_EQ (l.inputEq, R (319, 8, 60, 22));      // 319..379
    EXPECT_EQ (l.outputEq, R (383, 8, 60, 22));     // 383..443
    EXPECT_EQ (l.solo, R (447, 8, 22, 22));         // 447..469
    EXPECT_EQ (l.initEq, R (473, 8, 60, 22));       // 473..533
    // The top is 8 + 22 + 8 = 38, and the height is 293 - 38 - 8 = 247.
    EXPECT_EQ (l.eqView, R (8, 38, 525, 247));
    // Centred with integer division, (541 - 60) / 2 = 240, and set on the bottom edge, 293 - 20 =
    // 273. The EQ view reaches down to 285, so the two overlap by 12 rows.
    EXPECT_EQ (l.handle, R (240, 273, 60, 20));

    // The collapsed panel is exactly as high as its handle, so the handle moves to y 0. The other
    // controls checked here get empty rectangles.
    const auto collapsed = computeLayout (541, 20, false);
    EXPECT_EQ (collapsed.handle, R (240, 0, 60, 20));
    EXPECT_TRUE (collapsed.inputEq.isEmpty());
    EXPECT_TRUE (collapsed.eqView.isEmpty());
}

TEST (VisualizerPanelLayout, TinySizesGiveNoNegativeSizes)
{
    // These widths are too small for the row of fixed controls, and a height of 10 is less than
    // the margins need: 10 - 38 - 8 would give -36 for the EQ view. Such results have to be
    // floored at 0.
    for (int w : { 0, 10, 60, 113, 160 })
    {
        const auto l = computeLayout (w, 10, true);
        for (const auto& r : { l.threshold, l.hold, l.sensitivity, l.inputEq, l.outputEq, l.initEq, l.eqView, l.handle })
        {
            EXPECT_GE (r.getWidth(), 0) << w;
            EXPECT_GE (r.getHeight(), 0) << w;
        }
    }
}

TEST (VisualizerPanelLayout, ChildrenTakeTheirPlacesInTheEditor)
{
    EditorFixture f;
    auto* panel = f.editor->getParamsPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getArrowButton()->getBounds(), juce::Rectangle<int> (240, 0, 60, 20));

    panel->setExpanded (true);
    // Expanding makes the editor place the panel again. It grows upwards: the bottom edge stays at
    // 104 + 293 = 397, the same as 377 + 20 when collapsed.
    ASSERT_EQ (panel->getBounds(), juce::Rectangle<int> (41, 104, 541, 293));
    const auto l = computeLayout (541, 293, true);
    EXPECT_EQ (panel->getArrowButton()->getBounds(), l.handle);
    EXPECT_EQ (panel->getInputEqButton()->getBounds(), l.inputEq);
    EXPECT_EQ (panel->getOutputEqButton()->getBounds(), l.outputEq);
    EXPECT_EQ (panel->getResetEqButton()->getBounds(), l.initEq);
    EXPECT_EQ (panel->getSoloButton (0)->getBounds(), l.solo);
    // Children of different lanes share one rectangle, so visibility alone decides which of them
    // the user sees there.
    EXPECT_EQ (panel->getThresholdSlider (1)->getBounds(), l.threshold);
    EXPECT_EQ (panel->getHoldSlider (0)->getBounds(), l.hold);
    EXPECT_EQ (panel->getSensitivitySlider (1)->getBounds(), l.sensitivity);
    EXPECT_EQ (panel->getLaneEqEditor (2)->getBounds(), l.eqView);
    EXPECT_EQ (panel->getDetectionEq (0)->getBounds(), l.eqView);
    // The handle stays on top of the EQ view it overlaps.
    EXPECT_EQ (panel->getIndexOfChildComponent (panel->getArrowButton()), panel->getNumChildComponents() - 1);
}

TEST (VisualizerPanelHitTest, CollapsedOnlyTheHandleExpandedEverything)
{
    PanelFixture f;
    f.build (541, 20);
    struct Case
    {
        int x, y;
        // The second table below reuses this field for the expected result of the expanded panel.
        bool collapsedHit;
    };
    // The handle spans x 240..299, y 0..19 (right and bottom edges exclusive).
    const Case cases[] = { { 240, 0, true },  { 299, 19, true }, { 270, 10, true },  { 239, 10, false },
                           { 300, 10, false }, { 0, 0, false },  { 540, 19, false }, { 270, 20, false } };
    for (const auto& c : cases)
        EXPECT_EQ (f.panel->hitTest (c.x, c.y), c.collapsedHit) << c.x << "," << c.y;

    f.panel->setExpanded (true);
    // No editor is present to react to the expansion, so the test sets the larger bounds itself.
    f.panel->setBounds (0, 0, 541, 293);
    // Expanded, the full rectangle takes clicks, gaps between controls included. Right and bottom
    // edges are exclusive: 540 and 292 are inside, 541 and 293 outside.
    for (const auto& c : { Case { 0, 0, true }, Case { 540, 292, true }, Case { 541, 10, false }, Case { 10, 293, false },
                           Case { -1, 5, false } })
        EXPECT_EQ (f.panel->hitTest (c.x, c.y), c.collapsedHit) << c.x << "," << c.y;
}

// ---- construction and lane / mode state ----------------------------------------------------------

struct StoredLaneCase
{
    // The stored values are plain floats and may be fractional or out of range. The other two
    // fields are what the panel should make of them.
    float storedLane;
    float storedMode;
    int lane;
    bool inputMode;
};
void PrintTo (const StoredLaneCase& c, std::ostream* os) { *os << "storedLane" << c.storedLane << "_mode" << c.storedMode; }

class VisualizerPanelStartState : public ::testing::TestWithParam<StoredLaneCase>
{
};

TEST_P (VisualizerPanelStartState, ReadsLaneAndModeFromTheState)
{
    const auto c = GetParam();
    PanelFixture f;
    // Both values must be stored before build, since the constructor is what reads them.
    f.set (PI::TD_UI_ACTIVE_LANE, c.storedLane);
    f.set (PI::TD_UI_EQ_MODE, c.storedMode);
    f.build();
    EXPECT_EQ (f.panel->getActiveLane(), c.lane);
    EXPECT_EQ (f.panel->isInputEqMode(), c.inputMode);
    EXPECT_EQ (f.panel->getInputEqButton()->isSelected(), c.inputMode);
    EXPECT_EQ (f.panel->getOutputEqButton()->isSelected(), ! c.inputMode);
    for (int lane = 1; lane <= 3; ++lane)
        EXPECT_EQ (f.panel->getLaneButton (lane)->isSelected(), lane == c.lane);
    // Construction writes nothing: lane 3 forces output mode while the stored mode stays.
    EXPECT_EQ (f.get (PI::TD_UI_EQ_MODE), c.storedMode);
    EXPECT_FALSE (f.panel->isExpanded());
    EXPECT_TRUE (f.panel->getArrowButton()->isVisible());
    // A new panel is collapsed, so even the chips stay hidden although their selected state is
    // already set.
    EXPECT_FALSE (f.panel->getLaneButton (1)->isVisible());
}

INSTANTIATE_TEST_SUITE_P (Stored, VisualizerPanelStartState,
                          ::testing::Values (StoredLaneCase { 0.0f, 1.0f, 1, true }, StoredLaneCase { 4.7f, 1.0f, 1, true },
                                             StoredLaneCase { 2.9f, 0.0f, 2, false }, StoredLaneCase { 3.0f, 1.0f, 3, false },
                                             StoredLaneCase { -2.0f, 0.4f, 1, false }));

TEST (VisualizerPanelState, LaneChipWritesTheLaneAndMarksThePresetModified)
{
    PanelFixture f;
    f.build();
    f.panel->setExpanded (true);
    // Cleared first so that the check below sees the effect of the press and not a flag left over
    // from setting up the panel.
    f.state().preset_modified_pending = false;
    press (*f.panel->getLaneButton (2));
    EXPECT_EQ (f.panel->getActiveLane(), 2);
    EXPECT_EQ (f.get (PI::TD_UI_ACTIVE_LANE), 2.0f);
    EXPECT_TRUE (f.state().preset_modified_pending.load());
    EXPECT_TRUE (f.panel->getLaneButton (2)->isSelected());
    EXPECT_FALSE (f.panel->getLaneButton (1)->isSelected());

    // The active lane again: nothing else changes.
    press (*f.panel->getLaneButton (2));
    EXPECT_EQ (f.get (PI::TD_UI_ACTIVE_LANE), 2.0f);
    EXPECT_TRUE (f.panel->isExpanded());
    // Views are counted from 0, so lane 2 shows detection view 1. A second press on the active
    // chip must neither collapse the panel nor hide this view.
    EXPECT_TRUE (f.panel->getDetectionEq (1)->isVisible());
}

TEST (VisualizerPanelState, LaneThreeLeavesInputModeForGood)
{
    PanelFixture f;
    f.build();
    f.panel->setExpanded (true);
    // The test needs input mode as its starting point, and this is the mode the default parameters
    // give.
    ASSERT_TRUE (f.panel->isInputEqMode());
    f.panel->setActiveLane (3);
    EXPECT_FALSE (f.panel->isInputEqMode());
    // Switching to lane 3 writes output mode into the state. Building a panel with lane 3 already
    // stored is different: there the stored mode is left alone.
    EXPECT_EQ (f.get (PI::TD_UI_EQ_MODE), 0.0f);
    EXPECT_FALSE (f.panel->getInputEqButton()->isVisible());
    EXPECT_TRUE (f.panel->getOutputEqButton()->isSelected());
    EXPECT_TRUE (f.panel->getLaneEqEditor (2)->isVisible());

    f.panel->setActiveLane (1);
    // The earlier input mode was overwritten, so going back to lane 1 brings back the input button
    // but not the mode.
    EXPECT_FALSE (f.panel->isInputEqMode());
    EXPECT_TRUE (f.panel->getInputEqButton()->isVisible());
    EXPECT_TRUE (f.panel->getLaneEqEditor (0)->isVisible());
    EXPECT_FALSE (f.panel->getDetectionEq (0)->isVisible());
}

// Which children show for each (expanded, lane, mode).
struct VisibilityCase
{
    bool expanded;
    // Counted from 1. Lane 3 appears only with input false, because it has no input mode.
    int lane;
    bool input;
    // chips, detA, detB, eq1, eq2, eq3, slidersA, slidersB, soloA, soloB, inputEq, outputEq, init
    std::array<bool, 13> visible;
};
void PrintTo (const VisibilityCase& c, std::ostream* os) { *os << (c.expanded ? "expanded" : "collapsed") << "_lane" << c.lane << (c.input ? "_input" : "_output"); }

class VisualizerPanelVisibility : public ::testing::TestWithParam<VisibilityCase>
{
};

TEST_P (VisualizerPanelVisibility, ShowsTheChildrenOfTheState)
{
    const auto c = GetParam();
    PanelFixture f;
    f.set (PI::TD_UI_ACTIVE_LANE, (float) c.lane);
    f.set (PI::TD_UI_EQ_MODE, c.input ? 1.0f : 0.0f);
    f.build();
    f.panel->setExpanded (c.expanded);
    // Calling setExpanded (false) on a panel that is already collapsed does nothing, so the
    // collapsed case needs this call to run the visibility rules at all.
    f.panel->updateChildVisibility();
    auto& p = *f.panel;
    // The order must match the array in VisibilityCase. Chip 1 stands for all three chips, and the
    // hold sliders stand for the slider group of their lane.
    const std::array<bool, 13> actual { p.getLaneButton (1)->isVisible(),     p.getDetectionEq (0)->isVisible(),
                                        p.getDetectionEq (1)->isVisible(),    p.getLaneEqEditor (0)->isVisible(),
                                        p.getLaneEqEditor (1)->isVisible(),   p.getLaneEqEditor (2)->isVisible(),
                                        p.getHoldSlider (0)->isVisible(),     p.getHoldSlider (1)->isVisible(),
                                        p.getSoloButton (0)->isVisible(),     p.getSoloButton (1)->isVisible(),
                                        p.getInputEqButton()->isVisible(),    p.getOutputEqButton()->isVisible(),
                                        p.getResetEqButton()->isVisible() };
    EXPECT_EQ (actual, c.visible);
    // Threshold and sensitivity share the flags of the hold slider for the same lane, slot 6 for
    // lane 1 and slot 7 for lane 2.
    EXPECT_EQ (p.getThresholdSlider (0)->isVisible(), c.visible[6]);
    EXPECT_EQ (p.getSensitivitySlider (1)->isVisible(), c.visible[7]);
    EXPECT_TRUE (p.getArrowButton()->isVisible());
}

// In each expanded row exactly one of the five EQ views shows, chosen by lane and mode. Sliders
// and solo button follow the lane alone, so they stay when the mode changes, and lane 3 has
// neither of them.
INSTANTIATE_TEST_SUITE_P (
    States, VisualizerPanelVisibility,
    ::testing::Values (
        VisibilityCase { false, 1, true, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        VisibilityCase { true, 1, true, { 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1 } },
        VisibilityCase { true, 2, true, { 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1 } },
        VisibilityCase { true, 1, false, { 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1 } },
        VisibilityCase { true, 2, false, { 1, 0, 0, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1 } },
        VisibilityCase { true, 3, false, { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1 } }));

TEST (VisualizerPanelState, SlidersAndViewsMakeTheirLaneActive)
{
    PanelFixture f;
    f.build();
    // Starts on lane 3 so that the first callback, which leads to lane 2, already causes a change.
    f.panel->setActiveLane (3);
    struct Case
    {
        // A pointer, so that the table refers to the panel's live callback and not to a copy of
        // it.
        std::function<void()>* callback;
        int lane;
    };
    auto& p = *f.panel;
    // Neighbouring rows name different lanes (2, 1, 2, 3, 1, 2), so each call has to switch. A
    // callback that did nothing could not pass on the lane left by the row before.
    const Case cases[] = { { &p.getSensitivitySlider (1)->onInteraction, 2 }, { &p.getHoldSlider (0)->onInteraction, 1 },
                           { &p.getDetectionEq (1)->onInteraction, 2 },       { &p.getLaneEqEditor (2)->onInteraction, 3 },
                           { &p.getDetectionEq (0)->onInteraction, 1 },       { &p.getLaneEqEditor (1)->onInteraction, 2 } };
    for (const auto& c : cases)
    {
        // Calling an empty std::function throws, so a missing callback is reported here as a plain
        // test failure.
        ASSERT_TRUE (*c.callback != nullptr);
        (*c.callback)();
        EXPECT_EQ (p.getActiveLane(), c.lane);
        EXPECT_EQ (f.get (PI::TD_UI_ACTIVE_LANE), (float) c.lane);
    }
    // The threshold sliders have no interaction callback, unlike hold and sensitivity, so code
    // that uses it has to check for null first.
    EXPECT_TRUE (p.getThresholdSlider (0)->onInteraction == nullptr);
    EXPECT_TRUE (p.getThresholdSlider (1)->onInteraction == nullptr);
    EXPECT_FLOAT_EQ (p.getHoldSlider (0)->getTextScale(), 0.45f);
}

TEST (VisualizerPanelState, EqViewsDrawForTheProcessorsCurrentRate)
{
    PanelFixture f;
    f.build(); // not prepared yet: the views keep 44100
    EXPECT_EQ (f.panel->getDetectionEq (0)->getDrawingSampleRate(), 44100.0f);
    EXPECT_EQ (f.panel->getLaneEqEditor (2)->getDrawingSampleRate(), 44100.0f);

    // The host changes the rate after the panel was built: every view follows.
    for (double rate : { 48000.0, 96000.0 })
    {
        // Nothing is called on the panel after the rate changes. The views have to pick up the new
        // rate through the processor, not from a value taken when the panel was built.
        f.processor->prepareToPlay (rate, 256);
        for (int set = 0; set < 2; ++set)
            EXPECT_EQ (f.panel->getDetectionEq (set)->getDrawingSampleRate(), (float) rate);
        for (int lane = 0; lane < 3; ++lane)
            EXPECT_EQ (f.panel->getLaneEqEditor (lane)->getDrawingSampleRate(), (float) rate);
    }
    f.processor->releaseResources();

    // Without a processor the views keep their own default.
    VisualizerParamsPanel alone (&f.state(), nullptr);
    EXPECT_EQ (alone.getDetectionEq (1)->getDrawingSampleRate(), 44100.0f);
}

TEST (VisualizerPanelState, WithoutAStateManagerEverythingStaysQuiet)
{
    // Both pointers are null, so each press below runs through a handler with no state to read or
    // write.
    VisualizerParamsPanel panel (nullptr, nullptr);
    panel.setBounds (0, 0, 541, 293);
    EXPECT_EQ (panel.getActiveLane(), 1);
    panel.setExpanded (true);
    press (*panel.getLaneButton (3));
    // The active lane also lives in the panel itself, so it changes even when it cannot be stored.
    EXPECT_EQ (panel.getActiveLane(), 3);
    press (*panel.getOutputEqButton());
    press (*panel.getResetEqButton());
    press (*panel.getSoloButton (0));
    // Solo and engaged looks come from parameters. Without a state there is nothing to switch on,
    // and they stay off after the presses.
    EXPECT_FALSE (panel.getSoloButton (0)->isSoloOn());
    EXPECT_FALSE (panel.getOutputEqButton()->isEngaged());
    panel.setActiveLane (99); // out of range: clamped, never an invalid lane
    EXPECT_EQ (panel.getActiveLane(), 3);
}

// ---- switching an EQ off and back on ---------------------------------------------------------------

TEST (VisualizerPanelEnableMemory, ToggleRuleTable)
{
    struct Case
    {
        // Each pair is (low cut, high cut). The first two fields are the input of the rule, the
        // last two its result.
        CutPair current, remembered, write, rememberedAfter;
    };
    // If either cut is on, both are written off and the current pair is remembered, replacing an
    // older memory as in row four. If both are off, the remembered pair is written back. A
    // remembered pair of two offs counts as no memory, so row three switches both on.
    const Case cases[] = {
        { { true, false }, {}, {}, { true, false } },
        { { false, false }, { true, false }, { true, false }, { true, false } },
        { { false, false }, {}, { true, true }, {} },
        { { true, true }, { false, true }, {}, { true, true } },
        { { false, true }, { true, true }, {}, { false, true } },
    };
    for (const auto& c : cases)
    {
        const auto r = toggleCuts (c.current, c.remembered);
        EXPECT_EQ (r.write, c.write);
        EXPECT_EQ (r.remembered, c.rememberedAfter);
    }
}

TEST (VisualizerPanelEnableMemory, InputButtonSequenceWithSeparateMemoriesPerLane)
{
    PanelFixture f;
    // The lanes get opposite patterns, (on, off) and (off, on), so a memory shared between them
    // would bring back the wrong cut.
    f.set (lowCutA, 1.0f);
    f.set (highCutA, 0.0f);
    f.set (lowCutB, 0.0f);
    f.set (highCutB, 1.0f);
    f.build();
    f.panel->setExpanded (true);
    auto& inputButton = *f.panel->getInputEqButton();
    ASSERT_TRUE (inputButton.isSelected());

    press (inputButton); // lane 1: low on, high off -> both off, (on, off) remembered
    EXPECT_EQ (f.get (lowCutA), 0.0f);
    EXPECT_EQ (f.get (highCutA), 0.0f);
    // No editor dispatches changes here, so the press itself has to bring the view up to date.
    EXPECT_TRUE (f.panel->getDetectionEq (0)->areCutsOff());
    EXPECT_TRUE (f.panel->isInputEqMode()) << "a press on the selected button keeps the mode";

    f.panel->setActiveLane (2);
    press (inputButton); // lane 2: its own memory, (off, on)
    EXPECT_EQ (f.get (highCutB), 0.0f);

    f.panel->setActiveLane (1);
    // Lane 2 stored its own pair in between. Had that replaced the memory of lane 1, this press
    // would switch on the high cut instead of the low one.
    press (inputButton); // lane 1 back: (1, 0)
    EXPECT_EQ (f.get (lowCutA), 1.0f);
    EXPECT_EQ (f.get (highCutA), 0.0f);
    EXPECT_FALSE (f.panel->getDetectionEq (0)->areCutsOff());

    f.panel->setActiveLane (2);
    press (inputButton); // lane 2 back: (0, 1)
    EXPECT_EQ (f.get (lowCutB), 0.0f);
    EXPECT_EQ (f.get (highCutB), 1.0f);
}

TEST (VisualizerPanelEnableMemory, BothOffWithNothingRememberedSwitchesBothOn)
{
    PanelFixture f;
    // Both cuts are off before the panel exists, so no earlier press could have filled its memory.
    f.set (lowCutA, 0.0f);
    f.set (highCutA, 0.0f);
    f.build();
    f.panel->setExpanded (true);
    press (*f.panel->getInputEqButton());
    EXPECT_EQ (f.get (lowCutA), 1.0f);
    EXPECT_EQ (f.get (highCutA), 1.0f);
}

TEST (VisualizerPanelEnableMemory, OutputButtonFlipsOnlyTheLaneSwitch)
{
    PanelFixture f;
    f.set (PI::TD_UI_ACTIVE_LANE, 2.0f);
    f.set (PI::TD_UI_EQ_MODE, 0.0f);
    f.build();
    f.panel->setExpanded (true);
    // Taken after building and expanding, so that the comparison covers the press and nothing
    // before it.
    const auto before = allValues (f.state());
    // Output mode is already selected, so the press toggles the lane's EQ instead of changing the
    // mode. The list of changes must hold one index, which shows that the band values stay as they
    // were.
    press (*f.panel->getOutputEqButton());
    auto after = allValues (f.state());
    EXPECT_EQ (changedIndices (before, after), std::vector<int> { laneEqSwitch (2) });
    press (*f.panel->getOutputEqButton());
    // A single switch needs no memory: the second press flips it back to its starting value.
    EXPECT_EQ (f.get (laneEqSwitch (2)), before[(size_t) laneEqSwitch (2)]);
}

// ---- Init EQ ----------------------------------------------------------------------------------------

TEST (VisualizerPanelInitEq, InputModeResetsTheSetButNeverItsSwitches)
{
    PanelFixture f;
    f.set (PI::TD_UI_ACTIVE_LANE, 2.0f);
    f.build();
    f.panel->setExpanded (true);
    // Writes to set 1, the input filter of lane 2, which is the active lane in this test.
    const auto set = [&] (int offset, float v) { f.set (PI::tdFilter (1, offset), v); };
    using namespace PI::TdFilter;
    // The two switches get different values, so a reset that gave both the same value would change
    // at least one of them.
    set (LOW_CUT_ON, 1.0f);
    set (HIGH_CUT_ON, 0.0f);
    set (MONITOR, 1.0f);
    set (LOW_CUT_FREQ, 300.0f);
    set (LOW_CUT_Q, 3.0f);
    set (HIGH_CUT_FREQ, 5000.0f);
    set (HIGH_CUT_Q, 0.3f);
    set (LOW_CUT_SLOPE, 7.0f);
    set (HIGH_CUT_SLOPE, 9.0f);
    f.set (PI::tdFilter (0, LOW_CUT_FREQ), 500.0f); // set A is not the active lane's

    const auto before = allValues (f.state());
    press (*f.panel->getResetEqButton());
    const auto after = allValues (f.state());
    // A std::map is sorted by key, so the indices copied from it come out ascending, the order
    // changedIndices uses.
    const std::map<int, float> expected { { PI::tdFilter (1, LOW_CUT_FREQ), 80.0f },    { PI::tdFilter (1, LOW_CUT_Q), 0.707f },
                                          { PI::tdFilter (1, HIGH_CUT_FREQ), 12000.0f }, { PI::tdFilter (1, HIGH_CUT_Q), 0.707f },
                                          { PI::tdFilter (1, LOW_CUT_SLOPE), 1.0f },     { PI::tdFilter (1, HIGH_CUT_SLOPE), 1.0f } };
    std::vector<int> expectedChanged;
    for (const auto& [index, value] : expected)
    {
        EXPECT_FLOAT_EQ (after[(size_t) index], value) << index;
        expectedChanged.push_back (index);
    }
    // Compares the full parameter list, so it also proves that the 500 Hz stored in set A and the
    // three switches were left alone.
    EXPECT_EQ (changedIndices (before, after), expectedChanged);
    EXPECT_EQ (f.get (PI::tdFilter (1, LOW_CUT_ON)), 1.0f);
    EXPECT_EQ (f.get (PI::tdFilter (1, HIGH_CUT_ON)), 0.0f);
    EXPECT_EQ (f.get (PI::tdFilter (1, MONITOR)), 1.0f);
}

TEST (VisualizerPanelInitEq, LaneThreeOutputResetsOnlyItsFortyEightBandValues)
{
    PanelFixture f;
    f.set (PI::TD_UI_ACTIVE_LANE, 3.0f);
    // With lane 3 stored, the panel starts in output mode without the test setting the mode, so
    // Init EQ acts on the band values.
    f.build();
    f.panel->setExpanded (true);
    // Every band value of every lane away from its default, and lane 3's EQ switch on.
    for (int lane = 0; lane < 3; ++lane)
        for (int band = 0; band < 8; ++band)
        {
            const auto on = PI::laneEqBand (lane, band, PI::Lane::Band::ON);
            // The default differs between bands, so the value is flipped relative to it: 1 becomes
            // 0 and 0 becomes 1.
            f.set (on, 1.0f - ParameterDefinitions::PARAM_DEFAULTS[(size_t) on]);
            // Each type must differ from the band's default, or the reset would leave it unchanged
            // and its index would be missing from the list compared below.
            f.set (PI::laneEqBand (lane, band, PI::Lane::Band::TYPE), band == 0 ? 3.0f : (band == 7 ? 5.0f : 1.0f));
            f.set (PI::laneEqBand (lane, band, PI::Lane::Band::FREQ), 777.0f);
            f.set (PI::laneEqBand (lane, band, PI::Lane::Band::GAIN), -9.0f);
            f.set (PI::laneEqBand (lane, band, PI::Lane::Band::Q), 4.0f);
            f.set (PI::laneEqBand (lane, band, PI::Lane::Band::SLOPE), 6.0f);
        }
    f.set (laneEqSwitch (3), 1.0f);

    const auto before = allValues (f.state());
    press (*f.panel->getResetEqButton());
    const auto after = allValues (f.state());
    std::vector<int> lane3Band;
    // The band values of a lane lie next to each other, six for each of eight bands. Counting from
    // band 0, value 0 to band 7, value 5 inclusive gives 6 * 8 = 48 indices.
    for (int index = PI::laneEqBand (2, 0, 0); index <= PI::laneEqBand (2, 7, 5); ++index)
        lane3Band.push_back (index);
    ASSERT_EQ (lane3Band.size(), 48u);
    // Lanes 1 and 2 were moved off their defaults too, so a reset that reached into them would add
    // indices here.
    EXPECT_EQ (changedIndices (before, after), lane3Band);
    for (int index : lane3Band)
        EXPECT_EQ (after[(size_t) index], ParameterDefinitions::PARAM_DEFAULTS[(size_t) index]) << index;
    EXPECT_EQ (f.get (laneEqSwitch (3)), 1.0f);
    // The defaults it lands on: band 1 Low Cut at 30 Hz on, band 8 High Cut at 16 kHz on, 2 to 7 off.
    EXPECT_EQ (f.get (PI::laneEqBand (2, 0, PI::Lane::Band::TYPE)), 2.0f);
    EXPECT_EQ (f.get (PI::laneEqBand (2, 0, PI::Lane::Band::FREQ)), 30.0f);
    EXPECT_EQ (f.get (PI::laneEqBand (2, 7, PI::Lane::Band::FREQ)), 16000.0f);
    EXPECT_EQ (f.get (PI::laneEqBand (2, 3, PI::Lane::Band::ON)), 0.0f);
}

TEST (VisualizerPanelInitEq, WriteListsOfEveryCase)
{
    // The result is a list of index and value pairs, empty when there is nothing to reset, as for
    // the input filter lane 3 does not have.
    EXPECT_TRUE (initEqWrites (true, 3).empty());
    EXPECT_EQ (initEqWrites (true, 1).front(), std::make_pair (PI::tdFilter (0, PI::TdFilter::LOW_CUT_FREQ), 80.0f));
    EXPECT_EQ (initEqWrites (true, 1).size(), 6u);
    EXPECT_EQ (initEqWrites (false, 1).size(), 48u);
    // Lane 2 maps to table lane 1, and the list begins with the lowest index of that lane.
    EXPECT_EQ (initEqWrites (false, 2).front().first, PI::laneEqBand (1, 0, 0));
    // Lane 0 does not exist. It must give an empty list, not indices in front of the first lane.
    EXPECT_TRUE (initEqWrites (false, 0).empty());
}

// ---- undo: one click, one step --------------------------------------------------------------------

struct ClickCase
{
    // Also used as the test name, where GoogleTest accepts no spaces or punctuation.
    const char* label;
    int lane;
    bool inputMode;
    // Which button: 0 Init EQ, 1 the selected mode button (toggle), 2 the other mode button (select),
    // 3 the solo button.
    int button;
};
void PrintTo (const ClickCase& c, std::ostream* os) { *os << c.label; }

class VisualizerPanelUndo : public ::testing::TestWithParam<ClickCase>
{
};

TEST_P (VisualizerPanelUndo, EachClickIsExactlyOneUndoStep)
{
    const auto c = GetParam();
    PanelFixture f;
    f.set (PI::TD_UI_ACTIVE_LANE, (float) c.lane);
    f.set (PI::TD_UI_EQ_MODE, c.inputMode ? 1.0f : 0.0f);
    // This and the next values are moved away from what Init EQ writes, so that a reset in either
    // mode has something to change.
    f.set (lowCutA, 1.0f);
    f.set (PI::tdFilter (0, PI::TdFilter::LOW_CUT_FREQ), 400.0f);
    f.set (PI::laneEqBand (0, 2, PI::Lane::Band::GAIN), 6.0f);
    f.set (laneEqSwitch (1), 1.0f);
    f.build();
    f.panel->setExpanded (true);

    // An edit just before the click, in its own gesture, with no later transaction opened: a click
    // that wrote without a transaction of its own would fold into this one.
    auto& state = f.state();
    state.begin_parameter_gesture (PI::laneEqBand (0, 3, PI::Lane::Band::FREQ));
    state.set_parameter_value (PI::laneEqBand (0, 3, PI::Lane::Band::FREQ), 2222.0f);
    state.end_parameter_gesture (PI::laneEqBand (0, 3, PI::Lane::Band::FREQ));
    // Taken after the gesture, so it includes the 2222 and is the state that one undo must bring
    // back.
    const auto beforeClick = allValues (state);

    auto& p = *f.panel;
    juce::Component* target = nullptr;
    // Cases 1 and 2 depend on the mode: in input mode the input button is the selected one and
    // toggles, while the output button changes the mode.
    switch (c.button)
    {
        case 0: target = p.getResetEqButton(); break;
        case 1: target = c.inputMode ? p.getInputEqButton() : p.getOutputEqButton(); break;
        case 2: target = c.inputMode ? p.getOutputEqButton() : p.getInputEqButton(); break;
        // Solo buttons are counted from 0 and belong to lanes 1 and 2, so a solo case must not use
        // lane 3.
        default: target = p.getSoloButton (c.lane - 1); break;
    }
    press (*target);
    const auto afterClick = allValues (state);
    // Stops here if the click wrote nothing, because the undo below would then take back the
    // earlier edit and the failure would point at the wrong place.
    ASSERT_FALSE (changedIndices (beforeClick, afterClick).empty()) << c.label << ": the click changed nothing";

    state.undo();
    // One undo must restore all values the click wrote, up to 48 of them for Init EQ in output
    // mode.
    EXPECT_EQ (changedIndices (beforeClick, allValues (state)), std::vector<int> {}) << c.label;
    // If the click had joined the transaction of the edit, the same undo would also have removed
    // the 2222.
    EXPECT_EQ (f.get (PI::laneEqBand (0, 3, PI::Lane::Band::FREQ)), 2222.0f) << c.label << ": undo went past the click";

    state.redo();
    // Redo has to bring the complete click back in one step as well, not just the last value it
    // wrote.
    EXPECT_EQ (changedIndices (afterClick, allValues (state)), std::vector<int> {}) << c.label;
}

INSTANTIATE_TEST_SUITE_P (Clicks, VisualizerPanelUndo,
                          ::testing::Values (ClickCase { "InitInput", 1, true, 0 }, ClickCase { "InitOutput", 1, false, 0 },
                                             ClickCase { "InputToggle", 1, true, 1 }, ClickCase { "OutputToggle", 2, false, 1 },
                                             ClickCase { "SelectOutput", 1, true, 2 }, ClickCase { "SelectInput", 2, false, 2 },
                                             ClickCase { "Solo", 1, true, 3 }),
                          [] (const auto& info) { return std::string (info.param.label); });

// ---- engaged looks follow the parameters -----------------------------------------------------------

TEST (VisualizerPanelIndicators, FollowTheRegisteredParametersThroughTheEditor)
{
    EditorFixture f;
    auto& state = f.state();
    auto* panel = f.editor->getParamsPanel();
    state.set_parameter_value (lowCutA, 0.0f);
    state.set_parameter_value (highCutA, 0.0f);
    panel->setActiveLane (1);
    panel->setExpanded (true);
    EXPECT_FALSE (panel->getInputEqButton()->isEngaged());
    EXPECT_TRUE (panel->getDetectionEq (0)->areCutsOff());

    state.set_parameter_value (highCutA, 1.0f);
    // Parameter changes reach the panel when the editor dispatches them. The test does that by
    // hand instead of waiting for the editor's tick.
    f.editor->dispatchPendingChanges();
    // One cut is enough: the low cut is still off, yet the button looks engaged.
    EXPECT_TRUE (panel->getInputEqButton()->isEngaged());
    EXPECT_FALSE (panel->getDetectionEq (0)->areCutsOff());

    // Output: the switch on and at least one band on.
    for (int band = 0; band < 8; ++band)
        state.set_parameter_value (PI::laneEqBand (0, band, PI::Lane::Band::ON), 0.0f);
    state.set_parameter_value (laneEqSwitch (1), 1.0f);
    f.editor->dispatchPendingChanges();
    f.editor->dispatchPendingChanges();
    // The lane switch alone does not count while all eight bands are off, since such an EQ would
    // change nothing.
    EXPECT_FALSE (panel->getOutputEqButton()->isEngaged());
    state.set_parameter_value (PI::laneEqBand (0, 5, PI::Lane::Band::ON), 1.0f);
    f.editor->dispatchPendingChanges();
    EXPECT_TRUE (panel->getOutputEqButton()->isEngaged());
    state.set_parameter_value (laneEqSwitch (1), 0.0f);
    f.editor->dispatchPendingChanges();
    // Band 5 is still on here, so the lane switch by itself is enough to end the engaged look.
    EXPECT_FALSE (panel->getOutputEqButton()->isEngaged());
    EXPECT_EQ (indicatorIndices().size(), 31u);
}

// ---- outside clicks ------------------------------------------------------------------------------------

TEST (VisualizerPanelOutsideClick, PressOutsideCollapsesPressInsideKeepsOpen)
{
    EditorFixture f;
    auto* panel = f.editor->getParamsPanel();
    panel->setExpanded (true);
    // Inside an editor the panel listens to the editor, which is how it hears of presses on
    // components other than its own.
    EXPECT_EQ (panel->getOutsideClickSource(), f.editor.get());

    // The event keeps the component that was pressed. The panel has to decide from that component,
    // because the position (3, 3) is relative to the button and says nothing about the panel.
    panel->mouseDown (mouseAt (*panel->getResetEqButton(), { 3, 3 }));
    panel->mouseDown (mouseAt (*panel, { 300, 200 }));
    EXPECT_TRUE (panel->isExpanded());

    // The knob is not a child of the panel, so a press on it counts as outside even though its
    // coordinates are small.
    auto* knob = f.editor->getMixKnob();
    panel->mouseDown (mouseAt (*knob, { 5, 5 }));
    EXPECT_FALSE (panel->isExpanded());
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (41, 377, 541, 20));

    // Collapsed, a press anywhere does nothing.
    panel->mouseDown (mouseAt (*knob, { 5, 5 }));
    // An outside press collapses and does not toggle, otherwise this second press would have
    // opened the panel again.
    EXPECT_FALSE (panel->isExpanded());
}

TEST (VisualizerPanelOutsideClick, HandleTogglesAndListenerFollowsTheWindow)
{
    PanelFixture f;
    f.build (541, 20);
    auto window = std::make_unique<juce::Component>();
    window->setBounds (0, 0, 700, 500);
    // Passed by reference, so the window shows the panel without owning it. That is why deleting
    // the window later leaves the panel alive.
    window->addAndMakeVisible (*f.panel);
    // Joining a parent is enough to move the listener to the new top-level component.
    EXPECT_EQ (f.panel->getOutsideClickSource(), window.get());

    int expandedCalls = 0;
    bool lastState = false;
    f.panel->onExpandedChanged = [&] (bool e)
    {
        ++expandedCalls;
        lastState = e;
    };
    press (*f.panel->getArrowButton());
    EXPECT_TRUE (f.panel->isExpanded());
    press (*f.panel->getArrowButton());
    EXPECT_FALSE (f.panel->isExpanded());
    // The panel is already collapsed, so the count stays at the two real changes made through the
    // handle.
    f.panel->setExpanded (false); // no effect, no callback
    EXPECT_EQ (expandedCalls, 2);
    EXPECT_FALSE (lastState);

    // The window goes first: the panel lets go of it and never touches it again.
    f.panel->setExpanded (true);
    // Deleted while the panel is open, which is when it is listening for outside presses.
    window.reset();
    // Without a parent the panel is its own top-level component, so it becomes the source itself.
    EXPECT_EQ (f.panel->getOutsideClickSource(), f.panel.get());
    f.panel->setExpanded (false);
    // The callback refers to local variables that are destroyed before the fixture, so the panel
    // is deleted while they still exist.
    f.panel.reset();
}

// ---- hover help ----------------------------------------------------------------------------------------

TEST (PanelButtonHelp, EachButtonShowsItsTextAndHidesItOnExit)
{
    EditorFixture f;
    auto* panel = f.editor->getParamsPanel();
    panel->setExpanded (true);
    auto& tooltip = *f.editor->popUpTooltip;
    struct Case
    {
        juce::Component* button;
        const char* text;
    };
    // The lane chip has no help text. It is in the table to show that entering such a button
    // leaves the tooltip empty and nothing pending.
    const Case cases[] = { { panel->getArrowButton(), "Threshold Settings" },
                           { panel->getInputEqButton(), "Sidechain input EQ" },
                           { panel->getOutputEqButton(), "Lane output EQ" },
                           { panel->getSoloButton (0), "Solo sidechain EQ" },
                           { panel->getResetEqButton(), "Initialize EQ to defaults" },
                           { panel->getLaneButton (2), "" } };
    for (const auto& c : cases)
    {
        // Clears what the previous row may have left, so the text read below comes from this
        // button.
        tooltip.hide();
        c.button->mouseEnter (mouseAt (*c.button, { 4, 4 }));
        EXPECT_EQ (tooltip.getText(), juce::String (c.text));
        EXPECT_EQ (tooltip.isPending(), juce::String (c.text).isNotEmpty()) << c.text;
        c.button->mouseExit (mouseAt (*c.button, { 4, 4 }));
        EXPECT_TRUE (tooltip.getText().isEmpty()) << c.text;
    }

    // Hover looks of the chips follow the pointer.
    auto* chip = panel->getLaneButton (3);
    chip->mouseEnter (mouseAt (*chip, { 4, 4 }));
    EXPECT_TRUE (chip->isHovered());
    chip->mouseExit (mouseAt (*chip, { 4, 4 }));
    EXPECT_FALSE (chip->isHovered());
}

// ---- looks and animations ----------------------------------------------------------------------------

TEST (PanelButtonLooks, ColoursOfTheChips)
{
    EXPECT_EQ (laneColour (1).getARGB(), 0xff66ff44u);
    EXPECT_EQ (laneColour (2).getARGB(), 0xff2d8a4eu);
    EXPECT_EQ (laneColour (3).getARGB(), 0xffd8d8d8u);
    // A lane outside 1 to 3 takes the colour of lane 3 instead of failing.
    EXPECT_EQ (laneColour (7).getARGB(), 0xffd8d8d8u);
    // The selected outline is the lane colour moved about 23 percent of the way to white: red
    // 0x66, which is 102, becomes 0x89, which is 137.
    EXPECT_EQ (laneChipOutline (1, true, false).getARGB(), 0xff89ff6fu);
    EXPECT_EQ (laneChipOutline (2, true, false).getARGB(), 0xff5da576u);
    EXPECT_EQ (laneChipOutline (3, true, false).getARGB(), 0xffe1e1e1u);
    // Alpha is on a scale of 0 to 255, so 13 is about 5 percent and the hovered 38 about 15
    // percent. The last argument is the hover state.
    EXPECT_EQ (laneChipFill (1, false, false).getAlpha(), 13);
    EXPECT_EQ (laneChipFill (1, false, true).getAlpha(), 38);
    EXPECT_EQ (laneChipOutline (1, false, false).getAlpha(), 166);
    EXPECT_EQ (laneChipOutline (1, false, true).getAlpha(), 217);
    EXPECT_EQ (laneChipText (false).getAlpha(), 178);
    EXPECT_EQ (eqModeText (false).getAlpha(), 89);
    EXPECT_EQ (eqModeText (true).getAlpha(), 255);
}

TEST (PanelButtonLooks, PaintedChipsAndModeButtons)
{
    struct Case
    {
        int lane;
        bool selected;
        juce::Colour fill;
    };
    for (const auto& c : { Case { 1, true, juce::Colour (0xff66ff44) }, Case { 2, true, juce::Colour (0xff2d8a4e) },
                           Case { 5, true, juce::Colour (0xffd8d8d8) }, Case { 1, false, overBlack (white (0.05f)) } })
    {
        LaneSelectorButton chip (c.lane);
        // Twice the width the layout gives a chip, which leaves plain fill beside the number for
        // the pixel check.
        chip.setBounds (0, 0, 44, 22);
        chip.setSelected (c.selected);
        const auto image = paintOverBlack (chip);
        expectColourNear (image.getPixelAt (5, 11), c.fill); // left of the centred number
    }

    VisualizerParamsPanel::EqModeButton button ("OutputEQ", false);
    button.setBounds (0, 0, 60, 22);
    button.setSelected (true);
    auto image = paintOverBlack (button);
    expectColourNear (image.getPixelAt (4, 4), overBlack (white (0.05f)));
    // The selection outline runs along x = 1 (half on each neighbouring column).
    const auto outline = image.getPixelAt (1, 11);
    // The line covers this column only in part, so its exact colour depends on anti-aliasing. The
    // test asks for a clearly green pixel instead of a fixed value.
    EXPECT_GT (outline.getGreen(), 90);
    EXPECT_GT (outline.getGreen(), outline.getRed() + 40);
}

TEST (PanelButtonLooks, SoloPulseCycleAndBackground)
{
    // 0.06 per tick, wrapping after 0.94: about 17 ticks per pulse.
    float phase = 0.0f;
    // The loop tests the phase after the step, because the phase also starts at 0. The limit of
    // 100 ends it if the phase should never wrap.
    int ticks = 0;
    do
    {
        phase = nextSoloPulsePhase (phase);
        ++ticks;
    } while (phase >= 0.06f && ticks < 100);
    // Sixteen ticks reach 0.96, and the seventeenth returns to the start and ends the loop.
    EXPECT_EQ (ticks, 17);
    // With solo on, the alpha moves with the phase, from 0.5 at a quarter to 0.15 at three
    // quarters. The two cases with solo off use the same phase, so the step from 0.05 to 0.15
    // comes from hovering alone.
    EXPECT_NEAR (soloBackgroundAlpha (true, false, 0.25f), 0.5f, 1.0e-6f);
    EXPECT_NEAR (soloBackgroundAlpha (true, true, 0.75f), 0.15f, 1.0e-6f);
    EXPECT_NEAR (soloBackgroundAlpha (false, true, 0.3f), 0.15f, 1.0e-6f);
    EXPECT_NEAR (soloBackgroundAlpha (false, false, 0.3f), 0.05f, 1.0e-6f);
    EXPECT_FLOAT_EQ (soloIconOpacity (false, false), 0.35f);
    EXPECT_FLOAT_EQ (soloIconOpacity (false, true), 0.8f);
}

TEST (PanelButtonLooks, SoloButtonWithoutPictureStillTogglesAndPulses)
{
    PanelFixture f;
    // Stands alone on the fixture's state, without a panel. It is declared after the fixture and
    // is therefore destroyed first, while the state still exists.
    VisualizerParamsPanel::HeadphoneButton button (&f.state(), (size_t) soloA);
    button.setBounds (0, 0, 22, 22);
    // Without a picture only the background is painted, so the centre pixel can be compared with
    // the computed alpha.
    button.setIconForTesting ({});
    EXPECT_FALSE (button.isPulseRunning());
    press (button);
    EXPECT_EQ (f.get (soloA), 1.0f);
    button.updatePulseTimer(); // what the registered callback runs on the editor's next tick
    EXPECT_TRUE (button.isPulseRunning());
    for (int i = 0; i < 4; ++i)
        button.tickForTesting();
    // Four ticks of 0.06 give 0.24, close to the brightest point of the pulse at 0.25.
    EXPECT_NEAR (button.getPulsePhase(), 0.24f, 1.0e-5f);
    auto image = paintOverBlack (button);
    const auto expected = overBlack (white (soloBackgroundAlpha (true, false, 0.24f)));
    expectColourNear (image.getPixelAt (11, 11), expected);

    press (button);
    EXPECT_EQ (f.get (soloA), 0.0f);
    button.updatePulseTimer();
    EXPECT_FALSE (button.isPulseRunning());
    // Stopping also resets the phase, so the next pulse starts from the beginning and not in the
    // middle.
    EXPECT_EQ (button.getPulsePhase(), 0.0f);
    image = paintOverBlack (button);
    expectColourNear (image.getPixelAt (11, 11), overBlack (white (0.05f)));
}

TEST (PanelButtonLooks, SoloPulseStartsWhenUndoSwitchesSoloOn)
{
    EditorFixture f;
    auto* panel = f.editor->getParamsPanel();
    auto* solo = panel->getSoloButton (0);
    press (*solo);
    f.editor->dispatchPendingChanges();
    EXPECT_TRUE (solo->isPulseRunning());
    // The second press is an undo step of its own, so the undo below takes back this one alone and
    // solo returns to on.
    press (*solo);
    f.editor->dispatchPendingChanges();
    EXPECT_FALSE (solo->isPulseRunning());

    f.state().undo(); // solo back on without a press
    f.editor->dispatchPendingChanges();
    EXPECT_EQ (f.state().get_raw_value (soloA), 1.0f);
    // The pulse has to follow the parameter. If the press handler started it, solo could be on
    // here without a pulse.
    EXPECT_TRUE (solo->isPulseRunning());
}

TEST (PanelButtonLooks, SoloPictureIsPaintedAtItsOpacity)
{
    const auto& mask = VisualizerParamsPanel::HeadphoneButton::loadIcon();
    ASSERT_TRUE (mask.isValid());
    EXPECT_EQ (mask.getWidth(), 750);
    EXPECT_EQ (mask.getHeight(), 500);
    EXPECT_EQ (mask.getPixelAt (0, 0).getAlpha(), 0) << "white ground becomes transparent";
    // Samples every fifth pixel in both directions, 150 * 100 = 15000 points, and asks for more
    // than 50 fully opaque ones. That shows strokes exist without tying the test to the exact
    // drawing.
    int opaque = 0;
    for (int y = 0; y < 500; y += 5)
        for (int x = 0; x < 750; x += 5)
            opaque += mask.getPixelAt (x, y).getAlpha() == 255 ? 1 : 0;
    EXPECT_GT (opaque, 50) << "the dark strokes become opaque white";
}

TEST (PanelButtonLooks, HeadphoneMaskFormula)
{
    juce::Image source (juce::Image::RGB, 4, 1, true);
    source.setPixelAt (0, 0, juce::Colours::black);
    source.setPixelAt (1, 0, juce::Colours::white);
    source.setPixelAt (2, 0, juce::Colour (100, 100, 100));
    source.setPixelAt (3, 0, juce::Colour (11, 40, 250));
    // The mask is white with the darkness of the source as its alpha, 255 minus the mean of the
    // three channels. Black gives 255, white gives 0 and a grey of 100 gives 155.
    const auto mask = makeHeadphoneMask (source);
    // The source has no alpha channel, so the mask must be a new image in a format that has one.
    ASSERT_EQ (mask.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (mask.getPixelAt (0, 0).getARGB(), 0xffffffffu);
    EXPECT_EQ (mask.getPixelAt (1, 0).getAlpha(), 0);
    EXPECT_EQ (mask.getPixelAt (2, 0).getAlpha(), 155);
    EXPECT_EQ (mask.getPixelAt (3, 0).getAlpha(), 154); // 255 - 301 / 3 = 154.67, truncated
    // An invalid picture gives an invalid mask instead of an access to missing pixels.
    EXPECT_FALSE (makeHeadphoneMask ({}).isValid());
}

TEST (PanelButtonLooks, InitEqFlashRunsSevenTicksAndRestartsOnAPress)
{
    VisualizerParamsPanel::ResetEqButton button;
    button.setBounds (0, 0, 60, 22);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    press (button);
    EXPECT_EQ (clicks, 1);
    EXPECT_TRUE (button.isPulsing());
    // Each tick adds 0.15. Six ticks reach 0.9, and a seventh would give 1.05, past the end, so it
    // stops the flash and sets the phase back to 0.
    const float phases[] = { 0.15f, 0.3f, 0.45f, 0.6f, 0.75f, 0.9f };
    for (auto expected : phases)
    {
        button.tickForTesting();
        EXPECT_NEAR (button.getPulsePhase(), expected, 1.0e-5f);
        EXPECT_TRUE (button.isPulsing());
    }
    button.tickForTesting(); // seventh tick ends it
    EXPECT_FALSE (button.isPulsing());
    EXPECT_EQ (button.getPulsePhase(), 0.0f);
    // This is the resting fill at 0.85. The flash begins at 0.9, so a button at phase 0 still
    // looks different while it is pulsing.
    expectColourNear (paintOverBlack (button).getPixelAt (4, 4), overBlack (white (0.85f)));

    press (button);
    // Two ticks move the phase to 0.3, so the 0 found after the next press can only come from a
    // restart.
    button.tickForTesting();
    button.tickForTesting();
    press (button); // restarts at phase 0 and resets again
    EXPECT_EQ (clicks, 3);
    EXPECT_EQ (button.getPulsePhase(), 0.0f);
    EXPECT_TRUE (button.isPulsing());
    expectColourNear (paintOverBlack (button).getPixelAt (4, 4), overBlack (white (0.9f)));
}

TEST (PanelButtonLooks, HandleChevronPointsUpCollapsedDownExpanded)
{
    PanelFixture f;
    f.build (541, 20);
    auto& arrow = *f.panel->getArrowButton();
    ASSERT_EQ (arrow.getBounds(), juce::Rectangle<int> (240, 0, 60, 20));
    // cx 30, cy 10, dx 16, dy 2.8: the tip at (30, 7.2) collapsed, (30, 12.8) expanded.
    auto image = paintOverBlack (arrow);
    // At the centre column the bright row is the one that holds the tip, so comparing rows 7 and
    // 13 tells the direction without depending on exact anti-aliased values.
    EXPECT_GT (image.getPixelAt (30, 7).getBrightness(), image.getPixelAt (30, 13).getBrightness() + 0.2f);
    // The left arm ends at x 30 - 16 = 14 and y 10 + 2.8 = 12.8, the low end of a chevron that
    // points up.
    EXPECT_GT (image.getPixelAt (14, 13).getBrightness(), 0.3f);

    f.panel->setExpanded (true);
    image = paintOverBlack (arrow);
    // The same two rows are compared the other way round, since only the direction of the chevron
    // has changed.
    EXPECT_GT (image.getPixelAt (30, 13).getBrightness(), image.getPixelAt (30, 7).getBrightness() + 0.2f);
    // The background away from the chevron: 0x80101010 over black.
    expectColourNear (image.getPixelAt (3, 10), overBlack (juce::Colour (0x80101010)));
}

TEST (VisualizerPanelPaint, ExpandedBackgroundAndCollapsedNothing)
{
    PanelFixture f;
    f.build();
    // Starts fully transparent, not black, so that a pixel with alpha 0 proves nothing was painted
    // there.
    juce::Image image (juce::Image::ARGB, 541, 293, true);
    {
        juce::Graphics g (image);
        // Calls paint alone, so the handle, which is visible even when collapsed, cannot leave
        // marks in the image.
        f.panel->paint (g);
    }
    EXPECT_EQ (image.getPixelAt (100, 150).getAlpha(), 0);
    f.panel->setExpanded (true);
    f.panel->setBounds (0, 0, 541, 293);
    // The controls end at y 30 and the EQ view begins at 38, so row 34 lies in the gap where no
    // child covers the fill.
    image = paintOverBlack (*f.panel);
    // Between the top row and the EQ view: the panel's own fill, 0x1e1e1e at 0.78 over black.
    expectColourNear (image.getPixelAt (270, 34), overBlack (juce::Colour (0xff1e1e1e).withAlpha (0.78f)));
}
