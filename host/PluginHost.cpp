#include "PluginHost.h"

namespace sternhall::host
{
juce::File builtBundle()
{
#ifdef STERNHALL_BUILT_BUNDLE
    return juce::File (STERNHALL_BUILT_BUNDLE);
#else
    return {};
#endif
}

juce::File installedBundle()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Sternhall Phaser.vst3");
}

juce::OwnedArray<juce::PluginDescription> scanBundle (juce::VST3PluginFormat& format, const juce::File& bundle)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    return found;
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::VST3PluginFormat& format, const juce::File& bundle,
                                                       double sampleRate, int blockSize, juce::String& error)
{
    if (! bundle.exists())
    {
        error = "no plug-in bundle at " + bundle.getFullPathName();
        return nullptr;
    }

    const auto found = scanBundle (format, bundle);
    if (found.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return nullptr;
    }

    return format.createInstanceFromDescription (*found.getFirst(), sampleRate, blockSize, error);
}
} // namespace sternhall::host
