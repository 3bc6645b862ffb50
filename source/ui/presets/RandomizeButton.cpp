/*
 * A dice button that acts on the press, not the release: mouseDown calls randomize, which drives
 * StateManager according to mode and then sets the preset name. Painting goes from boxFor through
 * drawDice to diceGeometry, each working from the rectangle it is handed, so the dice scales with
 * the button. The hover flag only changes the box colour.
 */
#include "RandomizeButton.h"

RandomizeButton::RandomizeButton (StateManager* state, int randomizeMode) : stateManager (state), mode (randomizeMode)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

RandomizeButton::~RandomizeButton() = default;

void RandomizeButton::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void RandomizeButton::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void RandomizeButton::mouseDown (const juce::MouseEvent&)
{
    randomize();
    repaint();
}

// Mode 0 covers the effects, 1 the sends and 2 both; with any other mode only the name is set.
void RandomizeButton::randomize()
{
    if (stateManager == nullptr)
        return;

    // The effect randomizer opens the transaction; the sends and the name join it.
    if (mode == 0 || mode == 2)
        stateManager->randomize_effect_parameters();
    if (mode == 1 || mode == 2)
        stateManager->randomize_lane_sends();
    stateManager->set_preset_name ("RANDOM");
}

// Two pixels go from each side: a 36-pixel square gives a 32-pixel box, and a side under 4 gives
// 0, which makes paint draw nothing.
juce::Rectangle<float> RandomizeButton::boxFor (juce::Rectangle<int> localBounds)
{
    const auto b = localBounds.toFloat();
    return { b.getX() + 2.0f, b.getY() + 2.0f, juce::jmax (0.0f, b.getWidth() - 4.0f), juce::jmax (0.0f, b.getHeight() - 4.0f) };
}

void RandomizeButton::paint (juce::Graphics& g)
{
    const auto box = boxFor (getLocalBounds());
    if (box.isEmpty())
        return;
    g.setColour (juce::Colour (hovered ? 0xff505050u : 0xff323232u));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);
    drawDice (g, box);
}

RandomizeButton::DiceGeometry RandomizeButton::diceGeometry (juce::Rectangle<float> area)
{
    DiceGeometry d;
    // The shorter side sets every size, so the dice stays square in a wide area. For 32 the face
    // is 20.8 wide and a pip 4.16.
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    const auto side = 0.65f * s;
    d.face = juce::Rectangle<float> (side, side).withCentre (area.getCentre());
    d.cornerRadius = 0.0975f * s;
    d.pipDiameter = 0.13f * s;
    // Half a pip's diameter, taken off each centre because fillEllipse wants the top left corner.
    // The next value is how far the outer pips' centres lie from the face's edges.
    const auto k = 0.065f * s;
    const auto i = 0.143f * s;
    const auto& q = d.face;
    d.pips = { juce::Point<float> { q.getX() + q.getWidth() / 2.0f - k, q.getY() + q.getHeight() / 2.0f - k },
               { q.getX() + i - k, q.getY() + i - k },
               { q.getRight() - i - k, q.getY() + i - k },
               { q.getX() + i - k, q.getBottom() - i - k },
               { q.getRight() - i - k, q.getBottom() - i - k } };
    return d;
}

void RandomizeButton::drawDice (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto d = diceGeometry (area);
    if (d.face.isEmpty())
        return;
    g.setColour (juce::Colours::white);
    g.fillRoundedRectangle (d.face, d.cornerRadius);
    g.setColour (juce::Colour (0xff323232));
    for (const auto& pip : d.pips)
        g.fillEllipse (pip.x, pip.y, d.pipDiameter, d.pipDiameter);
}
