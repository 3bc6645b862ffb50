// The manual holds: what it names, lists and measures is what the plug-in shows and does.
// - Names: the manual names things exactly as the editor and the hosts show them. Its source
//   (docs/*.md) writes every such name in bold; each must be a name of the parameter table (display
//   name, caption, choice, unit) or a text of the editor (the texts in its code and in the background
//   artwork's script). The effect tables give each knob's host name, range and default as the editor
//   shows them; every range written "from ... to ..." uses the table's units.
// - Lists: the automation chapter against the host's parameters, the factory preset chapter of the
//   built page against the preset tables, the render chapter against the tool's options, and what the
//   editor says on hover.
// - Sound: the levels and times the chapters give, measured through the processor.

#include "EditorTestSupport.h"
#include "ProcessorTestRig.h"
#include "parameters/ParameterDefinitions.h"
#include "presets/PresetTable.h"
#include "processor/PluginProcessor.h"
#include "reference/ReferenceMaterial.h"
#include "state/StateManager.h"
#include "support/TestHelpers.h"
#include "ui/controls/TextParamSlider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <optional>
#include <regex>
#include <set>
#include <shared_mutex>
#include <sstream>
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
// at least five words, starting with a word (often the control's own caption, "sync: ..."), never a
// placeholder ending in "Parameter". The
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
        EXPECT_TRUE (juce::CharacterFunctions::isLetter (text[0])) << PARAM_IDS[(size_t) i] << ": \"" << text << "\"";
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

// ---- what the chapters say about the sound --------------------------------------------------------

// What the manual tells a producer about the sound, measured through the processor: the figures it
// gives are read from its chapters (docs/*.md), so a chapter that states a wrong level, time or name
// fails here, and so does a change of the processor that makes a chapter wrong.

namespace
{
using namespace processor_rig;
using testing_support::parameterIndexOf;

juce::String chapter (const juce::String& fileName)
{
    const auto file = juce::File (VORTANE_SOURCE_ROOT).getChildFile ("docs").getChildFile (fileName);
    EXPECT_TRUE (file.existsAsFile()) << fileName;
    return file.loadFileAsString();
}

// The first number the pattern's group 1 captures in the chapter; NaN (and a failure) when the
// chapter no longer says it.
double numberInChapter (const juce::String& fileName, const std::string& pattern)
{
    // Lines wrap anywhere: the pattern's spaces match any run of white space.
    const auto text = std::regex_replace (chapter (fileName).toStdString(), std::regex (R"(\s+)"), " ");
    std::smatch match;
    if (! std::regex_search (text, match, std::regex (pattern)))
    {
        ADD_FAILURE() << fileName << " no longer says /" << pattern << "/";
        return std::nan ("");
    }
    return std::stod (match[1].str());
}

void set (Rig& rig, const char* id, float plain)
{
    rig.set (parameterIndexOf (id), plain);
}

// The amplitude of one frequency in s[from, from + length): the window holds whole periods of it.
double amplitudeAt (const Signal& s, size_t from, size_t length, double frequencyHz, double sampleRate)
{
    std::complex<double> sum {};
    for (size_t i = 0; i < length; ++i)
        sum += (double) s[from + i] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequencyHz * (double) i / sampleRate);
    return 2.0 * std::abs (sum) / (double) length;
}

double dB (double ratio)
{
    return 20.0 * std::log10 (std::max (ratio, 1.0e-12));
}
} // namespace

// ---- side-by-side slots are averaged by activity ---------------------------------------------------

// Every lane sends to the slots under test, so each slot hears the whole input (a 1 kHz sine). FX A
// passes it dry (Dry/Wet 0); FX B and FX C are frequency shifters moving it to 1500 Hz and 500 Hz, so
// each slot's share of the output can be read at its own frequency. Each slot alone gives its own
// level (the shifters lose a little); the weight is the level beside the others against that.
struct SlotBlend
{
    const char* name;
    bool withC;
};

void PrintTo (const SlotBlend& c, std::ostream* os)
{
    *os << c.name;
}

