// The preset panel: listing, loading, saving and the typed name.

#include "HostileDocuments.h"
#include "state/PresetFolder.h"
#include "plugin/SternhallPhaserProcessor.h"
#include "TestSupport.h"
#include "state/Vst3PresetFile.h"
#include "ui/WFPresetPanel.h"

#include <gtest/gtest.h>

namespace
{
juce::MouseEvent click (juce::Component& target)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return { source, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, {}, now, 1, false };
}

juce::StringArray namesOf (const juce::Array<PresetEntry>& entries)
{
    juce::StringArray names;
    for (const auto& e : entries)
        names.add (e.name);
    return names;
}
} // namespace

class PresetPanelTest : public ::testing::Test
{
protected:
    PresetPanelTest()
    {
        panel.init (processor.apvts, folder, sternhall::factoryPresetNames());
        panel.setSize (200, 302);
    }

    float plain (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }
    void setMix (float value)
    {
        auto* mix = processor.apvts.getParameter ("mix");
        mix->setValueNotifyingHost (mix->convertTo0to1 (value));
    }
    void clickRow (int row) { panel.listBoxItemClicked (row, click (panel)); }
    int rowNamed (const juce::String& name, bool factory)
    {
        const auto& entries = panel.getEntries();
        for (int i = 0; i < entries.size(); ++i)
            if (entries[i].name == name && entries[i].isFactory == factory && ! entries[i].isHeader)
                return i;
        return -1;
    }
    void typeAndSave (const juce::String& text)
    {
        panel.getNameEditor().setText (text);
        panel.getSaveButton().triggerClick();
        sternhall::test::deliverPendingMessages();
    }

    sternhall::test::ScopedHome home;
    juce::File folder = home.presetFolder();
    SternhallPhaserProcessor processor; // installs the factory files
    WFPresetPanel panel;
};

TEST_F (PresetPanelTest, LayoutAtPanelSize)
{
    EXPECT_EQ (panel.getPresetList().getBounds(), juce::Rectangle<int> (8, 8, 184, 254));
    EXPECT_EQ (panel.getNameEditor().getBounds(), juce::Rectangle<int> (8, 268, 128, 26));
    EXPECT_EQ (panel.getSaveButton().getBounds(), juce::Rectangle<int> (140, 268, 52, 26));
}

TEST_F (PresetPanelTest, SevenRowsWithoutAFolder)
{
    folder.deleteRecursively();
    panel.refresh();
    EXPECT_EQ (namesOf (panel.getEntries()),
               juce::StringArray ("FACTORY", "Kestrom Classic", "Dreams of Tangerines", "Dual Kosmiche", "Resonant Sweep",
                                  "Subtle Width", "USER"));
    EXPECT_TRUE (panel.getEntries()[0].isHeader);
    EXPECT_TRUE (panel.getEntries()[1].isFactory);
    EXPECT_TRUE (panel.getEntries()[6].isHeader);
}

TEST_F (PresetPanelTest, UserSectionListsOnlyDotPresetFiles)
{
    for (const char* name : { "b.preset", "a.preset", "x.PRESET", "notes.txt", ".hidden.preset", "Take.Two.preset" })
        folder.getChildFile (name).replaceWithText ("<Parameters/>");
    folder.getChildFile ("folder.preset").createDirectory();
    panel.refresh();

    juce::StringArray users;
    for (const auto& e : panel.getEntries())
        if (! e.isHeader && ! e.isFactory)
            users.add (e.name);

    // Directory order, not sorted: compare as sets, and against the listing.
    juce::StringArray listed;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.preset"))
        if (f.getFileName() != "x.PRESET")
            listed.add (f.getFileNameWithoutExtension());
    EXPECT_EQ (users, listed);
    users.sort (false);
    EXPECT_EQ (users.joinIntoString ("|"), ".hidden|Take.Two|a|b");
}

