/*
 * Checks saving, loading and listing of presets by driving sm and then comparing the live state
 * with the files on disk. Tests either save through save_preset or write XML by hand into the
 * preset folders, then load it and look at values, name, folder and listing. Checks that nothing
 * changed rely on a snapshot or file list taken after the set-up and before the call under test,
 * so that order has to stay. Failed or refused operations must leave name, folder and existing
 * files as they were.
 */
#include "PresetTestSupport.h"

#include <cmath>
#include <csignal>

#if JUCE_LINUX || JUCE_MAC
 #include <sys/resource.h>
#endif

using namespace ParameterDefinitions;

namespace
{
// Says whether a preset file should hold this parameter. The output EQ is left out by the table
// and joins only when the setting is on, which is recognised by "OUT_EQ" in the ID.
bool isStoredInPreset (int index, bool saveEq)
{
    return PARAM_IS_SAVED_IN_PRESET[(size_t) index] || (saveEq && PARAM_IDS[(size_t) index].contains ("OUT_EQ"));
}

// Builds a record whose fields other than the name are fixed and not empty. The layout test
// compares the file with exactly these values, so change both together.
PresetMetadata metadataNamed (const juce::String& name)
{
    PresetMetadata metadata;
    metadata.name = name;
    metadata.creator = "Ann";
    metadata.description = "Warm pad";
    metadata.tags = juce::StringArray { "Warm", "Dark" };
    return metadata;
}

// A STATE root with no children, enough for a file to be listed and loaded by name when its values
// do not matter.
const juce::String minimalPreset = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<STATE stateVersion=\"1\"/>\r\n";
} // namespace

// ---- save and load ------------------------------------------------------------------------------------

TEST_F (PresetTest, SaveThenLoadRestoresEverySavedParameterExactlyAndNothingElse)
{
    // Values away from the defaults are needed here, as otherwise a load that did nothing could
    // pass after the reset below.
    const auto saved = setAllToNonDefault();
    ASSERT_TRUE (sm->save_preset (metadataNamed ("Round")));

    // Everything goes back to defaults and the name changes, so the saved values and "Round" can
    // return only through the file.
    sm->begin_undo_transaction ("Back to defaults");
    for (int i = 0; i < NUM_PARAMS; ++i)
        sm->set_parameter_value (i, PARAM_DEFAULTS[(size_t) i]);
    sm->set_preset_name ("Other");

    sm->load_preset ("User", "Round");

    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        // Oracle: the plain value in the parameter's unit, bit for bit; parameters that presets do
        // not store keep the default set after saving.
        const auto expected = PARAM_IS_SAVED_IN_PRESET[(size_t) i] ? saved[(size_t) i] : PARAM_DEFAULTS[(size_t) i];
        // Compared exactly and not with a tolerance, so writing the value as text and reading it
        // back must not lose a single bit.
        EXPECT_EQ (sm->get_raw_value (i), expected) << PARAM_IDS[(size_t) i];
    }
    EXPECT_EQ (sm->get_preset_name (false), "Round");
    EXPECT_EQ (sm->get_preset_folder(), "User");
    EXPECT_EQ (sm->get_preset_name (true), "Round") << "a file saved here carries no modified mark";
}

