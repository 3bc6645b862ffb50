#pragma once

#include <parameters/ParameterDefinitions.h>

#include <array>

// The processor's per-block copy of every parameter value, indexed by ParamIndex. Everything on
// the audio thread reads this copy, never the live values, so one block sees one consistent state.
using ParameterSnapshot = std::array<float, ParameterDefinitions::NUM_PARAMS>;
