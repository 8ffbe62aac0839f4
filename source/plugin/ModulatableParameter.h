#pragma once

// A continuous parameter a CLAP host may modulate without writing it.

#include "plugin/ClapExtensions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// A continuous parameter that a CLAP host can modulate without writing it: the
// host's offset, in plain units, is kept beside the value. The value itself
// (what the host reads back, the saved state, presets, the knob) never
// includes it; only the engine plays value + offset. Without a CLAP host the
// offset stays zero.
class ModulatableParameter : public juce::AudioParameterFloat,
                             public ParameterCapabilities
{
public:
    // clapMayModulate: whether a CLAP host is told it may modulate this one.
    ModulatableParameter (const juce::ParameterID& parameterID, const juce::String& parameterName,
                          juce::NormalisableRange<float> valueRange, float defaultValue,
                          const juce::AudioParameterFloatAttributes& attributes, bool clapMayModulate)
        : juce::AudioParameterFloat (parameterID, parameterName, valueRange, defaultValue, attributes),
          mayModulate (clapMayModulate)
    {
    }

    bool supportsMonophonicModulation() override { return mayModulate; }

    // Called by the CLAP wrapper on the audio thread while the plug-in is
    // active (from a process or flush call), else on the main thread; the
    // audio thread reads the offset once per block, so an atomic hands it over.
    // An offset that is not finite is ignored: the parameter plays unmodulated.
    void applyMonophonicModulation (double amount) override;

    double modulationOffset() const noexcept { return offset.load (std::memory_order_relaxed); }

    // What the engine plays for the value: the value the parameter would hold
    // if it were set to value + offset (held to the range, snapped to the
    // step), so modulation and automation to the same place sound alike. The
    // value itself, untouched, when there is no offset.
    float modulatedValue (float plain) const noexcept;

private:
    const bool mayModulate;
    std::atomic<double> offset { 0.0 };
    static_assert (std::atomic<double>::is_always_lock_free);
};
