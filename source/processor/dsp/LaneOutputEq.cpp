#include "LaneOutputEq.h"

#include "dsp_common/DspHelpers.h"

#include <parameters/ParameterIndices.h>

#include <cmath>
#include <cstring>

namespace vortane::dsp
{
namespace
{
    // Truncates a choice value to an integer inside lo..hi. Clamping first keeps a NaN or a huge
    // value from an undefined float-to-int conversion; for finite values it is the same as
    // truncating and then clamping.
    int truncatedChoice (float value, int lo, int hi) noexcept
    {
        if (! (value >= (float) lo))
            return lo;
        if (value > (float) hi)
            return hi;
        return (int) value;
    }

    std::uint32_t bitsOf (float v) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &v, sizeof bits);
        return bits;
    }

    bool isCutType (int type) noexcept
    {
        return type == (int) EqBandType::LowCut || type == (int) EqBandType::HighCut;
    }
} // namespace

//==============================================================================
void LaneOutputEqBand::update (int newType, bool newOn, float frequencyHz, float gainDb, float q, float slopeValue,
                               double sampleRate) noexcept
{
    if (newType != type || (newOn && ! on))
        reset();

    type = newType;
    on = newOn;

    if (isCutType (type))
    {
        const int slope = truncatedChoice (slopeValue, 0, SlopeFilter::numSlopes - 1);
        cutFilters[0].setSlope (slope);
        cutFilters[1].setSlope (slope);
        cutFilters[0].setup (frequencyHz, q, sampleRate);
        cutFilters[1].copyCoefficientsFrom (cutFilters[0]);
    }
    else
    {
        coefficients = computeBandCoefficients ((EqBandType) type, frequencyHz, gainDb, q, (float) sampleRate);
    }
}

void LaneOutputEqBand::process (int channel, float* samples, int numSamples) noexcept
{
    if (channel < 0 || channel > 1 || samples == nullptr)
        return;

    if (type == (int) EqBandType::LowCut)
    {
        cutFilters[(size_t) channel].processBlockHighPass (samples, numSamples);
        return;
    }
    if (type == (int) EqBandType::HighCut)
    {
        cutFilters[(size_t) channel].processBlockLowPass (samples, numSamples);
        return;
    }

    const auto& c = coefficients;
    auto& st = states[(size_t) channel];
    float s1 = st.s1, s2 = st.s2;
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = finiteOrZero (samples[i]);
        const float h = x - s2;
        const float b = c.a1 * s1 + c.a2 * h;
        const float l = s2 + c.a2 * s1 + c.a3 * h;
        s1 = 2.0f * b - s1;
        s2 = 2.0f * l - s2;
        float y = c.m0 * x + c.m1 * b + c.m2 * l;
        // An overflowed section starts over instead of leaving the lane silent or screaming.
        if (! std::isfinite (y) || ! std::isfinite (s1) || ! std::isfinite (s2))
        {
            s1 = s2 = 0.0f;
            y = 0.0f;
        }
        samples[i] = y;
    }
    st.s1 = s1;
    st.s2 = s2;
}

void LaneOutputEqBand::reset() noexcept
{
    for (auto& st : states)
        st = {};
    for (auto& f : cutFilters)
        f.reset();
}

//==============================================================================
void LaneOutputEq::invalidateCache() noexcept
{
    for (auto& band : cachedBits)
        band.fill (0xffffffffu);
    cachedEnable = -1.0f;
}

void LaneOutputEq::setSampleRate (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    invalidateCache();
    reset();
}

void LaneOutputEq::updateFromSnapshot (const float* snapshot, int laneNumber) noexcept
{
    if (snapshot == nullptr || laneNumber < 1 || laneNumber > 3)
        return;

    const int laneIndex = laneNumber - 1;
    const float enable = snapshot[ParamIndex::lane (laneIndex, ParamIndex::Lane::OUT_EQ_ENABLE)];
    const bool enableChanged = enable != cachedEnable;
    cachedEnable = enable;

    for (int band = 0; band < numBands; ++band)
    {
        const float* values = snapshot + ParamIndex::laneEqBand (laneIndex, band, 0);
        auto& cache = cachedBits[(size_t) band];

        bool same = ! enableChanged;
        for (int f = 0; f < valuesPerBand && same; ++f)
            same = bitsOf (values[f]) == cache[(size_t) f];
        if (same)
            continue;

        namespace B = ParamIndex::Lane::Band;
        const bool bandOn = enable > 0.5f && values[B::ON] > 0.5f;
        const int baseType = band == 0 ? (int) EqBandType::LowCut
                             : band == numBands - 1 ? (int) EqBandType::HighCut
                                                    : (int) EqBandType::Bell;
        const int bandType = truncatedChoice (values[B::TYPE], baseType, baseType + 1);

        bands[(size_t) band].update (bandType, bandOn, values[B::FREQ], values[B::GAIN], values[B::Q], values[B::SLOPE],
                                     sampleRate);

        for (int f = 0; f < valuesPerBand; ++f)
            cache[(size_t) f] = bitsOf (values[f]);
    }
}

void LaneOutputEq::process (int channel, float* samples, int numSamples) noexcept
{
    for (auto& band : bands)
        if (band.isOn())
            band.process (channel, samples, numSamples);
}

void LaneOutputEq::reset() noexcept
{
    for (auto& band : bands)
        band.reset();
}
} // namespace vortane::dsp
