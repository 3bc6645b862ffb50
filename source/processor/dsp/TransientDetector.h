#pragma once

#include "BandFluxAnalyser.h"
#include "DecisionEngines.h"
#include "SlopeFilter.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vortane::dsp
{
// Marks every sample as hard transient (lane 1), soft transient (lane 2) or neither (lane 3).
// A shared analysis front end (onset envelope, level statistics with an adaptive noise floor, band
// flux and the two EQ'd detection signals) feeds one of three decision engines; with a lookahead the
// marks trail the input by the reported latency so that a mark can begin before the sample at which
// the onset was confirmed. Created by the processor's preparation, then used on the audio thread only.
class TransientDetector
{
public:
    // Analysis levels of the front end, for inspection.
    struct FrontEndLevels
    {
        float onsetEnvelope, fastLevel, slowLevel, peakLevel, valleyLevel, noiseFloor, noiseEstimate;
        float threshold1, threshold2; // current, smoothed
        float onsetAttackMs, onsetReleaseMs;
    };

    // Allocates every buffer, so a lookahead of up to 20000 samples never allocates later.
    TransientDetector (double sampleRate, float threshold1Db, float threshold2Db, float lookaheadMs);

    // Audio thread. channels: the main bus after input gain (numChannels pointers, may be 0).
    // hardMarks and softMarks are resized to n = min(numSamples, their capacities) without growing,
    // and every entry 0 .. n - 1 is written; a sample is never marked in both.
    // parameterSnapshot: the block's values of all parameters, indexed by ParamIndex.
    void process (const float* const* channels, int numChannels, int numSamples, std::vector<std::uint8_t>& hardMarks,
                  std::vector<std::uint8_t>& softMarks, const float* parameterSnapshot) noexcept;

    // Audio thread (the processor reads it after each process call): by how many samples the marks
    // trail the input, the lookahead in samples (0 without lookahead).
    int getLatencySamples() const noexcept { return rings.latency; }

    // Audio thread. Applies a lookahead in milliseconds (clamped to 0 .. 100).
    void setLookahead (float lookaheadMs) noexcept;

    // Off the audio thread only (the detection fit): while set, process() also copies every sample's
    // analysis, as the decision engine receives it, to trace[i] for sample i of the block. The trace
    // must hold as many entries as the longest block. Null (the default) copies nothing.
    void setInputTrace (DetectorInputs* trace) noexcept { inputTrace = trace; }

    FrontEndLevels getLevels() const noexcept;
    int getMode() const noexcept { return mode; }
    const DecisionEngines& getEngines() const noexcept { return engines; }
    double getSampleRate() const noexcept { return fs; }

private:
    struct DetectionEq
    {
        SlopeFilter lowCut, highCut;
        bool lowCutOn = false, highCutOn = false;
        std::array<float, 8> cache { -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f };

        void update (const float* snapshot, int firstIndex, double sampleRate) noexcept;
        bool lowCutActive() const noexcept;
        bool highCutActive() const noexcept;
        // |filtered x| of both thresholds' EQs for a block: the same values as filtering sample
        // by sample.
        static void processPair (DetectionEq& a, DetectionEq& b, const float* x, float* aMagnitudeOut,
                                 float* bMagnitudeOut, int numSamples) noexcept;
    };

    // The parts of the front end that depend on the input alone (the mono mix, the band flux and
    // the detection EQs) run ahead of the per-sample decisions, a chunk at a time.
    static constexpr int chunkLength = 256;
    struct Chunk
    {
        std::array<float, chunkLength> mono {}, d1 {}, d2 {}, weightedFlux {}, weightedRatio {};
    };

    void calibrate (const float* const* channels, int numChannels, int numSamples) noexcept;
    void updateLevelStatistics (float x) noexcept;
    void retuneOnsetEnvelope() noexcept;
    void applyHold (std::vector<std::uint8_t>& hardMarks, std::vector<std::uint8_t>& softMarks, int n,
                    const float* snapshot) noexcept;
    void resetFrontEndIfNonFinite() noexcept;

    static float monoSample (const float* const* channels, int numChannels, int index) noexcept;
    static void mixStereo (const float* left, const float* right, float* mono, int numSamples) noexcept;

    double fs;

    // input and thresholds
    float previousX = 0.0f;
    float threshold1 = 1.0f, threshold2 = 1.0f;
    float blockSmoothingBase = 0.0f, blockSmoothingFactor = 0.0f;
    int lastBlockLength = -1;
    int startUpCounter = -1;
    int startUpLength = 0;

    // onset envelope
    float onsetEnvelope = 0.0f;
    float onsetAttackCoef = 0.0f, onsetReleaseCoef = 0.0f;
    int retuneCounter = 0, retunePeriod = 1;
    float cachedRiseRatio = 1.0f, cachedLevelRatio = 1.0f, cachedDecayRatio = 0.0f, cachedSustainRatio = 0.5f;
    float onsetAttackMs = 3.0f, onsetReleaseMs = 15.0f;
    float coefAttackMs = -1.0f, coefReleaseMs = -1.0f; // the times the coefficients were computed for

    // level statistics
    float fastLevel = 0.0f, slowLevel = 0.0f, peakLevel = 0.001f, valleyLevel = 0.0f, noiseFloor = 0.0f;
    float fastCoef = 0.0f, slowCoef = 0.0f;
    float peakRiseCoef = 0.0f, peakFallCoef = 0.0f, valleyRiseCoef = 0.0f, valleyFallCoef = 0.0f;
    float floorRiseCoef = 0.0f, floorFallCoef = 0.0f;
    std::vector<float> slowLevelRing;
    int slowLevelIndex = 0;
    float noiseEstimate = 0.0f;
    std::uint64_t levelSampleCounter = 0;
    int floorDropCounter = 0, floorDropLength = 0;

    // lookahead, hold, mode
    LookaheadRings rings;
    int holdCounterHard = 0, holdCounterSoft = 0;
    int mode = 0;

    BandFluxAnalyser bandFlux;
    std::array<DetectionEq, 2> detectionEq {};
    Chunk chunk;
    DecisionEngines engines;
    DetectorInputs* inputTrace = nullptr;
};
} // namespace vortane::dsp
