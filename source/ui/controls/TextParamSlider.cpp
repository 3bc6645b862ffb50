#include "TextParamSlider.h"

#include "parameters/ParameterDefinitions.h"
#include "ui/Typefaces.h"

TextParamSlider::TextParamSlider (StateManager* state, size_t index) : paramIndex (index), stateManager (state)
{
    setName (ParameterDefinitions::PARAM_SHORT_NAMES[index]);
    if (stateManager != nullptr)
        stateManager->register_component (paramIndex, this, {});
}

TextParamSlider::~TextParamSlider()
{
    if (stateManager != nullptr && ! stateManager->destroying)
        stateManager->unregister_component (paramIndex, this);
}

juce::String TextParamSlider::getDisplayText() const
{
    const auto value = stateManager != nullptr ? stateManager->get_raw_value (paramIndex) : 0.0f;
    return (showName ? ParameterDefinitions::PARAM_SHORT_NAMES[paramIndex] + ": " : juce::String()) + juce::String (value, 1);
}

juce::Font TextParamSlider::getFont (int baseHeight) const
{
    return EditorFonts::makeFont (getMenloTypeface(), (float) baseHeight * textScale);
}

void TextParamSlider::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white);
    g.setFont (getFont (getHeight()));
    g.drawText (getDisplayText(), getLocalBounds(), centred ? juce::Justification::centred : juce::Justification::centredLeft, true);
}
