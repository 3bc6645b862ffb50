#pragma once

// Stand-ins for the effect units of the slots, with the interfaces the slot processor and the
// engine call. Each passes its input through unchanged, except DelayUnit, which is a plain delay
// line so that the engine's once-per-sample processing and resets stay observable. This file is
// replaced by the includes of the real units.

#include "FxMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vortane::fx
{
struct StereoSample
{
    float left = 0.0f;
    float right = 0.0f;
};

class BitcrushUnit
{
public:
    explicit BitcrushUnit (float sampleRate) {}
    // group: RATE, BITS, WANDER, dry/wet.
    void updateParameters (const float* group) noexcept {}
    StereoSample process (float inLeft, float inRight) noexcept { return { inLeft, inRight }; }
};

class OverdriveUnit
{
public:
    explicit OverdriveUnit (float sampleRate) {}
    void updateParameters (float drive, float freq, float tone, float dryWet) noexcept {}
    float processSample (float x, int channel) noexcept { return x; }
};

// group: GAIN, FOLD, ASYM, dry/wet.
inline float processWaveshaper (float x, const float* group) noexcept { return x; }

// A pure delay of DELAY_TIME ms (whole samples), all wet, no feedback.
class DelayUnit
{
public:
    DelayUnit (float sampleRate, float maxDelayMs)
        : sampleRateHz (sampleRate),
          length (std::max (2, (int) std::clamp (maxDelayMs * 0.001f * sampleRate, 0.0f, 1.0e8f))),
          lineLeft ((size_t) length, 0.0f),
          lineRight ((size_t) length, 0.0f)
    {
    }

    // group: FEEDBACK, DIFF, TIME, TIME_SYNC, WIDTH, dry/wet.
    StereoSample process (float inLeft, float inRight, const float* group, bool sync, double bpm) noexcept
    {
        const float timeMs = sync ? sync::delayTimeMs (group[3], bpm) : group[2];
        const float delaySamples = std::isfinite (timeMs) ? timeMs * 0.001f * sampleRateHz : 0.0f;
        const int d = (int) std::clamp (delaySamples, 0.0f, (float) (length - 1));
        lineLeft[(size_t) writePosition] = inLeft;
        lineRight[(size_t) writePosition] = inRight;
        int readPosition = writePosition - d;
        if (readPosition < 0)
            readPosition += length;
        writePosition = (writePosition + 1) % length;
        return { lineLeft[(size_t) readPosition], lineRight[(size_t) readPosition] };
    }

    void reset() noexcept
    {
        std::fill (lineLeft.begin(), lineLeft.end(), 0.0f);
        std::fill (lineRight.begin(), lineRight.end(), 0.0f);
    }

private:
    float sampleRateHz;
    int length;
    std::vector<float> lineLeft, lineRight;
    int writePosition = 0;
};

class FlangerUnit
{
public:
    explicit FlangerUnit (float sampleRate) {}
    // group: RATE, RATE_SYNC, FEEDBACK, AMOUNT, WIDTH, dry/wet.
    StereoSample process (float inLeft, float inRight, const float* group, bool sync, double bpm) noexcept
    {
        return { inLeft, inRight };
    }
};

class GrainUnit
{
public:
    GrainUnit (float sampleRate, float historyMs) {}
    // group: SPRAY, RATE, RATE_SYNC, PITCH, SHAPE, dry/wet. Mono in, stereo out.
    StereoSample process (float x, const float* group, bool sync, double bpm) noexcept { return { x, x }; }
    void reset() noexcept {}
};

class PitchUnit
{
public:
    // values: the slot's seven pitch cells, owned by the engine and read once per block.
    explicit PitchUnit (const float* values) {}
    void prepare (double sampleRate, int maxBlockSize, int numChannels) {}
    void process (float* const* channels, int numSamples, bool stereo, const std::uint8_t* transientMaskAny) noexcept {}
    void reset() noexcept {}
};

class ReverbUnit
{
public:
    explicit ReverbUnit (float sampleRate) {}
    // values: PREDELAY, PREDELAY_SYNC, SIZE, DECAY, FEEDBACK, WIDTH, dry/wet.
    void process (const float* inL, const float* inR, float* outL, float* outR, int numSamples, const float* values,
                  bool synced, double bpm) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float l = inL[i], r = inR[i];
            outL[i] = l;
            outR[i] = r;
        }
    }
    void reset() noexcept {}
};
} // namespace vortane::fx
