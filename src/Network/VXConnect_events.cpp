// Connector events: the global event table and the functions in it, and the owner
// notifiers they end in. All of these run on the connection libraries' threads.
#include "Network/VXConnect.h"

#include "Network/ConnectStatus.h"
#include "Network/MediaBuffer.h"
#include "Network/MediaFrameHeader.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The pattern that InstallP2PEvents copies into each connection. It is written once, under the
// once flag, and only read afterwards.
P2PEventTable g_p2pEvents{};
std::once_flag g_p2pEventsOnce;

// H.264 access unit delimiter that some recorders put in front of recorded frames.
constexpr uint8_t kAccessUnitDelimiter[8] = {0x00, 0x00, 0x00, 0x01, 0x09, 0x10, 0x00, 0x00};

// Compares the first four characters only, so a longer name that begins with "H264" matches as
// well. A null codec does not match, and the callers then mark the stream as HEVC.
bool IsH264(const char* codec) { return codec && std::strncmp(codec, "H264", 4) == 0; }
// Keeps a null codec name out of printf, where %s with a null pointer is undefined.
const char* Text(const char* codec) { return codec ? codec : ""; }

}  // namespace

// Only the event table is made here, no process-wide decode lock: every connection's
// decoder owns all it decodes with, so connections decode side by side (VXMedia.h).
void VXConnect::InitP2PEvents(const char* bundleId)
{
    // Must have run before the first InstallP2PEvents, or a connection copies a table without
    // handlers. Callers that arrive together wait until the table is filled. Later calls change
    // nothing, whatever bundle ID they bring.
    std::call_once(g_p2pEventsOnce, [bundleId] {
        g_p2pEvents = P2PEventTable{};
        g_p2pEvents.OnConnect = &VXConnect::OnConnect;
        g_p2pEvents.OnDisconnect = &VXConnect::OnDisconnect;
        g_p2pEvents.OnRecvData = &VXConnect::OnRecvData;
        g_p2pEvents.OnRecvFrame = &VXConnect::OnRecvFrame;
        g_p2pEvents.OnLoginResult = &VXConnect::OnLoginResult;
        g_p2pEvents.OnPtzResult = &VXConnect::OnPtzResult;
        g_p2pEvents.OnRemoteSetup = &VXConnect::OnRemoteSetup;
        g_p2pEvents.OnEmptyEvent = &VXConnect::OnEmptyEvent;
        g_p2pEvents.OnP2PError = &VXConnect::OnP2PError;
        g_p2pEvents.OnVconRecv = &VXConnect::OnVconRecv;
        g_p2pEvents.OnConnectReq = &VXConnect::OnConnectReq;
        g_p2pEvents.OnOpenChannel = &VXConnect::OnOpenChannel;
        g_p2pEvents.OnRecvChunk = &VXConnect::OnRecvChunk;
        g_p2pEvents.OnRecvFrameEx = &VXConnect::OnRecvFrameEx;
        std::fprintf(stderr, "this app bundleId is :%s\n", bundleId ? bundleId : "");
    });
}

const P2PEventTable& VXConnect::GlobalP2PEvents() { return g_p2pEvents; }

// Gives the connection its own copy, because the connection field differs for each. The assignment
// overwrites that field too, so it has to be set afterwards. DoConnect hands the address of this
// copy to the connector factory.
void VXConnect::InstallP2PEvents()
{
    mEvents = g_p2pEvents;
    mEvents.connection = this;
}

// A null payload returns 0, the same as a successful write, so callers do not log it as a failure.
// Otherwise the result is that of the ring buffer, and callers take anything but 0 as a failed
// write.
int VXConnect::AddBuffer(const uint8_t* payload, int length, int type, uint64_t timestamp, int extra,
                         const char* codec)
{
    if (!payload) {
        return 0;
    }
    return MB_WriteFrame(mBuffer, payload, length, type, timestamp, extra, codec);
}

