/*
 * Loads a VST3 plug-in, puts preset or parameter values into it and renders audio through it
 * offline. Values go in by rewriting the plug-in's saved state: readHostState unpacks it to XML,
 * the callers edit that document, and writeHostState packs it and hands it back. A preset's path
 * runs from resolvePresetArgument through readPresetFile to applyPreset, with heldIds deciding
 * which of its values count. A render needs prepareForRender first, since it activates the
 * instance and learns the latency that renderPrepared cuts from the front of the output;
 * renderBuffer does both and then releases the instance.
 */
#include "RenderHost.h"

#include <cstring>

#include "parameters/ParameterDefinitions.h"
#include "state/StateFiles.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The VST3 SDK's declarations, to ask a hosted module's processor for its latency.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant", "-Wextra-semi",
                                     "-Wunused-parameter", "-Wconversion", "-Wsign-conversion", "-Wfloat-equal")
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

using namespace ParameterDefinitions;

namespace vortane::render
{
namespace
{
const juce::String presetExtension (".vortane");

// Goes by the ID text alone, so a parameter counts as output EQ as soon as its ID contains
// "OUT_EQ".
bool isOutputEq (int index) { return PARAM_IDS[(size_t) index].contains ("OUT_EQ"); }

// The IDs a preset load takes from the document, as the plug-in decides it.
juce::StringArray heldIds (bool includeOutputEq, bool hostParameters)
{
    // hostParameters picks one of two disjoint sets: true gives the IDs looked up among the PARAM
    // elements, false those stored as attributes of PROPERTIES. includeOutputEq only adds IDs; an
    // output EQ parameter already marked as saved in presets is listed either way.
    juce::StringArray ids;
    for (int i = 0; i < NUM_PARAMS; ++i)
        if (PARAM_IS_HOST_PARAMETER[(size_t) i] == hostParameters
            && (PARAM_IS_SAVED_IN_PRESET[(size_t) i] || (includeOutputEq && isOutputEq (i))))
            ids.add (PARAM_IDS[(size_t) i]);
    return ids;
}

bool isFiniteNumber (const juce::String& text)
{
    // The character test comes first because getDoubleValue accepts a leading number and ignores
    // what follows: "0.5 dB" would read as 0.5, but its letters make it refused here. Words such
    // as "nan" fail the same test, and isfinite catches digits that overflow a double. Empty text
    // is refused too, so a missing attribute never turns into a zero.
    const auto trimmed = text.trim();
    return trimmed.isNotEmpty() && trimmed.containsOnly ("+-0123456789.eE") && std::isfinite (trimmed.getDoubleValue());
}
} // namespace

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                       juce::String& error)
{
    if (! bundle.exists())
    {
        error = "no plug-in at " + bundle.getFullPathName();
        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    if (found.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return nullptr;
    }

    // A bundle may describe several plug-ins; the first one found is used. The call fills error on
    // failure, and the message below puts its own words in front of that text.
    auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
    if (instance == nullptr)
    {
        error = "could not load the plug-in: " + error;
        return nullptr;
    }
    // With more than one output bus, all buses must be on, because renderPrepared collects audio
    // from each output bus. A refusal destroys the instance on return, so the caller gets either a
    // fully enabled plug-in or null.
    if (instance->getBusCount (false) > 1 && ! instance->enableAllBuses())
    {
        error = "the plug-in refused to enable its output buses";
        return nullptr;
    }
    return instance;
}

// Only builds the path; nothing here creates the folder or checks that it exists.
juce::File presetsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory)
        .getChildFile ("Brackenfold")
        .getChildFile ("VORTANE")
        .getChildFile ("Presets");
}

juce::File resolvePresetArgument (const juce::String& argument)
{
    // A browser name: "Factory/..." or "User/...", without the extension.
    if (! juce::File::isAbsolutePath (argument) && ! argument.endsWithIgnoreCase (presetExtension)
        && (argument.startsWith ("Factory") || argument.startsWith ("User/")))
    {
        // "User/Lead" becomes User/Lead.vortane inside the presets folder. getChildFile resolves
        // "..", so a name that climbs out of the folder fails the test below and is treated as an
        // ordinary path instead.
        const auto file = presetsFolder().getChildFile (argument + presetExtension);
        if (file.isAChildOf (presetsFolder()))
            return file;
    }
    // Other arguments are paths: a relative one starts at the working directory, an absolute one
    // is kept as it is. No extension is added and existence is not checked; readPresetFile reports
    // a file that is not there.
    return juce::File::getCurrentWorkingDirectory().getChildFile (argument);
}

