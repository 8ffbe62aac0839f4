#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace sternhall::host
{
// The bundle this build produced (set by CMake), or empty if unknown.
juce::File builtBundle();

// The installed bundle in ~/.vst3.
juce::File installedBundle();

// Describes the VST3 classes inside a bundle, as a host's scan sees them.
juce::OwnedArray<juce::PluginDescription> scanBundle (juce::VST3PluginFormat& format, const juce::File& bundle);

// Loads the bundle's audio component and edit controller through JUCE's VST3
// hosting. Returns null and fills error when the bundle cannot be loaded.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::VST3PluginFormat& format, const juce::File& bundle,
                                                       double sampleRate, int blockSize, juce::String& error);
} // namespace sternhall::host
