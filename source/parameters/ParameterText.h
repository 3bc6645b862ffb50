#pragma once

#include <juce_core/juce_core.h>

// Text conversions of the host parameters: the text a host shows for a value and the value of a
// text a user typed. Both read only the constant parameter table, keep no state and take no lock,
// so any thread may call them; they build strings and therefore allocate.

// A switch's text for each state: "Muted" / "Playing" for a lane's mute (stored as 1 while the lane
// plays), "Off" / "On" for the others; empty for a parameter that is no switch.
juce::String parameter_switch_text (int index, bool on);

// A value text followed by the parameter's unit the way every control and the host show it: one
// blank and the unit ("0 ms", "100 %"), except a ratio's unit, which joins its number ("64:1"). An
// empty unit leaves the text as it is.
juce::String parameter_text_with_unit (int index, const juce::String& valueText);

// A switch's state text (on above 0.5, see parameter_switch_text). Otherwise the value part (a
// choice name, a whole number, or a number with two decimals, always with "." as the decimal
// point) with its unit as parameter_text_with_unit joins them; a parameter without a unit ends in
// one blank, as hosts have always been given it. A maximumLength above 0 cuts the text to that
// many characters.
juce::String parameter_value_to_text (int index, float value, int maximumLength);

// Reads a typed text back: a switch's state text (any case) as 0 or 1; otherwise the part before
// the first " <unit>" (or, when there is none, before a unit at its end written without the blank,
// in any case), matched exactly against the choice names, else the number at its start. Texts
// written by earlier builds ("64 :1", "20000 hz", "6dB/oct") read as before. A text without a
// finite number gives 0.
float parameter_text_to_value (int index, const juce::String& text);

// The number at the start of a text as JUCE's String::getDoubleValue reads it (leading blanks, a
// sign, digits with an optional fraction and exponent; 0 when there is none), without that reader's
// signed overflow on long exponents: a number beyond the double range, or with an exponent of more
// than nine significant digits, reads as infinity of its sign. Text from outside is read with this
// before JUCE ever parses it.
double read_leading_number (const juce::String& text);
