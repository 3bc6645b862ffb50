// The lanes inside a block: each lane's gate (attack, hold, release) and fade, their routing through
// the effect slots to the outputs and the multi-output buses, the detection-EQ monitor and the output
// meters.
#include "PluginProcessor.h"
#include "parameters/ParameterIndices.h"

#include <algorithm>
#include <cmath>

using namespace ParamIndex;

namespace
{
// With one channel both halves of the pair point at channel 0, so the engine still receives two
// inputs and channel 1 is never asked for.
vortane::fx::FxInput inputPair (juce::AudioBuffer<float>& b, int n) noexcept
{
    return { b.getReadPointer (0), b.getReadPointer (n >= 2 ? 1 : 0) };
}

// The same mono rule on the write side. Both pointers then name the same memory, so left and right
// are not independent there.
vortane::fx::FxOutput outputPair (juce::AudioBuffer<float>& b, int n) noexcept
{
    return { b.getWritePointer (0), b.getWritePointer (n >= 2 ? 1 : 0) };
}
} // namespace

// ---- the lane gate, one sample at a time -----------------------------------------------------------

float LaneGate::step (bool triggered, float attackCoef, float releaseCoef, int holdSamples) noexcept
{
    // One-pole rise towards 1. A pure exponential would never arrive, so above 0.99 it snaps to
    // exactly 1 and the hold begins. With a coefficient of 0.9 the envelope goes 0.1, 0.19, 0.271
    // and snaps on the 44th step. The exact 1 matters: runLaneGates compares against it to find a
    // settled gate.
    auto attackStep = [&]
    {
        envelope = attackCoef * envelope + (1.0f - attackCoef);
        if (envelope > 0.99f)
        {
            envelope = 1.0f;
            state = LaneGateState::Hold;
            holdCounter = holdSamples;
        }
    };
    // Exponential fall, cut to exactly 0 once below 0.001, so an idle gate also compares equal to
    // 0. The negated test is true for NaN as well, which therefore ends in Idle instead of
    // circulating.
    auto releaseStep = [&]
    {
        envelope = releaseCoef * envelope;
        if (! (envelope >= 0.001f))
        {
            state = LaneGateState::Idle;
            envelope = 0.0f;
        }
    };

    if (triggered)
    {
        switch (state)
        {
            // A retrigger during release climbs from the present envelope rather than from zero,
            // so the gain does not jump.
            case LaneGateState::Idle:
            case LaneGateState::Release:
                state = LaneGateState::Attack;
                attackStep();
                break;
            case LaneGateState::Attack: attackStep(); break;
            // Each triggered sample reloads the counter, so the hold is measured from the last
            // trigger, not from the end of the attack.
            case LaneGateState::Hold: holdCounter = holdSamples; break;
        }
    }
    else
    {
        switch (state)
        {
            case LaneGateState::Attack:
            case LaneGateState::Hold:
                // The gate stays open for holdSamples samples after the last trigger. With 3, the
                // counter runs 3, 2, 1, 0 over three untriggered samples and the fourth takes the
                // first release step. An attack cut short with the counter at 0 goes straight into
                // release from whatever level it had reached.
                if (holdCounter > 0)
                {
                    state = LaneGateState::Hold;
                    --holdCounter;
                }
                else
                {
                    state = LaneGateState::Release;
                    releaseStep();
                }
                break;
            case LaneGateState::Release: releaseStep(); break;
            case LaneGateState::Idle: break;
        }
    }
    // The envelope feeds back into itself, so a non-finite value would otherwise persist in every
    // later block. Closing the gate lets the next trigger start again from zero.
    if (! std::isfinite (envelope))
    {
        state = LaneGateState::Idle;
        envelope = 0.0f;
    }
    return envelope;
}

// ---- the lanes ----------------------------------------------------------------------------------------------

