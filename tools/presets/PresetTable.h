#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The factory preset table: the reviewable text the factory `.vortane` files are generated from.
// The format is described in presets/factory/README.md. Reading never stops at the first fault:
// every fault is reported with its file and line, and a table with any fault yields no presets to
// write (the caller checks `errors`).
namespace vortane::presets
{
// One `PARAM_ID = value` line, checked and converted to the parameter's plain value.
struct ParameterSetting
{
    int index = -1;
    float value = 0.0f;
    juce::String text; // as written in the table
    int line = 0;
};

// An `intent:` line split into its kind (the first word), its `key=value` arguments and the words
// that are neither. The table keeps intents as data; the tests that render presets read them.
struct Intent
{
    juce::String kind;
    juce::StringPairArray arguments;
    juce::String rest;
    juce::String text; // the whole line after "intent:"
};

Intent parseIntent (const juce::String& text);

// One setting of a `detection:` line: the detection a preset's description advises for typical
// material. Presets never hold detection (it belongs to the material, and stays as the user set
// it); the tests apply these settings as a user would, after loading the preset.
struct DetectionSetting
{
    int index = -1;              // a detection parameter (TD_...)
    float value = 0.0f;          // its plain value, or with relativeToPeak the dB below (or above) the peak
    bool relativeToPeak = false; // "peak-8": 8 dB under the material's sample peak, as a user sets a threshold by eye
    juce::String text;           // as written in the table
    int line = 0;
};

struct FactoryPreset
{
    juce::String folder;          // the browser folder below Factory, e.g. "Drums"
    juce::String name;            // the preset's name and file name (without ".vortane")
    juce::String description;
    juce::StringArray tags;       // in the save dialog's order
    std::vector<Intent> intents;  // at least one
    juce::StringArray exceptions; // `exception:` lines, kept as data for the tests
    bool includesOutputEq = false;
    // `detection:` line: "TD_THRESHOLD_A=peak-8, TD_THRESHOLD_B=peak-26" (values as in parameter
    // lines, or relative to the material's peak for the dB thresholds), or "fit" (detection fitted
    // to the material in one click). Empty and false: a new instance's detection suits the preset.
    std::vector<DetectionSetting> detection;
    bool detectionFit = false;
    std::vector<ParameterSetting> values; // only the values that differ from INIT
    juce::String source;          // the table file's name
    int line = 0;                 // the line of its `preset:`

    // "Factory/<folder>/<name>": the folder and name a host's preset browser shows.
    juce::String relativePath() const { return "Factory/" + folder + "/" + name; }
};

struct TableResult
{
    std::vector<FactoryPreset> presets;
    juce::StringArray errors; // "<source>:<line>: <message>"
    bool ok() const { return errors.isEmpty(); }
};

// The creator every factory preset carries.
inline constexpr const char* factoryCreator = "VORTANE";
// The extension of table files.
inline constexpr const char* tableExtension = ".preset-table";

// One table file's text; `source` names it in the messages.
TableResult parseTable (const juce::String& text, const juce::String& source);
// Every "*.preset-table" file directly in `folder`, in name order; also refuses a browser folder
// that two files claim.
TableResult readTables (const juce::File& folder);

// The plain value of a table value text for a parameter ("250 ms", "reverb", "1/8", "on"), or an
// error message. Exposed for the tests and for tools that take values in table form.
struct ValueResult
{
    float value = 0.0f;
    juce::String error;
};
ValueResult parseParameterValue (int index, const juce::String& text);
} // namespace vortane::presets
