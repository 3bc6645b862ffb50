/*
 * Turns a lane, effect slot or detection filter and an offset within it into one flat index into
 * the parameter tables and the snapshot. Repeated groups share one set of offsets, and a helper
 * adds base and stride, so the same code can serve each lane or slot in a loop. The blocks lie end
 * to end: lanes start at 32, slots at 32 + 3 * 55 = 197, flows at 197 + 3 * 52 = 353. Resizing a
 * block therefore moves everything behind it, and the bases, strides and parameter count must
 * change together. The helpers do no range check.
 */
#pragma once

// Parameter indices by name. The layout is fixed: detector 0-31, three lanes of 55, three effect
// slots of 52, two flows, nine globals. Use these constants, never bare numbers.
namespace ParamIndex
{
// Detector
inline constexpr int TD_THRESHOLD_A = 0;
inline constexpr int TD_THRESHOLD_B = 1;
inline constexpr int TD_THRESHOLD_C = 2;
inline constexpr int TD_THRESHOLD_FLOOR = 3;
inline constexpr int TD_SENSITIVITY_A = 4;
inline constexpr int TD_SENSITIVITY_B = 5;
inline constexpr int TD_HOLD_A = 6;
inline constexpr int TD_HOLD_B = 7;
// Detection filters of threshold t (0 = A, 1 = B): base + 9 * t + offset
inline constexpr int TD_FILTER_BASE_A = 8;
// Must stay TD_FILTER_BASE_A + TD_FILTER_STRIDE, because tdFilter reaches threshold 1 from base A
// and never reads this constant.
inline constexpr int TD_FILTER_BASE_B = 17;
inline constexpr int TD_FILTER_STRIDE = 9;
namespace TdFilter
{
    inline constexpr int LOW_CUT_ON = 0, HIGH_CUT_ON = 1, LOW_CUT_FREQ = 2, LOW_CUT_Q = 3, HIGH_CUT_FREQ = 4,
                         HIGH_CUT_Q = 5, LOW_CUT_SLOPE = 6, HIGH_CUT_SLOPE = 7, MONITOR = 8;
}
// The last filter index is tdFilter (1, MONITOR) = 8 + 9 + 8 = 25, just below TD_LOOKAHEAD.
inline constexpr int tdFilter (int threshold, int offset) { return TD_FILTER_BASE_A + TD_FILTER_STRIDE * threshold + offset; }
inline constexpr int TD_LOOKAHEAD = 26;
inline constexpr int TD_ADAPTIVE_ZOOM = 27;
inline constexpr int TD_AMPLITUDE_SCOPE = 28;
inline constexpr int TD_DETECTION_MODE = 29;
inline constexpr int TD_UI_ACTIVE_LANE = 30;
inline constexpr int TD_UI_EQ_MODE = 31;

// Lanes (lane 0..2)
inline constexpr int LANE_BASE = 32;
inline constexpr int LANE_STRIDE = 55;
namespace Lane
{
    // The three sends must stay consecutive and in slot order, since laneSend adds the slot number
    // to SEND_A.
    inline constexpr int MUTE = 0, SOLO = 1, GAIN = 2, SEND_A = 3, SEND_B = 4, SEND_C = 5, OUT_EQ_ENABLE = 6;
    // The bands fill the rest of the lane: 7 + 6 * 8 = 55, which is LANE_STRIDE.
    inline constexpr int EQ_BAND_BASE = 7, EQ_BAND_STRIDE = 6, NUM_EQ_BANDS = 8;
    namespace Band
    {
        // Offsets within one band, not within the lane: Band::GAIN is 3 from the band's start,
        // while Lane::GAIN is 2 from the lane's start.
        inline constexpr int ON = 0, TYPE = 1, FREQ = 2, GAIN = 3, Q = 4, SLOPE = 5;
    }
} // namespace Lane
// Both arguments count from 0. A lane of 3 would give 197, the first slot's EFFECT, so callers
// must keep to 0..2.
inline constexpr int lane (int laneIndex, int offset) { return LANE_BASE + LANE_STRIDE * laneIndex + offset; }
inline constexpr int laneSend (int laneIndex, int slot) { return lane (laneIndex, Lane::SEND_A + slot); }
inline constexpr int laneEqBand (int laneIndex, int band, int field)
{
    // The last band's last field in the last lane is 32 + 110 + 7 + 42 + 5 = 196, directly before
    // SLOT_BASE.
    return lane (laneIndex, Lane::EQ_BAND_BASE + Lane::EQ_BAND_STRIDE * band + field);
}

// Effect slots (slot 0..2 = A..C)
inline constexpr int SLOT_BASE = 197;
inline constexpr int SLOT_STRIDE = 52;
namespace Slot
{
    inline constexpr int EFFECT = 0, SYNC = 1, DRYWET = 2;
    inline constexpr int PITCH_FREQ_SHIFT = 3, PITCH_HZ_MODE = 4, PITCH_HZ_FREQ = 5, PITCH_STEREO_DETUNE = 6,
                         PITCH_STEREO_DETUNE_HZ = 7, PITCH_RANDOM_PITCH = 8, PITCH_DRYWET = 9;
    inline constexpr int WAVESHAPER_GAIN = 10, WAVESHAPER_FOLD = 11, WAVESHAPER_ASYM = 12, WAVESHAPER_DRYWET = 13;
    inline constexpr int OVERDRIVE_DRIVE = 14, OVERDRIVE_FREQ = 15, OVERDRIVE_TONE = 16, OVERDRIVE_DRYWET = 17;
    inline constexpr int BITCRUSH_RATE = 18, BITCRUSH_BITS = 19, BITCRUSH_WANDER = 20, BITCRUSH_DRYWET = 21;
    inline constexpr int DELAY_FEEDBACK = 22, DELAY_DIFF = 23, DELAY_TIME = 24, DELAY_TIME_SYNC = 25,
                         DELAY_WIDTH = 26, DELAY_DRYWET = 27;
    inline constexpr int GRAIN_SPRAY = 28, GRAIN_RATE = 29, GRAIN_RATE_SYNC = 30, GRAIN_PITCH = 31,
                         GRAIN_SHAPE = 32, GRAIN_DRYWET = 33;
    inline constexpr int REVERB_PREDELAY = 34, REVERB_PREDELAY_SYNC = 35, REVERB_SIZE = 36, REVERB_DECAY = 37,
                         REVERB_FEEDBACK = 38, REVERB_WIDTH = 39, REVERB_DRYWET = 40;
    inline constexpr int CHOP_RATE = 41, CHOP_RATE_SYNC = 42, CHOP_NUMBER_OF_REPEATS = 43, CHOP_JITTER = 44,
                         CHOP_VOLUME_DECAY = 45;
    inline constexpr int FLANGER_RATE = 46, FLANGER_RATE_SYNC = 47, FLANGER_FEEDBACK = 48, FLANGER_AMOUNT = 49,
                         FLANGER_WIDTH = 50, FLANGER_DRYWET = 51;
} // namespace Slot
// Each slot reserves the parameters of all effects, whichever one EFFECT selects. The highest
// index is 197 + 104 + 51 = 352.
inline constexpr int slot (int slotIndex, int offset) { return SLOT_BASE + SLOT_STRIDE * slotIndex + offset; }

// Flows and globals
inline constexpr int FX_FLOW_AB = 353;
inline constexpr int FX_FLOW_BC = 354;
inline constexpr int GLOBAL_INPUT_GAIN = 355;
inline constexpr int GLOBAL_OUTPUT_GAIN = 356;
inline constexpr int GLOBAL_MIX = 357;
inline constexpr int GLOBAL_BYPASS = 358;
inline constexpr int GLOBAL_PERFORMANCE_MODE = 359;
inline constexpr int GLOBAL_SC_MASTER = 360;
inline constexpr int GLOBAL_SC_RATIO = 361;
inline constexpr int GLOBAL_SC_ATTACK = 362;
// The last index, so it must equal ParameterDefinitions::NUM_PARAMS - 1.
inline constexpr int GLOBAL_SC_RELEASE = 363;
} // namespace ParamIndex

// Effect codes of a slot's EFFECT parameter.
enum class FxType : int
{
    // These codes don't follow the order of the parameter groups in Slot: Pitch is 5 here, yet its
    // group comes first, at offset 3.
    Bitcrush = 0, Delay = 1, Flanger = 2, Grain = 3, Overdrive = 4, Pitch = 5, Reverb = 6, Repeater = 7, Waveshaper = 8
};
inline constexpr int NUM_FX_TYPES = 9;

// Output EQ band codes of a band's TYPE parameter.
enum class EqBandType : int
{
    Bell = 0, Notch = 1, LowCut = 2, LowShelf = 3, HighCut = 4, HighShelf = 5
};
