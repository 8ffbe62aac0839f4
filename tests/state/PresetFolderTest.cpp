// The preset folder and the factory presets it is given.

#include "state/PresetFolder.h"
#include "plugin/SternhallPhaserProcessor.h"
#include "TestSupport.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace
{
using sternhall::test::ScopedHome;

// A file that is missing or cannot be opened gives an empty block, since the result of the load is
// not checked; compared with a preset's content, that shows up as a mismatch.
juce::MemoryBlock contentOf (const juce::File& f)
{
    juce::MemoryBlock data;
    f.loadFileAsData (data);
    return data;
}

// ASSERT_TRUE returns from this helper alone: the first missing file ends the loop, but the
// calling test carries on with its own checks.
void expectAllFactoryFilesIntact (const juce::File& folder)
{
    for (const auto& preset : sternhall::factoryPresets())
    {
        const auto file = folder.getChildFile (preset.fileName());
        ASSERT_TRUE (file.existsAsFile()) << preset.displayName;
        EXPECT_EQ (contentOf (file), preset.fileContent()) << preset.displayName;
    }
}
} // namespace

TEST (FactoryPresets, EmbeddedBytesAreTheStateBlocksOfTheFiveDocuments)
{
    struct Expected { const char* name; int size; const char* values[9]; };
    // The sizes differ by the value texts alone. Kestrom Classic's nine values have 31 characters
    // and make 367 bytes; Dreams of Tangerines has 29 and makes 365. Editing a value to another
    // length therefore changes the size too.
    const Expected expected[] {
        { "Kestrom Classic", 367, { "0.014", "0.35", "1.0", "0.8", "0.7", "0.15", "0.04", "0.65", "0" } },
        { "Dreams of Tangerines", 365, { "0.01", "0.4", "0.85", "0.65", "0.6", "0.4", "0.06", "0.5", "0" } },
        { "Dual Kosmiche", 368, { "0.014", "0.35", "1.0", "0.72", "0.75", "0.25", "0.05", "0.7", "1" } },
        { "Resonant Sweep", 364, { "0.02", "0.3", "1.0", "0.92", "0.8", "0.2", "0.08", "0.8", "0" } },
        { "Subtle Width", 367, { "0.014", "0.38", "0.6", "0.5", "0.4", "0.18", "0.04", "0.65", "1" } },
    };
    // The factory files list the parameters in ascending ID order.
    std::vector<std::string> ids;
    for (const auto& parameter : sternhall::parameterTable)
        ids.emplace_back (parameter.id);
    // values[k] belongs to ids[k], so the table's own order must not matter here.
    std::sort (ids.begin(), ids.end());
    // The loops below index nine IDs and five rows without further checks, so both counts are
    // asserted first.
    ASSERT_EQ (ids.size(), 9u);

    const auto& presets = sternhall::factoryPresets();
    ASSERT_EQ (presets.size(), 5u);
    for (size_t i = 0; i < presets.size(); ++i)
    {
        std::string text = R"(<?xml version="1.0" encoding="UTF-8"?> <Parameters>)";
        for (int k = 0; k < 9; ++k)
            text += R"(<PARAM id=")" + ids[(size_t) k] + R"(" value=")" + expected[i].values[k] + R"("/>)";
        text += "</Parameters>";

        EXPECT_STREQ (presets[i].displayName, expected[i].name);
        ASSERT_EQ (presets[i].size, expected[i].size) << expected[i].name;
        const auto block = sternhall::test::makeBlock (text, (int) text.size(), false);
        // Both strings take their length from the data, so a zero byte in the block's binary
        // header does not cut the comparison short.
        EXPECT_EQ (std::string (presets[i].data, (size_t) presets[i].size), std::string (block.begin(), block.end()))
            << expected[i].name;
    }

    // Five presets and the logo: a resource added to the embedded data, or taken out, fails here.
    EXPECT_EQ (BinaryData::namedResourceListSize, 6);
    EXPECT_STREQ (BinaryData::originalFilenames[0], "logo.png");
    EXPECT_EQ (BinaryData::logo_pngSize, 5934);
    const auto logo = juce::ImageFileFormat::loadFrom (BinaryData::logo_png, (size_t) BinaryData::logo_pngSize);
    EXPECT_EQ (logo.getWidth(), 625);
    EXPECT_EQ (logo.getHeight(), 51);
    EXPECT_TRUE (logo.hasAlphaChannel());
}

