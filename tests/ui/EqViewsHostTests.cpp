// The two EQ views in the real editor of the built VST3, driven with real pointer events through the
// X server: the lane output EQ editor (double click adds a band, chip click switches it, the caret's
// type menu, the wheel on a handle) and the detection EQ view (label toggle, handle drag against the
// high cut). Values are read back from the state the host saves.

#include "support/EditorHostHarness.h"

#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterIndices.h"
#include "processor/PluginProcessor.h"
#include "ui/visualizer/DetectionEQView.h"
#include "ui/visualizer/EqResponse.h"
#include "ui/visualizer/LaneEQEditor.h"
#include "ui/visualizer/VisualizerPanelRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace host_harness;
namespace PI = ParamIndex;

namespace
{
double saved (juce::AudioPluginInstance& plugin, int index)
{
    const auto state = pluginState (plugin);
    return savedProperty (state.get(), ParameterDefinitions::PARAM_IDS[(size_t) index]);
}

constexpr int displayX = 41, displayY = 104, displayW = 541, displayH = 293;

struct Panel
{
    Panel()
    {
        collapsed = VisualizerPanelRules::computeLayout (displayW, 20, false);
        expanded = VisualizerPanelRules::computeLayout (displayW, displayH, true);
        viewOrigin = expanded.eqView.getPosition().translated (displayX, displayY);
    }
    juce::Point<int> panelPoint (juce::Rectangle<int> r) const { return r.getCentre().translated (displayX, displayY); }
    void open() const
    {
        const auto handle = collapsed.handle.getCentre().translated (displayX, displayY + displayH - 20);
        click (handle.x, handle.y);
        dispatchFor (200);
    }
    juce::Point<int> inView (juce::Point<float> local) const { return viewOrigin + local.roundToInt(); }
    float viewW() const { return (float) expanded.eqView.getWidth(); }
    float viewH() const { return (float) expanded.eqView.getHeight(); }

    VisualizerPanelRules::Layout collapsed, expanded;
    juce::Point<int> viewOrigin;
};
} // namespace

TEST (EqViewsHost, LaneEditorAddsSwitchesRetypesAndWheelsWithThePointer)
{
    OpenEditor open;
    ASSERT_TRUE (open.isOpen());
    auto& plugin = *open.plugin;
    Panel panel;
    panel.open();
    const auto outputEq = panel.panelPoint (panel.expanded.outputEq);
    click (outputEq.x, outputEq.y);
    dispatchFor (200);
    ASSERT_EQ (saved (plugin, PI::TD_UI_EQ_MODE), 0.0);

    // Double click on an empty spot: band 2 goes on at the pointer's frequency and level.
    const juce::Point<float> spot { 300.0f, 70.0f };
    const auto p = panel.inView (spot);
    doubleClick (p.x, p.y);
    dispatchFor (250);
    const int band2 = PI::laneEqBand (0, 1, PI::Lane::Band::ON);
    EXPECT_EQ (saved (plugin, band2), 1.0);
    // Where the pointer landed, within the pixel the X server rounds it to.
    EXPECT_NEAR (EqResponse::xOfFrequency ((float) saved (plugin, PI::laneEqBand (0, 1, PI::Lane::Band::FREQ)), panel.viewW()),
                 spot.x, 1.5);
    EXPECT_NEAR (EqResponse::yOfDb ((float) saved (plugin, PI::laneEqBand (0, 1, PI::Lane::Band::GAIN)), panel.viewH()),
                 spot.y, 1.5);
    EXPECT_EQ (saved (plugin, PI::lane (0, PI::Lane::OUT_EQ_ENABLE)), 1.0) << "the edit switched the lane EQ on";
    grabScreen ("eq-lane-editor-band-added.png");

    // Band 2 is now selected and on: a click on its chip (past the caret) switches it off.
    const auto chip2 = LaneEQEditor::chipBounds (1, (int) panel.viewW());
    const auto chipPoint = panel.inView ({ (float) chip2.getX() + 40.0f, (float) chip2.getCentreY() });
    click (chipPoint.x, chipPoint.y);
    dispatchFor (200);
    EXPECT_EQ (saved (plugin, band2), 0.0);

    // The wheel over band 1's handle (Low Cut, 12 dB/oct, Q 0.707) raises its Q by e^(1.5 x deltaY).
    PluginProcessor reference (BuildVariant::Effect);
    LaneEQEditor referenceEditor (reference.stateManager.get(), 0);
    referenceEditor.setBounds (panel.expanded.eqView.withZeroOrigin());
    referenceEditor.refreshFromParameters();
    const auto band1 = panel.inView (referenceEditor.handlePosition (0));
    moveTo (band1.x, band1.y);
    xdotool ({ "click", "4" });
    dispatchFor (250);
    const double q = saved (plugin, PI::laneEqBand (0, 0, PI::Lane::Band::Q));
    // One X wheel notch is 50/256 of a unit in JUCE.
    EXPECT_NEAR (q, 0.707 * std::exp (1.5 * 50.0 / 256.0), 0.01);

    // The caret of band 3 switches the band on and opens its type menu under the chip.
    const auto chip3 = LaneEQEditor::chipBounds (2, (int) panel.viewW());
    const auto caret = panel.inView ({ (float) chip3.getX() + 6.0f, (float) chip3.getCentreY() });
    click (caret.x, caret.y);
    dispatchFor (400);
    EXPECT_EQ (saved (plugin, PI::laneEqBand (0, 2, PI::Lane::Band::ON)), 1.0);
    const auto menuShot = grabScreen ("eq-lane-type-menu.png");
    ASSERT_TRUE (menuShot.isValid());
    // The menu lists the band's two types under the chip: two rows of light text.
    std::vector<std::pair<int, int>> textRows; // first and last y of each run of rows with text
    const int menuTop = panel.viewOrigin.y + chip3.getBottom() + 1;
    for (int y = menuTop; y < menuTop + 60; ++y)
    {
        bool text = false;
        for (int x = panel.viewOrigin.x + chip3.getX(); x < panel.viewOrigin.x + chip3.getRight(); ++x)
            text = text || menuShot.getPixelAt (x, y).getBrightness() > 0.6f;
        if (! text)
            continue;
        if (! textRows.empty() && textRows.back().second == y - 1)
            textRows.back().second = y;
        else
            textRows.push_back ({ y, y });
    }
    // The menu's light border makes thin runs of its own; entries are the runs a text's height tall.
    textRows.erase (std::remove_if (textRows.begin(), textRows.end(), [] (auto r) { return r.second - r.first < 4; }),
                    textRows.end());
    ASSERT_EQ (textRows.size(), 2u) << "a two-entry menu opened below the chip";
    EXPECT_LE (textRows[1].second - textRows[0].first, 40) << "two rows of one entry each";
    // A press elsewhere dismisses the menu and changes no type.
    const auto away = panel.inView ({ 420.0f, 120.0f });
    click (away.x, away.y);
    dispatchFor (300);
    EXPECT_EQ (saved (plugin, PI::laneEqBand (0, 2, PI::Lane::Band::TYPE)), 0.0);
    grabScreen ("eq-lane-editor-after-menu.png");

    // Opened again, the pointer moved down onto the second row ("Notch") lights it, and a click
    // there picks it.
    click (caret.x, caret.y);
    dispatchFor (400);
    const int notchY = (textRows[1].first + textRows[1].second) / 2;
    for (int y = menuTop + 2; y <= notchY; y += 4)
        moveTo (caret.x + 10, y);
    moveTo (caret.x + 10, notchY);
    dispatchFor (300); // the menu follows the pointer on its own timer
    const auto hoverShot = grabScreen ("eq-lane-type-menu-hover.png");
    ASSERT_TRUE (hoverShot.isValid());
    const auto rowBrightness = [&] (int y) { return hoverShot.getPixelAt (panel.viewOrigin.x + chip3.getRight() - 4, y).getBrightness(); };
    EXPECT_GT (rowBrightness (notchY), rowBrightness ((textRows[0].first + textRows[0].second) / 2) + 0.05f)
        << "the row under the pointer is lit";
    xdotool ({ "click", "1" });
    dispatchFor (400);
    EXPECT_EQ (saved (plugin, PI::laneEqBand (0, 2, PI::Lane::Band::TYPE)), 1.0) << "Notch picked with the pointer";
}

