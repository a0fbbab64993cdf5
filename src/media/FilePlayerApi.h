#pragma once
// The handle interface of the local file player. A handle is a FilePlayer made by
// filePlayer_Create and freed by filePlayer_Destroy (which stops and joins its
// threads). A null handle prints a line and returns -1 from every function. Any
// thread, but one handle is not to be destroyed while another call on it runs.
#include "media/FilePlayer.h"

typedef FilePlayer* FilePlayerHandle;

// Null when the file cannot be opened or its tail is missing or corrupt.
FilePlayerHandle filePlayer_Create(const char* path, FilePlayerStatusCallback status, FilePlayerFrameCallback frame,
                                   FilePlayerThirdCallback third, void* ctx);
int filePlayer_Start(FilePlayerHandle handle);
int filePlayer_Stop(FilePlayerHandle handle);
int filePlayer_Pause(FilePlayerHandle handle, int pause);
// 0 whatever the seek gave (as the callers expect); -1 for a null handle.
int filePlayer_Seek(FilePlayerHandle handle, int seconds);
int filePlayer_GetDuration(FilePlayerHandle handle);
// Stops, joins and frees. 0.
int filePlayer_Destroy(FilePlayerHandle handle);
