/*
 * Measures stereo signals and compares pairs of them: levels, loudness, spectra, repetition,
 * stereo width, and how far a render departs from its input. Most level figures pass through one
 * power-to-decibel conversion that puts silence at `floorDb`, so later arithmetic does not meet an
 * infinity. The spectral measures share one FFT and Hann window, and those that judge drum hits
 * look at windows placed relative to onsets given in samples. The functions keep no state between
 * calls, and input too short or too silent to measure gives a fixed value, mostly 0 or `floorDb`.
 */
#include "AudioMeasures.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <initializer_list>

namespace vortane::reference
{
namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Expects a power, not an amplitude: 0.25, the square of 0.5, gives about -6 dB. Zero and NaN
    // both fail the test and give floorDb.
    double toDb (double power) { return power > 0.0 ? std::max (floorDb, 10.0 * std::log10 (power)) : floorDb; }

    // In-place iterative radix-2 FFT; the size must be a power of two.
    void fft (std::vector<std::complex<double>>& a, bool inverse)
    {
        const size_t n = a.size();
        // Puts the elements in bit-reversed order, which the butterflies below need as their
        // input. j follows i with its bits mirrored: for n = 8, i = 3 (011) meets j = 6 (110).
        // Swapping only when i < j keeps a pair from being swapped back.
        for (size_t i = 1, j = 0; i < n; ++i)
        {
            size_t bit = n >> 1;
            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap (a[i], a[j]);
        }
        // Joins transforms of length len / 2 into transforms of length len, doubling until the
        // whole array is one. The sign of the angle is all that separates the two directions here.
        for (size_t len = 2; len <= n; len <<= 1)
        {
            const double angle = 2.0 * pi / (double) len * (inverse ? 1.0 : -1.0);
            const std::complex<double> step (std::cos (angle), std::sin (angle));
            for (size_t i = 0; i < n; i += len)
            {
                std::complex<double> w (1.0, 0.0);
                for (size_t k = 0; k < len / 2; ++k)
                {
                    const auto u = a[i + k];
                    const auto v = a[i + k + len / 2] * w;
                    a[i + k] = u + v;
                    a[i + k + len / 2] = u - v;
                    w *= step;
                }
            }
        }
        // Only the inverse divides by n, so forward followed by inverse returns the original
        // values.
        if (inverse)
            for (auto& x : a)
                x /= (double) n;
    }

    std::vector<double> channelAverage (const StereoSignal& s)
    {
        std::vector<double> m ((size_t) s.length());
        for (size_t i = 0; i < m.size(); ++i)
            m[i] = 0.5 * ((double) s.left[i] + (double) s.right[i]);
        return m;
    }

    std::vector<double> hann (int size)
    {
        std::vector<double> w ((size_t) size);
        // Divides by size rather than size - 1, so windows half a length apart add up to 1: size 4
        // gives 0, 0.5, 1, 0.5, and the same shifted by two fills it to 1 everywhere.
        for (int i = 0; i < size; ++i)
            w[(size_t) i] = 0.5 - 0.5 * std::cos (2.0 * pi * i / size);
        return w;
    }

    // Power spectra (the given channels summed, each at least length long) of Hann frames with
    // half overlap; frames[f][bin].
    std::vector<std::vector<double>> framePowerSpectra (std::initializer_list<const float*> channels, int length, int fftSize)
    {
        std::vector<std::vector<double>> frames;
        const auto window = hann (fftSize);
        double windowPower = 0.0;
        for (double w : window)
            windowPower += w * w;
        const int hop = fftSize / 2;
        std::vector<std::complex<double>> buffer ((size_t) fftSize);
        // Only whole frames are used. A length of 10000 with an fftSize of 4096 gives starts at 0,
        // 2048 and 4096; the samples after 8192 are not measured, and a signal shorter than one
        // frame gives no frames.
        for (int start = 0; start + fftSize <= length; start += hop)
        {
            std::vector<double> power ((size_t) fftSize / 2 + 1, 0.0);
            for (const auto* channel : channels)
            {
                for (int i = 0; i < fftSize; ++i)
                    buffer[(size_t) i] = { (double) channel[start + i] * window[(size_t) i], 0.0 };
                fft (buffer, false);
                // Scaled so that the bins of a frame add up to its mean power (Parseval).
                for (size_t k = 0; k < power.size(); ++k)
                {
                    // Just the lower half of the spectrum is kept, so a bin stands for its mirror
                    // image too and counts twice. The first bin and the one at half the sample
                    // rate have no mirror.
                    const double twoSided = (k == 0 || (int) k == fftSize / 2) ? 1.0 : 2.0;
                    power[k] += twoSided * std::norm (buffer[k]) / (windowPower * fftSize);
                }
            }
            frames.push_back (std::move (power));
        }
        return frames;
    }

    std::vector<double> averageOf (const std::vector<std::vector<double>>& frames, int fftSize)
    {
        std::vector<double> average ((size_t) fftSize / 2 + 1, 0.0);
        // With no frames the loop does not run, so there is no division by zero and the average
        // stays all zeros, which the callers turn into silence.
        for (const auto& frame : frames)
            for (size_t k = 0; k < average.size(); ++k)
                average[k] += frame[k] / (double) frames.size();
        return average;
    }
} // namespace

// The mean level step between neighbouring 10 ms frames, both channels together: levels of -10,
// -13 and -11 dB differ by 3 and 2, which gives 2.5 dB. A steady signal gives 0, and so does one
// with fewer than two frames.
double envelopeRoughnessDb (const StereoSignal& s, double sampleRate)
{
    // At least one sample, since a frame of 0 would keep the loop below from advancing.
    const int frame = std::max (1, (int) std::lround (0.01 * sampleRate));
    std::vector<double> levels;
    for (int start = 0; start + frame <= s.length(); start += frame)
    {
        double sum = 0.0;
        for (int i = start; i < start + frame; ++i)
            sum += (double) s.left[(size_t) i] * s.left[(size_t) i] + (double) s.right[(size_t) i] * s.right[(size_t) i];
        levels.push_back (toDb (sum / (2.0 * frame)));
    }
    if (levels.size() < 2)
        return 0.0;
    // Frames more than 60 dB under the loudest are left out, as near silence tiny changes make
    // huge decibel steps. A step counts only if both of its frames are above this floor.
    const double floor = *std::max_element (levels.begin(), levels.end()) - 60.0;
    double total = 0.0;
    long count = 0;
    for (size_t i = 1; i < levels.size(); ++i)
        if (levels[i] > floor && levels[i - 1] > floor)
        {
            total += std::abs (levels[i] - levels[i - 1]);
            ++count;
        }
    return count > 0 ? total / (double) count : 0.0;
}

