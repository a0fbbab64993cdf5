// Preloaded into a host run, between the plug-in and OpenAL: every alSourcePlay is noted
// with the size the wave driver's file had just before it, then passed on. The plug-in
// starts its source only when it is not playing: at the start, and whenever its queue
// ran dry because the buffers came later than they played (a starved machine). A test
// of the sound can so tell such a pause from silence that the plug-in played.
//
// VW_OPENAL_TAP_LOG names the file the "alSourcePlay SIZE" lines are appended to,
// VW_OPENAL_TAP_WAVE the wave driver's file; without them the call is only passed on.
#include <AL/al.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

using Play = void (*)(ALuint);

// OpenAL came with the plug-in, which the host loads on its own (not into the global
// scope, where RTLD_NEXT would look): asked for by name, it is the library already loaded.
Play RealPlay()
{
    void* openal = dlopen("libopenal.so.1", RTLD_LAZY | RTLD_NOLOAD);
    Play play = openal ? reinterpret_cast<Play>(dlsym(openal, "alSourcePlay")) : nullptr;
    if (openal)
        dlclose(openal);  // drops the reference taken here; the plug-in's keeps it loaded
    return play;
}

}  // namespace

extern "C" void AL_APIENTRY alSourcePlay(ALuint source)
{
    static const Play real = RealPlay();
    const char* logPath = std::getenv("VW_OPENAL_TAP_LOG");
    const char* wavePath = std::getenv("VW_OPENAL_TAP_WAVE");
    if (logPath && wavePath) {
        struct stat info {};
        const long long size = stat(wavePath, &info) == 0 ? static_cast<long long>(info.st_size) : -1;
        char line[64];
        const int length = std::snprintf(line, sizeof line, "alSourcePlay %lld\n", size);
        // One write of one line to a file opened for appending: lines from several
        // threads never mix.
        const int fd = open(logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const ssize_t written = write(fd, line, static_cast<size_t>(length));
            (void)written;
            close(fd);
        }
    }
    if (real)
        real(source);
}
