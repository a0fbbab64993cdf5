// VXP2PConnector2: construction, the SDK handle and the forwarded operations.
#include "Network/connectors/VXP2PConnector2.h"

#include "Network/connectors/ConnectorRegistry.h"
#include "Network/wire/LynkRecordCopy.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {
constexpr int kConnectPauseMs = 20;
constexpr int kClosePauseMs = 200;
// The login-result callback may replace the SDK's answer within this time.
constexpr int kLoginWaitMs = 1000;
constexpr int kNoHandleLogin = 100;

// Blocks the calling thread for at least the given time; nothing wakes it early. Work queued
// behind connect3, closeP2P or loginP2P on the same thread waits as well.
void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
}  // namespace

VXP2PConnector2::VXP2PConnector2(P2PEventTable* events) : mEvents(events)
{
    InstallSdkCallbacks();
    // Registered last, so that a registry search on another thread meets only a connector whose
    // members are set up.
    AddConnector(this);
}

VXP2PConnector2::~VXP2PConnector2()
{
    std::printf("~VXP2PConnector2()\n");
    // Unregistering comes before the close, so a forwarder looking up the SDK handle can no longer
    // find an object that is being destroyed.
    RemoveConnector(this);
    // After closeP2P the handle word is -1, so this branch is skipped and the SDK handle is not
    // closed twice.
    if (HasHandle()) {
        // Out of the registry already: lynk_close waits for a callback still running.
        lynk_close(Sdk());
    }
}

intptr_t VXP2PConnector2::createP2PHandel(VXConnect* user)
{
    // A null result from lynk_create is stored as 0, which HasHandle counts as no handle, so later
    // operations fail with their no-handle result.
    SetHandleWord(reinterpret_cast<intptr_t>(lynk_create(user)));
    std::printf("start lynk_create.......\n");
    return mLibraryHandle;
}

int VXP2PConnector2::connect2(const char* deviceId, const char* ip, int16_t port, const char* verify)
{
    if (!HasHandle()) {
        return -1;
    }
    std::printf("start lynk_connect2......len=%d\n", deviceId ? int(std::strlen(deviceId)) : 0);
    // Ports above 32767 arrive negative in the int16_t; the cast restores them, for example -25536
    // becomes 40000.
    return lynk_connect2(Sdk(), deviceId, ip, uint16_t(port), verify);
}

int VXP2PConnector2::connect3(const char* deviceId, const char* ip, int16_t port)
{
    if (!HasHandle()) {
        return -1;
    }
    std::printf("VXP2PConnector2::connect3 .....devid=%s, ipaddr=%s,port=%d..\n", deviceId ? deviceId : "",
                ip ? ip : "", port);
    Pause(kConnectPauseMs);
    // Port 8000, for instance, is refused here after the 20 ms pause, while 0 goes on to the SDK
    // unchanged.
    if (port != 0 && port != 10000) {
        std::printf("lynk_connecting Error ipaddr=%s\n", ip ? ip : "");
        return -1;
    }
    std::printf("VXP2PConnector2::lynk_connecting lynk_connect\n");
    return lynk_connect(Sdk(), deviceId, ip, uint16_t(port));
}

void VXP2PConnector2::closeP2P()
{
    std::printf("VXP2PConnector2  closeP2P.......\n");
    if (!HasHandle()) {
        return;
    }
    // The handle word is still unchanged during this pause, so events that arrive meanwhile can
    // still be matched to this connector.
    Pause(kClosePauseMs);
    // Sdk() reads the handle word, so the handle must be saved before SetHandleWord overwrites it
    // with -1.
    const lynk_handle_t old = Sdk();
    SetHandleWord(-1);
    lynk_close(old);
}

int VXP2PConnector2::loginP2P(const char* user, const char* password)
{
    if (!HasHandle()) {
        return kNoHandleLogin;
    }
    // Stores the immediate answer first; a StoreLoginResult call during the pause below then
    // replaces it.
    mLoginResult.store(lynk_login(Sdk(), user, password));
    std::printf("start lynkLogin.......loginResult=%d\n", mLoginResult.load());
    Pause(kLoginWaitMs);
    // Read again after the full wait. A callback that comes later still changes mLoginResult, but
    // not the value returned here.
    return mLoginResult.load();
}

int VXP2PConnector2::ptzCtrl(int channel, int action, int, intptr_t speed, intptr_t extra)
{
    if (!HasHandle()) {
        return -1;
    }
    // The start flag is not passed: the SDK takes the speed and the extra value.
    return lynk_ptz_ctrl(Sdk(), channel, action, int(speed), int(extra));
}

int VXP2PConnector2::getChannelCount() { return HasHandle() ? 0 : -1; }

intptr_t VXP2PConnector2::vconCreate(const char*) { return 0; }

