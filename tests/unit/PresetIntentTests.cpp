// The checks behind the factory presets' promises, on renders whose answers are known: a check
// passes for the change it names and fails for the input left as it was.
#include "reference/PresetIntents.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>

using namespace vortane::reference;
using vortane::presets::parseIntent;

namespace
{
StereoSignal fromMaterial (const Material& m) { return { m.left, m.right }; }

StereoSignal scaled (StereoSignal s, float gain)
{
    for (auto* channel : { &s.left, &s.right })
        for (auto& x : *channel)
            x *= gain;
    return s;
}

PresetRenders rendersOf (const Material& m, const StereoSignal& preset)
{
    const auto input = fromMaterial (m);
    return { input, preset, input, input, m.onsets };
}

vortane::presets::FactoryPreset presetWith (const juce::StringArray& exceptions)
{
    vortane::presets::FactoryPreset p;
    p.exceptions = exceptions;
    return p;
}
} // namespace

TEST (PresetIntents, LoudnessWindowIsThreeDecibelsUnlessAnExceptionWidensIt)
{
    EXPECT_EQ (loudnessWindowDb (presetWith ({})), std::make_pair (-3.0, 3.0));
    EXPECT_EQ (loudnessWindowDb (presetWith ({ "loudness -6 dB: grains are quieter" })), std::make_pair (-6.0, 3.0));
    EXPECT_EQ (loudnessWindowDb (presetWith ({ "loudness +4.5 dB: the wash swells", "other: not loudness" })),
               std::make_pair (-3.0, 4.5));

    const auto m = makeMaterial (MaterialKind::bass);
    const auto louder = rendersOf (m, scaled (fromMaterial (m), 2.0f)); // +6 dB, and its peak above 0 dBFS
    const auto basics = checkBasics (presetWith ({}), louder);
    ASSERT_EQ (basics.size(), 3u);
    EXPECT_TRUE (basics[0].passed) << "finite";
    EXPECT_FALSE (basics[1].passed) << basics[1].message;
    EXPECT_FALSE (basics[2].passed) << basics[2].message;
    EXPECT_NEAR (basics[2].measured, 6.02, 0.01);

    auto broken = fromMaterial (m);
    broken.left[10] = std::numeric_limits<float>::infinity();
    EXPECT_FALSE (checkBasics (presetWith ({}), rendersOf (m, broken))[0].passed);
}

TEST (PresetIntents, PeriodsAreBarFractionsAtTheReferenceTempoOrMilliseconds)
{
    EXPECT_DOUBLE_EQ (intentPeriodSamples (parseIntent ("stutter period=1/16")), 6000.0);
    EXPECT_DOUBLE_EQ (intentPeriodSamples (parseIntent ("echo period=1/6")), 16000.0);
    EXPECT_DOUBLE_EQ (intentPeriodSamples (parseIntent ("echo period_ms=120")), 5760.0);
    EXPECT_DOUBLE_EQ (intentPeriodSamples (parseIntent ("echo")), 0.0);
}

// The untouched input fails every intent; a render made to show the effect passes it.
TEST (PresetIntents, EachKindTellsItsEffectFromNoChange)
{
    const auto drums = makeMaterial (MaterialKind::drums);
    const auto unchanged = rendersOf (drums, fromMaterial (drums));
    for (const auto& kind : knownIntentKinds())
        EXPECT_FALSE (checkIntent (parseIntent (juce::String (kind) + " period=1/16 transpose=12"), unchanged).passed) << kind;
    EXPECT_FALSE (checkIntent (parseIntent ("sparkle"), unchanged).passed) << "an unknown kind never passes";

    // An echo one sixteenth late at half level: the repeat is found at its period.
    auto echoed = fromMaterial (drums);
    for (int i = (int) echoed.left.size() - 1; i >= 6000; --i)
    {
        echoed.left[(size_t) i] += 0.5f * echoed.left[(size_t) (i - 6000)];
        echoed.right[(size_t) i] += 0.5f * echoed.right[(size_t) (i - 6000)];
    }
    const auto echo = checkIntent (parseIntent ("echo period=1/16"), rendersOf (drums, echoed));
    EXPECT_TRUE (echo.passed) << echo.message;
    EXPECT_FALSE (checkIntent (parseIntent ("echo period=1/8"), rendersOf (drums, echoed)).passed);

    // The right channel alone at half level: wider.
    auto wide = fromMaterial (drums);
    for (auto& x : wide.right)
        x *= 0.5f;
    EXPECT_TRUE (checkIntent (parseIntent ("width gain_db=3"), rendersOf (drums, wide)).passed);

    // Hard clipping at a quarter of the peak flattens the hits: softer.
    auto clipped = fromMaterial (drums);
    for (auto* channel : { &clipped.left, &clipped.right })
        for (auto& x : *channel)
            x = std::clamp (x, -0.2f, 0.2f);
    EXPECT_TRUE (checkIntent (parseIntent ("soften drop_db=2"), rendersOf (drums, clipped)).passed);
    EXPECT_FALSE (checkIntent (parseIntent ("punch gain_db=2"), rendersOf (drums, clipped)).passed);
}

