// The plug-in window: layout, painting, the preset panel's toggle.

#include "ui/SternhallPhaserEditor.h"

#include "state/PresetFolder.h"
#include "ui/WrenfieldPalette.h"

#include <BinaryData.h>

namespace
{
// Draws the window from fixed pixel positions and connects its controls to the processor's
// parameter state. The constructor sets up the controls and sets the size last, which makes JUCE
// call resized() to place them. The presets button flips one flag, presetsOpen, and changes the
// window's width; resized() reads that flag to decide whether the panel needs bounds. Painting
// covers the background, title bar and section frames, and the child components are drawn on top
// of these.
const juce::Colour titleBarColour { 0xff1c1c20 };
const juce::Colour titleBarLineColour { 0xff383838 };
const juce::Colour presetsButtonColour { 0xff2a2a2e };

constexpr int titleBarHeight = 40;
// The logo is aligned to this right edge, 16 pixels left of the presets button at 648.
constexpr int logoRightEdge = 632;
constexpr int logoMaxWidth = 180;
constexpr int logoHeight = 24;

// The three sections start 8 pixels below the title bar and stand 8 pixels apart: 8 to 168, 176 to
// 336 and 344 to 732.
const juce::Rectangle<int> modulationArea { 8, 48, 160, 246 };
const juce::Rectangle<int> outputArea { 176, 48, 160, 246 };
const juce::Rectangle<int> lampArea { 344, 48, 388, 246 };
const juce::Rectangle<int> presetsButtonBounds { 648, 8, 80, 24 };

juce::Rectangle<int> boundsOf (const sternhall::ControlPlace& place)
{
    return { place.x, place.y, place.width, place.height };
}

void drawLogo (juce::Graphics& g)
{
    const auto logo = juce::ImageCache::getFromMemory (BinaryData::logo_png, BinaryData::logo_pngSize);
    // Without a usable image the title bar is drawn without a logo, and the division by the height
    // below is not reached.
    if (! logo.isValid())
        return;

    const int w = logo.getWidth();
    const int h = logo.getHeight();
    // The width the logo takes at 24 pixels high: an image of 400 by 100 gives 96, and is drawn
    // from x = 536 to 632.
    const int widthAt24 = (int) ((float) w * 24.0f / (float) h);

    juce::Rectangle<int> area;
    if (widthAt24 > logoMaxWidth)
    {
        // 4320 is 180 * 24, the maximum width times the normal height, so the proportions are
        // kept. A logo that would be 240 wide becomes 180 by 18 and starts at y = 11.
        const int scaledHeight = (int) (4320.0f / (float) widthAt24);
        area = { logoRightEdge - logoMaxWidth, (titleBarHeight - scaledHeight) / 2, logoMaxWidth, scaledHeight };
    }
    else
    {
        area = { logoRightEdge - widthAt24, 8, widthAt24, logoHeight };
    }

    g.setColour (juce::Colours::white);
    // The final true makes JUCE use the image's alpha channel as a mask for the current colour, so
    // the logo appears in white whatever its own colours are.
    g.drawImage (logo, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0, 0, w, h, true);
}
} // namespace

void wfDrawSection (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title, juce::Colour headerColour)
{
    const auto bounds = area.toFloat();
    g.setColour (wf::SECTION_BG);
    g.fillRoundedRectangle (bounds, 3.0f);
    g.setColour (wf::BORDER);
    g.drawRoundedRectangle (bounds, 3.0f, 1.0f);

    // Only the band's top corners are rounded.
    g.setColour (headerColour);
    g.fillRoundedRectangle (bounds.withHeight (18.0f), 3.0f);
    // The 3-pixel radius also rounds the band's bottom corners. This strip over its last four
    // rows, 14 to 17, makes them square again.
    g.fillRect (area.getX(), area.getY() + 14, area.getWidth(), 4);

    g.setColour (juce::Colours::white);
    g.setFont (wf::font ("Trebuchet MS", "Bold", 10.5f));
    g.drawText (title, area.withHeight (18), juce::Justification::centred, false);
}

void wfDrawTitleBar (juce::Graphics& g, int width, const juce::String& title, const juce::String& version)
{
    g.setColour (titleBarColour);
    g.fillRect (0, 0, width, titleBarHeight);
    g.setColour (titleBarLineColour);
    g.fillRect (0, titleBarHeight - 1, width, 1);

    const auto titleFont = wf::font ("Trebuchet MS", "Bold", 16.0f);
    g.setColour (wf::TITLE);
    g.setFont (titleFont);
    g.drawText (title, 10, 0, 400, titleBarHeight, juce::Justification::centredLeft, true);

    // The version follows the full title's glyphs, even when the title is cut.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (titleFont, title, 0.0f, 0.0f);
    // The glyphs are measured from x = 0 but the title is drawn from 10, so adding 20 leaves a gap
    // of 10. A title measuring 150 wide ends at 160, and the version starts at 170.
    const int versionX = (int) glyphs.getBoundingBox (0, -1, true).getRight() + 20;

    g.setColour (wf::LABEL.withAlpha (0.6f));
    g.setFont (wf::font ("Trebuchet MS", "Regular", 9.5f));
    g.drawText (version, versionX, 0, 60, titleBarHeight, juce::Justification::centredLeft, true);

    drawLogo (g);
}

