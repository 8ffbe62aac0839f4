// Once a host has exited the module (ModuleExit), it may unload the library:
// no thread of the plug-in's may be left running, even where the host still
// holds one of its objects then, as Carla 2.5.9's own VST3 host does (it
// crashed in the plug-in's message thread once the library was gone).

#include "PluginHost.h"
#include "RawVst3Host.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace sternhall;
using namespace Steinberg;

// The threads of this process. The test runs in a process of its own
// (sternhall_module_exit_test), where only the plug-in starts any.
int threadsOfThisProcess()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

TEST (ModuleExit, LeavesNoThreadOfThePluginRunningWhenTheHostStillHoldsAnObject)
{
    test::ScopedHome home;
    test::HostContext context (false, u"Test host");
    Vst::IEditController* controller = nullptr;
    const auto threadsBefore = threadsOfThisProcess();
    {
        test::RawModule module (host::builtBundle());
        ASSERT_NE (module.factory, nullptr);
        FUnknownPtr<IPluginFactory3> factory3 (module.factory);
        ASSERT_TRUE (factory3);
        factory3->setHostContext (static_cast<Vst::IHostApplication*> (&context));
        Vst::IComponent* component = nullptr;
        const auto componentClass = test::RawVst3Host::audioModuleClass();
        ASSERT_EQ (module.factory->createInstance (componentClass.data(), Vst::IComponent_iid, reinterpret_cast<void**> (&component)), kResultOk);
        component->initialize (static_cast<Vst::IHostApplication*> (&context));
        TUID controllerClass;
        component->getControllerClassId (controllerClass);
        ASSERT_EQ (module.factory->createInstance (controllerClass, Vst::IEditController_iid, reinterpret_cast<void**> (&controller)), kResultOk);
        controller->initialize (static_cast<Vst::IHostApplication*> (&context));
        component->terminate();
        component->release();
        ASSERT_GT (threadsOfThisProcess(), threadsBefore) << "a host without a run loop: the plug-in's own message thread runs";

        // The module is exited (and closed) with the controller still held.
    }
    EXPECT_EQ (threadsOfThisProcess(), threadsBefore);
}
} // namespace
