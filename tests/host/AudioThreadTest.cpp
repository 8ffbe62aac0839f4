// The VST3 automated from the host's audio thread while its window is open:
// it plays what the same automation plays without a window. Built a second
// time with RealtimeSanitizer's runtime (sternhall_host_realtime_tests), the
// process calls are real-time: no allocation, free, read or write in them,
// though each change reaches the window's knobs.

#include "PluginHost.h"
#include "RawVst3Host.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

// Last: Xlib's macros (None, Bool) clash with the headers above.
#include "Vst3Window.h"

namespace
{
using namespace sternhall;
using namespace Steinberg;

constexpr int32 blockSize = 256;
constexpr size_t blocks = 40;

// Each block moves Rate, Depth and Stereo Mode (normalised values).
std::vector<test::ParameterChanges> automationFor (test::RawVst3Host& host)
{
    std::vector<Vst::ParamID> ids;
    for (int32 i = 0; i < 9; ++i)
    {
        Vst::ParameterInfo info {};
        host.controller->getParameterInfo (i, info);
        ids.push_back (info.id);
    }
    std::vector<test::ParameterChanges> changes;
    for (size_t block = 0; block < blocks; ++block)
        changes.emplace_back (std::vector<test::ParameterValue> {
            { ids[0], 0.05 * (double) (block % 8) }, { ids[1], block % 2 == 0 ? 0.4 : 0.8 }, { ids[7], block % 10 < 5 ? 0.0 : 1.0 } });
    return changes;
}

// Renders the blocks on a thread of its own, as a host's audio thread does,
// with the automation or without.
std::vector<float> renderAutomated (test::RawVst3Host& host, bool automate = true)
{
    auto automation = automationFor (host);
    std::vector<float> played;
    std::thread audio ([&]
    {
        std::mt19937 rng (31);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        std::vector<std::vector<float>> in (2, std::vector<float> (blockSize)), out (2, std::vector<float> (blockSize));
        std::vector<float*> inPointers { in[0].data(), in[1].data() }, outPointers { out[0].data(), out[1].data() };
        played.reserve (blocks * 2 * blockSize);
        for (size_t block = 0; block < blocks; ++block)
        {
            for (auto& channel : in)
                for (auto& sample : channel)
                    sample = noise (rng);
            host.process (inPointers, outPointers, blockSize, automate ? &automation[block] : nullptr);
            for (const auto& channel : out)
                played.insert (played.end(), channel.begin(), channel.end());
        }
    });
    audio.join();
    return played;
}

TEST (AudioThread, AutomationWithTheWindowOpenPlaysAsWithout)
{
    if (Display* display = XOpenDisplay (nullptr))
        XCloseDisplay (display);
    else
        GTEST_SKIP() << "no display";
    test::ScopedHome home;

    test::RawVst3Host withWindow (host::builtBundle());
    ASSERT_TRUE (withWindow.ready());
    std::vector<float> played;
    {
        test::Vst3Window window (withWindow, false);
        ASSERT_TRUE (window.isOpen());
        ASSERT_TRUE (withWindow.startProcessing (Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo, 48000.0, blockSize));
        played = renderAutomated (withWindow);
        withWindow.context.deliverPendingMessages();
    }

    test::RawVst3Host windowless (host::builtBundle());
    ASSERT_TRUE (windowless.ready());
    ASSERT_TRUE (windowless.startProcessing (Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo, 48000.0, blockSize));
    const auto expected = renderAutomated (windowless);
    ASSERT_EQ (played.size(), expected.size());
    size_t differing = 0;
    for (size_t i = 0; i < played.size(); ++i)
        differing += played[i] != expected[i] ? 1 : 0;
    EXPECT_EQ (differing, 0u) << "samples of " << played.size();

    // And the automation was heard: without it the same input plays otherwise.
    test::RawVst3Host unautomated (host::builtBundle());
    ASSERT_TRUE (unautomated.ready());
    ASSERT_TRUE (unautomated.startProcessing (Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo, 48000.0, blockSize));
    EXPECT_NE (renderAutomated (unautomated, false), expected);
}
} // namespace
