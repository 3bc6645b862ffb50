// Renders audio through a built VORTANE module loaded as a host loads it:
//
//   vortane_render <plugin.vst3> <output.wav> [options]                 the built-in test signal
//   vortane_render <plugin.vst3> <input.wav> <output.wav> [options]     a WAV file
//
//   --preset <Factory/Drums/Name | User/Name | file.vortane>   apply a preset first
//   --stems <folder>    (multi-output module) also write each lane and the FX bus
//   --tail <seconds>    render this long after the input (default: until the output falls silent)
//   --block <samples>   block size (default 512)
//   --fit [seconds]     fit the detection thresholds to the input's first seconds (default 8) first
//   --rate <Hz>         sample rate of the built-in test signal (default 48000)
//
// The output lines up with the input (the plug-in's latency is removed), has the input's encoding
// and is written whole or not at all. Prints the latency, the peak levels and the
// integrated loudness (BS.1770) of the input and the output.
#include "processor/dsp/DetectionFit.h"
#include "reference/AudioMeasures.h"
#include "render/RenderHost.h"
#include "state/StateFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <optional>
#include <vector>

namespace
{
// Process exit codes, with 0 for success. The failures in parseArguments carry exitUsage; those in
// the later steps keep the default of Failure, exitFailed.
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

// What went wrong and the exit code it leads to. The steps below return std::optional<Failure>, so
// an empty optional means success and `if (auto failure = step())` reads as "if it failed".
struct Failure
{
    juce::String message;
    int code = exitFailed;
};

// Level of a linear peak relative to full scale: 0.5 gives 20 * log10 (0.5) = "-6.02 dBFS". Zero
// is handled apart because its logarithm is minus infinity.
juce::String dbText (float linear)
{
    return linear > 0.0f ? juce::String (20.0f * std::log10 (linear), 2) + " dBFS" : juce::String ("-inf dBFS");
}

// These are sample peaks, the largest absolute value in each channel; peaks between samples are
// not estimated. Anything but a one-channel buffer is read as stereo, so it must have at least two
// channels. An empty buffer reads as "-inf dBFS".
juce::String peaksText (const juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    if (buffer.getNumChannels() == 1)
        return dbText (buffer.getMagnitude (0, 0, n)) + " (mono)";
    return "L " + dbText (buffer.getMagnitude (0, 0, n)) + ", R " + dbText (buffer.getMagnitude (1, 0, n));
}

// Integrated loudness after ITU-R BS.1770-4 over all channels.
juce::String loudnessText (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    std::vector<const float*> channels;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        channels.push_back (buffer.getReadPointer (c));
    const double lufs = vortane::reference::integratedLoudnessLufs (channels, buffer.getNumSamples(), sampleRate);
    // A result at the floor means that nothing was measured, and the length tells the two causes
    // apart. BS.1770 measures in blocks of 400 ms, which is 19200 samples at 48 kHz, so a shorter
    // buffer has no complete block; a longer one was too quiet.
    if (lufs <= vortane::reference::floorDb)
        return buffer.getNumSamples() < (int) (0.4 * sampleRate) ? "not measured (shorter than 400 ms)"
                                                                  : "below -70 LUFS (silent)";
    return juce::String (lufs, 2) + " LUFS (integrated, BS.1770)";
}

// Audio with the rate and encoding it came in, which are reused for the output and the stems. The
// defaults matter for the built-in test signal: it sets its own rate but keeps 24-bit integer as
// its encoding.
struct WavAudio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 48000.0;
    int bitsPerSample = 24;
    bool isFloat = false;
};

juce::String encodingName (int bits, bool isFloat) { return juce::String (bits) + "-bit " + (isFloat ? "float" : "integer"); }

