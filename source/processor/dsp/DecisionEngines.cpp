#include "DecisionEngines.h"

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
    hardStates.reserve ((std::size_t) reservedLength);
    softStates.reserve ((std::size_t) reservedLength);
    samples.reserve ((std::size_t) reservedLength);
    envelopes.reserve ((std::size_t) reservedLength);
    window.reserve (reservedLength);
}

void LookaheadRings::resize (int newLength) noexcept
{
    const auto n = (std::size_t) std::max (0, newLength);
    hardStates.assign (n, 0);
    softStates.assign (n, 0);
    samples.assign (n, 0.0f);
    envelopes.assign (n, 0.0f);
}

void LookaheadRings::clearStates() noexcept
{
    std::fill (hardStates.begin(), hardStates.end(), (std::uint8_t) 0);
    std::fill (softStates.begin(), softStates.end(), (std::uint8_t) 0);
}

void LookaheadRings::shiftEnvelopes (float currentEnvelope) noexcept
{
    window.push (envelopeTwoBack);
    envelopeTwoBack = envelopeOneBack;
    envelopeOneBack = currentEnvelope;
}

//==============================================================================
DecisionEngines::DecisionEngines (double sampleRate)
    : fs (sampleRate),
      analyser (sampleRate)
{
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
    return measureFeatures (in, riseFlag, in.fastLevel / std::max (in.slowLevel, 0.001f));
}

// Inlined into the engines: the features then stay in registers instead of a returned struct.
[[gnu::always_inline]] inline TransientFeatures DecisionEngines::measureFeatures (const DetectorInputs& in, bool riseFlag, float riseRatio) const noexcept
{
    TransientFeatures f;
    const float n = in.noiseFloor;
    f.gate = 1.05f * n + 0.00105f;
    f.m1 = std::max ({ in.d1, in.onsetEnvelope, in.fastLevel });
    f.m2 = std::max ({ in.d2, in.onsetEnvelope, in.fastLevel });
    f.above1 = f.m1 > std::max (in.t1, f.gate);
    f.above2 = f.m2 > std::max (in.t2, f.gate);
    f.loud = (1.3f * f.gate < in.slowLevel) || (riseFlag && 1.6f * f.gate < std::max (f.m1, f.m2));
    f.rising = riseRatio > 1.15f;
    f.jump = in.fastLevel - in.slowLevel > 0.15f * n + 0.00015f;
    f.settled = f.gate < in.slowLevel;
    f.fluxOn = (n + 0.001f) * 0.02f < in.weightedFlux;
    f.weightedRatio = in.weightedRatio;
    return f;
}