TEST (EqViewsHost, DetectionViewLabelAndHandleDragWithThePointer)
{
    OpenEditor open;
    ASSERT_TRUE (open.isOpen());
    auto& plugin = *open.plugin;
    Panel panel;
    panel.open();
    ASSERT_EQ (saved (plugin, PI::TD_UI_EQ_MODE), 1.0); // input EQ of lane 1: detection set A

    const auto a = VisualEQ::indicesFor (VisualEQ::thresholdA);
    ASSERT_EQ (saved (plugin, a.lowCutOn), 0.0);
    ASSERT_EQ (saved (plugin, a.highCutOn), 0.0);

    // "LoCut" with both filters off: the pair comes back on (both slopes are above 0).
    const auto label = panel.inView ({ 26.0f, 14.0f });
    click (label.x, label.y);
    dispatchFor (200);
    EXPECT_EQ (saved (plugin, a.lowCutOn), 1.0);
    EXPECT_EQ (saved (plugin, a.highCutOn), 1.0);

    // Drag the low cut handle (80 Hz, on 0 dB) far right: it stops at 0.95 x the high cut's 12 kHz.
    const auto from = panel.inView ({ EqResponse::xOfFrequency (80.0f, panel.viewW()), panel.viewH() / 2.0f });
    drag (from.x, from.y, panel.viewOrigin.x + (int) panel.viewW() - 8, from.y, 12);
    dispatchFor (250);
    EXPECT_NEAR (saved (plugin, a.lowCutFreq), 11400.0, 0.5);
    EXPECT_EQ (saved (plugin, PI::TD_UI_ACTIVE_LANE), 1.0);
    const auto shot = grabScreen ("eq-detection-view-dragged.png");
    ASSERT_TRUE (shot.isValid());
    // The handle now sits just left of the high cut's, in the filter green.
    const auto handle = panel.inView ({ EqResponse::xOfFrequency (11400.0f, panel.viewW()), panel.viewH() / 2.0f });
    const auto c = shot.getPixelAt (handle.x - 7, handle.y);
    EXPECT_GT (c.getGreen(), 0xa0) << c.toDisplayString (true);
    EXPECT_LT (c.getRed(), 0x80);
}
