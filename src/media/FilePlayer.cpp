/*
 * Controls playback of a recording: OpenFile loads the index from the file's tail, Start launches
 * the reading, video and audio threads, and Seek turns seconds into a key-frame offset. Control
 * calls do no playback work themselves; they set flags, or a target with a serial, for the threads
 * to act on. Callbacks and OpenFile must come before Start, since the threads use what those set.
 */
#include "media/FilePlayer.h"

#include "Utils/ThreadStart.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

FilePlayer::FilePlayer(void* ctx) : mCtx(ctx)
{
    mVideoQueue.Init();
    mAudioQueue.Init();
}

FilePlayer::~FilePlayer()
{
    // The order matters: the threads are told to stop, then joined, and only then is the file
    // closed, because the reader uses it until it ends. Destroying a std::thread that is still
    // joinable would terminate the process.
    Stop();
    for (std::thread* t : {&mReadThread, &mVideoThread, &mAudioThread}) {
        if (t->joinable())
            t->join();
    }
    if (mFile)
        fclose(mFile);
}

void FilePlayer::SetCallbacks(FilePlayerStatusCallback status, FilePlayerFrameCallback frame,
                              FilePlayerThirdCallback third)
{
    mStatus = status;
    mFrame = frame;
    mThird = third;
}

int FilePlayer::OpenFile(const char* path)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mFile || !path)
        return -1;
    FILE* file = fopen(path, "rb");
    if (!file || fseeko(file, 0, SEEK_END) != 0) {
        if (file)
            fclose(file);
        printf("Fail to located file tail\n");
        return -1;
    }
    const int64_t fileBytes = ftello(file);
    // This also catches ftello's -1 on failure, which is below the tail size.
    if (fileBytes < kRecordFileTailBytes || fseeko(file, fileBytes - kRecordFileTailBytes, SEEK_SET) != 0) {
        fclose(file);
        printf("Fail to located file tail\n");
        return -1;
    }
    uint8_t bytes[kRecordFileTailBytes];
    if (fread(bytes, 1, sizeof bytes, file) != sizeof bytes) {
        fclose(file);
        printf("Fail to read file tail\n");
        return -2;
    }
    RecordFileTail tail = DecodeRecordTail(bytes);
    if (const char* reason = CheckRecordTail(tail, fileBytes)) {
        fclose(file);
        printf("Corrupt file tail: %s\n", reason);
        return -3;
    }
    // Members are set only after every check has passed, so a failed open leaves mFile null and
    // Start refuses to run.
    mTail = std::move(tail);
    mFrameAreaEnd = fileBytes - kRecordFileTailBytes;
    m_duration = RecordDurationSeconds(mTail);
    mFile = file;

    printf("-----------File Tail------------\n");
    printf("file size : %u\n", mTail.fileSize);
    printf("record type : %s\n", mTail.recordType.c_str());
    printf("frame count : %u\n", mTail.frameCount);
    printf("i frame count : %u\n", mTail.iFrameCount);
    printf("duration : %d\n", m_duration);
    for (uint32_t pos : mTail.iFramePos)
        printf("tail info pos : %u\n", pos);
    printf("Open file compelete.\n");
    return 0;
}

int FilePlayer::Start()
{
    if (!mFile)
        return -1;
    if (mStarted)
        return mStartResult;
    // Set before the threads are created, so a failed start is not tried again; later calls return
    // the stored -2.
    mStarted = true;
    if (CreateReadThread() != 0 || CreateVideoThread() != 0 || CreateAudioThread() != 0) {
        // The threads feed each other: none is left running unless all three do.
        Stop();
        for (std::thread* t : {&mReadThread, &mVideoThread, &mAudioThread}) {
            if (t->joinable())
                t->join();
        }
        mStartResult = -2;
    }
    return mStartResult;
}

int FilePlayer::CreateReadThread()
{
    if (!mFile)
        return -1;
    return StartPlayerThread(&mReadThread, &FilePlayer::DoReadThread, "DoReadThread");
}

int FilePlayer::CreateVideoThread()
{
    return StartPlayerThread(&mVideoThread, &FilePlayer::DoVideoThread, "DoVideoThread");
}

