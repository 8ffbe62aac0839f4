// The look-and-feel: its fonts, the knob's drawing and the box's placeholder.

#include "ui/WrenfieldLAF.h"

#include "ui/WrenfieldPalette.h"

namespace
{
const juce::PathStrokeType arcStroke { 3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };

// Angles are in radians, clockwise from twelve o'clock. A radius of zero or less, as in a very
// small knob, leaves the path empty and draws nothing.
void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, juce::Colour colour)
{
    juce::Path arc;
    if (radius > 0.0f)
        arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);

    g.setColour (colour);
    g.strokePath (arc, arcStroke);
}
} // namespace

// These are defaults: a colour set on a component itself, as WFKnob does for its read-out, takes
// precedence.
WrenfieldLAF::WrenfieldLAF()
{
    setColour (juce::Slider::rotarySliderFillColourId, wf::KNOB_ARC);
    setColour (juce::Slider::rotarySliderOutlineColourId, wf::KNOB_TRACK);
    setColour (juce::Slider::textBoxTextColourId, wf::VALUE);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, wf::LABEL);
    setColour (juce::ComboBox::backgroundColourId, wf::SECTION_BG);
    setColour (juce::ComboBox::textColourId, wf::VALUE);
    setColour (juce::ComboBox::outlineColourId, wf::BORDER);
    setColour (juce::ComboBox::arrowColourId, wf::LABEL);
    setColour (juce::PopupMenu::backgroundColourId, wf::SECTION_BG);
    setColour (juce::PopupMenu::textColourId, wf::LABEL);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, wf::KNOB_ARC);
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
}

WrenfieldLAF::~WrenfieldLAF() = default;

juce::Font WrenfieldLAF::getComboBoxFont (juce::ComboBox&)
{
    return wf::font ("Arial", "Bold", 9.5f);
}

// Only the face may change; the label's own height stays. WFReadOutEditing asks here for its
// editor's font too, so typed text matches the read-out.
juce::Font WrenfieldLAF::getLabelFont (juce::Label& label)
{
    return wf::installedOrCarried (LookAndFeel_V4::getLabelFont (label));
}

// The slider owns the returned label, which keeps a plain pointer to the shared listener. This
// object must therefore outlive the sliders using it; the editor ensures that by declaring laf
// before its knobs.
juce::Label* WrenfieldLAF::createSliderTextBox (juce::Slider& slider)
{
    auto* readOut = LookAndFeel_V4::createSliderTextBox (slider);
    readOut->addListener (&readOutEditing);
    return readOut;
}

juce::Font WrenfieldLAF::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    return wf::installedOrCarried (LookAndFeel_V4::getTextButtonFont (button, buttonHeight));
}

juce::Font WrenfieldLAF::getPopupMenuFont()
{
    return wf::installedOrCarried (LookAndFeel_V4::getPopupMenuFont());
}

// The label's bounds are relative to the box, as is the drawing here, so the placeholder lands
// where a chosen item's text would.
void WrenfieldLAF::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    g.setColour (wf::LABEL);
    g.setFont (getComboBoxFont (box));
    g.drawFittedText (box.getTextWhenNothingSelected(), label.getBounds(), juce::Justification::centred, 1, 0.0f);
}

void WrenfieldLAF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                     float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    const float cx = (float) x + (float) width * 0.5f;
    const float cy = (float) y + (float) height * 0.5f;
    // The inset leaves room for the stroke, which reaches 1.5 pixels beyond the radius: a 60 by 50
    // area gives radius 21 and an outer edge at 22.5, within the 25 available.
    const float radius = (float) juce::jmin (width, height) * 0.5f - 4.0f;
    // The position runs from 0 to 1, so 0.5 points midway between the two end angles.
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    // The full track goes first, so the value arc covers its travelled part.
    strokeArc (g, cx, cy, radius, rotaryStartAngle, rotaryEndAngle, wf::KNOB_TRACK);
    strokeArc (g, cx, cy, radius, rotaryStartAngle, angle, wf::KNOB_ARC);

    const float body = radius * 0.62f;
    g.setColour (wf::KNOB_BODY);
    g.fillEllipse (cx - body, cy - body, 2.0f * body, 2.0f * body);
    g.setColour (wf::KNOB_RING);
    g.drawEllipse (cx - body, cy - body, 2.0f * body, 2.0f * body, 1.0f);

    juce::Path pointer;
    // Built around the origin pointing up, then turned and only afterwards moved to the centre;
    // moving first would swing it around the component's corner. For radius 21 the body is 13.02,
    // so the pointer runs from 11.02 to about 4.25 pixels from the centre.
    pointer.addRectangle (-1.5f, -(body - 2.0f), 3.0f, body * 0.52f);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (cx, cy));
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.fillPath (pointer);
}
