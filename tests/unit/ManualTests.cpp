// The manual names things exactly as the editor and the hosts show them. Its source (docs/*.md)
// writes every such name in bold; each must be a name of the parameter table (display name, caption,
// choice, unit) or a text of the editor (the texts in its code and in the background artwork's
// script). The effect tables give each knob's host name and range, which must be the range the editor
// shows at the two ends; every range written "from ... to ..." uses the table's units.

#include "parameters/ParameterDefinitions.h"
#include "processor/PluginProcessor.h"
#include "state/StateManager.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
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
    const auto text = file.loadFileAsString().toStdString();
    static const std::regex literal (R"("((?:[^"\\\n]|\\.)*)")");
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
        names.insert (PARAM_SHORT_NAMES[k]);
        names.insert (PARAM_UNITS[k]);
        for (const auto& choice : PARAM_CHOICES[k])
            names.insert (choice);
    }
    for (const auto& file : sourceRoot().getChildFile ("source/ui").findChildFiles (juce::File::findFiles, true, "*.cpp;*.h"))
        addLiterals (file, names);
    // The labels printed on the editor's background picture.
    addLiterals (sourceRoot().getChildFile ("resources/generate_artwork.py"), names);
    std::set<juce::String> trimmed;
    for (const auto& name : names)
        trimmed.insert (name.trim());
    return trimmed;
}

std::set<juce::String> unitsOfTheTable()
{
    std::set<juce::String> units;
    for (const auto& unit : PARAM_UNITS)
        if (unit.isNotEmpty())
            units.insert (unit);
    return units;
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

// "from -15 dB to 15 dB": numbers with the table's units (or none).
TEST (ManualNames, EveryRangeInTheTextUsesTheTablesUnits)
{
    const auto units = unitsOfTheTable();
    static const std::regex range (R"(from (-?[0-9][0-9.]*)(?: ([^ ,.;)]+))? to (-?[0-9][0-9.]*)(?: ([^ ,.;)]+))?)");
    static const std::regex unitLike (R"(^(?:[A-Za-z%:/]+|:1)$)");
    int checked = 0;
    for (const auto& chapter : manualChapters())
    {
        const auto s = chapter.text.toStdString();
        for (auto it = std::sregex_iterator (s.begin(), s.end(), range); it != std::sregex_iterator(); ++it)
            for (const int group : { 2, 4 })
            {
                const auto unit = (*it)[group].str();
                if (unit.empty() || ! std::regex_match (unit, unitLike) || unit == "to" || unit == "the")
                    continue;
                ++checked;
                EXPECT_EQ (units.count (juce::String (unit)), 1u)
                    << chapter.fileName << ": \"" << (*it)[0].str() << "\" names the unit \"" << unit
                    << "\", which no parameter has";
            }
    }
    EXPECT_GT (checked, 10);
}

// | Knob | Host name | Range | What it does |: the host name is a parameter of slot A (without "FX A "),
// and the range is what the editor shows at the parameter's two ends.
TEST (ManualNames, EffectTablesGiveEachKnobsHostNameAndTheRangeTheEditorShows)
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
            if (cells.size() == 4 && cellText (cells[0]) == "Knob" && cellText (cells[1]) == "Host name")
            {
                inEffectTable = true;
                continue;
            }
            if (! inEffectTable || cells[0].trim().startsWith ("---") || cells.size() != 4)
                continue;

            ++rows;
            const auto hostName = cellText (cells[1]);
            const auto rangeText = cellText (cells[2]);
            std::vector<juce::String> rangesOfThatName;
            bool found = false;
            for (int i = 0; i < NUM_PARAMS; ++i)
            {
                const auto& name = PARAM_NAMES[(size_t) i];
                if (name != "FX A " + hostName)
                    continue;
                const auto shown = textAt (i, 0.0f) + " to " + textAt (i, 1.0f);
                rangesOfThatName.push_back (shown);
                found = found || shown == rangeText;
            }
            EXPECT_FALSE (rangesOfThatName.empty()) << chapter.fileName << ": no parameter is called \"FX A " << hostName << "\"";
            if (! rangesOfThatName.empty())
                EXPECT_TRUE (found) << chapter.fileName << ": \"" << hostName << "\" shows \"" << rangesOfThatName.front()
                                    << "\", the manual says \"" << rangeText << "\"";
        }
    }
    EXPECT_GE (rows, 38) << "every knob of the nine effects";
}
