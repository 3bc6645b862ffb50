// The manual names things exactly as the editor and the hosts show them. Its source (docs/*.md)
// writes every such name in bold; each must be a name of the parameter table (display name, caption,
// choice, unit) or a text of the editor (the texts in its code and in the background artwork's
// script). The effect tables give each knob's host name and range, which must be the range the editor
// shows at the two ends; every range written "from ... to ..." uses the table's units.

#include "EditorTestSupport.h"
#include "parameters/ParameterDefinitions.h"
#include "presets/PresetTable.h"
#include "processor/PluginProcessor.h"
#include "state/StateManager.h"
#include "ui/controls/TextParamSlider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#if ! defined(VORTANE_SOURCE_ROOT) || ! defined(VORTANE_MANUAL_DIR)
 #error "the build gives this file the source tree's root and the built manual's folder"
#endif

namespace
{
using namespace ParameterDefinitions;

juce::File sourceRoot()
{
    return juce::File (VORTANE_SOURCE_ROOT);
}

struct Chapter
{
    juce::String fileName;
    juce::String text;
};

std::vector<Chapter> manualChapters()
{
    std::vector<Chapter> chapters;
    for (const auto& file : sourceRoot().getChildFile ("docs").findChildFiles (juce::File::findFiles, false, "*.md"))
        chapters.push_back ({ file.getFileName(), file.loadFileAsString() });
    std::sort (chapters.begin(), chapters.end(), [] (const auto& a, const auto& b) { return a.fileName < b.fileName; });
    return chapters;
}

// Every string literal of a C++ or Python file (escape sequences kept as written, which is
// enough for names).
void addLiterals (const juce::File& file, std::set<juce::String>& into)
{
    auto source = file.loadFileAsString();
    // Python's \uXXXX escapes (the artwork's arrows) stand for their characters.
    for (int at = source.indexOf ("\\u"); at >= 0; at = source.indexOf (at + 1, "\\u"))
    {
        const auto hex = source.substring (at + 2, at + 6);
        if (hex.length() == 4 && hex.containsOnly ("0123456789abcdefABCDEF"))
            source = source.substring (0, at) + juce::String::charToString ((juce::juce_wchar) hex.getHexValue32()) + source.substring (at + 6);
    }
    const auto text = source.toStdString();
    static const std::regex literal (R"re("((?:[^"\\\n]|\\.)*)")re");
    for (auto it = std::sregex_iterator (text.begin(), text.end(), literal); it != std::sregex_iterator(); ++it)
        into.insert (juce::String::fromUTF8 ((*it)[1].str().c_str()));
}

// What the editor and the hosts show, by exact text.
std::set<juce::String> namesTheEditorShows()
{
    std::set<juce::String> names;
    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        const auto k = (size_t) i;
        names.insert (PARAM_NAMES[k]);
        // A slot's parameter as the manual names it for any slot: "Delay feedback" for "FX A Delay feedback".
        if (PARAM_NAMES[k].startsWith ("FX A ") || PARAM_NAMES[k].startsWith ("FX B ") || PARAM_NAMES[k].startsWith ("FX C "))
            names.insert (PARAM_NAMES[k].substring (5));
        names.insert (PARAM_SHORT_NAMES[k]);
        names.insert (PARAM_UNITS[k]);
        for (const auto& choice : PARAM_CHOICES[k])
            names.insert (choice);
    }
    for (const auto& file : sourceRoot().getChildFile ("source/ui").findChildFiles (juce::File::findFiles, true, "*.cpp;*.h"))
        addLiterals (file, names);
    // The labels printed on the editor's background picture.
    addLiterals (sourceRoot().getChildFile ("resources/generate_artwork.py"), names);
    // What the host shows of the plug-in: its names (the build's product names) and its buses.
    addLiterals (sourceRoot().getChildFile ("cmake/VortaneTargets.cmake"), names);
    for (const auto& file : sourceRoot().getChildFile ("source/processor").findChildFiles (juce::File::findFiles, false, "PluginProcessor*.cpp"))
        addLiterals (file, names);
    std::set<juce::String> trimmed;
    for (const auto& name : names)
        trimmed.insert (name.trim());
    return trimmed;
}

std::vector<std::string> matches (const juce::String& text, const std::regex& pattern, int group)
{
    std::vector<std::string> found;
    const auto s = text.toStdString();
    for (auto it = std::sregex_iterator (s.begin(), s.end(), pattern); it != std::sregex_iterator(); ++it)
        found.push_back ((*it)[group].str());
    return found;
}

juce::String cellText (juce::String cell)
{
    return cell.replace ("**", "").trim();
}
} // namespace

TEST (ManualNames, EveryBoldNameIsANameTheEditorOrTheHostShows)
{
    const auto chapters = manualChapters();
    ASSERT_GE (chapters.size(), 10u) << "the manual's chapters are docs/NN-*.md";
    const auto names = namesTheEditorShows();
    ASSERT_GT (names.size(), 500u);

    static const std::regex bold (R"(\*\*([^*\n]+)\*\*)");
    int checked = 0;
    for (const auto& chapter : chapters)
        for (const auto& name : matches (chapter.text, bold, 1))
        {
            ++checked;
            EXPECT_EQ (names.count (juce::String (name).trim()), 1u)
                << chapter.fileName << ": \"" << name << "\" is no name the editor or the host shows";
        }
    EXPECT_GT (checked, 200) << "the manual names the controls in bold";
}

// "from -15 dB to 15 dB": every range the text gives is the range of a parameter as the editor shows
// it, at its two ends, on a knob ("-15 dB") or in a text value ("-15.0 dB"). A stale range, unit or
// number format fails.
TEST (ManualNames, EveryRangeInTheTextIsARangeTheEditorShows)
{
    PluginProcessor processor (BuildVariant::Effect);
    auto& state = *processor.stateManager;
    std::set<std::pair<juce::String, juce::String>> shown;
    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        const auto& range = PARAM_RANGES[(size_t) i];
        shown.insert ({ state.get_parameter_text (i, 0.0f).trim(), state.get_parameter_text (i, 1.0f).trim() });
        shown.insert ({ TextParamSlider::formatValue ((size_t) i, range.start), TextParamSlider::formatValue ((size_t) i, range.end) });
    }

    static const std::regex fromTo (R"(from (-?[0-9][0-9.]*(?: ?[^\s0-9,;()*][^\s,;()*]*)?) to (-?[0-9][0-9.]*(?: ?[^\s0-9,;()*][^\s,;()*]*)?))");
    int checked = 0;
    for (const auto& chapter : manualChapters())
    {
        const auto text = chapter.text.toStdString();
        for (auto it = std::sregex_iterator (text.begin(), text.end(), fromTo); it != std::sregex_iterator(); ++it)
        {
            const auto low = juce::String ((*it)[1].str()).trimCharactersAtEnd (".");
            const auto high = juce::String ((*it)[2].str()).trimCharactersAtEnd (".");
            ++checked;
            EXPECT_EQ (shown.count ({ low, high }), 1u)
                << chapter.fileName << ": \"" << (*it)[0].str() << "\" is no range the editor shows";
        }
    }
    EXPECT_GE (checked, 12);
}

// | Knob | Host name | Range | Default | What it does |: the host name is a parameter of slot A (without
// "FX A "), the range is what the editor shows at the parameter's two ends and the default what it
// shows for a new instance. Of two like-named host parameters (a time and its synced twin) the row
// names the one it describes, so a row with the other's name shows the other's range and fails.
TEST (ManualNames, EffectTablesGiveEachKnobsHostNameRangeAndDefault)
{
    PluginProcessor processor (BuildVariant::Effect);
    auto& state = *processor.stateManager;
    const auto textAt = [&state] (int index, float normalised) { return state.get_parameter_text (index, normalised).trim(); };

    int rows = 0;
    for (const auto& chapter : manualChapters())
    {
        bool inEffectTable = false;
        for (const auto& line : juce::StringArray::fromLines (chapter.text))
        {
            if (! line.startsWith ("|"))
            {
                inEffectTable = false;
                continue;
            }
            auto cells = juce::StringArray::fromTokens (line.substring (1, line.lastIndexOfChar ('|')), "|", "");
            if (cells.size() == 5 && cellText (cells[0]) == "Knob" && cellText (cells[1]) == "Host name"
                && cellText (cells[3]) == "Default")
            {
                inEffectTable = true;
                continue;
            }
            if (! inEffectTable || cells[0].trim().startsWith ("---"))
                continue;
            EXPECT_EQ (cells.size(), 5) << chapter.fileName << ": " << line;
            if (cells.size() != 5)
                continue;

            ++rows;
            const auto hostName = cellText (cells[1]);
            const auto rangeText = cellText (cells[2]);
            const auto defaultText = cellText (cells[3]);
            const auto found = std::find (PARAM_NAMES.begin(), PARAM_NAMES.end(), "FX A " + hostName);
            EXPECT_NE (found, PARAM_NAMES.end()) << chapter.fileName << ": no parameter is called \"FX A " << hostName << "\"";
            if (found == PARAM_NAMES.end())
                continue;
            const auto i = (int) (found - PARAM_NAMES.begin());
            EXPECT_EQ (textAt (i, 0.0f) + " to " + textAt (i, 1.0f), rangeText) << chapter.fileName << ": the range of \"" << hostName << "\"";
            const auto& range = PARAM_RANGES[(size_t) i];
            EXPECT_EQ (textAt (i, range.convertTo0to1 (PARAM_DEFAULTS[(size_t) i])), defaultText)
                << chapter.fileName << ": the default of \"" << hostName << "\"";
        }
    }
    EXPECT_GE (rows, 38) << "every knob of the nine effects";
}

// ---- the lists the manual gives --------------------------------------------------------------------

namespace
{
// The first-column names of every table in the chapter whose header's first cell is `header`.
juce::StringArray firstColumn (const juce::String& chapterText, const juce::String& header)
{
    juce::StringArray names;
    bool inTable = false;
    for (const auto& line : juce::StringArray::fromLines (chapterText))
    {
        if (! line.startsWith ("|"))
        {
            inTable = false;
            continue;
        }
        const auto cells = juce::StringArray::fromTokens (line.substring (1, line.lastIndexOfChar ('|')), "|", "");
        if (cellText (cells[0]) == header)
            inTable = true;
        else if (inTable && ! cells[0].trim().startsWith ("---"))
            names.add (cellText (cells[0]));
    }
    return names;
}

juce::String chapterNamed (const juce::String& fileName)
{
    for (const auto& chapter : manualChapters())
        if (chapter.fileName == fileName)
            return chapter.text;
    ADD_FAILURE() << "no chapter " << fileName;
    return {};
}
} // namespace

// The automation chapter names each host parameter for lane 1 and slot A; lanes 2 and 3 and slots B
// and C have the same. Expanded, the list is exactly what a host lists, each name once.
TEST (ManualLists, TheAutomatableParametersAreExactlyTheHostsList)
{
    const auto listed = firstColumn (chapterNamed ("16-automation.md"), "Host parameter");
    ASSERT_GT (listed.size(), 40);
    std::multiset<juce::String> manual;
    for (const auto& name : listed)
    {
        if (name.startsWith ("Lane 1 "))
            for (const auto* lane : { "Lane 1 ", "Lane 2 ", "Lane 3 " })
                manual.insert (lane + name.substring (7));
        else if (name.startsWith ("FX A "))
            for (const auto* slot : { "FX A ", "FX B ", "FX C " })
                manual.insert (slot + name.substring (5));
        else
            manual.insert (name);
    }

    PluginProcessor processor (BuildVariant::Effect);
    std::multiset<juce::String> host;
    for (auto* parameter : processor.getParameters())
        host.insert (parameter->getName (256));

    for (const auto& name : manual)
        EXPECT_EQ (host.count (name), 1u) << "the manual lists \"" << name << "\"";
    for (const auto& name : host)
        EXPECT_EQ (manual.count (name), 1u) << "the host lists \"" << name << "\"";
}

// A preset the text names as "Factory/<folder>/<name>" is one the build installs.
TEST (ManualLists, EveryFactoryPresetTheTextNamesExists)
{
    const auto tables = vortane::presets::readTables (sourceRoot().getChildFile ("presets/factory"));
    ASSERT_TRUE (tables.ok()) << tables.errors.joinIntoString ("\n");
    std::set<juce::String> installed;
    for (const auto& preset : tables.presets)
        installed.insert (preset.relativePath());

    static const std::regex named (R"re("(Factory/[^"<>/]+/[^"<>]+)")re");
    int checked = 0;
    for (const auto& chapter : manualChapters())
        for (const auto& path : matches (chapter.text, named, 1))
        {
            ++checked;
            EXPECT_EQ (installed.count (juce::String (path)), 1u) << chapter.fileName << " names " << path;
        }
    EXPECT_GE (checked, 1) << "the quick start names a preset";
}

// The built manual's chapter of factory presets: every preset of the tables, in the browser's order
// (folders, then names, case ignored), with its description and tags, and nothing else. The page is
// made by the manual's build script and the tables read here by the preset generator's own reader.
TEST (ManualLists, TheFactoryPresetChapterIsTheTables)
{
    const auto page = juce::File (VORTANE_MANUAL_DIR).getChildFile ("index.html");
    ASSERT_TRUE (page.existsAsFile()) << page.getFullPathName();
    auto root = juce::XmlDocument::parse (page);
    ASSERT_NE (root, nullptr) << "the page parses as XML";
    auto* main = root->getChildByName ("body") != nullptr ? root->getChildByName ("body")->getChildByName ("main") : nullptr;
    ASSERT_NE (main, nullptr);

    struct Entry
    {
        juce::String folder, name, description, tags;
    };
    std::vector<Entry> shown;
    bool inChapter = false;
    juce::String folder;
    for (auto* element : main->getChildIterator())
    {
        if (element->hasTagName ("h1"))
            inChapter = element->getStringAttribute ("id") == "factory-presets";
        else if (inChapter && element->hasTagName ("h2"))
            folder = element->getAllSubText().trim();
        else if (inChapter && element->hasTagName ("div") && element->getStringAttribute ("class") == "preset")
        {
            Entry e { folder, {}, {}, {} };
            for (auto* part : element->getChildIterator())
            {
                if (part->hasTagName ("h3"))
                    e.name = part->getAllSubText().trim();
                else if (part->hasTagName ("p") && part->getStringAttribute ("class") == "tags")
                {
                    juce::StringArray tags;
                    for (auto* tag : part->getChildIterator())
                        tags.add (tag->getAllSubText().trim());
                    tags.sort (true);
                    e.tags = tags.joinIntoString (", ");
                }
                else if (part->hasTagName ("p"))
                    e.description = part->getAllSubText().trim();
            }
            shown.push_back (e);
        }
    }

    auto presets = vortane::presets::readTables (sourceRoot().getChildFile ("presets/factory")).presets;
    std::stable_sort (presets.begin(), presets.end(), [] (const auto& a, const auto& b)
                      {
                          const auto byFolder = a.folder.compareIgnoreCase (b.folder);
                          return byFolder != 0 ? byFolder < 0 : a.name.compareIgnoreCase (b.name) < 0;
                      });
    ASSERT_EQ (shown.size(), presets.size()) << "every factory preset, once";
    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& p = presets[i];
        SCOPED_TRACE (p.relativePath().toStdString());
        EXPECT_EQ (shown[i].folder, p.folder);
        EXPECT_EQ (shown[i].name, p.name);
        EXPECT_EQ (shown[i].description, p.description);
        auto tags = p.tags;
        tags.sort (true);
        EXPECT_EQ (shown[i].tags, tags.joinIntoString (", ")) << "the same tags, in any order";
    }
}

