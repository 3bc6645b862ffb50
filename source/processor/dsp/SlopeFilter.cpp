#include "SlopeFilter.h"

#include "dsp_common/DspHelpers.h"

#include <algorithm>
#include <cmath>

namespace vortane::dsp
{
namespace
{
    constexpr std::array<int, SlopeFilter::numSlopes> sectionTable { 0, 1, 1, 2, 2, 3, 4, 6, 8, 16 };
    constexpr std::array<bool, SlopeFilter::numSlopes> firstOrderTable { true,  false, true,  false, true,
                                                                         false, false, false, false, false };
    constexpr double pi = 3.14159265358979323846;
    constexpr float butterworthQ = 0.707f;
} // namespace

int SlopeFilter::clampSlopeIndex (int slopeIndex) noexcept
{
    return std::clamp (slopeIndex, 0, numSlopes - 1);
}

int SlopeFilter::sectionsForSlope (int slopeIndex) noexcept
{
    return sectionTable[(size_t) clampSlopeIndex (slopeIndex)];
}

bool SlopeFilter::firstOrderForSlope (int slopeIndex) noexcept
{
    return firstOrderTable[(size_t) clampSlopeIndex (slopeIndex)];
}

void SlopeFilter::setSlope (int slopeIndex) noexcept
{
    const int newCount = sectionsForSlope (slopeIndex);
    const bool newFirstOrder = firstOrderForSlope (slopeIndex);

    for (int i = newCount; i < numActiveSections; ++i)
    {
        sections[(size_t) i].s1 = 0.0f;
        sections[(size_t) i].s2 = 0.0f;
    }

    if (firstOrderOn && ! newFirstOrder)
        firstOrderZ = 0.0f;

    numActiveSections = newCount;
    firstOrderOn = newFirstOrder;
}

void SlopeFilter::setup (float cutoffHz, float q, double sampleRate) noexcept
{
    // A zero or broken rate would divide by zero in the prewarp; keep the last good response.
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate) || ! std::isfinite (cutoffHz) || ! std::isfinite (q))
        return;

    const double nyquistLimitHz = 0.45 * sampleRate;
    const double fc = (double) cutoffHz > nyquistLimitHz ? nyquistLimitHz : std::max ((double) cutoffHz, 20.0);
    const double g = std::tan (pi * fc / sampleRate);
    const bool brickwall = numActiveSections == maxSections;

    for (int i = 0; i < numActiveSections; ++i)
    {
        auto& s = sections[(size_t) i];
        const float sectionQ = std::clamp ((i == 0 && ! brickwall) ? q : butterworthQ, 0.025f, 40.0f);
        const double k = 1.0 / (double) sectionQ;
        const double a1 = 1.0 / (1.0 + g * (g + k));
        const double a2 = g * a1;
        s.g = (float) g;
        s.k = (float) k;
        s.a1 = (float) a1;
        s.a2 = (float) a2;
        s.a3 = (float) (g * a2);
    }

    if (firstOrderOn)
        firstOrderG = (float) (g / (1.0 + g));
}

void SlopeFilter::copyCoefficientsFrom (const SlopeFilter& other) noexcept
{
    numActiveSections = other.numActiveSections;
    firstOrderOn = other.firstOrderOn;
    firstOrderG = other.firstOrderG;

    for (size_t i = 0; i < sections.size(); ++i)
    {
        auto& s = sections[i];
        const auto& o = other.sections[i];
        s.g = o.g;
        s.k = o.k;
        s.a1 = o.a1;
        s.a2 = o.a2;
        s.a3 = o.a3;
    }
}

//==============================================================================
// Block processing.
//
// Sample by sample, the sections form one long dependency chain per sample (each section waits for
// the one before it), and a 16-section cascade spends most of its time waiting on latency. The block
// path runs the cascade as a pipeline instead: section j works on sample t - j while section j + 1
// works on sample t - j - 1, four sections to a SIMD vector. Every section still performs exactly
// the same float operations, in the same order, on the same values as the per-sample code, so the
// output is bit-identical (the build uses no fast-math and no FMA contraction across these
// expressions: each operation is a separate IEEE single-precision multiply or add).
namespace
{
    using Vec4 = float __attribute__ ((vector_size (16)));
    using Int4 = int __attribute__ ((vector_size (16)));

    constexpr int maxVectors = SlopeFilter::maxSections / 4;

    // Lane 0 takes the last lane of `before`, lanes 1..3 take lanes 0..2 of `current`: the input of
    // each section is what the previous section produced one step earlier.
    inline Vec4 shiftIn (Vec4 before, Vec4 current) noexcept
    {
        return __builtin_shufflevector (before, current, 3, 4, 5, 6);
    }
} // namespace

