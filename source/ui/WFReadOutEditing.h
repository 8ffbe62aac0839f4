#pragma once

// How a knob's read-out behaves while it is being typed into.

#include <juce_gui_basics/juce_gui_basics.h>

// Listens to the read-outs' labels and to their text editors while shown:
// the text being typed keeps the read-out's colours, font and place; and a
// double-click in it selects all of it, as the click that opened it did, so
// typing replaces the number rather than one word of it ("0.2" typed over a
// selected "20" of "0.20 Hz" would read 2.0.2 Hz).
class WFReadOutEditing : public juce::Label::Listener,
                         public juce::MouseListener
{
public:
    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
};
