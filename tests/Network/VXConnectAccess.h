#pragma once
// What the tests of this folder reach inside a connection: words that only the
// connection's own threads set in a running system, and the owner table it reports
// through (to call an adaptor the way the connection does).
#include "Network/connection/VXConnect.h"

struct VXConnectAccess {
    static void SetKeyFrameReceived(VXConnect& c) { c.mRecvIFrame.store(1); }
    static ConnectCallbacks* Callbacks(VXConnect& c) { return c.mCallback; }
    // What a channel open or close does to the opening count, without the rest of it.
    static void BumpOpening(VXConnect& c) { c.mOpening.fetch_add(1); }
    static int DoReserved10(VXConnect& c)
    {
        ConnectCommand command;
        return c.DoReserved10(command);
    }
    static int DoReserved11(VXConnect& c)
    {
        ConnectCommand command;
        return c.DoReserved11(command);
    }
};
