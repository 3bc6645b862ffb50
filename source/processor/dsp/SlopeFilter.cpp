#include "SlopeFilter.h"

#include "VectorWidth.h"
#include "dsp_common/DspHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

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
// works on sample t - j - 1, four (SSE) or eight (AVX2) sections to a vector.
// Two filters of the same slope (a stereo pair, two lanes' cuts) run in the same pipeline, which
// gives the processor two independent chains to overlap. Every section still performs exactly the
// same float operations, in the same order, on the same values as the per-sample code, so the
// output is bit-identical (the build uses no fast-math, and the wide paths are compiled without
// contraction into FMA, so each operation is a separate IEEE single-precision multiply or add).
namespace
{
    // The pipelined cascade of numFilters filters with numSections active sections each (at most
    // numVectors * width), over one chunk of at most chunkLength samples per filter. finite[f] turns
    // false when filter f produced a non-finite sample (its chunk must then be redone sample by
    // sample from the saved states). Vectors live only inside this function (no vector crosses a
    // call), so the AVX2 copy below compiles it for AVX registers without changing
    // any calling convention.
    template <int width, int numVectors, int numFilters, bool highPass>
    [[gnu::always_inline]] inline void runPipeline (SlopeFilter::Section* const* sections, float* const* samples,
                                                    int numSections, int numSamples, bool* finite) noexcept
    {
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
        using Vec = typename FloatVectors<width>::Float;
        using IntVec = typename FloatVectors<width>::Int;
        const int last = numSections - 1;
        const int lastLane = last % width;

        // Lane j of vector v = section width v + j; lanes past the last section carry zeros and are
        // never stored back.
        Vec a1[numFilters][numVectors], a2[numFilters][numVectors], a3[numFilters][numVectors],
            k[numFilters][numVectors], s1[numFilters][numVectors], s2[numFilters][numVectors],
            out[numFilters][numVectors];
        IntVec laneIndex;
        for (int j = 0; j < width; ++j)
            laneIndex[j] = j;

        for (int f = 0; f < numFilters; ++f)
            for (int v = 0; v < numVectors; ++v)
            {
                for (int j = 0; j < width; ++j)
                {
                    const int i = width * v + j;
                    const bool active = i < numSections;
                    const auto& s = sections[f][active ? i : 0];
                    a1[f][v][j] = active ? s.a1 : 0.0f;
                    a2[f][v][j] = active ? s.a2 : 0.0f;
                    a3[f][v][j] = active ? s.a3 : 0.0f;
                    k[f][v][j] = active ? s.k : 0.0f;
                    s1[f][v][j] = active ? s.s1 : 0.0f;
                    s2[f][v][j] = active ? s.s2 : 0.0f;
                }
                out[f][v] = Vec {};
            }

        // The last section's output of every step that yields a sample. AVX2 moves the lane to the
        // front with one permute; without it the vectors are kept and the lane gathered after the
        // loop (taking one lane out of a vector in the loop would go through memory at every step).
        constexpr int lastVector = numVectors - 1;
        [[maybe_unused]] Vec staged[numFilters][width == 4 ? SlopeFilter::chunkLength : 1];
        [[maybe_unused]] const IntVec pick = IntVec {} + lastLane;
        const Vec two = Vec {} + 2.0f;

        // One step: section j processes sample t - j. Head and tail steps (masked), where some
        // sections have no sample to work on, keep those sections' states untouched.
        auto step = [&] (int t, auto maskedTag)
        {
            constexpr bool masked = decltype (maskedTag)::value;
            for (int f = 0; f < numFilters; ++f)
            {
                // Lane 0 takes the new input, lanes 1.. take lanes 0.. of the output one step
                // earlier: the input of each section is what the previous section produced.
                Vec in[numVectors];
                const Vec input = Vec {} + ((! masked || t < numSamples) ? samples[f][t] : 0.0f);
                if constexpr (width == 4)
                {
                    in[0] = __builtin_shufflevector (input, out[f][0], 3, 4, 5, 6);
                    for (int v = 1; v < numVectors; ++v)
                        in[v] = __builtin_shufflevector (out[f][v - 1], out[f][v], 3, 4, 5, 6);
                }
                else
                {
                    in[0] = __builtin_shufflevector (input, out[f][0], 7, 8, 9, 10, 11, 12, 13, 14);
                    for (int v = 1; v < numVectors; ++v)
                        in[v] = __builtin_shufflevector (out[f][v - 1], out[f][v], 7, 8, 9, 10, 11, 12, 13, 14);
                }

                for (int v = 0; v < numVectors; ++v)
                {
                    const Vec u = in[v];
                    const Vec h = u - s2[f][v];
                    const Vec b = a1[f][v] * s1[f][v] + a2[f][v] * h;
                    const Vec l = s2[f][v] + a2[f][v] * s1[f][v] + a3[f][v] * h;
                    Vec newS1 = two * b - s1[f][v];
                    Vec newS2 = two * l - s2[f][v];
                    if constexpr (masked)
                    {
                        const IntVec sample = t - (laneIndex + width * v);
                        const IntVec valid = (sample >= 0) & (sample < numSamples);
                        newS1 = valid ? newS1 : s1[f][v];
                        newS2 = valid ? newS2 : s2[f][v];
                    }
                    s1[f][v] = newS1;
                    s2[f][v] = newS2;
                    out[f][v] = highPass ? u - k[f][v] * b - l : l;
                }

                const int outIndex = t - last;
                if (! masked || (outIndex >= 0 && outIndex < numSamples))
                {
                    if constexpr (width == 8)
                    {
#if defined(__clang__)
                        samples[f][outIndex] = out[f][lastVector][lastLane];
#else
                        samples[f][outIndex] = __builtin_shuffle (out[f][lastVector], pick)[0];
#endif
                    }
                    else
                        staged[f][outIndex] = out[f][lastVector];
                }
            }
        };

        forEachPipelineStep (numSamples, last, step);

        for (int f = 0; f < numFilters; ++f)
        {
            if constexpr (width == 4)
                for (int i = 0; i < numSamples; ++i)
                    samples[f][i] = staged[f][i][lastLane];
            // Whether every output is finite, tested as bits with no jump per sample.
            std::uint32_t exponentsFull = 0;
            for (int i = 0; i < numSamples; ++i)
            {
                std::uint32_t bits;
                std::memcpy (&bits, samples[f] + i, sizeof bits);
                exponentsFull |= (std::uint32_t) ((bits & 0x7f800000u) == 0x7f800000u);
            }
            finite[f] = exponentsFull == 0;
            for (int i = 0; i < numSections; ++i)
            {
                sections[f][i].s1 = s1[f][i / width][i % width];
                sections[f][i].s2 = s2[f][i / width][i % width];
            }
        }
    }