// Repeats that follow only the soft hits: the main hits, untouched and loud, would outweigh them
// in the whole render's self-match, so the check looks at the change after the soft hits alone.
// The first 1/32 after each of them played again three times passes; the same hits made quieter (a change, but no
// repeat), and the repeats with no soft hits known, fail.
TEST (PresetIntents, SoftStutterLooksForRepeatsAfterTheSoftHits)
{
    const auto drums = makeMaterial (MaterialKind::drums);
    const auto input = fromMaterial (drums);
    constexpr int sixteenth = 6000, period = 3000;
    std::vector<int> soft;
    for (int t = 0; t < (int) input.left.size(); t += sixteenth)
        if (std::none_of (drums.onsets.begin(), drums.onsets.end(), [t] (int hit) { return std::abs (hit - t) < 2400; }))
            soft.push_back (t);
    ASSERT_GE (soft.size(), 10u);

    auto repeated = input, quieter = input;
    for (int onset : soft)
        for (int i = 0; i < period; ++i)
        {
            for (int k = 1; k <= 3; ++k)
                if (const auto to = (size_t) (onset + k * period + i); to < input.left.size())
                {
                    repeated.left[to] += input.left[(size_t) (onset + i)];
                    repeated.right[to] += input.right[(size_t) (onset + i)];
                }
            quieter.left[(size_t) (onset + i)] *= 0.5f;
            quieter.right[(size_t) (onset + i)] *= 0.5f;
        }
    const auto withSoft = [&] (const StereoSignal& preset, std::vector<int> softOnsets) {
        return PresetRenders { input, preset, input, input, drums.onsets, std::move (softOnsets) };
    };
    const auto intent = parseIntent ("soft-stutter period=1/32");
    const auto repeats = checkIntent (intent, withSoft (repeated, soft));
    EXPECT_TRUE (repeats.passed) << repeats.message;
    const auto noRepeats = checkIntent (intent, withSoft (quieter, soft));
    EXPECT_FALSE (noRepeats.passed) << noRepeats.message;
    EXPECT_FALSE (checkIntent (intent, withSoft (repeated, {})).passed);
}

// The change must sit where the hard transients sound: a change inside that region passes, the
// same change spread over the whole render fails.
TEST (PresetIntents, TransientsOnlyLooksWhereTheHardLaneSounds)
{
    const auto drums = makeMaterial (MaterialKind::drums);
    const auto input = fromMaterial (drums);
    // The hard lane stands in as the first 30 ms of every hit.
    StereoSignal lane { std::vector<float> (input.left.size(), 0.0f), std::vector<float> (input.left.size(), 0.0f) };
    for (int onset : drums.onsets)
        for (int i = onset; i < onset + 1440; ++i)
        {
            lane.left[(size_t) i] = input.left[(size_t) i];
            lane.right[(size_t) i] = input.right[(size_t) i];
        }
    auto inside = input, everywhere = input;
    for (size_t i = 0; i < input.left.size(); ++i)
    {
        if (lane.left[i] != 0.0f)
            inside.left[i] *= 0.5f;
        everywhere.left[i] *= 0.5f;
    }
    const PresetRenders a { input, inside, input, lane, drums.onsets };
    const PresetRenders b { input, everywhere, input, lane, drums.onsets };
    const auto pass = checkIntent (parseIntent ("transients-only"), a);
    const auto fail = checkIntent (parseIntent ("transients-only"), b);
    EXPECT_TRUE (pass.passed) << pass.message;
    EXPECT_FALSE (fail.passed) << fail.message;
}

