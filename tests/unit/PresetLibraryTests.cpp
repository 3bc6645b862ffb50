#include "PresetTestSupport.h"

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
const juce::String minimalPreset = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<STATE stateVersion=\"1\"/>\r\n";

using Step = std::pair<juce::String, juce::String>; // folder, name
} // namespace

class PresetLibraryTest : public PresetTest
{
protected:
    void addPreset (const juce::String& folder, const juce::String& fileName)
    {
        const auto directory = folder == "User" ? sm->user_presets_folder : sm->presets_folder.getChildFile (folder);
        ASSERT_TRUE (writeText (directory.getChildFile (fileName), minimalPreset));
    }

    // The tree of the library example: Alpha holds no presets itself.
    void buildExampleTree()
    {
        addPreset ("Factory", "F1.vortane");
        addPreset ("Factory", "f2.vortane");
        addPreset ("Factory/Bass", "B1.vortane");
        sm->presets_folder.getChildFile ("Alpha").getChildFile ("readme.txt").create();
        addPreset ("Alpha/Sub", "S1.vortane");
        addPreset ("User", "U1.vortane");
        addPreset ("User", "u2.vortane");
        addPreset ("User/Old", "O1.vortane");
        addPreset ("Zeta", "Z1.vortane");
    }

    Step current() { return { sm->get_preset_folder(), sm->get_preset_name (false) }; }
};

TEST_F (PresetLibraryTest, FolderListsItsPresetFilesByNameIgnoringCase)
{
    for (const char* file : { "Zeta.vortane", "alpha.vortane", "Alpha2.vortane", "notes.txt" })
        writeText (sm->user_presets_folder.getChildFile (file), minimalPreset);
    sm->user_presets_folder.getChildFile ("Folder.vortane").createDirectory();
    writeText (sm->user_presets_folder.getChildFile ("Deeper").getChildFile ("Deep.vortane"), minimalPreset);

    const juce::StringArray expected { "alpha", "Alpha2", "Zeta" };
    EXPECT_EQ (sm->get_presets_in_folder ("User"), expected);
    EXPECT_EQ (sm->get_presets_in_folder (""), expected);
    EXPECT_EQ (sm->get_presets_in_folder ("User/Deeper"), juce::StringArray { "Deep" });
    EXPECT_TRUE (sm->get_presets_in_folder ("NoSuchFolder").isEmpty());
}

TEST_F (PresetLibraryTest, NavigableFoldersComeFactoryFirstUserLast)
{
    buildExampleTree();
    EXPECT_EQ (sm->get_navigable_preset_folders(),
               (juce::StringArray { "Factory", "Factory/Bass", "Alpha/Sub", "User/Old", "Zeta", "User" }));

    sm->presets_folder.deleteRecursively();
    EXPECT_TRUE (sm->get_navigable_preset_folders().isEmpty());
}

TEST_F (PresetLibraryTest, NextAndPreviousWalkEveryPresetAcrossFoldersAndWrap)
{
    buildExampleTree();
    const std::vector<Step> order {
        { "Factory", "F1" }, { "Factory", "f2" }, { "Factory/Bass", "B1" }, { "Alpha/Sub", "S1" },
        { "User/Old", "O1" }, { "Zeta", "Z1" },       { "User", "U1" },         { "User", "u2" },
    };

    sm->load_preset ("Factory", "F1");
    ASSERT_EQ (current(), order[0]);
    for (size_t step = 1; step <= order.size(); ++step)
    {
        ASSERT_TRUE (sm->load_next_preset());
        EXPECT_EQ (current(), order[step % order.size()]) << "after " << step << " steps forward";
    }
    for (size_t step = 1; step <= order.size(); ++step)
    {
        ASSERT_TRUE (sm->load_previous_preset());
        EXPECT_EQ (current(), order[(order.size() - step) % order.size()]) << "after " << step << " steps back";
    }
}

