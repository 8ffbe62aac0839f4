// The plug-in's window against its audio thread (lv2/Lv2TestHost.h).

#include "lv2/Lv2TestHost.h"

#include <algorithm>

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
