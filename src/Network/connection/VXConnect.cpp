#include "Network/connection/VXConnect.h"

#include "Network/connection/ConnectStatus.h"
#include "Network/connection/ConnectionMedia.h"
#include "Network/connectors/LinkInterrupt.h"
#include "Network/connection/MediaBuffer.h"
#include "Network/connectors/VXP2PManager.h"
#include "Utils/ThreadStart.h"

#include <cstdio>
#include <cstring>

// Every live connection. Connections are created and destroyed on the plug-in's main
// thread; the lock keeps a task thread's exit log from reading a list being changed.
LinkedList<VXConnect*> g_connect_list;
std::mutex g_connect_list_mutex;

namespace {
// Asked for as the system does; Linux refuses it and the default stack is used.
constexpr size_t kThreadStackRequest = 32;
}

VXConnect::VXConnect(ConnectCallbacks* callbacks) : mCallback(callbacks)
{
    mPcmBuffer = new uint8_t[kPcmBufferSize]();
    mBuffer = MB_Create(kConnectionBufferSize);
    if (mBuffer) {
        mReader = MB_OpenReader(mBuffer);
    } else {
        std::printf("VXConnect: ring buffer of %u bytes not created\n", kConnectionBufferSize);
    }
    // Connectors call through the table; it must be filled even when the library
    // start-up did not run (InitP2PEvents does its work once).
    InitP2PEvents("");
    InstallP2PEvents();
    // The view-state word is 0 once the connection exists. It is set before the
    // threads start: cleared by the decode thread's first steps, it wiped a device's
    // view marker that came in before that thread had run.
    mViewStateWord.store(0);

    mTaskStarted = StartThread("HandleTaskThread", &mTaskThread, TaskThreadMain, this, kThreadStackRequest) == 0;
    mDecodeStarted = StartThread("DecodeThread", &mDecodeThread, DecodeThreadMain, this, kThreadStackRequest) == 0;
    if (!mTaskStarted || !mDecodeStarted) {
        std::printf("VXConnect: thread start failed (task %d, decode %d)\n", mTaskStarted, mDecodeStarted);
    }

    if (ConnectionMediaFactory factory = GetConnectionMediaFactory()) {
        mDecoder = factory(this);
    }
    std::lock_guard<std::mutex> lock(g_connect_list_mutex);
    g_connect_list.insert(-1, this);
}

VXConnect::~VXConnect()
{
    StopReConnect(true);  // it waits on the task thread, which ends below
    mRunning.store(0);
    ResumeDecode();
    WakeDecodeWaits();
    if (mDecodeStarted) {
        pthread_join(mDecodeThread, nullptr);
    }
    {
        std::lock_guard<std::mutex> lock(g_connect_list_mutex);
        int index = g_connect_list.indexOf(this);
        if (index >= 0) {
            g_connect_list.removeAt(index);
        }
    }
    if (mTaskStarted) {
        pthread_join(mTaskThread, nullptr);
    }
    // The link goes before anything a library callback could still reach.
    CloseConnector();
    {
        std::lock_guard<std::mutex> lock(mCommandMutex);
        for (auto* node = mCommand.head; node; node = node->next) {
            WipeConnectCommand(&node->value);
        }
        mCommand.release();
        WipeConnectCommand(&mScratch);
    }
    MB_Destroy(mBuffer);
    mBuffer = nullptr;
    delete mDecoder;
    mDecoder = nullptr;
    delete mCallback;
    mCallback = nullptr;
    delete[] mPcmBuffer;
    explicit_bzero(mPassword, sizeof(mPassword));
    explicit_bzero(mVerify, sizeof(mVerify));
}

void VXConnect::BeginStop(bool dropQueued)
{
    if (dropQueued) {
        std::lock_guard<std::mutex> lock(mCommandMutex);
        for (auto* node = mCommand.head; node; node = node->next) {
            WipeConnectCommand(&node->value);
        }
        mCommand.release();
    }
    StopReConnect(false);
    mRunning.store(0);
    ResumeDecode();  // wakes a decode thread held at its gate
    WakeDecodeWaits();
}

bool VXConnect::IsIdleAfterFailedConnect()
{
    const int last = mLastStatus.load();
    if (last != NET_STATUS_CONNECTFAIL && last != NET_STATUS_AUTHOFAIL && last != NET_STATUS_TIMEOUT) {
        return false;
    }
    if (mConnected.load() || mConnectRunning.load() || mHandle.load()) {
        return false;
    }
    // Under the queue's lock a connect is either queued or taken by the task thread.
    std::lock_guard<std::mutex> lock(mCommandMutex);
    if (mRunningCommand.load() == CMD_CONNECT) {
        return false;
    }
    for (auto* node = mCommand.head; node; node = node->next) {
        if (node->value.cmdno == CMD_CONNECT) {
            return false;
        }
    }
    return true;
}