TEST_F (PresetTest, SavedFileLayoutWithAndWithoutOutputEq)
{
    // Both passes save under the same name, so the second also overwrites the first, and one file
    // must remain either way.
    for (const bool saveEq : { false, true })
    {
        SCOPED_TRACE (saveEq ? "saveEqToPreset on" : "saveEqToPreset off");
        sm->set_save_eq_to_preset (saveEq);
        ASSERT_TRUE (sm->save_preset (metadataNamed ("Layout")));

        const auto file = sm->user_presets_folder.getChildFile ("Layout.vortane");
        const auto text = file.loadFileAsString();
        ASSERT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
        // Removing each CRLF drops two characters, so the difference is twice the number of line
        // ends. More than 2 * 137 means more line ends than there are PARAM rows.
        EXPECT_GT (text.length() - text.replace ("\r\n", "").length(), 2 * 137) << "one CRLF per line at least";
        // With the pairs gone, any CR or LF still present was a lone one.
        EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n")) << "no line ends other than CRLF";

        const auto root = juce::parseXML (text);
        ASSERT_NE (root, nullptr);
        EXPECT_TRUE (root->hasTagName ("STATE"));
        EXPECT_EQ (root->getStringAttribute ("stateVersion"), "1");
        // Asserted because the lines below use the children by index without a null check.
        ASSERT_EQ (root->getNumChildElements(), 4);
        EXPECT_TRUE (root->getChildElement (0)->hasTagName ("PARAMETERS"));
        EXPECT_TRUE (root->getChildElement (1)->hasTagName ("PROPERTIES"));
        EXPECT_TRUE (root->getChildElement (2)->hasTagName ("PRESET"));
        EXPECT_TRUE (root->getChildElement (3)->hasTagName ("METADATA"));

        // PARAMETERS: exactly the preset-saved host parameters (137 with the table), in table order.
        juce::StringArray expectedHost, expectedProperties;
        // Sorts the stored parameters into the two places the file has for them: host parameters
        // become PARAM rows, the others attributes of PROPERTIES.
        for (int i = 0; i < NUM_PARAMS; ++i)
            if (isStoredInPreset (i, saveEq))
                (PARAM_IS_HOST_PARAMETER[(size_t) i] ? expectedHost : expectedProperties).add (PARAM_IDS[(size_t) i]);
        // The host count is the same in both passes, so switching the EQ on adds nothing there.
        EXPECT_EQ (expectedHost.size(), 137);
        // The output EQ accounts for 150 - 3 = 147 properties.
        EXPECT_EQ (expectedProperties.size(), saveEq ? 150 : 3);

        juce::StringArray hostIds;
        for (auto* param : root->getChildElement (0)->getChildIterator())
        {
            EXPECT_TRUE (param->hasTagName ("PARAM"));
            hostIds.add (param->getStringAttribute ("id"));
            const auto index = sm->get_parameter_index (param->getStringAttribute ("id"));
            // Stops before an unknown ID could be used as an index.
            ASSERT_GE (index, 0);
            EXPECT_EQ ((float) param->getDoubleAttribute ("value"), sm->get_raw_value (index)) << "plain value";
        }
        // The live host state's child order, whatever JUCE keeps it in.
        juce::StringArray liveOrder;
        // Takes the expected order from the live tree, filtered to the stored IDs, because it need
        // not match the table.
        for (const auto& child : sm->getValueTreeState().copyState())
            if (expectedHost.contains (child.getProperty ("id").toString()))
                liveOrder.add (child.getProperty ("id").toString());
        EXPECT_EQ (hostIds.joinIntoString (","), liveOrder.joinIntoString (","));
        // Both lists are sorted only after the order has been compared. This second comparison
        // shows that no host parameter is missing or extra, even if the live tree lacked one as
        // well.
        hostIds.sort (false);
        expectedHost.sort (false);
        EXPECT_EQ (hostIds.joinIntoString (","), expectedHost.joinIntoString (","));

        const auto* properties = root->getChildElement (1);
        juce::StringArray propertyIds;
        // Attributes keep their order in the file, so this list is compared unsorted with the
        // index order.
        for (int a = 0; a < properties->getNumAttributes(); ++a)
            propertyIds.add (properties->getAttributeName (a));
        EXPECT_EQ (propertyIds.joinIntoString (","), expectedProperties.joinIntoString (",")) << "in index order";
        if (! saveEq)
        {
            EXPECT_EQ (propertyIds, (juce::StringArray { "FX_A_PITCH_HZ_MODE", "FX_B_PITCH_HZ_MODE", "FX_C_PITCH_HZ_MODE" }));
        }

        const auto* preset = root->getChildElement (2);
        EXPECT_EQ (preset->getStringAttribute ("PRESET_NAME"), "Layout");
        EXPECT_EQ (preset->getStringAttribute ("PRESET_FOLDER"), "User");
        EXPECT_EQ (preset->getStringAttribute ("PRESET_MODIFIED"), "0");

        const auto* metadata = root->getChildElement (3);
        ASSERT_EQ (metadata->getNumAttributes(), 3);
        EXPECT_EQ (metadata->getAttributeName (0), "creator");
        EXPECT_EQ (metadata->getAttributeName (1), "description");
        EXPECT_EQ (metadata->getAttributeName (2), "tags");
        EXPECT_EQ (metadata->getStringAttribute ("creator"), "Ann");
        EXPECT_EQ (metadata->getStringAttribute ("description"), "Warm pad");
        EXPECT_EQ (metadata->getStringAttribute ("tags"), "Warm,Dark");

        EXPECT_EQ (sm->user_presets_folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1)
            << "no temporary file stays beside the preset";
    }
}