void DecisionEngines::updateDetectionLevels (float d1, float d2) noexcept
{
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
    const bool rise = in.fastLevel / std::max (in.slowLevel, 1.0e-10f) > 1.3f
                      || (sust.fastDetection / std::max (sust.slowDetection, 1.0e-10f) > 1.15f
                          && sust.fastDetection > sust.slowDetection);

    if (near && level && rise)
    {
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

[[gnu::always_inline]] inline bool DecisionEngines::lookbackPeakTest (const DetectorInputs& in, LookaheadRings& rings, float riseRatio) noexcept
{
    const int L = rings.length;
    const int w = rings.writePosition;
    const int window = std::max (1, std::min (L - 1, rings.latency));

    float m = -1.0f;
    if (L == window + 1 && rings.window.getWindowLength() == window - 1)
    {
        rings.shiftEnvelopes (rings.envelopes[(std::size_t) w]);
        m = std::max (rings.window.getMaximum(), rings.envelopeTwoBack);
        // envelopeTwoBack now holds what was one sample back before the shift
    }

    const float e = rings.envelopes[(std::size_t) w];
    const float u = std::abs (rings.samples[(std::size_t) w]);
    perc.runningMean = 0.95f * perc.runningMean + 0.05f * u;

    const bool active = e > 1.2f * perc.runningMean
                        || e > in.valleyLevel + std::max (0.3f, 0.1f * (in.peakLevel - in.valleyLevel))
                        || (in.slowLevel > 0.001f && riseRatio > 1.15f); // F / S, since S > 0.001
    if (! active)
        return false;

    if (m < 0.0f)
    {
        m = 0.0f;
        for (int k = 1; k <= window; ++k)
            m = std::max (m, rings.envelopes[(std::size_t) ((w + k) % L)]);
    }
    return m > 0.6f * e;
}

void DecisionEngines::backfill (LookaheadRings& rings) noexcept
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

//==============================================================================
MarkPair DecisionEngines::detectPercussive (const DetectorInputs& in, PercussiveForm form, LookaheadRings* rings) noexcept
{
    // One copy of the engine per form, so that the form's tests fold away in the per-sample code.
    switch (form)
    {
        case PercussiveForm::direct: return runPercussive<PercussiveForm::direct> (in, rings);
        case PercussiveForm::lookBack: return runPercussive<PercussiveForm::lookBack> (in, rings);
        case PercussiveForm::subEngine: break;
    }
    return runPercussive<PercussiveForm::subEngine> (in, rings);
}

template <DecisionEngines::PercussiveForm form>
MarkPair DecisionEngines::runPercussive (const DetectorInputs& in, LookaheadRings* rings) noexcept
{
    const bool lookBack = form == PercussiveForm::lookBack && rings != nullptr && rings->length > 0;
    const float riseRatio = in.fastLevel / std::max (in.slowLevel, 0.001f);

    // 1. rise window
    if (riseRatio > 1.15f && perc.riseWindow == 0)
        perc.riseWindow = percLengths.riseWindow;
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
    const bool finalSoft = soft && ! hardOnly;

    // 12.
    if (perc.refractory > 0)
        --perc.refractory;
    if (perc.postHard > 0)
        --perc.postHard;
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
        if (in.onsetEnvelope < releaseLevel)
            ++perc.belowRelease;
        else
            perc.belowRelease = 0;

        if (perc.belowRelease >= percLengths.releaseCount && perc.hold5 == 0 && perc.hold15 == 0 && perc.hold2 < 1
            && ! (lookBack && first))
        {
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
        perc.smootherHard = flushLevel (onePoleStep (perc.smootherHard, stateA ? 1.0f : 0.0f, percussiveCoef));
        perc.smootherSoft = flushLevel (onePoleStep (perc.smootherSoft, stateB ? 1.0f : 0.0f, percussiveCoef));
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
    const bool ringHard = r.hardStates[w] != 0;
    const bool ringSoft = r.softStates[w] != 0;
    const bool onsetA = ringHard && r.hardStates[previous] == 0;
    const bool onsetB = ringSoft && r.softStates[previous] == 0;
    perc.smootherHard = onsetA ? 1.0f : onePoleStep (perc.smootherHard, ringHard ? 1.0f : 0.0f, percussiveCoef);
    perc.smootherSoft = onsetB ? 1.0f : onePoleStep (perc.smootherSoft, ringSoft ? 1.0f : 0.0f, percussiveCoef);
    perc.smootherHard = flushLevel (perc.smootherHard);
    perc.smootherSoft = flushLevel (perc.smootherSoft);
    out.hard = perc.smootherHard > 0.25f;
    out.soft = perc.smootherSoft > 0.25f && ! out.hard;
    r.hardStates[w] = stateA ? 1 : 0;
    r.softStates[w] = stateB ? 1 : 0;
    return out;
}

//==============================================================================
void DecisionEngines::startSustainedEvent (bool hard) noexcept
{
    sust.hard = hard;
    sust.smootherHard = hard ? 1.0f : 0.0f;
    sust.smootherSoft = hard ? 0.0f : 1.0f;
    sust.minimumLengthCounter = sustLengths.minimumEvent;
    sust.peakRms = sust.rms;
}

MarkPair DecisionEngines::runEventTracker (const DetectorInputs& in, EventStyle style) noexcept
{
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
            const float overBase = sust.baseRms > 1.0e-10f ? d / sust.baseRms : 0.0f;
            const bool candidate = d / std::max (rms, 1.0e-10f) > 2.5f && d > in.t2 && d > 3.0f * in.noiseFloor
                                   && sust.riseCounter >= 3 && overBase > 2.0f;
            if (candidate)
            {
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

        sust.previousHard = sust.hard;

        bool ended = false;
        if (sust.minimumLengthCounter > 0)
        {
            --sust.minimumLengthCounter;
        }
        else if (rms < std::max (std::min (0.5f * in.noiseFloor, 0.01f * sust.peakRms), 1.0e-8f))
        {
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
        if (strongOnset || isSustainedEventStart (in))
        {
            sust.inEvent = true;
            startSustainedEvent (strongOnset || in.d1 > in.t1);
            sust.releaseCounter = 0;
        }
    }

    // switching between hard and soft inside an event speeds the smoothers up for a moment
    if (sust.inEvent && sust.hard != sust.previousHard)
    {
        sust.switchCounter = sustLengths.switching;
        sust.switching = true;
    }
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
        const float b = adaptive.blend;
        attack = (1.0f - b) * percussiveCoef + b * sustainedAttackCoef;
        release = (1.0f - b) * percussiveCoef + b * sustainedReleaseCoef;
    }

    sust.smootherHard = flushLevel (onePoleStep (sust.smootherHard, targetHard, targetHard > sust.smootherHard ? attack : release));
    sust.smootherSoft = flushLevel (onePoleStep (sust.smootherSoft, targetSoft, targetSoft > sust.smootherSoft ? attack : release));

    MarkPair out { sust.smootherHard > 0.25f, sust.smootherSoft > 0.25f };
    if (out.hard && out.soft)
    {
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
    analyser.process (in.x);

    // the blend follows the percussiveness score, with a dead band around the middle
    if (++adaptive.blendCounter >= blendPeriod)
    {
        adaptive.blendCounter = 0;
        const float target = blendTargetFor (analyser.getPercussiveness());
        const float coef = target < adaptive.blend ? 0.9f : 0.97f;
        adaptive.blend = coef * adaptive.blend + (1.0f - coef) * target;
    }

    // anything above threshold 2 is a hit: percussive for the next 300 ms
    const float d = std::max (in.d1, in.d2);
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
            toHard = fromHard;
            toSoft = fromSoft;
        }
    };

    const bool wasEventTracker = lastSubEngine == SubEngine::sustained || lastSubEngine == SubEngine::hybrid;
    const bool isEventTracker = newSubEngine == SubEngine::sustained || newSubEngine == SubEngine::hybrid;

    if (lastSubEngine == SubEngine::percussive && isEventTracker)
    {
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

    if (mode == 1 || mode == 2)
        clearPercussiveState();
    if (mode == 0 || mode == 2)
        clearSustainedState();
    if (mode == 2)
    {
        analyser.reset();
        adaptive.blendCounter = 0;
        adaptive.lastSubEngine = SubEngine::none;
    }
}

void DecisionEngines::calibrate (float rmsLevel) noexcept
{
    analyser.calibrate (rmsLevel);
    sust.fastDetection = 0.5f * rmsLevel;
    sust.slowDetection = 1.5f * rmsLevel;
    sust.msA = sust.msB = sust.ms = rmsLevel * rmsLevel;
    sust.rms = rmsLevel;
}

void DecisionEngines::onLookaheadChanged (bool switchedOff) noexcept
{
    if (switchedOff)
        perc.refractory = (int) (0.6 * perc.refractory);
    perc.pendingPosition = -1;
    perc.backfillCap = 1;
}
} // namespace vortane::dsp
