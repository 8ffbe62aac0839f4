#pragma once

// Text as the LV2 bundle's Turtle files write it, one way for every file that
// names the ports or their numbers (the client's port list, the presets).

#include <juce_core/juce_core.h>

namespace sternhall::lv2
{
// The shortest decimal text that reads back as exactly the same float,
// always with a decimal point (Turtle reads "1" as an integer, which lilv
// hands to hosts as atom:Int): a host reading a port's default or a preset's
// value gets the float the processor holds.
juce::String turtleFloat (float value);

// A parameter's port symbol: its ID where that is a valid LV2 symbol,
// otherwise with the offending characters replaced by '_'.
juce::String portSymbol (const juce::String& parameterID);

// A Turtle string literal.
juce::String quoted (const juce::String& text);
} // namespace sternhall::lv2
