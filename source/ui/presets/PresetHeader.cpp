/*
 * Runs the preset bar: its step and init buttons call StateManager, and refreshPresetName then
 * reads the name and step state back, so the bar shows what the state holds rather than what was
 * asked for. The browser and the save dialog are made when shown, placed in the header's parent so
 * they can cover more than the bar, and report back through callbacks that capture the header.
 * Their visible flags change together with the owning pointers. A hidden overlay leaves its parent
 * at once but is destroyed later.
 */
#include "PresetHeader.h"
#include "FolderOpener.h"
#include "ui/Typefaces.h"

// ---- look ---------------------------------------------------------------------------------------

PresetHeaderLookAndFeel::PresetHeaderLookAndFeel() : typeface (getMenloTypeface()) {}

PresetHeaderLookAndFeel::~PresetHeaderLookAndFeel()
{
    typeface = nullptr;
}

// Empty because LookAndFeel_V4 would otherwise draw its own box behind the text.
void PresetHeaderLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}

juce::Font PresetHeaderLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return EditorFonts::makeFont (typeface, 0.7f * (float) buttonHeight);
}

void PresetHeaderLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool hovered, bool pressed)
{
    const auto enabled = button.isEnabled();
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (enabled ? juce::Colours::white : juce::Colours::white.withAlpha (0.5f));
    const auto bounds = button.getLocalBounds();
    g.drawText (button.getButtonText(), bounds, juce::Justification::centred, true);

    if (enabled && (hovered || pressed))
    {
        // The underline leaves a tenth of the width free at each side: on a 140-pixel button it
        // runs from 14 to 126.
        const auto w = (float) bounds.getWidth();
        const auto y = (float) bounds.getBottom() - 2.0f;
        g.setColour (juce::Colours::white.withAlpha (0.8f));
        g.drawLine ((float) bounds.getX() + 0.1f * w, y, (float) bounds.getRight() - 0.1f * w, y, 1.5f);
    }
}

// ---- header -------------------------------------------------------------------------------------

PresetHeader::PresetHeader (StateManager* state) : stateManager (state)
{
    nameButton.setButtonText ({});

    setUpTextButton (previousButton, "Previous preset", [this] { previousPreset(); });
    setUpTextButton (nextButton, "Next preset", [this] { nextPreset(); });
    setUpTextButton (saveButton, "Save preset", [this] { openSaveDialog(); });

    // Mode 2 randomizes both the effect parameters and the lane sends.
    randomizeButton = std::make_unique<RandomizeButton> (stateManager, 2);
    addAndMakeVisible (*randomizeButton);

    setUpTextButton (initButton, "Initialize to defaults", [this] { initPreset(); });

    nameButton.setButtonText ("Preset");
    nameButton.setClickingTogglesState (false);
    nameButton.setLookAndFeel (&headerLookAndFeel);
    nameButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));
    nameButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    nameButton.onClick = [this] { togglePresetBrowser(); };
    addAndMakeVisible (nameButton);

    // Replaces the text set above and enables or disables the step buttons; without a state
    // manager the button keeps the text "Preset".
    refreshPresetName();
}

PresetHeader::~PresetHeader()
{
    // The buttons must let go of headerLookAndFeel before it is destroyed. The dice button never
    // had it set.
    for (auto* button : { &initButton, &previousButton, &nextButton, &saveButton, &nameButton })
        button->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);

    // The overlays sit in the parent's child list and their callbacks capture this header, so both
    // are taken out and destroyed here at once. Going through deleteLater could leave one alive
    // after the header.
    if (presetBrowser != nullptr)
    {
        if (auto* parent = presetBrowser->getParentComponent())
            parent->removeChildComponent (presetBrowser.get());
        presetBrowser.reset();
        browserVisible = false;
    }
    if (saveModal != nullptr)
    {
        if (auto* parent = saveModal->getParentComponent())
            parent->removeChildComponent (saveModal.get());
        saveModal.reset();
        saveModalVisible = false;
    }
}

void PresetHeader::setUpTextButton (juce::TextButton& button, const juce::String& tooltip, std::function<void()> action)
{
    addAndMakeVisible (button);
    button.setTooltip (tooltip);
    button.setLookAndFeel (&headerLookAndFeel);
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button.onClick = std::move (action);
}

void PresetHeader::resized()
{
    // Everything is placed from the centre of the width less 20. In a bar 620 wide and 36 high,
    // rowHeight is 28 and centre 300: the name runs from 240 to 380 with a step button 4 pixels to
    // either side, and a 36-pixel dice from 132 to 168, 4 pixels left of INIT.
    const auto rowHeight = juce::jmin (juce::jmax (getHeight() - 8, 0), 28);
    const auto centre = juce::jmax (getWidth() - 20, 0) / 2;
    const auto diceSize = (int) ((float) rowHeight * 1.3f);

    if (randomizeButton != nullptr)
        randomizeButton->setBounds (centre - 132 - diceSize, 4 + (rowHeight - diceSize) / 2, diceSize, diceSize);
    initButton.setBounds (centre - 128, 4, 36, rowHeight);
    previousButton.setBounds (centre - 88, 4, 24, rowHeight);
    nameButton.setBounds (centre - 60, 4, 140, rowHeight);
    nextButton.setBounds (centre + 84, 4, 24, rowHeight);
    saveButton.setBounds (centre + 116, 4, 50, rowHeight);
}

