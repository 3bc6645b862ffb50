// The render tool as a user runs it: bad input refused with a message, a non-zero exit and no output
// file; a good render lined up with its input; the multi-output module's stems.
#include "presets/PresetGenerator.h"
#include "processor/dsp/DetectionFit.h"
#include "reference/AudioMeasures.h"
#include "unit/FitTestMaterial.h"
#include "render/RenderHost.h"
#include "support/TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace testing_support;

namespace
{
// Holds what one run leaves to check. The exit code stays at -1 when the process could not be
// started, which matches none of the codes 0, 1 and 2 that the tests expect.
struct ToolRun
{
    int exitCode = -1;
    juce::String output; // stdout and stderr
};

// Starts the tool as a child process and blocks until it has ended. The arguments go over as an
// array, so a path with spaces in it stays one argument.
ToolRun runTool (const juce::StringArray& arguments)
{
    juce::StringArray command { VORTANE_RENDER_TOOL };
    command.addArray (arguments);
    juce::ChildProcess process;
    ToolRun run;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        ADD_FAILURE() << "cannot start " << VORTANE_RENDER_TOOL;
        return run;
    }
    // Read before waiting: this drains the pipe until the child closes it. If the wait came first,
    // a child with more text than the pipe holds would block on its write and not end. The 120
    // seconds limit only the wait, not the read.
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    run.exitCode = (int) process.getExitCode();
    return run;
}

// Returns false if the format refuses this mix of rate, channels and bits, or if the samples
// cannot be written. With 32 bits JUCE writes float samples, with 8, 16 or 24 integers.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double rate, int bits)
{
    // A JUCE file output stream opens an existing file at its end, so an old file has to go first
    // or the new data would be appended to it.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer owns the stream and completes the header when it is destroyed, so the file is
    // ready to read only after this function has returned.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned int) samples.getNumChannels(), bits, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
}

// The defaults describe a file that could not be read: no samples, rate 0 and 0 bits, which no
// test expects.
struct Wav
{
    juce::AudioBuffer<float> samples;
    double rate = 0.0;
    int bits = 0;
    bool isFloat = false;
};

// An unreadable file is recorded as a test failure, but the caller carries on with an empty
// result, so sizes have to be checked before samples are indexed.
Wav readWav (const juce::File& file)
{
    Wav wav;
    juce::WavAudioFormat format;
    // The reader takes over the released stream; the true flag has the format delete the stream as
    // well if it cannot make a reader.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
        return wav;
    }
    wav.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    // Integer samples are converted to floats in the range -1 to 1 here, so buffers from 16-bit,
    // 24-bit and float files can be compared directly.
    reader->read (&wav.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    wav.rate = reader->sampleRate;
    wav.bits = (int) reader->bitsPerSample;
    wav.isFloat = reader->usesFloatingPointData;
    return wav;
}

// Uniform noise between -0.15 and 0.15, from 0.3 times a value in -0.5 to 0.5. The same seed gives
// the same samples on every run, and the channels differ because they draw from one generator in
// turn.
juce::AudioBuffer<float> noise (int channels, int length, juce::int64 seed)
{
    juce::AudioBuffer<float> buffer (channels, length);
    juce::Random random (seed);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            buffer.setSample (ch, i, 0.3f * (random.nextFloat() - 0.5f));
    return buffer;
}

