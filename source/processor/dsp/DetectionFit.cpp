#include "DetectionFit.h"

#include "TransientDetector.h"
#include "parameters/ParameterIndices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vortane::dsp
{
namespace
{
constexpr float lowestThresholdDb = -70.0f, highestThresholdDb = 6.0f, thresholdStepDb = 0.2f;
constexpr int blockLength = 512;

// An onset must stand this far above the loudest of the sound around it to count as a hit.
constexpr float hitAboveRestDb = 6.0f;
// An onset's level must rise this far over the level just before it.
constexpr float onsetRiseDb = 3.0f;
// Two classes of hits are told apart only by a gap at least this wide between their strengths.
constexpr float smallestClassGapDb = 3.0f;
// The loudest class lies within this range below the loudest hit.
constexpr float loudClassRangeDb = 24.0f;
// How loud the rest gets: this fraction of its levels lies below.
constexpr double restPercentile = 0.99;
// Threshold 2's place between the rest (0) and the softest hit (1).
constexpr float softRestFraction = 0.35f;
// Threshold 2 is tried lower by these steps while the rest gains less than the allowance in lane 2.
constexpr int lowerSteps = 4;
constexpr float lowerStepDb = 2.0f;
constexpr float restSoftAllowance = 0.05f;
// Where the classes are not clearly apart, the thresholds keep this far below the class above them.
constexpr float marginDb = 3.0f;

float decibels (float linear) noexcept
{
    return 20.0f * std::log10 (std::max (linear, 1.0e-9f));
}

float onThresholdSteps (float db) noexcept
{
    return std::clamp (std::round (db / thresholdStepDb) * thresholdStepDb, lowestThresholdDb, highestThresholdDb);
}

// The p-th fraction (0 .. 1) of the values, which are reordered.
float percentile (std::vector<float>& values, double p)
{
    if (values.empty())
        return 0.0f;
    const auto k = (std::size_t) std::clamp ((double) (values.size() - 1) * p, 0.0, (double) (values.size() - 1));
    std::nth_element (values.begin(), values.begin() + (std::ptrdiff_t) k, values.end());
    return values[k];
}

struct Onset
{
    int position;
    float strength1Db, strength2Db; // how far the onset reaches on each threshold's detection signal
};

// What the detector's front end makes of the stretch, sample by sample: the level each threshold is
// compared with (the larger of the EQ'd detection signal, the onset envelope and the fast level, as
// the engines take it) and whether the sample shows an onset (the fast level rising over the slow
// one, clear of the noise floor), neither of which depends on the thresholds.
struct FrontEndReading
{
    std::vector<float> level1, level2;
    // The level threshold 2 must stay above for the sample to start no soft event from its onset
    // envelope alone, nor to hold one started before: the smaller of the level and the onset envelope
    // over threshold 2's sensitivity, over the 0.8 of the release level (a low decay is loud but
    // rises slowly; a cymbal's ring rises fast all the time).
    std::vector<float> softTrigger2;
    std::vector<std::uint8_t> onsetFeature;
    int refractorySamples = 1;
    // The percussive engine with lookahead marks a hard event back to the hit's onset; the other
    // engines open lane 1 only where the attack crosses threshold 1.
    bool marksFromOnset = false;
};

FrontEndReading readFrontEnd (const float* mono, int n, double sampleRate, const float* snapshot)
{
    using namespace ParamIndex;
    FrontEndReading reading;
    reading.level1.resize ((std::size_t) n);
    reading.level2.resize ((std::size_t) n);
    reading.softTrigger2.resize ((std::size_t) n);
    reading.onsetFeature.resize ((std::size_t) n);

    TransientDetector detector (sampleRate, snapshot[TD_THRESHOLD_A], snapshot[TD_THRESHOLD_B], snapshot[TD_LOOKAHEAD]);
    std::vector<DetectorInputs> trace ((std::size_t) blockLength);
    std::vector<std::uint8_t> hard, soft;
    hard.reserve ((std::size_t) blockLength);
    soft.reserve ((std::size_t) blockLength);
    detector.setInputTrace (trace.data());
    const auto& engines = detector.getEngines();
    reading.refractorySamples = std::max (1, engines.getPercussiveLengths().refractory);

    for (int start = 0; start < n; start += blockLength)
    {
        const int length = std::min (blockLength, n - start);
        const float* channels[] = { mono + start };
        detector.process (channels, 1, length, hard, soft, snapshot);
        for (int k = 0; k < length; ++k)
        {
            const auto& in = trace[(std::size_t) k];
            const auto f = engines.measureFeatures (in, false);
            const auto i = (std::size_t) (start + k);
            reading.level1[i] = f.m1;
            reading.level2[i] = f.m2;
            // The detector's onset level is threshold 2 times its sensitivity factor.
            const float sensitivity2 = in.t2 > 0.0f ? in.s2 / in.t2 : 1.0f;
            reading.softTrigger2[i] = std::min (f.m2, in.onsetEnvelope / sensitivity2) / 0.8f;
            // The engines' rise test (the fast level 15 % over the slow one) with their loudness
            // gate as it stands while a rise is under way: the level clear of the noise floor.
            const bool loud = 1.6f * f.gate < std::max (f.m1, f.m2);
            reading.onsetFeature[i] = f.rising && loud ? 1 : 0;
        }
    }
    reading.marksFromOnset = detector.getMode() == 0 && detector.getLatencySamples() > 0;
    return reading;
}

// Onsets: where the onset feature switches on and the level in the next 10 ms stands at least
// onsetRiseDb above the level of the 30 ms before it (a rise within a hit's body, the ripple of a low
// note or the beating of a pad is no new onset), at most one per refractory period (the percussive
// engine starts no new event sooner). Each onset's strength is its peak level in those 10 ms.
std::vector<Onset> findOnsets (const FrontEndReading& reading, double sampleRate)
{
    const int n = (int) reading.level1.size();
    const int ahead = std::max (1, (int) std::lround (0.010 * sampleRate));
    // The feature can switch on a few milliseconds into a quiet hit (the rise test needs the fast
    // level above a fixed minimum), so the level before is taken from 35 to 5 ms before it.
    const int behindFrom = std::max (1, (int) std::lround (0.035 * sampleRate));
    const int behindTo = (int) std::lround (0.005 * sampleRate);
    const float riseFactor = std::pow (10.0f, onsetRiseDb / 20.0f);
    std::vector<Onset> onsets;
    int last = -reading.refractorySamples;
    for (int i = 1; i < n; ++i)
    {
        const auto k = (std::size_t) i;
        if (reading.onsetFeature[k] == 0 || reading.onsetFeature[k - 1] != 0 || i - last < reading.refractorySamples)
            continue;
        float peak1 = 0.0f, peak2 = 0.0f, before = 0.0f;
        for (int j = i; j < std::min (n, i + ahead); ++j)
        {
            peak1 = std::max (peak1, reading.level1[(std::size_t) j]);
            peak2 = std::max (peak2, reading.level2[(std::size_t) j]);
        }
        for (int j = std::max (0, i - behindFrom); j < i - behindTo; ++j)
            before = std::max ({ before, reading.level1[(std::size_t) j], reading.level2[(std::size_t) j] });
        if (! (std::max (peak1, peak2) >= riseFactor * before))
            continue;
        last = i;
        onsets.push_back ({ i, decibels (peak1), decibels (peak2) });
    }
    return onsets;
}

// The loudest the sustained rest gets on one detection signal: the restPercentile of its level over
// the later part of each stretch between onsets (past the hits' attacks), or of the whole stretch
// when it holds fewer than two onsets.
float restLevelDb (const std::vector<float>& level, const std::vector<Onset>& onsets, double sampleRate)
{
    const int n = (int) level.size();
    const int guard = (int) std::lround (0.002 * sampleRate);
    std::vector<float> rest;
    if (onsets.size() < 2)
    {
        rest = level;
    }
    else
    {
        for (std::size_t k = 0; k < onsets.size(); ++k)
        {
            const int from = onsets[k].position;
            const int to = k + 1 < onsets.size() ? onsets[k + 1].position : n;
            for (int i = from + (int) (0.6 * (to - from)); i < to - guard; ++i)
                rest.push_back (level[(std::size_t) i]);
        }
        if (rest.empty())
            rest = level;
    }
    return decibels (percentile (rest, restPercentile));
}

// The widest gap between neighbours in descending strengths, within loudClassRangeDb of the loudest:
// the index of the last value above it, or -1 when no gap is at least smallestClassGapDb wide.
int widestGap (const std::vector<float>& descending)
{
    int best = -1;
    float widest = smallestClassGapDb;
    for (std::size_t k = 0; k + 1 < descending.size() && descending[k] >= descending.front() - loudClassRangeDb; ++k)
    {
        const float gap = descending[k] - descending[k + 1];
        if (gap >= widest)
        {
            widest = gap;
            best = (int) k;
        }
    }
    return best;
}
// Runs the detector itself over the stretch with a pair of thresholds and measures the share of the
// samples away from every onset (from 60 ms after one to 5 ms before the next) that it marks soft:
// the sustained rest that threshold 2 would let into lane 2.
float restMarkedSoft (const float* mono, int n, double sampleRate, const float* snapshot, const std::vector<Onset>& onsets,
                      float threshold1Db, float threshold2Db)
{
    // The detector reads its own block of parameters only (indices 0 to 31).
    std::vector<float> values (snapshot, snapshot + ParamIndex::TD_UI_EQ_MODE + 1);
    values[(std::size_t) ParamIndex::TD_THRESHOLD_A] = threshold1Db;
    values[(std::size_t) ParamIndex::TD_THRESHOLD_B] = threshold2Db;
    values[(std::size_t) ParamIndex::TD_HOLD_A] = 0.0f;
    values[(std::size_t) ParamIndex::TD_HOLD_B] = 0.0f;
    TransientDetector detector (sampleRate, threshold1Db, threshold2Db, values[(std::size_t) ParamIndex::TD_LOOKAHEAD]);
    std::vector<std::uint8_t> hard, soft, softMarks ((std::size_t) n, 0);
    hard.reserve ((std::size_t) blockLength);
    soft.reserve ((std::size_t) blockLength);
    for (int start = 0; start < n; start += blockLength)
    {
        const int length = std::min (blockLength, n - start);
        const float* channels[] = { mono + start };
        detector.process (channels, 1, length, hard, soft, values.data());
        // The marks trail the input by the detector's latency.
        const int latency = detector.getLatencySamples();
        for (int k = 0; k < length; ++k)
            if (start + k - latency >= 0)
                softMarks[(std::size_t) (start + k - latency)] = soft[(std::size_t) k];
    }
    const int after = (int) std::lround (0.060 * sampleRate), before = (int) std::lround (0.005 * sampleRate);
    long restSamples = 0, restSoft = 0;
    for (std::size_t k = 0; k + 1 < onsets.size(); ++k)
        for (int i = onsets[k].position + after; i < onsets[k + 1].position - before; ++i)
        {
            ++restSamples;
            restSoft += softMarks[(std::size_t) i];
        }
    return restSamples > 0 ? (float) restSoft / (float) restSamples : 0.0f;
}
} // namespace

std::vector<float> DetectionFit::monoOf (const float* const* channels, int numChannels, int numSamples)
{
    std::vector<float> mono ((std::size_t) std::max (0, numSamples), 0.0f);
    if (numChannels < 1)
        return mono;
    const int used = std::min (numChannels, 2);
    for (int i = 0; i < numSamples; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < used; ++c)
            sum += channels[c][i];
        mono[(std::size_t) i] = used == 2 ? sum * 0.5f : sum;
    }
    return mono;
}