SternhallPhaserEditor::SternhallPhaserEditor (SternhallPhaserProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p)
{
    setLookAndFeel (&laf);

    presetsButton.setColour (juce::TextButton::buttonColourId, presetsButtonColour);
    presetsButton.setColour (juce::TextButton::buttonOnColourId, wf::KNOB_ARC.withAlpha (0.5f));
    presetsButton.setColour (juce::TextButton::textColourOffId, wf::LABEL);
    presetsButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    // A click must not flip the button by itself: togglePresetPanel() sets its state from
    // presetsOpen, and a second flip would put the two out of step.
    presetsButton.setClickingTogglesState (false);
    presetsButton.setToggleable (true);
    presetsButton.onClick = [this] { togglePresetPanel(); };
    addAndMakeVisible (presetsButton);

    presetPanel.init (processorRef.apvts, sternhall::presetFolder(), sternhall::factoryPresetNames());
    addChildComponent (presetPanel);
    presetPanel.setVisible (false);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto& parameter = sternhall::knobParameters[i];
        knobs[i].init (parameter.place.caption, processorRef.apvts, parameter.id, parameter.place.decimals);
        addAndMakeVisible (knobs[i]);
    }

    const auto& stereoMode = sternhall::stereoModeParameter;
    // Item IDs start at 1 because a JUCE ComboBox uses 0 for "nothing selected".
    for (size_t i = 0; i < stereoMode.choices.size(); ++i)
        stereoModeBox.addItem (juce::String (stereoMode.choices[i]).toUpperCase(), (int) i + 1);
    stereoModeBox.setLookAndFeel (&laf);
    // Made after the items are added, since the attachment selects the parameter's current choice
    // as soon as it is constructed.
    if (processorRef.apvts.getParameter (stereoMode.id) != nullptr)
        stereoModeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
            processorRef.apvts, stereoMode.id, stereoModeBox);
    addAndMakeVisible (stereoModeBox);

    // Stays last: it calls resized() at once, which places the controls set up above.
    setSize (closedWidth, windowHeight);
}

// JUCE expects that no component still refers to a LookAndFeel when it is destroyed, so both users
// of laf let go of it here.
SternhallPhaserEditor::~SternhallPhaserEditor()
{
    stereoModeBox.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

// The pointers lead into the editor's own array, in the order of knobParameters, and must not be
// used after the editor is gone.
std::array<WFKnob*, sternhall::numKnobs> SternhallPhaserEditor::getKnobs() noexcept
{
    std::array<WFKnob*, sternhall::numKnobs> pointers {};
    for (size_t i = 0; i < knobs.size(); ++i)
        pointers[i] = &knobs[i];
    return pointers;
}

void SternhallPhaserEditor::togglePresetPanel()
{
    // Flipped before setSize() below, because resized() runs inside that call and reads the flag.
    presetsOpen = ! presetsOpen;
    presetsButton.setToggleState (presetsOpen, juce::dontSendNotification);
    presetPanel.setVisible (presetsOpen);

    // The panel is refreshed on each opening; closing it leaves its content as it is.
    if (presetsOpen)
        presetPanel.refresh();

    setSize (presetsOpen ? openWidth : closedWidth, windowHeight);
}

void SternhallPhaserEditor::resized()
{
    presetsButton.setBounds (presetsButtonBounds);

    // The panel takes the strip that opening adds on the right. While closed it is hidden and
    // keeps its earlier bounds.
    if (presetsOpen)
        presetPanel.setBounds (closedWidth, 0, openWidth - closedWidth, windowHeight);

    // Knob i takes its place from the same table row that gave it its parameter in the
    // constructor, so the two loops must keep using the same index.
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds (boundsOf (sternhall::knobParameters[i].place));

    stereoModeBox.setBounds (boundsOf (sternhall::stereoModeParameter.place));
}

void SternhallPhaserEditor::paint (juce::Graphics& g)
{
    g.fillAll (wf::BG);
    // Uses the current width, so the bar grows with the window when the panel opens, while the
    // sections below keep their fixed places.
    wfDrawTitleBar (g, getWidth(), "STERNHALL PHASER", juce::String ("v") + JucePlugin_VersionString);
    wfDrawSection (g, modulationArea, "MODULATION", wf::HDR_RED);
    wfDrawSection (g, outputArea, "OUTPUT", wf::HDR_GREEN);
    wfDrawSection (g, lampArea, "LAMP", wf::HDR_AMBER);
}

// The processor's window is made here, so the processor's code never needs
// the window's headers.
juce::AudioProcessorEditor* SternhallPhaserProcessor::createEditor() { return new SternhallPhaserEditor (*this); }