TEST_F (PresetTest, SaveMakesTheSavedPresetCurrentAndUnmodified)
{
    sm->set_preset_name ("Before");
    sm->set_parameter_value (ParamIndex::slot (0, ParamIndex::Slot::DRYWET), 40.0f);
    // No editor is open here to publish the mark, so the test does it. The assertion after it
    // makes sure that there is a mark for the save to clear.
    sm->publish_preset_modified();
    ASSERT_EQ (sm->get_preset_name (true), "Before*");

    ASSERT_TRUE (sm->save_preset (metadataNamed ("Saved")));

    // Asking for the name with its mark and getting the plain name shows that saving cleared the
    // modified state.
    EXPECT_EQ (sm->get_preset_name (true), "Saved");
    EXPECT_EQ (sm->get_preset_folder(), "User");
    EXPECT_TRUE (sm->user_preset_exists ("Saved"));
    EXPECT_EQ (sm->get_presets_in_folder ("User"), juce::StringArray { "Saved" });
}

// ---- names --------------------------------------------------------------------------------------------

TEST_F (PresetTest, NamesAreCleanedIntoFileNamesInsideTheUserFolder)
{
    // Typed name, file name on disk, and the name shown in the folder list. The typed name may
    // differ from the other two, as "Lead/Bass" is stored and listed as "LeadBass".
    struct Case { const char* name; const char* fileName; const char* listedAs; };
    const Case cases[] = {
        { "Lead/Bass", "LeadBass.vortane", "LeadBass" },
        { "Why?", "Why.vortane", "Why" },
        { "Bass.Deep", "Bass.Deep.vortane", "Bass.Deep" }, // dots stay: the extension is appended
        { "Bass 1.0", "Bass 1.0.vortane", "Bass 1.0" },
        { "a\\b:c*d", "abcd.vortane", "abcd" },
        { "Tab\tbed", "Tabbed.vortane", "Tabbed" }, // control characters go like illegal ones
        { "..x", "..x.vortane", "..x" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto expectedFile = sm->user_presets_folder.getChildFile (c.fileName);
        // Asked before saving, so the path is worked out from the name alone and does not depend
        // on the file being there.
        EXPECT_EQ (sm->get_user_preset_file (c.name), expectedFile);

        ASSERT_TRUE (sm->save_preset (metadataNamed (c.name)));
        EXPECT_TRUE (expectedFile.existsAsFile());
        EXPECT_EQ (sm->get_preset_name (false), c.name) << "the live name keeps what was typed";
        EXPECT_TRUE (sm->get_presets_in_folder ("User").contains (c.listedAs));
        // Removed so that the next case starts from an empty folder and cannot be satisfied by a
        // file left from this one.
        expectedFile.deleteFile();
    }
}

TEST_F (PresetTest, NamesThatNameNoFileInsideTheUserFolderAreRefused)
{
    // Covers the whole home folder and not just the presets, so a file written to a wrong place
    // shows up in the comparison at the end.
    const auto before = filesBelow (homeFolder());

    // "" would write User.vortane and ".." Presets.vortane beside the User folder.
    for (const char* name : { "", ".", "..", "...", "/", "?", "/..", "\t" })
    {
        SCOPED_TRACE (name);
        // An empty File is the answer for a name that gives no usable file. The existence check
        // and the save must refuse the same names.
        EXPECT_EQ (sm->get_user_preset_file (name), juce::File());
        EXPECT_FALSE (sm->user_preset_exists (name));
        EXPECT_FALSE (sm->save_preset (metadataNamed (name)));
        // "INIT" and "Factory" are what a fresh state reports, so a refused save has not touched
        // the name or folder.
        EXPECT_EQ (sm->get_preset_name (false), "INIT");
        EXPECT_EQ (sm->get_preset_folder(), "Factory");
    }

    EXPECT_EQ (filesBelow (homeFolder()), before);
    // This path lies beside the home folder, where the file list above does not look, so it is
    // checked on its own.
    EXPECT_FALSE (homeFolder().withFileExtension (".vortane").exists());
}

// ---- failed saves -------------------------------------------------------------------------------------

TEST_F (PresetTest, FailedSaveLeavesNoFileAndIsNotShownAsSaved)
{
    sm->set_preset_name ("Current");

    // The target name is taken by a folder.
    const auto blocked = sm->user_presets_folder.getChildFile ("Blocked.vortane");
    // A folder under the exact target file name, which a save cannot replace with a file.
    ASSERT_TRUE (blocked.createDirectory().wasOk());
    EXPECT_FALSE (sm->save_preset (metadataNamed ("Blocked")));
    EXPECT_TRUE (blocked.isDirectory());
    // Searches subfolders too, so a temporary file dropped inside the blocking folder would also
    // be found.
    EXPECT_EQ (sm->user_presets_folder.findChildFiles (juce::File::findFiles, true, "*").size(), 0)
        << "no temporary or empty file stays behind";
    EXPECT_EQ (sm->get_preset_name (false), "Current");
    EXPECT_EQ (sm->get_preset_folder(), "Factory");
    blocked.deleteRecursively();

    // The User folder is a file: nothing can be written into it.
    ASSERT_TRUE (sm->user_presets_folder.deleteRecursively());
    // The earlier case blocked a single name. Here a plain file stands in place of the User
    // folder, so any save into it has to fail.
    ASSERT_TRUE (writeText (sm->user_presets_folder, "not a folder"));
    EXPECT_FALSE (sm->save_preset (metadataNamed ("Fresh")));
    EXPECT_EQ (sm->get_preset_name (false), "Current");
    EXPECT_EQ (sm->get_preset_folder(), "Factory");
    // The plain file itself is the one entry left, so the failed save created nothing else below
    // the presets folder.
    EXPECT_EQ (filesBelow (sm->presets_folder), juce::StringArray { sm->user_presets_folder.getFullPathName() });
}

#if JUCE_LINUX || JUCE_MAC
// A full disk, as the file-size limit of this process: the temporary file can be created but not
// written. Neither a new name nor an existing preset may end up empty or half-written.
TEST_F (PresetTest, SaveOntoAFullDiskKeepsTheOldFileAndLeavesNoEmptyOne)
{
    ASSERT_TRUE (sm->save_preset (metadataNamed ("Kept")));
    const auto keptFile = sm->get_user_preset_file ("Kept");
    const auto keptText = keptFile.loadFileAsString();
    // The preset must be well above the 1024-byte limit set below, or the write would succeed and
    // the test would show nothing.
    ASSERT_GT (keptText.length(), 4096);
    sm->set_preset_name ("Current");

    struct rlimit previousLimit {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &previousLimit), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error that the save can report.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays as read, because an ordinary process
    // cannot raise it again and the restore below would fail.
    struct rlimit smallLimit = previousLimit;
    smallLimit.rlim_cur = 1024;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &smallLimit), 0);

    // The limit applies to the whole process, so the two results are only stored here and judged
    // after it is restored. An assertion at this point could return early and leave the limit in
    // place for later tests.
    const auto savedNew = sm->save_preset (metadataNamed ("Fresh"));
    const auto savedOver = sm->save_preset (metadataNamed ("Kept"));

    ::setrlimit (RLIMIT_FSIZE, &previousLimit);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (savedNew);
    EXPECT_FALSE (savedOver);
    EXPECT_EQ (savedNew.getErrorMessage(), "the file is larger than allowed") << "the reason the write met";
    EXPECT_FALSE (sm->get_user_preset_file ("Fresh").exists()) << "no empty preset under the new name";
    // Comparing the full text shows that a failed overwrite leaves the old file whole, not cut off
    // at the limit.
    EXPECT_EQ (keptFile.loadFileAsString(), keptText) << "the old preset keeps its whole content";
    EXPECT_EQ (sm->user_presets_folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1)
        << "no temporary file stays behind";
    EXPECT_EQ (sm->get_preset_name (false), "Current") << "a failed save is not shown as saved";
    EXPECT_EQ (sm->get_preset_folder(), "User") << "the folder of the earlier, successful save";
}
#endif

