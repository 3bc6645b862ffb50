// The reverb's shimmer: the octave shifter that lifts part of the tail an octave once the size
// passes the middle. Its crossfade weights are computed with the signal path in ReverbUnit.cpp,
// where they inline.

#include "ReverbUnit.h"

#include <cmath>

namespace vortane::fx
{
void OctaveShifter::prepare (float sampleRate)
{
    buffer.allocateAtLeast ((int) (0.2f * sampleRate));
    writeIndex = 0;
    maxDelay = 0.05f * sampleRate;
    ratio = 2.0f;
    phaseIncrement = 40.0f / sampleRate;
    phase = 0.0f;
    delay1 = 0.0f;
    delay2 = 0.025f * sampleRate;
}

float OctaveShifter::processWith (float x, const Weights& weightsNow) noexcept
{
    buffer.data[(size_t) writeIndex] = x;
    const float g1 = weightsNow.g1;
    const float g2 = weightsNow.g2;
    const float phase2 = phase >= 0.5f ? phase - 0.5f : phase + 0.5f;
    const float ringLength = (float) buffer.length();

    auto readHead = [&] (float delay) noexcept
    {
        float r = (float) writeIndex - delay;
        // The delays stay within the ring, so at most a couple of raises are ever needed.
        for (int guard = 0; r < 0.0f && guard < 4; ++guard)
            r += ringLength;
        if (r < 0.0f)
            r = 0.0f;
        // r is +0 or more (a difference of a whole sample count and a delay, raised into the ring),
        // where truncation is floor: without the library call the baseline instruction set needs.
        const float nf = (float) (int) r;
        const int n = (int) nf;
        const float f = r - nf;
        return f * buffer.data[(size_t) ((n + 1) & buffer.mask)] + (1.0f - f) * buffer.data[(size_t) (n & buffer.mask)];
    };
    const float head1 = readHead (delay1);
    const float head2 = readHead (delay2);

    delay1 -= ratio - 1.0f;
    delay2 -= ratio - 1.0f;
    phase += phaseIncrement;
    if (phase >= 1.0f)
    {
        delay1 = maxDelay;
        phase -= 1.0f;
    }
    if (phase2 < 1.0f && phase2 + phaseIncrement >= 1.0f)
        delay2 = maxDelay;
    writeIndex = (writeIndex + 1) & buffer.mask;
    return head1 * g1 + head2 * g2;
}
} // namespace vortane::fx
