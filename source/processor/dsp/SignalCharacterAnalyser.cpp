/*
 * Estimates how percussive a signal is, as a smoothed score from 0 to 1. Each sample feeds level
 * followers, a zero-crossing count, an onset timer and a ring of magnitudes. Once per period these
 * are condensed into crest factor, onset time, decay ratio and crossing rate, whose weighted blend
 * pulls the score up or down. The ring index has to advance before the period update, which takes
 * it as the position of the oldest sample.
 */
#include "SignalCharacterAnalyser.h"

#include <algorithm>
#include <cmath>

namespace vortane::dsp
{
// At 48 kHz the ring holds 14400 samples and a period is 480. At 96 kHz both caps apply: 16384
// samples, about 171 ms, and 512. A period is at least 1, since the phase counter is incremented
// before it is compared and would never match 0.
SignalCharacterAnalyser::SignalCharacterAnalyser (double sampleRate)
    : fs (sampleRate),
      ringLength (std::min (16384, (int) (300.0 * 0.001 * sampleRate))),
      periodLength (std::max (1, std::min (512, (int) (sampleRate * 0.01)))),
      crestHoldLength ((int) (sampleRate * 0.5)),
      maxOnsetLength ((int) (sampleRate * 0.05))
{
    ring.assign ((std::size_t) std::max (0, ringLength), 0.0f);
}

void SignalCharacterAnalyser::reset() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    ringIndex = 0;
    sampleCounter = 0;
    periodPhase = 0;
    crestFactor = 4.0f;
    meanOnsetTimeMs = 8.0f;
    decayRatio = 0.3f;
    zeroCrossingRateHz = 0.0f;
    percussiveness = 0.6f;
    peakFollower = 0.0f;
    longRms = 0.0f;
    periodSumOfSquares = 0.0;
    periodCount = 0;
    periodCrossings = 0;
    previousX = 0.0f;
    inOnset = false;
    onsetStartSample = 0;
    onsetStartValue = 0.0f;
    onsetMaximum = 0.0f;
    lastOnsetTimeMs = 8.0f;
    envelope = 0.0f;
    previousEnvelope = 0.0f;
    crestHoldCounter = 0;
    previousCrestFactor = 0.0f;
}

// Seeds the followers and the ring with a known level, so that the measures need not climb from
// silence. The uniform ring makes its oldest and newest parts equally loud.
void SignalCharacterAnalyser::calibrate (float rmsLevel) noexcept
{
    peakFollower = rmsLevel;
    longRms = 0.7f * rmsLevel;
    std::fill (ring.begin(), ring.end(), rmsLevel);
}

// The hold keeps the blend at 0.6 or more for about half a second, so the score sinks slowly from
// 1 instead of following a low blend at once.
void SignalCharacterAnalyser::forcePercussive() noexcept
{
    percussiveness = 1.0f;
    crestHoldCounter = crestHoldLength;
}

void SignalCharacterAnalyser::process (float x) noexcept
{
    const float a = std::abs (x);

    if (ringLength > 0)
    {
        ring[(std::size_t) ringIndex] = a;
        if (++ringIndex == ringLength)
            ringIndex = 0;
    }
    peakFollower = a > peakFollower ? 0.9f * peakFollower + 0.1f * a : 0.9999f * peakFollower;
    periodSumOfSquares += (double) x * (double) x;
    ++periodCount;
    // Landing on zero does not count but leaving it does, so 1, 0, -1 is one crossing. A 1 kHz
    // sine gives about 2000 per second.
    if ((x > 0.0f && previousX <= 0.0f) || (x < 0.0f && previousX >= 0.0f))
        ++periodCrossings;
    previousX = x;

    envelope = a > envelope ? (envelope + a) * 0.5f : 0.99f * envelope;
    if (envelope < 1.0e-20f)
        envelope = 0.0f;
    // The envelope moves halfway to a louder sample, so rising means that the sample exceeds the
    // previous envelope by more than 10 %.
    const bool rising = envelope > 1.05f * previousEnvelope;
    previousEnvelope = envelope;

    if (! inOnset)
    {
        if (rising && a > 1.5f * longRms)
        {
            inOnset = true;
            onsetStartSample = sampleCounter;
            onsetStartValue = a;
            onsetMaximum = a;
        }
    }
    else
    {
        onsetMaximum = std::max (onsetMaximum, a);
        const auto k = sampleCounter - onsetStartSample;
        // An onset ends when the level reaches four times the long-term RMS, when the envelope
        // stops rising after at least 3 samples, or after 50 ms. At 48 kHz, 144 samples are
        // recorded as 3 ms.
        if (a >= 4.0f * longRms || (! rising && k >= 3) || k > maxOnsetLength)
        {
            inOnset = false;
            if (k > 0)
                lastOnsetTimeMs = std::clamp ((float) ((double) k / fs * 1000.0), 0.5f, 50.0f);
        }
        else if (a < 0.3f * onsetStartValue)
        {
            inOnset = false; // abandoned: too weak to count as an attack
        }
    }

    ++sampleCounter;
    if (++periodPhase == periodLength)
    {
        periodPhase = 0;
        updatePeriod();
    }
}