bool PluginProcessor::sends (int lane, int slot) const noexcept
{
    // Reads the snapshot rather than the stored parameter, because processBlock raises sends to 1
    // there for held keys. Routing has to come after that step to see them.
    return parameterSnapshot[(size_t) laneSend (lane, slot)] > 0.5f;
}

// Decides between the two ways a lane is heard in routeLanes: through the effect slots, or added
// dry. It is never both, whatever the number of slots.
bool PluginProcessor::laneHasSends (int lane) const noexcept
{
    return sends (lane, 0) || sends (lane, 1) || sends (lane, 2);
}

bool PluginProcessor::laneAudible (int lane) const noexcept
{
    // Solo is a property of the whole set: as soon as one lane is soloed, the lanes that are not
    // become inaudible.
    const bool anySolo = parameterSnapshot[(size_t) ParamIndex::lane (0, Lane::SOLO)] > 0.5f
                         || parameterSnapshot[(size_t) ParamIndex::lane (1, Lane::SOLO)] > 0.5f
                         || parameterSnapshot[(size_t) ParamIndex::lane (2, Lane::SOLO)] > 0.5f;
    // A MUTE value above 0.5 is what lets the lane sound, and solo does not override it. With lane
    // 0 soloed and all three MUTE values at 1, only lane 0 is audible; if lane 0 has MUTE at 0,
    // nothing is.
    return parameterSnapshot[(size_t) ParamIndex::lane (lane, Lane::MUTE)] > 0.5f
           && (! anySolo || parameterSnapshot[(size_t) ParamIndex::lane (lane, Lane::SOLO)] > 0.5f);
}

// Turns the transient marks into three gain curves and multiplies the lane buffers by them in
// place. Mask A opens lane 0, mask B lane 1, and lane 2 takes the samples with neither mark. The
// lane buffers must already hold the equalised input, and the gain stages and routing work on the
// gated result.
void PluginProcessor::runLaneGates (int n, int numSamples, int maskLen) noexcept
{
    float* gains[3] = { gateBuffer.getWritePointer (0), gateBuffer.getWritePointer (1), gateBuffer.getWritePointer (2) };

    // The usual block has one trigger throughout (a steady signal, or a long hit) with that lane
    // already fully open and the other two closed. Then every step leaves the gates as they are and
    // the normalised gains are exactly 1 for that lane and 0 for the others (the sum is 1 and
    // 1 / 1 = 1); the only state the steps write is the open lane's hold counter, which its trigger
    // reloads. Samples at or beyond maskLen carry no marks, so they trigger lane 3.
    const int marked = std::max (0, std::min (numSamples, maskLen));
    int hardCount = 0, softCount = 0;
    for (int j = 0; j < marked; ++j)
    {
        hardCount += transientMaskA[(size_t) j] != 0 ? 1 : 0;
        softCount += transientMaskB[(size_t) j] != 0 ? 1 : 0;
    }
    int steadyLane = -1;
    // Compared with numSamples, not with marked: if the mask is shorter than the block, its
    // unmarked tail triggers lane 2, so lanes 0 and 1 cannot count as steady.
    if (hardCount == numSamples && softCount == 0)
        steadyLane = 0;
    else if (softCount == numSamples && hardCount == 0)
        steadyLane = 1;
    else if (hardCount == 0 && softCount == 0)
        steadyLane = 2;

    // An empty block also satisfies the first comparison above (0 == 0), so it is excluded here.
    bool settled = steadyLane >= 0 && numSamples > 0;
    for (int lane = 0; lane < 3 && settled; ++lane)
    {
        const auto& gate = laneGates[(size_t) lane];
        // Exact float comparison works because step assigns these end values literally. A gate
        // still in Attack or Release fails the test and the block takes the per-sample path.
        settled = lane == steadyLane ? (gate.state == LaneGateState::Hold && gate.envelope == 1.0f)
                                     : (gate.state == LaneGateState::Idle && gate.envelope == 0.0f);
    }

    if (settled)
    {
        for (int lane = 0; lane < 3; ++lane)
            std::fill (gains[lane], gains[lane] + numSamples, lane == steadyLane ? 1.0f : 0.0f);
        // Leaves the counter as the skipped steps would have, so the hold after the last trigger
        // has its full length in a later block.
        laneGates[(size_t) steadyLane].holdCounter = gateHoldSamples;
    }
    else
    {
        // The gates live in locals for the block: the stores into the gain channels could otherwise
        // alias them and force a reload of every envelope at each sample.
        auto gates = laneGates;
        for (int j = 0; j < numSamples; ++j)
        {
            // The bounds test comes first so that the mask is not read past its end.
            const bool hard = j < maskLen && transientMaskA[(size_t) j] != 0;
            const bool soft = j < maskLen && transientMaskB[(size_t) j] != 0;
            const float e1 = gates[0].step (hard, gateAttackCoef, gateReleaseCoef, gateHoldSamples);
            const float e2 = gates[1].step (soft, gateAttackCoef, gateReleaseCoef, gateHoldSamples);
            const float e3 = gates[2].step (! hard && ! soft, gateAttackCoef, gateReleaseCoef, gateHoldSamples);
            const float sum = e1 + e2 + e3;
            // Dividing by the sum makes the three gains add up to 1, so a crossfade keeps the
            // overall level: envelopes 1, 0.5 and 0 become about 0.667, 0.333 and 0. A lane that
            // is open alone gets gain 1 even early in its attack. Below the threshold the raw
            // envelopes are used, which avoids dividing by zero or by almost nothing.
            if (sum > 0.0001f)
            {
                const float inverse = 1.0f / sum;
                gains[0][j] = e1 * inverse;
                gains[1][j] = e2 * inverse;
                gains[2][j] = e3 * inverse;
            }
            else
            {
                gains[0][j] = e1;
                gains[1][j] = e2;
                gains[2][j] = e3;
            }
        }
        // Carries the envelopes, states and counters into the next block; without it every block
        // would restart from the old ones.
        laneGates = gates;
    }
    for (int lane = 0; lane < 3; ++lane)
        for (int c = 0; c < n; ++c)
            juce::FloatVectorOperations::multiply (laneBuffers[(size_t) lane].getWritePointer (c), gains[lane], numSamples);
}

