// The visualizer's parameter panel in the real editor of the built VST3, driven with real pointer
// events: expand it, switch to the lane output EQ, edit a band with the pointer, and read what the
// host gets back.

#include "support/EditorHostHarness.h"

#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterIndices.h"
#include "processor/PluginProcessor.h"
#include "ui/visualizer/EqResponse.h"
#include "ui/visualizer/LaneEQEditor.h"
#include "ui/visualizer/VisualizerPanelRules.h"

#include <gtest/gtest.h>

using namespace host_harness;

namespace
{
// A non-host value of the saved state, by parameter index; NaN when missing.
double savedValue (const juce::XmlElement& state, int index)
{
    return savedProperty (&state, ParameterDefinitions::PARAM_IDS[(size_t) index]);
}

// Editor coordinates of the visualizer and of the expanded panel (the window sits at the origin).
constexpr int displayX = 41, displayY = 104, displayW = 541, displayH = 293;

juce::Point<int> panelPoint (juce::Rectangle<int> local)
{
    return local.getCentre().translated (displayX, displayY);
}

float brightnessAt (const juce::Image& image, juce::Point<int> p)
{
    return image.getPixelAt (p.x, p.y).getBrightness();
}
} // namespace

TEST (VisualizerPanelHost, ExpandSwitchToLaneEqEditWithThePointerAndReadBack)
{
    OpenEditor open;
    ASSERT_TRUE (open.isOpen());
    namespace PI = ParamIndex;

    const auto collapsed = VisualizerPanelRules::computeLayout (displayW, 20, false);
    const auto layout = VisualizerPanelRules::computeLayout (displayW, displayH, true);
    const auto initEq = panelPoint (layout.initEq);

    auto before = grabScreen ("editor-eq-panel-collapsed.png");
    ASSERT_TRUE (before.isValid());
    // Collapsed: the "Init EQ" spot is part of the dark display.
    EXPECT_LT (brightnessAt (before, initEq), 0.5f);

    // A real click on the handle at the display's bottom edge opens the panel.
    const auto handle = collapsed.handle.getCentre().translated (displayX, displayY + displayH - 20);
    click (handle.x, handle.y);
    dispatchFor (200);
    auto expandedShot = grabScreen ("editor-eq-panel-expanded.png");
    ASSERT_TRUE (expandedShot.isValid());
    EXPECT_GT (brightnessAt (expandedShot, initEq), 0.7f) << "the light \"Init EQ\" button shows";

    auto state = pluginState (*open.plugin);
    ASSERT_NE (state, nullptr);
    ASSERT_EQ (savedValue (*state, PI::TD_UI_ACTIVE_LANE), 1.0);
    ASSERT_EQ (savedValue (*state, PI::TD_UI_EQ_MODE), 1.0);
    const auto laneSwitch = PI::lane (0, PI::Lane::OUT_EQ_ENABLE);
    ASSERT_EQ (savedValue (*state, laneSwitch), 0.0) << "lane 1's output EQ starts off";

    // "OutputEQ": the lane output EQ editor replaces the detection EQ view.
    const auto outputEq = panelPoint (layout.outputEq);
    click (outputEq.x, outputEq.y);
    dispatchFor (200);
    state = pluginState (*open.plugin);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (savedValue (*state, PI::TD_UI_EQ_MODE), 0.0);

    // Drag band 1's handle (Low Cut, 30 Hz) to the right. Where the handle sits comes from an editor
    // of the same size on a fresh processor, whose state is the plug-in's default.
    PluginProcessor reference (BuildVariant::Effect);
    LaneEQEditor referenceEditor (reference.stateManager.get(), 0);
    referenceEditor.setBounds (layout.eqView.withZeroOrigin());
    referenceEditor.refreshFromParameters();
    const auto handleLocal = referenceEditor.handlePosition (0).roundToInt();
    const auto editorOrigin = layout.eqView.getPosition().translated (displayX, displayY);
    const auto from = editorOrigin + handleLocal;
    const int dragPixels = 120;
    drag (from.x, from.y, from.x + dragPixels, from.y);
    dispatchFor (300);

    state = pluginState (*open.plugin);
    ASSERT_NE (state, nullptr);
    const auto band1Freq = savedValue (*state, PI::laneEqBand (0, 0, PI::Lane::Band::FREQ));
    const auto expectedHz = EqResponse::frequencyOfX ((float) (handleLocal.x + dragPixels), (float) layout.eqView.getWidth());
    EXPECT_NEAR (std::log2 (band1Freq / (double) expectedHz), 0.0, 0.1)
        << band1Freq << " Hz after the drag, " << expectedHz << " Hz under the pointer";
    EXPECT_GT (band1Freq, 60.0);
    EXPECT_EQ (savedValue (*state, laneSwitch), 1.0) << "a pointer edit switches the lane's EQ on";
    EXPECT_EQ (savedValue (*state, PI::TD_UI_ACTIVE_LANE), 1.0);

    const auto shot = grabScreen ("editor-eq-panel.png");
    ASSERT_TRUE (shot.isValid());
    // The panel still covers the display (the press landed inside it).
    EXPECT_GT (brightnessAt (shot, initEq), 0.7f);

    // The rest of the top row: the solo switch, "Init EQ" (lane 1's bands back to their defaults,
    // its EQ switch kept) and a lane chip.
    const auto solo = panelPoint (layout.solo);
    click (solo.x, solo.y);
    click (initEq.x, initEq.y);
    const auto chip3 = panelPoint (layout.laneChips[2]);
    click (chip3.x, chip3.y);
    dispatchFor (200);
    state = pluginState (*open.plugin);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (savedValue (*state, PI::tdFilter (0, PI::TdFilter::MONITOR)), 1.0);
    EXPECT_EQ (savedValue (*state, PI::laneEqBand (0, 0, PI::Lane::Band::FREQ)), 30.0);
    EXPECT_EQ (savedValue (*state, laneSwitch), 1.0);
    EXPECT_EQ (savedValue (*state, PI::TD_UI_ACTIVE_LANE), 3.0);
    EXPECT_EQ (savedValue (*state, PI::TD_UI_EQ_MODE), 0.0);

    // A press outside the panel (the background right of the display) collapses it again.
    click (20, 250);
    dispatchFor (200);
    const auto closed = grabScreen ("editor-eq-panel-closed.png");
    ASSERT_TRUE (closed.isValid());
    EXPECT_LT (brightnessAt (closed, initEq), 0.5f);
}
