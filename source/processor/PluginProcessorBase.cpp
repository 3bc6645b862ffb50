/*
 * Turns the build variant into the buses a processor starts with and the rule for layouts the host
 * requests later, and answers the VST3 extension query. The host's layout check passes the stored
 * variant to a static function, so the same rule can be asked without an instance. The variant is
 * const, so the rule cannot change during a processor's life.
 */
#include "PluginProcessorBase.h"

#include <cstring>

// busesFor has to be static: it runs for the base class before buildVariant is initialised, so it
// gets the constructor's argument.
PluginProcessorBase::PluginProcessorBase (BuildVariant variant)
    : juce::AudioProcessor (busesFor (variant)), buildVariant (variant)
{
}

juce::AudioProcessor::BusesProperties PluginProcessorBase::busesFor (BuildVariant variant)
{
    const auto stereo = juce::AudioChannelSet::stereo();
    if (variant == BuildVariant::MultiOut)
        return BusesProperties()
            .withInput ("Sidechain", stereo, true)
            .withOutput ("Output", stereo, true)
            .withOutput ("Lane 1 Pre-FX", stereo, false)
            .withOutput ("Lane 2 Pre-FX", stereo, false)
            .withOutput ("Lane 3 Pre-FX", stereo, false)
            .withOutput ("FX Bus", stereo, false);

    return BusesProperties().withInput ("Input", stereo, true).withOutput ("Output", stereo, true);
}

const juce::String PluginProcessorBase::getName() const
{
    return isMultiOut() ? "VORTANE Instrument - MultiOut" : "VORTANE";
}

bool PluginProcessorBase::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return isLayoutSupported (buildVariant, layouts);
}

bool PluginProcessorBase::isLayoutSupported (BuildVariant variant, const BusesLayout& layouts)
{
    if (layouts.outputBuses.isEmpty())
        return false;

    const auto main = layouts.getMainOutputChannelSet();
    if (main != juce::AudioChannelSet::mono() && main != juce::AudioChannelSet::stereo())
        return false;

    const auto input = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                    : layouts.getMainInputChannelSet();

    // A missing or disabled input fails here too, since main is mono or stereo by now; mono in
    // with stereo out is also refused.
    if (variant == BuildVariant::Effect)
        return input == main;

    if (! input.isDisabled() && input != main)
        return false;

    // Bus 0 is the main output checked above. With a stereo main, an extra bus may be stereo or
    // off, but not mono.
    for (int bus = 1; bus < layouts.outputBuses.size(); ++bus)
    {
        const auto& set = layouts.outputBuses.getReference (bus);
        if (! set.isDisabled() && set != main)
            return false;
    }
    return true;
}

int32_t PluginProcessorBase::queryIAudioProcessor (const Steinberg::TUID iid, void** obj)
{
    // VST3's own codes: kResultOk, and kNoInterface as JUCE's default answer gives it.
    constexpr int32_t resultOk = 0, noInterface = -1;
    if (std::memcmp (iid, EditorActivity::interfaceId, sizeof (EditorActivity::interfaceId)) == 0)
    {
        *obj = &editorActivity;
        return resultOk;
    }
    *obj = nullptr;
    return noInterface;
}
