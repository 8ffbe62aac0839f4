#pragma once

// The built VST3 module opened with dlopen, as a host opens it before asking
// its factory: for tests that talk to the raw VST3 interfaces.

#include <pluginterfaces/base/ipluginbase.h>

#include <juce_core/juce_core.h>

#include <dlfcn.h>

namespace sternhall::test
{
// The module's shared library, opened as a host does before asking its factory.
class RawModule
{
public:
    explicit RawModule (const juce::File& bundle)
    {
        const auto library = bundle.getChildFile ("Contents/" STERNHALL_VST3_ARCH_FOLDER "/Sternhall Phaser.so");
        handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        using EntryFn = bool (*) (void*);
        using FactoryFn = Steinberg::IPluginFactory* (*)();
        if (auto entry = reinterpret_cast<EntryFn> (dlsym (handle, "ModuleEntry")))
            entered = entry (handle);
        if (auto getFactory = reinterpret_cast<FactoryFn> (dlsym (handle, "GetPluginFactory")))
            factory = getFactory();
    }

    RawModule (const RawModule&) = delete;
    RawModule& operator= (const RawModule&) = delete;

    ~RawModule()
    {
        if (factory != nullptr)
            factory->release();
        if (handle != nullptr)
        {
            if (auto exit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
                exit();
            dlclose (handle);
        }
    }

    void* handle = nullptr;
    bool entered = false;
    Steinberg::IPluginFactory* factory = nullptr;
};
} // namespace sternhall::test
