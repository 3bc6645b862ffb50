#pragma once

#include "StereoSample.h"

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace vortane::fx
{
// Granulator: records the mono input into a ring and plays overlapping windowed grains from it.
class GrainUnit
{
public:
    static constexpr int maxGrains = 512;
    static constexpr int windowSize = 1024;
    static constexpr int numWindows = 5;
    static constexpr int numValues = 6;

    // Index of each value in the group handed to process and spawnGrain.
    enum Value
    {
        sprayPercent = 0,
        rateHz,
        rateSync,
        pitchSt,
        shape,
        dryWetPercent
    };

    // prepareToPlay only (allocates).
    GrainUnit (float sampleRate, float historyMs);
    void prepare (float sampleRate, float historyMs);

    // Audio thread: one sample. group holds the six values in Value order; bpm is the host tempo.
    StereoSample process (float x, const float* group, bool sync, double bpm) noexcept;

    // Audio thread: starts at most one grain at rate r (grains per second).
    void spawnGrain (const float* group, float rate, bool sync) noexcept;

    // Audio thread.
    void resetGrains() noexcept;
    void reset() noexcept;

    // For tests: grains sounding now and the recorded history.
    int getActiveGrainCount() const noexcept;
    int getRingSize() const noexcept { return ringSize; }

private:
    struct Grain
    {
        bool active = false;
        float readPosition = 0.0f;
        float increment = 1.0f;
        float windowPhase = 0.0f;
        float windowStep = 0.0f;
        float smoothingCoef = 1.0f;
        float smoothed = 0.0f;
        float pan = 0.0f;
        float gainLeft = 0.0f, gainRight = 0.0f;
        float amplitude = 1.0f;
        int interpolation = 0;
        bool filterOn = false;
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    float uniform() noexcept;
    float readInterpolated (float position, int interpolation) const noexcept;
    float windowValue (int table, float phase) const noexcept;
    float replaceNonFinite (float value) noexcept;

    float sampleRate = 48000.0f;
    std::vector<float> ring;
    int ringSize = 1;
    int ringMask = 0;
    int writeIndex = 0;
    int filled = 0;
    std::vector<Grain> grains;
    std::vector<int> freeSlots;
    float spawnPhase = 0.0f;
    std::array<std::array<float, windowSize>, numWindows> windows {};
    int levelCounter = 0;
    float levelGain = 1.0f;
    float levelTarget = 1.0f;
    float averageGrains = 0.0f;
    float levelRiseCoef = 0.0f;
    float levelFallCoef = 0.0f;
    float feedbackState = 0.0f;
    float dcState = 0.0f;
    float dcCoef = 0.0f;
    bool nonFiniteSeen = false;
    float dryCurrent = 1.0f, wetCurrent = 0.0f;
    float dryTarget = 1.0f, wetTarget = 0.0f;
    float lastDryWet = 0.0f;
    int rampCount = 64;
    std::mt19937 random;
};
} // namespace vortane::fx