class ManualParallelSlots : public ::testing::TestWithParam<SlotBlend>
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr float amplitude = 0.25f;
    static constexpr double slotHz[3] = { 1000.0, 1500.0, 500.0 };

    // The level (dB against the input) at each slot's frequency, with the given slots fed.
    static std::array<double, 3> levels (std::array<bool, 3> fed)
    {
        Rig rig (BuildVariant::Effect, rate, 512);
        const char* slots[3] = { "FX_A", "FX_B", "FX_C" };
        for (const auto* lane : { "LANE_1_", "LANE_2_", "LANE_3_" })
            for (size_t s = 0; s < 3; ++s)
                if (fed[s])
                    set (rig, (juce::String (lane) + slots[s]).toRawUTF8(), 1.0f);
        set (rig, "FX_A_DRYWET", 0.0f);
        for (const auto& [slot, shiftHz] : { std::pair { "FX_B_", 500.0f }, std::pair { "FX_C_", -500.0f } })
        {
            const juce::String prefix (slot);
            set (rig, (prefix + "EFFECT").toRawUTF8(), 5.0f); // pitch
            set (rig, (prefix + "PITCH_HZ_MODE").toRawUTF8(), 1.0f);
            set (rig, (prefix + "PITCH_HZ_FREQ").toRawUTF8(), shiftHz);
            set (rig, (prefix + "DRYWET").toRawUTF8(), 100.0f);
        }
        const auto out = rig.run (sine ((int) rate, 1000.0, rate, amplitude), { 512 });
        // 0.2 s from the second half: whole periods of 500, 1000 and 1500 Hz.
        std::array<double, 3> result {};
        for (size_t s = 0; s < 3; ++s)
            result[s] = dB (amplitudeAt (out[0], 24000, 9600, slotHz[s], rate) / amplitude);
        return result;
    }
};

TEST_P (ManualParallelSlots, EachSoundingSlotIsHeardAtTheWeightTheFlowsChapterGives)
{
    const auto blend = GetParam();
    std::array<double, 3> alone {};
    for (size_t s = 0; s < 3; ++s)
    {
        std::array<bool, 3> only {};
        only[s] = true;
        alone[s] = levels (only)[s];
        EXPECT_NEAR (alone[s], 0.0, 1.0) << "slot " << s << " alone is about as loud as its input";
    }

    const auto together = levels ({ true, true, blend.withC });
    const auto weight = [&] (size_t s) { return together[s] - alone[s]; };
    if (! blend.withC)
    {
        const double half = numberInChapter ("08-flows.md", R"(\| two [^|]*\|[^|(]*\((-?[0-9.]+) dB\))");
        EXPECT_NEAR (weight (0), half, 0.2) << "FX A";
        EXPECT_NEAR (weight (1), half, 0.2) << "FX B";
    }
    else
    {
        const double c = numberInChapter ("08-flows.md", R"(\*\*FX C\*\* at [^(|]*\((-?[0-9.]+) dB\))");
        const double ab = numberInChapter ("08-flows.md", R"(\*\*FX A\*\* and \*\*FX B\*\* at [^(|]*\((-?[0-9.]+) dB\))");
        EXPECT_NEAR (weight (0), ab, 0.2) << "FX A";
        EXPECT_NEAR (weight (1), ab, 0.2) << "FX B";
        EXPECT_NEAR (weight (2), c, 0.2) << "FX C";
    }
}

INSTANTIATE_TEST_SUITE_P (Slots, ManualParallelSlots,
                          ::testing::Values (SlotBlend { "TwoSlots", false }, SlotBlend { "ThreeSlots", true }),
                          [] (const auto& info) { return std::string (info.param.name); });

// ---- bypass skips the input gain -------------------------------------------------------------------

// The BYPASS button and the host's own bypass both output the input as it came in, delayed by the
// latency, whatever In says; the processed path at Mix 0 (the dry signal) carries In. The signal-flow
// chapter gives the difference for In at +6 dB.
class ManualBypassLevel : public ::testing::TestWithParam<bool>
{
};

TEST_P (ManualBypassLevel, IsTheInputWithoutInDelayedByTheLatency)
{
    const bool hostBypass = GetParam();
    const double rate = 48000.0;
    Rig rig (BuildVariant::Effect, rate, 256);
    set (rig, "GLOBAL_INPUT_GAIN", 6.0f);
    const int latency = rig.latency();
    ASSERT_EQ (latency, 480);
    const auto in = sine (24000, 440.0, rate, 0.25f);

    if (! hostBypass)
        set (rig, "GLOBAL_BYPASS", 1.0f);
    const auto bypassed = rig.run (in, in, { 256 }, {}, hostBypass);
    EXPECT_LT (maxAbsDifference (bypassed[0], delayedWithStartFade (in, latency), 4096), 1.0e-6f);

    Rig dry (BuildVariant::Effect, rate, 256);
    set (dry, "GLOBAL_INPUT_GAIN", 6.0f);
    set (dry, "GLOBAL_MIX", 0.0f);
    const auto processed = dry.run (in, { 256 });
    const double quieter = dB (rms (processed[0], 4096, 24000) / rms (bypassed[0], 4096, 24000));
    EXPECT_NEAR (quieter, numberInChapter ("03-signal-flow.md", R"(with \*\*In\*\* at \+6 dB, bypass sounds\s+([0-9.]+) dB quieter)"), 0.05);
}