// A host's own "save preset" writes a VST3 preset file into the same folder:
// it is listed under USER and loads like the others. Files of other plug-ins,
// broken ones and VST3-named files without the container are not listed.
TEST_F (PresetPanelTest, HostSavedVst3PresetsAreUserPresets)
{
    setMix (0.42f);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto hostFile = sternhall::vst3preset::write (state.getData(), state.getSize(), "From Host");
    folder.getChildFile ("From Host.vstpreset").replaceWithData (hostFile.getData(), hostFile.getSize());

    auto otherPlugin = hostFile;
    static_cast<char*> (otherPlugin.getData())[8] ^= 1; // another class ID
    folder.getChildFile ("Other Plugin.vstpreset").replaceWithData (otherPlugin.getData(), otherPlugin.getSize());
    folder.getChildFile ("Cut Short.vstpreset").replaceWithData (hostFile.getData(), hostFile.getSize() / 2);
    folder.getChildFile ("Plain.vstpreset").replaceWithText (R"(<?xml version="1.0"?><Parameters><PARAM id="mix" value="0.1"/></Parameters>)");
    folder.getChildFile ("Empty.vstpreset").create();
    setMix (0.7f);
    panel.refresh();

    juce::StringArray users;
    for (const auto& e : panel.getEntries())
        if (! e.isHeader && ! e.isFactory)
            users.add (e.name);
    EXPECT_EQ (users, juce::StringArray ("From Host"));

    const auto row = panel.getEntries().size() - 1;
    ASSERT_TRUE (panel.getEntries()[row].isVst3File);
    clickRow (row);
    EXPECT_FLOAT_EQ (plain ("mix"), 0.42f);
    EXPECT_EQ (panel.getCurrentRow(), row);
}