void VXConnect::CloseConnector()
{
    std::lock_guard<std::mutex> lock(mP2pMutex);
    mFileTransferHandle.store(0);
    mTalkActive.store(0);  // a call does not outlive its link
    if (mP2p) {
        mP2p->closeP2P();
        VXP2PManager* closed = nullptr;
        {
            std::lock_guard<std::mutex> interrupt(mInterruptMutex);
            closed = mP2p;
            mP2p = nullptr;
        }
        delete closed;
    }
}

void VXConnect::ReplaceConnector(VXP2PManager* connector, ConnectorKind kind)
{
    VXP2PManager* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(mP2pMutex);
        std::lock_guard<std::mutex> interrupt(mInterruptMutex);
        old = mP2p;
        mP2p = connector;
        mP2pKind = kind;
    }
    delete old;
}

void VXConnect::InterruptLink()
{
    // Not mP2pMutex: the close this is to cut short may be holding it.
    std::lock_guard<std::mutex> lock(mInterruptMutex);
    if (auto* interrupt = dynamic_cast<LinkInterrupt*>(mP2p)) {
        interrupt->interruptLink();
    }
}

VXConnect* VXConnect::FindConnectByHandle(int value)
{
    std::lock_guard<std::mutex> lock(g_connect_list_mutex);
    for (auto* node = g_connect_list.head; node; node = node->next) {
        if (node->value && node->value->mHandle.load() == value) {
            return node->value;
        }
    }
    return nullptr;
}

int VXConnect::GetFrameRate() { return MB_GetFrameRate(mBuffer); }
int VXConnect::GetBitrate() { return MB_GetByteRate(mBuffer); }
int VXConnect::GetVideoWidth()
{
    if (mPlaybackSizeOverride.load()) {
        return mPlaybackWidth.load();
    }
    return mDecoder ? mDecoder->GetVideoWidth() : 0;
}

int VXConnect::GetVideoHeight()
{
    if (mPlaybackSizeOverride.load()) {
        return mPlaybackHeight.load();
    }
    return mDecoder ? mDecoder->GetVideoHeight() : 0;
}

void VXConnect::SetPlaybackSizeOverride(uint8_t flag, int width, int height)
{
    if (flag) {
        mPlaybackWidth.store(width);
        mPlaybackHeight.store(height);
    }
    mPlaybackSizeOverride.store(flag ? 1 : 0);
}

std::string VXConnect::GetDeviceID()
{
    std::lock_guard<std::mutex> lock(mParamsMutex);
    return std::string(mDeviceID, strnlen(mDeviceID, sizeof(mDeviceID)));
}

std::string VXConnect::GetIP()
{
    std::lock_guard<std::mutex> lock(mParamsMutex);
    return std::string(mIP, strnlen(mIP, sizeof(mIP)));
}

bool VXConnect::IsRecording()
{
    bool recording = mRecording.load() != 0;
    std::printf(recording ? "return laji data 4" : "return laji data 5");
    return recording;
}

void VXConnect::ResetBuffer() { MB_Reset(mBuffer); }

int VXConnect::IsOldP2P() { return mOldP2P.load() ? 1 : 0; }

int VXConnect::Call(int channel)
{
    std::printf("LYNKL Call channelNo:%d", channel);
    std::lock_guard<std::mutex> lock(mP2pMutex);
    const int result = mConnected.load() && mP2p ? mP2p->vop2pCall(channel) : -1;
    if (result == 0) {
        mTalkActive.store(1);
    }
    return result;
}

int VXConnect::HangUp()
{
    std::printf("LYNKL HangUp");
    std::lock_guard<std::mutex> lock(mP2pMutex);
    mTalkActive.store(0);
    return mConnected.load() && mP2p ? mP2p->vop2pHangup() : -1;
}

int VXConnect::SendAudioPacket(const uint8_t* data, int length, uint64_t timestamp, const char* encoding,
                               int sampleRate, int bitsPerSample, int count, float value)
{
    std::printf("LYNKL SendAudioPacket");
    std::lock_guard<std::mutex> lock(mP2pMutex);
    // Without a connector there is nobody to talk to.
    return mP2p ? mP2p->vop2pTalkSend(data, length, timestamp, encoding, sampleRate, bitsPerSample, count, value)
                : -1;
}