// A folder per test holding the inputs and outputs, and a small library in the test's own HOME.
class RenderTool : public ::testing::Test
{
protected:
    // A failed assertion in here makes GoogleTest skip the test body, so a test can count on both
    // the folder and the preset being there.
    void SetUp() override
    {
        // This call only picks an unused name and creates nothing, so the directory is made in a
        // separate step.
        folder = juce::File::createTempFile ("render-tool");
        ASSERT_TRUE (folder.createDirectory().wasOk());
        // The preset sends the three lanes into slot A with a dry/wet of 0. Its folder and name
        // lines make it reachable as "Factory/Test/Dry Send", the name the tests pass to --preset.
        const auto parsed = vortane::presets::parseTable ("folder: Test\n"
                                                          "preset: Dry Send\n"
                                                          "description: Every lane into slot A, fully dry.\n"
                                                          "tags: Clean, Full Mix\n"
                                                          "intent: none\n"
                                                          "LANE_1_FX_A = on\nLANE_2_FX_A = on\nLANE_3_FX_A = on\n"
                                                          "FX_A_EFFECT = bitcrush\nFX_A_DRYWET = 0\n",
                                                          "test");
        ASSERT_TRUE (parsed.ok()) << parsed.errors.joinIntoString ("\n");
        ASSERT_TRUE (vortane::presets::writeFactoryLibrary (parsed.presets, vortane::render::presetsFolder()).wasOk());
    }
    // Runs even if the test stopped at a fatal assertion, so failed tests clean up their inputs
    // and outputs too.
    void TearDown() override { folder.deleteRecursively(); }

    juce::String path (const juce::String& name) const { return folder.getChildFile (name).getFullPathName(); }

    juce::File folder;
};

// One command line that the tool has to refuse. The arguments may also hold {fx} and {multi},
// which the test replaces with the paths of the effect and of the multi-output bundle; the message
// knows only the plain pair of braces.
struct BadInputCase
{
    const char* label;
    // May be empty. It runs after good.wav has been written and before the tool starts.
    std::function<void (const juce::File& folder)> prepare;
    std::vector<const char*> arguments; // "{}" becomes the test folder
    // Looked for as a substring of everything the tool printed, so a part is enough: MissingPreset
    // gives only the end of the path, since its start depends on the home folder.
    const char* message;                // "{}" becomes the test folder
    // The table uses 1 for a command line that is understood but cannot be carried out, and 2 for
    // one that is wrong in itself: an unknown option, a bad value or a missing argument.
    int exitCode;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo (const BadInputCase& c, std::ostream* os) { *os << c.label; }

// Joins the fixture with the case parameter, so each case runs in a fresh folder of its own.
class RenderToolBadInput : public RenderTool, public ::testing::WithParamInterface<BadInputCase>
{
};

void writeText (const juce::File& file, const char* text) { file.replaceWithText (text); }

// Writes 4800 samples, 0.1 s at 48 kHz. The assertion leaves only this helper, which has to return
// void for it; the test that called it goes on with the failure recorded.
void writeEncoded (const juce::File& file, int channels, int bits)
{
    ASSERT_TRUE (writeWav (file, noise (channels, 4800, 1), 48000.0, bits));
}
} // namespace

// Oracle: the exit code and message of each case; no output file, no stem and no temporary file of
// the tool in the test folder.
TEST_P (RenderToolBadInput, IsRefusedAndLeavesNoOutput)
{
    const auto& c = GetParam();
    // Written for every case, so a case about the preset, the output or an option has a good input
    // and is refused for its own reason.
    writeEncoded (folder.getChildFile ("good.wav"), 2, 24);
    if (c.prepare)
        c.prepare (folder);
    juce::StringArray arguments;
    // The order of the replacements does not matter, as a plain pair of braces does not occur
    // inside {fx} or {multi}. "{}/in.wav" turns into the full path of in.wav in the test folder.
    for (const auto* argument : c.arguments)
        arguments.add (juce::String (argument)
                           .replace ("{}", folder.getFullPathName())
                           .replace ("{fx}", effectBundle().getFullPathName())
                           .replace ("{multi}", multiOutBundle().getFullPathName()));

    const auto run = runTool (arguments);
    EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
    const auto expected = juce::String (c.message).replace ("{}", folder.getFullPathName());
    EXPECT_TRUE (run.output.contains (expected)) << "expected: " << expected << "\ngot: " << run.output;
    // True only for a regular file, so OutputIsAFolder passes with its own folder still standing
    // at that path.
    EXPECT_FALSE (folder.getChildFile ("out.wav").existsAsFile());
    // An empty stems folder is accepted. In StemsFolderCannotBeMade the name belongs to a plain
    // file, which exists but has no children, so that case passes as well.
    EXPECT_FALSE (folder.getChildFile ("stems").exists() && folder.getChildFile ("stems").getNumberOfChildFiles (juce::File::findFiles) > 0);
    // Searches subfolders too, so a temporary file left among the stems would also be found.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, true, "*render_temp").size(), 0);
}

