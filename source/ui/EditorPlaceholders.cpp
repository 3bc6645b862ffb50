#include "EditorPlaceholders.h"

#include "parameters/ParameterIndices.h"

HelpButtonComponent::HelpButtonComponent()
{
    helpPanel.setVisible (false);
}
