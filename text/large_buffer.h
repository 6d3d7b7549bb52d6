#pragma once
// A hint for a large buffer that is about to be filled: back it with huge pages where the system
// offers them on request (Linux's transparent huge pages in "madvise" mode). Filling a buffer of
// many megabytes then costs a few faults of 2 MiB each instead of one per 4 KiB page, most of
// the kernel's share of a large harvest. Nothing else changes; elsewhere it does nothing.

#include <cstddef>

namespace harvester {

// For the whole pages inside [data, data + size); buffers under a few MiB are left alone.
void PreferHugePages(void* data, std::size_t size);

}  // namespace harvester
