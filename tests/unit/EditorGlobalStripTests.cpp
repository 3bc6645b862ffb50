/*
 * Drives the tap mode button and the global strip (three sliders and a bypass button) with
 * synthetic mouse events, then reads back stored values, labels, bounds and painted pixels. Tests
 * of the update path open a whole editor, while others need just a processor and its StateManager.
 * A click changes both the state and the control at once; undo and host changes reach a control
 * when dispatchPendingChanges runs, which the tests call by hand in place of the editor's tick.
 * Blinking is stepped likewise through timerCallback, so no test waits for a real timer.
 */
#include "EditorTestSupport.h"

#include "parameters/ParameterIndices.h"
#include "ui/controls/TapModeButton.h"
#include "ui/panels/GlobalControlPanel.h"

#include <gtest/gtest.h>

using editor_test::EditorFixture;
using editor_test::mouseAt;

namespace
{
constexpr int perfIndex = ParamIndex::GLOBAL_PERFORMANCE_MODE;
constexpr int bypassIndex = ParamIndex::GLOBAL_BYPASS;

const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
const auto middle = juce::ModifierKeys (juce::ModifierKeys::middleButtonModifier);

// A processor without an editor. Whatever a test builds on state() must be declared after the
// fixture, so that it is destroyed first and can still reach the StateManager.
struct StateFixture
{
    StateFixture() : processor (std::make_unique<PluginProcessor> (BuildVariant::Effect)) {}
    ~StateFixture() { processor.reset(); }
    StateManager& state() { return *processor->stateManager; }
    std::unique_ptr<PluginProcessor> processor;
};

// The image starts fully transparent, so a pixel's alpha is what the component and its children
// painted, with no editor background mixed in. Coordinates are local to the component.
juce::Image render (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

// Reads the callback table under the shared side of its lock. The pointer serves just as a lookup
// key and is not dereferenced, so it may belong to a component that is already destroyed.
size_t registrations (StateManager& state, int index, juce::Component* component)
{
    std::shared_lock<std::shared_mutex> lock (state.registry_lock);
    return state.component_callbacks[(size_t) index].count (component);
}
} // namespace

// ---- tap mode button -----------------------------------------------------------------------------------

class TapModeInitialText : public ::testing::TestWithParam<std::pair<float, const char*>>
{
};

// The editor's button shows the stored mode from the start, also when the host restored it on.
TEST_P (TapModeInitialText, EditorOpensShowingTheStoredMode)
{
    StateFixture f;
    // Stored before createEditor, so the button has to read the mode while it is built; no tick
    // runs here that could correct a wrong label.
    f.state().set_parameter_value (perfIndex, GetParam().first);
    std::unique_ptr<AudioPluginAudioProcessorEditor> editor (
        static_cast<AudioPluginAudioProcessorEditor*> (f.processor->createEditor()));
    auto* button = editor->getTapModeButton();
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getText(), juce::String (GetParam().second));
    EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (517, 83, 65, 18));
    editor.reset();
}

INSTANTIATE_TEST_SUITE_P (Modes, TapModeInitialText,
                          ::testing::Values (std::make_pair (1.0f, "GATE MODE"), std::make_pair (0.0f, "LATCH MODE")));

TEST (TapModeButton, AnyButtonTogglesAtOnceAndUndoComesBackThroughTheEditor)
{
    EditorFixture f;
    auto& state = f.state();
    auto& button = *f.editor->getTapModeButton();

    // Three clicks from the default take the mode off, on, off, on. The odd count leaves it on,
    // which the undo part below relies on.
    for (const auto& mods : { left, right, middle })
    {
        const bool wasOn = state.get_raw_value (perfIndex) > 0.5f;
        button.mouseDown (mouseAt (button, { 10, 5 }, mods));
        button.mouseUp (mouseAt (button, { 10, 5 }, mods));
        EXPECT_EQ (state.get_raw_value (perfIndex), wasOn ? 0.0f : 1.0f);
        EXPECT_EQ (button.isShownOn(), ! wasOn) << "the label follows the click at once";
    }
    ASSERT_TRUE (button.isShownOn());

    // Takes back the middle click alone, giving 0. Had press and release been recorded separately,
    // one undo would not return to the value before the click.
    state.undo();
    EXPECT_FLOAT_EQ (state.get_raw_value (perfIndex), 0.0f) << "one click is one undo step";
    EXPECT_TRUE (button.isShownOn()) << "until the editor's next tick";
    f.editor->dispatchPendingChanges();
    EXPECT_FALSE (button.isShownOn());
    EXPECT_EQ (button.getText(), "LATCH MODE");
}

