// The preset panel: listing, loading and saving presets.

#include "ui/WFPresetPanel.h"

#include "state/ParameterState.h"
#include "state/DocumentParser.h"
#include "state/Vst3PresetFile.h"
#include "ui/WrenfieldPalette.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace
{
const juce::Colour panelBackground { 0xff1e1e21 };
const juce::Colour sectionRowBackground { 0xff272729 };
const juce::Colour nameFieldBackground { 0xff16161a };

constexpr int rowHeight = 22;
constexpr int margin = 8;
constexpr int bottomStripHeight = 26;
constexpr int listGap = 6;
constexpr int saveButtonWidth = 52;
constexpr int buttonGap = 4;

const juce::String userExtension = ".preset";
const juce::String factoryExtension = ".vstpreset";

bool isReadablePresetFile (const juce::File& file)
{
    return file.existsAsFile() && file.getSize() <= (juce::int64) sternhall::maxPresetFileBytes;
}

// The document starts at the first "<?xml" and ends at the data's end or its
// first zero byte; each byte of it is taken as one character (Latin-1), which
// is written straight out as UTF-8 so the cost stays linear in the size.
juce::String extractPresetText (const juce::MemoryBlock& data)
{
    const auto document = sternhall::presetDocumentIn ({ static_cast<const char*> (data.getData()), data.getSize() });
    std::string utf8;
    utf8.reserve (document.size() * 2);
    for (const char c : document)
    {
        const auto byte = (unsigned char) c;
        if (byte < 0x80)
        {
            utf8 += c;
        }
        else
        {
            utf8 += (char) (0xc0 | (byte >> 6));
            utf8 += (char) (0x80 | (byte & 0x3f));
        }
    }
    return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
}
} // namespace

WFPresetPanel::WFPresetPanel() = default;
WFPresetPanel::~WFPresetPanel() = default;

void WFPresetPanel::init (juce::AudioProcessorValueTreeState& state, const juce::File& folder,
                          const juce::StringArray& factoryPresetNames)
{
    apvts = &state;
    presetFolder = folder;
    factoryNames = factoryPresetNames;

    presetList.setModel (this);
    presetList.setColour (juce::ListBox::backgroundColourId, panelBackground);
    presetList.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    presetList.setRowHeight (rowHeight);
    presetList.setOutlineThickness (0);
    addAndMakeVisible (presetList);

    nameEditor.setColour (juce::TextEditor::backgroundColourId, nameFieldBackground);
    nameEditor.setColour (juce::TextEditor::textColourId, wf::VALUE);
    nameEditor.setColour (juce::TextEditor::outlineColourId, wf::BORDER);
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, wf::KNOB_ARC);
    nameEditor.setFont (wf::font ("Arial", "Regular", 11.0f));
    // Typed text and the placeholder both centred on the field's height (the
    // framework draws them from the top indent down, at different offsets).
    nameEditor.setJustification (juce::Justification::centredLeft);
    nameEditor.setIndents (nameEditor.getLeftIndent(), 0);
    nameEditor.setTextToShowWhenEmpty ("New preset name...", wf::LABEL.withAlpha (0.35f));
    addAndMakeVisible (nameEditor);

    saveButton.setButtonText ("SAVE");
    saveButton.setColour (juce::TextButton::buttonColourId, wf::KNOB_ARC);
    saveButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    saveButton.onClick = [this] { saveTypedPreset(); };
    addAndMakeVisible (saveButton);

    refresh();
}

void WFPresetPanel::refresh()
{
    entries.clear();
    entries.add ({ "FACTORY", false, true });

    for (const auto& name : factoryNames)
        entries.add ({ name, true, false });

    entries.add ({ "USER", false, true });

    if (presetFolder.exists())
    {
        const auto pattern = "*" + userExtension + ";*" + factoryExtension;
        for (const auto& file : presetFolder.findChildFiles (juce::File::findFiles, false, pattern))
        {
            // The wildcard ignores letter case; the extensions do not.
            if (file.getFileName().endsWith (userExtension))
                entries.add ({ file.getFileNameWithoutExtension(), false, false });
            else if (file.getFileName().endsWith (factoryExtension) && isHostSavedPreset (file))
                entries.add ({ file.getFileNameWithoutExtension(), false, false, true });
        }
    }

    presetList.updateContent();
    presetList.repaint();
}

juce::File WFPresetPanel::fileFor (const PresetEntry& entry) const
{
    return presetFolder.getChildFile (entry.name + (entry.isFactory || entry.isVst3File ? factoryExtension : userExtension));
}

// A VST3 preset file that a host saved for this plug-in: not one of the
// factory files, and holding a preset document in a chunk for our class.
// Files of other plug-ins and broken ones are left out of the list.
bool WFPresetPanel::isHostSavedPreset (const juce::File& file) const
{
    if (factoryNames.contains (file.getFileNameWithoutExtension()) || ! isReadablePresetFile (file))
        return false;

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return false;

    const std::string_view bytes { static_cast<const char*> (data.getData()), data.getSize() };
    if (! sternhall::vst3preset::componentState (bytes).has_value())
        return false;

    const auto text = extractPresetText (data);
    const auto* utf8 = text.toRawUTF8();
    return text.isNotEmpty() && sternhall::parseDocument (utf8, std::strlen (utf8)) != nullptr;
}

int WFPresetPanel::getNumRows()
{
    return entries.size() + (needsBlankTailRow() ? 1 : 0);
}

