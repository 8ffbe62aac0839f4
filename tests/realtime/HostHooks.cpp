// Linked into the test hosts that carry RealtimeSanitizer's runtime.
//
// Locks: the framework takes uncontended locks on the audio thread (the
// processor's callback lock, a parameter's listener lock). These strong
// definitions override the runtime's weak interceptors and go straight to the
// C library, so a lock is let through.
//
// Reads and writes: the runtime of LLVM 19 does not check read() and write()
// (a message posted to the framework's message loop wakes it with a write),
// so these report them from a real-time context as it reports the rest.

#include <pthread.h>
#include <sys/types.h>

extern "C" int __pthread_mutex_lock (pthread_mutex_t*);
extern "C" int __pthread_mutex_unlock (pthread_mutex_t*);
extern "C" ssize_t __write (int, const void*, size_t);
extern "C" ssize_t __read (int, void*, size_t);

// The runtime's own check: stops with a report and the stack when called in
// a real-time context.
void ExpectNotRealtime (const char* interceptedFunctionName);

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    return __pthread_mutex_lock (mutex);
}

extern "C" int pthread_mutex_unlock (pthread_mutex_t* mutex)
{
    return __pthread_mutex_unlock (mutex);
}

extern "C" ssize_t write (int fd, const void* data, size_t size)
{
    ExpectNotRealtime ("write");
    return __write (fd, data, size);
}

extern "C" ssize_t read (int fd, void* data, size_t size)
{
    ExpectNotRealtime ("read");
    return __read (fd, data, size);
}
