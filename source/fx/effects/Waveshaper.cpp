#include "Waveshaper.h"

#include "fx/FxMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vortane::fx
{
namespace
{
    // Reflects y back and forth between -r and r (a triangle fold of period 4r in the excess).
    float fold (float y, float r) noexcept
    {
        if (std::abs (y) <= r)
            return y;
        float e = std::abs (y) - r;
        const int u = (int) (e * 0.5f / r);
        e = e - 2.0f * r * (float) u;
        if ((u & 1) != 0)
            e = 2.0f * r - e;
        return y >= 0.0f ? r - e : e - r;
    }

    // 1 / sqrt(d) from the bit-level estimate and one Newton step; halfD is 0.5 * d.
    float inverseSqrtEstimate (float d, float halfD) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &d, sizeof (bits));
        bits = 0x5f3759dfu - (bits >> 1);
        float g0;
        std::memcpy (&g0, &bits, sizeof (g0));
        return g0 * (1.5f - halfD * g0 * g0);
    }
} // namespace

float processWaveshaper (float x, const float* group) noexcept
{
    if (! std::isfinite (x))
        x = 0.0f;

    const float gain = group[WaveshaperGroup::gainOffset];
    const float foldAmount = group[WaveshaperGroup::foldOffset];
    const float asym = group[WaveshaperGroup::asymOffset];
    const float m = group[WaveshaperGroup::dryWetOffset] * 0.01f;

    const float d = 1.0f + 0.19f * gain;
    const float k = d * x >= 0.0f ? 1.0f + 2.0f * asym : 1.0f + 0.5f * asym;
    float y = fastTanh (k * d * x) / k;

    if (foldAmount * 0.01f > 0.001f)
    {
        // The threshold is kept inside its designed 0.2..1 so that the fold count stays a small,
        // well-defined integer whatever value arrives.
        const float r = std::clamp (1.0f - foldAmount * 0.008f, 0.2f, 1.0f);
        y = fold (y, r);
    }

    const float g = inverseSqrtEstimate (d, 0.095f * gain + 0.5f);
    return g * y * (1.0f + 0.015f * foldAmount) * m + (1.0f - m) * x;
}
} // namespace vortane::fx
