/*
 * Exercises the settings that a StateManager keeps in settings.xml, from first creation to merged
 * writes of two instances, and the atomic replacement of files. The fixture goes to the file
 * directly: tests plant text with writeSettings, act through the manager and judge the stored
 * result with readSettings. A test that plants a favorites list calls reloadManager before asking
 * for it, while the EQ switch and the last creator are expected to follow the file without that.
 * The last test calls the writer itself, with a callback that fails half-way.
 */
#include "StateManagerTestSupport.h"

#include "state/StateFiles.h"

#include <utility>
#include <vector>

namespace
{
using Pairs = std::vector<std::pair<juce::String, juce::String>>;

class StateManagerSettings : public StateManagerTest
{
protected:
    juce::File settingsFile() const { return sm->get_settings_file(); }

    // ASSERT_TRUE leaves only this helper when the write fails; the calling test is marked as
    // failed but runs on.
    void writeSettings (const juce::String& text) { ASSERT_TRUE (settingsFile().replaceWithText (text)); }

    // Null when the file is missing or holds no XML; ASSERT_NE on the result keeps a test from
    // dereferencing that.
    std::unique_ptr<juce::XmlElement> readSettings() const { return juce::parseXML (settingsFile().loadFileAsString()); }

    // A fresh instance reads settings.xml as it is now.
    void reloadManager()
    {
        // The new processor is built before the assignment releases the old one. From then on sm
        // dangles until the next line points it at the new manager, so nothing may use it in
        // between.
        processor = std::make_unique<PluginProcessor> (BuildVariant::Effect);
        sm = processor->stateManager.get();
    }

    static juce::StringArray filesIn (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
            names.add (f.getFileName());
        // Directory listings come in no fixed order; the case-sensitive sort makes the result
        // comparable with a literal list.
        names.sort (false);
        return names;
    }
};
} // namespace

TEST_F (StateManagerSettings, LivesBesideThePresetsFolderAndIsCreatedOnFirstWrite)
{
    EXPECT_EQ (settingsFile(), sm->presets_folder.getSiblingFile ("settings.xml"));
    EXPECT_FALSE (settingsFile().exists());
    EXPECT_TRUE (sm->get_favorites().empty());
    EXPECT_FALSE (sm->get_save_eq_to_preset());
    EXPECT_EQ (sm->get_last_creator(), "");

    sm->set_last_creator ("Ann");
    const auto xml = readSettings();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Settings");
    EXPECT_EQ (xml->getStringAttribute ("lastCreator"), "Ann");
    EXPECT_EQ (sm->get_last_creator(), "Ann");
    EXPECT_EQ (filesIn (settingsFile().getParentDirectory()), (juce::StringArray { "settings.xml", "settings.xml.lock" }))
        << "no temporary file left; the lock file of the writes stays";
}

