// The reverb's tank: one sample of the 16-line feedback delay network (line reads with their
// wander, injection, sign flips, Hadamard mix, per-line filters, all-passes and saturation, the
// write) and the output taps and line sums it hands to the output stage.

#include "ReverbBlock.h"

#include "dsp_common/DspHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vortane::fx
{
using namespace reverb;


//==============================================================================
void hadamard16 (float* v) noexcept
{
    hadamardInPlace (v);
}

//==============================================================================
std::uint32_t ReverbUnit::nextRandom() noexcept
{
    lcgState = lcgState * 1664525u + 1013904223u;
    return lcgState;
}

float ReverbUnit::readLine (int k, float distance) const noexcept
{
    if (! warm && distance + 2.0f > (float) samplesWritten)
        return 0.0f;
    return readWarmLine (k, distance);
}

float ReverbUnit::readWarmLine (int k, float distance) const noexcept
{
    const int n = (int) distance;
    const float f = distance - (float) n;
    const float* at = lineRows + ((lineWrite - n) & lineRowMask) * numLines + k;
    return (1.0f - f) * at[0] + f * at[-numLines];
}

void ReverbUnit::updateWander() noexcept
{
    const float elapsed = 16.0f / fs;
    for (int k = 0; k < numLines; ++k)
    {
        wanderTimer[(size_t) k] -= elapsed;
        if (wanderTimer[(size_t) k] <= 0.0f)
        {
            const std::uint32_t x = nextRandom();
            wanderTarget[(size_t) k] = ((float) (x >> 8) * 1.1920929e-07f - 1.0f) * wanderDepth[(size_t) k] * wanderScale;
            const std::uint32_t x2 = nextRandom();
            wanderTimer[(size_t) k] = (float) (x2 >> 8) * 5.3644178e-09f + 0.03f;
        }
    }
}

bool ReverbUnit::networkStep (float e, float decay, bool wanderDue, float& leftOut, float& rightOut) noexcept
{
    return networkStepWith<PlainReads> (e, decay, wanderDue, leftOut, rightOut);
}
} // namespace vortane::fx
