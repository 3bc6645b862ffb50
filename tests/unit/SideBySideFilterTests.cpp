// The vector paths of the block filters (four-float SSE, eight-float AVX2, several filters or many
// channels side by side) against the plain per-channel and per-sample code: the same bits in every
// output sample and every state, for every slope, band type and rate.
#include "EffectTestSignals.h"

#include <processor/dsp/LaneOutputEq.h>
#include <processor/dsp/SlopeFilter.h>
#include <processor/dsp/VectorWidth.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

using vortane::dsp::LaneOutputEq;
using vortane::dsp::SlopeFilter;

namespace
{
// Length of the flat parameter array that LaneSnapshot fills. It has to exceed every index
// ParamIndex yields for the lane EQ values, since std::array's operator[] does not check its
// index.
constexpr int numParams = 364;
constexpr double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
namespace B = ParamIndex::Lane::Band;

// Comparing bits is stricter than comparing floats: +0 and -0 differ here although they compare
// equal as floats, and two NaNs with the same bits match although NaN never equals itself.
std::uint32_t bitsOf (float v)
{
    std::uint32_t bits;
    std::memcpy (&bits, &v, sizeof bits);
    return bits;
}

// Index of the first sample whose bits differ, or -1.
int firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (bitsOf (a[i]) != bitsOf (b[i]))
            return (int) i;
    // With different lengths and an equal common part, the first index past the shorter vector
    // counts as the difference: lengths 3 and 5 give 3. Two empty vectors give -1.
    return a.size() == b.size() ? -1 : (int) std::min (a.size(), b.size());
}

std::vector<float> noise (int length, unsigned seed, float amplitude)
{
    return vortane::test::whiteNoise (amplitude, length, seed);
}

// Every state of a slope filter, as bits, for comparing two runs.
std::vector<std::uint32_t> statesOf (const SlopeFilter& f)
{
    // The first-order state comes first, then s1 and s2 of each section up to maxSections.
    // Sections the slope does not use are included, so a block path that writes into an idle
    // section shows up too.
    std::vector<std::uint32_t> bits { bitsOf (f.getFirstOrderState()) };
    for (int i = 0; i < SlopeFilter::maxSections; ++i)
    {
        bits.push_back (bitsOf (f.getSection (i).s1));
        bits.push_back (bitsOf (f.getSection (i).s2));
    }
    return bits;
}

// Restores the vector width a test limited, also when an assertion ends it early.
struct VectorFloatsLimit
{
    // The limit is global to the process, not tied to a filter. The destructor sets 8 instead of
    // the value found on entry, so an inner guard would also lift the limit of an outer one; use
    // one at a time.
    explicit VectorFloatsLimit (int floats) { vortane::dsp::setVectorFloatsLimit (floats); }
    ~VectorFloatsLimit() { vortane::dsp::setVectorFloatsLimit (8); }
};

// The widths this processor can run (a narrower processor runs the narrower paths twice).
constexpr int vectorWidths[] = { 4, 8 };

//==============================================================================
struct SlopeCase
{
    int slopeIndex;
    bool highPass;
    float cutoffHz, q;
    float amplitude; // 3e37 with a high Q overflows the states, so chunks restart
};

void PrintTo (const SlopeCase& c, std::ostream* os)
{
    *os << (c.highPass ? "HighPass" : "LowPass") << "Slope" << c.slopeIndex << (c.amplitude > 1.0f ? "Overflowing" : "");
}

std::vector<SlopeCase> slopeCases()
{
    // Each slope runs as low-pass and as high-pass at ordinary level, then three slopes run again
    // as overflowing high-passes.
    std::vector<SlopeCase> cases;
    for (int slope = 0; slope < SlopeFilter::numSlopes; ++slope)
        for (const bool highPass : { false, true })
            cases.push_back ({ slope, highPass, highPass ? 120.0f : 9000.0f, 0.707f, 1.0f });
    // These have one, three and sixteen second-order sections. The Q of 40 acts on the first
    // section of slopes 1 and 5; slope 9 ignores Q and has just its long cascade and the huge
    // input.
    for (const int slope : { 1, 5, 9 })
        cases.push_back ({ slope, true, 1000.0f, 40.0f, 3.0e37f });
    return cases;
}

