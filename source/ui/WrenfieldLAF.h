#pragma once

// The window's look-and-feel.

#include "ui/WFReadOutEditing.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The plug-in's look-and-feel: rotary knobs and combo-box text drawn in the
// palette's colours and fonts, and the framework's colour ids set to match.
class WrenfieldLAF : public juce::LookAndFeel_V4
{
public:
    WrenfieldLAF();
    ~WrenfieldLAF() override;

    juce::Font getComboBoxFont (juce::ComboBox&) override;
    // The framework's own text (knob read-outs, buttons, menus) in the
    // palette's installed-or-carried face, so it is the same on every system.
    juce::Font getLabelFont (juce::Label&) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    // The knobs' read-outs, with their behaviour while typed into.
    juce::Label* createSliderTextBox (juce::Slider&) override;

private:
    WFReadOutEditing readOutEditing;
};
