/*
 * Turns blocks of audio into per-sample hard and soft marks. process() first settles what stays
 * constant for a block (thresholds, lookahead, filter settings, engine mode), then works in
 * chunks: mono mix, band flux and filtered magnitudes come first, and a per-sample loop then
 * advances the envelope and level followers and hands them to one decision engine. The followers
 * carry over from block to block, and some of them read engine flags left by the preceding sample,
 * so audio has to arrive in order and without gaps. With a lookahead, samples and decisions also
 * pass through rings that share one write position. The hold runs last over the finished marks,
 * followed by a check that restarts followers which went non-finite.
 */
#include "TransientDetector.h"

#include "DecisionEnginesPercussive.h"
#include "DetectorMath.h"
#include "parameters/ParameterIndices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace vortane::dsp
{
using detector::clampedValue;
using detector::flushLevel;
using detector::onePoleStep;
using detector::selectWithoutBranch;
using detector::timeConstantCoef;
using detector::truncatedIndex;

namespace
{
// At 192 kHz this gives 19200 samples, inside the 20000 for which the constructor allocates.
// Raising it means checking that capacity too.
constexpr float maxLookaheadMs = 100.0f;

// Carries the engine choice as a type, so that decideChunk can select its call with if constexpr.
template <int mode>
using ModeTag = std::integral_constant<int, mode>;

// process() compares this result with rings.length in every block and setLookahead() stores it
// there, so both must round through this one function. 5 ms at 48 kHz gives 240.
int lookaheadSamples (float lookaheadMs, double sampleRate) noexcept
{
    return (int) std::lround ((double) clampedValue (lookaheadMs, 0.0f, maxLookaheadMs) * 0.001 * sampleRate);
}

// Amplitude scale, 20 dB per factor of ten: -20 dB gives 0.1.
float linearFromDb (float db) noexcept
{
    return std::pow (10.0f, db * 0.05f);
}

// The smallest value of the ring, the same value std::min_element finds. Four running minima make
// it vectorise; the order of comparisons can only matter for NaN or for a mix of +0 and -0, and in
// those rare cases (any NaN, or a minimum of zero) the plain scan decides.
float ringMinimum (const std::vector<float>& ring) noexcept
{
    using Vec4 = float __attribute__ ((vector_size (16)));
    using Int4 = int __attribute__ ((vector_size (16)));
    const auto size = ring.size();
    const float* v = ring.data();
    // Clears the two lowest bits, rounding down to a multiple of four: a size of 10 gives 8, and
    // the last two values go through the scalar loop.
    const std::size_t whole = size & ~(std::size_t) 3;
    // With fewer than four values the vector load below would read past the end.
    if (whole == 0)
        return *std::min_element (ring.begin(), ring.end());

    Vec4 minimum { v[0], v[1], v[2], v[3] };
    Int4 unordered {};
    // Starts at 0 although those values already seed the minimum, because the first four must pass
    // the NaN test as well.
    for (std::size_t i = 0; i < whole; i += 4)
    {
        const Vec4 x { v[i], v[i + 1], v[i + 2], v[i + 3] };
        minimum = x < minimum ? x : minimum;
        // Only a NaN differs from itself; such a lane turns to all ones and stays set through the
        // OR.
        unordered |= x != x;
    }
    float m = minimum[0];
    for (int lane = 1; lane < 4; ++lane)
        m = std::min (m, minimum[lane]);
    bool anyNaN = (unordered[0] | unordered[1] | unordered[2] | unordered[3]) != 0;
    for (std::size_t i = whole; i < size; ++i)
    {
        anyNaN = anyNaN || std::isnan (v[i]);
        m = std::min (m, v[i]);
    }
    if (anyNaN || m == 0.0f)
        return *std::min_element (ring.begin(), ring.end());
    return m;
}
} // namespace

//==============================================================================
void TransientDetector::DetectionEq::update (const float* snapshot, int firstIndex, double sampleRate) noexcept
{
    std::array<float, 8> values {};
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = snapshot[(std::size_t) firstIndex + k];

    // The sample rate is not compared, which works because process() passes fs, set once in the
    // constructor. A NaN among the values never compares equal, so the filters are then set up
    // again in every block.
    if (values == cache)
        return;

    using namespace ParamIndex::TdFilter;
    lowCutOn = values[LOW_CUT_ON] > 0.5f;
    highCutOn = values[HIGH_CUT_ON] > 0.5f;
    lowCut.setSlope (truncatedIndex (values[LOW_CUT_SLOPE], 0, 9));
    highCut.setSlope (truncatedIndex (values[HIGH_CUT_SLOPE], 0, 9));
    lowCut.setup (values[LOW_CUT_FREQ], values[LOW_CUT_Q], sampleRate);
    highCut.setup (values[HIGH_CUT_FREQ], values[HIGH_CUT_Q], sampleRate);
    cache = values;
}

// A cut that is switched on but has neither an active section nor a first-order stage counts as
// inactive, and processPair() then leaves it out.
bool TransientDetector::DetectionEq::lowCutActive() const noexcept
{
    return lowCutOn && (lowCut.getNumActiveSections() > 0 || lowCut.isFirstOrderOn());
}

bool TransientDetector::DetectionEq::highCutActive() const noexcept
{
    return highCutOn && (highCut.getNumActiveSections() > 0 || highCut.isFirstOrderOn());
}

void TransientDetector::DetectionEq::processPair (DetectionEq& a, DetectionEq& b, const float* x, float* aMagnitudeOut,
                                                  float* bMagnitudeOut, int numSamples) noexcept
{
    // Each cut's states depend only on its own input, so the low cut over the block and then the
    // high cut give the same values as the two alternating per sample. The two thresholds' filters
    // of the same kind run side by side when both are on.
    std::copy (x, x + numSamples, aMagnitudeOut);
    // Both outputs start as copies of the input because the filters work in place; an output with
    // no active cut keeps the plain signal.
    std::copy (x, x + numSamples, bMagnitudeOut);
    for (const bool lowCuts : { true, false })
    {
        // Filled from the front without gaps, so only the first count entries are valid. If b
        // alone has its low cut on, filters[0] is b's filter and blocks[0] is bMagnitudeOut.
        SlopeFilter* filters[2];
        float* blocks[2];
        int count = 0;
        for (auto* eq : { &a, &b })
            if (lowCuts ? eq->lowCutActive() : eq->highCutActive())
            {
                filters[count] = lowCuts ? &eq->lowCut : &eq->highCut;
                blocks[count] = eq == &a ? aMagnitudeOut : bMagnitudeOut;
                ++count;
            }
        if (lowCuts)
            SlopeFilter::processBlocksHighPass (filters, blocks, count, numSamples);
        else
            SlopeFilter::processBlocksLowPass (filters, blocks, count, numSamples);
    }
    // The magnitude is taken only after both cuts, since the filters need the signed signal.
    for (int i = 0; i < numSamples; ++i)
    {
        aMagnitudeOut[i] = std::abs (aMagnitudeOut[i]);
        bMagnitudeOut[i] = std::abs (bMagnitudeOut[i]);
    }
}

//==============================================================================
TransientDetector::TransientDetector (double sampleRate, float threshold1Db, float threshold2Db, float lookaheadMs)
    : fs (sampleRate),
      bandFlux (sampleRate),
      engines (sampleRate)
{
    threshold1 = linearFromDb (threshold1Db);
    threshold2 = linearFromDb (threshold2Db);

    // A per-sample coefficient. process() raises it to the power of the block length, because the
    // thresholds move once per block.
    blockSmoothingBase = timeConstantCoef (3.0, fs);
    blockSmoothingFactor = blockSmoothingBase;
    // Half a second: 24000 samples at 48 kHz.
    startUpLength = (int) (500.0 * 0.001 * fs);

    onsetAttackCoef = timeConstantCoef (3.0, fs);
    onsetReleaseCoef = timeConstantCoef (15.0, fs);
    // Records the times the two coefficients above stand for, so retuneOnsetEnvelope() can tell
    // when they are out of date.
    coefAttackMs = 3.0f;
    coefReleaseMs = 15.0f;
    // One retune every 0.375 ms, 18 samples at 48 kHz; at least 1, so that very low rates still
    // give a valid period.
    retunePeriod = std::max (1, (int) std::lround (fs * 0.000375));

    fastCoef = timeConstantCoef (2.0, fs);
    slowCoef = timeConstantCoef (50.0, fs);
    // Peak and valley use mirrored times: the peak rises in 20 ms and falls in 100, the valley
    // does the reverse, so each stays near its own end of the signal's range.
    peakRiseCoef = timeConstantCoef (20.0, fs);
    peakFallCoef = timeConstantCoef (100.0, fs);
    valleyRiseCoef = timeConstantCoef (100.0, fs);
    valleyFallCoef = timeConstantCoef (20.0, fs);
    // The floor climbs fifteen times more slowly than it falls, so short loud passages hardly lift
    // it.
    floorRiseCoef = timeConstantCoef (1200.0, fs);
    floorFallCoef = timeConstantCoef (80.0, fs);
    floorDropLength = (int) (0.1 * fs);

    // At 48 kHz the product is 7200, so the clamp gives 1024 samples, about 21 ms of slowLevel
    // history.
    const int ringLength = std::clamp ((int) std::lround (0.15 * fs), 32, 1024);
    slowLevelRing.assign ((std::size_t) ringLength, 0.0f);

    // Must come before setLookahead(), which resizes the rings and is later called on the audio
    // thread, where it must not allocate.
    rings.reserve();
    setLookahead (lookaheadMs);
}

// Filled by position, and all the fields are floats: reordering FrontEndLevels without this list
// would still compile and silently swap values.
TransientDetector::FrontEndLevels TransientDetector::getLevels() const noexcept
{
    return { onsetEnvelope, fastLevel, slowLevel, peakLevel, valleyLevel, noiseFloor, noiseEstimate,
             threshold1, threshold2, onsetAttackMs, onsetReleaseMs };
}

//==============================================================================
void TransientDetector::setLookahead (float lookaheadMs) noexcept
{
    // Compared in samples, not milliseconds, so a tiny parameter change that rounds to the same
    // length keeps the rings and the marks waiting in them.
    const int newLength = lookaheadSamples (lookaheadMs, fs);
    if (newLength == rings.length)
        return;

    // Switching the lookahead off needs no window or envelope history, only empty rings and a
    // notice to the engines.
    if (rings.length >= 1 && newLength == 0)
    {
        rings.length = 0;
        rings.resize (0);
        engines.onLookaheadChanged (true);
    }
    else
    {
        rings.length = newLength;
        rings.resize (newLength);
        // The window is two samples shorter than the ring: 240 gives 238. Lengths 1 to 3 all give
        // 1, as it must not be empty.
        rings.window.reset (std::max (1, newLength - 2));
        rings.envelopeOneBack = 0.0f;
        rings.envelopeTwoBack = 0.0f;
        engines.onLookaheadChanged (false);
    }

    // Marks held in the rings are lost: they belonged to the old delay.
    rings.writePosition = 0;
    // The value getLatencySamples() reports; it has to change together with the ring length, or
    // the marks would be aligned to the wrong sample.
    rings.latency = rings.length;
    rings.clearStates();
}

//==============================================================================
float TransientDetector::monoSample (const float* const* channels, int numChannels, int index) noexcept
{
    // Averages the channels. With none, the sum stays 0 and is divided by 1. A non-finite result
    // becomes 0 here, before it could enter the recursive followers, where it would persist.
    float sum = 0.0f;
    for (int c = 0; c < numChannels; ++c)
        sum += channels[c][index];
    // Halving is exact, so the stereo case multiplies instead of dividing; other counts divide.
    const float x = numChannels == 2 ? sum * 0.5f : sum / (float) std::max (numChannels, 1);
    return std::isfinite (x) ? x : 0.0f;
}

void TransientDetector::mixStereo (const float* left, const float* right, float* mono, int numSamples) noexcept
{
    // monoSample() for two channels, four samples at a time: the sum starts from +0 as there (so a
    // -0 left sample gives +0), then halves, and a non-finite result becomes 0.
    using Vec4 = float __attribute__ ((vector_size (16)));
    using Int4 = int __attribute__ ((vector_size (16)));
    // A float is infinite or NaN exactly when all its exponent bits are set, so an integer compare
    // against this mask finds both.
    const Int4 exponent { 0x7f800000, 0x7f800000, 0x7f800000, 0x7f800000 };
    int k = 0;
    for (; k + 4 <= numSamples; k += 4)
    {
        Vec4 l, r;
        // Copied instead of dereferenced as a vector, because the channel pointers need not be
        // aligned to 16 bytes.
        std::memcpy (&l, left + k, sizeof l);
        std::memcpy (&r, right + k, sizeof r);
        const Vec4 x = ((Vec4 {} + l) + r) * 0.5f;
        // The comparison gives all ones in finite lanes and zero in the others, so the AND below
        // keeps a value whole or turns it into +0.
        const Int4 finite = ((Int4) x & exponent) != exponent;
        const Vec4 result = (Vec4) ((Int4) x & finite);
        std::memcpy (mono + k, &result, sizeof result);
    }
    // Takes the up to three samples left over: for 10 samples the vector loop does 0 to 7 and this
    // one does 8 and 9.
    const float* const pair[] = { left, right };
    for (; k < numSamples; ++k)
        mono[k] = monoSample (pair, 2, k);
}

// Sets the followers from the RMS of one block. process() calls it while noiseFloor is still zero,
// and the positive floor set here ends that.
void TransientDetector::calibrate (const float* const* channels, int numChannels, int numSamples) noexcept
{
    double sumOfSquares = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const double x = monoSample (channels, numChannels, i);
        sumOfSquares += x * x;
    }
    const auto rms = (float) std::sqrt (sumOfSquares / std::max (numSamples, 1));
    // Written as a negated comparison so that a NaN is rejected along with quiet blocks; 0.001 is
    // -60 dB.
    if (! (rms > 0.001f) || ! std::isfinite (rms))
        return; // silence: try again with the next block

    // Start every follower near where a steady signal of this level would leave it, so the first
    // second of audio is not read as one long onset.
    previousX = 0.0f;
    // For an RMS of 0.1 the peak starts at 0.2 and the floor at 0.03, well under the limit of 0.7
    // times the peak that updateLevelStatistics() applies.
    peakLevel = 2.0f * rms;
    onsetEnvelope = 0.1f * rms;
    fastLevel = 0.5f * rms;
    slowLevel = 1.5f * rms;
    noiseFloor = 0.3f * rms;
    valleyLevel = 0.1f * rms;
    // The ring must match noiseEstimate: zeros left in it would be the minimum and would pull the
    // estimate down until they were overwritten.
    std::fill (slowLevelRing.begin(), slowLevelRing.end(), 0.3f * rms);
    noiseEstimate = 0.3f * rms;
    bandFlux.calibrate (rms);
    engines.calibrate (rms);
}