// Noise hits over a quiet 220 Hz sine, the same in both channels. The fixed seed, with one draw
// per sample, repeats the same noise on each call. sampleRate must be at least 4, or beat becomes
// zero and the modulo below divides by it.
juce::AudioBuffer<float> makeTestSignal (double sampleRate, int numSamples)
{
    juce::AudioBuffer<float> signal (2, numSamples);
    juce::Random random (7);
    // A hit every quarter second, 12000 samples at 48000 Hz. Even hits reach up to 0.9 and odd
    // ones 0.25, each decaying by a factor of e every 20 ms (960 samples); with the sine's 0.05
    // the sum stays within 0.95.
    const int beat = (int) (sampleRate * 0.25);
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        const int sinceHit = i % beat;
        const bool loud = (i / beat) % 2 == 0;
        const float envelope = std::exp (-(float) sinceHit / (float) (0.02 * sampleRate));
        const float hit = (loud ? 0.9f : 0.25f) * envelope * (random.nextFloat() * 2.0f - 1.0f);
        const float pad = 0.05f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t);
        signal.setSample (0, i, hit + pad);
        signal.setSample (1, i, hit + pad);
    }
    return signal;
}

juce::Result readPresetFile (const juce::File& file, std::unique_ptr<juce::XmlElement>& document)
{
    // Cleared first, so after any failure the caller holds null and not the document of an earlier
    // call.
    document.reset();
    // Tested before existsAsFile, which is false for a folder as well and would report it as
    // missing.
    if (file.isDirectory())
        return juce::Result::fail (file.getFullPathName() + " is a folder, not a preset");
    if (! file.existsAsFile())
        return juce::Result::fail ("no preset at " + file.getFullPathName());

    // Reading can fail in two ways that are told apart: readError is a system error number, put
    // into words by strerror, while a null document or a root other than STATE means the content
    // is no preset. The refusal text, if there is one, is added to the second message.
    auto reading = vortane::readXmlFileReporting (file);
    if (reading.readError != 0)
        return juce::Result::fail ("the preset " + file.getFullPathName() + " could not be read: "
                                   + juce::String (std::strerror (reading.readError)));
    if (reading.document == nullptr || ! reading.document->hasTagName (StateTreeIds::STATE.toString()))
        return juce::Result::fail (file.getFullPathName() + " is not a VORTANE preset"
                                   + (reading.refusal.isNotEmpty() ? " (" + reading.refusal + ")" : juce::String()));

    document = std::move (reading.document);
    return juce::Result::ok();
}

bool userIncludesOutputEq()
{
    const auto settings = vortane::readXmlFile (presetsFolder().getParentDirectory().getChildFile ("settings.xml"));
    // Without readable settings the output EQ stays out of a preset load.
    if (settings == nullptr)
        return false;
    // Read as the plug-in reads it: the first character of the setting.
    const auto first = settings->getStringAttribute ("saveEqToPreset").trimStart()[0];
    // "1", "true" and "Yes" count as on; "0", "false" and also "on" count as off, since only the
    // first character is compared. An absent setting has no character to match and is off.
    return first == '1' || first == 't' || first == 'T' || first == 'y' || first == 'Y';
}