// The label becomes part of the test name, so it must be unique and made of letters, digits or
// underscores. OutputFolderNotWritable points into /proc, a folder that exists on Linux but in
// which even root cannot create a file; the other output cases fail earlier, on a missing folder
// or a folder in the way.
INSTANTIATE_TEST_SUITE_P (
    Cases, RenderToolBadInput,
    ::testing::Values (
        BadInputCase { "NotAWav", [] (const juce::File& f) { writeText (f.getChildFile ("in.wav"), "RIFF but not really"); },
                       { "{fx}", "{}/in.wav", "{}/out.wav" }, "{}/in.wav is not a WAV file", 1 },
        BadInputCase { "EightBit", [] (const juce::File& f) { writeEncoded (f.getChildFile ("in.wav"), 2, 8); },
                       { "{fx}", "{}/in.wav", "{}/out.wav" },
                       "{}/in.wav: unsupported encoding 8-bit integer (use 16- or 24-bit integer or 32-bit float)", 1 },
        BadInputCase { "ThreeChannels", [] (const juce::File& f) { writeEncoded (f.getChildFile ("in.wav"), 3, 24); },
                       { "{fx}", "{}/in.wav", "{}/out.wav" }, "{}/in.wav: 3 channels (use mono or stereo)", 1 },
        BadInputCase { "MissingInput", {}, { "{fx}", "{}/none.wav", "{}/out.wav" }, "no input file at {}/none.wav", 1 },
        BadInputCase { "MissingPreset", {}, { "{fx}", "{}/good.wav", "{}/out.wav", "--preset", "Factory/Test/Nope" },
                       "/Brackenfold/VORTANE/Presets/Factory/Test/Nope.vortane", 1 },
        BadInputCase { "PresetNotXml", [] (const juce::File& f) { writeText (f.getChildFile ("p.vortane"), "hello"); },
                       { "{fx}", "{}/good.wav", "{}/out.wav", "--preset", "{}/p.vortane" },
                       "{}/p.vortane is not a VORTANE preset (is not XML)", 1 },
        BadInputCase { "PresetOtherXml", [] (const juce::File& f) { writeText (f.getChildFile ("p.vortane"), "<Settings/>"); },
                       { "{fx}", "{}/good.wav", "{}/out.wav", "--preset", "{}/p.vortane" },
                       "{}/p.vortane is not a VORTANE preset", 1 },
        BadInputCase { "OutputFolderMissing", {}, { "{fx}", "{}/good.wav", "{}/missing/out.wav" },
                       "cannot write {}/missing/out.wav: the folder {}/missing does not exist", 1 },
        BadInputCase { "OutputFolderIsAFile", [] (const juce::File& f) { writeText (f.getChildFile ("file"), "x"); },
                       { "{fx}", "{}/good.wav", "{}/file/out.wav" }, "cannot write {}/file/out.wav: the folder {}/file does not exist", 1 },
        BadInputCase { "OutputFolderNotWritable", {}, { "{fx}", "{}/good.wav", "/proc/vortane-render-test.wav" },
                       "cannot write /proc/vortane-render-test.wav: ", 1 },
        BadInputCase { "OutputIsAFolder", [] (const juce::File& f) { f.getChildFile ("out.wav").createDirectory(); },
                       { "{fx}", "{}/good.wav", "{}/out.wav" }, "cannot write {}/out.wav: a folder is in the way", 1 },
        BadInputCase { "StemsFromTheEffect", {}, { "{fx}", "{}/good.wav", "{}/out.wav", "--stems", "{}/stems" },
                       "--stems needs the multi-output module; VORTANE.vst3 has one output", 1 },
        BadInputCase { "StemsFolderCannotBeMade", [] (const juce::File& f) { writeText (f.getChildFile ("stems"), "x"); },
                       { "{multi}", "{}/good.wav", "{}/out.wav", "--stems", "{}/stems" },
                       "cannot create the stems folder {}/stems", 1 },
        BadInputCase { "NoPlugin", {}, { "{}/none.vst3", "{}/good.wav", "{}/out.wav" }, "no plug-in at {}/none.vst3", 1 },
        BadInputCase { "BadBlockSize", {}, { "{fx}", "{}/good.wav", "{}/out.wav", "--block", "0" }, "bad value for --block: 0", 2 },
        BadInputCase { "FitTooShort", {}, { "{fx}", "{}/good.wav", "{}/out.wav", "--fit", "0.2" },
                       "bad value for --fit: 0.2 (0.5 to 60 seconds)", 2 },
        BadInputCase { "UnknownOption", {}, { "{fx}", "{}/good.wav", "{}/out.wav", "--gain", "3" }, "unknown option --gain", 2 },
        BadInputCase { "NoOutput", {}, { "{fx}" }, "usage: vortane_render", 2 }),
    [] (const auto& info) { return std::string (info.param.label); });

