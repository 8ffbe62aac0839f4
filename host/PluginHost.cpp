// Loading, driving and reading back the built VST3 through JUCE's hosting, as a DAW does.

#include "PluginHost.h"
#include "state/DocumentParser.h"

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
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const juce::File places[] { home.getChildFile (".vst3"), juce::File ("/usr/local/lib/vst3"), juce::File ("/usr/lib/vst3") };
    // The order of places decides which copy wins when several are installed. A plain file of that
    // name is passed over, since a bundle is a directory.
    for (const auto& folder : places)
        if (const auto bundle = folder.getChildFile ("Sternhall Phaser.vst3"); bundle.isDirectory())
            return bundle;
    return places[0].getChildFile ("Sternhall Phaser.vst3");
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
    // An empty File, as builtBundle() gives without its macro, does not exist either and ends
    // here.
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

    // Only the first class found is loaded. The description belongs to the array, which lives
    // until this call has returned.
    return format.createInstanceFromDescription (*found.getFirst(), sampleRate, blockSize, error);
}
} // namespace sternhall::host

namespace sternhall::host
{
// Hashes the characters as h = 31 * h + c in wrapping 32-bit arithmetic, then clears the top bit
// so the number is never negative. "rate" gives 114, 3631, 112677 and finally "3493088".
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
    // Parameters that carry no hosted ID are skipped, so they can't be found this way.
    for (auto* parameter : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == wanted)
                return parameter;
    return nullptr;
}

bool setParameterFromText (juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    const auto trimmed = text.trim();

    // Choices sit evenly on the 0 to 1 range: with three steps, index 1 is 1 / 2 = 0.5. A discrete
    // parameter with a single step goes on to the number path, which also avoids dividing by zero
    // here.
    if (parameter.isDiscrete() && parameter.getNumSteps() > 1)
    {
        const int last = parameter.getNumSteps() - 1;
        for (int index = 0; index <= last; ++index)
        {
            const auto normalised = (float) index / (float) last;
            // Names must match exactly, including case. An index must be digits only and within
            // range: with three steps "2" is taken, while "3" and "-1" match nothing unless a
            // choice has that name.
            if (parameter.getText (normalised, 64) == trimmed
                || (trimmed.containsOnly ("0123456789") && trimmed.isNotEmpty() && trimmed.getIntValue() == index))
            {
                parameter.setValueNotifyingHost (normalised);
                return true;
            }
        }
        return false;
    }

    // Only the start of the text is checked: "12 Hz" passes, "Hz 12" and "-" do not. The
    // parameter's own conversion then gets the whole trimmed text, so it can still read the unit.
    const auto number = trimmed.initialSectionContainingOnly ("+-.0123456789eE");
    if (number.isEmpty() || ! number.containsAnyOf ("0123456789"))
        return false;

    parameter.setValueNotifyingHost (parameter.getValueForText (trimmed));
    return true;
}

std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file)
{
    juce::MemoryBlock data;
    // The size is tested first, so a file over the limit is never read into memory.
    if (file.getSize() > (juce::int64) maxPresetFileBytes || ! file.loadFileAsData (data))
        return nullptr;

    // A view into data, not a copy, so data has to stay alive until the parse is done.
    const std::string_view bytes { static_cast<const char*> (data.getData()), data.getSize() };
    const auto document = file.hasFileExtension ("vstpreset") ? presetDocumentIn (bytes) : bytes;
    return parseDocument (document.data(), document.size());
}

bool applyPreset (juce::AudioPluginInstance& plugin, const juce::XmlElement& document, juce::String& error)
{
    if (! document.getTagName().equalsIgnoreCase ("Parameters"))
    {
        error = "not a Sternhall Phaser preset document";
        return false;
    }

    // One known ID is enough; children with other IDs are still passed on to the plug-in.
    const auto namesAParameter = [&]
    {
        for (const auto* child : document.getChildIterator())
            if (findParameter (plugin, child->getStringAttribute ("id")) != nullptr)
                return true;
        return false;
    };
    if (! namesAParameter())
    {
        error = "the preset names no parameter of the plug-in";
        return false;
    }

    // The plug-in's own state block, wrapped as JUCE's VST3 hosting expects
    // a component state.
    juce::MemoryBlock block;
    // The document is wrapped twice: its binary block becomes base64 text inside IComponent, and
    // that outer XML is turned into a binary block again for setStateInformation.
    juce::AudioProcessor::copyXmlToBinary (document, block);
    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());
    juce::MemoryBlock hostBlock;
    juce::AudioProcessor::copyXmlToBinary (hostState, hostBlock);
    plugin.setStateInformation (hostBlock.getData(), (int) hostBlock.getSize());
    // True means the state was handed over; setStateInformation returns nothing that could report
    // a refusal.
    return true;
}

bool applyVst3PresetFile (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& file)
{
    // getExtensions calls back only the visit method for the plug-in's own format, so applied
    // stays false for anything but a VST3. The visitor keeps a reference to the file, which is
    // enough because the visit ends before this function returns.
    struct Visitor : juce::ExtensionsVisitor
    {
        explicit Visitor (const juce::MemoryBlock& f) : data (f) {}
        void visitVST3Client (const VST3Client& client) override { applied = client.setPreset (data); }
        const juce::MemoryBlock& data;
        bool applied = false;
    } visitor { file };
    plugin.getExtensions (visitor);
    return visitor.applied;
}

juce::MemoryBlock vst3PresetFileOf (juce::AudioPluginInstance& plugin)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { preset = client.getPreset(); }
        juce::MemoryBlock preset;
    } visitor;
    plugin.getExtensions (visitor);
    return visitor.preset;
}
} // namespace sternhall::host
