/*
 * Shifts audio by a fixed number of Hz: a first filter bank turns the real input into an analytic
 * signal, a complex oscillator rotates it, and a second bank strips what landed below 0 Hz before
 * the real part is mixed with the dry sample. Filter histories, oscillator phases and the random
 * offset carry over between blocks, so consecutive blocks join without a jump. prepare has to come
 * before process, which otherwise finds no channels and leaves the audio untouched. A block with a
 * transient that follows one without it draws a new random offset.
 */
#include "fx/FxMath.h"
#include "PitchUnit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vortane::fx
{
namespace
{

    // One row of the prototype: a complex input weight, then the pole as a decay exponent a and an
    // angle omega. Since all values of a in the table are negative, the scaled poles have a radius
    // below 1 and the recursion decays.
    struct Section
    {
        float inputRe, inputIm, a, omega;
    };

    // Prototype of the analytic-signal filter at a design scale of 1 (scaled by min(20 kHz / fs, 0.46)).
    constexpr Section design[HilbertFilter::numSections] = {
        { -0.000224352087f, 0.00543499039f, -0.00495335972f, 0.00925798807f },
        { 0.0107500562f, -0.0173890684f, -0.0178594906f, 0.0273493733f },
        { -0.0456795879f, 0.0229166932f, -0.0413714387f, 0.0744756907f },
        { 0.112825006f, 0.00278413668f, -0.0882148445f, 0.178349674f },
        { -0.208067581f, -0.104628958f, -0.179229662f, 0.396013409f },
        { 0.287178367f, 0.336192399f, -0.338261813f, 0.829229534f },
        { -0.254675299f, -0.683033884f, -0.557688713f, 1.61298537f },
        { 0.0481081828f, 0.954061568f, -0.735157728f, 2.79987407f },
        { 0.22786136f, -0.891273558f, -0.719057381f, 4.16396189f },
        { -0.365411848f, 0.52508831f, -0.517871022f, 5.29724836f },
        { 0.280729055f, -0.155131206f, -0.280197471f, 5.99598598f },
        { -0.0935061797f, 0.00512245856f, -0.0852751359f, 6.30484915f },
    };
    constexpr float directWeight = 0.00052411441f;


    // |x| <= 1e-35 becomes 0 (NaN passes). One comparison, so that it runs as a vector select.
    float flush35 (float x) noexcept { return std::abs (x) <= 1.0e-35f ? 0.0f : x; }

    // Brings a phase into one turn from 0 to twoPi, and turns a non-finite phase into 0 so the
    // oscillator can start again.
    float wrapPhase (float phi) noexcept
    {
        if (! std::isfinite (phi))
            return 0.0f;
        phi = std::fmod (phi, twoPi);
        // fmod keeps the sign of its input: -7 becomes about -0.717, and adding a turn gives about
        // 5.566.
        if (phi < 0.0f)
            phi += twoPi;
        return phi;
    }
} // namespace

void HilbertFilter::prepare (double sampleRate, int, int numChannels, float gain)
{
    if (sampleRate <= 0.0 || numChannels <= 0)
    {
        // With no channel states, step rejects any channel index and returns zero.
        states.clear();
        direct = 0.0f;
        return;
    }
    // At 48 kHz the scale is about 0.417. At 32 kHz it would be 0.625, so the cap applies; the
    // largest table angle then becomes about 2.90 rad, still below pi, so no pole wraps round to
    // negative frequencies.
    const float f = std::min (20000.0f / (float) sampleRate, 0.46f);
    direct = gain * directWeight * f;
    for (int k = 0; k < numSections; ++k)
    {
        // The gain enters through the input weights and the direct path, not the poles, so it
        // changes the level and leaves the frequency response alone.
        inputRe[(size_t) k] = f * design[k].inputRe * gain;
        inputIm[(size_t) k] = f * design[k].inputIm * gain;
        const float radius = std::exp (f * design[k].a);
        poleRe[(size_t) k] = radius * std::cos (f * design[k].omega);
        poleIm[(size_t) k] = radius * std::sin (f * design[k].omega);
    }
    states.assign ((size_t) numChannels, {});
}

void HilbertFilter::reset() noexcept
{
    for (auto& s : states)
        s.fill (0.0f);
}

// Advances one channel by one sample of the complex input u + iv. Each section multiplies its
// state by its pole and adds the weighted input; the output is the sum of the new states plus the
// direct path.
HilbertFilter::Complex HilbertFilter::step (float u, float v, int channel) noexcept
{
    if (channel < 0 || channel >= (int) states.size())
        return {};
    u = finiteOr0 (u);
    v = finiteOr0 (v);

    // The sections as vector loops: the recursion, the finiteness test, the flush; only the two
    // sums stay in section order.
    auto& s = states[(size_t) channel];
    // The new states go to a separate array because the real and imaginary updates both need the
    // old pair.
    std::array<float, 2 * numSections> next;
    for (int k = 0; k < numSections; ++k)
    {
        const float re = s[(size_t) k];
        const float im = s[(size_t) (k + numSections)];
        next[(size_t) k] = poleRe[(size_t) k] * re - poleIm[(size_t) k] * im + inputRe[(size_t) k] * u - inputIm[(size_t) k] * v;
        next[(size_t) (k + numSections)] = poleIm[(size_t) k] * re + poleRe[(size_t) k] * im + inputIm[(size_t) k] * u + inputRe[(size_t) k] * v;
    }
    int nonFinite = 0;
    for (size_t i = 0; i < next.size(); ++i)
        nonFinite |= std::isfinite (next[i]) ? 0 : 1;

    // A state that went non-finite restarts the whole filter from silence.
    const bool finite = nonFinite == 0;
    for (size_t i = 0; i < next.size(); ++i)
        s[i] = finite ? flush35 (next[i]) : 0.0f;

    // Finite states can still add up to an overflow here, so the result is not guaranteed finite;
    // outputStep tests for that after the output filter.
    Complex out { direct * u, direct * v };
    for (int k = 0; k < numSections; ++k)
    {
        out.re += s[(size_t) k];
        out.im += s[(size_t) (k + numSections)];
    }
    return out;
}

PitchUnit::PitchUnit (const float& transposeSt, const float& hzMode, const float& hzShiftHz, const float& detuneCents,
                      const float& detuneHz, const float& randomRangeSt, const float& dryWetPercent)
    : pitchValues { &transposeSt, &hzMode, &hzShiftHz, &detuneCents, &detuneHz, &randomRangeSt, &dryWetPercent }
{
    // The generator only has to differ between units; the object's own address does that.
    randomState = (std::uint32_t) reinterpret_cast<std::uintptr_t> (this);
    // The xorshift step in process maps 0 to 0, so a zero seed would repeat forever. A non-zero
    // state stays non-zero.
    if (randomState == 0)
        randomState = 0x12345678u;
}

PitchUnit::PitchUnit (const float* sevenCells)
    : PitchUnit (sevenCells[0], sevenCells[1], sevenCells[2], sevenCells[3], sevenCells[4], sevenCells[5], sevenCells[6])
{
}

void PitchUnit::prepare (double newSampleRate, int maxBlockSize, int newNumChannels)
{
    // A real tone is half positive and half negative frequency, so removing the negative half
    // halves its level and the gain of 2 restores it. The output filter receives a signal that is
    // already complex and needs no such correction.
    inputFilter.prepare (newSampleRate, maxBlockSize, newNumChannels, 2.0f);
    outputFilter.prepare (newSampleRate, maxBlockSize, newNumChannels, 1.0f);
    sampleRate = (float) newSampleRate;
    radiansPerHz = sampleRate < 1.0f ? 0.0f : twoPi / sampleRate;
    numChannels = newNumChannels;
}

// Fires on the change from no transient to transient, so one that spans several blocks draws a
// single offset. The trigger stays set until process gets far enough to consume it.
void PitchUnit::setTransientDetected (bool present) noexcept
{
    if (present && ! lastBlockHadTransient)
        transientTrigger = true;
    lastBlockHadTransient = present;
}

// Also clears nonFiniteSeen, which allows one more filter restart. The generator state is kept, so
// the random sequence continues instead of repeating.
void PitchUnit::reset() noexcept
{
    inputFilter.reset();
    outputFilter.reset();
    phase = { 0.0f, 0.0f };
    randomOffset = 0.0f;
    transientTrigger = false;
    lastBlockHadTransient = false;
    nonFiniteSeen = false;
}

void PitchUnit::process (float* const* channels, int numSamples, bool stereo, const std::uint8_t* transientMaskAny) noexcept
{
    process (channels, numSamples, stereo, transientMaskAny, numSamples);
}

bool PitchUnit::outputStep (float* data, int index, int channel, HilbertFilter::Complex analytic, float oscCos, float oscSin,
                            float mix) noexcept
{
    const float x = finiteOr0 (data[index]);
    // Complex multiplication by the oscillator moves all frequencies by the same number of Hz.
    const HilbertFilter::Complex shifted { analytic.re * oscCos - analytic.im * oscSin,
                                           analytic.im * oscCos + analytic.re * oscSin };
    // A 100 Hz tone shifted by -300 Hz lands at -200 Hz and would be heard as 200 Hz in the real
    // part; this filter suppresses it first.
    float y = outputFilter.processComplex (shifted, channel).re;
    bool restarted = false;
    if (! std::isfinite (y))
    {
        y = 0.0f;
        // The restart clears both filters for all channels and happens once until reset() is
        // called. Later non-finite outputs just silence the wet part of that sample.
        if (! nonFiniteSeen)
        {
            nonFiniteSeen = true;
            inputFilter.reset();
            outputFilter.reset();
            restarted = true;
        }
    }
    data[index] = flush35 (finiteOr0 (y * mix + x * (1.0f - mix)));
    return restarted;
}

void PitchUnit::process (float* const* channels, int numSamples, bool stereo, const std::uint8_t* mask,
                         int maskLength) noexcept
{
    bool present = false;
    if (mask != nullptr)
    {
        const int n = std::min (numSamples, maskLength);
        for (int i = 0; i < n && ! present; ++i)
            present = mask[i] != 0;
    }
    // Comes before the early return so that the edge memory follows the mask even for blocks that
    // are not processed.
    setTransientDetected (present);

    // The limit of 2 also keeps channel indices inside phase and the analytic buffer.
    const int numCh = std::min (numChannels, stereo ? 2 : 1);
    if (numCh < 1 || numSamples < 1 || sampleRate <= 0.0f || channels == nullptr)
        return;

    const float transpose = finiteOr0 (*pitchValues[0]);
    const bool hzMode = *pitchValues[1] > 0.5f;
    const float hzShift = finiteOr0 (*pitchValues[2]);
    const float detuneCents = finiteOr0 (*pitchValues[3]);
    const float detuneHz = finiteOr0 (*pitchValues[4]);
    const float randomRange = finiteOr0 (*pitchValues[5]);
    const float dryWet = *pitchValues[6];

    if (transientTrigger)
    {
        transientTrigger = false;
        // With a range of zero or less the trigger is used up and the previous offset stays in
        // force.
        if (randomRange > 0.0f)
        {
            std::uint32_t x = randomState;
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            randomState = x;
            // The factor is 2^-31, which maps the 32-bit value to roughly -1..1. For example, x =
            // 3221225472 gives 0.5, so a range of 4 yields an offset of +2 semitones.
            randomOffset = randomRange * ((float) x * 4.65661287e-10f - 1.0f);
        }
    }

    // Semitones become the Hz distance from 440 Hz: +12 gives +440 and -12 gives -220. The
    // interval is therefore exact for a 440 Hz component, while 880 Hz shifted by +12 goes to
    // 1320. Hz mode ignores transpose and adds the converted random offset to the Hz shift.
    float shiftHz = hzMode ? (std::exp2 (std::clamp (randomOffset, -24.0f, 24.0f) * 0.0833333358f) - 1.0f) * 440.0f + hzShift
                           : (std::exp2 (std::clamp (transpose + randomOffset, -48.0f, 48.0f) * 0.0833333358f) - 1.0f) * 440.0f;
    shiftHz = finiteOr0 (shiftHz);

    float detune = hzMode ? detuneHz : (std::exp2 (std::clamp (detuneCents, -1200.0f, 1200.0f) * 0.000833333354f) - 1.0f) * 440.0f;
    detune = finiteOr0 (detune);

    const float mix = std::isfinite (dryWet) ? std::clamp (dryWet * 0.01f, 0.0f, 1.0f) : 0.0f;

    // Runs one oscillator over the block by complex rotation, renormalised every 64 samples;
    // perSample receives the sample index and the oscillator.
    auto runOscillator = [numSamples] (float startPhase, float delta, auto&& perSample) noexcept
    {
        float phi = wrapPhase (startPhase);
        int rebuildBase = 0;
        float c = std::cos (phi), s = std::sin (phi);
        const float cd = std::cos (delta), sd = std::sin (delta);
        for (int n = 0; n < numSamples; ++n)
        {
            // Called before the rotation, so sample 0 uses the start phase itself.
            perSample (n, c, s);
            const float nc = c * cd - s * sd;
            const float ns = s * cd + c * sd;
            c = nc;
            s = ns;
            if ((n & 63) == 63)
            {
                // Rounding makes the length of (c, s) drift from 1, which would slowly change the
                // wet level.
                const float length = std::sqrt (c * c + s * s);
                if (std::isfinite (length) && length > 0.0f)
                {
                    c /= length;
                    s /= length;
                }
                else
                {
                    // An unusable length is repaired from the last known phase: at n = 63 with a
                    // base of 0 that is phi plus 64 steps of delta.
                    phi = wrapPhase (phi + (float) (n + 1 - rebuildBase) * delta);
                    rebuildBase = n + 1;
                    c = std::cos (phi);
                    s = std::sin (phi);
                }
            }
        }
        // The pair has already moved past the last sample, so this is the start phase for the next
        // block.
        return wrapPhase (std::atan2 (s, c));
    };

    // The input filter runs ahead over chunks of the block, a channel at a time, and the shift and
    // output filter follow sample by sample: the filters' sums then hold up neither the next
    // sample's input filter nor each other. Every value is what the sample-by-sample order gives:
    // where the output restarts both filters (its first non-finite sample), the input filter runs
    // again from the restart on.
    constexpr int chunk = 64;
    HilbertFilter::Complex analytic[2][chunk];
    int chunkStart = 0;
    // Each call advances the input filter's state, so samples have to be analysed once and in
    // order; repeating them is right only after a restart has cleared that state.
    auto analyse = [&] (int ch, int from, int to) noexcept
    {
        for (int i = from; i < to; ++i)
            analytic[ch][i - chunkStart] = inputFilter.processReal (finiteOr0 (channels[ch][i]), ch);
    };
    auto chunkEnd = [&]() noexcept { return std::min (numSamples, chunkStart + chunk); };

    if (std::abs (detune) > 0.001f)
    {
        for (int ch = 0; ch < numCh; ++ch)
        {
            // Detune spreads the channels: a shift of 100 Hz with a detune of 5 gives 95 Hz on
            // channel 0 and 105 Hz on channel 1. Mono gets the lower one.
            float delta = (ch == 0 ? shiftHz - detune : shiftHz + detune) * radiansPerHz;
            delta = finiteOr0 (delta);
            float* data = channels[ch];
            phase[(size_t) ch] = runOscillator (phase[(size_t) ch], delta, [&] (int n, float c, float s) noexcept {
                if (n % chunk == 0)
                {
                    chunkStart = n;
                    analyse (ch, n, chunkEnd());
                }
                // Sample n is already written, so the analysis resumes at the next one; the values
                // buffered beyond it came from the state before the restart.
                if (outputStep (data, n, ch, analytic[ch][n - chunkStart], c, s, mix))
                    analyse (ch, n + 1, chunkEnd());
            });
        }
    }
    else
    {
        const float delta = finiteOr0 (shiftHz * radiansPerHz);
        const float endPhase = runOscillator (phase[0], delta, [&] (int n, float c, float s) noexcept {
            if (n % chunk == 0)
            {
                chunkStart = n;
                for (int ch = 0; ch < numCh; ++ch)
                    analyse (ch, n, chunkEnd());
            }
            for (int ch = 0; ch < numCh; ++ch)
                if (outputStep (channels[ch], n, ch, analytic[ch][n - chunkStart], c, s, mix))
                    // The later channels' sample n and every channel's samples after it.
                    for (int other = 0; other < numCh; ++other)
                        analyse (other, other > ch ? n : n + 1, chunkEnd());
        });
        // Both phases are stored, so channel 1 starts in step with channel 0 if detune is turned
        // up in a later block.
        phase = { endPhase, endPhase };
    }
}
} // namespace vortane::fx
