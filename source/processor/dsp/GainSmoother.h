#pragma once

namespace vortane::dsp
{
// One-pole per-sample smoother of a linear gain multiplied into every channel of a buffer; its
// 50 ms time constant removes zipper noise when a gain parameter moves. Audio thread only.
class GainSmoother
{
public:
    // value = 1, coefficient = exp(-20 / fs). A rate of zero or below gives no smoothing.
    void init (double sampleRate) noexcept;

    // Jumps to v at once. A non-finite v is ignored.
    void setValue (float v) noexcept;

    // Per sample: value <- (value - target) c + target, then every channel's sample times value.
    // The next block continues from the value after the last sample. A non-finite target holds
    // the current value; non-finite samples come out as 0.
    void process (float* const* channels, int numSamples, int numChannels, float target) noexcept;

    float getValue() const noexcept { return value; }
    float getCoefficient() const noexcept { return coefficient; }

private:
    float value = 1.0f;
    float coefficient = 0.0f;
};
} // namespace vortane::dsp
