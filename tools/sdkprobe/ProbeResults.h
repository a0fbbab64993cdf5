#pragma once
// What a LynkClient result code means, in words a user can act on: the SDK's own lines
// ("lynk_connect failed!!!") say only that a call failed, and an offline device, an
// unknown id and a missing simulator all look alike there.
namespace sdkprobe {

// A short phrase for a lynk_ result code; "unknown result" for a code the SDK does not
// define. Never null.
const char* lynkResultText(int code);

}  // namespace sdkprobe
