// The read-outs while typed into.

#include "ui/WFReadOutEditing.h"

void WFReadOutEditing::editorShown (juce::Label* readOut, juce::TextEditor& editor)
{
    // The read-out's own look while typed into: its colours and font, no
    // frame or background of the editor's, the text where the read-out drew it.
    const auto text = readOut->findColour (juce::Label::textColourId);
    editor.setColour (juce::TextEditor::textColourId, text);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::highlightColourId, text.withAlpha (0.25f));
    editor.setColour (juce::TextEditor::highlightedTextColourId, text);
    editor.setColour (juce::CaretComponent::caretColourId, text);
    const auto font = readOut->getLookAndFeel().getLabelFont (*readOut);
    // No indents: the line then sits where the read-out draws it; the editor
    // centres a line a pixel left of where the read-out does, hence the border.
    editor.setIndents (0, 0);
    editor.setBorder ({ 0, 2, 0, 0 });
    editor.setJustification (readOut->getJustificationType());
    editor.applyFontToAllText (font);

    // The editor is deleted when typing ends, and its listeners with it.
    editor.addMouseListener (this, false);
}

void WFReadOutEditing::mouseDoubleClick (const juce::MouseEvent& event)
{
    // Called after the editor's own double-click, which selects one word.
    if (auto* editor = dynamic_cast<juce::TextEditor*> (event.eventComponent))
        editor->selectAll();
}