// Tails tightened: the low end that rings on after the main hits drops against the hits, and the
// hits keep theirs. Quieter tails with the hits untouched pass; the whole loop made quieter (no
// change of tail against hit) fails, and so do quieter tails when the hits lose their low end too.
TEST (PresetIntents, TightenWantsQuieterTailsAndWholeHits)
{
    const auto drums = makeMaterial (MaterialKind::drums);
    const auto input = fromMaterial (drums);
    const auto withGains = [&] (float hitGain, float tailGain) {
        auto s = input;
        for (size_t k = 0; k < drums.onsets.size(); ++k)
        {
            const int onset = drums.onsets[k];
            const int next = k + 1 < drums.onsets.size() ? drums.onsets[k + 1] : (int) s.left.size();
            for (int i = onset; i < next; ++i)
            {
                const float gain = i < onset + 2400 ? hitGain : tailGain; // the first 50 ms, and the rest
                s.left[(size_t) i] *= gain;
                s.right[(size_t) i] *= gain;
            }
        }
        return s;
    };
    const auto intent = parseIntent ("tighten below_hz=150 drop_db=4");
    const auto tighter = checkIntent (intent, rendersOf (drums, withGains (1.0f, 0.25f)));
    EXPECT_TRUE (tighter.passed) << tighter.message;
    EXPECT_NEAR (tighter.measured, 12.0, 1.0); // a quarter of the level is 12 dB down
    const auto quieter = checkIntent (intent, rendersOf (drums, withGains (0.25f, 0.25f)));
    EXPECT_FALSE (quieter.passed) << quieter.message;
    const auto thinnerHits = checkIntent (intent, rendersOf (drums, withGains (0.5f, 0.125f)));
    EXPECT_FALSE (thinnerHits.passed) << thinnerHits.message;
    EXPECT_NEAR (thinnerHits.measured, 12.0, 1.0); // the tails drop enough; the hits' weight fails it
}

// The grain slot plays its dry part as a mono fold. Folding a wide pad makes its level flicker by
// itself (its channels cancel and add from moment to moment), so a preset whose grains barely sound
// could pass a flicker measure taken on both channels. Taken on the mid, the fold alone changes
// nothing and only the grains count.
TEST (PresetIntents, GrainyHearsTheGrainsNotTheMonoFoldOfTheirDryPart)
{
    const auto pad = makeMaterial (MaterialKind::pad);
    const auto input = fromMaterial (pad);
    const auto folded = midOf (input);
    ASSERT_GT (envelopeRoughnessDb (folded, sampleRate) - envelopeRoughnessDb (input, sampleRate), 0.3)
        << "the fold alone would pass a flicker measure on both channels";

    // Grains over the fold: 20 ms Hann windows of it, 16 a second, at the level of the dry part.
    auto grained = folded;
    constexpr int spacing = 3000, window = 960;
    for (int start = 0; start + window <= grained.length(); start += spacing)
        for (int i = 0; i < window; ++i)
        {
            const auto w = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / window));
            const auto at = (size_t) (start + i);
            grained.left[at] += w * folded.left[at];
            grained.right[at] += w * folded.right[at];
        }

    const auto intent = parseIntent ("grainy gain_db=0.3");
    const auto fold = checkIntent (intent, rendersOf (pad, folded));
    EXPECT_FALSE (fold.passed) << fold.message;
    EXPECT_NEAR (fold.measured, 0.0, 1e-9) << "the fold leaves the mid as it was";
    const auto grains = checkIntent (intent, rendersOf (pad, grained));
    EXPECT_TRUE (grains.passed) << grains.message;
}

