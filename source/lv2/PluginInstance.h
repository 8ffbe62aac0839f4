#pragma once

// The plug-in's LV2 instance, what the host's LV2_Handle points at: it owns
// the processor, plays the host's buffers (RunInPieces.h) after reading the
// parameters' control ports (ParameterPorts), writes the latency and the
// state-changed notice, and saves and restores state. The framework's LV2
// client keeps its descriptor's Turtle writer and its window, which reaches
// this instance through the host's instance-access feature.

#include "lv2/HostFeatures.h"
#include "lv2/ParameterPorts.h"
#include "lv2/PortLayout.h"
#include "lv2/PrivateUridMap.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace sternhall::lv2
{
class PluginInstance final : private juce::AudioProcessorListener
{
public:
    using ProcessorFactory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

    // Throws std::runtime_error where the processor has no control ports
    // (no lv2::PortExtension).
    PluginInstance (const ProcessorFactory& makeProcessor, const char* pluginUri, double sampleRate, HostFeatures host);
    ~PluginInstance() override;

    PluginInstance (const PluginInstance&) = delete;
    PluginInstance& operator= (const PluginInstance&) = delete;

    void connect (uint32_t port, void* data) noexcept;
    void activate();
    void run (uint32_t numFrames) noexcept;
    void deactivate();

    LV2_State_Status store (LV2_State_Store_Function storeFn, LV2_State_Handle handle);
    LV2_State_Status retrieve (LV2_State_Retrieve_Function retrieveFn, LV2_State_Handle handle);

    // For the window, on the host's UI thread.
    std::unique_ptr<juce::AudioProcessorEditor> createEditor();
    void editorBeingDeleted (juce::AudioProcessorEditor* editor);
    ParameterPorts& getParameterPorts() noexcept { return parameterPorts; }
    int getFirstParameterPort() const noexcept { return layout.firstParameter(); }

private:
    struct MessageThreadUse;

    static ParameterPorts& parameterPortsOf (juce::AudioProcessor& processor);

    void prepare();
    bool isEnabled() const noexcept { return enabledPort == nullptr || *enabledPort > 0.5f; }
    bool isFreeWheeling() const noexcept { return freeWheelingPort != nullptr && *freeWheelingPort > 0.5f; }
    void writeEvents() noexcept;
    LV2_URID map (const std::string& uri) const { return uridMap.map (uridMap.handle, uri.c_str()); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // The plug-in's message thread, where no host's UI thread drives the
    // messages; the processor's timers run on it.
    std::unique_ptr<MessageThreadUse> messageThread;
    // Taken by the destructor: what follows is destroyed under it.
    std::variant<std::monostate, juce::MessageManagerLock, std::unique_lock<std::mutex>> teardownLock;

    std::unique_ptr<juce::AudioProcessor> processor;
    ParameterPorts& parameterPorts;
    const PortLayout layout;
    const double sampleRate;
    const int maxBlockLength;
    const bool hostMapsUrids;
    PrivateUridMap privateUrids;
    const LV2_URID_Map uridMap;

    std::vector<float*> audioPorts;
    LV2_Atom_Sequence* eventsOut = nullptr;
    float* latencyPort = nullptr;
    const float* freeWheelingPort = nullptr;
    const float* enabledPort = nullptr;

    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi, pieceMidi, midiOut;
    std::atomic<bool> shouldSendStateChange { false };

    // The state's keys, as every version has saved them.
    const LV2_URID stateStringKey, programKey, portsHoldParametersKey;
    const LV2_URID atomBool, atomInt, atomString, atomSequence, atomObject, stateChanged;
};
} // namespace sternhall::lv2
