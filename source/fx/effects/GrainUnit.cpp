/*
 * Granular effect that records a mono signal into a ring and plays overlapping, windowed, pitched
 * fragments of it across the stereo field. process writes one sample, lets a phase clock call
 * spawnGrain, sums the sounding grains, levels them, mixes in the dry input and keeps a limited
 * share of the result to record with the next sample. Grains live in slots: a finished one puts
 * its index in freeSlots, from which spawnGrain takes slots before adding new ones. prepare does
 * the allocating, so it must run before process and away from the audio thread.
 */
#include "GrainUnit.h"

#include "fx/FxMath.h"
#include "dsp_common/DspHelpers.h"

#include <algorithm>
#include <cmath>

namespace vortane::fx
{
namespace
{
    constexpr float quarterPi = 0.785398163f;

    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    int roundHalfAway (float v) noexcept { return (int) std::lround (v); }
} // namespace

GrainUnit::GrainUnit (float newSampleRate, float historyMs)
{
    // Seeds only have to differ between units and between runs.
    std::random_device device;
    std::seed_seq seed { (std::uint32_t) reinterpret_cast<std::uintptr_t> (this), (std::uint32_t) device() };
    random.seed (seed);
    prepare (newSampleRate, historyMs);
}

void GrainUnit::prepare (float newSampleRate, float historyMs)
{
    sampleRate = newSampleRate;
    const long wanted = std::max (1L, std::lround (historyMs * 0.001f * sampleRate));
    // A power-of-two size lets a bit mask wrap any index, negative ones included. For 2000 ms at
    // 48 kHz, 96000 samples are wanted and the ring gets 131072.
    ringSize = 1;
    while (ringSize < wanted)
        ringSize *= 2;
    ringMask = ringSize - 1;
    ring.assign ((size_t) ringSize, 0.0f);
    writeIndex = 0;
    // The zeroed ring counts as recorded history, so grains can start at once.
    filled = ringSize;

    grains.clear();
    // Both lists get their full capacity here, so later push_back calls don't allocate while audio
    // runs.
    grains.reserve (maxGrains);
    freeSlots.clear();
    freeSlots.reserve (maxGrains);
    spawnPhase = 0.0f;

    // Fills five grain envelopes over o from 0 to 1: flat with raised-cosine edges of 5 %, a
    // triangle, a full raised cosine, a slow quadratic rise to 0.7 followed by a cosine fall, and
    // a cosine rise to 0.3 followed by a squared decay. The pieces meet at 1, so the envelopes
    // have no step where they change formula.
    for (int i = 0; i < windowSize; ++i)
    {
        const float fi = (float) i;
        const float o = fi * 0.0009775171f;
        float rectangle = 1.0f;
        if (o < 0.05f)
            rectangle = (1.0f - std::cos (fi * 0.06141921f)) / 2.0f;
        else if (o > 0.95f)
            rectangle = std::cos (fi * 0.06141921f - 59.69026f) * 0.5f + 0.5f;
        windows[0][(size_t) i] = rectangle;
        windows[1][(size_t) i] = o < 0.5f ? fi * 0.0019550342f : (1.0f - o) * 2.0f;
        windows[2][(size_t) i] = (1.0f - std::cos (fi * 0.0061419215f)) / 2.0f;
        windows[3][(size_t) i] = o < 0.7f ? fi * fi * 1.950081e-6f : std::cos (fi * 0.010236535f - 7.330383f) * 0.5f + 0.5f;
        if (o < 0.3f)
            windows[4][(size_t) i] = (1.0f - std::cos (fi * 0.010236535f)) / 2.0f;
        else
        {
            const float t = 1.0f - (fi * 0.001396453f - 0.42857146f);
            windows[4][(size_t) i] = t * t;
        }
    }

    levelCounter = 0;
    levelGain = 1.0f;
    levelTarget = 1.0f;
    averageGrains = 0.0f;
    // Level gain recovers in about 5 ms and drops in about 50 ms; the DC tracker follows at about
    // 25 Hz.
    levelRiseCoef = 1.0f - std::exp (-199.99998f / sampleRate);
    levelFallCoef = 1.0f - std::exp (-20.0f / sampleRate);
    feedbackState = 0.0f;
    dcState = 0.0f;
    dcCoef = 1.0f - std::exp (-157.07964f / sampleRate);
    nonFiniteSeen = false;
    // Fully dry, matching a lastDryWet of 0; a rampCount of 64 means no ramp is running.
    dryCurrent = dryTarget = 1.0f;
    wetCurrent = wetTarget = 0.0f;
    lastDryWet = 0.0f;
    rampCount = 64;
}

float GrainUnit::uniform() noexcept
{
    // 24 random bits: a float uniform in [0, 1) that can never round up to 1.
    return (float) (random() >> 8) * 5.96046448e-08f;
}

int GrainUnit::getActiveGrainCount() const noexcept
{
    int n = 0;
    for (const auto& g : grains)
        n += g.active ? 1 : 0;
    return n;
}

// Stops all grains and lists each existing slot as free exactly once. With filled at 0, the old
// ring contents stay in memory but spawnGrain starts nothing until enough new history is recorded.
void GrainUnit::resetGrains() noexcept
{
    filled = 0;
    for (auto& g : grains)
        g.active = false;
    freeSlots.clear();
    for (int i = 0; i < (int) grains.size(); ++i)
        freeSlots.push_back (i);
}

// The dry/wet gains and the write position are left as they are, so the mix does not jump.
void GrainUnit::reset() noexcept
{
    resetGrains();
    spawnPhase = 0.0f;
    levelCounter = 0;
    levelGain = 1.0f;
    levelTarget = 1.0f;
    averageGrains = 0.0f;
    nonFiniteSeen = false;
    feedbackState = 0.0f;
    dcState = 0.0f;
}

// Returns 0 in place of a NaN or infinity. The first one also stops every grain and discards the
// history; later ones are merely replaced until reset or prepare lowers the flag, so a stream of
// bad values cannot keep wiping the grains.
float GrainUnit::replaceNonFinite (float value) noexcept
{
    if (std::isfinite (value))
        return value;
    if (! nonFiniteSeen)
    {
        nonFiniteSeen = true;
        resetGrains();
    }
    return 0.0f;
}

float GrainUnit::readInterpolated (float position, int interpolation) const noexcept
{
    // Truncation equals rounding down here because positions are kept at 0 or above. The fraction
    // f lies between samples b and c.
    const int i = (int) position;
    const float f = position - (float) i;
    const float a = ring[(size_t) ((i - 1) & ringMask)];
    const float b = ring[(size_t) (i & ringMask)];
    const float c = ring[(size_t) ((i + 1) & ringMask)];
    const float d = ring[(size_t) ((i + 2) & ringMask)];
    if (interpolation == 0)
    {
        // A Catmull-Rom cubic, limited to the range of its four samples so that it cannot
        // overshoot them.
        const float v = b + f * (0.5f * (c - a) + f * ((a - 2.5f * b + 2.0f * c - 0.5f * d) + f * (1.5f * (b - c) + 0.5f * (d - a))));
        const float lo = std::min (std::min (a, b), std::min (c, d));
        const float hi = std::max (std::max (a, b), std::max (c, d));
        return std::clamp (v, lo, hi);
    }
    // Fast or short grains: third-order Lagrange, which passes through the samples, so the grain
    // keeps the recorded level.
    const float fm1 = f - 1.0f, fm2 = f - 2.0f, fp1 = f + 1.0f;
    return -f * fm1 * fm2 * (1.0f / 6.0f) * a + fp1 * fm1 * fm2 * 0.5f * b - fp1 * f * fm2 * 0.5f * c
           + fp1 * f * fm1 * (1.0f / 6.0f) * d;
}

float GrainUnit::windowValue (int table, float phase) const noexcept
{
    const auto& w = windows[(size_t) table];
    // The two early returns also keep i + 1 inside the table.
    if (phase <= 0.0f)
        return w[0];
    if (phase >= 1.0f)
        return w[windowSize - 1];
    const float p = phase * (float) (windowSize - 1);
    const int i = (int) p;
    return w[(size_t) i] + (w[(size_t) (i + 1)] - w[(size_t) i]) * (p - (float) i);
}

void GrainUnit::spawnGrain (const float* group, float r, bool sync) noexcept
{
    float lengthMs = 500.0f;
    // A rate of 4 gives 125 ms when synced and 100 ms otherwise, which is 4800 samples at 48 kHz.
    if (r > 0.0f)
        lengthMs = sync ? 500.0f / r : 500.0f / (r + 1.0f);
    lengthMs = std::clamp (lengthMs, 5.0f, 2000.0f);
    const int length = std::max (1, roundHalfAway (sampleRate * lengthMs * 0.001f));

    const float spray = std::clamp (group[sprayPercent] * 0.01f, 0.0f, 1.0f);
    // Full spray reverses half of the grains, and no spray reverses none.
    const bool reverse = uniform() < spray * 0.5f;

    float pitch = group[pitchSt];
    // At 50 % spray, half of the grains are detuned, each by up to 12 semitones either way.
    if (uniform() < spray)
        pitch += (uniform() * 48.0f - 24.0f) * spray;

    // Twelve semitones double the speed. Amplitude then rises on both sides of normal speed: about
    // 1.41 at double speed and 1.24 at half speed.
    const float speed = std::exp2 (pitch * 0.083333336f);
    const float increment = reverse ? -speed : speed;
    float amplitude = 1.0f;
    if (speed > 1.0f)
        amplitude = std::sqrt (speed);
    else if (speed < 1.0f)
        amplitude = 1.0f / std::sqrt (0.7f * speed + 0.3f);

    constexpr int gap = 3;
    const int sprayRange = roundHalfAway (spray * 0.5f * sampleRate);
    // Offsets below -3 are raised to -3, so distance is at least 0 and no grain aims at samples
    // that are yet to be written. Without spray the distance is 3.
    const int offset = std::max (roundHalfAway ((2.0f * uniform() - 1.0f) * (float) sprayRange), -gap);
    const int distance = offset + gap;

    int back, needed;
    if (reverse)
    {
        // A reverse grain moves into older samples, so it needs its whole travel recorded behind
        // its starting point.
        back = std::min (distance, ringSize - 4);
        needed = back + (int) std::ceil ((float) length * speed);
    }
    else
    {
        // A fast forward grain catches up with the write position and must start far enough back.
        // At double speed over 4800 samples it gains 4800, so it starts at least 4804 back; the
        // spare 4 leave room for the interpolator, which reads two samples ahead.
        const int minimumBack = speed > 1.0f ? (int) std::ceil ((speed - 1.0f) * (float) length) + 4 : 4;
        back = std::min (std::max (distance + length - 1, minimumBack), ringSize - 4);
        needed = back;
    }

    // With too little history the grain is skipped, not delayed: the next chance is the next clock
    // tick.
    if (filled < ringSize && needed + 2 > filled)
        return;

    Grain g;
    // Up to half a sample of random shift can push the position past either end of the ring, hence
    // the wrap.
    g.readPosition = (float) ((writeIndex - back) & ringMask) + uniform() - 0.5f;
    if (g.readPosition < 0.0f)
        g.readPosition += (float) ringSize;
    else if (g.readPosition >= (float) ringSize)
        g.readPosition -= (float) ringSize;
    g.increment = increment;
    g.amplitude = amplitude;

    // Faster grains get a lower smoothing cutoff: at 48 kHz it is 21600 Hz at normal speed and
    // about 8.8 kHz at double speed.
    const float cutoffHz = std::clamp (0.45f * sampleRate * std::pow (std::max (speed, 1.0f), -1.3f), 200.0f, 0.5f * sampleRate);
    g.smoothingCoef = std::clamp (1.0f - std::exp (-twoPi * cutoffHz / sampleRate), 0.0f, 1.0f);
    g.interpolation = (speed <= 1.2f && (float) length / sampleRate >= 0.015f) ? 0 : 1;

    // Reading faster than recorded shifts content past half the sample rate, where it would alias.
    // A second-order low-pass at that limit divided by speed, 12 kHz for double speed at 48 kHz,
    // reduces this. The coefficients are already divided by a0, so process does not have to.
    g.filterOn = speed > 1.25f;
    if (g.filterOn)
    {
        const float f = std::clamp (0.5f * sampleRate / std::max (speed, 1.0f), 100.0f, 0.45f * sampleRate);
        const float omega = twoPi * f / sampleRate;
        const float alpha = std::sin (omega) * 0.7072136f;
        const float a0 = 1.0f + alpha;
        const float cosOmega = std::cos (omega);
        g.b0 = g.b2 = (1.0f - cosOmega) / 2.0f / a0;
        g.b1 = (1.0f - cosOmega) / a0;
        g.a1 = -2.0f * cosOmega / a0;
        g.a2 = (1.0f - alpha) / a0;
    }

    const float s0 = readInterpolated (g.readPosition, g.interpolation);
    const float start = std::isfinite (s0) ? s0 : 0.0f;
    // Starting the filters at the first sample's value avoids a step up from zero at the start of
    // the grain.
    g.smoothed = start;
    if (g.filterOn)
        g.x1 = g.x2 = g.y1 = g.y2 = start;

    g.pan = std::clamp ((2.0f * uniform() - 1.0f) * spray, -1.0f, 1.0f);
    // Maps pan to a quarter circle, giving constant power: centre gives 0.707 on each side, and -1
    // sends everything left.
    const float angle = g.pan * quarterPi + quarterPi;
    g.gainLeft = std::cos (angle);
    g.gainRight = std::sin (angle);

    g.active = true;
    g.windowPhase = 0.0f;
    g.windowStep = 1.0f / (float) length;

    // When maxGrains slots are all in use, the new grain is dropped.
    if (! freeSlots.empty())
    {
        grains[(size_t) freeSlots.back()] = g;
        freeSlots.pop_back();
    }
    else if ((int) grains.size() < maxGrains)
        grains.push_back (g); // within the capacity reserved in prepare
}

StereoSample GrainUnit::process (float x, const float* group, bool sync, double bpm) noexcept
{
    if (! std::isfinite (x))
        x = 0.0f;
    const float spray = std::clamp (group[sprayPercent] * 0.01f, 0.0f, 1.0f);

    // Feedback grows with the square of spray: 0.23 at 50 % and 0.92 at 100 %.
    float v = replaceNonFinite (x + 0.92f * spray * spray * feedbackState);
    if (std::abs (v) < 1e-20f)
        v = 0.0f;
    // Writing comes before spawning, so writeIndex already points one past the newest sample when
    // spawnGrain measures back from it.
    ring[(size_t) writeIndex] = v;
    filled = std::min (filled + 1, ringSize);
    writeIndex = (writeIndex + 1) & ringMask;

    float rate = sync ? sync::grainRate (group[rateSync], bpm) : std::max (0.0f, group[rateHz]);
    // At most one grain per sample and a finite clock: no tempo or rate can stall the audio thread.
    float phaseStep = rate / sampleRate;
    if (! std::isfinite (phaseStep) || phaseStep < 0.0f)
    {
        phaseStep = 0.0f;
        rate = 0.0f;
    }
    // A rate of 10 at 48 kHz starts a grain every 4800 samples. Removing the whole part drops
    // surplus ticks when the step exceeds 1.
    spawnPhase += phaseStep;
    if (spawnPhase >= 1.0f)
    {
        spawnPhase -= std::floor (spawnPhase);
        spawnGrain (group, rate, sync);
    }

    const float shapeValue = group[shape];
    // The inner clamp bounds the value before it is rounded to an integer, the outer one makes it
    // a valid table index. Shape is read per sample, so a change also reaches grains already
    // sounding.
    const int table = std::isfinite (shapeValue) ? std::clamp (roundHalfAway (std::clamp (shapeValue, -8.0f, 8.0f)), 0, numWindows - 1) : 0;

    float sumLeft = 0.0f, sumRight = 0.0f;
    int sounding = 0;
    for (int slot = 0; slot < (int) grains.size(); ++slot)
    {
        auto& g = grains[(size_t) slot];
        if (! g.active)
            continue;
        ++sounding;
        const float s = replaceNonFinite (readInterpolated (g.readPosition, g.interpolation));
        if (! g.active)
            continue; // a non-finite read just cleared every grain
        g.smoothed = dsp::flushTiny (g.smoothed + (s - g.smoothed) * g.smoothingCoef);
        float y = g.smoothed;
        if (g.filterOn)
        {
            y = dsp::flushTiny (g.b0 * g.smoothed + g.b1 * g.x1 + g.b2 * g.x2 - g.a1 * g.y1 - g.a2 * g.y2);
            g.x2 = g.x1;
            g.x1 = g.smoothed;
            g.y2 = g.y1;
            g.y1 = y;
        }
        // The envelope is applied after the filters, so it also fades out whatever they still ring
        // with.
        const float gain = windowValue (table, g.windowPhase) * y * g.amplitude;
        sumLeft += gain * g.gainLeft;
        sumRight += gain * g.gainRight;

        g.readPosition += g.increment;
        if (g.readPosition >= (float) ringSize)
            g.readPosition -= (float) ringSize;
        else if (g.readPosition < 0.0f)
            g.readPosition += (float) ringSize;

        g.windowPhase += g.windowStep;
        if (g.windowPhase >= 1.0f)
        {
            g.active = false;
            freeSlots.push_back (slot); // capacity reserved for every slot
        }
    }

    // Every 64 samples the grain count enters a slow average, and the gain aims for one over its
    // square root: an average of 4 grains gives 0.5.
    if (++levelCounter > 63)
    {
        levelCounter = 0;
        averageGrains = 0.9f * averageGrains + 0.1f * (float) sounding;
        levelTarget = averageGrains > 1.0f ? 1.0f / std::sqrt (averageGrains) : 1.0f;
    }
    levelGain += (levelTarget - levelGain) * (levelGain < levelTarget ? levelRiseCoef : levelFallCoef);
    sumLeft = replaceNonFinite (sumLeft * levelGain);
    sumRight = replaceNonFinite (sumRight * levelGain);

    const float dryWet = group[dryWetPercent];
    const float m = std::clamp (dryWet * 0.01f, 0.0f, 1.0f);
    // Comparing with the last accepted value lets a slow drift add up until it starts a ramp.
    // Equal-power gains follow: 50 % gives 0.707 for both.
    if (std::abs (dryWet - lastDryWet) > 0.01f)
    {
        lastDryWet = dryWet;
        rampCount = 0;
        wetTarget = std::sqrt (m);
        dryTarget = std::sqrt (1.0f - m);
    }
    if (rampCount < 64)
    {
        // The step grows from 0 to 63/64 over 64 samples, after which the gains land exactly on
        // their targets.
        const float step = (float) rampCount / 64.0f;
        wetCurrent += (wetTarget - wetCurrent) * step;
        dryCurrent += (dryTarget - dryCurrent) * step;
        ++rampCount;
    }
    else
    {
        wetCurrent = wetTarget;
        dryCurrent = dryTarget;
    }

    // Finite parts can still overflow in the sum for inputs near the float limit.
    const float outLeft = dsp::finiteOrZero (wetCurrent * sumLeft + dryCurrent * x);
    const float outRight = dsp::finiteOrZero (wetCurrent * sumRight + dryCurrent * x);

    // The feedback is taken from the levelled wet sum before the dry/wet mix, with its slow
    // average removed so that no offset builds up in the loop.
    const float u = (sumLeft + sumRight) * 0.5f - dcState;
    dcState = dsp::flushTiny (dcState + u * dcCoef);
    // Soft shaping keeps the fed-back sample within 0.95 in size; 0.5, for instance, becomes about
    // 0.458.
    const float shaped = std::abs (u) <= 1.0f ? u - u * u * u / 3.0f : std::copysign (0.95f, u);
    if (std::isfinite (shaped) && std::isfinite (dcState))
        feedbackState = dsp::flushTiny (shaped);
    else
    {
        // Called for its side effect of stopping the grains; the returned value is not needed.
        replaceNonFinite (shaped + dcState);
        feedbackState = 0.0f;
        dcState = 0.0f;
    }
    return { outLeft, outRight };
}
} // namespace vortane::fx
