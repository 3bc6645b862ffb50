// Message-thread cost of the preset browser over a large library: 1,000 presets in 50 folders (10
// groups of 5 nested folders), each file with metadata and tags. Opening reads the folder tree and
// the current preset's folder; filtering reads the metadata of every preset of the selected folder
// (a plain folder of 20, or Favorites holding all 1,000).

#include "processor/PluginProcessor.h"
#include "ui/presets/PresetBrowser.h"
#include "ui/presets/PresetMetadataCache.h"
#include "ui/presets/PresetTagList.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{
// Builds the preset files in its constructor and removes them in its destructor. It owns the
// processor whose stateManager the benchmarks hand to their browsers.
struct Library
{
    Library()
    {
        processor = std::make_unique<PluginProcessor> (BuildVariant::Effect);
        auto& state = *processor->stateManager;
        // Starts from an empty folder, so that what an earlier run left cannot add to the 1,000
        // presets.
        state.presets_folder.deleteRecursively();
        const auto& tags = PresetTagList();
        for (int folder = 0; folder < 50; ++folder)
        {
            // Every fifth folder is the group itself and the next four lie inside it: 5 gives
            // "Group1", 7 gives "Group1/Sub2".
            const auto id = "Group" + juce::String (folder / 5) + (folder % 5 == 0 ? juce::String() : "/Sub" + juce::String (folder % 5));
            const auto directory = state.presets_folder.getChildFile (id);
            directory.createDirectory();
            for (int preset = 0; preset < 20; ++preset)
            {
                // Runs from 0 to 999 over all folders, so preset names stay unique among the
                // favourites too.
                const auto n = folder * 20 + preset;
                juce::XmlElement xml ("STATE");
                xml.setAttribute ("stateVersion", 1);
                auto* parameters = xml.createNewChildElement ("PARAMETERS");
                for (int p = 0; p < 137; ++p)
                {
                    auto* param = parameters->createNewChildElement ("PARAM");
                    param->setAttribute ("id", "P" + juce::String (p));
                    param->setAttribute ("value", 0.5);
                }
                auto* metadata = xml.createNewChildElement ("METADATA");
                metadata->setAttribute ("creator", "Bench");
                metadata->setAttribute ("description", "A preset of the benchmark library");
                // Spreads two tags over the presets by index: n = 40 takes tags 2 and 14 (280 %
                // 38). Where n is a multiple of 19 both indices agree, so that preset names one
                // tag twice.
                metadata->setAttribute ("tags", tags[n % 38] + "," + tags[(n * 7) % 38]);
                const auto name = "Preset " + juce::String (n);
                // The file has to be on disk before load_preset below asks for it by folder id and
                // name.
                directory.getChildFile (name + ".vortane").replaceWithText (xml.toString());
                state.set_favorite (id, name, true);
                // 995 is folder 49, preset 15, which puts it in "Group9/Sub4".
                if (n == 995)
                    state.load_preset (id, name); // the current preset lies deep in the last group
            }
        }
    }

    ~Library()
    {
        // Runs before the members are destroyed, so the state manager can still be reached here.
        processor->stateManager->presets_folder.deleteRecursively();
    }

    std::unique_ptr<PluginProcessor> processor;
};

// Built on the first call and shared by all benchmarks of this file until the process exits. Each
// calls it ahead of its timing loop, which keeps writing the files out of the results.
Library& library()
{
    static Library instance;
    return instance;
}

void BM_PresetBrowserOpen (benchmark::State& state)
{
    auto& lib = library();
    for (auto _ : state)
    {
        // Without this, only the first iteration could meet an empty cache. The clearing is timed
        // here, as are the browser's construction and destruction.
        PresetMetadataCache::clear();
        PresetBrowser browser (lib.processor->stateManager.get());
        browser.setSize (541, 293);
        benchmark::DoNotOptimize (browser.getShownPresets().size());
    }
}
BENCHMARK (BM_PresetBrowserOpen)->Unit (benchmark::kMillisecond);

void BM_PresetBrowserTagFilterFolder (benchmark::State& state)
{
    auto& lib = library();
    PresetBrowser browser (lib.processor->stateManager.get());
    browser.setSize (541, 293);
    int flip = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        PresetMetadataCache::clear();
        state.ResumeTiming();
        // Alternating two tag sets makes every call a real change of the filter.
        browser.setSelectedTags (flip++ % 2 == 0 ? juce::StringArray { "Warm", "Bass" } : juce::StringArray { "Dark" });
        benchmark::DoNotOptimize (browser.getShownPresets().size());
    }
}
BENCHMARK (BM_PresetBrowserTagFilterFolder)->Unit (benchmark::kMillisecond);

void BM_PresetBrowserTagFilterAllFavourites (benchmark::State& state)
{
    auto& lib = library();
    PresetBrowser browser (lib.processor->stateManager.get());
    browser.setSize (541, 293);
    // loadPresetList is given a position among the visible folders, so the Favorites id is looked
    // up first.
    const auto favourites = browser.getVisibleFolderIds().indexOf (PresetBrowser::favoritesId);
    browser.loadPresetList (favourites);
    const bool cold = state.range (0) != 0;
    int flip = 0;
    for (auto _ : state)
    {
        if (cold)
        {
            state.PauseTiming();
            PresetMetadataCache::clear();
            state.ResumeTiming();
        }
        browser.setSelectedTags (flip++ % 2 == 0 ? juce::StringArray { "Warm", "Bass" } : juce::StringArray { "Dark" });
        benchmark::DoNotOptimize (browser.getShownPresets().size());
    }
    // Counts the matches of the last filter set: an odd number of iterations ends on Warm and
    // Bass, an even one on Dark.
    state.counters["shown"] = (double) browser.getShownPresets().size();
}
// Arg 1: every file read anew (the first filter of a session); 0: files unchanged since the last read.
BENCHMARK (BM_PresetBrowserTagFilterAllFavourites)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);
} // namespace
