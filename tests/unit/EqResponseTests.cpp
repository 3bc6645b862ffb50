// The EQ displays must draw what is heard: every drawn magnitude is checked against the steady-state
// gain measured through the engine's own filters (lane output EQ band and slope filter).

#include "DspMeasure.h"
#include "parameters/ParameterIndices.h"
#include "processor/PluginProcessor.h"
#include "processor/dsp/LaneOutputEq.h"
#include "processor/dsp/SlopeFilter.h"
#include "ui/visualizer/DetectionEQView.h"
#include "ui/visualizer/EqResponse.h"
#include "ui/visualizer/LaneEQEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace ParamIndex;
using vortane::test::measureGainDb;

namespace
{
// Converts linear amplitude to decibels: 1.0 gives 0 dB, 0.5 about -6.02 dB. A magnitude of
// exactly zero gives minus infinity, so a drawn value is only meaningful where the response has
// not vanished.
double drawnDb (float magnitude) { return 20.0 * std::log10 ((double) magnitude); }

struct BandCase
{
    EqBandType type;
    int slope;
    float frequency, gainDb, q;
};

// Types, slopes (the ends 0 and Brickwall included), frequencies, gains and Q values.
const BandCase bandCases[] = {
    { EqBandType::Bell, 1, 1000.0f, 12.0f, 0.707f },   { EqBandType::Bell, 1, 250.0f, -18.0f, 4.0f },
    { EqBandType::Bell, 1, 8000.0f, 6.0f, 0.3f },      { EqBandType::Notch, 1, 3000.0f, 0.0f, 2.0f },
    { EqBandType::Notch, 1, 500.0f, 0.0f, 0.5f },      { EqBandType::LowShelf, 1, 200.0f, 9.0f, 0.707f },
    { EqBandType::LowShelf, 1, 1500.0f, -12.0f, 1.5f }, { EqBandType::HighShelf, 1, 5000.0f, -9.0f, 0.707f },
    { EqBandType::HighShelf, 1, 900.0f, 15.0f, 0.4f }, { EqBandType::LowCut, 0, 400.0f, 0.0f, 0.707f },
    { EqBandType::LowCut, 1, 1000.0f, 0.0f, 3.0f },    { EqBandType::LowCut, 2, 150.0f, 0.0f, 0.707f },
    { EqBandType::LowCut, 5, 2000.0f, 0.0f, 1.2f },    { EqBandType::LowCut, 9, 800.0f, 0.0f, 5.0f },
    { EqBandType::HighCut, 0, 3000.0f, 0.0f, 0.707f }, { EqBandType::HighCut, 1, 6000.0f, 0.0f, 0.5f },
    { EqBandType::HighCut, 4, 1200.0f, 0.0f, 2.0f },   { EqBandType::HighCut, 8, 9000.0f, 0.0f, 0.707f },
    { EqBandType::HighCut, 9, 2500.0f, 0.0f, 9.0f },
};

// Probe frequencies around a filter's frequency, whole hertz (the measurement needs them), kept
// where the response is above -60 dB so the measurement is precise.
std::vector<int> probesFor (const BandCase& c, double sampleRate)
{
    std::vector<int> probes;
    for (double ratio : { 0.25, 0.7, 1.0, 1.4, 3.0 })
    {
        // A 150 Hz case gives 37.5 Hz for the lowest ratio, which rounds to 38 Hz; the other
        // probes are 105, 150, 210 and 450 Hz.
        const double f = std::round (c.frequency * ratio);
        // The upper bound depends on the rate. At 44.1 kHz it is 19845 Hz, so the 24000 Hz probe
        // of the 8 kHz bell is dropped, while at 96 kHz the bound is 43200 Hz and the probe stays.
        if (f >= 20.0 && f < 0.45 * sampleRate)
            probes.push_back ((int) f);
    }
    return probes;
}

// Owns a complete processor so the views work on a real parameter state. The reference from
// state() is valid only while the fixture lives, so the fixture must outlast each view built on
// it.
struct EngineFixture
{
    EngineFixture() : processor (std::make_unique<PluginProcessor> (BuildVariant::Effect)) {}
    StateManager& state() { return *processor->stateManager; }
    std::unique_ptr<PluginProcessor> processor;
};
} // namespace

