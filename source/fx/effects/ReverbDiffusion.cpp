// The reverb's diffusion: the modulated all-pass, the input and output diffusers as one bank (their
// delays, gains and modulation) and the bank of all-passes inside the 16 lines. The per-sample
// all-pass step of the diffusers lives with the signal path in ReverbUnit.cpp, where it inlines.

#include "ReverbUnit.h"
#include "ReverbInternal.h"

#include "dsp_common/DspHelpers.h"

#include <algorithm>
#include <cstring>

namespace vortane::fx
{
using namespace reverb;

namespace
{
    // Builds, clears and reads delay rings whose power-of-two length lets a mask wrap the index.
    // The diffuser bank gives each lane its own stretch of one ring behind a shared write index,
    // with a spare cell in front that mirrors the lane's last cell, so an interpolated read wraps
    // once. In processSample, read fills delayed for all lanes first, the steps then use those
    // values and write, and only then does the index advance.
    struct DiffuserSpec
    {
        int delay;
        float gain, modulation;
    };
    constexpr DiffuserSpec inputDiffusers[6] = { { 31, 0.62f, 1.0f }, { 47, 0.62f, 1.0f }, { 43, 0.6f, 0.7f },
                                                 { 59, 0.58f, 1.3f }, { 67, 0.56f, 0.9f }, { 71, 0.55f, 1.1f } };
    // Left 1, left 2, right 1, right 2.
    constexpr DiffuserSpec outputDiffusers[4] = { { 31, 0.54f, 0.8f }, { 43, 0.52f, 1.2f }, { 37, 0.54f, 1.1f },
                                                  { 47, 0.52f, 0.9f } };

