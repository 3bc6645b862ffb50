// The factory library heard through the built plug-in: every generated preset file is applied to a
// new instance of the effect module (detection and lanes as a new instance has them) and renders
// its folder's reference material. Each render must stay finite, at or below 0 dBFS, within 3 dB
// of its input's loudness (or the exception its table gives with a reason) and do what its intent
// says, measured; and no two presets may sound nearly alike on the same material.
#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterIndices.h"
#include "presets/PresetTable.h"
#include "reference/PresetIntents.h"
#include "render/RenderHost.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace vortane::reference;
namespace render = vortane::render;
using vortane::presets::FactoryPreset;

namespace
{
const vortane::presets::TableResult& tables()
{
    static const auto result = vortane::presets::readTables (juce::File (VORTANE_PRESET_TABLES_DIR));
    return result;
}

juce::File generatedFile (const FactoryPreset& preset)
{
    return juce::File (VORTANE_FACTORY_PRESETS_DIR).getChildFile ("Factory").getChildFile (preset.folder).getChildFile (preset.name + ".vortane");
}

juce::AudioBuffer<float> toBuffer (const Material& m)
{
    juce::AudioBuffer<float> b (2, (int) m.left.size());
    b.copyFrom (0, 0, m.left.data(), b.getNumSamples());
    b.copyFrom (1, 0, m.right.data(), b.getNumSamples());
    return b;
}

// A render through a new instance of the effect module, prepared by `setUp`, as long as the input.
StereoSignal renderThrough (const Material& m, const std::function<void (juce::AudioPluginInstance&)>& setUp)
{
    juce::String error;
    auto instance = render::loadPlugin (testing_support::effectBundle(), sampleRate, 512, error);
    if (instance == nullptr)
    {
        ADD_FAILURE() << error;
        return {};
    }
    setUp (*instance);
    const auto rendered = render::renderBuffer (*instance, toBuffer (m), sampleRate, 512, 0);
    const auto& main = rendered.buses[0];
    StereoSignal s { std::vector<float> ((size_t) main.getNumSamples()), std::vector<float> ((size_t) main.getNumSamples()) };
    std::copy_n (main.getReadPointer (0), main.getNumSamples(), s.left.begin());
    std::copy_n (main.getReadPointer (1), main.getNumSamples(), s.right.begin());
    return s;
}

void muteLane (juce::AudioPluginInstance& instance, int lane)
{
    const int index = ParamIndex::lane (lane, ParamIndex::Lane::MUTE);
    for (auto* p : instance.getParameters())
        if (p->getName (1024) == ParameterDefinitions::PARAM_NAMES[(size_t) index])
            p->setValueNotifyingHost (0.0f); // the lane's switch off: silent
}

// The material of each kind and its renders through the initial preset, made once per process.
struct MaterialRenders
{
    Material material;
    StereoSignal init, initLane1;
};

const MaterialRenders& rendersOf (MaterialKind kind)
{
    static std::map<MaterialKind, MaterialRenders> cache;
    auto found = cache.find (kind);
    if (found == cache.end())
    {
        MaterialRenders r { makeMaterial (kind), {}, {} };
        r.init = renderThrough (r.material, [] (auto&) {});
        r.initLane1 = renderThrough (r.material, [] (auto& instance) {
            muteLane (instance, 1);
            muteLane (instance, 2);
        });
        found = cache.emplace (kind, std::move (r)).first;
    }
    return found->second;
}

StereoSignal renderPreset (const FactoryPreset& preset)
{
    const auto& m = rendersOf (materialForFolder (preset.folder)).material;
    return renderThrough (m, [&] (juce::AudioPluginInstance& instance) {
        // Presets that hold the lanes' output EQ are heard as a user with "Include Output EQ" on hears them.
        const auto applied = render::applyPresetFile (instance, generatedFile (preset), preset.includesOutputEq);
        ASSERT_TRUE (applied.wasOk()) << applied.getErrorMessage();
    });
}

class FactoryPresets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (tables().ok()) << tables().errors.joinIntoString ("\n");
        ASSERT_GE (tables().presets.size(), 60u);
    }
};
} // namespace

// Oracle per preset: every check of checkBasics and of each intent passes; the message names the
// preset and gives what was measured against what was required.
TEST_F (FactoryPresets, EachRendersWithinLevelsAndDoesWhatItsIntentSays)
{
    for (const auto& preset : tables().presets)
    {
        SCOPED_TRACE (preset.relativePath().toStdString());
        ASSERT_TRUE (generatedFile (preset).existsAsFile()) << generatedFile (preset).getFullPathName();
        const auto& base = rendersOf (materialForFolder (preset.folder));
        const PresetRenders renders { { base.material.left, base.material.right }, renderPreset (preset), base.init,
                                      base.initLane1, base.material.onsets };
        ASSERT_EQ (renders.preset.length(), renders.input.length());

        auto outcomes = checkBasics (preset, renders);
        ASSERT_FALSE (preset.intents.empty());
        for (const auto& intent : preset.intents)
            outcomes.push_back (checkIntent (intent, renders));
        for (const auto& outcome : outcomes)
            EXPECT_TRUE (outcome.passed) << preset.relativePath() << ": " << outcome.name << ": " << outcome.message;
    }
}

// Two presets whose renders of the same material differ by less than 2 dB in their short-time band
// levels (AudioMeasures' spectral distance) would be one sound under two names.
TEST_F (FactoryPresets, NoTwoSoundNearlyAlikeOnTheSameMaterial)
{
    constexpr double floorDb = 2.0;
    std::map<MaterialKind, std::vector<std::pair<juce::String, BandLevels>>> byMaterial;
    for (const auto& preset : tables().presets)
        byMaterial[materialForFolder (preset.folder)].push_back ({ preset.relativePath(), bandLevels (renderPreset (preset), sampleRate) });

    for (const auto& [kind, renders] : byMaterial)
        for (size_t a = 0; a < renders.size(); ++a)
            for (size_t b = a + 1; b < renders.size(); ++b)
                EXPECT_GT (spectralDistanceDb (renders[a].second, renders[b].second), floorDb)
                    << renders[a].first << " and " << renders[b].first << " on the " << materialName (kind);
}
