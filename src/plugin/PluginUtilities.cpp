/*
 * Four independent helpers that share no state. The text conversion is the only one with stages:
 * Utf8ToAnsi decodes UTF-8 to UTF-16, encodes that into a temporary string, and copies to the
 * caller's buffer only when the whole result fits. The draw-queue pump loops on the calling thread
 * until another thread sets its stop flag.
 */
#include "plugin/PluginUtilities.h"

#include "engine/GLES_V2_DrawQueue.h"
#include "plugin/DemoInstance.h"

#include <iconv.h>

#include <cerrno>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// UTF-8 to UTF-16; a byte that starts no valid sequence (stray continuation, overlong
// form, surrogate, beyond U+10FFFF, cut short) becomes U+FFFD and decoding resumes at
// the next byte.
std::u16string DecodeUtf8(const unsigned char* s)
{
    std::u16string out;
    while (*s) {
        const unsigned char b = *s;
        int extra = 0;
        char32_t cp = 0, minimum = 0;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1, cp = b & 0x1F, minimum = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, cp = b & 0x0F, minimum = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, cp = b & 0x07, minimum = 0x10000;
        } else {
            out.push_back(kReplacement);
            ++s;
            continue;
        }
        int i = 1;
        // The terminator is no continuation byte, so a sequence cut short by the end of the text
        // stops here and nothing past the NUL is read. E4 B8 AD gives 4, then 0x138, then 0x4E2D.
        for (; i <= extra && (s[i] & 0xC0) == 0x80; ++i) {
            cp = (cp << 6) | (s[i] & 0x3F);
        }
        if (i <= extra || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            ++s;
            continue;
        }
        s += extra + 1;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// UTF-16 to GB2312, '?' for what it lacks. Empty and false when the converter is missing.
bool EncodeGb2312(const std::u16string& text, std::string* out)
{
    iconv_t cd = iconv_open("GB2312", "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    // The low byte goes first whatever the machine's own order, to match the UTF-16LE named to
    // iconv_open.
    std::string bytes(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    char* in = &bytes[0];
    size_t inLeft = bytes.size();
    char buffer[256];
    while (inLeft > 0) {
        char* to = buffer;
        size_t toLeft = sizeof buffer;
        const size_t done = iconv(cd, &in, &inLeft, &to, &toLeft);
        out->append(buffer, static_cast<size_t>(to - buffer));
        // E2BIG only means that the 256-byte buffer is full; it was emptied above, so the loop
        // goes on from where iconv stopped. On the other errors, in points at the character that
        // failed.
        if (done == static_cast<size_t>(-1) && errno != E2BIG) {
            // A character GB2312 lacks (or half a surrogate pair): skip its code units.
            const auto unit = static_cast<char16_t>(static_cast<unsigned char>(in[0]) |
                                                    (static_cast<unsigned char>(in[1]) << 8));
            const size_t skip = unit >= 0xD800 && unit < 0xDC00 && inLeft >= 4 ? 4 : 2;
            out->push_back('?');
            in += skip;
            inLeft -= skip;
        }
    }
    iconv_close(cd);
    return true;
}

}  // namespace

void DrawQueuePump(DemoInstance* instance, const std::atomic<bool>& stop)
{
    // The pointer is used again in each pass, so the instance must outlive this call.
    if (!instance) {
        return;
    }
    while (!stop.load()) {
        GLES_V2_ProcessDrawQueue(instance->GetGLESContext());
        // Short naps, so a stop is seen within a millisecond or so of being set.
        for (int ms = 0; ms < 10 && !stop.load(); ++ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

void ConsoleWrite(const char* text)
{
    if (!text) {
        return;
    }
    // fputs adds no line end; the flush makes the text appear at once even when the output is a
    // pipe or a file.
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void OnUnusedEvent() {}

// The size query does the full conversion too. One ASCII letter and one Chinese character need 1 +
// 2 + 1 = 4 bytes, and an empty text needs 1, so 0 always means failure. A buffer that is too
// small is left untouched.
int Utf8ToAnsi(const char* source, char* destination, int capacity)
{
    if (!source) {
        return 0;
    }
    std::string ansi;
    if (!EncodeGb2312(DecodeUtf8(reinterpret_cast<const unsigned char*>(source)), &ansi)) {
        return 0;
    }
    const int needed = static_cast<int>(ansi.size()) + 1;
    if (!destination) {
        return needed;
    }
    if (capacity < needed) {
        return 0;
    }
    std::memcpy(destination, ansi.c_str(), static_cast<size_t>(needed));
    return needed;
}
