/*
 * Turns the text of preset tables into checked presets, with values converted to what the plug-in
 * would hold. The parser walks a table line by line and keeps one current preset that the
 * following lines fill; checks that need the complete preset wait until the next `preset:` or the
 * end of the text. Faults are collected as messages while reading goes on, and a single one
 * empties the list of presets at the end. The folder reader runs this over the files in name
 * order, joins the results and applies the same rule to the whole set.
 */
#include "PresetTable.h"

#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterText.h"
#include "state/StateManager.h"
#include "ui/presets/PresetTagList.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

using namespace ParameterDefinitions;

namespace vortane::presets
{
namespace
{
constexpr int minimumTags = 2;
constexpr int maximumTags = 5;

int indexOfId (const juce::String& id)
{
    // Built on the first call and kept for the life of the program, so later lookups cost one map
    // search. IDs are matched with their case; an unknown one gives -1, which callers must test
    // before indexing the PARAM_ arrays.
    static const std::map<juce::String, int> indices = []
    {
        std::map<juce::String, int> m;
        for (int i = 0; i < NUM_PARAMS; ++i)
            m[PARAM_IDS[(size_t) i]] = i;
        return m;
    }();
    const auto found = indices.find (id);
    return found != indices.end() ? found->second : -1;
}

bool isOutputEq (int index) { return PARAM_IDS[(size_t) index].contains ("OUT_EQ"); }

// A parameter whose whole range is off/on: the sends and the switches.
bool isSwitch (int index)
{
    // The step size is not looked at, so a continuous 0 to 1 parameter without unit or choices
    // passes too; `on` and `off` then mean its two ends.
    const auto& range = PARAM_RANGES[(size_t) index];
    return PARAM_CHOICES[(size_t) index].isEmpty() && PARAM_UNITS[(size_t) index].isEmpty() && range.start == 0.0f
           && range.end == 1.0f;
}

// The shortest text that reads back as the same float ("0.025", "20000").
juce::String formatPlain (float value)
{
    char buffer[64];
    // to_chars writes no terminating null, so the text's length is taken from the end pointer it
    // returns.
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value);
    return result.ec == std::errc() ? juce::String (buffer, (size_t) (result.ptr - buffer)) : juce::String (value);
}

juce::String rangeText (int index)
{
    const auto& range = PARAM_RANGES[(size_t) index];
    auto text = formatPlain (range.start) + " to " + formatPlain (range.end);
    if (PARAM_UNITS[(size_t) index].isNotEmpty())
        text << " " << PARAM_UNITS[(size_t) index];
    return text;
}

bool isLegalFolderName (const juce::String& folder)
{
    // The dots-and-spaces test refuses `.` and `..`, which would name a folder other than one
    // below Factory; the trim test refuses spaces at either end.
    return folder.isNotEmpty() && folder == juce::File::createLegalFileName (folder) && ! folder.containsOnly (". ")
           && folder.trim() == folder;
}

// A strict number: optional sign, digits, optional fraction. Nothing else.
bool readNumber (const juce::String& text, float& value)
{
    const auto trimmed = text.trim();
    // A sign may stand only at index 0: `1-2` has one at index 1 and fails, as does `+-5`. `1.2.3`
    // fails because its first and last dots differ, `-.` because it has no digit, and `1e3`
    // because of the letter.
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("+-0123456789.") || trimmed.lastIndexOfAnyOf ("+-") > 0
        || trimmed.indexOfChar ('.') != trimmed.lastIndexOfChar ('.') || ! trimmed.containsAnyOf ("0123456789"))
        return false;
    value = (float) read_leading_number (trimmed);
    // A NaN must not get out of here: the caller's range test compares with < and >, and both are
    // false for a NaN.
    return std::isfinite (value);
}
} // namespace

// `sweep amount="a b" slow` gives the kind `sweep`, the argument amount = `a b` and the rest
// `slow`. The quotes keep `a b` in one token and are stripped afterwards. An empty text returns an
// empty kind, which the table parser reports.
Intent parseIntent (const juce::String& text)
{
    Intent intent;
    intent.text = text.trim();
    auto words = juce::StringArray::fromTokens (intent.text, " \t", "\"");
    words.removeEmptyStrings();
    if (words.isEmpty())
        return intent;
    intent.kind = words[0];
    juce::StringArray rest;
    for (int i = 1; i < words.size(); ++i)
    {
        const auto& word = words[i];
        const auto equals = word.indexOfChar ('=');
        // A word that begins with `=` has no key and goes to the rest. A key given again replaces
        // its earlier value.
        if (equals > 0)
            intent.arguments.set (word.substring (0, equals), word.substring (equals + 1).unquoted());
        else
            rest.add (word);
    }
    intent.rest = rest.joinIntoString (" ");
    return intent;
}

