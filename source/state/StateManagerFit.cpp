#include "StateManager.h"

#include "parameters/ParameterIndices.h"

using namespace ParameterDefinitions;

std::vector<float> StateManager::get_raw_values() const
{
    std::vector<float> values ((size_t) NUM_PARAMS);
    for (int i = 0; i < NUM_PARAMS; ++i)
        values[(size_t) i] = get_raw_value (i);
    return values;
}

bool StateManager::apply_detection_fit (const vortane::dsp::DetectionFit& fit)
{
    if (! fit.fitted())
        return false;

    // Opening the transaction first puts earlier edits into their own step, so that one undo of
    // "Fit Detection" brings back both thresholds as they were before the fit.
    begin_undo_transaction ("Fit Detection");
    for (const auto& [index, value] : { std::pair { ParamIndex::TD_THRESHOLD_A, fit.threshold1Db },
                                       std::pair { ParamIndex::TD_THRESHOLD_B, fit.threshold2Db } })
    {
        auto* parameter = get_parameter (index);
        if (parameter != nullptr)
            parameter->beginChangeGesture();
        set_parameter_value (index, value);
        if (parameter != nullptr)
            parameter->endChangeGesture();
    }
    // JUCE copies host parameter values into the undo history only from a timer: copied now, they
    // belong to this step and not to whichever opens next.
    flush_host_parameters_to_tree();
    return true;
}
