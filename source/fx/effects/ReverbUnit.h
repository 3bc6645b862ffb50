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
    // The crossfade weights of the current phase. Two shifters prepared and run together share
    // their phase, so a stereo pair computes the weights once and passes them to processWith.
    struct Weights
    {
        float g1 = 0.0f, g2 = 0.0f;
    };

    void prepare (float sampleRate);
    float process (float x) noexcept { return processWith (x, weights()); }
    Weights weights() const noexcept;
    float processWith (float x, const Weights& w) noexcept;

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

    // The unit keeps pointers into its own rings.
    ReverbUnit (const ReverbUnit&) = delete;
    ReverbUnit& operator= (const ReverbUnit&) = delete;

    // Audio thread. Input and output may be the same buffers (and left may equal right for a
    // mono slot: the right result is then what remains). values: the seven values in Value order;
    // bpm: host tempo (120 when the host gives none).
    void process (const float* inL, const float* inR, float* outL, float* outR, int numSamples,
                  const float* values, bool synced, double bpm) noexcept;

    // Audio thread: silences the tail without clearing the large rings.
    void reset() noexcept;

    // Whether this processor runs the wide path (runs of 16 samples on AVX-512 vectors, the delay
    // reads gathered), which gives the same output as the plain path bit for bit. A unit takes the
    // wide path wherever it is available.
    static bool wideAvailable() noexcept;
    // For tests: on false the unit takes the plain path even where the wide one is available.
    void setWidePath (bool on) noexcept { useWide = on && wideAvailable(); }

