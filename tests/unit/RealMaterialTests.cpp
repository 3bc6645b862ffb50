// The material played on recorded instruments: rendered the same every time, as long and as loud as
// asked, and with drum hits annotated where their recorded attacks really begin.
#include "reference/AudioMeasures.h"
#include "reference/RealMaterial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

using namespace vortane::reference;

namespace vortane::reference
{
// gtest names a case by what it prints: a piece prints as its name.
inline void PrintTo (RealPiece piece, std::ostream* os) { *os << realPieceName (piece); }
} // namespace vortane::reference

namespace
{
RealMaterial made (RealPiece piece, double peakDbfs)
{
    RealMaterial m;
    std::string error;
    EXPECT_TRUE (makeRealMaterial (piece, peakDbfs, m, error)) << error;
    return m;
}

// The power of a signal over [from, to), per sample.
double attackPower (const std::vector<double>& slope, int from, int to)
{
    from = std::max (from, 0);
    to = std::min (to, (int) slope.size());
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += slope[(size_t) i] * slope[(size_t) i];
    return sum / std::max (1, to - from) + 1e-20;
}

// The largest rise, in dB, from the 2 ms before a sample to the 1 ms after it, over the samples
// within 1 ms of `at`: where a hit begins, its attack outweighs what was sounding before.
double riseNear (const std::vector<double>& slope, int at)
{
    constexpr int ms = 48;
    double best = -200.0;
    for (int s = at - ms; s <= at + ms; ++s)
        best = std::max (best, 10.0 * std::log10 (attackPower (slope, s, s + ms) / attackPower (slope, s - 2 * ms, s)));
    return best;
}

// "real-rock-drums" -> "RockDrums"
std::string caseName (RealPiece piece)
{
    std::string name;
    bool upper = true;
    for (char c : realPieceName (piece).substr (5))
    {
        if (c == '-')
            upper = true;
        else
        {
            name += upper ? (char) std::toupper ((unsigned char) c) : c;
            upper = false;
        }
    }
    return name;
}

// The mid signal, and its first difference (where a hat's attack stands out from a kick's decay). A
// hit's attack shows as a rise in one of them: a ghost note's body under a ringing open hat only in
// the first, a hat over a kick only in the second.
struct Views
{
    std::vector<double> mid, slope;
};

Views viewsOf (const RealMaterial& m)
{
    Views v{ std::vector<double> (m.left.size(), 0.0), std::vector<double> (m.left.size(), 0.0) };
    for (size_t i = 0; i < v.mid.size(); ++i)
    {
        v.mid[i] = 0.5 * ((double) m.left[i] + m.right[i]);
        if (i > 0)
            v.slope[i] = v.mid[i] - v.mid[i - 1];
    }
    return v;
}

double riseNear (const Views& v, int at) { return std::max (riseNear (v.mid, at), riseNear (v.slope, at)); }
} // namespace

class RealMaterialPieces : public ::testing::TestWithParam<RealPiece>
{
};

TEST_P (RealMaterialPieces, IsEightSecondsOfMusicAtEitherPeakWithOrderedOnsets)
{
    const auto loud = made (GetParam(), -1.0);
    const auto quiet = made (GetParam(), -12.0);
    ASSERT_EQ ((int) loud.left.size(), realLengthSamples);
    ASSERT_EQ ((int) loud.right.size(), realLengthSamples);
    EXPECT_EQ (realLengthSamples, 8 * 48000);
    const StereoSignal s{ loud.left, loud.right }, q{ quiet.left, quiet.right };
    EXPECT_TRUE (allFinite (s));
    EXPECT_NEAR (peakDb (s), -1.0, 0.01);
    EXPECT_NEAR (peakDb (q), -12.0, 0.01);
    // The quieter one is the same recording 11 dB down.
    EXPECT_NEAR (rmsDb (s) - rmsDb (q), 11.0, 0.01);
    // Played music, not silence and not a test tone: sound in every bar, peaks above the body.
    for (int bar = 0; bar < 4; ++bar)
    {
        const int from = bar * realLengthSamples / 4, to = from + realLengthSamples / 4;
        const StereoSignal part{ { loud.left.begin() + from, loud.left.begin() + to },
                                 { loud.right.begin() + from, loud.right.begin() + to } };
        EXPECT_GT (rmsDb (part), -40.0) << "bar " << bar + 1;
    }
    EXPECT_GT (crestFactorDb (s), 6.0);
    ASSERT_FALSE (loud.onsets.empty());
    EXPECT_TRUE (std::is_sorted (loud.onsets.begin(), loud.onsets.end()));
    EXPECT_GE (loud.onsets.front(), 0);
    EXPECT_LT (loud.onsets.back(), realLengthSamples);
    EXPECT_EQ (loud.onsets, quiet.onsets);
}

