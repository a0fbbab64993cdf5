/*
 * Drives a VXConnect against a scripted connector and gathers what comes back. DecodeConnection
 * issues the connects, opens and frame writes; the connection's callbacks land in DecodeOwner,
 * which records them under its mutex and wakes waiting tests. DecodeConnector notes thread ids
 * under a separate static mutex. InstallDecodeTestFactories must run before a connection is made,
 * and the owner must outlive that connection.
 */
#include "support/DecodeHarness.h"

#include "Network/connection/ConnectStatus.h"
#include "Network/connection/MediaBuffer.h"
#include "Network/wire/MediaFrameHeader.h"
#include "Network/connection/VXMediaConnectionMedia.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

// Static, so a test can read them without holding the connector the factory made. They outlast
// each connection, which is why InstallDecodeTestFactories resets them.
std::mutex DecodeConnector::threadsMutex;
std::thread::id DecodeConnector::taskThread;
std::vector<std::thread::id> DecodeConnector::flowThreads;

int DecodeConnector::openChannel(int channel, int stream, int open, VXConnect* owner)
{
    {
        // The inner scope drops threadsMutex before FakeConnector runs, so nothing the base class
        // does happens under it.
        std::lock_guard<std::mutex> lock(threadsMutex);
        taskThread = std::this_thread::get_id();
    }
    return FakeConnector::openChannel(channel, stream, open, owner);
}

intptr_t DecodeConnector::playBackStart(const uint8_t* channels, int count, int32_t begin, int32_t end, int mask,
                                        PlaybackFrameCallback callback, void* user)
{
    {
        std::lock_guard<std::mutex> lock(threadsMutex);
        // Replaces the id openChannel stored: taskThread names whichever of the two ran last.
        taskThread = std::this_thread::get_id();
    }
    return FakeConnector::playBackStart(channels, count, begin, end, mask, callback, user);
}

// Unlike playBackStart, this bypasses the base class, ignores its callback and leaves taskThread
// alone; the script decides the handle.
intptr_t DecodeConnector::playBackStart2(const uint8_t*, int, int32_t, int32_t, int, PlaybackFrameCallback, void*)
{
    log.Add("playBackStart2");
    return script.playbackHandle;
}

int DecodeConnector::playBackPause(intptr_t play)
{
    {
        std::lock_guard<std::mutex> lock(threadsMutex);
        // Pauses and continues share this list in call order, one entry per call, repeats
        // included.
        flowThreads.push_back(std::this_thread::get_id());
    }
    log.Add("playBackPause " + std::to_string(play));
    return 0;
}

int DecodeConnector::playBackContinue(intptr_t play)
{
    {
        std::lock_guard<std::mutex> lock(threadsMutex);
        flowThreads.push_back(std::this_thread::get_id());
    }
    log.Add("playBackContinue " + std::to_string(play));
    return 0;
}

VXP2PManager* DecodeConnector::Create(ConnectorKind kind, P2PEventTable* events)
{
    return new DecodeConnector(kind, events);
}

ConnectCallbacks* DecodeOwner::MakeCallbacks()
{
    // Value-initialised, so a slot not set below is null. mUser comes back to the static callbacks
    // as user, which they cast to DecodeOwner.
    auto* cb = new ConnectCallbacks{};
    cb->mUser = this;
    cb->OnVideoFrame = OnVideoFrame;
    cb->OnStatus = OnStatus;
    cb->OnAudioFrame = OnAudioFrame;
    cb->OnPlaybackTime = OnPlaybackTime;
    cb->OnEvent = OnEvent;
    cb->OnRecordEvent = OnRecordEvent;
    cb->OnCaptureDone = OnCaptureDone;
    cb->OnFrameTime = OnFrameTime;
    return cb;
}

bool DecodeOwner::WaitStatus(int status)
{
    // Searches the whole history, so a status received before the call satisfies it at once.
    // Callers that need a fresh one clear statuses first.
    return WaitUntil([&] { return std::find(statuses.begin(), statuses.end(), status) != statuses.end(); });
}

