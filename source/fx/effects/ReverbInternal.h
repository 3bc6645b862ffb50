// What the reverb's source files share: the constants and the small branch-free helpers that more
// than one of its stages uses. Internal to the reverb's own sources.
#pragma once

#include "fx/FxMath.h"
#include "dsp_common/DspHelpers.h"

#include <cmath>

namespace vortane::fx::reverb
{
constexpr float pi = 3.14159265f;

// The per-line loops choose without a jump, so they stay vectorised.
using dsp::selectWithoutBranch;

// dsp::flushTiny written with pick.
inline float flushTinyPick (float x) noexcept { return selectWithoutBranch (std::abs (x) < 1.0e-15f, 0.0f, x); }
} // namespace vortane::fx::reverb
