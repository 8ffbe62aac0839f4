// The plug-in's window against its audio thread (lv2/Lv2TestHost.h).

#include "lv2/Lv2TestHost.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>

using namespace lv2host;

// A window opened and closed again and again while the audio thread applies
// moving ports: the window listens to each parameter, and a change the audio
// thread makes never reaches a window that has gone. Run again by the
// real-time test host (the plug-in's audio thread checked) and, on its own,
// in ThreadSanitizer's build (scripts/sanitize.sh), which needs no VST3: the
// last check compares with another instance of the LV2, whose renders the
// other tests compare with the VST3's.
TEST_F (Lv2HostTest, WindowsOpenedAndClosedWhilePortsMove)
{
    DisplayConnection connection;
    if (connection.display == nullptr)
        GTEST_SKIP() << "no display";

    Lv2Instance instance (lv2);
    ASSERT_NE (instance.instance, nullptr);
    const int windows = std::max (1, std::atoi (std::getenv ("STERNHALL_WINDOW_ROUNDS") != nullptr ? std::getenv ("STERNHALL_WINDOW_ROUNDS") : "300"));

    // The audio thread moves Rate and Depth every block until the windows
    // are done (and at least a block ran).
    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    const auto input = noise (21);
    float& rate = instance.controls.at ("rate");
    float& depth = instance.controls.at ("depth");
    {
        std::jthread audio ([&]
        {
            for (int block = 0; ! done.load() || block == 0; ++block)
            {
                rate = block % 2 == 0 ? 1.0f : 2.0f;
                depth = block % 2 == 0 ? 0.3f : 0.7f;
                instance.renderBlock (input, (size_t) (block % numBlocks) * blockSize);
                blocks.fetch_add (1);
            }
        });
        const auto stopAudio = [&] { done = true; };
        for (int round = 0; round < windows; ++round)
        {
            PluginWindow window (connection.display, lv2, instance);
            if (! window.isOpen())
            {
                stopAudio();
                FAIL() << window.problem << " (window " << round << ")";
            }
            window.idle();
        }
        stopAudio();
    }
    EXPECT_GT (blocks.load(), 0);

    // Still the plug-in the ports say: its state, restored elsewhere, plays them.
    instance.setPorts ({ { "rate", 5.0f }, { "depth", 0.6f } });
    instance.render (input);
    Lv2Instance fresh (lv2);
    ASSERT_NE (fresh.instance, nullptr);
    ASSERT_TRUE (fresh.restoreFrom (instance));
    Lv2Instance reference (lv2);
    ASSERT_NE (reference.instance, nullptr);
    reference.setPorts ({ { "rate", 5.0f }, { "depth", 0.6f } });
    expectSameAudio (fresh.render (input), reference.render (input));
}

// A window open makes the host's UI thread (here, this one) the thread that
// runs the plug-in's messages, whenever the host calls its idle function. A
// host may free another instance on a thread of its own while its UI thread
// waits for that thread and so runs no messages (a host closing a session
// from a worker, its UI thread joining it): the instance must go without
// waiting for the UI thread. The free runs on another thread and this one
// waits for it without idling; on the old teardown it never returned, so a
// wait that long stops the test rather than hang the run.
TEST_F (Lv2HostTest, AnInstanceFreedOnAHostThreadWhileAWindowIsOpenDoesNotWaitForTheUiThread)
{
    DisplayConnection connection;
    if (connection.display == nullptr)
        GTEST_SKIP() << "no display";

    Lv2Instance shown (lv2);
    ASSERT_NE (shown.instance, nullptr);
    PluginWindow window (connection.display, lv2, shown);
    ASSERT_TRUE (window.isOpen()) << window.problem;
    window.idle();

    auto freed = std::make_unique<Lv2Instance> (lv2);
    ASSERT_NE (freed->instance, nullptr);
    const auto input = noise (26);
    freed->render (input);

    auto freeing = std::async (std::launch::async, [&] { freed.reset(); });
    if (freeing.wait_for (std::chrono::seconds (60)) != std::future_status::ready)
    {
        ADD_FAILURE() << "freeing the instance waited for the UI thread";
        std::_Exit (1);
    }
    window.idle();

    // The window's instance plays on as before.
    Lv2Instance reference (lv2);
    ASSERT_NE (reference.instance, nullptr);
    expectSameAudio (shown.render (input), reference.render (input));
}

// A host may save on a thread of its own while its audio thread runs the
// plug-in with moving controls (mod-host saves from its socket thread):
// saving reads no port memory and only what the audio thread publishes
// atomically (ThreadSanitizer's build checks that), and a state saved once
// the audio has stopped plays what the ports last held.
TEST_F (Lv2HostTest, StatesSavedWhileTheAudioThreadAppliesMovingControls)
{
    Lv2Instance instance (lv2);
    ASSERT_NE (instance.instance, nullptr);
    float movingRate = 1.0f;   // the audio thread's own port memory
    instance.connectParameterPort ("rate", &movingRate);

    const auto input = noise (27);
    std::atomic<bool> saving { true };
    std::atomic<int> blocks { 0 };
    {
        std::jthread audio ([&]
        {
            for (int block = 0; saving.load() || block == 0; ++block)
            {
                movingRate = block % 2 == 0 ? 1.0f : 4.0f;
                instance.renderBlock (input, (size_t) (block % numBlocks) * blockSize);
                blocks.fetch_add (1);
            }
        });
        for (int save = 0; save < 50; ++save)
        {
            LilvState* state = instance.saveState();
            ASSERT_NE (state, nullptr);
            lilv_state_free (state);
        }
        saving = false;
    }
    EXPECT_GT (blocks.load(), 0);

    // Rate 5 in the port and read, then saved: a fresh instance plays Rate 5.
    movingRate = 5.0f;
    instance.render (input);
    instance.controls.at ("rate") = 5.0f;   // what the host shows and saves
    Lv2Instance fresh (lv2);
    ASSERT_NE (fresh.instance, nullptr);
    ASSERT_TRUE (fresh.restoreFrom (instance));
    Lv2Instance reference (lv2);
    ASSERT_NE (reference.instance, nullptr);
    reference.setPorts ({ { "rate", 5.0f } });
    expectSameAudio (fresh.render (input), reference.render (input));
}
