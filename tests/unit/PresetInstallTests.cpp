// Installing the factory library: its own earlier folders are replaced, nothing else is touched.
#include "presets/PresetInstall.h"

#include <gtest/gtest.h>

namespace
{
class PresetInstall : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = juce::File::createTempFile ("install");
        ASSERT_TRUE (root.createDirectory().wasOk());
        presets = root.getChildFile ("Presets");
    }
    void TearDown() override { root.deleteRecursively(); }

    // A generated library of the given "<folder>/<name>" presets.
    juce::File library (const juce::String& label, const juce::StringArray& presetPaths)
    {
        const auto libraryRoot = root.getChildFile (label);
        for (const auto& path : presetPaths)
        {
            const auto file = libraryRoot.getChildFile ("Factory").getChildFile (path + ".vortane");
            file.getParentDirectory().createDirectory();
            file.replaceWithText (label);
        }
        return libraryRoot;
    }

    juce::StringArray install (const juce::File& libraryRoot)
    {
        juce::StringArray folders;
        const auto result = vortane::presets::installFactoryLibrary (libraryRoot, presets, folders);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        return folders;
    }

    juce::File at (const juce::String& path) const { return presets.getChildFile (path); }

    juce::File root, presets;
};
} // namespace

// Oracle: after the second install the Factory folders hold exactly the second library (a folder
// and a preset it dropped are gone), while a User preset, an unrelated folder, a file the user put
// into Factory and the user's own preset in a folder the library used and then dropped survive.
TEST_F (PresetInstall, ReplacesItsOwnFoldersAndLeavesEverythingElse)
{
    at ("User/Mine.vortane").create();
    at ("User/Mine.vortane").replaceWithText ("user");
    at ("Downloaded Pack/Kit.vortane").create();
    at ("Factory/Keys/Own.vortane").create(); // the user's folder, before any install

    EXPECT_EQ (install (library ("v1", { "Drums/Old Kick", "Drums/Room", "Bass/Sub/Deep", "Keys/Bell" })),
               juce::StringArray ({ "Bass", "Drums", "Keys" }));
    EXPECT_TRUE (at ("Factory/Drums/Old Kick.vortane").existsAsFile());
    at ("Factory/Notes.txt").replaceWithText ("mine");

    EXPECT_EQ (install (library ("v2", { "Drums/Room", "Vocals/Air" })), juce::StringArray ({ "Drums", "Vocals" }));
    EXPECT_EQ (at ("Factory/Drums/Room.vortane").loadFileAsString(), "v2");
    EXPECT_FALSE (at ("Factory/Drums/Old Kick.vortane").exists()) << "a preset the library dropped";
    EXPECT_FALSE (at ("Factory/Bass").exists()) << "a folder the library dropped";
    EXPECT_FALSE (at ("Factory/Keys/Bell.vortane").exists());
    EXPECT_TRUE (at ("Factory/Keys/Own.vortane").existsAsFile()) << "the user's own preset in a folder the library used";
    EXPECT_TRUE (at ("Factory/Vocals/Air.vortane").existsAsFile());

    EXPECT_EQ (at ("User/Mine.vortane").loadFileAsString(), "user");
    EXPECT_TRUE (at ("Downloaded Pack/Kit.vortane").existsAsFile());
    EXPECT_EQ (at ("Factory/Notes.txt").loadFileAsString(), "mine");
}

// The manifest is read from the user's disk: a line naming anything but one folder below Factory
// is ignored, never deleted.
TEST_F (PresetInstall, ManifestLinesOutsideFactoryAreIgnored)
{
    at ("User/Mine.vortane").create();
    at ("Factory").createDirectory();
    at ("Factory/.installed-presets").replaceWithText ("../User/Mine.vortane\n../../Presets/User/Mine.vortane\n"
                                                       "/tmp/x.vortane\nDrums/../../User/Mine.vortane\n");
    install (library ("v1", { "Drums/Room" }));
    EXPECT_TRUE (at ("User/Mine.vortane").existsAsFile());
    EXPECT_TRUE (at ("Factory/Drums/Room.vortane").existsAsFile());
}

TEST_F (PresetInstall, NoLibraryIsAnError)
{
    juce::StringArray folders;
    const auto result = vortane::presets::installFactoryLibrary (root.getChildFile ("none"), presets, folders);
    EXPECT_EQ (result.getErrorMessage(), "no factory library at " + root.getChildFile ("none/Factory").getFullPathName());
    EXPECT_FALSE (presets.exists());
}

// Oracle: the list of what an install wrote holds exactly the folders it created (each before what
// it holds, none that was there already) and every file it wrote, the manifest included; a second
// install lists only the folders it adds.
TEST_F (PresetInstall, ListsTheFoldersItCreatedAndTheFilesItWrote)
{
    ASSERT_TRUE (root.getChildFile ("Presets").createDirectory().wasOk()); // there before: not listed
    juce::StringArray folders;
    juce::Array<juce::File> written;
    ASSERT_TRUE (vortane::presets::installFactoryLibrary (library ("v1", { "Drums/Room", "Bass/Sub/Deep" }), presets, folders, &written).wasOk());
    const juce::Array<juce::File> expected { at ("Factory"), at ("Factory/Bass"), at ("Factory/Bass/Sub"),
                                             at ("Factory/Bass/Sub/Deep.vortane"), at ("Factory/Drums"),
                                             at ("Factory/Drums/Room.vortane"), at ("Factory/.installed-presets") };
    EXPECT_EQ (written, expected);

    written.clear();
    ASSERT_TRUE (vortane::presets::installFactoryLibrary (library ("v2", { "Drums/Room", "Keys/Bell" }), presets, folders, &written).wasOk());
    EXPECT_EQ (written, (juce::Array<juce::File> { at ("Factory/Drums/Room.vortane"), at ("Factory/Keys"),
                                                   at ("Factory/Keys/Bell.vortane"), at ("Factory/.installed-presets") }));
}
