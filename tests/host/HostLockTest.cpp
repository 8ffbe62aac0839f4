// Preset loads through a raw VST3 host that behaves as Ardour 7.3 does: it
// holds one non-recursive lock across the plug-in's setState and
// setComponentState calls and takes the same lock in restartComponent. A
// plug-in that calls restartComponent from inside setComponentState makes
// such a host wait on itself for ever.

#include "PluginHost.h"
#include "RawModule.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/vstpresetfile.h>

#include <poll.h>

#include <cstring>
#include <utility>
#include <vector>

namespace
{
using namespace sternhall;
using namespace Steinberg;

bool sameIid (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

// Objects of the host that live as long as the test: reference counts are not kept.
#define STERNHALL_STATIC_REFS                                    \
    uint32 PLUGIN_API addRef() override { return 1; }            \
    uint32 PLUGIN_API release() override { return 1; }

// Ardour's lock, made to report a second acquisition by the thread that holds
// it instead of waiting for ever, so a regression fails rather than hangs.
class NonRecursiveLock
{
public:
    bool tryAcquire()
    {
        if (held)
            return false;
        held = true;
        return true;
    }
    void release() { held = false; }

private:
    bool held = false;
};

// The host's context: its name and a run loop on the test's own thread, so
// the plug-in's messages are delivered only when the test pumps them.
class HostContext : public Vst::IHostApplication, public Linux::IRunLoop
{
public:
    STERNHALL_STATIC_REFS

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (sameIid (iid, FUnknown_iid) || sameIid (iid, Vst::IHostApplication_iid))
            *obj = static_cast<Vst::IHostApplication*> (this);
        else if (sameIid (iid, Linux::IRunLoop_iid))
            *obj = static_cast<Linux::IRunLoop*> (this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }

    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char16_t text[] = u"Locking test host";
        std::memcpy (name, text, sizeof (text));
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
    std::vector<std::pair<Linux::IEventHandler*, Linux::FileDescriptor>> handlers;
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
        restartFlags |= flags;
        lock.release();
        return kResultOk;
    }

    int callsThatWouldHang = 0;
    int32 restartFlags = 0;

private:
    NonRecursiveLock& lock;
};

// One plug-in instance, its component and controller connected as hosts connect them.
class LockingHost
{
public:
    explicit LockingHost (const juce::File& bundle) : module (bundle)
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

    ~LockingHost()
    {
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

    LockingHost (const LockingHost&) = delete;
    LockingHost& operator= (const LockingHost&) = delete;

    bool ready() const { return controller != nullptr && componentConnection && controllerConnection; }

    // Loads a .vstpreset as Ardour 7.3 does: the lock is held across the
    // plug-in's setState and setComponentState.
    bool loadPresetUnderLock (const juce::MemoryBlock& file)
    {
        MemoryStream stream (const_cast<void*> (file.getData()), (TSize) file.getSize());
        const auto cid = audioModuleClass();
        if (! lock.tryAcquire())
            return false;
        const bool loaded = Vst::PresetFile::loadPreset (&stream, FUID::fromTUID (cid.data()), component, controller);
        lock.release();
        return loaded;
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
};

// The values the same file gives through JUCE's VST3 hosting.
std::vector<double> valuesThroughJuceHosting (const juce::MemoryBlock& file)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto plugin = host::loadPlugin (format, host::builtBundle(), 44100.0, 512, error);
    std::vector<double> values;
    if (plugin == nullptr)
        return values;
    struct Visitor : juce::ExtensionsVisitor
    {
        explicit Visitor (const juce::MemoryBlock& f) : data (f) {}
        void visitVST3Client (const VST3Client& client) override { applied = client.setPreset (data); }
        const juce::MemoryBlock& data;
        bool applied = false;
    } visitor { file };
    const auto current = [&plugin]
    {
        std::vector<double> v;
        for (int i = 0; i < 9; ++i)
            v.push_back ((double) plugin->getParameters()[i]->getValue());
        return v;
    };
    const auto defaults = current();
    plugin->getExtensions (visitor);
    if (! visitor.applied)
        return values;
    // JUCE's hosting refreshes its view when the plug-in's notification
    // arrives; every file here differs from the defaults.
    test::pumpUntil ([&] { return current() != defaults; });
    return current();
}

// A .vstpreset as a host writes it from its own preset menu (JUCE's hosting
// writes it with the VST3 SDK's preset-file code).
juce::MemoryBlock hostWrittenPreset()
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto plugin = host::loadPlugin (format, host::builtBundle(), 44100.0, 512, error);
    juce::MemoryBlock file;
    if (plugin == nullptr)
        return file;
    for (auto [id, text] : { std::pair { "rate", "3.5" }, { "feedback", "0.33" }, { "stereoMode", "1" }, { "bias", "0.12" } })
        host::setParameterFromText (*host::findParameter (*plugin, id), text);
    // The hosted component takes the new values with its next block.
    plugin->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { preset = client.getPreset(); }
        juce::MemoryBlock preset;
    } visitor;
    plugin->getExtensions (visitor);
    return visitor.preset;
}

TEST (HostLock, PresetLoadsNeverCallBackIntoTheHostFromInsideItsStateCall)
{
    test::ScopedHome home;

    // Everything JUCE's hosting is asked is asked first, and its instances
    // are gone before the locking host starts: the plug-in's messages then go
    // to the locking host's run loop alone. The first instance installs the
    // factory files.
    struct Case { juce::String name; juce::MemoryBlock file; std::vector<double> expected; };
    std::vector<Case> cases;
    cases.push_back ({ "written by a host", hostWrittenPreset(), {} });
    for (const auto* name : { "Kestrom Classic", "Dreams of Tangerines", "Dual Kosmiche", "Resonant Sweep", "Subtle Width" })
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (home.presetFolder().getChildFile (juce::String (name) + ".vstpreset").loadFileAsData (data)) << name;
        cases.push_back ({ name, std::move (data), {} });
    }
    for (auto& c : cases)
    {
        c.expected = valuesThroughJuceHosting (c.file);
        ASSERT_EQ (c.expected.size(), 9u) << c.name;
    }

    LockingHost host (host::builtBundle());
    ASSERT_TRUE (host.ready());

    for (const auto& [name, file, expected] : cases)
    {
        SCOPED_TRACE (name.toStdString());
        ASSERT_NE (host.parameterValues(), expected) << "the load would not show";

        ASSERT_TRUE (host.loadPresetUnderLock (file));
        EXPECT_EQ (host.handler.callsThatWouldHang, 0) << "restartComponent was called while the host held its lock";

        // The host reads the values right after the load, as Ardour does...
        EXPECT_EQ (host.parameterValues(), expected);
        // ...and is told about them once the plug-in's messages are delivered.
        host.context.deliverPendingMessages();
        EXPECT_NE (host.handler.restartFlags & Vst::kParamValuesChanged, 0);
        host.handler.restartFlags = 0;
        host.handler.callsThatWouldHang = 0;
    }
}
} // namespace
