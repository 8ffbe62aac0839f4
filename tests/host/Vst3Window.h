#pragma once

// The plug-in's view in an X11 window of the test's own, as a VST3 host
// opens it. Include last: Xlib's macros (None, Bool) clash with other headers.

#include "RawVst3Host.h"
#include "X11Windows.h"

#include <X11/Xlib.h>

namespace sternhall::test
{
// Opened in the constructor, once the plug-in's window is inside the host's;
// closed in the destructor, once it has gone. offerRunLoop: the view's frame
// offers the host's run loop (as hosts that give one only with a window do).
class Vst3Window
{
public:
    Vst3Window (RawVst3Host& hostIn, bool offerRunLoop)
        : host (hostIn), frame (offerRunLoop ? &hostIn.context : nullptr)
    {
        if (display == nullptr || (view = host.controller->createView (Vst::ViewType::kEditor)) == nullptr
            || view->setFrame (&frame) != kResultOk)
            return;
        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 740, 302, 0, 0, 0);
        XMapWindow (display, parent);
        // Made on the server before the plug-in, on a connection of its own,
        // is told of it: flushing alone lets its request overtake ours.
        XSync (display, False);
        open = view->attached (reinterpret_cast<void*> (parent), kPlatformTypeX11EmbedWindowID) == kResultOk
            && waitForChildWindow (display, parent, [this] { host.context.deliverPendingMessages(); });
    }

    ~Vst3Window()
    {
        if (view != nullptr)
        {
            view->removed();
            view->setFrame (nullptr);
            view->release();
        }
        if (parent != 0)
        {
            waitForChildWindow (display, parent, [this] { host.context.deliverPendingMessages(); }, false);
            XDestroyWindow (display, parent);
        }
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Vst3Window (const Vst3Window&) = delete;
    Vst3Window& operator= (const Vst3Window&) = delete;

    bool isOpen() const { return open; }

private:
    RawVst3Host& host;
    PlugFrame frame;
    Display* display = XOpenDisplay (nullptr);
    IPlugView* view = nullptr;
    Window parent = 0;
    bool open = false;
};
} // namespace sternhall::test