namespace
{
// The host's state is JUCE's VST3 state element, whose "IComponent" child holds the plug-in's own
// chunk in base64 (the STATE document, then JUCE's private data, which the plug-in's reader ignores).
struct HostState
{
    // Owns the whole host element, including children other than the plug-in's, which go back
    // unchanged when the state is written.
    std::unique_ptr<juce::XmlElement> outer;
    // Points into outer and is valid only as long as outer lives.
    juce::XmlElement* component = nullptr;
    // A separate document parsed from component's text. Edits to it do not reach outer until
    // writeHostState encodes it again.
    std::unique_ptr<juce::XmlElement> state;
};

HostState readHostState (juce::AudioPluginInstance& instance)
{
    // Each step runs only if the one before it succeeded, so a failure at any level leaves state
    // null. The reverse is the rule writeHostState depends on: when state is set, outer and
    // component are set as well.
    HostState result;
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    result.outer = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    result.component = result.outer != nullptr ? result.outer->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock chunk;
    if (result.component != nullptr && chunk.fromBase64Encoding (result.component->getAllSubText()))
        result.state = vortane::readXmlChunk (chunk.getData(), (int) chunk.getSize());
    return result;
}

// Puts the (changed) state document back into the host state and sets the instance to it.
void writeHostState (juce::AudioPluginInstance& instance, const HostState& host)
{
    // Needs a host whose state is not null; callers check that before they edit. The new chunk
    // holds the STATE document alone, without the private data that followed it in the chunk that
    // was read.
    juce::MemoryBlock newChunk;
    juce::AudioProcessor::copyXmlToBinary (*host.state, newChunk);
    // The old base64 must go first, or the new text would be appended to it and the two would be
    // read back as one chunk.
    host.component->deleteAllTextElements();
    host.component->addTextElement (newChunk.toBase64Encoding());
    juce::MemoryBlock newHostState;
    juce::AudioProcessor::copyXmlToBinary (*host.outer, newHostState);
    instance.setStateInformation (newHostState.getData(), (int) newHostState.getSize());
}
} // namespace

std::unique_ptr<juce::XmlElement> readPluginState (juce::AudioPluginInstance& instance)
{
    // Only the state document is moved out; the outer element is destroyed with the temporary. The
    // result is null when the host state could not be unpacked, and changing it does not change
    // the instance.
    return std::move (readHostState (instance).state);
}

juce::Result applyPreset (juce::AudioPluginInstance& instance, const juce::XmlElement& preset, bool includeOutputEq,
                          const juce::String& presetName, const juce::String& presetFolder)
{
    // Starts from the instance's present state, so whatever the preset does not mention, or
    // mentions with an unusable value, keeps its current setting and does not fall back to a
    // default.
    auto host = readHostState (instance);
    auto& state = host.state;
    if (state == nullptr)
        return juce::Result::fail ("the plug-in gave no state to apply the preset to");

    // Host parameters: each PARAM of the preset that a preset load takes replaces the state's.
    const auto hostIds = heldIds (includeOutputEq, true);
    auto* parameters = state->getChildByName (StateTreeIds::PARAMETERS);
    if (const auto* presetParameters = preset.getChildByName (StateTreeIds::PARAMETERS); presetParameters != nullptr && parameters != nullptr)
    {
        for (const auto* param : presetParameters->getChildIterator())
        {
            const auto id = param->getStringAttribute ("id");
            const auto value = param->getStringAttribute ("value");
            // An entry that is not taken by a preset load or holds no number is skipped, and the
            // rest of the preset still applies.
            if (! hostIds.contains (id) || ! isFiniteNumber (value))
                continue;
            // Only parameters the plug-in's own state already lists are changed; no PARAM element
            // is added for an ID it lacks.
            if (auto* target = parameters->getChildByAttribute ("id", id))
                target->setAttribute ("value", value);
        }
    }

    // The values that are no host parameters live as attributes of PROPERTIES.
    const auto propertyIds = heldIds (includeOutputEq, false);
    auto* properties = state->getChildByName (StateTreeIds::PROPERTIES);
    if (const auto* presetProperties = preset.getChildByName (StateTreeIds::PROPERTIES); presetProperties != nullptr && properties != nullptr)
    {
        for (int i = 0; i < presetProperties->getNumAttributes(); ++i)
        {
            const auto id = presetProperties->getAttributeName (i);
            const auto value = presetProperties->getAttributeValue (i);
            // Unlike a PARAM above, a missing attribute is created here, so the instance's state
            // need not hold the property beforehand.
            if (propertyIds.contains (id) && isFiniteNumber (value))
                properties->setAttribute (id, value);
        }
    }

    // An empty name leaves the PRESET element alone, so values can be applied without changing
    // which preset the state names.
    if (presetName.isNotEmpty())
    {
        auto* presetElement = state->getChildByName (StateTreeIds::PRESET);
        if (presetElement == nullptr)
            presetElement = state->createNewChildElement (StateTreeIds::PRESET.toString());
        presetElement->setAttribute (StateTreeIds::PRESET_NAME, presetName);
        // The values now match the named preset, so the modified mark is cleared along with
        // setting the name.
        presetElement->setAttribute (StateTreeIds::PRESET_MODIFIED, 0);
        // The folder is removed when none is given; otherwise the new name would be paired with
        // the folder of the preset loaded before.
        if (presetFolder.isNotEmpty())
            presetElement->setAttribute (StateTreeIds::PRESET_FOLDER, presetFolder);
        else
            presetElement->removeAttribute (StateTreeIds::PRESET_FOLDER);
    }

    // All edits go in with one write, after the last point where this method can fail, so a
    // failure leaves the instance untouched.
    writeHostState (instance, host);
    return juce::Result::ok();
}

