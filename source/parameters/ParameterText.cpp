#include "ParameterText.h"

#include "ParameterDefinitions.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <cmath>
#include <limits>

namespace
{
bool isValidIndex (int index) { return index >= 0 && index < ParameterDefinitions::NUM_PARAMS; }

bool isSwitch (size_t index) { return ParameterDefinitions::PARAM_KINDS[index] == ParameterDefinitions::ParameterKind::boolean; }

// A lane's mute is stored as 1 while the lane plays: its texts name the state, never "on".
bool isLaneMute (size_t index)
{
    const auto& id = ParameterDefinitions::PARAM_IDS[index];
    return id.startsWith ("LANE_") && id.endsWith ("_MUTE");
}

// The choice named by a value: the value truncated toward zero and read as an unsigned number, so
// -1 and below name no entry while values between -1 and 0 name entry 0.
const juce::String* choiceForValue (const juce::StringArray& choices, float value)
{
    if (choices.isEmpty() || std::isnan (value))
        return nullptr;

    const auto whole = std::trunc (value);
    if (whole <= -1.0f || whole >= (float) choices.size())
        return nullptr;

    return &choices.getReference ((int) whole);
}

// Classic "C" formatting whatever the process locale: whole numbers without a decimal point,
// anything else fixed with two decimals, rounded from the float's exact value.
juce::String formatNumber (float value)
{
    char buffer[64];
    const bool whole = value == std::floor (value);
    if (whole && value == 0.0f)
        return "0"; // negative zero is the whole number 0

    const auto result = whole ? std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, 0)
                              : std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, 2);
    if (result.ec != std::errc())
        return {};

    return juce::String (buffer, (size_t) (result.ptr - buffer));
}
} // namespace

juce::String parameter_switch_text (int index, bool on)
{
    if (! isValidIndex (index) || ! isSwitch ((size_t) index))
        return {};

    if (isLaneMute ((size_t) index))
        return on ? "Playing" : "Muted";

    return on ? "On" : "Off";
}

juce::String parameter_text_with_unit (int index, const juce::String& valueText)
{
    if (! isValidIndex (index))
        return valueText;

    const auto& unit = ParameterDefinitions::PARAM_UNITS[(size_t) index];
    if (unit.isEmpty())
        return valueText;
    return unit.startsWithChar (':') ? valueText + unit : valueText + " " + unit;
}

juce::String parameter_value_to_text (int index, float value, int maximumLength)
{
    if (! isValidIndex (index))
        return {};

    const auto i = (size_t) index;
    if (isSwitch (i))
    {
        auto text = parameter_switch_text (index, value > 0.5f);
        return maximumLength > 0 ? text.substring (0, maximumLength) : text;
    }

    const auto* choice = choiceForValue (ParameterDefinitions::PARAM_CHOICES[i], value);
    const auto valueText = choice != nullptr ? *choice : formatNumber (value);
    auto text = ParameterDefinitions::PARAM_UNITS[i].isEmpty() ? valueText + " " : parameter_text_with_unit (index, valueText);

    if (maximumLength > 0)
        text = text.substring (0, maximumLength);

    return text;
}

float parameter_text_to_value (int index, const juce::String& text)
{
    if (! isValidIndex (index))
        return 0.0f;

    const auto i = (size_t) index;
    if (isSwitch (i))
    {
        const auto word = text.trim();
        for (const bool on : { false, true })
            if (word.equalsIgnoreCase (parameter_switch_text (index, on)))
                return on ? 1.0f : 0.0f;
    }

    const auto& unit = ParameterDefinitions::PARAM_UNITS[i];
    const auto suffix = " " + unit;
    auto suffixStart = text.indexOf (suffix);
    if (suffixStart < 0 && unit.isNotEmpty() && text.trimEnd().endsWithIgnoreCase (unit))
        suffixStart = text.trimEnd().length() - unit.length();
    const auto kept = suffixStart >= 0 ? text.substring (0, suffixStart) : text;

    const auto& choices = ParameterDefinitions::PARAM_CHOICES[i];
    for (int k = 0; k < choices.size(); ++k)
        if (kept == choices[k])
            return (float) k;

    // "inf", "nan" and overflowing exponents parse to non-finite numbers; treat them like a text
    // without a number. A finite number beyond the float range keeps its sign and is left to the
    // range's clamp.
    const auto number = read_leading_number (kept);
    if (! std::isfinite (number))
        return 0.0f;

    constexpr auto largest = (double) std::numeric_limits<float>::max();
    return (float) juce::jlimit (-largest, largest, number);
}

double read_leading_number (const juce::String& text)
{
    const std::string utf8 = text.toStdString();
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };

    while (p < end && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (unsigned char) *p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';

    // The extent of the number: digits, fraction, exponent.
    const char* const start = p;
    bool anyDigit = false;
    while (p < end && isDigit (*p))
        ++p, anyDigit = true;
    if (p < end && *p == '.')
        for (++p; p < end && isDigit (*p); ++p)
            anyDigit = true;
    if (! anyDigit)
        return 0.0;
    const char* numberEnd = p;
    if (p < end && (*p == 'e' || *p == 'E'))
    {
        const char* q = p + 1;
        if (q < end && (*q == '+' || *q == '-'))
            ++q;
        int significant = 0;
        const char* digits = q;
        for (; q < end && isDigit (*q); ++q)
            if (significant > 0 || *q != '0')
                ++significant;
        if (q > digits)
        {
            if (significant > 9)
                return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
            numberEnd = q;
        }
    }

    double value = 0.0;
    const auto result = std::from_chars (start, numberEnd, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
    {
        // Too small reads as 0, too large as infinity; from_chars leaves the value untouched.
        const auto exponentAt = std::find_if (start, numberEnd, [] (char c) { return c == 'e' || c == 'E'; });
        const bool tiny = exponentAt != numberEnd && exponentAt + 1 < numberEnd && exponentAt[1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    else if (result.ec != std::errc())
        return 0.0;
    return negative ? -value : value;
}