// A mono recording reads -120 dB side-to-mid, so against it any faint stereo trace would count as
// 100 dB of widening. The input counts as no narrower than a listener hears as a centred source:
// a side 40 dB under the mid is still mono to the ear and fails a widening of 3 dB; a side 12 dB
// under it (3.5 dB between the channels) passes; an input already that wide must widen further.
TEST (PresetIntents, WidthCountsAMonoInputAsNoNarrowerThanHeard)
{
    const auto bass = makeMaterial (MaterialKind::bass);
    const auto mono = midOf (fromMaterial (bass));
    ASSERT_LT (sideToMidDb (mono), -100.0);
    // Side at a given level under the mid, from the mono signal's own samples a little later, so
    // that it is uncorrelated with the mid as a stereo effect's output would be.
    const auto withSide = [&] (double sideDb) {
        auto s = mono;
        const auto gain = (float) std::pow (10.0, sideDb / 20.0);
        for (int i = 480; i < s.length(); ++i)
        {
            const float side = gain * mono.left[(size_t) (i - 480)];
            s.left[(size_t) i] += side;
            s.right[(size_t) i] -= side;
        }
        return s;
    };
    const auto intent = parseIntent ("width gain_db=3");
    const auto trace = checkIntent (intent, rendersOf (bass, withSide (-40.0)));
    EXPECT_FALSE (trace.passed) << trace.message;
    EXPECT_NEAR (trace.measured, -15.0, 1.0);
    const auto widened = checkIntent (intent, rendersOf (bass, withSide (-12.0)));
    EXPECT_TRUE (widened.passed) << widened.message;
    EXPECT_NEAR (widened.measured, 13.0, 1.0);

    const PresetRenders alreadyWide { withSide (-12.0), withSide (-10.0), mono, mono, bass.onsets };
    const auto wider = checkIntent (intent, alreadyWide);
    EXPECT_FALSE (wider.passed) << wider.message;
    EXPECT_NEAR (wider.measured, 2.0, 0.5);
}

// A fed-back comb rings: narrow peaks at the multiples of 1 / delay stand out of every hit and
// what follows it. Widening, a gain, a tone or a room change the sound without that ring and must
// not pass for it; nor may a comb whose feedback is too low to ring.
namespace
{
// Half dry, half through a comb that feeds its delayed output back with the given gain.
StereoSignal fedBackComb (const StereoSignal& in, double delayMs, float feedback)
{
    const auto delay = (size_t) std::lround (delayMs * 0.001 * sampleRate);
    auto out = in;
    for (auto [from, to] : { std::pair { &in.left, &out.left }, std::pair { &in.right, &out.right } })
    {
        std::vector<float> wet (from->size(), 0.0f);
        for (size_t i = delay; i < wet.size(); ++i)
            wet[i] = (*from)[i - delay] + feedback * wet[i - delay];
        for (size_t i = 0; i < wet.size(); ++i)
            (*to)[i] = 0.5f * ((*from)[i] + wet[i]);
    }
    return out;
}

StereoSignal combOf1Ms (const StereoSignal& in) { return fedBackComb (in, 1.0, 0.85f); }
StereoSignal combOf3Ms (const StereoSignal& in) { return fedBackComb (in, 3.0, 0.85f); }
StereoSignal combOf5Ms (const StereoSignal& in) { return fedBackComb (in, 5.0, 0.85f); }
StereoSignal combWithLowFeedback (const StereoSignal& in) { return fedBackComb (in, 2.0, 0.2f); }

// The same sound again 2 ms later at full level: a comb without feedback, deep narrow notches
// between broad peaks, and nothing that rings on.
StereoSignal shortEcho (const StereoSignal& in)
{
    auto out = in;
    for (auto [from, to] : { std::pair { &in.left, &out.left }, std::pair { &in.right, &out.right } })
        for (size_t i = 96; i < to->size(); ++i)
            (*to)[i] = 0.5f * ((*from)[i] + (*from)[i - 96]);
    return out;
}

// The right channel 2 ms late: wider, and folded to mono a comb without feedback.
StereoSignal haasWidened (const StereoSignal& in)
{
    auto out = in;
    for (size_t i = 0; i < out.right.size(); ++i)
        out.right[i] = i >= 96 ? in.right[i - 96] : 0.0f;
    return out;
}

// A decorrelated copy of the mid (sparse random taps over 20 ms) added as side: wider.
StereoSignal decorrelated (const StereoSignal& in)
{
    juce::Random random (7);
    std::vector<std::pair<size_t, float>> taps;
    for (int t = 0; t < 40; ++t)
        taps.push_back ({ (size_t) random.nextInt (960), random.nextBool() ? 0.15f : -0.15f });
    auto out = in;
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        float side = 0.0f;
        for (auto [lag, gain] : taps)
            if (i >= lag)
                side += gain * 0.5f * (in.left[i - lag] + in.right[i - lag]);
        out.left[i] += side;
        out.right[i] -= side;
    }
    return out;
}

