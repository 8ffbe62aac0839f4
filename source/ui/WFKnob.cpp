// The knob: a rotary slider with its caption and read-out.

#include "ui/WFKnob.h"

#include "ui/WrenfieldPalette.h"

namespace
{
constexpr int captionHeight = 14;
constexpr int readOutWidth = 60;
constexpr int readOutHeight = 16;
} // namespace

WFKnob::WFKnob() = default;
WFKnob::~WFKnob() = default;

// The slider's style and text box are set before it is bound; the attachment then gives it the
// parameter's range and current value.
void WFKnob::init (const juce::String& caption, juce::AudioProcessorValueTreeState& apvts,
                   const juce::String& parameterId, int decimalPlaces)
{
    label.setText (caption, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (wf::font ("Arial", "Regular", 9.5f));
    label.setColour (juce::Label::textColourId, wf::LABEL);
    addAndMakeVisible (label);

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setNumDecimalPlacesToDisplay (decimalPlaces);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, readOutWidth, readOutHeight);
    slider.setColour (juce::Slider::textBoxTextColourId, wf::VALUE);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (slider);

    // Dropping the old attachment first keeps a repeated init from passing the new parameter's
    // range and value on to the old one. An unknown id leaves the knob unbound.
    attachment.reset();
    if (auto* parameter = apvts.getParameter (parameterId))
    {
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, parameterId, slider);
        // The unit once: after the number, unless the parameter's own text
        // already ends with it (the CLAP's does, its hosts show no label).
        const auto unit = parameter->getLabel();
        // With the label "%", a parameter text of "50 %" gets no suffix, while "50" is shown as
        // "50%".
        slider.setTextValueSuffix (parameter->getCurrentValueAsText().endsWith (unit) ? juce::String() : unit);
    }
}

// Joining a parent sends no look-and-feel change by itself, so it is sent here to have the text
// box rebuilt.
void WFKnob::parentHierarchyChanged()
{
    slider.sendLookAndFeelChange();
}

void WFKnob::resized()
{
    // At height 80 the caption takes 14 and the slider 66; at height 10 the slider gets 0, not a
    // negative height.
    const int h = juce::jmin (getHeight(), captionHeight);
    label.setBounds (0, 0, getWidth(), h);
    slider.setBounds (0, h, getWidth(), getHeight() - h);
}
