#include "RealMaterial.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace vortane::reference
{
namespace
{
    // FluidSynth starts notes only at the boundaries of its 64-sample blocks, so every event of a
    // score lies on that grid: a note then starts exactly where the score puts it (1.3 ms of
    // quantising, far below a player's own timing).
    constexpr int blockSize = 64;
    constexpr int sixteenth = (int) (realSampleRate * 60.0 / realTempoBpm / 4.0); // 6000
    constexpr int barLength = 16 * sixteenth;
    // A hit's recorded attack starts where its sample first comes within this much of its peak.
    constexpr double attackThresholdDb = -40.0;
    // What the cached renders depend on besides the score and the sound font: raise it when the
    // rendering changes.
    constexpr int renderFormatVersion = 2;

    int onGrid (double samples) { return (int) std::lround (samples / blockSize) * blockSize; }

    struct NoteEvent
    {
        int start = 0, length = 0; // samples, on the block grid
        int channel = 0, note = 0, velocity = 0;
        HitClass hitClass = HitClass::otherHit;
        const char* pieceName = "";
    };

    struct Instrument
    {
        int channel, bank, program;
    };

    struct Score
    {
        std::vector<Instrument> instruments;
        std::vector<NoteEvent> notes;
        bool drums = false;
    };

    // A position in bars and sixteenths, pushed later by `late` sixteenths (swing, feel).
    int at (int bar, double step, double late = 0.0) { return onGrid (bar * barLength + (step + late) * sixteenth); }

    void addHit (Score& s, int start, int note, int velocity, HitClass c, const char* name)
    {
        // Drums get no note-off: a drummer does not stop a cymbal by letting go. A hat stops when
        // the next hat chokes it, as the kit's exclusive classes say, everything else when it has
        // rung out.
        s.notes.push_back ({ start, realLengthSamples, 9, note, velocity, c, name });
    }

    // Kick on one and three (and pushes), snare on the backbeats, eighth hats that turn into a ride
    // in bars 3 and 4, a crash on each of those halves' downbeats, an open hat and a tom fill.
    Score rockScore()
    {
        Score s;
        s.drums = true;
        s.instruments = { { 9, 128, 0 } }; // Standard kit
        for (int bar = 0; bar < 4; ++bar)
        {
            // A drummer's small deviations, the same on every run: a few samples early or late.
            const double feel[16] = { 0, .01, -.015, 0, .02, 0, -.01, .015, 0, .01, .02, -.01, .015, 0, -.02, .01 };
            for (int step : { 0, 8 })
                addHit (s, at (bar, step, feel[step]), 36, step == 0 ? 120 : 112, HitClass::hardHit, "kick");
            if (bar == 1 || bar == 3)
                addHit (s, at (bar, 10, feel[10]), 36, 104, HitClass::hardHit, "kick");
            for (int step : { 4, 12 })
                if (! (bar == 3 && step == 12))
                    addHit (s, at (bar, step, feel[step]), 38, step == 4 ? 118 : 122, HitClass::hardHit, "snare");
            if (bar == 3)
            {
                addHit (s, at (bar, 12, feel[12]), 50, 104, HitClass::otherHit, "high tom");
                addHit (s, at (bar, 13, feel[13]), 48, 100, HitClass::otherHit, "mid tom");
                addHit (s, at (bar, 14, feel[14]), 45, 108, HitClass::otherHit, "low tom");
                addHit (s, at (bar, 15, feel[15]), 41, 112, HitClass::otherHit, "floor tom");
            }
            if (bar == 0 || bar == 2)
                addHit (s, at (bar, 0, feel[0]), 49, 110, HitClass::sustained, "crash");
            for (int step = 0; step < 16; step += 2)
            {
                if (bar == 0 && step == 0)
                    continue; // the crash carries the downbeat
                const int velocity = step % 4 == 0 ? 88 : 66;
                if (bar < 2)
                {
                    if (bar == 1 && step == 14)
                        addHit (s, at (bar, step, feel[step]), 46, 84, HitClass::openHat, "open hat");
                    else
                        addHit (s, at (bar, step, feel[step]), 42, velocity, HitClass::closedHat, "closed hat");
                }
                else if (! (bar == 2 && step == 0))
                    addHit (s, at (bar, step, feel[step]), 51, velocity, HitClass::sustained, "ride");
            }
        }
        return s;
    }

    // Sixteenths swung by a sixth of a sixteenth, the kick syncopated, ghost notes around the
    // backbeats, accented sixteenth hats that open on an offbeat in every bar.
    Score funkScore()
    {
        Score s;
        s.drums = true;
        s.instruments = { { 9, 128, 8 } }; // Room kit
        constexpr double swing = 1.0 / 6.0;
        auto pos = [&] (int bar, int step) { return at (bar, step, step % 2 == 1 ? swing : 0.0); };
        for (int bar = 0; bar < 4; ++bar)
        {
            const bool a = bar % 2 == 0;
            const std::vector<int> kicks = a ? std::vector<int>{ 0, 3, 10 } : std::vector<int>{ 0, 6, 10, 11 };
            for (size_t i = 0; i < kicks.size(); ++i)
                addHit (s, pos (bar, kicks[i]), 36, i == 0 ? 118 : 106 + 3 * (int) i, HitClass::hardHit, "kick");
            for (int step : { 4, 12 })
                addHit (s, pos (bar, step), 38, step == 4 ? 116 : 120, HitClass::hardHit, "snare");
            const std::vector<int> ghosts = a ? std::vector<int>{ 7, 9, 14 } : std::vector<int>{ 2, 7, 9, 15 };
            for (size_t i = 0; i < ghosts.size(); ++i)
                addHit (s, pos (bar, ghosts[i]), 38, 30 + 5 * (int) ((i + (size_t) bar) % 3), HitClass::ghostNote, "ghost snare");
            const int openStep = a ? 6 : 14;
            for (int step = 0; step < 16; ++step)
            {
                if (step == openStep)
                    addHit (s, pos (bar, step), 46, 86, HitClass::openHat, "open hat");
                else if (step != openStep + 1) // the open hat rings into the next sixteenth
                    addHit (s, pos (bar, step), 42, step % 4 == 0 ? 92 : (step % 2 == 0 ? 74 : 50), HitClass::closedHat,
                            "closed hat");
            }
        }
        return s;
    }

    // Em, C, G, D: one chord per bar.
    constexpr int roots[4] = { 28, 36, 31, 38 }; // E1, C2, G1, D2
    const std::vector<std::vector<int>> pianoChords{
        { 52, 55, 59, 64 }, { 48, 52, 55, 60 }, { 50, 55, 59, 62 }, { 50, 54, 57, 62 }
    };
    const std::vector<std::vector<int>> stringChords{ { 52, 59, 67 }, { 48, 55, 64 }, { 43, 55, 62, 71 }, { 50, 57, 66 } };

    void addNote (Score& s, int channel, int start, int length, int note, int velocity)
    {
        s.notes.push_back ({ start, length, channel, note, velocity, HitClass::otherHit, "" });
    }

    Score bassScore()
    {
        Score s;
        s.instruments = { { 0, 0, 33 } }; // Fingered Bass
        struct Step
        {
            int step, interval, length, velocity;
        };
        const Step line[] = { { 0, 0, 3, 108 }, { 3, 0, 1, 86 },   { 6, 7, 2, 96 }, { 8, 0, 3, 104 },
                              { 11, 0, 1, 84 }, { 12, 12, 2, 98 }, { 14, 7, 2, 92 } };
        for (int bar = 0; bar < 4; ++bar)
            for (const auto& n : line)
                addNote (s, 0, at (bar, n.step), onGrid ((n.length - 0.2) * sixteenth), roots[bar] + n.interval, n.velocity);
        return s;
    }

    Score pianoScore()
    {
        Score s;
        s.instruments = { { 1, 0, 0 } }; // Grand Piano
        struct Hit
        {
            int step, length, velocity;
        };
        const Hit rhythm[] = { { 0, 3, 92 }, { 3, 3, 78 }, { 6, 2, 84 }, { 10, 2, 80 }, { 12, 4, 88 } };
        for (int bar = 0; bar < 4; ++bar)
            for (const auto& h : rhythm)
                for (size_t i = 0; i < pianoChords[(size_t) bar].size(); ++i)
                    addNote (s, 1, at (bar, h.step), onGrid ((h.length - 0.3) * sixteenth), pianoChords[(size_t) bar][i],
                             h.velocity - 4 * (int) i);
        return s;
    }

    Score stringsScore()
    {
        Score s;
        s.instruments = { { 2, 0, 49 } }; // Strings Slow
        for (int bar = 0; bar < 4; ++bar)
            for (int note : stringChords[(size_t) bar])
                addNote (s, 2, at (bar, 0), onGrid (16 * sixteenth), note, 96);
        return s;
    }

    Score choirScore()
    {
        Score s;
        s.instruments = { { 3, 0, 52 } }; // Choir Aahs
        struct Sung
        {
            int bar;
            int step, length, note;
        };
        const Sung melody[] = { { 0, 0, 8, 71 },  { 0, 8, 4, 67 },  { 0, 12, 4, 69 }, { 1, 0, 8, 67 }, { 1, 8, 8, 64 },
                                { 2, 0, 12, 74 }, { 2, 12, 4, 71 }, { 3, 0, 8, 69 },  { 3, 8, 4, 66 }, { 3, 12, 4, 69 } };
        for (const auto& n : melody)
            addNote (s, 3, at (n.bar, n.step), onGrid ((n.length - 0.5) * sixteenth), n.note, 100);
        return s;
    }

    Score scoreOf (RealPiece piece)
    {
        switch (piece)
        {
            case RealPiece::rockDrums: return rockScore();
            case RealPiece::funkDrums: return funkScore();
            case RealPiece::bass: return bassScore();
            case RealPiece::piano: return pianoScore();
            case RealPiece::strings: return stringsScore();
            case RealPiece::choir: return choirScore();
            case RealPiece::mix: break;
        }
        return {};
    }

    // A rendered score before levelling: the audio and, per note of the score, the delay from its
    // start to its recorded attack.
    struct RawRender
    {
        std::vector<float> left, right;
        std::vector<int> attackDelays;
    };

    std::string scoreKey (RealPiece piece, const Score& score, const std::string& soundFont)
    {
        std::ostringstream key;
        struct stat info
        {
        };
        const bool found = ::stat (soundFont.c_str(), &info) == 0;
        key << renderFormatVersion << '|' << realPieceName (piece) << '|' << soundFont << '|'
            << (found ? (long long) info.st_size : -1) << '|' << (found ? (long long) info.st_mtime : -1) << '|'
            << fluid_version_str() << '|' << realLengthSamples << '|';
        for (const auto& i : score.instruments)
            key << i.channel << ',' << i.bank << ',' << i.program << ';';
        for (const auto& n : score.notes)
            key << n.start << ',' << n.length << ',' << n.channel << ',' << n.note << ',' << n.velocity << ';';
        return key.str();
    }

    std::uint64_t fnv1a (const std::string& text)
    {
        std::uint64_t h = 1469598103934665603ull;
        for (unsigned char c : text)
        {
            h ^= c;
            h *= 1099511628211ull;
        }
        return h;
    }

    std::string cachePath (RealPiece piece, const std::string& key)
    {
        const auto folder = realMaterialCacheFolder();
        if (folder.empty())
            return {};
        char hash[17];
        std::snprintf (hash, sizeof hash, "%016llx", (unsigned long long) fnv1a (key));
        return folder + "/" + realPieceName (piece) + "-" + hash + ".raw";
    }

    // The cache file: the key itself (so a hash collision cannot hand out another render), the
    // attack delays and both channels, in this machine's byte order.
    bool readCache (const std::string& path, const std::string& key, size_t numNotes, RawRender& raw)
    {
        std::ifstream in (path, std::ios::binary);
        if (! in)
            return false;
        std::uint64_t keyLength = 0;
        in.read (reinterpret_cast<char*> (&keyLength), sizeof keyLength);
        if (! in || keyLength != key.size())
            return false;
        std::string stored (keyLength, '\0');
        in.read (stored.data(), (std::streamsize) keyLength);
        if (! in || stored != key)
            return false;
        raw.attackDelays.assign (numNotes, 0);
        raw.left.assign ((size_t) realLengthSamples, 0.0f);
        raw.right.assign ((size_t) realLengthSamples, 0.0f);
        in.read (reinterpret_cast<char*> (raw.attackDelays.data()), (std::streamsize) (numNotes * sizeof (int)));
        in.read (reinterpret_cast<char*> (raw.left.data()), (std::streamsize) (raw.left.size() * sizeof (float)));
        in.read (reinterpret_cast<char*> (raw.right.data()), (std::streamsize) (raw.right.size() * sizeof (float)));
        return static_cast<bool> (in) && in.peek() == std::char_traits<char>::eof();
    }

    void writeCache (const std::string& path, const std::string& key, const RawRender& raw)
    {
        // Written under a name of this process's own and renamed when complete, so a reader in
        // another process never sees half a file.
        const auto temporary = path + ".part" + std::to_string ((long) ::getpid());
        {
            std::ofstream out (temporary, std::ios::binary | std::ios::trunc);
            if (! out)
                return;
            const std::uint64_t keyLength = key.size();
            out.write (reinterpret_cast<const char*> (&keyLength), sizeof keyLength);
            out.write (key.data(), (std::streamsize) key.size());
            out.write (reinterpret_cast<const char*> (raw.attackDelays.data()),
                       (std::streamsize) (raw.attackDelays.size() * sizeof (int)));
            out.write (reinterpret_cast<const char*> (raw.left.data()), (std::streamsize) (raw.left.size() * sizeof (float)));
            out.write (reinterpret_cast<const char*> (raw.right.data()), (std::streamsize) (raw.right.size() * sizeof (float)));
            if (! out)
            {
                out.close();
                std::remove (temporary.c_str());
                return;
            }
        }
        if (std::rename (temporary.c_str(), path.c_str()) != 0)
            std::remove (temporary.c_str());
    }

    struct SynthDeleter
    {
        void operator() (fluid_synth_t* s) const { delete_fluid_synth (s); }
        void operator() (fluid_settings_t* s) const { delete_fluid_settings (s); }
    };

    struct Synth
    {
        std::unique_ptr<fluid_settings_t, SynthDeleter> settings;
        std::unique_ptr<fluid_synth_t, SynthDeleter> synth;
    };

    // A synthesiser with the sound font loaded (which takes most of the time of a render).
    bool makeSynth (Synth& result, const std::string& soundFont, std::string& error)
    {
        // A synthesiser made before its sound font is added warns about every channel: we report
        // failures ourselves.
        static std::once_flag quiet;
        std::call_once (quiet,
                        []
                        {
                            for (int level : { FLUID_WARN, FLUID_INFO, FLUID_DBG })
                                fluid_set_log_function (level, nullptr, nullptr);
                        });
        result.settings.reset (new_fluid_settings());
        auto* settings = result.settings.get();
        fluid_settings_setnum (settings, "synth.sample-rate", realSampleRate);
        fluid_settings_setint (settings, "synth.reverb.active", 0);
        fluid_settings_setint (settings, "synth.chorus.active", 0);
        fluid_settings_setint (settings, "synth.cpu-cores", 1);
        fluid_settings_setint (settings, "synth.polyphony", 256);
        result.synth.reset (new_fluid_synth (settings));
        if (result.synth == nullptr)
        {
            error = "FluidSynth could not make a synthesiser";
            return false;
        }
        if (! soundFont.empty() && fluid_synth_sfload (result.synth.get(), soundFont.c_str(), 1) == FLUID_FAILED)
        {
            error = "FluidSynth could not load the sound font " + soundFont + " (scripts/install-deps.sh installs it)";
            return false;
        }
        return true;
    }

    // Renders a score from a reset synthesiser: what pieces it rendered before leave no trace.
    bool renderScore (fluid_synth_t* synth, const Score& score, RawRender& raw, std::string& error)
    {
        for (const auto& i : score.instruments)
            if (fluid_synth_bank_select (synth, i.channel, (unsigned) i.bank) != FLUID_OK ||
                fluid_synth_program_change (synth, i.channel, i.program) != FLUID_OK)
            {
                error = "the sound font has no preset " + std::to_string (i.bank) + ":" + std::to_string (i.program);
                return false;
            }

        auto renderInto = [&] (std::vector<float>& l, std::vector<float>& r, int from, int count)
        { fluid_synth_write_float (synth, count, l.data(), from, 1, r.data(), from, 1); };

        // Each distinct note rendered alone from a block boundary: where its attack starts.
        std::map<std::tuple<int, int, int>, int> delays;
        constexpr int measureLength = 192 * blockSize; // 256 ms, whole blocks: every note starts on a block boundary
        for (const auto& n : score.notes)
            delays[std::make_tuple (n.channel, n.note, n.velocity)] = 0;
        for (auto& [id, delay] : delays)
        {
            std::vector<float> l ((size_t) measureLength, 0.0f), r ((size_t) measureLength, 0.0f);
            fluid_synth_noteon (synth, std::get<0> (id), std::get<1> (id), std::get<2> (id));
            renderInto (l, r, 0, measureLength);
            fluid_synth_all_sounds_off (synth, -1);
            std::vector<float> flushL ((size_t) blockSize * 4), flushR ((size_t) blockSize * 4);
            renderInto (flushL, flushR, 0, blockSize * 4);
            float peak = 0.0f;
            for (size_t i = 0; i < l.size(); ++i)
                peak = std::max ({ peak, std::abs (l[i]), std::abs (r[i]) });
            const float threshold = peak * (float) std::pow (10.0, attackThresholdDb / 20.0);
            delay = 0;
            for (size_t i = 0; i < l.size(); ++i)
                if (std::max (std::abs (l[i]), std::abs (r[i])) >= threshold && peak > 0.0f)
                {
                    delay = (int) i;
                    break;
                }
        }

        // The score: starts and ends, ends first where they meet.
        struct Change
        {
            int sample;
            bool on;
            const NoteEvent* note;
        };
        std::vector<Change> changes;
        for (const auto& n : score.notes)
        {
            changes.push_back ({ n.start, true, &n });
            changes.push_back ({ n.start + n.length, false, &n });
        }
        std::stable_sort (changes.begin(), changes.end(),
                          [] (const Change& a, const Change& b)
                          { return a.sample != b.sample ? a.sample < b.sample : (! a.on && b.on); });
        raw.left.assign ((size_t) realLengthSamples, 0.0f);
        raw.right.assign ((size_t) realLengthSamples, 0.0f);
        int position = 0;
        for (const auto& c : changes)
        {
            const int until = std::min (c.sample, realLengthSamples);
            if (until > position)
            {
                renderInto (raw.left, raw.right, position, until - position);
                position = until;
            }
            if (c.sample >= realLengthSamples)
                break;
            if (c.on)
                fluid_synth_noteon (synth, c.note->channel, c.note->note, c.note->velocity);
            else
                fluid_synth_noteoff (synth, c.note->channel, c.note->note);
        }
        if (position < realLengthSamples)
            renderInto (raw.left, raw.right, position, realLengthSamples - position);

        raw.attackDelays.clear();
        for (const auto& n : score.notes)
            raw.attackDelays.push_back (delays[std::make_tuple (n.channel, n.note, n.velocity)]);
        return true;
    }

    // An exclusive lock on the cache folder (flock on its ".lock" file), held while reading and
    // filling it; nothing when there is no cache folder or it cannot be made.
    struct CacheLock
    {
        int fd = -1;
        CacheLock()
        {
            const auto folder = realMaterialCacheFolder();
            if (folder.empty())
                return;
            ::mkdir (folder.c_str(), 0755);
            fd = ::open ((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::flock (fd, LOCK_EX);
        }
        ~CacheLock()
        {
            if (fd >= 0)
                ::close (fd); // releases the lock
        }
        CacheLock (const CacheLock&) = delete;
        CacheLock& operator= (const CacheLock&) = delete;
    };

    // Renders pieces afresh, in one synthesiser (the sound font loaded once).
    bool renderFresh (const std::vector<RealPiece>& pieces, std::map<RealPiece, RawRender>& renders, std::string& error)
    {
        Synth loader;
        if (! makeSynth (loader, realMaterialSoundFont(), error))
            return false;
        auto* soundFont = fluid_synth_get_sfont (loader.synth.get(), 0);
        for (auto piece : pieces)
        {
            Synth synth;
            if (! makeSynth (synth, {}, error))
                return false;
            fluid_synth_add_sfont (synth.synth.get(), soundFont);
            const bool rendered = renderScore (synth.synth.get(), scoreOf (piece), renders[piece], error);
            fluid_synth_remove_sfont (synth.synth.get(), soundFont);
            if (! rendered)
                return false;
        }
        return true;
    }

    bool rawRender (RealPiece piece, RawRender& raw, std::string& error)
    {
        // One render of each piece per process; other processes share it through the cache folder.
        // A piece missing from both is rendered with every other missing one: loading the sound
        // font costs more than rendering them all.
        static std::mutex lock;
        static std::map<RealPiece, RawRender> renders;
        const std::lock_guard<std::mutex> guard (lock);
        if (renders.count (piece) == 0)
        {
            // Test processes start side by side: the first renders while the others wait for the
            // cache instead of rendering too.
            const CacheLock crossProcess;
            const auto soundFont = realMaterialSoundFont();
            std::vector<RealPiece> missing;
            for (auto p : allRealPieces())
            {
                if (p == RealPiece::mix || renders.count (p) != 0)
                    continue;
                const auto score = scoreOf (p);
                const auto key = scoreKey (p, score, soundFont);
                const auto path = cachePath (p, key);
                RawRender cached;
                if (! path.empty() && readCache (path, key, score.notes.size(), cached))
                    renders[p] = std::move (cached);
                else
                    missing.push_back (p);
            }
            std::map<RealPiece, RawRender> fresh;
            if (! missing.empty() && ! renderFresh (missing, fresh, error))
                return false;
            for (auto& [p, r] : fresh)
            {
                const auto score = scoreOf (p);
                const auto key = scoreKey (p, score, soundFont);
                if (const auto path = cachePath (p, key); ! path.empty())
                    writeCache (path, key, r);
                renders[p] = std::move (r);
            }
        }
        raw = renders[piece];
        return true;
    }

    void levelTo (std::vector<float>& left, std::vector<float>& right, double peakDbfs)
    {
        float peak = 0.0f;
        for (size_t i = 0; i < left.size(); ++i)
            peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });
        if (peak <= 0.0f)
            return;
        const auto gain = (float) (std::pow (10.0, peakDbfs / 20.0) / peak);
        for (auto* channel : { &left, &right })
            for (auto& x : *channel)
                x *= gain;
    }

    bool makeScored (RealPiece piece, bool fresh, RealMaterial& result, std::string& error)
    {
        const auto score = scoreOf (piece);
        RawRender raw;
        if (fresh)
        {
            std::map<RealPiece, RawRender> renders;
            if (! renderFresh ({ piece }, renders, error))
                return false;
            raw = std::move (renders[piece]);
        }
        else if (! rawRender (piece, raw, error))
            return false;
        result.piece = piece;
        result.left = std::move (raw.left);
        result.right = std::move (raw.right);
        result.hits.clear();
        result.onsets.clear();
        for (size_t i = 0; i < score.notes.size(); ++i)
        {
            const auto& n = score.notes[i];
            const int onset = n.start + raw.attackDelays[i];
            if (score.drums)
            {
                result.hits.push_back ({ onset, n.hitClass, n.note, (float) n.velocity / 127.0f, n.pieceName });
                if (n.hitClass == HitClass::hardHit)
                    result.onsets.push_back (onset);
            }
            else
                result.onsets.push_back (onset);
        }
        std::stable_sort (result.hits.begin(), result.hits.end(),
                          [] (const AnnotatedHit& a, const AnnotatedHit& b) { return a.onsetSample < b.onsetSample; });
        std::sort (result.onsets.begin(), result.onsets.end());
        // Notes of one chord (or a kick under a snare) start within a few milliseconds: one onset.
        std::vector<int> merged;
        for (int onset : result.onsets)
            if (merged.empty() || onset - merged.back() > (int) (0.02 * realSampleRate))
                merged.push_back (onset);
        result.onsets = std::move (merged);
        return true;
    }

    bool makeMix (bool fresh, RealMaterial& result, std::string& error)
    {
        // Each part levelled alone, then set where a producer's rough mix puts it (dB below the
        // drums).
        const std::pair<RealPiece, double> parts[] = { { RealPiece::rockDrums, 0.0 },
                                                       { RealPiece::bass, -3.0 },
                                                       { RealPiece::piano, -9.0 },
                                                       { RealPiece::strings, -13.0 },
                                                       { RealPiece::choir, -10.0 } };
        result.piece = RealPiece::mix;
        result.left.assign ((size_t) realLengthSamples, 0.0f);
        result.right.assign ((size_t) realLengthSamples, 0.0f);
        for (const auto& [piece, db] : parts)
        {
            RealMaterial part;
            if (! (fresh ? makeRealMaterialUncached (piece, db, part, error) : makeRealMaterial (piece, db, part, error)))
                return false;
            for (size_t i = 0; i < result.left.size(); ++i)
            {
                result.left[i] += part.left[i];
                result.right[i] += part.right[i];
            }
            if (piece == RealPiece::rockDrums)
            {
                result.hits = part.hits;
                result.onsets = part.onsets;
            }
        }
        return true;
    }
} // namespace

namespace
{
    bool make (RealPiece piece, bool fresh, double peakDbfs, RealMaterial& result, std::string& error)
    {
        if (! (piece == RealPiece::mix ? makeMix (fresh, result, error) : makeScored (piece, fresh, result, error)))
            return false;
        levelTo (result.left, result.right, peakDbfs);
        return true;
    }
} // namespace

bool makeRealMaterial (RealPiece piece, double peakDbfs, RealMaterial& result, std::string& error)
{
    return make (piece, false, peakDbfs, result, error);
}

bool makeRealMaterialUncached (RealPiece piece, double peakDbfs, RealMaterial& result, std::string& error)
{
    return make (piece, true, peakDbfs, result, error);
}

const std::vector<RealPiece>& allRealPieces()
{
    static const std::vector<RealPiece> pieces{ RealPiece::rockDrums, RealPiece::funkDrums, RealPiece::bass, RealPiece::piano,
                                                RealPiece::strings,   RealPiece::choir,     RealPiece::mix };
    return pieces;
}

const std::vector<RealPiece>& realDrumLoops()
{
    static const std::vector<RealPiece> pieces{ RealPiece::rockDrums, RealPiece::funkDrums };
    return pieces;
}

std::string realPieceName (RealPiece piece)
{
    switch (piece)
    {
        case RealPiece::rockDrums: return "real-rock-drums";
        case RealPiece::funkDrums: return "real-funk-drums";
        case RealPiece::bass: return "real-bass";
        case RealPiece::piano: return "real-piano";
        case RealPiece::strings: return "real-strings";
        case RealPiece::choir: return "real-choir";
        case RealPiece::mix: return "real-mix";
    }
    return {};
}

bool realPieceFromName (const std::string& name, RealPiece& piece)
{
    for (auto p : allRealPieces())
        if (realPieceName (p) == name)
        {
            piece = p;
            return true;
        }
    return false;
}

std::string hitClassName (HitClass hitClass)
{
    switch (hitClass)
    {
        case HitClass::hardHit: return "hard hit";
        case HitClass::ghostNote: return "ghost note";
        case HitClass::closedHat: return "closed hat";
        case HitClass::openHat: return "open hat";
        case HitClass::sustained: return "sustained";
        case HitClass::otherHit: return "other hit";
    }
    return {};
}

std::string realMaterialSoundFont()
{
    if (const char* chosen = std::getenv ("VORTANE_SOUNDFONT"); chosen != nullptr && *chosen != '\0')
        return chosen;
    return "/usr/share/sounds/sf3/MuseScore_General_Lite.sf3";
}

std::string realMaterialCacheFolder()
{
    if (const char* chosen = std::getenv ("VORTANE_REFERENCE_CACHE"); chosen != nullptr && *chosen != '\0')
        return chosen;
#ifdef VORTANE_REFERENCE_CACHE_DIR
    return VORTANE_REFERENCE_CACHE_DIR;
#else
    return {};
#endif
}
} // namespace vortane::reference
