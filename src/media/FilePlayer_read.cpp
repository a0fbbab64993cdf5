#include "media/FilePlayer.h"

#include <chrono>
#include <thread>

extern "C" {
#include <libavcodec/packet.h>
}

namespace {
constexpr int kReaderPollMs = 100;
// The reader runs at most this many video packets ahead of the video thread.
constexpr int kMaxVideoAhead = 20;
// An audio-only stretch must not pull the whole file into memory either.
constexpr int kMaxAudioAhead = 200;

void Nap(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
}  // namespace

void FilePlayer::WaitWhile(const std::atomic<bool>& flag)
{
    while (flag.load() && !mStop.load() && !SeekPending())
        Nap(kReaderPollMs);
}

bool FilePlayer::SeekPending()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSeekTarget >= 0;
}

bool FilePlayer::ApplyPendingSeek()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mSeekTarget < 0)
        return true;
    const int64_t target = mSeekTarget;
    mSeekTarget = -1;
    mReadSerial = mSeekSerial.load();
    if (fseeko(mFile, target, SEEK_SET) != 0)
        return false;
    mReadDone = false;
    return true;
}

int FilePlayer::ReadFrame(int64_t offset)
{
    if (offset >= mFrameAreaEnd)
        return 0;
    uint8_t bytes[kRecordFrameHeadBytes];
    if (fread(bytes, 1, sizeof bytes, mFile) != sizeof bytes) {
        printf("Fail to read frame head.\n");
        return 0;
    }
    const RecordFrameHead head = DecodeFrameHead(bytes);
    AvPacketPtr packet;
    if (CheckFrameHead(head, offset, mFrameAreaEnd) == nullptr) {
        packet.reset(av_packet_alloc());
        if (packet && av_new_packet(packet.get(), int(head.dataSize)) < 0)
            packet.reset();
    }
    if (!packet) {
        PrintFrameHead(head);
        printf("Invalid head.\n");
        return -1;
    }
    if (fread(packet->data, 1, head.dataSize, mFile) != head.dataSize) {
        printf("Fail to read frame data\n");
        return 0;
    }
    if (!mHaveOrigin) {
        mOrigin = head.sysTime;
        mHaveOrigin = true;
    }
    const QueuedHead queued{head, mReadSerial};
    if (head.IsVideo())
        mVideoQueue.Put(packet.get(), queued);
    else
        mAudioQueue.Put(packet.get(), queued);
    return 1;
}

bool FilePlayer::JumpPastInvalid(int64_t offset)
{
    printf("Try jumping to next I frame position.\n");
    for (size_t i = 0; i < mTail.iFramePos.size(); ++i) {
        if (int64_t(mTail.iFramePos[i]) <= offset)
            continue;
        printf("Target i frame pos : %d\n", int(mTail.iFramePos[i]));
        // Only the file moves: SeekToPos would also flush the queues, the decoder and
        // the sound, losing the good pictures and sound read before the damage.
        if (fseeko(mFile, mTail.iFramePos[i], SEEK_SET) == 0) {
            printf("auto seek next i pos success. index : %d\n", int(i));
            return true;
        }
    }
    return false;
}

void FilePlayer::DoReadThread()
{
    mPause = false;
    bool ended = fseeko(mFile, 0, SEEK_SET) != 0;
    while (!mStop.load()) {
        // At the end of the frames (or after a short read) the reading is done: it is
        // reported once. Holding from the last key frame on, before the frames after
        // it are read, would never show them: the reader holds here instead, for a
        // seek or a stop; without key frames no seek can come, and it leaves.
        if (ended) {
            const bool canSeek = !mTail.iFramePos.empty();
            mHold = canSeek;
            if (!mReadDone.exchange(true))
                SignalStatus();
            if (!canSeek)
                break;
            WaitWhile(mHold);
            if (mStop.load())
                break;
            mHold = false;
        }
        WaitWhile(mPause);
        if (mStop.load())
            break;
        if (!ApplyPendingSeek()) {
            ended = true;
            continue;
        }
        ended = false;
        const int64_t offset = ftello(mFile);
        const int result = ReadFrame(offset);
        if (result == 0 || (result < 0 && !JumpPastInvalid(offset))) {
            ended = true;
            continue;
        }
        while ((mVideoQueue.GetCount() >= kMaxVideoAhead || mAudioQueue.GetCount() >= kMaxAudioAhead) &&
               !mStop.load()) {
            if (SeekPending())
                break;
            Nap(kReaderPollMs);
        }
    }
    if (!mReadDone.exchange(true))
        SignalStatus();
}
