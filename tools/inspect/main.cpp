// sternhall-inspect [BUNDLE]
// Loads the plug-in as a DAW does and prints what the host sees: identity,
// buses and parameters. Without an argument it loads ~/.vst3/Sternhall Phaser.vst3.

#include "PluginHost.h"

#include <iostream>

namespace
{
void printParameters (juce::AudioPluginInstance& plugin)
{
    // The printed index is the position in the plug-in's own parameter list, counted from 0 in the
    // order the host receives it.
    std::cout << "Parameters:\n";
    int index = 0;
    for (auto* parameter : plugin.getParameters())
    {
        // Only hosted parameters carry an ID, so the base pointer is cast first. A parameter of
        // another type is still listed, with empty brackets.
        const auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        // Hosts see values normalised to 0..1. Passing 0.0 and 1.0 through getText therefore
        // yields both ends of the range in the plug-in's own wording, and the default is converted
        // the same way.
        std::cout << "  " << index++ << "  " << parameter->getName (64).toStdString()
                  << "  [" << (withId != nullptr ? withId->getParameterID().toStdString() : std::string {}) << "]"
                  << "  default " << parameter->getText (parameter->getDefaultValue(), 32).toStdString()
                  << parameter->getLabel().toStdString()
                  << "  range " << parameter->getText (0.0f, 32).toStdString() << " .. "
                  << parameter->getText (1.0f, 32).toStdString() << "\n";
    }
}

void printBuses (juce::AudioPluginInstance& plugin)
{
    // Inputs are listed before outputs, and a direction without buses prints nothing.
    for (const bool isInput : { true, false })
        for (int i = 0; i < plugin.getBusCount (isInput); ++i)
            if (const auto* bus = plugin.getBus (isInput, i))
                std::cout << (isInput ? "Input bus:  " : "Output bus: ") << bus->getName().toStdString() << " ("
                          << bus->getCurrentLayout().getDescription().toStdString() << ")\n";
}
} // namespace

int main (int argc, char* argv[])
{
    // Declared first so that it is destroyed last: JUCE's message manager has to outlive the
    // format and the plug-in instance.
    const juce::ScopedJuceInitialiser_GUI juceInit;
    // A relative argument is resolved against the working directory; an absolute path is taken as
    // it is.
    const auto bundle = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                 : sternhall::host::installedBundle();

    juce::VST3PluginFormat format;
    const auto types = sternhall::host::scanBundle (format, bundle);
    if (types.isEmpty())
    {
        std::cerr << "sternhall-inspect: no VST3 plug-in found in " << bundle.getFullPathName() << "\n";
        return 1;
    }

    // The empty check above guarantees a first entry. Only that one is described and loaded, even
    // if the bundle holds several.
    const auto& d = *types.getFirst();
    std::cout << "Bundle:     " << bundle.getFullPathName() << "\n"
              << "Name:       " << d.name << "\n"
              << "Vendor:     " << d.manufacturerName << "\n"
              << "Version:    " << d.version << "\n"
              << "Category:   " << d.category << "\n"
              << "Unique ID:  " << juce::String::toHexString (d.uniqueId) << "\n";

    juce::String error;
    // Creation needs a sample rate and block size although no audio is processed here. On failure
    // the pointer is null and the reason is in error, which goes to stderr with exit code 1.
    auto plugin = format.createInstanceFromDescription (d, 48000.0, 512, error);
    if (plugin == nullptr)
    {
        std::cerr << "sternhall-inspect: " << error << "\n";
        return 1;
    }

    printBuses (*plugin);
    std::cout << "Tail:       " << plugin->getTailLengthSeconds() << " s\n";
    printParameters (*plugin);
    return 0;
}
