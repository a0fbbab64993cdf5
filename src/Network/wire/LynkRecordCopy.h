#pragma once
// The LynkClient connectors' copy of a record-search batch into their result block.
#include "Network/wire/RecordSearchBlock.h"

#include "lynk_client.h"

// Clears the block, then copies the batch's count and records (at most 300: a longer
// batch is cut and logged). Returns the block, or null (block cleared) for a null batch.
RecordSearchBlock* CopyLynkRecords(const lynk_rec_list_t* list, RecordSearchBlock* block);
