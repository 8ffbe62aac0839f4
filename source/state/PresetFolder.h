#pragma once

// Where presets live on disk, and the five factory presets.

#include <juce_core/juce_core.h>

#include <array>

// Where presets live and which factory presets ship inside the module.
namespace sternhall
{
struct FactoryPreset
{
    const char* displayName;
    // The state block without its closing zero byte, as the files of
    // versions up to 1.0.0 held it.
    const char* data;
    int size;

    juce::String fileName() const { return juce::String (displayName) + ".vstpreset"; }

    // What is installed: a VST3 preset file around the state block.
    juce::MemoryBlock fileContent() const;

    // Whether the file holds exactly what versions up to 1.0.0 installed.
    bool isUneditedEarlierFile (const juce::File& file) const;
};

// ~/.vst3/presets/Quorvane/Sternhall Phaser
juce::File presetFolder();

// The five embedded factory presets, in list and installation order.
const std::array<FactoryPreset, 5>& factoryPresets();

juce::StringArray factoryPresetNames();
} // namespace sternhall
