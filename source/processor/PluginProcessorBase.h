#pragma once

#include "EditorActivity.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Which product a processor belongs to. Both products share every line of processor code; only
// the buses, the layout rule, the name and the VST3 extension answer differ.
enum class BuildVariant
{
    Effect,
    MultiOut
};

// Holds everything that differs between the builds. JUCE 7 finds VST3 extensions by dynamic_cast
// on the processor, so the base derives from them directly; only the multi-output build answers
// differently (its "Sidechain" input is an auxiliary bus, not a main input).
class PluginProcessorBase : public juce::AudioProcessor,
                            public juce::VST3ClientExtensions
{
public:
    explicit PluginProcessorBase (BuildVariant variant);

    BuildVariant getBuildVariant() const noexcept { return buildVariant; }
    bool isMultiOut() const noexcept { return buildVariant == BuildVariant::MultiOut; }

    const juce::String getName() const override;
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 10.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    void changeProgramName (int, const juce::String&) override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    bool getPluginHasMainInput() const override { return ! isMultiOut(); }
    // Answers EditorActivity::interfaceId with the editor activity; nothing else.
    int32_t queryIAudioProcessor (const Steinberg::TUID iid, void** obj) override;

    // What the editors of this processor have done (see EditorActivity).
    EditorActivity editorActivity;

    static bool isLayoutSupported (BuildVariant variant, const BusesLayout& layouts);

private:
    static BusesProperties busesFor (BuildVariant variant);
    const BuildVariant buildVariant;
};
