#pragma once

// Memory for what a test hands a plug-in, ending where a readable page ends:
// a read past its last byte faults at once instead of reading whatever
// follows, so a plug-in that reads past what the host passed crashes the test.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace sternhall::test
{
class BytesBeforeAGuardPage
{
public:
    explicit BytesBeforeAGuardPage (size_t size)
        : pageSize ((size_t) sysconf (_SC_PAGESIZE)), mapped (mmap (nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))
    {
        if (mapped == MAP_FAILED || size > pageSize)
            throw std::runtime_error ("no guarded memory");
        mprotect (static_cast<char*> (mapped) + pageSize, pageSize, PROT_NONE);
        bytes = static_cast<char*> (mapped) + pageSize - size;
    }
    ~BytesBeforeAGuardPage() { munmap (mapped, 2 * pageSize); }
    BytesBeforeAGuardPage (const BytesBeforeAGuardPage&) = delete;
    BytesBeforeAGuardPage& operator= (const BytesBeforeAGuardPage&) = delete;

    void* data() const { return bytes; }

private:
    const size_t pageSize;
    void* const mapped;
    void* bytes = nullptr;
};

// A copy of count objects in such memory.
template <typename T>
T* guardedCopy (BytesBeforeAGuardPage& memory, const T* objects, size_t count)
{
    std::memcpy (memory.data(), objects, count * sizeof (T));
    return static_cast<T*> (memory.data());
}
} // namespace sternhall::test