double peakDb (const StereoSignal& s)
{
    double peak = 0.0;
    for (int i = 0; i < s.length(); ++i)
        peak = std::max ({ peak, std::abs ((double) s.left[(size_t) i]), std::abs ((double) s.right[(size_t) i]) });
    // Squared because toDb takes a power: a peak of 0.5 becomes 0.25, or about -6 dB.
    return toDb (peak * peak);
}

double rmsDb (const StereoSignal& s)
{
    if (s.length() == 0)
        return floorDb;
    double sum = 0.0;
    for (int i = 0; i < s.length(); ++i)
        sum += (double) s.left[(size_t) i] * s.left[(size_t) i] + (double) s.right[(size_t) i] * s.right[(size_t) i];
    // The 2 averages over the two channels, so identical channels read the same as one of them
    // alone: a full-scale sine gives about -3 dB.
    return toDb (sum / (2.0 * s.length()));
}

namespace
{
    // A biquad in direct form I, run over a whole channel.
    struct Biquad
    {
        // The coefficients are already divided by a0, so they can be applied directly.
        double b0, b1, b2, a1, a2;

        void run (std::vector<double>& x) const
        {
            // The delays start at zero on every run and live on the stack, so one section can
            // filter several channels in turn.
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            for (auto& v : x)
            {
                const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                // The older values must move before the newer ones overwrite them; v is replaced
                // last because x1 still needs the input sample.
                x2 = x1;
                x1 = v;
                y2 = y1;
                y1 = y;
                v = y;
            }
        }
    };

    // The K-weighting: a high shelf of about +4 dB above 2 kHz (the head's effect) and the revised
    // low-frequency B-curve high-pass, from the prototypes whose bilinear transforms at 48 kHz give
    // the coefficients the standard tabulates.
    std::pair<Biquad, Biquad> kWeighting (double sampleRate)
    {
        const double shelfHz = 1681.974450955533, shelfDb = 3.999843853973347, shelfQ = 0.7071752369554196;
        // The tangent makes up for the frequency warping of the bilinear transform, so the corner
        // stays at shelfHz at other sample rates as well.
        const double k1 = std::tan (pi * shelfHz / sampleRate);
        const double vh = std::pow (10.0, shelfDb / 20.0), vb = std::pow (vh, 0.4996667741545416);
        const double a0 = 1.0 + k1 / shelfQ + k1 * k1;
        const Biquad shelf { (vh + vb * k1 / shelfQ + k1 * k1) / a0, 2.0 * (k1 * k1 - vh) / a0,
                             (vh - vb * k1 / shelfQ + k1 * k1) / a0, 2.0 * (k1 * k1 - 1.0) / a0,
                             (1.0 - k1 / shelfQ + k1 * k1) / a0 };
        const double highPassHz = 38.13547087602444, highPassQ = 0.5003270373238773;
        const double k2 = std::tan (pi * highPassHz / sampleRate);
        const double h0 = 1.0 + k2 / highPassQ + k2 * k2;
        // The numerator is left undivided by h0, as in the standard's table. It sums to 0, so a
        // constant offset is removed entirely.
        const Biquad highPass { 1.0, -2.0, 1.0, 2.0 * (k2 * k2 - 1.0) / h0, (1.0 - k2 / highPassQ + k2 * k2) / h0 };
        return { shelf, highPass };
    }
} // namespace

double integratedLoudnessLufs (const std::vector<const float*>& channels, int numSamples, double sampleRate)
{
    // Blocks of 400 ms start every 100 ms, so neighbours share three quarters of their samples:
    // 19200 and 4800 samples at 48 kHz. A signal shorter than one block gives floorDb.
    const int blockLength = (int) std::lround (0.4 * sampleRate), hop = (int) std::lround (0.1 * sampleRate);
    if (channels.empty() || numSamples < blockLength || hop <= 0)
        return floorDb;
    // Per channel, the K-weighted signal's running sum of squares: a block's mean square is a difference.
    const auto [shelf, highPass] = kWeighting (sampleRate);
    std::vector<std::vector<double>> cumulative;
    for (const auto* channel : channels)
    {
        std::vector<double> x (channel, channel + numSamples);
        shelf.run (x);
        highPass.run (x);
        // sum[i] holds the energy before sample i, hence the extra element. Overlapping blocks
        // then cost one subtraction each instead of another pass over their samples.
        std::vector<double> sum ((size_t) numSamples + 1, 0.0);
        for (size_t i = 0; i < x.size(); ++i)
            sum[i + 1] = sum[i] + x[i] * x[i];
        cumulative.push_back (std::move (sum));
    }
    std::vector<double> blockPower; // summed over the channels
    for (int start = 0; start + blockLength <= numSamples; start += hop)
    {
        double power = 0.0;
        for (const auto& sum : cumulative)
            power += (sum[(size_t) (start + blockLength)] - sum[(size_t) start]) / blockLength;
        blockPower.push_back (power);
    }
    // The constant offsets the gain the K-weighting has near 1 kHz. The power must be above 0,
    // which the callers of this lambda check first.
    const auto loudness = [] (double power) { return -0.691 + 10.0 * std::log10 (power); };
    // Averages the powers of the blocks above the gate, not their loudness figures; 0 means that
    // no block passed.
    const auto gatedMean = [&] (double gateLufs) {
        double sum = 0.0;
        int count = 0;
        for (double p : blockPower)
            if (p > 0.0 && loudness (p) > gateLufs)
            {
                sum += p;
                ++count;
            }
        return count > 0 ? sum / count : 0.0;
    };
    const double absolute = gatedMean (-70.0);
    if (absolute <= 0.0)
        return floorDb;
    // The second gate depends on the first result: if the blocks over -70 average -20, those at or
    // below -30 drop out, so pauses do not pull the figure down.
    const double relative = gatedMean (loudness (absolute) - 10.0);
    return relative > 0.0 ? loudness (relative) : floorDb;
}

