// The old connection table's file transfer: starting one, the receive buffer that the
// file-data adaptor fills, and the reader thread that takes the stream apart.
#include "Network/tables/ConnectManager.h"

#include "Network/connection/ConnectStatus.h"
#include "Network/wire/FileTransferMessage.h"
#include "Network/connection/VXConnect.h"
#include "Utils/ThreadStart.h"

#include <cinttypes>
#include <cstring>
#include <new>

namespace {
// The table whose reader this thread is, so that a sink cannot start (and so wait for)
// a transfer from inside the reader.
thread_local const ConnectManager* t_readerOf = nullptr;
}  // namespace

// A delivery already waiting for room keeps the deadline it computed from the old roomWait; the
// new value counts from the next delivery on.
void ConnectManager::SetTransferTimeouts(std::chrono::milliseconds idle, std::chrono::milliseconds roomWait)
{
    std::lock_guard<std::mutex> lock(mTransferMutex);
    mIdleTimeout = idle;
    mRoomWait = roomWait;
    mTransferCond.notify_all();  // a running transfer's reader takes the new idle time
}

// Stays true after an end has been recorded, until the reader has closed the file and freed the
// buffer. It is false again before the end event goes out.
bool ConnectManager::IsTransferRunning()
{
    std::lock_guard<std::mutex> lock(mTransferMutex);
    return mRunning;
}

// A request without a name asks for the list, and the true flag makes HandleMessage take a type 0
// message as the answer instead of as a missing file.
int ConnectManager::GetFileDownloadList(int slot)
{
    std::printf("ConnectManager::GetFileDownloadList\n");
    return StartTransfer(slot, true, 0, 0, nullptr, nullptr);
}

int ConnectManager::DoDownloadFile(uint32_t first, uint32_t second, const char* name, const char* outputPath,
                                   int slot)
{
    std::printf("ConnectManager::DoDownloadFile \n");
    // An empty name must not go out, since on the wire it would read as a list request.
    if (!name || !*name || !outputPath || !*outputPath) {
        return -4;
    }
    return StartTransfer(slot, false, first, second, name, outputPath);
}

// Returns 0 once the reader runs, -1 when the buffer, the request or the thread fails, -2 without
// a connection, -3 when a transfer runs or the caller is the reader itself, and -4 for a name that
// does not fit. mStartMutex keeps starts and stops apart; mTransferMutex guards what deliveries
// and the reader share.
int ConnectManager::StartTransfer(int slot, bool list, uint32_t first, uint32_t second, const char* name,
                                  const char* path)
{
    uint8_t request[kFileTransferRequestSize];
    if (!BuildFileTransferRequest(first, second, name, request)) {
        return -4;
    }
    // Checked before mStartMutex is taken: StopTransfer holds that lock while it joins the reader,
    // so a sink waiting for it here would never return. In the end event mRunning is already
    // false, and only this test keeps the reader from joining itself.
    if (t_readerOf == this) {
        return -3;
    }
    std::lock_guard<std::mutex> start(mStartMutex);
    VXConnect* conn = ConnectionAt(slot);
    if (!conn) {
        return -2;
    }
    {
        std::lock_guard<std::mutex> lock(mTransferMutex);
        if (mRunning) {
            return -3;
        }
    }
    // mRunning falls before the reader closes the channel and calls the end event, so this join
    // may still wait for those two. It also means they are over before the next request is sent.
    if (mReader.joinable()) {
        mReader.join();  // the last transfer's reader, which has ended
    }
    auto* buffer = new (std::nothrow) uint8_t[kFileTransferBufferSize];
    if (!buffer) {
        return -1;
    }
    // No reader exists at this point, so its own two fields can be set without the lock.
    mOutput = nullptr;
    mWritten = 0;
    {
        std::lock_guard<std::mutex> lock(mTransferMutex);
        mRecvBuffer = buffer;
        mRecvFill = 0;
        mRunning = true;
        mEndResult = 0;
        // Lets a delivery that slept through the end of one transfer and the start of another on
        // the same slot see that its bytes belong to the old one.
        ++mGeneration;
        mTransferSlot = slot;
        mListTransfer = list;
        mOutputPath = path ? path : "";
        // The idle time counts from the start, not from the last data of an earlier transfer.
        mLastData = std::chrono::steady_clock::now();
    }
    // The state is complete before the request goes: its answer may come at once.
    int result = conn->SendFileTransferRequest(request, int(sizeof(request)));
    // Data that arrives before the thread is up simply collects in the buffer.
    if (result == 0) {
        if (StartThread("ReaderThread", &mReader, [this] { ReaderThread(); }) != 0) {
            result = -1;
        }
    }
    // No reader was started on this path, so its cleanup is done here; the notify releases a
    // delivery that is waiting for room.
    if (result != 0) {
        std::lock_guard<std::mutex> lock(mTransferMutex);
        delete[] mRecvBuffer;
        mRecvBuffer = nullptr;
        mRecvFill = 0;
        mRunning = false;
        mTransferSlot = -1;
        mTransferCond.notify_all();
        return -1;
    }
    return 0;
}

