// The transient display's decibel range: the fixed ranges of the amplitude-scope choices, and the
// adaptive zoom that follows the median and the loud end of the recent levels (a step every fourth
// display frame, on the render thread, or on the message thread while the display is hidden).

#include "TransientVisualizer.h"

#include <algorithm>
#include <cmath>

// Turns a scope choice into fixed decibel limits, or eases the limits toward recent levels. The
// adaptive step copies the level ring under historyMutex, ranks the copy unlocked, and stores the
// result both as its own starting point for the next step and as the limits drawColumns reads.
juce::Range<float> TransientVisualizer::fixedRangeFor (float amplitudeScopeRaw) noexcept
{
    const auto scaleDb = VisualizerRules::amplitudeScaleDb (amplitudeScopeRaw);
    return { -1.09375f * scaleDb, 0.09375f * scaleDb };
}

void TransientVisualizer::computeAdaptiveRange()
{
    adaptiveRangeStep (zoomScratch);
}

void TransientVisualizer::adaptiveRangeStep (std::vector<float>& scratch)
{
    int n = 0;
    {
        const std::lock_guard<std::mutex> lock (historyMutex);
        n = levelCount;
        if (n == 0)
            return;
        scratch.resize ((size_t) n);
        // Index of the oldest level: with capacity 8, write position 2 and 5 levels, reading
        // starts at 5 and wraps to 0.
        const auto start = (levelWritePos - n + levelCapacity) % levelCapacity;
        for (int i = 0; i < n; ++i)
            scratch[(size_t) i] = levelHistory[(size_t) ((start + i) % levelCapacity)];
    }
    if (closing || exitRequested())
        return;

    const auto medianRank = (size_t) ((float) n * 0.5f);
    // For 100 levels the ranks are 50 and 99; the cap keeps the index inside short histories.
    const auto highRank = juce::jmin ((size_t) n - 1, (size_t) ((float) n * 0.995f));
    std::nth_element (scratch.begin(), scratch.begin() + (std::ptrdiff_t) medianRank, scratch.end());
    const auto medianDb = scratch[medianRank];
    std::nth_element (scratch.begin(), scratch.begin() + (std::ptrdiff_t) highRank, scratch.end());
    const auto highDb = scratch[highRank];

    auto minDb = zoomMinDb.load();
    auto maxDb = zoomMaxDb.load();

    // Near silence the range drifts back to -70 and 6 dB, 8% per step: a floor of -40 becomes
    // -42.4.
    if (highDb < -60.0f)
    {
        minDb = 0.92f * minDb - 0.08f * 70.0f;
        maxDb = 0.92f * maxDb + 0.08f * 6.0f;
    }
    else
    {
        auto lo = juce::jlimit (-70.0f, 6.0f, medianDb - 0.5f);
        auto hi = juce::jlimit (-70.0f, 6.0f, highDb + 4.0f);
        // Widens a narrow target to 12 dB around its middle, less where a limit cuts it off.
        if (hi - lo < 12.0f)
        {
            const auto middle = (lo + hi) / 2.0f;
            hi = juce::jmin (middle + 6.0f, 6.0f);
            lo = juce::jmax (-70.0f, middle - 6.0f);
        }

        // From the fully open range the target is taken at once, without easing.
        if (minDb > -69.0f || maxDb < 5.0f)
        {
            const auto d = lo - minDb;
            if (std::abs (d) > 0.5f)
            {
                // Widening is quick, narrowing slow: from -60, a target of -70 gives -64, but -40
                // gives only -59.4.
                const auto w = d >= 0.0f ? 0.97f : 0.6f;
                minDb = (1.0f - w) * lo + w * minDb;
            }
            const auto e = hi - maxDb;
            if (std::abs (e) > 0.5f)
            {
                const auto w = e > 0.0f ? 0.6f : 0.97f;
                maxDb = (1.0f - w) * hi + w * maxDb;
            }
        }
        else
        {
            minDb = lo;
            maxDb = hi;
        }
    }

    zoomMinDb = minDb;
    zoomMaxDb = maxDb;
    displayMinDb = minDb;
    displayMaxDb = maxDb;
}
