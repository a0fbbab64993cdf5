// Connecting, disconnecting and releasing: the handlers of commands 1, 9 and 23.
#include "Network/VXConnect.h"

#include "Network/ConnectStatus.h"
#include "Network/ConnectionMedia.h"
#include "Network/MediaBuffer.h"
#include "Network/VXP2PManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Splits at ':' skipping empty pieces; copies the first two into the given fields.
// False when a piece does not fit its field.
bool SplitTwo(const char* text, char* first, size_t firstSize, char* second, size_t secondSize)
{
    char* fields[2] = {first, second};
    size_t sizes[2] = {firstSize, secondSize};
    int piece = 0;
    const char* p = text;
    // For "a::b:c" this stores "a" and "b" and never looks at "c". A field whose piece is missing
    // is not written at all, so the caller must clear both fields beforehand.
    while (*p && piece < 2) {
        if (*p == ':') {
            ++p;
            continue;
        }
        size_t length = std::strcspn(p, ":");
        // An equal length is refused too, since the terminator needs a byte: a field of 16 holds
        // 15 characters. The first field may already be filled when the second one fails.
        if (length >= sizes[piece]) {
            return false;
        }
        std::memcpy(fields[piece], p, length);
        fields[piece][length] = '\0';
        ++piece;
        p += length;
    }
    return true;
}

// All or nothing: text that does not fit leaves the field as it was, and is never cut short. The
// extra byte in the copy is the terminator.
bool CopyWhole(char* field, size_t size, const char* text)
{
    size_t length = std::strlen(text);
    if (length >= size) {
        return false;
    }
    std::memcpy(field, text, length + 1);
    return true;
}

bool IsKnownPort(int port) { return port == 0 || port == 10000 || port == 80; }

}  // namespace

// A colon decides how each string is read. The connect string is either address and port or a
// device ID, and the verify string is either user name and password or a token. Whichever form was
// not given stays empty, and DoConnect chooses its path by that.
bool VXConnect::ParseConnectString(const char* connectString, const char* verifyString)
{
    std::lock_guard<std::mutex> lock(mParamsMutex);
    // Everything from the previous connection is wiped first, because the parsing below writes
    // only the fields of the form it finds. explicit_bzero is a clear that the compiler may not
    // drop.
    explicit_bzero(mDeviceID, sizeof(mDeviceID));
    explicit_bzero(mIP, sizeof(mIP));
    mPort = 0;
    explicit_bzero(mUserName, sizeof(mUserName));
    explicit_bzero(mPassword, sizeof(mPassword));
    explicit_bzero(mVerify, sizeof(mVerify));

    bool ok = true;
    if (std::strchr(connectString, ':')) {
        char port[80] = {};
        // "host:10000" gives mIP "host" and mPort 10000. With "host:" the port text stays empty
        // and strtol turns it into 0, which IsKnownPort accepts.
        ok = SplitTwo(connectString, mIP, sizeof(mIP), port, sizeof(port));
        mPort = int16_t(std::strtol(port, nullptr, 10));
    } else {
        ok = CopyWhole(mDeviceID, sizeof(mDeviceID), connectString);
    }
    if (std::strchr(verifyString, ':')) {
        // ok stands after the call on purpose: the verify string is parsed even when the connect
        // string did not fit, and the earlier failure is still kept.
        ok = SplitTwo(verifyString, mUserName, sizeof(mUserName), mPassword, sizeof(mPassword)) && ok;
    } else {
        ok = CopyWhole(mVerify, sizeof(mVerify), verifyString) && ok;
    }
    return ok;
}

