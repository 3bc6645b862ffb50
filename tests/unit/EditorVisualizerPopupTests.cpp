#include "EditorTestSupport.h"
#include "VisualizerTestSupport.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterIndices.h"
#include "ui/controls/TextParamSlider.h"
#include "ui/visualizer/SidechainPopup.h"
#include "ui/visualizer/VisualizerPopups.h"
#include "ui/visualizer/VisualizerRules.h"

#include <gtest/gtest.h>

#include <string>

using editor_test::mouseAt;
using visualizer_test::VisualizerFixture;

namespace
{
// A display of 541 x 293 whose opened-callbacks are counted.
struct PopupFixture : VisualizerFixture
{
    PopupFixture() : VisualizerFixture (48000.0)
    {
        auto& viz = make();
        viz.onSettingsPopupOpened = [this] { opened += "S"; };
        viz.onSidechainPopupOpened = [this] { opened += "C"; };
        viz.onAmpRangePopupOpened = [this] { opened += "A"; };
        viz.onThresholdGrabbed = [this] (bool) { opened += "T"; };
    }

    TransientVisualizer& viz() { return *visualizer; }
    bool ampOpen() { return viz().getAmpRangePopup()->isVisible(); }
    bool settingsOpen() { return viz().getSettingsPopup()->isVisible(); }
    bool sidechainOpen() { return viz().getSidechainPopup()->isVisible(); }
    void press (juce::Point<int> p) { viz().mouseDown (mouseAt (viz(), p)); viz().mouseUp (mouseAt (viz(), p)); }
    void pressGear() { auto& b = *viz().getSettingsButton(); b.mouseDown (mouseAt (b, { 12, 12 })); }
    void pressSC() { auto& b = *viz().getSCButton(); b.mouseDown (mouseAt (b, { 12, 12 })); }

    std::string opened;
};
} // namespace

TEST (EditorVisualizerPopups, ChildrenArePlacedFromTheDisplaySize)
{
    PopupFixture f;
    EXPECT_EQ (f.viz().getSettingsButton()->getBounds(), juce::Rectangle<int> (517, 269, 24, 24));
    EXPECT_EQ (f.viz().getSCButton()->getBounds(), juce::Rectangle<int> (489, 269, 24, 24));
    EXPECT_EQ (f.viz().getSettingsPopup()->getBounds(), juce::Rectangle<int> (411, 178, 130, 89));
    EXPECT_EQ (f.viz().getSidechainPopup()->getBounds(), juce::Rectangle<int> (333, 172, 180, 95));
    EXPECT_TRUE (f.viz().getSettingsButton()->isVisible());
    EXPECT_TRUE (f.viz().getSCButton()->isVisible());
    EXPECT_FALSE (f.ampOpen() || f.settingsOpen() || f.sidechainOpen());
}

