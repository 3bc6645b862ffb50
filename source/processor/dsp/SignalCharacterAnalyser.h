#pragma once

#include <cstdint>
#include <vector>

namespace vortane::dsp
{
// Estimates how percussive the input is (crest factor, onset times, decay, zero crossings) and
// condenses it into a percussiveness score in 0..1 that steers the adaptive detection mode.
// Audio thread only; the constructor allocates its ring.
class SignalCharacterAnalyser
{
public:
    explicit SignalCharacterAnalyser (double sampleRate);

    void process (float x) noexcept;

    // Back to the neutral starting estimates (crest 4, onset 8 ms, decay 0.3, score 0.6).
    void reset() noexcept;

    // Seeds the followers from a measured block RMS.
    void calibrate (float rmsLevel) noexcept;

    // A loud event forces a percussive reading for a while.
    void forcePercussive() noexcept;

    float getPercussiveness() const noexcept { return percussiveness; }
    void setPercussiveness (float value) noexcept { percussiveness = value; }
    float getCrestFactor() const noexcept { return crestFactor; }
    float getMeanOnsetTimeMs() const noexcept { return meanOnsetTimeMs; }
    float getDecayRatio() const noexcept { return decayRatio; }
    float getZeroCrossingRateHz() const noexcept { return zeroCrossingRateHz; }
    float getLongRms() const noexcept { return longRms; }
    float getPeakFollower() const noexcept { return peakFollower; }
    float getLastOnsetTimeMs() const noexcept { return lastOnsetTimeMs; }
    int getCrestHoldCounter() const noexcept { return crestHoldCounter; }
    int getRingLength() const noexcept { return ringLength; }
    int getPeriodLength() const noexcept { return periodLength; }

private:
    void updatePeriod() noexcept;

    double fs;
    int ringLength;      // n_a
    int periodLength;    // p_a
    int crestHoldLength; // 0.5 s
    int maxOnsetLength;  // 50 ms
    std::vector<float> ring;
    int ringIndex = 0;
    std::int64_t sampleCounter = 0;
    int periodPhase = 0; // sampleCounter % periodLength, without a division per sample

    float crestFactor = 4.0f;
    float meanOnsetTimeMs = 8.0f;
    float decayRatio = 0.3f;
    float zeroCrossingRateHz = 0.0f;
    float percussiveness = 0.6f;
    float peakFollower = 0.0f;
    float longRms = 0.0f;

    double periodSumOfSquares = 0.0;
    int periodCount = 0;
    int periodCrossings = 0;
    float previousX = 0.0f;

    bool inOnset = false;
    std::int64_t onsetStartSample = 0;
    float onsetStartValue = 0.0f;
    float onsetMaximum = 0.0f;
    float lastOnsetTimeMs = 8.0f;

    float envelope = 0.0f;
    float previousEnvelope = 0.0f;
    int crestHoldCounter = 0;
    float previousCrestFactor = 0.0f;
};
} // namespace vortane::dsp
