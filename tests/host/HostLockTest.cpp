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

    RawVst3Host host (host::builtBundle(), true, u"Ardour");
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
// The notification after a preset load reaches the host on its own thread
// and is never lost: from the run loop of a host that offers one with its
// context (never from inside its call; on the thread that runs the loop,
// when it runs it); from inside the call in a host without one (JUCE 6 and
// 7's hosting, Carla's: told later, from the plug-in's own message thread,
// they would read back values older than the ones they set meanwhile), also
// after a window that brought the host's run loop was opened and closed;
// and for Ardour, which offers none and holds its lock across the call, from
// the plug-in's own message thread once the call has returned.
TEST (HostLock, TheNotificationAfterALoadReachesEveryHost)
{
    if (Display* display = XOpenDisplay (nullptr))
        XCloseDisplay (display);
    else
        GTEST_SKIP() << "no display";
    test::ScopedHome home;
    enum class Told { fromTheRunLoop, insideTheCall, fromThePluginsThread };
    struct Case { const char* what; bool runLoopInContext; bool windowFirst; std::u16string name; Told told; };
    const Case cases[] {
        { "a run loop from the host's context", true, false, u"Locking test host", Told::fromTheRunLoop },
        { "a run loop from the host's context, after a window", true, true, u"Locking test host", Told::fromTheRunLoop },
        { "no run loop", false, false, u"Test host", Told::insideTheCall },
        { "a run loop only with a window, after one was opened and closed", false, true, u"Test host", Told::insideTheCall },
        { "Ardour: no run loop, its lock held across the call", false, false, u"Ardour", Told::fromThePluginsThread },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RawVst3Host host (host::builtBundle(), c.runLoopInContext, c.name);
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

        const auto toldYet = [&] { return (host.handler.restartFlags & Vst::kParamValuesChanged) != 0; };
        switch (c.told)
        {
            case Told::fromTheRunLoop:
                ASSERT_TRUE (host.loadPresetUnderLock (file));
                EXPECT_EQ (host.handler.callsThatWouldHang, 0) << "restartComponent was called from inside the host's call";
                EXPECT_FALSE (toldYet()) << "before the run loop ran";
                host.context.deliverPendingMessages();
                EXPECT_TRUE (toldYet());
                EXPECT_EQ (host.handler.notifiedOn.load(), std::this_thread::get_id()) << "on the run loop's thread";
                break;
            case Told::insideTheCall:
                ASSERT_TRUE (host.loadPreset (file));
                EXPECT_TRUE (toldYet()) << "by the time the call returned";
                EXPECT_EQ (host.handler.notifiedOn.load(), std::this_thread::get_id()) << "on the host's thread";
                break;
            case Told::fromThePluginsThread:
                ASSERT_TRUE (host.loadPresetUnderLock (file));
                EXPECT_EQ (host.handler.callsThatWouldHang, 0) << "restartComponent was called from inside the host's call";
                EXPECT_TRUE (test::pumpUntil (toldYet)) << "no notification within 20 s";
                break;
        }
    }
}
} // namespace