class SlopeFilterSideBySide : public ::testing::TestWithParam<SlopeCase>
{
};

// Block runs of 700 samples (two whole chunks and a part) at every rate and vector width: each filter
// alone, the first two as a pair and all five together equal the per-sample filters bit for bit,
// outputs and states. The filters start from different states (different inputs before); the
// second has the case's slope in one run and another slope in the next, so the group call pairs
// other filters in each run and leaves one alone (a pair of different slopes runs one filter after
// the other).
TEST_P (SlopeFilterSideBySide, BlockPairAndGroupPathsEqualPerSampleFilter)
{
    const auto& c = GetParam();
    constexpr int length = 700, count = 5;
    // The filter comes by reference, so its states advance and stay for the caller; the samples
    // come by value, so the caller's input is kept and the filtered copy is returned.
    auto perSample = [&] (SlopeFilter& f, std::vector<float> x)
    {
        for (auto& v : x)
            v = c.highPass ? f.processHighPass (v) : f.processLowPass (v);
        return x;
    };

    for (const double rate : rates)
    {
        // The second value always differs from the first, as a step of 4 wraps around ten slopes:
        // slope 7 is paired with (7 + 4) % 10 = 1. In the first pass all five filters share one
        // slope.
        for (const int otherSlope : { c.slopeIndex, (c.slopeIndex + 4) % SlopeFilter::numSlopes })
        {
            // start holds the states before the test input and stays unchanged, so each path below
            // begins from a copy of it. reference holds the states after the per-sample run.
            std::array<SlopeFilter, count> start, reference;
            std::array<std::vector<float>, count> input, expected;
            for (int i = 0; i < count; ++i)
            {
                auto& f = start[(size_t) i];
                f.setSlope (i == 1 ? otherSlope : c.slopeIndex);
                f.setup (c.cutoffHz, c.q, rate);
                // Runs 0, 20, 40, 60 or 80 samples just to move the states; the returned samples
                // are dropped. Filter 0 thus starts as setup leaves it.
                perSample (f, noise (20 * i, 100u + (unsigned) i, 0.5f));
                input[(size_t) i] = noise (length, 1u + (unsigned) i, c.amplitude);
                // The copy has to come after the warm-up and before the expected run: earlier it
                // would miss the starting states, and filtering with f itself would spoil start.
                reference[(size_t) i] = f;
                expected[(size_t) i] = perSample (reference[(size_t) i], input[(size_t) i]);
            }

            for (const int floats : vectorWidths)
            {
                // Lives until the end of this pass, so all three paths below run at this width.
                // The trace prints vectorFloats() and not the requested number, which shows the
                // width really in use on a narrower processor.
                VectorFloatsLimit width (floats);
                SCOPED_TRACE (std::to_string ((int) rate) + " Hz, " + std::to_string (vortane::dsp::vectorFloats())
                              + " floats, other slope " + std::to_string (otherSlope));
                // Uses EXPECT, not ASSERT, so one differing filter does not hide the results of
                // the others. States are compared as well because a wrong final state need not
                // have reached an output sample yet.
                auto check = [&] (const char* path, int i, const SlopeFilter& f, const std::vector<float>& y)
                {
                    EXPECT_EQ (firstDifference (y, expected[(size_t) i]), -1) << path << ", filter " << i;
                    EXPECT_EQ (statesOf (f), statesOf (reference[(size_t) i])) << path << ", filter " << i;
                };

                for (int i = 0; i < count; ++i)
                {
                    // The block calls filter in place, so both the filter and its samples are
                    // fresh copies; otherwise the next path would start from already filtered
                    // data.
                    SlopeFilter f = start[(size_t) i];
                    auto y = input[(size_t) i];
                    c.highPass ? f.processBlockHighPass (y.data(), length) : f.processBlockLowPass (y.data(), length);
                    check ("alone", i, f, y);
                }

                {
                    // Filters 0 and 1 are the pair because filter 1 is the one that takes
                    // otherSlope: the two passes cover a pair of equal slopes and a pair of
                    // different ones.
                    SlopeFilter a = start[0], b = start[1];
                    auto ya = input[0], yb = input[1];
                    if (c.highPass)
                        SlopeFilter::processBlockHighPassPair (a, ya.data(), b, yb.data(), length);
                    else
                        SlopeFilter::processBlockLowPassPair (a, ya.data(), b, yb.data(), length);
                    check ("pair", 0, a, ya);
                    check ("pair", 1, b, yb);
                }

                auto filters = start;
                auto y = input;
                // The group call takes arrays of pointers. They point into filters and y, which
                // must not be copied over or resized until the checks are done.
                SlopeFilter* filterList[count];
                float* blocks[count];
                for (int i = 0; i < count; ++i)
                {
                    filterList[i] = &filters[(size_t) i];
                    blocks[i] = y[(size_t) i].data();
                }
                if (c.highPass)
                    SlopeFilter::processBlocksHighPass (filterList, blocks, count, length);
                else
                    SlopeFilter::processBlocksLowPass (filterList, blocks, count, length);
                for (int i = 0; i < count; ++i)
                    check ("group", i, filters[(size_t) i], y[(size_t) i]);
            }
        }
    }
}

