#pragma once

namespace vortane::dsp
{
// Gain computer of the inter-lane ducking: fed the key signal one sample at a time, it returns the
// gain for the ducked lanes. Fixed -24 dB threshold; ratio, attack and release are set per block.
// Created in prepareToPlay; every other method on the audio thread only.
class SidechainCompressor
{
public:
    explicit SidechainCompressor (double sampleRate) noexcept;

    void setRatio (float ratio) noexcept;
    // The coefficients are recomputed only when the time differs exactly from the one last applied.
    void setAttack (float attackMs) noexcept;
    void setRelease (float releaseMs) noexcept;

    // One key sample in, gain 0..1 out. A non-finite key counts as silence.
    float computeGain (float key) noexcept;

    void resetEnvelope() noexcept { envelope = 0.0f; }

    float getEnvelope() const noexcept { return envelope; }
    float getRatio() const noexcept { return ratio; }
    float getAttackCoefficient() const noexcept { return attackCoefficient; }
    float getReleaseCoefficient() const noexcept { return releaseCoefficient; }

    static constexpr float thresholdDb = -24.0f;

private:
    float sampleRate;
    float ratio = 4.0f;
    float thresholdLinear = 0.0631f;
    float thresholdDecibels = thresholdDb;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float envelope = 0.0f;
    float attackTimeMs = -1.0f;
    float releaseTimeMs = -1.0f;
};
} // namespace vortane::dsp
