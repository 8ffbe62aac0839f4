#pragma once

// Marks a host's process call as real-time for RealtimeSanitizer's runtime,
// in the test hosts linked with it (STERNHALL_REALTIME_CHECKS): inside, any
// allocation, free or system call the plug-in makes stops the test with its
// stack. Elsewhere it does nothing.

#if STERNHALL_REALTIME_CHECKS
extern "C" void __rtsan_realtime_enter();
extern "C" void __rtsan_realtime_exit();
#endif

namespace sternhall::test
{
class RealtimeSection
{
public:
    RealtimeSection()
    {
#if STERNHALL_REALTIME_CHECKS
        __rtsan_realtime_enter();
#endif
    }

    ~RealtimeSection()
    {
#if STERNHALL_REALTIME_CHECKS
        __rtsan_realtime_exit();
#endif
    }

    RealtimeSection (const RealtimeSection&) = delete;
    RealtimeSection& operator= (const RealtimeSection&) = delete;
};
} // namespace sternhall::test