// No name generator is given, so the tests are numbered; the text from PrintTo tells which slope a
// number stands for.
INSTANTIATE_TEST_SUITE_P (AllSlopes, SlopeFilterSideBySide, ::testing::ValuesIn (slopeCases()));

//==============================================================================
struct BandSetting
{
    // One band's values before they go into the parameter array, where the flag and the type
    // become floats too. In the tables below, slope differs from 1 only on types 2 and 4.
    bool on;
    int type;
    float freqHz, gainDb, q, slope;
};

struct LaneEqCase
{
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    std::array<bool, 3> enabled;
    // Indexed by lane, then by band. A disabled lane still has its full settings here, and they
    // are written to the snapshot all the same.
    std::array<std::array<BandSetting, 8>, 3> lanes;
    float amplitude;
    bool nonFiniteSamples;
};

void PrintTo (const LaneEqCase& c, std::ostream* os) { *os << c.name; }

constexpr BandSetting off { false, 0, 1000.0f, 0.0f, 0.707f, 1.0f };
constexpr std::array<BandSetting, 8> defaults { {
    { true, 2, 30.0f, 0.0f, 0.707f, 1.0f }, off, off, off, off, off, off, { true, 4, 16000.0f, 0.0f, 0.707f, 1.0f } } };
constexpr std::array<BandSetting, 8> everyBandBrickwall { {
    { true, 2, 80.0f, 0.0f, 0.707f, 9.0f }, { true, 0, 100.0f, 0.0f, 0.707f, 1.0f }, { true, 0, 250.0f, 6.0f, 2.0f, 1.0f },
    { true, 1, 500.0f, 0.0f, 4.0f, 1.0f }, { true, 0, 1000.0f, -12.0f, 0.3f, 1.0f }, { true, 0, 3000.0f, 24.0f, 40.0f, 1.0f },
    { true, 1, 8000.0f, 0.0f, 0.025f, 1.0f }, { true, 4, 12000.0f, 0.0f, 0.707f, 9.0f } } };
constexpr std::array<BandSetting, 8> shelvesAndGaps { {
    { true, 3, 200.0f, 9.0f, 0.707f, 1.0f }, off, { true, 0, 400.0f, -6.0f, 1.0f, 1.0f }, off,
    { true, 1, 2000.0f, 0.0f, 8.0f, 1.0f }, off, off, { true, 5, 6000.0f, -9.0f, 0.707f, 1.0f } } };
constexpr std::array<BandSetting, 8> gentleCuts { {
    { true, 2, 40.0f, 0.0f, 2.0f, 0.0f }, off, off, { true, 0, 700.0f, 3.0f, 1.4f, 1.0f }, off, off, off,
    { true, 4, 18000.0f, 0.0f, 0.5f, 2.0f } } };
constexpr std::array<BandSetting, 8> steepCuts { {
    { true, 2, 60.0f, 0.0f, 0.707f, 7.0f }, off, off, off, off, off, off, { true, 4, 9000.0f, 0.0f, 1.0f, 4.0f } } };
constexpr std::array<BandSetting, 8> oneMiddleBand { {
    off, off, off, off, { true, 0, 1500.0f, 12.0f, 3.0f, 1.0f }, off, off, off } };
