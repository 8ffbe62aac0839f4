/*
 * Gives the preset location under the user's home folder and a fixed table of presets embedded in
 * the binary, from which the list of names is built in the same order.
 */
#include "PresetFolder.h"

#include <BinaryData.h>

namespace sternhall
{
juce::File presetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile (".vst3/presets/Quorvane/Sternhall Phaser");
}

const std::array<FactoryPreset, 5>& factoryPresets()
{
    // Built on the first call and kept, so the returned reference stays valid. The entries point
    // at the embedded bytes without copying them. A sixth preset needs the array size raised here
    // and in both signatures.
    static const std::array<FactoryPreset, 5> presets { {
        { "Kestrom Classic", BinaryData::Kestrom_Classic_vstpreset, BinaryData::Kestrom_Classic_vstpresetSize },
        { "Dreams of Tangerines", BinaryData::Dreams_of_Tangerines_vstpreset, BinaryData::Dreams_of_Tangerines_vstpresetSize },
        { "Dual Kosmiche", BinaryData::Dual_Kosmiche_vstpreset, BinaryData::Dual_Kosmiche_vstpresetSize },
        { "Resonant Sweep", BinaryData::Resonant_Sweep_vstpreset, BinaryData::Resonant_Sweep_vstpresetSize },
        { "Subtle Width", BinaryData::Subtle_Width_vstpreset, BinaryData::Subtle_Width_vstpresetSize },
    } };
    return presets;
}

juce::StringArray factoryPresetNames()
{
    juce::StringArray names;
    for (const auto& preset : factoryPresets())
        names.add (preset.displayName);
    return names;
}
} // namespace sternhall