int VXP2PConnector2::vconSend(intptr_t, const char* data, int length)
{
    if (!HasHandle()) {
        return -1;
    }
    // The text may carry credentials: only its length is logged.
    std::printf("VXP2PConnector2::vconSend-->%d bytes,buf_len=%d", length, length);
    const int result = lynk_remote_setup(Sdk(), data, length);
    std::printf("VXP2PConnector2::vconSend-->%d", result);
    return result;
}

intptr_t VXP2PConnector2::findFileTaskStart(const uint8_t* channels, int count, int32_t begin, int32_t end,
                                            int typeMask)
{
    if (!HasHandle()) {
        return -1;
    }
    std::printf("findFileTaskStart xxxx chn=%d", channels && count > 0 ? channels[0] : -1);
    // Both times are sign-extended, so -1 becomes the largest 64-bit value. Only the low eight
    // bits of typeMask survive: 0x1FF is sent as 0xFF.
    return reinterpret_cast<intptr_t>(lynk_rec_find_file_start(Sdk(), count, channels, uint64_t(int64_t(begin)),
                                                               uint64_t(int64_t(end)), uint8_t(typeMask)));
}

RecordSearchBlock* VXP2PConnector2::findFileNext(intptr_t task)
{
    if (task == 0) {
        return nullptr;
    }
    const lynk_rec_list_t* list = lynk_rec_find_file_next(reinterpret_cast<lynk_search_t>(task));
    // Only the log line needs this guard, since it reads the count; a null list is still passed to
    // CopyLynkRecords.
    if (list) {
        std::printf("VXP2PConnector2::findFileNext --> %u\n", list->count);
    }
    // Every batch is copied into the same mRecords, so the caller must finish with one batch
    // before asking for the next.
    return CopyLynkRecords(list, &mRecords);
}

intptr_t VXP2PConnector2::playBackStart(const uint8_t* channels, int count, int32_t begin, int32_t end,
                                        int typeMask, PlaybackFrameCallback, void*)
{
    std::printf("VXP2PConnector2::playBackStart begin\n");
    if (!HasHandle()) {
        return -1;
    }
    std::printf("VXP2PConnector2::playBackStart begining\n");
    // Here end is zero-extended while begin is sign-extended: an end of -1 is sent as 4294967295.
    // Non-negative times come out the same either way.
    lynk_play_t play = lynk_rec_play_start(Sdk(), count, channels, uint64_t(int64_t(begin)), uint64_t(uint32_t(end)),
                                           uint8_t(typeMask));
    std::printf("VXP2PConnector2::playBackStart ---->end:%d,end:%d ret:%p\n", begin, end, play);
    return reinterpret_cast<intptr_t>(play);
}

intptr_t VXP2PConnector2::PlayBackStartDownload(const uint8_t* channels, int count, int32_t begin, int32_t end,
                                                int typeMask)
{
    // Returns 0 where playBackStart returns -1, so the result without a handle equals a null play
    // handle, which playBackStop answers with -2.
    if (!HasHandle()) {
        return 0;
    }
    return reinterpret_cast<intptr_t>(lynk_rec_play_start2(Sdk(), count, channels, uint64_t(int64_t(begin)),
                                                           uint64_t(uint32_t(end)), uint8_t(typeMask)));
}

int VXP2PConnector2::playBackStop(intptr_t play)
{
    // The play handle alone identifies the playback to the SDK, so the connector's own handle is
    // not checked.
    return play ? lynk_rec_play_stop(reinterpret_cast<lynk_play_t>(play)) : -2;
}

int VXP2PConnector2::vop2pCall(int channel) { return HasHandle() ? lynk_vop2p_call(Sdk(), channel) : -1; }
int VXP2PConnector2::vop2pHangup() { return HasHandle() ? lynk_vop2p_hangup(Sdk()) : -1; }

int VXP2PConnector2::vop2pTalkSend(const uint8_t* data, int length, uint64_t timestamp, const char* encoding,
                                   int sampleRate, int bitsPerSample, int count, float value)
{
    if (!HasHandle()) {
        return -1;
    }
    return lynk_vop2p_send(Sdk(), reinterpret_cast<const char*>(data), length, timestamp, encoding, sampleRate,
                           bitsPerSample, count, value);
}

int VXP2PConnector2::OpenStream(int channel, int stream, int open)
{
    std::printf("Open lynk_open_stream.......\n");
    if (!HasHandle()) {
        return -1;
    }
    // Any non-zero open value opens the stream. The log line below names lynk_open_stream for a
    // close too.
    const int result = open ? lynk_open_stream(Sdk(), channel, stream) : lynk_close_stream(Sdk(), channel, stream);
    std::printf("LYNKL lynk_open_stream : %d, h:%p, channel:%d, streamid:%d \n", result, Sdk(), channel, stream);
    return result;
}

int VXP2PConnector2::SearchDeviceStart(SearchDeviceCallback callback, void* user)
{
    // Callback and user are stored before the search starts, so a result that arrives at once
    // finds them. The SDK is given this connector as its user value, and a second call overwrites
    // both fields.
    mSearch.callback = callback;
    mSearch.user = user;
    return lynk_search_device_start(this);
}