// A gain of 24 dB is a factor of about 15.8, and 3e37 times 15.8 is about 4.7e38, above the
// largest float of about 3.4e38. The two neighbouring frequencies add to each other's boost.
constexpr std::array<BandSetting, 8> hotBells { {
    off, { true, 0, 100.0f, 24.0f, 40.0f, 1.0f }, { true, 0, 110.0f, 24.0f, 40.0f, 1.0f }, off, off, off, off, off } };

// Lanes that disagree about a band are the hard case for running them side by side. In
// DifferentBandsPerLane, band 1 is on in the first lane alone, band 3 in the first and third, and
// band 7 in all three.
const LaneEqCase laneEqCases[] = {
    { "NewInstanceBandsOnEveryLane", { true, true, true }, { defaults, defaults, defaults }, 0.5f, false },
    { "EveryBandOnBrickwallCuts", { true, true, true }, { everyBandBrickwall, everyBandBrickwall, everyBandBrickwall }, 0.5f, false },
    { "DifferentBandsPerLane", { true, true, true }, { everyBandBrickwall, shelvesAndGaps, gentleCuts }, 0.5f, false },
    { "OneLaneDisabled", { true, false, true }, { steepCuts, everyBandBrickwall, oneMiddleBand }, 0.5f, false },
    { "OnlyOneMiddleBandOnOneLane", { false, true, false }, { defaults, oneMiddleBand, defaults }, 0.5f, false },
    { "NonFiniteInputSamples", { true, true, true }, { shelvesAndGaps, everyBandBrickwall, oneMiddleBand }, 0.5f, true },
    { "OverflowingBellsRestart", { true, true, true }, { hotBells, oneMiddleBand, hotBells }, 3.0e37f, false },
};

struct LaneSnapshot
{
    // Starts at zero, and set writes only the lane EQ entries, so all other parameters stay 0.
    std::array<float, numParams> values {};

    // Rewrites all lane EQ entries on each call, so calls do not add up: the offset is always
    // relative to the case's own gain. It goes to every band, also to those that are off.
    void set (const LaneEqCase& c, float gainOffsetDb)
    {
        for (int lane = 0; lane < 3; ++lane)
        {
            values[(size_t) ParamIndex::lane (lane, ParamIndex::Lane::OUT_EQ_ENABLE)] = c.enabled[(size_t) lane] ? 1.0f : 0.0f;
            for (int band = 0; band < 8; ++band)
            {
                const auto& s = c.lanes[(size_t) lane][(size_t) band];
                // Returns a reference into values, so the assignments below write straight into
                // the parameter array.
                auto field = [&] (int f) -> float& { return values[(size_t) ParamIndex::laneEqBand (lane, band, f)]; };
                field (B::ON) = s.on ? 1.0f : 0.0f;
                field (B::TYPE) = (float) s.type;
                field (B::FREQ) = s.freqHz;
                field (B::GAIN) = s.gainDb + gainOffsetDb;
                field (B::Q) = s.q;
                field (B::SLOPE) = s.slope;
            }
        }
    }
};

// Every state of a lane EQ, as bits.
std::vector<std::uint32_t> statesOf (const LaneOutputEq& eq)
{
    // Takes both channels and, for each band, the section state as well as the cut filter,
    // whatever the band's type. In a mono run the second channel is compared too, so a write to
    // its states would be noticed.
    std::vector<std::uint32_t> bits;
    for (int band = 0; band < LaneOutputEq::numBands; ++band)
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto& b = eq.getBand (band);
            bits.push_back (bitsOf (b.getSectionState (channel).s1));
            bits.push_back (bitsOf (b.getSectionState (channel).s2));
            const auto cut = statesOf (b.getCutFilter (channel));
            bits.insert (bits.end(), cut.begin(), cut.end());
        }
    return bits;
}

class LaneOutputEqSideBySide : public ::testing::TestWithParam<LaneEqCase>
{
};

