/*
 * Decides for each sample whether it carries a hard or a soft mark. Percussive detection is
 * dispatched to one template instance per form, while the event tracker follows a smoothed level
 * and holds an event open until it has been quiet for long enough. Adaptive detection chooses
 * between them from a slowly moving blend and hands the smoothers over whenever the choice
 * changes. The states perc, sust and adaptive persist between samples, so the results depend on
 * feeding samples in order and on resetting when the mode changes.
 */
#include "DecisionEngines.h"
#include "DecisionEnginesPercussive.h"

#include "DetectorMath.h"

#include <algorithm>
#include <cmath>

namespace vortane::dsp
{
using detector::flushLevel;
using detector::onePoleStep;
using detector::timeConstantCoef;

//==============================================================================
void LookaheadRings::reserve()
{
    // With this capacity in place, the assign() calls in resize() do not allocate for lengths up
    // to reservedLength.
    hardStates.reserve ((std::size_t) reservedLength);
    softStates.reserve ((std::size_t) reservedLength);
    samples.reserve ((std::size_t) reservedLength);
    envelopes.reserve ((std::size_t) reservedLength);
    window.reserve (reservedLength);
}

void LookaheadRings::resize (int newLength) noexcept
{
    // A negative length becomes 0. Existing contents are overwritten with zeros even if the length
    // stays the same.
    const auto n = (std::size_t) std::max (0, newLength);
    hardStates.assign (n, 0);
    softStates.assign (n, 0);
    samples.assign (n, 0.0f);
    envelopes.assign (n, 0.0f);
}

void LookaheadRings::clearStates() noexcept
{
    // Only the marks are wiped; the stored samples and envelopes stay.
    std::fill (hardStates.begin(), hardStates.end(), (std::uint8_t) 0);
    std::fill (softStates.begin(), softStates.end(), (std::uint8_t) 0);
}

//==============================================================================
DecisionEngines::DecisionEngines (double sampleRate)
    : fs (sampleRate),
      analyser (sampleRate)
{
    // Times become sample counts by truncation, and the lower bounds of 1 or 2 keep those lengths
    // usable at very low rates. The order of the factors can change the rounding just before
    // truncation, so merging similar expressions may shift a length by one sample.
    percLengths.riseWindow = (int) (5.0 * 0.001 * fs);
    percLengths.hold5 = (int) (5.0 * fs * 0.001);
    percLengths.hold15 = (int) (15.0 * fs * 0.001);
    percLengths.hold2 = std::max (1, (int) (fs * 0.002));
    percLengths.refractory = (int) (25.0 * 0.001 * fs);
    percLengths.guard = std::max (1, (int) (fs * 0.003));
    percLengths.levelWindow = std::max (1, (int) (fs * 0.007));
    percLengths.postHard = std::max (1, (int) (10.0 * 0.001 * fs));
    percLengths.releaseCount = std::max (2, (int) (fs * 0.008));
    percLengths.upgradeLatch = std::max (1, (int) (5.0 * 0.001 * fs));
    percLengths.firstRunLimit = (int) (fs * 0.007);

    sustLengths.minimumEvent = (int) (500.0 * 0.001 * fs);
    sustLengths.release = (int) (50.0 * 0.001 * fs);
    sustLengths.start = (int) (fs * 0.01);
    sustLengths.switching = (int) (fs * 0.02);

    blendPeriod = std::max (1, (int) (fs * 0.02));
    lockOutLength = (int) (fs * 0.3);

    percussiveCoef = timeConstantCoef (3.0, fs);
    sustainedAttackCoef = timeConstantCoef (10.0, fs);
    sustainedReleaseCoef = timeConstantCoef (50.0, fs);
    switchingCoef = timeConstantCoef (3.0, fs);
    meanSquareCoef = timeConstantCoef (30.0, fs);
    fastDetectionCoef = timeConstantCoef (80.0, fs);
    slowDetectionCoef = timeConstantCoef (800.0, fs);
}

//==============================================================================
TransientFeatures DecisionEngines::measureFeatures (const DetectorInputs& in, bool riseFlag) const noexcept
{
    // The floor of 0.001 limits the ratio near silence: fast 0.0005 over slow 0.0001 gives 0.5
    // instead of 5.
    return measureFeatures (in, riseFlag, in.fastLevel / std::max (in.slowLevel, 0.001f));
}

void DecisionEngines::updateDetectionLevels (float d1, float d2) noexcept
{
    // The two detection signals are averaged separately because isSustainedEventStart() compares
    // each with its own threshold. The louder of the two supplies the common RMS.
    sust.msA = flushLevel (onePoleStep (sust.msA, d1 * d1, meanSquareCoef));
    sust.msB = flushLevel (onePoleStep (sust.msB, d2 * d2, meanSquareCoef));
    sust.ms = std::max (sust.msA, sust.msB);
    const float d = std::max (d1, d2);
    sust.fastDetection = flushLevel (onePoleStep (sust.fastDetection, d, fastDetectionCoef));
    sust.slowDetection = flushLevel (onePoleStep (sust.slowDetection, d, slowDetectionCoef));
    sust.rms = std::sqrt (sust.ms);
}

bool DecisionEngines::isSustainedEventStart (const DetectorInputs& in) noexcept
{
    const bool level = sust.rms > 1.5f * in.noiseFloor;
    const bool near = std::sqrt (sust.msA) > 0.7f * in.t1 || std::sqrt (sust.msB) > 0.7f * in.t2;
    // Either ratio is enough. For example, fastDetection 0.24 over slowDetection 0.2 gives 1.2 and
    // passes even when the input's own levels stay below 1.3.
    const bool rise = in.fastLevel / std::max (in.slowLevel, 1.0e-10f) > 1.3f
                      || (sust.fastDetection / std::max (sust.slowDetection, 1.0e-10f) > 1.15f
                          && sust.fastDetection > sust.slowDetection);

    if (near && level && rise)
    {
        // Qualifying samples need not be consecutive, but each miss costs two. With a length of
        // 480, a count of 479 followed by one miss drops to 477 and needs three more hits.
        if (++sust.startCounter >= sustLengths.start)
        {
            sust.startCounter = 0;
            return true;
        }
        return false;
    }

    sust.startCounter = std::max (0, sust.startCounter - 2);
    return false;
}

bool DecisionEngines::lookbackPeakTest (const DetectorInputs& in, LookaheadRings& rings) noexcept
{
    return lookbackPeakTest (in, rings, in.fastLevel / std::max (in.slowLevel, 0.001f));
}

//==============================================================================
MarkPair DecisionEngines::detectPercussive (const DetectorInputs& in, PercussiveForm form, LookaheadRings* rings) noexcept
{
    // One copy of the engine per form, so that the form's tests fold away in the per-sample code.
    switch (form)
    {
        case PercussiveForm::direct: return detectPercussive<PercussiveForm::direct> (in, rings);
        case PercussiveForm::lookBack: return detectPercussive<PercussiveForm::lookBack> (in, rings);
        case PercussiveForm::subEngine: break;
    }
    return detectPercussive<PercussiveForm::subEngine> (in, rings);
}

//==============================================================================
void DecisionEngines::startSustainedEvent (bool hard) noexcept
{
    // The smoothers jump instead of gliding, so the chosen mark passes its 0.25 threshold on this
    // very sample. The peak restarts from the current RMS, which therefore has to be updated
    // first; setting inEvent is left to the caller.
    sust.hard = hard;
    sust.smootherHard = hard ? 1.0f : 0.0f;
    sust.smootherSoft = hard ? 0.0f : 1.0f;
    sust.minimumLengthCounter = sustLengths.minimumEvent;
    sust.peakRms = sust.rms;
}

MarkPair DecisionEngines::runEventTracker (const DetectorInputs& in, EventStyle style) noexcept
{
    // Must run before anything else here, because the rise counter, the event tests and
    // startSustainedEvent() all use this sample's RMS.
    updateDetectionLevels (in.d1, in.d2);
    const float rms = sust.rms;
    const float d = std::max (in.d1, in.d2);
    const bool hybrid = style == EventStyle::hybrid;

    bool strongOnset = false;
    if (hybrid)
    {
        const auto f = measureFeatures (in, false);
        strongOnset = in.onsetEnvelope > 0.5f * in.s1 && f.above1 && f.loud && f.rising && f.jump;
    }
    else
    {
        // rise counter: how many samples the RMS has been climbing, and from where
        if (rms > sust.previousRms)
        {
            // The base is the level just before the climb began: for RMS values 0.1, 0.2, 0.3 the
            // counter reaches 2 and baseRms stays 0.1.
            if (sust.riseCounter == 0)
            {
                sust.riseCounter = 1;
                sust.baseRms = sust.previousRms;
            }
            else
            {
                ++sust.riseCounter;
            }
        }
        else
        {
            sust.riseCounter = 0;
        }
        sust.previousRms = rms;
    }

    if (sust.inEvent)
    {
        bool retrigger = false;
        if (hybrid)
        {
            retrigger = d / std::max (rms, 1.0e-10f) > 3.0f && in.onsetEnvelope > 8.0f * in.noiseFloor && d > in.t2
                        && d > 2.0f * rms;
        }
        else
        {
            // A base of practically zero yields 0, which fails the test against 2, so a climb out
            // of silence is not taken for a retrigger.
            const float overBase = sust.baseRms > 1.0e-10f ? d / sust.baseRms : 0.0f;
            const bool candidate = d / std::max (rms, 1.0e-10f) > 2.5f && d > in.t2 && d > 3.0f * in.noiseFloor
                                   && sust.riseCounter >= 3 && overBase > 2.0f;
            if (candidate)
            {
                // Two candidate samples in a row are required, so a single outlier does not
                // restart the event. Clearing the rise counter makes the next retrigger wait for
                // at least three more climbing samples.
                if (++sust.confirmationCounter >= 2)
                {
                    sust.riseCounter = 0;
                    sust.confirmationCounter = 0;
                    retrigger = true;
                }
            }
            else
            {
                sust.confirmationCounter = 0;
            }
        }

        // Saved before the code below can change the hardness, so that the switch test further
        // down compares this sample with the one before.
        sust.previousHard = sust.hard;

        bool ended = false;
        if (sust.minimumLengthCounter > 0)
        {
            // The level is not examined while this runs, so even a sound that stops at once keeps
            // its event for the minimum length.
            --sust.minimumLengthCounter;
        }
        else if (rms < std::max (std::min (0.5f * in.noiseFloor, 0.01f * sust.peakRms), 1.0e-8f))
        {
            // Quiet samples must be consecutive, as one louder sample clears the count. With a
            // noise floor of 0.004 and a peak of 0.5 the limit is min (0.002, 0.005) = 0.002.
            if (++sust.releaseCounter >= sustLengths.release)
            {
                sust.inEvent = false;
                sust.hard = false;
                sust.releaseCounter = 0;
                ended = true;
            }
        }
        else
        {
            sust.releaseCounter = 0;
        }

        // An event that has just ended must not be restarted here, since that would set the
        // smoothers and hardness while inEvent is false.
        if (! ended)
        {
            if (retrigger || strongOnset)
                startSustainedEvent (in.d1 > in.t1);
            else
                sust.peakRms = std::max (sust.peakRms, rms);
        }
    }
    else
    {
        sust.previousHard = sust.hard;
        // isSustainedEventStart() also moves its counter, and a strong onset skips that call.
        if (strongOnset || isSustainedEventStart (in))
        {
            sust.inEvent = true;
            // A strong onset always opens a hard event, whereas a restart inside an event goes by
            // d1 alone.
            startSustainedEvent (strongOnset || in.d1 > in.t1);
            sust.releaseCounter = 0;
        }
    }

    // switching between hard and soft inside an event speeds the smoothers up for a moment
    if (sust.inEvent && sust.hard != sust.previousHard)
    {
        // An event that opens hard counts as a switch too, because hard is false between events.
        sust.switchCounter = sustLengths.switching;
        sust.switching = true;
    }
    // The test comes before the decrement, so a counter set to 3 keeps the fast coefficients for
    // exactly three samples, this one included.
    if (sust.switchCounter < 1)
        sust.switching = false;
    else
        --sust.switchCounter;

    const float targetHard = sust.inEvent && sust.hard ? 1.0f : 0.0f;
    const float targetSoft = sust.inEvent && ! sust.hard ? 1.0f : 0.0f;

    float attack = sustainedAttackCoef, release = sustainedReleaseCoef;
    if (sust.switching)
    {
        attack = switchingCoef;
        release = switchingCoef;
    }
    else if (hybrid)
    {
        // The hybrid speeds lie between the two engines: a blend of 0.4 takes 60 percent of the
        // percussive coefficient and 40 percent of the sustained one.
        const float b = adaptive.blend;
        attack = (1.0f - b) * percussiveCoef + b * sustainedAttackCoef;
        release = (1.0f - b) * percussiveCoef + b * sustainedReleaseCoef;
    }

    // After an event ends both targets are 0 and the smoother falls at the release rate, so the
    // mark outlasts the event until the value reaches 0.25.
    sust.smootherHard = flushLevel (onePoleStep (sust.smootherHard, targetHard, targetHard > sust.smootherHard ? attack : release));
    sust.smootherSoft = flushLevel (onePoleStep (sust.smootherSoft, targetSoft, targetSoft > sust.smootherSoft ? attack : release));

    MarkPair out { sust.smootherHard > 0.25f, sust.smootherSoft > 0.25f };
    if (out.hard && out.soft)
    {
        // At most one mark is returned, and a tie goes to hard. With hard 0.6 and soft 0.4 both
        // pass the threshold and soft is dropped.
        if (sust.smootherSoft <= sust.smootherHard)
            out.soft = false;
        else
            out.hard = false;
    }
    return out;
}

MarkPair DecisionEngines::detectSustained (const DetectorInputs& in) noexcept
{
    return runEventTracker (in, EventStyle::sustained);
}

//==============================================================================
MarkPair DecisionEngines::detectAdaptive (const DetectorInputs& in) noexcept
{
    // Fed on every sample whichever sub-engine is chosen, so the score has no gaps after a change.
    analyser.process (in.x);

    // the blend follows the percussiveness score, with a dead band around the middle
    if (++adaptive.blendCounter >= blendPeriod)
    {
        adaptive.blendCounter = 0;
        const float target = blendTargetFor (analyser.getPercussiveness());
        // The blend moves toward percussive faster than away from it. Going from 1 to a target of
        // 0 it falls below 0.3 after 12 updates; going from 0 to a target of 1 it needs 40 to
        // exceed 0.7.
        const float coef = target < adaptive.blend ? 0.9f : 0.97f;
        adaptive.blend = coef * adaptive.blend + (1.0f - coef) * target;
    }

    // anything above threshold 2 is a hit: percussive for the next 300 ms
    const float d = std::max (in.d1, in.d2);
    // Counted down before the hit test, so a hit leaves the full length in place and repeated hits
    // extend the hold.
    if (adaptive.lockOutCounter > 0)
        --adaptive.lockOutCounter;
    if (d > in.t2)
    {
        adaptive.blend = 0.0f;
        analyser.forcePercussive();
        adaptive.lockOutCounter = lockOutLength;
    }

    SubEngine sub;
    if (adaptive.lockOutCounter > 0)
    {
        // Pinned again on each held sample because the periodic update above may have raised it.
        // When the hold ends, the blend has to climb from about 0 before another engine gets a
        // turn.
        adaptive.blend = 0.0f;
        sub = SubEngine::percussive;
    }
    else if (adaptive.blend < 0.3f)
        sub = SubEngine::percussive;
    else if (adaptive.blend <= 0.7f)
        sub = SubEngine::hybrid;
    else
        sub = SubEngine::sustained;

    if (sub != adaptive.lastSubEngine)
    {
        // Has to happen before the chosen engine runs, so that it starts from the inherited
        // smoothers on this same sample.
        handOverSubMode (sub, adaptive.lastSubEngine);
        adaptive.lastSubEngine = sub;
    }

    switch (sub)
    {
        case SubEngine::percussive: return detectPercussive (in, PercussiveForm::subEngine, nullptr);
        case SubEngine::sustained: return runEventTracker (in, EventStyle::sustained);
        case SubEngine::hybrid:
        case SubEngine::none: break;
    }
    return runEventTracker (in, EventStyle::hybrid);
}

float DecisionEngines::blendTargetFor (float percussiveness) noexcept
{
    const float pi = percussiveness;
    // This equals 0.8 * pi + 0.1, so the limits correspond to scores of 0.5625 and 0.4375. A score
    // of 0.5 gives 0.5 and returns 0.4; both undecided targets lie in the hybrid range of 0.3 to
    // 0.7.
    const float v = 0.9f * pi + 0.1f * (1.0f - pi);
    if (v > 0.55f)
        return 0.0f;
    if (v < 0.45f)
        return 1.0f;
    // undecided: lean a little toward whichever side the score is on
    return pi >= 0.5f ? 0.4f : 0.6f;
}

void DecisionEngines::handOverSubMode (SubEngine newSubEngine, SubEngine lastSubEngine) noexcept
{
    // The smoother that was winning keeps the lane open; the other starts closed.
    auto winnerTakesAll = [] (float fromHard, float fromSoft, float& toHard, float& toSoft)
    {
        if (fromHard > fromSoft)
        {
            toHard = 1.0f;
            toSoft = 0.0f;
        }
        else if (fromSoft > fromHard)
        {
            toHard = 0.0f;
            toSoft = 1.0f;
        }
        else
        {
            // On a tie, such as both at 0, neither side is forced open.
            toHard = fromHard;
            toSoft = fromSoft;
        }
    };

    // Sustained and hybrid share one state, so a change between them takes neither branch and a
    // running event simply continues. The same goes for a first choice after none.
    const bool wasEventTracker = lastSubEngine == SubEngine::sustained || lastSubEngine == SubEngine::hybrid;
    const bool isEventTracker = newSubEngine == SubEngine::sustained || newSubEngine == SubEngine::hybrid;

    if (lastSubEngine == SubEngine::percussive && isEventTracker)
    {
        // Read before perc is cleared below. If no event opens at once, the inherited 1 fades at
        // the release rate, so the mark does not break off at the change.
        winnerTakesAll (perc.smootherHard, perc.smootherSoft, sust.smootherHard, sust.smootherSoft);
        const float keepHard = perc.smootherHard, keepSoft = perc.smootherSoft;
        const float keepMean = perc.runningMean;
        const int keepCap = perc.backfillCap;
        perc = PercussiveState {};
        perc.smootherHard = keepHard;
        perc.smootherSoft = keepSoft;
        perc.runningMean = keepMean;
        perc.backfillCap = keepCap;
    }
    else if (wasEventTracker && newSubEngine == SubEngine::percussive)
    {
        winnerTakesAll (sust.smootherHard, sust.smootherSoft, perc.smootherHard, perc.smootherSoft);
        // Only the event and its counters are dropped. The smoothed detection levels stay, and a
        // later return to the tracker begins outside any event.
        sust.inEvent = sust.hard = sust.previousHard = sust.switching = false;
        sust.switchCounter = sust.minimumLengthCounter = sust.releaseCounter = 0;
        sust.riseCounter = sust.confirmationCounter = sust.startCounter = 0;
        sust.peakRms = 0.0f;
        sust.baseRms = 0.0f;
    }
}

//==============================================================================
void DecisionEngines::clearPercussiveState() noexcept
{
    // The running mean and backfill cap survive, but unlike in handOverSubMode() the smoothers do
    // not, so no open mark carries over.
    const float keepMean = perc.runningMean;
    const int keepCap = perc.backfillCap;
    perc = PercussiveState {};
    perc.runningMean = keepMean;
    perc.backfillCap = keepCap;
}

void DecisionEngines::clearSustainedState() noexcept
{
    sust = SustainedState {};
}

void DecisionEngines::resetForMode (int mode, LookaheadRings& rings) noexcept
{
    if (rings.length > 0)
        rings.clearStates();

    // Mode 0 clears only the tracker state, mode 1 only the percussive state, and mode 2 both. The
    // percussive running mean and backfill cap survive in each case.
    if (mode == 1 || mode == 2)
        clearPercussiveState();
    if (mode == 0 || mode == 2)
        clearSustainedState();
    if (mode == 2)
    {
        analyser.reset();
        adaptive.blendCounter = 0;
        // With none recorded, the next choice skips the handover and starts from the states
        // cleared above.
        adaptive.lastSubEngine = SubEngine::none;
    }
}

void DecisionEngines::calibrate (float rmsLevel) noexcept
{
    analyser.calibrate (rmsLevel);
    // The slow follower is seeded at three times the fast one, so their ratio starts at one third
    // and cannot pass the 1.15 rise test until the fast one overtakes. An RMS of 0.2 gives 0.1 and
    // 0.3, and mean squares of 0.04.
    sust.fastDetection = 0.5f * rmsLevel;
    sust.slowDetection = 1.5f * rmsLevel;
    sust.msA = sust.msB = sust.ms = rmsLevel * rmsLevel;
    sust.rms = rmsLevel;
}

void DecisionEngines::onLookaheadChanged (bool switchedOff) noexcept
{
    // Switching off shortens the remaining refractory count to 60 percent, rounded down: 101
    // becomes 60. The two resets below apply to every look-ahead change.
    if (switchedOff)
        perc.refractory = (int) (0.6 * perc.refractory);
    perc.pendingPosition = -1;
    perc.backfillCap = 1;
}
} // namespace vortane::dsp
