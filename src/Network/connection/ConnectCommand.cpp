#include "Network/connection/ConnectCommand.h"

#include <cstring>

void WipeConnectCommand(ConnectCommand* command)
{
    // explicit_bzero: a plain memset of memory about to be dropped may be optimised away.
    explicit_bzero(command->connectString, sizeof(command->connectString));
    explicit_bzero(command->verifyString, sizeof(command->verifyString));
    delete[] command->payload;
    command->payload = nullptr;
    command->payloadLength = 0;
}