// The test parameter is the sample rate in hertz.
class DrawnMatchesEngine : public ::testing::TestWithParam<double>
{
};

TEST_P (DrawnMatchesEngine, LaneEditorCurveEqualsMeasuredBandGain)
{
    const double fs = GetParam();
    EngineFixture fx;
    auto& state = fx.state();
    int compared = 0;
    const int band = 3; // bands 2-7 take Bell / Notch; band 1 Low Cut / Low Shelf; band 8 High Cut / High Shelf

    for (const auto& c : bandCases)
    {
        // The index is zero-based while the band numbers in the note above count from one: 0 is
        // band 1, 7 is band 8, and 3 is band 4, one of the middle bands.
        const int bandIndex = c.type == EqBandType::LowCut || c.type == EqBandType::LowShelf    ? 0
                              : c.type == EqBandType::HighCut || c.type == EqBandType::HighShelf ? 7
                                                                                                  : band;
        // The state carries over from case to case and the drawn curve sums the lane's bands.
        // Without switching all eight off, a low cut left on in band 1 would still shape the curve
        // of a later high cut case in band 8.
        for (int k = 0; k < 8; ++k)
            state.set_parameter_value (LaneEQEditor::bandParameter (0, k, Lane::Band::ON), 0.0f);
        auto field = [&] (int f) { return LaneEQEditor::bandParameter (0, bandIndex, f); };
        state.set_parameter_value (field (Lane::Band::ON), 1.0f);
        state.set_parameter_value (field (Lane::Band::TYPE), (float) c.type);
        state.set_parameter_value (field (Lane::Band::FREQ), c.frequency);
        state.set_parameter_value (field (Lane::Band::GAIN), c.gainDb);
        state.set_parameter_value (field (Lane::Band::Q), c.q);
        state.set_parameter_value (field (Lane::Band::SLOPE), (float) c.slope);

        // Built afresh after the parameters are written, so nothing it holds can come from the
        // previous case.
        LaneEQEditor editor (&state, 0);
        editor.setSize (541, 220);
        editor.setSampleRate (fs);

        // The engine band takes the case values directly, while the editor gets them through the
        // parameter state. A value altered on its way through the state would therefore show up as
        // a mismatch too.
        vortane::dsp::LaneOutputEqBand engine;
        engine.update ((int) c.type, true, c.frequency, c.gainDb, c.q, (float) c.slope, fs);

        for (int probe : probesFor (c, fs))
        {
            // One engine serves all probes of a case, so it is reset to keep the tail of the
            // previous tone out of the next measurement.
            engine.reset();
            // The band works in place on a block of one sample; x is the lambda's own copy, so it
            // can be overwritten and returned.
            const double heard = measureGainDb ([&] (float x) { engine.process (0, &x, 1); return x; }, probe, fs);
            const double drawn = drawnDb (editor.summedMagnitudeAt ((float) probe));
            // Deep in a stopband, or at the centre of a notch, a tiny absolute error becomes many
            // decibels, so such points are not compared.
            if (heard < -60.0)
                continue;
            ++compared;
            EXPECT_NEAR (drawn, heard, 0.05) << "type " << (int) c.type << " slope " << c.slope << " at "
                                             << c.frequency << " Hz, probe " << probe << " Hz, fs " << fs;
        }
    }
    // Guards against a test that passes because nearly everything was skipped. The 19 cases give
    // 93 probes at 44.1 kHz and 95 at 96 kHz, so at most 13 or 15 may fall below the limit.
    EXPECT_GE (compared, 80); // most probes lie above -60 dB
}