void DecodeOwner::OnVideoFrame(VXConnect* conn, const uint8_t* picture, int size, int type, void* user)
{
    auto* self = static_cast<DecodeOwner*>(user);
    // Called before the mutex is taken, so the hook can itself lock the owner to look at its
    // records.
    if (self->atPicture) self->atPicture(conn);
    DecodedPicture p;
    p.size = size;
    p.type = type;
    p.firstFrame = conn->IsFirstFrameShown() == 0;
    p.at = std::chrono::steady_clock::now();
    self->Note([&] {
        self->decodeThread = std::this_thread::get_id();
        if (self->keepLastPicture && picture && size > 0) {
            self->lastPicture.assign(picture, picture + size);
        }
        self->pictures.push_back(p);
    });
    // Blocks only after the picture is recorded, so WaitPictures(1) can succeed while the decode
    // thread is held here. Nothing sets mReleased back to false, so later pictures pass straight
    // through.
    if (self->holdFirstPicture) {
        std::unique_lock<std::mutex> lock(self->mutex);
        self->changed.wait(lock, [self] { return self->mReleased; });
    }
    if (self->renderPromptly) {
        conn->SetFrameRendered(1);  // as the render thread does once it has copied the picture
    }
}

void DecodeOwner::OnStatus(VXConnect*, void* user, int status, int)
{
    auto* self = static_cast<DecodeOwner*>(user);
    self->Note([&] { self->statuses.push_back(status); });
}

void DecodeOwner::OnAudioFrame(VXConnect*, const uint8_t* samples, int bytes, void* user)
{
    auto* self = static_cast<DecodeOwner*>(user);
    self->Note([&] { self->audio.emplace_back(samples, samples + bytes); });
}

void DecodeOwner::OnPlaybackTime(VXConnect*, uint64_t value64, int value, void* user)
{
    auto* self = static_cast<DecodeOwner*>(user);
    self->Note([&] { self->playbackTimes.push_back({value64, value}); });
}

void DecodeOwner::OnEvent(VXConnect*, uint64_t value64, int value, void* user)
{
    auto* self = static_cast<DecodeOwner*>(user);
    self->Note([&] { self->events.push_back({value64, value}); });
}

void DecodeOwner::OnRecordEvent(VXConnect*, uint8_t flag, int value, void* user)
{
    auto* self = static_cast<DecodeOwner*>(user);
    self->Note([&] { self->recordEvents.push_back({flag, value}); });
}

void DecodeOwner::OnCaptureDone(VXConnect*, uint8_t ok, const char* name, void* user)
{
    auto* self = static_cast<DecodeOwner*>(user);
    self->Note([&] { self->captures.emplace_back(ok, name ? name : ""); });
}

void DecodeOwner::OnFrameTime(VXConnect*, char* text, int size, void* user, uint64_t timestamp)
{
    auto* self = static_cast<DecodeOwner*>(user);
    self->Note([&] {
        // strnlen stops at size when the text has no terminator. A null text still adds an entry,
        // keeping frameTimes and frameStamps in step.
        self->frameTimes.push_back(text ? std::string(text, strnlen(text, size_t(size))) : "(null)");
        self->frameStamps.push_back(timestamp);
    });
}

void DecodeOwner::ReleaseHeldPicture()
{
    Note([&] { mReleased = true; });
}

DecodeConnection::DecodeConnection(DecodeOwner& owner) : mOwner(owner), mConn(new VXConnect(owner.MakeCallbacks())) {}

DecodeConnection::~DecodeConnection() { mConn.reset(); }

bool DecodeConnection::Connect()
{
    mConn->Connect("ABCDEFGHIJ", "admin:pw");
    return mOwner.WaitStatus(NET_STATUS_CONNECTED);
}

bool DecodeConnection::OpenLive(int channel)
{
    {
        // Cleared before the request: an older channel-opened status would end the wait early, and
        // clearing afterwards could erase the new one.
        std::lock_guard<std::mutex> lock(mOwner.mutex);
        mOwner.statuses.clear();
    }
    mConn->OpenChannel(channel, 1);
    return mOwner.WaitStatus(NET_STATUS_CHANNELOPENED) && mConn->GetMode() == CONNECT_MODE_LIVE;
}

bool DecodeConnection::StartPlayback(int channel)
{
    mConn->StartPlayback(1000, 2000, channel);
    return Eventually([&] { return mConn->GetMode() == CONNECT_MODE_PLAYBACK && mConn->IsDecodeRunning(); });
}

