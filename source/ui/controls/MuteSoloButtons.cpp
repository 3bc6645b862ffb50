/*
 * Implements two-state lane buttons whose shared base handles binding, tooltips, painting and the
 * reset press, and leaves the left click to each subclass. A press goes through pressToggle, which
 * calls applyLeftClick through a lambda only once the press is accepted, and the release closes
 * the gesture through releaseToggle. The stored value alone decides which half of the picture is
 * drawn; the pressed flag only adds a highlight. A solo click also writes the parameters of the
 * other lanes, so its order of writes matters.
 */
#include "MuteSoloButtons.h"

#include "parameters/ParameterText.h"
#include "ui/SharedWidgetImages.h"

namespace LaneToggles
{
std::vector<size_t> soloPeersToClear (size_t soloIndex)
{
    // These are the parameter indices of the three lane solos. Index 88 yields 33 and then 143.
    constexpr size_t solos[3] = { 33, 88, 143 };
    std::vector<size_t> peers;
    bool isSolo = false;
    for (auto s : solos)
        isSolo = isSolo || s == soloIndex;
    if (! isSolo)
        return peers;
    for (auto s : solos)
        if (s != soloIndex)
            peers.push_back (s);
    return peers;
}
} // namespace LaneToggles

namespace
{
// The colours and the letter serve only the fallback drawing, when the strip image is not valid.
struct ToggleLook
{
    SharedWidgetImages::Id image;
    juce::uint32 activeFallback, inactiveFallback;
    const char* letter;
};

constexpr ToggleLook muteLook { SharedWidgetImages::Id::muteStrip, 0xffff0000, 0xff808080, "M" };
constexpr ToggleLook soloLook { SharedWidgetImages::Id::soloStrip, 0xff4a9eff, 0xff808080, "S" };

// A missing state reads as 0, which a mute shows as active and a solo as inactive.
float stored (const StateManager* state, size_t index)
{
    return state != nullptr ? state->get_raw_value ((int) index) : 0.0f;
}

void paintToggle (juce::Graphics& g, const juce::Component& component, const ToggleLook& look, bool active, bool pressed)
{
    if (component.getWidth() <= 0 || component.getHeight() <= 0)
        return;

    const auto bounds = component.getLocalBounds().toFloat();
    const auto image = SharedWidgetImages::get (look.image);
    if (image.isValid())
    {
        // The strip holds the inactive look on the left and the active one on the right: of a
        // picture 120 pixels wide, an active button draws x 60 to 119.
        const auto half = image.getWidth() / 2;
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (image, 0, 0, component.getWidth(), component.getHeight(), active ? half : 0, 0, half,
                     image.getHeight());
        if (pressed)
        {
            // White at about a quarter opacity brightens the picture without hiding which half is
            // shown.
            g.setColour (juce::Colour (0x40ffffff));
            g.fillRect (bounds);
        }
        return;
    }

    g.setColour (juce::Colour (active ? look.activeFallback : look.inactiveFallback));
    g.fillRoundedRectangle (bounds, 3.0f);
    g.setColour (juce::Colour (0xff000000));
    g.drawRoundedRectangle (bounds, 3.0f, 1.5f);
    g.setFont (juce::Font (0.6f * bounds.getHeight(), juce::Font::bold));
    g.drawText (look.letter, bounds, juce::Justification::centred, false);
    if (pressed)
    {
        g.setColour (juce::Colour (0x40ffffff));
        g.fillRoundedRectangle (bounds, 3.0f);
    }
}

// The press steps both toggles share around their own left-button action.
template <typename Button, typename LeftAction>
void pressToggle (Button& button, StateManager* state, size_t index, const juce::MouseEvent& event, LeftAction&& left)
{
    // Leaving here also keeps the left action from running, and both applyLeftClick versions rely
    // on that because they use stateManager unchecked.
    if (! ParameterBinding::beginPress (button, button.onInteraction, state, index))
        return;
    // The reset comes first, so a press that counts as one never reaches the left action.
    if (ParameterBinding::isResetPress (event))
        state->reset_parameter ((int) index);
    else if (event.mods.isLeftButtonDown())
        left();
}

void releaseToggle (juce::Component& button, StateManager* state, size_t index, const juce::MouseEvent& event,
                    const juce::String& help)
{
    // The gesture ends whichever action the press took, and even if the pointer has left the
    // button.
    if (state != nullptr)
        state->end_parameter_gesture ((int) index);
    if (button.contains (event.getPosition()))
        ParameterBinding::showTooltip (button, help, event.getPosition(), ParameterBinding::descriptionDelayMs);
}
} // namespace

// ---- shared ------------------------------------------------------------------------------------------