// Inlined into the sample loop, which keeps the levels in registers between the steps.
[[gnu::always_inline]] inline void TransientDetector::updateLevelStatistics (float x) noexcept
{
    const float a = std::abs (x);

    fastLevel = flushLevel (onePoleStep (fastLevel, a, fastCoef));
    slowLevel = flushLevel (onePoleStep (slowLevel, a, slowCoef));

    slowLevelRing[(std::size_t) slowLevelIndex] = slowLevel;
    if (++slowLevelIndex == (int) slowLevelRing.size())
        slowLevelIndex = 0;
    // The scan covers the whole ring, so it runs only every 256 samples. Each pass moves the
    // estimate a tenth of the way: from 0.03 with a minimum of 0.02 it goes to 0.029.
    if (levelSampleCounter % 256 == 0)
    {
        noiseEstimate = flushLevel (0.9f * noiseEstimate + (1.0f - 0.9f) * ringMinimum (slowLevelRing));
    }
    ++levelSampleCounter;

    peakLevel = onePoleStep (peakLevel, a, selectWithoutBranch (a > peakLevel, peakRiseCoef, peakFallCoef));
    valleyLevel = flushLevel (onePoleStep (valleyLevel, a, selectWithoutBranch (a >= valleyLevel, valleyRiseCoef, valleyFallCoef)));
    // Keeps the peak at least 0.001 above the valley, so their difference never collapses to zero
    // or turns negative.
    if (peakLevel - valleyLevel < 0.001f)
        peakLevel = valleyLevel + 0.001f;

    // The floor rises only on a steady signal with no event in progress, so it learns the bed
    // between hits and not the hits themselves; it falls quickly.
    if (slowLevel >= noiseFloor)
    {
        // The engine flags are tested first: the ratio's division is only needed when they allow a rise.
        if (! engines.isPercussiveEventActive() && engines.getRefractoryCounter() == 0
            && ! engines.isSustainedEventActive())
        {
            // Steady means fast and slow level within 5 percent: 0.104 over 0.1 lets the floor
            // rise, 0.11 over 0.1 does not. A slow level of 0.001 or less counts as steady. The
            // engine flags tested above date from the preceding sample, as the engine runs after
            // this method.
            const float ratio = slowLevel > 0.001f ? fastLevel / slowLevel : 1.0f;
            const bool steady = ratio >= 0.95f && ratio <= 1.05f;
            if (steady)
                noiseFloor = onePoleStep (noiseFloor, slowLevel, floorRiseCoef);
        }
    }
    else
    {
        noiseFloor = onePoleStep (noiseFloor, slowLevel, floorFallCoef);
    }
    noiseFloor = flushLevel (noiseFloor);
    // The upper limit is applied last and therefore wins: with a peak of 0.1 and an estimate of
    // 0.08 the floor ends at 0.07.
    noiseFloor = std::min (std::max (noiseFloor, noiseEstimate), 0.7f * peakLevel);

    // After 100 ms well below the floor the floor jumps down to the signal.
    if (slowLevel < 0.5f * noiseFloor + 0.0005f)
    {
        // Counts consecutive samples only, since one sample back above the limit clears the
        // counter. For a floor of 0.1 the limit is 0.0505.
        if (++floorDropCounter >= floorDropLength)
        {
            // The next sample's limits apply again, so noiseEstimate can lift the floor back up if
            // it is still higher.
            noiseFloor = slowLevel;
            floorDropCounter = 0;
        }
    }
    else
    {
        floorDropCounter = 0;
    }
}