INSTANTIATE_TEST_SUITE_P (Real, RealMaterialPieces, ::testing::ValuesIn (allRealPieces()),
                          [] (const auto& info) { return caseName (info.param); });

// Rendered afresh in a synthesiser of its own, a piece is the same to the last bit as the one the
// cache holds (rendered after the other pieces in one batch): nothing carries over between renders.
TEST (RealMaterial, RendersTheSameAloneAsInABatch)
{
    const auto cached = made (RealPiece::funkDrums, -1.0);
    RealMaterial fresh;
    std::string error;
    ASSERT_TRUE (makeRealMaterialUncached (RealPiece::funkDrums, -1.0, fresh, error)) << error;
    EXPECT_TRUE (fresh.left == cached.left);
    EXPECT_TRUE (fresh.right == cached.right);
    ASSERT_EQ (fresh.hits.size(), cached.hits.size());
    for (size_t i = 0; i < fresh.hits.size(); ++i)
        EXPECT_EQ (fresh.hits[i].onsetSample, cached.hits[i].onsetSample);
}

class RealDrumLoops : public ::testing::TestWithParam<RealPiece>
{
};

// Every annotated hit begins within 1 ms of a rise of the loop's energy. Where a hit's attack rises
// clearly (6 dB in the first difference), the same mark 3 ms early mostly shows no such rise: the
// check catches marks at the notes' starts, which come 1 to 3 ms before the recorded attacks.
TEST_P (RealDrumLoops, EveryHitIsMarkedWhereItsAttackBegins)
{
    const auto m = made (GetParam(), -1.0);
    ASSERT_GT (m.hits.size(), 40u);
    const auto views = viewsOf (m);
    int clear = 0, clearEarly = 0;
    for (size_t i = 0; i < m.hits.size(); ++i)
    {
        const auto& hit = m.hits[i];
        EXPECT_GT (riseNear (views, hit.onsetSample), 2.0)
            << hit.pieceName << " (" << hitClassName (hit.hitClass) << ") at sample " << hit.onsetSample;
        // (Early marks of a hit struck with another, as a kick with a hat, meet the other's
        // attack.)
        if ((i > 0 && hit.onsetSample - m.hits[i - 1].onsetSample < 480) || riseNear (views.slope, hit.onsetSample) < 6.0)
            continue;
        ++clear;
        if (riseNear (views.slope, hit.onsetSample - 144) > 6.0)
            ++clearEarly;
    }
    EXPECT_GT (clear, 10);
    EXPECT_LT (clearEarly, clear / 4);
    EXPECT_TRUE (std::is_sorted (m.hits.begin(), m.hits.end(),
                                 [] (const auto& a, const auto& b) { return a.onsetSample < b.onsetSample; }));
}

// The loops hold what a detection fit and the presets are judged on: hard hits louder than ghost
// notes and hats, open hats in both, ghost notes in the funk loop and a ride in the rock loop; the
// hard hits are the onsets.
TEST_P (RealDrumLoops, HoldTheHitClassesTheirGrooveNeeds)
{
    const auto m = made (GetParam(), -1.0);
    std::set<HitClass> classes;
    float softestHard = 1.0f, loudestSoft = 0.0f;
    std::vector<int> hard;
    for (const auto& hit : m.hits)
    {
        classes.insert (hit.hitClass);
        EXPECT_GE (hit.onsetSample, 0);
        EXPECT_LT (hit.onsetSample, realLengthSamples);
        EXPECT_GT (hit.midiNote, 34);
        EXPECT_LT (hit.midiNote, 82);
        EXPECT_GT (std::string (hit.pieceName).size(), 2u);
        if (hit.hitClass == HitClass::hardHit)
        {
            softestHard = std::min (softestHard, hit.velocity);
            hard.push_back (hit.onsetSample);
        }
        if (hit.hitClass == HitClass::ghostNote || hit.hitClass == HitClass::closedHat)
            loudestSoft = std::max (loudestSoft, hit.velocity);
    }
    EXPECT_LT (loudestSoft, softestHard);
    EXPECT_TRUE (classes.count (HitClass::hardHit) && classes.count (HitClass::closedHat) && classes.count (HitClass::openHat));
    if (GetParam() == RealPiece::funkDrums)
        EXPECT_TRUE (classes.count (HitClass::ghostNote));
    else
        EXPECT_TRUE (classes.count (HitClass::sustained));
    // A kick and a snare struck together count as one onset.
    std::sort (hard.begin(), hard.end());
    ASSERT_FALSE (hard.empty());
    EXPECT_EQ (m.onsets.front(), hard.front());
    EXPECT_LE (m.onsets.size(), hard.size());
    EXPECT_GE (m.onsets.size(), 16u);
}

INSTANTIATE_TEST_SUITE_P (Real, RealDrumLoops, ::testing::ValuesIn (realDrumLoops()),
                          [] (const auto& info) { return caseName (info.param); });
