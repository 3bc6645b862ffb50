#pragma once

namespace vortane::fx
{
// Drives the part of the signal above a cutoff into a cubic soft clipper, smooths it with a tone
// low-pass and mixes it with the dry signal. One per slot; never reset. Audio thread only.
class OverdriveUnit
{
public:
    explicit OverdriveUnit (float sampleRateHz);

    // Once per block: drive 0..100, cutoff in Hz, tone 0..100, dry/wet in %. Coefficients are
    // recomputed only for values that moved past their thresholds.
    void updateParameters (float drive, float freqHz, float tone, float dryWet) noexcept;

    // One sample of channel 0 (left) or 1 (right).
    float processSample (float x, int channel) noexcept;

private:
    float sampleRate;
    float toneState[2] = { 0.0f, 0.0f };
    float preState[2] = { 0.0f, 0.0f };
    float preCoef = 0.0f;
    float toneCoef = 0.5f;
    float driveGain = 1.0f;
    float makeupGain = 1.0f;
    float mix = 1.0f;
    float lastFreq = -1.0f, lastTone = -1.0f, lastDrive = -1.0f;
};
} // namespace vortane::fx
