/*
 * Shows one choice parameter as a box with text and turns menu picks and wheel steps into
 * parameter writes. The box keeps no choice of its own: getChoiceIndex derives it from the stored
 * value on each call, and the box text and the ticked menu item both come from there. The menu
 * opens asynchronously, so a pick returns later through menuItemChosen, which shares writeChoice
 * with the wheel. menuOpen is set when the menu is shown and cleared when it reports back; the
 * destructor relies on it, because the menu draws with a look object owned here.
 */
#include "ParameterDropdown.h"

#include "parameters/ParameterText.h"

#include "ui/Typefaces.h"

#include <cmath>

using namespace ParameterDefinitions;

namespace
{
// Only the first character counts: "12" passes, while "-12", "Off" and an empty string do not.
bool beginsWithDigit (const juce::String& text) noexcept
{
    return text.isNotEmpty() && text[0] >= '0' && text[0] <= '9';
}
} // namespace

// ---- menu look ------------------------------------------------------------------------------------------

ParameterDropdown::MenuLookAndFeel::MenuLookAndFeel()
    : typeface (getMenloTypeface())
{
    // Only the rounded panel drawn below shows; the window itself stays clear.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0x00000000));
}

ParameterDropdown::MenuLookAndFeel::~MenuLookAndFeel()
{
    typeface = nullptr;
}

juce::Font ParameterDropdown::MenuLookAndFeel::getPopupMenuFont()
{
    return EditorFonts::makeFont (typeface, 13.0f);
}

void ParameterDropdown::MenuLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const juce::Rectangle<int> area (0, 0, juce::jmax (0, width), juce::jmax (0, height));
    juce::DropShadow (juce::Colour (0x80000000), 6, { 0, 2 }).drawForRectangle (g, area);
    g.setColour (juce::Colour (0xf21e1e1e));
    g.fillRoundedRectangle (area.toFloat(), 4.0f);
    g.setColour (juce::Colour (0x33ffffff));
    // The 1 px outline is centred on its path, so the half-pixel inset keeps it inside the window:
    // at width 100 the path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, (float) width - 1.0f), juce::jmax (0.0f, (float) height - 1.0f),
                            4.0f, 1.0f);
}

// Draws a row as a tick column followed by the text, within 8 px margins. The submenu flag,
// shortcut, icon and text colour are ignored, so an item that sets them looks like a plain one.
void ParameterDropdown::MenuLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                            bool isSeparator, bool isActive, bool isHighlighted,
                                                            bool isTicked, bool, const juce::String& text,
                                                            const juce::String&, const juce::Drawable*,
                                                            const juce::Colour*)
{
    const auto x = area.getX();
    const auto y = area.getY();
    const auto width = area.getWidth();
    const auto height = area.getHeight();

    if (isSeparator)
    {
        g.setColour (juce::Colour (0x1affffff));
        g.fillRect (x + 4, y, juce::jmax (0, width - 8), height > 0 ? 1 : 0);
        return;
    }

    if (isHighlighted && isActive)
    {
        g.setColour (juce::Colour (0x1affffff));
        g.fillRect (x + 2, y, juce::jmax (0, width - 4), juce::jmax (0, height));
    }

    const juce::Rectangle<int> inner (x + 8, y, juce::jmax (0, width - 16), height);
    // A narrow row serves the tick column first. A 100 px row leaves 84 px inside the margins, 16
    // for the tick and 68 for the text; a 20 px row leaves 4, all of it for the tick.
    const auto tickWidth = juce::jmin (16, inner.getWidth());
    const auto tickColumn = inner.withWidth (tickWidth);
    const auto textArea = inner.withTrimmedLeft (tickWidth);

    const auto font = getPopupMenuFont();
    g.setFont (font);
    if (isTicked)
    {
        g.setColour (juce::Colour (0xe6ffffff));
        g.drawText (juce::String::charToString ((juce::juce_wchar) 0x2713), tickColumn, juce::Justification::centred,
                    false);
    }

    // An inactive row stays dim even under the pointer, in step with the highlight bar above,
    // which also needs an active row.
    const auto alpha = isActive ? (isHighlighted ? (juce::uint8) 255 : (juce::uint8) 204) : (juce::uint8) 102;
    g.setColour (juce::Colours::white.withAlpha (alpha));
    g.drawText (text, textArea, juce::Justification::centredLeft, true);
}

