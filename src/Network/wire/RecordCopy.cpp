/*
 * Bounds counts and text lengths that come from a library before they are used.
 */
#include "Network/wire/RecordCopy.h"

#include "Network/wire/RecordSearchBlock.h"

#include <cstdio>
#include <cstring>

uint32_t ClampRecordCount(uint32_t count, const char* source)
{
    if (count <= uint32_t(kRecordSearchBlockRecords)) {
        return count;
    }
    std::printf("%s: record batch of %u cut to %d\n", source ? source : "library", count, kRecordSearchBlockRecords);
    return uint32_t(kRecordSearchBlockRecords);
}

int PrintableLength(const char* text, size_t size, size_t limit)
{
    if (!text) {
        return 0;
    }
    // A 64-byte field with the limit of 128 is searched for 64 bytes only.
    const size_t bound = size < limit ? size : limit;
    return int(strnlen(text, bound));
}