    template <int width, int numFilters, bool highPass>
    [[gnu::always_inline]] inline void runPipelineFor (SlopeFilter::Section* const* sections, float* const* samples,
                                                       int numSections, int numSamples, bool* finite) noexcept
    {
        switch ((numSections + width - 1) / width)
        {
            case 1: runPipeline<width, 1, numFilters, highPass> (sections, samples, numSections, numSamples, finite); break;
            case 2: runPipeline<width, 2, numFilters, highPass> (sections, samples, numSections, numSamples, finite); break;
            case 3:
                if constexpr (width * 3 <= SlopeFilter::maxSections)
                    runPipeline<width, 3, numFilters, highPass> (sections, samples, numSections, numSamples, finite);
                break;
            case 4:
                if constexpr (width * 4 <= SlopeFilter::maxSections)
                    runPipeline<width, 4, numFilters, highPass> (sections, samples, numSections, numSamples, finite);
                break;
            default: break;
        }
    }

    // Processors without AVX2 run the filters of a group one after the other: four-float vectors
    // hold four sections, so even one filter has up to four independent vectors to overlap, and
    // one copy per filter count would only multiply the compile time.
    template <bool highPass>
    void runPipelineSse (SlopeFilter::Section* const* sections, float* const* samples, int numFilters,
                         int numSections, int numSamples, bool* finite) noexcept
    {
        for (int f = 0; f < numFilters; ++f)
            runPipelineFor<4, 1, highPass> (sections + f, samples + f, numSections, numSamples, finite + f);
    }

#if defined(__x86_64__) || defined(__i386__)
    template <int numFilters, bool highPass>
    __attribute__ ((target ("avx2") VORTANE_NO_FP_CONTRACT)) void runPipelineAvx (SlopeFilter::Section* const* sections, float* const* samples,
                                                        int numSections, int numSamples, bool* finite) noexcept
    {
        runPipelineFor<8, numFilters, highPass> (sections, samples, numSections, numSamples, finite);
    }
#endif

    template <int numFilters, bool highPass>
    void runPipelineDispatched (SlopeFilter::Section* const* sections, float* const* samples, int numSections,
                                int numSamples, bool* finite) noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        // Eight-float vectors pay off once more than four sections are active.
        if (numSections > 4 && vectorFloats() >= 8)
        {
            runPipelineAvx<numFilters, highPass> (sections, samples, numSections, numSamples, finite);
            return;
        }
#endif
        runPipelineSse<highPass> (sections, samples, numFilters, numSections, numSamples, finite);
    }
} // namespace