// Only records the end and waits: the reader does the cleanup and sends the end event, so both are
// over when this returns. With nothing running it just joins a finished reader.
void ConnectManager::StopTransfer()
{
    std::lock_guard<std::mutex> start(mStartMutex);
    {
        std::lock_guard<std::mutex> lock(mTransferMutex);
        EndTransfer(FILE_TRANSFER_STOPPED);
    }
    if (mReader.joinable()) {
        mReader.join();
    }
}

// The caller holds mTransferMutex. The first reason recorded wins, and since 0 stands for "not
// ended", result must not be 0.
void ConnectManager::EndTransfer(int result)
{
    if (mRunning && mEndResult == 0) {
        mEndResult = result;
        mTransferCond.notify_all();
    }
}

// The three statuses listed leave a transfer alone; any other one on its slot ends it. The reader
// then notices and cleans up.
void ConnectManager::OnSlotStatus(ConnectSlot* slot, int status)
{
    if (status == NET_STATUS_CONNECTED || status == NET_STATUS_CHANNELOPENED || status == NET_STATUS_CHANNELCLOSED) {
        return;
    }
    std::lock_guard<std::mutex> lock(mTransferMutex);
    if (mRunning && mEndResult == 0 && mTransferSlot == slot->index) {
        std::printf("ConnectManager: slot %d reported status %d, its file transfer ends\n", slot->index, status);
        EndTransfer(FILE_TRANSFER_LINK_GONE);
    }
}

// Takes a delivery whole or not at all, and may block the delivering thread for up to mRoomWait.
// Deliveries need not match message borders; the reader finds those.
void ConnectManager::ReceiveFileData(ConnectSlot* slot, const char* data, int length)
{
    if (!data || length <= 0) {
        return;
    }
    std::unique_lock<std::mutex> lock(mTransferMutex);
    const uint64_t generation = mGeneration;
    // Asked again after every wait, because waiting releases the mutex and the transfer may have
    // ended or been replaced meanwhile.
    auto current = [&] {
        return mRunning && mEndResult == 0 && mRecvBuffer && mGeneration == generation &&
               mTransferSlot == slot->index;
    };
    if (!current()) {
        std::printf("ConnectManager: %d bytes of file data on slot %d outside a transfer, dropped\n", length,
                    slot->index);
        mDroppedBytes += size_t(length);
        return;
    }
    const size_t size = size_t(length);
    // Would not fit even an empty buffer, so waiting for room is pointless.
    if (size > kFileTransferBufferSize) {
        std::printf("ConnectManager: %d bytes of file data do not fit the receive buffer, transfer ended\n", length);
        mDroppedBytes += size_t(length);
        EndTransfer(FILE_TRANSFER_OVERFLOW);
        return;
    }
    // The reader makes room as it takes messages out; if it does not within the wait,
    // the stream cannot be continued.
    const auto deadline = std::chrono::steady_clock::now() + mRoomWait;
    // With 1,000,000 bytes held, 48,576 are free, so a delivery of 60,000 waits until the reader
    // has taken out at least 11,424. The deadline is fixed before the loop, so wakeups do not
    // extend it.
    while (kFileTransferBufferSize - mRecvFill < size) {
        // A timeout alone is not a failure: room may have come just then, or the transfer may have
        // ended, which the next test handles.
        if (mTransferCond.wait_until(lock, deadline) == std::cv_status::timeout && current() &&
            kFileTransferBufferSize - mRecvFill < size) {
            std::printf("ConnectManager: receive buffer full, %d bytes dropped, transfer ended\n", length);
            mDroppedBytes += size_t(length);
            EndTransfer(FILE_TRANSFER_OVERFLOW);
            return;
        }
        if (!current()) {
            std::printf("ConnectManager: %d bytes of file data dropped, the transfer ended\n", length);
            mDroppedBytes += size_t(length);
            return;
        }
    }
    std::memcpy(mRecvBuffer + mRecvFill, data, size);
    mRecvFill += size;
    mLastData = std::chrono::steady_clock::now();
    mTransferCond.notify_all();
}

