#pragma once

#include "FxSlotConfig.h"
#include "EffectUnits.h"

#include <memory>

namespace vortane::fx
{
// The per-slot state of the per-sample effects and of the slot's reverb. Every unit is built in
// the constructor, so switching the slot's effect never constructs anything on the audio thread;
// units of effects the slot is not running keep their state for when it switches back.
class FxSlotProcessor
{
public:
    // Any thread but the audio thread (called while preparing): builds and allocates all six units.
    explicit FxSlotProcessor (float sampleRate);
    ~FxSlotProcessor();

    FxSlotProcessor (const FxSlotProcessor&) = delete;
    FxSlotProcessor& operator= (const FxSlotProcessor&) = delete;

    // Audio thread, once per block for an active slot, before any sample of the block.
    void updateParameters (const FxSlotConfig& config) noexcept;

    // Audio thread. One sample of the slot's per-sample effect; block effects (pitch, reverb,
    // repeater) and unknown types return the inputs unchanged.
    StereoSample process (float inLeft, float inRight, const FxSlotConfig& config, double bpm) noexcept;

    // Audio thread. Clears the delay, grain and reverb; bitcrush, overdrive and flanger keep theirs.
    void reset() noexcept;

    // Audio thread. The slot's reverb, which the engine runs over whole blocks.
    ReverbUnit& getReverb() noexcept { return *reverb; }

private:
    std::unique_ptr<OverdriveUnit> overdrive;
    std::unique_ptr<BitcrushUnit> bitcrush;
    std::unique_ptr<DelayUnit> delay;
    std::unique_ptr<GrainUnit> grain;
    std::unique_ptr<ReverbUnit> reverb;
    std::unique_ptr<FlangerUnit> flanger;
};
} // namespace vortane::fx
