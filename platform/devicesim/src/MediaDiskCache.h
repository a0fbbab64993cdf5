#pragma once
// Encoded streams kept on disk between simulator processes that name the same folder in
// DEVICESIM_MEDIA_CACHE. A test suite starts hundreds of simulators that would each
// encode the same streams again; the first one to need a stream encodes and stores it,
// the others read it. Without the variable nothing is stored and nothing is read.
//
// The folder is trusted no further than any input: a file that is short, damaged or
// holds another key is ignored and encoded again.
#include "MediaCache.h"

#include <functional>
#include <memory>
#include <string>

namespace devicesim {

class MediaDiskCache {
public:
    // Null when DEVICESIM_MEDIA_CACHE is unset or empty.
    static std::unique_ptr<MediaDiskCache> fromEnvironment();
    explicit MediaDiskCache(std::string folder);

    // The stored stream for key, or else what make() gives, stored for the next caller.
    // While it runs it holds an exclusive lock on the key's lock file, so processes that
    // want the same stream at the same time encode it once. When the folder cannot be
    // used, make() is simply called.
    std::shared_ptr<EncodedVideo> video(const std::string& key,
                                        const std::function<std::shared_ptr<EncodedVideo>()>& make);

private:
    std::string pathFor(const std::string& key, const char* suffix) const;
    std::string folder_;
};

// The stored form, exposed for the tests.
std::string serializeVideo(const std::string& key, const EncodedVideo& video);
// Null when bytes are not a whole stored stream of this key.
std::shared_ptr<EncodedVideo> parseVideo(const std::string& key, const std::string& bytes);

}  // namespace devicesim
