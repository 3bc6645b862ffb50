#pragma once

// Measures that tell what a preset did to a piece of audio, in decibels, hertz and samples. Plain
// functions over stereo sample vectors; the preset tests compare a render with its input (or with
// the render of the initial preset) through them.
#include <cstdint>
#include <vector>

namespace vortane::reference
{
struct StereoSignal
{
    std::vector<float> left, right;

    int length() const { return (int) std::min (left.size(), right.size()); }
};

// The level below which a measure in dB reports its floor instead of minus infinity.
inline constexpr double floorDb = -200.0;

// How much the short-time level flickers: the mean change in dB between successive 10 ms RMS
// frames (both channels), over the frames within 60 dB of the loudest. A steady tone gives about 0;
// a sound chopped into grains gives several dB. It averages over hundreds of frames, so random
// grain placement moves it far less than it moves a single sample peak.
double envelopeRoughnessDb (const StereoSignal& s, double sampleRate);

// Sample peak over both channels, in dBFS.
double peakDb (const StereoSignal& s);
// RMS over both channels (the mean power of all samples of both), in dBFS.
double rmsDb (const StereoSignal& s);
// Integrated loudness after ITU-R BS.1770-4, in LUFS: each channel K-weighted (the standard's
// two filters, derived for any sample rate from their analogue prototypes), mean square over
// 400 ms blocks with 75 % overlap, blocks summed over the channels with weight 1 (front left and
// right, or one channel), gated absolutely at -70 LUFS and relatively 10 LU below the loudness of the
// blocks above that. floorDb when no block passes the gates (silence, or less than 400 ms).
double integratedLoudnessLufs (const std::vector<const float*>& channels, int numSamples, double sampleRate);
double integratedLoudnessLufs (const StereoSignal& s, double sampleRate);

// Peak to RMS, in dB: how spiky the signal is. Punchier drums score higher.
double crestFactorDb (const StereoSignal& s);
// True when every sample of both channels is a finite number.
bool allFinite (const StereoSignal& s);

// The signal through a 24 dB per octave Butterworth low-pass at cutoffHz (both channels).
StereoSignal lowPassed (const StereoSignal& s, double cutoffHz, double sampleRate);

// Mean power (both channels) in the windows [onset + fromMs, onset + toMs) after each onset, in dB.
// Windows are clipped to the signal; an onset whose window lies wholly outside is skipped.
double energyAfterOnsetsDb (const StereoSignal& s, const std::vector<int>& onsets, double fromMs, double toMs,
                            double sampleRate);

// The same, each window also ending where the next onset begins: what follows a hit before the
// next one sounds (onsets ascending).
double energyBetweenOnsetsDb (const StereoSignal& s, const std::vector<int>& onsets, double fromMs, double toMs, double sampleRate);

// The power spectrum averaged over Hann-windowed frames of fftSize (a power of two) with half
// overlap, summed over both channels; bin k is at k * sampleRate / fftSize.
std::vector<double> averagePowerSpectrum (const StereoSignal& s, int fftSize);

// Power above cutoffHz relative to full scale, in dB (from averagePowerSpectrum with 4096 bins).
double energyAboveDb (const StereoSignal& s, double cutoffHz, double sampleRate);

// Power-weighted mean frequency of the averaged spectrum between 20 Hz and 20 kHz, in Hz.
double spectralCentroidHz (const StereoSignal& s, double sampleRate);
double semitonesBetween (double fromHz, double toHz);

// Side (L - R) / 2 power over mid (L + R) / 2 power, in dB; floorDb when both are silent, and the
// side power counts as at least 1e-12 of the mid's so that a mono signal reads -120 dB, not -inf.
double sideToMidDb (const StereoSignal& s);

// Normalised autocorrelation of the channel average at one lag: sum x[n] x[n + lag] over the
// geometric mean of the two parts' energies (1 for an exact repeat, about 0 for unrelated audio).
double autocorrelationAt (const StereoSignal& s, int lag);
// The same taken only over the stretches [start, start + length) of the given starts (and their
// copies lag later): whether what follows those moments repeats itself; 0 when no stretch fits.
double autocorrelationAfter (const StereoSignal& s, const std::vector<int>& starts, int lag, int length);

struct RepeatPeriod
{
    int lagSamples = 0;       // the lag of the strongest correlation in the searched range
    double correlation = 0.0; // its normalised autocorrelation
};
// The lag in [minLag, maxLag] at which the channel average best matches itself (normalised
// autocorrelation, computed by FFT): a repeat period. Lags that are a multiple of a stronger shorter
// one are not preferred; the first lag within 2 % of the best value wins.
RepeatPeriod findRepeatPeriod (const StereoSignal& s, int minLag, int maxLag);

// Marks the samples where a signal is present: the power of the channel average, smoothed over
// smoothingMs, above (its peak + relativeDb); then grown by growMs on both sides.
std::vector<std::uint8_t> activeRegion (const StereoSignal& s, double relativeDb, double smoothingMs, double growMs,
                                        double sampleRate);

// Fraction (0..1) of the power of a difference signal that lies inside a region; 0 for silence.
double shareInside (const StereoSignal& difference, const std::vector<std::uint8_t>& region);
// Fraction (0..1) of the samples that a region marks.
double regionCoverage (const std::vector<std::uint8_t>& region);
// a - b, sample by sample (over the shorter length).
StereoSignal difference (const StereoSignal& a, const StereoSignal& b);
// The mid (L + R) / 2 in both channels (over the shorter length): what is left of a signal once its
// channels are folded together. A measure taken on the mid of a render and of its input cannot be
// moved by a fold alone, since folding leaves the mid as it was.
StereoSignal midOf (const StereoSignal& s);

// How sharply the spectrum of what sounds just after the hits peaks above its own envelope, in
// dB: the ring of a fed-back comb. For each onset and channel the power spectrum is averaged over
// 2048 sample Hann frames (half overlap) in [onset, onset + windowMs); over the bins from fromHz to
// toHz its level in dB is taken against its moving average over 1200 Hz (wider than the teeth of a
// comb of 1 ms or more, so the envelope does not follow them), and the spread from the median of
// those deviations to their 90th percentile is the figure; the figures are averaged over the hits
// and the two channels. Narrow peaks raise it (a comb with feedback g lifts its teeth to 1 / (1 - g)
// over troughs of 1 / (1 + g): about 12 dB at g = 0.85); narrow notches between broad peaks, which a
// comb without feedback gives (a short echo), hardly do, and smooth filters and gains not at all.
// 0 when no hit's window fits.
double peakToEnvelopeAfterOnsetsDb (const StereoSignal& s, const std::vector<int>& onsets, double windowMs, double fromHz,
                                    double toHz, double sampleRate);

// How different two renders sound: the RMS difference in dB of their short-time band levels
// (46 ms Hann frames with half overlap, 32 bands of equal width in octaves from 40 Hz to 20 kHz,
// for mid and side apart), each cell floored 80 dB below the louder render's loudest cell and cells
// below that floor in both left out. Identical
// signals give 0; a gain change of g dB gives about g.
double spectralDistanceDb (const StereoSignal& a, const StereoSignal& b, double sampleRate);

// The band levels that distance compares, computed once per render when many pairs are compared.
struct BandLevels
{
    static constexpr int numBands = 32;
    std::vector<std::vector<double>> frames; // per frame: the mid's bands, then the side's, in dB
};
BandLevels bandLevels (const StereoSignal& s, double sampleRate);
double spectralDistanceDb (const BandLevels& a, const BandLevels& b);

// A frequency shifter moves every component of a sound by the same number of hertz, so the
// render's magnitude spectrum (linear bins) holds a copy of the input's slid along the frequency
// axis. In the windowMs after each onset, from 300 Hz to 8 kHz, the offset within +-maxHz at which
// the render's spectrum correlates with the input's by most more than the input's correlates with
// itself at that offset (a sound whose partials are evenly spaced matches itself at its spacing)
// is the shift; excess is that gain in correlation, 0 when no offset gains (a gain, a filter or a
// room change the spectrum's shape, not where its components lie).
struct FrequencyShift
{
    double hz = 0.0;
    double excess = 0.0;
};
FrequencyShift frequencyShiftAfterOnsets (const StereoSignal& input, const StereoSignal& render, const std::vector<int>& onsets,
                                          double windowMs, double maxHz, double sampleRate);

// How much a render's colouring of its input moves over time: per mid band (the frames and bands
// above), the render's level minus the input's; its standard deviation over the frames, in dB,
// averaged over the bands where the input sounds (within 40 dB of its loudest band, in the frames
// where the band is within 40 dB too). A fixed filter or gain keeps the difference still and gives
// about 0; a sweeping comb moves its notches through the bands.
double colouringMovementDb (const StereoSignal& input, const StereoSignal& render, double sampleRate);

// What no short linear filter of the input explains in a render, in dB against the render's energy:
// the windows [onset + fromMs, onset + toMs) of each channel are cut into segments of segmentMs, and
// in each the render is fitted by least squares with `taps` taps of the input (a quarter of them
// ahead of the sample, the rest behind it) and `taps` taps of the input turned by (-1)^n; the
// leftover energy of all segments is summed against the render's there. Gains, dry/wet mixes,
// smooth filters and a lane's gain moving from segment to segment are explained, and so is the
// mirror about a quarter of the sample rate that holding every second sample makes (a crusher at
// its mildest rate; on cymbals it folds noise into noise). Quantisation noise and the images a
// lower sample rate folds back are not linear in the input and remain; so does whatever a long
// linear effect (a room, an echo) adds from before the segment's taps. floorDb where the render
// is silent in every segment.
double nonlinearResidualAfterOnsetsDb (const StereoSignal& input, const StereoSignal& render, const std::vector<int>& onsets,
                                       double fromMs, double toMs, double segmentMs, int taps, double sampleRate);
} // namespace vortane::reference
