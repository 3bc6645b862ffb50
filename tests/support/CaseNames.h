#pragma once

// gtest names a parameterised case by what PrintTo writes for its parameter (and ctest lists that
// name), so our own enums that cases carry print as words, not as a dump of their bytes.

#include "parameters/ParameterIndices.h"

#include <ostream>

inline const char* fxTypeName (FxType type)
{
    static const char* const names[] = { "bitcrush", "delay", "flanger", "grain", "overdrive",
                                         "pitch", "reverb", "repeater", "waveshaper" };
    const auto index = (int) type;
    return index >= 0 && index < NUM_FX_TYPES ? names[index] : "unknown";
}

inline void PrintTo (FxType type, std::ostream* os) { *os << fxTypeName (type); }
