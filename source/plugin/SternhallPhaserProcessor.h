#pragma once

// The host boundary: the JUCE processor every format wraps.

#include "plugin/ClapExtensions.h"
#include "plugin/ModulatableParameter.h"
#include "plugin/Parameters.h"
#include "plugin/StereoModeParameter.h"
#include "lv2/PortExtension.h"
#include "dsp/SternhallPhaserDSP.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// The host boundary: buses, parameters, saved state and the block loop that
// hands audio to the engine (and what the CLAP adds: ClapExtensions.h; the
// LV2's control ports: lv2/PortExtension.h).
class SternhallPhaserProcessor : public juce::AudioProcessor,
                                 public ClapExtensions,
                                 public sternhall::lv2::PortExtension
{
public:
    static constexpr int numParameters = (int) sternhall::numParameters;

    // Parameter IDs in layout (host) order (plugin/Parameters.h).
    static constexpr std::array<const char*, sternhall::numParameters> parameterIds = []
    {
        std::array<const char*, sternhall::numParameters> ids {};
        for (std::size_t i = 0; i < ids.size(); ++i)
            ids[i] = sternhall::parameterTable[i].id;
        return ids;
    }();

    SternhallPhaserProcessor();
    ~SternhallPhaserProcessor() override;

    // forClap: the value texts end with the unit (" Hz", " s"), as CLAP hosts
    // show no unit beside them, and Stereo Mode reports itself boolean, the
    // one way the CLAP wrapper marks a parameter stepped.
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (bool forClap = false);

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Copies every parameter that changed since the last push into the engine,
    // with a CLAP host's modulation offset where it has one.
    void pushParamsToDSP() noexcept;

    sternhall::lv2::ParameterPorts& getLv2ParameterPorts() override { return lv2Ports; }

    juce::AudioProcessorValueTreeState apvts;
    SternhallPhaserDSP dsp;
    std::array<std::atomic<float>*, numParameters> paramHandles {};
    std::array<float, numParameters> lastPushed {};
    // The parameters a CLAP host may modulate (null for the others), for their offsets.
    std::array<const ModulatableParameter*, numParameters> modulatable {};

private:
    // After apvts, whose parameters it takes.
    sternhall::lv2::ParameterPorts lv2Ports { *this };

    void installFactoryPresets();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SternhallPhaserProcessor)
};