TEST_F (PresetTest, SavingAnExistingNameReplacesTheWholeFile)
{
    auto metadata = metadataNamed ("Twice");
    ASSERT_TRUE (sm->save_preset (metadata));
    metadata.description = "second";
    // Emptied so that the second save must remove "Warm,Dark" from the file. Merging with the old
    // content would keep the tags.
    metadata.tags = {};
    ASSERT_TRUE (sm->save_preset (metadata));

    const auto read = sm->read_preset_metadata ("User", "Twice");
    EXPECT_EQ (read.description, "second");
    EXPECT_TRUE (read.tags.isEmpty());
    EXPECT_EQ (sm->user_presets_folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1);
}

// ---- metadata -----------------------------------------------------------------------------------------

TEST_F (PresetTest, MetadataIsTrimmedAndTagsSplitAtCommas)
{
    // The tags split at commas into " Warm ", " ", "Dark" and an empty piece. Each is trimmed and
    // the blank ones are dropped, which leaves Warm and Dark.
    writeText (sm->user_presets_folder.getChildFile ("Meta.vortane"),
               "<STATE><METADATA creator=\"  Bo \" description=\" Lush \" tags=\" Warm , ,Dark,\"/></STATE>");
    writeText (sm->user_presets_folder.getChildFile ("Bare.vortane"), "<STATE/>");

    const auto meta = sm->read_preset_metadata ("User", "Meta");
    // The file holds no name, so this one comes from the name it was asked for.
    EXPECT_EQ (meta.name, "Meta");
    EXPECT_EQ (meta.creator, "Bo");
    EXPECT_EQ (meta.description, "Lush");
    EXPECT_EQ (meta.tags, (juce::StringArray { "Warm", "Dark" }));

    // A file without METADATA and a file that does not exist give the same answer: the requested
    // name and empty fields.
    for (const char* name : { "Bare", "Missing" })
    {
        const auto bare = sm->read_preset_metadata ("", name);
        EXPECT_EQ (bare.name, name);
        EXPECT_TRUE (bare.creator.isEmpty());
        EXPECT_TRUE (bare.description.isEmpty());
        EXPECT_TRUE (bare.tags.isEmpty());
    }
}

