#pragma once

// The plug-in window (the processor's editor).

#include "plugin/SternhallPhaserProcessor.h"
#include "ui/WFKnob.h"
#include "ui/WFPresetPanel.h"
#include "ui/WrenfieldLAF.h"

// Paints one titled section panel.
void wfDrawSection (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title, juce::Colour headerColour);

// Paints the title bar: title, version text and the maker's logo.
void wfDrawTitleBar (juce::Graphics& g, int width, const juce::String& title, const juce::String& version);

// The plug-in window: title bar, three sections of controls and a button
// that widens the window to show the preset panel.
class SternhallPhaserEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int closedWidth = 740;
    static constexpr int openWidth = 940;
    static constexpr int windowHeight = 302;

    explicit SternhallPhaserEditor (SternhallPhaserProcessor&);
    ~SternhallPhaserEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    bool isPresetPanelOpen() const noexcept { return presetsOpen; }
    juce::TextButton& getPresetsButton() noexcept { return presetsButton; }
    WFPresetPanel& getPresetPanel() noexcept { return presetPanel; }
    juce::ComboBox& getStereoModeBox() noexcept { return stereoModeBox; }
    // The knobs in the parameter table's order (plugin/Parameters.h).
    std::array<WFKnob*, sternhall::numKnobs> getKnobs() noexcept;

private:
    void togglePresetPanel();

    SternhallPhaserProcessor& processorRef;
    WrenfieldLAF laf;
    bool presetsOpen = false;
    juce::TextButton presetsButton { "PRESETS" };
    WFPresetPanel presetPanel;
    std::array<WFKnob, sternhall::numKnobs> knobs;
    juce::ComboBox stereoModeBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> stereoModeAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SternhallPhaserEditor)
};
