#pragma once

#include "parameters/ParameterSnapshot.h"

#include <parameters/ParameterIndices.h>

#include <array>
#include <cstdint>

namespace vortane::fx
{
inline constexpr int NUM_FX_SLOTS = 3;

// Lane bits of an engine call: bit 0 lane 1, bit 1 lane 2, bit 2 lane 3.
inline constexpr int ALL_LANE_BITS = 7;

// The slot's effect parameters run from PITCH_FREQ_SHIFT to FLANGER_DRYWET in table order.
inline constexpr int FX_PARAMS_FIRST = ParamIndex::Slot::PITCH_FREQ_SHIFT;
inline constexpr int NUM_FX_SLOT_PARAMS = ParamIndex::Slot::FLANGER_DRYWET - FX_PARAMS_FIRST + 1;
static_assert (NUM_FX_SLOT_PARAMS == 49);

// Position of a slot parameter (a ParamIndex::Slot offset) inside FxSlotConfig::params.
inline constexpr int fxParam (int slotOffset) { return slotOffset - FX_PARAMS_FIRST; }

// Start of each effect's consecutive group inside FxSlotConfig::params.
namespace FxGroup
{
    inline constexpr int PITCH = fxParam (ParamIndex::Slot::PITCH_FREQ_SHIFT);
    inline constexpr int WAVESHAPER = fxParam (ParamIndex::Slot::WAVESHAPER_GAIN);
    inline constexpr int OVERDRIVE = fxParam (ParamIndex::Slot::OVERDRIVE_DRIVE);
    inline constexpr int BITCRUSH = fxParam (ParamIndex::Slot::BITCRUSH_RATE);
    inline constexpr int DELAY = fxParam (ParamIndex::Slot::DELAY_FEEDBACK);
    inline constexpr int GRAIN = fxParam (ParamIndex::Slot::GRAIN_SPRAY);
    inline constexpr int REVERB = fxParam (ParamIndex::Slot::REVERB_PREDELAY);
    inline constexpr int REPEATER = fxParam (ParamIndex::Slot::CHOP_RATE);
    inline constexpr int FLANGER = fxParam (ParamIndex::Slot::FLANGER_RATE);
} // namespace FxGroup

// One slot's settings for one block. Every effect mixes with the slot's shared dry/wet: the
// per-effect dry/wet entries of params already hold FX_x_DRYWET.
struct FxSlotConfig
{
    int type = -1; // FxType code; anything outside 0..8 passes audio through
    bool active = false;
    bool sync = false;
    std::array<float, NUM_FX_SLOT_PARAMS> params {};

    const float* group (int groupStart) const noexcept { return params.data() + groupStart; }
    bool is (FxType t) const noexcept { return type == static_cast<int> (t); }
};

// Audio thread. Builds the configuration of slot 0..2 for the lanes in activeLaneBits.
FxSlotConfig getFxSlotConfig (const ParameterSnapshot& snapshot, int slotIndex, int activeLaneBits) noexcept;

// Audio thread. Whether lane 1..3 sends to slot 0..2 (false for a lane or slot out of range).
bool isLaneSentToSlot (const ParameterSnapshot& snapshot, int slotIndex, int lane) noexcept;
bool isFlowABOn (const ParameterSnapshot& snapshot) noexcept;
bool isFlowBCOn (const ParameterSnapshot& snapshot) noexcept;

// Audio thread. The lane bits an engine must be given: a lane among lanesServedBits that sends to
// some slot and whose mute/solo fade (after this block's update) is still above 0. A lane that is
// fading out after a mute or solo still feeds its slots, so it stays live until its fade is 0;
// dropping it as soon as it turns inaudible would cut its effects off mid-fade.
int liveFeedingLaneBits (const ParameterSnapshot& snapshot, const std::array<float, 3>& laneFades,
                         int lanesServedBits = ALL_LANE_BITS) noexcept;

// Converts an effect-type value to its FxType code (value + 0.5 truncated); non-finite and
// out-of-range values give -1 or 9, both of which pass audio through.
int fxTypeFromValue (float value) noexcept;
} // namespace vortane::fx
