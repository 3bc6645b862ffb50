/*
 * Runs the effect a slot is set to, one stereo sample at a time, by switching on the type code in
 * the configuration passed with each call. Bitcrush and overdrive hold their settings inside the
 * unit, so updateParameters has to run before process for a change to be heard. Delay, flanger,
 * grain and waveshaper instead receive their parameter group with every sample. The reverb is
 * owned and reset here but is not run by process.
 */
#include "FxSlotProcessor.h"

namespace vortane::fx
{
namespace
{
    constexpr float maxDelayMs = 2000.0f;
    constexpr float grainHistoryMs = 2000.0f;
} // namespace

// The delay and grain units get their history length here, 2000 ms each, so their memory is sized
// once for the given sample rate.
FxSlotProcessor::FxSlotProcessor (float sampleRate)
    : overdrive (std::make_unique<OverdriveUnit> (sampleRate)),
      bitcrush (std::make_unique<BitcrushUnit> (sampleRate)),
      delay (std::make_unique<DelayUnit> (sampleRate, maxDelayMs)),
      grain (std::make_unique<GrainUnit> (sampleRate, grainHistoryMs)),
      reverb (std::make_unique<ReverbUnit> (sampleRate)),
      flanger (std::make_unique<FlangerUnit> (sampleRate))
{
}

FxSlotProcessor::~FxSlotProcessor() = default;

void FxSlotProcessor::updateParameters (const FxSlotConfig& config) noexcept
{
    // Just the selected effect is updated; the other one keeps its old settings until the slot
    // switches to it and this runs again.
    if (config.is (FxType::Bitcrush))
    {
        bitcrush->updateParameters (config.group (FxGroup::BITCRUSH));
    }
    else if (config.is (FxType::Overdrive))
    {
        const float* group = config.group (FxGroup::OVERDRIVE);
        overdrive->updateParameters (group[0], group[1], group[2], group[3]);
    }
}

StereoSample FxSlotProcessor::process (float inLeft, float inRight, const FxSlotConfig& config, double bpm) noexcept
{
    switch (config.type)
    {
        case static_cast<int> (FxType::Bitcrush):
        {
            const auto [left, right] = bitcrush->process (inLeft, inRight);
            return { left, right };
        }
        case static_cast<int> (FxType::Delay):
        {
            const auto [left, right] = delay->process (inLeft, inRight, config.group (FxGroup::DELAY), config.sync, bpm);
            return { left, right };
        }
        case static_cast<int> (FxType::Flanger):
        {
            const auto [left, right] =
                flanger->process (inLeft, inRight, config.group (FxGroup::FLANGER), config.sync, bpm);
            return { left, right };
        }
        case static_cast<int> (FxType::Grain):
        {
            // The grain engine is mono: it always hears the channel average.
            const auto [left, right] =
                grain->process ((inLeft + inRight) * 0.5f, config.group (FxGroup::GRAIN), config.sync, bpm);
            return { left, right };
        }
        case static_cast<int> (FxType::Overdrive):
        {
            // The second argument is the channel index, 0 for left and 1 for right.
            const float left = overdrive->processSample (inLeft, 0);
            const float right = overdrive->processSample (inRight, 1);
            return { left, right };
        }
        case static_cast<int> (FxType::Waveshaper):
        {
            // The waveshaper has no unit here: both channels go through a free function with the
            // same settings.
            const float* group = config.group (FxGroup::WAVESHAPER);
            return { processWaveshaper (inLeft, group), processWaveshaper (inRight, group) };
        }
        default:
            return { inLeft, inRight };
    }
}

void FxSlotProcessor::reset() noexcept
{
    delay->reset();
    grain->reset();
    reverb->reset();
}
} // namespace vortane::fx
