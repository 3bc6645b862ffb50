/*
 * Decides for every sample whether a hit starts, goes on or ends, and whether it is marked hard or
 * soft. detectPercussive turns the sample's levels into features, combines them into hard and soft
 * candidates, thins these out with guard windows and feeds a state machine that holds one event at
 * a time. Without lookahead the event state is smoothed straight into the marks. With lookahead it
 * goes into the rings, where backfill can turn stored entries hard so that a mark begins before
 * the moment of decision. The counters in perc carry over between calls, so calls must come once
 * per sample and in order; the ring's write position is not advanced here.
 */
#pragma once

// The percussive engine's per-sample code. It lives in a header so that the detector's sample loop
// can inline it: the sample's analysis then stays in registers instead of going through memory and
// a call at every sample. Include it only from the detector's and the engines' sources.
#include "DecisionEngines.h"
#include "DetectorMath.h"

#include <algorithm>
#include <cmath>

namespace vortane::dsp
{
// Inlined into the engines: the features then stay in registers instead of a returned struct.
[[gnu::always_inline]] inline TransientFeatures DecisionEngines::measureFeatures (const DetectorInputs& in, bool riseFlag, float riseRatio) const noexcept
{
    TransientFeatures f;
    const float n = in.noiseFloor;
    // The constant part keeps the gate above zero when the noise floor is 0. A floor of 0.01 gives
    // 0.01155.
    f.gate = 1.05f * n + 0.00105f;
    f.m1 = std::max ({ in.d1, in.onsetEnvelope, in.fastLevel });
    f.m2 = std::max ({ in.d2, in.onsetEnvelope, in.fastLevel });
    f.above1 = f.m1 > std::max (in.t1, f.gate);
    f.above2 = f.m2 > std::max (in.t2, f.gate);
    // Loud either because the slow level is already well up, or, while the rise window runs,
    // because a peak level is: at the start of a hit the slow level still lags behind.
    f.loud = (1.3f * f.gate < in.slowLevel) || (riseFlag && 1.6f * f.gate < std::max (f.m1, f.m2));
    f.rising = riseRatio > 1.15f;
    f.jump = in.fastLevel - in.slowLevel > 0.15f * n + 0.00015f;
    f.settled = f.gate < in.slowLevel;
    f.fluxOn = (n + 0.001f) * 0.02f < in.weightedFlux;
    f.weightedRatio = in.weightedRatio;
    return f;
}

// Tells whether the ring holds an envelope above 0.6 of the one at the write position. It changes
// the running mean and the sliding window, so it must run once per sample.
[[gnu::always_inline]] inline bool DecisionEngines::lookbackPeakTest (const DetectorInputs& in, LookaheadRings& rings, float riseRatio) noexcept
{
    const int L = rings.length;
    const int w = rings.writePosition;
    const int window = std::max (1, std::min (L - 1, rings.latency));

    float m = -1.0f;
    // The sliding maximum replaces the scan below only when the scan would cover every entry but
    // the one at w. The window then supplies all but one of those values and envelopeTwoBack the
    // last. The shift comes before the early return, as a skipped sample would leave a gap in the
    // window.
    if (L == window + 1 && rings.window.getWindowLength() == window - 1)
    {
        rings.shiftEnvelopes (rings.envelopes[(std::size_t) w]);
        m = std::max (rings.window.getMaximum(), rings.envelopeTwoBack);
        // envelopeTwoBack now holds what was one sample back before the shift
    }

    const float e = rings.envelopes[(std::size_t) w];
    const float u = std::abs (rings.samples[(std::size_t) w]);
    perc.runningMean = 0.95f * perc.runningMean + 0.05f * u;

    // With valley 0.1 and peak 0.9 the second test needs e above 0.4; the tenth of the range takes
    // over from 0.3 only once the range exceeds 3.
    const bool active = e > 1.2f * perc.runningMean
                        || e > in.valleyLevel + std::max (0.3f, 0.1f * (in.peakLevel - in.valleyLevel))
                        || (in.slowLevel > 0.001f && riseRatio > 1.15f); // F / S, since S > 0.001
    if (! active)
        return false;

    // m is still -1 if the sliding maximum did not apply. The full scan is left until here so that
    // inactive samples do not pay for it.
    if (m < 0.0f)
    {
        m = 0.0f;
        for (int k = 1; k <= window; ++k)
            m = std::max (m, rings.envelopes[(std::size_t) ((w + k) % L)]);
    }
    return m > 0.6f * e;
}

// Marks the entries from the pending position up to the write position as hard, clears their soft
// marks and uses up the pending position. With L = 8, pending 6 and w = 1 it writes 6, 7, 0 and 1,
// if the limit allows four. Without a pending position it does nothing.
inline void DecisionEngines::backfill (LookaheadRings& rings) noexcept
{
    if (perc.pendingPosition < 0)
        return;

    const int L = rings.length;
    const int w = rings.writePosition;
    const int limit = std::min (L, std::max (rings.latency, perc.backfillCap));
    // The pending position is a ring position, so below L; the wrap is a compare, not a division
    // (this runs at nearly every sample of a long hit).
    int pos = perc.pendingPosition < L ? perc.pendingPosition : perc.pendingPosition % L;
    for (int written = 0; written < limit; ++written)
    {
        rings.hardStates[(std::size_t) pos] = 1;
        rings.softStates[(std::size_t) pos] = 0;
        if (pos == w)
            break; // the entry at w is the last one: the next would be (w + 1) mod L
        pos = pos + 1 == L ? 0 : pos + 1;
    }
    perc.pendingPosition = -1;
}

template <DecisionEngines::PercussiveForm form>
[[gnu::always_inline]] inline MarkPair DecisionEngines::detectPercussive (const DetectorInputs& in, LookaheadRings* rings) noexcept
{
    const bool lookBack = form == PercussiveForm::lookBack && rings != nullptr && rings->length > 0;
    // The floor of 0.001 avoids a division by zero and keeps tiny levels from counting as rises:
    // from silence, a fast level of 0.0011 gives 1.1, below the 1.15 needed.
    const float riseRatio = in.fastLevel / std::max (in.slowLevel, 0.001f);

    // 1. rise window
    if (riseRatio > 1.15f && perc.riseWindow == 0)
        perc.riseWindow = percLengths.riseWindow;
    // Read before the countdown, so a window of 3 flags three samples, the one that opened it
    // included.
    const bool riseFlag = perc.riseWindow > 0;
    if (perc.riseWindow > 0)
        --perc.riseWindow;

    // 2., 3. features and candidates
    const auto f = measureFeatures (in, riseFlag, riseRatio);
    bool hardEnv = in.onsetEnvelope > in.s1 && f.above1 && f.loud;
    bool softEnv = in.onsetEnvelope > in.s2 && f.above2 && f.loud;
    const bool riseFeat = f.rising && f.jump && f.settled;
    const bool strongRise = riseRatio > 1.35f && f.jump && f.settled;
    const bool flux1 = f.fluxOn && f.weightedRatio > 0.1f;
    bool flux2 = f.fluxOn && f.weightedRatio > 0.15f;

    // 4. start-up: thresholds alone decide until the levels have settled
    if (! lookBack && in.startUp)
    {
        if (in.d1 > 0.5f * in.t1)
        {
            hardEnv = true;
        }
        else if (in.d2 > 0.5f * in.t2 && ! hardEnv)
        {
            softEnv = true;
            flux2 = true;
        }
    }

    // 5.
    const bool hardFlux = (flux1 || riseFeat) && f.above1 && f.loud;
    // A soft start needs a steeper rise than a hard one: a ratio of 1.2 can make a hard candidate
    // through riseFeat but no soft one through strongRise.
    const bool softFlux = (flux2 || strongRise) && f.above2 && f.loud && ! hardEnv;

    // 6. look-back
    bool look = false, triggered = false, first = false;
    if (lookBack)
    {
        look = lookbackPeakTest (in, *rings, riseRatio);
        triggered = look && f.above1 && f.loud;
        if (look)
        {
            ++perc.runCounter;
            // True for the early samples of an unbroken run of look; it keeps step 14 from ending
            // the event there.
            first = perc.runCounter <= std::min (percLengths.firstRunLimit, perc.backfillCap);
            if (perc.pendingPosition == -1)
                perc.pendingPosition = rings->writePosition;
        }
        else
        {
            perc.runCounter = 0;
            first = false;
        }
        if (triggered && perc.pendingPosition != -1)
            backfill (*rings);
    }

    // 7.
    const bool hard = hardEnv || hardFlux || triggered;
    bool soft = softFlux || softEnv;

    // 8. guard
    if ((riseFeat || in.onsetEnvelope > in.s1 || in.d1 > 0.7f * in.t1 || hard) && perc.guard == 0)
        perc.guard = percLengths.guard;
    // A hard candidate arms the guard itself, so with a guard length above 0 hard wins over soft
    // on the same sample.
    if (perc.guard > 0)
    {
        --perc.guard;
        soft = soft && ! hard;
    }

    // 9. level window
    if (in.d1 > in.t1 || in.onsetEnvelope > in.s1)
        perc.levelWindow = percLengths.levelWindow;
    else if (perc.levelWindow > 0)
        --perc.levelWindow;
    if (perc.levelWindow > 0)
        soft = soft && ! hard;

    // 10. right after a hard event a soft start needs a clear, settled rise
    if (perc.postHard > 0)
        soft = soft && in.fastLevel > in.slowLevel && riseFeat && in.slowLevel > 1.6f * f.gate;

    // 11.
    const bool hardOnly = hard && in.t2 >= in.t1;
    // With threshold 2 at or above threshold 1, a hard candidate rules out soft even outside the
    // windows above.
    const bool finalSoft = soft && ! hardOnly;

    // 12.
    if (perc.refractory > 0)
        --perc.refractory;
    if (perc.postHard > 0)
        --perc.postHard;
    // The countdown comes before this test, so a refractory period of R samples allows the next
    // start exactly R samples after the last one. A look-back trigger may start sooner.
    const bool allowed = perc.refractory == 0 || (form == PercussiveForm::direct && in.startUp) || (lookBack && triggered);

    if (! perc.active)
    {
        // 13. start
        bool started = false;
        if ((hard || finalSoft) && allowed)
        {
            started = true;
            perc.active = true;
            perc.isHard = hardOnly || (hard && ! finalSoft);
            perc.hold5 = percLengths.hold5;
            perc.hold15 = percLengths.hold15;
            perc.refractory = percLengths.refractory;
            perc.hold2 = percLengths.hold2;
            if (lookBack && perc.isHard)
                backfill (*rings);
        }
        // The run of look ended without starting an event, so its position is dropped; otherwise a
        // later hit would be marked back to it.
        if (lookBack && ! started && perc.pendingPosition != -1 && ! look)
            perc.pendingPosition = -1;
    }
    else
    {
        // 14. upgrade and release
        if (perc.latchCounter > 0)
        {
            if (--perc.latchCounter == 0)
                perc.upgradeLatch = false;
        }
        // The latch outlasts the event and counts down only while one is active, so a soft event
        // that follows an upgraded one may have to wait before it can be upgraded too.
        if (hard && ! perc.isHard && ! perc.upgradeLatch)
        {
            perc.isHard = true;
            perc.upgradeLatch = true;
            perc.latchCounter = percLengths.upgradeLatch;
            perc.hold5 = percLengths.hold5;
            if (lookBack)
                backfill (*rings);
        }
        if (perc.hold5 > 0)
            --perc.hold5;
        if (perc.hold2 > 0)
            --perc.hold2;
        const float releaseLevel = perc.isHard ? in.r1 : in.r2;
        if (perc.hold15 > 0)
            --perc.hold15;
        // A single sample at or above the release level restarts the count, so a ripple in the
        // decay does not end the event.
        if (in.onsetEnvelope < releaseLevel)
            ++perc.belowRelease;
        else
            perc.belowRelease = 0;

        if (perc.belowRelease >= percLengths.releaseCount && perc.hold5 == 0 && perc.hold15 == 0 && perc.hold2 < 1
            && ! (lookBack && first))
        {
            // Kept because isHard is cleared before the choice of whether the post-hard period
            // starts.
            const bool wasHard = perc.isHard;
            perc.active = false;
            perc.isHard = false;
            if (lookBack)
            {
                perc.pendingPosition = -1;
                perc.runCounter = 0;
            }
            if (wasHard)
                perc.postHard = percLengths.postHard;
        }
    }

    // 15. output
    const bool stateA = perc.active && perc.isHard;
    const bool stateB = perc.active && ! perc.isHard;
    MarkPair out;

    if (! lookBack)
    {
        perc.smootherHard = detector::flushLevel (detector::onePoleStep (perc.smootherHard, stateA ? 1.0f : 0.0f, percussiveCoef));
        perc.smootherSoft = detector::flushLevel (detector::onePoleStep (perc.smootherSoft, stateB ? 1.0f : 0.0f, percussiveCoef));
        // The smoothers above run during start-up too, so they already follow the state when the
        // marks switch over to them.
        if (in.startUp)
        {
            out.hard = in.d1 > in.t1;
            out.soft = in.d2 > in.t2 && ! out.hard;
        }
        else
        {
            out.hard = perc.smootherHard > 0.25f;
            out.soft = perc.smootherSoft > 0.25f && ! out.hard;
        }
        return out;
    }

    auto& r = *rings;
    const int L = r.length;
    const auto w = (std::size_t) r.writePosition;
    const auto previous = (std::size_t) (r.writePosition == 0 ? L - 1 : r.writePosition - 1);
    // Read before this sample's state replaces it at the end: the entry is the mark stored one
    // turn of the ring ago, unless backfill has just rewritten it.
    const bool ringHard = r.hardStates[w] != 0;
    const bool ringSoft = r.softStates[w] != 0;
    const bool onsetA = ringHard && r.hardStates[previous] == 0;
    const bool onsetB = ringSoft && r.softStates[previous] == 0;
    // On onsetA the smoother jumps to 1, so the mark opens at once instead of waiting for a climb
    // past 0.25.
    perc.smootherHard = onsetA ? 1.0f : detector::onePoleStep (perc.smootherHard, ringHard ? 1.0f : 0.0f, percussiveCoef);
    perc.smootherSoft = onsetB ? 1.0f : detector::onePoleStep (perc.smootherSoft, ringSoft ? 1.0f : 0.0f, percussiveCoef);
    perc.smootherHard = detector::flushLevel (perc.smootherHard);
    perc.smootherSoft = detector::flushLevel (perc.smootherSoft);
    out.hard = perc.smootherHard > 0.25f;
    out.soft = perc.smootherSoft > 0.25f && ! out.hard;
    r.hardStates[w] = stateA ? 1 : 0;
    r.softStates[w] = stateB ? 1 : 0;
    return out;
}
} // namespace vortane::dsp