// Moves each fade linearly towards 1 or 0, one step per sample, and keeps only the value reached
// at the end of the block. It has to run before the lane gain stages and routeLanes, which both
// read laneFades.
void PluginProcessor::updateLaneFades (int numSamples) noexcept
{
    for (int lane = 0; lane < 3; ++lane)
    {
        float& fade = laneFades[(size_t) lane];
        const bool audible = laneAudible (lane);
        for (int j = 0; j < numSamples; ++j)
        {
            if (audible)
            {
                // Once the limit is reached the remaining samples change nothing. With a step of
                // 0.25 a fade from 0 arrives after four samples and the fifth pass leaves the
                // loop.
                if (fade >= 1.0f)
                    break;
                fade = std::min (1.0f, fade + laneFadeStep);
            }
            else
            {
                if (fade <= 0.0f)
                    break;
                fade = std::max (0.0f, fade - laneFadeStep);
            }
        }
    }
}

// Replaces the main channels with the mix of the lanes, either directly or with one lane ducking
// the others. The lane buffers are only read, so copyToLaneBuses can still send them out without
// effects. The result says whether fxOutput holds this block's effect signal; on false it may be
// stale and must not be used.
bool PluginProcessor::routeLanes (juce::AudioBuffer<float>& buffer, int n, int numSamples, double bpm, int maskLen) noexcept
{
    using vortane::fx::liveFeedingLaneBits;
    const int masterLane = (int) std::lround (parameterSnapshot[GLOBAL_SC_MASTER]);
    const bool anySends = laneHasSends (0) || laneHasSends (1) || laneHasSends (2);
    const std::uint8_t* mask = transientMaskAny.data();

    auto clearView = [&] (juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < n; ++c)
            b.clear (c, 0, numSamples);
    };

    // A missing engine of either kind also leads here, so the sidechain code below can use both
    // without checking.
    if (masterLane <= 0 || fxEngine == nullptr || sidechainFxEngine == nullptr)
    {
        // Nothing is ducked on this path, so the reported gain has to go back to 1 instead of
        // keeping the last sidechain value.
        sidechainGain.store (1.0f, std::memory_order_relaxed);
        // Without effects to run, the output is the plain sum of the lanes. fxOutput is not
        // touched, hence the false.
        if (! anySends || fxEngine == nullptr)
        {
            for (int c = 0; c < n; ++c)
            {
                buffer.copyFrom (c, 0, laneBuffers[0], c, 0, numSamples);
                buffer.addFrom (c, 0, laneBuffers[1], c, 0, numSamples);
                buffer.addFrom (c, 0, laneBuffers[2], c, 0, numSamples);
            }
            return false;
        }

        // The slots are filled by adding, so what the previous block left must go first.
        for (auto& s : slotInputs)
            clearView (s);
        clearView (fxOutput);
        // A lane may feed several slots, and lanes sharing a slot are summed there.
        for (int lane = 0; lane < 3; ++lane)
            for (int slot = 0; slot < 3; ++slot)
                if (sends (lane, slot))
                    for (int c = 0; c < n; ++c)
                        slotInputs[(size_t) slot].addFrom (c, 0, laneBuffers[(size_t) lane], c, 0, numSamples);

        const int bits = liveFeedingLaneBits (parameterSnapshot, laneFades);
        fxEngine->process (inputPair (slotInputs[0], n), inputPair (slotInputs[1], n), inputPair (slotInputs[2], n),
                           outputPair (fxOutput, n), numSamples, parameterSnapshot, bpm, mask, maskLen, bits);

        for (int c = 0; c < n; ++c)
        {
            // Lanes with a send are heard through the effect output alone; only those without one
            // are added here. Adding all three would double the sending lanes.
            buffer.copyFrom (c, 0, fxOutput, c, 0, numSamples);
            for (int lane = 0; lane < 3; ++lane)
                if (! laneHasSends (lane))
                    buffer.addFrom (c, 0, laneBuffers[(size_t) lane], c, 0, numSamples);
        }
        return true;
    }

    // Sidechain mode: the master lane runs through its own engine and keys the ducking of the others.
    const int m = std::clamp (masterLane, 1, 3) - 1;
    const int masterBit = 1 << m;
    const bool masterSends = laneHasSends (m);
    if (masterSends)
    {
        for (auto& s : masterSlotInputs)
            clearView (s);
        // Copying is enough here because only one lane can feed these slots.
        for (int slot = 0; slot < 3; ++slot)
            if (sends (m, slot))
                for (int c = 0; c < n; ++c)
                    masterSlotInputs[(size_t) slot].copyFrom (c, 0, laneBuffers[(size_t) m], c, 0, numSamples);
        const int bits = liveFeedingLaneBits (parameterSnapshot, laneFades, masterBit);
        sidechainFxEngine->process (inputPair (masterSlotInputs[0], n), inputPair (masterSlotInputs[1], n),
                                    inputPair (masterSlotInputs[2], n), outputPair (masterLaneOutput, n), numSamples,
                                    parameterSnapshot, bpm, mask, maskLen, bits);
    }
    else
    {
        // Without sends the dry lane stands in, so the key and the final mix read masterLaneOutput
        // in both cases.
        for (int c = 0; c < n; ++c)
            masterLaneOutput.copyFrom (c, 0, laneBuffers[(size_t) m], c, 0, numSamples);
    }

    // Cleared even when no other lane has sends, because the ducking loop below multiplies this
    // buffer in every sidechain block.
    clearView (othersWetOutput);
    // Both flags can be true at once: of the two other lanes, one may use the effects while the
    // other stays dry.
    bool othersHaveSends = false, othersDry = false;
    for (int lane = 0; lane < 3; ++lane)
        if (lane != m)
        {
            othersHaveSends = othersHaveSends || laneHasSends (lane);
            othersDry = othersDry || ! laneHasSends (lane);
        }
    if (othersHaveSends)
    {
        for (auto& s : othersSlotInputs)
            clearView (s);
        for (int lane = 0; lane < 3; ++lane)
            if (lane != m)
                for (int slot = 0; slot < 3; ++slot)
                    if (sends (lane, slot))
                        for (int c = 0; c < n; ++c)
                            othersSlotInputs[(size_t) slot].addFrom (c, 0, laneBuffers[(size_t) lane], c, 0, numSamples);
        const int bits = liveFeedingLaneBits (parameterSnapshot, laneFades, vortane::fx::ALL_LANE_BITS & ~masterBit);
        fxEngine->process (inputPair (othersSlotInputs[0], n), inputPair (othersSlotInputs[1], n),
                           inputPair (othersSlotInputs[2], n), outputPair (othersWetOutput, n), numSamples,
                           parameterSnapshot, bpm, mask, maskLen, bits);
    }

    // The key is the channel mean of the master lane after its effects: 0.6 left and 0.2 right
    // give 0.4, while equal and opposite channels cancel to 0.
    const float keyScale = 1.0f / (float) std::max (n, 1);
    for (int j = 0; j < numSamples; ++j)
    {
        float sum = 0.0f;
        for (int c = 0; c < n; ++c)
            sum += masterLaneOutput.getSample (c, j);
        sidechainKey[(size_t) j] = sum * keyScale;
    }

    // Both compressors get the same settings and the same key. They are separate so that each
    // follows the key once per sample; a shared one would be stepped twice for each sample when
    // wet and dry lanes are both present.
    auto configure = [&] (vortane::dsp::SidechainCompressor& compressor)
    {
        compressor.setRatio (parameterSnapshot[GLOBAL_SC_RATIO]);
        compressor.setAttack (parameterSnapshot[GLOBAL_SC_ATTACK]);
        compressor.setRelease (parameterSnapshot[GLOBAL_SC_RELEASE]);
    };

    // Runs even when the wet sum is silent, since its gain is also the one reported.
    configure (*sidechainCompressors[0]);
    float smallestGain = 1.0f;
    for (int j = 0; j < numSamples; ++j)
    {
        const float g = sidechainCompressors[0]->computeGain (sidechainKey[(size_t) j]);
        for (int c = 0; c < n; ++c)
            othersWetOutput.getWritePointer (c)[j] *= g;
        // Keeps the deepest ducking of the block, so a short dip is not lost to whoever reads the
        // value. Starting from 1 means the report never exceeds 1.
        smallestGain = std::min (smallestGain, g);
    }
    sidechainGain.store (smallestGain, std::memory_order_relaxed);

    clearView (othersDrySum);
    if (othersDry)
    {
        for (int lane = 0; lane < 3; ++lane)
            if (lane != m && ! laneHasSends (lane))
                for (int c = 0; c < n; ++c)
                    othersDrySum.addFrom (c, 0, laneBuffers[(size_t) lane], c, 0, numSamples);
        configure (*sidechainCompressors[1]);
        for (int j = 0; j < numSamples; ++j)
        {
            const float g = sidechainCompressors[1]->computeGain (sidechainKey[(size_t) j]);
            for (int c = 0; c < n; ++c)
                othersDrySum.getWritePointer (c)[j] *= g;
        }
    }

    // The master lane goes in at full level; only the other lanes carry the ducking gain.
    for (int c = 0; c < n; ++c)
    {
        buffer.copyFrom (c, 0, masterLaneOutput, c, 0, numSamples);
        if (othersHaveSends)
            buffer.addFrom (c, 0, othersWetOutput, c, 0, numSamples);
        if (othersDry)
            buffer.addFrom (c, 0, othersDrySum, c, 0, numSamples);
    }

    // In this mode fxOutput serves only the extra output buses, so with a single bus the copy is
    // skipped.
    if (getBusCount (false) < 2)
        return false;
    // Collects the effect signals alone: dry lanes are left out and the others are already ducked.
    // If no lane has sends the buffer is cleared, so the true below still stands for valid
    // content, namely silence.
    for (int c = 0; c < n; ++c)
    {
        if (masterSends)
            fxOutput.copyFrom (c, 0, masterLaneOutput, c, 0, numSamples);
        else
            fxOutput.clear (c, 0, numSamples);
        if (othersHaveSends)
            fxOutput.addFrom (c, 0, othersWetOutput, c, 0, numSamples);
    }
    return true;
}