TEST_P (DrawnMatchesEngine, DetectionViewCurveEqualsMeasuredCutPair)
{
    const double fs = GetParam();
    EngineFixture fx;
    auto& state = fx.state();
    const auto idx = VisualEQ::indicesFor (VisualEQ::thresholdB);

    // Each row pairs different slopes for the two cuts, with the end values 0 and 9 used on both
    // sides. Each row sets all eight parameters, so nothing needs switching off between rows.
    const struct
    {
        int lowSlope, highSlope;
        float lowFreq, lowQ, highFreq, highQ;
    } cases[] = {
        { 1, 1, 80.0f, 0.707f, 12000.0f, 0.707f }, { 0, 9, 300.0f, 3.0f, 4000.0f, 6.0f },
        { 9, 0, 500.0f, 0.707f, 9000.0f, 0.707f }, { 3, 6, 150.0f, 2.5f, 2500.0f, 0.6f },
        { 7, 2, 1000.0f, 0.9f, 6000.0f, 1.8f },
    };

    int compared = 0;
    for (const auto& c : cases)
    {
        state.set_parameter_value (idx.lowCutOn, 1.0f);
        state.set_parameter_value (idx.highCutOn, 1.0f);
        state.set_parameter_value (idx.lowCutSlope, (float) c.lowSlope);
        state.set_parameter_value (idx.highCutSlope, (float) c.highSlope);
        state.set_parameter_value (idx.lowCutFreq, c.lowFreq);
        state.set_parameter_value (idx.highCutFreq, c.highFreq);
        state.set_parameter_value (idx.lowCutQ, c.lowQ);
        state.set_parameter_value (idx.highCutQ, c.highQ);

        VisualEQ view (&state, VisualEQ::thresholdB);
        view.setSize (541, 200);
        view.sampleRate = (float) fs;

        vortane::dsp::SlopeFilter low, high;
        low.setSlope (c.lowSlope);
        low.setup (c.lowFreq, c.lowQ, fs);
        high.setSlope (c.highSlope);
        high.setup (c.highFreq, c.highQ, fs);

        // Casting keeps the probes at whole hertz. The highest is 12000 Hz, below 0.45 times
        // either sample rate, so no range check is needed here.
        for (int probe : { (int) c.lowFreq, (int) (c.lowFreq * 1.5f), 1000, (int) (c.highFreq * 0.8f), (int) c.highFreq })
        {
            low.reset();
            high.reset();
            // The low cut is the high-pass and the high cut is the low-pass. In series their gains
            // multiply, so the drawn curve has to be the product of both responses.
            const double heard = measureGainDb (
                [&] (float x) { return high.processLowPass (low.processHighPass (x)); }, probe, fs);
            if (heard < -60.0)
                continue;
            ++compared;
            EXPECT_NEAR (drawnDb (view.curveMagnitudeAt ((float) probe)), heard, 0.05)
                << "slopes " << c.lowSlope << "/" << c.highSlope << " probe " << probe << " fs " << fs;
        }
    }
    // Five rows of five probes make 25, so at most five may be skipped.
    EXPECT_GE (compared, 20);
}

INSTANTIATE_TEST_SUITE_P (Rates, DrawnMatchesEngine, ::testing::Values (44100.0, 96000.0));