// A short room: a dense tail of random taps decaying by 60 dB in 300 ms, under the dry sound.
StereoSignal inARoom (const StereoSignal& in)
{
    juce::Random random (3);
    std::vector<std::pair<size_t, float>> taps;
    for (int lag = 48 + random.nextInt (24); lag < 14400; lag += 12 + random.nextInt (24))
        taps.push_back ({ (size_t) lag, (random.nextBool() ? 0.06f : -0.06f) * (float) std::pow (10.0, -3.0 * lag / 14400.0) });
    auto out = in;
    for (auto [from, to] : { std::pair { &in.left, &out.left }, std::pair { &in.right, &out.right } })
        for (size_t i = 0; i < to->size(); ++i)
        {
            float wet = 0.0f;
            for (auto [lag, gain] : taps)
                if (i >= lag)
                    wet += gain * (*from)[i - lag];
            (*to)[i] = 0.5f * (*from)[i] + wet;
        }
    return out;
}

StereoSignal louder (const StereoSignal& in) { return scaled (in, 2.0f); }
StereoSignal lowPassedAt2kHz (const StereoSignal& in) { return lowPassed (in, 2000.0, sampleRate); }

struct RingCase
{
    const char* name;
    StereoSignal (*change) (const StereoSignal&);
    bool rings;
};
void PrintTo (const RingCase& c, std::ostream* os) { *os << c.name; }

class RingIntent : public ::testing::TestWithParam<RingCase>
{
};
} // namespace

// At the bar Metal Percussion Ring keeps. The fed-back combs read 12-14 dB; the comb with feedback
// 0.2 2.6 dB; the echo, widening, gain, room and low-pass at most 1.7 dB.
TEST_P (RingIntent, HearsAFedBackCombAndNothingElse)
{
    const auto drums = makeMaterial (MaterialKind::drums);
    const auto outcome = checkIntent (parseIntent ("ring gain_db=3"), rendersOf (drums, GetParam().change (fromMaterial (drums))));
    EXPECT_EQ (outcome.passed, GetParam().rings) << outcome.message;
}

