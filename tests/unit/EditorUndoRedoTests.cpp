// The undo and redo chips: icon masks cut from the embedded sheet, and stepping the history from
// the buttons in a real editor.
#include "EditorTestSupport.h"

#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterIndices.h"
#include "ui/panels/UndoRedoButtons.h"

#include <gtest/gtest.h>

#include <vector>

using editor_test::EditorFixture;
using editor_test::mouseAt;

// Checks the undo and redo buttons at two levels. The first tests need no editor: they feed small
// images and sheet sizes to the static helpers of UndoRedoButtons, then inspect the icons of
// buttons built with a null state. The later ones build a real editor through UndoFixture, send
// mouse events straight to the button and knob handlers, and read the result back as raw parameter
// values. History comes only from knob drags made inside the same test, so each test must drag
// before it can expect a step.
TEST (UndoRedoIcons, MaskTurnsDarkStrokesWhiteAndDropsTheLightBackground)
{
    struct Case
    {
        juce::uint32 source;   // ARGB
        juce::uint32 expected; // ARGB, unpremultiplied
    };
    // Alpha is 255 minus the largest colour channel, and a largest channel of 230 or more gives
    // zero. So 229 yields 26, while 230 yields 0 rather than 25. In the third case green, 0xe5,
    // decides alone.
    const Case cases[] = {
        { 0xff000000, 0xffffffff }, // black stroke: opaque white
        { 0xffe5e5e5, 0x1affffff }, // 229: white at alpha 26
        { 0xff64e532, 0x1affffff }, // the largest channel counts
        { 0xffe6e6e6, 0x00000000 }, // 230: background
        { 0xffffffff, 0x00000000 },
        { 0xff808080, 0x7fffffff }, // 128: alpha 127
        { 0x00000000, 0x00000000 }, // nothing drawn there: stays empty
    };
    juce::Image source (juce::Image::ARGB, (int) std::size (cases), 1, true);
    for (int x = 0; x < (int) std::size (cases); ++x)
        source.setPixelAt (x, 0, juce::Colour (cases[x].source));

    const auto mask = UndoRedoButtons::makeIconMask (source);
    ASSERT_EQ (mask.getWidth(), (int) std::size (cases));
    for (int x = 0; x < (int) std::size (cases); ++x)
    {
        const auto pixel = mask.getPixelAt (x, 0);
        const juce::Colour expected (cases[x].expected);
        EXPECT_EQ (pixel.getAlpha(), expected.getAlpha()) << "case " << x;
        // A fully transparent pixel carries no usable colour, so only its alpha is compared.
        if (expected.getAlpha() > 0)
        {
            // The sum reaches 765 only if all three channels are 255, so one check proves pure
            // white.
            EXPECT_EQ (pixel.getRed() + pixel.getGreen() + pixel.getBlue(), 3 * 255) << "white, case " << x;
        }
    }
    EXPECT_FALSE (UndoRedoButtons::makeIconMask ({}).isValid());
}

TEST (UndoRedoIcons, IconSizeIsATwentiethOfAHalfSheet)
{
    // Integer division drops the remainder: 1797 / 2 = 898 and 898 / 20 = 44, whereas 1800 / 2 =
    // 900 gives 45. The height is divided by 20 without halving, 980 / 20 = 49.
    EXPECT_EQ (UndoRedoButtons::iconSizeFor (1797, 980), juce::Point<int> (44, 49));
    EXPECT_EQ (UndoRedoButtons::iconSizeFor (1800, 980), juce::Point<int> (45, 49));
    EXPECT_EQ (UndoRedoButtons::iconSizeFor (80, 40), juce::Point<int> (2, 2));
    EXPECT_EQ (UndoRedoButtons::iconSizeFor (79, 39), juce::Point<int> (1, 1)) << "below 2 becomes 1";
}