// Picks target times from ratios of the current levels and moves the attack and release 5 percent
// towards them per call. After 20 calls, about 7.5 ms, some 36 percent of the distance remains.
void TransientDetector::retuneOnsetEnvelope() noexcept
{
    // Attack: faster for sharp rises and loud signals.
    const float riseRatio = slowLevel > 0.001f ? fastLevel / slowLevel : 1.0f;
    // The cached ratio moves only on a clear change, which stops the tiers below from flickering.
    // With 1.18 cached, a new ratio of 1.22 is ignored and the slower tier stays.
    if (std::abs (riseRatio - cachedRiseRatio) > 0.05f)
        cachedRiseRatio = riseRatio;

    float attackTarget, slowAlternative;
    if (cachedRiseRatio > 1.5f)
    {
        attackTarget = 1.0f;
        slowAlternative = 2.0f;
    }
    else if (cachedRiseRatio > 1.2f)
    {
        attackTarget = 2.0f;
        slowAlternative = 4.0f;
    }
    else
    {
        attackTarget = 5.0f;
        slowAlternative = 10.0f;
    }

    // The test keeps the divisor above zero. A slow level of 0.05 over a floor of 0.01 gives about
    // 4.5.
    const float levelRatio = noiseFloor <= -0.001f ? 1.0f : slowLevel / (noiseFloor + 0.001f);
    if (std::abs (levelRatio - cachedLevelRatio) > 0.1f)
        cachedLevelRatio = levelRatio;
    // Less than twice the floor is close to the background, so the attack takes the doubled time
    // of its tier and reacts less to noise.
    if (cachedLevelRatio < 2.0f)
        attackTarget = slowAlternative;

    // A wide range between valley and peak shortens the attack by 30 percent, 5 ms to 3.5, but
    // never below 1 ms.
    if (peakLevel - valleyLevel > 0.1f)
        attackTarget = std::max (0.7f * attackTarget, 1.0f);

    onsetAttackMs = 0.95f * onsetAttackMs + 0.05f * attackTarget;
    // The times settle on their targets, so the coefficient (an exp) is recomputed only when the
    // time has moved; a NaN never compares equal and is always recomputed.
    if (! (onsetAttackMs == coefAttackMs))
    {
        onsetAttackCoef = timeConstantCoef (onsetAttackMs, fs);
        coefAttackMs = onsetAttackMs;
    }

    // Release: shorter on decaying signals, longer on growing ones.
    float releaseTarget = 15.0f;
    // Negative when the fast level has dropped below the slow one: 0.08 against 0.1 gives -0.25
    // and selects the 8 ms release.
    const float decay = fastLevel > 0.001f ? (fastLevel - slowLevel) / fastLevel : 0.0f;
    if (std::abs (decay - cachedDecayRatio) > 0.05f)
        cachedDecayRatio = decay;
    if (cachedDecayRatio < -0.1f)
        releaseTarget = 8.0f;
    else if (cachedDecayRatio > 0.05f)
        releaseTarget = 25.0f;

    // Outside a percussive event the release is at least 10 ms, during one at most 20. The sustain
    // adjustment below comes later and may leave these limits: 25 ms can still grow to 37.5.
    if (! engines.isPercussiveEventActive())
        releaseTarget = std::max (releaseTarget, 10.0f);
    else
        releaseTarget = std::min (releaseTarget, 20.0f);

    const float sustainRatio = slowLevel / (peakLevel + 0.001f);
    if (std::abs (sustainRatio - cachedSustainRatio) > 0.1f)
        cachedSustainRatio = sustainRatio;
    if (cachedSustainRatio > 0.7f)
        releaseTarget = std::max (0.6f * releaseTarget, 5.0f);
    else if (cachedSustainRatio < 0.2f)
        releaseTarget = std::min (1.5f * releaseTarget, 50.0f);

    onsetReleaseMs = 0.95f * onsetReleaseMs + 0.05f * releaseTarget;
    if (! (onsetReleaseMs == coefReleaseMs))
    {
        onsetReleaseCoef = timeConstantCoef (onsetReleaseMs, fs);
        coefReleaseMs = onsetReleaseMs;
    }
}

