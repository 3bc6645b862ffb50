#include "LaneOutputEq.h"

#include "VectorWidth.h"
#include "dsp_common/DspHelpers.h"

#include <parameters/ParameterIndices.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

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

//==============================================================================
// Side by side: the state-variable bands (Bell, Notch and the shelves of bands 2 to 7) of up to
// eight channels, one channel to a vector lane. The bands of a channel form a cascade, so they run
// as a pipeline: band k works on sample t - k while band k + 1 works on sample t - k - 1, which lets
// the processor overlap them. Each lane performs exactly the operations of
// LaneOutputEqBand::process in the same order (no fast-math, no contraction into FMA),
// so the values are the same bits; a lane whose band is off passes its sample untouched and keeps
// its states, as the per-channel code skips the band.
namespace
{
    constexpr int maxSideBySideChannels = 8;
    constexpr int pipelineChunk = 64;
    constexpr int maxPipelineBands = LaneOutputEq::numBands - 2;

    // One band of the pipeline, its coefficients and states per lane (channel).
    struct LaneBandSlots
    {
        float a1[maxSideBySideChannels], a2[maxSideBySideChannels], a3[maxSideBySideChannels];
        float m0[maxSideBySideChannels], m1[maxSideBySideChannels], m2[maxSideBySideChannels];
        float s1[maxSideBySideChannels], s2[maxSideBySideChannels];
        std::int32_t on[maxSideBySideChannels]; // all bits set when the band is on in that lane
        // On in every lane that carries a channel. The other lanes hold zeros and stay zero under
        // any coefficients, so such a band needs no blend with the lanes that skip it, and its
        // outputs (finite, or zero after a restart) need no guard as the next band's input.
        bool onInEveryUsedLane;
    };

    // Runs numBands bands over interleaved samples (frame i holds lane j at i * 8 + j), in place.
    template <int width, int numBands>
    [[gnu::always_inline]] inline void runBandPipeline (LaneBandSlots* bands, float* frames, int numFrames) noexcept
    {
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
        using Vec = typename FloatVectors<width>::Float;
        using IntVec = typename FloatVectors<width>::Int;
        constexpr int groups = maxSideBySideChannels / width;
        constexpr int last = numBands - 1;

        Vec a1[numBands][groups], a2[numBands][groups], a3[numBands][groups], m0[numBands][groups],
            m1[numBands][groups], m2[numBands][groups], s1[numBands][groups], s2[numBands][groups],
            out[numBands][groups];
        IntVec on[numBands][groups];
        for (int k = 0; k < numBands; ++k)
            for (int g = 0; g < groups; ++g)
            {
                const int o = g * width;
                std::memcpy (&a1[k][g], bands[k].a1 + o, sizeof (Vec));
                std::memcpy (&a2[k][g], bands[k].a2 + o, sizeof (Vec));
                std::memcpy (&a3[k][g], bands[k].a3 + o, sizeof (Vec));
                std::memcpy (&m0[k][g], bands[k].m0 + o, sizeof (Vec));
                std::memcpy (&m1[k][g], bands[k].m1 + o, sizeof (Vec));
                std::memcpy (&m2[k][g], bands[k].m2 + o, sizeof (Vec));
                std::memcpy (&s1[k][g], bands[k].s1 + o, sizeof (Vec));
                std::memcpy (&s2[k][g], bands[k].s2 + o, sizeof (Vec));
                std::memcpy (&on[k][g], bands[k].on + o, sizeof (IntVec));
                out[k][g] = Vec {};
            }

        const IntVec exponent = IntVec {} + 0x7f800000;
        const Vec two = Vec {} + 2.0f;
        bool blend[numBands], guardInput[numBands];
        for (int k = 0; k < numBands; ++k)
        {
            blend[k] = ! bands[k].onInEveryUsedLane;
            guardInput[k] = k == 0 || ! bands[k - 1].onInEveryUsedLane;
        }

        // One step: band k works on frame t - k, taking what band k - 1 gave one step earlier (band
        // 0 takes the new frame). In head and tail steps (masked) the bands without a frame skip.
        auto step = [&] (int t, auto maskedTag)
        {
            constexpr bool masked = decltype (maskedTag)::value;
            for (int g = 0; g < groups; ++g)
            {
                Vec in[numBands];
                if (! masked || t < numFrames)
                    std::memcpy (&in[0], frames + t * maxSideBySideChannels + g * width, sizeof (Vec));
                else
                    in[0] = Vec {};
                for (int k = 1; k < numBands; ++k)
                    in[k] = out[k - 1][g];

                for (int k = 0; k < numBands; ++k)
                {
                    if (masked && (t - k < 0 || t - k >= numFrames))
                        continue;
                    const Vec raw = in[k];
                    Vec x = raw;
                    if (guardInput[k])
                        x = (Vec) ((IntVec) raw & (((IntVec) raw & exponent) != exponent));
                    const Vec h = x - s2[k][g];
                    const Vec b = a1[k][g] * s1[k][g] + a2[k][g] * h;
                    const Vec l = s2[k][g] + a2[k][g] * s1[k][g] + a3[k][g] * h;
                    const Vec newS1 = two * b - s1[k][g];
                    const Vec newS2 = two * l - s2[k][g];
                    const Vec y = m0[k][g] * x + m1[k][g] * b + m2[k][g] * l;
                    // An overflowed section starts over (zero states, zero output).
                    const IntVec good = (((IntVec) y & exponent) != exponent)
                                        & (((IntVec) newS1 & exponent) != exponent)
                                        & (((IntVec) newS2 & exponent) != exponent);
                    if (blend[k])
                    {
                        const IntVec update = on[k][g];
                        const IntVec keep = ~update;
                        s1[k][g] = (Vec) (((IntVec) newS1 & good & update) | ((IntVec) s1[k][g] & keep));
                        s2[k][g] = (Vec) (((IntVec) newS2 & good & update) | ((IntVec) s2[k][g] & keep));
                        out[k][g] = (Vec) (((IntVec) y & good & update) | ((IntVec) raw & keep));
                    }
                    else
                    {
                        s1[k][g] = (Vec) ((IntVec) newS1 & good);
                        s2[k][g] = (Vec) ((IntVec) newS2 & good);
                        out[k][g] = (Vec) ((IntVec) y & good);
                    }
                }

                const int frame = t - last;
                if (! masked || frame >= 0)
                    std::memcpy (frames + frame * maxSideBySideChannels + g * width, &out[last][g], sizeof (Vec));
            }
        };

        forEachPipelineStep (numFrames, last, step);

        for (int k = 0; k < numBands; ++k)
            for (int g = 0; g < groups; ++g)
            {
                std::memcpy (bands[k].s1 + g * width, &s1[k][g], sizeof (Vec));
                std::memcpy (bands[k].s2 + g * width, &s2[k][g], sizeof (Vec));
            }
    }