TEST (TapModeButton, ChipBrightensWhenHoveredAndFillsWhenOn)
{
    StateFixture f;
    TapModeButton button (&f.state());
    button.setSize (65, 18);

    // Fill at (3, 9), left of the text: white at alpha 13 off, 38 on.
    EXPECT_EQ (render (button).getPixelAt (3, 9).getAlpha(), 13);
    // Takes the highest alpha in the text area, because glyph edges are antialiased and no fixed
    // pixel is sure to be fully covered. With a = 166 the formula below gives 166 + 13 * 89 / 255
    // = 170.5.
    auto brightestText = [&button]
    {
        const auto image = render (button);
        int brightest = 0;
        for (int y = 4; y < 14; ++y)
            for (int x = 10; x < 55; ++x)
                brightest = juce::jmax (brightest, (int) image.getPixelAt (x, y).getAlpha());
        return brightest;
    };
    // Text alpha a over the fill's 13: a + 13 (1 - a / 255).
    EXPECT_NEAR (brightestText(), 170, 1) << "text at alpha 166 when off";
    button.mouseEnter (mouseAt (button, { 3, 3 }));
    // 217 + 13 * 38 / 255 = 218.9, so hovering brightens the text while the fill stays at 13.
    EXPECT_NEAR (brightestText(), 219, 1) << "hovered: 217";
    button.mouseExit (mouseAt (button, { 3, 3 }));
    EXPECT_NEAR (brightestText(), 170, 1);

    // No mouseUp follows: the press itself switches the mode, and the fill must already show it.
    button.mouseDown (mouseAt (button, { 3, 3 }));
    EXPECT_EQ (render (button).getPixelAt (3, 9).getAlpha(), 38);
    EXPECT_GE (brightestText(), 250) << "on: full white";
}

// ---- global strip --------------------------------------------------------------------------------------

TEST (GlobalControlPanel, LayoutAt356x21)
{
    // Here c = 56 / 3 = 18 and the output slider starts at 67 + c = 85. At width 290, c = -10 / 3
    // = -3 gives 64, where rounding down would give -4 and 63. The input slider's negative x is
    // expected: its first 13 px lie outside the panel.
    const auto layout = GlobalControlPanel::Layout::forSize (356, 21);
    EXPECT_EQ (layout.input, juce::Rectangle<int> (-13, 2, 86, 17));
    EXPECT_EQ (layout.output, juce::Rectangle<int> (85, 2, 86, 17));
    EXPECT_EQ (layout.mix, juce::Rectangle<int> (183, 2, 86, 17));
    EXPECT_EQ (layout.bypass, juce::Rectangle<int> (296, 2, 56, 17));
    // c = (W - 300) / 3 truncates toward zero, also below 300.
    EXPECT_EQ (GlobalControlPanel::Layout::forSize (290, 21).output.getX(), 64);
}

