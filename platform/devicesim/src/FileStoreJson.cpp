/*
 * Reads the stored-file settings of one device into a FileStoreConfig. parseFileStore checks the
 * outer object and hands each entry to parseEntry, and both use the same small helpers for keys,
 * integers and names. Problems are thrown, and parseConfig adds the device's name to them. Limits
 * across entries, such as unique names, are left to validateFileStore.
 */
#include "FileStoreJson.h"

#include <map>
#include <set>
#include <stdexcept>

namespace devicesim {

namespace {
using nlohmann::json;

void onlyKeys(const json& j, const std::set<std::string>& allowed, const std::string& where)
{
    if (!j.is_object())
        throw std::runtime_error(where + " must be an object");
    for (auto it = j.begin(); it != j.end(); ++it)
        if (!allowed.count(it.key()))
            throw std::runtime_error("unknown key '" + it.key() + "' in " + where);
}

// The key must be present, so callers test for it first. The message gives both bounds, for
// example "chunk_size must be an integer in 1..1048552".
long long integer(const json& j, const char* key, long long lo, long long hi)
{
    const auto& v = j.at(key);
    if (!v.is_number_integer() || v.get<long long>() < lo || v.get<long long>() > hi)
        throw std::runtime_error(std::string(key) + " must be an integer in " + std::to_string(lo) + ".." +
                                 std::to_string(hi));
    return v.get<long long>();
}

// A missing key gives the fallback, but an unknown name is an error and never falls back.
template <typename T>
T named(const json& j, const char* key, const std::map<std::string, T>& names, T fallback)
{
    if (!j.contains(key))
        return fallback;
    const std::string s = j.at(key).get<std::string>();
    auto it = names.find(s);
    if (it == names.end())
        throw std::runtime_error(std::string(key) + " '" + s + "' is not known");
    return it->second;
}

StoredFile parseEntry(const json& j, uint32_t now)
{
    onlyKeys(j, {"name", "kind", "time", "time_ago_s", "text", "size"}, "file");
    StoredFile f;
    // The one required key: at() throws when it is missing.
    f.name = j.at("name").get<std::string>();
    f.kind = named<StoredFileKind>(j, "kind",
                                   {{"mp4", StoredFileKind::Mp4}, {"mov", StoredFileKind::Mov},
                                    {"jpeg", StoredFileKind::Jpeg}, {"other", StoredFileKind::Other}},
                                   StoredFileKind::Other);
    // time wins when both are given. The upper bound of now keeps the subtraction from wrapping
    // below zero: with now 1700000000, time_ago_s 600 gives 1699999400.
    if (j.contains("time"))
        f.time = uint32_t(integer(j, "time", 0, UINT32_MAX));
    else if (j.contains("time_ago_s"))
        f.time = now - uint32_t(integer(j, "time_ago_s", 0, now));
    // The other kinds keep empty bytes here, which is what makes resolveFileStore fill them in.
    const bool contents = j.contains("text") || j.contains("size");
    if (contents && f.kind != StoredFileKind::Other)
        throw std::runtime_error("file '" + f.name + "': only kind other takes text or size");
    // text wins over size when both are given.
    if (j.contains("text")) {
        const std::string text = j.at("text").get<std::string>();
        f.bytes.assign(text.begin(), text.end());
    } else if (j.contains("size")) {
        f.bytes.resize(size_t(integer(j, "size", 0, kMaxStoredFileSize)));
        // i * 131 alone would repeat every 256 bytes; i / 251 shifts the pattern along, so byte 0
        // is 0 but byte 256 is 1. Data put back at a wrong offset can therefore show up even when
        // it is off by 256.
        for (size_t i = 0; i < f.bytes.size(); ++i)
            f.bytes[i] = uint8_t((i * 131 + i / 251) & 0xFF);
    }
    return f;
}
}  // namespace

FileStoreConfig parseFileStore(const json& j, uint32_t now)
{
    onlyKeys(j, {"chunk_size", "fault", "entries"}, "files");
    FileStoreConfig store;
    // The upper bound is the same 1048552 that validateFileStore enforces, so the two must change
    // together.
    if (j.contains("chunk_size"))
        store.chunkSize = uint32_t(integer(j, "chunk_size", 1, (1 << 20) - 24));
    store.fault = named<FileFault>(j, "fault",
                                   {{"none", FileFault::None},
                                    {"chunk_past_payload", FileFault::ChunkPastPayload},
                                    {"oversize_message", FileFault::OversizeMessage},
                                    {"truncate", FileFault::Truncate},
                                    {"stall", FileFault::Stall},
                                    {"no_offsets", FileFault::NoOffsets},
                                    {"no_sizes", FileFault::NoSizes}},
                                   FileFault::None);
    if (j.contains("entries"))
        for (const auto& e : j.at("entries"))
            store.files.push_back(parseEntry(e, now));
    return store;
}

}  // namespace devicesim
