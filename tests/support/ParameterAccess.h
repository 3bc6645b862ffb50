#pragma once

#include "parameters/ParameterDefinitions.h"
#include "processor/PluginProcessor.h"

namespace testing_support
{
// Sets a parameter in its own unit: a host parameter the way a host automates it, any other the way
// the editor writes it (the PROPERTIES tree, mirrored into the raw value block).
inline void setPlainValue (PluginProcessor& processor, int index, float plain)
{
    auto& manager = *processor.stateManager;
    const auto i = (size_t) index;
    if (ParameterDefinitions::PARAM_IS_HOST_PARAMETER[i])
    {
        if (auto* parameter = manager.getValueTreeState().getParameter (ParameterDefinitions::PARAM_IDS[i]))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }
    else
    {
        manager.properties_tree.setProperty (ParameterDefinitions::PARAM_IDENTIFIERS[i], plain, nullptr);
    }
}
} // namespace testing_support