void VXConnect::OnConnect(VXP2PManager*, VXConnect* conn)
{
    if (conn) std::printf("OnConnect of VXConnect");
}

// Sorts the library's reasons into two statuses: 5 and -11 become NET_STATUS_LINKLOST, 4 and -10
// become NET_STATUS_LINKCLOSED. Any other reason is only logged. The reason itself goes along as
// the extra value.
void VXConnect::OnDisconnect(VXP2PManager*, int reason, VXConnect* conn)
{
    if (!conn) {
        return;
    }
    std::printf("RECONNECT: OnDisconnect status ret=%d\n", reason);
    if (reason == 5 || reason == -11) {
        // After a refused login the owner keeps the password error. A reason 5 that follows it is
        // neither reported nor marked in mLinkLost. Reasons 4 and -10 have no such exception.
        if (conn->mLastStatus.load() != NET_STATUS_AUTHOFAIL) {
            std::printf("RECONNECT: OnDisconnect 1\n");
            conn->mLinkLost.store(1);
            conn->NotifyStatus(NET_STATUS_LINKLOST, reason);
            std::printf("RECONNECT: OnDisconnect 2\n");
        }
        std::printf("RECONNECT: OnDisconnect 3 \n");
    } else if (reason == 4 || reason == -10) {
        conn->mLinkLost.store(1);
        conn->NotifyStatus(NET_STATUS_LINKCLOSED, reason);
    }
}

void VXConnect::OnRecvData(VXP2PManager*, intptr_t, uint16_t type, const uint8_t* payload, int length,
                           VXConnect* conn)
{
    // Raw data carries no time stamp or codec name, so it is stored with 0 and null, and the
    // result of the write is not looked at.
    if (conn && conn->mVideoOpen.load()) {
        conn->AddBuffer(payload, length, type, 0, 0, nullptr);
    }
}

void VXConnect::OnRecvFrame(VXP2PManager*, uint16_t type, const uint8_t* payload, int length, uint64_t timestamp,
                            int, int, int, int, int, const char* codec, VXConnect* conn)
{
    if (!conn || !conn->mVideoOpen.load()) {
        return;
    }
    int result = 0;
    // Side data is handled at once on this thread. It never enters the ring buffer and does not
    // touch mHevcStream.
    if (type == MEDIA_FRAME_SIDE_DATA) {
        std::printf("frame_type  == 15 type .... \n");
        conn->HandleSideData(payload, length);
        return;
    }
    // Audio has to be split off before the codec is looked at: its codec name is not H264 and
    // would mark the video stream as HEVC.
    if (type == MEDIA_FRAME_AUDIO) {
        result = conn->AddBuffer(payload, length, MEDIA_FRAME_AUDIO, timestamp, 0, codec);
    } else if (type == MEDIA_FRAME_DROPPED) {
        std::printf("VXConnect::frame_type = %d avEnc=%s\n", type, Text(codec));
        // Nothing was written; the -1 only brings the frame to the log line below.
        result = -1;
    } else {
        conn->mHevcStream.store(IsH264(codec) ? 0 : 1);
        result = conn->AddBuffer(payload, length, type, timestamp, 0, codec);
    }
    if (result != 0) {
        std::printf("3 add buffer faile frame_type = %d avEnc=%s \n", type, Text(codec));
    }
}

void VXConnect::OnLoginResult(VXP2PManager*, VXConnect* conn)
{
    if (conn) std::printf("OnLoginResult of VXConnect");
}

void VXConnect::OnPtzResult(VXP2PManager*, VXConnect* conn)
{
    if (conn) std::printf("OnPtzResult of VXConnect");
}

void VXConnect::OnRemoteSetup(VXP2PManager*, const char* data, int length, VXConnect* conn)
{
    if (conn) conn->OnRemoteSetupData(data, length);
}

void VXConnect::OnEmptyEvent(VXP2PManager*, VXConnect*) {}

void VXConnect::OnP2PError(VXP2PManager*, VXConnect* conn)
{
    if (conn) std::printf("OnP2PError of  VXConnect");
}