void PresetHeader::refreshPresetName()
{
    if (stateManager == nullptr)
        return;

    const auto name = stateManager->get_preset_name (true);
    // The remembered name spares the button a text and tooltip update when it has not changed. The
    // step buttons are refreshed on every call, since their state does not depend on the name.
    if (name != shownPresetName)
    {
        shownPresetName = name;
        nameButton.setButtonText (name);
        nameButton.setTooltip ("Current preset: " + name);
    }

    const auto canStep = stateManager->can_step_presets();
    previousButton.setEnabled (canStep);
    nextButton.setEnabled (canStep);
}

void PresetHeader::setOverlayBounds (juce::Rectangle<int> bounds)
{
    // Kept even when no overlay is open, as the show methods use it to place the next one.
    overlayBounds = bounds;
    if (presetBrowser != nullptr && browserVisible)
        presetBrowser->setBounds (overlayBounds);
    if (saveModal != nullptr && saveModalVisible)
        saveModal->setBounds (overlayBounds);
}

void PresetHeader::previousPreset()
{
    if (stateManager != nullptr)
        stateManager->load_previous_preset();
    refreshPresetName();
}

void PresetHeader::nextPreset()
{
    if (stateManager != nullptr)
        stateManager->load_next_preset();
    refreshPresetName();
}

void PresetHeader::initPreset()
{
    if (stateManager != nullptr)
        stateManager->load_init_preset();
    refreshPresetName();
}

void PresetHeader::togglePresetBrowser()
{
    if (browserVisible)
        hidePresetBrowser();
    else
        showPresetBrowser();
}

void PresetHeader::showPresetBrowser()
{
    if (stateManager == nullptr || browserVisible)
        return;

    // Rescanned first, so the scan is done before the new browser is built.
    stateManager->rescan_user_presets();
    presetBrowser = std::make_unique<PresetBrowser> (stateManager);
    presetBrowser->onPresetChosen = [this] (const juce::String& folder, const juce::String& name)
    {
        if (stateManager != nullptr)
            stateManager->load_preset (folder, name);
        refreshPresetName();
    };
    presetBrowser->onOpenFolder = [this]
    {
        if (stateManager != nullptr)
            FolderOpener::reveal (stateManager->presets_folder);
    };
    presetBrowser->onClose = [this] { hidePresetBrowser(); };

    if (auto* parent = getParentComponent())
    {
        parent->addAndMakeVisible (*presetBrowser);
        presetBrowser->setBounds (overlayBounds);
        presetBrowser->toFront (true);
        // JUCE gives focus to a component only if it wants it, so this comes before
        // grabKeyboardFocus.
        presetBrowser->setWantsKeyboardFocus (true);
        presetBrowser->grabKeyboardFocus();
    }
    browserVisible = true;
}

namespace
{
// The overlay may be hidden from inside its own handler: let it die after that handler returns.
template <typename Overlay>
void deleteLater (std::unique_ptr<Overlay>& overlay)
{
    if (auto* parent = overlay->getParentComponent())
        parent->removeChildComponent (overlay.get());
    // Releasing empties the owner now, so a new overlay can be made before the old one is gone.
    // The shared_ptr is needed because callAsync takes a std::function, which must be copyable;
    // the overlay dies with the last copy.
    std::shared_ptr<Overlay> doomed (overlay.release());
    juce::MessageManager::callAsync ([doomed] {});
}
} // namespace

void PresetHeader::hidePresetBrowser()
{
    if (! browserVisible || presetBrowser == nullptr)
        return;
    deleteLater (presetBrowser);
    browserVisible = false;
}

void PresetHeader::showSavePresetModal()
{
    if (stateManager == nullptr || saveModalVisible)
        return;

    // Closes the browser so that it is not left open beneath the dialog.
    hidePresetBrowser();
    saveModal = std::make_unique<SavePresetModal> (stateManager);
    saveModal->setPresetName (stateManager->get_preset_name (false));
    saveModal->setCreator (stateManager->get_last_creator());
    saveModal->setPresetExistsCheck ([this] (const juce::String& name)
                                     {
                                         return stateManager != nullptr && stateManager->user_preset_exists (name);
                                     });
    saveModal->onSave = [this] (const PresetMetadata& metadata) { return savePresetFromModal (metadata); };
    saveModal->onClose = [this] { hideSavePresetModal(); };

    if (auto* parent = getParentComponent())
    {
        parent->addAndMakeVisible (*saveModal);
        saveModal->setBounds (overlayBounds);
        saveModal->toFront (true);
    }
    saveModalVisible = true;
}

juce::String PresetHeader::savePresetFromModal (const PresetMetadata& metadata)
{
    juce::String notice;
    if (stateManager != nullptr)
    {
        // The creator is stored only once the preset itself is saved. If storing it fails, the
        // dialog stays open and is given back the creator that get_last_creator returns.
        if (const auto saved = stateManager->save_preset (metadata); saved.failed())
        {
            notice = "Could not save the preset: " + saved.getErrorMessage() + ".";
        }
        else if (const auto stored = stateManager->set_last_creator (metadata.creator); stored.failed())
        {
            notice = "Saved, but the creator name was not stored: " + stored.getErrorMessage() + ".";
            if (saveModal != nullptr)
                saveModal->setCreator (stateManager->get_last_creator());
        }
    }
    // An empty notice means nothing failed. The dialog is then hidden while its own onSave call is
    // still running, so hiding must not destroy it directly.
    if (notice.isEmpty())
        hideSavePresetModal();
    refreshPresetName();
    return notice;
}

void PresetHeader::hideSavePresetModal()
{
    if (! saveModalVisible || saveModal == nullptr)
        return;
    deleteLater (saveModal);
    saveModalVisible = false;
}
