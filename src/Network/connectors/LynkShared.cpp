#include "Network/connectors/LynkShared.h"

#include "Network/connectors/ConnectorRegistry.h"
#include "Network/connectors/VXP2PManager.h"

#include <cstring>

// The lists live for the whole process and are never destroyed: an SDK thread may
// still look at them while the process exits.
std::mutex& LynkListLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::condition_variable& LynkIdle()
{
    static std::condition_variable* idle = new std::condition_variable;
    return *idle;
}

LinkedList<std::shared_ptr<LynkDevice>>& LynkDeviceList()
{
    static auto* list = new LinkedList<std::shared_ptr<LynkDevice>>;
    return *list;
}

LinkedList<LynkContext*>& LynkContextList()
{
    static auto* list = new LinkedList<LynkContext*>;
    return *list;
}

LynkDevice::~LynkDevice()
{
    WipeSecret(user);
    WipeSecret(password);
    WipeSecret(token);
    if (sdk) {
        lynk_close(sdk);
    }
}

void LynkEndDevice(const std::shared_ptr<LynkDevice>& device)
{
    if (!device) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(LynkListLock());
        device->state.store(LYNK_DEVICE_DOWN);
        const int index = LynkDeviceList().indexOf(device);
        if (index >= 0) {
            LynkDeviceList().removeAt(index);  // not the last reference: the caller holds one
        }
        for (auto* node = LynkContextList().head; node; node = node->next) {
            if (node->value && node->value->device == device) {
                node->value->device.reset();
                node->value->authorised = false;
            }
        }
    }
    if (device->sdk) {
        lynk_close(device->sdk);
    }
}

int lynk_find_device(const std::string& id, const std::string& ip, int port)
{
    int index = 0;
    if (!id.empty()) {
        for (auto* node = LynkDeviceList().head; node; node = node->next, ++index) {
            if (node->value && node->value->lynk_id == id) return index;
        }
    }
    if (ip.empty()) {
        return -1;
    }
    // Without an id the address names the device; two devices behind one address
    // differ by port, so the port must match too. Only a device listed without an id
    // may match: one listed under its id was reached by that id (the address given
    // with it may be no more than a hint), so the device behind the address may be
    // another one, and the connection would be shown the wrong device's pictures.
    index = 0;
    for (auto* node = LynkDeviceList().head; node; node = node->next, ++index) {
        if (node->value && node->value->lynk_id.empty() && node->value->lynk_ip == ip &&
            (port == kAnyLynkPort || node->value->port == port)) {
            return index;
        }
    }
    return -1;
}

int lynk_find_device_for_handle(lynk_handle_t sdk)
{
    if (!sdk) {
        return -1;
    }
    int index = 0;
    for (auto* node = LynkDeviceList().head; node; node = node->next, ++index) {
        if (node->value && node->value->sdk == sdk) return index;
    }
    return -1;
}

int lynk_find_context(lynk_handle_t sdk)
{
    if (!sdk) {
        return -1;
    }
    int index = 0;
    for (auto* node = LynkContextList().head; node; node = node->next, ++index) {
        if (node->value && node->value->playSdk == sdk) return index;
    }
    return -1;
}

bool LynkDeviceListed(const LynkDevice* device)
{
    for (auto* node = LynkDeviceList().head; node; node = node->next) {
        if (node->value.get() == device) return true;
    }
    return false;
}

bool SameSecret(const std::string& a, const std::string& b)
{
    const size_t n = a.size() > b.size() ? a.size() : b.size();
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

void WipeSecret(std::string& secret)
{
    if (!secret.empty()) {
        explicit_bzero(&secret[0], secret.size());
    }
    secret.clear();
}

bool LynkTargetFor(LynkContext* context, LynkTarget* target)
{
    VXP2PManager* connector = FindConnectorByHandle(reinterpret_cast<intptr_t>(context));
    if (!connector || !connector->getCallbacks()) {
        return false;
    }
    ++context->busy;
    *target = LynkTarget{context, connector, connector->getCallbacks()};
    return true;
}

bool LynkCollect(lynk_handle_t sdk, const std::function<bool(LynkContext*)>& accept,
                 std::vector<LynkTarget>* targets)
{
    const int position = lynk_find_device_for_handle(sdk);
    if (position < 0) {
        return false;
    }
    const LynkDevice* device = LynkDeviceList().at(position)->value.get();
    for (auto* node = LynkContextList().head; node; node = node->next) {
        LynkContext* context = node->value;
        LynkTarget target;
        if (context && context->device.get() == device && context->authorised && accept(context) &&
            LynkTargetFor(context, &target)) {
            targets->push_back(target);
        }
    }
    return true;
}

void LynkDelivered(const LynkTarget& target)
{
    std::lock_guard<std::mutex> lock(LynkListLock());
    if (--target.context->busy == 0) {
        LynkIdle().notify_all();
    }
}

int LynkCheckedDevice(LynkContext* context, std::shared_ptr<LynkDevice>* device, bool anyBinding)
{
    if (!context) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(LynkListLock());
    if (!context->device || (!anyBinding && !context->authorised)) {
        return 100;
    }
    if (!context->device->sdk || !LynkDeviceListed(context->device.get())) {
        return -2;
    }
    *device = context->device;
    return 0;
}
