/*
 * Creates command records and fills their text. The parentheses in new GlesCommand() zero the
 * fields not set here.
 */
#include "engine/GlesCommand.h"

#include <cstring>

GlesCommand* NewGlesCommand(int32_t command, int32_t index)
{
    auto* record = new GlesCommand();
    record->command = command;
    record->index = index;
    record->autoDelete = 1;
    return record;
}

void SetGlesCommandText(GlesCommand* record, const char* text)
{
    if (!text) {
        record->ConnStr[0] = '\0';
        return;
    }
    std::strncpy(record->ConnStr, text, sizeof record->ConnStr - 1);
    // strncpy adds no terminator when text fills the limit.
    record->ConnStr[sizeof record->ConnStr - 1] = '\0';
}
