// The text the LV2 bundle's Turtle files are written with (lv2/TurtleText.h).

#include "lv2/TurtleText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using sternhall::lv2::portSymbol;
using sternhall::lv2::quoted;
using sternhall::lv2::turtleFloat;

// The shortest text that reads back as the same float, and always a decimal
// (Turtle reads "1" as an integer, which lilv hands hosts as atom:Int).
TEST (TurtleText, NumbersReadBackAsTheSameFloatAndAreDecimals)
{
    struct Case { float value; const char* text; };
    const Case cases[] {
        { 1.0f, "1.0" }, { 0.0f, "0.0" }, { -2.0f, "-2.0" }, { 0.2f, "0.2" }, { 0.014f, "0.014" },
        { 0.95f, "0.95" }, { 1.0e-7f, "1e-07" }, { 20000.0f, "2e+04" },
        { std::nextafter (0.1f, 1.0f), "0.10000001" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (turtleFloat (c.value).toStdString(), c.text) << c.value;
        EXPECT_EQ (std::strtof (turtleFloat (c.value).toRawUTF8(), nullptr), c.value) << c.text;
    }
}

// A port symbol is a C identifier: IDs that are one stay as they are.
TEST (TurtleText, PortSymbolsAreTheIdsMadeValidSymbols)
{
    struct Case { const char* id; const char* symbol; };
    const Case cases[] {
        { "rate", "rate" }, { "attackTau", "attackTau" }, { "x9", "x9" }, { "9x", "_x" },
        { "a b", "a_b" }, { "gain-dB", "gain_dB" }, { "", "_" }, { "caf\xc3\xa9", "caf_" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (portSymbol (juce::String::fromUTF8 (c.id)).toStdString(), c.symbol) << c.id;
}

TEST (TurtleText, QuotedEscapesBackslashesAndQuotes)
{
    EXPECT_EQ (quoted ("Skew (LDR gamma)"), "\"Skew (LDR gamma)\"");
    EXPECT_EQ (quoted ("a \"b\" \\ c"), "\"a \\\"b\\\" \\\\ c\"");
}
