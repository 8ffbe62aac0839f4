#pragma once

#include <juce_core/juce_core.h>

#include <array>

// Where presets live and which factory presets ship inside the module.
namespace sternhall
{
struct FactoryPreset
{
    const char* displayName;
    const char* data;
    int size;

    juce::String fileName() const { return juce::String (displayName) + ".vstpreset"; }
};

// ~/.vst3/presets/Quorvane/Sternhall Phaser
juce::File presetFolder();

// The five embedded factory presets, in list and installation order.
const std::array<FactoryPreset, 5>& factoryPresets();

juce::StringArray factoryPresetNames();
} // namespace sternhall
