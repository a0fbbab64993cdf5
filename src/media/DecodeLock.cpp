#include "media/DecodeLock.h"

std::mutex g_decodeMutex;

void InitDecodeMutex()
{
    // std::mutex is ready from constant initialisation; nothing to create.
}