// The three lanes' EQs run side by side equal each lane's EQ run channel by channel, bit for bit
// in every sample and state, at every rate, for stereo and mono, at every vector width, over
// blocks of 1 to 700 samples and a gain change between blocks (states run on).
TEST_P (LaneOutputEqSideBySide, SideBySideEqualsChannelByChannel)
{
    const auto& c = GetParam();
    // The sizes add up to 1314 samples, with blocks starting at 0, 37, 549, 550 and 1250.
    const int blockSizes[] = { 37, 512, 1, 700, 64 };
    int total = 0;
    for (const int n : blockSizes)
        total += n;

    std::array<std::vector<float>, 2> input { noise (total, 11, c.amplitude), noise (total, 12, c.amplitude) };
    if (c.nonFiniteSamples)
    {
        // The three bad samples fall into different blocks: 5 into the first, 40 into the second
        // at offset 3, and 600 into the fourth at offset 50. The one in the second channel matters
        // only in the stereo run.
        input[0][5] = std::numeric_limits<float>::quiet_NaN();
        input[1][40] = std::numeric_limits<float>::infinity();
        input[0][600] = -std::numeric_limits<float>::infinity();
    }

    for (const double rate : rates)
        for (const int numChannels : { 1, 2 })
            for (const int floats : vectorWidths)
            {
                VectorFloatsLimit width (floats);
                SCOPED_TRACE (std::to_string ((int) rate) + " Hz, " + std::to_string (numChannels) + " channel(s), "
                              + std::to_string (vortane::dsp::vectorFloats()) + " floats");

                // Made anew for each rate, channel count and width, so no state passes from one
                // combination to the next.
                std::array<LaneOutputEq, 3> reference, sideBySide;
                for (auto* eqs : { &reference, &sideBySide })
                    for (auto& eq : *eqs)
                        eq.setSampleRate (rate);

                // Each lane filters its own copy of the input, as the processor's lanes do.
                std::array<std::array<std::vector<float>, 2>, 3> expected, actual;
                for (int lane = 0; lane < 3; ++lane)
                    expected[(size_t) lane] = actual[(size_t) lane] = input;

                LaneSnapshot snapshot;
                int start = 0;
                for (size_t block = 0; block < std::size (blockSizes); ++block)
                {
                    const int n = blockSizes[block];
                    // The gain rises by 1.5 dB at sample 549, with the one-sample block, and stays
                    // there. The EQs are not reset, so the new coefficients meet the states left
                    // by the first two blocks.
                    snapshot.set (c, block >= 2 ? 1.5f : 0.0f);
                    LaneOutputEq* eqs[3];
                    // In a mono run the second pointer of each lane stays null; numChannels tells
                    // the call how many are filled.
                    float* channels[3][2] {};
                    float* const* channelLists[3];
                    for (int lane = 0; lane < 3; ++lane)
                    {
                        auto& ref = reference[(size_t) lane];
                        // The EQ counts lanes from 1 while the arrays here count from 0. Both EQs
                        // take the same snapshot before they filter the block, so any difference
                        // comes from the processing path.
                        ref.updateFromSnapshot (snapshot.values.data(), lane + 1);
                        sideBySide[(size_t) lane].updateFromSnapshot (snapshot.values.data(), lane + 1);
                        for (int ch = 0; ch < numChannels; ++ch)
                        {
                            ref.process (ch, expected[(size_t) lane][(size_t) ch].data() + start, n);
                            channels[lane][ch] = actual[(size_t) lane][(size_t) ch].data() + start;
                        }
                        eqs[lane] = &sideBySide[(size_t) lane];
                        channelLists[lane] = channels[lane];
                    }
                    // One call filters all three lanes in place, disabled ones included, and so
                    // has to come after the loop has filled every pointer.
                    LaneOutputEq::processChannels (eqs, 3, channelLists, numChannels, n);
                    start += n;
                }

                // Compared once after all blocks, so a reported index counts from the start of the
                // run: 560 is the eleventh sample of the fourth block.
                for (int lane = 0; lane < 3; ++lane)
                {
                    for (int ch = 0; ch < numChannels; ++ch)
                        EXPECT_EQ (firstDifference (actual[(size_t) lane][(size_t) ch], expected[(size_t) lane][(size_t) ch]), -1)
                            << "lane " << lane + 1 << ", channel " << ch;
                    EXPECT_EQ (statesOf (sideBySide[(size_t) lane]), statesOf (reference[(size_t) lane])) << "lane " << lane + 1;
                }
            }
}

INSTANTIATE_TEST_SUITE_P (Settings, LaneOutputEqSideBySide, ::testing::ValuesIn (laneEqCases),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
