/*
 * Follows the level of a key signal and turns whatever exceeds the threshold into a gain
 * reduction. The two time setters yield smoothing coefficients, and computeGain picks one per
 * sample, depending on whether the key lies above the envelope. The envelope carries over between
 * calls, so samples must arrive in order.
 */
#include "SidechainCompressor.h"

#include "dsp_common/DspHelpers.h"

#include <algorithm>
#include <cmath>

namespace vortane::dsp
{
SidechainCompressor::SidechainCompressor (double fs) noexcept
    : sampleRate ((float) fs), thresholdLinear (std::pow (10.0f, thresholdDb / 20.0f))
{
    // The stored times start at -1, so these first calls do compute both coefficients.
    setAttack (10.0f);
    setRelease (100.0f);
}

void SidechainCompressor::setRatio (float r) noexcept
{
    ratio = std::max (1.0f, r); // NaN compares false and leaves 1
}

void SidechainCompressor::setAttack (float ms) noexcept
{
    if (ms == attackTimeMs)
        return;
    attackTimeMs = ms;
    // onePoleCoefficient gives 0 (no smoothing) for a sample rate of zero rather than dividing by it.
    attackCoefficient = onePoleCoefficient (std::max (0.0001, (double) ms * 0.001), sampleRate);
}

void SidechainCompressor::setRelease (float ms) noexcept
{
    if (ms == releaseTimeMs)
        return;
    releaseTimeMs = ms;
    releaseCoefficient = onePoleCoefficient (std::max (0.001, (double) ms * 0.001), sampleRate);
}

float SidechainCompressor::computeGain (float key) noexcept
{
    const float a = std::abs (finiteOrZero (key));
    const float c = a > envelope ? attackCoefficient : releaseCoefficient;
    envelope = flushTiny (c * envelope + (1.0f - c) * a);
    if (! std::isfinite (envelope))
        envelope = 0.0f;

    if (envelope <= thresholdLinear)
        return 1.0f;

    const float levelDb = envelope > 1.0e-6f ? 20.0f * std::log10 (envelope) : -100.0f;
    const float overDb = levelDb - thresholdDecibels;
    // At ratio 4 an envelope of 0 dB is 24 dB over; 6 dB of that remain, so the gain is -18 dB,
    // about 0.126. Ratio 1 gives 1.
    const float gain = std::pow (10.0f, -0.05f * (overDb - overDb / ratio));
    return std::clamp (gain, 0.0f, 1.0f);
}
} // namespace vortane::dsp