// The list is not a whole number of rows tall. Once it scrolls, a blank row
// at its end lets the last entry be shown with whole rows above it; without
// it the top row, often a section row, would stay cut.
bool WFPresetPanel::needsBlankTailRow() const
{
    return entries.size() * rowHeight > presetList.getHeight();
}

// Shows the row with the first visible row whole.
void WFPresetPanel::scrollToShowRow (int row)
{
    presetList.scrollToEnsureRowIsOnscreen (row);
    if (auto* viewport = presetList.getViewport())
    {
        const auto y = viewport->getViewPositionY();
        viewport->setViewPosition (viewport->getViewPositionX(), (y + rowHeight - 1) / rowHeight * rowHeight);
    }
}

void WFPresetPanel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (! juce::isPositiveAndBelow (row, entries.size()) || entries.getReference (row).isHeader)
        return;

    const auto& entry = entries.getReference (row);
    const auto file = fileFor (entry);

    if (isReadablePresetFile (file))
    {
        if (entry.isFactory || entry.isVst3File)
            loadFactoryFile (file);
        else
            applyXml (file.loadFileAsString());
    }

    currentRow = row;
    presetList.repaint();
}

void WFPresetPanel::loadFactoryFile (const juce::File& file)
{
    juce::MemoryBlock data;
    juce::FileInputStream in (file);
    if (in.openedOk())
        in.readIntoMemoryBlock (data);

    if (const auto text = extractPresetText (data); text.isNotEmpty())
        applyXml (text);
}

void WFPresetPanel::applyXml (const juce::String& text)
{
    if (apvts == nullptr)
        return;

    const auto* utf8 = text.toRawUTF8();
    const auto xml = sternhall::parseDocument (utf8, std::strlen (utf8));
    if (xml == nullptr)
        return;

    if (xml->getTagName() == "Parameters")
    {
        for (const auto* child : xml->getChildIterator())
        {
            const auto value = sternhall::readableValueText (child->getStringAttribute ("value")).getFloatValue();
            if (auto* parameter = apvts->getParameter (child->getStringAttribute ("id")))
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
    }
    else if (xml->getTagName().equalsIgnoreCase (apvts->state.getType().toString()))
    {
        sternhall::replaceParameterState (*apvts, *xml);
    }
}

bool WFPresetPanel::isUsablePresetName (const juce::String& name)
{
    // A separator or a control character could address a file outside the
    // preset folder or one the list cannot show; so could a leading '~',
    // which JUCE's child-file lookup reads as the home folder.
    if (name.isEmpty() || name.startsWithChar ('~'))
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (const auto c = *p; c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return false;

    return true;
}

void WFPresetPanel::saveTypedPreset()
{
    if (apvts == nullptr)
        return;

    const auto name = nameEditor.getText().trim();
    if (! isUsablePresetName (name))
        return;

    if (! presetFolder.exists())
        presetFolder.createDirectory();

    bool written = false;
    if (const auto xml = apvts->copyState().createXml())
        written = presetFolder.getChildFile (name + userExtension).replaceWithText (xml->toString());

    // Keep the typed name when nothing was written, so the user can try again.
    if (written)
        nameEditor.clear();

    refresh();

    for (int row = 0; row < entries.size(); ++row)
    {
        const auto& entry = entries.getReference (row);
        if (! entry.isHeader && ! entry.isFactory && ! entry.isVst3File && entry.name == name)
        {
            currentRow = row;
            scrollToShowRow (row);
            break;
        }
    }

    presetList.repaint();
}

void WFPresetPanel::paint (juce::Graphics& g)
{
    g.fillAll (panelBackground);
    g.setColour (wf::BORDER);
    g.fillRect (0, 0, 1, getHeight());
}

void WFPresetPanel::resized()
{
    auto inner = juce::Rectangle<int> (margin, margin, juce::jmax (0, getWidth() - 2 * margin),
                                       juce::jmax (0, getHeight() - 2 * margin));
    auto strip = inner.removeFromBottom (bottomStripHeight);
    inner.removeFromBottom (listGap);
    presetList.setBounds (inner);
    presetList.updateContent();

    saveButton.setBounds (strip.removeFromRight (saveButtonWidth));
    strip.removeFromRight (buttonGap);
    nameEditor.setBounds (strip);
}

void WFPresetPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    if (! juce::isPositiveAndBelow (row, entries.size()))
        return;

    const auto& entry = entries.getReference (row);

    if (entry.isHeader)
    {
        g.setColour (sectionRowBackground);
        g.fillRect (0, 0, width, height);
        g.setColour (wf::LABEL.withAlpha (0.45f));
        g.setFont (wf::font ("Trebuchet MS", "Bold", 8.5f));
        g.drawText (entry.name, 6, 0, width - 6, height, juce::Justification::centredLeft, true);
        return;
    }

    if (row == currentRow)
    {
        g.setColour (wf::KNOB_ARC.withAlpha (0.25f));
        g.fillRect (0, 0, width, height);
    }

    g.setColour (wf::LABEL.withAlpha (entry.isFactory ? 0.6f : 1.0f));
    g.setFont (wf::font ("Arial", "Regular", 10.5f));
    g.drawText (entry.name, 14, 0, width - 14, height, juce::Justification::centredLeft, true);

    g.setColour (wf::BORDER.withAlpha (0.15f));
    g.fillRect (0, height - 1, width, 1);
}
