#pragma once
// An FFmpeg write context over a file descriptor that this code opened
// (OutputFile.h): the muxers write and seek through it and never see a file name,
// so no FFmpeg protocol ("pipe:", "http:", ...) can be reached from one.
//
// Threads: the context is used by one thread at a time, like any AVIOContext.
extern "C" {
struct AVIOContext;
}

// A seekable write context on fd (borrowed: it stays open and owned by the caller).
// Null when memory ran out.
AVIOContext* OpenFileAvio(int fd);

// Flushes and frees the context (null is a no-op) and sets *pb to null. False when a
// write, a seek or the flush failed at any time during its life.
bool CloseFileAvio(AVIOContext** pb);