// What the editor says about a control on hover is a sentence that tells what the control does:
// at least five words, starting with a capital, never a placeholder ending in "Parameter". The
// controls are those an editor binds to a parameter (every slot binds the knobs of all nine effects).
TEST (ManualLists, EveryDescriptionTheEditorShowsIsASentence)
{
    editor_test::EditorFixture f;
    std::vector<int> shown;
    {
        std::shared_lock<std::shared_mutex> lock (f.state().registry_lock);
        for (int i = 0; i < NUM_PARAMS; ++i)
            if (! f.state().component_callbacks[(size_t) i].empty())
                shown.push_back (i);
    }
    ASSERT_GT (shown.size(), 150u);
    for (const int i : shown)
    {
        const auto& text = PARAM_DESCRIPTIONS[(size_t) i];
        const auto words = juce::StringArray::fromTokens (text, " ", "");
        EXPECT_FALSE (text.trim().endsWithIgnoreCase ("Parameter")) << PARAM_IDS[(size_t) i] << ": \"" << text << "\"";
        EXPECT_GE (words.size(), 5) << PARAM_IDS[(size_t) i] << ": \"" << text << "\"";
        EXPECT_TRUE (juce::CharacterFunctions::isUpperCase (text[0])) << PARAM_IDS[(size_t) i] << ": \"" << text << "\"";
    }
}

// The render tool's chapter names exactly the options the tool takes (its usage message).
TEST (ManualLists, TheRenderChapterNamesTheRenderToolsOptions)
{
    static const std::regex option (R"((--[a-z]+))");
    const auto source = sourceRoot().getChildFile ("tools/render/RenderMain.cpp").loadFileAsString();
    const auto usage = source.fromFirstOccurrenceOf ("\"usage: vortane_render", false, false).upToFirstOccurrenceOf (";", false, false);
    ASSERT_TRUE (usage.isNotEmpty()) << "the tool's usage message";
    const auto inUsage = matches (usage, option, 1);
    const auto inChapter = matches (chapterNamed ("17-render-tool.md"), option, 1);
    ASSERT_GE (inUsage.size(), 4u);
    for (const auto& o : inChapter)
        EXPECT_NE (std::find (inUsage.begin(), inUsage.end(), o), inUsage.end()) << "the chapter names " << o;
    for (const auto& o : inUsage)
        EXPECT_NE (std::find (inChapter.begin(), inChapter.end(), o), inChapter.end()) << "the tool takes " << o;
}
