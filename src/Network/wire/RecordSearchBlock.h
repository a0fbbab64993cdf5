#pragma once
// The record-search result block a connector fills in findFileNext. Owned by the
// connector and overwritten by its next findFileNext.
#include <cstdint>

constexpr int kRecordSearchBlockRecords = 300;

struct RecordSearchEntry {
    uint32_t channel;     // low byte significant
    uint32_t recordType;  // low byte significant
    uint32_t beginTime;
    uint32_t endTime;
    uint32_t extra;       // low byte significant; 0 when the library gives 16-byte records
};

struct RecordSearchBlock {
    uint32_t count;       // records filled, at most kRecordSearchBlockRecords
    RecordSearchEntry records[kRecordSearchBlockRecords];
};

static_assert(sizeof(RecordSearchEntry) == 20, "20-byte records");