double integratedLoudnessLufs (const StereoSignal& s, double sampleRate)
{
    return integratedLoudnessLufs ({ s.left.data(), s.right.data() }, s.length(), sampleRate);
}

// A full-scale sine has its peak at 0 dB and its RMS at about -3 dB, so it gives about 3 dB.
// Silence has no meaningful ratio and gives 0.
double crestFactorDb (const StereoSignal& s)
{
    const double rms = rmsDb (s);
    return rms <= floorDb ? 0.0 : peakDb (s) - rms;
}

bool allFinite (const StereoSignal& s)
{
    for (const auto* channel : { &s.left, &s.right })
        for (float x : *channel)
            if (! std::isfinite (x))
                return false;
    return true;
}

double energyAfterOnsetsDb (const StereoSignal& s, const std::vector<int>& onsets, double fromMs, double toMs,
                            double sampleRate)
{
    double sum = 0.0;
    long count = 0;
    for (int onset : onsets)
    {
        // The window is relative to the onset and clipped to the signal: 10 to 50 ms at 48 kHz
        // covers samples 480 up to 2400 after it. Squares from all onsets go into one pool, so a
        // clipped window weighs less, and overlapping windows count their shared samples twice.
        const int from = std::max (0, onset + (int) std::lround (fromMs * 0.001 * sampleRate));
        const int to = std::min (s.length(), onset + (int) std::lround (toMs * 0.001 * sampleRate));
        for (int i = from; i < to; ++i)
        {
            sum += (double) s.left[(size_t) i] * s.left[(size_t) i] + (double) s.right[(size_t) i] * s.right[(size_t) i];
            count += 2;
        }
    }
    return count > 0 ? toDb (sum / (double) count) : floorDb;
}

double energyBetweenOnsetsDb (const StereoSignal& s, const std::vector<int>& onsets, double fromMs, double toMs, double sampleRate)
{
    double sum = 0.0;
    long count = 0;
    for (size_t k = 0; k < onsets.size(); ++k)
    {
        // The window also ends where the next hit begins, which keeps that hit's attack out of the
        // figure. With onsets at 0 and 4800, a window to 200 ms at 48 kHz stops at 4800 instead of
        // 9600. This needs the onsets in ascending order; otherwise a window comes out empty or
        // cut short.
        const int next = k + 1 < onsets.size() ? onsets[k + 1] : s.length();
        const int from = std::max (0, onsets[k] + (int) std::lround (fromMs * 0.001 * sampleRate));
        const int to = std::min ({ s.length(), next, onsets[k] + (int) std::lround (toMs * 0.001 * sampleRate) });
        for (int i = from; i < to; ++i)
        {
            sum += (double) s.left[(size_t) i] * s.left[(size_t) i] + (double) s.right[(size_t) i] * s.right[(size_t) i];
            count += 2;
        }
    }
    return count > 0 ? toDb (sum / (double) count) : floorDb;
}

std::vector<double> averagePowerSpectrum (const StereoSignal& s, int fftSize)
{
    // The two channels' powers are added, not averaged, so a signal that is the same on both sides
    // reads 3 dB above one channel alone.
    return averageOf (framePowerSpectra ({ s.left.data(), s.right.data() }, s.length(), fftSize), fftSize);
}