    template <int width>
    [[gnu::always_inline]] inline void runBandPipelineFor (LaneBandSlots* bands, int numBands, float* frames,
                                                           int numFrames) noexcept
    {
        switch (numBands)
        {
            case 1: runBandPipeline<width, 1> (bands, frames, numFrames); break;
            case 2: runBandPipeline<width, 2> (bands, frames, numFrames); break;
            case 3: runBandPipeline<width, 3> (bands, frames, numFrames); break;
            case 4: runBandPipeline<width, 4> (bands, frames, numFrames); break;
            case 5: runBandPipeline<width, 5> (bands, frames, numFrames); break;
            case 6: runBandPipeline<width, 6> (bands, frames, numFrames); break;
            default: break;
        }
    }

    void runBandPipelineSse (LaneBandSlots* bands, int numBands, float* frames, int numFrames) noexcept
    {
        runBandPipelineFor<4> (bands, numBands, frames, numFrames);
    }

#if defined(__x86_64__) || defined(__i386__)
    __attribute__ ((target ("avx2") VORTANE_NO_FP_CONTRACT)) void runBandPipelineAvx (LaneBandSlots* bands, int numBands, float* frames,
                                                             int numFrames) noexcept
    {
        runBandPipelineFor<8> (bands, numBands, frames, numFrames);
    }
#endif

} // namespace