// ---- the drop-down --------------------------------------------------------------------------------------

ParameterDropdown::ParameterDropdown (StateManager* state, size_t parameterIndex)
    : BoundParameterControl (state)
{
    setParameterIndex (parameterIndex);
    setOpaque (true);
    setColour (boxColourId, juce::Colour (0xffffffff));
    setColour (textColourId, juce::Colour (0xff000000));
    setColour (accentColourId, juce::Colour (0xff4a90e2));
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    typeface = getMenloTypeface();
}

ParameterDropdown::~ParameterDropdown()
{
    // A menu still open draws with menuLookAndFeel, which goes with this object. JUCE offers no
    // handle to one menu, and only one menu is open at a time, so an open menu of ours is closed by
    // closing the active menus; another owner's menu is left alone.
    if (menuOpen)
        juce::PopupMenu::dismissAllActiveMenus();
}

int ParameterDropdown::getNumChoices() const
{
    // The index is checked before it subscripts the table. An index outside the table counts as
    // having no choices, so callers need only one test for both cases.
    return isParameterIndex (paramIndex) ? PARAM_CHOICES[paramIndex].size() : 0;
}

int ParameterDropdown::getChoiceIndex() const
{
    const auto n = getNumChoices();
    if (n <= 0)
        return -1;
    if (stateManager == nullptr || n == 1)
        return 0;
    const auto normalised = ParameterBinding::getNormalisedValue (*stateManager, paramIndex);
    // lround has no usable result for NaN or infinity, so such a value falls back to the first
    // choice.
    if (! std::isfinite (normalised))
        return 0;
    // With 5 choices the factor is 4: 0.6 gives 2.4 and picks choice 2, 0.65 gives 2.6 and picks
    // choice 3. The limit catches normalised values outside 0..1.
    return juce::jlimit (0, n - 1, (int) std::lround ((double) normalised * (double) (n - 1)));
}

juce::String ParameterDropdown::choiceText (size_t index, int choice)
{
    if (! isParameterIndex (index) || choice < 0 || choice >= PARAM_CHOICES[index].size())
        return {};
    const auto& text = PARAM_CHOICES[index][choice];
    return beginsWithDigit (text) ? parameter_text_with_unit ((int) index, text) : text;
}

juce::String ParameterDropdown::getBoxText() const
{
    if (getNumChoices() <= 0)
        return "N/A";
    const auto choice = getChoiceIndex();
    if (choice < 0 || choice >= getNumChoices())
        return "---";
    return choiceText (paramIndex, choice);
}

// Reverses getChoiceIndex: the choice becomes a normalised position, which the parameter's range
// turns into a plain value. With 5 choices, choice 3 becomes 0.75. The index is not clamped here,
// so callers must pass one within 0..n - 1, as the wheel and the menu do.
void ParameterDropdown::writeChoice (int choice)
{
    const auto n = getNumChoices();
    if (! isBound() || n <= 0)
        return;
    // A single choice would divide by zero, so it is written as position 0.
    const auto normalised = n > 1 ? (float) choice / (float) (n - 1) : 0.0f;
    const auto plain = PARAM_RANGES[paramIndex].convertFrom0to1 (normalised);
    stateManager->begin_parameter_gesture ((int) paramIndex);
    stateManager->set_parameter_value ((int) paramIndex, plain);
    stateManager->end_parameter_gesture ((int) paramIndex);
    repaint();
}

juce::PopupMenu ParameterDropdown::buildMenu()
{
    juce::PopupMenu menu;
    // The menu refers to this look without owning it, which is why the destructor closes a menu
    // that is still open.
    menu.setLookAndFeel (&menuLookAndFeel);
    const auto current = getChoiceIndex();
    for (int k = 0; k < getNumChoices(); ++k)
        menu.addItem (k + 1, choiceText (paramIndex, k), true, k == current);
    return menu;
}

