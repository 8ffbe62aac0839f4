// The framework's message thread below starts the X11 window system.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "lv2/PluginInstance.h"

#include "lv2/PortExtension.h"
#include "lv2/RunInPieces.h"

// The framework's plug-in message thread and the host-driven loop its LV2
// window runs: this instance shares them with the window.
#include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>

#include <cstring>
#include <stdexcept>

namespace sternhall::lv2
{
struct PluginInstance::MessageThreadUse
{
   #if JUCE_LINUX || JUCE_BSD
    juce::SharedResourcePointer<juce::detail::MessageThread> thread;
   #endif
};

namespace
{
LV2_URID_Map hostOrPrivateMap (const HostFeatures& host, PrivateUridMap& privateUrids)
{
    return host.map != nullptr ? *host.map : LV2_URID_Map { &privateUrids, PrivateUridMap::map };
}
} // namespace

PluginInstance::PluginInstance (const ProcessorFactory& makeProcessor, const char* pluginUri, double sampleRateIn, HostFeatures host)
    : messageThread (std::make_unique<MessageThreadUse>()),
      processor (makeProcessor()),
      parameterPorts (parameterPortsOf (*processor)),
      layout { processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels() },
      sampleRate (sampleRateIn),
      maxBlockLength (host.maxBlockLength),
      hostMapsUrids (host.map != nullptr),
      uridMap (hostOrPrivateMap (host, privateUrids)),
      audioPorts ((size_t) (layout.numInputs + layout.numOutputs), nullptr),
      stateStringKey (map (std::string (pluginUri) + ":StateString")),
      programKey (map (std::string (pluginUri) + ":Program")),
      portsHoldParametersKey (map (std::string (pluginUri) + ":PortsHoldParameters")),
      atomBool (map (LV2_ATOM__Bool)),
      atomInt (map (LV2_ATOM__Int)),
      atomString (map (LV2_ATOM__String)),
      atomSequence (map (LV2_ATOM__Sequence)),
      atomObject (map (LV2_ATOM__Object)),
      stateChanged (map (LV2_STATE__StateChanged))
{
    for (auto* buffer : { &midi, &pieceMidi, &midiOut })
        buffer->ensureSize (8192);

    processor->addListener (this);
    prepare();
}

PluginInstance::~PluginInstance()
{
   #if JUCE_LINUX || JUCE_BSD
    // The processor is destroyed on the host's thread while the plug-in's
    // message thread may be running its timers: it goes under that thread's
    // lock. Where a window made the host's UI thread the message thread,
    // that thread may be waiting for this one: only its dispatching is
    // waited for. On the message thread itself nothing is taken.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        if (juce::detail::HostDrivenEventLoop::isDriving())
            teardownLock.emplace<std::unique_lock<std::mutex>> (juce::detail::HostDrivenEventLoop::dispatching());
        else
            teardownLock.emplace<juce::MessageManagerLock>();
    }
   #endif

    processor->removeListener (this);
}

ParameterPorts& PluginInstance::parameterPortsOf (juce::AudioProcessor& processor)
{
    auto* extension = dynamic_cast<PortExtension*> (&processor);

    if (extension == nullptr)
        throw std::runtime_error ("the processor has no LV2 control ports");

    return extension->getLv2ParameterPorts();
}

void PluginInstance::connect (uint32_t port, void* data) noexcept
{
    const auto index = (int) port;

    if (const auto parameter = index - layout.firstParameter(); parameter >= 0 && (size_t) parameter < parameterPorts.size())
        parameterPorts.connect ((size_t) parameter, static_cast<float*> (data));
    else if (index >= 0 && (size_t) index < audioPorts.size())
        audioPorts[(size_t) index] = static_cast<float*> (data);
    else if (index == layout.eventsOut())
        eventsOut = hostMapsUrids ? static_cast<LV2_Atom_Sequence*> (data) : nullptr;
    else if (index == layout.latency())
        latencyPort = static_cast<float*> (data);
    else if (index == layout.freeWheeling())
        freeWheelingPort = static_cast<const float*> (data);
    else if (index == layout.enabled())
        enabledPort = static_cast<const float*> (data);
    // The events in carry nothing the processor takes: no MIDI, and its
    // parameters are ports.
}

// LV2 asks activate() to reset everything that depends on the instance's
// history: a host that ran the instance before activating it (Carla reads
// the latency from one block of silence) or toggles it off and on gets a
// fresh oscillator, lamp and filters, as a VST3 does when made active.
void PluginInstance::activate()
{
    prepare();
}

void PluginInstance::deactivate()
{
    processor->releaseResources();
}

void PluginInstance::prepare()
{
    processor->setRateAndBufferSizeDetails (sampleRate, maxBlockLength);
    processor->prepareToPlay (sampleRate, maxBlockLength);
    audio.setSize (std::max (layout.numInputs, layout.numOutputs), maxBlockLength);
    audio.clear();
}

