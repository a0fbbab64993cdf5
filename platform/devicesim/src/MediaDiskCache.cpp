/*
 * Keeps encoded streams as files, one per key, so that a later run can load them instead of
 * encoding. MediaDiskCache::video takes the key's file lock, tries readWhole and parseVideo, and
 * on a miss calls make and writes the result with serializeVideo. serializeVideo and parseVideo
 * are the two sides of one format and have to change together, with a new kMagic. Trouble with the
 * folder or a file costs only the cache: the caller still gets what make returns.
 */
#include "MediaDiskCache.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace devicesim {

namespace {

constexpr char kMagic[] = "devicesim video 2\n";  // 2: the rate in thousandths
// Far above any stream the simulator makes; bounds what a damaged file can ask for.
constexpr uint32_t kMaxFrames = 100000;
// Bounds the codec name; the stored key is limited by the length of the one expected.
constexpr uint32_t kMaxText = 4096;

// Lowest byte first on any host: 500 is written as F4 01 00 00.
void putU32(std::string* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(char((v >> (8 * i)) & 0xFF));
}

void putText(std::string* out, const std::string& text)
{
    putU32(out, uint32_t(text.size()));
    out->append(text);
}

// Walks through bytes it does not own, which must outlive it. pos_ does not pass the end, so the
// size minus pos_ cannot wrap. A failed read may already have moved pos_, so the caller has to
// give up at the first false.
class Reader {
public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    bool u32(uint32_t* v)
    {
        if (bytes_.size() - pos_ < 4)
            return false;
        *v = 0;
        // Goes through uint8_t because a signed char of 0x80 or more would spread its sign over
        // the higher bytes.
        for (int i = 0; i < 4; ++i)
            *v |= uint32_t(uint8_t(bytes_[pos_ + i])) << (8 * i);
        pos_ += 4;
        return true;
    }
    bool text(std::string* out, uint32_t limit)
    {
        uint32_t n = 0;
        if (!u32(&n) || n > limit || bytes_.size() - pos_ < n)
            return false;
        out->assign(bytes_, pos_, n);
        pos_ += n;
        return true;
    }
    bool bytes(std::vector<uint8_t>* out)
    {
        uint32_t n = 0;
        if (!u32(&n) || bytes_.size() - pos_ < n)
            return false;
        out->assign(bytes_.begin() + std::ptrdiff_t(pos_), bytes_.begin() + std::ptrdiff_t(pos_ + n));
        pos_ += n;
        return true;
    }
    bool literal(const char* text)
    {
        const size_t n = std::strlen(text);
        if (bytes_.compare(pos_, n, text) != 0)
            return false;
        pos_ += n;
        return true;
    }
    bool atEnd() const { return pos_ == bytes_.size(); }

private:
    const std::string& bytes_;
    size_t pos_ = 0;
};

// FNV-1a: names the file; the whole key inside it is what is compared.
std::string keyHash(const std::string& key)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : key) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

// Reads to the end of the file, not to a size taken beforehand, and accepts only a regular file
// that is not a symbolic link.
bool readWhole(const std::string& path, std::string* out)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    out->clear();
    char chunk[65536];
    while (ok) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        out->append(chunk, size_t(n));
    }
    ::close(fd);
    return ok;
}

bool writeWhole(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    // close stands first so that the descriptor is released after a short write too; its own
    // failure counts as a failed write.
    return ::close(fd) == 0 && done == bytes.size();
}

