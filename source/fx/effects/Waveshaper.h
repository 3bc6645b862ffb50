#pragma once

namespace vortane::fx
{
// Offsets inside the waveshaper parameter group (GAIN 0..100, FOLD 0..100, ASYM 0..1, slot dry/wet %).
namespace WaveshaperGroup
{
    inline constexpr int gainOffset = 0, foldOffset = 1, asymOffset = 2, dryWetOffset = 3, groupSize = 4;
}

// Stateless asymmetric saturator with a wave folder; one sample of one channel. Any thread.
float processWaveshaper (float x, const float* group) noexcept;
} // namespace vortane::fx