void SignalCharacterAnalyser::updatePeriod() noexcept
{
    if (periodCount > 0)
    {
        longRms = 0.1f * (float) std::sqrt (periodSumOfSquares / periodCount) + 0.9f * longRms;
        if (longRms > 1.0e-10f)
            crestFactor = 0.05f * std::clamp (peakFollower / longRms, 1.0f, 20.0f) + 0.95f * crestFactor;
        zeroCrossingRateHz = 0.1f * (float) ((double) periodCrossings * fs / periodCount) + 0.9f * zeroCrossingRateHz;
        periodSumOfSquares = 0.0;
        periodCount = 0;
        periodCrossings = 0;
    }
    // Runs every period, so without new onsets the mean keeps drifting towards the last recorded
    // time.
    meanOnsetTimeMs = 0.95f * meanOnsetTimeMs + 0.05f * lastOnsetTimeMs;

    if (ringLength > 10)
    {
        // Energy of the oldest fifth against the newest fifth of the last 300 ms: a decaying
        // (percussive) signal has a small tail.
        const int fifth = ringLength / 5;
        const int tailStart = 4 * ringLength / 5;
        double head = 0.0, tail = 0.0;
        // The oldest sample sits at ringIndex; the ring is read as the two runs before and after
        // the wrap. Each sum adds in the same order as a walk from the oldest sample, and the two
        // sums advance together: each waits on its own additions, so they overlap.
        const float* r = ring.data();
        auto at = [&] (int j) { const int i = ringIndex + j; return r[i < ringLength ? i : i - ringLength]; };
        const int both = std::min (fifth, ringLength - tailStart);
        int j = 0;
        for (; j < both; ++j)
        {
            const float h = at (j);
            const float t = at (tailStart + j);
            head += (double) h * h;
            tail += (double) t * t;
        }
        for (int m = j; m < fifth; ++m)
        {
            const float v = at (m);
            head += (double) v * v;
        }
        // The tail can be one sample longer than a fifth: with 16384 samples a fifth is 3276, but
        // the tail starts at 13107 and has 3277.
        for (int m = tailStart + j; m < ringLength; ++m)
        {
            const float v = at (m);
            tail += (double) v * v;
        }
        // A nearly silent head would make the quotient meaningless, so the previous ratio is kept.
        if (head > 1.0e-10)
            decayRatio = 0.1f * (float) std::clamp (tail / head, 0.0, 2.0) + 0.9f * decayRatio;
    }

    // Each term is limited to 0..1 and the weights add up to 1, so the blend stays in that range.
    // Crest factor counts from 3 and is full at 8; onset time is full up to 3 ms and gone at 15
    // ms. The decay term is inverted because a small tail means percussive.
    const float c1 = std::clamp (zeroCrossingRateHz * 0.000125f, 0.0f, 1.0f);
    const float c2 = std::clamp (1.5f * decayRatio, 0.0f, 1.0f);
    const float c3 = std::clamp ((crestFactor - 3.0f) * 0.2f, 0.0f, 1.0f);
    const float c4 = std::clamp (1.25f - meanOnsetTimeMs / 12.0f, 0.0f, 1.0f);
    float raw = 0.35f * c4 + 0.4f * c3 + 0.15f * (1.0f - c2) + 0.1f * c1;

    if (crestFactor - previousCrestFactor > 2.0f && crestFactor > 6.0f && lastOnsetTimeMs < 10.0f)
    {
        crestHoldCounter = crestHoldLength;
        percussiveness = std::max (percussiveness, 0.7f);
    }
    previousCrestFactor = crestFactor;

    if (crestHoldCounter > 0)
    {
        crestHoldCounter = std::max (0, crestHoldCounter - periodLength);
        if (crestHoldCounter > 0)
            raw = std::max (raw, 0.6f);
    }

    // Below this level the score is frozen, so pauses do not pull it away, while the measures and
    // the hold run on.
    if (longRms >= 0.002f)
    {
        // Rises cover 15 % of the gap per period, falls 5 %: from 0.6, a blend of 1 gives 0.66 and
        // a blend of 0 gives 0.57.
        const float coef = raw > percussiveness ? 0.85f : 0.95f;
        percussiveness = coef * percussiveness + (1.0f - coef) * raw;
    }
}
} // namespace vortane::dsp
