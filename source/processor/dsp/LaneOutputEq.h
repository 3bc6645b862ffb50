#pragma once

#include "EqBandCoefficients.h"
#include "SlopeFilter.h"

#include <array>
#include <cstdint>

namespace vortane::dsp
{
// One band of a lane's output EQ: a state-variable section for Bell, Notch and the shelves, a pair
// of slope filters (one per stereo channel) for the cut types. Audio thread only.
class LaneOutputEqBand
{
public:
    // Applies the band's parameters. A change of type, or the band turning on, starts it from
    // cleared states; otherwise the states run on under the new coefficients.
    void update (int type, bool on, float frequencyHz, float gainDb, float q, float slopeValue,
                 double sampleRate) noexcept;

    // Filters channel 0 or 1 in place.
    void process (int channel, float* samples, int numSamples) noexcept;

    // Zeroes the section states of both channels and both slope filters.
    void reset() noexcept;

    int getType() const noexcept { return type; }
    bool isOn() const noexcept { return on; }
    const EqBandCoefficients& getCoefficients() const noexcept { return coefficients; }
    const SlopeFilter& getCutFilter (int channel) const noexcept { return cutFilters[(size_t) (channel & 1)]; }

    struct SectionState
    {
        float s1 = 0.0f, s2 = 0.0f;
    };
    const SectionState& getSectionState (int channel) const noexcept { return states[(size_t) (channel & 1)]; }

private:
    friend class LaneOutputEq;

    int type = (int) EqBandType::Bell;
    bool on = false;
    EqBandCoefficients coefficients;
    std::array<SectionState, 2> states {};
    std::array<SlopeFilter, 2> cutFilters {};
};

// A lane's eight-band output EQ, driven from the lane's parameters in the block's parameter
// snapshot. Audio thread only (setSampleRate from prepareToPlay on the same thread that processes).
class LaneOutputEq
{
public:
    static constexpr int numBands = 8;
    static constexpr int valuesPerBand = 6; // ON, TYPE, FREQ, GAIN, Q, SLOPE

    LaneOutputEq() noexcept { invalidateCache(); }

    // Stores the rate, invalidates every cached parameter value and resets all bands.
    void setSampleRate (double sampleRate) noexcept;

    // Once per block before process(): snapshot is the whole parameter snapshot, laneNumber 1..3.
    // Only bands whose values changed bit for bit (or all, when the enable changed) are updated.
    void updateFromSnapshot (const float* snapshot, int laneNumber) noexcept;

    // Runs the bands that are on, band 1 first, over channel 0 or 1 in place.
    void process (int channel, float* samples, int numSamples) noexcept;

    // Runs numEqs EQs (at most 4) over their channels in place: eqs[e] over channels[e][0 ..
    // numChannels - 1], numChannels 1 or 2, channels[e][c] pointing to numSamples samples; no two
    // blocks overlap. Gives the same values as eqs[e]->process (c, ...) for every e and c, only
    // faster: the state-variable bands of all these channels run side by side in vector registers,
    // a band's cut filters on both channels together.
    static void processChannels (LaneOutputEq* const* eqs, int numEqs, float* const* const* channels, int numChannels,
                                 int numSamples) noexcept;

    void reset() noexcept;

    const LaneOutputEqBand& getBand (int bandIndex) const noexcept { return bands[(size_t) bandIndex]; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    void invalidateCache() noexcept;

    std::array<LaneOutputEqBand, numBands> bands {};
    std::array<std::array<std::uint32_t, valuesPerBand>, numBands> cachedBits {};
    float cachedEnable = -1.0f;
    double sampleRate = 44100.0;
};
} // namespace vortane::dsp