// ---- loading ------------------------------------------------------------------------------------------

TEST_F (PresetTest, LoadTakesTheListedNameAndThePassedFolder)
{
    const auto folder = sm->presets_folder.getChildFile ("Factory").getChildFile ("Bass");
    // The stored name, folder and modified flag all contradict the load call, so the checks below
    // show which side wins.
    writeText (folder.getChildFile ("Sub.vortane"),
               "<STATE><PRESET PRESET_NAME=\"Stored\" PRESET_FOLDER=\"Elsewhere\" PRESET_MODIFIED=\"1\"/></STATE>");

    // Folders are given relative to the presets folder, with a slash between levels.
    sm->load_preset ("Factory/Bass", "Sub");

    EXPECT_EQ (sm->get_preset_name (false), "Sub");
    EXPECT_EQ (sm->get_preset_folder(), "Factory/Bass");
    EXPECT_TRUE (sm->preset_header_refresh.load());
}

TEST_F (PresetTest, MissingOrUnparsableFilesChangeNothing)
{
    const auto before = setAllToNonDefault();
    sm->set_preset_name ("Current");
    // The elements are left open, so the file exists but does not parse.
    writeText (sm->user_presets_folder.getChildFile ("Broken.vortane"), "<STATE><PARAMETERS>");
    // A folder that carries the preset extension, so a test for the name alone would take it for a
    // preset.
    sm->user_presets_folder.getChildFile ("Folder.vortane").createDirectory();

    for (const char* name : { "Missing", "Broken", "Folder" })
    {
        SCOPED_TRACE (name);
        // Reset before each load, so a raised flag comes from this call. Even a load that fails
        // must ask the header to refresh.
        sm->preset_header_refresh = false;
        sm->load_preset ("User", name);
        EXPECT_EQ (snapshot(), before);
        EXPECT_EQ (sm->get_preset_name (false), "Current");
        EXPECT_EQ (sm->get_preset_folder(), "Factory");
        EXPECT_TRUE (sm->preset_header_refresh.load());
    }
}

