/*
 * Checks the plug-in's editor as a whole: where its children lie, how parameter changes reach
 * widgets, and how the tooltip, preset header, fonts and outgoing links behave. Tests change the
 * shared state or call a widget's handler directly, then run dispatchPendingChanges() as one
 * editor tick, since setters only raise flags. Clicks made with triggerClick() are posted, so the
 * message loop has to run before their result shows. The link opener, the build links and the
 * preset files outlast a single test, so tests that change them put them back.
 */
#include "EditorTestSupport.h"

#include "parameters/ParameterIndices.h"
#include "ui/LinkOpener.h"
#include "ui/Typefaces.h"

#include <BuildSettings.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using editor_test::EditorFixture;

// ---- layout -----------------------------------------------------------------------------------------

namespace
{
// Pairs a name that boundsOf() understands with the rectangle the child must have.
struct LayoutCase
{
    const char* child;
    juce::Rectangle<int> expected; // px, editor coordinates at 1000 x 750
};

// Turns a name from the layout table into the current rectangle of that child. Fixed names are
// compared first, then the names built from an index: lane1 to lane3, slotA to slotC and flow1 to
// flow4. A new kind of table entry needs a branch here as well.
juce::Rectangle<int> boundsOf (AudioPluginAudioProcessorEditor& e, const juce::String& child)
{
    // The return type is spelled out because plain auto would drop the reference and try to copy
    // the lane's controls.
    auto lane = [&] (int n) -> const AudioPluginAudioProcessorEditor::LaneControls& { return e.getLane (n); };
    if (child == "presetHeader") return e.getPresetHeader()->getBounds();
    if (child == "logo") return e.getLogoComponent().getBounds();
    if (child == "help") return e.getHelpButton()->getBounds();
    if (child == "undoRedo") return e.getUndoRedoButtons()->getBounds();
    if (child == "tapMode") return e.getTapModeButton()->getBounds();
    if (child == "visualizer") return e.getVisualizer()->getBounds();
    if (child == "paramsPanel") return e.getParamsPanel()->getBounds();
    if (child == "helpPanel") return e.getHelpButton()->getHelpPanel().getBounds();
    if (child == "inputGain") return e.getInputGainKnob()->getBounds();
    if (child == "outputGain") return e.getOutputGainKnob()->getBounds();
    if (child == "mix") return e.getMixKnob()->getBounds();
    if (child == "meter") return e.getStereoMeter()->getBounds();
    if (child == "globalPanel") return e.getGlobalControlPanel()->getBounds();
    if (child == "meterBox") return e.getMeterBoxBounds();
    for (int n = 0; n < 3; ++n)
    {
        // Names count from 1 and the accessors from 0: "lane3.sendC" is sends[2] of getLane (2).
        const auto prefix = "lane" + juce::String (n + 1) + ".";
        if (child == prefix + "solo") return lane (n).solo->getBounds();
        if (child == prefix + "mute") return lane (n).mute->getBounds();
        if (child == prefix + "gain") return lane (n).gain->getBounds();
        for (int s = 0; s < 3; ++s)
            if (child == prefix + "send" + juce::String::charToString ((juce::juce_wchar) ('A' + s)))
                return lane (n).sends[(size_t) s]->getBounds();
    }
    for (int s = 0; s < 3; ++s)
        if (child == "slot" + juce::String::charToString ((juce::juce_wchar) ('A' + s)))
            return e.getSlotPanel (s)->getLayoutBounds();
    for (int f = 0; f < 4; ++f)
        if (child == "flow" + juce::String (f + 1))
            return e.getFlowToggle (f)->getBounds();
    // Only a name without a branch gets here. The failure is not fatal, so the remaining entries
    // are still checked, and the empty rectangle returned differs from the table's.
    ADD_FAILURE() << "unknown child " << child;
    return {};
}

// The collapsed parameter panel shares its bottom edge with the visualizer: 377 + 20 = 104 + 293 =
// 397. The lanes have no single pitch: solo and mute step by 81 px twice, gains and sends by 79
// and then 81, so a rectangle cannot be worked out from lane 1 alone.
const LayoutCase layoutCases[] = {
    { "presetHeader", { 111, 79, 400, 24 } },
    { "logo", { 60, 32, 120, 38 } },
    { "help", { 41, 83, 16, 16 } },
    { "undoRedo", { 62, 83, 32, 16 } },
    { "tapMode", { 517, 83, 65, 18 } },
    { "lane1.solo", { 612, 128, 26, 26 } },
    { "lane2.solo", { 612, 209, 26, 26 } },
    { "lane3.solo", { 612, 290, 26, 26 } },
    { "lane1.mute", { 612, 154, 26, 26 } },
    { "lane2.mute", { 612, 235, 26, 26 } },
    { "lane3.mute", { 612, 316, 26, 26 } },
    { "lane1.gain", { 651, 129, 52, 52 } },
    { "lane2.gain", { 651, 208, 52, 52 } },
    { "lane3.gain", { 651, 289, 52, 52 } },
    { "lane1.sendA", { 718, 128, 55, 55 } },
    { "lane1.sendB", { 804, 128, 55, 55 } },
    { "lane1.sendC", { 890, 128, 55, 55 } },
    { "lane2.sendA", { 718, 207, 55, 55 } },
    { "lane3.sendC", { 890, 288, 55, 55 } },
    { "visualizer", { 41, 104, 541, 293 } },
    { "paramsPanel", { 41, 377, 541, 20 } },
    { "helpPanel", { 41, 104, 541, 293 } },
    { "slotA", { 35, 512, 142, 130 } },
    { "slotB", { 238, 512, 142, 130 } },
    { "slotC", { 442, 512, 142, 130 } },
    { "flow1", { 199, 573, 24, 24 } },
    { "flow2", { 404, 573, 24, 24 } },
    { "flow3", { 769, 417, 12, 12 } },
    { "flow4", { 819, 417, 12, 12 } },
    { "inputGain", { 638, 462, 123, 123 } },
    { "outputGain", { 835, 462, 123, 123 } },
    { "mix", { 760, 554, 75, 75 } },
    { "meter", { 621, 650, 352, 44 } },
    { "globalPanel", { 617, 697, 356, 21 } },
    { "meterBox", { 615, 642, 365, 79 } },
};
} // namespace

