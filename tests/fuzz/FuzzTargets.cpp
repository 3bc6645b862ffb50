#include "FuzzTargets.h"

#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterText.h"
#include "processor/PluginProcessor.h"
#include "state/StateFiles.h"
#include "state/UpdateChecker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace juce
{
// JUCE's own non-blocking step of the message loop (defined with the platform's message queue).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace fuzz_targets
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// Handles what the loads posted to the message thread (async updates, change messages), so that
// nothing piles up over millions of inputs. Bounded: never waits for a message.
void handlePendingMessages()
{
    for (int i = 0; i < 256 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

juce::File writeInput (const juce::File& file, const std::uint8_t* data, std::size_t size)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data, size);
    return file;
}
} // namespace

PreparedProcessor::PreparedProcessor() : processor (std::make_unique<PluginProcessor> (BuildVariant::Effect))
{
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    processor->stateManager->ensure_preset_folders();
}

PreparedProcessor::~PreparedProcessor()
{
    processor->releaseResources();
    handlePendingMessages();
}

bool PreparedProcessor::processOneBlockIsFinite()
{
    const int channels = std::max (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    buffer.clear();
    for (int c = 0; c < std::min (channels, 2); ++c)
    {
        auto* samples = buffer.getWritePointer (c);
        for (int i = 0; i < blockSize; ++i)
            samples[i] = 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / sampleRate);
        samples[blockSize / 2] = 0.9f; // a click, so the transient path runs too
    }
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < blockSize; ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

bool stateChunk (PreparedProcessor& rig, const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return true;
    rig.get().setStateInformation (data, (int) size);
    handlePendingMessages();
    return rig.processOneBlockIsFinite();
}

bool presetFile (PreparedProcessor& rig, const std::uint8_t* data, std::size_t size)
{
    auto& manager = *rig.get().stateManager;
    writeInput (manager.user_presets_folder.getChildFile ("Fuzz" + manager.preset_file_extension), data, size);
    manager.load_preset ("User", "Fuzz");
    [[maybe_unused]] const auto metadata = manager.read_preset_metadata ("User", "Fuzz");
    handlePendingMessages();
    return rig.processOneBlockIsFinite();
}

namespace
{
// Swallows log lines (a settings file that cannot be read is logged) while it is installed.
struct QuietLog : juce::Logger
{
    QuietLog() { juce::Logger::setCurrentLogger (this); }
    ~QuietLog() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String&) override {}
};
} // namespace

bool settingsFile (PreparedProcessor& rig, const std::uint8_t* data, std::size_t size)
{
    auto& manager = *rig.get().stateManager;
    const auto folder = manager.get_settings_file().getParentDirectory();
    const auto keptAside = [&folder] { return folder.findChildFiles (juce::File::findFiles, false, "settings.unreadable-*"); };
    for (const auto& copy : keptAside())
        copy.deleteFile();

    writeInput (manager.get_settings_file(), data, size);
    const bool readable = vortane::readXmlFile (manager.get_settings_file()) != nullptr;
    manager.load_settings();

    // Favorites come from a file anyone can edit: nothing listed may name a file outside Presets.
    for (const auto& [folder, name] : manager.get_favorites())
    {
        const auto file = manager.get_preset_file (folder, name);
        if (file.has_value() && ! file->isAChildOf (manager.presets_folder))
            return false;
    }
    [[maybe_unused]] const bool saveEq = manager.get_save_eq_to_preset();
    [[maybe_unused]] const auto creator = manager.get_last_creator();

    // Setting a favorite merges it into whatever the file held and writes the file anew; a file
    // that could not be read is first kept aside, every byte of it.
    {
        const QuietLog quiet;
        if (manager.set_favorite ("User", "Fuzz Favorite", true).failed())
            return false;
    }
    manager.load_settings();
    bool kept = manager.is_favorite ("User", "Fuzz Favorite");
    if (! readable && size > 0)
    {
        const auto copies = keptAside();
        juce::MemoryBlock bytes;
        kept = kept && copies.size() == 1 && copies[0].loadFileAsData (bytes) && bytes == juce::MemoryBlock (data, size);
    }
    for (const auto& copy : keptAside())
        copy.deleteFile();
    handlePendingMessages();
    return kept;
}

bool parameterText (PreparedProcessor& rig, const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return true;
    const int index = (int) ((data[0] | (data[1] << 8)) % ParameterDefinitions::NUM_PARAMS);

    // Typed text reaches us as a juce::String, which holds well-formed UTF-8 only (JUCE's own
    // check lets overlong forms through, which its string copy then overruns on).
    const auto* text = reinterpret_cast<const char*> (data + 2);
    const auto length = size - 2;
    if (std::memchr (text, 0, length) != nullptr || ! vortane::isWellFormedUtf8 (text, length))
        return true;
    const auto typed = juce::String::fromUTF8 (text, (int) length);

    const float value = parameter_text_to_value (index, typed);
    if (! std::isfinite (value))
        return false;
    [[maybe_unused]] const auto shown = parameter_value_to_text (index, value, 0);

    if (! ParameterDefinitions::PARAM_IS_HOST_PARAMETER[(size_t) index])
        return true;
    auto* parameter = rig.get().stateManager->getValueTreeState().getParameter (ParameterDefinitions::PARAM_IDS[(size_t) index]);
    if (parameter == nullptr)
        return false;
    const float normalised = parameter->getValueForText (typed);
    return std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f;
}

bool versionAnswer (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryInputStream stream (data, size, false);
    const auto version = vortane::UpdateChecker::readLatestVersion (stream);
    const auto packed = vortane::UpdateChecker::parseVersion (version);
    if (packed < 0 || packed > 0xFFFFFF || (packed > 0 && version.isEmpty()))
        return false;

    // What the editor would show, through the checker the answer would reach (one without an
    // address, which asks nothing itself).
    vortane::UpdateChecker checker ({});
    int notified = 0;
    checker.onUpdateAvailable = [&notified] { ++notified; };
    checker.handleLatestVersion (version);
    const bool newer = packed > vortane::UpdateChecker::currentVersionPacked;
    if (notified != (newer ? 1 : 0) || (newer && checker.getLatestVersion() != version))
        return false;
    [[maybe_unused]] const auto notice = vortane::UpdateChecker::makeUpdateNotice (checker.getLatestVersion());
    return true;
}

bool run (const char* name, PreparedProcessor& rig, const std::uint8_t* data, std::size_t size)
{
    if (std::strcmp (name, "state_chunk") == 0)
        return stateChunk (rig, data, size);
    if (std::strcmp (name, "preset_file") == 0)
        return presetFile (rig, data, size);
    if (std::strcmp (name, "settings_file") == 0)
        return settingsFile (rig, data, size);
    if (std::strcmp (name, "parameter_text") == 0)
        return parameterText (rig, data, size);
    if (std::strcmp (name, "version_answer") == 0)
        return versionAnswer (data, size);
    return false;
}
} // namespace fuzz_targets