TEST (InstallFactoryPresets, FreshHomeGetsAllFiveFilesByteForByte)
{
    const ScopedHome home;
    ASSERT_FALSE (home.home().getChildFile (".vst3").exists());
    const SternhallPhaserProcessor processor;
    expectAllFactoryFilesIntact (home.presetFolder());
    // Folders count as well, so a temporary file or stray folder left beside the five would fail.
    EXPECT_EQ (home.presetFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 5);
}

// Each installed file is a VST3 preset file: the header with the component's
// class ID, the state block with its closing zero as the "Comp" chunk, then an
// "Info" chunk naming the preset, and the list of both.
TEST (InstallFactoryPresets, FilesAreVst3PresetsAroundTheStateBlock)
{
    const ScopedHome home;
    const SternhallPhaserProcessor processor;
    for (const auto& preset : sternhall::factoryPresets())
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (home.presetFolder().getChildFile (preset.fileName()).loadFileAsData (data)) << preset.displayName;
        const std::string file (static_cast<const char*> (data.getData()), data.getSize());

        // The embedded data stops short of the closing zero, so it is added: for Kestrom Classic,
        // 367 bytes become a 368-byte chunk, and with the 48-byte header the Info text starts at
        // 416.
        const auto block = std::string (preset.data, (size_t) preset.size) + '\0';
        const auto infoStart = 48 + block.size();
        // The list has a four-byte ID, a four-byte count and two entries of 20 bytes, each with
        // the ID, offset and size of a chunk.
        const auto listSize = 4 + 4 + 2 * 20;
        // Without this, the unsigned subtraction in the next statement could wrap round on a short
        // file.
        ASSERT_GT (file.size(), infoStart + listSize) << preset.displayName;
        const auto info = file.substr (infoStart, file.size() - listSize - infoStart);
        // The Info text is taken from the file itself and the whole file is rebuilt around it.
        // This checks the header, the offsets and the sizes, while the text is judged by its
        // attributes below.
        EXPECT_EQ (file, sternhall::test::vst3PresetFile (sternhall::test::componentClassId, { { "Comp", block }, { "Info", info } }))
            << preset.displayName;

        const auto meta = juce::parseXML (juce::String::fromUTF8 (info.data(), (int) info.size()));
        ASSERT_NE (meta, nullptr) << preset.displayName;
        juce::StringPairArray attributes;
        for (const auto* attribute : meta->getChildWithTagNameIterator ("Attr"))
            attributes.set (attribute->getStringAttribute ("id"), attribute->getStringAttribute ("value"));
        EXPECT_EQ (attributes["Name"], preset.displayName);
        EXPECT_EQ (attributes["PlugInName"], "Sternhall Phaser");
        EXPECT_EQ (attributes["MediaType"], "VstPreset");
    }
}

