/*
 * Turns three slot inputs into one output by routing them through up to three effect slots. Each
 * call is cut into pieces that fit the preallocated buffers, and every piece refreshes the slot
 * configurations before any audio runs. Block effects that depend on their own input alone go
 * first, then those fed by a neighbour, and a final per-sample loop reads these finished buffers
 * or runs the remaining slots. The table slotOutputBuffer ties the stages together: a non-null
 * entry means that slot has already run for this piece and must not run again, because its unit
 * carries state from sample to sample.
 */
#include "FxEngine.h"

#include "FxMath.h"

#include "dsp_common/DspHelpers.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace vortane::fx
{
namespace
{
    // The consecutive numbering matters: processChunk finds the slot feeding B or C as s - 1.
    constexpr int slotA = 0, slotB = 1, slotC = 2;
    // Applied once per sample, so a fading weight halves in about 99 samples (0.993^99 is roughly
    // 0.5) whatever the sample rate.
    constexpr float blendWeightDecay = 0.993f;
    // Linear amplitude, equal to -120 dB relative to 1.0.
    constexpr float activityThreshold = 1.0e-6f;

    // These types need a whole buffer at a time, so they cannot be called from the per-sample
    // loop. A type added here also needs a branch in runBlockEffect, a buffer in blockBufferFor
    // and a place in the kind list of processChunk.
    bool isBlockEffect (const FxSlotConfig& config) noexcept
    {
        return config.active && (config.is (FxType::Pitch) || config.is (FxType::Reverb) || config.is (FxType::Repeater));
    }

    // Non-finite input becomes silence before any unit or sum can carry it on.
    StereoSample readInput (const FxInput& input, int i) noexcept
    {
        return { dsp::finiteOrZero (input.left[i]), dsp::finiteOrZero (input.right[i]) };
    }

    StereoSample add (StereoSample x, StereoSample y) noexcept { return { x.left + y.left, x.right + y.right }; }
} // namespace

// A mono buffer leaves its second vector empty, and right() then returns channel 0. Code that
// writes both sides therefore writes the same cell twice in mono.
void FxEngine::BlockBuffer::allocate (int channelCount, int length)
{
    numChannels = channelCount;
    for (int c = 0; c < 2; ++c)
        channels[c].assign (c < channelCount ? (size_t) length : 0u, 0.0f);
}

FxEngine::FxEngine (float sampleRateHz, int maxBlock, int channelCount) : numChannels (std::max (1, channelCount))
{
    prepare (sampleRateHz, maxBlock);
}

FxEngine::~FxEngine() = default;

void FxEngine::prepare (float sampleRateHz, int maxBlock)
{
    // Starting from all lanes means a first block with fewer lanes counts as a drop-out, which
    // merely resets units that are still fresh.
    lastActiveLaneBits = ALL_LANE_BITS;
    sampleRate = sampleRateHz;
    // At least 1, because process advances its offset by this amount and would loop forever on 0.
    maxBlockSize = std::max (1, maxBlock);
    for (auto& cells : pitchParams)
    {
        cells.fill (0.0f);
        // Cell 6 is the one starting value that is not zero. All seven cells are overwritten from
        // the slot configuration before each pitch run.
        cells[6] = 50.0f;
    }

    const int channels = std::min (numChannels, 2);
    for (auto& slot : slots)
        slot = std::make_unique<FxSlotProcessor> (sampleRate);
    blendWeights.fill (0.0f);
    for (auto& repeater : repeaters)
        repeater = std::make_unique<RepeaterUnit> (sampleRate, channels);
    // Each pitch unit is handed the address of its own row in pitchParams, so that array has to
    // outlive the unit and stay where it is. Being a member of a non-copyable engine gives it that
    // fixed place.
    for (size_t s = 0; s < pitchUnits.size(); ++s)
    {
        pitchUnits[s] = std::make_unique<PitchUnit> (pitchParams[s].data());
        pitchUnits[s]->prepare ((double) sampleRate, maxBlockSize, channels);
    }
    for (auto* kind : { &pitchBuffers, &repeaterBuffers, &reverbBuffers })
        for (auto& buffer : *kind)
            buffer.allocate (channels, maxBlockSize);
    // With no slot marked as pitch, the first piece that runs a pitch effect resets its unit.
    wasPitch.fill (false);
    maskBuffer.assign ((size_t) maxBlockSize, 0);
}

void FxEngine::reset() noexcept
{
    for (auto& slot : slots)
        slot->reset();
    for (auto& repeater : repeaters)
        repeater->reset();
    for (auto& pitch : pitchUnits)
        pitch->reset();
}

// Resets slots whose senders have all gone, so an old tail does not return when a lane comes back.
// With old bits 111 and new bits 101, lane 2 has dropped: a slot fed by lane 2 alone is reset,
// while one fed by lanes 2 and 3 keeps running.
void FxEngine::resetUnfedSlots (int oldLaneBits, int newLaneBits, const ParameterSnapshot& snapshot) noexcept
{
    // Only a lane that drops out can leave a slot without input.
    if ((oldLaneBits & ~newLaneBits) == 0)
        return;

    for (int s = 0; s < NUM_FX_SLOTS; ++s)
    {
        bool anySend = false, stillFed = false;
        for (int lane = 1; lane <= 3; ++lane)
        {
            if (! isLaneSentToSlot (snapshot, s, lane))
                continue;
            anySend = true;
            // Lanes count from 1 but bits from 0, so lane 3 tests 1 << 2, which is 4.
            stillFed = stillFed || (newLaneBits & (1 << (lane - 1))) != 0;
        }
        // A slot that no lane sends to is left alone, as it lost nothing in this change.
        if (! anySend || stillFed)
            continue;
        slots[(size_t) s]->reset();
        repeaters[(size_t) s]->reset();
    }
}

void FxEngine::process (FxInput inputA, FxInput inputB, FxInput inputC, FxOutput output, int numSamples,
                        const ParameterSnapshot& snapshot, double bpm, const std::uint8_t* transientMaskAny,
                        int maskLength, int activeLaneBits) noexcept
{
    if (numSamples < 1)
        return;

    // The engine flushes denormals itself, so no caller can leave a decaying tail or a grain's
    // window edge crawling through subnormal arithmetic.
    juce::ScopedNoDenormals noDenormals;

    const double safeBpm = safeTempoBpm (bpm);
    const bool stereo = numChannels >= 2;
    std::array<FxInput, NUM_FX_SLOTS> inputs { inputA, inputB, inputC };
    // Aliasing right to left lets all later code read two channels without checking for null. In
    // mono it also keeps both sides equal, which makes the double writes into a one-channel buffer
    // harmless.
    for (auto& input : inputs)
        if (! stereo || input.right == nullptr)
            input.right = input.left;
    // From here on a null right output is the one sign that nothing may be written there, in mono
    // as well as for a caller that passes no right channel.
    if (! stereo || output.right == nullptr)
        output.right = nullptr;

    // A null mask gets length 0, so the full-cover test below fails and the pointer is never read.
    maskLength = transientMaskAny != nullptr ? std::max (0, maskLength) : 0;

    // A host may hand over more than it announced: work through the block in pieces the buffers
    // can hold rather than leaving a silent tail.
    for (int offset = 0; offset < numSamples; offset += maxBlockSize)
    {
        // With a maximum of 480, a call of 1000 samples runs as 480, 480 and 40.
        const int n = std::min (maxBlockSize, numSamples - offset);

        std::array<FxInput, NUM_FX_SLOTS> piece;
        for (size_t s = 0; s < piece.size(); ++s)
            piece[s] = { inputs[s].left + offset, inputs[s].right + offset };
        const FxOutput pieceOutput { output.left + offset, output.right != nullptr ? output.right + offset : nullptr };

        const std::uint8_t* mask = maskBuffer.data();
        if (offset + n <= maskLength)
        {
            mask = transientMaskAny + offset;
        }
        else
        {
            // If the mask has 500 marks, the piece at offset 480 with n = 480 copies 20 of them
            // and zeroes the other 460. Past the end of the mask the difference is negative and
            // clamps to 0.
            const int covered = std::clamp (maskLength - offset, 0, n);
            for (int i = 0; i < n; ++i)
                maskBuffer[(size_t) i] = i < covered ? transientMaskAny[offset + i] : std::uint8_t { 0 };
        }

        processChunk (piece, pieceOutput, n, snapshot, safeBpm, mask, activeLaneBits);
    }
}

// Any type other than pitch or reverb lands on the repeater buffer, so callers should pass a block
// effect's type.
FxEngine::BlockBuffer& FxEngine::blockBufferFor (int slotIndex, int type) noexcept
{
    if (type == static_cast<int> (FxType::Pitch))
        return pitchBuffers[(size_t) slotIndex];
    if (type == static_cast<int> (FxType::Reverb))
        return reverbBuffers[(size_t) slotIndex];
    return repeaterBuffers[(size_t) slotIndex];
}

// Processes the buffer in place: the caller fills it with the slot's complete input and finds the
// output in the same memory.
void FxEngine::runBlockEffect (int slotIndex, const FxSlotConfig& config, BlockBuffer& buffer, int n, double bpm,
                               const std::uint8_t* mask) noexcept
{
    const bool stereo = numChannels >= 2;
    float* channels[2] = { buffer.left(), buffer.right() };

    if (config.is (FxType::Pitch))
    {
        // The pitch unit takes its settings through the pointer it received in prepare, not as an
        // argument, so the copy has to come before process.
        std::copy_n (config.group (FxGroup::PITCH), pitchParams[(size_t) slotIndex].size(),
                     pitchParams[(size_t) slotIndex].begin());
        pitchUnits[(size_t) slotIndex]->process (channels, n, stereo, mask);
    }
    else if (config.is (FxType::Reverb))
    {
        slots[(size_t) slotIndex]->getReverb().process (channels[0], channels[1], channels[0], channels[1], n,
                                                        config.group (FxGroup::REVERB), config.sync, bpm);
    }
    else if (config.is (FxType::Repeater))
    {
        repeaters[(size_t) slotIndex]->process (channels, n, config.group (FxGroup::REPEATER), config.sync, bpm, mask);
    }
}

// Runs a per-sample slot over a whole buffer in place and registers the result, so the final loop
// reads it instead of advancing the slot's state a second time.
void FxEngine::renderSlotBlock (int slotIndex, BlockBuffer& buffer, int n, double bpm) noexcept
{
    const bool stereo = numChannels >= 2;
    auto& slot = *slots[(size_t) slotIndex];
    const auto& config = configs[(size_t) slotIndex];
    float* left = buffer.left();
    float* right = buffer.right();
    for (int i = 0; i < n; ++i)
    {
        const auto y = slot.process (left[i], right[i], config, bpm);
        left[i] = y.left;
        // In mono right is the same pointer as left, and this write would replace the left result
        // just stored.
        if (stereo)
            right[i] = y.right;
    }
    slotOutputBuffer[(size_t) slotIndex] = &buffer;
}

// The whole-block output of the slot upstream of a downstream block effect; renders a per-sample
// upstream slot once so that the per-sample loop can reuse it. Null means the slot is inactive
// and its raw input is what flows on.
FxEngine::BlockBuffer* FxEngine::upstreamOutput (int upstreamSlot, const std::array<FxInput, NUM_FX_SLOTS>& inputs,
                                                 int n, double bpm) noexcept
{
    const auto& config = configs[(size_t) upstreamSlot];
    if (! config.active)
        return nullptr;
    if (auto* ready = slotOutputBuffer[(size_t) upstreamSlot])
        return ready;

    // An active per-sample slot not rendered yet: form its own chained input, then render it.
    auto& buffer = repeaterBuffers[(size_t) upstreamSlot];
    // The recursion goes one level at most: C may ask for B, B may ask for A, and A is never
    // chained.
    BlockBuffer* feed = nullptr;
    const bool chained = upstreamSlot == slotB && flowABOn;
    if (chained)
        feed = upstreamOutput (slotA, inputs, n, bpm);
    const auto& own = inputs[(size_t) upstreamSlot];
    const auto& rawFeed = inputs[(size_t) slotA];
    for (int i = 0; i < n; ++i)
    {
        StereoSample x = readInput (own, i);
        if (chained)
            x = add (x, feed != nullptr ? StereoSample { feed->left()[i], feed->right()[i] } : readInput (rawFeed, i));
        buffer.left()[i] = x.left;
        buffer.right()[i] = x.right;
    }
    renderSlotBlock (upstreamSlot, buffer, n, bpm);
    return &buffer;
}

// Mixes two parallel signals using the weights at firstWeight and firstWeight + 1. A sounding
// signal takes weight 1 at once, and a quiet one fades out. Two sounding signals give (p1 + p2) /
// 2. About 100 samples after p2 stops, w2 is near 0.5 and p1 has risen to 1 / 1.5, or 0.67, on its
// way to full level, so the gain glides rather than jumps.
StereoSample FxEngine::blendByActivity (int firstWeight, StereoSample p1, StereoSample p2) noexcept
{
    const auto isActive = [] (StereoSample p) {
        return std::abs (p.left) > activityThreshold || std::abs (p.right) > activityThreshold;
    };
    float& w1 = blendWeights[(size_t) firstWeight];
    float& w2 = blendWeights[(size_t) firstWeight + 1];
    w1 = isActive (p1) ? 1.0f : dsp::flushTiny (w1 * blendWeightDecay);
    w2 = isActive (p2) ? 1.0f : dsp::flushTiny (w2 * blendWeightDecay);
    // The floor of 1 avoids dividing by zero and stops two fading weights from being scaled back
    // up: 0.3 and 0.2 stay as they are.
    const float d = std::max (w1 + w2, 1.0f);
    return { (w1 * p1.left + w2 * p2.left) / d, (w1 * p1.right + w2 * p2.right) / d };
}

void FxEngine::processChunk (const std::array<FxInput, NUM_FX_SLOTS>& inputs, FxOutput output, int n,
                             const ParameterSnapshot& snapshot, double bpm, const std::uint8_t* mask,
                             int activeLaneBits) noexcept
{
    // The bits are constant within one process call, so only its first piece can see a change
    // here.
    if (activeLaneBits != lastActiveLaneBits)
    {
        resetUnfedSlots (lastActiveLaneBits, activeLaneBits, snapshot);
        lastActiveLaneBits = activeLaneBits;
    }

    for (int s = 0; s < NUM_FX_SLOTS; ++s)
        configs[(size_t) s] = getFxSlotConfig (snapshot, s, activeLaneBits);

    const auto& a = inputs[slotA];
    const auto& b = inputs[slotB];
    const auto& c = inputs[slotC];

    // With no active slot the inputs are summed at full level, without activity blending: three
    // samples of 0.5 give 1.5.
    if (! configs[slotA].active && ! configs[slotB].active && ! configs[slotC].active)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto sum = add (add (readInput (a, i), readInput (b, i)), readInput (c, i));
            output.left[i] = sum.left;
            if (output.right != nullptr)
                output.right[i] = sum.right;
        }
        return;
    }

    for (int s = 0; s < NUM_FX_SLOTS; ++s)
        if (configs[(size_t) s].active)
            slots[(size_t) s]->updateParameters (configs[(size_t) s]);

    // Both flags must be set before any rendering, since upstreamOutput reads flowABOn to decide
    // whether B also takes in A.
    flowABOn = isFlowABOn (snapshot);
    flowBCOn = isFlowBCOn (snapshot);
    // Entry s says whether slot s - 1 feeds slot s. A is the head of the chain, so its entry is
    // fixed at false.
    const std::array<bool, NUM_FX_SLOTS> downstream { false, flowABOn, flowBCOn };

    for (int s = 0; s < NUM_FX_SLOTS; ++s)
    {
        const auto& config = configs[(size_t) s];
        const bool isPitch = config.active && config.is (FxType::Pitch);
        // A pitch unit does not run while its slot holds another effect, so its state is stale on
        // return and is cleared at the moment of the switch.
        if (isPitch && ! wasPitch[(size_t) s])
            pitchUnits[(size_t) s]->reset();
        wasPitch[(size_t) s] = isPitch;
    }

    // Entries left from the previous piece would make the final loop replay old audio, so they are
    // cleared before any slot renders.
    slotOutputBuffer.fill (nullptr);

    // Block effects fed by their own input only: pitch, then reverb, then repeater.
    for (const auto kind : { FxType::Pitch, FxType::Reverb, FxType::Repeater })
    {
        for (int s = 0; s < NUM_FX_SLOTS; ++s)
        {
            const auto& config = configs[(size_t) s];
            // A downstream slot waits for the next stage, because its input is incomplete until
            // the slot before it has been rendered.
            if (downstream[(size_t) s] || ! config.active || ! config.is (kind))
                continue;
            auto& buffer = blockBufferFor (s, config.type);
            for (int i = 0; i < n; ++i)
            {
                const auto x = readInput (inputs[(size_t) s], i);
                buffer.left()[i] = x.left;
                buffer.right()[i] = x.right;
            }
            runBlockEffect (s, config, buffer, n, bpm, mask);
            slotOutputBuffer[(size_t) s] = &buffer;
        }
    }

    // Downstream block effects hear their own input plus the upstream slot's block output, exactly
    // what a per-sample effect in their place would hear.
    for (const int s : { slotB, slotC })
    {
        const auto& config = configs[(size_t) s];
        if (! downstream[(size_t) s] || ! isBlockEffect (config))
            continue;
        const int upstream = s - 1;
        BlockBuffer* feed = upstreamOutput (upstream, inputs, n, bpm);
        auto& buffer = blockBufferFor (s, config.type);
        for (int i = 0; i < n; ++i)
        {
            const auto fromUpstream = feed != nullptr ? StereoSample { feed->left()[i], feed->right()[i] }
                                                      : readInput (inputs[(size_t) upstream], i);
            const auto x = add (readInput (inputs[(size_t) s], i), fromUpstream);
            buffer.left()[i] = x.left;
            buffer.right()[i] = x.right;
        }
        runBlockEffect (s, config, buffer, n, bpm, mask);
        slotOutputBuffer[(size_t) s] = &buffer;
    }

    // Per-sample loop. A slot with a block output is read from it; every other active slot is
    // processed here, so each unit sees each sample exactly once per block.
    const auto out = [&] (int s, StereoSample x, int i) noexcept -> StereoSample {
        if (const auto* buffer = slotOutputBuffer[(size_t) s])
            return { buffer->channels[0][(size_t) i], buffer->numChannels >= 2 ? buffer->channels[1][(size_t) i]
                                                                                 : buffer->channels[0][(size_t) i] };
        return slots[(size_t) s]->process (x.left, x.right, configs[(size_t) s], bpm);
    };
    const bool activeA = configs[slotA].active, activeB = configs[slotB].active, activeC = configs[slotC].active;
    constexpr StereoSample silence {};

    for (int i = 0; i < n; ++i)
    {
        const auto xa = readInput (a, i);
        const auto xb = readInput (b, i);
        const auto xc = readInput (c, i);
        StereoSample y;

        // B's input includes A here, so A has no separate path to the output. With both flows on
        // there is one chain and nothing to blend; otherwise C runs in parallel with the A-B
        // chain.
        if (flowABOn)
        {
            // An inactive A passes its raw input on to an active B, so the chain keeps that
            // signal.
            const auto pA = activeA ? out (slotA, xa, i) : (activeB ? xa : silence);
            const auto xB = add (xb, pA);
            const auto yB = activeB ? out (slotB, xB, i) : xB;
            if (flowBCOn)
            {
                const auto xC = add (xc, yB);
                y = activeC ? out (slotC, xC, i) : xC;
            }
            else
            {
                const auto yC = activeC ? out (slotC, xc, i) : silence;
                y = blendByActivity (0, yB, yC);
            }
        }
        else if (flowBCOn)
        {
            // A stands alone in this routing and is blended with the B-C chain, using the same
            // weight pair 0 and 1 as the other two-path case.
            const auto yA = activeA ? out (slotA, xa, i) : silence;
            const auto pB = activeB ? out (slotB, xb, i) : (activeC ? xb : silence);
            const auto xC = add (xc, pB);
            const auto yC = activeC ? out (slotC, xC, i) : xC;
            y = blendByActivity (0, yA, yC);
        }
        else
        {
            // Beside an active slot, an inactive parallel slot yields silence rather than its dry
            // input. Its weight decays to zero, leaving the others at their own level.
            const auto yA = activeA ? out (slotA, xa, i) : silence;
            const auto yB = activeB ? out (slotB, xb, i) : silence;
            const auto yC = activeC ? out (slotC, xc, i) : silence;
            // The outer blend has its own weights, 2 and 3, so it does not disturb the A-B pair.
            // With all three sounding, A and B each reach the output at a quarter and C at a half.
            y = blendByActivity (2, blendByActivity (0, yA, yB), yC);
        }

        output.left[i] = y.left;
        if (output.right != nullptr)
            output.right[i] = y.right;
    }
}
} // namespace vortane::fx