TEST (EditorWindow, FixedSizeAndChildRectangles)
{
    EditorFixture f;
    // The table holds only for this size, so a wrong size ends the test before the rectangles add
    // noise.
    ASSERT_EQ (f.editor->getWidth(), 1000);
    ASSERT_EQ (f.editor->getHeight(), 750);
    EXPECT_FALSE (f.editor->isResizable());
    EXPECT_TRUE (f.editor->isOpaque());

    for (const auto& c : layoutCases)
        EXPECT_EQ (boundsOf (*f.editor, c.child), c.expected) << c.child;
}

TEST (EditorWindow, ExpandedPanelCoversDisplayAndCollapsingRelaysOut)
{
    EditorFixture f;
    auto* panel = f.editor->getParamsPanel();
    // Expanding grows the panel upwards over the whole visualizer, from 20 to 293 px, with the
    // bottom edge staying at 397.
    panel->setExpanded (true);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (41, 104, 541, 293));
    panel->setExpanded (false);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (41, 377, 541, 20));
}

TEST (EditorWindow, PaintsBackgroundAndMeterBoxWithoutDisplay)
{
    EditorFixture f;
    juce::Image image (juce::Image::RGB, 1000, 750, true);
    {
        juce::Graphics g (image);
        // This paints the children too, which is why the sampled point has to miss them: x = 618
        // lies between the box's left edge at 615 and the meter's at 621, and y = 670 is above the
        // strip at 697.
        f.editor->paintEntireComponent (g, false);
    }
    // Inside the meter box, away from its outline and from every child that draws (left of the
    // meter, above the global strip).
    EXPECT_EQ (image.getPixelAt (618, 670).getARGB(), 0xff0a0a0au);
    // The background artwork covers the rest: not the plain fallback grey.
    EXPECT_NE (image.getPixelAt (5, 5).getARGB(), 0xffc6c6c6u);
}

TEST (EditorWindow, LaneWidgetsMakeTheirLaneActive)
{
    EditorFixture f;
    for (int lane = 0; lane < 3; ++lane)
    {
        const auto& controls = f.editor->getLane (lane);
        // Calling an empty std::function throws, so a handler that was not set has to end the test
        // here.
        ASSERT_TRUE (controls.sends[2]->onInteraction != nullptr);
        controls.sends[2]->onInteraction();
        // The panel counts lanes from 1, getLane() from 0.
        EXPECT_EQ (f.editor->getParamsPanel()->getActiveLane(), lane + 1);
        EXPECT_TRUE (controls.sends[0]->tapCapable);
    }
}

// ---- change dispatch ----------------------------------------------------------------------------------

namespace
{
// Gives the registrations an owner and records the indices in the order their callbacks run.
struct CountingComponent : juce::Component
{
    std::vector<int> dispatched;
};
} // namespace

// One tick hands out at most 32 changes and keeps its place in a cursor: 100 to 131 go first, the
// cursor stops at 132, and the next tick brings 132 to 139.
TEST (EditorChangeDispatch, FortyChangesArriveAsThirtyTwoThenEight)
{
    EditorFixture f;
    auto& state = f.state();
    // Flags still up from building the editor would use part of the 32.
    f.consumeAllChanges();

    CountingComponent probe;
    constexpr int first = 100, count = 40;
    // The index is captured by value, as the callbacks run after the loop variable has gone.
    for (int i = first; i < first + count; ++i)
        state.register_component (i, &probe, [&probe, i] { probe.dispatched.push_back (i); });

    for (int i = first; i < first + count; ++i)
        state.parameter_changed_flags[(size_t) i] = true;
    // The single flags are written past the state's setters, so the common flag has to be raised
    // by hand as well.
    state.any_parameter_changed = true;

    f.editor->dispatchPendingChanges();
    ASSERT_EQ (probe.dispatched.size(), 32u);
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ (probe.dispatched[(size_t) k], first + k) << "index order from the cursor";
    EXPECT_TRUE (state.any_parameter_changed.load()) << "the next tick must continue";
    EXPECT_EQ (f.editor->getChangeCursor(), first + 32);

    f.editor->dispatchPendingChanges();
    EXPECT_EQ (probe.dispatched.size(), 40u);
    EXPECT_EQ (probe.dispatched.back(), first + count - 1);
    EXPECT_FALSE (state.any_parameter_changed.load());

    // The callbacks refer to the probe, which is destroyed before the fixture and its state, so
    // they are taken out first.
    for (int i = first; i < first + count; ++i)
        state.unregister_component (i, &probe);
}

TEST (EditorChangeDispatch, HostChangeRepaintsRegisteredCallbackOnNextTick)
{
    EditorFixture f;
    auto& state = f.state();
    f.consumeAllChanges();

    int calls = 0;
    CountingComponent probe;
    state.register_component (ParamIndex::GLOBAL_MIX, &probe, [&calls] { ++calls; });
    state.set_parameter_normalised (ParamIndex::GLOBAL_MIX, 0.25f);
    EXPECT_EQ (calls, 0) << "never synchronous";
    f.editor->dispatchPendingChanges();
    EXPECT_EQ (calls, 1);
    state.unregister_component (ParamIndex::GLOBAL_MIX, &probe);
}

TEST (EditorChangeDispatch, TickDoesNothingWhileProcessorIsBeingDestroyed)
{
    EditorFixture f;
    auto& state = f.state();
    f.consumeAllChanges();
    state.parameter_changed_flags[5] = true;
    state.any_parameter_changed = true;
    f.processor->isBeingDestroyed = true;
    f.editor->dispatchPendingChanges();
    // Both the common flag and the single one have to survive: a tick that cleared either would
    // have consumed the change.
    EXPECT_TRUE (state.any_parameter_changed.load());
    EXPECT_TRUE (state.parameter_changed_flags[5].load());
    f.processor->isBeingDestroyed = false;
}