// Every follower feeds back on itself, so a single NaN or infinity would stay for good. Checked
// once per block; process() guards the smoothed thresholds separately.
void TransientDetector::resetFrontEndIfNonFinite() noexcept
{
    const bool finite = std::isfinite (onsetEnvelope) && std::isfinite (fastLevel) && std::isfinite (slowLevel)
                        && std::isfinite (peakLevel) && std::isfinite (valleyLevel) && std::isfinite (noiseFloor)
                        && std::isfinite (noiseEstimate) && std::isfinite (onsetAttackMs)
                        && std::isfinite (onsetReleaseMs);
    if (finite)
        return;

    previousX = 0.0f;
    // A zero noiseFloor also makes the next block that has samples and channels calibrate again.
    onsetEnvelope = fastLevel = slowLevel = valleyLevel = noiseFloor = noiseEstimate = 0.0f;
    peakLevel = 0.001f;
    // The history has to go as well, or the next ring minimum could bring a bad value back into
    // noiseEstimate.
    std::fill (slowLevelRing.begin(), slowLevelRing.end(), 0.0f);
    onsetAttackMs = 3.0f;
    onsetReleaseMs = 15.0f;
    onsetAttackCoef = timeConstantCoef (3.0, fs);
    onsetReleaseCoef = timeConstantCoef (15.0, fs);
    coefAttackMs = 3.0f;
    coefReleaseMs = 15.0f;
    cachedRiseRatio = cachedLevelRatio = 1.0f;
    cachedDecayRatio = 0.0f;
    cachedSustainRatio = 0.5f;
    bandFlux.reset();
}