// Tries the readings from the most specific to the most general: a choice name, then on/off, then
// a number that must lie in the range and on a step. An error text means failure, and `value` then
// stays at 0, so callers must look at `error` first.
ValueResult parseParameterValue (int index, const juce::String& written)
{
    ValueResult result;
    if (index < 0 || index >= NUM_PARAMS)
    {
        result.error = "no such parameter";
        return result;
    }

    const auto i = (size_t) index;
    const auto& id = PARAM_IDS[i];
    const auto& unit = PARAM_UNITS[i];
    const auto& choices = PARAM_CHOICES[i];
    auto text = written.trim();
    if (text.isEmpty())
    {
        result.error = id + " has no value";
        return result;
    }

    // The unit may follow the value, as the editor shows it; another unit is a mistake, not a hint.
    if (unit.isNotEmpty() && text.endsWithIgnoreCase (" " + unit))
        text = text.dropLastCharacters (unit.length() + 1).trim();

    // A parameter with choices is settled in this block: a number that is not itself a choice name
    // is an error here and does not fall through to the numeric reading.
    if (! choices.isEmpty())
    {
        for (int k = 0; k < choices.size(); ++k)
            if (text.equalsIgnoreCase (choices[k]))
            {
                // The output EQ's band types count from where their range starts (low band 2-3,
                // high band 4-5); every other choice list starts at 0.
                const auto& range = PARAM_RANGES[i];
                // With the range 4 to 5 and two choices, round (5 - 4) + 1 = 2 matches the list's
                // size, so the second choice (k = 1) becomes 1 + 4 = 5. If the sizes differ, k
                // itself is the value.
                const bool offset = (int) std::lround (range.end - range.start) + 1 == choices.size();
                result.value = (float) k + (offset ? range.start : 0.0f);
                return result;
            }
        result.error = "'" + written.trim() + "' is not a choice of " + id + " (one of: " + choices.joinIntoString (", ") + ")";
        return result;
    }

    // Has to come before the numeric reading, which refuses letters; `1` and `0` still take the
    // numeric path.
    if (isSwitch (index) && (text.equalsIgnoreCase ("on") || text.equalsIgnoreCase ("off")))
    {
        result.value = text.equalsIgnoreCase ("on") ? 1.0f : 0.0f;
        return result;
    }

    float value = 0.0f;
    if (! readNumber (text, value))
    {
        result.error = "'" + written.trim() + "' is no value of " + id + " (a number"
                       + (unit.isNotEmpty() ? juce::String (" in ") + unit : juce::String())
                       + (isSwitch (index) ? ", or on/off" : "") + ")";
        return result;
    }

    const auto& range = PARAM_RANGES[i];
    // Both ends of the range are legal values.
    if (value < range.start || value > range.end)
    {
        result.error = written.trim() + " is out of the range of " + id + " (" + rangeText (index) + ")";
        return result;
    }

    // A value between the parameter's steps would be moved to a step by the plug-in, and the
    // preset would not hold what the table says.
    const auto snapped = range.snapToLegalValue (value);
    // The tolerance absorbs float rounding and grows with the value: 0.0001 up to a magnitude of
    // 1, but 0.1 at 1000. With steps of 0.5, a written 0.3 snaps to 0.5, is 0.2 away and is
    // refused.
    if (std::abs (snapped - value) > 1.0e-4f * std::max (1.0f, std::abs (value)))
    {
        result.error = written.trim() + " is between the steps of " + id + " (steps of " + formatPlain (range.interval)
                       + (unit.isNotEmpty() ? " " + unit : juce::String()) + "; nearest " + formatPlain (snapped) + ")";
        return result;
    }

    // The value as the plug-in holds it: a host parameter keeps a position on its range, which
    // JUCE turns back into a value on its steps.
    result.value = PARAM_IS_HOST_PARAMETER[i] ? range.snapToLegalValue (range.convertFrom0to1 (range.convertTo0to1 (snapped)))
                                              : snapped;
    return result;
}