// A file holding exactly a factory preset's bare state block was never edited
// (no VST3 host can load that form): it is replaced. One byte different and
// it is the user's.
TEST (InstallFactoryPresets, UneditedEarlierFilesAreReplacedEditedOnesKept)
{
    const ScopedHome home;
    const auto folder = home.presetFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto& kestrom = sternhall::factoryPresets()[0];
    const auto& dreams = sternhall::factoryPresets()[1];
    ASSERT_TRUE (folder.getChildFile (kestrom.fileName()).replaceWithData (kestrom.data, (size_t) kestrom.size));
    std::string edited (dreams.data, (size_t) dreams.size);
    // The third byte from the end is the r of the closing tag. The size stays at 365, so comparing
    // sizes could not tell this file from an unedited one.
    edited[edited.size() - 3] = 'x';
    ASSERT_TRUE (folder.getChildFile (dreams.fileName()).replaceWithData (edited.data(), edited.size()));

    const SternhallPhaserProcessor processor;

    EXPECT_EQ (contentOf (folder.getChildFile (kestrom.fileName())), kestrom.fileContent());
    EXPECT_EQ (contentOf (folder.getChildFile (dreams.fileName())), juce::MemoryBlock (edited.data(), edited.size()));
}

TEST (InstallFactoryPresets, OnlyMissingFilesAreWrittenAndUserFilesKept)
{
    const ScopedHome home;
    { const SternhallPhaserProcessor first; }

    const auto folder = home.presetFolder();
    // juce::Time counts months from zero, so this is January. With the files set back to it, a
    // rewrite shows in the time even if the bytes come out the same.
    const auto old = juce::Time (2001, 0, 1, 0, 0);
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
        f.setLastModificationTime (old);

    folder.getChildFile ("Dual Kosmiche.vstpreset").deleteFile();
    const auto changed = folder.getChildFile ("Kestrom Classic.vstpreset");
    changed.replaceWithText ("mine now");
    changed.setLastModificationTime (old);
    folder.getChildFile ("Subtle Width.vstpreset").deleteFile();
    // A folder under a preset's name is in the way of the file; it must stay, and construction
    // must cope.
    folder.getChildFile ("Subtle Width.vstpreset").createDirectory();
    const auto user = folder.getChildFile ("Warm.preset");
    user.replaceWithText ("<Parameters/>");
    user.setLastModificationTime (old);

    { const SternhallPhaserProcessor second; }

    EXPECT_EQ (contentOf (folder.getChildFile ("Dual Kosmiche.vstpreset")), sternhall::factoryPresets()[2].fileContent());
    EXPECT_EQ (changed.loadFileAsString(), "mine now");
    EXPECT_TRUE (folder.getChildFile ("Subtle Width.vstpreset").isDirectory());
    EXPECT_EQ (user.loadFileAsString(), "<Parameters/>");
    // Dual Kosmiche and Subtle Width are left out: one was written again and the other replaced by
    // a new folder, so their times are recent.
    for (const char* untouched : { "Kestrom Classic.vstpreset", "Dreams of Tangerines.vstpreset", "Resonant Sweep.vstpreset", "Warm.preset" })
        EXPECT_EQ (folder.getChildFile (untouched).getLastModificationTime(), old) << untouched;
}

TEST (InstallFactoryPresets, UnwritableHomeStillConstructs)
{
    // A home that is a plain file cannot hold folders, even for root (whom a
    // read-only permission would not stop).
    const ScopedHome home;
    const auto blocked = home.home().getChildFile ("not-a-folder");
    ASSERT_TRUE (blocked.replaceWithText ("x"));
    ::setenv ("HOME", blocked.getFullPathName().toRawUTF8(), 1);

    SternhallPhaserProcessor processor;
    EXPECT_TRUE (blocked.existsAsFile());
    EXPECT_FALSE (blocked.getChildFile (".vst3").exists());
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // JUCE's XML state block has eight header bytes and a closing zero, so more than nine bytes
    // means that it carries text.
    EXPECT_GT (state.getSize(), 9u);
}

TEST (InstallFactoryPresets, ManyInstancesAtOnceLeaveFiveIntactFiles)
{
    const ScopedHome home;
    std::vector<std::thread> threads;
    // Eight constructors start from the same empty home and may try to write the same files at
    // once.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back ([] { const SternhallPhaserProcessor p; });
    for (auto& t : threads)
        t.join();

    expectAllFactoryFilesIntact (home.presetFolder());
    EXPECT_EQ (home.presetFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 5);
}
