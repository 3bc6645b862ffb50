#include "ReferenceMaterial.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace vortane::reference
{
namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double twoPi = 2.0 * pi;

    // One sixteenth note at the tempo, in samples (6000 at 48 kHz and 120 BPM).
    constexpr int sixteenth = (int) (sampleRate * 60.0 / tempoBpm / 4.0);
    constexpr int bar = 16 * sixteenth;

    // Our own generator, so the noise is the same on every standard library: xorshift32, uniform in [-1, 1).
    struct Noise
    {
        std::uint32_t state;
        explicit Noise (std::uint32_t seed) : state (seed != 0 ? seed : 0x9e3779b9u) {}
        float next()
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return (float) ((double) state / 2147483648.0 - 1.0);
        }
    };

    double midiToHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

    // Transposed direct-form-II biquad with RBJ cookbook coefficients.
    struct Biquad
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;

        static Biquad make (double kind, double hz, double q)
        {
            // kind: 0 low-pass, 1 high-pass, 2 band-pass (0 dB peak)
            const double w = twoPi * hz / sampleRate, c = std::cos (w), alpha = std::sin (w) / (2.0 * q);
            Biquad f;
            double nb0, nb1, nb2;
            if (kind == 0)
            {
                nb0 = (1 - c) / 2;
                nb1 = 1 - c;
                nb2 = (1 - c) / 2;
            }
            else if (kind == 1)
            {
                nb0 = (1 + c) / 2;
                nb1 = -(1 + c);
                nb2 = (1 + c) / 2;
            }
            else
            {
                nb0 = alpha;
                nb1 = 0;
                nb2 = -alpha;
            }
            const double a0 = 1 + alpha;
            f.b0 = nb0 / a0;
            f.b1 = nb1 / a0;
            f.b2 = nb2 / a0;
            f.a1 = -2 * c / a0;
            f.a2 = (1 - alpha) / a0;
            return f;
        }
        static Biquad lowPass (double hz, double q = 0.7071) { return make (0, hz, q); }
        static Biquad highPass (double hz, double q = 0.7071) { return make (1, hz, q); }
        static Biquad bandPass (double hz, double q) { return make (2, hz, q); }

        void takeCoefficients (const Biquad& other)
        {
            b0 = other.b0;
            b1 = other.b1;
            b2 = other.b2;
            a1 = other.a1;
            a2 = other.a2;
        }

        double process (double x)
        {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    // A band-limited saw by the polyBLEP correction; phase in cycles.
    double polyBlep (double t, double dt)
    {
        if (t < dt)
        {
            t /= dt;
            return t + t - t * t - 1.0;
        }
        if (t > 1.0 - dt)
        {
            t = (t - 1.0) / dt;
            return t * t + t + t + 1.0;
        }
        return 0.0;
    }

    struct Saw
    {
        double phase = 0.0;
        double next (double hz)
        {
            const double dt = hz / sampleRate;
            const double y = 2.0 * phase - 1.0 - polyBlep (phase, dt);
            phase += dt;
            if (phase >= 1.0)
                phase -= 1.0;
            return y;
        }
    };

    struct Stereo
    {
        std::vector<double> l, r;
        Stereo() : l ((size_t) lengthSamples, 0.0), r ((size_t) lengthSamples, 0.0) {}
        void add (int i, double left, double right)
        {
            if (i >= 0 && i < lengthSamples)
            {
                l[(size_t) i] += left;
                r[(size_t) i] += right;
            }
        }
    };

    // Sample peak of each piece, in dBFS: loud enough for the detector at its defaults to find
    // the hard hits of drums, bass notes and strums, while a pad stays mostly below its thresholds.
    double peakTargetDb (MaterialKind kind)
    {
        switch (kind)
        {
            case MaterialKind::voice: return -4.0;
            case MaterialKind::pad: return -6.0;
            default: return -2.0;
        }
    }

    Material finish (MaterialKind kind, const Stereo& s, std::vector<int> onsets)
    {
        const double peakTarget = std::pow (10.0, peakTargetDb (kind) / 20.0);
        double peak = 0.0;
        for (int i = 0; i < lengthSamples; ++i)
            peak = std::max ({ peak, std::abs (s.l[(size_t) i]), std::abs (s.r[(size_t) i]) });
        const double gain = peak > 0.0 ? peakTarget / peak : 0.0;
        Material m { kind, std::vector<float> ((size_t) lengthSamples), std::vector<float> ((size_t) lengthSamples), {} };
        for (int i = 0; i < lengthSamples; ++i)
        {
            m.left[(size_t) i] = (float) (s.l[(size_t) i] * gain);
            m.right[(size_t) i] = (float) (s.r[(size_t) i] * gain);
        }
        std::sort (onsets.begin(), onsets.end());
        m.onsets = std::move (onsets);
        return m;
    }

    // ---- Drums ---------------------------------------------------------------------------------

    void addKick (Stereo& s, int start, double level, Noise& noise)
    {
        double phase = 0.0;
        const int length = (int) (0.6 * sampleRate);
        for (int j = 0; j < length; ++j)
        {
            const double t = j / sampleRate;
            const double hz = 48.0 + 110.0 * std::exp (-t / 0.03);
            phase += hz / sampleRate;
            const double body = std::sin (twoPi * phase) * std::exp (-t / 0.09);
            const double click = j < 96 ? noise.next() * 0.5 * (1.0 - j / 96.0) : 0.0;
            const double attack = std::min (1.0, j / 24.0);
            const double y = level * attack * (body + click);
            s.add (start + j, y, y);
        }
    }

    void addSnare (Stereo& s, int start, double level, Noise& noise)
    {
        auto shaper = Biquad::highPass (1800.0, 0.8);
        auto body = Biquad::bandPass (4500.0, 0.6);
        const int length = (int) (0.3 * sampleRate);
        for (int j = 0; j < length; ++j)
        {
            const double t = j / sampleRate;
            const double tone = 0.6 * std::sin (twoPi * 185.0 * t) * std::exp (-t / 0.07)
                                + 0.3 * std::sin (twoPi * 330.0 * t) * std::exp (-t / 0.04);
            const double n = noise.next();
            const double rattle = (shaper.process (n) + 0.5 * body.process (n)) * std::exp (-t / 0.09);
            const double attack = std::min (1.0, j / 24.0);
            const double y = level * attack * (tone + 0.9 * rattle);
            s.add (start + j, y * 0.95, y);
        }
    }

    void addHat (Stereo& s, int start, double level, double decaySeconds, Noise& noise)
    {
        auto hp1 = Biquad::highPass (7000.0, 0.7);
        auto hp2 = Biquad::highPass (7000.0, 0.7);
        const int length = (int) (std::min (0.6, decaySeconds * 6.0) * sampleRate);
        for (int j = 0; j < length; ++j)
        {
            const double t = j / sampleRate;
            const double y = level * std::min (1.0, j / 8.0) * hp2.process (hp1.process (noise.next())) * std::exp (-t / decaySeconds);
            s.add (start + j, y * 0.7, y); // hats sit a little to the right
        }
    }

    // A small room: four damped feedback combs per side (different lengths left and right) and an
    // all-pass; about 0.35 s to fade by 60 dB.
    void addRoom (Stereo& s, double send)
    {
        const std::array<int, 4> lengthsLeft { 1117, 1277, 1423, 1559 };
        const std::array<int, 4> lengthsRight { 1151, 1307, 1453, 1601 };
        for (int side = 0; side < 2; ++side)
        {
            const auto& lengths = side == 0 ? lengthsLeft : lengthsRight;
            const auto& dry = side == 0 ? s.l : s.r;
            std::vector<double> wet ((size_t) lengthSamples, 0.0);
            for (int length : lengths)
            {
                const double feedback = std::pow (10.0, -3.0 * length / (0.35 * sampleRate));
                std::vector<double> line ((size_t) length, 0.0);
                double damp = 0.0;
                for (int i = 0; i < lengthSamples; ++i)
                {
                    const double out = line[(size_t) (i % length)];
                    damp += (out - damp) * 0.45;
                    line[(size_t) (i % length)] = dry[(size_t) i] + damp * feedback;
                    wet[(size_t) i] += out;
                }
            }
            const int apLength = side == 0 ? 225 : 341;
            std::vector<double> ap ((size_t) apLength, 0.0);
            auto& target = side == 0 ? s.l : s.r;
            for (int i = 0; i < lengthSamples; ++i)
            {
                const double delayed = ap[(size_t) (i % apLength)];
                const double v = wet[(size_t) i] + 0.5 * delayed;
                ap[(size_t) (i % apLength)] = v;
                target[(size_t) i] += send * (delayed - 0.5 * v);
            }
        }
    }

    Material makeDrums()
    {
        Stereo s;
        Noise noise (0x51d7u);
        std::vector<int> onsets;
        for (int b = 0; b < 2; ++b)
        {
            const int base = b * bar;
            std::vector<int> kicks { 0, 8 };
            if (b == 1)
                kicks.push_back (10);
            for (int step : kicks)
            {
                // The pushed kick of the second bar is a softer ghost note, not a main hit.
                addKick (s, base + step * sixteenth, step == 10 ? 0.45 : 1.0, noise);
                if (step != 10)
                    onsets.push_back (base + step * sixteenth);
            }
            for (int step : { 4, 12 })
            {
                addSnare (s, base + step * sixteenth, 0.9, noise);
                onsets.push_back (base + step * sixteenth);
            }
            for (int step = 0; step < 16; ++step)
            {
                const bool open = b == 1 && step == 14;
                const double level = step % 4 == 2 ? 0.25 : (step % 2 == 0 ? 0.17 : 0.1);
                addHat (s, base + step * sixteenth, level, open ? 0.12 : 0.02, noise);
            }
        }
        addRoom (s, 0.12);
        return finish (MaterialKind::drums, s, onsets);
    }

    // ---- Bass ----------------------------------------------------------------------------------

    struct Note
    {
        int step;     // sixteenth in the two bars
        int lengthSteps;
        double midi;
    };

    Material makeBass()
    {
        // E minor: a driving eighth-note line with a few pushes.
        const std::vector<Note> notes {
            { 0, 3, 28 },  { 3, 1, 28 },  { 4, 2, 40 },  { 6, 2, 28 },  { 8, 3, 31 },  { 11, 1, 31 }, { 12, 2, 33 },
            { 14, 2, 35 }, { 16, 3, 28 }, { 19, 1, 28 }, { 20, 2, 40 }, { 22, 2, 38 }, { 24, 2, 36 }, { 26, 2, 35 },
            { 28, 2, 33 }, { 30, 2, 31 },
        };
        Stereo s;
        std::vector<int> onsets;
        for (const auto& note : notes)
        {
            const int start = note.step * sixteenth;
            const int held = note.lengthSteps * sixteenth - 600;
            const int length = held + (int) (0.03 * sampleRate);
            Saw saw, sub;
            auto filter1 = Biquad::lowPass (1000.0, 1.2);
            auto filter2 = Biquad::lowPass (1000.0, 0.7);
            const double hz = midiToHz (note.midi);
            for (int j = 0; j < length; ++j)
            {
                const double t = j / sampleRate;
                if (j % 32 == 0)
                {
                    const double cutoff = 220.0 + 1400.0 * std::exp (-t / 0.08);
                    filter1.takeCoefficients (Biquad::lowPass (cutoff, 1.2));
                    filter2.takeCoefficients (Biquad::lowPass (cutoff, 0.7));
                }
                const double attack = std::min (1.0, j / (0.003 * sampleRate));
                const double decay = 0.65 + 0.35 * std::exp (-t / 0.1);
                const double release = j < held ? 1.0 : std::max (0.0, 1.0 - (j - held) / (0.03 * sampleRate));
                const double raw = 0.7 * saw.next (hz) + 0.5 * std::sin (twoPi * sub.phase);
                sub.phase = std::fmod (sub.phase + hz / sampleRate, 1.0);
                const double y = attack * decay * release * filter2.process (filter1.process (raw));
                s.add (start + j, y, y);
            }
            onsets.push_back (start);
        }
        return finish (MaterialKind::bass, s, onsets);
    }

    // ---- Voice ---------------------------------------------------------------------------------

    struct Vowel
    {
        double f1, f2, f3;
    };

    Material makeVoice()
    {
        // Formants of a male voice for a, e, i, o, u.
        const std::array<Vowel, 5> vowels { { { 730, 1090, 2440 }, { 530, 1840, 2480 }, { 290, 2250, 2890 },
                                              { 570, 840, 2410 }, { 320, 870, 2240 } } };
        struct Syllable
        {
            double startSeconds, lengthSeconds, midi;
            int vowelFrom, vowelTo;
            bool consonant; // a short "s" or "t" noise before the vowel
        };
        const std::vector<Syllable> syllables {
            { 0.05, 0.40, 50, 0, 1, false }, { 0.50, 0.35, 52, 1, 2, true },  { 0.95, 0.55, 55, 3, 0, false },
            { 1.60, 0.30, 53, 2, 4, true },  { 2.05, 0.45, 52, 0, 3, false }, { 2.55, 0.30, 50, 4, 1, true },
            { 2.95, 0.80, 47, 3, 0, false },
        };
        Stereo s;
        Noise noise (0xa11cu);
        std::vector<int> onsets;
        for (const auto& syl : syllables)
        {
            int start = (int) (syl.startSeconds * sampleRate);
            if (syl.consonant)
            {
                auto hp = Biquad::highPass (4500.0, 0.9);
                const int length = (int) (0.06 * sampleRate);
                for (int j = 0; j < length; ++j)
                {
                    const double env = std::sin (pi * j / length);
                    const double y = 0.12 * env * hp.process (noise.next());
                    s.add (start + j, y, y);
                }
                start += (int) (0.05 * sampleRate);
            }
            onsets.push_back (start);
            const int length = (int) (syl.lengthSeconds * sampleRate);
            const double f0Base = midiToHz (syl.midi);
            double phase = 0.0;
            for (int j = 0; j < length; ++j)
            {
                const double t = j / sampleRate;
                const double u = (double) j / length;
                const double vibrato = 1.0 + 0.006 * std::sin (twoPi * 5.5 * t) * std::min (1.0, t / 0.15);
                const double f0 = f0Base * vibrato * (1.0 + 0.02 * (1.0 - std::min (1.0, t / 0.05)));
                phase += f0 / sampleRate;
                const auto& a = vowels[(size_t) syl.vowelFrom];
                const auto& b = vowels[(size_t) syl.vowelTo];
                const double mix = 0.5 - 0.5 * std::cos (pi * u);
                const double f1 = a.f1 + (b.f1 - a.f1) * mix, f2 = a.f2 + (b.f2 - a.f2) * mix, f3 = a.f3 + (b.f3 - a.f3) * mix;
                double y = 0.0;
                // Harmonics of the glottal source (-6 dB per octave) weighted by the three
                // formant resonances.
                for (int k = 1; k * f0 < 6000.0; ++k)
                {
                    const double hz = k * f0;
                    auto resonance = [hz] (double centre, double width) {
                        const double d = (hz - centre) / width;
                        return 1.0 / (1.0 + d * d);
                    };
                    const double weight = resonance (f1, 80.0) + 0.7 * resonance (f2, 100.0) + 0.35 * resonance (f3, 140.0) + 0.02;
                    y += weight / k * std::sin (twoPi * k * phase);
                }
                const double envelope = std::min (1.0, t / 0.03) * std::min (1.0, (length - j) / (0.06 * sampleRate));
                y *= 0.25 * envelope * (1.0 + 0.15 * std::sin (twoPi * 3.0 * t));
                s.add (start + j, y, y);
            }
        }
        return finish (MaterialKind::voice, s, onsets);
    }

    // ---- Plucked chords ------------------------------------------------------------------------

    Material makeChords()
    {
        // E minor, C, G, D, each strummed over six strings (low to high) every half bar.
        const std::array<std::array<int, 6>, 4> chords { { { 40, 47, 52, 55, 59, 64 }, { 40, 48, 52, 55, 60, 64 },
                                                           { 43, 47, 50, 55, 59, 67 }, { 42, 45, 50, 57, 62, 66 } } };
        Stereo s;
        Noise noise (0xc40du);
        std::vector<int> onsets;
        for (int c = 0; c < 4; ++c)
        {
            const int start = c * 8 * sixteenth;
            onsets.push_back (start);
            for (int string = 0; string < 6; ++string)
            {
                const int offset = start + string * (int) (0.012 * sampleRate);
                const double hz = midiToHz (chords[(size_t) c][(size_t) string]);
                // Karplus-Strong: a noise burst in a delay line with an averaging, slightly lossy loop.
                const double period = sampleRate / hz;
                const int length = (int) period;
                const double fraction = period - length;
                std::vector<double> line ((size_t) length + 2, 0.0);
                for (auto& v : line)
                    v = noise.next();
                double lowpassed = 0.0;
                for (auto& v : line)
                {
                    lowpassed += (v - lowpassed) * 0.5;
                    v = lowpassed;
                }
                const double pan = 0.2 + 0.12 * string; // low strings left, high strings right
                const double gainLeft = std::cos (pan * pi * 0.5), gainRight = std::sin (pan * pi * 0.5);
                const int ring = (int) (2.2 * sampleRate);
                size_t read = 0;
                const size_t size = line.size();
                for (int j = 0; j < ring && offset + j < lengthSamples; ++j)
                {
                    const double a = line[read % size], b = line[(read + 1) % size];
                    const double y = a + (b - a) * fraction;
                    const double next = 0.996 * 0.5 * (a + b);
                    line[(read + (size_t) length) % size] = next;
                    ++read;
                    const double fade = std::min (1.0, (ring - j) / (0.05 * sampleRate));
                    s.add (offset + j, 0.22 * y * gainLeft * fade, 0.22 * y * gainRight * fade);
                }
            }
        }
        return finish (MaterialKind::chords, s, onsets);
    }

    // ---- Pad -----------------------------------------------------------------------------------

    Material makePad()
    {
        // E minor 9 for the first bar, C major 7 for the second; three saws per note, detuned
        // differently on each side.
        const std::array<std::array<double, 4>, 2> chords { { { 52, 55, 59, 66 }, { 48, 52, 55, 59 } } };
        const std::array<double, 3> detuneCents { -9.0, 0.0, 8.0 };
        Stereo s;
        std::vector<int> onsets;
        for (int c = 0; c < 2; ++c)
        {
            const int start = c * bar;
            onsets.push_back (start);
            const int length = std::min (bar + (int) (0.3 * sampleRate), lengthSamples - start);
            for (int side = 0; side < 2; ++side)
            {
                auto lp1 = Biquad::lowPass (1600.0, 0.6);
                auto lp2 = Biquad::lowPass (2400.0, 0.6);
                std::vector<Saw> saws (12);
                for (size_t k = 0; k < saws.size(); ++k)
                    saws[k].phase = std::fmod (0.137 * (double) k + 0.31 * side, 1.0);
                for (int j = 0; j < length; ++j)
                {
                    const double t = j / sampleRate;
                    double y = 0.0;
                    for (size_t n = 0; n < 4; ++n)
                        for (size_t d = 0; d < 3; ++d)
                        {
                            const double cents = detuneCents[d] * (side == 0 ? 1.0 : -0.8);
                            y += saws[n * 3 + d].next (midiToHz (chords[(size_t) c][n] + cents / 100.0));
                        }
                    const double attack = std::min (1.0, t / 0.45);
                    const double release = j < bar ? 1.0 : std::max (0.0, 1.0 - (j - bar) / (0.3 * sampleRate));
                    const double swell = 1.0 + 0.1 * std::sin (twoPi * 0.5 * t + side);
                    y = lp2.process (lp1.process (y)) * attack * release * swell * 0.1;
                    if (side == 0)
                        s.add (start + j, y, 0.0);
                    else
                        s.add (start + j, 0.0, y);
                }
            }
        }
        return finish (MaterialKind::pad, s, onsets);
    }

    Material makeMix()
    {
        const auto drums = makeDrums(), bass = makeBass(), voice = makeVoice(), chords = makeChords(), pad = makePad();
        Stereo s;
        const std::array<std::pair<const Material*, double>, 5> parts {
            { { &drums, 1.0 }, { &bass, 0.75 }, { &voice, 0.55 }, { &chords, 0.4 }, { &pad, 0.35 } }
        };
        for (const auto& [m, g] : parts)
            for (int i = 0; i < lengthSamples; ++i)
                s.add (i, g * m->left[(size_t) i], g * m->right[(size_t) i]);
        return finish (MaterialKind::mix, s, drums.onsets);
    }
} // namespace

