#pragma once

// Restoring the parameters from their state document (XML), as sessions and presets hold it.

#include <juce_audio_processors/juce_audio_processors.h>

namespace sternhall
{
// Makes a whole state document the parameter tree's state, as a host restore
// does. Parameters the document does not name keep their current values:
// the tree would otherwise reset them to their defaults when it adds their
// missing children.
void replaceParameterState (juce::AudioProcessorValueTreeState& apvts, const juce::XmlElement& document);

// A value text from outside, made safe for JUCE's number reader, which reads
// the leading number:
// - it overflows a signed int (undefined behaviour) on an exponent of ten
//   digits or more; such an exponent already means infinity or zero, so its
//   digits become nine nines, which read the same;
// - it reads a leading "nan" as NaN, which no clamp can bring into a
//   parameter's range (the engine would compute NaN); such a text reads as
//   no number, 0, as "abc" does.
// Everything else is left as it is.
juce::String readableValueText (const juce::String& valueText);
} // namespace sternhall