private:
    using Lane = std::array<float, numLines>;

    struct Highpass
    {
        float a0 = 0.0f, a1 = 0.0f, b1 = 0.0f, xPrev = 0.0f, yPrev = 0.0f;
    };
    // Per-line filters, one array per field so that the 16 lines run as vectors.
    struct LineFilters
    {
        Lane hpA0 {}, hpA1 {}, hpB1 {}, hpXPrev {}, hpYPrev {};
        Lane shelf {}, gain {}, shelfState {}, damp {}, dampState {};
        Lane shelfRest {}, dampRest {}; // 1 - shelf and 1 - damp, kept with them
    };
    // The 16 line all-passes as one bank: every ring has the length of the longest (so one write
    // index serves all), stored position-major so that one sample's 16 writes are contiguous.
    // A read never reaches further back than baseDelay + 4 samples, within every ring, so the
    // shared length changes no value read.
    struct LineAllpassBank
    {
        std::vector<float> ring;
        float* rows = nullptr; // row 0; row -1 mirrors the last row, as for the lines
        int mask = 0;
        int writeIndex = 0;
        Lane baseDelay {}, maxDelay {}; // D and D + 3, as floats

        void prepare (const int* delaySamples);
        void clear() noexcept;
    };

    // The six input and four output diffusers as one bank (rings of one length, one write index). Their delays do not depend on the signal, so all ten reads
    // happen at the start of a sample and only the all-pass arithmetic stays in the chains.
    struct DiffuserBank
    {
        static constexpr int lanes = 12; // 6 input, 4 output, 2 unused
        // Lane-major: diffuser i's ring starts at lane (i); the value just before it mirrors its
        // last one, so that the older neighbour of a read is always the value before it.
        std::vector<float> ring;
        int stride = 0; // ring length + 1
        int mask = 0;
        int writeIndex = 0;
        std::array<float, lanes> baseDelay {}, maxDelay {}, depth {}, modulation {}, gain {};
        std::array<float, lanes> delayed {}; // this sample's reads

        void prepare();
        void clear() noexcept;
        // Reads every diffuser at the delay set by the modulator value mu.
        void read (float mu) noexcept;
        // The all-pass step of diffuser i with this sample's read.
        float step (int i, float x) noexcept;
        void advance() noexcept { writeIndex = (writeIndex + 1) & mask; }
        float* lane (int i) noexcept { return ring.data() + 1 + i * stride; }
        // Writes a run of values of diffuser i from writeIndex on (writeIndex itself stays).
        void writeRun (int i, const float* values, int count) noexcept;
    };

    std::uint32_t nextRandom() noexcept;
    float clampLine (int k, float v) const noexcept;
    float readLine (int k, float distance) const noexcept;
    // readLine once warm: no read can reach before the first write.
    float readWarmLine (int k, float distance) const noexcept;
    float lineDistance (int k) const noexcept { return clampLine (k, lineNominal[(std::size_t) k]); }
    // Refreshes lineNominal and what follows from it (the output tap distances).
    void updateLineNominal() noexcept;
    // Refreshes the reflection read distances after reflectionScale changed.
    void updateReflectionDistances() noexcept;
    void updateCoefficients (float predelay) noexcept;
    // The per-line decay shelf, gain and damping of updateCoefficients.
    void updateLineFilters (float decay, float feedback) noexcept;
    void updateWander() noexcept;
    void processSample (float xL, float xR, float& outLeft, float& outRight) noexcept;
    // One sample of the control smoothers.
    void stepSmoothers() noexcept
    {
        smoothedPredelay += (targetPredelay - smoothedPredelay) * 0.05f;
        smoothedSize += (targetSize - smoothedSize) * 0.002f;
        smoothedDecay += (targetDecay - smoothedDecay) * 0.01f;
        smoothedWet += (targetWet - smoothedWet) * 0.005f;
        smoothedWidth += (targetWidth - smoothedWidth) * 0.005f;
        smoothedFeedback += (targetFeedback - smoothedFeedback) * 0.01f;
    }
    // One sample of the 16 lines, from the injection e to the two line sums (taps included); false
    // when a sum is not finite. decay: this sample's smoothed decay.
    bool networkStep (float e, float decay, bool wanderDue, float& leftOut, float& rightOut) noexcept;
    // Width, output diffusion, tone, DC blocker, shimmer and mix of one sample.
    void finishSample (float left, float right, float width, float xL, float xR, float& outLeft, float& outRight) noexcept;

    // Up to subBlock samples whose counters hold no multiple of 16 after the first, so that the
    // coefficient and wander updates can only fall on the first. The stages run one after the
    // other over the whole run (each value is computed with the same operations in the same
    // order as in processSample); only the line network steps sample by sample. Returns the
    // number of samples done: fewer than count when the network overflowed and restarted.
    static constexpr int subBlock = 16;
    int processSubBlock (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept;
    // processSubBlock on the wide path (ReverbWide.cpp): only where wideAvailable().
    int processSubBlockWide (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept;
    // The bodies of processSubBlock and networkStep, over how the scattered delay reads are made
    // (ReverbBlock.h).
    template <class Reads>
    int processSubBlockWith (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept;
    template <class Reads>
    bool networkStepWith (float e, float decay, bool wanderDue, float& leftOut, float& rightOut) noexcept;
    // Whether processSubBlock may run: warm, and no diffuser reads back less than subBlock samples
    // (the modulation swings them by far less than that for sizes within the controls' range).
    bool subBlockSafe() const noexcept;

    float fs;
    bool useWide = false;

    FloatRing predelayBuffer;
    int predelayWrite = 0;

    std::array<int, 8> reflectionTaps {};
    std::array<int, 8> reflectionDistance {}; // taps scaled by reflectionScale, clamped to the ring

    // The 16 lines as one ring of rows, one row of 16 values per sample, every line with the length
    // of the longest (a power of two): one sample's writes are one contiguous row. A line never
    // reads further back than its own power-of-two length - 4 (lineLimit), so the longer ring
    // changes no value read. Row -1 mirrors the last row, so that the older neighbour of a read
    // is always 16 values before it, without a second wrap.
    std::vector<float> lineStorage;
    float* lineRows = nullptr; // row 0
    int lineWrite = 0;
    int lineRowMask = 0;
    Lane lineLimit {}; // own ring length - 4: the longest read distance
    std::array<int, numLines> lineBase {};
    LineFilters lineFilters;
    // What the line filter coefficients were last computed from (stale: the line distances moved).
    bool lineFiltersStale = true;
    float lineFiltersDecay = 0.0f, lineFiltersFeedback = 0.0f;
    // lineBase x lineScale + 3k + lineOffset, refreshed whenever lineScale or lineOffset changes.
    Lane lineNominal {};
    // The six output taps' read distances (lines 2, 7, 12, 4, 9, 14), following lineNominal.
    std::array<float, 6> tapDistance {};
    std::array<int, 6> tapWhole {};        // int (tapDistance)
    std::array<float, 6> tapFraction {};   // tapDistance - tapWhole
    LineAllpassBank lineAllpasses;
    Lane lineLfoPhase {};
    float lineLfoIncrement = 0.0f;

    // Per line wander: smoothed value, random target and time left until the next target.
    Lane wanderCurrent {}, wanderTarget {}, wanderTimer {};
    std::array<float, numLines> wanderDepth {};
    std::array<float, numLines> lineOffset {};
    float wanderSmoothing = 0.0f;

    DiffuserBank diffusers; // input diffusers 0..5, output diffusers 6..9
    float inputLfoPhase = 0.0f;
    float inputLfoIncrement = 0.0f;
    float inputLfoRate = 1.0f;

    std::array<float, 16> injectionHistory {};
    int injectionIndex = 0;

    std::array<float, numLines> signs {};
    std::uint32_t lcgState = 0xC0FFEEu;
    int signIntervalMin = 0, signIntervalMax = 0;
    int signCountdown = 0;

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
