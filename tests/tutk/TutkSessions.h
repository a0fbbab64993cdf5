#pragma once
// Looking into the TUTK client's device list from a test: a channel's session and the
// state of its receive threads, each read under the lock that guards it.
#include "tutk/tutksdk.h"

#include <mutex>
#include <thread>

namespace tutk_test {

// The session of a channel of a listed device, or null. It stays valid while the
// device is listed.
inline tutk_session* SessionOf(const char* uid, int channel)
{
    std::lock_guard<std::mutex> lock(g_tutk_mutex);
    tutk_device* d = tutk_find_device(uid);
    if (!d)
        return nullptr;
    std::lock_guard<std::mutex> sessions(d->session_mutex);
    for (int i = 0; i < d->sessions.count(); ++i)
        if (d->sessions.at(i)->value->channel == channel)
            return d->sessions.at(i)->value;
    return nullptr;
}

inline std::thread::id VideoThreadOf(tutk_session* s)
{
    std::lock_guard<std::mutex> guard(s->stream_mutex);
    return s->video_thread.get_id();
}

// Not receiving, both threads joined.
inline bool ThreadsJoined(tutk_session* s)
{
    std::lock_guard<std::mutex> guard(s->stream_mutex);
    return !s->receiving.load() && !s->video_thread.joinable() && !s->audio_thread.joinable();
}

// True once no device is listed and no probe or close thread runs.
inline bool NothingListed()
{
    {
        std::lock_guard<std::mutex> lock(g_tutk_mutex);
        if (g_tutk_device_list.count() != 0)
            return false;
    }
    return tutk_running_threads() == 0;
}

}  // namespace tutk_test
