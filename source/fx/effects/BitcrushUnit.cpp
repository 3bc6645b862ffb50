/*
 * Reduces sample rate and bit depth by holding an input sample for several output samples and
 * rounding it to a coarse grid. updateParameters stores the block's settings; process then
 * advances the drift, derives the hold length from the drifted rate, and latches, quantises and
 * mixes each channel. The drift, hold counters and held samples carry over from one call to the
 * next.
 */
#include "BitcrushUnit.h"

#include <algorithm>
#include <cmath>

namespace vortane::fx
{
BitcrushUnit::BitcrushUnit (float sampleRateHz) : sampleRate (sampleRateHz) {}

void BitcrushUnit::updateParameters (const float* group) noexcept
{
    // A non-finite value keeps the previous setting: the integer conversions below would
    // otherwise be undefined.
    const float rateValue = group[rateOffset];
    const float bitsValue = group[bitsOffset];
    const float wanderValuePercent = group[wanderOffset];
    const float dryWet = group[dryWetOffset];

    if (std::isfinite (rateValue))
        rateHz = std::clamp (rateValue, 20.0f, 40000.0f);
    // Rounds to a whole number of bits: 7.6 becomes 8.1, then 8.
    if (std::isfinite (bitsValue))
        bits = (int) std::clamp (bitsValue + 0.5f, 1.0f, 16.0f);
    if (std::isfinite (wanderValuePercent))
        wander = wanderValuePercent * 0.01f;
    if (std::isfinite (dryWet))
        mix = dryWet * 0.01f;
}

void BitcrushUnit::stepWander() noexcept
{
    // Closes 3 / sampleRate of the gap per sample, a time constant of about a third of a second.
    // Value and target both start at 0, so the first call already draws a new target.
    wanderValue += (wanderTarget - wanderValue) * (3.0f / sampleRate);

    if (std::abs (wanderTarget - wanderValue) < 0.01f)
    {
        // A xorshift step: a nonzero state stays nonzero, whereas a zero state would be stuck at
        // zero.
        std::uint32_t s = randomState;
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        randomState = s;
        wanderTarget = (float) s * 4.656612873077393e-10f - 1.0f; // s * 2^-31 - 1
    }
}

float BitcrushUnit::quantizeToBits (float x, int bits) noexcept
{
    if (bits < 1)
        return 0.0f;
    if (bits >= 16)
        return x;

    // Anything beyond +-2 lands on the +-1 clamp anyway; limiting it first keeps the integer
    // rounding defined for huge inputs.
    x = std::clamp (x, -2.0f, 2.0f);
    // 2^(bits - 2) and its inverse, both exact powers of two.
    const float scale = bits >= 2 ? (float) (1 << (bits - 2)) : 0.5f;
    const float step = 1.0f / scale;
    // With 3 bits, scale is 2 and step 0.5, so 0.6 becomes 1.2, rounds to 1 and returns 0.5.
    const float a = x * scale;
    const int r = a >= 0.0f ? (int) (a + 0.5f) : (int) (a - 0.5f);
    const float q = (float) r * step;
    return std::clamp (q, -1.0f, 1.0f);
}

StereoSample BitcrushUnit::process (float inLeft, float inRight) noexcept
{
    if (! std::isfinite (inLeft))
        inLeft = 0.0f;
    if (! std::isfinite (inRight))
        inRight = 0.0f;

    stepWander();

    // A wander of 1 swings the rate between about half and one and a half times rateHz.
    const float effectiveRate = std::clamp ((wanderValue * wander * 0.5f + 1.0f) * rateHz, 20.0f, 40000.0f);
    // At 48000 Hz an effective rate of 8000 Hz holds each sample for 6. Rates above the sample
    // rate give 1, which means no holding.
    const int hold = std::max (1, (int) (sampleRate / effectiveRate));

    StereoSample out;

    if (holdCounterLeft <= 0)
    {
        heldLeft = inLeft;
        holdCounterLeft = hold;
    }
    // The held sample is stored unquantised, so a new bit depth applies even in the middle of a
    // hold.
    const float qLeft = quantizeToBits (heldLeft, bits);
    holdCounterLeft -= 1;
    out.left = (1.0f - mix) * inLeft + mix * qLeft;

    if (holdCounterRight <= 0)
    {
        heldRight = inRight;
        holdCounterRight = hold;
    }
    const float qRight = quantizeToBits (heldRight, bits);
    holdCounterRight -= 1;
    out.right = (1.0f - mix) * inRight + mix * qRight;

    return out;
}
} // namespace vortane::fx
