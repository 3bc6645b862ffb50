#include "SlopeFilter.h"

#include "DspHelpers.h"

#include <algorithm>
#include <cmath>

namespace vortane::dsp
{
namespace
{
    constexpr std::array<int, SlopeFilter::numSlopes> sectionTable { 0, 1, 1, 2, 2, 3, 4, 6, 8, 16 };
    constexpr std::array<bool, SlopeFilter::numSlopes> firstOrderTable { true,  false, true,  false, true,
                                                                         false, false, false, false, false };
    constexpr double pi = 3.14159265358979323846;
    constexpr float butterworthQ = 0.707f;
} // namespace

int SlopeFilter::clampSlopeIndex (int slopeIndex) noexcept
{
    return std::clamp (slopeIndex, 0, numSlopes - 1);
}

int SlopeFilter::sectionsForSlope (int slopeIndex) noexcept
{
    return sectionTable[(size_t) clampSlopeIndex (slopeIndex)];
}

bool SlopeFilter::firstOrderForSlope (int slopeIndex) noexcept
{
    return firstOrderTable[(size_t) clampSlopeIndex (slopeIndex)];
}

void SlopeFilter::setSlope (int slopeIndex) noexcept
{
    const int newCount = sectionsForSlope (slopeIndex);
    const bool newFirstOrder = firstOrderForSlope (slopeIndex);

    for (int i = newCount; i < numActiveSections; ++i)
    {
        sections[(size_t) i].s1 = 0.0f;
        sections[(size_t) i].s2 = 0.0f;
    }

    if (firstOrderOn && ! newFirstOrder)
        firstOrderZ = 0.0f;

    numActiveSections = newCount;
    firstOrderOn = newFirstOrder;
}

void SlopeFilter::setup (float cutoffHz, float q, double sampleRate) noexcept
{
    // A zero or broken rate would divide by zero in the prewarp; keep the last good response.
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate) || ! std::isfinite (cutoffHz) || ! std::isfinite (q))
        return;

    const double nyquistLimitHz = 0.45 * sampleRate;
    const double fc = (double) cutoffHz > nyquistLimitHz ? nyquistLimitHz : std::max ((double) cutoffHz, 20.0);
    const double g = std::tan (pi * fc / sampleRate);
    const bool brickwall = numActiveSections == maxSections;

    for (int i = 0; i < numActiveSections; ++i)
    {
        auto& s = sections[(size_t) i];
        const float sectionQ = std::clamp ((i == 0 && ! brickwall) ? q : butterworthQ, 0.025f, 40.0f);
        const double k = 1.0 / (double) sectionQ;
        const double a1 = 1.0 / (1.0 + g * (g + k));
        const double a2 = g * a1;
        s.g = (float) g;
        s.k = (float) k;
        s.a1 = (float) a1;
        s.a2 = (float) a2;
        s.a3 = (float) (g * a2);
    }

    if (firstOrderOn)
        firstOrderG = (float) (g / (1.0 + g));
}

void SlopeFilter::copyCoefficientsFrom (const SlopeFilter& other) noexcept
{
    numActiveSections = other.numActiveSections;
    firstOrderOn = other.firstOrderOn;
    firstOrderG = other.firstOrderG;

    for (size_t i = 0; i < sections.size(); ++i)
    {
        auto& s = sections[i];
        const auto& o = other.sections[i];
        s.g = o.g;
        s.k = o.k;
        s.a1 = o.a1;
        s.a2 = o.a2;
        s.a3 = o.a3;
    }
}

void SlopeFilter::reset() noexcept
{
    for (auto& s : sections)
    {
        s.s1 = 0.0f;
        s.s2 = 0.0f;
    }
    firstOrderZ = 0.0f;
}

} // namespace vortane::dsp
