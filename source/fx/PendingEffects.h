#pragma once

// The effect units the slots own. Grain, pitch and reverb pass their input through until their
// units land.

#include "FxMath.h"
#include "effects/BitcrushUnit.h"
#include "effects/DelayUnit.h"
#include "effects/FlangerUnit.h"
#include "effects/OverdriveUnit.h"
#include "effects/StereoSample.h"
#include "effects/Waveshaper.h"

#include <cstdint>

namespace vortane::fx
{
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