// The rows of a field's snapshot, inside its one-pixel outline, that hold
// anything but the field's background: the text's ink.
std::pair<int, int> inkRows (const juce::Image& image, int outline)
{
    const auto background = image.getPixelAt (outline + 1, outline + 1);
    int first = -1, last = -1;
    for (int y = outline; y < image.getHeight() - outline; ++y)
        for (int x = outline + 1; x < image.getWidth() - outline - 1; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (std::abs (c.getRed() - background.getRed()) + std::abs (c.getGreen() - background.getGreen())
                    + std::abs (c.getBlue() - background.getBlue()) > 24)
            {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    return { first, last };
}

// What is typed sits inside the field, where the placeholder sits: the same
// words typed over the placeholder's place cover the same rows, and every row
// of a typed name lies inside the field's inner area with room above and
// below, at scale 1 and 2.
TEST_F (PresetPanelTest, TypedNameSitsInsideItsFieldWhereThePlaceholderSits)
{
    auto& field = panel.getNameEditor();
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const int outline = (int) scale;
        const auto snapshot = [&] { return field.createComponentSnapshot (field.getLocalBounds(), true, scale); };

        field.clear();
        const auto placeholder = inkRows (snapshot(), outline);
        ASSERT_GE (placeholder.first, 0) << "no placeholder drawn";

        const auto centreOf = [] (std::pair<int, int> rows) { return 0.5f * (float) (rows.first + rows.second); };

        // The placeholder's own words, typed: the same ink, centred alike
        // within one logical pixel.
        field.setText ("New preset name...");
        EXPECT_NEAR (centreOf (inkRows (snapshot(), outline)), centreOf (placeholder), scale);

        // A 200-character name scrolls sideways and stays on its line.
        const auto longName = juce::String::repeatedString ("Long name ", 20);
        for (const juce::String name : { juce::String ("QT Test"), juce::String ("Typed"), juce::String ("gjpqy|"), longName })
        {
            field.setText (name);
            field.moveCaretToEnd();
            const auto image = snapshot();
            const auto rows = inkRows (image, outline);
            ASSERT_GE (rows.first, 0) << name;
            EXPECT_GT (rows.first, outline) << name << ": drawn against the top edge";
            EXPECT_LT (rows.second, image.getHeight() - outline - 1) << name << ": drawn against the bottom edge";
            EXPECT_NEAR (centreOf (rows), centreOf (placeholder), 2.0f * scale) << name;
        }
    }
}

TEST_F (PresetPanelTest, SectionRowsIgnoreClicks)
{
    clickRow (3);
    ASSERT_EQ (panel.getCurrentRow(), 3);
    processor.apvts.getParameter ("mix")->setValueNotifyingHost (0.0f);
    for (const int row : { 0, 6, -1, 99 })
    {
        clickRow (row);
        EXPECT_EQ (panel.getCurrentRow(), 3) << row;
        EXPECT_FLOAT_EQ (plain ("mix"), 0.0f) << row;
    }
}

TEST_F (PresetPanelTest, FactoryRowLoadsItsFileAndStillHighlightsWhenDeleted)
{
    const int row = rowNamed ("Resonant Sweep", true);
    clickRow (row);
    EXPECT_EQ (panel.getCurrentRow(), row);
    const std::pair<const char*, float> expected[] {
        { "attackTau", 0.02f }, { "bias", 0.3f }, { "depth", 1.0f }, { "feedback", 0.92f }, { "mix", 0.8f },
        { "rate", 0.2f }, { "releaseTau", 0.08f }, { "skew", 0.8f }, { "stereoMode", 0.0f },
    };
    for (const auto& [id, value] : expected)
        EXPECT_FLOAT_EQ (plain (id), value) << id;

    clickRow (1);
    processor.apvts.getParameter ("mix")->setValueNotifyingHost (0.0f);
    folder.getChildFile ("Resonant Sweep.vstpreset").deleteFile();
    clickRow (row);
    EXPECT_FLOAT_EQ (plain ("mix"), 0.0f);
    EXPECT_EQ (panel.getCurrentRow(), row);
}

// What a factory file may hold on a user's disk: a bare state block, the VST3
// preset file the plug-in installs, or one a host's own preset save wrote there (the state block, then JUCE's private data). All
// three load the same values; a file cut short, made for another plug-in or
// without a component chunk changes nothing.
TEST_F (PresetPanelTest, FactoryFileFormsLoadAlikeOrChangeNothing)
{
    const auto& preset = sternhall::factoryPresets()[3]; // Resonant Sweep
    const std::string block (preset.data, (size_t) preset.size);
    const auto blockWithZero = block + '\0';
    const auto current = sternhall::test::toBytes (preset.fileContent());
    const std::string installed (current.begin(), current.end());
    const auto& ourClass = sternhall::test::componentClassId;

    struct Case { const char* what; std::string bytes; bool loads; };
    const Case cases[] {
        { "bare state block", block, true },
        { "VST3 preset file", installed, true },
        { "written by a host", sternhall::test::vst3PresetFile (ourClass, { { "Comp", sternhall::test::withJucePrivateData (blockWithZero) } }), true },
        { "cut inside the chunk list", installed.substr (0, installed.size() - 8), false },
        { "cut inside the component chunk", installed.substr (0, 120), false },
        { "another plug-in's class", sternhall::test::vst3PresetFile ("0123456789ABCDEF0123456789ABCDEF", { { "Comp", blockWithZero } }), false },
        { "no component chunk", sternhall::test::vst3PresetFile (ourClass, { { "Cont", blockWithZero } }), false },
        { "header only", installed.substr (0, 48), false },
        { "garbage", std::string (400, '\x7f'), false },
    };

    const std::pair<const char*, float> presetValues[] {
        { "attackTau", 0.02f }, { "bias", 0.3f }, { "depth", 1.0f }, { "feedback", 0.92f }, { "mix", 0.8f },
        { "rate", 0.2f }, { "releaseTau", 0.08f }, { "skew", 0.8f }, { "stereoMode", 0.0f },
    };
    for (const auto& [what, bytes, loads] : cases)
    {
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
        ASSERT_TRUE (folder.getChildFile (preset.fileName()).replaceWithData (bytes.data(), bytes.size()));

        clickRow (rowNamed (preset.displayName, true));

        for (const auto& [id, value] : presetValues)
        {
            const auto* parameter = processor.apvts.getParameter (id);
            const auto expected = loads ? value : parameter->convertFrom0to1 (parameter->getDefaultValue());
            EXPECT_FLOAT_EQ (plain (id), expected) << what << ": " << id;
        }
    }
}

TEST_F (PresetPanelTest, PlainXmlVstpresetLoads)
{
    folder.getChildFile ("Dual Kosmiche.vstpreset")
        .replaceWithText (R"(<?xml version="1.0"?><Parameters><PARAM id="mix" value="0.33"/></Parameters>)");
    clickRow (rowNamed ("Dual Kosmiche", true));
    EXPECT_FLOAT_EQ (plain ("mix"), 0.33f);
}

// Factory files are read byte by byte as Latin-1 text; user files as UTF-8.
// Both at the size cap load (once quadratic), and a file too big to hold a
// document the parser would take is not read at all.
TEST_F (PresetPanelTest, FilesAtTheSizeCapLoadAndLargerOnesAreNotRead)
{
    for (const auto& doc : sternhall::test::hostileDocuments())
    {
        for (const bool factory : { true, false })
        {
            processor.apvts.getParameter (doc.parameterId)->setValueNotifyingHost (0.0f);
            const auto name = juce::String (factory ? "Subtle Width" : "Huge");
            folder.getChildFile (name + (factory ? ".vstpreset" : ".preset")).replaceWithData (doc.text.data(), doc.text.size());
            panel.refresh();
            clickRow (rowNamed (name, factory));
            EXPECT_FLOAT_EQ (plain (doc.parameterId), doc.plainValue) << doc.name << (factory ? " (factory)" : " (user)");
        }
    }

    // A valid document followed, after its terminating zero byte, by padding
    // that takes the file past the cap.
    processor.apvts.getParameter ("mix")->setValueNotifyingHost (0.0f);
    juce::MemoryOutputStream oversized;
    oversized << R"(<?xml version="1.0"?><Parameters><PARAM id="mix" value="0.75"/></Parameters>)";
    oversized.writeRepeatedByte (0, sternhall::maxPresetFileBytes);
    folder.getChildFile ("Subtle Width.vstpreset").replaceWithData (oversized.getData(), oversized.getDataSize());
    clickRow (rowNamed ("Subtle Width", true));
    EXPECT_FLOAT_EQ (plain ("mix"), 0.0f);
}

TEST_F (PresetPanelTest, UserRowWithDotsInItsNameLoads)
{
    folder.getChildFile ("Take.Two.preset").replaceWithText (R"(<Parameters><PARAM id="depth" value="0.4"/></Parameters>)");
    panel.refresh();
    clickRow (rowNamed ("Take.Two", false));
    EXPECT_FLOAT_EQ (plain ("depth"), 0.4f);
}

TEST_F (PresetPanelTest, ApplyXmlRules)
{
    processor.apvts.getParameter ("depth")->setValueNotifyingHost (0.5f);
    panel.applyXml (R"(<Parameters><PARAM id="mix" value="0.25"/></Parameters>)");
    EXPECT_FLOAT_EQ (plain ("mix"), 0.25f);
    EXPECT_FLOAT_EQ (plain ("depth"), 0.5f);

    panel.applyXml (R"(<Parameters><PARAM id="rate" value="100"/></Parameters>)");
    EXPECT_FLOAT_EQ (plain ("rate"), 10.0f);
    panel.applyXml (R"(<Parameters><PARAM id="rate"/><PARAM id="nope" value="1"/></Parameters>)");
    EXPECT_FLOAT_EQ (plain ("rate"), 0.01f);
    panel.applyXml (R"(<Parameters><PARAM id="depth" value="NaN"/></Parameters>)");
    EXPECT_FLOAT_EQ (plain ("depth"), 0.0f) << "not a number reads as no number";

    panel.applyXml (R"(<Preset><PARAM id="rate" value="5"/></Preset>)");
    // Text holding bytes that are not UTF-8 never reaches the XML parser.
    const std::string invalidUtf8 = "<Parameters><PARAM id=\"rate\" value=\"5\"/></\xff\xff\xff";
    panel.applyXml (juce::String::fromUTF8 (invalidUtf8.data(), (int) invalidUtf8.size()));
    panel.applyXml ("not xml <<<");
    EXPECT_FLOAT_EQ (plain ("rate"), 0.01f);

    // Another capitalisation replaces the whole state, as a host restore does.
    panel.applyXml (R"(<parameters><PARAM id="rate" value="3"/></parameters>)");
    EXPECT_FLOAT_EQ (plain ("rate"), 3.0f);
    EXPECT_EQ (processor.apvts.state.getType().toString(), "parameters");
}

TEST_F (PresetPanelTest, BlankNamesSaveNothing)
{
    const auto before = folder.getNumberOfChildFiles (juce::File::findFiles);
    for (const char* text : { "", "   " })
    {
        typeAndSave (text);
        EXPECT_EQ (panel.getNameEditor().getText(), text);
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), before);
        EXPECT_EQ (panel.getEntries().size(), 7);
    }
}