// Files from outside: each loads nothing unsafe, and neither loading it nor saving afterwards
// writes anything outside the Presets folder.
TEST_F (PresetTest, HostileFilesLoadNothingUnsafe)
{
    const int mix = ParamIndex::slot (0, ParamIndex::Slot::DRYWET);
    const int effect = ParamIndex::slot (0, ParamIndex::Slot::EFFECT);
    const int hzMode = ParamIndex::slot (1, ParamIndex::Slot::PITCH_HZ_MODE);
    // The cases below mean something only if presets store these parameters. Otherwise bad values
    // would be ignored for another reason and the checks would pass.
    ASSERT_TRUE (PARAM_IS_SAVED_IN_PRESET[(size_t) mix]);
    ASSERT_TRUE (PARAM_IS_SAVED_IN_PRESET[(size_t) effect]);
    // Not a host parameter, so its bad value has to be placed in PROPERTIES and not in a PARAM
    // row.
    ASSERT_FALSE (PARAM_IS_HOST_PARAMETER[(size_t) hzMode]);

    // JUCE's file-based reader would load this declaration file beside the preset and expand
    // "&ext;" to 0.25.
    writeText (sm->user_presets_folder.getChildFile ("secret.dtd"), "<!ENTITY ext \"0.25\">");

    // The value goes into the XML unescaped, which is what lets "&ext;" remain an entity
    // reference.
    const auto paramRow = [] (int index, const juce::String& value)
    { return "<PARAM id=\"" + PARAM_IDS[(size_t) index] + "\" value=\"" + value + "\"/>"; };

    struct Case
    {
        // Also the file name, and the live name expected when the file loads.
        const char* name;
        juce::String text;
        bool loads; // a "STATE" document whose good values apply
        // Receives the values taken right before the load, after the set-up of its own case.
        std::function<void (const PresetTest::Values& before)> check;
    };

    const auto unchanged = [this] (const Values& before) { EXPECT_EQ (snapshot(), before); };

    // The checks capture local variables by reference, so they must run inside this test, as the
    // loop below does.
    std::vector<Case> cases;
    cases.push_back ({ "ExternalEntity",
                       "<?xml version=\"1.0\"?>\n<!DOCTYPE STATE SYSTEM \"secret.dtd\">\n<STATE><PARAMETERS>"
                           + paramRow (mix, "&ext;")
                           + "</PARAMETERS><METADATA creator=\"&ext;\"/></STATE>",
                       true,
                       [&] (const Values&)
                       {
                           // The hazard is real: the file-based reader does pull the value in.
                           const auto viaFile = juce::XmlDocument (sm->user_presets_folder.getChildFile ("ExternalEntity.vortane"))
                                                    .getDocumentElement();
                           // Inside a lambda a failed assertion leaves only the lambda, so the
                           // loop still goes on to its remaining checks.
                           ASSERT_NE (viaFile, nullptr);
                           EXPECT_EQ (viaFile->getChildByName ("METADATA")->getStringAttribute ("creator"), "0.25");

                           EXPECT_NE (sm->get_raw_value (mix), 0.25f) << "the entity's file was not read";
                           EXPECT_FALSE (sm->read_preset_metadata ("User", "ExternalEntity").creator.contains ("0.25"));
                       } });
    // The row inside is valid, so the root tag alone must cause the refusal.
    cases.push_back ({ "WrongRoot",
                       "<PRESET><PARAMETERS>" + paramRow (mix, "0.5") + "</PARAMETERS></PRESET>", false, unchanged });
    {
        // A well-formed state padded far past any real preset is still a preset: no size limit.
        juce::String huge = "<STATE><PARAMETERS>" + paramRow (mix, "33") + "</PARAMETERS><!-- ";
        // The padding is a comment of 5 MiB, so size is the only unusual thing about the document
        // and the value must still arrive.
        huge << juce::String::repeatedString ("x", 5 * 1024 * 1024) << " --></STATE>";
        cases.push_back ({ "Huge", huge, true, [&] (const Values&) { EXPECT_EQ (sm->get_raw_value (mix), 33.0f) << "%"; } });
    }
    // Covers the spelled-out forms and "1e999", which is beyond the range of a double and turns
    // into infinity when read. Each bad value must be skipped on its own, while the good SYNC
    // value in the same file applies.
    cases.push_back ({ "NonFinite",
                       "<STATE><PARAMETERS>" + paramRow (mix, "nan") + paramRow (effect, "inf")
                           + paramRow (ParamIndex::slot (1, ParamIndex::Slot::DRYWET), "1e999")
                           + paramRow (ParamIndex::slot (2, ParamIndex::Slot::DRYWET), "-inf")
                           + paramRow (ParamIndex::slot (2, ParamIndex::Slot::SYNC), "1")
                           + "</PARAMETERS><PROPERTIES FX_B_PITCH_HZ_MODE=\"nan\"/></STATE>",
                       true,
                       [&] (const Values& before)
                       {
                           for (const int index : { mix, effect, hzMode, ParamIndex::slot (1, ParamIndex::Slot::DRYWET),
                                                    ParamIndex::slot (2, ParamIndex::Slot::DRYWET) })
                               EXPECT_EQ (sm->get_raw_value (index), before[(size_t) index]) << PARAM_IDS[(size_t) index];
                           EXPECT_EQ (sm->get_raw_value (ParamIndex::slot (2, ParamIndex::Slot::SYNC)), 1.0f)
                               << "the finite value beside them loads";
                           // Looks at every parameter and not just those named in the file, in
                           // case a bad value spread to another one.
                           for (int i = 0; i < NUM_PARAMS; ++i)
                               EXPECT_TRUE (std::isfinite (sm->get_raw_value (i))) << PARAM_IDS[(size_t) i];
                       } });
    // The stored folder points outside the presets folder. The live folder must come from the load
    // call instead.
    cases.push_back ({ "FolderOutside",
                       "<STATE><PRESET PRESET_NAME=\"Esc\" PRESET_FOLDER=\"../x\"/></STATE>", true,
                       [&] (const Values&) { EXPECT_EQ (sm->get_preset_folder(), "User"); } });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sm->begin_undo_transaction ("Setup");
        // NonFinite expects its file to turn this to 1, so it has to be 0 before the load.
        sm->set_parameter_value (ParamIndex::slot (2, ParamIndex::Slot::SYNC), 0.0f);
        const auto before = snapshot();
        sm->set_preset_name ("Current");
        // The previous round ended with a save, which made User current. Without this reset, a
        // refused load could not be told from an accepted one by its folder.
        sm->set_tree_property (sm->preset_tree, StateTreeIds::PRESET_FOLDER, "Factory", nullptr);

        ASSERT_TRUE (writeText (sm->user_presets_folder.getChildFile (juce::String (c.name) + ".vortane"), c.text));
        // Taken after the case file is written, so that file counts as already there.
        const auto filesBefore = filesBelow (homeFolder());

        sm->load_preset ("User", c.name);

        EXPECT_EQ (sm->get_preset_name (false), c.loads ? c.name : "Current");
        EXPECT_EQ (sm->get_preset_folder(), c.loads ? "User" : "Factory");
        c.check (before);
        EXPECT_EQ (filesBelow (homeFolder()), filesBefore) << "loading writes nothing";

        // A save right after the load lands in the User folder and nowhere else.
        ASSERT_TRUE (sm->save_preset (metadataNamed ("After")));
        // The save may add the preset and its lock file and nothing else. From the second round on
        // the lock file can already be listed, so entries are added without duplicates, then
        // sorted because the comparison goes by order.
        auto expectedFiles = filesBefore;
        expectedFiles.addIfNotAlreadyThere (sm->user_presets_folder.getChildFile ("After.vortane").getFullPathName());
        expectedFiles.addIfNotAlreadyThere (sm->get_files_lock_file().getFullPathName()); // the writes' lock file
        expectedFiles.sort (false);
        EXPECT_EQ (filesBelow (homeFolder()), expectedFiles);
        // Removed so that the next round again starts without it. The case files themselves stay
        // and are part of the next list.
        sm->user_presets_folder.getChildFile ("After.vortane").deleteFile();
    }
}

