#pragma once

#include "parameters/ParameterIndices.h"
#include "processor/dsp/TransientDetector.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

// Signals, parameter snapshots and a block runner for the transient detector tests.
namespace detector_test
{
inline constexpr int numParams = 364;
using Snapshot = std::array<float, numParams>;

// The detector's parameters at their defaults (threshold 1 -6 dB, threshold 2 -15 dB, sensitivity 50,
// no hold, detection EQ off, 10 ms lookahead, percussive mode).
inline Snapshot defaultSnapshot()
{
    using namespace ParamIndex;
    Snapshot s {};
    s[TD_THRESHOLD_A] = -6.0f;
    s[TD_THRESHOLD_B] = -15.0f;
    s[TD_THRESHOLD_C] = -30.0f;
    s[TD_THRESHOLD_FLOOR] = -60.0f;
    s[TD_SENSITIVITY_A] = 50.0f;
    s[TD_SENSITIVITY_B] = 50.0f;
    for (int t = 0; t < 2; ++t)
    {
        s[(size_t) tdFilter (t, TdFilter::LOW_CUT_FREQ)] = 80.0f;
        s[(size_t) tdFilter (t, TdFilter::LOW_CUT_Q)] = 0.707f;
        s[(size_t) tdFilter (t, TdFilter::HIGH_CUT_FREQ)] = 12000.0f;
        s[(size_t) tdFilter (t, TdFilter::HIGH_CUT_Q)] = 0.707f;
        s[(size_t) tdFilter (t, TdFilter::LOW_CUT_SLOPE)] = 1.0f;
        s[(size_t) tdFilter (t, TdFilter::HIGH_CUT_SLOPE)] = 1.0f;
    }
    s[TD_LOOKAHEAD] = 10.0f;
    s[TD_AMPLITUDE_SCOPE] = 5.0f;
    s[TD_DETECTION_MODE] = 0.0f;
    s[TD_UI_ACTIVE_LANE] = 1.0f;
    s[TD_UI_EQ_MODE] = 1.0f;
    return s;
}

// Bursts of a 1 kHz sine with a 0.5 ms rise and an exponential decay (time constant 8 ms), each
// burstMs long, one every periodMs, starting at startMs, over silence.
inline std::vector<float> burstTrain (double fs, double seconds, float amplitude, double startMs, double periodMs,
                                      double burstMs = 40.0)
{
    std::vector<float> x ((size_t) (seconds * fs), 0.0f);
    const auto period = (size_t) std::lround (periodMs * 0.001 * fs);
    const auto start = (size_t) std::lround (startMs * 0.001 * fs);
    const auto length = (size_t) std::lround (burstMs * 0.001 * fs);
    for (size_t onset = start; onset < x.size(); onset += period)
    {
        for (size_t k = 0; k < length && onset + k < x.size(); ++k)
        {
            const double t = (double) k / fs;
            const double rise = std::min (1.0, t / 0.0005);
            const double decay = std::exp (-t / 0.008);
            x[onset + k] = (float) (amplitude * rise * decay * std::sin (2.0 * 3.14159265358979 * 1000.0 * t));
        }
    }
    return x;
}

inline std::vector<size_t> burstOnsets (double fs, double seconds, double startMs, double periodMs)
{
    std::vector<size_t> onsets;
    const auto total = (size_t) (seconds * fs);
    const auto period = (size_t) std::lround (periodMs * 0.001 * fs);
    for (auto onset = (size_t) std::lround (startMs * 0.001 * fs); onset < total; onset += period)
        onsets.push_back (onset);
    return onsets;
}

inline std::vector<float> sine (double fs, double seconds, float amplitude, double hz)
{
    std::vector<float> x ((size_t) (seconds * fs));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (amplitude * std::sin (2.0 * 3.14159265358979 * hz * (double) i / fs));
    return x;
}

struct MarkTrace
{
    std::vector<std::uint8_t> hard, soft;
    std::vector<int> latency; // after each block
};

// Runs the mono signal through the detector as a stereo pair (both channels equal) in blocks.
inline MarkTrace runDetector (vortane::dsp::TransientDetector& detector, const std::vector<float>& mono,
                              const Snapshot& snapshot, int blockSize)
{
    MarkTrace trace;
    std::vector<std::uint8_t> hard, soft;
    hard.reserve ((size_t) blockSize * 2);
    soft.reserve ((size_t) blockSize * 2);
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    for (size_t start = 0; start < mono.size(); start += (size_t) blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, mono.size() - start);
        for (int i = 0; i < n; ++i)
            left[(size_t) i] = right[(size_t) i] = mono[start + (size_t) i];
        const float* channels[] = { left.data(), right.data() };
        detector.process (channels, 2, n, hard, soft, snapshot.data());
        trace.hard.insert (trace.hard.end(), hard.begin(), hard.end());
        trace.soft.insert (trace.soft.end(), soft.begin(), soft.end());
        trace.latency.push_back (detector.getLatencySamples());
    }
    return trace;
}

inline int countMarks (const std::vector<std::uint8_t>& marks, size_t from = 0, size_t to = SIZE_MAX)
{
    int count = 0;
    for (size_t i = from; i < std::min (to, marks.size()); ++i)
        count += marks[i] != 0 ? 1 : 0;
    return count;
}

// Index of the first mark at or after `from`, or -1.
inline long firstMark (const std::vector<std::uint8_t>& marks, size_t from, size_t to = SIZE_MAX)
{
    for (size_t i = from; i < std::min (to, marks.size()); ++i)
        if (marks[i] != 0)
            return (long) i;
    return -1;
}
} // namespace detector_test
