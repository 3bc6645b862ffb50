// The detector's four-band flux analyser: band routing and the flux/ratio response to an onset.
#include "processor/dsp/BandFluxAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>

using vortane::dsp::BandFluxAnalyser;

namespace
{
double toDb (double ratio) { return 20.0 * std::log10 (ratio); }

void feedSine (BandFluxAnalyser& a, double fs, double hz, double seconds, float amplitude = 0.5f)
{
    const auto n = (int) (seconds * fs);
    for (int i = 0; i < n; ++i)
        a.process (amplitude * (float) std::sin (2.0 * 3.14159265358979 * hz * i / fs));
}
} // namespace

TEST (BandFluxAnalyser, LowAndHighTonesLandInTheirBands)
{
    constexpr double fs = 48000.0;
    struct Case
    {
        double hz;
        int loudBand, quietBand;
        double minSeparationDb;
    };
    // oracle: crossovers at 200 Hz, 1 kHz and 5 kHz of 24 dB/oct low-pass pairs with complementary
    // high outputs; 100 Hz leaves about 33 dB in band 3, 10 kHz nearly nothing in band 0
    const Case cases[] = { { 100.0, 0, 3, 25.0 }, { 10000.0, 3, 0, 60.0 }, { 2500.0, 2, 0, 40.0 } };
    for (const auto& c : cases)
    {
        BandFluxAnalyser a (fs);
        feedSine (a, fs, c.hz, 0.5);
        const double loud = a.getBandFastLevel (c.loudBand), quiet = a.getBandFastLevel (c.quietBand);
        ASSERT_GT (loud, 0.1) << c.hz << " Hz";
        EXPECT_GT (toDb (loud / std::max (quiet, 1e-12)), c.minSeparationDb) << c.hz << " Hz";
    }
}

TEST (BandFluxAnalyser, OnsetRaisesFluxAndASteadyToneSettlesTheRatio)
{
    constexpr double fs = 48000.0;
    BandFluxAnalyser a (fs);
    feedSine (a, fs, 3000.0, 0.005);
    // oracle: 5 ms into a 0.5 tone the fast band level (1 ms) is near its mean of 0.32 while the slow
    // one (30 ms) is far below: fast/slow - 1 well above 1
    EXPECT_GT (a.getWeightedFlux(), 0.0f);
    EXPECT_GT (a.getWeightedRatio(), 0.5f);
    feedSine (a, fs, 3000.0, 1.0);
    // after a second the two followers agree within a few percent: weighted ratio below 0.02
    EXPECT_LT (a.getWeightedRatio(), 0.02f);
}