TEST (EditorChangeDispatch, PendingChangeMarksPresetModifiedAndHeaderShowsStar)
{
    EditorFixture f;
    auto& state = f.state();
    f.editor->dispatchPendingChanges(); // refreshes the header
    f.editor->getPresetHeader()->initPreset();
    EXPECT_EQ (f.editor->getPresetHeader()->getNameButton().getButtonText(), "INIT");
    // Loading INIT sets parameters itself; that must not count as an edit.
    EXPECT_FALSE (state.preset_modified_pending.load());

    state.set_parameter_normalised (ParamIndex::GLOBAL_MIX, 0.3f);
    EXPECT_TRUE (state.preset_modified_pending.load());
    f.editor->dispatchPendingChanges();
    f.editor->dispatchPendingChanges();
    EXPECT_FALSE (state.preset_modified_pending.load());
    EXPECT_EQ (f.editor->getPresetHeader()->getNameButton().getButtonText(), "INIT*");
}

// A new instance shows "INIT" without the modified mark, also after a host has set every parameter
// to the value it holds or to its default (as Ardour and other hosts do after adding a plug-in, one
// keeping values as six-digit text among them), until a value the preset holds changes.
TEST (EditorChangeDispatch, ANewInstanceShowsInitUnmarkedThroughHostEchoesUntilAValueChanges)
{
    EditorFixture f;
    auto& state = f.state();
    // Runs two ticks first, so that a pending mark has reached the button by the time its text is
    // read.
    const auto shownName = [&f]
    {
        f.editor->dispatchPendingChanges();
        f.editor->dispatchPendingChanges();
        return f.editor->getPresetHeader()->getNameButton().getButtonText();
    };
    EXPECT_EQ (shownName(), "INIT");

    for (int i = 0; i < ParameterDefinitions::NUM_PARAMS; ++i)
    {
        auto* parameter = state.get_parameter (i);
        if (parameter == nullptr)
            continue;
        // Three echoes in turn: the value held, the default, and the default after a trip through
        // text.
        parameter->setValueNotifyingHost (parameter->getValue());
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
        char text[32];
        // %g writes six significant digits, so the value read back can differ in its last bits: a
        // float 1/3 is 0.333333343, its text 0.333333. Such a difference must not count as a
        // change.
        std::snprintf (text, sizeof (text), "%g", (double) parameter->convertFrom0to1 (parameter->getDefaultValue()));
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (std::strtof (text, nullptr)));
    }
    EXPECT_EQ (shownName(), "INIT") << "a host's echo is no change";

    state.begin_parameter_gesture (ParamIndex::GLOBAL_MIX);
    state.set_parameter_normalised (ParamIndex::GLOBAL_MIX, 0.3f);
    state.end_parameter_gesture (ParamIndex::GLOBAL_MIX);
    EXPECT_EQ (shownName(), "INIT*");
}

TEST (EditorChangeDispatch, SendButtonsRepaintOnlyWhenLatchMaskChanges)
{
    EditorFixture f;
    auto& state = f.state();
    state.set_parameter_normalised (ParamIndex::GLOBAL_PERFORMANCE_MODE, 1.0f);
    // The triggers lie lane by lane with three sends each: lane 2, FX B is 1 * 3 + 1 = 4, and its
    // bit in the mask is 1 << 4 = 16.
    f.processor->midiLaneTriggers[4] = 1; // lane 2, FX B
    f.editor->dispatchPendingChanges();
    EXPECT_EQ (f.editor->getSendLatchMask(), 16);

    // Mode off: the mask is not read and keeps its last value.
    state.set_parameter_normalised (ParamIndex::GLOBAL_PERFORMANCE_MODE, 0.0f);
    // The trigger is cleared while the mode is off; a tick that still read the triggers would
    // bring the mask to 0.
    f.processor->midiLaneTriggers[4] = 0;
    f.editor->dispatchPendingChanges();
    EXPECT_EQ (f.editor->getSendLatchMask(), 16);
}

namespace
{
// Counts the repaints a component asks for, with no display: JUCE hands each repaint of a component
// that has a cached image to that image first (and stops there when it answers false).
struct RepaintCounter : juce::CachedComponentImage
{
    // The count lives with the caller, because the component owns this object and deletes it when
    // another image is set.
    explicit RepaintCounter (int& countIn) : count (countIn) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++count; return false; }
    bool invalidate (const juce::Rectangle<int>&) override { ++count; return false; }
    void releaseResources() override {}
    int& count;
};
} // namespace

TEST (EditorChangeDispatch, PerformanceModeChangeRepaintsTheNineSendsAndTheTapModeButton)
{
    EditorFixture f;
    auto& state = f.state();
    state.set_parameter_value (ParamIndex::GLOBAL_PERFORMANCE_MODE, 1.0f);
    f.processor->midiLaneTriggers[4] = 1; // a MIDI note holds lane 2's send to FX B open
    f.editor->dispatchPendingChanges();
    auto& heldSend = *f.editor->getLane (1).sends[1];
    ASSERT_TRUE (heldSend.isOn()) << "lit by the note in performance mode";
    f.consumeAllChanges();

    std::vector<juce::Component*> watched;
    for (int lane = 0; lane < 3; ++lane)
        for (auto& send : f.editor->getLane (lane).sends)
            watched.push_back (send.get());
    watched.push_back (f.editor->getTapModeButton());
    // The counters below keep references to these elements, so the vector must not be resized from
    // here on; std::fill only rewrites the values.
    std::vector<int> repaints (watched.size(), 0);
    for (size_t k = 0; k < watched.size(); ++k)
        watched[k]->setCachedComponentImage (new RepaintCounter (repaints[k]));

    // Off with the note still held (the latch step then skips the sends), then on again with the
    // same latches (the mask it stored has not changed): each change repaints all ten.
    for (const float mode : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (mode);
        std::fill (repaints.begin(), repaints.end(), 0);
        state.set_parameter_value (ParamIndex::GLOBAL_PERFORMANCE_MODE, mode);
        f.editor->dispatchPendingChanges();
        // At least one repaint is expected, not exactly one, since a component may be invalidated
        // more than once in a tick.
        for (size_t k = 0; k < watched.size(); ++k)
            EXPECT_GE (repaints[k], 1) << (k < 9 ? "send " + std::to_string (k) : std::string ("tap mode button"));
        // The trigger stays at 1 throughout, so the send's look follows the mode alone: dark at 0,
        // lit at 1.
        EXPECT_EQ (heldSend.isOn(), mode > 0.5f);
    }

    // A tick with no change repaints nothing.
    std::fill (repaints.begin(), repaints.end(), 0);
    f.editor->dispatchPendingChanges();
    for (size_t k = 0; k < watched.size(); ++k)
        EXPECT_EQ (repaints[k], 0) << k;

    // Setting nullptr deletes the counters while the vector they write to still exists; the
    // components live on with the fixture and may ask for repaints during teardown.
    for (auto* component : watched)
        component->setCachedComponentImage (nullptr);
    f.processor->midiLaneTriggers[4] = 0;
}

