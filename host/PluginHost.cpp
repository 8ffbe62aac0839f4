#include "PluginHost.h"
#include "WellFormedXml.h"

#include <cstring>
#include <string_view>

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

namespace sternhall::host
{
juce::String hostParameterId (const juce::String& parameterId)
{
    std::uint32_t h = 0;
    for (auto p = parameterId.getCharPointer(); ! p.isEmpty(); ++p)
        h = 31u * h + (std::uint32_t) *p;
    return juce::String ((std::int64_t) (h & 0x7fffffffu));
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& parameterId)
{
    const auto wanted = hostParameterId (parameterId);
    for (auto* parameter : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == wanted)
                return parameter;
    return nullptr;
}

bool setParameterFromText (juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    const auto trimmed = text.trim();

    if (parameter.isDiscrete() && parameter.getNumSteps() > 1)
    {
        const int last = parameter.getNumSteps() - 1;
        for (int index = 0; index <= last; ++index)
        {
            const auto normalised = (float) index / (float) last;
            if (parameter.getText (normalised, 64) == trimmed
                || (trimmed.containsOnly ("0123456789") && trimmed.isNotEmpty() && trimmed.getIntValue() == index))
            {
                parameter.setValueNotifyingHost (normalised);
                return true;
            }
        }
        return false;
    }

    const auto number = trimmed.initialSectionContainingOnly ("+-.0123456789eE");
    if (number.isEmpty() || ! number.containsAnyOf ("0123456789"))
        return false;

    parameter.setValueNotifyingHost (parameter.getValueForText (trimmed));
    return true;
}

juce::String presetDocumentFromFile (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return {};

    if (! file.hasFileExtension ("vstpreset"))
        return data.toString();

    const auto document = presetDocumentIn ({ static_cast<const char*> (data.getData()), data.getSize() });
    return juce::String::fromUTF8 (document.data(), (int) document.size());
}

bool applyPresetDocument (juce::AudioPluginInstance& plugin, const juce::String& document, juce::String& error)
{
    const auto* utf8 = document.toRawUTF8();
    const auto numBytes = std::strlen (utf8);
    const auto xml = isWellFormedXml ({ utf8, numBytes }) ? juce::parseXML (document) : nullptr;
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("Parameters"))
    {
        error = "not a Sternhall Phaser preset document";
        return false;
    }

    int applied = 0;
    for (const auto* child : xml->getChildIterator())
    {
        if (auto* parameter = findParameter (plugin, child->getStringAttribute ("id")))
        {
            const auto value = child->getStringAttribute ("value", "0");
            if (parameter->isDiscrete())
                setParameterFromText (*parameter, juce::String (juce::roundToInt (value.getDoubleValue())));
            else
                parameter->setValueNotifyingHost (parameter->getValueForText (value));
            ++applied;
        }
    }

    if (applied == 0)
    {
        error = "the preset names no parameter of the plug-in";
        return false;
    }
    return true;
}
} // namespace sternhall::host
