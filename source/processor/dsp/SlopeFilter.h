#pragma once

#include "dsp_common/DspHelpers.h"

#include <array>
#include <cmath>

namespace vortane::dsp
{
// Low-cut or high-cut filter of selectable slope: a cascade of second-order TPT state-variable
// sections (12 dB/oct each) behind an optional first-order TPT section (the odd 6 dB/oct steps).
// One object filters one mono signal. A plain value type; every method runs on the audio thread
// (or on whichever single thread owns the object), none allocates.
class SlopeFilter
{
public:
    static constexpr int maxSections = 16;
    static constexpr int numSlopes = 10; // 6, 12, 18, 24, 30, 36, 48, 72, 96 dB/oct and Brickwall
    static constexpr int brickwallSlope = 9;
    static constexpr int chunkLength = 256; // samples per pass of the block path

    struct Section
    {
        float s1 = 0.0f, s2 = 0.0f; // integrator states
        float g = 0.0f;             // prewarped gain tan(pi fc / fs)
        float k = 0.0f;             // damping 1/Q
        float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    };

    // Clamps the index to 0..9 and selects the section count and the first-order section. States of
    // sections that stop being active are cleared; the others keep theirs. Call setup() afterwards.
    void setSlope (int slopeIndex) noexcept;

    // Computes the coefficients of the active sections; states are left alone so a running filter
    // changes its response without a click. Non-finite arguments or a sample rate of zero or below
    // leave the coefficients unchanged.
    void setup (float cutoffHz, float q, double sampleRate) noexcept;

    // Takes the other filter's slope and coefficients but keeps this filter's own states, so two
    // channels run identical filters with independent states.
    void copyCoefficientsFrom (const SlopeFilter& other) noexcept;

    float processLowPass (float x) noexcept { return process<false> (x); }
    float processHighPass (float x) noexcept { return process<true> (x); }

    // Filters a block in place. Bit for bit the same as calling processLowPass / processHighPass on
    // every sample in turn (including the restart after a non-finite state), only faster.
    void processBlockLowPass (float* samples, int numSamples) noexcept { processBlock<false> (samples, numSamples); }
    void processBlockHighPass (float* samples, int numSamples) noexcept { processBlock<true> (samples, numSamples); }

    // Filters count blocks, blocks[i] with filters[i] (at most 16), side by side where filters
    // have the same slope: the same values as each filter's own processBlock...(blocks[i]), only
    // faster. No two entries may share a filter or overlapping blocks.
    static void processBlocksLowPass (SlopeFilter* const* filters, float* const* blocks, int count,
                                      int numSamples) noexcept
    {
        processBlocks<false> (filters, blocks, count, numSamples);
    }
    static void processBlocksHighPass (SlopeFilter* const* filters, float* const* blocks, int count,
                                       int numSamples) noexcept
    {
        processBlocks<true> (filters, blocks, count, numSamples);
    }

    // The two channels of a stereo pair, each with its own filter: processBlocks... of the two.
    static void processBlockLowPassPair (SlopeFilter& a, float* aSamples, SlopeFilter& b, float* bSamples,
                                         int numSamples) noexcept
    {
        SlopeFilter* filters[] = { &a, &b };
        float* blocks[] = { aSamples, bSamples };
        processBlocks<false> (filters, blocks, 2, numSamples);
    }
    static void processBlockHighPassPair (SlopeFilter& a, float* aSamples, SlopeFilter& b, float* bSamples,
                                          int numSamples) noexcept
    {
        SlopeFilter* filters[] = { &a, &b };
        float* blocks[] = { aSamples, bSamples };
        processBlocks<true> (filters, blocks, 2, numSamples);
    }

    // Zeroes every section's states and the first-order state.
    void reset() noexcept;

    int getNumActiveSections() const noexcept { return numActiveSections; }
    bool isFirstOrderOn() const noexcept { return firstOrderOn; }
    const Section& getSection (int index) const noexcept { return sections[(size_t) index]; }
    float getFirstOrderCoefficient() const noexcept { return firstOrderG; }
    float getFirstOrderState() const noexcept { return firstOrderZ; }

    // Section count and first-order flag of a slope index (clamped to 0..9).
    static int sectionsForSlope (int slopeIndex) noexcept;
    static bool firstOrderForSlope (int slopeIndex) noexcept;
    static int clampSlopeIndex (int slopeIndex) noexcept;

private:
    template <bool highPass>
    float process (float x) noexcept;

    template <bool highPass>
    void processBlock (float* samples, int numSamples) noexcept;

    template <bool highPass>
    static void processBlocks (SlopeFilter* const* filters, float* const* blocks, int count, int numSamples) noexcept;

    // Filters numFilters blocks, filters[f] over samples[f], the filters having the same number of
    // active sections.
    template <bool highPass, int numFilters>
    static void processBlockGroup (SlopeFilter* const* filters, float* const* samples, int numSamples) noexcept;

    std::array<Section, maxSections> sections {};
    float firstOrderZ = 0.0f;
    float firstOrderG = 0.0f;
    bool firstOrderOn = false;
    int numActiveSections = 1;
};

template <bool highPass>
inline float SlopeFilter::process (float x) noexcept
{
    // One bad input sample is treated as silence rather than poisoning every state.
    float u = finiteOrZero (x);

    if (firstOrderOn)
    {
        const float v = u - firstOrderZ;
        const float lp = firstOrderZ + firstOrderG * v;
        firstOrderZ += 2.0f * firstOrderG * v;
        u = highPass ? u - lp : lp;
    }

    for (int i = 0; i < numActiveSections; ++i)
    {
        auto& s = sections[(size_t) i];
        const float h = u - s.s2;
        const float b = s.a1 * s.s1 + s.a2 * h;
        const float l = s.s2 + s.a2 * s.s1 + s.a3 * h;
        s.s1 = 2.0f * b - s.s1;
        s.s2 = 2.0f * l - s.s2;
        u = highPass ? u - s.k * b - l : l;
    }

    // A finite but huge input can still overflow a state; start over instead of staying broken.
    if (! std::isfinite (u) || ! std::isfinite (firstOrderZ))
    {
        reset();
        return 0.0f;
    }
    return u;
}
} // namespace vortane::dsp
