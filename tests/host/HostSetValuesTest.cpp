// A value a host sets is kept: set right after loading the plug-in, or
// right after restoring a state, it is still there once the host's message
// loop has run, through JUCE's VST3 hosting (the hosting of Carla, Tracktion
// Waveform and every JUCE-based host) and through a raw VST3 host that
// offers no run loop.

#include "PluginHost.h"
#include "RawVst3Host.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace sternhall;
using namespace Steinberg;

// What a host's message loop does in the second after a change: everything
// the plug-in posts to it in that time is delivered.
void runTheMessageLoopForASecond()
{
    test::pumpUntil ([] { return false; }, 1000);
}

// Rate's index, and a value of it away from its default (0.5: "5.01 Hz").
constexpr int rateIndex = 0;
constexpr float setValue = 0.5f;

TEST (HostSetValues, JuceHostingKeepsAValueSetRightAfterLoadingOrRestoring)
{
    test::ScopedHome home;
    juce::VST3PluginFormat format;
    juce::String error;
    auto plugin = host::loadPlugin (format, host::builtBundle(), 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    auto& rate = *plugin->getParameters()[rateIndex];

    rate.setValueNotifyingHost (setValue);
    runTheMessageLoopForASecond();
    EXPECT_EQ (rate.getValue(), setValue) << "after loading";

    // Another instance's state, with values of its own, then Rate set again.
    auto other = host::loadPlugin (format, host::builtBundle(), 48000.0, 512, error);
    ASSERT_NE (other, nullptr) << error;
    other->getParameters()[1]->setValueNotifyingHost (0.25f);
    juce::MemoryBlock state;
    other->getStateInformation (state);
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    rate.setValueNotifyingHost (0.75f);
    runTheMessageLoopForASecond();
    EXPECT_EQ (rate.getValue(), 0.75f) << "after restoring a state";
    EXPECT_EQ (plugin->getParameters()[1]->getValue(), 0.25f) << "the restored state's own value";
}
} // namespace

namespace
{
// A raw host without a run loop that keeps its own view of the values, as
// JUCE 6 and 7's hosting (Carla's) does: a value it sets shows at once and
// reaches the controller later, from its timer; told that the values
// changed, it reads them all back from the controller.
struct HostWithAViewOfItsOwn
{
    HostWithAViewOfItsOwn() : host (host::builtBundle(), false)
    {
        host.handler.onRestart = [this] (int32 flags)
        {
            if ((flags & Vst::kParamValuesChanged) != 0)
                readBack();
        };
        readBack();
    }

    void readBack()
    {
        const auto values = host.parameterValues();
        const std::scoped_lock lock (mutex);
        shown = values;
    }

    void set (int32 index, double value)
    {
        const std::scoped_lock lock (mutex);
        shown[(size_t) index] = value;
        pending.emplace_back (host.parameterId (index), value);
    }

    // The host's timer: what it set reaches the controller.
    void flush()
    {
        const std::scoped_lock lock (mutex);
        for (const auto& [id, value] : pending)
            host.controller->setParamNormalized (id, value);
        pending.clear();
    }

    double shownValue (int32 index)
    {
        const std::scoped_lock lock (mutex);
        return shown[(size_t) index];
    }

    test::RawVst3Host host;
    std::mutex mutex;
    std::vector<double> shown;
    std::vector<std::pair<Vst::ParamID, double>> pending;
};

TEST (HostSetValues, AHostWithoutARunLoopKeepsAValueSetRightAfterLoadingOrRestoring)
{
    test::ScopedHome home;
    juce::MemoryBlock preset;
    // The first instance installs the factory files.
    HostWithAViewOfItsOwn host;
    ASSERT_TRUE (host.host.ready());
    ASSERT_TRUE (home.presetFolder().getChildFile ("Dual Kosmiche.vstpreset").loadFileAsData (preset));

    host.host.synchroniseTheController();
    host.set (rateIndex, setValue);
    runTheMessageLoopForASecond();
    host.flush();
    EXPECT_EQ (host.shownValue (rateIndex), setValue) << "after loading";
    EXPECT_EQ (host.host.parameterValues()[(size_t) rateIndex], setValue);

    ASSERT_TRUE (host.host.loadPreset (preset));
    const auto depthOfThePreset = host.host.parameterValues()[1];
    host.set (rateIndex, 0.75);
    runTheMessageLoopForASecond();
    host.flush();
    EXPECT_EQ (host.shownValue (rateIndex), 0.75) << "after restoring a state";
    EXPECT_EQ (host.shownValue (1), depthOfThePreset) << "the restored state's own value";
    EXPECT_EQ (host.host.handler.callsThatWouldHang, 0);
}
} // namespace