// Buses 1 to 3 receive the lanes after gate, fade and gain stage, bus 4 the effect signal. It runs
// before the monitor, output gain and dry/wet mix, which touch only the main channels, so none of
// them affects these buses.
void PluginProcessor::copyToLaneBuses (juce::AudioBuffer<float>& buffer, int numSamples, bool fxOutputWritten) noexcept
{
    // The buses lie one after another in the buffer, so each start is the sum of the channel
    // counts before it. With a stereo main bus, stereo bus 1, an empty bus 2 and stereo bus 3, the
    // lanes land on channels 2-3 and 4-5.
    int firstChannel = getChannelCountOfBus (false, 0);
    for (int bus = 1; bus <= 4 && bus < getBusCount (false); ++bus)
    {
        const int count = getChannelCountOfBus (false, bus);
        if (count > 0)
        {
            juce::AudioBuffer<float>* source = bus <= 3 ? &laneBuffers[(size_t) (bus - 1)] : (fxOutputWritten ? &fxOutput : nullptr);
            for (int i = 0; i < count && firstChannel + i < buffer.getNumChannels(); ++i)
            {
                // A channel with no source is cleared, as it would otherwise keep whatever the
                // buffer held before.
                if (source != nullptr && i < source->getNumChannels())
                    buffer.copyFrom (firstChannel + i, 0, *source, i, 0, numSamples);
                else
                    buffer.clear (firstChannel + i, 0, numSamples);
            }
        }
        firstChannel += count;
    }
}