TEST (UndoRedoIcons, EmbeddedSheetGivesTwoEqualMasksPerButton)
{
    // The icons come from the embedded sheet and not from the state, so a null state is enough
    // here.
    UndoRedoButtons pair (nullptr);
    const auto& undo = pair.getUndoButton();
    const auto& redo = pair.getRedoButton();
    ASSERT_TRUE (undo.getNormalIcon().isValid());
    ASSERT_TRUE (redo.getHoverIcon().isValid());
    EXPECT_EQ (undo.getNormalIcon().getWidth(), 45) << "the embedded sheet is 1800 x 980";
    EXPECT_EQ (undo.getNormalIcon().getHeight(), 49);

    int opaque = 0, transparent = 0;
    // Counts near-solid and empty pixels over the 45 x 49 = 2205 of the icon. More than 110 must
    // be strokes and more than 1102 background; softened edge pixels fall in neither count.
    for (int y = 0; y < 49; ++y)
        for (int x = 0; x < 45; ++x)
        {
            const auto a = undo.getNormalIcon().getPixelAt (x, y).getAlpha();
            opaque += a > 200 ? 1 : 0;
            transparent += a == 0 ? 1 : 0;
            EXPECT_EQ (a, undo.getHoverIcon().getPixelAt (x, y).getAlpha());
        }
    EXPECT_GT (opaque, 45 * 49 / 20) << "the strokes";
    EXPECT_GT (transparent, 45 * 49 / 2) << "the white background is gone";
    EXPECT_EQ (undo.getNormalIcon().getPixelAt (0, 0).getAlpha(), 0);
    // juce::Image copies share their pixel data, so equal pointers would mean that changing one
    // icon also changes the other.
    EXPECT_NE (undo.getNormalIcon().getPixelData(), undo.getHoverIcon().getPixelData()) << "independent copies";

    // The redo icon is the undo icon mirrored.
    int mirrored = 0;
    // Column x of undo is compared with column 44 - x of redo, so 0 meets 44. An alpha difference
    // below 64 counts as a match, and more than 1984 of the 2205 pixels must match, which leaves
    // room for edges that were smoothed differently.
    for (int y = 0; y < 49; ++y)
        for (int x = 0; x < 45; ++x)
            mirrored += std::abs (undo.getNormalIcon().getPixelAt (x, y).getAlpha()
                                  - redo.getNormalIcon().getPixelAt (44 - x, y).getAlpha()) < 64
                            ? 1
                            : 0;
    EXPECT_GT (mirrored, 45 * 49 * 9 / 10);
}

TEST (UndoRedoIcons, BrokenSheetLeavesNoIconsAndButtonsStillPaint)
{
    // A button created outside a pair is never handed icons, which stands in for a sheet that
    // could not be used.
    UndoRedoButtons::UndoButton lone (nullptr);
    lone.setSize (16, 16);
    juce::Image image (juce::Image::ARGB, 16, 16, true);
    {
        juce::Graphics g (image);
        lone.paintEntireComponent (g, false);
    }
    EXPECT_FALSE (lone.getNormalIcon().isValid());
    EXPECT_EQ (image.getPixelAt (8, 8).getAlpha(), 13) << "only the chip's fill";
}

namespace
{
// Adds button presses, knob drags and value snapshots to the editor fixture. The presses land at
// (8, 8), the middle of a 16 x 16 button, and call its handlers directly, without JUCE's own event
// dispatch.
struct UndoFixture : EditorFixture
{
    UndoRedoButtons& pair() { return *editor->getUndoRedoButtons(); }

    void press (juce::Component& button, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        button.mouseDown (mouseAt (button, { 8, 8 }, mods));
        button.mouseUp (mouseAt (button, { 8, 8 }, mods));
    }

    // A drag on the output knob, as a person makes it: no flushing of the host edit in between.
    void dragOutputKnob (int pixelsUp)
    {
        auto& knob = *editor->getOutputGainKnob();
        // Screen y grows downwards, so subtracting pixelsUp moves the pointer up.
        knob.mouseDown (mouseAt (knob, { 60, 60 }));
        knob.mouseDrag (mouseAt (knob, { 60, 60 - pixelsUp }));
        knob.mouseUp (mouseAt (knob, { 60, 60 - pixelsUp }));
    }

    std::vector<float> allValues()
    {
        std::vector<float> values;
        for (int i = 0; i < StateManager::NUM_PARAMS; ++i)
            values.push_back (state().get_raw_value (i));
        return values;
    }
};

constexpr int outputGain = ParamIndex::GLOBAL_OUTPUT_GAIN;
} // namespace

TEST (UndoRedoButtonsEditor, PairSplitsIntoTwoSquares)
{
    UndoFixture f;
    EXPECT_EQ (f.pair().getBounds(), juce::Rectangle<int> (62, 83, 32, 16));
    EXPECT_EQ (f.pair().getUndoButton().getBounds(), juce::Rectangle<int> (0, 0, 16, 16));
    EXPECT_EQ (f.pair().getRedoButton().getBounds(), juce::Rectangle<int> (16, 0, 16, 16));
}

