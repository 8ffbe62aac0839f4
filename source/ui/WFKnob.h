#pragma once

// One parameter's knob in the window.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// A captioned rotary knob with an editable read-out, bound to one parameter.
class WFKnob : public juce::Component
{
public:
    WFKnob();
    ~WFKnob() override;

    void init (const juce::String& caption, juce::AudioProcessorValueTreeState& apvts,
               const juce::String& parameterId, int decimalPlaces);

    void resized() override;
    // The read-out is made by the look-and-feel the slider finds: placed in
    // a window whose look-and-feel was set before, it is made again by it.
    void parentHierarchyChanged() override;

    juce::Label label;
    juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WFKnob)
};
