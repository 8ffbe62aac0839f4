// The window at a host's content scale, as hosts on HiDPI desktops ask for it
// (IPlugViewContentScaleSupport), through the raw VST3 view.

#include "PluginHost.h"
#include "RawVst3Host.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

namespace
{
using namespace sternhall;
using namespace Steinberg;

// Creates the editor view without attaching it to a native window, gives it a frame that records
// the size it is asked for, and steps the content scale to 2 and back to 1. Each step must show
// both in getSize and in the request to the frame. The return to 1 proves that a scale applies to
// the base size and not to the current one.
TEST (ContentScale, ScaleTwoGivesAViewOfTwiceTheSize)
{
    test::ScopedHome home;
    test::RawVst3Host host (host::builtBundle());
    ASSERT_TRUE (host.ready());
    IPlugView* view = host.controller->createView (Vst::ViewType::kEditor);
    ASSERT_NE (view, nullptr);

    test::PlugFrame frame;
    ASSERT_EQ (view->setFrame (&frame), kResultOk);
    ViewRect size;
    ASSERT_EQ (view->getSize (&size), kResultOk);
    EXPECT_EQ (size.getWidth(), 740);
    EXPECT_EQ (size.getHeight(), 302);

    FUnknownPtr<IPlugViewContentScaleSupport> scaling (view);
    ASSERT_TRUE (scaling);
    for (const auto [scale, width, height] : { std::tuple { 2.0f, 1480, 604 }, { 1.0f, 740, 302 } })
    {
        EXPECT_EQ (scaling->setContentScaleFactor (scale), kResultOk) << scale;
        // Work the scale change has queued on the host's run loop is done before either size is
        // read.
        host.context.deliverPendingMessages();
        ASSERT_EQ (view->getSize (&size), kResultOk);
        EXPECT_EQ (size.getWidth(), width) << "at scale " << scale;
        EXPECT_EQ (size.getHeight(), height) << "at scale " << scale;
        EXPECT_EQ (frame.asked.getWidth(), width) << "the host was asked for another size at scale " << scale;
        EXPECT_EQ (frame.asked.getHeight(), height) << "the host was asked for another size at scale " << scale;
    }
    // The frame lives on this stack, so the view forgets it before the test gives up its
    // reference.
    view->setFrame (nullptr);
    view->release();
}
} // namespace
