/*
 * Turns floats, parameter IDs and plain text into Turtle tokens, with no state shared between
 * calls.
 */
#include "lv2/TurtleText.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace sternhall::lv2
{
juce::String turtleFloat (float value)
{
    std::array<char, 32> text {};

    // Nine significant digits identify any finite float, so the last pass always matches; 0.2f
    // stops at one.
    for (int digits = 1; digits <= 9; ++digits)
    {
        std::snprintf (text.data(), text.size(), "%.*g", digits, (double) value);

        if (juce::exactlyEqual (std::strtof (text.data(), nullptr), value))
            break;
    }

    juce::String result (text.data());

    // 10.0f arrives as "1e+01" and stays; 1.0f arrives as "1" and becomes "1.0".
    if (! result.containsAnyOf (".eE"))
        result << ".0";

    return result;
}

juce::String portSymbol (const juce::String& parameterID)
{
    juce::String symbol;

    for (auto character : parameterID)
    {
        // A leading digit is replaced too: "2x" gives "_x".
        const auto valid = character < 128 && (juce::CharacterFunctions::isLetter (character) || character == '_'
                                                || (symbol.isNotEmpty() && juce::CharacterFunctions::isDigit (character)));
        symbol << juce::String::charToString (valid ? character : (juce::juce_wchar) '_');
    }

    return symbol.isEmpty() ? "_" : symbol;
}

juce::String quoted (const juce::String& text)
{
    // Backslashes go first, or those added before quotes would be doubled.
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}
} // namespace sternhall::lv2
