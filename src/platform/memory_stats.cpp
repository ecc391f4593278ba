#include "platform/memory_stats.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstring>

bool Platform_HeapStats(int64_t* used, int64_t* free) {
    const struct mallinfo2 info = mallinfo2();
    if (used) *used = static_cast<int64_t>(info.uordblks + info.hblkhd);
    if (free) *free = static_cast<int64_t>(info.fordblks);
    return true;
}

int64_t Platform_PrivateBytes() {
    std::FILE* file = std::fopen("/proc/self/smaps_rollup", "r");
    if (!file) return -1;
    char line[256];
    int64_t total = 0;
    int found = 0;
    while (std::fgets(line, sizeof line, file)) {
        long long kib = 0;
        if (std::sscanf(line, "Private_Clean: %lld kB", &kib) == 1 || std::sscanf(line, "Private_Dirty: %lld kB", &kib) == 1) {
            total += static_cast<int64_t>(kib) * 1024;
            ++found;
        }
    }
    std::fclose(file);
    return found == 2 ? total : -1;
}

void Platform_AdviseHugePages(void* block, size_t bytes) {
    const uintptr_t page = 4096;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}
