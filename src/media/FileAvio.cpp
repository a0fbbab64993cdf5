/*
 * Connects FFmpeg's buffered output to a plain descriptor. The descriptor's number travels in the
 * opaque pointer itself, so no state has to be allocated or freed beside the context. Muxer output
 * collects in the buffer and reaches WritePacket and Seek through FFmpeg's callbacks.
 */
#include "media/FileAvio.h"

#include <cerrno>
#include <cstdint>

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace {

constexpr int kBufferBytes = 64 * 1024;

int Descriptor(void* opaque) { return static_cast<int>(reinterpret_cast<intptr_t>(opaque)); }

int WritePacket(void* opaque, uint8_t* data, int size)
{
    const int fd = Descriptor(opaque);
    int done = 0;
    // write may take only part of the data, so the loop goes on until all is stored. An
    // interrupted call is retried, and a result of 0 becomes EIO rather than an endless loop.
    while (done < size) {
        const ssize_t n = write(fd, data + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? AVERROR(errno) : AVERROR(EIO);
        done += static_cast<int>(n);
    }
    return done;
}

int64_t Seek(void* opaque, int64_t offset, int whence)
{
    const int fd = Descriptor(opaque);
    // AVSEEK_FORCE is a flag on top of whence and must go before the comparisons. AVSEEK_SIZE asks
    // for the file size and leaves the position alone.
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) {
        struct stat st;
        return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
    }
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return AVERROR(EINVAL);
    const off_t at = lseek(fd, static_cast<off_t>(offset), whence);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

}  // namespace

AVIOContext* OpenFileAvio(int fd)
{
    if (fd < 0)
        return nullptr;
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kBufferBytes));
    if (!buffer)
        return nullptr;
    AVIOContext* pb = avio_alloc_context(buffer, kBufferBytes, 1, reinterpret_cast<void*>(static_cast<intptr_t>(fd)),
                                         nullptr, &WritePacket, &Seek);
    // The context takes over the buffer only when it was created.
    if (!pb)
        av_free(buffer);
    return pb;
}

bool CloseFileAvio(AVIOContext** pb)
{
    if (!pb || !*pb)
        return true;
    // The flush can itself fail, so error is read after it and before the context is freed.
    avio_flush(*pb);
    const bool ok = (*pb)->error >= 0;
    // Freed through the context, as FFmpeg may have replaced the original buffer;
    // avio_context_free does not free it.
    av_freep(&(*pb)->buffer);
    avio_context_free(pb);
    return ok;
}
