/*
 * On Linux with glibc, this asks the kernel for transparent huge pages over large blocks and over
 * the heap's grown area, and tunes malloc so that mid-size blocks come from the heap. On other
 * systems both functions do nothing. Advice is always rounded inward to whole 2 MiB pages.
 */
#include "LargeArrays.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#define CVX_HUGE_PAGES 1
#endif

namespace {

#if CVX_HUGE_PAGES
constexpr std::uintptr_t HugePage = std::uintptr_t(2) << 20;

void AdviseRange(std::uintptr_t from, std::uintptr_t to)
{
    // Only whole huge pages: the advice must not reach memory outside.
    from = (from + HugePage - 1) & ~(HugePage - 1);
    // from rounds up and to rounds down. For example, a 5 MiB block at 0x201000 is advised only
    // from 0x400000 to 0x600000.
    to &= ~(HugePage - 1);
    // Advice only: where it is refused everything works as before.
    if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Start of the heap, from the process's own map.
std::uintptr_t HeapStart()
{
    std::uintptr_t start = 0;
    if (FILE* maps = std::fopen("/proc/self/maps", "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, maps)) {
            if (!std::strstr(line, "[heap]")) continue;
            unsigned long long a = 0;
            if (std::sscanf(line, "%llx-", &a) == 1) start = std::uintptr_t(a);
            break;
        }
        std::fclose(maps);
    }
    return start;
}
#endif

}  // namespace

void AdviseHugePages(const void* begin, std::size_t bytes)
{
#if CVX_HUGE_PAGES
    // Blocks under 4 MiB are skipped, since they hold at most one whole huge page.
    if (!begin || bytes < 2 * HugePage) return;
    const auto from = reinterpret_cast<std::uintptr_t>(begin);
    AdviseRange(from, from + bytes);
#else
    (void)begin;
    (void)bytes;
#endif
}

void PrepareHeapForLargeData()
{
#if CVX_HUGE_PAGES
    // The static initialiser runs once per process. It sets the malloc options and reads the heap
    // start. Later calls only re-advise the heap up to its current end.
    static const std::uintptr_t start = [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        mallopt(M_TOP_PAD, 128 << 20);
        return HeapStart();
    }();
    if (start == 0) return;
    // sbrk(0) is the present heap end, so each call covers what the heap has grown to so far.
    AdviseRange(start, reinterpret_cast<std::uintptr_t>(sbrk(0)));
#endif
}