StereoSignal lowPassed (const StereoSignal& s, double cutoffHz, double sampleRate)
{
    // Two Butterworth sections (24 dB per octave): the band below the cutoff, as an ear hears a
    // "low end", without the leakage of a gentler slope from the louder mids.
    const double k = std::tan (pi * std::clamp (cutoffHz, 1.0, 0.45 * sampleRate) / sampleRate);
    StereoSignal out;
    for (const auto* channel : { &s.left, &s.right })
    {
        std::vector<double> x (channel->begin(), channel->end());
        // The Q values of the two pole pairs of a fourth-order Butterworth, 1 / (2 cos 22.5°) and
        // 1 / (2 cos 67.5°). They belong together: one section sags and the other peaks near the
        // cutoff, and in series they are flat and 3 dB down there.
        for (double q : { 0.5411961001461970, 1.3065629648763766 })
        {
            const double a0 = 1.0 + k / q + k * k;
            const Biquad section { k * k / a0, 2.0 * k * k / a0, k * k / a0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
            section.run (x);
        }
        (channel == &s.left ? out.left : out.right).assign (x.begin(), x.end());
    }
    return out;
}

double energyAboveDb (const StereoSignal& s, double cutoffHz, double sampleRate)
{
    constexpr int size = 4096;
    const auto spectrum = averagePowerSpectrum (s, size);
    double sum = 0.0;
    // At 48 kHz a bin is about 11.7 Hz wide, so a cutoff of 10000 Hz starts at bin 854 (10007.8
    // Hz). A signal shorter than 4096 samples has an empty spectrum and gives floorDb.
    for (size_t k = 0; k < spectrum.size(); ++k)
        if ((double) k * sampleRate / size >= cutoffHz)
            sum += spectrum[k];
    return toDb (sum);
}

double spectralCentroidHz (const StereoSignal& s, double sampleRate)
{
    constexpr int size = 4096;
    const auto spectrum = averagePowerSpectrum (s, size);
    double weighted = 0.0, total = 0.0;
    for (size_t k = 0; k < spectrum.size(); ++k)
    {
        const double hz = (double) k * sampleRate / size;
        if (hz < 20.0 || hz > 20000.0)
            continue;
        // Weighted by power, so equal powers at 1000 and 3000 Hz give 2000 Hz. Without any power
        // between 20 Hz and 20 kHz the result is 0.
        weighted += hz * spectrum[k];
        total += spectrum[k];
    }
    return total > 0.0 ? weighted / total : 0.0;
}

double semitonesBetween (double fromHz, double toHz)
{
    // One octave up, 440 to 880 Hz, gives 12 and the reverse -12. A frequency of 0 or less has no
    // interval and gives 0, the same as two equal pitches.
    return fromHz > 0.0 && toHz > 0.0 ? 12.0 * std::log2 (toHz / fromHz) : 0.0;
}

double sideToMidDb (const StereoSignal& s)
{
    double mid = 0.0, side = 0.0;
    for (int i = 0; i < s.length(); ++i)
    {
        const double l = s.left[(size_t) i], r = s.right[(size_t) i];
        // 0.25 (l + r)² is the square of the mid sample (l + r) / 2. A signal on one channel alone
        // has equal mid and side and gives 0 dB.
        mid += 0.25 * (l + r) * (l + r);
        side += 0.25 * (l - r) * (l - r);
    }
    // Silence is told apart from a signal that is pure side: the first gives floorDb, the second
    // its opposite, as a division by zero mid energy would give no finite figure.
    if (mid <= 0.0 && side <= 0.0)
        return floorDb;
    if (mid <= 0.0)
        return -floorDb;
    // Limiting the side to a 10^-12 part of the mid puts a mono signal at -120 dB, or at floorDb
    // if that is higher.
    return toDb (std::max (side, 1.0e-12 * mid) / mid);
}

namespace
{
    // Normalised correlation of x over [begin, end) with x lag samples later.
    struct LagCorrelation
    {
        // Raw sums, divided only in value(). Several stretches can therefore be added before the
        // correlation is taken, and louder stretches weigh more.
        double cross = 0.0, head = 0.0, tail = 0.0;

        // The caller must see to it that begin is not negative and that end + lag is within x,
        // since neither is checked here.
        void add (const std::vector<double>& x, int begin, int end, int lag)
        {
            for (int i = begin; i < end; ++i)
            {
                cross += x[(size_t) i] * x[(size_t) (i + lag)];
                head += x[(size_t) i] * x[(size_t) i];
                tail += x[(size_t) (i + lag)] * x[(size_t) (i + lag)];
            }
        }

        // The result lies between -1 and 1 apart from rounding; a stretch without energy gives 0
        // instead of a division by zero.
        double value() const { return head > 0.0 && tail > 0.0 ? cross / std::sqrt (head * tail) : 0.0; }
    };
} // namespace

double autocorrelationAt (const StereoSignal& s, int lag)
{
    const auto x = channelAverage (s);
    const int n = (int) x.size();
    if (lag < 0 || lag >= n)
        return 0.0;
    LagCorrelation c;
    // The last lag samples have no partner and are left out. A lag of 0 compares the signal with
    // itself and gives 1 unless it is silent.
    c.add (x, 0, n - lag, lag);
    return c.value();
}

double autocorrelationAfter (const StereoSignal& s, const std::vector<int>& starts, int lag, int length)
{
    const auto x = channelAverage (s);
    const int n = (int) x.size();
    LagCorrelation c;
    if (lag < 0 || length <= 0)
        return 0.0;
    // A start whose stretch, moved by the lag, would run past the end is skipped whole rather than
    // shortened. If none is left, the result is 0.
    for (int start : starts)
        if (start >= 0 && start + length + lag <= n)
            c.add (x, start, start + length, lag);
    return c.value();
}

// Finds the shortest lag at which the signal repeats about as well as at its best lag. The
// correlation of all lags comes from one pair of FFTs, which is far cheaper than a sum over the
// signal for each lag. An empty range of lags returns the default result.
RepeatPeriod findRepeatPeriod (const StereoSignal& s, int minLag, int maxLag)
{
    const auto x = channelAverage (s);
    const int n = (int) x.size();
    maxLag = std::min (maxLag, n - 1);
    minLag = std::max (1, minLag);
    RepeatPeriod result;
    if (minLag > maxLag)
        return result;

    // Twice the length, rounded up to a power of two: 1000 samples give 2048. The zeros keep the
    // circular correlation of the FFT from wrapping the signal's end onto its start.
    size_t size = 1;
    while (size < (size_t) (2 * n))
        size <<= 1;
    std::vector<std::complex<double>> spectrum (size);
    for (int i = 0; i < n; ++i)
        spectrum[(size_t) i] = { x[(size_t) i], 0.0 };
    fft (spectrum, false);
    // The inverse transform of the power spectrum is the autocorrelation, so spectrum[lag]
    // afterwards holds the sum of x[i] times x[i + lag].
    for (auto& v : spectrum)
        v = std::norm (v);
    fft (spectrum, true);

    // prefix[i] = energy of x[0 .. i - 1], for the energies of the overlapping parts.
    std::vector<double> prefix ((size_t) n + 1, 0.0);
    for (int i = 0; i < n; ++i)
        prefix[(size_t) i + 1] = prefix[(size_t) i] + x[(size_t) i] * x[(size_t) i];

    std::vector<double> r ((size_t) (maxLag - minLag + 1), 0.0);
    double best = -1.0;
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        // `head` is the energy of the first n - lag samples and `tail` that of the last n - lag.
        // Dividing by both makes long lags, which have fewer overlapping samples, comparable with
        // short ones.
        const double head = prefix[(size_t) (n - lag)];
        const double tail = prefix[(size_t) n] - prefix[(size_t) lag];
        const double value = head > 0.0 && tail > 0.0 ? spectrum[(size_t) lag].real() / std::sqrt (head * tail) : 0.0;
        r[(size_t) (lag - minLag)] = value;
        best = std::max (best, value);
    }
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        const double value = r[(size_t) (lag - minLag)];
        // At the ends of the range there is one neighbour to compare with, so a maximum on the
        // edge counts as a peak too.
        const bool peak = (lag == minLag || value >= r[(size_t) (lag - minLag - 1)])
                          && (lag == maxLag || value >= r[(size_t) (lag - minLag + 1)]);
        // A pattern of 1000 samples also matches at 2000 and 3000, at times slightly better. If
        // the peaks are 0.97 and 0.98, the limit is 0.96 and the first one, the true period, is
        // taken.
        if (peak && value >= best - 0.02)
        {
            result.lagSamples = lag;
            result.correlation = value;
            return result;
        }
    }
    return result;
}

