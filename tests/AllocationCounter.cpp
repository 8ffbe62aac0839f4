// Counts heap allocations on the calling thread, for the audio-thread tests.

#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>

namespace
{
// Plain thread_local scalars: static TLS, readable from inside malloc without
// allocating.
thread_local bool countingHere = false;
thread_local int countHere = 0;

void noteAllocation() noexcept
{
    if (countingHere)
        ++countHere;
}
} // namespace

namespace sternhall::test
{
void startCountingAllocations() noexcept
{
    countHere = 0;
    countingHere = true;
}

int stopCountingAllocations() noexcept
{
    countingHere = false;
    return countHere;
}
} // namespace sternhall::test

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
// A sanitizer owns malloc and operator new; it reports each allocation to a
// hook. (Declared here: GCC does not ship the header that declares it.)
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                          void (*) (const volatile void*));

namespace
{
void onAllocation (const volatile void*, std::size_t) { noteAllocation(); }
void onRelease (const volatile void*) {}
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onAllocation, onRelease);
} // namespace
#else
// glibc lets a program replace its allocator; these count, then hand over to
// glibc's own. operator new and the C++ runtime's aligned new end up here.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* block, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (block, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size) { return memalign (alignment, size); }

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    void* block = memalign (alignment, size);
    if (block == nullptr)
        return ENOMEM;
    *result = block;
    return 0;
}

void free (void* block) { __libc_free (block); }
}
#endif
