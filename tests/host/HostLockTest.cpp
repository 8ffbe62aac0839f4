// Preset loads through a raw VST3 host that behaves as Ardour 7.3 does: it
// holds one non-recursive lock across the plug-in's setState and
// setComponentState calls and takes the same lock in restartComponent. A
// plug-in that calls restartComponent from inside setComponentState makes
// such a host wait on itself for ever.

#include "PluginHost.h"
#include "RawVst3Host.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

#include <utility>
#include <vector>

// Last: Xlib's macros (None, Bool) clash with the headers above.
#include "Vst3Window.h"

namespace
{
using namespace sternhall;
using namespace Steinberg;
using test::RawVst3Host;

// The values the same file gives through JUCE's VST3 hosting.
std::vector<double> valuesThroughJuceHosting (const juce::MemoryBlock& file)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto plugin = host::loadPlugin (format, host::builtBundle(), 44100.0, 512, error);
    if (plugin == nullptr)
        return {};
    const auto current = [&plugin]
    {
        std::vector<double> v;
        for (int i = 0; i < 9; ++i)
            v.push_back ((double) plugin->getParameters()[i]->getValue());
        return v;
    };
    const auto defaults = current();
    if (! host::applyVst3PresetFile (*plugin, file))
        return {};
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
    if (plugin == nullptr)
        return {};
    for (auto [id, text] : { std::pair { "rate", "3.5" }, { "feedback", "0.33" }, { "stereoMode", "1" }, { "bias", "0.12" } })
        host::setParameterFromText (*host::findParameter (*plugin, id), text);
    // The hosted component takes the new values with its next block.
    plugin->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);
    return host::vst3PresetFileOf (*plugin);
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

    RawVst3Host host (host::builtBundle());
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
// The notification after a preset load reaches the host never from inside
// its call (it holds its lock) and is never lost: from the host's run loop
// where it offers one (on the thread that runs it, when it runs it),
// otherwise from the plug-in's own message thread, also after a window that
// brought the host's run loop was opened and closed.
TEST (HostLock, TheNotificationAfterALoadReachesEveryHost)
{
    if (Display* display = XOpenDisplay (nullptr))
        XCloseDisplay (display);
    else
        GTEST_SKIP() << "no display";
    test::ScopedHome home;
    struct Case { const char* what; bool runLoopInContext; bool windowFirst; };
    const Case cases[] {
        { "a run loop from the host's context", true, false },
        { "a run loop from the host's context, after a window", true, true },
        { "no run loop", false, false },
        { "a run loop only with a window, after one was opened and closed", false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RawVst3Host host (host::builtBundle(), c.runLoopInContext);
        ASSERT_TRUE (host.ready());
        juce::MemoryBlock file;
        ASSERT_TRUE (home.presetFolder().getChildFile ("Dual Kosmiche.vstpreset").loadFileAsData (file));
        if (c.windowFirst)
        {
            // Opened (its frame offering the host's run loop) and closed.
            const test::Vst3Window window (host, true);
            ASSERT_TRUE (window.isOpen());
        }
        host.handler.restartFlags = 0;

        ASSERT_TRUE (host.loadPresetUnderLock (file));
        EXPECT_EQ (host.handler.callsThatWouldHang, 0) << "restartComponent was called from inside the host's call";
        if (c.runLoopInContext)
        {
            EXPECT_EQ (host.handler.restartFlags & Vst::kParamValuesChanged, 0) << "before the run loop ran";
            host.context.deliverPendingMessages();
            EXPECT_NE (host.handler.restartFlags & Vst::kParamValuesChanged, 0);
            EXPECT_EQ (host.handler.notifiedOn.load(), std::this_thread::get_id()) << "on the run loop's thread";
        }
        else
        {
            // Delivered by the plug-in's own message thread.
            EXPECT_TRUE (test::pumpUntil ([&] { return (host.handler.restartFlags & Vst::kParamValuesChanged) != 0; }))
                << "no notification within 20 s";
        }
    }
}
} // namespace
