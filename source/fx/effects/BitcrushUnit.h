#pragma once

#include "StereoSample.h"

#include <cstdint>

namespace vortane::fx
{
// Sample-and-hold rate reduction plus bit-depth quantisation, with a slow random drift ("wander")
// of the reduced rate. One per slot; never reset, so a slot that comes back to it resumes.
// All methods: audio thread only.
class BitcrushUnit
{
public:
    // Offsets inside the bitcrush parameter group (RATE, BITS, WANDER, slot dry/wet).
    enum GroupOffset
    {
        rateOffset = 0,
        bitsOffset = 1,
        wanderOffset = 2,
        dryWetOffset = 3,
        groupSize = 4
    };

    explicit BitcrushUnit (float sampleRateHz);

    // Once per block, with the group's four values: rate in Hz, bits, wander in %, dry/wet in %.
    void updateParameters (const float* group) noexcept;

    StereoSample process (float inLeft, float inRight) noexcept;

    // One step of the rate drift.
    void stepWander() noexcept;

    static float quantizeToBits (float x, int bits) noexcept;

private:
    float sampleRate;
    float rateHz = 40000.0f;
    int bits = 16;
    float wander = 0.0f;
    float mix = 1.0f;
    float heldLeft = 0.0f, heldRight = 0.0f;
    int holdCounterLeft = 0, holdCounterRight = 0;
    float wanderValue = 0.0f;
    float wanderTarget = 0.0f;
    std::uint32_t randomState = 0x12345678u;
};
} // namespace vortane::fx
