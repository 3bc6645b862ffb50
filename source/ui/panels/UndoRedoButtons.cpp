/*
 * Turns one sheet of dark strokes into white icon masks and steps the undo history from mouse
 * presses. A press goes from StepButton::mouseDown through the virtual takeStep to undoStep or
 * redoStep, which first flush host edits and then ask the undo manager whether a step exists. The
 * image data runs from buildIcons through buildIconsFrom, scaleIcon and makeIconMask, and
 * StepButton::paint draws the finished mask over the chip. The pair builds the icons in its
 * constructor and retries from its own paint.
 */
#include "UndoRedoButtons.h"

#include "state/StateManager.h"
#include "ui/ChipLook.h"

#include <BinaryData.h>

// ---- decisions --------------------------------------------------------------------------------------

bool UndoRedoButtons::undoStep (StateManager* state)
{
    if (state == nullptr)
        return false;
    // JUCE copies host parameter edits into the history only from a timer; without this copy a
    // click right after a drag would find nothing to undo, or revert the step before the drag.
    state->flush_host_parameters_to_tree();
    // Asked after the flush, because the flush itself can add the step that makes this true.
    if (! state->get_undo_manager().canUndo())
        return false;
    state->undo();
    return true;
}

bool UndoRedoButtons::redoStep (StateManager* state)
{
    if (state == nullptr)
        return false;
    // A host edit made after an undo ends the redo history once it is copied in.
    state->flush_host_parameters_to_tree();
    if (! state->get_undo_manager().canRedo())
        return false;
    state->redo();
    return true;
}

// Integer division gives 0 for a sheet under 40 pixels wide or 20 high, and the checks lift that
// to 1. A sheet of 1600 x 800 gives icons of 40 x 40.
juce::Point<int> UndoRedoButtons::iconSizeFor (int sheetW, int sheetH) noexcept
{
    auto w = sheetW / 40;
    auto h = sheetH / 20;
    if (w < 2)
        w = 1;
    if (h < 2)
        h = 1;
    return { w, h };
}

juce::Image UndoRedoButtons::scaleIcon (const juce::Image& half, int w, int h)
{
    // Cleared to transparent, so a null half still yields a valid image of the requested size,
    // which makeIconMask turns into an empty mask.
    juce::Image scaled (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true);
    if (! half.isValid())
        return scaled;
    juce::Graphics g (scaled);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (half, 0, 0, scaled.getWidth(), scaled.getHeight(), 0, 0, half.getWidth(), half.getHeight());
    return scaled;
}

juce::Image UndoRedoButtons::makeIconMask (const juce::Image& scaled)
{
    if (! scaled.isValid())
        return {};

    juce::Image mask (juce::Image::ARGB, scaled.getWidth(), scaled.getHeight(), true);
    for (int y = 0; y < scaled.getHeight(); ++y)
    {
        for (int x = 0; x < scaled.getWidth(); ++x)
        {
            const auto pixel = scaled.getPixelAt (x, y);
            // A pixel the scaling left empty is background, not a black stroke.
            if (pixel.getAlpha() == 0)
                continue;
            // The brightest channel decides, so a saturated colour counts as light. m = 0 gives
            // alpha 255 and m = 229 gives 26, while m = 230 (0.902) passes the limit and is
            // skipped.
            const auto m = juce::jmax (pixel.getRed(), pixel.getGreen(), pixel.getBlue());
            if ((float) m / 255.0f > 0.9f)
                continue; // stays transparent
            mask.setPixelAt (x, y, juce::Colour::fromRGBA (255, 255, 255, (juce::uint8) (255 - m)));
        }
    }
    return mask;
}

// ---- the pair ---------------------------------------------------------------------------------------

UndoRedoButtons::UndoRedoButtons (StateManager* state) : undoButton (state), redoButton (state)
{
    addAndMakeVisible (undoButton);
    addAndMakeVisible (redoButton);
    buildIcons();
}

UndoRedoButtons::~UndoRedoButtons() = default;

void UndoRedoButtons::buildIcons()
{
    // One icon stands for all four, since buildIconsFrom sets them together.
    if (undoButton.normalIcon.isValid())
        return;
    buildIconsFrom (juce::ImageCache::getFromMemory (BinaryData::undoredo_png, BinaryData::undoredo_pngSize));
}

void UndoRedoButtons::buildIconsFrom (const juce::Image& sheet)
{
    if (! sheet.isValid())
        return;

    const auto W = sheet.getWidth();
    const auto H = sheet.getHeight();
    // Both halves are W / 2 wide, so an odd sheet loses its last column: a width of 101 gives
    // columns 0..49 and 50..99.
    const auto undoHalf = sheet.getClippedImage ({ 0, 0, W / 2, H });
    const auto redoHalf = sheet.getClippedImage ({ W / 2, 0, W / 2, H });
    const auto size = iconSizeFor (W, H);

    const auto undoScaled = scaleIcon (undoHalf, size.x, size.y);
    const auto redoScaled = scaleIcon (redoHalf, size.x, size.y);
    undoButton.normalIcon = makeIconMask (undoScaled);
    undoButton.hoverIcon = makeIconMask (undoScaled);
    redoButton.normalIcon = makeIconMask (redoScaled);
    redoButton.hoverIcon = makeIconMask (redoScaled);
}

void UndoRedoButtons::paint (juce::Graphics&)
{
    buildIcons(); // returns at once once the icons exist
}

void UndoRedoButtons::resized()
{
    const auto half = getWidth() / 2;
    undoButton.setBounds (0, 0, half, getHeight());
    redoButton.setBounds (half, 0, half, getHeight());
}

// ---- one button -------------------------------------------------------------------------------------

UndoRedoButtons::StepButton::~StepButton()
{
    normalIcon = {};
    hoverIcon = {};
}

void UndoRedoButtons::StepButton::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    hovered = true;
    repaint();
}

void UndoRedoButtons::StepButton::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    hovered = false;
    repaint();
}

// The step is taken on the press, not the release. repaint only marks the button, so the pressed
// look is drawn after takeStep has returned.
void UndoRedoButtons::StepButton::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    repaint();
    takeStep();
}

// JUCE sends the release to the component that took the press even when the pointer has left it,
// so pressed does not stick.
void UndoRedoButtons::StepButton::mouseUp (const juce::MouseEvent&)
{
    pressed = false;
    repaint();
}

void UndoRedoButtons::StepButton::paint (juce::Graphics& g)
{
    ChipLook::draw (g, getLocalBounds(), pressed, hovered);

    const auto& icon = (pressed || hovered) ? hoverIcon : normalIcon;
    if (! icon.isValid())
        return;

    // One pixel stays free on each side, and the size stops at 0 for a tiny button. The centred
    // placement keeps the icon's proportions inside this area.
    const juce::Rectangle<int> destination (1, 1, juce::jmax (0, getWidth() - 2), juce::jmax (0, getHeight() - 2));
    g.setColour (juce::Colours::white.withAlpha (ChipLook::contentAlpha (pressed, hovered)));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (icon, destination.toFloat(), juce::RectanglePlacement::centred);
}
