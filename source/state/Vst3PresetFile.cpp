// Writing and reading Steinberg's .vstpreset container.

#include "state/Vst3PresetFile.h"

#include <cstdint>
#include <cstring>

namespace sternhall::vst3preset
{
namespace
{
// Writes a preset file front to back and reads it back with a check before each access. The writer
// does not know where the chunk list will land, so it leaves a zero in the header and fills it in
// last. The reader goes the other way, from the header to the list, then to the entry of the state
// chunk. Both take their offsets from the sizes below, so a change to one of these alters what is
// written and what is accepted.
constexpr std::size_t idSize = 4;
constexpr std::size_t classIdSize = 32;
// 4 + 4 + 32 + 8 = 48 bytes, which puts the list offset at byte 40. A list entry takes 4 + 8 + 8 =
// 20.
constexpr std::size_t headerSize = idSize + 4 + classIdSize + 8;
constexpr std::size_t listOffsetPosition = headerSize - 8;
constexpr std::size_t listEntrySize = idSize + 8 + 8;
constexpr std::int32_t formatVersion = 1;

// Goes from the last byte to the first, so the bytes 34 12 give 0x1234. The cast keeps bytes above
// 127 from being sign-extended. Nothing is range-checked here: the caller must know that position
// + width lies inside the data.
std::uint64_t readLittleEndian (std::string_view bytes, std::size_t position, std::size_t width) noexcept
{
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = (value << 8) | (unsigned char) bytes[position + i];
    return value;
}

juce::String metaInfo (const juce::String& presetName)
{
    juce::XmlElement info ("MetaInfo");
    const auto addAttribute = [&info] (const char* id, const juce::String& value)
    {
        auto* attribute = info.createNewChildElement ("Attr");
        attribute->setAttribute ("id", id);
        attribute->setAttribute ("value", value);
        attribute->setAttribute ("type", "string");
        attribute->setAttribute ("flags", "writeProtected");
    };
    addAttribute ("MediaType", "VstPreset");
    addAttribute ("PlugInName", "Sternhall Phaser");
    addAttribute ("PlugInCategory", "Fx|Modulation");
    addAttribute ("Name", presetName);
    return info.toString();
}
} // namespace

juce::String componentClassId()
{
    // JUCE's audio component ID: ABCDEF01 9182FAEB, then the maker code
    // "Qrvn" and the plug-in code "StPh" (source/CMakeLists.txt). Spelled out,
    // as the host tools read these files without the plug-in's definitions.
    return "ABCDEF019182FAEB5172766E53745068";
}

juce::MemoryBlock write (const void* stateBlock, size_t numBytes, const juce::String& presetName)
{
    juce::MemoryOutputStream out;
    out.write ("VST3", idSize);
    out.writeInt (formatVersion);
    out.write (componentClassId().toRawUTF8(), classIdSize);
    out.writeInt64 (0); // the list's offset, once known

    struct Chunk { const char* id; juce::int64 offset; juce::int64 size; };
    const auto info = metaInfo (presetName);
    // The offset is taken before the chunk is written. A state block of 100 bytes sits at 48, and
    // the Info chunk then starts at 148.
    const Chunk component { "Comp", (juce::int64) out.getPosition(), (juce::int64) numBytes };
    out.write (stateBlock, numBytes);
    const Chunk meta { "Info", (juce::int64) out.getPosition(), (juce::int64) info.getNumBytesAsUTF8() };
    out.write (info.toRawUTF8(), info.getNumBytesAsUTF8());

    const auto listOffset = (juce::int64) out.getPosition();
    out.write ("List", idSize);
    out.writeInt (2);
    for (const auto& chunk : { component, meta })
    {
        out.write (chunk.id, idSize);
        out.writeInt64 (chunk.offset);
        out.writeInt64 (chunk.size);
    }

    // JUCE's streams write little-endian, as the format wants.
    out.setPosition ((juce::int64) listOffsetPosition);
    // Overwrites the eight zero bytes at position 40 in place. The stream keeps its full length,
    // so the list at the end stays in the returned block.
    out.writeInt64 (listOffset);
    return out.getMemoryBlock();
}

bool hasHeader (std::string_view file) noexcept
{
    return file.size() >= idSize && file.substr (0, idSize) == "VST3";
}

std::optional<std::string_view> componentState (std::string_view file) noexcept
{
    // With at least 48 bytes present, the fixed header reads below stay inside the data, and the
    // subtraction in the list offset check cannot wrap.
    if (! hasHeader (file) || file.size() < headerSize)
        return std::nullopt;

    // Kept in a named local because the string_view in the comparison points into its text.
    const auto classId = componentClassId();
    if (file.substr (idSize + 4, classIdSize) != std::string_view (classId.toRawUTF8(), classIdSize))
        return std::nullopt;

    const auto listOffset = readLittleEndian (file, listOffsetPosition, 8);
    if (listOffset < headerSize || listOffset > file.size() - idSize - 4 || file.substr (listOffset, idSize) != "List")
        return std::nullopt;

    const auto count = readLittleEndian (file, listOffset + idSize, 4);
    const auto entries = listOffset + idSize + 4;
    // Dividing the space left avoids multiplying an outside count, which could overflow. With 45
    // bytes after the count, at most 45 / 20 = 2 entries are accepted.
    if (count > (file.size() - entries) / listEntrySize)
        return std::nullopt;

    for (std::uint64_t i = 0; i < count; ++i)
    {
        const auto entry = entries + i * listEntrySize;
        if (file.substr (entry, idSize) != "Comp")
            continue;

        const auto offset = readLittleEndian (file, entry + idSize, 8);
        const auto size = readLittleEndian (file, entry + idSize + 8, 8);
        // The size is compared with what remains after the offset, as offset + size could wrap. In
        // a file of 200 bytes, a chunk at 48 may hold up to 152 bytes.
        if (offset > file.size() || size > file.size() - offset)
            return std::nullopt;
        // The first "Comp" entry decides. The result is a view into the caller's data and is valid
        // only as long as that data is.
        return file.substr (offset, size);
    }
    return std::nullopt;
}
} // namespace sternhall::vst3preset
