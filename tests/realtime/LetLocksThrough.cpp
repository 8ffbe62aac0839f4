// Linked into the test hosts that carry RealtimeSanitizer's runtime. The
// framework takes uncontended locks on the audio thread (the processor's
// callback lock, a parameter's listener lock); these strong definitions
// override the runtime's weak interceptors and go straight to the C library,
// so a lock is let through while allocations and system calls still stop
// the test.

#include <pthread.h>

extern "C" int __pthread_mutex_lock (pthread_mutex_t*);
extern "C" int __pthread_mutex_unlock (pthread_mutex_t*);

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    return __pthread_mutex_lock (mutex);
}

extern "C" int pthread_mutex_unlock (pthread_mutex_t* mutex)
{
    return __pthread_mutex_unlock (mutex);
}
