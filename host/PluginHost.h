#pragma once

// A small VST3 host for the tests and tools: load the built bundle, set parameters,
// apply presets, render.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace sternhall::host
{
// The bundle this build produced (set by CMake), or empty if unknown.
juce::File builtBundle();

// The installed bundle: the first of ~/.vst3, /usr/local/lib/vst3 and
// /usr/lib/vst3 that holds one (the ~/.vst3 path when none does).
juce::File installedBundle();

// Describes the VST3 classes inside a bundle, as a host's scan sees them.
juce::OwnedArray<juce::PluginDescription> scanBundle (juce::VST3PluginFormat& format, const juce::File& bundle);

// Loads the bundle's audio component and edit controller through JUCE's VST3
// hosting. Returns null and fills error when the bundle cannot be loaded.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::VST3PluginFormat& format, const juce::File& bundle,
                                                       double sampleRate, int blockSize, juce::String& error);
} // namespace sternhall::host

namespace sternhall::host
{
// The 32-bit number a VST3 host knows a parameter by, derived from its string ID.
juce::String hostParameterId (const juce::String& parameterId);

// The hosted parameter with the plug-in's string ID, or null.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& parameterId);

// Sets a parameter from text as the plug-in's own text entry reads it: a plain
// number for a continuous parameter, a choice name (or its index) for a choice.
// Returns false, leaving the parameter alone, when the text cannot be read.
bool setParameterFromText (juce::AudioProcessorParameter& parameter, const juce::String& text);

// The preset document held by a preset file (the XML of a ".vstpreset" after
// its binary header, or the whole of a ".preset"), read as outside input.
// Null when the file cannot be read or holds no well-formed document.
std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file);

// Hands a .vstpreset file to the hosted VST3 as a host's preset menu does
// (JUCE's hosting reads it with the VST3 SDK's preset-file code). Whether the
// hosting reported success.
bool applyVst3PresetFile (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& file);

// The hosted VST3's state as a .vstpreset file, as a host's own "save preset"
// writes it. Empty when the plug-in is not a VST3.
juce::MemoryBlock vst3PresetFileOf (juce::AudioPluginInstance& plugin);

// Hands a preset document to the plug-in as a state block through the host's
// state call, so the plug-in applies it by its own restore rule. Returns
// false and fills error, leaving the plug-in alone, when the document is not
// a preset document or names no parameter of the plug-in.
bool applyPreset (juce::AudioPluginInstance& plugin, const juce::XmlElement& document, juce::String& error);
} // namespace sternhall::host