Material makeMaterial (MaterialKind kind)
{
    switch (kind)
    {
        case MaterialKind::drums: return makeDrums();
        case MaterialKind::bass: return makeBass();
        case MaterialKind::voice: return makeVoice();
        case MaterialKind::chords: return makeChords();
        case MaterialKind::pad: return makePad();
        case MaterialKind::mix: return makeMix();
    }
    return makeDrums();
}

const std::vector<MaterialKind>& allMaterialKinds()
{
    static const std::vector<MaterialKind> kinds { MaterialKind::drums, MaterialKind::bass, MaterialKind::voice,
                                                   MaterialKind::chords, MaterialKind::pad, MaterialKind::mix };
    return kinds;
}

std::string materialName (MaterialKind kind)
{
    switch (kind)
    {
        case MaterialKind::drums: return "drums";
        case MaterialKind::bass: return "bass";
        case MaterialKind::voice: return "voice";
        case MaterialKind::chords: return "chords";
        case MaterialKind::pad: return "pad";
        case MaterialKind::mix: return "mix";
    }
    return "drums";
}

bool materialKindFromName (const std::string& name, MaterialKind& kind)
{
    for (auto k : allMaterialKinds())
        if (materialName (k) == name)
        {
            kind = k;
            return true;
        }
    return false;
}
} // namespace vortane::reference
