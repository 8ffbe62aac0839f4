#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace sternhall
{
// Makes a whole state document the parameter tree's state, as a host restore
// does. Parameters the document does not name keep their current values:
// the tree would otherwise reset them to their defaults when it adds their
// missing children.
void replaceParameterState (juce::AudioProcessorValueTreeState& apvts, const juce::XmlElement& document);
} // namespace sternhall
