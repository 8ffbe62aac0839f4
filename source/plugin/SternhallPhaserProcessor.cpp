// The processor: parameter layout, block loop, state and factory presets.

#include "plugin/SternhallPhaserProcessor.h"

#include "state/DocumentParser.h"
#include "state/ParameterState.h"
#include "state/PresetFolder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

constexpr float notYetPushed = -1.0e9f;
} // namespace

SternhallPhaserProcessor::SternhallPhaserProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      ClapExtensions (apvts),
      apvts (*this, nullptr, "Parameters", createParameterLayout (is_clap))
{
    installFactoryPresets();

    for (size_t i = 0; i < paramHandles.size(); ++i)
    {
        paramHandles[i] = apvts.getRawParameterValue (parameterIds[i]);
        if (sternhall::parameterTable[i].clapModulatable)
            modulatable[i] = dynamic_cast<const ModulatableParameter*> (apvts.getParameter (parameterIds[i]));
    }

    lastPushed.fill (notYetPushed);
}

SternhallPhaserProcessor::~SternhallPhaserProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout SternhallPhaserProcessor::createParameterLayout (bool forClap)
{
    const auto floatParameter = [forClap] (const sternhall::ParameterDescriptor& parameter)
    {
        auto attributes = juce::AudioParameterFloatAttributes().withLabel (parameter.unit);
        if (forClap)
        {
            // JUCE's own text (as many decimals as the step has), then the unit.
            const auto decimals = juce::jmax (0, (int) std::lround (-std::log10 (parameter.step)));
            attributes = attributes.withStringFromValueFunction ([decimals, unit = juce::String (parameter.unit)] (float value, int maximumLength)
            {
                const juce::String text (value, decimals);
                return (maximumLength > 0 ? text.substring (0, maximumLength) : text) + unit;
            });
        }
        return std::make_unique<ModulatableParameter> (juce::ParameterID { parameter.id, 0 }, parameter.name,
                                                       juce::NormalisableRange<float> { parameter.minimum, parameter.maximum, parameter.step },
                                                       parameter.defaultValue, attributes, parameter.clapModulatable);
    };

    Layout layout;
    for (const auto& parameter : sternhall::parameterTable)
    {
        if (parameter.isChoice())
            layout.add (std::make_unique<StereoModeParameter> (parameter, forClap));
        else
            layout.add (floatParameter (parameter));
    }
    return layout;
}

const juce::String SternhallPhaserProcessor::getName() const { return "Sternhall Phaser"; }

void SternhallPhaserProcessor::prepareToPlay (double sampleRate, int)
{
    dsp.sampleRate = sampleRate;
    resetPhaserState (dsp);
    dsp.updateParams();
    pushParamsToDSP();
}

void SternhallPhaserProcessor::releaseResources() {}

void SternhallPhaserProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    pushParamsToDSP();

    // A host may disable every bus: then there is no channel to read or write.
    const int numChannels = buffer.getNumChannels();
    if (numChannels == 0 || buffer.getNumSamples() == 0)
        return;

    // Outputs that no input feeds hold whatever the host left in them. One
    // input feeding two outputs plays both sides; every other such output is
    // silenced. Channels beyond the outputs are not ours to touch.
    const int numInputs = getTotalNumInputChannels();
    const int numOutputs = std::min (numChannels, getTotalNumOutputChannels());
    const int firstUnfedOutput = numInputs == 1 ? 2 : numInputs;
    for (int channel = firstUnfedOutput; channel < numOutputs; ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
    if (numChannels > 1 && numInputs == 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());

    float* left = buffer.getWritePointer (0);
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : left;
    processPhaserBlock (dsp, left, right, buffer.getNumSamples());
}

void SternhallPhaserProcessor::pushParamsToDSP() noexcept
{
    std::array<float, numParameters> current;
    for (size_t i = 0; i < current.size(); ++i)
    {
        const float value = paramHandles[i]->load();
        current[i] = modulatable[i] != nullptr ? modulatable[i]->modulatedValue (value) : value;
    }

    // Bit patterns, so only an exact change counts (memcmp rather than
    // std::bit_cast, which GCC 10's library, used by the portable build, lacks).
    for (size_t i = 0; i < current.size(); ++i)
    {
        if (std::memcmp (&current[i], &lastPushed[i], sizeof (float)) == 0)
            continue;

        dsp.*sternhall::parameterTable[i].engineField = (double) current[i];
        dsp.updateParams();
        lastPushed[i] = current[i];
    }
}

double SternhallPhaserProcessor::getTailLengthSeconds() const { return 2.0; }
bool SternhallPhaserProcessor::acceptsMidi() const { return false; }
bool SternhallPhaserProcessor::producesMidi() const { return false; }
bool SternhallPhaserProcessor::isMidiEffect() const { return false; }

// createEditor() is defined with the window (ui/SternhallPhaserEditor.cpp), so
// nothing here depends on the window.
bool SternhallPhaserProcessor::hasEditor() const { return true; }

int SternhallPhaserProcessor::getNumPrograms() { return 1; }
int SternhallPhaserProcessor::getCurrentProgram() { return 0; }
void SternhallPhaserProcessor::setCurrentProgram (int) {}
const juce::String SternhallPhaserProcessor::getProgramName (int) { return "Default"; }
void SternhallPhaserProcessor::changeProgramName (int, const juce::String&) {}

void SternhallPhaserProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState takes the tree's lock and flushes the parameter values first.
    if (const auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void SternhallPhaserProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The block: "VC2!", the text length (little-endian), the UTF-8 text, and
    // usually a zero byte. A length beyond the block is cut to the block.
    constexpr std::uint32_t magic = 0x21324356;
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return;

    const auto* bytes = static_cast<const char*> (data);
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return;

    const auto xml = sternhall::parseDocument (bytes + 8, (size_t) juce::jmin (sizeInBytes - 8, length));
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    sternhall::replaceParameterState (apvts, *xml);
}

void SternhallPhaserProcessor::installFactoryPresets()
{
    const auto folder = sternhall::presetFolder();
    if (! folder.exists())
        folder.createDirectory();

    // A missing file is written; so is one holding exactly the preset's bare
    // state block (no VST3 host can load that form, so nobody edited it).
    // Anything else there is the user's.
    for (const auto& preset : sternhall::factoryPresets())
    {
        const auto target = folder.getChildFile (preset.fileName());
        if (target.exists() && ! preset.isUneditedEarlierFile (target))
            continue;

        const auto content = preset.fileContent();
        target.replaceWithData (content.getData(), content.getSize());
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SternhallPhaserProcessor();
}