void LaneOutputEq::processChannels (LaneOutputEq* const* eqs, int numEqs, float* const* const* channels,
                                    int numChannels, int numSamples) noexcept
{
    numChannels = std::clamp (numChannels, 0, 2);
    numEqs = std::clamp (numEqs, 0, maxSideBySideChannels / 2);
    if (eqs == nullptr || channels == nullptr || numEqs == 0 || numChannels == 0 || numSamples <= 0)
        return;

    // Bands 1 and 8: cut filters (every channel of every EQ side by side) or shelves.
    auto processOuterBand = [&] (int bandIndex)
    {
        SlopeFilter* cutFilters[maxSideBySideChannels];
        float* cutBlocks[maxSideBySideChannels];
        int numCuts = 0;
        bool highPass = false;
        for (int e = 0; e < numEqs; ++e)
        {
            auto& band = eqs[e]->bands[(size_t) bandIndex];
            if (! band.isOn())
                continue;
            if (! isCutType (band.type))
            {
                for (int c = 0; c < numChannels; ++c)
                    band.process (c, channels[e][c], numSamples);
                continue;
            }
            // Band 1 can only be a low cut and band 8 only a high cut.
            highPass = band.type == (int) EqBandType::LowCut;
            for (int c = 0; c < numChannels; ++c)
            {
                cutFilters[numCuts] = &band.cutFilters[(size_t) c];
                cutBlocks[numCuts] = channels[e][c];
                ++numCuts;
            }
        }
        if (highPass)
            SlopeFilter::processBlocksHighPass (cutFilters, cutBlocks, numCuts, numSamples);
        else
            SlopeFilter::processBlocksLowPass (cutFilters, cutBlocks, numCuts, numSamples);
    };

    processOuterBand (0);

    // Bands 2 to 7 of every channel, side by side; a band off in every lane is left out.
    LaneBandSlots slots[maxPipelineBands];
    LaneOutputEqBand* slotBands[maxPipelineBands][maxSideBySideChannels / 2] {};
    int numSlots = 0;
    for (int band = 1; band < numBands - 1; ++band)
    {
        bool anyOn = false;
        for (int e = 0; e < numEqs; ++e)
            anyOn = anyOn || eqs[e]->bands[(size_t) band].isOn();
        if (! anyOn)
            continue;

        auto& slot = slots[numSlots];
        slot.onInEveryUsedLane = true;
        for (int lane = 0; lane < maxSideBySideChannels; ++lane)
        {
            const int e = lane / numChannels, c = lane % numChannels;
            const bool used = e < numEqs && lane < numEqs * numChannels;
            const LaneOutputEqBand* b = used ? &eqs[e]->bands[(size_t) band] : nullptr;
            const bool on = b != nullptr && b->isOn();
            const EqBandCoefficients coefficients = on ? b->coefficients : EqBandCoefficients {};
            slot.a1[lane] = coefficients.a1;
            slot.a2[lane] = coefficients.a2;
            slot.a3[lane] = coefficients.a3;
            slot.m0[lane] = coefficients.m0;
            slot.m1[lane] = coefficients.m1;
            slot.m2[lane] = coefficients.m2;
            slot.s1[lane] = on ? b->states[(size_t) c].s1 : 0.0f;
            slot.s2[lane] = on ? b->states[(size_t) c].s2 : 0.0f;
            slot.on[lane] = on ? -1 : 0;
            slot.onInEveryUsedLane = slot.onInEveryUsedLane && (on || ! used);
        }
        for (int e = 0; e < numEqs; ++e)
            slotBands[numSlots][e] = &eqs[e]->bands[(size_t) band];
        ++numSlots;
    }

    if (numSlots > 0)
    {
        const int lanesUsed = numEqs * numChannels;
#if defined(__x86_64__) || defined(__i386__)
        const bool wide = vectorFloats() >= 8;
#else
        const bool wide = false;
#endif
        alignas (32) float frames[pipelineChunk * maxSideBySideChannels];
        float* laneSamples[maxSideBySideChannels] {};
        for (int lane = 0; lane < lanesUsed; ++lane)
            laneSamples[lane] = channels[lane / numChannels][lane % numChannels];
        for (int i = 0; i < pipelineChunk; ++i)
            for (int lane = lanesUsed; lane < maxSideBySideChannels; ++lane)
                frames[i * maxSideBySideChannels + lane] = 0.0f;

        for (int start = 0; start < numSamples; start += pipelineChunk)
        {
            const int n = std::min (pipelineChunk, numSamples - start);
            for (int lane = 0; lane < lanesUsed; ++lane)
            {
                const float* source = laneSamples[lane] + start;
                for (int i = 0; i < n; ++i)
                    frames[i * maxSideBySideChannels + lane] = source[i];
            }
#if defined(__x86_64__) || defined(__i386__)
            if (wide)
                runBandPipelineAvx (slots, numSlots, frames, n);
            else
#endif
                runBandPipelineSse (slots, numSlots, frames, n);
            for (int lane = 0; lane < lanesUsed; ++lane)
            {
                float* destination = laneSamples[lane] + start;
                for (int i = 0; i < n; ++i)
                    destination[i] = frames[i * maxSideBySideChannels + lane];
            }
        }

        for (int k = 0; k < numSlots; ++k)
            for (int lane = 0; lane < lanesUsed; ++lane)
            {
                auto* band = slotBands[k][lane / numChannels];
                if (band->isOn())
                    band->states[(size_t) (lane % numChannels)] = { slots[k].s1[lane], slots[k].s2[lane] };
            }
    }

    processOuterBand (numBands - 1);
}

void LaneOutputEq::reset() noexcept
{
    for (auto& band : bands)
        band.reset();
}
} // namespace vortane::dsp