// Loads the whole file into `audio`. The format checks run on the header, before memory is taken
// for the samples, and the rate and encoding are stored after the read has succeeded.
std::optional<Failure> readWav (const juce::File& file, WavAudio& audio)
{
    // A folder also fails existsAsFile(), so testing for it first keeps the message from calling
    // it missing.
    if (file.isDirectory())
        return Failure { file.getFullPathName() + " is a folder, not a WAV file" };
    if (! file.existsAsFile())
        return Failure { "no input file at " + file.getFullPathName() };

    juce::WavAudioFormat wav;
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return Failure { "cannot read " + file.getFullPathName() };
    // The reader takes over the stream, and `true` has the stream deleted when no reader can be
    // made, so releasing it here leaks nothing in either case.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return Failure { file.getFullPathName() + " is not a WAV file" };

    const int bits = (int) reader->bitsPerSample;
    const bool isFloat = reader->usesFloatingPointData;
    // The accepted encodings are those writeWav can give back unchanged. It passes on a bit depth
    // and no sample type, and JUCE writes 32-bit WAV as float, so 32-bit integer input would come
    // out in another encoding.
    if (! ((bits == 16 || bits == 24) && ! isFloat) && ! (bits == 32 && isFloat))
        return Failure { file.getFullPathName() + ": unsupported encoding " + encodingName (bits, isFloat)
                         + " (use 16- or 24-bit integer or 32-bit float)" };
    if (reader->numChannels < 1 || reader->numChannels > 2)
        return Failure { file.getFullPathName() + ": " + juce::String ((int) reader->numChannels)
                         + " channels (use mono or stereo)" };
    if (reader->sampleRate < 8000.0 || reader->sampleRate > 384000.0)
        return Failure { file.getFullPathName() + ": unsupported sample rate " + juce::String (reader->sampleRate)
                         + " Hz (8000 to 384000 Hz)" };
    // Sample counts are int from here on. Stopping at half the int range (1073741823 samples)
    // makes the cast below exact and leaves room for the tail: the longest one that can be asked
    // for, 600 s at 384000 Hz, adds 230400000.
    if (reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max() / 2)
        return Failure { file.getFullPathName() + " is too long" };

    const int length = (int) reader->lengthInSamples;
    audio.samples.setSize ((int) reader->numChannels, length);
    if (! reader->read (&audio.samples, 0, length, 0, true, true))
        return Failure { "cannot read the samples of " + file.getFullPathName() };
    audio.sampleRate = reader->sampleRate;
    audio.bitsPerSample = bits;
    audio.isFloat = isFloat;
    return std::nullopt;
}

// Checks that a WAV file can be written at `target` before anything is rendered.
std::optional<Failure> checkTarget (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    if (target.isDirectory())
        return Failure { "cannot write " + target.getFullPathName() + ": a folder is in the way" };
    if (! folder.isDirectory())
        return Failure { "cannot write " + target.getFullPathName() + ": the folder " + folder.getFullPathName()
                         + " does not exist" };
    return std::nullopt;
}

// Writes the whole file under a temporary name beside the target and renames it over the target;
// on any failure nothing is left at the target (an older file there stays as it was).
std::optional<Failure> writeWav (const juce::File& target, const juce::AudioBuffer<float>& samples, int channels,
                                 double sampleRate, int bits, bool isFloat)
{
    auto memory = std::make_unique<juce::MemoryOutputStream>();
    // The writer owns the stream once it is created, so this plain pointer is the way to the
    // encoded bytes and is valid until writer.reset().
    auto* bytes = memory.get();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (memory.release(), sampleRate, (unsigned int) channels, bits, {}, 0));
    if (writer == nullptr)
        return Failure { "cannot encode " + target.getFullPathName() + " as " + encodingName (bits, isFloat) };
    if (! writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()))
        return Failure { "cannot encode " + target.getFullPathName() };
    // The WAV header holds the data length, which is known once the samples are in. flush()
    // rewrites the header, so it has to come before the copy; the copy has to come before the
    // reset, which frees the bytes.
    writer->flush();
    const juce::MemoryBlock encoded (bytes->getData(), bytes->getDataSize());
    writer.reset(); // also deletes the memory stream

    const auto written = vortane::writeFileAtomically (target, "render_temp", [&encoded] (juce::OutputStream& out)
                                                       { return out.write (encoded.getData(), encoded.getSize()); });
    if (written.failed())
        return Failure { "cannot write " + target.getFullPathName() + ": " + written.getErrorMessage() };
    return std::nullopt;
}

// The command line after parsing, with files resolved to full paths. `input`, `stems` and `preset`
// mean something only when their flag is set. A negative `tailSeconds` asks for a tail that runs
// until silence; it can't be typed, because the parser accepts no minus sign.
struct Options
{
    juce::File plugin, input, output, stems, preset;
    bool hasInput = false, hasStems = false, hasPreset = false;
    juce::String presetArgument;
    int blockSize = 512;
    double tailSeconds = -1.0;
    double testSignalRate = 48000.0;
    bool fit = false;
    double fitSeconds = vortane::dsp::DetectionFit::defaultOfflineSeconds;
};