std::vector<std::uint8_t> activeRegion (const StereoSignal& s, double relativeDb, double smoothingMs, double growMs,
                                        double sampleRate)
{
    const auto x = channelAverage (s);
    const int n = (int) x.size();
    std::vector<double> power ((size_t) n);
    // A one-pole smoother whose time constant is smoothingMs: 10 ms at 48 kHz is 480 samples and a
    // coefficient of about 0.002. The lower limit of one sample avoids a division by zero when no
    // smoothing is asked for.
    const double coefficient = 1.0 - std::exp (-1.0 / std::max (1.0, smoothingMs * 0.001 * sampleRate));
    double state = 0.0, peak = 0.0;
    for (int i = 0; i < n; ++i)
    {
        state += (x[(size_t) i] * x[(size_t) i] - state) * coefficient;
        power[(size_t) i] = state;
        peak = std::max (peak, state);
    }
    std::vector<std::uint8_t> region ((size_t) n, 0);
    if (peak <= 0.0)
        return region;
    // Divided by 10 because `power` holds squares: a relativeDb of -30 sets the threshold at a
    // thousandth of the peak. The tests below are strict, so at 0 dB no sample is active.
    const double threshold = peak * std::pow (10.0, relativeDb / 10.0);
    const int grow = (int) std::lround (growMs * 0.001 * sampleRate);
    // Forward pass marks each active sample and the grow samples after it; a backward pass the ones before.
    int remaining = 0;
    for (int i = 0; i < n; ++i)
    {
        if (power[(size_t) i] > threshold)
            remaining = grow + 1;
        if (remaining > 0)
        {
            region[(size_t) i] = 1;
            --remaining;
        }
    }
    // Without this reset, a count left over at the signal's end would make the backward pass mark
    // samples that no active sample reaches.
    remaining = 0;
    for (int i = n - 1; i >= 0; --i)
    {
        if (power[(size_t) i] > threshold)
            remaining = grow + 1;
        if (remaining > 0)
        {
            region[(size_t) i] = 1;
            --remaining;
        }
    }
    return region;
}

double shareInside (const StereoSignal& d, const std::vector<std::uint8_t>& region)
{
    double inside = 0.0, total = 0.0;
    for (int i = 0; i < d.length(); ++i)
    {
        const double p = (double) d.left[(size_t) i] * d.left[(size_t) i] + (double) d.right[(size_t) i] * d.right[(size_t) i];
        total += p;
        // Samples past the end of a shorter region count as outside, so they add to the total
        // alone.
        if ((size_t) i < region.size() && region[(size_t) i] != 0)
            inside += p;
    }
    return total > 0.0 ? inside / total : 0.0;
}

double regionCoverage (const std::vector<std::uint8_t>& region)
{
    if (region.empty())
        return 0.0;
    size_t marked = 0;
    for (auto v : region)
        marked += v != 0 ? 1u : 0u;
    return (double) marked / (double) region.size();
}