namespace
{
// One input encoding to carry through the tool, with or without a preset.
struct AlignmentCase
{
    const char* label;
    int channels;
    double rate;
    int bits;
    const char* preset; // empty: INIT
};

void PrintTo (const AlignmentCase& c, std::ostream* os) { *os << c.label; }

class RenderToolAlignment : public RenderTool, public ::testing::WithParamInterface<AlignmentCase>
{
};

// Positions of samples above half the click height, in channel 0.
std::vector<int> clickPositions (const juce::AudioBuffer<float>& buffer)
{
    // The absolute value makes a click with flipped sign count too. A click smeared over two
    // neighbouring samples that both exceed 0.25 gives two entries, so it shows up as a wrong
    // number of clicks.
    std::vector<int> positions;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (0, i)) > 0.25f)
            positions.push_back (i);
    return positions;
}
} // namespace

// A click every 4801 samples from sample 1000 on (after the plug-in's fade-in), in the input's
// encoding. Oracle: the output has the input's encoding, rate and channels, and its clicks fall on
// the input's sample positions (within one sample), the same number of them; with no tail asked
// for after a click train, it is as long as the input.
TEST_P (RenderToolAlignment, OutputClicksFallOnTheInputsClicks)
{
    const auto& c = GetParam();
    // Half a second: 22050, 24000 or 48000 samples for the three rates in use.
    const int length = (int) (c.rate * 0.5);
    juce::AudioBuffer<float> input (c.channels, length);
    // A new JUCE buffer holds undefined samples, so it is cleared before the clicks are set.
    input.clear();
    // Gives 5 clicks at 44.1 and 48 kHz (1000, 5801, 10602, 15403, 20204) and 10 at 96 kHz. The
    // odd spacing moves each click to another place within a block of a power-of-two size. The
    // second channel has the opposite sign, so a fold to mono would cancel the clicks.
    for (int i = 1000; i < length; i += 4801)
        for (int ch = 0; ch < c.channels; ++ch)
            input.setSample (ch, i, ch == 0 ? 0.5f : -0.5f);
    ASSERT_TRUE (writeWav (folder.getChildFile ("in.wav"), input, c.rate, c.bits));

    juce::StringArray arguments { effectBundle().getFullPathName(), path ("in.wav"), path ("out.wav"), "--tail", "0" };
    // With an empty name the option is left out altogether instead of being passed with an empty
    // value.
    if (juce::String (c.preset).isNotEmpty())
        arguments.addArray ({ "--preset", c.preset });
    const auto run = runTool (arguments);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // A latency of 10 ms: 441, 480 or 960 samples. The spaces after the label belong to the tool's
    // column layout, so a change to that layout breaks this match.
    EXPECT_TRUE (run.output.contains ("latency:        " + juce::String (std::lround (0.01 * c.rate)) + " samples")) << run.output;

    const auto output = readWav (folder.getChildFile ("out.wav"));
    EXPECT_EQ (output.rate, c.rate);
    EXPECT_EQ (output.bits, c.bits);
    EXPECT_EQ (output.isFloat, c.bits == 32);
    // Fatal, because the click search below reads channel 0 and needs it to exist.
    ASSERT_EQ (output.samples.getNumChannels(), c.channels);
    EXPECT_EQ (output.samples.getNumSamples(), length);
    const auto expected = clickPositions (input);
    const auto found = clickPositions (output.samples);
    // Fatal, because the loop pairs clicks by index and would run past the shorter list.
    ASSERT_EQ (found.size(), expected.size());
    // Latency left in the output would move each click by at least 441 samples, far beyond the one
    // sample allowed.
    for (size_t k = 0; k < found.size(); ++k)
        EXPECT_LE (std::abs (found[k] - expected[k]), 1) << "click " << k;
}