// Goes through the arguments once; options and file names may be mixed in any order, and a
// repeated option overrides the earlier one. Runs before JUCE's message system is started, so it
// must keep to strings and files.
std::optional<Failure> parseArguments (int argc, char** argv, Options& options)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::StringArray positional;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (juce::CharPointer_UTF8 (argv[i]));
        const bool takesValue = argument == "--preset" || argument == "--stems" || argument == "--tail"
                                || argument == "--block" || argument == "--rate";
        // Whatever doesn't begin with two dashes counts as a file name, even with a single dash.
        // Option values don't get here, because their branches move `i` past them.
        if (! argument.startsWith ("--"))
        {
            positional.add (argument);
            continue;
        }
        if (argument == "--fit")
        {
            // The seconds are optional: a number right after --fit is taken as them.
            options.fit = true;
            if (i + 1 < argc)
            {
                const juce::String next (juce::CharPointer_UTF8 (argv[i + 1]));
                // Decides whether the next argument belongs to --fit. In "--fit 12 out.wav" the 12
                // is taken; in "--fit out.wav" the name has letters and stays a file name. A name
                // made of digits and dots alone would be read as seconds.
                if (next.trim().isNotEmpty() && next.trim().containsOnly ("0123456789."))
                {
                    const auto seconds = next.getDoubleValue();
                    // A number outside the range is refused instead of being passed on as a file
                    // name. The message spells the limits out, so it needs changing along with
                    // these constants.
                    if (! (seconds >= vortane::dsp::DetectionFit::minimumSeconds
                           && seconds <= vortane::dsp::DetectionFit::maximumSeconds))
                        return Failure { "bad value for --fit: " + next + " (0.5 to 60 seconds)", exitUsage };
                    options.fitSeconds = seconds;
                    ++i;
                }
            }
            continue;
        }
        if (! takesValue)
            return Failure { "unknown option " + argument, exitUsage };
        if (i + 1 >= argc)
            return Failure { argument + " needs a value", exitUsage };
        // Takes the next argument whatever it looks like, so a path may begin with dashes. Moving
        // `i` on here keeps the value from being parsed again as an option or file name.
        const juce::String value (juce::CharPointer_UTF8 (argv[++i]));
        if (argument == "--preset")
        {
            options.hasPreset = true;
            options.presetArgument = value;
            options.preset = vortane::render::resolvePresetArgument (value);
        }
        else if (argument == "--stems")
        {
            options.hasStems = true;
            options.stems = cwd.getChildFile (value);
        }
        else
        {
            const auto number = value.getDoubleValue();
            // getDoubleValue() reads a leading number and ignores what follows, so "512x" would
            // pass as 512. The character test rejects that, and also signs and exponents such as
            // "1e3".
            const bool isNumber = value.trim().containsOnly ("0123456789.") && value.trim().isNotEmpty();
            // A value that fails its option's range falls through to the last else: "--block
            // 512.5" fails the whole-number test, and "--rate 44.1" is below 8000.
            if (argument == "--tail" && isNumber && number <= 600.0)
                options.tailSeconds = number;
            else if (argument == "--block" && isNumber && number >= 1.0 && number <= 65536.0 && number == std::floor (number))
                options.blockSize = (int) number;
            else if (argument == "--rate" && isNumber && number >= 8000.0 && number <= 384000.0)
                options.testSignalRate = number;
            else
                return Failure { "bad value for " + argument + ": " + value, exitUsage };
        }
    }

    // Two names are the module and the output; with three, the middle one is the input. The output
    // is therefore read from the end of the list. getChildFile() leaves an absolute path as it is.
    if (positional.size() < 2 || positional.size() > 3)
        return Failure { "usage: vortane_render <plugin.vst3> [input.wav] <output.wav> [--preset <Factory/Folder/Name | "
                         "file.vortane>] [--stems <folder>] [--tail <seconds>] [--block <samples>] [--rate <Hz>] [--fit [seconds]]",
                         exitUsage };
    options.plugin = cwd.getChildFile (positional[0]);
    options.hasInput = positional.size() == 3;
    if (options.hasInput)
        options.input = cwd.getChildFile (positional[1]);
    options.output = cwd.getChildFile (positional[positional.size() - 1]);
    return std::nullopt;
}