TEST (GlobalControlPanel, EditorStripShowsDefaultsCentredUnderTheMeter)
{
    EditorFixture f;
    auto* panel = f.editor->getGlobalControlPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (617, 697, 356, 21));
    EXPECT_EQ (panel->getMixSlider().getBounds(), juce::Rectangle<int> (183, 2, 86, 17));

    EXPECT_EQ (panel->getInputSlider().getDisplayText(), "In: 0.0 dB");
    EXPECT_EQ (panel->getOutputSlider().getDisplayText(), "Out: 0.0 dB");
    EXPECT_EQ (panel->getMixSlider().getDisplayText(), "Mix: 100 %");
    for (auto* slider : { &panel->getInputSlider(), &panel->getOutputSlider(), &panel->getMixSlider() })
        EXPECT_TRUE (slider->isCentred());

    // The panel's own fill: black at quarter opacity, seen above the sliders (y 0..1).
    const auto image = render (*panel);
    // x 178 also falls in the gap between the output slider, which ends at 171, and the mix
    // slider, which starts at 183. The children are painted too, so the probe has to miss them.
    EXPECT_EQ (image.getPixelAt (178, 1).getARGB(), 0x40000000u);
}

TEST (GlobalControlPanel, MixSliderInTheEditorWritesTheHostParameter)
{
    EditorFixture f;
    auto& mix = f.editor->getGlobalControlPanel()->getMixSlider();
    auto* parameter = f.state().get_parameter (ParamIndex::GLOBAL_MIX);
    ASSERT_NE (parameter, nullptr);
    int interactions = 0;
    mix.onInteraction = [&interactions] { ++interactions; };
    mix.mouseDown (mouseAt (mix, { 40, 8 }));
    // 30 px downwards takes the mix from 100 % to 70 %, one percent per pixel. The text follows
    // during the drag, before the release.
    mix.mouseDrag (mouseAt (mix, { 40, 38 }));
    EXPECT_EQ (mix.getDisplayText(), "Mix: 70 %");
    mix.mouseUp (mouseAt (mix, { 40, 38 }));
    EXPECT_FLOAT_EQ (parameter->getValue(), 0.7f) << "the host sees 70 %";
    // Press, drag and release together count as one interaction.
    EXPECT_EQ (interactions, 1);
}

namespace
{
struct BypassFixture : EditorFixture
{
    GlobalControlPanel::BypassButton& button() { return f().getBypassButton(); }
    GlobalControlPanel& f() { return *editor->getGlobalControlPanel(); }
    bool bypassed() { return state().get_raw_value (bypassIndex) > 0.5f; }
};
} // namespace

TEST (GlobalControlPanel, BypassClickBlinksBrightFirstThenEvery500Ms)
{
    BypassFixture f;
    auto& button = f.button();
    EXPECT_FALSE (button.isTimerRunning()) << "steady while not bypassed";

    button.mouseDown (mouseAt (button, { 5, 5 }));
    EXPECT_TRUE (f.bypassed());
    EXPECT_TRUE (button.isTimerRunning());
    EXPECT_EQ (button.getTimerInterval(), 500);
    EXPECT_TRUE (button.isBlinkOn());

    // Bright red at once: fill 0xffdd2222 inside the box.
    EXPECT_EQ (render (button).getPixelAt (3, 8).getARGB(), 0xffdd2222u);
    // Called directly to stand for one elapsed interval: bright turns to dim, and the next call
    // turns it back.
    button.timerCallback();
    EXPECT_FALSE (button.isBlinkOn());
    EXPECT_EQ (render (button).getPixelAt (3, 8).getARGB(), 0xff881111u);
    // The editor may refresh the button at any time while it blinks; restarting the phase here
    // would make the rhythm stutter.
    button.refresh();
    EXPECT_FALSE (button.isBlinkOn()) << "a refresh while blinking keeps the phase";
    button.timerCallback();
    EXPECT_TRUE (button.isBlinkOn());

    button.mouseDown (mouseAt (button, { 5, 5 }, right));
    EXPECT_FALSE (f.bypassed()) << "a right click toggles too";
    EXPECT_FALSE (button.isTimerRunning());
    EXPECT_TRUE (button.isBlinkOn());
}

