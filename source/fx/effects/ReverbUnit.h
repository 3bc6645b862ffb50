#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vortane::fx
{
// Power-of-two float ring, zero-filled, indexed with a mask.
struct FloatRing
{
    std::vector<float> data;
    int mask = 0;

    void allocateAtLeast (int minLength);
    int length() const noexcept { return mask + 1; }
};

// Schroeder all-pass whose delay is swung by a modulation value.
struct ModulatedAllpass
{
    FloatRing buffer;
    int writeIndex = 0;
    float gain = 0.0f;
    int baseDelay = 1;
    float depth = 0.0f;

    void prepare (int delaySamples, float allpassGain, float modulationDepth);
    void clear() noexcept;
    float process (float x, float modulation) noexcept;
};

// Two crossfaded read heads running at twice the recording speed: an octave up.
class OctaveShifter
{
public:
    void prepare (float sampleRate);
    float process (float x) noexcept;

    FloatRing buffer;
    int writeIndex = 0;
    float phase = 0.0f;
    float delay1 = 0.0f, delay2 = 0.0f;
    float maxDelay = 0.0f;
    float ratio = 2.0f;
    float phaseIncrement = 0.0f;
};

// In-place 16-point Hadamard mix (orthonormal, rows in the network's order).
void hadamard16 (float* values) noexcept;

// Stereo reverb around a 16-line feedback delay network.
class ReverbUnit
{
public:
    static constexpr int numLines = 16;
    static constexpr int numValues = 7;

    // Index of each value in the group handed to process.
    enum Value
    {
        predelayMs = 0,
        predelaySync,
        sizePercent,
        decayMs,
        feedbackPercent,
        widthPercent,
        dryWetPercent
    };

    // prepareToPlay only (allocates every ring).
    explicit ReverbUnit (float sampleRate);

    // Audio thread. Input and output may be the same buffers (and left may equal right for a
    // mono slot: the right result is then what remains). values: the seven values in Value order;
    // bpm: host tempo (120 when the host gives none).
    void process (const float* inL, const float* inR, float* outL, float* outR, int numSamples,
                  const float* values, bool synced, double bpm) noexcept;

    // Audio thread: silences the tail without clearing the large rings.
    void reset() noexcept;

private:
    struct Highpass
    {
        float a0 = 0.0f, a1 = 0.0f, b1 = 0.0f, xPrev = 0.0f, yPrev = 0.0f;
    };
    // Per-line filters, one array per field so that the 16 lines run as vectors.
    struct LineFilters
    {
        using Lane = std::array<float, numLines>;
        Lane hpA0 {}, hpA1 {}, hpB1 {}, hpXPrev {}, hpYPrev {};
        Lane shelf {}, gain {}, shelfState {}, damp {}, dampState {};
    };
    struct Wander
    {
        float current = 0.0f, target = 0.0f, timer = 0.0f;
    };

    std::uint32_t nextRandom() noexcept;
    float clampLine (int k, float v) const noexcept;
    float readLine (int k, float distance) const noexcept;
    float lineDistance (int k) const noexcept { return clampLine (k, lineNominal[(std::size_t) k]); }
    void updateLineNominal() noexcept;
    void updateCoefficients (float predelay) noexcept;
    void updateWander() noexcept;
    void processSample (float xL, float xR, float& outLeft, float& outRight) noexcept;

    float fs;

    FloatRing predelayBuffer;
    int predelayWrite = 0;

    std::array<int, 8> reflectionTaps {};

    std::array<FloatRing, numLines> lines;
    std::array<int, numLines> lineWrite {};
    std::array<int, numLines> lineBase {};
    LineFilters lineFilters;
    // lineBase x lineScale + 3k + lineOffset, refreshed whenever lineScale or lineOffset changes.
    std::array<float, numLines> lineNominal {};
    std::array<ModulatedAllpass, numLines> lineAllpasses;
    std::array<float, numLines> lineLfoPhase {};
    float lineLfoIncrement = 0.0f;

    std::array<Wander, numLines> lineWander;
    std::array<float, numLines> wanderDepth {};
    std::array<float, numLines> lineOffset {};
    float wanderSmoothing = 0.0f;

    std::array<ModulatedAllpass, 6> inputAllpasses;
    float inputLfoPhase = 0.0f;
    float inputLfoIncrement = 0.0f;
    float inputLfoRate = 1.0f;

    std::array<float, 16> injectionHistory {};
    int injectionIndex = 0;

    std::array<float, numLines> signs {};
    std::uint32_t lcgState = 0xC0FFEEu;
    int signIntervalMin = 0, signIntervalMax = 0;
    int signCountdown = 0;

    std::array<ModulatedAllpass, 4> outputAllpasses;
    std::array<float, 2> toneState {};
    float toneCoefficient = 0.0f;
    std::array<Highpass, 2> dcBlocker;
    std::array<OctaveShifter, 2> shifters;
    float shimmerAmount = 0.0f;

    float smoothedDecay = 0.5f, smoothedSize = 1.0f, smoothedPredelay = 0.0f, smoothedWet = 1.0f,
          smoothedFeedback = 0.55f, smoothedWidth = 0.5f;
    std::uint32_t sampleCounter = 0;

    float lineScale = 1.0f, reflectionScale = 0.5f, diffusionDepth = 1.0f, wanderScale = 1.0f, makeupGain = 24.0f,
          reflectionMix = 0.3f, lastSize = -1.0f, lastDecay = -1.0f, lastPredelay = -1.0f;

    int warmLength = 0;
    int samplesWritten = 0;
    bool warm = true;
    bool clearing = false;
    std::array<int, 2> clearPosition {};

    // Targets of the current block.
    float targetWet = 0.0f, targetSize = 0.0f, targetDecay = 0.0f, targetFeedback = 0.0f, targetWidth = 0.0f,
          targetPredelay = 0.0f;
};
} // namespace vortane::fx