// ---- tooltip ------------------------------------------------------------------------------------------

namespace
{
// The width a bubble with one line must have: the text's width in the tooltip's font, rounded up
// so that no fraction of a pixel is lost, plus 16 px of padding.
int expectedWidth (const juce::String& text)
{
    return (int) std::ceil (EditorFonts::menlo (12.0f).getStringWidthFloat (text)) + 16;
}
} // namespace

TEST (EditorTooltip, PlacementBelowRightThenFlippedAndClamped)
{
    EditorFixture f;
    auto& tooltip = *f.editor->popUpTooltip;
    const juce::String text ("Output gain");
    const auto w = expectedWidth (text);

    // The bubble's corner goes 10 px right of and 20 px below the anchor: (100, 100) gives (110,
    // 120). At x = 990 it would cross the edge at 1000, so its right side ends 10 px left of the
    // anchor, at 980. At y = 740 it would end at 740 + 20 + 24 = 784, beyond 750, so it moves to
    // 706 and ends 10 px above the anchor.
    struct Case
    {
        const char* label;
        juce::Point<int> anchor;
        juce::Rectangle<int> expected;
    } cases[] = {
        { "free space", { 100, 100 }, { 110, 120, w, 24 } },
        { "right edge flips left", { 990, 100 }, { 990 - w - 10, 120, w, 24 } },
        { "bottom edge flips up", { 100, 740 }, { 110, 740 - 34, w, 24 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tooltip.placeTooltip (text, c.anchor), c.expected) << c.label;

    // A text wider than the bubble's line wraps: no wider than a line, a line's height more for
    // each further line, and inside the editor.
    const auto lineHeight = (int) EditorFonts::menlo (12.0f).getHeight();
    const auto words = juce::String::repeatedString ("Sixty chars of words wrap ", 6).trimEnd();
    const auto wrapped = tooltip.placeTooltip (words, { 500, 100 });
    EXPECT_LE (wrapped.getWidth(), (int) PopUpTooltip::maxTextWidthPx + 16);
    EXPECT_GT (wrapped.getWidth(), (int) PopUpTooltip::maxTextWidthPx / 2);
    EXPECT_GE (wrapped.getHeight(), 2 * lineHeight + 12);
    EXPECT_EQ (wrapped.getPosition(), juce::Point<int> (510, 120));
    // There is no blank to break at, and the anchor sits near the bottom right corner, so
    // splitting and placing are tested together.
    const auto wide = juce::String::repeatedString ("W", 200);
    const auto wideBounds = tooltip.placeTooltip (wide, { 980, 700 });
    EXPECT_LE (wideBounds.getWidth(), (int) PopUpTooltip::maxTextWidthPx + 16);
    EXPECT_TRUE (f.editor->getLocalBounds().contains (wideBounds)) << "a word longer than a line is split";
}

// Every description a control shows fits in its bubble beside the pointer, whole: the bubble stays
// inside the editor, and each line of it fits the bubble's width.
TEST (EditorTooltip, EveryDescriptionShowsWholeInsideTheEditor)
{
    EditorFixture f;
    auto& tooltip = *f.editor->popUpTooltip;
    const auto font = EditorFonts::menlo (12.0f);
    for (int i = 0; i < ParameterDefinitions::NUM_PARAMS; ++i)
    {
        const auto& text = ParameterDefinitions::PARAM_DESCRIPTIONS[(size_t) i];
        const auto bounds = tooltip.placeTooltip (text, { 700, 600 });
        EXPECT_TRUE (f.editor->getLocalBounds().contains (bounds)) << text;
        EXPECT_LE (bounds.getWidth(), (int) PopUpTooltip::maxTextWidthPx + 16) << text;
        // The text is laid out again here with the same font and line width, so the line count
        // does not depend on the tooltip's own account.
        juce::GlyphArrangement lines;
        lines.addJustifiedText (font, text, 0.0f, font.getAscent(), PopUpTooltip::maxTextWidthPx, juce::Justification::left);
        // The first baseline is at the ascent, so the box's bottom is close to a whole number of
        // line heights: three lines give about 3.0, rounded to 3.
        const auto lineCount = (int) std::lround (lines.getBoundingBox (0, -1, true).getBottom() / font.getHeight());
        EXPECT_LE (lineCount, 3) << text;
        EXPECT_GE (bounds.getHeight(), lineCount * (int) font.getHeight() + 12) << text;
    }
}

TEST (EditorTooltip, HoverQueuesDescriptionAndPressShowsValueNextToKnob)
{
    EditorFixture f;
    auto& tooltip = *f.editor->popUpTooltip;
    auto& knob = *f.editor->getOutputGainKnob();

    knob.mouseEnter (editor_test::mouseAt (knob, { 10, 10 }));
    EXPECT_TRUE (tooltip.isPending());
    EXPECT_FALSE (tooltip.isVisible()) << "the description waits 1500 ms";
    EXPECT_EQ (tooltip.getText(), ParameterDefinitions::PARAM_DESCRIPTIONS[(size_t) ParamIndex::GLOBAL_OUTPUT_GAIN]);

    knob.mouseDown (editor_test::mouseAt (knob, { 10, 10 }));
    EXPECT_TRUE (tooltip.isVisible()) << "the value shows at once";
    EXPECT_EQ (tooltip.getText(), f.state().get_parameter_text (ParamIndex::GLOBAL_OUTPUT_GAIN));
    // Anchor (width + 5, height / 2 - 10) of the knob at (835, 462, 123, 123): (963, 513) -> flipped left.
    const auto expectedBounds = tooltip.placeTooltip (tooltip.getText(), { 835 + 128, 462 + 51 });
    // The expected place comes from placeTooltip() itself, so this checks the anchor; the
    // placement rule has its own test above.
    EXPECT_EQ (tooltip.getBounds(), expectedBounds);
    // (500, 500) lies outside the 123 px wide knob, so the release also ends the hover.
    knob.mouseUp (editor_test::mouseAt (knob, { 500, 500 }));
    EXPECT_FALSE (tooltip.isVisible());
    EXPECT_FALSE (tooltip.isPending()) << "released outside: no description";

    // A delay of 0 shows the text at once, so the empty text after it has something to hide.
    tooltip.show ("x", { 1, 1 }, 0);
    tooltip.show ({}, { 1, 1 }, 0);
    EXPECT_FALSE (tooltip.isVisible()) << "an empty text hides";
}

// ---- preset header -----------------------------------------------------------------------------------

TEST (EditorPresetHeader, LayoutAt400x36)
{
    EditorFixture f;
    auto& header = *f.editor->getPresetHeader();
    // The editor gives the header 24 px of height; this test sets its own. At 36 px the buttons
    // stand 4 px apart (22 + 36 = 58, then 62), except for 8 px before the save button: 274 + 24 =
    // 298, then 306.
    header.setSize (400, 36);
    EXPECT_EQ (header.getRandomizeButton()->getBounds(), juce::Rectangle<int> (22, 0, 36, 36));
    EXPECT_EQ (header.getInitButton().getBounds(), juce::Rectangle<int> (62, 4, 36, 28));
    EXPECT_EQ (header.getPreviousButton().getBounds(), juce::Rectangle<int> (102, 4, 24, 28));
    EXPECT_EQ (header.getNameButton().getBounds(), juce::Rectangle<int> (130, 4, 140, 28));
    EXPECT_EQ (header.getNextButton().getBounds(), juce::Rectangle<int> (274, 4, 24, 28));
    EXPECT_EQ (header.getSaveButton().getBounds(), juce::Rectangle<int> (306, 4, 50, 28));

    header.setSize (400, 20);
    // The randomize button stays square and keeps its right edge: 43 + 15 = 58, as 22 + 36 = 58 at
    // the greater height.
    EXPECT_EQ (header.getRandomizeButton()->getBounds(), juce::Rectangle<int> (43, 3, 15, 15));
}

TEST (EditorPresetHeader, InitResetsPresetParametersAndDisablesStepsInEmptyFolder)
{
    EditorFixture f;
    auto& state = f.state();
    auto& header = *f.editor->getPresetHeader();
    using namespace ParameterDefinitions;
    // Takes the first parameter that a preset stores and a host can set; the condition on saved
    // ends the loop there.
    int saved = -1;
    for (int i = 0; i < NUM_PARAMS && saved < 0; ++i)
        if (PARAM_IS_SAVED_IN_PRESET[(size_t) i] && PARAM_IS_HOST_PARAMETER[(size_t) i])
            saved = i;
    ASSERT_GE (saved, 0);
    // Goes to the end farther from the default, so the value is sure to change: a default at 0.75
    // of the range goes to 0, one at 0.2 goes to 1.
    state.set_parameter_normalised (saved, PARAM_RANGES[(size_t) saved].convertTo0to1 (PARAM_DEFAULTS[(size_t) saved]) > 0.5f ? 0.0f : 1.0f);
    ASSERT_NE (state.get_raw_value (saved), PARAM_DEFAULTS[(size_t) saved]);
    header.getInitButton().triggerClick();
    // triggerClick() only posts the click; the loop has to run before the reset has happened.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FLOAT_EQ (state.get_raw_value (saved), PARAM_DEFAULTS[(size_t) saved]);
    EXPECT_EQ (header.getNameButton().getButtonText(), "INIT");
    EXPECT_EQ (header.getNameButton().getTooltip(), "Current preset: INIT");
    EXPECT_FALSE (header.getPreviousButton().isEnabled()) << "Factory holds no presets in a fresh HOME";
    EXPECT_FALSE (header.getNextButton().isEnabled());
}

TEST (EditorPresetHeader, OverlaysOpenOnVisualizerAreaAndSaveReplacesBrowser)
{
    EditorFixture f;
    auto& header = *f.editor->getPresetHeader();
    header.togglePresetBrowser();
    ASSERT_NE (header.getPresetBrowser(), nullptr);
    EXPECT_EQ (header.getPresetBrowser()->getBounds(), juce::Rectangle<int> (41, 104, 541, 293));
    // The browser belongs to the editor, not to the header: JUCE clips a child to its parent, and
    // the header is only 24 px high.
    EXPECT_EQ (header.getPresetBrowser()->getParentComponent(), f.editor.get());

    header.getSaveButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (header.isBrowserVisible());
    ASSERT_TRUE (header.isSaveModalVisible());
    EXPECT_EQ (header.getSaveModal()->getPresetName(), "INIT") << "the name without the modified mark";
    EXPECT_EQ (header.getSaveModal()->getBounds(), juce::Rectangle<int> (41, 104, 541, 293));
}

namespace
{
// Preset files this test writes under the (temporary) presets folder, removed again afterwards so
// that later tests still find an empty library.
struct PresetFilesCleanup
{
    // Must be created after the fixture, so that it is destroyed first and the state it refers to
    // still exists.
    explicit PresetFilesCleanup (StateManager& s) : state (s) {}
    ~PresetFilesCleanup()
    {
        state.presets_folder.getChildFile ("Factory").deleteRecursively();
        // Has to name every user preset the test saves.
        for (const auto& name : { "Alpha", "Beta" })
            state.get_user_preset_file (name).deleteFile();
    }
    StateManager& state;
};
} // namespace

TEST (EditorPresetHeader, StepsThroughFoldersAndShowsTheModifiedMark)
{
    EditorFixture f;
    auto& state = f.state();
    auto& header = *f.editor->getPresetHeader();
    PresetFilesCleanup cleanup (state);

    // Library: Factory/Bass, User/Alpha, User/Beta. Navigable order: Factory, then User.
    ASSERT_TRUE (state.save_preset ({ "Alpha", {}, {}, {} }));
    const auto factory = state.presets_folder.getChildFile ("Factory");
    ASSERT_TRUE (factory.createDirectory());
    // Copying a saved file yields a valid factory preset without writing the format here; under
    // its new name it must appear as Bass.
    ASSERT_TRUE (state.get_user_preset_file ("Alpha").copyFileTo (factory.getChildFile ("Bass" + state.preset_file_extension)));
    // Beta is saved last and is therefore the loaded preset from which the steps below start.
    ASSERT_TRUE (state.save_preset ({ "Beta", {}, {}, {} }));
    header.refreshPresetName();
    EXPECT_EQ (header.getNameButton().getButtonText(), "Beta");
    EXPECT_TRUE (header.getNextButton().isEnabled()) << "User lists two presets";

    // The steps build on one another: each starts at the preset the one before it loaded.
    struct Step
    {
        bool next;
        const char* name;
        const char* folder;
    } steps[] = {
        { true, "Bass", "Factory" },  // last of User: on to the next navigable folder, wrapping
        { true, "Alpha", "User" },    // Factory's only preset: on to User's first
        { true, "Beta", "User" },
        { false, "Alpha", "User" },
        { false, "Bass", "Factory" }, // first of User: back to Factory's last
    };
    for (const auto& step : steps)
    {
        (step.next ? header.getNextButton() : header.getPreviousButton()).triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (header.getNameButton().getButtonText(), step.name) << (step.next ? ">" : "<");
        EXPECT_EQ (state.get_preset_folder(), step.folder);
        EXPECT_EQ (header.getNameButton().getTooltip(), juce::String ("Current preset: ") + step.name);
    }

    state.set_parameter_normalised (ParamIndex::GLOBAL_MIX, 0.3f);
    f.editor->dispatchPendingChanges();
    f.editor->dispatchPendingChanges();
    EXPECT_EQ (header.getNameButton().getButtonText(), "Bass*") << "an edit marks the loaded preset";

    // From Bass, the only factory preset, the next step leads to Alpha, the first of User.
    header.getNextButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (header.getNameButton().getButtonText(), "Alpha") << "a load clears the mark";
}

// ---- fonts and links ------------------------------------------------------------------------------------

TEST (EditorFonts, EmbeddedFacesAreSharedAndMenloByNameReachesThem)
{
    const auto menlo = getMenloTypeface();
    ASSERT_NE (menlo, nullptr);
    // Pointers are compared, not names: a second parse would yield another object.
    EXPECT_EQ (menlo.get(), getMenloTypeface().get()) << "parsed once per process";
    ASSERT_NE (getHelveticaLightTypeface(), nullptr);

    const auto byName = EditorFonts::makeFont ("Menlo", 12.0f);
    EXPECT_EQ (byName.getTypefacePtr().get(), menlo.get());
    EXPECT_FLOAT_EQ (byName.getHeight(), 12.0f);
    // A monospaced face: every glyph has the same advance.
    EXPECT_FLOAT_EQ (byName.getStringWidthFloat ("iiii"), byName.getStringWidthFloat ("WWWW"));

    // A style asked with the name keeps the embedded face (it has no other style; JUCE cannot
    // find it by name again once the face is dropped). Underlining needs no other face.
    const auto styled = EditorFonts::makeFont ("Menlo", 10.0f, juce::Font::bold | juce::Font::underlined);
    EXPECT_EQ (styled.getTypefacePtr().get(), menlo.get());
    EXPECT_FLOAT_EQ (styled.getHeight(), 10.0f);
    EXPECT_TRUE (styled.isUnderlined());

    // Even a null typeface has to give a font of the height asked for.
    const auto fallback = EditorFonts::makeFont (juce::Typeface::Ptr(), 9.0f);
    EXPECT_FLOAT_EQ (fallback.getHeight(), 9.0f);
}

TEST (EditorLinks, EmptyAddressOpensNothingAndOthersGoThroughTheOpener)
{
    juce::StringArray opened;
    // The opener is set for the whole process and refers to a local list, so it has to be reset
    // before this test returns.
    LinkOpener::setOpener ([&opened] (const juce::URL& url) { opened.add (url.toString (false)); });

    EXPECT_FALSE (LinkOpener::open (""));
    EXPECT_FALSE (LinkOpener::open (" \t ")) << "blanks are no address";
    EXPECT_TRUE (opened.isEmpty());

    EXPECT_TRUE (LinkOpener::open ("https://example.invalid/manual"));
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], "https://example.invalid/manual");

    LinkOpener::setOpener ({});
}