TEST_F (PresetTest, FoldersOutsideThePresetsFolderAreNeitherReadNorAdopted)
{
    // A sibling of the presets folder, so "../x" leads exactly here.
    const auto outside = sm->presets_folder.getParentDirectory().getChildFile ("x");
    // A valid preset really exists at the target. If a path were followed, the value and the
    // creator would change, so the checks cannot pass just because the file is missing.
    writeText (outside.getChildFile ("Esc.vortane"),
               "<STATE><PARAMETERS><PARAM id=\"" + PARAM_IDS[(size_t) ParamIndex::slot (0, ParamIndex::Slot::DRYWET)]
                   + "\" value=\"0.5\"/></PARAMETERS>"
               "<METADATA creator=\"Mallory\"/></STATE>");
    const auto before = snapshot();

    // Climbing out at once, climbing out after a valid first folder, an absolute path, and a path
    // from the home folder.
    for (const char* folder : { "../x", "User/../../x", "/x", "~/x" })
    {
        SCOPED_TRACE (folder);
        sm->load_preset (folder, "Esc");
        EXPECT_EQ (snapshot(), before);
        EXPECT_EQ (sm->get_preset_name (false), "INIT");
        EXPECT_EQ (sm->get_preset_folder(), "Factory");
        // Metadata and listing take a folder argument as well, so each must refuse it and not rely
        // on the load having done so.
        EXPECT_TRUE (sm->read_preset_metadata (folder, "Esc").creator.isEmpty());
        EXPECT_TRUE (sm->get_presets_in_folder (folder).isEmpty());
    }
}

