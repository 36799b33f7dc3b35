#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Large buffers about to be written in full (an unpacked entry, a big
// mesh's build data) would otherwise take a page fault per 4 KiB page; these
// ask the system to back them with huge pages where it allows it. The
// advice is only advice: without it nothing changes but the speed.

// Advises the whole huge pages within [data, data + bytes).
inline void adviseHugePages(const void* data, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t HUGE_PAGE = uintptr_t(2) << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(HUGE_PAGE - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// Reserves room for `count` elements, advised as above before anything is
// written there.
template <class T>
void reserveHugePages(std::vector<T>& v, size_t count)
{
    v.reserve(count);
    adviseHugePages(v.data(), v.capacity() * sizeof(T));
}