// The cases cover mono and stereo and the three encodings the tool accepts. Only the last one
// needs the library that the fixture writes.
INSTANTIATE_TEST_SUITE_P (Cases, RenderToolAlignment,
                          ::testing::Values (AlignmentCase { "Mono16Bit44k1", 1, 44100.0, 16, "" },
                                             AlignmentCase { "Stereo24Bit48k", 2, 48000.0, 24, "" },
                                             AlignmentCase { "Float96kThroughAPreset", 2, 96000.0, 32, "Factory/Test/Dry Send" }),
                          [] (const auto& info) { return std::string (info.param.label); });

// The multi-output module with no effect in use. Oracle: the three lane stems add up to the main
// output (within float rounding) and the FX bus is silent; each stem is as long as the output.
TEST_F (RenderTool, StemsAddUpToTheOutputWhenTheEffectsAreOff)
{
    // No --tail is given here, so the checks below take their length from the main output and not
    // from the 24000 input samples.
    ASSERT_TRUE (writeWav (folder.getChildFile ("in.wav"), noise (2, 24000, 3), 48000.0, 32));
    const auto run = runTool ({ multiOutBundle().getFullPathName(), path ("in.wav"), path ("out.wav"), "--stems", path ("stems") });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto main = readWav (folder.getChildFile ("out.wav")).samples;
    juce::AudioBuffer<float> sum (2, main.getNumSamples());
    sum.clear();
    for (const auto* name : { "Lane 1 Pre-FX.wav", "Lane 2 Pre-FX.wav", "Lane 3 Pre-FX.wav" })
    {
        const auto lane = readWav (folder.getChildFile ("stems").getChildFile (name)).samples;
        // Fatal, because the sum below reads as many samples from the stem as the main output has.
        ASSERT_EQ (lane.getNumSamples(), main.getNumSamples()) << name;
        for (int ch = 0; ch < 2; ++ch)
            sum.addFrom (ch, 0, lane, ch, 0, main.getNumSamples());
    }
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < main.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (sum.getSample (ch, i) - main.getSample (ch, i)));
    // The limit of 0.00001 is -100 dBFS, room for float rounding but not for a missing or doubled
    // part.
    EXPECT_LT (worst, 1.0e-5f);
    // Three silent stems would also add up to a silent output. Noise that reaches almost 0.15 must
    // come out above 0.1, so the comparison was made on real sound.
    EXPECT_GT (main.getMagnitude (0, main.getNumSamples()), 0.1f);
    const auto fx = readWav (folder.getChildFile ("stems").getChildFile ("FX Bus.wav")).samples;
    // Compared with exactly zero: nothing is sent to the bus, so there is no rounding to allow
    // for. An unreadable file would have magnitude 0 too, but readWav has then already recorded a
    // failure.
    EXPECT_EQ (fx.getMagnitude (0, fx.getNumSamples()), 0.0f);
}

