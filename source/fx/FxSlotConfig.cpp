/*
 * Turns a parameter snapshot into the settings one effect slot runs with, and answers which lanes
 * feed which slots. getFxSlotConfig works out whether a slot receives signal, then copies its
 * parameters into an FxSlotConfig. liveFeedingLaneBits looks from the lanes instead and returns a
 * mask in the bit layout getFxSlotConfig takes. Nothing is kept between calls, so a result depends
 * on the arguments alone.
 */
#include "FxSlotConfig.h"

#include <algorithm>
#include <cmath>

namespace vortane::fx
{
namespace
{
    bool isOn (float value) noexcept { return value > 0.5f; }

    bool laneSends (const ParameterSnapshot& snapshot, int laneIndex, int slotIndex) noexcept
    {
        return isOn (snapshot[(size_t) ParamIndex::laneSend (laneIndex, slotIndex)]);
    }

    bool isDirectlyFed (const ParameterSnapshot& snapshot, int slotIndex, int activeLaneBits) noexcept
    {
        for (int laneIndex = 0; laneIndex < 3; ++laneIndex)
            if ((activeLaneBits & (1 << laneIndex)) != 0 && laneSends (snapshot, laneIndex, slotIndex))
                return true;
        return false;
    }
} // namespace

int fxTypeFromValue (float value) noexcept
{
    if (! std::isfinite (value))
        return -1;
    // Adding 0.5 before truncating rounds to the nearest code: 2.6 becomes 3.1, then 3. Clamping
    // while still a float keeps the integer conversion defined for huge values.
    return (int) std::clamp (value + 0.5f, -1.0f, (float) NUM_FX_TYPES);
}

bool isLaneSentToSlot (const ParameterSnapshot& snapshot, int slotIndex, int lane) noexcept
{
    if (lane < 1 || lane > 3 || slotIndex < 0 || slotIndex >= NUM_FX_SLOTS)
        return false;
    return laneSends (snapshot, lane - 1, slotIndex);
}

bool isFlowABOn (const ParameterSnapshot& snapshot) noexcept { return isOn (snapshot[ParamIndex::FX_FLOW_AB]); }
bool isFlowBCOn (const ParameterSnapshot& snapshot) noexcept { return isOn (snapshot[ParamIndex::FX_FLOW_BC]); }

FxSlotConfig getFxSlotConfig (const ParameterSnapshot& snapshot, int slotIndex, int activeLaneBits) noexcept
{
    FxSlotConfig config;
    slotIndex = std::clamp (slotIndex, 0, NUM_FX_SLOTS - 1);

    // Activity passes down the chain, so A, B and C are worked out in that order whichever slot is
    // asked for. If a lane feeds slot 0 alone and both flow switches are on, all three are active;
    // with flow AB off, B and C are not.
    const bool activeA = isDirectlyFed (snapshot, 0, activeLaneBits);
    const bool activeB = isDirectlyFed (snapshot, 1, activeLaneBits) || (isFlowABOn (snapshot) && activeA);
    const bool activeC = isDirectlyFed (snapshot, 2, activeLaneBits) || (isFlowBCOn (snapshot) && activeB);
    config.active = slotIndex == 0 ? activeA : (slotIndex == 1 ? activeB : activeC);

    const auto at = [&] (int offset) { return snapshot[(size_t) ParamIndex::slot (slotIndex, offset)]; };
    config.type = fxTypeFromValue (at (ParamIndex::Slot::EFFECT));
    config.sync = isOn (at (ParamIndex::Slot::SYNC));

    for (int i = 0; i < NUM_FX_SLOT_PARAMS; ++i)
        config.params[(size_t) i] = at (FX_PARAMS_FIRST + i);

    using namespace ParamIndex::Slot;
    const float dryWet = at (DRYWET);
    // Must follow the copy loop, because it overwrites the per-effect dry/wet values copied there.
    for (int offset : { PITCH_DRYWET, WAVESHAPER_DRYWET, OVERDRIVE_DRYWET, BITCRUSH_DRYWET, DELAY_DRYWET,
                        GRAIN_DRYWET, REVERB_DRYWET, FLANGER_DRYWET })
        config.params[(size_t) fxParam (offset)] = dryWet;

    return config;
}

int liveFeedingLaneBits (const ParameterSnapshot& snapshot, const std::array<float, 3>& laneFades,
                         int lanesServedBits) noexcept
{
    int bits = 0;
    for (int laneIndex = 0; laneIndex < 3; ++laneIndex)
    {
        const int bit = 1 << laneIndex;
        // The negated comparison also drops a lane whose fade is NaN.
        if ((lanesServedBits & bit) == 0 || ! (laneFades[(size_t) laneIndex] > 0.0f))
            continue;
        for (int slotIndex = 0; slotIndex < NUM_FX_SLOTS; ++slotIndex)
            if (laneSends (snapshot, laneIndex, slotIndex))
            {
                bits |= bit;
                break;
            }
    }
    return bits;
}
} // namespace vortane::fx