INSTANTIATE_TEST_SUITE_P (Table,
                          RingIntent,
                          ::testing::Values (RingCase { "comb_1ms_feedback_085", combOf1Ms, true },
                                             RingCase { "comb_3ms_feedback_085", combOf3Ms, true },
                                             RingCase { "comb_5ms_feedback_085", combOf5Ms, true },
                                             RingCase { "comb_2ms_feedback_02", combWithLowFeedback, false },
                                             RingCase { "echo_2ms_no_feedback", shortEcho, false },
                                             RingCase { "haas_widening", haasWidened, false },
                                             RingCase { "decorrelated_side", decorrelated, false },
                                             RingCase { "gain_6dB", louder, false },
                                             RingCase { "short_room", inARoom, false },
                                             RingCase { "low_pass_2kHz", lowPassedAt2kHz, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

// A frequency shifter moves every component by the same hertz, which no gain, filter or room does;
// the check finds the shift itself where a centroid would not (a drop that removes a low
// fundamental raises the centroid), and the dry sound under it does not hide it.
namespace
{
// Every component moved by shiftHz (single-sideband: the analytic signal turned by shiftHz), mixed
// with the dry sound at wet.
StereoSignal frequencyShifted (const StereoSignal& in, double shiftHz, float wet)
{
    constexpr int order = 18;
    const int size = 1 << order;
    jassert (in.length() <= size);
    juce::dsp::FFT fft (order);
    auto out = in;
    std::vector<std::complex<float>> time ((size_t) size), spectrum ((size_t) size);
    for (auto [from, to] : { std::pair { &in.left, &out.left }, std::pair { &in.right, &out.right } })
    {
        std::fill (time.begin(), time.end(), std::complex<float> {});
        std::copy (from->begin(), from->end(), time.begin());
        fft.perform (time.data(), spectrum.data(), false);
        for (int k = 1; k < size / 2; ++k)
            spectrum[(size_t) k] *= 2.0f;
        std::fill (spectrum.begin() + size / 2 + 1, spectrum.end(), std::complex<float> {});
        fft.perform (spectrum.data(), time.data(), true); // JUCE's inverse is scaled by 1 / size
        for (size_t i = 0; i < to->size(); ++i)
        {
            const auto turn = std::polar (1.0, juce::MathConstants<double>::twoPi * shiftHz * (double) i / sampleRate);
            const double shifted = (double) time[i].real() * turn.real() - (double) time[i].imag() * turn.imag();
            (*to)[i] = (1.0f - wet) * (*from)[i] + wet * (float) shifted;
        }
    }
    return out;
}

struct ShiftCase
{
    const char* name;
    StereoSignal (*change) (const StereoSignal&);
    double shiftHz; // what the change does; 0 for none
};
void PrintTo (const ShiftCase& c, std::ostream* os) { *os << c.name; }

StereoSignal down91Hz (const StereoSignal& in) { return frequencyShifted (in, -91.0, 1.0f); }
StereoSignal up440Hz (const StereoSignal& in) { return frequencyShifted (in, 440.0, 1.0f); }
StereoSignal up440HzUnderTheDry (const StereoSignal& in) { return frequencyShifted (in, 440.0, 0.6f); }

class ShiftIntent : public ::testing::TestWithParam<ShiftCase>
{
};
} // namespace

// On the plucked chords and on the drums: a shift is found within 10 Hz of what it is; a gain, a
// low-pass, a room or a fed-back comb pass for no shift, neither of -91 nor of +440 Hz.
TEST_P (ShiftIntent, FindsTheHertzEveryComponentMovedAndNoShiftWhereThereIsNone)
{
    for (auto kind : { MaterialKind::chords, MaterialKind::drums })
    {
        const auto m = makeMaterial (kind);
        const auto renders = rendersOf (m, GetParam().change (fromMaterial (m)));
        for (double hz : { -91.0, 440.0 })
        {
            const auto outcome = checkIntent (parseIntent ("shift hz=" + juce::String (hz)), renders);
            const auto what = (kind == MaterialKind::chords ? "chords: " : "drums: ") + outcome.message;
            EXPECT_EQ (outcome.passed, GetParam().shiftHz == hz) << what;
            if (GetParam().shiftHz != 0.0)
            {
                EXPECT_NEAR (outcome.measured, GetParam().shiftHz, 10.0) << what;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Table,
                          ShiftIntent,
                          ::testing::Values (ShiftCase { "shift_down_91Hz", down91Hz, -91.0 },
                                             ShiftCase { "shift_up_440Hz", up440Hz, 440.0 },
                                             ShiftCase { "shift_up_440Hz_60_percent_wet", up440HzUnderTheDry, 440.0 },
                                             ShiftCase { "gain_6dB", louder, 0.0 },
                                             ShiftCase { "low_pass_2kHz", lowPassedAt2kHz, 0.0 },
                                             ShiftCase { "short_room", inARoom, 0.0 },
                                             ShiftCase { "comb_3ms_feedback_085", combOf3Ms, 0.0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// A bit crusher's grit is what no linear filter of the input explains: quantisation noise and the
// images a lowered sample rate folds back. A gain, a low-pass, a dry/wet mix, a gentle overdrive or
// a crusher at 16 bits and 20 kHz leave little of it; a few bits or a low rate leave plenty,
// whichever way they move the tone.
namespace
{
// Quantised to `bits` (steps of 2 / 2^bits over -1..1) and each sample held for as many samples as
// fit into one period of rateHz, as the crusher does, mixed with the dry at wet.
StereoSignal crushed (const StereoSignal& in, int bits, double rateHz, float wet)
{
    const double step = 2.0 / std::pow (2.0, bits);
    const auto hold = std::max<size_t> (1, (size_t) (sampleRate / rateHz));
    auto out = in;
    for (auto [from, to] : { std::pair { &in.left, &out.left }, std::pair { &in.right, &out.right } })
    {
        double held = 0.0;
        for (size_t i = 0; i < to->size(); ++i)
        {
            if (i % hold == 0)
                held = step * std::round ((*from)[i] / step);
            (*to)[i] = (1.0f - wet) * (*from)[i] + wet * (float) held;
        }
    }
    return out;
}

StereoSignal crushedTo4Bits (const StereoSignal& in) { return crushed (in, 4, sampleRate, 1.0f); }
StereoSignal heldAt4kHz (const StereoSignal& in) { return crushed (in, 24, 4000.0, 1.0f); }
StereoSignal crushedTo16Bits (const StereoSignal& in) { return crushed (in, 16, sampleRate, 1.0f); }
StereoSignal transparentCrush (const StereoSignal& in) { return crushed (in, 16, 20000.0, 1.0f); }

// 40 % dry, 60 % through the low-pass.
StereoSignal dryWetMix (const StereoSignal& in)
{
    auto out = in;
    const auto wet = lowPassedAt2kHz (in);
    for (auto [w, o] : { std::pair { &wet.left, &out.left }, std::pair { &wet.right, &out.right } })
        for (size_t i = 0; i < o->size(); ++i)
            (*o)[i] = 0.4f * (*o)[i] + 0.6f * (*w)[i];
    return out;
}

// A tanh curve at a low drive: its harmonics are not linear either, but they stay well under a crush.
StereoSignal softOverdrive (const StereoSignal& in)
{
    auto out = in;
    for (auto* c : { &out.left, &out.right })
        for (auto& x : *c)
            x = std::tanh (1.5f * x) / 1.5f;
    return out;
}

struct CrushCase
{
    const char* name;
    StereoSignal (*change) (const StereoSignal&);
    bool crushes;
};
void PrintTo (const CrushCase& c, std::ostream* os) { *os << c.name; }

class CrushIntent : public ::testing::TestWithParam<CrushCase>
{
};
} // namespace

// At the bar Crushed Hits Only keeps, on the drums and the voice. The 4-bit crush reads -15 to
// -17 dB, the 4 kHz rate -7 to -13; the overdrive -26 to -29, the low-pass and the dry/wet mix -27
// to -44, the 16-bit crushes about -87, the gain under -100.
TEST_P (CrushIntent, HearsWhatNoLinearFilterExplains)
{
    for (auto kind : { MaterialKind::drums, MaterialKind::voice })
    {
        const auto m = makeMaterial (kind);
        const auto outcome = checkIntent (parseIntent ("crush residual_db=-20"), rendersOf (m, GetParam().change (fromMaterial (m))));
        EXPECT_EQ (outcome.passed, GetParam().crushes) << (kind == MaterialKind::drums ? "drums: " : "voice: ") << outcome.message;
    }
}

INSTANTIATE_TEST_SUITE_P (Table,
                          CrushIntent,
                          ::testing::Values (CrushCase { "crush_4_bits", crushedTo4Bits, true },
                                             CrushCase { "rate_4kHz", heldAt4kHz, true },
                                             CrushCase { "crush_16_bits", crushedTo16Bits, false },
                                             CrushCase { "crush_16_bits_20kHz", transparentCrush, false },
                                             CrushCase { "gain_6dB", louder, false },
                                             CrushCase { "low_pass_2kHz", lowPassedAt2kHz, false },
                                             CrushCase { "dry_wet_low_pass", dryWetMix, false },
                                             CrushCase { "overdrive_low_drive", softOverdrive, false }),
                          [] (const auto& info) { return std::string (info.param.name); });