INSTANTIATE_TEST_SUITE_P (Bypass, ManualBypassLevel, ::testing::Bool(),
                          [] (const auto& info) { return std::string (info.param ? "HostBypass" : "BypassButton"); });

// ---- what INIT resets ------------------------------------------------------------------------------

// The presets chapter: INIT resets what presets hold (sends, effects, flows) and leaves detection,
// lane gain, mute and solo, the output EQ, In, Out, Mix and the ducking as they are.
TEST (ManualInit, ResetsWhatPresetsHoldAndKeepsTheRest)
{
    Rig rig (BuildVariant::Effect, 48000.0, 512);
    struct Setting
    {
        const char* id;
        float value;
        bool keptByInit;
    };
    const Setting settings[] = {
        { "TD_THRESHOLD_A", -20.0f, true },   { "TD_HOLD_A", 40.0f, true },       { "TD_LOOKAHEAD", 3.0f, true },
        { "TD_DETECTION_MODE", 1.0f, true },  { "LANE_1_GAIN", -4.0f, true },     { "LANE_2_MUTE", 0.0f, true },
        { "LANE_3_SOLO", 1.0f, true },        { "LANE_1_OUT_EQ_4_ON", 1.0f, true }, { "LANE_2_OUT_EQ_4_GAIN", 6.0f, true },
        { "GLOBAL_INPUT_GAIN", 3.0f, true },  { "GLOBAL_OUTPUT_GAIN", -3.0f, true }, { "GLOBAL_MIX", 60.0f, true },
        { "GLOBAL_SC_MASTER", 1.0f, true },   { "GLOBAL_SC_RATIO", 4.0f, true },  { "GLOBAL_SC_RELEASE", 300.0f, true },
        { "LANE_1_FX_A", 1.0f, false },       { "FX_A_EFFECT", 1.0f, false },     { "FX_B_DELAY_TIME", 500.0f, false },
        { "FX_C_DRYWET", 30.0f, false },      { "FX_FLOW_FLOW_AB", 1.0f, false },
    };
    for (const auto& s : settings)
        set (rig, s.id, s.value);

    rig->stateManager->load_init_preset();

    for (const auto& s : settings)
    {
        const int index = parameterIndexOf (s.id);
        const float expected = s.keptByInit ? s.value : ParameterDefinitions::PARAM_DEFAULTS[(size_t) index];
        EXPECT_NEAR (rig->stateManager->get_raw_value (index), expected, 1.0e-3f) << s.id;
    }
}

// ---- a lane's mute as a host shows it ----------------------------------------------------------------

// "Lane N Mute" reads 1 and "Playing" while the lane sounds, so a lit toggle in a host means the lane
// plays; 0 ("Muted") silences it.
TEST (ManualLaneMute, OneMeansTheLanePlays)
{
    const auto lanes = chapter ("06-lanes.md");
    const double rate = 48000.0;
    for (const float value : { 1.0f, 0.0f })
    {
        const auto text = juce::String (value > 0.5f ? "Playing" : "Muted");
        const auto index = parameterIndexOf ("LANE_3_MUTE");
        Rig rig (BuildVariant::Effect, rate, 512);
        EXPECT_EQ (rig->stateManager->get_parameter_text (index, value).trim(), text);
        EXPECT_TRUE (lanes.contains (juce::String ((int) value) + " (\"" + text + "\")")) << text;
        // A steady sine is lane 3's after its start.
        set (rig, "LANE_3_MUTE", value);
        const auto in = sine (24000, 440.0, rate, 0.25f);
        const auto out = rig.run (in, { 512 });
        const double level = dB (rms (out[0], 12000, 24000) / rms (in, 12000, 24000));
        if (value > 0.5f)
            EXPECT_NEAR (level, 0.0, 0.1);
        else
            EXPECT_LT (level, -80.0);
    }
}

// ---- how fast lane 1 opens on a hit ------------------------------------------------------------------