// Tells file data from setup replies by channel. The test for 0 is needed because
// mFileTransferHandle may itself be 0, and a reply on channel 0 would then pass for file data.
void VXConnect::OnVconRecv(VXP2PManager*, intptr_t channel, const char* data, int length, VXConnect* conn)
{
    if (!conn) {
        return;
    }
    // Only the old connection table opens a file-transfer channel; everything else is a
    // remote-setup reply.
    if (channel != 0 && channel == conn->mFileTransferHandle.load()) {
        conn->OnFileData(data, length);
    } else {
        conn->OnRemoteSetupData(data, length);
    }
}

void VXConnect::OnConnectReq(VXP2PManager*, VXConnect* conn)
{
    if (conn) std::printf("OnConnectReq of VXConnect");
}

void VXConnect::OnOpenChannel(VXP2PManager*, int a, int b, int c, VXConnect* conn)
{
    if (!conn) {
        return;
    }
    std::printf("[VXCONNET] connect--- OnOpenChannel.\n");
    if (conn->mCallback && conn->mCallback->OnOpenChannelResult) {
        conn->mCallback->OnOpenChannelResult(conn, a, b, c, conn->OwnerUser());
    }
}

// Collects the pieces of a message under mChunkMutex and calls the owner only when the last one is
// in. A refused piece is logged and dropped, and an unfinished message just waits for more.
void VXConnect::OnRecvChunk(VXP2PManager*, P2PChunk* chunk, VXConnect* conn)
{
    if (!conn || !chunk) {
        return;
    }
    // Held during the owner's callback as well, because the callback reads the assembler's own
    // memory. That callback must not bring another chunk into this connection on the same thread,
    // since this mutex cannot be locked twice.
    std::lock_guard<std::mutex> lock(conn->mChunkMutex);
    ChunkAssembler::Result result = conn->mChunks.Add(*chunk);
    if (result == ChunkAssembler::kRejected) {
        std::printf("VXConnect::OnRecvChunk chunk refused (total %d, chunk %d)\n", chunk->totalLength,
                    chunk->chunkLength);
        return;
    }
    if (result == ChunkAssembler::kComplete) {
        // The whole message is handed over for the call; the copy goes when it returns.
        const uint8_t* chunkData = chunk->data;
        // Only the data pointer is exchanged. It is put back before Reset, so the library's chunk
        // never points into a message that has been given up.
        chunk->data = conn->mChunks.message().data();
        conn->OnChunkMessage(chunk);
        chunk->data = chunkData;
        conn->mChunks.Reset();
    }
}

void VXConnect::OnRecvFrameEx(VXP2PManager*, const uint8_t* payload, int length, int type, int, int,
                              const char* codec, int, int, int, int, uint64_t timestamp, int extra, VXConnect* conn)
{
    if (!conn) {
        return;
    }
    // The length is tested first, so that a short frame is not read past its end. A frame of 100
    // bytes with the delimiter goes on as 92 bytes, starting 8 bytes later.
    if (payload && length >= int(sizeof(kAccessUnitDelimiter)) &&
        std::memcmp(payload, kAccessUnitDelimiter, sizeof(kAccessUnitDelimiter)) == 0) {
        payload += sizeof(kAccessUnitDelimiter);
        length -= int(sizeof(kAccessUnitDelimiter));
        std::printf("VXConnect OnRecvFrameEx memcmp 8\n");
    }
    if (type == MEDIA_FRAME_KEY) {
        std::printf("VXConnect onrecv playback has firstframe\n");
    }
    // The codec is noted even while video is closed, unlike in OnRecvFrame, which returns before
    // that.
    if (type != MEDIA_FRAME_AUDIO) {
        conn->mHevcStream.store(IsH264(codec) ? 0 : 1);
    }
    // The gate comes first, so a frame that arrives while video is closed is neither written nor
    // logged as a failure.
    if (conn->mVideoOpen.load() && conn->AddBuffer(payload, length, type, timestamp, extra, codec) != 0) {
        std::printf("add buffer faile frame_type = %d avEnc=%s \n", type, Text(codec));
    }
}