juce::Result applyPresetFile (juce::AudioPluginInstance& instance, const juce::File& file, bool includeOutputEq)
{
    std::unique_ptr<juce::XmlElement> document;
    if (const auto read = readPresetFile (file, document); read.failed())
        return read;
    const auto folder = presetsFolder();
    // Presets/User/Lead.vortane gives the name "Lead" and the folder "User". A file outside the
    // presets folder gives an empty folder, which makes applyPreset drop the folder attribute.
    const auto inLibrary = file.isAChildOf (folder) ? file.getParentDirectory().getRelativePathFrom (folder) : juce::String();
    return applyPreset (instance, *document, includeOutputEq, file.getFileNameWithoutExtension(), inLibrary);
}

std::vector<float> readParameterValues (juce::AudioPluginInstance& instance)
{
    // Indexed like PARAM_IDS. Starting from the defaults gives each parameter a value even if the
    // state is unreadable, lacks an entry or holds text that is no number; the caller cannot tell
    // such a default from a value that was read.
    std::vector<float> values (PARAM_DEFAULTS.begin(), PARAM_DEFAULTS.end());
    const auto state = readPluginState (instance);
    if (state == nullptr)
        return values;
    const auto* parameters = state->getChildByName (StateTreeIds::PARAMETERS);
    const auto* properties = state->getChildByName (StateTreeIds::PROPERTIES);
    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        const auto& id = PARAM_IDS[(size_t) i];
        juce::String text;
        if (PARAM_IS_HOST_PARAMETER[(size_t) i] && parameters != nullptr)
        {
            if (const auto* param = parameters->getChildByAttribute ("id", id))
                text = param->getStringAttribute ("value");
        }
        else if (properties != nullptr)
        {
            text = properties->getStringAttribute (id);
        }
        if (isFiniteNumber (text))
            values[(size_t) i] = text.getFloatValue();
    }
    return values;
}

// Takes pairs of parameter index and value. It does not go through heldIds, so it can also set
// parameters that a preset load leaves alone. If an index appears twice, the later pair wins.
juce::Result setParameterValues (juce::AudioPluginInstance& instance, const std::vector<std::pair<int, float>>& values)
{
    auto host = readHostState (instance);
    if (host.state == nullptr)
        return juce::Result::fail ("the plug-in gave no state to set its parameters in");
    auto* parameters = host.state->getChildByName (StateTreeIds::PARAMETERS);
    auto* properties = host.state->getChildByName (StateTreeIds::PROPERTIES);
    for (const auto& [index, value] : values)
    {
        // Indices outside the parameter table are skipped without an error.
        if (index < 0 || index >= NUM_PARAMS)
            continue;
        const auto& id = PARAM_IDS[(size_t) index];
        if (PARAM_IS_HOST_PARAMETER[(size_t) index])
        {
            auto* param = parameters != nullptr ? parameters->getChildByAttribute ("id", id) : nullptr;
            // Returns before the write, so the pairs handled so far exist only in the local
            // document and the instance keeps all its old values.
            if (param == nullptr)
                return juce::Result::fail ("the plug-in's state holds no " + id);
            param->setAttribute ("value", (double) value);
        }
        else if (properties != nullptr)
        {
            properties->setAttribute (id, (double) value);
        }
    }

    writeHostState (instance, host);
    return juce::Result::ok();
}