LaneToggleButton::LaneToggleButton (Kind toggleKind, StateManager* state, size_t parameterIndex)
    : paramIndex (parameterIndex), stateManager (state), kind (toggleKind)
{
    ParameterBinding::attach (*this, *this, stateManager, paramIndex);
}

LaneToggleButton::~LaneToggleButton()
{
    ParameterBinding::detach (*this, stateManager, paramIndex);
}

bool LaneToggleButton::isActive() const
{
    const auto value = stored (stateManager, paramIndex);
    // The two kinds read the same number in opposite ways: a stored 1 is an inactive mute but an
    // active solo.
    return kind == Kind::mute ? LaneToggles::muteShowsActive (value) : LaneToggles::soloShowsActive (value);
}

juce::String LaneToggleButton::helpText() const
{
    // The check protects the description table from an index outside the parameter list.
    if (paramIndex >= (size_t) ParameterDefinitions::NUM_PARAMS)
        return {};
    const auto& description = ParameterDefinitions::PARAM_DESCRIPTIONS[paramIndex];
    if (kind != Kind::mute)
        return description;
    // The mute's stored value is 1 while the lane plays: name the state in the host's words.
    return description + " (now " + parameter_switch_text ((int) paramIndex, stored (stateManager, paramIndex) > 0.5f) + ")";
}

void LaneToggleButton::mouseEnter (const juce::MouseEvent& event)
{
    // An index outside the parameter list has an empty help text, so no tooltip is requested for
    // it.
    if (paramIndex < (size_t) ParameterDefinitions::NUM_PARAMS)
        ParameterBinding::showTooltip (*this, helpText(), event.getEventRelativeTo (this).getPosition(),
                                       ParameterBinding::descriptionDelayMs);
}

void LaneToggleButton::mouseExit (const juce::MouseEvent&)
{
    ParameterBinding::hideTooltip (*this);
}

void LaneToggleButton::mouseDown (const juce::MouseEvent& event)
{
    pressToggle (*this, stateManager, paramIndex, event, [this] { applyLeftClick(); });
    // Set whatever the press did, so right-button presses and buttons without a state get the
    // highlight too.
    pressed = true;
    repaint();
}

void LaneToggleButton::mouseUp (const juce::MouseEvent& event)
{
    pressed = false;
    repaint();
    // The help text is built again here because the press may have changed the state it names.
    releaseToggle (*this, stateManager, paramIndex, event, helpText());
}

void LaneToggleButton::paint (juce::Graphics& g)
{
    paintToggle (g, *this, kind == Kind::mute ? muteLook : soloLook, isActive(), pressed);
}

// ---- mute --------------------------------------------------------------------------------------------

MuteButton::MuteButton (StateManager* state, size_t parameterIndex) : LaneToggleButton (Kind::mute, state, parameterIndex)
{
}

void MuteButton::applyLeftClick()
{
    // This reads the stored value and not isActive(), which is inverted for a mute: a sounding
    // lane holds 1, and the click writes 0 to silence it.
    const bool sounding = stateManager->get_raw_value ((int) paramIndex) > 0.5f;
    stateManager->set_parameter_normalised ((int) paramIndex, sounding ? 0.0f : 1.0f);
}

// ---- solo --------------------------------------------------------------------------------------------

SoloButton::SoloButton (StateManager* state, size_t parameterIndex) : LaneToggleButton (Kind::solo, state, parameterIndex)
{
}

void SoloButton::applyLeftClick()
{
    // Switching a solo off touches no other lane; only switching one on clears its peers.
    if (stateManager->get_raw_value ((int) paramIndex) > 0.5f)
    {
        stateManager->set_parameter_normalised ((int) paramIndex, 0.0f);
        return;
    }
    // The other solos are cleared inside the transaction this press opened, so the
    // click undoes as one step; each still gets a host gesture of its own.
    for (auto peer : LaneToggles::soloPeersToClear (paramIndex))
    {
        // A peer without a host parameter still has its value written and merely goes without a
        // host gesture.
        auto* hostParameter = stateManager->get_parameter ((int) peer);
        if (hostParameter != nullptr)
            hostParameter->beginChangeGesture();
        stateManager->set_parameter_normalised ((int) peer, 0.0f);
        if (hostParameter != nullptr)
            hostParameter->endChangeGesture();
    }
    // Written last, so two lanes are not soloed at once in between: a click on 88 clears 33, then
    // 143, then sets 88. This write needs no gesture of its own here because the press already has
    // one.
    stateManager->set_parameter_normalised ((int) paramIndex, 1.0f);
}

std::unique_ptr<MuteButton> makeMuteButton (StateManager* state, size_t parameterIndex)
{
    return std::make_unique<MuteButton> (state, parameterIndex);
}

std::unique_ptr<SoloButton> makeSoloButton (StateManager* state, size_t parameterIndex)
{
    return std::make_unique<SoloButton> (state, parameterIndex);
}
