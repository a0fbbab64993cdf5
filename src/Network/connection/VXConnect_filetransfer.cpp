// The file-transfer channel that the old connection table asks a connection for.
#include "Network/connection/VXConnect.h"

#include "Network/connectors/VXP2PManager.h"

// Returns 0 only when vconSend returns 0; bad arguments, no link and a failed create all give -1.
int VXConnect::SendFileTransferRequest(const uint8_t* data, int length)
{
    if (!data || length < 0) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(mP2pMutex);
    if (!mConnected.load() || !mP2p) {
        return -1;
    }
    // 0 means no channel yet: the first request creates it and later ones reuse it.
    intptr_t channel = mFileTransferHandle.load();
    if (channel == 0) {
        channel = mP2p->vconCreate("vx_trans_file");
        if (channel == 0 || channel == -1) {
            return -1;
        }
        mFileTransferHandle.store(channel);
    }
    return mP2p->vconSend(channel, reinterpret_cast<const char*>(data), length) == 0 ? 0 : -1;
}

void VXConnect::CloseFileTransferChannel()
{
    std::lock_guard<std::mutex> lock(mP2pMutex);
    // Taking and zeroing the handle in one step makes a second close find 0 and do nothing.
    const intptr_t channel = mFileTransferHandle.exchange(0);
    if (channel != 0 && mP2p) {
        mP2p->vconDestroy(channel);
    }
}