TEST_F (PresetPanelTest, SaveTrimsWritesHighlightsAndClears)
{
    processor.apvts.getParameter ("mix")->setValueNotifyingHost (0.42f);
    typeAndSave ("  Warm  ");
    const auto file = folder.getChildFile ("Warm.preset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (panel.getNameEditor().getText().isEmpty());
    const int row = rowNamed ("Warm", false);
    EXPECT_EQ (panel.getCurrentRow(), row);

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Parameters>\r\n  <PARAM")) << text;
    EXPECT_TRUE (text.endsWith ("</Parameters>\r\n"));

    processor.apvts.getParameter ("mix")->setValueNotifyingHost (0.0f);
    clickRow (row);
    EXPECT_FLOAT_EQ (plain ("mix"), 0.42f);

    // Saving the same name again overwrites and keeps one row.
    typeAndSave ("Warm");
    EXPECT_EQ (namesOf (panel.getEntries()).indexOf ("Warm"), row);
    EXPECT_EQ (panel.getEntries().size(), 8);
}

TEST_F (PresetPanelTest, FactoryNameSavesAsUserPreset)
{
    typeAndSave ("Subtle Width");
    EXPECT_TRUE (folder.getChildFile ("Subtle Width.preset").existsAsFile());
    const int userRow = rowNamed ("Subtle Width", false);
    EXPECT_GT (userRow, 6);
    EXPECT_EQ (panel.getCurrentRow(), userRow);
}

TEST_F (PresetPanelTest, HighlightStaysOnItsIndexAfterRefresh)
{
    typeAndSave ("m");
    typeAndSave ("n");
    clickRow (8);
    folder.getChildFile ("0.preset").replaceWithText ("<Parameters/>");
    panel.refresh();
    EXPECT_EQ (panel.getCurrentRow(), 8);
}

TEST_F (PresetPanelTest, NamesThatLeaveTheFolderAreRefused)
{
    const auto before = home.home().findChildFiles (juce::File::findFilesAndDirectories, true).size();
    for (const char* name : { "../escape", "a/b", "back\\slash", "two\nlines", "~Lead", "~" })
    {
        typeAndSave (name);
        EXPECT_EQ (panel.getNameEditor().getText(), name) << "typed text is kept for correction";
        EXPECT_EQ (home.home().findChildFiles (juce::File::findFilesAndDirectories, true).size(), before) << name;
    }
    EXPECT_FALSE (home.home().getChildFile (".vst3/presets/Quorvane/escape.preset").exists());
    // JUCE reads a leading '~' as the home folder, so "~Lead" would have gone
    // to the home folder's "Lead.preset" or the working folder.
    EXPECT_FALSE (home.home().getChildFile ("Lead.preset").exists());
    EXPECT_FALSE (juce::File (juce::File::getCurrentWorkingDirectory().getFullPathName() + "/~Lead.preset").exists());

    typeAndSave ("..");
    EXPECT_TRUE (folder.getChildFile ("...preset").existsAsFile());
}

TEST_F (PresetPanelTest, FailedWriteKeepsTheTypedName)
{
    // A file where the folder should be: nothing can be written into it.
    folder.deleteRecursively();
    folder.replaceWithText ("in the way");
    typeAndSave ("Lost");
    EXPECT_EQ (panel.getNameEditor().getText(), "Lost");
    EXPECT_EQ (panel.getCurrentRow(), -1);
    EXPECT_EQ (panel.getEntries().size(), 7);
}

// The list is 254 px tall, eleven and a half rows. Saving scrolls to the new
// row; whatever the list's length, no row is cut at the top (a section row
// cut there looked broken) and the new row is whole.
TEST_F (PresetPanelTest, SavingScrollsToTheNewRowWithWholeRowsAtTheTop)
{
    auto& list = panel.getPresetList();
    auto* viewport = list.getViewport();
    ASSERT_NE (viewport, nullptr);
    const auto rowHeight = list.getRowHeight();

    for (int saved = 1; saved <= 12; ++saved)
    {
        const auto name = "User " + juce::String (saved).paddedLeft ('0', 2);
        typeAndSave (name);
        SCOPED_TRACE (name.toStdString());

        const int row = rowNamed (name, false);
        ASSERT_EQ (panel.getCurrentRow(), row);
        const auto top = viewport->getViewPositionY();
        EXPECT_EQ (top % rowHeight, 0) << "the first visible row is cut by " << top % rowHeight << " px";
        EXPECT_GE (row * rowHeight, top);
        EXPECT_LE ((row + 1) * rowHeight, top + viewport->getViewHeight()) << "the new row is cut at the bottom";
    }
    EXPECT_EQ (panel.getEntries().size(), 19) << "the blank row at the end is not an entry";
}
