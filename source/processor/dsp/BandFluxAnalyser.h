#pragma once

#include <array>
#include <cstddef>

namespace vortane::dsp
{
// Splits the mono detector input into four bands (crossovers near 200 Hz, 1 kHz and 5 kHz) and
// measures how fast each band's level is rising. The weighted flux and the weighted fast/slow ratio
// lean on the upper bands, where the attacks of most percussive sounds live.
// Built and used on the audio thread only.
class BandFluxAnalyser
{
public:
    static constexpr int numBands = 4;

    explicit BandFluxAnalyser (double sampleRate);

    // One sample of the mono input; updates the weighted flux and ratio.
    void process (float x) noexcept;

    // process() over a block, writing the weighted flux and ratio after each sample.
    void processBlock (const float* x, float* weightedFluxOut, float* weightedRatioOut, int numSamples) noexcept;

    // Seeds the band followers from a measured block RMS so the analyser starts near steady state.
    void calibrate (float rmsLevel) noexcept;

    void reset() noexcept;

    float getWeightedFlux() const noexcept { return weightedFlux; }
    float getWeightedRatio() const noexcept { return weightedRatio; }

    float getBandFastLevel (int band) const noexcept { return bands[(std::size_t) band].fast; }
    float getBandSlowLevel (int band) const noexcept { return bands[(std::size_t) band].slow; }

    // Two cascaded second-order TPT state-variable low-pass sections (k = sqrt 2); the high output is
    // the input minus the low output, so low + high rebuild the input exactly.
    struct BandSplitStage
    {
        struct Section
        {
            float z1 = 0.0f, z2 = 0.0f;
        };

        void setup (double cutoffHz, double sampleRate) noexcept;
        float processLow (float in) noexcept;
        void reset() noexcept { sections = {}; }

        std::array<Section, 2> sections {};
        float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    };

private:
    using Vec4 = float __attribute__ ((vector_size (16)));
    static constexpr int pieceLength = 256;

    // The crossover over up to pieceLength samples: the absolute band signals of each sample.
    static void splitPiece (std::array<BandSplitStage, 3>& stageStates, const float* x, Vec4* levels,
                            int numSamples) noexcept;

    static int weightedSums (const Vec4* fluxBands, const Vec4* ratioBands, float* fluxOut, float* ratioOut,
                             int numSamples) noexcept;

    struct BandState
    {
        float fast = 0.0f, slow = 0.0f, previousFast = 0.0f, flux = 0.0f, ratio = 0.0f;
    };

    std::array<BandSplitStage, 3> stages {};
    std::array<BandState, numBands> bands {};
    float fastCoef = 0.0f, slowCoef = 0.0f, fluxDecay = 0.0f;
    float weightedFlux = 0.0f, weightedRatio = 0.0f;
};
} // namespace vortane::dsp