bool DecodeConnection::StartDownload(int channel)
{
    {
        // Connect already left NET_STATUS_CONNECTED in the history; without this the wait would
        // pass before the download reported anything.
        std::lock_guard<std::mutex> lock(mOwner.mutex);
        mOwner.statuses.clear();
    }
    mConn->StartDownloadPlayback(channel, 1000, 2000);
    return mOwner.WaitStatus(NET_STATUS_CONNECTED) && Eventually([&] { return mConn->IsDecodeRunning(); });
}

bool DecodeConnection::Write(const std::vector<uint8_t>& payload, int type, uint64_t timestamp, const char* codec,
                             int extra)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const int result = mConn->AddBuffer(payload.data(), int(payload.size()), type, timestamp, extra, codec);
        // Only MB_READER_BUSY is retried, about every millisecond for up to 60 s. Another result
        // ends the loop at once, and only 0 is success.
        if (result != MB_READER_BUSY || std::chrono::steady_clock::now() > deadline) {
            return result == 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool DecodeConnection::WriteClip(const std::vector<EncodedFrame>& clip, const char* codec, uint64_t start, int step,
                                 int firstExtra)
{
    for (size_t i = 0; i < clip.size(); ++i) {
        // Zero means no numbering: every frame then gets 0. With firstExtra 5, start 1000 and step
        // 40, the third frame gets extra 7 and timestamp 1080.
        const int extra = firstExtra ? firstExtra + int(i) : 0;
        if (!Write(clip[i].bytes, clip[i].key ? MEDIA_FRAME_KEY : MEDIA_FRAME_VIDEO, start + i * uint64_t(step), codec,
                   extra)) {
            return false;
        }
    }
    return true;
}

bool DecodeConnection::WriteClipBehindHeldPicture(const std::vector<EncodedFrame>& clip, const char* codec,
                                                  uint64_t start, int step, int firstExtra)
{
    if (clip.empty()) {
        return false;
    }
    const std::vector<EncodedFrame> first(clip.begin(), clip.begin() + 1);
    const std::vector<EncodedFrame> rest(clip.begin() + 1, clip.end());
    // The rest continues the numbering as one WriteClip would: from start 1000, step 40 and
    // firstExtra 5 it begins at 1040 and 6. WaitPictures counts all recorded pictures, so the
    // owner must have none beforehand.
    const bool ok = WriteClip(first, codec, start, step, firstExtra) && mOwner.WaitPictures(1) &&
                    WriteClip(rest, codec, start + uint64_t(step), step, firstExtra ? firstExtra + 1 : 0);
    // Runs on failure too, otherwise a decode thread held in its callback would stay there.
    mOwner.ReleaseHeldPicture();
    return ok;
}

size_t NewestKeyFrame(const std::vector<EncodedFrame>& clip)
{
    size_t newest = 0;
    for (size_t i = 0; i < clip.size(); ++i) {
        if (clip[i].key) newest = i;
    }
    return newest;
}

std::vector<EncodedFrame> ThreeGroupClip()
{
    ClipSpec spec;
    spec.frames = 36;
    spec.gop = 12;
    std::vector<EncodedFrame> clip = EncodeClip(spec);
    // With key frames at 0, 12 and 24 the newest is 24, which must lie above kLiveBacklogFloor;
    // otherwise the caller gets an empty clip.
    if (clip.size() != 36u || NewestKeyFrame(clip) <= size_t(kLiveBacklogFloor)) {
        return {};
    }
    return clip;
}

void InstallDecodeTestFactories(ConnectionMediaFactory media)
{
    VXConnect::InitP2PEvents("");
    SetConnectorFactory(&DecodeConnector::Create);
    if (media) {
        SetConnectionMediaFactory(media);
    } else {
        InstallVXMediaConnectionMedia();
    }
    // The log and script are static too, so calls and settings from an earlier test would
    // otherwise carry over.
    FakeConnector::log.Clear();
    FakeConnector::script = ConnectorScript{};
    std::lock_guard<std::mutex> lock(DecodeConnector::threadsMutex);
    DecodeConnector::flowThreads.clear();
    DecodeConnector::taskThread = std::thread::id();
}

void RemoveDecodeTestFactories()
{
    // Only the factories are reset; the log, script and thread ids stay readable until the next
    // install.
    SetConnectorFactory(nullptr);
    SetConnectionMediaFactory(nullptr);
}