TEST (GlobalControlPanel, BypassFollowsUndoAndHostChangesOnTheEditorTick)
{
    BypassFixture f;
    auto& button = f.button();
    button.mouseDown (mouseAt (button, { 5, 5 }));
    // Run between click and undo: it must not add an undo step of its own, or the single undo
    // below would leave bypass on.
    f.state().flush_host_parameters_to_tree();
    ASSERT_TRUE (button.isTimerRunning());
    // Leaves the blink in its dim phase, so the isBlinkOn check after the undo proves that
    // stopping resets the phase to bright.
    button.timerCallback();

    f.state().undo();
    EXPECT_FALSE (f.bypassed()) << "one click, one undo step";
    f.editor->dispatchPendingChanges();
    EXPECT_FALSE (button.isTimerRunning()) << "undo stops the blinking on the next tick";
    EXPECT_TRUE (button.isBlinkOn());

    // Changes the parameter without touching the button, which stays steady until the next
    // dispatch and then starts in the bright phase.
    f.state().get_parameter (bypassIndex)->setValueNotifyingHost (1.0f); // host automation
    EXPECT_FALSE (button.isTimerRunning());
    f.editor->dispatchPendingChanges();
    EXPECT_TRUE (button.isTimerRunning());
    EXPECT_TRUE (button.isBlinkOn());
}

TEST (GlobalControlPanel, BypassColoursAndText)
{
    using B = GlobalControlPanel::BypassButton;
    // The first flag selects the red bypass colours and the second the bright or dim phase. The
    // third matters when not bypassed: it lifts the white fill from alpha 13 to 38 (0x0d to 0x26)
    // and the outline from 166 to 217 (0xa6 to 0xd9).
    EXPECT_EQ (B::fillColour (true, true, false).getARGB(), 0xffdd2222u);
    EXPECT_EQ (B::fillColour (true, false, true).getARGB(), 0xff881111u);
    EXPECT_EQ (B::outlineColour (true, true, false).getARGB(), 0xffff4444u);
    EXPECT_EQ (B::outlineColour (true, false, false).getARGB(), 0xffaa2222u);
    EXPECT_EQ (B::fillColour (false, true, false).getARGB(), 0x0dffffffu);
    EXPECT_EQ (B::fillColour (false, true, true).getARGB(), 0x26ffffffu);
    EXPECT_EQ (B::outlineColour (false, true, false).getARGB(), 0xa6ffffffu);
    EXPECT_EQ (B::outlineColour (false, true, true).getARGB(), 0xd9ffffffu);
    EXPECT_EQ (B::textColour (true).getARGB(), 0xffffffffu);
    EXPECT_EQ (B::textColour (false).getARGB(), 0xffaaaaaau);
}

TEST (GlobalControlPanel, ClosingUnregistersTheBypassButtonAndStopsItsTimer)
{
    StateFixture f;
    auto panel = std::make_unique<GlobalControlPanel> (&f.state());
    // Both raw pointers outlive the panel on purpose; after the reset they are passed to
    // registrations as keys and nothing else.
    auto* button = &panel->getBypassButton();
    auto* mix = &panel->getMixSlider();
    EXPECT_EQ (registrations (f.state(), bypassIndex, button), 1u);
    EXPECT_EQ (registrations (f.state(), ParamIndex::GLOBAL_MIX, mix), 1u);
    f.state().set_parameter_value (bypassIndex, 1.0f);
    // There is no editor to tick here, so the refresh is called by hand to get the timer running
    // before the panel is destroyed.
    button->refresh();
    ASSERT_TRUE (button->isTimerRunning());
    panel.reset();
    EXPECT_EQ (registrations (f.state(), bypassIndex, button), 0u);
    EXPECT_EQ (registrations (f.state(), ParamIndex::GLOBAL_MIX, mix), 0u);
}

TEST (GlobalControlPanel, OpensBlinkingWhenTheHostRestoredBypass)
{
    StateFixture f;
    f.state().set_parameter_value (bypassIndex, 1.0f);
    // Built after bypass was stored, with no refresh or tick afterwards: the constructor itself
    // has to pick up the value and start the timer.
    GlobalControlPanel panel (&f.state());
    EXPECT_TRUE (panel.getBypassButton().isTimerRunning());
    EXPECT_TRUE (panel.getBypassButton().isBlinkOn());
}
