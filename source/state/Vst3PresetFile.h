#pragma once

// The .vstpreset file: the container VST3 hosts read, around our state document.

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

// VST3 preset files (".vstpreset" in Steinberg's container layout), so the
// factory presets in the per-user VST3 preset folder load from any VST3 host's
// own preset menu as well as from our panel.
//
// Our own small writer and reader: the VST3 SDK's PresetFile is compiled only
// into the VST3 wrapper and JUCE's hosting, while the LV2, CLAP and Standalone
// builds install and read the same files.
//
// Layout, little-endian: "VST3", version (int32, 1), the audio component's
// class ID as 32 ASCII hex characters, the chunk list's offset (int64); the
// chunks' data; then "List", the entry count (int32) and per entry its ID
// (4 characters), offset and size (int64 each).
namespace sternhall::vst3preset
{
// The audio component's class ID as the header spells it, the one the
// module publishes (JUCE's: ABCDEF01 9182FAEB, then the maker and plug-in codes).
juce::String componentClassId();

// A preset file holding stateBlock as its "Comp" chunk, then an "Info" chunk
// with the usual metadata (preset name, plug-in name and category, media type).
juce::MemoryBlock write (const void* stateBlock, size_t numBytes, const juce::String& presetName);

// Whether the data starts as a VST3 preset file does.
bool hasHeader (std::string_view file) noexcept;

// The "Comp" chunk of a VST3 preset file made for this plug-in, as a host's
// own preset save writes it too (the state block, perhaps followed by JUCE's
// private data). Nothing when the data is not such a file, names another
// plug-in's class, or is cut short anywhere the chunk list points.
std::optional<std::string_view> componentState (std::string_view file) noexcept;
} // namespace sternhall::vst3preset