// flock belongs to the opened file, so this shuts out other processes and also other threads of
// this one, each with its own descriptor. The lock file stays in the folder: if it were removed,
// two holders could lock different files of the same name.
class KeyLock {
public:
    explicit KeyLock(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~KeyLock()
    {
        if (fd_ >= 0)
            ::close(fd_);  // closing the descriptor releases the lock
    }
    KeyLock(const KeyLock&) = delete;
    KeyLock& operator=(const KeyLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

}  // namespace

// The layout is kMagic, key, codec name, width, height, rate in thousandths (12.5 is 12500) and
// frame count, then flag, size and bytes for each frame. The two making times are left out.
std::string serializeVideo(const std::string& key, const EncodedVideo& video)
{
    std::string out = kMagic;
    putText(&out, key);
    putText(&out, video.codecName);
    putU32(&out, uint32_t(video.width));
    putU32(&out, uint32_t(video.height));
    putU32(&out, uint32_t(std::llround(video.fps * 1000)));
    putU32(&out, uint32_t(video.frames.size()));
    for (const EncodedFrame& f : video.frames) {
        putU32(&out, f.key ? 1 : 0);
        putU32(&out, uint32_t(f.data.size()));
        out.append(reinterpret_cast<const char*>(f.data.data()), f.data.size());
    }
    return out;
}

std::shared_ptr<EncodedVideo> parseVideo(const std::string& key, const std::string& bytes)
{
    Reader in(bytes);
    std::string storedKey;
    auto video = std::make_shared<EncodedVideo>();
    uint32_t width = 0, height = 0, milliFps = 0, count = 0;
    // The operands read the fields in file order, so they cannot be rearranged. Comparing the
    // whole key makes two keys with the same hash a miss and not a mix-up, and count is bounded
    // before it sizes the vector.
    if (!in.literal(kMagic) || !in.text(&storedKey, uint32_t(key.size())) || storedKey != key ||
        !in.text(&video->codecName, kMaxText) || !in.u32(&width) || !in.u32(&height) || !in.u32(&milliFps) ||
        !in.u32(&count) || count == 0 || count > kMaxFrames || width == 0 || height == 0 || milliFps == 0 ||
        width > 16384 || height > 16384 || milliFps > 1000000)
        return nullptr;
    video->width = int(width);
    video->height = int(height);
    video->fps = milliFps / 1000.0;
    video->frames.resize(count);
    for (EncodedFrame& f : video->frames) {
        uint32_t keyFlag = 0;
        if (!in.u32(&keyFlag) || keyFlag > 1 || !in.bytes(&f.data))
            return nullptr;
        f.key = keyFlag == 1;
    }
    // Bytes left over mean that the file does not match the format, and a loop has to start on a
    // key frame.
    if (!in.atEnd() || !video->frames[0].key)
        return nullptr;
    return video;
}

std::unique_ptr<MediaDiskCache> MediaDiskCache::fromEnvironment()
{
    const char* folder = std::getenv("DEVICESIM_MEDIA_CACHE");
    if (!folder || !*folder)
        return nullptr;
    return std::make_unique<MediaDiskCache>(folder);
}

MediaDiskCache::MediaDiskCache(std::string folder) : folder_(std::move(folder)) {}

std::string MediaDiskCache::pathFor(const std::string& key, const char* suffix) const
{
    return folder_ + "/" + keyHash(key) + suffix;
}

std::shared_ptr<EncodedVideo> MediaDiskCache::video(const std::string& key,
                                                    const std::function<std::shared_ptr<EncodedVideo>()>& make)
{
    // mkdir makes only the last folder of the path; one that is already there is fine.
    if (::mkdir(folder_.c_str(), 0755) != 0 && errno != EEXIST)
        return make();
    const KeyLock lock(pathFor(key, ".lock"));
    if (!lock.held())
        return make();
    const std::string path = pathFor(key, ".video");
    std::string bytes;
    // Read under the lock: a caller that had to wait finds the file the holder has just written
    // and does not encode again.
    if (readWhole(path, &bytes)) {
        if (auto stored = parseVideo(key, bytes))
            return stored;
    }
    // Still under the lock, so the writers of a key can share one .part name. A null result is
    // passed on and not stored, which lets a later call try again.
    auto made = make();
    if (made) {
        // Written aside and renamed, so a reader that skips the lock never sees half a file.
        const std::string part = path + ".part";
        if (writeWhole(part, serializeVideo(key, *made)))
            std::rename(part.c_str(), path.c_str());
        else
            std::remove(part.c_str());
    }
    return made;
}

}  // namespace devicesim