    // With y as v from d samples ago, v = x - gain * y and the output gain * v + y use the same
    // gain with opposite signs, which is what keeps the magnitude response flat.
    inline float allpassStep (ModulatedAllpass& ap, float x, float modulation) noexcept
    {
        // The ceiling fits the delay + 4 cells requested in prepare: n reaches at most D + 3 and
        // its older neighbour D + 4. The floor of 1 keeps the near tap off the cell at writeIndex,
        // which still holds the oldest sample.
        const float d = std::clamp ((float) ap.baseDelay + modulation * ap.depth, 1.0f, (float) (ap.baseDelay + 3));
        const int n = (int) d;
        const float f = d - (float) n;
        const int w = ap.writeIndex;
        const float* data = ap.buffer.data.data();
        const int mask = ap.buffer.mask;
        const float y = f * data[(w - n - 1) & mask] + (1.0f - f) * data[(w - n) & mask];
        const float v = dsp::flushTiny (x - ap.gain * y);
        ap.buffer.data[(size_t) w] = v;
        ap.writeIndex = (w + 1) & mask;
        return ap.gain * v + y;
    }
} // namespace

//==============================================================================
void FloatRing::allocateAtLeast (int minLength)
{
    // Masking also wraps negative indices, but only for a power of two. A request for 35 doubles
    // up to 64 and gives mask 63.
    int length = 1;
    while (length < minLength)
        length *= 2;
    data.assign ((size_t) length, 0.0f);
    mask = length - 1;
}

void ModulatedAllpass::prepare (int delaySamples, float allpassGain, float modulationDepth)
{
    baseDelay = delaySamples;
    gain = allpassGain;
    depth = modulationDepth;
    buffer.allocateAtLeast (delaySamples + 4);
    writeIndex = 0;
}

void ModulatedAllpass::clear() noexcept
{
    std::fill (buffer.data.begin(), buffer.data.end(), 0.0f);
    writeIndex = 0;
}

float ModulatedAllpass::process (float x, float modulation) noexcept
{
    return allpassStep (*this, x, modulation);
}

//==============================================================================
void ReverbUnit::LineAllpassBank::prepare (const int* delaySamples)
{
    int longest = 1;
    for (int k = 0; k < numLines; ++k)
    {
        baseDelay[(size_t) k] = (float) delaySamples[k];
        maxDelay[(size_t) k] = (float) (delaySamples[k] + 3);
        longest = std::max (longest, delaySamples[k] + 4);
    }
    int length = 1;
    while (length < longest)
        length *= 2;
    // A row holds one sample of each line, and one spare row lies in front of row 0. Because rows
    // points into ring's storage, it has to be set again whenever ring is reassigned.
    ring.assign ((size_t) ((length + 1) * numLines), 0.0f);
    rows = ring.data() + numLines;
    mask = length - 1;
    writeIndex = 0;
}

void ReverbUnit::DiffuserBank::prepare()
{
    int longest = 1;
    for (int i = 0; i < lanes; ++i)
    {
        // Unused lanes get a harmless delay of 4.
        const bool input = i < 6, output = i >= 6 && i < 10;
        const DiffuserSpec spec = input ? inputDiffusers[i] : (output ? outputDiffusers[i - 6] : DiffuserSpec { 4, 0.0f, 0.0f });
        baseDelay[(size_t) i] = (float) spec.delay;
        maxDelay[(size_t) i] = (float) (spec.delay + 3);
        depth[(size_t) i] = input ? 0.22f : 0.11f;
        modulation[(size_t) i] = spec.modulation;
        gain[(size_t) i] = spec.gain;
        longest = std::max (longest, spec.delay + 4);
    }
    int length = 1;
    while (length < longest)
        length *= 2;
    // The longest delay sets one length for all lanes: 71 + 4 = 75 rounds up to 128, plus the
    // mirror cell makes a stride of 129.
    stride = length + 1;
    ring.assign ((size_t) (stride * lanes), 0.0f);
    mask = length - 1;
    writeIndex = 0;
    delayed.fill (0.0f);
}

void ReverbUnit::DiffuserBank::writeRun (int i, const float* values, int count) noexcept
{
    float* to = lane (i);
    const int start = writeIndex;
    if (count == subBlock && start + subBlock <= mask + 1)
        std::memcpy (to + start, values, sizeof (float) * subBlock); // the usual case, as four vector moves
    else if (start + count <= mask + 1)
        std::memcpy (to + start, values, sizeof (float) * (size_t) count);
    else
        for (int t = 0; t < count; ++t)
            to[(start + t) & mask] = values[t];
    // Reaching the last cell means the mirror must follow, or read would interpolate with an old
    // value at cell 0. With mask 127, start 120 and count 16, 135 >= 127 triggers the copy.
    if (count > 0 && start + count - 1 >= mask)
        to[-1] = to[mask];
}

void ReverbUnit::DiffuserBank::clear() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    // The values in delayed stay, as processSample lets read refill them before the first step.
    writeIndex = 0;
}

void ReverbUnit::DiffuserBank::read (float mu) noexcept
{
    // As ModulatedAllpass::process: clamp (D + mu x c x depth, 1, D + 3), then the interpolated read.
    int nearIndex[lanes];
    float fraction[lanes];
    for (int i = 0; i < lanes; ++i)
    {
        const float wanted = baseDelay[(size_t) i] + mu * modulation[(size_t) i] * depth[(size_t) i];
        const float top = maxDelay[(size_t) i];
        const float d = selectWithoutBranch (wanted < 1.0f, 1.0f, top < wanted ? top : wanted);
        const int n = (int) d;
        fraction[i] = d - (float) n;
        // The added 1 skips the lane's mirror cell. When the masked part is 0, nearIndex - 1 lands
        // on that mirror, the older neighbour.
        nearIndex[i] = 1 + i * stride + ((writeIndex - n) & mask);
    }
    float nearValue[lanes], farValue[lanes];
    for (int i = 0; i < lanes; ++i)
    {
        nearValue[i] = ring[(size_t) nearIndex[i]];
        farValue[i] = ring[(size_t) (nearIndex[i] - 1)];
    }
    for (int i = 0; i < lanes; ++i)
        delayed[(size_t) i] = fraction[i] * farValue[i] + (1.0f - fraction[i]) * nearValue[i];
}

void ReverbUnit::LineAllpassBank::clear() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    writeIndex = 0;
}
} // namespace vortane::fx