// Filters the main output with the cut filters of a monitored detection set. Set 0 wins when both
// are monitored and it has a cut switched on; a set with both cuts off leaves the sound unchanged.
void PluginProcessor::runDetectionMonitor (juce::AudioBuffer<float>& buffer, int n, int numSamples) noexcept
{
    const bool solo[2] = { parameterSnapshot[(size_t) tdFilter (0, TdFilter::MONITOR)] > 0.5f,
                           parameterSnapshot[(size_t) tdFilter (1, TdFilter::MONITOR)] > 0.5f };
    if (! solo[0] && ! solo[1])
        return;

    for (int set = 0; set < 2; ++set)
    {
        if (! solo[set])
            continue;
        const int base = tdFilter (set, 0);
        // Filters are set up again only when a value differs from the one last applied. A set that
        // is not monitored is skipped, so changes made meanwhile are picked up when its monitor is
        // next on. Both caches are flat: set 1 uses entries 6 to 11 of the first and 2 to 3 of the
        // second.
        bool changed = false;
        for (int k = 0; k < 6; ++k)
            changed = changed || parameterSnapshot[(size_t) (base + k)] != monitorParamCache[(size_t) (set * 6 + k)];
        for (int k = 0; k < 2; ++k)
            changed = changed || parameterSnapshot[(size_t) (base + 6 + k)] != monitorSlopeCache[(size_t) (set * 2 + k)];
        if (! changed)
            continue;

        const float* p = parameterSnapshot.data() + base;
        for (auto& pair : monitorFilters[(size_t) set])
        {
            pair.lowCutOn = p[TdFilter::LOW_CUT_ON] > 0.5f;
            pair.highCutOn = p[TdFilter::HIGH_CUT_ON] > 0.5f;
            // The cast drops the fraction after the clamp, so 3.7 selects slope 3.
            pair.lowCutSlope = (std::int32_t) std::clamp (p[TdFilter::LOW_CUT_SLOPE], 0.0f, 9.0f);
            pair.highCutSlope = (std::int32_t) std::clamp (p[TdFilter::HIGH_CUT_SLOPE], 0.0f, 9.0f);
            pair.lowCut.setSlope (pair.lowCutSlope);
            pair.highCut.setSlope (pair.highCutSlope);
            pair.lowCut.setup (p[TdFilter::LOW_CUT_FREQ], p[TdFilter::LOW_CUT_Q], getSampleRate());
            pair.highCut.setup (p[TdFilter::HIGH_CUT_FREQ], p[TdFilter::HIGH_CUT_Q], getSampleRate());
        }
        // Stored only after both channels' filters are configured. A setting added to the setup
        // must join the comparison too, or changing it alone would have no effect.
        for (int k = 0; k < 6; ++k)
            monitorParamCache[(size_t) (set * 6 + k)] = p[k];
        for (int k = 0; k < 2; ++k)
            monitorSlopeCache[(size_t) (set * 2 + k)] = p[6 + k];
    }

    // Both channels on the same set's filters (the usual case) run side by side.
    auto& left = monitorFilters[0][0];
    auto& right = monitorFilters[0][1];
    // The paired calls handle both channels at once, so the same cuts must be on in each.
    // Returning afterwards keeps the loop below from filtering the block a second time.
    if (n >= 2 && solo[0] && (left.lowCutOn || left.highCutOn) && (right.lowCutOn || right.highCutOn)
        && left.lowCutOn == right.lowCutOn && left.highCutOn == right.highCutOn)
    {
        float* l = buffer.getWritePointer (0);
        float* r = buffer.getWritePointer (1);
        if (left.lowCutOn)
            vortane::dsp::SlopeFilter::processBlockHighPassPair (left.lowCut, l, right.lowCut, r, numSamples);
        if (left.highCutOn)
            vortane::dsp::SlopeFilter::processBlockLowPassPair (left.highCut, l, right.highCut, r, numSamples);
        return;
    }

    // Channels beyond the second have no filters here and pass through unchanged.
    for (int c = 0; c < std::min (n, 2); ++c)
    {
        CutFilterPair* pair = nullptr;
        auto& a = monitorFilters[0][(size_t) c];
        auto& b = monitorFilters[1][(size_t) c];
        if (solo[0] && (a.lowCutOn || a.highCutOn))
            pair = &a;
        else if (solo[1] && (b.lowCutOn || b.highCutOn))
            pair = &b;
        if (pair == nullptr)
            continue;
        // Each filter's states depend only on its own input, so running the low cut over the block
        // and then the high cut gives the same samples as alternating them per sample.
        float* x = buffer.getWritePointer (c);
        if (pair->lowCutOn)
            pair->lowCut.processBlockHighPass (x, numSamples);
        if (pair->highCutOn)
            pair->highCut.processBlockLowPass (x, numSamples);
    }
}

// Publishes the absolute peak of this block alone, with no decay or hold of its own. processBlock
// calls it last on the samples it hands back, in the bypass path too.
void PluginProcessor::updateOutputMeters (const juce::AudioBuffer<float>& buffer, int n, int numSamples) noexcept
{
    if (n <= 0)
    {
        peakLevelLeft.store (0.0f, std::memory_order_relaxed);
        peakLevelRight.store (0.0f, std::memory_order_relaxed);
        return;
    }
    const float left = buffer.getMagnitude (0, 0, numSamples);
    // A mono output shows the same level on both meters.
    const float right = n >= 2 ? buffer.getMagnitude (1, 0, numSamples) : left;
    peakLevelLeft.store (left, std::memory_order_relaxed);
    peakLevelRight.store (right, std::memory_order_relaxed);
}