namespace
{
struct LinkCase
{
    const char* name;
    LinkOpener::Addresses addresses;
};

const LinkCase linkCases[] = {
    { "none", { "", "", "" } },
    { "blanksOnly", { " ", "  ", "\t" } },
    { "all", { "http://127.0.0.1:9/maker", "http://127.0.0.1:9/product", "http://127.0.0.1:9/manual" } },
    { "makerOnly", { "http://127.0.0.1:9/maker", "", "" } },
    { "productOnly", { "", "http://127.0.0.1:9/product", "" } },
    { "manualOnly", { "", "", "http://127.0.0.1:9/manual" } },
};

// GoogleTest finds this by the argument's type and prints the name in place of the struct's raw
// bytes.
void PrintTo (const LinkCase& c, std::ostream* os) { *os << c.name; }

class EditorLinkControls : public ::testing::TestWithParam<LinkCase>
{
};

// Made when asked: a cursor built during static initialisation would start JUCE's window system
// before JUCE is initialised, and it would never be freed.
bool hasPointingHand (juce::Component& component)
{
    return component.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor);
}
} // namespace

// A control whose address is empty is not there (the manual and update buttons) or has no link look
// (the logo); with an address it shows and opens exactly that address.
TEST_P (EditorLinkControls, ShowOnlyWhatHasAnAddressAndOpenIt)
{
    const auto& c = GetParam();
    // Blanks count as no address, which is what the blanksOnly case relies on.
    const auto isSet = [] (const juce::String& address) { return address.trim().isNotEmpty(); };

    EditorFixture f;
    juce::StringArray opened;
    LinkOpener::setOpener ([&opened] (const juce::URL& url) { opened.add (url.toString (false)); });
    f.editor->setLinkAddresses (c.addresses);
    auto& help = *f.editor->getHelpButton();
    auto& panel = help.getHelpPanel();
    // With an update announced, whether the update button shows depends on its address alone.
    help.setUpdateAvailable ("1.2.0");
    help.mouseDown (editor_test::mouseAt (help, { 8, 8 }));
    ASSERT_TRUE (panel.isVisible());

    EXPECT_EQ (panel.getManualButton().isVisible(), isSet (c.addresses.manualPage));
    EXPECT_EQ (panel.getUpdateButton().isVisible(), isSet (c.addresses.productPage));
    EXPECT_TRUE (help.isUpdateAvailable()) << "the chip's dot is a notice, not a link";
    // The update button's row makes the card 30 px higher: 290 with a product page, 260 without.
    EXPECT_EQ (panel.getCardBounds().getHeight(), isSet (c.addresses.productPage) ? 290 : 260);
    EXPECT_EQ (hasPointingHand (f.editor->getLogoComponent()), isSet (c.addresses.makerSite));

    // A press where a button sits reaches it only when it is shown.
    const auto manualCentre = panel.getManualButton().getBounds().getCentre();
    // A hidden button keeps its bounds, but JUCE's getComponentAt() passes over invisible
    // components, so the point finds something else.
    EXPECT_EQ (panel.getComponentAt (manualCentre) == &panel.getManualButton(), isSet (c.addresses.manualPage));

    auto& logo = f.editor->getLogoComponent();
    // The logo's listener is called whether or not there is an address; with none it must open
    // nothing.
    f.editor->getLogoMouseListener().mouseDown (editor_test::mouseAt (logo, logo.getLocalBounds().getCentre()));
    for (auto* button : { &panel.getUpdateButton(), &panel.getManualButton() })
        if (button->isVisible())
            button->onClick();

    // The order has to be that of the calls above: logo, update button, manual button.
    juce::StringArray expected;
    for (const auto& address : { c.addresses.makerSite, c.addresses.productPage, c.addresses.manualPage })
        if (isSet (address))
            expected.add (address);
    EXPECT_EQ (opened, expected);
    EXPECT_TRUE (panel.isVisible()) << "opening a page keeps the card open";
    LinkOpener::setOpener ({});
}

