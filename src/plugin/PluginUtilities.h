#pragma once
// Helpers of the plug-in that nothing in it calls: a draw-queue pump for a thread that
// owns the GL work, a console writer, an empty event function and the UTF-8 to ANSI
// (GB2312) text conversion.
#include <atomic>

class DemoInstance;

// Drains the instance's wall draw queue every 10 ms until stop is set (checked before
// every pass and during the waits). Runs the records on the calling thread, which must
// have the wall's GL context current.
void DrawQueuePump(DemoInstance* instance, const std::atomic<bool>& stop);

// Writes the text to standard output and flushes it. The process has no console window
// of its own to open here: the host's standard output is the console. Null does nothing.
void ConsoleWrite(const char* text);

// Does nothing.
void OnUnusedEvent();

// UTF-8 text (NUL-terminated) to the ANSI code page, GB2312, by way of UTF-16. Input
// that is not UTF-8 and characters GB2312 lacks become '?'. A null source gives 0; a
// null destination gives the bytes needed, terminator included; a capacity below that
// gives 0; otherwise the text is written, terminated, and its byte count (terminator
// included) returned. Any thread.
int Utf8ToAnsi(const char* source, char* destination, int capacity);
