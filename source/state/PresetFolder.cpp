// The preset folder and the factory presets embedded in the binary.

#include "state/PresetFolder.h"

#include "state/Vst3PresetFile.h"

#include <BinaryData.h>

#include <cstring>

namespace sternhall
{
// Serves the embedded preset blocks in two forms: wrapped as a VST3 preset file for installing,
// and raw for comparing with a file on disk. The wrapping is left to vst3preset::write, with the
// display name going into the metadata. One constant table supplies the blocks, and the name list
// is derived from it, so both keep the same order.
juce::MemoryBlock FactoryPreset::fileContent() const
{
    // The block with its closing zero, exactly as the processor saves state.
    juce::MemoryBlock block (data, (size_t) size);
    block.append ("", 1);
    return vst3preset::write (block.getData(), block.getSize(), displayName);
}

bool FactoryPreset::isUneditedEarlierFile (const juce::File& file) const
{
    // Comparing sizes first avoids loading a file that cannot match.
    if (! file.existsAsFile() || file.getSize() != size)
        return false;

    juce::MemoryBlock content;
    // The loaded size is checked again, as the file may have changed since the first look, and
    // memcmp must not read past the buffer.
    return file.loadFileAsData (content) && content.getSize() == (size_t) size
        && std::memcmp (content.getData(), data, (size_t) size) == 0;
}

juce::File presetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile (".vst3/presets/Quorvane/Sternhall Phaser");
}

const std::array<FactoryPreset, 5>& factoryPresets()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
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