// Returns 0 once connected and, where needed, logged in. Any other result is reported to the owner
// as one of three failures, and whatever was set up is taken down again before returning.
int VXConnect::DoConnect(ConnectCommand& command)
{
    std::printf("VXConnect::DoConnect begin.\n");
    mOldP2P.store(0);
    mAacOnceOpened.store(0);
    mConnectRunning.store(1);
    mLinkLost.store(0);
    const bool parsed = ParseConnectString(command.connectString, command.verifyString);
    MB_Reset(mBuffer);
    // A connector left from before (a released one keeps its link) is closed before it
    // goes, so its library cannot call into a deleted connector; only then is the event
    // table it reads rewritten.
    CloseConnector();
    InstallP2PEvents();
    SetFrameRendered(1);

    ConnectorFactory factory = GetConnectorFactory();
    // Stays at -1 on every path that makes no attempt, so those end as NET_STATUS_CONNECTFAIL.
    int result = -1;
    if (!parsed) {
        std::printf("VXConnect::DoConnect connection parameters do not fit\n");
    } else if (!factory) {
        std::printf("VXConnect::DoConnect no connector available\n");
    } else {
        ConnectorKind kind = CONNECTOR_LYNK;
        // An ID of 16 characters or more goes to CONNECTOR_HLNET, and so does an address with port
        // 80. "host:80" leaves the ID empty and is chosen by its port, while "host:10000" stays
        // with CONNECTOR_LYNK.
        const bool longId = std::strlen(mDeviceID) >= 16;
        if (longId || (mPort != 0 && mIP[0] && mPort == 80)) {
            kind = CONNECTOR_HLNET;
        }
        ReplaceConnector(factory(kind, &mEvents), kind);
        if (!mP2p) {
            std::printf("VXConnect::DoConnect connector not created\n");
        } else if (longId) {
            mP2p->createP2PHandel(this);
            // From here on a failure must go through DoDisconnect, which does nothing while
            // mHandle is 0.
            mHandle.store(1);
            std::printf("mDeviceID is %s\n", mDeviceID);
            NotifyStatus(NET_STATUS_CONNECTING, 0);
            result = mP2p->connect3(mDeviceID, mIP, mPort);
            if (result == 0) {
                std::printf("connect success,start login\n");
                // The login result replaces the connect result, so a 2 from here is reported below
                // as NET_STATUS_AUTHOFAIL.
                result = mP2p->loginP2P(mUserName, mPassword);
                if (result != 0) std::printf("%s %d login fail\n", __FILE__, __LINE__);
            } else {
                std::printf("%s%d :err = %d\n", __FILE__, __LINE__, result);
            }
        } else {
            mP2p->createP2PHandel(this);
            mHandle.store(1);
            NotifyStatus(NET_STATUS_CONNECTING, 0);
            const bool token = mVerify[0] != '\0';
            std::printf("VXConnect::DoConnect verify token %s\n", token ? "given" : "not given");
            // Swaps the connector for a CONNECTOR_HLNET one and connects again with the same
            // parameters. The old connector is closed before it is replaced, since both would use
            // mEvents. Login is left to the caller, and a connector that could not be created
            // gives -1.
            auto fallBack = [&](bool withToken) {
                CloseConnector();
                ReplaceConnector(factory(CONNECTOR_HLNET, &mEvents), CONNECTOR_HLNET);
                if (!mP2p) {
                    return -1;
                }
                mP2p->createP2PHandel(nullptr);
                mOldP2P.store(1);
                int r = withToken ? mP2p->connect2(mDeviceID, mIP, mPort, mVerify) : mP2p->connect3(mDeviceID, mIP, mPort);
                std::printf(withToken ? "VXConnect  Old P2P mP2p->connect2 ret=%d mDeviceID:%s mIP:%s mPort:%d mChannelNo:%d \n"
                                      : "VXConnect  Old P2P mP2p->connect3 ret=%d mDeviceID:%s mIP:%s mPort:%d mChannelNo:%d \n",
                            r, mDeviceID, mIP, mPort, mChannelNo.load());
                return r;
            };
            if (!token) {
                // A port outside the known ones is not tried here at all, but its -1 is one of the
                // results that lead to the fallback.
                result = IsKnownPort(mPort) ? mP2p->connect3(mDeviceID, mIP, mPort) : -1;
                std::printf("VXConnect LYNKL mP2p->connect3 end ret=%d mDeviceID:%s mIP:%s mPort:%d mChannelNo:%d \n",
                            result, mDeviceID, mIP, mPort, mChannelNo.load());
                // A time-out (1) or a refused password (2) is reported as such; only a
                // link the SDK cannot make at all goes to the older library.
                if (result == -12 || result == -13 || result == -1) {
                    result = fallBack(false);
                }
                // Serves the first connector and the fallback alike. mP2p cannot be null here,
                // because a fallback without a connector returned -1.
                if (result == 0) {
                    result = mP2p->loginP2P(mUserName, mPassword);
                    std::printf("VXConnect loginP2P ret=%d mDeviceID:%s mIP %s mPort:%d mChannelNo:%d \n", result,
                                mDeviceID, mIP, mPort, mChannelNo.load());
                }
            } else if (IsKnownPort(mPort)) {
                // With a token there is no separate login, and only -12 leads to the fallback. An
                // unknown port skips this branch and keeps the -1.
                result = mP2p->connect2(mDeviceID, mIP, mPort, mVerify);
                std::printf("VXConnect  Lynk mP2p->connect2 ret=%d mDeviceID:%s mIP:%s mPort:%d mChannelNo:%d \n",
                            result, mDeviceID, mIP, mPort, mChannelNo.load());
                if (result == -12) {
                    result = fallBack(true);
                }
            }
        }
    }

    // The last status is stored before it is reported: a link-loss event that the
    // library sends right after a refused login must already see it.
    if (result == 0) {
        // OnRecvFrame drops frames while mVideoOpen is 0, so it is set before the owner hears of
        // the connection and may ask for video.
        mConnected.store(1);
        mVideoOpen.store(1);
        mLastStatus.store(NET_STATUS_CONNECTED);
        NotifyStatus(NET_STATUS_CONNECTED, 0);
        return 0;
    }
    if (result == 1) {
        mLastStatus.store(NET_STATUS_TIMEOUT);
        NotifyStatus(NET_STATUS_TIMEOUT, 0);
        std::printf("VXConnect::DoConnect NET_STATUS_TIMEOUT \n");
    } else if (result == 2) {
        mLastStatus.store(NET_STATUS_AUTHOFAIL);
        NotifyStatus(NET_STATUS_AUTHOFAIL, 0);
        std::printf("VXConnect::DoConnect NET_STATUS_AUTHOFAIL password error \n");
    } else {
        mLastStatus.store(NET_STATUS_CONNECTFAIL);
        NotifyStatus(NET_STATUS_CONNECTFAIL, 0);
        std::printf("VXConnect::DoConnect NET_STATUS_CONNECTFAIL \n");
    }
    // The null command marks a clean-up after a failed connect: the owner has just been told of
    // the failure and gets no NET_STATUS_DISCONNECTED on top.
    if (mHandle.load()) {
        DoDisconnect(nullptr);
    } else {
        CloseConnector();  // a connector that never got its handle still goes
        mConnectRunning.store(0);
    }
    return result;
}

