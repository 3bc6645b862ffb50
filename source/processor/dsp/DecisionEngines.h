#pragma once

#include "SignalCharacterAnalyser.h"
#include "SlidingExtremumWindow.h"

#include <cstdint>
#include <vector>

namespace vortane::dsp
{
// The analysis of one sample, as the detector's front end hands it to the decision engines. All
// levels are linear amplitudes (1.0 = full scale).
struct DetectorInputs
{
    float x = 0.0f;             // mono input
    float d1 = 0.0f, d2 = 0.0f; // detection signals through EQ set A (threshold 1) and set B (threshold 2)
    float t1 = 1.0f, t2 = 1.0f; // current thresholds
    float s1 = 0.0f, s2 = 0.0f; // onset levels T * sensitivity
    float r1 = 0.0f, r2 = 0.0f; // release levels 0.8 * s
    float onsetEnvelope = 0.0f; // E
    float fastLevel = 0.0f;     // F
    float slowLevel = 0.0f;     // S
    float peakLevel = 0.001f;   // P
    float valleyLevel = 0.0f;   // V
    float noiseFloor = 0.0f;    // N
    float weightedFlux = 0.0f;  // W_f
    float weightedRatio = 0.0f; // W_r
    bool startUp = false;       // the start-up counter was above 0 before this sample
};

struct TransientFeatures
{
    float gate = 0.0f, m1 = 0.0f, m2 = 0.0f;
    bool above1 = false, above2 = false, loud = false, rising = false, jump = false, settled = false, fluxOn = false;
    float weightedRatio = 0.0f;
};

struct MarkPair
{
    bool hard = false, soft = false;
};

// The detector's lookahead: marks decided now are read back one lookahead later. Owned by the
// detector; the look-back form of the percussive engine reads and writes it directly.
struct LookaheadRings
{
    static constexpr int reservedLength = 20000;

    void reserve();
    void resize (int newLength) noexcept; // zeroed; may allocate only beyond the reserved length
    void clearStates() noexcept;
    // Pushes the envelope of two samples back into the window and shifts the delayed envelopes.
    void shiftEnvelopes (float currentEnvelope) noexcept
    {
        window.push (envelopeTwoBack);
        envelopeTwoBack = envelopeOneBack;
        envelopeOneBack = currentEnvelope;
    }

    int length = 0;  // L
    int latency = 0; // reported latency, L
    int writePosition = 0;
    std::vector<std::uint8_t> hardStates, softStates;
    std::vector<float> samples, envelopes;
    SlidingExtremumWindow window;
    float envelopeOneBack = 0.0f, envelopeTwoBack = 0.0f;
};

// Hard and soft decision state machines: percussive (onsets of hits), sustained (events of pads and
// strings) and adaptive (chooses between them by the character of the signal). One object per
// detector, audio thread only.
class DecisionEngines
{
public:
    enum class PercussiveForm
    {
        direct,    // no lookahead, mode 0
        lookBack,  // lookahead, mode 0: reads and writes the lookahead rings
        subEngine, // inside the adaptive engine: the start-up flag does not lift the refractory period
    };

    enum class SubEngine
    {
        none = -1,
        percussive = 0,
        hybrid = 1,
        sustained = 2,
    };

    struct PercussiveLengths
    {
        int riseWindow, hold5, hold15, hold2, refractory, guard, levelWindow, postHard, releaseCount, upgradeLatch,
            firstRunLimit;
    };

    struct SustainedLengths
    {
        int minimumEvent, release, start, switching;
    };

    struct PercussiveState
    {
        bool active = false, isHard = false;
        int riseWindow = 0, guard = 0, levelWindow = 0, postHard = 0, refractory = 0;
        int hold5 = 0, hold15 = 0, hold2 = 0, belowRelease = 0;
        bool upgradeLatch = false;
        int latchCounter = 0;
        float smootherHard = 0.0f, smootherSoft = 0.0f;
        // lookahead path
        int pendingPosition = -1;
        int runCounter = 0;
        int backfillCap = 1;
        float runningMean = 0.0f;
    };

    struct SustainedState
    {
        bool inEvent = false, hard = false, previousHard = false, switching = false;
        int switchCounter = 0, minimumLengthCounter = 0, releaseCounter = 0;
        float peakRms = 0.0f;
        int riseCounter = 0;
        float previousRms = 0.0f, baseRms = 0.0f;
        int confirmationCounter = 0, startCounter = 0;
        float msA = 0.0f, msB = 0.0f, ms = 0.0f, rms = 0.0f;
        float fastDetection = 0.0f, slowDetection = 0.0f;
        float smootherHard = 0.0f, smootherSoft = 0.0f;
    };

