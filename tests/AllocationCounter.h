#pragma once

// Counts heap allocations, so tests can prove the audio thread makes none.

namespace sternhall::test
{
// Counts heap allocations made on the calling thread only: malloc, calloc,
// realloc, the aligned allocators, and every form of operator new (which
// allocate through them). Other threads (JUCE's timer and message threads
// start and allocate whenever they like) are never counted.
void startCountingAllocations() noexcept;
int stopCountingAllocations() noexcept;

template <typename Fn>
int allocationsDuring (Fn&& fn)
{
    startCountingAllocations();
    fn();
    return stopCountingAllocations();
}
} // namespace sternhall::test
