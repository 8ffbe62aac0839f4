#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace sternhall
{
// Makes a whole state document the parameter tree's state, as a host restore
// does. Parameters the document does not name keep their current values:
// the tree would otherwise reset them to their defaults when it adds their
// missing children.
void replaceParameterState (juce::AudioProcessorValueTreeState& apvts, const juce::XmlElement& document);

// A value text from outside, safe for JUCE's number reader. That reader
// overflows a signed int (undefined behaviour) on an exponent of ten digits
// or more; such an exponent already means infinity or zero, so its digits
// become nine nines, which read the same. Everything else is left as it is.
juce::String withBoundedExponent (const juce::String& valueText);
} // namespace sternhall