// The order of steps counts: the input comes first because its sample rate is needed to load the
// module, preset and thresholds go in before renderBuffer prepares the instance, and the report is
// printed once every file is written.
std::optional<Failure> run (const Options& options)
{
    // Everything that can be refused is refused before the render.
    WavAudio audio;
    if (options.hasInput)
    {
        if (auto failure = readWav (options.input, audio))
            return failure;
    }
    else
    {
        audio.sampleRate = options.testSignalRate;
        // Two seconds, so 96000 samples at the default 48000 Hz.
        audio.samples = vortane::render::makeTestSignal (audio.sampleRate, (int) (audio.sampleRate * 2.0));
    }
    if (auto failure = checkTarget (options.output))
        return failure;

    // Read before the module is loaded, so a bad preset file fails early. Stays null without
    // --preset, which the later steps use as their test.
    std::unique_ptr<juce::XmlElement> presetDocument;
    if (options.hasPreset)
        if (const auto read = vortane::render::readPresetFile (options.preset, presetDocument); read.failed())
            return Failure { read.getErrorMessage() };

    juce::String error;
    auto plugin = vortane::render::loadPlugin (options.plugin, audio.sampleRate, options.blockSize, error);
    if (plugin == nullptr)
        return Failure { error };
    // `false` asks for the output buses. Bus 0 is the main output, so a module with stems to write
    // has at least two.
    if (options.hasStems && plugin->getBusCount (false) < 2)
        return Failure { "--stems needs the multi-output module; " + options.plugin.getFileName() + " has one output" };
    if (options.hasStems && ! options.stems.isDirectory() && options.stems.createDirectory().failed())
        return Failure { "cannot create the stems folder " + options.stems.getFullPathName() };

    bool includeOutputEq = false;
    if (presetDocument != nullptr)
    {
        includeOutputEq = vortane::render::userIncludesOutputEq();
        const auto folder = vortane::render::presetsFolder();
        // The folder as the browser shows it: a preset at Factory/Drums/Name.vortane inside the
        // library gives "Factory/Drums". A file from elsewhere gives an empty string, as
        // applyPreset expects.
        const auto inLibrary = options.preset.isAChildOf (folder)
                                   ? options.preset.getParentDirectory().getRelativePathFrom (folder)
                                   : juce::String();
        const auto applied = vortane::render::applyPreset (*plugin, *presetDocument, includeOutputEq,
                                                           options.preset.getFileNameWithoutExtension(), inLibrary);
        if (applied.failed())
            return Failure { applied.getErrorMessage() };
    }

    // The thresholds fitted to the input's first seconds, with the instance's own detection settings.
    std::optional<vortane::dsp::DetectionFit> fit;
    if (options.fit)
    {
        // The fit can't use more than there is: 8 s at 48000 Hz would be 384000 samples, but the
        // test signal's 96000 limit it to its own two seconds.
        const int length = juce::jmin (audio.samples.getNumSamples(), (int) std::lround (options.fitSeconds * audio.sampleRate));
        const auto mono = vortane::dsp::DetectionFit::monoOf (audio.samples.getArrayOfReadPointers(), audio.samples.getNumChannels(), length);
        const auto values = vortane::render::readParameterValues (*plugin);
        fit = vortane::dsp::DetectionFit::analyse (mono.data(), length, audio.sampleRate, values.data());
        // Parameters 0 and 1 are the two detection thresholds. When no fit is found they keep the
        // instance's values and the render goes on; the report then says so.
        if (fit->fitted())
            if (const auto set = vortane::render::setParameterValues (*plugin, { { 0, fit->threshold1Db }, { 1, fit->threshold2Db } });
                set.failed())
                return Failure { set.getErrorMessage() };
    }

    // -1 stands for "until silence" and must stay apart from 0, which renders no tail. A tail of
    // 1.5 s at 48000 Hz is 72000 samples.
    const int tail = options.tailSeconds >= 0.0 ? (int) std::lround (options.tailSeconds * audio.sampleRate) : -1;
    const auto rendered = vortane::render::renderBuffer (*plugin, audio.samples, audio.sampleRate, options.blockSize, tail);

    // A mono input gives a mono output (its two channels are the same unless the preset widens it:
    // then the output stays stereo).
    const auto& main = rendered.buses[0];
    int channels = audio.samples.getNumChannels();
    if (channels == 1)
    {
        // The comparison is exact, so a single differing sample makes the output stereo and ends
        // the loop. Only when both channels match throughout is the left one written alone. Stereo
        // input skips this and stays stereo.
        for (int i = 0; i < main.getNumSamples() && channels == 1; ++i)
            if (main.getSample (0, i) != main.getSample (1, i))
                channels = 2;
    }

    juce::Array<juce::File> written;
    // Undoes this run's stems when a later write fails, so that no partial set is left behind. It
    // deletes the files even where they replaced older ones.
    const auto removeWritten = [&written]
    {
        for (const auto& file : written)
            file.deleteFile();
    };
    if (options.hasStems)
    {
        // Starts after the main output. Stems are written in stereo even for a mono input, and in
        // bus order, which the report relies on to match files to buses.
        for (size_t bus = 1; bus < rendered.buses.size(); ++bus)
        {
            const auto file = options.stems.getChildFile (juce::File::createLegalFileName (rendered.busNames[(int) bus]) + ".wav");
            if (auto failure = writeWav (file, rendered.buses[bus], 2, audio.sampleRate, audio.bitsPerSample, audio.isFloat))
            {
                removeWritten();
                return failure;
            }
            written.add (file);
        }
    }
    // Written after the stems, so that a failed stem leaves the main output untouched.
    if (auto failure = writeWav (options.output, main, channels, audio.sampleRate, audio.bitsPerSample, audio.isFloat))
    {
        removeWritten();
        return failure;
    }

    std::cout << "plug-in:        " << plugin->getName() << "\n"
              << "input:          " << (options.hasInput ? options.input.getFullPathName() : juce::String ("built-in test signal"))
              << " (" << audio.samples.getNumSamples() << " samples at " << audio.sampleRate << " Hz, "
              << encodingName (audio.bitsPerSample, audio.isFloat) << ")\n";
    if (presetDocument != nullptr)
        std::cout << "preset:         " << options.preset.getFullPathName()
                  << (includeOutputEq ? " (with its output EQ, as \"Include Output EQ\" is on)" : "") << "\n";
    if (fit.has_value())
    {
        std::cout << "fit:            " << fit->describe() << " in the first "
                  << juce::jmin (options.fitSeconds, audio.samples.getNumSamples() / audio.sampleRate) << " s";
        // The fit has a value whenever --fit was given; fitted() tells whether it found
        // thresholds. The seconds printed above are the part analysed, not always the number asked
        // for.
        if (fit->fitted())
            std::cout << ": Thresh 1 " << juce::String (fit->threshold1Db, 1) << " dB, Thresh 2 "
                      << juce::String (fit->threshold2Db, 1) << " dB\n";
        else
            std::cout << " (thresholds unchanged)\n";
    }
    std::cout << "rendered:       " << options.output.getFullPathName() << " (" << main.getNumSamples() << " samples: the input's "
              << audio.samples.getNumSamples() << " and a tail of " << rendered.tail << ")\n"
              << "latency:        " << rendered.latency << " samples (" << 1000.0 * rendered.latency / audio.sampleRate
              << " ms), removed\n"
              << "input peak:     " << peaksText (audio.samples) << "\n"
              << "output peak:    " << peaksText (main) << "\n"
              << "input loudness: " << loudnessText (audio.samples, audio.sampleRate) << "\n"
              << "output loudness: " << loudnessText (main, audio.sampleRate) << "\n";
    // Entry i is bus i + 1: the stems began at bus 1, and a failed write would have returned
    // before this point, so there are no gaps.
    for (int i = 0; i < written.size(); ++i)
        std::cout << "stem:           " << written[i].getFullPathName() << ", peak "
                  << peaksText (rendered.buses[(size_t) i + 1]) << "\n";
    return std::nullopt;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (auto failure = parseArguments (argc, argv, options))
    {
        std::cerr << failure->message << "\n";
        return failure->code;
    }

    // Must outlive the hosted instance, which needs JUCE's message thread. The instance is local
    // to run(), so it is gone before this is destroyed at the end of main.
    juce::ScopedJuceInitialiser_GUI juceInit;
    if (auto failure = run (options))
    {
        std::cerr << "vortane_render: " << failure->message << "\n";
        return failure->code;
    }
    return 0;
}
