// The factory library as a user meets it: generated from the committed tables into the preset
// folder, then browsed. Every folder lists exactly its presets, every tag of the filter finds
// exactly the presets that carry it, stepping walks the whole library, and the metadata is what
// the save dialog would have written.
#include "PresetUiTestSupport.h"
#include "presets/PresetGenerator.h"
#include "ui/presets/PresetBrowser.h"
#include "ui/presets/PresetMetadataCache.h"
#include "ui/presets/PresetTagList.h"

#include <map>
#include <set>

namespace
{
juce::File committedTables()
{
    return juce::File (VORTANE_FIXTURES_DIR).getParentDirectory().getParentDirectory().getChildFile ("presets/factory");
}

class FactoryLibrary : public PresetUiTest
{
protected:
    void SetUp() override
    {
        PresetUiTest::SetUp();
        PresetMetadataCache::clear();
        tables = vortane::presets::readTables (committedTables());
        ASSERT_TRUE (tables.ok()) << tables.errors.joinIntoString ("\n");
        const auto written = vortane::presets::writeFactoryLibrary (tables.presets, sm->presets_folder);
        ASSERT_TRUE (written.wasOk()) << written.getErrorMessage();
        for (const auto& preset : tables.presets)
            byFolder["Factory/" + preset.folder].push_back (&preset);
    }

    // The names a folder should list, in the library's order (by name, ignoring case).
    juce::StringArray namesIn (const juce::String& folder, const juce::String& tag = {}) const
    {
        juce::StringArray names;
        for (const auto* preset : byFolder.at (folder))
            if (tag.isEmpty() || preset->tags.contains (tag))
                names.add (preset->name);
        std::sort (names.begin(), names.end(), [] (const juce::String& a, const juce::String& b) { return a.compareIgnoreCase (b) < 0; });
        return names;
    }

    vortane::presets::TableResult tables;
    std::map<juce::String, std::vector<const vortane::presets::FactoryPreset*>> byFolder;
};
} // namespace

// Oracle: the tables. At least 60 presets in at least eight folders; names unique within a folder
// (ignoring case, as file names on other systems would clash); two to five tags, all from the save
// dialog's list; the creator VORTANE and the table's description as the browser reads them.
TEST_F (FactoryLibrary, HoldsSixtyPresetsWithUniqueNamesAndTagsFromTheList)
{
    EXPECT_GE (tables.presets.size(), 60u);
    EXPECT_GE (byFolder.size(), 8u);
    for (const auto& [folder, presets] : byFolder)
    {
        std::set<juce::String> names;
        for (const auto* preset : presets)
        {
            SCOPED_TRACE (preset->relativePath().toStdString());
            EXPECT_TRUE (names.insert (preset->name.toLowerCase()).second) << "twice in " << folder;
            EXPECT_GE (preset->tags.size(), 2);
            EXPECT_LE (preset->tags.size(), 5);
            for (const auto& tag : preset->tags)
                EXPECT_TRUE (PresetTagList().contains (tag)) << tag;
            const auto metadata = sm->read_preset_metadata (folder, preset->name);
            EXPECT_EQ (metadata.creator, "VORTANE");
            EXPECT_EQ (metadata.description, preset->description);
            EXPECT_EQ (metadata.tags, preset->tags);
            EXPECT_FALSE (preset->description.isEmpty());
        }
    }
}

// Oracle: each factory folder, chosen in the browser, shows exactly its presets; with any single tag
// selected it shows exactly those of them that carry the tag; every preset is found by each of its tags.
TEST_F (FactoryLibrary, BrowserListsEveryPresetAndTheTagFilterFindsThem)
{
    PresetBrowser browser (sm);
    browser.setSize (541, 293);
    int found = 0;
    for (const auto& [folder, presets] : byFolder)
    {
        SCOPED_TRACE (folder.toStdString());
        const int row = browser.getVisibleFolderIds().indexOf (folder);
        ASSERT_GE (row, 0) << browser.getVisibleFolderIds().joinIntoString (", ");
        browser.setSelectedTags ({});
        browser.loadPresetList (row);
        ASSERT_EQ (browser.getSelectedFolderId(), folder);
        EXPECT_EQ (browser.getShownPresetNames(), namesIn (folder));

        for (const auto& tag : PresetTagList())
        {
            browser.setSelectedTags ({ tag });
            const auto expected = namesIn (folder, tag);
            EXPECT_EQ (browser.getShownPresetNames(), expected) << tag;
            found += expected.size();
        }
    }
    int tagged = 0;
    for (const auto& preset : tables.presets)
        tagged += preset.tags.size();
    EXPECT_EQ (found, tagged) << "each preset once per tag it carries";
}

// Oracle: the navigable folders begin with the factory folders, and next-preset from the first
// factory preset visits every factory preset once before it comes back.
TEST_F (FactoryLibrary, NextPresetWalksTheWholeLibrary)
{
    const auto folders = sm->get_navigable_preset_folders();
    ASSERT_GE (folders.size(), (int) byFolder.size());
    for (int i = 0; i < (int) byFolder.size(); ++i)
        EXPECT_TRUE (folders[i].startsWith ("Factory/")) << folders[i];

    const auto first = folders[0];
    sm->load_preset (first, sm->get_presets_in_folder (first)[0]);
    std::set<juce::String> visited { sm->get_preset_folder() + "/" + sm->get_preset_name (false) };
    for (size_t step = 1; step < tables.presets.size(); ++step)
    {
        ASSERT_TRUE (sm->load_next_preset());
        visited.insert (sm->get_preset_folder() + "/" + sm->get_preset_name (false));
    }
    EXPECT_EQ (visited.size(), tables.presets.size());
    ASSERT_TRUE (sm->load_next_preset());
    EXPECT_EQ (sm->get_preset_folder(), first) << "wrapped to the start";
}