INSTANTIATE_TEST_SUITE_P (Addresses, EditorLinkControls, ::testing::ValuesIn (linkCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// The editor a host opens (the processor's createEditor) takes the build's links through the one seam
// every editor reads. Each case is a build configured and installed one way: the web addresses it
// was given and whether its bundle holds the manual.
namespace
{
enum class Layout
{
    vst3, // Contents/x86_64-linux/<module>.so with Contents/Resources/Manual
    lv2   // <module>.so at the bundle's top with Manual beside it
};

// Describes what a build was given and how its bundle lies on disk, and says which manual the
// editor must then offer.
struct BuildLinksCase
{
    const char* name;
    const char* makerUrl;
    const char* productUrl;
    const char* manualUrl;
    bool manualInstalled;
    Layout layout;
    const char* bundleFolder; // inside the test's temporary folder
    bool expectInstalledManual; // else the web address, or no button when it is none
};

// A web address for the manual wins over an installed one, blanks count as no address, and without
// either there is no manual button. The folder with blanks and '$' makes sure the file address is
// escaped.
const BuildLinksCase buildLinksCases[] = {
    { "allWebAddresses", "http://127.0.0.1:9/maker", "http://127.0.0.1:9/product", "http://127.0.0.1:9/manual", false,
      Layout::vst3, "VORTANE.vst3", false },
    { "webManualWinsOverTheInstalledOne", "", "", "http://127.0.0.1:9/manual", true, Layout::vst3, "VORTANE.vst3", false },
    { "installedManualWithoutWebAddress", "", "", "", true, Layout::vst3, "VORTANE.vst3", true },
    { "blankWebAddressFallsBackToTheInstalledManual", "", "", "  ", true, Layout::vst3, "VORTANE.vst3", true },
    { "installedManualOfAnLv2Bundle", "", "", "", true, Layout::lv2, "VORTANE.lv2", true },
    { "installedManualUnderBlanksAndDollar", "", "", "", true, Layout::vst3,
      "$HOME plug-ins/VORTANE Instrument - MultiOut.vst3", true },
    { "neitherWebAddressNorInstalledManual", "", "", "", false, Layout::vst3, "VORTANE.vst3", false },
};

void PrintTo (const BuildLinksCase& c, std::ostream* os) { *os << c.name; }

class EditorBuildLinks : public ::testing::TestWithParam<BuildLinksCase>
{
protected:
    // Lays out the bundle on disk and sets the links before the test body creates the editor,
    // which takes them when it is made.
    void SetUp() override
    {
        const auto& c = GetParam();
        bundle = folder.getFile().getChildFile (c.bundleFolder);
        const auto module = c.layout == Layout::vst3 ? bundle.getChildFile ("Contents/x86_64-linux/VORTANE.so")
                                                     : bundle.getChildFile ("VORTANE.so");
        ASSERT_TRUE (module.getParentDirectory().createDirectory());
        // The module is never loaded; only its path counts, as the place from which the manual is
        // looked for.
        ASSERT_TRUE (module.replaceWithText ("module"));
        manual = c.layout == Layout::vst3 ? bundle.getChildFile ("Contents/Resources/Manual/index.html")
                                          : bundle.getChildFile ("Manual/index.html");
        if (c.manualInstalled)
        {
            ASSERT_TRUE (manual.getParentDirectory().createDirectory());
            ASSERT_TRUE (manual.replaceWithText ("<!DOCTYPE html><title>VORTANE</title>"));
        }
        LinkOpener::setBuildLinksForTesting (LinkOpener::BuildLinks { c.makerUrl, c.productUrl, c.manualUrl, module });
        LinkOpener::setOpener ([this] (const juce::URL& url) { opened.add (url.toString (false)); });
    }

    // Runs also when the body ended early on a failed ASSERT, so neither the links nor the opener,
    // which refers to this object, reach the next test.
    void TearDown() override
    {
        LinkOpener::setBuildLinksForTesting (std::nullopt);
        LinkOpener::setOpener ({});
        // The temporary name is used as a folder with files in it, so it needs a recursive delete.
        folder.getFile().deleteRecursively();
    }

    juce::TemporaryFile folder;
    juce::File bundle, manual;
    juce::StringArray opened;
};
} // namespace

TEST_P (EditorBuildLinks, TheHostsEditorOffersAndOpensWhatTheBuildResolvesTo)
{
    const auto& c = GetParam();
    const auto isSet = [] (const juce::String& address) { return address.trim().isNotEmpty(); };
    // Follows the rule under test: the installed file where the case expects it, otherwise the web
    // address unless it is blank, otherwise nothing.
    const juce::String expectedManual = c.expectInstalledManual ? LinkOpener::fileAddress (manual)
                                        : isSet (c.manualUrl)    ? juce::String (c.manualUrl)
                                                                 : juce::String();

    EditorFixture f; // the editor as the host gets it
    auto& help = *f.editor->getHelpButton();
    auto& panel = help.getHelpPanel();
    help.setUpdateAvailable ("1.2.0");
    help.mouseDown (editor_test::mouseAt (help, { 8, 8 }));
    ASSERT_TRUE (panel.isVisible());

    EXPECT_EQ (panel.getManualButton().isVisible(), expectedManual.isNotEmpty());
    EXPECT_EQ (panel.getUpdateButton().isVisible(), isSet (c.productUrl));
    EXPECT_EQ (hasPointingHand (f.editor->getLogoComponent()), isSet (c.makerUrl));

    auto& logo = f.editor->getLogoComponent();
    f.editor->getLogoMouseListener().mouseDown (editor_test::mouseAt (logo, logo.getLocalBounds().getCentre()));
    for (auto* button : { &panel.getUpdateButton(), &panel.getManualButton() })
        if (button->isVisible())
            button->onClick();

    juce::StringArray expected;
    for (const auto& address : { juce::String (c.makerUrl), juce::String (c.productUrl), expectedManual })
        if (isSet (address))
            expected.add (address);
    EXPECT_EQ (opened, expected);

    if (c.expectInstalledManual)
    {
        // The cases that expect the installed manual have no maker or product address, so the
        // manual is the only page opened.
        ASSERT_EQ (opened.size(), 1);
        const juce::URL url (opened[0]);
        EXPECT_TRUE (url.isLocalFile());
        EXPECT_EQ (url.getLocalFile(), manual) << "the address leads to the installed file itself";
        EXPECT_FALSE (opened[0].containsAnyOf (" $")) << "blanks and '$' are escaped for the shell the opener runs";
    }
}

INSTANTIATE_TEST_SUITE_P (Builds, EditorBuildLinks, ::testing::ValuesIn (buildLinksCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// With the links the build was really made with (the default build has no web address and its
// test binary no bundle), the editor offers what they resolve to; and through the seam, another
// build's addresses reach an editor that the host creates.
TEST (EditorLinks, TheHostsEditorUsesTheBuildsAddresses)
{
    {
        // Resolves the links of the running binary, so the expectations follow however the build
        // was configured.
        const auto own = LinkOpener::Addresses::from (LinkOpener::BuildLinks::ofThisModule());
        EditorFixture f;
        auto& panel = f.editor->getHelpButton()->getHelpPanel();
        f.editor->getHelpButton()->setUpdateAvailable ("1.2.0");
        EXPECT_EQ (panel.getManualButton().isVisible(), LinkOpener::isLink (own.manualPage));
        EXPECT_EQ (panel.getUpdateButton().isVisible(), LinkOpener::isLink (vortane::build::productUrl));
        EXPECT_EQ (hasPointingHand (f.editor->getLogoComponent()), LinkOpener::isLink (vortane::build::makerUrl));
    }

    // The links have to be set before the fixture below, since its editor takes the addresses on
    // creation. The module path is left empty: the web address of the manual needs none.
    LinkOpener::setBuildLinksForTesting (
        LinkOpener::BuildLinks { "http://127.0.0.1:9/maker", "http://127.0.0.1:9/product", "http://127.0.0.1:9/manual", {} });
    {
        EditorFixture f;
        auto& panel = f.editor->getHelpButton()->getHelpPanel();
        f.editor->getHelpButton()->setUpdateAvailable ("1.2.0");
        EXPECT_TRUE (panel.getManualButton().isVisible());
        EXPECT_TRUE (panel.getUpdateButton().isVisible());
        EXPECT_TRUE (hasPointingHand (f.editor->getLogoComponent()));
    }
    LinkOpener::setBuildLinksForTesting (std::nullopt);
}

// ---- closing ---------------------------------------------------------------------------------------------

TEST (EditorWindow, ClosingUnregistersEditorCallbacksButNotWhileProcessorIsDying)
{
    auto processor = std::make_unique<PluginProcessor> (BuildVariant::Effect);
    auto& state = *processor->stateManager;
    // The callback lists are guarded by registry_lock, and a shared hold is enough for reading
    // their size.
    auto registered = [&state] (int index)
    {
        std::shared_lock<std::shared_mutex> lock (state.registry_lock);
        return state.component_callbacks[(size_t) index].size();
    };

    // Index 197 is compared with its count before the editor opens, so a callback registered by
    // the processor itself would not disturb the test.
    const auto before = registered (197);
    {
        // The editor is held in this inner scope so that it closes while the processor and its
        // registry still exist and can be counted.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        EXPECT_EQ (registered (197), before + 2) << "the editor's slot refresh and slot A's effect selector";
        EXPECT_EQ (registered (ParamIndex::GLOBAL_MIX), 2u) << "the mix knob and the global strip's mix slider";
    }
    EXPECT_EQ (registered (197), before);
    EXPECT_EQ (registered (ParamIndex::GLOBAL_MIX), 0u) << "widgets unregister in their destructors";
}
