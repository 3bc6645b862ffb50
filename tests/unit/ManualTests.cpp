// The manual names things exactly as the editor and the hosts show them. Its source (docs/*.md)
// writes every such name in bold; each must be a name of the parameter table (display name, caption,
// choice, unit) or a text of the editor (the texts in its code and in the background artwork's
// script). The effect tables give each knob's host name and range, which must be the range the editor
// shows at the two ends; every range written "from ... to ..." uses the table's units.

#include "parameters/ParameterDefinitions.h"
#include "processor/PluginProcessor.h"
#include "state/StateManager.h"
#include "ui/controls/TextParamSlider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#ifndef VORTANE_SOURCE_ROOT
 #error "the build gives this file the source tree's root"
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
// it, at its two ends, on a knob ("-15 dB") or in a text value ("-15.0dB"). A stale range, unit or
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