TEST_F (StateManagerSettings, IsWrittenWithDeclarationAndCrlfLineEnds)
{
    sm->set_last_creator ("A creator name long enough to wrap the attribute list");
    sm->set_save_eq_to_preset (true);
    sm->set_favorite ("Factory/Drums", "Snare", true);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (settingsFile().loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;

    int lineEnds = 0;
    for (int i = 0; i < text.length(); ++i)
    {
        if (text[i] != '\n')
            continue;
        ++lineEnds;
        EXPECT_TRUE (i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
    }
    // Without a minimum count the loop would also pass on a file with no line ends at all.
    EXPECT_GE (lineEnds, 3) << "declaration, and attributes wrapped past 60 columns";
}

TEST_F (StateManagerSettings, ForeignRootAndUnknownContentSurviveAWrite)
{
    writeSettings (R"(<?xml version="1.0" encoding="UTF-8"?><Prefs favorites="User/Kick" other="x"><Child a="1"/></Prefs>)");
    reloadManager();
    EXPECT_TRUE (sm->is_favorite ("User", "Kick"));

    // Only this attribute may change: the write has to build on what the file holds, so the
    // foreign tag name, the unknown attribute and the child element come through.
    sm->set_save_eq_to_preset (true);
    const auto xml = readSettings();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Prefs");
    EXPECT_EQ (xml->getStringAttribute ("favorites"), "User/Kick");
    EXPECT_EQ (xml->getStringAttribute ("other"), "x");
    EXPECT_EQ (xml->getStringAttribute ("saveEqToPreset"), "1");
    ASSERT_NE (xml->getChildByName ("Child"), nullptr);
    EXPECT_EQ (xml->getChildByName ("Child")->getStringAttribute ("a"), "1");
    EXPECT_TRUE (sm->get_save_eq_to_preset());
}

TEST_F (StateManagerSettings, TextThatIsNotXmlGivesDefaultsAndIsKeptAsideWhenReplacedOnWrite)
{
    writeSettings ("this is not xml favorites=\"User/Kick\"");
    reloadManager();
    EXPECT_TRUE (sm->get_favorites().empty());
    EXPECT_FALSE (sm->get_save_eq_to_preset());
    EXPECT_EQ (sm->get_last_creator(), "");

    // An unreadable file does not block the write: the setter succeeds and starts from a new
    // Settings root.
    ASSERT_TRUE (sm->set_last_creator ("Ann"));
    const auto xml = readSettings();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Settings");
    // Just lastCreator: the favorites part of the broken text was not salvaged.
    EXPECT_EQ (xml->getNumAttributes(), 1);

    const auto aside = settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "settings.unreadable-*.xml");
    ASSERT_EQ (aside.size(), 1);
    EXPECT_EQ (aside[0].loadFileAsString(), "this is not xml favorites=\"User/Kick\"") << "the old text kept beside it";
}

TEST_F (StateManagerSettings, SaveEqToPresetReadsTheFirstCharacter)
{
    // A leading blank is skipped and case does not matter: " yes" is judged by its y and gives
    // true, " 2" by its 2 and gives false. An empty value is false too.
    const std::pair<const char*, bool> cases[] = { { "true", true }, { " yes", true }, { "1", true }, { "Y", true },
                                                    { "T", true },    { "0", false },   { "false", false },
                                                    { "no", false },  { "", false },    { " 2", false } };
    for (const auto& [value, expected] : cases)
    {
        // No reloadManager here: the getter has to follow the file as it was just rewritten.
        writeSettings (juce::String (R"(<Settings saveEqToPreset=")") + value + R"("/>)");
        EXPECT_EQ (sm->get_save_eq_to_preset(), expected) << "'" << value << "'";
    }
}

TEST_F (StateManagerSettings, FavoritesParseOrderAndListOnlySafePairs)
{
    // Keys are separated by | and split at the last slash: Factory/Drums/Snare becomes folder
    // Factory/Drums and name Snare, and User/ becomes folder User with an empty name. The empty
    // pieces from || and the trailing | give no key. Kick has no folder and /Kick an empty one, so
    // neither is listed.
    writeSettings (R"(<Settings favorites="User/Kick||Factory/Drums/Snare|Kick|/Kick|User/|User/Zap|User/bass|../../etc/passwd|/etc/x|Factory/../../out/y|C:\Windows/z|User/..|"/>)");
    reloadManager();

    EXPECT_EQ (sm->get_favorites(), (Pairs { { "Factory/Drums", "Snare" }, { "User", "" }, { "User", "Kick" },
                                             { "User", "Zap" }, { "User", "bass" } }))
        << "code point order (Z before b); keys without a folder or naming a place outside Presets are not listed";
    EXPECT_TRUE (sm->is_favorite ("Factory/Drums", "Snare"));

    // Every stored key, listed or not, is written back.
    sm->set_favorite ("User", "Kick", true);
    const auto xml = readSettings();
    ASSERT_NE (xml, nullptr);
    // Sorted by code point over the whole key: a dot (46) comes before a slash (47), so
    // ../../etc/passwd precedes /Kick. Setting User/Kick again adds no second entry.
    EXPECT_EQ (xml->getStringAttribute ("favorites"),
               R"(../../etc/passwd|/Kick|/etc/x|C:\Windows/z|Factory/../../out/y|Factory/Drums/Snare|Kick|User/|User/..|User/Kick|User/Zap|User/bass)");
}

TEST_F (StateManagerSettings, TogglingTwiceStoresOnceAndRemovingAnAbsentKeyStillWrites)
{
    sm->set_favorite ("User", "Kick", true);
    sm->set_favorite ("User", "Kick", true);
    EXPECT_EQ (readSettings()->getStringAttribute ("favorites"), "User/Kick");

    // With the file gone, the write has only the instance's own favorites to start from: User/Kick
    // must survive, and User/Nothing, which was never set, must not appear.
    settingsFile().deleteFile();
    sm->set_favorite ("User", "Nothing", false);
    ASSERT_TRUE (settingsFile().existsAsFile());
    EXPECT_EQ (readSettings()->getStringAttribute ("favorites"), "User/Kick") << "kept from this instance's set";
}

// Two open instances share settings.xml: each change is merged into what the file holds.
TEST_F (StateManagerSettings, TwoInstancesTogglingFavoritesKeepBothChanges)
{
    PluginProcessor otherProcessor (BuildVariant::Effect);
    auto& other = *otherProcessor.stateManager;

    sm->set_favorite ("User", "A", true);
    other.set_favorite ("Factory", "B", true);
    EXPECT_EQ (readSettings()->getStringAttribute ("favorites"), "Factory/B|User/A");
    EXPECT_TRUE (other.is_favorite ("User", "A")) << "refreshed from the file";

    sm->set_favorite ("User", "C", true);
    // The other instance last wrote before sm stored User/C. The removal therefore has to be
    // applied to the list in the file and not to a remembered one, or C would be lost.
    other.set_favorite ("User", "A", false);
    EXPECT_EQ (readSettings()->getStringAttribute ("favorites"), "Factory/B|User/C");

    sm->set_save_eq_to_preset (true); // another setting leaves the favorites as stored
    EXPECT_EQ (readSettings()->getStringAttribute ("favorites"), "Factory/B|User/C");
    EXPECT_TRUE (other.get_save_eq_to_preset());
}

// A settings.xml that points a document type at another local file must not pull it in.
TEST_F (StateManagerSettings, ExternalEntitiesAreNeverRead)
{
    const auto secretFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("secret");
    ASSERT_TRUE (secretFolder.createDirectory());
    const auto secret = secretFolder.getChildFile ("secret.dtd");
    ASSERT_TRUE (secret.replaceWithText (R"(<!ENTITY secret "TOPSECRET-42">)"));

    writeSettings (R"(<?xml version="1.0" encoding="UTF-8"?><!DOCTYPE Settings SYSTEM ")" + secret.getFullPathName()
                   + R"("><Settings lastCreator="&secret;" favorites="User/&secret;" saveEqToPreset="1"/>)");

    // The crafted file is a real attack on a reader that resolves entities against the disk.
    const auto resolved = juce::XmlDocument (settingsFile()).getDocumentElement();
    ASSERT_NE (resolved, nullptr);
    // Proves that the bait works: if the entity did not expand even here, the checks on the
    // manager would pass without testing anything.
    ASSERT_EQ (resolved->getStringAttribute ("lastCreator"), "TOPSECRET-42");

    reloadManager();
    EXPECT_FALSE (sm->get_last_creator().contains ("TOPSECRET"));
    for (const auto& [folder, name] : sm->get_favorites())
        EXPECT_FALSE (name.contains ("TOPSECRET"));
    // Forces a rewrite, in which an expanded entity would end up on disk. The search below is
    // case-sensitive, so the path to secret.dtd cannot match.
    sm->set_favorite ("User", "Kick", true);
    EXPECT_FALSE (settingsFile().loadFileAsString().contains ("TOPSECRET"));
    secretFolder.deleteRecursively();
}

// ---- the atomic writer ----------------------------------------------------------------------------

TEST_F (StateManagerSettings, AtomicWriteUsesTheTargetFolderAndAFailureKeepsTheOldFile)
{
    const auto folder = settingsFile().getParentDirectory();
    writeSettings (R"(<Settings lastCreator="Old"/>)");

    juce::StringArray seenDuringWrite;
    const auto failed = vortane::writeFileAtomically (settingsFile(), "settings_temp", [&] (juce::OutputStream& out)
    {
        out.writeText ("<Settings lastCreator=\"Half", false, false, nullptr);
        // Listed while the temporary file is still open, to see where it lives.
        seenDuringWrite = filesIn (folder);
        return false; // the write went wrong half-way
    });
    EXPECT_FALSE (failed);
    EXPECT_EQ (failed.getErrorMessage(), "the content could not be written");
    // Two files and no settings.xml.lock: calling the writer directly leaves no lock file, unlike
    // the setters.
    ASSERT_EQ (seenDuringWrite.size(), 2) << seenDuringWrite.joinIntoString (",");
    EXPECT_EQ (seenDuringWrite[0], "settings.xml");
    EXPECT_TRUE (seenDuringWrite[1].startsWith ("temp_") && seenDuringWrite[1].endsWith (".settings_temp"))
        << "temporary file beside its target: " << seenDuringWrite[1];
    EXPECT_EQ (sm->get_last_creator(), "Old");
    EXPECT_EQ (filesIn (folder), juce::StringArray ("settings.xml")) << "temporary file removed";

    // A target that cannot be replaced (a folder in its place) reports failure and stays as it was.
    settingsFile().deleteFile();
    ASSERT_TRUE (settingsFile().createDirectory());
    EXPECT_EQ (StateManager::write_settings_xml (juce::XmlElement ("Settings"), settingsFile()).getErrorMessage(),
               "a folder of that name is in the way");
    EXPECT_TRUE (settingsFile().isDirectory());
    EXPECT_EQ (sm->set_last_creator ("Ann").getErrorMessage(), "a folder of that name is in the way");
    EXPECT_TRUE (settingsFile().isDirectory());
    // filesIn lists files only, so the folder named settings.xml does not count here.
    EXPECT_EQ (filesIn (folder), juce::StringArray ("settings.xml.lock")) << "nothing but the lock file";
    settingsFile().deleteRecursively();

    EXPECT_TRUE (vortane::writeXmlFileAtomically (juce::XmlElement ("Settings"), settingsFile(), "settings_temp"));
    EXPECT_EQ (readSettings()->getTagName(), "Settings");
}