// Does the work of OnRecvFrameEx for a source that hands the connection back as an untyped user
// value. It does not look for an access unit delimiter, so the payload is stored as it came.
void VXConnect::OnRecvPlaybackFrame(const uint8_t* payload, int length, int type, int, int, const char* codec, int,
                                    int, int, int, uint64_t timestamp, int extra, void* user)
{
    VXConnect* conn = static_cast<VXConnect*>(user);
    if (!conn) {
        return;
    }
    if (type != MEDIA_FRAME_AUDIO) {
        conn->mHevcStream.store(IsH264(codec) ? 0 : 1);
    }
    if (conn->mVideoOpen.load() && conn->AddBuffer(payload, length, type, timestamp, extra, codec) != 0) {
        std::printf("4 add buffer faile frame_type = %d avEnc=%s \n", type, Text(codec));
    }
}

// Passes the value on as it is. Where it comes from DeviceSearchRelay it is the address of the
// relay's record, which the next Relay call overwrites, so an owner must copy what it wants to
// keep.
void VXConnect::OnSearchDeviceNotify(intptr_t value, void* user)
{
    VXConnect* conn = static_cast<VXConnect*>(user);
    if (conn && conn->mCallback && conn->mCallback->OnSearchDevice) {
        conn->mCallback->OnSearchDevice(conn, value, conn->OwnerUser());
    }
}

void VXConnect::OnCaptureResult(int ok, const char* fileName, void* user)
{
    VXConnect* conn = static_cast<VXConnect*>(user);
    // Any result but 0 becomes 1. A bare cast to uint8_t would turn 256 into 0.
    if (conn && conn->mCallback && conn->mCallback->OnCaptureDone) {
        conn->mCallback->OnCaptureDone(conn, uint8_t(ok ? 1 : 0), fileName, conn->OwnerUser());
    }
}

void VXConnect::OnRecordEventResult(int event, int value, void* user)
{
    VXConnect* conn = static_cast<VXConnect*>(user);
    if (conn && conn->mCallback && conn->mCallback->OnRecordEvent) {
        // The event is narrowed to eight bits, so only values from 0 to 255 reach the owner
        // unchanged.
        conn->mCallback->OnRecordEvent(conn, uint8_t(event), value, conn->OwnerUser());
    }
}

// Calls the owner directly on the current thread, which is a library thread when OnDisconnect is
// the caller. The owner's callback therefore holds up whoever reported the status.
void VXConnect::NotifyStatus(int status, int extra)
{
    if (mCallback && mCallback->OnStatus) {
        mCallback->OnStatus(this, OwnerUser(), status, extra);
    }
}

void VXConnect::OnRemoteSetupData(const char* data, int length)
{
    if (mCallback && mCallback->OnRemoteSetupData) {
        mCallback->OnRemoteSetupData(this, data, length, OwnerUser());
    }
    // Runs after the owner has had the reply, and also when nobody listens, so each reply ends its
    // channel.
    DestroyVcon();
}

// Leaves the channel open, unlike OnRemoteSetupData, so that further pieces of a file can follow.
void VXConnect::OnFileData(const char* data, int length)
{
    if (mCallback && mCallback->OnFileData) {
        mCallback->OnFileData(this, data, length, OwnerUser());
    }
}

// The chunk is lent for the call only: OnRecvChunk takes the message memory back as soon as this
// returns.
void VXConnect::OnChunkMessage(P2PChunk* chunk)
{
    if (mCallback && mCallback->OnChunkMessage) {
        mCallback->OnChunkMessage(this, chunk, OwnerUser());
    }
}

void VXConnect::NotifyLensDataFlag(int flag)
{
    if (mCallback && mCallback->OnLensDataFlag) {
        mCallback->OnLensDataFlag(this, flag, OwnerUser());
    }
}