//==============================================================================
void TransientDetector::process (const float* const* channels, int numChannels, int numSamples,
                                 std::vector<std::uint8_t>& hardMarks, std::vector<std::uint8_t>& softMarks,
                                 const float* snapshot) noexcept
{
    using namespace ParamIndex;

    // 1. sizes: never beyond the capacity the processor reserved
    const int n = std::max (0, std::min ({ numSamples, (int) hardMarks.capacity(), (int) softMarks.capacity() }));
    // n is at most the capacity, so neither resize allocates. With room for 512 marks, a block of
    // 1024 samples is analysed only up to sample 511.
    hardMarks.resize ((std::size_t) n);
    softMarks.resize ((std::size_t) n);
    numChannels = std::max (0, numChannels);

    // 2. start-up
    if (startUpCounter < 0)
        startUpCounter = startUpLength;

    // 3. calibration from the first block that is not silence
    if (noiseFloor <= 0.0f && n > 0 && numChannels > 0)
        calibrate (channels, numChannels, n);

    // 4. thresholds
    const float t1 = linearFromDb (snapshot[TD_THRESHOLD_A]);
    const float t2 = linearFromDb (snapshot[TD_THRESHOLD_B]);
    // Maps the sensitivity linearly to a factor: 0 gives 0.04, 50 gives 0.08 and 100 gives 0.12.
    const float k1 = snapshot[TD_SENSITIVITY_A] * 0.0008f + 0.04f;
    const float k2 = snapshot[TD_SENSITIVITY_B] * 0.0008f + 0.04f;
    if (n != lastBlockLength)
    {
        // One step with the coefficient to the power n lands where n single-sample steps towards a
        // constant target would, so the glide does not depend on the block size. The power is
        // recomputed only when the length changes.
        blockSmoothingFactor = (float) std::pow ((double) blockSmoothingBase, (double) std::max (1, n));
        lastBlockLength = n;
    }
    // The thresholds glide only once start-up is over; until then they take the parameter values
    // directly.
    if (startUpCounter < 1)
    {
        threshold1 = blockSmoothingFactor * threshold1 + (1.0f - blockSmoothingFactor) * t1;
        threshold2 = blockSmoothingFactor * threshold2 + (1.0f - blockSmoothingFactor) * t2;
    }
    else
    {
        threshold1 = t1;
        threshold2 = t2;
    }
    // A smoothed threshold that went non-finite would stay so; restart it at its target.
    if (! std::isfinite (threshold1))
        threshold1 = t1;
    if (! std::isfinite (threshold2))
        threshold2 = t2;

    // Derived from the smoothed thresholds, so this must follow step 4. A threshold of 0.5 with a
    // factor of 0.08 gives 0.04, and 0.032 for the second pair.
    const float s1 = threshold1 * k1, s2 = threshold2 * k2;
    const float r1 = 0.8f * s1, r2 = 0.8f * s2;

    // 5. lookahead
    if (lookaheadSamples (snapshot[TD_LOOKAHEAD], fs) != rings.length)
        setLookahead (snapshot[TD_LOOKAHEAD]);

    // 6. detection EQ
    detectionEq[0].update (snapshot, TD_FILTER_BASE_A, fs);
    detectionEq[1].update (snapshot, TD_FILTER_BASE_B, fs);

    // 7. mode
    const int newMode = truncatedIndex (snapshot[TD_DETECTION_MODE], 0, 2);
    if (newMode != mode)
    {
        // Runs after the lookahead step, so the engines get the rings at the length this block
        // will use.
        engines.resetForMode (newMode, rings);
        mode = newMode;
        if (mode == 1)
            engines.setBlend (1.0f);
        else if (mode == 0)
            engines.setBlend (0.0f);
    }

    // 8. per sample
    DetectorInputs blockInputs;
    blockInputs.t1 = threshold1;
    blockInputs.t2 = threshold2;
    blockInputs.s1 = s1;
    blockInputs.s2 = s2;
    blockInputs.r1 = r1;
    blockInputs.r2 = r2;

    // The per-sample decisions of one chunk, compiled once per engine and lookahead state: neither
    // changes inside a block (both were settled above), and with a single engine call in each copy
    // the inlined percussive engine keeps the sample's analysis in registers.
    auto decideChunk = [&] (auto modeTag, auto ringsTag, int chunkStart, int chunkSize)
    {
        constexpr int sampleMode = decltype (modeTag)::value;
        constexpr bool withRings = decltype (ringsTag)::value;

        for (int k = 0; k < chunkSize; ++k)
        {
            const int i = chunkStart + k;
            const auto ck = (std::size_t) k;
            // The counter lives on across chunks and blocks, so retuning keeps its rhythm at any
            // block size. It runs before this sample's update and thus works from the previous
            // sample's levels.
            if (retuneCounter >= retunePeriod)
            {
                retuneOnsetEnvelope();
                retuneCounter = 0;
            }
            ++retuneCounter;

            const float x = chunk.mono[ck];

            // std::max (0, difference), without the jump: the sign of a noisy input's difference is a
            // coin toss for the branch predictor.
            const float difference = x - previousX;
            const float rise = selectWithoutBranch (0.0f < difference, difference, 0.0f);
            previousX = x;
            // The envelope follows upward steps of the waveform, not its level: on a constant or
            // falling input the rise is 0 and the envelope just releases.
            onsetEnvelope = flushLevel (onePoleStep (onsetEnvelope, rise, selectWithoutBranch (onsetEnvelope < rise, onsetAttackCoef, onsetReleaseCoef)));

            updateLevelStatistics (x);

            // Starts from the block's constants; the fields that vary per sample are filled in
            // after the followers have advanced, so the engine sees levels that include this
            // sample.
            DetectorInputs in = blockInputs;
            in.x = x;
            in.d1 = chunk.d1[ck];
            in.d2 = chunk.d2[ck];
            in.onsetEnvelope = onsetEnvelope;
            in.fastLevel = fastLevel;
            in.slowLevel = slowLevel;
            in.peakLevel = peakLevel;
            in.valleyLevel = valleyLevel;
            in.noiseFloor = noiseFloor;
            in.weightedFlux = chunk.weightedFlux[ck];
            in.weightedRatio = chunk.weightedRatio[ck];
            // Stays false unless a branch below sets it: that happens in every mode without
            // lookahead, but with lookahead only in mode 2.
            in.startUp = false;
            if (inputTrace != nullptr)
                inputTrace[i] = in;

            MarkPair marks;
            if constexpr (! withRings)
            {
                // The flag is read before the countdown, so a counter of N flags exactly N
                // samples.
                in.startUp = startUpCounter > 0;
                if (startUpCounter > 0)
                    --startUpCounter;

                if constexpr (sampleMode == 0)
                    marks = engines.detectPercussive<DecisionEngines::PercussiveForm::direct> (in, nullptr);
                else if constexpr (sampleMode == 1)
                    marks = engines.detectSustained (in);
                else
                    marks = engines.detectAdaptive (in);
            }
            else
            {
                // This slot still holds what was stored rings.length samples ago, until it is
                // overwritten below.
                const auto w = (std::size_t) rings.writePosition;
                const float envelope = std::max (onsetEnvelope, fastLevel);
                rings.samples[w] = x;
                rings.envelopes[w] = envelope;

                if constexpr (sampleMode == 0)
                {
                    // This engine receives the rings themselves, and its marks are used as
                    // returned; the delay applied in the other branch is not added here.
                    marks = engines.detectPercussive<DecisionEngines::PercussiveForm::lookBack> (in, &rings);
                }
                else
                {
                    MarkPair decided;
                    if constexpr (sampleMode == 2)
                    {
                        in.startUp = startUpCounter > 0;
                        if (startUpCounter > 0)
                            --startUpCounter;
                        decided = engines.detectAdaptive (in);
                    }
                    else
                    {
                        decided = engines.detectSustained (in);
                    }

                    // Delay the decision by the lookahead: the marks leaving the ring belong to the
                    // sample the audio path is about to play.
                    const bool oldHard = rings.hardStates[w] != 0;
                    // Both old states must be read before the new decision is stored in the same
                    // slot. With a length of 240 the marks come out 240 samples after they were
                    // decided.
                    const bool oldSoft = rings.softStates[w] != 0;
                    marks.hard = oldHard;
                    marks.soft = oldSoft && ! oldHard;
                    rings.hardStates[w] = decided.hard ? 1 : 0;
                    rings.softStates[w] = decided.soft && ! decided.hard ? 1 : 0;

                    rings.shiftEnvelopes (envelope);
                }
                if (++rings.writePosition == rings.length)
                    rings.writePosition = 0;
            }

            hardMarks[(std::size_t) i] = marks.hard ? 1 : 0;
            // Hard wins over soft, which keeps the promise that no sample carries both marks.
            softMarks[(std::size_t) i] = marks.soft && ! marks.hard ? 1 : 0;
        }
    };

    // The input-only analysis of a chunk runs first, then the per-sample decisions consume it.
    using NoRings = std::false_type;
    using WithRings = std::true_type;
    // A block of 600 samples is handled as 256, 256 and 88. Follower and filter states run on
    // through the boundaries, so the chunks must be processed in order.
    for (int chunkStart = 0; chunkStart < n; chunkStart += chunkLength)
    {
        const int chunkSize = std::min (chunkLength, n - chunkStart);
        if (numChannels == 2)
            mixStereo (channels[0] + chunkStart, channels[1] + chunkStart, chunk.mono.data(), chunkSize);
        else
            for (int k = 0; k < chunkSize; ++k)
                chunk.mono[(std::size_t) k] = numChannels > 0 ? monoSample (channels, numChannels, chunkStart + k) : 0.0f;
        bandFlux.processBlock (chunk.mono.data(), chunk.weightedFlux.data(), chunk.weightedRatio.data(), chunkSize);
        DetectionEq::processPair (detectionEq[0], detectionEq[1], chunk.mono.data(), chunk.d1.data(), chunk.d2.data(),
                                  chunkSize);

        const bool lookahead = rings.length != 0;
        // The mode and the ring length are fixed for the block by now, so one choice per chunk is
        // enough and the sample loop needs no such test.
        if (mode == 0)
            lookahead ? decideChunk (ModeTag<0> {}, WithRings {}, chunkStart, chunkSize)
                      : decideChunk (ModeTag<0> {}, NoRings {}, chunkStart, chunkSize);
        else if (mode == 1)
            lookahead ? decideChunk (ModeTag<1> {}, WithRings {}, chunkStart, chunkSize)
                      : decideChunk (ModeTag<1> {}, NoRings {}, chunkStart, chunkSize);
        else
            lookahead ? decideChunk (ModeTag<2> {}, WithRings {}, chunkStart, chunkSize)
                      : decideChunk (ModeTag<2> {}, NoRings {}, chunkStart, chunkSize);
    }

    // 9. hold
    applyHold (hardMarks, softMarks, n, snapshot);

    resetFrontEndIfNonFinite();
}