namespace
{
// The latency the instance's VST3 processor gives when asked; -1 when it is no VST3 instance.
int askedVst3Latency (juce::AudioPluginInstance& instance)
{
    // getExtensions calls visitVST3Client only for a VST3 instance; for other formats component
    // stays null and the answer is -1.
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    instance.getExtensions (visitor);
    if (visitor.component == nullptr)
        return -1;
    // A successful queryInterface adds a reference that this method owns, hence the release below
    // once the latency has been read.
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    if (visitor.component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor))
            != Steinberg::kResultOk
        || processor == nullptr)
        return -1;
    // The SDK's count is unsigned. Without the limit 4294967295 would turn into -1, which the
    // caller takes to mean that this is no VST3 instance.
    const auto latency = (int) std::min (processor->getLatencySamples(), (Steinberg::uint32) std::numeric_limits<int>::max());
    processor->release();
    return latency;
}
} // namespace

// Call it after prepareToPlay, on the message thread: the fallback runs that thread's dispatch
// loop. An asked latency of 0 is a real answer and ends the search; only a negative one leads to
// the fallback.
int settledLatency (juce::AudioPluginInstance& instance)
{
    // JUCE's VST3 host reads the latency before it activates the plug-in, which learns its latency
    // only when activated; the new value then travels as a message through the plug-in's own message
    // thread and then the host's, and on a busy machine that takes longer than any fixed wait (a
    // render then came out shifted by the whole lookahead). The processor, asked directly once it
    // is active, answers at once.
    if (const int asked = askedVst3Latency (instance); asked >= 0)
        return asked;
    // Without a processor to ask, the loop runs for 10 ms so that queued latency messages can be
    // delivered before the host's own figure is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return instance.getLatencySamples();
}

int prepareForRender (juce::AudioPluginInstance& instance, double sampleRate, int blockSize)
{
    // Set before prepareToPlay, so that the plug-in already knows it runs offline when it
    // prepares. The caller must call releaseResources when its renders are done, as renderBuffer
    // does.
    instance.setNonRealtime (true);
    instance.prepareToPlay (sampleRate, std::max (1, blockSize));
    return std::max (0, settledLatency (instance));
}

Rendered renderBuffer (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input, double sampleRate,
                       int blockSize, int tailSamples)
{
    const int latency = prepareForRender (instance, sampleRate, blockSize);
    auto result = renderPrepared (instance, input, sampleRate, blockSize, tailSamples, latency);
    instance.releaseResources();
    return result;
}