StereoSignal difference (const StereoSignal& a, const StereoSignal& b)
{
    // The longer signal's extra tail is ignored. The signals must already be aligned, since
    // samples are paired by their index.
    const int n = std::min (a.length(), b.length());
    StereoSignal d { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    for (int i = 0; i < n; ++i)
    {
        d.left[(size_t) i] = a.left[(size_t) i] - b.left[(size_t) i];
        d.right[(size_t) i] = a.right[(size_t) i] - b.right[(size_t) i];
    }
    return d;
}

StereoSignal midOf (const StereoSignal& s)
{
    const int n = s.length();
    StereoSignal mid { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    // Both channels receive the mid, so the result can go into any measure that takes a stereo
    // signal.
    for (int i = 0; i < n; ++i)
        mid.left[(size_t) i] = mid.right[(size_t) i] = 0.5f * (s.left[(size_t) i] + s.right[(size_t) i]);
    return mid;
}

BandLevels bandLevels (const StereoSignal& stereo, double sampleRate)
{
    constexpr int size = 2048;
    constexpr double lowHz = 40.0, highHz = 20000.0;
    // Mid and side apart, so that a change of width counts as much as a change of tone.
    StereoSignal s { std::vector<float> ((size_t) stereo.length()), std::vector<float> ((size_t) stereo.length()) };
    for (int i = 0; i < stereo.length(); ++i)
    {
        s.left[(size_t) i] = 0.5f * (stereo.left[(size_t) i] + stereo.right[(size_t) i]);
        s.right[(size_t) i] = 0.5f * (stereo.left[(size_t) i] - stereo.right[(size_t) i]);
    }
    const auto window = hann (size);
    double windowPower = 0.0;
    for (double w : window)
        windowPower += w * w;
    BandLevels levels;
    std::vector<std::complex<double>> buffer ((size_t) size);
    for (int start = 0; start + size <= s.length(); start += size / 2)
    {
        // The first numBands entries of a frame belong to the mid and the next numBands to the
        // side; colouringMovementDb relies on this order to read the mid alone.
        std::vector<double> bands (2 * BandLevels::numBands, 0.0);
        for (size_t channel = 0; channel < 2; ++channel)
        {
            const auto& x = channel == 0 ? s.left : s.right;
            for (int i = 0; i < size; ++i)
                buffer[(size_t) i] = { (double) x[(size_t) (start + i)] * window[(size_t) i], 0.0 };
            fft (buffer, false);
            // Leaving out the first and the last bin means that each remaining one has a mirror
            // image, so the factor 2 below needs no exception.
            for (int k = 1; k < size / 2; ++k)
            {
                const double hz = (double) k * sampleRate / size;
                if (hz < lowHz || hz >= highHz)
                    continue;
                // Bands have equal width in octaves: 40 Hz falls in band 0, and 20 kHz lies log2
                // (500), about 9 octaves, above it. The minimum guards the top edge against
                // rounding. A band narrower than the bin spacing may catch no bin and then holds
                // floorDb.
                const int band = std::min (BandLevels::numBands - 1,
                                           (int) (BandLevels::numBands * std::log2 (hz / lowHz) / std::log2 (highHz / lowHz)));
                bands[channel * BandLevels::numBands + (size_t) band] += 2.0 * std::norm (buffer[(size_t) k]) / (windowPower * size);
            }
        }
        // Converted only after the bins are summed, since powers add up and decibels do not.
        for (auto& v : bands)
            v = toDb (v);
        levels.frames.push_back (std::move (bands));
    }
    return levels;
}

double spectralDistanceDb (const BandLevels& la, const BandLevels& lb)
{
    const size_t frames = std::min (la.frames.size(), lb.frames.size());
    if (frames == 0)
        return 0.0;
    const size_t cellsPerFrame = 2 * BandLevels::numBands;
    double loudest = floorDb;
    // The reference is the loudest cell of both signals, so the floor is common and swapping the
    // arguments does not change the result.
    for (size_t f = 0; f < frames; ++f)
        for (size_t k = 0; k < cellsPerFrame; ++k)
            loudest = std::max ({ loudest, la.frames[f][k], lb.frames[f][k] });
    const double cellFloor = loudest - 80.0;
    // Cells that are below the floor in both renders (silence, or a band with no content) say
    // nothing about how the two differ and are left out.
    double sum = 0.0;
    long cells = 0;
    for (size_t f = 0; f < frames; ++f)
        for (size_t k = 0; k < cellsPerFrame; ++k)
        {
            const double a = la.frames[f][k], b = lb.frames[f][k];
            if (a <= cellFloor && b <= cellFloor)
                continue;
            // With a loudest cell at -20 dB the floor is -100: a cell at -130 in one and -90 in
            // the other counts as 10 dB, not 40. Levels nobody would hear cannot dominate the sum.
            const double d = std::max (cellFloor, a) - std::max (cellFloor, b);
            sum += d * d;
            ++cells;
        }
    return cells > 0 ? std::sqrt (sum / (double) cells) : 0.0;
}

// Tells how far resonances stand out of the spectrum after each onset: the level exceeded by about
// a tenth of the bins, less the median, both taken relative to a smoothed envelope. The figures
// are averaged over the onsets and the two channels.
double peakToEnvelopeAfterOnsetsDb (const StereoSignal& s, const std::vector<int>& onsets, double windowMs, double fromHz,
                                    double toHz, double sampleRate)
{
    constexpr int fftSize = 2048;
    const double binHz = sampleRate / fftSize;
    const int window = (int) std::lround (windowMs * 0.001 * sampleRate);
    const int firstBin = std::max (1, (int) std::ceil (fromHz / binHz));
    const int lastBin = std::min (fftSize / 2, (int) std::floor (toHz / binHz));
    // The envelope spans 600 Hz to either side, which at 48 kHz is 26 bins of about 23.4 Hz.
    const int halfSpan = (int) std::lround (600.0 / binHz);
    // The window must hold at least one FFT frame, about 43 ms at 48 kHz, and the band must be as
    // wide as the envelope's span; otherwise there is nothing to measure and the result is 0.
    if (window < fftSize || lastBin - firstBin < 2 * halfSpan)
        return 0.0;

    double sum = 0.0;
    int figures = 0;
    std::vector<double> deviations;
    for (const auto* channel : { &s.left, &s.right })
        for (int onset : onsets)
        {
            if (onset < 0 || onset + window > s.length())
                continue;
            const auto spectrum = averageOf (framePowerSpectra ({ channel->data() + onset }, window, fftSize), fftSize);
            // The envelope is the running mean of the levels (from their running sums): a comb's
            // teeth average out over it.
            std::vector<double> sums (spectrum.size() + 1, 0.0);
            for (size_t k = 0; k < spectrum.size(); ++k)
                sums[k + 1] = sums[k] + toDb (spectrum[k]);
            deviations.clear();
            for (int k = firstBin; k <= lastBin; ++k)
            {
                // Near the edges the span is cut to the bins that exist, and the division uses the
                // count that is left. Bin 0 stays out of the envelope.
                const int from = std::max (1, k - halfSpan), to = std::min (fftSize / 2, k + halfSpan);
                const double envelope = (sums[(size_t) to + 1] - sums[(size_t) from]) / (to - from + 1);
                // The difference of two neighbouring running sums is the level of bin k itself.
                deviations.push_back (sums[(size_t) k + 1] - sums[(size_t) k] - envelope);
            }
            const auto at = [&deviations] (double share) {
                const auto nth = deviations.begin() + (std::ptrdiff_t) (share * (double) (deviations.size() - 1));
                // Reorders the list just far enough to place one value. That does no harm to the
                // second call, as only the set of values matters to it. With 11 deviations, 0.9
                // picks the one at index 9 and 0.5 the one at index 5.
                std::nth_element (deviations.begin(), nth, deviations.end());
                return *nth;
            };
            sum += at (0.9) - at (0.5);
            ++figures;
        }
    return figures > 0 ? sum / figures : 0.0;
}

namespace
{
    // The magnitude spectrum of the windowMs after each onset (one Hann window zero-padded to
    // fftSize, both channels), summed over the onsets.
    std::vector<double> magnitudeAfterOnsets (const StereoSignal& s, const std::vector<int>& onsets, int window, int fftSize)
    {
        std::vector<double> power ((size_t) fftSize / 2 + 1, 0.0);
        const auto taper = hann (window);
        std::vector<std::complex<double>> buffer ((size_t) fftSize);
        for (int onset : onsets)
        {
            // An onset too close to the end is skipped rather than measured on a shorter window.
            // The window must not exceed fftSize, which the caller ensures.
            if (onset < 0 || onset + window > s.length())
                continue;
            for (const auto* channel : { &s.left, &s.right })
            {
                // The FFT works in place and the loop below refills only the first `window`
                // entries, so the rest would otherwise hold the previous spectrum.
                std::fill (buffer.begin(), buffer.end(), std::complex<double> {});
                for (int i = 0; i < window; ++i)
                    buffer[(size_t) i] = { (double) (*channel)[(size_t) (onset + i)] * taper[(size_t) i], 0.0 };
                fft (buffer, false);
                for (size_t k = 0; k < power.size(); ++k)
                    power[k] += std::norm (buffer[k]);
            }
        }
        // Powers are summed and the root is taken at the end, so phase differences between hits
        // and channels cannot cancel. The missing scale does not matter, since the caller divides
        // by a local mean.
        for (auto& p : power)
            p = std::sqrt (p);
        return power;
    }

    // Pearson correlation of a[k] with b[k + offset] over the bins [first, last].
    double correlationAtOffset (const std::vector<double>& a, const std::vector<double>& b, int first, int last, int offset)
    {
        double sa = 0.0, sb = 0.0, saa = 0.0, sbb = 0.0, sab = 0.0;
        int n = 0;
        for (int k = first; k <= last; ++k)
        {
            const int j = k + offset;
            // A shifted bin that falls outside b, or on bin 0, drops the pair, so large offsets
            // are judged on fewer bins.
            if (j < 1 || j >= (int) b.size())
                continue;
            const double x = a[(size_t) k], y = b[(size_t) j];
            sa += x;
            sb += y;
            saa += x * x;
            sbb += y * y;
            sab += x * y;
            ++n;
        }
        if (n < 2)
            return 0.0;
        // Variances times n; the n cancels in the quotient below. A constant stretch has no
        // variance, and its correlation is given as 0.
        const double va = saa - sa * sa / n, vb = sbb - sb * sb / n;
        return va > 0.0 && vb > 0.0 ? (sab - sa * sb / n) / std::sqrt (va * vb) : 0.0;
    }
} // namespace

// Finds the offset in Hz at which the render's spectrum best matches the input's, by sliding one
// over the other between 300 Hz and 8 kHz. A positive result means that the partials moved up.
FrequencyShift frequencyShiftAfterOnsets (const StereoSignal& input, const StereoSignal& render, const std::vector<int>& onsets,
                                          double windowMs, double maxHz, double sampleRate)
{
    constexpr int fftSize = 16384; // bins of 2.9 Hz at 48 kHz
    const double binHz = sampleRate / fftSize;
    const int window = std::min (fftSize, (int) std::lround (windowMs * 0.001 * sampleRate));
    // Each magnitude taken against its mean over the 400 Hz around it: what is compared is where
    // the partials and modes lie, not the spectrum's broad tilt (which a drum's noisy hits share
    // at every offset, and a filter changes).
    const auto whitened = [binHz] (std::vector<double> m) {
        // At 48 kHz, 200 Hz to either side is 68 bins. Running sums give each mean in two lookups,
        // and they are complete before m is overwritten.
        const int half = (int) std::lround (200.0 / binHz);
        std::vector<double> sums (m.size() + 1, 0.0);
        for (size_t k = 0; k < m.size(); ++k)
            sums[k + 1] = sums[k] + m[k];
        for (int k = 0; k < (int) m.size(); ++k)
        {
            const int from = std::max (0, k - half), to = std::min ((int) m.size() - 1, k + half);
            const double mean = (sums[(size_t) to + 1] - sums[(size_t) from]) / (to - from + 1);
            m[(size_t) k] = mean > 0.0 ? m[(size_t) k] / mean : 0.0;
        }
        return m;
    };
    const auto in = whitened (magnitudeAfterOnsets (input, onsets, window, fftSize));
    const auto out = whitened (magnitudeAfterOnsets (render, onsets, window, fftSize));
    const int first = (int) std::ceil (300.0 / binHz), last = (int) std::floor (8000.0 / binHz);
    // A maxHz of 100 gives 34 bins at 48 kHz, hence 69 offsets from -34 to 34; index d + reach
    // holds the offset d.
    const int reach = (int) std::lround (maxHz / binHz);
    std::vector<double> excess ((size_t) (2 * reach + 1), 0.0);
    // A harmonic sound resembles itself when moved by its own partial spacing. Subtracting the
    // input's match with itself at the same offset keeps that likeness from passing as a shift. At
    // offset 0 this match is 1, so the excess there cannot rise above 0.
    for (int d = -reach; d <= reach; ++d)
        excess[(size_t) (d + reach)] = correlationAtOffset (in, out, first, last, d) - correlationAtOffset (in, in, first, last, d);
    const auto best = (int) (std::max_element (excess.begin(), excess.end()) - excess.begin());
    // The second value is the strength of the finding: 0 when no offset matches the render better
    // than the input matches itself there.
    FrequencyShift found { (best - reach) * binHz, std::max (0.0, excess[(size_t) best]) };
    if (best > 0 && best + 1 < (int) excess.size())
    {
        // Between bins: the vertex of the parabola through the peak and its neighbours.
        const double l = excess[(size_t) best - 1], c = excess[(size_t) best], r = excess[(size_t) best + 1];
        // For neighbours 0.2 and 0.4 around 0.5 the curve is -0.4 and the correction 0.5 × (-0.2)
        // / (-0.4) = 0.25 bins, towards the higher neighbour. The test for a negative curve avoids
        // dividing by zero on a flat top.
        const double curve = l - 2.0 * c + r;
        if (curve < 0.0)
            found.hz += binHz * 0.5 * (l - r) / curve;
    }
    return found;
}

// Measures how much the render's band gains move over time. A fixed equaliser adds the same gain
// to a band in each frame and gives about 0, while gains alternating between 2 and 6 dB give a
// spread of 2. Only the mid bands take part.
double colouringMovementDb (const StereoSignal& input, const StereoSignal& render, double sampleRate)
{
    const auto in = bandLevels (input, sampleRate);
    const auto out = bandLevels (render, sampleRate);
    const size_t frames = std::min (in.frames.size(), out.frames.size());
    double loudest = floorDb;
    for (size_t f = 0; f < frames; ++f)
        for (int b = 0; b < BandLevels::numBands; ++b)
            loudest = std::max (loudest, in.frames[f][(size_t) b]);
    const double floor = loudest - 40.0;
    double spreadSum = 0.0;
    int bands = 0;
    for (int b = 0; b < BandLevels::numBands; ++b)
    {
        double sum = 0.0, sumSquares = 0.0;
        int n = 0;
        for (size_t f = 0; f < frames; ++f)
        {
            // Frames are chosen by the input's level alone, so a band that the render silences
            // still counts as a change.
            if (in.frames[f][(size_t) b] <= floor)
                continue;
            const double d = std::max (floorDb, out.frames[f][(size_t) b]) - in.frames[f][(size_t) b];
            sum += d;
            sumSquares += d * d;
            ++n;
        }
        // A band heard in only a few frames says little about movement over time.
        if (n < 8)
            continue;
        const double mean = sum / n;
        // Rounding can bring the variance of a constant gain slightly below 0, where the root
        // would give a NaN.
        spreadSum += std::sqrt (std::max (0.0, sumSquares / n - mean * mean));
        ++bands;
    }
    return bands > 0 ? spreadSum / bands : 0.0;
}

double spectralDistanceDb (const StereoSignal& a, const StereoSignal& b, double sampleRate)
{
    // A caller that compares one signal with many can compute its band levels once and use the
    // other overload directly.
    return spectralDistanceDb (bandLevels (a, sampleRate), bandLevels (b, sampleRate));
}
// Fits, for each channel and time segment, the linear filter that best turns the input into the
// render, and returns the energy it cannot explain relative to the render's. Gain changes and
// filtering are absorbed by the fit and read very low; new frequencies such as distortion remain.
// The work per sample grows with the square of `taps`: 32 taps make 64 unknowns and 2080 products.
double nonlinearResidualAfterOnsetsDb (const StereoSignal& input, const StereoSignal& render, const std::vector<int>& onsets,
                                       double fromMs, double toMs, double segmentMs, int taps, double sampleRate)
{
    // Lets the filter reach a little into the future, so a render that arrives early still fits.
    // With 32 taps it covers from 8 samples ahead to 23 behind.
    const int ahead = taps / 4;
    const auto n = (size_t) (2 * taps);
    double residual = 0.0, energy = 0.0;
    std::vector<double> normal (n * n), cross (n), weights (n), row (n);
    for (const auto& channel : { std::pair { &input.left, &render.left }, std::pair { &input.right, &render.right } })
    {
        // Named pointers, not a structured binding: C++17 lambdas cannot capture a binding.
        const auto* x = channel.first;
        const auto* y = channel.second;
        const int length = (int) std::min (x->size(), y->size());
        const auto plain = [x, length] (int i) { return i >= 0 && i < length ? (double) (*x)[(size_t) i] : 0.0; };
        // Regressor a: the input a - ahead samples back, for the first `taps`; the same turned by
        // (-1)^i for the rest, the mirror about a quarter of the sample rate a hold of two makes.
        const auto regressor = [&plain, ahead, taps] (int i, size_t a) {
            const int at = i + ahead - (int) a % taps;
            return (int) a < taps ? plain (at) : ((at & 1) ? -plain (at) : plain (at));
        };
        std::vector<std::pair<int, int>> segments;
        // A remainder of at most half a segment is dropped, as it would be too short for a sound
        // fit. From 0 to 100 ms in segments of 40, the segments are 0 to 40 and 40 to 80; up to
        // 110 ms, a third one of 30 ms follows. segmentMs must be above 0, or the loop does not
        // advance.
        for (int onset : onsets)
            for (double ms = fromMs; ms < toMs - 0.5 * segmentMs; ms += segmentMs)
                segments.push_back ({ std::max (0, onset + (int) std::lround (ms * 0.001 * sampleRate)),
                                      std::min (length, onset + (int) std::lround (std::min (toMs, ms + segmentMs) * 0.001 * sampleRate)) });
        // A fit of its own per segment lets the filter follow a response that changes slowly,
        // which would otherwise count as residual.
        for (auto [from, to] : segments)
        {
            if (to <= from)
                continue;
            std::fill (normal.begin(), normal.end(), 0.0);
            std::fill (cross.begin(), cross.end(), 0.0);
            double segmentEnergy = 0.0;
            for (int i = from; i < to; ++i)
            {
                const double target = (*y)[(size_t) i];
                segmentEnergy += target * target;
                for (size_t a = 0; a < n; ++a)
                    row[a] = regressor (i, a);
                for (size_t a = 0; a < n; ++a)
                {
                    // Builds the normal equations sample by sample. The matrix is symmetric, so
                    // only its lower triangle is filled, and the steps below read no other part.
                    cross[a] += row[a] * target;
                    auto* normalRow = normal.data() + a * n;
                    for (size_t b = 0; b <= a; ++b)
                        normalRow[b] += row[a] * row[b];
                }
            }
            energy += segmentEnergy;
            // Cholesky on the normal equations, with a little diagonal loading so that a segment
            // where the input is silent or narrow-band stays solvable.
            double trace = 0.0;
            for (size_t a = 0; a < n; ++a)
                trace += normal[a * n + a];
            // A trace of 0 means that the input is silent throughout the filter's reach. Nothing
            // in the render can then come from it, so its whole energy is residual.
            if (trace <= 0.0)
            {
                residual += segmentEnergy;
                continue;
            }
            for (size_t a = 0; a < n; ++a)
                normal[a * n + a] += 1.0e-9 * trace / (double) n;
            // Overwrites the lower triangle with its Cholesky factor. Going row by row, the
            // entries a step reads are already final.
            for (size_t a = 0; a < n; ++a)
            {
                for (size_t b = 0; b <= a; ++b)
                {
                    double sum = normal[a * n + b];
                    for (size_t k = 0; k < b; ++k)
                        sum -= normal[a * n + k] * normal[b * n + k];
                    // The lower limit keeps the root real and the later divisions finite when
                    // rounding pushes a diagonal entry to 0 or below.
                    normal[a * n + b] = a == b ? std::sqrt (std::max (sum, 1.0e-30)) : sum / normal[b * n + b];
                }
            }
            // Forward substitution; weights holds an intermediate vector until the next loop has
            // run.
            for (size_t a = 0; a < n; ++a)
            {
                double sum = cross[a];
                for (size_t k = 0; k < a; ++k)
                    sum -= normal[a * n + k] * weights[k];
                weights[a] = sum / normal[a * n + a];
            }
            // Back substitution with the transposed factor, hence the swapped indices. It runs
            // from the last unknown down, so the weights it reads are already solved. The loop's
            // test decrements a first, which lets the unsigned index end at 0.
            for (size_t a = n; a-- > 0;)
            {
                double sum = weights[a];
                for (size_t k = a + 1; k < n; ++k)
                    sum -= normal[k * n + a] * weights[k];
                weights[a] = sum / normal[a * n + a];
            }
            for (int i = from; i < to; ++i)
            {
                double fit = 0.0;
                for (size_t a = 0; a < n; ++a)
                    fit += weights[a] * regressor (i, a);
                const double error = (*y)[(size_t) i] - fit;
                residual += error * error;
            }
        }
    }
    // Pools both channels and all segments before dividing, so loud segments weigh more: a
    // residual of one hundredth of the energy gives -20 dB. A silent render gives floorDb.
    return energy > 0.0 ? toDb (std::max (residual, 1.0e-30) / energy) : floorDb;
}
} // namespace vortane::reference
