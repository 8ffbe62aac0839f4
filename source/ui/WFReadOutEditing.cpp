// The read-outs while typed into.

#include "ui/WFReadOutEditing.h"

void WFReadOutEditing::editorShown (juce::Label*, juce::TextEditor& editor)
{
    // The editor is deleted when typing ends, and its listeners with it.
    editor.addMouseListener (this, false);
}

void WFReadOutEditing::mouseDoubleClick (const juce::MouseEvent& event)
{
    // Called after the editor's own double-click, which selects one word.
    if (auto* editor = dynamic_cast<juce::TextEditor*> (event.eventComponent))
        editor->selectAll();
}