void ParameterDropdown::show_popup_menu (juce::Rectangle<int> screenArea)
{
    if (getNumChoices() <= 0)
        return;

    auto menu = buildMenu();
    // mouseDown passes an empty area. Replacing it before the options are built also makes the
    // menu at least as wide as the box.
    if (screenArea.getWidth() < 1 || screenArea.getHeight() < 1)
        screenArea = getScreenBounds();

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withTargetScreenArea (screenArea)
                             .withMinimumWidth (screenArea.getWidth())
                             .withMaximumNumColumns (1);

    menuOpen = true;
    // The callback can arrive after this component is gone, for instance when the destructor
    // dismisses the menu. The safe pointer is then null and the result is dropped.
    juce::Component::SafePointer<ParameterDropdown> safeThis (this);
    menu.showMenuAsync (options,
                        [safeThis] (int itemId)
                        {
                            if (auto* dropdown = safeThis.getComponent())
                                dropdown->menuItemChosen (itemId);
                        });
}

void ParameterDropdown::menuItemChosen (int itemId)
{
    // Cleared before the id is checked, so that a dismissal resets it as well.
    menuOpen = false;
    if (itemId <= 0 || itemId > getNumChoices())
        return;
    writeChoice (itemId - 1);
}

// ---- mouse --------------------------------------------------------------------------------------------

void ParameterDropdown::mouseEnter (const juce::MouseEvent& event)
{
    ParameterBinding::showDescription (*this, paramIndex, event.getPosition());
}

void ParameterDropdown::mouseExit (const juce::MouseEvent&)
{
    ParameterBinding::hideTooltip (*this);
}

void ParameterDropdown::mouseDown (const juce::MouseEvent& event)
{
    // The code below uses stateManager without a check of its own, so it relies on an accepted
    // press meaning that one is bound.
    if (! beginBoundPress())
        return;
    if (ParameterBinding::isResetPress (event))
    {
        stateManager->reset_parameter ((int) paramIndex);
        repaint();
        // Returning here keeps a reset press from opening the menu too.
        return;
    }
    if (event.mods.isLeftButtonDown())
        show_popup_menu ({});
}

void ParameterDropdown::mouseUp (const juce::MouseEvent& event)
{
    endGesture();
    if (contains (event.getPosition()))
        ParameterBinding::showDescription (*this, paramIndex, event.getPosition());
}

void ParameterDropdown::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const auto n = getNumChoices();
    if (n <= 0 || ! isBound() || ! std::isfinite (wheel.deltaY))
        return;

    // Small movements add up: at 0.06 per event the third one reaches 0.18 and makes a step.
    // Movement the other way cancels what has gathered.
    wheelAccumulator += wheel.deltaY;
    if (std::abs (wheelAccumulator) < wheelStepThreshold)
        return;

    const auto current = getChoiceIndex();
    // Scrolling up moves towards the first choice. A large movement still makes one step: 0.6
    // moves by one choice and the remainder is discarded by the reset below.
    auto target = wheelAccumulator > 0.0f ? current - 1 : current + 1;
    wheelAccumulator = 0.0f;
    target = juce::jlimit (0, n - 1, target);
    // At either end of the list nothing is written and onInteraction stays silent.
    if (target == current)
        return;

    if (onInteraction)
        onInteraction();
    writeChoice (target);
}

// ---- drawing ------------------------------------------------------------------------------------------

void ParameterDropdown::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (findColour (boxColourId, true));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);

    g.setFont (EditorFonts::makeFont (typeface, 0.55f * h));
    g.setColour (findColour (textColourId, false));

    if (getNumChoices() <= 0)
    {
        g.drawText ("N/A", getLocalBounds(), juce::Justification::centred, true);
    }
    else
    {
        juce::Path arrow;
        // A downward triangle 8 px wide and 5.6 px high: in a 20 px box its top edge lies at 7.6
        // and its tip at 13.2.
        arrow.addTriangle (8.0f, h / 2.0f - 2.4f, 16.0f, h / 2.0f - 2.4f, 12.0f, h / 2.0f + 3.2f);
        g.fillPath (arrow);
        // The text is centred in the space right of x = 16, where the arrow ends, so the two
        // cannot overlap.
        g.drawText (getBoxText(), juce::Rectangle<int> (16, 0, juce::jmax (0, getWidth() - 16), getHeight()),
                    juce::Justification::centred, true);
    }

    g.setColour (juce::Colour (0x33ffffff));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 4.0f, 1.0f);
}
