// sternhall-editor-window-host BUNDLE [WINDOWS]
// A VST3 host with windows, as a DAW shows plug-ins: loads the bundle through
// JUCE's VST3 hosting and shows each instance's editor in a top-level window
// of its own with the window manager's frame ("Editor host 1", "Editor host
// 2", ...). It runs until it is killed; the desktop tests click and type into
// its windows.

#include "PluginHost.h"

#include <iostream>
#include <memory>
#include <vector>

namespace
{
class EditorWindow : public juce::DocumentWindow
{
public:
    EditorWindow (const juce::String& title, std::unique_ptr<juce::AudioPluginInstance> instance)
        : juce::DocumentWindow (title, juce::Colours::black, 0), plugin (std::move (instance))
    {
        setUsingNativeTitleBar (true);
        setContentNonOwned (editor.get(), true);
        setVisible (true);
    }

    ~EditorWindow() override { clearContentComponent(); }

private:
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor { plugin->createEditor() };
};

class EditorHostApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "sternhall-editor-window-host"; }
    const juce::String getApplicationVersion() override { return "1.0"; }

    void initialise (const juce::String&) override
    {
        const auto args = getCommandLineParameterArray();
        if (args.isEmpty())
        {
            std::cerr << "usage: sternhall-editor-window-host BUNDLE [WINDOWS]\n";
            setApplicationReturnValue (2);
            quit();
            return;
        }
        const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
        const int count = args.size() > 1 ? juce::jlimit (1, 4, args[1].getIntValue()) : 1;
        for (int i = 1; i <= count; ++i)
        {
            juce::String error;
            auto plugin = sternhall::host::loadPlugin (format, bundle, 48000.0, 512, error);
            if (plugin == nullptr)
            {
                std::cerr << "sternhall-editor-window-host: " << error << "\n";
                setApplicationReturnValue (1);
                quit();
                return;
            }
            windows.push_back (std::make_unique<EditorWindow> ("Editor host " + juce::String (i), std::move (plugin)));
        }
        std::cout << "ready" << std::endl;
    }

    void shutdown() override { windows.clear(); }

private:
    juce::VST3PluginFormat format;
    std::vector<std::unique_ptr<EditorWindow>> windows;
};
} // namespace

// The JUCE this links is the plug-in's, whose START_JUCE_APPLICATION leaves
// main() to the Standalone's wrapper: this program defines its own.
JUCE_CREATE_APPLICATION_DEFINE (EditorHostApp)
JUCE_MAIN_FUNCTION_DEFINITION
