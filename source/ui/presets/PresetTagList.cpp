/*
 * Keeps the tags in a function-local static, which C++ initialises exactly once even when several
 * threads make the first call together, so callers share one const array and get it without
 * copying.
 */
#include "PresetTagList.h"

const juce::StringArray& PresetTagList()
{
    static const juce::StringArray tags {
        "Aggressive", "Subtle",     "Warm",       "Cold",     "Dark",       "Bright",     "Clean",    "Dirty",
        "Glitchy",    "Smooth",     "Punchy",     "Thick",    "Airy",       "Lo-Fi",      "Crisp",    "Crunchy",
        "Electronic", "Acoustic",   "Cinematic",  "Ambient",  "Industrial", "Experimental", "Drums", "Bass",
        "Synth",      "Vocal",      "Guitar",     "Keys",     "Percussion", "Full Mix",   "Lead",     "Pad",
        "FX",         "Transition", "Riser",      "Impact",   "Texture",    "Rhythmic",
    };
    return tags;
}