void TransientDetector::applyHold (std::vector<std::uint8_t>& hardMarks, std::vector<std::uint8_t>& softMarks, int n,
                                   const float* snapshot) noexcept
{
    // The upper limit of 100 seconds keeps the product within an int: at 192 kHz it is 19.2
    // million samples. A hold of 10 ms at 48 kHz is 480.
    const int holdHard = (int) ((double) clampedValue (snapshot[ParamIndex::TD_HOLD_A], 0.0f, 1.0e5f) * 0.001 * fs);
    const int holdSoft = (int) ((double) clampedValue (snapshot[ParamIndex::TD_HOLD_B], 0.0f, 1.0e5f) * 0.001 * fs);
    if (holdHard <= 0 && holdSoft <= 0)
        return;

    for (size_t i = 0; i < (std::size_t) n; ++i)
    {
        // Each mark reloads the full hold, so repeated marks prolong it. With a hold of 3 and one
        // mark at sample 10, samples 11 to 13 are marked too. The counters are members, so a hold
        // continues into the next block.
        if (hardMarks[i] != 0)
            holdCounterHard = holdHard;
        else if (holdCounterHard > 0)
        {
            hardMarks[i] = 1;
            --holdCounterHard;
        }

        if (softMarks[i] != 0)
            holdCounterSoft = holdSoft;
        else if (holdCounterSoft > 0)
        {
            softMarks[i] = 1;
            --holdCounterSoft;
        }

        // Hard also wins where the holds overlap, yet the soft counter keeps running underneath. A
        // soft mark at 0 with a hold of 5 and a hard one at 2 with a hold of 1 leave soft at 0, 1,
        // 4 and 5.
        if (hardMarks[i] != 0 && softMarks[i] != 0)
            softMarks[i] = 0;
    }
}
} // namespace vortane::dsp
