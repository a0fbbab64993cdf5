#pragma once
// Lengths that connectors take from a library before copying device data.
#include <cstddef>
#include <cstdint>

// The number of records of a library batch that fit the 300-record result block:
// min(count, 300). A larger count is logged (with `source`) and cut, never copied past.
uint32_t ClampRecordCount(uint32_t count, const char* source);

// The number of bytes of a device text to print (for "%.*s"): up to the first NUL
// within `size` bytes, at most `limit`. Device texts are never assumed terminated.
int PrintableLength(const char* text, size_t size, size_t limit = 128);
