/*
 * Copies a library's record batch into the connector's block, field by field.
 */
#include "Network/wire/LynkRecordCopy.h"

#include "Network/wire/RecordCopy.h"

#include <cstring>

RecordSearchBlock* CopyLynkRecords(const lynk_rec_list_t* list, RecordSearchBlock* block)
{
    block->count = 0;
    // Cleared before the null test, so even a missing batch leaves no records from an earlier
    // search behind.
    std::memset(block->records, 0, sizeof(block->records));
    if (!list) {
        return nullptr;
    }
    const uint32_t count = ClampRecordCount(list->count, "LynkClient");
    block->count = count;
    for (uint32_t i = 0; i < count; ++i) {
        const lynk_rec_record_t& r = list->records[i];
        block->records[i] = RecordSearchEntry{r.channel, r.type, r.begin_time, r.end_time, r.spare};
    }
    return block;
}
