#pragma once
// LinkInterrupt: what a connector offers beside VXP2PManager when its library can end a
// link from any thread. A tear-down that will not wait for devices that do not answer
// calls it from its own thread while the connection's task thread may be blocked in the
// connector (a stream close, a playback request): the library call there then returns,
// failing, instead of waiting out the library's reply time-out, and the connector's
// later calls fail at once. Found with dynamic_cast; a connector without it is left to
// finish its call.
//
// Threads: interruptLink may run on any thread, beside any operation of the connector
// on the task thread, and more than once; it must not block beyond the library's close.
// The caller keeps the connector alive for the call (VXConnect::InterruptLink).
class LinkInterrupt {
public:
    virtual void interruptLink() = 0;

protected:
    ~LinkInterrupt() = default;
};
