#pragma once

// Waiting for a plug-in's window inside a host's X11 window.

#include "TestSupport.h"

#include <X11/Xlib.h>

#include <functional>

namespace sternhall::test
{
// Waits, within a generous bound, until the plug-in has made its window
// inside parent (present) or taken it away again (not present): it may do
// either on its own message thread after the call that asked for it
// returned, and a parent destroyed before then makes its request fail. pump
// runs the host's side meanwhile (its run loop).
inline bool waitForChildWindow (Display* display, Window parent, const std::function<void()>& pump = {}, bool present = true)
{
    return pumpUntil ([&]
    {
        if (pump)
            pump();
        Window root = 0, parentOfParent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        const auto queried = XQueryTree (display, parent, &root, &parentOfParent, &children, &count);
        if (children != nullptr)
            XFree (children);
        return queried != 0 && (count > 0) == present;
    });
}
} // namespace sternhall::test