namespace
{
// When lane 1 is half and 90 % open on a hit: the median over the hits, in ms after the onset
// (negative: before it).
struct Opening
{
    double halfMs = std::nan ("");
    double mostMs = std::nan ("");
};

// Lane 1's share of each hit (onsets in samples at 48 kHz), measured on the multi-output build's
// "Lane 1 Pre-FX" against the delayed input, in 0.25 ms windows from 2.5 ms before the onset.
Opening laneOneOpening (const Signal& left, const Signal& right, const std::vector<int>& onsets, float lookaheadMs)
{
    const double rate = 48000.0;
    Rig rig (BuildVariant::MultiOut, rate, 512, true);
    set (rig, "TD_LOOKAHEAD", lookaheadMs);
    const int latency = rig.latency();
    const auto out = rig.run (left, right, { 512 });
    const auto& lane1 = out[2];

    const int window = (int) (rate * 0.00025);
    const auto firstReaching = [&] (int onset, double fraction) -> std::optional<double>
    {
        for (int start = onset - 10 * window; start + window < onset + (int) (0.05 * rate); start += window)
        {
            if (start < 0 || start + latency + window >= (int) lane1.size())
                break;
            double inEnergy = 0.0, laneEnergy = 0.0;
            for (int i = start; i < start + window; ++i)
            {
                inEnergy += (double) left[(size_t) i] * left[(size_t) i];
                laneEnergy += (double) lane1[(size_t) (i + latency)] * lane1[(size_t) (i + latency)];
            }
            if (inEnergy > 1.0e-6 && std::sqrt (laneEnergy / inEnergy) >= fraction)
                return (start + window - onset) * 1000.0 / rate;
        }
        return std::nullopt;
    };
    const auto median = [&] (double fraction)
    {
        std::vector<double> times;
        for (const int onset : onsets)
            if (const auto ms = firstReaching (onset, fraction))
                times.push_back (*ms);
        EXPECT_GE (times.size(), onsets.size() / 2) << "lane 1 opens on most hits";
        if (times.empty())
            return std::nan ("");
        std::sort (times.begin(), times.end());
        return times[times.size() / 2];
    };
    return { median (0.5), median (0.9) };
}

// The detection chapter's table of these times: the row of the drums and the lookahead, its
// "N ms after" or "N ms before" figures.
Opening openingInChapter (const juce::String& drums, int lookaheadMs)
{
    const auto rowPattern = std::regex (R"(^\| )" + drums.toStdString() + R"( \| )" + std::to_string (lookaheadMs)
                                        + R"( ms \| ([^|]*)\| ([^|]*)\|)");
    const auto text = chapter ("05-detection.md").toStdString();
    std::smatch row;
    std::istringstream lines (text);
    for (std::string line; std::getline (lines, line);)
        if (std::regex_search (line, row, rowPattern))
        {
            const auto figure = [] (const std::string& cell)
            {
                std::smatch m;
                if (! std::regex_search (cell, m, std::regex (R"(([0-9.]+) ms (after|before))")))
                    return std::nan ("");
                return (m[2] == "before" ? -1.0 : 1.0) * std::stod (m[1].str());
            };
            return { figure (row[1].str()), figure (row[2].str()) };
        }
    ADD_FAILURE() << "05-detection.md has no row for " << drums << " at " << lookaheadMs << " ms";
    return {};
}

void expectOpeningAsTheChapterSays (const Opening& measured, const juce::String& drums, int lookaheadMs)
{
    const auto said = openingInChapter (drums, lookaheadMs);
    EXPECT_NEAR (measured.halfMs, said.halfMs, 0.75) << drums << ", lookahead " << lookaheadMs << " ms: half open";
    EXPECT_NEAR (measured.mostMs, said.mostMs, 1.5) << drums << ", lookahead " << lookaheadMs << " ms: 90 % open";
}
} // namespace

TEST (ManualLookahead, LaneOneOpensOnOurDrumLoopWhenTheDetectionChapterSays)
{
    using namespace vortane::reference;
    const auto drums = makeMaterial (MaterialKind::drums);
    for (const int lookahead : { 10, 0 })
        expectOpeningAsTheChapterSays (laneOneOpening (drums.left, drums.right, drums.onsets, (float) lookahead),
                                       "our synthetic drum loop", lookahead);
}

#if VORTANE_HAS_REAL_MATERIAL
 #include "reference/RealMaterial.h"

// The same on the drum loops played on recorded kits, at the hard hits (kicks and backbeat snares)
// where their recorded attacks begin.
TEST (ManualLookahead, LaneOneOpensOnRecordedDrumsWhenTheDetectionChapterSays)
{
    using namespace vortane::reference;
    const std::pair<RealPiece, const char*> loops[] = { { RealPiece::rockDrums, "recorded rock kit" },
                                                        { RealPiece::funkDrums, "recorded funk kit, roomy" } };
    for (const auto& [piece, drums] : loops)
    {
        RealMaterial m;
        std::string error;
        ASSERT_TRUE (makeRealMaterial (piece, -1.0, m, error)) << error;
        std::vector<int> hardHits;
        for (const auto& hit : m.hits)
            if (hit.hitClass == HitClass::hardHit)
                hardHits.push_back (hit.onsetSample);
        for (const int lookahead : { 10, 0 })
            expectOpeningAsTheChapterSays (laneOneOpening (m.left, m.right, hardHits, (float) lookahead), drums, lookahead);
    }
}
#endif