// Press sequences on the display and its buttons: which pop-up is open afterwards and which
// callbacks fired (A amp range, S settings, C sidechain, T threshold grabbed).
TEST (EditorVisualizerPopups, PressSequences)
{
    PopupFixture f;
    f.state().set_parameter_value (ParamIndex::TD_THRESHOLD_A, -20.0f);
    f.state().set_parameter_value (ParamIndex::TD_THRESHOLD_B, -40.0f);
    f.viz().update();

    // The strip opens the amplitude pop-up next to the press, inside the display.
    f.press ({ 20, 150 });
    EXPECT_TRUE (f.ampOpen());
    EXPECT_EQ (f.viz().getAmpRangePopup()->getBounds(), juce::Rectangle<int> (32, 69, 70, 162));
    EXPECT_EQ (f.opened, "A");
    // A second press on the strip closes it and does not reopen it.
    f.press ({ 20, 40 });
    EXPECT_FALSE (f.ampOpen());
    EXPECT_EQ (f.opened, "A");
    // Near the bottom: kept inside (y <= H - 162).
    f.press ({ 50, 290 });
    EXPECT_EQ (f.viz().getAmpRangePopup()->getBounds(), juce::Rectangle<int> (62, 131, 70, 162));
    f.press ({ 5, 5 });
    EXPECT_FALSE (f.ampOpen());
    f.press ({ 5, 5 });
    EXPECT_EQ (f.viz().getAmpRangePopup()->getBounds(), juce::Rectangle<int> (17, 0, 70, 162));
    EXPECT_EQ (f.opened, "AAA");

    // The gear opens settings and closes the amplitude pop-up; the SC chip swaps to the sidechain one.
    f.pressGear();
    EXPECT_TRUE (f.settingsOpen());
    EXPECT_FALSE (f.ampOpen());
    f.pressSC();
    EXPECT_TRUE (f.sidechainOpen());
    EXPECT_FALSE (f.settingsOpen());
    f.pressSC();
    EXPECT_FALSE (f.sidechainOpen()) << "the chip toggles";
    EXPECT_EQ (f.opened, "AAASC");

    // A press on a threshold line with a pop-up open only closes the pop-up.
    f.pressGear();
    const auto lineOne = juce::roundToInt (VisualizerRules::yForDb (-20.0f, 293.0f, -70.0f, 6.0f));
    const auto before = f.state().get_raw_value (ParamIndex::TD_THRESHOLD_A);
    f.press ({ 300, lineOne });
    EXPECT_FALSE (f.settingsOpen());
    EXPECT_FALSE (f.viz().isDragging());
    EXPECT_FLOAT_EQ (f.state().get_raw_value (ParamIndex::TD_THRESHOLD_A), before);
    EXPECT_EQ (f.opened, "AAASCS");
    // With nothing open the same press grabs the line.
    f.viz().mouseDown (mouseAt (f.viz(), { 300, lineOne }));
    EXPECT_TRUE (f.viz().isDragging());
    f.viz().mouseUp (mouseAt (f.viz(), { 300, lineOne }));
    EXPECT_EQ (f.opened, "AAASCST");

    // A press inside an open pop-up's bounds is left to the pop-up.
    f.pressSC();
    f.press ({ 400, 200 });
    EXPECT_TRUE (f.sidechainOpen());
    // With a pop-up open, a press on the strip closes it and opens the amplitude pop-up.
    f.press ({ 20, 150 });
    EXPECT_FALSE (f.sidechainOpen());
    EXPECT_TRUE (f.ampOpen());
    f.viz().hidePopups();
    EXPECT_FALSE (f.ampOpen() || f.settingsOpen() || f.sidechainOpen());
    EXPECT_EQ (f.opened, "AAASCSTCA");
}

TEST (EditorVisualizerPopups, AmpRangeMarksChoosesAndClosesItself)
{
    PopupFixture f;
    auto& popup = *f.viz().getAmpRangePopup();
    int closed = 0;
    popup.onClose = [&] { ++closed; };

    // 3.6 + 0.5 truncates to 4: "48 dB" is marked on opening.
    f.state().set_parameter_value (ParamIndex::TD_AMPLITUDE_SCOPE, 3.6f);
    popup.setBounds (0, 0, 70, 162);
    popup.setVisible (true);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (popup.getOption (k).selected, k == 4) << k;
    EXPECT_EQ (popup.getOption (4).getText(), "48 dB");
    EXPECT_EQ (popup.getOption (2).getBounds(), juce::Rectangle<int> (6, 68, 58, 22));

    // Choosing the marked option again still writes, hides and reports.
    auto& option = popup.getOption (4);
    option.mouseDown (mouseAt (option, { 10, 10 }));
    EXPECT_FLOAT_EQ (f.state().get_raw_value (ParamIndex::TD_AMPLITUDE_SCOPE), 4.0f);
    EXPECT_FALSE (popup.isVisible());
    EXPECT_EQ (closed, 1);

    popup.setVisible (true);
    auto& first = popup.getOption (0);
    first.mouseDown (mouseAt (first, { 10, 10 }));
    EXPECT_FLOAT_EQ (f.state().get_raw_value (ParamIndex::TD_AMPLITUDE_SCOPE), 0.0f);
    EXPECT_TRUE (popup.getOption (0).selected);
    EXPECT_FALSE (popup.getOption (4).selected);

    // A press on the title (its own background) closes it; hidden it hits nothing.
    popup.setVisible (true);
    popup.mouseDown (mouseAt (popup, { 35, 10 }));
    EXPECT_FALSE (popup.isVisible());
    EXPECT_EQ (closed, 3);
    EXPECT_FALSE (popup.hitTest (35, 10));
}

