#pragma once
// Status codes a connection reports through ConnectCallbacks::OnStatus. The engine turns
// 2, 3, 8, 10, 11, 12, 16 and 17 to 19 into page events and ignores the rest.
enum ConnectStatus : int {
    NET_STATUS_CONNECTING = 0,      // the connector's library handle exists
    NET_STATUS_CONNECTFAIL = 2,     // connect or login failed (also: parameters that do not fit)
    NET_STATUS_CONNECTED = 3,       // connected and logged in; also when a download playback starts
    NET_STATUS_LINKLOST = 8,        // the connector reported reason 5 or -11
    NET_STATUS_DISCONNECTED = 9,    // a requested disconnect ran
    NET_STATUS_AUTHOFAIL = 10,      // wrong user name or password
    NET_STATUS_TIMEOUT = 11,        // connect or login timed out
    NET_STATUS_LINKCLOSED = 12,     // the connector reported reason 4 or -10
    NET_STATUS_CHANNELOPENED = 13,
    NET_STATUS_CHANNELCLOSED = 14,
    NET_STATUS_RELEASED = 16,       // the connector was released
    // A stream the owner asked for will not come: the device refused it or did not
    // answer, or the connection had no link. The extra value is the connector's result
    // (-1 without a link). The engine tells the page ("OnRequestFailed").
    NET_STATUS_OPENFAILED = 17,     // a live channel did not open
    NET_STATUS_PLAYBACKFAILED = 18, // a playback did not start
    NET_STATUS_DOWNLOADFAILED = 19, // a download did not start
};