TableResult parseTable (const juce::String& text, const juce::String& source)
{
    TableResult result;
    juce::String folder;
    int folderLine = 0;
    // Points into `result.presets`, so a push_back there may leave it dangling; it is taken anew
    // straight after the one place that appends.
    FactoryPreset* current = nullptr;
    std::map<juce::String, int> namesInFolder; // lower-case name -> line
    std::map<int, int> seenParameters;         // index -> line, of the current preset

    const auto fail = [&] (int line, const juce::String& message)
    { result.errors.add (source + ":" + juce::String (line) + ": " + message); };

    // The checks that need the whole preset: run when the next preset starts and at the end.
    const auto finish = [&]
    {
        // Nothing is open at the first `preset:` of a table, after a `preset:` that was refused,
        // or in a table without presets.
        if (current == nullptr)
            return;
        const auto where = current->line;
        const auto label = "preset '" + current->name + "'";
        if (current->description.isEmpty())
            fail (where, label + " has no description");
        if (current->tags.size() < minimumTags || current->tags.size() > maximumTags)
            fail (where, label + " has " + juce::String (current->tags.size()) + " tags; a preset has "
                             + juce::String (minimumTags) + " to " + juce::String (maximumTags));
        if (current->intents.empty())
            fail (where, label + " has no intent");
        // This has to wait for the end of the preset, since `output-eq: yes` may stand below the
        // parameter lines it permits. The message names the line of the setting, not that of the
        // preset.
        if (! current->includesOutputEq)
            for (const auto& setting : current->values)
                if (isOutputEq (setting.index))
                    fail (setting.line, PARAM_IDS[(size_t) setting.index]
                                            + " is held only by presets that include the output EQ (add 'output-eq: yes')");

        // The save dialog writes tags in the list's order.
        juce::StringArray ordered;
        for (const auto& tag : PresetTagList())
            if (current->tags.contains (tag))
                ordered.add (tag);
        current->tags = ordered;
        // Duplicates are judged within one preset; without this, the next preset could not set the
        // same parameter.
        seenParameters.clear();
    };

    auto lines = juce::StringArray::fromLines (text);
    for (int n = 0; n < lines.size(); ++n)
    {
        const int lineNumber = n + 1;
        const auto line = lines[n].trim();
        if (line.isEmpty() || line.startsWithChar ('#'))
            continue;

        // Whichever of `=` and `:` comes first decides the kind of line. `TD_THRESHOLD_A = -20` is
        // a parameter line, while `intent: sweep amount=3` has its colon first and is a key line.
        // A lower-case word before `=` fails the character test and, without a colon, ends in the
        // error further down.
        const auto equals = line.indexOfChar ('=');
        const auto colon = line.indexOfChar (':');
        const bool isParameterLine = equals > 0 && (colon < 0 || equals < colon)
                                     && line.substring (0, equals).trim().containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");

        if (isParameterLine)
        {
            const auto id = line.substring (0, equals).trim();
            const auto valueText = line.substring (equals + 1).trim();
            if (current == nullptr)
            {
                fail (lineNumber, "a parameter line before the first 'preset:'");
                continue;
            }
            const auto index = indexOfId (id);
            if (index < 0)
            {
                fail (lineNumber, "unknown parameter ID '" + id + "'");
                continue;
            }
            // The output EQ's parameters pass here whatever the preset says so far; whether it
            // includes them is decided in `finish`.
            if (! PARAM_IS_SAVED_IN_PRESET[(size_t) index] && ! isOutputEq (index))
            {
                fail (lineNumber, id + " is not held by presets (it stays as the user set it)");
                continue;
            }
            if (const auto seen = seenParameters.find (index); seen != seenParameters.end())
            {
                fail (lineNumber, id + " is set twice (first on line " + juce::String (seen->second) + ")");
                continue;
            }
            // Noted before the value is parsed, so a second line for the same parameter is
            // reported as a repeat even if the first one's value was bad.
            seenParameters[index] = lineNumber;
            const auto parsed = parseParameterValue (index, valueText);
            if (parsed.error.isNotEmpty())
            {
                fail (lineNumber, parsed.error);
                continue;
            }
            // The comparison is on the parsed floats, not the text: with a default of 0.5, both
            // `0.5` and `0.50` are refused.
            if (parsed.value == PARAM_DEFAULTS[(size_t) index])
            {
                fail (lineNumber, id + " = " + valueText + " is INIT's value; the table holds only what differs");
                continue;
            }
            current->values.push_back ({ index, parsed.value, valueText, lineNumber });
            continue;
        }

        // Covers a line without a colon (-1) and one that starts with it (0), which has no key.
        if (colon <= 0)
        {
            fail (lineNumber, "expected 'key: value' or 'PARAM_ID = value'");
            continue;
        }

        const auto key = line.substring (0, colon).trim().toLowerCase();
        const auto value = line.substring (colon + 1).trim();

        if (key == "folder")
        {
            // The first accepted folder stays in force. A refused name leaves folderLine at 0, so
            // the `preset:` lines that follow and the check at the end report a missing folder as
            // well.
            if (folderLine != 0)
                fail (lineNumber, "a second 'folder:' (the first is on line " + juce::String (folderLine) + ")");
            else if (! isLegalFolderName (value) || value.equalsIgnoreCase ("User"))
                fail (lineNumber, "'" + value + "' is not a usable folder name");
            else
            {
                folder = value;
                folderLine = lineNumber;
            }
            continue;
        }

        if (key == "preset")
        {
            // Closes the previous preset while `current` still points to it, before the push_back
            // below can move the vector's contents.
            finish();
            if (folderLine == 0)
            {
                fail (lineNumber, "'preset:' before the table's 'folder:'");
                current = nullptr;
                continue;
            }
            if (value.isEmpty() || StateManager::legal_preset_name (value) != value)
                fail (lineNumber, "'" + value + "' is not a usable preset name (a file name without control characters or "
                                  + juce::String ("\"#@,;:<>*^|?\\/") + ")");
            else if (value.equalsIgnoreCase ("INIT"))
                fail (lineNumber, "'INIT' is the name of the init preset");
            // Names become file names, and on a file system that ignores case `Kick` and `kick`
            // would be one file, so names are compared in lower case. One map serves the whole
            // table because a table has one folder.
            const auto lower = value.toLowerCase();
            if (const auto seen = namesInFolder.find (lower); seen != namesInFolder.end())
                fail (lineNumber, "duplicate preset name '" + value + "' in folder " + folder + " (first on line "
                                      + juce::String (seen->second) + ")");
            else
                namesInFolder[lower] = lineNumber;

            // The preset is opened even if its name was refused, so that the lines below it are
            // still checked instead of being reported as standing before the first preset.
            result.presets.push_back ({});
            current = &result.presets.back();
            current->folder = folder;
            current->name = value;
            current->source = source;
            current->line = lineNumber;
            continue;
        }

        if (current == nullptr)
        {
            fail (lineNumber, "'" + key + ":' before the first 'preset:'");
            continue;
        }

        if (key == "description")
        {
            if (current->description.isNotEmpty())
                fail (lineNumber, "a second description");
            current->description = value;
        }
        else if (key == "tags")
        {
            auto tags = juce::StringArray::fromTokens (value, ",", {});
            tags.trim();
            tags.removeEmptyStrings();
            for (const auto& tag : tags)
            {
                // The search ignores case, but the list's own spelling is stored, which `finish`
                // relies on when it puts the tags in order.
                const auto known = PresetTagList().indexOf (tag, true);
                if (known < 0)
                    fail (lineNumber, "unknown tag '" + tag + "'");
                else if (current->tags.contains (PresetTagList()[known]))
                    fail (lineNumber, "tag '" + tag + "' given twice");
                else
                    current->tags.add (PresetTagList()[known]);
            }
        }
        else if (key == "intent")
        {
            const auto intent = parseIntent (value);
            if (intent.kind.isEmpty())
                fail (lineNumber, "an empty intent");
            else
                current->intents.push_back (intent);
        }
        else if (key == "exception")
        {
            if (value.isEmpty())
                fail (lineNumber, "an empty exception");
            else
                current->exceptions.add (value);
        }
        else if (key == "detection")
        {
            if (! current->detection.empty() || current->detectionFit)
                fail (lineNumber, "a second 'detection:' line");
            else if (value.equalsIgnoreCase ("fit"))
                current->detectionFit = true;
            else
                for (const auto& item : juce::StringArray::fromTokens (value, ",", {}))
                {
                    const auto id = item.upToFirstOccurrenceOf ("=", false, false).trim();
                    const auto valueText = item.fromFirstOccurrenceOf ("=", false, false).trim();
                    const auto index = indexOfId (id);
                    // An item without `=` leaves valueText empty and is refused here. A bad item
                    // is skipped, and the rest of the line is still read.
                    if (index < 0 || ! id.startsWith ("TD_") || valueText.isEmpty())
                    {
                        fail (lineNumber, "'" + item.trim() + "' is not a detection setting (TD_... = value, or 'fit')");
                        continue;
                    }
                    DetectionSetting setting { index, 0.0f, false, valueText, lineNumber };
                    if (valueText.startsWithIgnoreCase ("peak"))
                    {
                        // The dB thresholds only: "peak-8", "peak - 8 dB".
                        const auto offset = valueText.substring (4).removeCharacters (" ").upToFirstOccurrenceOf ("dB", false, true);
                        // For `peak - 8 dB`, the text after `peak` loses its spaces to become
                        // `-8dB` and is cut at the unit to `-8`. A bare `peak` leaves nothing and
                        // is refused.
                        if (PARAM_UNITS[(size_t) index] != "dB" || ! offset.containsOnly ("+-.0123456789") || offset.isEmpty())
                        {
                            fail (lineNumber, "'" + item.trim() + "': only a dB threshold can be set relative to the peak (peak-8)");
                            continue;
                        }
                        // No range check is possible at this point, because the threshold itself
                        // depends on the material's peak.
                        setting.value = offset.getFloatValue();
                        setting.relativeToPeak = true;
                    }
                    else
                    {
                        // The same rules as for a parameter line, except that a value equal to the
                        // default is accepted here.
                        const auto parsed = parseParameterValue (index, valueText);
                        if (parsed.error.isNotEmpty())
                        {
                            fail (lineNumber, parsed.error);
                            continue;
                        }
                        setting.value = parsed.value;
                    }
                    current->detection.push_back (setting);
                }
        }
        else if (key == "output-eq")
        {
            if (value.equalsIgnoreCase ("yes"))
                current->includesOutputEq = true;
            else if (value.equalsIgnoreCase ("no"))
                current->includesOutputEq = false;
            else
                fail (lineNumber, "output-eq is 'yes' or 'no', not '" + value + "'");
        }
        else
        {
            fail (lineNumber, "unknown key '" + key + ":'");
        }
    }
    // The last preset has no following `preset:` line to trigger its checks.
    finish();

    if (folderLine == 0)
        result.errors.add (source + ": no 'folder:' line");

    // Callers get either a complete table or no presets, so a partly read one cannot be written
    // out by mistake.
    if (! result.ok())
        result.presets.clear();
    return result;
}

