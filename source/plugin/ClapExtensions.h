#pragma once

// What the CLAP adds to the processor (remote controls, modulation capabilities).

#include <juce_audio_processors/juce_audio_processors.h>

#if STERNHALL_CLAP
 #include <clap-juce-extensions/clap-juce-extensions.h>

// What the CLAP adds to the processor, found there by the CLAP wrapper:
// - is_clap, set while the wrapper constructs the processor (value texts carry
//   the unit there: CLAP has no unit field, where VST3 and LV2 hosts show the
//   label beside the text);
// - one remote-controls page, "Phaser", with the eight knobs in the window's
//   order, so a controller's eight knobs land on them.
class ClapExtensions : public clap_juce_extensions::clap_properties,
                       public clap_juce_extensions::clap_juce_audio_processor_capabilities
{
public:
    // The parameters are looked up when a host asks, so the state may be
    // constructed after this.
    explicit ClapExtensions (juce::AudioProcessorValueTreeState& stateToUse) : state (stateToUse) {}

    bool supportsRemoteControls() const noexcept override { return true; }
    uint32_t remoteControlsPageCount() noexcept override { return 1; }
    bool remoteControlsPageFill (uint32_t pageIndex, juce::String& sectionName, uint32_t& pageID, juce::String& pageName,
                                 std::array<juce::AudioProcessorParameter*, CLAP_REMOTE_CONTROLS_COUNT>& params) noexcept override;

private:
    juce::AudioProcessorValueTreeState& state;
};

// What a parameter tells the CLAP wrapper about modulation.
using ParameterCapabilities = clap_juce_extensions::clap_juce_parameter_capabilities;
#else
// Built without the CLAP: nothing to add.
class ClapExtensions
{
public:
    explicit ClapExtensions (juce::AudioProcessorValueTreeState&) {}
    const bool is_clap = false;
};

// The same calls, which nothing asks without the CLAP.
struct ParameterCapabilities
{
    virtual ~ParameterCapabilities() = default;
    virtual bool supportsMonophonicModulation() { return false; }
    virtual void applyMonophonicModulation (double) {}
};
#endif