TEST (EditorVisualizerPopups, SettingsPopupLayoutCloseButtonAndBackground)
{
    PopupFixture f;
    auto& popup = *f.viz().getSettingsPopup();
    int closed = 0;
    popup.onClose = [&] { ++closed; };
    EXPECT_EQ (popup.getCloseButton().getBounds(), juce::Rectangle<int> (112, 4, 14, 14));
    EXPECT_EQ (popup.getModeSlider().getBounds(), juce::Rectangle<int> (8, 24, 114, 17));
    EXPECT_EQ (popup.getLookaheadSlider().getBounds(), juce::Rectangle<int> (8, 45, 114, 17));
    EXPECT_EQ (popup.getZoomSlider().getBounds(), juce::Rectangle<int> (8, 66, 114, 17));

    f.pressGear();
    // A press on a slider is the slider's, not the background's.
    popup.mouseDown (mouseAt (popup, { 20, 30 }));
    EXPECT_TRUE (popup.isVisible());
    // Between the sliders: the background closes it.
    popup.mouseDown (mouseAt (popup, { 60, 43 }));
    EXPECT_FALSE (popup.isVisible());
    f.pressGear();
    auto& close = popup.getCloseButton();
    close.mouseDown (mouseAt (close, { 7, 7 }));
    EXPECT_FALSE (popup.isVisible());
    EXPECT_EQ (closed, 2);
}

TEST (EditorVisualizerPopups, GearIsSizedByTheSmallerSideAndHasAHole)
{
    juce::Image image (juce::Image::ARGB, 40, 20, true);
    {
        juce::Graphics g (image);
        SettingsButton::drawGearIcon (g, { 0.0f, 0.0f, 40.0f, 20.0f }, false);
    }
    // s = 20, centre (20, 10), outer radius 9, hole radius 5.
    EXPECT_EQ (image.getPixelAt (20, 10).getAlpha(), 0) << "the hole";
    EXPECT_EQ (image.getPixelAt (20, 3).getAlpha(), 178) << "the ring, white at 0.7";
    EXPECT_EQ (image.getPixelAt (3, 10).getAlpha(), 0) << "nothing beyond the smaller side";
    EXPECT_EQ (image.getPixelAt (36, 10).getAlpha(), 0);
}

// ---- sidechain --------------------------------------------------------------------------------------

TEST (EditorVisualizerSidechain, LiveColoursAtGainsOneHalfAndZero)
{
    using VisualizerRules::liveLaneColour;
    EXPECT_EQ (liveLaneColour (2, 1.0f).getARGB(), 0xff2d8a4eu);
    EXPECT_EQ (liveLaneColour (2, 0.0f).getARGB(), 0xffffd700u);
    EXPECT_EQ (liveLaneColour (2, 0.5f).getARGB(), juce::Colour (0xff2d8a4e).interpolatedWith (juce::Colour (0xffffd700), 0.5f).getARGB());
    EXPECT_EQ (liveLaneColour (2, 0.5f).getARGB(), 0xff96b027u);
    EXPECT_EQ (liveLaneColour (1, std::nanf ("")).getARGB(), 0xff66ff44u) << "a gain that is not a number: no ducking";
    EXPECT_EQ (VisualizerRules::sidechainMasterLane (0.0f), 0);
    EXPECT_EQ (VisualizerRules::sidechainMasterLane (2.5f), 3);
    EXPECT_EQ (VisualizerRules::sidechainMasterLane (4.0f), 0);

    PopupFixture f;
    auto& chip = *f.viz().getSCButton();
    auto& popup = *f.viz().getSidechainPopup();

    f.state().set_parameter_value (ParamIndex::GLOBAL_SC_MASTER, 0.0f);
    f.processor->sidechainGain = 0.0f;
    EXPECT_EQ (chip.getTextColour().getARGB(), 0xb2ffffffu) << "off: white at 0.7 (byte 178) whatever the gain";
    EXPECT_TRUE (popup.getLiveDotBounds().isEmpty());

    f.state().set_parameter_value (ParamIndex::GLOBAL_SC_MASTER, 2.0f);
    const struct
    {
        float gain;
        juce::uint32 dot;
    } cases[] = { { 1.0f, 0xff2d8a4eu }, { 0.5f, 0xff96b027u }, { 0.0f, 0xffffd700u } };
    for (const auto& c : cases)
    {
        f.processor->sidechainGain = c.gain;
        EXPECT_EQ (popup.getLiveDotColour().getARGB(), c.dot) << c.gain;
        EXPECT_EQ (chip.getTextColour().getARGB(), (c.dot & 0x00ffffffu) | 0xe6000000u) << c.gain;
    }

    // The dot sits 4 pixels after the master slider's centred text, measured in the slider's face.
    const auto& master = popup.getMasterSlider();
    EXPECT_EQ (master.getBounds(), juce::Rectangle<int> (1, 24, 164, 17));
    // Each slider is wide enough for its longest text, from either end of its range.
    for (const auto* slider : { &popup.getRatioSlider(), &popup.getAttackSlider(), &popup.getReleaseSlider() })
    {
        const auto index = (int) slider->getParameterIndex();
        const auto& range = ParameterDefinitions::PARAM_RANGES[(size_t) index];
        for (const auto value : { range.start, range.end })
        {
            const auto text = ParameterDefinitions::PARAM_SHORT_NAMES[(size_t) index] + ": " + slider->getValueText (value);
            EXPECT_LE (slider->getFont (17).getStringWidthFloat (text), (float) slider->getWidth()) << text;
        }
        EXPECT_EQ (slider->getHeight(), 17);
    }
    EXPECT_EQ (popup.getRatioSlider().getPosition(), juce::Point<int> (8, 47));
    EXPECT_EQ (popup.getAttackSlider().getBounds().getTopRight(), juce::Point<int> (172, 47));
    EXPECT_EQ (popup.getReleaseSlider().getBounds(), popup.getAttackSlider().getBounds().withY (70));
    const auto textWidth = master.getFont (17).getStringWidthFloat ("SC Master: Lane 2");
    const auto dot = popup.getLiveDotBounds();
    EXPECT_FLOAT_EQ (dot.getX(), 1.0f + 82.0f + textWidth / 2.0f + 4.0f);
    EXPECT_FLOAT_EQ (dot.getY(), 24.0f + 8.0f - 0.2625f * 17.0f);
    EXPECT_FLOAT_EQ (dot.getWidth(), 0.525f * 17.0f);
}

