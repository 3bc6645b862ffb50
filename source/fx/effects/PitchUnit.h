#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vortane::fx
{
// A bank of 12 complex one-pole sections plus a direct path: fed a real signal it yields the
// analytic signal (the negative frequencies suppressed), fed a complex signal it keeps only the
// positive-frequency part of it.
class HilbertFilter
{
public:
    struct Complex
    {
        float re = 0.0f;
        float im = 0.0f;
    };

    static constexpr int numSections = 12;

    // Audio thread before processing (allocates the channel states).
    void prepare (double sampleRate, int maxBlockSize, int numChannels, float gain);

    // Audio thread only. A channel outside the prepared range yields 0 and changes nothing.
    Complex processReal (float x, int channel) noexcept { return step (x, 0.0f, channel); }
    Complex processComplex (Complex input, int channel) noexcept { return step (input.re, input.im, channel); }

    void reset() noexcept;

private:
    Complex step (float u, float v, int channel) noexcept;

    std::array<float, numSections> inputRe {}, inputIm {}, poleRe {}, poleIm {};
    float direct = 0.0f;
    // Per channel: 12 real parts, then 12 imaginary parts.
    std::vector<std::array<float, 2 * numSections>> states;
};

// Frequency shifter by single-sideband modulation. The engine owns the seven value cells and
// writes them before every call; the unit only reads them.
class PitchUnit
{
public:
    // Value cells: transpose (st), Hz mode (> 0.5 on), Hz shift, detune (cents), detune (Hz),
    // random range (st), dry/wet (0..100). They must outlive the unit.
    PitchUnit (const float& transposeSt, const float& hzMode, const float& hzShiftHz, const float& detuneCents,
               const float& detuneHz, const float& randomRangeSt, const float& dryWetPercent);

    // Same, from seven consecutive cells in the order above.
    explicit PitchUnit (const float* sevenCells);

    // prepareToPlay only (allocates).
    void prepare (double sampleRate, int maxBlockSize, int numChannels);

    // Audio thread. Rewrites the first min(numChannels, stereo ? 2 : 1) channels in place.
    // transientMaskAny holds one byte per sample, non-zero inside a transient, at least numSamples
    // of them, or is null (no transient).
    void process (float* const* channels, int numSamples, bool stereo, const std::uint8_t* transientMaskAny) noexcept;
    // Same, for a mask that may be shorter than the block: only its maskLength bytes are looked at.
    void process (float* const* channels, int numSamples, bool stereo, const std::uint8_t* transientMaskAny,
                  int maskLength) noexcept;

    // Audio thread.
    void setTransientDetected (bool present) noexcept;
    void reset() noexcept;

    // For tests and displays: the random offset currently applied, in semitones.
    float getRandomOffsetSt() const noexcept { return randomOffset; }

private:
    // The shift, output filter and mix of one sample, from the input filter's output for it; true
    // when it restarted both filters (the first output that was not finite).
    bool outputStep (float* data, int index, int channel, HilbertFilter::Complex analytic, float oscCos, float oscSin,
                     float mix) noexcept;

    HilbertFilter inputFilter, outputFilter;
    std::array<const float*, 7> pitchValues {};
    float radiansPerHz = 0.0f;
    std::array<float, 2> phase { 0.0f, 0.0f };
    float sampleRate = 0.0f;
    int numChannels = 0;
    float randomOffset = 0.0f;
    bool transientTrigger = false;
    bool lastBlockHadTransient = false;
    std::uint32_t randomState = 0x12345678u;
    bool nonFiniteSeen = false;
};
} // namespace vortane::fx
