#pragma once

// Annotated drum material for the detection fit: where each hit begins and what kind of hit it is,
// with a quiet sustained pad under it, and lane shares measured through the real processor.
#include "parameters/ParameterIndices.h"
#include "processor/PluginProcessor.h"
#include "reference/RealMaterial.h"
#include "support/BlockRunner.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace fit_material
{
enum class HitClass
{
    hard,      // kicks and backbeat snares
    ghost,     // ghost notes
    closedHat, // closed hi-hats
    openHat,
    sustained, // ride and crash: their ring belongs with the sustained rest
    other,     // toms, side stick: no lane asked of them
};

inline const char* className (HitClass c)
{
    switch (c)
    {
        case HitClass::hard: return "hard";
        case HitClass::ghost: return "ghost";
        case HitClass::closedHat: return "closed hat";
        case HitClass::openHat: return "open hat";
        case HitClass::sustained: return "ride/crash";
        case HitClass::other: return "other";
    }
    return "?";
}

struct Hit
{
    int onset; // sample
    HitClass kind;
};

struct Loop
{
    std::string name;
    double sampleRate = 48000.0;
    std::vector<float> left, right;
    std::vector<Hit> hits;
    // Hits before this sample are not measured (the detector's levels settle on the first bar).
    int measuredFrom = 0;
    // Stretches with no hit sounding, where only the sustained part plays: [begin, end) samples.
    std::vector<std::pair<int, int>> restStretches;
};

inline float peakOf (const Loop& loop)
{
    float peak = 0.0f;
    for (size_t i = 0; i < loop.left.size(); ++i)
        peak = std::max ({ peak, std::abs (loop.left[i]), std::abs (loop.right[i]) });
    return peak;
}

// The loop scaled to a peak level in dBFS.
inline Loop atPeakDb (Loop loop, float peakDb)
{
    const float gain = std::pow (10.0f, peakDb / 20.0f) / std::max (peakOf (loop), 1.0e-9f);
    for (auto* channel : { &loop.left, &loop.right })
        for (auto& x : *channel)
            x *= gain;
    return loop;
}

// Two bars of a 120 BPM groove at 48 kHz, made by our own code: kicks on 1 and 3, snares on 2 and 4
// (hard), ghost snares about 14 dB below the snare, closed hats on the off-beats about 12 dB below it,
// and a soft detuned saw pad (about 30 dB below the hits) throughout. The last beat of each bar holds no hit,
// so the pad plays alone there.
inline Loop syntheticGroove()
{
    Loop loop;
    loop.name = "synthetic";
    const double fs = loop.sampleRate;
    const int sixteenth = (int) (fs * 0.125);
    const int length = 32 * sixteenth;
    std::vector<double> l ((size_t) length, 0.0), r ((size_t) length, 0.0);
    juce::Random random (20261218);
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;

    const auto addKick = [&] (int at, double amp)
    {
        double phase = 0.0;
        for (int k = 0; k < (int) (0.4 * fs) && at + k < length; ++k)
        {
            const double t = k / fs;
            const double hz = 50.0 + 100.0 * std::exp (-t / 0.02);
            phase += twoPi * hz / fs;
            const double v = amp * std::exp (-t / 0.04) * std::sin (phase) * std::min (1.0, t / 0.0005);
            l[(size_t) (at + k)] += v;
            r[(size_t) (at + k)] += v;
        }
    };
    const auto addSnare = [&] (int at, double amp)
    {
        double lp = 0.0;
        for (int k = 0; k < (int) (0.3 * fs) && at + k < length; ++k)
        {
            const double t = k / fs;
            const double noise = 2.0 * random.nextDouble() - 1.0;
            lp += 0.5 * (noise - lp);
            const double body = 0.6 * std::sin (twoPi * 190.0 * t) * std::exp (-t / 0.03);
            const double v = amp * (body + 0.7 * lp * std::exp (-t / 0.05)) * std::min (1.0, t / 0.0005);
            l[(size_t) (at + k)] += v;
            r[(size_t) (at + k)] += v * 0.95;
        }
    };
    const auto addHat = [&] (int at, double amp, double decay)
    {
        double previous = 0.0;
        for (int k = 0; k < (int) (6.0 * decay * fs) && at + k < length; ++k)
        {
            const double t = k / fs;
            const double noise = 2.0 * random.nextDouble() - 1.0;
            const double bright = noise - previous; // a first difference: mostly above 5 kHz
            previous = noise;
            const double v = amp * 0.5 * bright * std::exp (-t / decay) * std::min (1.0, t / 0.0003);
            l[(size_t) (at + k)] += v * 0.9;
            r[(size_t) (at + k)] += v;
        }
    };

    for (int bar = 0; bar < 2; ++bar)
    {
        const int b = bar * 16 * sixteenth;
        const auto hit = [&] (int step, HitClass kind) { loop.hits.push_back ({ b + step * sixteenth, kind }); };
        addKick (b, 1.0);
        hit (0, HitClass::hard);
        addHat (b + 2 * sixteenth, 0.2, 0.012);
        hit (2, HitClass::closedHat);
        addSnare (b + 4 * sixteenth, 0.8);
        hit (4, HitClass::hard);
        addHat (b + 6 * sixteenth, 0.2, 0.012);
        hit (6, HitClass::closedHat);
        addSnare (b + 7 * sixteenth, 0.16);
        hit (7, HitClass::ghost);
        addKick (b + 8 * sixteenth, 0.9);
        hit (8, HitClass::hard);
        addSnare (b + 10 * sixteenth, 0.17);
        hit (10, HitClass::ghost);
        addHat (b + 11 * sixteenth, 0.2, 0.012);
        hit (11, HitClass::closedHat);
        // beat 4 (steps 12 .. 15): the pad alone
        loop.restStretches.push_back ({ b + 12 * sixteenth + (int) (0.1 * fs), b + 16 * sixteenth - (int) (0.005 * fs) });
    }

    // the pad: three detuned saws per side, a minor chord, 30 ms fade-in
    const double chord[] = { 220.0, 261.63, 329.63 };
    for (int i = 0; i < length; ++i)
    {
        const double t = i / fs;
        double left = 0.0, right = 0.0;
        for (double hz : chord)
        {
            left += 2.0 * std::fmod (t * hz * 1.003, 1.0) - 1.0;
            right += 2.0 * std::fmod (t * hz * 0.997, 1.0) - 1.0;
        }
        const double gain = 0.01 * std::min (1.0, t / 0.03);
        l[(size_t) i] += gain * left;
        r[(size_t) i] += gain * right;
    }

    loop.left.assign (l.begin(), l.end());
    loop.right.assign (r.begin(), r.end());
    std::sort (loop.hits.begin(), loop.hits.end(), [] (const Hit& a, const Hit& b) { return a.onset < b.onset; });
    return atPeakDb (std::move (loop), -1.0f);
}

// The loop played `times` times in a row (a loop in a session plays on; the detector's levels settle
// on its first pass, so only the later passes are measured).
inline Loop repeated (const Loop& loop, int times)
{
    Loop result = loop;
    const int length = (int) loop.left.size();
    result.measuredFrom = length;
    for (int t = 1; t < times; ++t)
    {
        result.left.insert (result.left.end(), loop.left.begin(), loop.left.end());
        result.right.insert (result.right.end(), loop.right.begin(), loop.right.end());
        for (const auto& hit : loop.hits)
            result.hits.push_back ({ hit.onset + t * length, hit.kind });
        for (const auto& [from, to] : loop.restStretches)
            result.restStretches.push_back ({ from + t * length, to + t * length });
    }
    return result;
}

// A drum loop played on a recorded kit, with its hits' classes as annotated. Its rest stretches are the
// rings of the ride and crash hits, from 60 ms after each to 5 ms before the next hit.
inline bool realLoop (vortane::reference::RealPiece piece, Loop& loop, std::string& error)
{
    using vortane::reference::HitClass;
    vortane::reference::RealMaterial material;
    if (! vortane::reference::makeRealMaterial (piece, -1.0, material, error))
        return false;
    loop = {};
    loop.name = vortane::reference::realPieceName (piece);
    loop.sampleRate = vortane::reference::realSampleRate;
    loop.left = std::move (material.left);
    loop.right = std::move (material.right);
    loop.measuredFrom = (int) (2.0 * loop.sampleRate);
    for (const auto& hit : material.hits)
    {
        const auto kind = hit.hitClass == HitClass::hardHit     ? fit_material::HitClass::hard
                          : hit.hitClass == HitClass::ghostNote ? fit_material::HitClass::ghost
                          : hit.hitClass == HitClass::closedHat ? fit_material::HitClass::closedHat
                          : hit.hitClass == HitClass::openHat   ? fit_material::HitClass::openHat
                          : hit.hitClass == HitClass::sustained ? fit_material::HitClass::sustained
                                                                : fit_material::HitClass::other;
        loop.hits.push_back ({ hit.onsetSample, kind });
    }
    const int after = (int) (0.060 * loop.sampleRate), before = (int) (0.005 * loop.sampleRate);
    for (size_t h = 0; h + 1 < loop.hits.size(); ++h)
    {
        if (loop.hits[h].kind != fit_material::HitClass::sustained)
            continue;
        const int from = loop.hits[h].onset + after;
        int to = (int) loop.left.size();
        for (size_t next = h + 1; next < loop.hits.size(); ++next)
            if (loop.hits[next].onset > loop.hits[h].onset)
            {
                to = loop.hits[next].onset - before;
                break;
            }
        if (to - from >= (int) (0.030 * loop.sampleRate))
            loop.restStretches.push_back ({ from, to });
    }
    return true;
}

// Lane shares of one hit (5 .. 20 ms after its onset) or of a stretch: each lane's energy over the
// three lanes' energy.
using Shares = std::array<double, 3>;

struct LaneRender
{
    std::array<std::vector<float>, 3> lanes; // channel mean of each lane, aligned to the input
};

// Renders the loop through the multi-output processor with the given detection thresholds (and
// detection mode and lookahead) and returns the three lanes' pre-FX outputs, aligned to the input.
inline LaneRender renderLanes (const Loop& loop, float threshold1Db, float threshold2Db, int mode, float lookaheadMs = 10.0f)
{
    PluginProcessor processor (BuildVariant::MultiOut);
    processor.enableAllBuses();
    processor.setRateAndBufferSizeDetails (loop.sampleRate, 512);
    processor.prepareToPlay (loop.sampleRate, 512);
    auto& manager = *processor.stateManager;
    manager.set_parameter_value (ParamIndex::TD_THRESHOLD_A, threshold1Db);
    manager.set_parameter_value (ParamIndex::TD_THRESHOLD_B, threshold2Db);
    manager.set_parameter_value (ParamIndex::TD_DETECTION_MODE, (float) mode);
    manager.set_parameter_value (ParamIndex::TD_LOOKAHEAD, lookaheadMs);
    const int latency = PluginProcessor::latencyForLookahead (manager.get_raw_value (ParamIndex::TD_LOOKAHEAD), loop.sampleRate);

    auto left = loop.left, right = loop.right;
    left.resize (left.size() + (size_t) latency, 0.0f);
    right.resize (right.size() + (size_t) latency, 0.0f);
    const auto out = testing_support::runInBlocks (processor, left, right, { 512 }, {}, [] (int) { return false; });
    LaneRender render;
    for (int k = 0; k < 3; ++k)
    {
        auto& lane = render.lanes[(size_t) k];
        lane.resize (loop.left.size());
        for (size_t i = 0; i < lane.size(); ++i)
            lane[i] = 0.5f * (out[(size_t) (2 + 2 * k)][i + (size_t) latency] + out[(size_t) (3 + 2 * k)][i + (size_t) latency]);
    }
    return render;
}

// Lane shares of the energy of several stretches together.
inline Shares sharesOverAll (const LaneRender& render, const std::vector<std::pair<int, int>>& stretches)
{
    Shares energy {};
    for (const auto& [from, to] : stretches)
        for (size_t k = 0; k < 3; ++k)
            for (int i = std::max (0, from); i < std::min (to, (int) render.lanes[k].size()); ++i)
                energy[k] += (double) render.lanes[k][(size_t) i] * render.lanes[k][(size_t) i];
    const double total = energy[0] + energy[1] + energy[2];
    for (auto& e : energy)
        e = total > 0.0 ? e / total : 0.0;
    return energy;
}

inline Shares sharesOver (const LaneRender& render, int from, int to)
{
    return sharesOverAll (render, { { from, to } });
}

inline Shares hitShares (const LaneRender& render, const Hit& hit, double sampleRate)
{
    return sharesOver (render, hit.onset + (int) (0.005 * sampleRate), hit.onset + (int) (0.020 * sampleRate));
}
} // namespace fit_material
