// sternhall-screenshot [FOLDER]
// Renders the plug-in window, closed and with the preset panel open, into
// FOLDER/editor-closed.png and FOLDER/editor-open.png (default: docs/).
// Uses a throw-away HOME so the preset list shows the factory presets only.

#include "ui/SternhallPhaserEditor.h"

#include <iostream>

namespace
{
bool savePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

int main (int argc, char* argv[])
{
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "docs");
    const auto home = juce::File::createTempFile ("sternhall-screenshot-home");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juceInit;
        SternhallPhaserProcessor processor;
        SternhallPhaserEditor editor (processor);
        folder.createDirectory();

        const auto closed = folder.getChildFile ("editor-closed.png");
        if (! savePng (editor.createComponentSnapshot (editor.getLocalBounds()), closed))
            result = 1;

        editor.getPresetsButton().onClick(); // what a click runs, without waiting for the message loop
        const auto open = folder.getChildFile ("editor-open.png");
        if (! savePng (editor.createComponentSnapshot (editor.getLocalBounds()), open))
            result = 1;

        std::cout << (result == 0 ? "wrote " : "could not write ") << closed.getFullPathName() << " and "
                  << open.getFullPathName() << "\n";
    }
    home.deleteRecursively();
    return result;
}