TEST (EditorVisualizerSidechain, PollingRepaintsOnlyOnRealChanges)
{
    PopupFixture f;
    auto& chip = *f.viz().getSCButton();
    auto& popup = *f.viz().getSidechainPopup();
    EXPECT_TRUE (chip.isPolling());

    // Off: nothing is read.
    f.processor->sidechainGain = 0.3f;
    chip.pollForTesting();
    EXPECT_FLOAT_EQ (chip.getLastGain(), -1.0f);

    f.state().set_parameter_value (ParamIndex::GLOBAL_SC_MASTER, 1.0f);
    f.processor->sidechainGain = 0.5f;
    chip.pollForTesting();
    EXPECT_FLOAT_EQ (chip.getLastGain(), 0.5f);
    f.processor->sidechainGain = 0.5005f;
    chip.pollForTesting();
    EXPECT_FLOAT_EQ (chip.getLastGain(), 0.5f) << "0.0005 is no change";
    f.processor->sidechainGain = 0.502f;
    chip.pollForTesting();
    EXPECT_FLOAT_EQ (chip.getLastGain(), 0.502f) << "0.002 is";

    // The hidden pop-up reads nothing; the chip keeps going.
    popup.pollForTesting();
    EXPECT_FLOAT_EQ (popup.getLastGain(), -1.0f);
    f.pressSC();
    popup.pollForTesting();
    EXPECT_FLOAT_EQ (popup.getLastGain(), 0.502f);

    // After the display stops, neither reads the processor again.
    f.viz().stopRendering();
    EXPECT_FALSE (chip.isPolling());
    EXPECT_FALSE (popup.isPolling());
    f.processor->sidechainGain = 0.1f;
    chip.pollForTesting();
    popup.pollForTesting();
    EXPECT_FLOAT_EQ (chip.getLastGain(), 0.502f);
    EXPECT_FLOAT_EQ (popup.getLastGain(), 0.502f);

    // Without a processor the chip shows the plain lane colour and never repaints.
    SCButton orphan (f.processor->stateManager.get(), nullptr);
    orphan.pollForTesting();
    EXPECT_FLOAT_EQ (orphan.getLastGain(), -1.0f);
    EXPECT_EQ (orphan.getTextColour().getARGB(), 0xe666ff44u);
}

TEST (EditorVisualizerSidechain, MasterChangeRepaintsThroughTheRegistry)
{
    // Both components register for GLOBAL_SC_MASTER; closing them unregisters.
    PopupFixture f;
    f.state().set_parameter_value (ParamIndex::GLOBAL_SC_MASTER, 3.0f);
    EXPECT_TRUE (f.state().consume_parameter_changed (ParamIndex::GLOBAL_SC_MASTER));
    int calls = 0;
    juce::Component watcher;
    f.state().register_component (ParamIndex::GLOBAL_SC_MASTER, &watcher, [&] { ++calls; });
    f.state().dispatch_parameter_callbacks (ParamIndex::GLOBAL_SC_MASTER); // chip, pop-up, slider, watcher: no crash
    EXPECT_EQ (calls, 1);
    f.visualizer.reset();
    f.state().dispatch_parameter_callbacks (ParamIndex::GLOBAL_SC_MASTER);
    EXPECT_EQ (calls, 2);
    f.state().unregister_component (ParamIndex::GLOBAL_SC_MASTER, &watcher);
}
