#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace sternhall
{
// Parses a state or preset document given as UTF-8 bytes. Returns null for
// text that is not well-formed XML (see isWellFormedXml: JUCE's parser is
// only ever handed text that passed that check).
std::unique_ptr<juce::XmlElement> parseStateDocument (const char* utf8, size_t numBytes);

// Makes a whole state document the parameter tree's state, as a host restore
// does. Parameters the document does not name keep their current values:
// the tree would otherwise reset them to their defaults when it adds their
// missing children.
void replaceParameterState (juce::AudioProcessorValueTreeState& apvts, const juce::XmlElement& document);
} // namespace sternhall
