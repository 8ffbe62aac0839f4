#pragma once

// A raw VST3 host of the tests' own, over the VST3 SDK's interfaces alone:
// for what JUCE's hosting does not let a test control (a lock held across the
// plug-in's state calls, output buffers the host fills before processing).

#include "RawModule.h"
#include "realtime/RealtimeSection.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/vstpresetfile.h>

#include <poll.h>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <cstring>
#include <utility>
#include <vector>

namespace sternhall::test
{
using namespace Steinberg;

inline bool sameIid (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

// Objects of the host that live as long as the test: reference counts are not kept.
#define STERNHALL_STATIC_REFS                                    \
    uint32 PLUGIN_API addRef() override { return 1; }            \
    uint32 PLUGIN_API release() override { return 1; }

// Ardour's lock, made to report a second acquisition by the thread that holds
// it instead of waiting for ever, so a regression fails rather than hangs.
// Another thread waits for it, as with Ardour's.
class NonRecursiveLock
{
public:
    bool tryAcquire()
    {
        if (owner.load() == std::this_thread::get_id())
            return false;
        mutex.lock();
        owner = std::this_thread::get_id();
        return true;
    }
    void release()
    {
        owner = std::thread::id();
        mutex.unlock();
    }

private:
    std::mutex mutex;
    std::atomic<std::thread::id> owner;
};

// The host's context: its name and a run loop on the test's own thread, so
// the plug-in's messages are delivered only when the test pumps them.
// Without offersRunLoop it is a host that offers its run loop only with a
// window (through the view's frame), or none at all.
class HostContext : public Vst::IHostApplication, public Linux::IRunLoop
{
public:
    // name: what getName answers (the plug-in tells Ardour by its name).
    explicit HostContext (bool offersRunLoopIn = true, std::u16string nameIn = u"Locking test host")
        : offersRunLoop (offersRunLoopIn), name (std::move (nameIn))
    {
    }

    STERNHALL_STATIC_REFS

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (sameIid (iid, FUnknown_iid) || sameIid (iid, Vst::IHostApplication_iid))
            *obj = static_cast<Vst::IHostApplication*> (this);
        else if (sameIid (iid, Linux::IRunLoop_iid) && offersRunLoop)
            *obj = static_cast<Linux::IRunLoop*> (this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }

    tresult PLUGIN_API getName (Vst::String128 text) override
    {
        std::memcpy (text, name.c_str(), (name.size() + 1) * sizeof (char16_t));
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNotImplemented;
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers.emplace_back (handler, fd);
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        std::erase_if (handlers, [handler] (const auto& h) { return h.first == handler; });
        return kResultOk;
    }
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler*, Linux::TimerInterval) override { return kResultOk; }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler*) override { return kResultOk; }

    // Delivers every message the plug-in has posted to its descriptors by now.
    void deliverPendingMessages()
    {
        for (int round = 0; round < 1000; ++round)
        {
            bool delivered = false;
            for (const auto& [handler, fd] : std::vector (handlers))
            {
                pollfd p { fd, POLLIN, 0 };
                if (poll (&p, 1, 0) == 1 && (p.revents & POLLIN) != 0)
                {
                    handler->onFDIsSet (fd);
                    delivered = true;
                }
            }
            if (! delivered)
                return;
        }
    }

private:
    const bool offersRunLoop;
    const std::u16string name;
    std::vector<std::pair<Linux::IEventHandler*, Linux::FileDescriptor>> handlers;
};

// The host's side of a view: it takes every size the view asks for, and
// offers the host's run loop where given one.
class PlugFrame : public IPlugFrame
{
public:
    explicit PlugFrame (Linux::IRunLoop* runLoopIn = nullptr) : runLoop (runLoopIn) {}

    STERNHALL_STATIC_REFS

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (sameIid (iid, FUnknown_iid) || sameIid (iid, IPlugFrame_iid))
        {
            *obj = this;
            return kResultOk;
        }
        if (sameIid (iid, Linux::IRunLoop_iid) && runLoop != nullptr)
        {
            *obj = runLoop;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        asked = *newSize;
        return view->onSize (newSize);
    }

    ViewRect asked;

private:
    Linux::IRunLoop* runLoop;
};