TEST_F (PresetLibraryTest, SteppingFromNamesAndFoldersOutsideTheLists)
{
    addPreset ("User", "Lead.vortane");
    addPreset ("User", "Pad.vortane");

    // A single navigable folder wraps onto itself.
    sm->load_preset ("User", "Pad");
    ASSERT_TRUE (sm->load_next_preset());
    EXPECT_EQ (current(), Step ("User", "Lead"));
    ASSERT_TRUE (sm->load_previous_preset());
    EXPECT_EQ (current(), Step ("User", "Pad"));

    // Names match ignoring case.
    sm->set_preset_name ("LEAD");
    ASSERT_TRUE (sm->load_next_preset());
    EXPECT_EQ (current(), Step ("User", "Pad"));

    // A name not in the list: next takes the first, previous the last.
    sm->set_preset_name ("RANDOM");
    ASSERT_TRUE (sm->load_next_preset());
    EXPECT_EQ (current(), Step ("User", "Lead"));
    sm->set_preset_name ("RANDOM");
    ASSERT_TRUE (sm->load_previous_preset());
    EXPECT_EQ (current(), Step ("User", "Pad"));
}

TEST_F (PresetLibraryTest, InitialPresetStepsWithinFactoryWhenItHoldsPresetsDirectly)
{
    addPreset ("Factory/Bass", "B1.vortane");
    addPreset ("Factory", "Kick.vortane");
    addPreset ("Factory", "Snare.vortane");
    ASSERT_EQ (current(), Step ("Factory", "INIT"));
    EXPECT_TRUE (sm->load_next_preset());
    EXPECT_EQ (current(), Step ("Factory", "Kick"));
}

// Stepping from a folder that lists no presets: a new instance's Factory, which holds only the
// library's sub-folders, or a folder removed since its preset was loaded. Next enters the library at
// the first preset of the first navigable folder, previous at the last preset of the last one; from
// there the steps go on (and wrap) as from any preset.
namespace
{
struct EntryCase
{
    const char* name;
    // Below the presets folder; a path ending in "/" is a folder without presets.
    std::vector<const char*> files;
    // A preset loaded before the steps and then removed with its folder; null: a new instance.
    const char* removedStart;
    struct Expected
    {
        int direction; // +1 next, -1 previous, 0 INIT (where a new instance starts)
        const char* folder;
        const char* preset;
    };
    std::vector<Expected> steps;
};

void PrintTo (const EntryCase& c, std::ostream* os) { *os << c.name; }

class PresetLibraryEntry : public PresetLibraryTest, public ::testing::WithParamInterface<EntryCase>
{
};
} // namespace