TEST_F (PresetTest, NamesWithDotsAreDistinctPresetsThatLoadByTheirListedNames)
{
    constexpr int dryWet = ParamIndex::slot (0, ParamIndex::Slot::DRYWET);
    sm->set_parameter_value (dryWet, 10.0f);
    // Only the name is filled in, since the test is about file names and one value.
    ASSERT_TRUE (sm->save_preset ({ "Bass 1.0", {}, {}, {} }));
    sm->set_parameter_value (dryWet, 60.0f);
    ASSERT_TRUE (sm->save_preset ({ "Bass 1.5", {}, {}, {} }));
    EXPECT_EQ (sm->get_presets_in_folder ("User"), (juce::StringArray { "Bass 1.0", "Bass 1.5" }));

    // The live value is 60 when the loop starts, so the 10 expected in the first pass must come
    // from the file.
    for (const auto& [name, value] : { std::pair<const char*, float> { "Bass 1.0", 10.0f }, { "Bass 1.5", 60.0f } })
    {
        SCOPED_TRACE (name);
        sm->load_preset ("User", name);
        EXPECT_EQ (sm->get_preset_name (false), name);
        EXPECT_FLOAT_EQ (sm->get_raw_value (dryWet), value);
    }

    // A file written elsewhere lists and loads by its whole name: dots, and characters a typed
    // name would lose.
    writeText (sm->user_presets_folder.getChildFile ("Kick #1.vortane"), minimalPreset);
    EXPECT_TRUE (sm->get_presets_in_folder ("User").contains ("Kick #1"));
    // The file is found by its exact name, although "#" would be removed from a typed one.
    EXPECT_TRUE (sm->user_preset_exists ("Kick #1"));
    sm->load_preset ("User", "Kick #1");
    EXPECT_EQ (sm->get_preset_name (false), "Kick #1");
    // No such file exists, so the name is treated as typed and loses its "#", giving "Kick
    // 2.vortane".
    EXPECT_EQ (sm->get_user_preset_file ("Kick #2"), sm->user_presets_folder.getChildFile ("Kick 2.vortane"));

    // Listing must cut off the extension alone. Cutting at the first dot would show "x", and that
    // name would not lead back to the file.
    writeText (sm->user_presets_folder.getChildFile ("x.y.vortane"), minimalPreset);
    EXPECT_TRUE (sm->get_presets_in_folder ("User").contains ("x.y"));
    EXPECT_TRUE (sm->user_preset_exists ("x.y"));
    sm->load_preset ("User", "x.y");
    EXPECT_EQ (sm->get_preset_name (false), "x.y");
}
