#pragma once

// The panel that lists, loads and saves presets.

#include <juce_audio_processors/juce_audio_processors.h>

// One row of the preset list.
struct PresetEntry
{
    juce::String name;
    bool isFactory = false;
    bool isHeader = false;
    // A user preset in the VST3 preset format, as a host's own preset menu saves it.
    bool isVst3File = false;
};

// Side panel of the editor: lists factory and user presets, loads one with a
// click and saves the current settings as a user preset under a typed name.
class WFPresetPanel : public juce::Component,
                      public juce::ListBoxModel
{
public:
    WFPresetPanel();
    ~WFPresetPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    void init (juce::AudioProcessorValueTreeState& state, const juce::File& folder, const juce::StringArray& factoryPresetNames);

    // Re-reads the preset folder.
    void refresh();

    // Applies a preset document to the parameters.
    void applyXml (const juce::String& text);

    // Saves the current state under the typed name (the SAVE button's action).
    void saveTypedPreset();

    // Whether a typed name can be used as a preset file name inside the folder.
    static bool isUsablePresetName (const juce::String& name);

    const juce::Array<PresetEntry>& getEntries() const noexcept { return entries; }
    int getCurrentRow() const noexcept { return currentRow; }
    juce::ListBox& getPresetList() noexcept { return presetList; }
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }

private:
    juce::File fileFor (const PresetEntry& entry) const;
    bool isHostSavedPreset (const juce::File& file) const;
    void loadFactoryFile (const juce::File& file);
    bool needsBlankTailRow() const;
    void scrollToShowRow (int row);

    juce::AudioProcessorValueTreeState* apvts = nullptr;
    juce::File presetFolder;
    juce::StringArray factoryNames;
    juce::Array<PresetEntry> entries;
    int currentRow = -1;
    juce::ListBox presetList;
    juce::TextEditor nameEditor;
    juce::TextButton saveButton { "SAVE" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WFPresetPanel)
};