TEST (UndoRedoButtonsEditor, UndoRightAfterAKnobDragRestoresItAndRedoReappliesIt)
{
    UndoFixture f;
    const auto before = f.state().get_raw_value (outputGain);
    f.dragOutputKnob (30);
    const auto dragged = f.state().get_raw_value (outputGain);
    // If the drag had changed nothing, the undo check below would pass without proving anything.
    ASSERT_NE (dragged, before);
    // Clears the change flags left by the drag, so the flag found after the press can only come
    // from the undo.
    f.consumeAllChanges();

    f.press (f.pair().getUndoButton());
    EXPECT_FLOAT_EQ (f.state().get_raw_value (outputGain), before) << "one click undoes the whole drag";
    EXPECT_TRUE (f.state().consume_parameter_changed (outputGain)) << "the knob hears of it through the dispatch";

    f.press (f.pair().getRedoButton());
    EXPECT_FLOAT_EQ (f.state().get_raw_value (outputGain), dragged);

    // A right click steps like a left click.
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    f.press (f.pair().getUndoButton(), right);
    EXPECT_FLOAT_EQ (f.state().get_raw_value (outputGain), before);
    f.press (f.pair().getRedoButton(), right);
    EXPECT_FLOAT_EQ (f.state().get_raw_value (outputGain), dragged);
}

TEST (UndoRedoButtonsEditor, TwoDragsAreTwoSteps)
{
    UndoFixture f;
    const auto start = f.state().get_raw_value (outputGain);
    f.dragOutputKnob (20);
    const auto first = f.state().get_raw_value (outputGain);
    f.dragOutputKnob (20);
    // Guards against the knob having reached the end of its range, where the second drag would
    // leave no distinct value to undo.
    ASSERT_NE (f.state().get_raw_value (outputGain), first);

    f.press (f.pair().getUndoButton());
    EXPECT_FLOAT_EQ (f.state().get_raw_value (outputGain), first);
    f.press (f.pair().getUndoButton());
    EXPECT_FLOAT_EQ (f.state().get_raw_value (outputGain), start);
    // The third press finds an empty history and must leave the start value alone.
    f.press (f.pair().getUndoButton());
    EXPECT_FLOAT_EQ (f.state().get_raw_value (outputGain), start) << "nothing left to undo";
}

TEST (UndoRedoButtonsEditor, ClickWithNothingToStepChangesNothingButTheLook)
{
    UndoFixture f;
    const auto values = f.allValues();
    auto& undo = f.pair().getUndoButton();

    // The press is split in two here so that the pressed look can be read before the release
    // clears it.
    undo.mouseDown (mouseAt (undo, { 8, 8 }));
    EXPECT_TRUE (undo.isPressed());
    undo.mouseUp (mouseAt (undo, { 8, 8 }));
    EXPECT_FALSE (undo.isPressed());
    f.press (f.pair().getRedoButton());

    EXPECT_EQ (f.allValues(), values);
    // The step functions report whether they moved through the history; an empty history and a
    // null state both give false.
    EXPECT_FALSE (UndoRedoButtons::undoStep (&f.state()));
    EXPECT_FALSE (UndoRedoButtons::redoStep (&f.state()));
    EXPECT_FALSE (UndoRedoButtons::undoStep (nullptr));
}

TEST (UndoRedoButtonsEditor, IdleHoveredAndPressedLooks)
{
    UndoFixture f;
    auto& undo = f.pair().getUndoButton();
    // The brightest icon pixel sets the icon's opacity; the middle of the chip shows the fill.
    auto brightestIconPixel = [&undo]
    {
        juce::Image image (juce::Image::ARGB, 16, 16, true);
        juce::Graphics g (image);
        // On opaque black, a white icon drawn at opacity a reads as about 255 * a in any colour
        // channel, so red alone is enough.
        g.fillAll (juce::Colours::black);
        undo.paintEntireComponent (g, false);
        int best = 0;
        // Leaves out a two-pixel margin on each side, so the chip's edge cannot be taken for the
        // icon.
        for (int y = 2; y < 14; ++y)
            for (int x = 2; x < 14; ++x)
                best = juce::jmax (best, (int) image.getPixelAt (x, y).getRed());
        return best;
    };

    const auto idle = brightestIconPixel();
    undo.mouseEnter (mouseAt (undo, { 8, 8 }));
    EXPECT_TRUE (undo.isHovered());
    const auto hovered = brightestIconPixel();
    undo.mouseDown (mouseAt (undo, { 8, 8 }));
    const auto pressed = brightestIconPixel();
    // x = 20 lies outside the 16-pixel-wide button, so this is a real exit while the mouse is
    // still down.
    undo.mouseExit (mouseAt (undo, { 20, 8 }));
    EXPECT_TRUE (undo.isPressed()) << "leaving during a press keeps the pressed look until release";
    undo.mouseUp (mouseAt (undo, { 20, 8 }));

    // As opacities these are about 0.65 idle (166 / 255), 0.85 hovered (217 / 255) and 1 pressed.
    // The tolerance absorbs the scaling of the icon and the fill beneath it.
    EXPECT_NEAR (idle, 166, 12);
    EXPECT_NEAR (hovered, 217, 12);
    EXPECT_NEAR (pressed, 255, 4);
}