template <bool highPass, int numFilters>
void SlopeFilter::processBlockGroup (SlopeFilter* const* filters, float* const* samples, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    const int numSections = filters[0]->numActiveSections;

    // Short cascades gain little from the pipeline.
    if (numSections < 2)
    {
        for (int f = 0; f < numFilters; ++f)
            for (int i = 0; i < numSamples; ++i)
                samples[f][i] = filters[f]->process<highPass> (samples[f][i]);
        return;
    }

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int n = std::min (chunkLength, numSamples - start);

        // Kept so that a chunk in which a state turns non-finite can be redone exactly as the
        // per-sample code would have done it (it restarts at that sample).
        float input[numFilters][chunkLength];
        std::array<float, maxSections * 2> savedStates[numFilters];
        float savedFirstOrder[numFilters];
        bool firstOrderFinite[numFilters];
        float* x[numFilters];
        Section* sectionPointers[numFilters];

        for (int f = 0; f < numFilters; ++f)
        {
            auto& filter = *filters[f];
            x[f] = samples[f] + start;
            sectionPointers[f] = filter.sections.data();
            for (int i = 0; i < n; ++i)
                input[f][i] = x[f][i];
            for (int i = 0; i < numSections; ++i)
            {
                savedStates[f][(size_t) (2 * i)] = filter.sections[(size_t) i].s1;
                savedStates[f][(size_t) (2 * i + 1)] = filter.sections[(size_t) i].s2;
            }
            savedFirstOrder[f] = filter.firstOrderZ;

            // The first-order section and the input guard run ahead of the cascade, sample by sample.
            float z = filter.firstOrderZ;
            const float g = filter.firstOrderG;
            const bool firstOrder = filter.firstOrderOn;
            for (int i = 0; i < n; ++i)
            {
                float u = finiteOrZero (x[f][i]);
                if (firstOrder)
                {
                    const float v = u - z;
                    const float lp = z + g * v;
                    z += 2.0f * g * v;
                    u = highPass ? u - lp : lp;
                }
                x[f][i] = u;
            }
            filter.firstOrderZ = z;
            firstOrderFinite[f] = std::isfinite (z);
        }

        bool finite[numFilters];
        runPipelineDispatched<numFilters, highPass> (sectionPointers, x, numSections, n, finite);

        for (int f = 0; f < numFilters; ++f)
        {
            if (finite[f] && firstOrderFinite[f])
                continue;
            auto& filter = *filters[f];
            for (int i = 0; i < numSections; ++i)
            {
                filter.sections[(size_t) i].s1 = savedStates[f][(size_t) (2 * i)];
                filter.sections[(size_t) i].s2 = savedStates[f][(size_t) (2 * i + 1)];
            }
            filter.firstOrderZ = savedFirstOrder[f];
            for (int i = 0; i < n; ++i)
                x[f][i] = filter.process<highPass> (input[f][i]);
        }
    }
}

template <bool highPass>
void SlopeFilter::processBlock (float* samples, int numSamples) noexcept
{
    if (samples == nullptr || numSamples <= 0)
        return;
    SlopeFilter* filters[] = { this };
    float* blocks[] = { samples };
    processBlockGroup<highPass, 1> (filters, blocks, numSamples);
}

template <bool highPass>
void SlopeFilter::processBlocks (SlopeFilter* const* filters, float* const* blocks, int count, int numSamples) noexcept
{
    if (filters == nullptr || blocks == nullptr || numSamples <= 0)
        return;

    // Filters with the same number of sections run together, two at a time: sixteen AVX2 registers
    // hold two filters' pipelines, and a third would only spill them to memory.
    constexpr int maxFilters = 16;
    bool done[maxFilters] {};
    count = std::clamp (count, 0, maxFilters);
    for (int first = 0; first < count; ++first)
    {
        if (done[first] || filters[first] == nullptr || blocks[first] == nullptr)
            continue;
        done[first] = true;
        SlopeFilter* pair[2] = { filters[first], nullptr };
        float* pairBlocks[2] = { blocks[first], nullptr };
        for (int i = first + 1; i < count && pair[1] == nullptr; ++i)
            if (! done[i] && filters[i] != nullptr && blocks[i] != nullptr
                && filters[i]->numActiveSections == filters[first]->numActiveSections)
            {
                pair[1] = filters[i];
                pairBlocks[1] = blocks[i];
                done[i] = true;
            }
        if (pair[1] != nullptr)
            processBlockGroup<highPass, 2> (pair, pairBlocks, numSamples);
        else
            processBlockGroup<highPass, 1> (pair, pairBlocks, numSamples);
    }
}

template void SlopeFilter::processBlock<false> (float*, int) noexcept;
template void SlopeFilter::processBlock<true> (float*, int) noexcept;
template void SlopeFilter::processBlocks<false> (SlopeFilter* const*, float* const*, int, int) noexcept;
template void SlopeFilter::processBlocks<true> (SlopeFilter* const*, float* const*, int, int) noexcept;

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