// Takes one message at a time from the front of the buffer and handles it unlocked, until a
// message finishes the transfer, an error occurs, an end is recorded or the data stalls. Then it
// tears the transfer down and reports it.
void ConnectManager::ReaderThread()
{
    t_readerOf = this;
    std::vector<uint8_t> message;
    int result = FILE_TRANSFER_DONE;
    std::unique_lock<std::mutex> lock(mTransferMutex);
    for (;;) {
        uint32_t type = 0, length = 0;
        FileMessageState state = FileMessageState::kIncomplete;
        // A recorded end comes before buffered data, so whole messages still in the buffer are not
        // handled after a stop.
        auto ready = [&] {
            if (mEndResult != 0) {
                return true;
            }
            state = PeekFileMessage(mRecvBuffer, mRecvFill, kFileTransferBufferSize, &type, &length);
            return state != FileMessageState::kIncomplete;
        };
        // Readiness is tested before the clock, so a message that is already there is handled even
        // if the last one took longer than the idle time. The deadline is worked out anew each
        // pass because new data and SetTransferTimeouts both move it.
        while (!ready()) {
            const auto deadline = mLastData + mIdleTimeout;
            if (std::chrono::steady_clock::now() >= deadline) {
                break;
            }
            mTransferCond.wait_until(lock, deadline);
        }
        if (mEndResult != 0) {
            result = mEndResult;
            break;
        }
        if (state == FileMessageState::kTooLarge) {
            std::printf("ConnectManager: file message of %u bytes is larger than the receive buffer, transfer ended\n",
                        length);
            result = FILE_TRANSFER_TOO_LARGE;
            break;
        }
        if (state == FileMessageState::kIncomplete) {
            std::printf("ConnectManager: nothing arrived for %lld ms, transfer ended\n",
                        static_cast<long long>(mIdleTimeout.count()));
            result = FILE_TRANSFER_STALLED;
            break;
        }
        // kComplete guarantees that total bytes are buffered. With 3,000 held and a payload of
        // 1,000, 1,008 are taken out and the remaining 1,992 move to the front.
        const size_t total = kFileMessageHeaderSize + length;
        message.assign(mRecvBuffer, mRecvBuffer + total);
        std::memmove(mRecvBuffer, mRecvBuffer + total, mRecvFill - total);
        mRecvFill -= total;
        mTransferCond.notify_all();  // room for a waiting delivery
        // Deliveries can go on filling the buffer while sinks and file writes run, and a sink may
        // call IsTransferRunning without deadlock. This is why the message was copied out first.
        lock.unlock();
        bool finished = false;
        result = HandleMessage(message.data() + kFileMessageHeaderSize, type, length, &finished);
        lock.lock();
        if (result != FILE_TRANSFER_DONE || finished) {
            break;
        }
    }
    lock.unlock();
    // Closed before the end is reported, so the sink finds all written bytes in the file. A failed
    // transfer leaves its partial file in place.
    if (mOutput) {
        std::fclose(mOutput);
        mOutput = nullptr;
    }
    const uint64_t written = mWritten;
    int slot;
    // Freed under the lock because deliveries test and fill the buffer under it. The slot is kept
    // in a local since the field is cleared here but is still needed below.
    lock.lock();
    delete[] mRecvBuffer;
    mRecvBuffer = nullptr;
    mRecvFill = 0;
    slot = mTransferSlot;
    mTransferSlot = -1;
    mRunning = false;
    mTransferCond.notify_all();
    lock.unlock();
    std::printf("ConnectManager: file transfer on slot %d ended with %d after %" PRIu64 " bytes\n", slot, result,
                written);
    if (result != FILE_TRANSFER_DONE) {
        // What the device may still send for this transfer must not reach the next one.
        if (VXConnect* conn = ConnectionAt(slot)) {
            conn->CloseFileTransferChannel();
        }
    }
    // Called without the lock. t_readerOf is still set, so a sink that starts a transfer from here
    // gets -3.
    if (mEvents.mOnFileTransferEnd) {
        mEvents.mOnFileTransferEnd(slot, result, written, mOwner);
    }
    t_readerOf = nullptr;
}

