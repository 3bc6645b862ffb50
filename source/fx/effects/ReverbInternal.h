// What the reverb's source files share: the constants and the small branch-free helpers that more
// than one of its stages uses. Internal to the reverb's own sources.
#pragma once

#include "fx/FxMath.h"
#include "dsp_common/DspHelpers.h"

#include <cmath>

// The wide path (ReverbWide.cpp) needs x86-64 and a compiler that takes per-function instruction
// sets; elsewhere only the plain path is built.
#if defined (__x86_64__) && (defined (__GNUC__) || defined (__clang__))
 #define VORTANE_REVERB_WIDE 1
#else
 #define VORTANE_REVERB_WIDE 0
#endif

namespace vortane::fx::reverb
{
constexpr float pi = 3.14159265f;

// The per-line loops choose without a jump, so they stay vectorised.
using dsp::selectWithoutBranch;

// dsp::flushTiny written with pick.
inline float flushTinyPick (float x) noexcept { return selectWithoutBranch (std::abs (x) < 1.0e-15f, 0.0f, x); }
} // namespace vortane::fx::reverb