TEST_P (PresetLibraryEntry, StepsFromAFolderWithoutPresetsEnterTheLibraryAtItsEnds)
{
    const auto& c = GetParam();
    for (const juce::String path : c.files)
    {
        if (path.endsWithChar ('/'))
            ASSERT_TRUE (sm->presets_folder.getChildFile (path.dropLastCharacters (1)).createDirectory());
        else
            addPreset (path.upToLastOccurrenceOf ("/", false, false), path.fromLastOccurrenceOf ("/", false, false));
    }
    if (c.removedStart != nullptr)
    {
        const juce::String start (c.removedStart);
        const auto folder = start.upToLastOccurrenceOf ("/", false, false);
        addPreset (folder, start.fromLastOccurrenceOf ("/", false, false) + ".vortane");
        sm->load_preset (folder, start.fromLastOccurrenceOf ("/", false, false));
        ASSERT_EQ (current().first, folder);
        ASSERT_TRUE (sm->presets_folder.getChildFile (folder).deleteRecursively());
    }
    else
    {
        ASSERT_EQ (current(), Step ("Factory", "INIT")) << "a new instance";
    }

    int number = 0;
    for (const auto& step : c.steps)
    {
        SCOPED_TRACE ("step " + std::to_string (++number));
        const auto before = current();
        const Step expected { step.folder, step.preset };
        if (step.direction == 0)
            sm->load_init_preset();
        else
            EXPECT_EQ (step.direction > 0 ? sm->load_next_preset() : sm->load_previous_preset(), expected != before)
                << "true exactly when a preset was loaded";
        EXPECT_EQ (current(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Table, PresetLibraryEntry,
    ::testing::Values (
        EntryCase { "new instance next and previous",
                    { "Factory/Bass/B1.vortane", "Factory/Bass/b2.vortane", "Factory/Drums/D1.vortane", "User/U1.vortane" },
                    nullptr,
                    { { +1, "Factory/Bass", "B1" }, { +1, "Factory/Bass", "b2" }, { 0, "Factory", "INIT" },
                      { -1, "User", "U1" }, { -1, "Factory/Drums", "D1" } } },
        EntryCase { "empty first and last folders passed over",
                    { "Factory/Aaa/", "Factory/Aaa/Deeper/", "Factory/Bass/B1.vortane", "Zeta/Z1.vortane",
                      "Zeta/Z2.vortane", "Zzz/" },
                    nullptr,
                    { { +1, "Factory/Bass", "B1" }, { 0, "Factory", "INIT" }, { -1, "Zeta", "Z2" } } },
        EntryCase { "entered at one end wraps to the other",
                    { "Factory/Bass/B1.vortane", "Factory/Drums/D1.vortane" },
                    nullptr,
                    { { -1, "Factory/Drums", "D1" }, { +1, "Factory/Bass", "B1" }, { -1, "Factory/Drums", "D1" } } },
        EntryCase { "current folder removed next",
                    { "Factory/Bass/B1.vortane", "User/U1.vortane" },
                    "Gone/G1",
                    { { +1, "Factory/Bass", "B1" } } },
        EntryCase { "current folder removed previous",
                    { "Factory/Bass/B1.vortane", "User/U1.vortane" },
                    "Gone/G1",
                    { { -1, "User", "U1" } } },
        EntryCase { "no presets anywhere", { "Factory/Aaa/" }, nullptr,
                    { { +1, "Factory", "INIT" }, { -1, "Factory", "INIT" } } }));

TEST_F (PresetLibraryTest, LinkLoopsEndTheWalk)
{
    addPreset ("Loop", "L1.vortane");
    const auto loop = sm->presets_folder.getChildFile ("Loop");
    ASSERT_TRUE (loop.createSymbolicLink (loop.getChildFile ("Again"), true)) << "a link back to its own parent";
    ASSERT_TRUE (sm->presets_folder.createSymbolicLink (loop.getChildFile ("Top"), true)) << "a link to the root";
    addPreset ("User", "U1.vortane");
    ASSERT_TRUE (loop.createSymbolicLink (sm->presets_folder.getChildFile ("Zlink"), true)) << "a link beside it";

    // Returning at all is the point. The link beside the folder is an ordinary folder of the walk;
    // inside it, the link back is met again and not followed.
    EXPECT_EQ (sm->get_navigable_preset_folders(), (juce::StringArray { "Loop", "Zlink", "User" }));

    sm->load_preset ("Loop", "L1");
    EXPECT_TRUE (sm->load_next_preset());
    EXPECT_EQ (current(), Step ("Zlink", "L1"));
}

// The rescan that the watch triggers re-creates a missing User folder; that is what makes it
// visible here. The watched folder is moved aside, so that the User path is empty while the watch
// (which follows the folder itself) still sees the preset created in it.
TEST_F (PresetLibraryTest, CreatingAPresetWhileWatchingTriggersARescan)
{
    const auto user = sm->user_presets_folder;
    const auto aside = sm->presets_folder.getChildFile ("Aside");

    sm->start_watching_user_presets();
    sm->start_watching_user_presets(); // a second start is harmless
    ASSERT_TRUE (user.moveFileTo (aside));
    ASSERT_FALSE (user.exists());

    ASSERT_TRUE (writeText (aside.getChildFile ("New.vortane"), minimalPreset));

    bool recreated = false;
    for (int attempt = 0; attempt < 1000 && ! recreated; ++attempt) // bounded wait, at most 10 s
    {
        recreated = user.isDirectory();
        if (! recreated)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    EXPECT_TRUE (recreated) << "the watch's callback rescanned and created the User folder again";
    EXPECT_TRUE (sm->get_presets_in_folder ("User").isEmpty()) << "re-created empty";

    sm->stop_watching_user_presets();
    sm->stop_watching_user_presets(); // a second stop is harmless

    // Stopped: a restart watches the folder at the User path afresh.
    sm->start_watching_user_presets();
    ASSERT_TRUE (user.moveFileTo (sm->presets_folder.getChildFile ("Aside2")));
    ASSERT_TRUE (writeText (sm->presets_folder.getChildFile ("Aside2").getChildFile ("Another.vortane"), minimalPreset));
    recreated = false;
    for (int attempt = 0; attempt < 1000 && ! recreated; ++attempt)
    {
        recreated = user.isDirectory();
        if (! recreated)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    EXPECT_TRUE (recreated) << "a fresh watch after stop and start";
}
