#pragma once

#include "FxSlotConfig.h"
#include "FxSlotProcessor.h"
#include "EffectUnits.h"
#include "effects/RepeaterUnit.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vortane::fx
{
// A pair of channel pointers; in a mono engine right may equal left (it is not read).
struct FxInput
{
    const float* left = nullptr;
    const float* right = nullptr;
};

struct FxOutput
{
    float* left = nullptr;
    float* right = nullptr;
};

// Runs the three effect slots of one audio path: decides per block which slots are active, chains
// A into B and B into C when the flows are on, runs the block effects (pitch, reverb, repeater)
// over the block and the per-sample effects sample by sample, and blends parallel slots by their
// activity so that two sounding slots are averaged rather than summed.
class FxEngine
{
public:
    // Not the audio thread: builds and allocates everything (see prepare). numChannels is the
    // main output's channel count; 1 runs mono, 2 or more runs the first two channels.
    FxEngine (float sampleRate, int maxBlockSize, int numChannels);
    ~FxEngine();

    FxEngine (const FxEngine&) = delete;
    FxEngine& operator= (const FxEngine&) = delete;

    // Not the audio thread, never while process runs: rebuilds every unit and buffer for the new
    // rate and block size. This is the only place the engine allocates.
    void prepare (float sampleRate, int maxBlockSize);

    // Audio thread. Writes numSamples samples of output from the three slot inputs (each the sum
    // of the lanes sending to that slot). A block longer than the prepared maximum is processed in
    // consecutive pieces of at most that size. bpm is the host tempo (made safe here before any
    // effect sees it). transientMaskAny holds maskLength per-sample marks (hard or soft transient);
    // samples beyond it count as unmarked, and it may be null. activeLaneBits: bit 0 lane 1,
    // bit 1 lane 2, bit 2 lane 3 for every served lane that feeds a slot and is still live (see
    // liveFeedingLaneBits). Allocates nothing, takes no lock.
    void process (FxInput inputA, FxInput inputB, FxInput inputC, FxOutput output, int numSamples,
                  const ParameterSnapshot& snapshot, double bpm, const std::uint8_t* transientMaskAny,
                  int maskLength, int activeLaneBits) noexcept;

    // Audio thread. Clears the state of every slot, repeater and pitch unit.
    void reset() noexcept;

    // Audio thread (or while the engine is idle); for inspection.
    int getMaxBlockSize() const noexcept { return maxBlockSize; }
    int getNumChannels() const noexcept { return numChannels; }
    FxSlotProcessor& getSlot (int slotIndex) noexcept { return *slots[(size_t) slotIndex]; }
    RepeaterUnit& getRepeater (int slotIndex) noexcept { return *repeaters[(size_t) slotIndex]; }

private:
    struct BlockBuffer
    {
        std::vector<float> channels[2];
        int numChannels = 1;

        void allocate (int channelCount, int length);
        float* left() noexcept { return channels[0].data(); }
        float* right() noexcept { return numChannels >= 2 ? channels[1].data() : channels[0].data(); }
    };

    using Slots = std::array<FxSlotConfig, NUM_FX_SLOTS>;

    void processChunk (const std::array<FxInput, NUM_FX_SLOTS>& inputs, FxOutput output, int n,
                       const ParameterSnapshot& snapshot, double bpm, const std::uint8_t* mask,
                       int activeLaneBits) noexcept;
    void resetUnfedSlots (int oldLaneBits, int newLaneBits, const ParameterSnapshot& snapshot) noexcept;
    void runBlockEffect (int slotIndex, const FxSlotConfig& config, BlockBuffer& buffer, int n, double bpm,
                         const std::uint8_t* mask) noexcept;
    BlockBuffer& blockBufferFor (int slotIndex, int type) noexcept;
    BlockBuffer* upstreamOutput (int upstreamSlot, const std::array<FxInput, NUM_FX_SLOTS>& inputs, int n,
                                 double bpm) noexcept;
    void renderSlotBlock (int slotIndex, BlockBuffer& inputAndOutput, int n, double bpm) noexcept;
    StereoSample blendByActivity (int firstWeight, StereoSample p1, StereoSample p2) noexcept;

    int lastActiveLaneBits = ALL_LANE_BITS;
    float sampleRate = 0.0f;
    int numChannels = 1;
    int maxBlockSize = 0;
    std::array<std::unique_ptr<FxSlotProcessor>, NUM_FX_SLOTS> slots;
    std::array<float, 4> blendWeights {};
    std::array<std::unique_ptr<RepeaterUnit>, NUM_FX_SLOTS> repeaters;
    std::array<std::array<float, 7>, NUM_FX_SLOTS> pitchParams {};
    std::array<std::unique_ptr<PitchUnit>, NUM_FX_SLOTS> pitchUnits;
    std::array<BlockBuffer, NUM_FX_SLOTS> pitchBuffers, repeaterBuffers, reverbBuffers;
    std::array<bool, NUM_FX_SLOTS> wasPitch {};
    std::vector<std::uint8_t> maskBuffer; // marks of a piece that the caller's mask does not cover

    // Per-block working state, sized once.
    Slots configs {};
    // Per slot, the buffer holding its output for the whole block (a block effect's, or a
    // per-sample slot rendered ahead for a downstream block effect); null = process per sample.
    std::array<BlockBuffer*, NUM_FX_SLOTS> slotOutputBuffer {};
    bool flowABOn = false, flowBCOn = false;
};
} // namespace vortane::fx