void PluginInstance::run (uint32_t numFrames) noexcept
{
    parameterPorts.read();
    processor->setNonRealtime (isFreeWheeling());

    auto* bypass = processor->getBypassParameter();

    if (bypass != nullptr)
        bypass->setValueNotifyingHost (isEnabled() ? 0.0f : 1.0f);

    runInPieces (*processor, { audio, midi, pieceMidi, midiOut }, bypass == nullptr && ! isEnabled(),
                 (int) numFrames, maxBlockLength,
                 [this] (int channel) -> const float* { return audioPorts[(size_t) layout.audioInput (channel)]; },
                 [this] (int channel) { return audioPorts[(size_t) layout.audioOutput (channel)]; });

    writeEvents();

    if (latencyPort != nullptr)
        *latencyPort = (float) processor->getLatencySamples();
}

// Where the host connected the events out (PipeWire's filter-chain and
// guitarix connect no atom port): a sequence, holding the notice that the
// state changed outside the parameters when it did. Written by hand: one
// event of a fixed shape needs no forge.
void PluginInstance::writeEvents() noexcept
{
    if (eventsOut == nullptr)
        return;

    // The host gives the buffer's capacity as the sequence's size; read as
    // the whole buffer's, which some hosts pass.
    const auto capacity = (size_t) eventsOut->atom.size;
    eventsOut->atom = { (uint32_t) sizeof (LV2_Atom_Sequence_Body), atomSequence };
    eventsOut->body = { 0, 0 };

    constexpr auto noticeSize = sizeof (LV2_Atom_Event) + sizeof (LV2_Atom_Object_Body);

    // A notice that does not fit waits for a larger buffer.
    if (capacity < sizeof (LV2_Atom_Sequence) + noticeSize || ! shouldSendStateChange.exchange (false))
        return;

    auto* event = reinterpret_cast<LV2_Atom_Event*> (eventsOut + 1);
    event->time.frames = 0;
    event->body = { (uint32_t) sizeof (LV2_Atom_Object_Body), atomObject };
    *reinterpret_cast<LV2_Atom_Object_Body*> (event + 1) = { 0, stateChanged };
    eventsOut->atom.size += (uint32_t) noticeSize;
}

void PluginInstance::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // Latency is written every block, and the parameters' values are the
    // host's own ports.
    if (details.nonParameterStateChanged)
        shouldSendStateChange = true;
}

LV2_State_Status PluginInstance::store (LV2_State_Store_Function storeFn, LV2_State_Handle handle)
{
    // Where the host's ports hold every parameter (known from what run()
    // last read: their memory is the host's, read only there), the host saves
    // their values beside this state and they are the truth: the state says
    // so and holds no copy. Otherwise (a 1.0.0 state's values the host's
    // controls do not show yet, a port holding no number) it holds the
    // parameters, and of the ports only those moved away from their defaults
    // will count.
    if (parameterPorts.holdTheParameters())
    {
        const int32_t portsHoldParameters = 1;
        return storeFn (handle, portsHoldParametersKey, &portsHoldParameters, sizeof (portsHoldParameters),
                        atomBool, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    }

    juce::MemoryBlock block;
    processor->getStateInformation (block);
    const auto text = block.toBase64Encoding();
    return storeFn (handle, stateStringKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1,
                    atomString, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status PluginInstance::retrieve (LV2_State_Retrieve_Function retrieveFn, LV2_State_Handle handle)
{
    size_t size = 0;
    uint32_t type = 0;
    uint32_t flags = 0;

    // A preset that names one of the processor's programs.
    if (const auto* program = retrieveFn (handle, programKey, &size, &type, &flags);
        program != nullptr && type == atomInt && size == sizeof (int32_t))
    {
        int32_t index = 0;
        std::memcpy (&index, program, sizeof (index));
        processor->setCurrentProgram (index);
        return LV2_STATE_SUCCESS;
    }

    const auto* marker = retrieveFn (handle, portsHoldParametersKey, &size, &type, &flags);
    int32_t markerValue = 0;

    if (marker != nullptr && type == atomBool && size == sizeof (int32_t))
        std::memcpy (&markerValue, marker, sizeof (markerValue));

    const auto portsHoldParameters = markerValue != 0;
    const auto* data = retrieveFn (handle, stateStringKey, &size, &type, &flags);

    if (data != nullptr && type != atomString)
        return LV2_STATE_ERR_BAD_TYPE;

    if (data == nullptr && ! portsHoldParameters)
        return LV2_STATE_ERR_NO_PROPERTY;

    // Saved by an earlier build with the marker, or by 1.0.0 without it:
    // the string's values, of which the ports then replace those they hold.
    if (data != nullptr)
    {
        juce::MemoryBlock block;
        block.fromBase64Encoding (juce::String (static_cast<const char*> (data), size));
        processor->setStateInformation (block.getData(), (int) block.getSize());
    }

    parameterPorts.restored (portsHoldParameters);
    return LV2_STATE_SUCCESS;
}

std::unique_ptr<juce::AudioProcessorEditor> PluginInstance::createEditor()
{
    return std::unique_ptr<juce::AudioProcessorEditor> (processor->createEditorIfNeeded());
}

void PluginInstance::editorBeingDeleted (juce::AudioProcessorEditor* editor)
{
    processor->editorBeingDeleted (editor);
}
} // namespace sternhall::lv2