// Takes the connection down in order: streams, connector, decoding, then the state words. A second
// call finds mHandle at 0 and returns without a status. A null command comes from DoConnect's
// failure path.
void VXConnect::DoDisconnect(ConnectCommand* command)
{
    if (!mHandle.load()) {
        return;
    }
    SetFrameRendered(1);
    mConnectRunning.store(0);
    RemoveQueuedBeforeConnect();
    std::printf("handle = %d\n", mHandle.load());
    // Playback has to be stopped while the connector still exists, so this comes before
    // CloseConnector.
    if (mPlaybackHandle.load() && mP2p) {
        mP2p->playBackStop(mPlaybackHandle.load());
    }
    if (mDecoder && mDecoder->IsVideoDecoderActive() && command) {
        DoOpenChannel(command, 0);
    }
    std::printf("VXConnect::DoDisconnect   this mHandle:%d  \n", mHandle.load());
    CloseConnector();
    std::printf("VXConnect::DoDisconnect  \n");
    // The gate is shut before the decoder and the buffer are reset. The decode thread checks the
    // gate again under its pass lock, so it starts no further pass once it sees it shut.
    PauseDecode();
    if (mDecoder) {
        mDecoder->ResetVideoInfo();
    }
    MB_Reset(mBuffer);
    mVideoOpen.store(0);
    mConnected.store(0);
    mMode.store(CONNECT_MODE_IDLE);
    if (command) {
        NotifyStatus(NET_STATUS_DISCONNECTED, 0);
    }
    // Cleared only after the notice, so an owner called back above still finds the handle set.
    mHandle.store(0);
    mPlaybackHandle.store(0);
    // The state is read without the lock to skip the usual empty case; data and state are then
    // cleared together under it.
    if (mLensDataState.load() != 0) {
        std::lock_guard<std::mutex> lock(mLensMutex);
        mLensData.clear();
        mLensDataState.store(0);
    }
    std::printf("VXConnect::DoDisconnect  end  this mHandle:%d  \n", mHandle.load());
}

// Stops the streams but does not do DoDisconnect's full clean-up, and reports NET_STATUS_RELEASED
// instead. Without a handle there is nothing to release and no status is sent.
void VXConnect::DoReleaseP2P(ConnectCommand&)
{
    if (!mHandle.load()) {
        return;
    }
    // A LynkClient link is closed whole, which ends its streams at the device; a
    // libhlnet link stays open and its streams are stopped one by one.
    DoStopStreams(mP2p && mP2pKind == CONNECTOR_LYNK);
    NotifyStatus(NET_STATUS_RELEASED, 0);
}