// A block's parameter changes as a host's automation sends them: one point
// per parameter at the block's start. Sized before the audio thread uses it.
class ParameterValue : public Vst::IParamValueQueue
{
public:
    ParameterValue (Vst::ParamID idIn, Vst::ParamValue valueIn) : id (idIn), value (valueIn) {}

    STERNHALL_STATIC_REFS

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (sameIid (iid, FUnknown_iid) || sameIid (iid, Vst::IParamValueQueue_iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& pointValue) override
    {
        if (index != 0)
            return kResultFalse;
        sampleOffset = 0;
        pointValue = value;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

private:
    Vst::ParamID id;
    Vst::ParamValue value;
};

class ParameterChanges : public Vst::IParameterChanges
{
public:
    explicit ParameterChanges (std::vector<ParameterValue> valuesIn) : values (std::move (valuesIn)) {}

    STERNHALL_STATIC_REFS

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (sameIid (iid, FUnknown_iid) || sameIid (iid, Vst::IParameterChanges_iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    int32 PLUGIN_API getParameterCount() override { return (int32) values.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) values.size() ? &values[(size_t) index] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

private:
    std::vector<ParameterValue> values;
};

class ComponentHandler : public Vst::IComponentHandler
{
public:
    explicit ComponentHandler (NonRecursiveLock& l) : lock (l) {}

    STERNHALL_STATIC_REFS

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (sameIid (iid, FUnknown_iid) || sameIid (iid, Vst::IComponentHandler_iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        if (! lock.tryAcquire())
        {
            ++callsThatWouldHang;
            return kResultFalse;
        }
        notifiedOn = std::this_thread::get_id();
        restartFlags |= flags;
        if (onRestart)
            onRestart (flags);
        lock.release();
        return kResultOk;
    }

    // What the host does when told, if anything: a host that re-reads its
    // view of the values on kParamValuesChanged, as JUCE's hosting does.
    std::function<void (int32)> onRestart;
    std::atomic<int> callsThatWouldHang { 0 };
    std::atomic<int32> restartFlags { 0 };
    std::atomic<std::thread::id> notifiedOn;

private:
    NonRecursiveLock& lock;
};

// One plug-in instance, its component and controller connected as hosts
// connect them, with the audio processor a host calls.
class RawVst3Host
{
public:
    // offersRunLoop false: the host offers no run loop with its context.
    explicit RawVst3Host (const juce::File& bundle, bool offersRunLoop = true, std::u16string name = u"Locking test host")
        : module (bundle), context (offersRunLoop, std::move (name))
    {
        if (module.factory == nullptr)
            return;
        FUnknownPtr<IPluginFactory3> factory3 (module.factory);
        if (factory3)
            factory3->setHostContext (static_cast<Vst::IHostApplication*> (&context));

        const auto componentClass = audioModuleClass();
        if (module.factory->createInstance (componentClass.data(), Vst::IComponent_iid, reinterpret_cast<void**> (&component)) != kResultOk)
            return;
        component->initialize (static_cast<Vst::IHostApplication*> (&context));

        TUID controllerClass;
        component->getControllerClassId (controllerClass);
        if (module.factory->createInstance (controllerClass, Vst::IEditController_iid, reinterpret_cast<void**> (&controller)) != kResultOk)
            return;
        controller->initialize (static_cast<Vst::IHostApplication*> (&context));

        componentConnection = FUnknownPtr<Vst::IConnectionPoint> (component);
        controllerConnection = FUnknownPtr<Vst::IConnectionPoint> (controller);
        if (componentConnection && controllerConnection)
        {
            componentConnection->connect (controllerConnection);
            controllerConnection->connect (componentConnection);
        }
        controller->setComponentHandler (&handler);
        context.deliverPendingMessages();
        handler.restartFlags = 0;
    }

    ~RawVst3Host()
    {
        stopProcessing();
        if (controller != nullptr)
        {
            controller->setComponentHandler (nullptr);
            if (componentConnection && controllerConnection)
            {
                componentConnection->disconnect (controllerConnection);
                controllerConnection->disconnect (componentConnection);
            }
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    RawVst3Host (const RawVst3Host&) = delete;
    RawVst3Host& operator= (const RawVst3Host&) = delete;

    bool ready() const { return controller != nullptr && componentConnection && controllerConnection; }

    // Loads a .vstpreset as Ardour 7.3 does: the lock is held across the
    // plug-in's setState and setComponentState.
    bool loadPresetUnderLock (const juce::MemoryBlock& file)
    {
        if (! lock.tryAcquire())
            return false;
        const bool loaded = loadPreset (file);
        lock.release();
        return loaded;
    }

    // Loads a .vstpreset as a host without such a lock does (JUCE's hosting).
    bool loadPreset (const juce::MemoryBlock& file)
    {
        MemoryStream stream (const_cast<void*> (file.getData()), (TSize) file.getSize());
        const auto cid = audioModuleClass();
        return Vst::PresetFile::loadPreset (&stream, FUID::fromTUID (cid.data()), component, controller);
    }

    // What JUCE's hosting does once it has made an instance: the component's
    // state handed to the controller.
    void synchroniseTheController()
    {
        MemoryStream stream;
        component->getState (&stream);
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        controller->setComponentState (&stream);
    }

    Vst::ParamID parameterId (int32 index) const
    {
        Vst::ParameterInfo info {};
        controller->getParameterInfo (index, info);
        return info.id;
    }

    // The nine parameters' normalised values as the controller reports them.
    std::vector<double> parameterValues() const
    {
        std::vector<double> values;
        for (int32 i = 0; i < controller->getParameterCount() && values.size() < 9; ++i)
        {
            Vst::ParameterInfo info {};
            controller->getParameterInfo (i, info);
            values.push_back (controller->getParamNormalized (info.id));
        }
        return values;
    }

    // Sets the buses (speaker arrangements, SpeakerArr::kEmpty for no
    // input) and starts processing. False when the plug-in refuses them.
    bool startProcessing (Vst::SpeakerArrangement in, Vst::SpeakerArrangement out, double sampleRate, int32 maxBlock)
    {
        audio = FUnknownPtr<Vst::IAudioProcessor> (component);
        if (! audio)
            return false;
        if (audio->setBusArrangements (&in, 1, &out, 1) != kResultTrue)
            return false;
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlock, sampleRate };
        if (audio->setupProcessing (setup) != kResultOk)
            return false;
        component->activateBus (Vst::kAudio, Vst::kInput, 0, in != Vst::SpeakerArr::kEmpty);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        if (component->setActive (true) != kResultOk)
            return false;
        audio->setProcessing (true);
        processing = true;
        return true;
    }

    void stopProcessing()
    {
        if (! processing)
            return;
        audio->setProcessing (false);
        component->setActive (false);
        processing = false;
    }

    // One block from separate input and output buffers, one pointer per
    // channel, with the host's parameter changes for it if any. The call is
    // real-time (checked where the test host carries the sanitizer runtime).
    void process (std::vector<float*>& in, std::vector<float*>& out, int32 frames, Vst::IParameterChanges* changes = nullptr)
    {
        Vst::AudioBusBuffers inBus {}, outBus {};
        inBus.numChannels = (int32) in.size();
        inBus.channelBuffers32 = in.data();
        outBus.numChannels = (int32) out.size();
        outBus.channelBuffers32 = out.data();
        Vst::ProcessData data {};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = frames;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = changes;
        process (data);
    }

    // A block exactly as the host fills it in, right or wrong.
    tresult process (Vst::ProcessData& data)
    {
        const RealtimeSection audioThread;
        return audio->process (data);
    }

    static std::array<char, 16> audioModuleClass()
    {
        std::array<char, 16> id {};
        std::memcpy (id.data(), "\xAB\xCD\xEF\x01\x91\x82\xFA\xEBQrvnStPh", 16);
        return id;
    }

    test::RawModule module;
    HostContext context;
    NonRecursiveLock lock;
    ComponentHandler handler { lock };
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    FUnknownPtr<Vst::IConnectionPoint> componentConnection { nullptr };
    FUnknownPtr<Vst::IConnectionPoint> controllerConnection { nullptr };
    FUnknownPtr<Vst::IAudioProcessor> audio { nullptr };
    bool processing = false;
};

} // namespace sternhall::test