template <bool highPass>
bool SlopeFilter::processChunkPipelined (float* samples, int numSamples) noexcept
{
    const int numSections = numActiveSections;
    const int numVectors = (numSections + 3) / 4;
    const int last = numSections - 1;

    // Coefficients and states, lane j of vector v = section 4 v + j; lanes past the last section
    // carry zeros and are never stored back.
    Vec4 a1[maxVectors], a2[maxVectors], a3[maxVectors], k[maxVectors], s1[maxVectors], s2[maxVectors],
        out[maxVectors];
    for (int v = 0; v < numVectors; ++v)
    {
        for (int j = 0; j < 4; ++j)
        {
            const int i = 4 * v + j;
            const bool active = i < numSections;
            const auto& s = sections[(size_t) (active ? i : 0)];
            a1[v][j] = active ? s.a1 : 0.0f;
            a2[v][j] = active ? s.a2 : 0.0f;
            a3[v][j] = active ? s.a3 : 0.0f;
            k[v][j] = active ? s.k : 0.0f;
            s1[v][j] = active ? s.s1 : 0.0f;
            s2[v][j] = active ? s.s2 : 0.0f;
        }
        out[v] = Vec4 {};
    }

    const Vec4 two { 2.0f, 2.0f, 2.0f, 2.0f };
    bool finite = true;

    // One step: section j processes sample t - j. Head and tail steps, where some sections have no
    // sample to work on, keep those sections' states untouched.
    auto step = [&] (int t, float input, bool masked)
    {
        Vec4 in[maxVectors];
        in[0] = shiftIn (Vec4 { input, input, input, input }, out[0]);
        for (int v = 1; v < numVectors; ++v)
            in[v] = shiftIn (out[v - 1], out[v]);

        for (int v = 0; v < numVectors; ++v)
        {
            const Vec4 u = in[v];
            const Vec4 h = u - s2[v];
            const Vec4 b = a1[v] * s1[v] + a2[v] * h;
            const Vec4 l = s2[v] + a2[v] * s1[v] + a3[v] * h;
            Vec4 newS1 = two * b - s1[v];
            Vec4 newS2 = two * l - s2[v];
            if (masked)
            {
                const Int4 lane = Int4 { 0, 1, 2, 3 } + 4 * v;
                const Int4 sample = t - lane;
                const Int4 valid = (sample >= 0) & (sample < numSamples);
                newS1 = valid ? newS1 : s1[v];
                newS2 = valid ? newS2 : s2[v];
            }
            s1[v] = newS1;
            s2[v] = newS2;
            out[v] = highPass ? u - k[v] * b - l : l;
        }

        const int outIndex = t - last;
        if (outIndex >= 0 && outIndex < numSamples)
        {
            const float y = out[last / 4][last % 4];
            finite = finite && std::isfinite (y);
            samples[outIndex] = y;
        }
    };

    const int steps = numSamples + last;
    const int bodyStart = std::min (last, numSamples);
    int t = 0;
    for (; t < bodyStart; ++t)
        step (t, samples[t], true);
    for (; t < numSamples; ++t)
        step (t, samples[t], false);
    for (; t < steps; ++t)
        step (t, 0.0f, true);

    for (int i = 0; i < numSections; ++i)
    {
        sections[(size_t) i].s1 = s1[i / 4][i % 4];
        sections[(size_t) i].s2 = s2[i / 4][i % 4];
    }
    return finite;
}

template <bool highPass>
void SlopeFilter::processBlock (float* samples, int numSamples) noexcept
{
    if (samples == nullptr || numSamples <= 0)
        return;

    // Short cascades gain little from the pipeline.
    if (numActiveSections < 2)
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = process<highPass> (samples[i]);
        return;
    }

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int n = std::min (chunkLength, numSamples - start);
        float* x = samples + start;

        // Kept so that a chunk in which a state turns non-finite can be redone exactly as the
        // per-sample code would have done it (it restarts at that sample).
        float input[chunkLength];
        std::array<float, maxSections * 2> savedStates;
        for (int i = 0; i < n; ++i)
            input[i] = x[i];
        for (int i = 0; i < numActiveSections; ++i)
        {
            savedStates[(size_t) (2 * i)] = sections[(size_t) i].s1;
            savedStates[(size_t) (2 * i + 1)] = sections[(size_t) i].s2;
        }
        const float savedFirstOrder = firstOrderZ;

        // The first-order section and the input guard run ahead of the cascade, sample by sample.
        for (int i = 0; i < n; ++i)
        {
            float u = finiteOrZero (x[i]);
            if (firstOrderOn)
            {
                const float v = u - firstOrderZ;
                const float lp = firstOrderZ + firstOrderG * v;
                firstOrderZ += 2.0f * firstOrderG * v;
                u = highPass ? u - lp : lp;
            }
            x[i] = u;
        }

        const bool firstOrderFinite = std::isfinite (firstOrderZ);
        if (processChunkPipelined<highPass> (x, n) && firstOrderFinite)
            continue;

        for (int i = 0; i < numActiveSections; ++i)
        {
            sections[(size_t) i].s1 = savedStates[(size_t) (2 * i)];
            sections[(size_t) i].s2 = savedStates[(size_t) (2 * i + 1)];
        }
        firstOrderZ = savedFirstOrder;
        for (int i = 0; i < n; ++i)
            x[i] = process<highPass> (input[i]);
    }
}

template void SlopeFilter::processBlock<false> (float*, int) noexcept;
template void SlopeFilter::processBlock<true> (float*, int) noexcept;

void SlopeFilter::reset() noexcept
{
    for (auto& s : sections)
    {
        s.s1 = 0.0f;
        s.s2 = 0.0f;
    }
    firstOrderZ = 0.0f;
}

} // namespace vortane::dsp
