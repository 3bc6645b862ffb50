/*
 * Turns filter settings into the magnitude curves, grids and handles of an EQ display. A
 * FilterEvaluator works out its coefficients once; sampleColumns then walks the pixel columns,
 * converts each to a frequency and on to a warped frequency t, and asks a callback for the
 * magnitude there; makeCurvePaths maps those magnitudes to a line and a filled area. The evaluator
 * and the columns must use the same sample rate, because the filters compare t with a cutoff
 * warped in the same way. The functions keep no state between calls.
 */
#include "EqResponse.h"

#include <algorithm>
#include <cmath>

namespace EqResponse
{
namespace
{
    constexpr float pi = 3.14159265358979323846f;
    // Slope index 0..9 -> second-order stages and a leading first-order stage; the engine's slope
    // filter uses the same table.
    constexpr int stageTable[10] = { 0, 1, 1, 2, 2, 3, 4, 6, 8, 16 };
    // Read together with stageTable: index 2 is one second-order stage plus the first-order one,
    // so third order or 18 dB per octave; index 3 is two stages, 24 dB per octave.
    constexpr bool onePoleTable[10] = { true, false, true, false, true, false, false, false, false, false };

    int clampSlope (int slopeIndex) noexcept { return std::clamp (slopeIndex, 0, brickwallSlope); }
} // namespace

float xOfFrequency (float frequency, float width) noexcept
{
    // The clamp keeps the logarithm defined for zero or negative input and pins frequencies
    // outside the shown range to its ends.
    return width * (std::log10 (std::clamp (frequency, minFrequency, maxFrequency)) - log10MinFrequency) / decadesShown;
}

float frequencyOfX (float x, float width) noexcept
{
    // Written as a negated test so that a NaN width is caught as well as zero and negative ones.
    if (! (width > 0.0f))
        return minFrequency;
    return std::pow (10.0f, log10MinFrequency + decadesShown * x / width);
}

float yOfMagnitude (float magnitude, float height) noexcept
{
    // 0.4166667 is 20 / 48, so the height spans 48 dB with 0 dB in the middle: magnitude 10 (+20
    // dB) lands at about 0.083 of the height. The floor of 0.001 (-60 dB) keeps the logarithm
    // finite and still falls below the bottom edge.
    return (0.5f - std::log10 (std::max (magnitude, 0.001f)) * 0.4166667f) * height;
}

float yOfDb (float db, float height) noexcept { return (0.5f - db * 0.020833334f) * height; }

// Unlike std::clamp this is defined when lo exceeds hi: with lo 10 and hi 5, a value of 7 gives 10
// and a value of 12 gives 5.
float clampLowerFirst (float value, float lo, float hi) noexcept
{
    if (value < lo)
        return lo;
    if (value > hi)
        return hi;
    return value;
}

float dbOfY (float y, float height) noexcept
{
    if (! (height > 0.0f))
        return 0.0f;
    return (0.5f - y / height) * dbRange;
}

float drawingSampleRate (const std::atomic<double>* liveSource, float fallback) noexcept
{
    if (liveSource != nullptr)
    {
        // Relaxed order is enough because the rate is used on its own, with no other data
        // published alongside it. Zero, negative, NaN and infinite rates use the fallback.
        const auto live = (float) liveSource->load (std::memory_order_relaxed);
        if (live > 0.0f && std::isfinite (live))
            return live;
    }
    return fallback;
}

float clampToDrawable (float frequency, float sampleRate) noexcept
{
    const float limit = nyquistLimit * sampleRate;
    return frequency > limit ? limit : frequency;
}

float warpedFrequency (float frequency, float sampleRate) noexcept
{
    if (! (sampleRate > 0.0f))
        return 0.0f;
    // The tangent is the frequency warping of the bilinear transform, which makes the drawn curve
    // follow a digital filter near the top of the range. It grows without bound towards half the
    // sample rate, hence the limit first.
    return std::tan (pi * clampToDrawable (frequency, sampleRate) / sampleRate);
}

SlopeFilterResponse makeSlopeFilterResponse (int slopeIndex, float cutoff, float q, float sampleRate) noexcept
{
    SlopeFilterResponse r;
    const int index = clampSlope (slopeIndex);
    r.stages = stageTable[index];
    r.onePole = onePoleTable[index];

    if (sampleRate > 0.0f && std::isfinite (sampleRate))
    {
        const float limit = nyquistLimit * sampleRate;
        // The upper limit is tested first, so it wins for a cutoff above it even if a very low
        // sample rate puts it below minFrequency.
        const float fc = cutoff > limit ? limit : std::max (cutoff, minFrequency);
        r.g = std::tan (fc * pi / sampleRate);
    }

    // Stage counts 0 and 16, slope indices 0 and 9, ignore the given Q; the others use it for one
    // stage.
    if (r.stages >= 1 && r.stages <= 15)
    {
        const float qc = std::clamp (q, minQ, maxQ);
        r.invQ2 = 1.0f / (qc * qc);
    }
    else
    {
        r.invQ2 = butterworthInvQ2;
    }
    return r;
}

// Magnitude of the high-pass cascade at t, where e is the squared ratio to the cutoff. One stage
// uses the chosen Q and the remaining stages - 1 the Butterworth constant; halving the exponent
// takes the square root of their squared magnitudes. At the cutoff e is 1, so a single stage with
// invQ2 of 0.25 and no first-order part gives 1 / sqrt(0.25) = 2, its Q.
float lowCutMagnitude (const SlopeFilterResponse& f, float t) noexcept
{
    if (! (f.g > 0.0f))
        return 1.0f;
    const float ratio = t / f.g;
    const float e = ratio * ratio;
    float a = f.onePole ? ratio / std::sqrt (e + 1.0f) : 1.0f;
    if (f.stages > 0)
    {
        const float oneMinusE = 1.0f - e;
        a = a * e / std::sqrt (f.invQ2 * e + oneMinusE * oneMinusE)
            * std::pow (e * e / (butterworthInvQ2 * e + oneMinusE * oneMinusE), (float) (f.stages - 1) / 2.0f);
    }
    return a;
}

float highCutMagnitude (const SlopeFilterResponse& f, float t) noexcept
{
    if (! (f.g > 0.0f))
        return 1.0f;
    const float ratio = t / f.g;
    const float e = ratio * ratio;
    float a = f.onePole ? 1.0f / std::sqrt (e + 1.0f) : 1.0f;
    if (f.stages > 0)
    {
        // The same denominators as in the low cut without the numerators, so the magnitude is 1 at
        // t = 0. Far above the cutoff the power can overflow to infinity with many stages, and the
        // division then gives 0.
        const float oneMinusE = 1.0f - e;
        a = a
            / (std::sqrt (f.invQ2 * e + oneMinusE * oneMinusE)
               * std::pow (butterworthInvQ2 * e + oneMinusE * oneMinusE, (float) (f.stages - 1) / 2.0f));
    }
    return a;
}

float bandMagnitude (const vortane::dsp::EqBandCoefficients& c, float t) noexcept
{
    if (! (c.g > 0.0f))
        return std::abs (c.m0);
    const float x = t / c.g;
    const float u = 1.0f - x * x;
    // The floor prevents a division by zero at the centre, where x is 1 and u is 0, if k is 0 too.
    const float den = std::max (c.k * c.k * x * x + u * u, 1.0e-12f);
    // The filter output is m0 times the input plus m1 times the band and m2 times the low output.
    // Over the common denominator, bandTerm is the imaginary part of the numerator and lowTerm the
    // real part.
    const float bandTerm = (c.m0 * c.k + c.m1) * x;
    const float lowTerm = c.m0 * u + c.m2;
    return std::sqrt ((bandTerm * bandTerm + lowTerm * lowTerm) / den);
}

bool slopeHasQ (int slopeIndex) noexcept
{
    const int index = clampSlope (slopeIndex);
    return index != 0 && index != brickwallSlope;
}

float resonanceMagnitude (float q, int slopeIndex) noexcept
{
    return slopeHasQ (slopeIndex) ? q * resonanceScale : 1.0f;
}

FilterEvaluator::FilterEvaluator (const FilterSettings& s, float sampleRate) noexcept
{
    if (s.type == EqBandType::LowCut || s.type == EqBandType::HighCut)
    {
        kind = s.type == EqBandType::LowCut ? 1 : 2;
        slope = makeSlopeFilterResponse (s.slope, s.frequency, s.q, sampleRate);
    }
    else
    {
        // kind keeps its default here, and magnitudeAt sends values other than 1 and 2 to the band
        // formula.
        band = vortane::dsp::computeBandCoefficients (s.type, s.frequency, s.gainDb, s.q, sampleRate);
    }
}

float FilterEvaluator::magnitudeAt (float t) const noexcept
{
    switch (kind)
    {
        case 1: return lowCutMagnitude (slope, t);
        case 2: return highCutMagnitude (slope, t);
        default: return bandMagnitude (band, t);
    }
}

float dragQ (float q, float dy, float height) noexcept
{
    if (! (height > 0.0f))
        return std::clamp (q, minQ, maxQ);
    // Q changes by a factor, not a fixed step, so equal drag distances give equal ratios at low
    // and high Q until the clamp acts.
    return std::clamp (q * std::exp (dy * -qDragLogRange / height), minQ, maxQ);
}

std::vector<float> sampleColumns (int width, float sampleRate, const std::function<float (float)>& magnitudeAtT)
{
    std::vector<float> magnitudes;
    if (width <= 0)
        return magnitudes;
    magnitudes.resize ((size_t) width);
    const auto w = (float) width;
    for (int x = 0; x < width; ++x)
        magnitudes[(size_t) x] = magnitudeAtT (warpedFrequency (frequencyOfX ((float) x, w), sampleRate));
    return magnitudes;
}

CurvePaths makeCurvePaths (const std::vector<float>& magnitudes, float width, float height)
{
    CurvePaths paths;
    if (magnitudes.empty())
        return paths;
    for (size_t x = 0; x < magnitudes.size(); ++x)
    {
        const float y = yOfMagnitude (magnitudes[x], height);
        if (x == 0)
            paths.curve.startNewSubPath (0.0f, y);
        else
            paths.curve.lineTo ((float) x, y);
    }
    paths.fill = paths.curve;
    // The last column sits at width - 1, so the fill runs on to the right edge before closing
    // along the bottom: 200 columns end at x = 199 and the corner is at 200.
    paths.fill.lineTo (width, height);
    paths.fill.lineTo (0.0f, height);
    paths.fill.closeSubPath();
    return paths;
}

void paintDetailedGrid (juce::Graphics& g, float width, float height, int frequencyLabelY, int levelLabelOffset,
                        float (*levelY) (int db, float height))
{
    static constexpr float freqs[] = { 50, 100, 200, 500, 1000, 2000, 5000, 10000 };
    static constexpr const char* names[] = { "50", "100", "200", "500", "1k", "2k", "5k", "10k" };
    const auto labelColour = juce::Colours::white.withAlpha (0.3f);
    g.setFont (juce::Font (9.0f));
    for (size_t i = 0; i < std::size (freqs); ++i)
    {
        const int x = (int) xOfFrequency (freqs[i], width);
        g.setColour (juce::Colours::white.withAlpha (0.4f));
        g.fillRect ((float) x, 0.0f, 1.0f, height);
        g.setColour (labelColour);
        g.drawText (names[i], x - 15, frequencyLabelY, 30, 12, juce::Justification::centred, true);
    }
    g.setFont (juce::Font (8.0f));
    for (int db : { -18, -12, -6, 0, 6, 12, 18 })
    {
        const int y = (int) levelY (db, height);
        g.setColour (juce::Colours::white.withAlpha (db == 0 ? 0.5f : 0.25f));
        g.fillRect (0.0f, (float) y, width, 1.0f);
        g.setColour (labelColour);
        g.drawText (dbLabel (db), (int) width - 26, y + levelLabelOffset, 24, 12, juce::Justification::centredRight,
                    true);
    }
}

void paintFrameBackground (juce::Graphics& g, juce::Rectangle<int> localBounds)
{
    g.setColour (juce::Colour (0xff1a1a1a).withAlpha (0.6f));
    g.fillRoundedRectangle (localBounds.toFloat(), 4.0f);
    // The clip stays in force after the return, so what the caller paints next on this context is
    // cut to these bounds.
    g.reduceClipRegion (localBounds);
}

void paintFrameOutline (juce::Graphics& g, juce::Rectangle<int> localBounds)
{
    g.setColour (juce::Colours::white.withAlpha (0.15f));
    // The half-pixel inset keeps the one-pixel stroke wholly inside the bounds.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) localBounds.getWidth() - 1.0f, (float) localBounds.getHeight() - 1.0f,
                            4.0f, 1.0f);
}

juce::Colour highlightColour (juce::Colour base) noexcept
{
    // Moves each channel a sixth of the way to white: 68 becomes 255 - 187 x 0.8333, or 99 after
    // truncation. Alpha is kept.
    auto brighten = [] (juce::uint8 c) { return (juce::uint8) (int) (255.0f - (255.0f - (float) c) * 0.8333333f); };
    return juce::Colour (brighten (base.getRed()), brighten (base.getGreen()), brighten (base.getBlue()),
                         base.getAlpha());
}

void paintHighlightedHandle (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour)
{
    const float glow = radius + 3.0f;
    g.setColour (colour.withAlpha (0.3f));
    g.fillEllipse (centre.x - glow, centre.y - glow, glow * 2.0f, glow * 2.0f);
    g.setColour (highlightColour (colour));
    g.fillEllipse (centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f);
}

juce::String dbLabel (int db) { return db > 0 ? "+" + juce::String (db) : juce::String (db); }
} // namespace EqResponse
