// LynkClient connector: binding a context to a shared device, logging in, and proving
// a connection's own credentials before it may share a device.
#include "Network/connectors/VXP2PConnectorLYNKSDK.h"

#include "Network/connectors/LynkShared.h"

#include <cstdio>

namespace {

// A separate short SDK connection that connects (and logs in) with the given
// credentials and is closed again: how a connection proves credentials that differ from
// those of the device's shared SDK connection. Events of this handle reach nobody.
int ProbeCredentials(const LynkDevice& device, const std::string& user, const std::string& password,
                     const std::string& token)
{
    lynk_handle_t probe = lynk_create(nullptr);
    if (!probe) {
        return -1;
    }
    const char* id = device.lynk_id.c_str();
    const char* ip = device.lynk_ip.c_str();
    int result = token.empty() ? lynk_connect(probe, id, ip, device.port)
                               : lynk_connect2(probe, id, ip, device.port, token.c_str());
    if (result == 0 && token.empty()) {
        result = lynk_login(probe, user.c_str(), password.c_str());
    }
    lynk_close(probe);
    std::printf("## Lynk credential check ID:%s IP:%s ret=%d\n", id, ip, result);
    return result;
}

// Binds the context to the device (under g_lynk_list_lock).
void Bind(LynkContext* context, const std::shared_ptr<LynkDevice>& device, bool authorised)
{
    std::lock_guard<std::mutex> lock(LynkListLock());
    context->device = device;
    context->authorised = authorised;
}

}  // namespace

int VXP2PConnectorLYNKSDK::BindDevice(const char* tokenText)
{
    LynkContext* ctx = mContext;
    if (!ctx) {
        return -1;
    }
    const std::string token = tokenText ? tokenText : "";
    ctx->token = token;
    // Two tries: a device found while its first connect was still running may turn out
    // to have failed, and then this connection makes its own.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::shared_ptr<LynkDevice> device;
        {
            std::lock_guard<std::mutex> lock(LynkListLock());
            const int index = lynk_find_device(ctx->id, ctx->ip, ctx->port);
            if (index >= 0) {
                device = LynkDeviceList().at(index)->value;
            }
        }
        if (device) {
            NoteLinkDevice(device);
            // Waits for a connect of the device that is still running.
            std::lock_guard<std::mutex> deviceLock(device->mutex);
            if (device->state.load() != LYNK_DEVICE_UP) {
                continue;
            }
            bool authorised = false;
            if (!token.empty()) {
                if (device->authKind == LYNK_AUTH_TOKEN && SameSecret(device->token, token)) {
                    authorised = true;
                } else {
                    const int result = ProbeCredentials(*device, "", "", token);
                    if (result != 0) {
                        return result;
                    }
                    authorised = true;
                }
            }
            Bind(ctx, device, authorised);
            std::printf("## Lynk find device ID:%s IP:%s \n", ctx->id.c_str(), ctx->ip.c_str());
            return 0;
        }

        auto fresh = std::make_shared<LynkDevice>();
        fresh->lynk_id = ctx->id;
        fresh->lynk_ip = ctx->ip;
        fresh->port = ctx->port;
        std::unique_lock<std::mutex> deviceLock(fresh->mutex);
        fresh->sdk = lynk_create(fresh.get());
        if (!fresh->sdk) {
            return -1;
        }
        {
            std::lock_guard<std::mutex> lock(LynkListLock());
            if (lynk_find_device(ctx->id, ctx->ip, ctx->port) >= 0) {
                continue;  // listed meanwhile by another connection: share that one
            }
            LynkDeviceList().insert(-1, fresh);
        }
        NoteLinkDevice(fresh);  // before its connect, which may wait for the device
        const int result = token.empty() ? lynk_connect(fresh->sdk, ctx->id.c_str(), ctx->ip.c_str(), ctx->port)
                                         : lynk_connect2(fresh->sdk, ctx->id.c_str(), ctx->ip.c_str(), ctx->port,
                                                         token.c_str());
        if (result != 0) {
            std::printf("delete divice \n");
            fresh->state.store(LYNK_DEVICE_DOWN);
            std::lock_guard<std::mutex> lock(LynkListLock());
            const int index = LynkDeviceList().indexOf(fresh);
            if (index >= 0) {
                LynkDeviceList().removeAt(index);
            }
            return result;  // the last reference closes the SDK handle
        }
        fresh->state.store(LYNK_DEVICE_UP);
        if (!token.empty()) {
            fresh->loggedIn = true;
            fresh->authKind = LYNK_AUTH_TOKEN;
            fresh->token = token;
        }
        Bind(ctx, fresh, !token.empty());
        std::printf("## Lynk add divice ID:%s IP:%s \n", ctx->id.c_str(), ctx->ip.c_str());
        return 0;
    }
    return -1;
}

int VXP2PConnectorLYNKSDK::connect2(const char* deviceId, const char* ip, int16_t port, const char* verify)
{
    if (!mContext) {
        return -1;
    }
    mContext->id = deviceId ? deviceId : "";
    mContext->ip = ip ? ip : "";
    mContext->port = uint16_t(port);
    if (!verify || !*verify) {
        return -1;
    }
    return BindDevice(verify);
}

int VXP2PConnectorLYNKSDK::connect3(const char* deviceId, const char* ip, int16_t port)
{
    if (!mContext) {
        return -1;
    }
    mContext->id = deviceId ? deviceId : "";
    mContext->ip = ip ? ip : "";
    mContext->port = uint16_t(port);
    return BindDevice(nullptr);
}

int VXP2PConnectorLYNKSDK::loginP2P(const char* userText, const char* passwordText)
{
    LynkContext* ctx = mContext;
    if (!ctx) {
        return -1;
    }
    ctx->user = userText ? userText : "";
    ctx->password = passwordText ? passwordText : "";
    std::shared_ptr<LynkDevice> device;
    const int check = LynkCheckedDevice(ctx, &device, true);
    if (check != 0) {
        return check;
    }
    int result;
    {
        std::lock_guard<std::mutex> deviceLock(device->mutex);
        if (!device->loggedIn) {
            result = lynk_login(device->sdk, ctx->user.c_str(), ctx->password.c_str());
            if (result == 0) {
                device->loggedIn = true;
                device->authKind = LYNK_AUTH_PASSWORD;
                device->user = ctx->user;
                device->password = ctx->password;
            }
        } else if (device->authKind == LYNK_AUTH_PASSWORD && SameSecret(device->user, ctx->user) &&
                   SameSecret(device->password, ctx->password)) {
            result = 0;
        } else {
            // The shared connection is never logged in again with unproved credentials:
            // a wrong password there would log every other connection out.
            result = ProbeCredentials(*device, ctx->user, ctx->password, "");
        }
    }
    if (result == 0) {
        std::lock_guard<std::mutex> lock(LynkListLock());
        if (ctx->device == device) {
            ctx->authorised = true;
        }
    }
    std::printf("## start lynkLogin.......loginResult=%d ID:%s IP:%s \n", result, ctx->id.c_str(), ctx->ip.c_str());
    return result;
}
