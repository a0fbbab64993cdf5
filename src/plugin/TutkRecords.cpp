/*
 * Turns fixed-size device records and page strings into terminated, zero-padded char arrays. Both
 * directions cut a text to one less than its destination, so a terminator always fits.
 */
#include "plugin/TutkRecords.h"

#include <cstring>

namespace {

// The fields lie end to end: 0 + 21 = 21, 21 + 47 = 68, two port bytes up to 70, and the name up
// to 202 of the record's 208 bytes.
constexpr size_t kUidAt = 0, kUidField = 21;
constexpr size_t kIpAt = 21, kIpField = 47;
constexpr size_t kPortAt = 68;
constexpr size_t kNameAt = 70, kNameField = 132;

// Copies the text at src (a field of srcField bytes) into dst (dstSize bytes): up to its
// terminator, the field's end or dstSize - 1 characters, whichever comes first.
void CopyText(char* dst, size_t dstSize, const unsigned char* src, size_t srcField)
{
    // dstSize must be at least 1, or the subtraction wraps. The IP field has 47 bytes but its
    // destination 17, so at most 16 characters are taken.
    const size_t limit = srcField < dstSize - 1 ? srcField : dstSize - 1;
    size_t n = 0;
    while (n < limit && src[n] != 0) {
        ++n;
    }
    std::memcpy(dst, src, n);
    std::memset(dst + n, 0, dstSize - n);
}

void FillField(char* field, size_t size, const std::string& text)
{
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), n);
}

}  // namespace

TutkFoundDevice FoundDeviceFromRecord(const unsigned char* record)
{
    TutkFoundDevice found{};
    CopyText(found.uid, sizeof found.uid, record + kUidAt, kUidField);
    CopyText(found.ip, sizeof found.ip, record + kIpAt, kIpField);
    uint16_t port;
    // Copied bytewise because the record may start at any address; the port is taken in the
    // machine's own byte order.
    std::memcpy(&port, record + kPortAt, sizeof port);
    found.port = port;
    CopyText(found.name, sizeof found.name, record + kNameAt, kNameField);
    return found;
}

tutk_online_request OnlineRequestFromPage(const std::string& uid, const std::string& user, const std::string& pwd)
{
    tutk_online_request request;
    FillField(request.uid, sizeof request.uid, uid);
    FillField(request.user, sizeof request.user, user);
    FillField(request.pwd, sizeof request.pwd, pwd);
    return request;
}