//==============================================================================
TEST (EqResponse, AxesSpanThreeDecadesAndFortyEightDecibels)
{
    // The x axis is logarithmic, width * log10(f / 20) / 3. 200 Hz is one decade of three, hence
    // 200 of 600 pixels; back again, pixel 400 is two decades up, 2000 Hz.
    EXPECT_FLOAT_EQ (EqResponse::xOfFrequency (20.0f, 600.0f), 0.0f);
    EXPECT_NEAR (EqResponse::xOfFrequency (20000.0f, 600.0f), 600.0f, 1.0e-3f);
    EXPECT_NEAR (EqResponse::xOfFrequency (200.0f, 600.0f), 200.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ (EqResponse::xOfFrequency (5.0f, 600.0f), 0.0f);           // clamped to 20 Hz
    EXPECT_NEAR (EqResponse::frequencyOfX (400.0f, 600.0f), 2000.0f, 0.05f);
    // The y axis puts 0 dB at mid-height and +24 dB at the top: y = height / 2 * (1 - dB / 24). At
    // height 200, 12 dB lies at 50.
    EXPECT_NEAR (EqResponse::yOfMagnitude (1.0f, 200.0f), 100.0f, 1.0e-4f);
    EXPECT_NEAR (EqResponse::yOfMagnitude (std::pow (10.0f, 24.0f / 20.0f), 200.0f), 0.0f, 1.0e-3f);
    // Zero magnitude is floored at -60 dB, so y stays finite: 100 * (1 + 60 / 24) = 350.
    EXPECT_NEAR (EqResponse::yOfMagnitude (0.0f, 200.0f), 350.0f, 1.0e-3f); // -60 dB, below the view
    EXPECT_NEAR (EqResponse::yOfDb (-24.0f, 200.0f), 200.0f, 1.0e-3f);
    EXPECT_NEAR (EqResponse::dbOfY (50.0f, 200.0f), 12.0f, 1.0e-4f);
}

TEST (EqResponse, SlopeTableClampsAndFixesQWhereTheEngineDoes)
{
    // Indices -3 and 12 must behave like the ends 0 and 9. usesQ is false for those two ends,
    // where the requested Q is ignored.
    const struct
    {
        int index, stages;
        bool onePole, usesQ;
    } rows[] = { { -3, 0, true, false }, { 0, 0, true, false },  { 1, 1, false, true }, { 2, 1, true, true },
                 { 5, 3, false, true },  { 8, 8, false, true },  { 9, 16, false, false }, { 12, 16, false, false } };
    for (const auto& r : rows)
    {
        const auto f = EqResponse::makeSlopeFilterResponse (r.index, 1000.0f, 4.0f, 48000.0f);
        EXPECT_EQ (f.stages, r.stages) << r.index;
        EXPECT_EQ (f.onePole, r.onePole) << r.index;
        // The stage count and one-pole flag are also compared with the engine's own table, so a
        // change to the slopes has to be made on both sides and in these rows.
        EXPECT_EQ (f.stages, vortane::dsp::SlopeFilter::sectionsForSlope (r.index));
        EXPECT_EQ (f.onePole, vortane::dsp::SlopeFilter::firstOrderForSlope (r.index));
        // The requested Q of 4 gives 1 / 16. Where Q is fixed the value is 1 / 0.707², about
        // 2.0006.
        EXPECT_FLOAT_EQ (f.invQ2, r.usesQ ? 1.0f / 16.0f : 2.0006042f) << r.index;
    }
    // Cutoffs and Q outside their ranges are drawn at the limits.
    const float pi = 3.14159265f;
    // g is tan(pi * f / fs) with f held between 20 Hz and 0.45 * fs; here 30000 Hz is pulled down
    // to 19845 Hz.
    EXPECT_FLOAT_EQ (EqResponse::makeSlopeFilterResponse (1, 30000.0f, 1.0f, 44100.0f).g, std::tan (0.45f * pi));
    EXPECT_FLOAT_EQ (EqResponse::makeSlopeFilterResponse (1, 5.0f, 1.0f, 44100.0f).g, std::tan (20.0f * pi / 44100.0f));
    // Q is held between 0.025 and 40, so a request for 100 gives 1 / 40².
    EXPECT_FLOAT_EQ (EqResponse::makeSlopeFilterResponse (1, 1000.0f, 100.0f, 44100.0f).invQ2, 1.0f / 1600.0f);
    EXPECT_FLOAT_EQ (EqResponse::makeSlopeFilterResponse (1, 1000.0f, 0.001f, 44100.0f).invQ2, 1.0f / (0.025f * 0.025f));
}

TEST (EqResponse, ColumnsNeverReachPastTheEnginesFrequencyLimit)
{
    // At 32 kHz the view's top columns (16..20 kHz) lie beyond Nyquist; they are held at 0.45 x fs,
    // as the engine holds its cutoffs, instead of wrapping tan into negative or infinite values.
    const float fs = 32000.0f;
    std::vector<float> ts;
    // The callback records the tan value passed for each column; the constant it returns does not
    // matter here.
    EqResponse::sampleColumns (600, fs, [&] (float t) { ts.push_back (t); return 1.0f; });
    // Must stop the test on failure, because the checks below index into ts.
    ASSERT_EQ (ts.size(), 600u);
    const float limitT = std::tan (3.14159265f * 0.45f);
    for (size_t x = 0; x < ts.size(); ++x)
    {
        ASSERT_TRUE (std::isfinite (ts[x])) << x;
        ASSERT_GT (ts[x], 0.0f) << x;
        ASSERT_LE (ts[x], limitT * 1.0001f) << x;
    }
    EXPECT_FLOAT_EQ (ts.back(), limitT);
    // Rising up to the limit, then flat.
    const int firstHeld = (int) std::ceil (EqResponse::xOfFrequency (0.45f * fs, 600.0f));
    // The limit of 14400 Hz falls at x = 571.5, so firstHeld is 572. Testing columns 570 and 573
    // leaves a margin around the bend, whether a column is sampled at its edge or its centre.
    EXPECT_LT (ts[(size_t) firstHeld - 2], limitT);
    EXPECT_FLOAT_EQ (ts[(size_t) firstHeld + 1], limitT);
    // A view without width yields no columns.
    EXPECT_TRUE (EqResponse::sampleColumns (0, fs, [] (float) { return 1.0f; }).empty());
}

TEST (EqResponse, QDragRuleIsExponentialOverTheHeight)
{
    // The rule is q * 1600^(-dy / height), where 1600 is 40 / 0.025, so a full-height drag crosses
    // the whole Q range. Only the result is clamped: a start raised to 0.025 first would give 40,
    // not 32.
    EXPECT_FLOAT_EQ (EqResponse::dragQ (0.02f, -200.0f, 200.0f), 32.0f);    // full height up: x1600
    EXPECT_FLOAT_EQ (EqResponse::dragQ (0.707f, -200.0f, 200.0f), 40.0f);   // clamped
    EXPECT_NEAR (EqResponse::dragQ (40.0f, 100.0f, 200.0f), 1.0f, 1.0e-4f); // half height down: /40
    EXPECT_FLOAT_EQ (EqResponse::dragQ (1.0f, 200.0f, 200.0f), 0.025f);     // clamped
    EXPECT_FLOAT_EQ (EqResponse::dragQ (2.0f, 0.0f, 200.0f), 2.0f);
    // Zero height would otherwise mean dividing by zero.
    EXPECT_FLOAT_EQ (EqResponse::dragQ (2.0f, 50.0f, 0.0f), 2.0f); // no height: no change
}

TEST (EqResponse, HighlightAndAlphaLooks)
{
    // Each colour channel moves about a sixth of the way to white, for example 0x44 (68) to 0x63
    // (99), and alpha stays opaque.
    EXPECT_EQ (EqResponse::highlightColour (juce::Colour (0xff44cc66)).getARGB(), 0xff63d47fu);
    // An alpha of 0.3 becomes 76 (0x4c), not 77, and the colour channels are unchanged.
    EXPECT_EQ (juce::Colour (0xff44cc66).withAlpha (0.3f).getARGB(), 0x4c44cc66u);
    // Positive labels carry an explicit plus sign; zero has no sign.
    EXPECT_EQ (EqResponse::dbLabel (6), "+6");
    EXPECT_EQ (EqResponse::dbLabel (-12), "-12");
    EXPECT_EQ (EqResponse::dbLabel (0), "0");
}