// Expects an instance prepared with the same sampleRate and at least this blockSize, and the
// latency prepareForRender returned. It neither resets nor releases the instance, so anything
// still sounding from an earlier render carries over into this one. A negative tailSamples asks
// for an automatic tail.
Rendered renderPrepared (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input, double sampleRate,
                         int blockSize, int tailSamples, int latency)
{
    Rendered result;
    blockSize = std::max (1, blockSize);
    result.latency = latency;

    const int numBuses = std::max (1, instance.getBusCount (false));
    std::vector<int> busFirstChannel;
    for (int bus = 0; bus < numBuses; ++bus)
    {
        // All buses share one process buffer; this is where each bus's left channel sits in it,
        // with the right one taken from the next channel.
        busFirstChannel.push_back (instance.getChannelIndexInProcessBlockBuffer (false, bus, 0));
        result.busNames.add (instance.getBus (false, bus) != nullptr ? instance.getBus (false, bus)->getName() : "Output");
    }

    const int inputLength = input.getNumSamples();
    // A plug-in may report an endless tail, so the automatic length is limited to 30 seconds; the
    // loop usually has a chance to stop sooner, once 0.1 s of silence (4800 samples at 48000 Hz)
    // has passed.
    const int maxTail = tailSamples >= 0 ? tailSamples
                                         : (int) std::ceil (std::min (30.0, std::max (0.0, instance.getTailLengthSeconds())) * sampleRate);
    const int silenceNeeded = (int) std::ceil (0.1 * sampleRate);
    const float silenceLevel = 1.0e-5f; // -100 dBFS
    // The latency is rendered on top because that many samples are dropped from the front. With
    // 48000 input samples, a latency of 512 and no tail, 48512 are rendered and samples 512 to
    // 48511 are kept.
    const int total = inputLength + result.latency + maxTail;

    // At least two channels, since the input copy and the level test use channels 0 and 1 whatever
    // the plug-in's layout.
    const int channels = std::max ({ 2, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels() });
    juce::AudioBuffer<float> block (channels, blockSize);
    std::vector<std::vector<float>> out ((size_t) numBuses * 2);
    juce::MidiBuffer midi;
    int rendered = 0;
    int lastLoud = -1; // the last output position (in input time) of the tail above silenceLevel
    int quietRun = 0;
    while (rendered < total)
    {
        const int n = std::min (blockSize, total - rendered);
        // A view on block's memory, n samples long, so the last, shorter block needs no allocation
        // and the plug-in is not handed more samples than are still wanted.
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, n);
        // The plug-in writes its output over its input, so the last block's output is still here.
        // Clearing it also supplies the silence after the input ends, including the rest of a
        // block that the input fills only in part.
        view.clear();
        for (int ch = 0; ch < 2 && rendered < inputLength && input.getNumChannels() > 0; ++ch)
        {
            const int available = std::min (n, inputLength - rendered);
            // A mono input feeds both channels, because the source channel is limited to the last
            // one present; channels beyond the second are not used.
            view.copyFrom (ch, 0, input, std::min (ch, input.getNumChannels() - 1), rendered, available);
        }
        // Events the plug-in left in the buffer would otherwise be fed back to it with the next
        // block.
        midi.clear();
        instance.processBlock (view, midi);

        for (int bus = 0; bus < numBuses; ++bus)
            for (int ch = 0; ch < 2; ++ch)
            {
                // The limit keeps the right channel inside the buffer: a bus that starts at the
                // last channel gives that channel on both sides.
                const int source = std::min (busFirstChannel[(size_t) bus] + ch, channels - 1);
                auto& target = out[(size_t) (bus * 2 + ch)];
                target.insert (target.end(), view.getReadPointer (source), view.getReadPointer (source) + n);
            }

        // The automatic tail ends once the main output has been quiet for a while after the input.
        if (tailSamples < 0)
        {
            for (int i = 0; i < n; ++i)
            {
                // Output arrives late by the latency, so this is negative during the lead-in.
                // Quiet passages before the input's end are passed over and cannot end the render.
                const int position = rendered + i - result.latency; // in input time
                const float level = std::max (std::abs (view.getSample (0, i)), std::abs (view.getSample (1, i)));
                if (position < inputLength)
                    continue;
                if (level > silenceLevel)
                {
                    lastLoud = position;
                    quietRun = 0;
                }
                else
                {
                    ++quietRun;
                }
            }
        }
        rendered += n;
        // Checked once per block, so up to a block less one sample may be rendered beyond the
        // needed silence. A loud sample later in the same block has already set quietRun back to
        // zero.
        if (tailSamples < 0 && quietRun >= silenceNeeded)
            break;
    }

    const int available = std::max (0, rendered - result.latency);
    // An automatic tail ends just after the last loud sample, so the silence that ended the loop
    // is trimmed: with 48000 input samples and the last loud one at 50000, length is 50001 and the
    // tail 2001. If nothing was loud, lastLoud is still -1 and the length is the input's. The main
    // output decides this for all buses.
    const int length = tailSamples >= 0 ? std::min (available, inputLength + tailSamples)
                                        : std::min (available, std::max (inputLength, lastLoud + 1));
    result.tail = length - inputLength;
    for (int bus = 0; bus < numBuses; ++bus)
    {
        juce::AudioBuffer<float> buffer (2, std::max (0, length));
        // Copying starts at the latency, so sample 0 of each bus lines up with sample 0 of the
        // input. With a length of zero there is nothing to copy and the bus is still returned, as
        // an empty buffer.
        for (int ch = 0; ch < 2; ++ch)
            if (length > 0)
                buffer.copyFrom (ch, 0, out[(size_t) (bus * 2 + ch)].data() + result.latency, length);
        result.buses.push_back (std::move (buffer));
    }
    return result;
}
} // namespace vortane::render