TableResult readTables (const juce::File& folder)
{
    TableResult all;
    auto files = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + tableExtension);
    // The order findChildFiles returns depends on the file system; sorting keeps the order of
    // presets and messages the same on every machine.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFileName() < b.getFileName(); });
    if (files.isEmpty())
        all.errors.add (folder.getFullPathName() + ": no " + tableExtension + " files");

    std::map<juce::String, juce::String> folderOwners; // lower-case folder -> file
    for (const auto& file : files)
    {
        auto table = parseTable (file.loadFileAsString(), file.getFileName());
        all.errors.addArray (table.errors);
        if (! table.presets.empty())
        {
            // A table has a single folder, so its first preset speaks for the rest. A table with
            // errors comes back without presets and claims no folder. The key is in lower case, so
            // `Drums` and `drums` clash.
            const auto key = table.presets.front().folder.toLowerCase();
            if (const auto owner = folderOwners.find (key); owner != folderOwners.end())
                all.errors.add (file.getFileName() + ": folder " + table.presets.front().folder + " is also the folder of "
                                + owner->second);
            else
                folderOwners[key] = file.getFileName();
        }
        for (auto& preset : table.presets)
            all.presets.push_back (std::move (preset));
    }
    // One faulty file empties the result for the whole folder, not just its own share.
    if (! all.ok())
        all.presets.clear();
    return all;
}
} // namespace vortane::presets