    struct AdaptiveState
    {
        float blend = 0.0f; // 0 percussive .. 1 sustained
        int blendCounter = 0;
        int lockOutCounter = 0;
        SubEngine lastSubEngine = SubEngine::none;
    };

    explicit DecisionEngines (double sampleRate);

    // Percussive engine; the look-back form needs the rings (ignored by the other forms).
    MarkPair detectPercussive (const DetectorInputs& in, PercussiveForm form, LookaheadRings* rings) noexcept;
    // The same for a form known at compile time; defined in DecisionEnginesPercussive.h, which the
    // detector includes so that its sample loop inlines the engine.
    template <PercussiveForm form>
    MarkPair detectPercussive (const DetectorInputs& in, LookaheadRings* rings) noexcept;
    MarkPair detectSustained (const DetectorInputs& in) noexcept;
    MarkPair detectAdaptive (const DetectorInputs& in) noexcept;

    TransientFeatures measureFeatures (const DetectorInputs& in, bool riseFlag) const noexcept;
    void updateDetectionLevels (float d1, float d2) noexcept;
    bool isSustainedEventStart (const DetectorInputs& in) noexcept;
    bool lookbackPeakTest (const DetectorInputs& in, LookaheadRings& rings) noexcept;
    void resetForMode (int mode, LookaheadRings& rings) noexcept;
    void handOverSubMode (SubEngine newSubEngine, SubEngine lastSubEngine) noexcept;

    // Seeds the detection levels and the signal analyser from a measured block RMS.
    void calibrate (float rmsLevel) noexcept;

    // Called when the lookahead changes: the pending onset is lost, and switching the lookahead off
    // shortens the refractory period that was running.
    void onLookaheadChanged (bool switchedOff) noexcept;

    // What the front end's noise floor and onset envelope need to know.
    bool isPercussiveEventActive() const noexcept { return perc.active; }
    int getRefractoryCounter() const noexcept { return perc.refractory; }
    bool isSustainedEventActive() const noexcept { return sust.inEvent; }

    void setBlend (float blend) noexcept { adaptive.blend = blend; }

    // Where the blend heads for a given percussiveness score (0 percussive .. 1 sustained).
    static float blendTargetFor (float percussiveness) noexcept;

    const PercussiveState& getPercussiveState() const noexcept { return perc; }
    const SustainedState& getSustainedState() const noexcept { return sust; }
    const AdaptiveState& getAdaptiveState() const noexcept { return adaptive; }
    const SignalCharacterAnalyser& getAnalyser() const noexcept { return analyser; }
    const PercussiveLengths& getPercussiveLengths() const noexcept { return percLengths; }
    const SustainedLengths& getSustainedLengths() const noexcept { return sustLengths; }

private:
    enum class EventStyle
    {
        sustained,
        hybrid
    };

    // The same as the public forms, given the sample's F / max (S, 0.001) that the percussive
    // engine has already computed (one division per sample instead of three).
    TransientFeatures measureFeatures (const DetectorInputs& in, bool riseFlag, float riseRatio) const noexcept;
    bool lookbackPeakTest (const DetectorInputs& in, LookaheadRings& rings, float riseRatio) noexcept;

    void clearPercussiveState() noexcept;
    void clearSustainedState() noexcept;
    void backfill (LookaheadRings& rings) noexcept;
    MarkPair runEventTracker (const DetectorInputs& in, EventStyle style) noexcept;
    void startSustainedEvent (bool hard) noexcept;

    double fs;
    PercussiveLengths percLengths;
    SustainedLengths sustLengths;
    int blendPeriod, lockOutLength;

    float percussiveCoef;                        // 3 ms, rise and fall of the percussive smoothers
    float sustainedAttackCoef, sustainedReleaseCoef; // 10 ms, 50 ms
    float switchingCoef;                         // 3 ms
    float meanSquareCoef, fastDetectionCoef, slowDetectionCoef; // 30 ms, 80 ms, 800 ms

    PercussiveState perc;
    SustainedState sust;
    AdaptiveState adaptive;
    SignalCharacterAnalyser analyser;
};
} // namespace vortane::dsp
