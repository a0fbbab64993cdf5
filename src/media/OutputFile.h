#pragma once
// OutputFile: the file that a recording or a snapshot writes under a name the page
// gave. The name is a path and nothing else: it is opened here with open(2) and never
// handed to FFmpeg, whose protocols would take "pipe:1" for standard output and a URL
// for a network address (FileAvio.h gives FFmpeg the descriptor instead).
//
// The rules for the name's final component:
//  - a name that does not exist is created (exclusively: this object made it, and only
//    then does Discard remove it, after checking it is still the file it made);
//  - an existing regular file is replaced only at Commit: until then the bytes go to
//    a new file beside it ("<name>.XXXXXX.part"), which Commit renames over the name.
//    The existing file stays as it was when the writer fails, discards, never commits
//    or the process dies (the part file then holds what was written). The replacement
//    keeps the existing file's permission bits;
//  - a symbolic link is never followed, and a name that is anything but a regular
//    file (a folder, a fifo, a device, a link) is refused; a missing folder fails.
//
// Threads: one thread at a time. Failures return false and say why in Error().
#include <cstdint>
#include <string>

class OutputFile {
public:
    OutputFile();
    // An output neither committed nor discarded is discarded.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Whether a name may be opened by Open: false (with the reason) for an empty name,
    // a link, or anything that exists and is not a regular file. Makes nothing.
    static bool CheckName(const std::string& path, std::string* why);

    // Opens the name for writing by the rules above. False when already open or
    // refused (nothing is left behind then).
    bool Open(const std::string& path);

    // The descriptor to write to (-1 when not open). It stays owned by this object.
    int Fd() const { return mFd; }
    bool IsOpen() const { return mFd >= 0; }
    // True when the name did not exist and this object created it (still true after
    // Commit, false after Discard).
    bool CreatedName() const { return mCreated; }
    const std::string& Error() const { return mError; }
    // Bytes written to the open file so far (its size); -1 when not open.
    int64_t Size() const;

    // Closes the descriptor and, when replacing, renames the new file over the name.
    // False when the close or the rename failed (the new file is removed then, the
    // existing one stays).
    bool Commit();
    // Closes the descriptor and removes what this object created (the new name, or
    // the part file of a replacement). Nothing is removed that this object did not make.
    void Discard();

private:
    bool Fail(const std::string& why);
    void RemoveMade();

    std::string mPath;       // the name as given
    std::string mWritePath;  // where the bytes go: mPath, or the part file
    int mFd = -1;
    bool mCreated = false;
    bool mReplacing = false;
    unsigned long long mDevice = 0, mInode = 0;  // of what this object created
    std::string mError;
};
