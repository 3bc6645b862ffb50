/*
 * Shows one toggle chip per known tag and reports the chosen set through onApply. The chips'
 * toggle states are the selection: the constructor sets them from the owner's list, and
 * getSelectedTags() reads them back for both buttons. Done applies and then closes, while Clear
 * switches all chips off, applies the empty list and leaves the panel open.
 */
#include "TagFilterPopup.h"
#include "PresetTagList.h"
#include "ui/Typefaces.h"

// A tag of 3 characters gives 33 after truncation and is raised to 45; one of 7 gives 7 x 6.5 + 14
// = 59.5, so 59.
const TagChipArea::Flow TagFilterPopup::chipFlow { 45, 6.5f, 14.0f, 18, 3, 21 };

FilterTagButton::FilterTagButton (const juce::String& tag) : juce::TextButton (tag), typeface (getMenloTypeface())
{
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void FilterTagButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto on = getToggleState();
    const auto r = getLocalBounds().toFloat().reduced (1.0f);
    auto fill = juce::Colour (on ? 0xff5082b4u : 0xff323232u);
    // A chip held down is normally highlighted as well, so this case has to come first.
    if (down)
        fill = fill.brighter (0.2f);
    else if (highlighted)
        fill = fill.brighter (0.1f);
    g.setColour (fill);
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (juce::Colours::white.withAlpha (on ? 0.3f : 0.15f));
    g.drawRoundedRectangle (r, 3.0f, 1.0f);
    g.setFont (EditorFonts::makeFont (typeface, 10.0f));
    g.setColour (on ? juce::Colours::white : juce::Colours::white.withAlpha (0.7f));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}

TagFilterPopup::TagFilterPopup (const juce::StringArray& selectedTags)
{
    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (tagArea);
    for (const auto& tag : PresetTagList())
    {
        auto chip = std::make_unique<FilterTagButton> (tag);
        // The match is case-sensitive. A selected tag that is not in the tag list gets no chip and
        // so drops out of the next applied selection.
        chip->setToggleState (selectedTags.contains (tag, false), juce::dontSendNotification);
        tagArea.addChip (*chip);
        chips.push_back (std::move (chip));
    }

    clearButton.onClick = [this] { clear(); };
    doneButton.onClick = [this] { done(); };
    clearButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    doneButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (clearButton);
    addAndMakeVisible (doneButton);
}

TagFilterPopup::~TagFilterPopup()
{
    setLookAndFeel (nullptr);
}

juce::StringArray TagFilterPopup::getSelectedTags() const
{
    juce::StringArray tags;
    for (const auto& chip : chips)
        if (chip->getToggleState())
            tags.add (chip->getButtonText());
    return tags;
}

void TagFilterPopup::done()
{
    // Copies: the owner closes (and later deletes) this pop-up from inside them.
    auto apply = onApply;
    auto close = onClose;
    // Read before any callback runs, so nothing of the pop-up is needed once the owner has been
    // called.
    const auto tags = getSelectedTags();
    if (apply)
        apply (tags);
    if (close)
        close();
}

void TagFilterPopup::clear()
{
    for (auto& chip : chips)
        chip->setToggleState (false, juce::dontSendNotification);
    auto apply = onApply;
    // The owner must keep the pop-up alive during this call, since it is repainted afterwards.
    if (apply)
        apply (getSelectedTags());
    repaint();
}

void TagFilterPopup::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff282828));
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 6.0f, 1.0f);
    g.setFont (EditorFonts::makeFont (lookAndFeel.getTypeface(), 12.0f));
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.drawText ("FILTER BY TAGS", juce::Rectangle<int> (8, 0, juce::jmax (0, getWidth() - 16), juce::jmin (getHeight(), 24)),
                juce::Justification::centredLeft, true);
}

void TagFilterPopup::resized()
{
    // With 8 px margins, a 300 x 200 panel gives iw = 284 and ih = 184. When height is short the
    // heading is served first, then the buttons, then the chips.
    const auto iw = juce::jmax (0, getWidth() - 16);
    const auto ih = juce::jmax (0, getHeight() - 16);
    const auto th = juce::jmin (ih, 24);
    const auto bh = juce::jmin (ih - th, 26);
    const auto rowY = 8 + ih - bh;

    // Done takes its width first, then the gap, then Clear: with iw = 100 they get 60, 6 and 34.
    // At 284 Done starts at x = 232 and Clear at 166.
    const auto doneWidth = juce::jmin (iw, 60);
    doneButton.setBounds (8 + iw - doneWidth, rowY, doneWidth, bh);
    auto remaining = iw - doneWidth;
    const auto gap = juce::jmin (remaining, 6);
    remaining -= gap;
    const auto clearWidth = juce::jmin (remaining, 60);
    clearButton.setBounds (8 + remaining - clearWidth, rowY, clearWidth, bh);

    // The chips fill the space above the buttons and scroll when they need more rows.
    const auto m = ih - th - bh;
    // Up to 6 px stay free above the buttons. In the 200 px high panel m = 134, so the chips run
    // from y = 32 to 160 and the buttons start at 166.
    const auto chipBottom = 8 + th + m - juce::jmin (m, 6);
    tagArea.setBounds (8, 8 + th, iw, juce::jmax (0, chipBottom - (8 + th)));
}