int FilePlayer::CreateAudioThread()
{
    return StartPlayerThread(&mAudioThread, &FilePlayer::DoAudioThread, "DoAudioThread");
}

int FilePlayer::StartPlayerThread(std::thread* thread, void (FilePlayer::*body)(), const char* name)
{
    // A joinable thread was started earlier and not yet joined. Assigning over it would terminate
    // the process, so it is left alone and reported as success.
    if (thread->joinable())
        return 0;
    return StartThread(name, thread, [this, body] { (this->*body)(); }) == 0 ? 0 : -2;
}

bool FilePlayer::Seek(int seconds)
{
    // Maps the time to a key frame by proportion, as if key frames were evenly spread. With 10 key
    // frames and 60 seconds, 30 gives index 5.
    if (seconds < 0 || seconds > m_duration || mTail.iFrameCount == 0)
        return false;
    const int count = int(mTail.iFrameCount);
    // 0 / 0 for a recording of no length is not a number, whose conversion to an index
    // is undefined and reads outside the key-frame table: such a recording's one place
    // to seek to is its first key frame.
    int index = m_duration > 0 ? int(count * (double(seconds) / m_duration)) : 0;
    // Seeking to the full duration gives index count, one past the end: 60 of 60 seconds gives 10,
    // reduced to 9.
    if (index > count - 1)
        index = count - 1;
    const int64_t offset = mTail.iFramePos[size_t(index)];
    printf("seek to No.%d i frame\n", index);
    printf("i frame Pos : %d\n", int(offset));
    if (offset > int64_t(mTail.fileSize))
        return false;
    const bool ok = SeekToPos(offset);
    if (ok)
        printf("Seek sec complete, iframe index : %d.\n", index);
    return ok;
}

bool FilePlayer::SeekToPos(int64_t offset)
{
    if (mTail.iFramePos.empty() || offset < 0 || offset > int64_t(mTail.iFramePos.back()))
        return false;
    {
        // The target and the serial change under one lock, so a thread that takes it sees them as
        // a pair. Flushing both queues drops packets read for the old position; the serial covers
        // those already taken out.
        std::lock_guard<std::mutex> lock(mMutex);
        mSeekTarget = offset;
        mSeekSerial.fetch_add(1);
        mVideoQueue.Flush();
        mAudioQueue.Flush();
    }
    // A seek also ends a pause and releases a reader that holds at the end of the frames.
    mHold = false;
    mPause = false;
    return true;
}

void FilePlayer::Pause()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mPause = true;
}

void FilePlayer::Resume()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mPause = false;
}

// Only raises the flag and returns without waiting; the joins are in the destructor and in Start's
// failure path.
void FilePlayer::Stop()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mStop = true;
}

void FilePlayer::SignalStatus()
{
    // Passes on all three flags as they are now, so a report from one thread may show the others
    // still running.
    if (mStatus)
        mStatus(mVideoDone.load(), mAudioDone.load(), mReadDone.load(), mCtx);
}

void FilePlayer::PrintFrameHead(const RecordFrameHead& h)
{
    printf("-----------Frame Head------------\n");
    printf("codec type : %d\n", h.codecType);
    printf("codec time : %" PRId64 "\n", h.codecTime);
    printf("sys time : %" PRId64 "\n", h.sysTime);
    printf("data size : %u\n", h.dataSize);
    // The last four fields share storage between kinds of head: field28 is the key-frame flag for
    // video but the sample rate for audio.
    if (h.IsVideo()) {
        printf("i frame flag : %d\n", h.field28);
        printf("fps : %d\n", h.field32);
        printf("width : %d\n", h.field36);
        printf("height : %d\n", h.field40);
        return;
    }
    float ratio;
    static_assert(sizeof ratio == sizeof h.field40, "the ratio is the field's bits");
    // Copies the bits instead of converting the number: a field40 of 0x41200000 prints as 10.0,
    // not as 1092616192.
    memcpy(&ratio, &h.field40, sizeof ratio);
    printf("sample rate : %d\n", h.field28);
    printf("sample width : %d\n", h.field32);
    printf("sample packet : %d\n", h.field36);
    printf("compression ratio : %f\n", double(ratio));
}
