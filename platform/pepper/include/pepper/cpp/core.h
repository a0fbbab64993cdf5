#pragma once
// The host's core services for the plug-in.
#include "pepper/cpp/completion_callback.h"

namespace pp {

class Core {
public:
    // Safe from any thread: runs the callback on the main thread after delay_ms.
    static void CallOnMainThread(int32_t delay_ms, const CompletionCallback& callback, int32_t result = 0);
    static bool IsMainThread();
    static PP_TimeTicks GetTimeTicks();
};

}  // namespace pp