DetectionFit DetectionFit::analyse (const float* mono, int numSamples, double sampleRate, const float* parameterSnapshot)
{
    DetectionFit fit;
    if (mono == nullptr || parameterSnapshot == nullptr || ! (sampleRate > 0.0)
        || numSamples < (int) std::ceil (minimumSeconds * sampleRate))
    {
        fit.outcome = Outcome::tooShort;
        return fit;
    }
    const int n = (int) std::min ((double) numSamples, maximumSeconds * sampleRate);

    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        if (std::isfinite (mono[i]))
            peak = std::max (peak, std::abs (mono[i]));
    if (decibels (peak) < lowestThresholdDb)
    {
        fit.outcome = Outcome::silence;
        return fit;
    }

    const auto reading = readFrontEnd (mono, n, sampleRate, parameterSnapshot);
    const auto onsets = findOnsets (reading, sampleRate);
    fit.onsets = (int) onsets.size();
    const float rest1Db = restLevelDb (reading.level1, onsets, sampleRate);
    const float rest2Db = restLevelDb (reading.softTrigger2, onsets, sampleRate);

    // The hits: onsets that stand out of the rest on either threshold's signal; loudest first.
    const auto isHit = [&] (const Onset& onset)
    { return onset.strength1Db >= rest1Db + hitAboveRestDb || onset.strength2Db >= rest2Db + hitAboveRestDb; };
    std::vector<float> hits1;
    for (const auto& onset : onsets)
        if (isHit (onset))
            hits1.push_back (onset.strength1Db);
    if (hits1.size() < 2)
    {
        fit.outcome = Outcome::noOnsets;
        return fit;
    }
    std::sort (hits1.begin(), hits1.end(), std::greater<>());

    // Threshold 1 in the widest gap between the loudest hits and the softer ones; with no clear gap
    // every hit is loud, and threshold 1 goes a margin below the softest. Where lane 1 opens only as
    // the attack crosses threshold 1, it sits as low in the gap as the margin over the softer class
    // allows (never above the middle): a line high in the gap is crossed several milliseconds into a
    // hard hit, and the hit's first part stays out of lane 1.
    const int split = widestGap (hits1);
    float threshold1;
    if (split >= 0)
    {
        const float loudBottom = hits1[(std::size_t) split], softTop = hits1[(std::size_t) split + 1];
        threshold1 = 0.5f * (loudBottom + softTop);
        if (! reading.marksFromOnset)
            threshold1 = std::min (threshold1, softTop + marginDb);
    }
    else
        threshold1 = std::max (hits1.back() - marginDb, 0.5f * (hits1.back() + rest1Db));

    // Threshold 2 between the softest hit and the rest, on threshold 2's signal.
    float softest2 = 0.0f;
    bool anySoft = false;
    for (const auto& onset : onsets)
    {
        if (! isHit (onset))
            continue;
        if (onset.strength1Db < threshold1)
        {
            ++fit.softHits;
            softest2 = anySoft ? std::min (softest2, onset.strength2Db) : onset.strength2Db;
            anySoft = true;
        }
        else
        {
            ++fit.hardHits;
        }
    }
    // It sits nearer the rest than the softest hit: a soft event starts when its attack crosses
    // threshold 2, so the lower the line the sooner in the attack it starts, while the rest (whose
    // loudest moments lie below the line) starts none.
    const float softBottom = anySoft ? softest2 : threshold1;
    float threshold2 = rest2Db + softRestFraction * (softBottom - rest2Db);
    threshold2 = std::max (threshold2, rest2Db + 0.5f * hitAboveRestDb);

    fit.threshold1Db = std::max (onThresholdSteps (threshold1), lowestThresholdDb + thresholdStepDb);
    // Threshold 2 at or above threshold 1 would make every hit hard only: it stays a step below.
    fit.threshold2Db = std::min (onThresholdSteps (threshold2), onThresholdSteps (fit.threshold1Db - thresholdStepDb));

    // Lower still where the detector itself lets no more of the rest into lane 2: the lower the line,
    // the sooner in their attacks the soft hits start, and the quieter ones start at all.
    const float baseline = restMarkedSoft (mono, n, sampleRate, parameterSnapshot, onsets, fit.threshold1Db, fit.threshold2Db);
    for (int step = 1; step <= lowerSteps; ++step)
    {
        const float candidate = onThresholdSteps (fit.threshold2Db - lowerStepDb);
        if (candidate >= fit.threshold2Db
            || restMarkedSoft (mono, n, sampleRate, parameterSnapshot, onsets, fit.threshold1Db, candidate) > baseline + restSoftAllowance)
            break;
        fit.threshold2Db = candidate;
    }
    fit.outcome = Outcome::fitted;
    return fit;
}

juce::String DetectionFit::describe() const
{
    switch (outcome)
    {
        case Outcome::fitted:
            return "Fitted: " + juce::String (hardHits) + " hard, " + juce::String (softHits) + " soft hits";
        case Outcome::tooShort: return "Nothing to fit: play a few seconds first";
        case Outcome::silence: return "Nothing to fit: only silence has played";
        case Outcome::noOnsets: return "Nothing to fit: no hits stand out of the sound";
    }
    return {};
}
} // namespace vortane::dsp