// Without an input the tool renders its built-in test signal, as build.sh runs it.
TEST_F (RenderTool, RendersTheTestSignalWithoutAnInput)
{
    // With two paths the second one is the output; an input would stand between the plug-in and
    // the output.
    const auto run = runTool ({ effectBundle().getFullPathName(), path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("built-in test signal")) << run.output;
    const auto output = readWav (folder.getChildFile ("out.wav"));
    EXPECT_EQ (output.samples.getNumSamples(), 96000);
    EXPECT_EQ (output.bits, 24);
}

// --fit: the tool prints the thresholds the fit analysis gives on the same audio with a new
// instance's detection settings, and renders with them (the ghost notes and hats reach the lane 2
// stem); with nothing to fit it says so and renders with the thresholds unchanged.
TEST_F (RenderTool, FitPrintsAndRendersWithTheAnalysisThresholds)
{
    const auto groove = fit_material::syntheticGroove();
    juce::AudioBuffer<float> input (2, (int) groove.left.size());
    input.copyFrom (0, 0, groove.left.data(), input.getNumSamples());
    input.copyFrom (1, 0, groove.right.data(), input.getNumSamples());
    // Written as 32-bit float, so no rounding to integers shifts the levels the thresholds are
    // fitted to.
    ASSERT_TRUE (writeWav (folder.getChildFile ("in.wav"), input, groove.sampleRate, 32));
    // Here --fit has no value and is followed directly by another option; the silence run below
    // passes it a number of seconds.
    const auto run = runTool ({ multiOutBundle().getFullPathName(), path ("in.wav"), path ("out.wav"), "--fit", "--stems",
                                path ("stems"), "--tail", "0" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // The analysis is repeated on the file as read back, the same audio the tool was given, and
    // not on the buffer in memory.
    const auto written = readWav (folder.getChildFile ("in.wav")).samples;
    const auto mono = vortane::dsp::DetectionFit::monoOf (written.getArrayOfReadPointers(), 2, written.getNumSamples());
    // The default values, in parameter order, stand in for the settings of a new instance, which
    // is what the tool loads.
    const std::vector<float> defaults (ParameterDefinitions::PARAM_DEFAULTS.begin(), ParameterDefinitions::PARAM_DEFAULTS.end());
    const auto direct = vortane::dsp::DetectionFit::analyse (mono.data(), (int) mono.size(), groove.sampleRate, defaults.data());
    // Without a fit there are no thresholds to compare, so the test stops here with the reason.
    ASSERT_TRUE (direct.fitted()) << direct.describe();
    // One decimal, as the tool prints it: a threshold of -12.34 would be looked for as "-12.3 dB".
    const auto expected = "Thresh 1 " + juce::String (direct.threshold1Db, 1) + " dB, Thresh 2 "
                          + juce::String (direct.threshold2Db, 1) + " dB";
    EXPECT_TRUE (run.output.contains (expected)) << "expected \"" << expected << "\" in:\n" << run.output;

    fit_material::LaneRender stems;
    // Each lane stem is folded to mono as the average of its two channels, the form in which the
    // shares of a hit are measured.
    for (int k = 0; k < 3; ++k)
    {
        const auto lane = readWav (folder.getChildFile ("stems").getChildFile ("Lane " + juce::String (k + 1) + " Pre-FX.wav")).samples;
        ASSERT_EQ (lane.getNumSamples(), input.getNumSamples());
        for (int i = 0; i < lane.getNumSamples(); ++i)
            stems.lanes[(size_t) k].push_back (0.5f * (lane.getSample (0, i) + lane.getSample (1, i)));
    }
    int soft = 0, softInLane2 = 0;
    for (const auto& hit : groove.hits)
        if (hit.kind != fit_material::HitClass::hard)
        {
            ++soft;
            // Index 1 is lane 2. A soft hit counts when at least 0.7 of it lands there.
            softInLane2 += fit_material::hitShares (stems, hit, groove.sampleRate)[1] >= 0.7 ? 1 : 0;
        }
    // At least 80 percent, written without a division: of 20 soft hits 16 are enough, as 160 is
    // not less than 160.
    EXPECT_GE (softInLane2 * 10, soft * 8) << softInLane2 << " of " << soft << " ghost notes and hats in the lane 2 stem";

    // Silence: nothing to fit, said plainly; the render goes on.
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    ASSERT_TRUE (writeWav (folder.getChildFile ("silence.wav"), silence, 48000.0, 24));
    // The file lasts one second and the fit is asked for two, so the window may be longer than the
    // material.
    const auto quiet = runTool ({ effectBundle().getFullPathName(), path ("silence.wav"), path ("quiet.wav"), "--fit", "2" });
    ASSERT_EQ (quiet.exitCode, 0) << quiet.output;
    EXPECT_TRUE (quiet.output.contains ("Nothing to fit: only silence has played")) << quiet.output;
    EXPECT_TRUE (quiet.output.contains ("(thresholds unchanged)")) << quiet.output;
}

namespace
{
// The number after a label in the tool's report ("input loudness: -20.00 LUFS ..." gives -20).
double reported (const juce::String& output, const juce::String& label)
{
    // Only a line that begins with the label counts, and the first such line wins. The number is
    // read up to the unit; a line saying "not measured" would give 0, well away from the levels
    // expected here.
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (label))
            return line.fromFirstOccurrenceOf (label, false, false).trim().getDoubleValue();
    // The failure is recorded here and the caller goes on with 0.
    ADD_FAILURE() << "no line " << label << " in:\n" << output;
    return 0.0;
}
} // namespace

// The tool reports the integrated loudness of what went in and what came out. Oracle: a 1 kHz sine
// at -20 dBFS peak in both channels reads -20.00 LUFS (BS.1770); the output reads what the meter
// reads on the written file; an input too short to measure says so.
TEST_F (RenderTool, PrintsTheLoudnessOfInputAndOutput)
{
    // Two seconds at 48 kHz. An amplitude of 0.1 has a mean square of 0.005, or -23.01 dB, per
    // channel; the two channels add up to 0.01, or -20 dB. At 1 kHz the K-weighting gain and the
    // fixed offset in BS.1770 cancel, so the reading is -20 LUFS.
    juce::AudioBuffer<float> sine (2, 96000);
    for (int i = 0; i < sine.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            sine.setSample (ch, i, 0.1f * (float) std::sin (2.0 * 3.14159265358979323846 * 1000.0 * i / 48000.0));
    ASSERT_TRUE (writeWav (folder.getChildFile ("in.wav"), sine, 48000.0, 32));
    const auto run = runTool ({ effectBundle().getFullPathName(), path ("in.wav"), path ("out.wav"), "--preset",
                                "Factory/Test/Dry Send", "--tail", "0" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_NEAR (reported (run.output, "input loudness:"), -20.0, 0.02) << run.output;
    EXPECT_TRUE (run.output.contains ("LUFS (integrated, BS.1770)")) << run.output;

    const auto output = readWav (folder.getChildFile ("out.wav")).samples;
    const double measured = vortane::reference::integratedLoudnessLufs (
        { output.getReadPointer (0), output.getReadPointer (1) }, output.getNumSamples(), 48000.0);
    // The tolerance of 0.01 covers the rounding of a printed value with two decimals.
    EXPECT_NEAR (reported (run.output, "output loudness:"), measured, 0.01) << run.output;
    // Shows that the two readings agree on audible output and not on near silence.
    EXPECT_GT (measured, -60.0);

    // 9600 samples are 200 ms at 48 kHz, shorter than the 400 ms block that BS.1770 measures, so
    // there is no loudness to report.
    juce::AudioBuffer<float> blip (1, 9600);
    blip.clear();
    blip.setSample (0, 100, 0.5f);
    ASSERT_TRUE (writeWav (folder.getChildFile ("short.wav"), blip, 48000.0, 16));
    const auto shortRun = runTool ({ effectBundle().getFullPathName(), path ("short.wav"), path ("short-out.wav"), "--tail", "0" });
    ASSERT_EQ (shortRun.exitCode, 0) << shortRun.output;
    EXPECT_TRUE (shortRun.output.contains ("input loudness: not measured (shorter than 400 ms)")) << shortRun.output;
}