// Runs on the reader thread without the lock. FILE_TRANSFER_DONE with *finished unset means "go on
// with the next message"; any other result ends the transfer.
int ConnectManager::HandleMessage(const uint8_t* payload, uint32_t type, uint32_t length, bool* finished)
{
    switch (type) {
    case VX_DEV_FILE_TYPE_LIST: {
        // A list in answer to a download means that the file is missing; its payload is not read.
        if (!mListTransfer) {
            std::printf("ConnectManager: the device does not have the file\n");
            return FILE_TRANSFER_NOT_FOUND;
        }
        // A payload of 600 bytes holds 2 entries of 284 and leaves 32 over.
        const uint32_t count = FileListEntryCount(length);
        if (length % kFileListEntrySize) {
            std::printf("ConnectManager: %u bytes after the last whole file-list entry ignored\n",
                        unsigned(length % kFileListEntrySize));
        }
        // One entry is reused for the whole list and its block points into the message, so a sink
        // must copy what it keeps. An empty list calls no sink, and only the end event tells of
        // it.
        FileListEntry entry;
        for (uint32_t i = 0; i < count; ++i) {
            ParseFileListEntry(payload, i, &entry);
            if (mEvents.mOnFileListEntry) {
                mEvents.mOnFileListEntry(entry.name, entry.second, entry.block, entry.first, i + 1 == count ? 1 : 0,
                                         mOwner);
            }
        }
        *finished = true;
        return FILE_TRANSFER_DONE;
    }
    // All four types share one chunk layout, so the cases only add log lines on the way down: type
    // 1 prints three, type 2 two, type 3 one.
    case VX_DEV_FILE_TYPE_VIDEO_MP4:
        std::printf("ConnectManager.VX_DEV_FILE_TYPE_VIDEO_MP4\n");
        [[fallthrough]];
    case VX_DEV_FILE_TYPE_VIDEO_MOV:
        std::printf("ConnectManager.VX_DEV_FILE_TYPE_VIDEO_MOV\n");
        [[fallthrough]];
    case VX_DEV_FILE_TYPE_IMAGE_JPG:
        std::printf("ConnectManager.VX_DEV_FILE_TYPE_IMAGE_JPG\n");
        [[fallthrough]];
    case VX_DEV_FILE_TYPE_DATA:
        return HandleChunk(payload, length, finished);
    default:
        // The reader has already removed the whole message by its length, so skipping it keeps the
        // stream in step.
        std::printf("ConnectManager: file message of type %u skipped\n", type);
        return FILE_TRANSFER_DONE;
    }
}

int ConnectManager::HandleChunk(const uint8_t* payload, uint32_t length, bool* finished)
{
    FileChunk chunk;
    // Parsed before the list test, so a malformed chunk ends a list transfer too.
    if (!ParseFileChunk(payload, length, &chunk)) {
        std::printf("ConnectManager: file chunk longer than its message of %u bytes, transfer ended\n", length);
        return FILE_TRANSFER_MALFORMED;
    }
    if (mListTransfer) {
        std::printf("ConnectManager: file chunk during a list transfer skipped\n");
        return FILE_TRANSFER_DONE;
    }
    // Chunks are written in the order they come; the third value is only handed on.
    if (!mOutput) {
        // Every transfer writes a new file, whatever an earlier one left at the path.
        mOutput = std::fopen(mOutputPath.c_str(), "wb");
        if (!mOutput) {
            std::printf("ConnectManager:DownLoad_Missison  \n");
            return FILE_TRANSFER_FILE_ERROR;
        }
    }
    // A chunk of 0 bytes still creates the file and reports progress; with a first value of 0 it
    // completes an empty file.
    if (chunk.length && std::fwrite(chunk.bytes, 1, chunk.length, mOutput) != chunk.length) {
        std::printf("ConnectManager: writing the downloaded file failed\n");
        return FILE_TRANSFER_FILE_ERROR;
    }
    mWritten += chunk.length;
    if (mEvents.mOnFileProgress) {
        mEvents.mOnFileProgress(chunk.first, chunk.length, mWritten, chunk.third, mOwner);
    }
    // The first value is the file's size and the device sends nothing after the last
    // chunk, so the file is whole once exactly that many bytes are written. Taken as "at
    // least", a size field holding anything else (0, a length) would cut the file after
    // one chunk and report it whole; with no end at all the reader would hold the table.
    if (mWritten == chunk.first) {
        *finished = true;
    }
    return FILE_TRANSFER_DONE;
}
