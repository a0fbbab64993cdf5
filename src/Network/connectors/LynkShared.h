#pragma once
// The process-wide records behind VXP2PConnectorLYNKSDK: shared devices (one SDK
// connection each) and per-connector contexts, their lists and locks, and the fan-out
// of SDK events. Private to the LynkClient connector's files.
//
// Locks (in this order, never the reverse):
//  1. LynkDevice::mutex: serialises the session work on one device (its connect, logins
//     on its SDK connection, credential probes, stream references). It is held across
//     blocking SDK calls, which therefore only ever hold up other connections to the
//     same device.
//  2. g_lynk_list_lock: guards both lists and every context's binding (device,
//     authorised, playback handles, busy count). It is never held across an SDK call or
//     an event delivery, and no device's last reference is dropped under it (that
//     would close the SDK connection under it).
//  3. LynkContext::mutex: guards the context's channel.
//  4. the connector registry's own mutex (taken inside FindConnectorByHandle).
// There is no g_lynk_insert_mutex and no g_lynk_remove_mutex beside these: every change
// of either list (inserting a device or a context, removing a device, removing a
// context) is made under g_lynk_list_lock, which so stands for both. A second lock
// around the same changes would guard nothing more, and would have to be ordered
// against lock 2.
//
// Fan-out: an event is delivered to a context only when the context is bound to the
// event's device and authorised (its own credentials proved). Targets are collected
// under g_lynk_list_lock with their busy count raised, delivered with the lock released,
// then the count is lowered. Releasing a context unlists it and waits for its busy
// count to reach 0, so once closeP2P returns no event is running for, or can reach, its
// connection.
#include "lynk_client.h"

#include "Utils/LinkedList.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class VXConnect;
class VXP2PManager;
struct P2PEventTable;

enum LynkDeviceState : int { LYNK_DEVICE_CONNECTING, LYNK_DEVICE_UP, LYNK_DEVICE_DOWN };
enum LynkAuthKind : int { LYNK_AUTH_NONE, LYNK_AUTH_PASSWORD, LYNK_AUTH_TOKEN };

// One SDK connection to one device, shared by every context bound to it. Held by
// shared_ptr: the device list holds one reference while listed, each bound context and
// each running operation one more. The last reference closes the SDK connection. The
// device leaves the list when its connect fails or the SDK reports it down (state
// LYNK_DEVICE_DOWN, an atomic word read without a lock); it is never listed again.
struct LynkDevice {
    ~LynkDevice();  // wipes the proven credentials, lynk_close of the SDK handle

    std::mutex mutex;                   // lock 1 (see above)
    std::string lynk_id;                // fixed at creation
    std::string lynk_ip;                // fixed at creation
    uint16_t port = 0;                  // fixed at creation
    lynk_handle_t sdk = nullptr;        // fixed before the device is listed
    std::atomic<int> state{LYNK_DEVICE_CONNECTING};
    // Under mutex: whether the SDK connection is logged in, and the credentials that
    // proved it (secrets; compared in constant time, wiped in the destructor).
    bool loggedIn = false;
    LynkAuthKind authKind = LYNK_AUTH_NONE;
    std::string user, password, token;
    // Under mutex: how many contexts hold each (channel, stream) open.
    std::map<std::pair<int, int>, int> streamRefs;
};

// One connector's view of its device: owner, channel, credentials, playback.
struct LynkContext {
    std::mutex mutex;                   // lock 3: guards channel
    VXConnect* owner = nullptr;         // fixed at creation
    int channel = -1;                   // open live channel, -1 when none

    // Under g_lynk_list_lock.
    std::shared_ptr<LynkDevice> device; // bound device, null when unbound
    bool authorised = false;            // this context's own credentials proved
    lynk_handle_t playSdk = nullptr;    // the playback's own SDK connection
    lynk_play_t play = nullptr;         // the playback
    int busy = 0;                       // event deliveries in progress

    // The connector's thread only.
    std::string id, ip, user, password, token;  // secrets wiped on release
    uint16_t port = 0;
    std::weak_ptr<LynkDevice> streamDevice;     // where openStream is referenced
    std::pair<int, int> openStream{-1, -1};
};

std::mutex& LynkListLock();                                   // g_lynk_list_lock
std::condition_variable& LynkIdle();                          // signalled when a busy count drops to 0
LinkedList<std::shared_ptr<LynkDevice>>& LynkDeviceList();    // g_lynk_device_list
LinkedList<LynkContext*>& LynkContextList();                  // g_lynk_context_list

// Lookups; the caller holds g_lynk_list_lock.
// The device of the id, else the device listed without an id at that address and port;
// kAnyLynkPort matches a device without an id at that address whatever its port.
constexpr int kAnyLynkPort = -1;
int lynk_find_device(const std::string& id, const std::string& ip, int port);
int lynk_find_device_for_handle(lynk_handle_t sdk);
// The position in g_lynk_context_list of the first context whose playback runs on that
// SDK connection (its own, made by playBackStart); -1 for null or when none does.
int lynk_find_context(lynk_handle_t sdk);
bool LynkDeviceListed(const LynkDevice* device);

// Equal secrets, compared without an early exit on the first difference.
bool SameSecret(const std::string& a, const std::string& b);
// Clears a secret's bytes before it is dropped.
void WipeSecret(std::string& secret);

// Fills the SDK's callback table and calls lynk_init, once per process.
void LynkInitOnce();
// The table LynkInitOnce installed (filled by it), for the other LynkClient connector,
// which passes on the events of handles that are not its own.
const lynk_callback_t& LynkSharedCallbacks();

// The device checks of the connector's operations, under g_lynk_list_lock: -1 without
// a context, 100 for a context bound to no device or not authorised (unless
// `anyBinding`), -2 for a device without SDK handle or no longer listed; else 0 and
// *device holds a reference.
int LynkCheckedDevice(LynkContext* context, std::shared_ptr<LynkDevice>* device, bool anyBinding = false);

// Ends the device's SDK connection from any thread (a tear-down that will not wait for
// it): the device goes down and leaves the list, every context bound to it is unbound
// (their calls fail from now on), and the SDK connection is closed, so a call blocked on
// it returns. Nothing is delivered to the contexts: their connections are going, or see
// their stream stop. Takes g_lynk_list_lock; the caller holds none of these locks. The
// device's own close later finds the handle closed, which the SDK rejects.
void LynkEndDevice(const std::shared_ptr<LynkDevice>& device);

// One event delivery target.
struct LynkTarget {
    LynkContext* context;
    VXP2PManager* connector;
    P2PEventTable* events;
};
// Collects (busy raised) every authorised context bound to the device with this SDK
// handle that `accept` takes. Returns false when no listed device has the handle. The
// caller holds g_lynk_list_lock.
bool LynkCollect(lynk_handle_t sdk, const std::function<bool(LynkContext*)>& accept,
                 std::vector<LynkTarget>* targets);
// Lowers the busy count of a delivered target (takes g_lynk_list_lock).
void LynkDelivered(const LynkTarget& target);
// The target for a context, busy raised; false when its connector is not registered.
// The caller holds g_lynk_list_lock.
bool LynkTargetFor(LynkContext* context, LynkTarget* target);
