/*
 * Builds the LV2 descriptor the host gets, whose callbacks cast the opaque handle back to a
 * PluginInstance and forward each call to it. The first pluginDescriptor() call stores the
 * framework's descriptor and processor factory in one shared static, which instantiate() and
 * extensionData() read later. A handle lives from instantiate() to cleanup().
 */
#include "lv2/PluginDescriptor.h"

#include <cstring>
#include <exception>
#include <iostream>

namespace sternhall::lv2
{
namespace
{
struct Framework
{
    const LV2_Descriptor* descriptor = nullptr;
    std::unique_ptr<juce::AudioProcessor> (*makeProcessor)() = nullptr;
};

Framework& framework() noexcept
{
    static Framework theFramework;
    return theFramework;
}

PluginInstance& instanceOf (LV2_Handle handle) noexcept
{
    return *static_cast<PluginInstance*> (handle);
}

LV2_Handle instantiate (const LV2_Descriptor* descriptor, double sampleRate, const char*, const LV2_Feature* const* features)
{
    // Said on the host's output: hosts tell users only that the plug-in failed.
    const auto refuse = [&] (const auto& why) -> LV2_Handle
    {
        std::cerr << descriptor->URI << ": " << why << '\n';
        return nullptr;
    };

    // Checked before anything is built, so a refusal here leaves nothing to destroy.
    if (! isUsableSampleRate (sampleRate))
        return refuse ("the host gives no usable sample rate (" + std::to_string (sampleRate) + ")");

    // The host calls through a C interface: an exception while the instance is built must end
    // here, as a null handle, LV2's sign of failure.
    try
    {
        // The host owns the handle from here until cleanup().
        return std::make_unique<PluginInstance> (framework().makeProcessor, descriptor->URI, sampleRate,
                                                 HostFeatures::read (features)).release();
    }
    catch (const std::exception& e)
    {
        return refuse (e.what());
    }
}

// The host hands the instance back.
void cleanup (LV2_Handle handle)
{
    const std::unique_ptr<PluginInstance> instance { static_cast<PluginInstance*> (handle) };
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state {
        [] (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle stateHandle, uint32_t, const LV2_Feature* const*)
        { return instanceOf (handle).store (store, stateHandle); },
        [] (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle stateHandle, uint32_t, const LV2_Feature* const*)
        { return instanceOf (handle).retrieve (retrieve, stateHandle); },
    };

    if (uri != nullptr && std::strcmp (uri, LV2_STATE__interface) == 0)
        return &state;

    // Every other URI, null included, goes to the framework, whose descriptor may have no such
    // function; null then means the extension is not supported.
    return framework().descriptor->extension_data != nullptr ? framework().descriptor->extension_data (uri) : nullptr;
}
} // namespace

const LV2_Descriptor* pluginDescriptor (const LV2_Descriptor& frameworkDescriptor, std::unique_ptr<juce::AudioProcessor> (*makeProcessor)())
{
    // Initialised once, even with concurrent callers: later calls' arguments are ignored.
    static const LV2_Descriptor descriptor = [&]
    {
        // Set before the descriptor is handed out, so no callback finds these pointers empty. The
        // framework's descriptor is kept by address and must outlive this one.
        framework() = { &frameworkDescriptor, makeProcessor };

        return LV2_Descriptor {
            frameworkDescriptor.URI,
            instantiate,
            [] (LV2_Handle handle, uint32_t port, void* data) { instanceOf (handle).connect (port, data); },
            [] (LV2_Handle handle) { instanceOf (handle).activate(); },
            [] (LV2_Handle handle, uint32_t numFrames) { instanceOf (handle).run (numFrames); },
            [] (LV2_Handle handle) { instanceOf (handle).deactivate(); },
            cleanup,
            extensionData,
        };
    }();

    return &descriptor;
}
} // namespace sternhall::lv2
