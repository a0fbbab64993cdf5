/*
 * Builds the JSON event texts by printf into a string and fits each result to its event's buffer
 * size as the last step. Error, SearchDevice, TutkGetChannelNumber and the VconData pair first
 * format the event without the outside text, measure the room left, and escape only what fits, so
 * the final fit has nothing to cut. A data-channel reply is inserted raw only after JsonChecker
 * has accepted it whole. The escaper and the checker share one UTF-8 test, so they agree on which
 * bytes may stand as they are. No state is kept between calls.
 */
#include "plugin/EventText.h"

#include "plugin/ConsoleMask.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace EventText {

namespace {

// printf of an event text, then fitted to the event's buffer (FitEvent).
std::string Format(size_t bufferSize, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Two passes: the first only measures, the second writes into a buffer of just that size, so
// printf itself cuts nothing. If measuring fails or gives 0, the text stays empty.
std::string Format(size_t bufferSize, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring call uses up args, so the writing call needs a copy taken before it; each list
    // gets its own va_end.
    va_copy(again, args);
    const int needed = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (needed > 0) {
        // vsnprintf counts its closing zero in the size it is given; without the extra byte the
        // last character would be lost.
        std::vector<char> buffer(static_cast<size_t>(needed) + 1, '\0');
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        text.assign(buffer.data(), static_cast<size_t>(needed));
    }
    va_end(again);
    return FitEvent(text, bufferSize);
}

// A float as a JSON number in "%f" form; JSON has no infinity or NaN, so those are null.
std::string JsonFloat(float value)
{
    if (!std::isfinite(value)) {
        return "null";
    }
    // The longest finite float has 39 digits before the point; with sign, point and six decimals
    // that is 47 characters, so 64 is enough.
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return text;
}

// Length of the well-formed UTF-8 sequence of two to four bytes at text[i], 0 when none
// starts there. Continuation bytes after a lead byte are not enough: overlong forms (E0
// 98 82), surrogates (ED A0 80) and code points above U+10FFFF (F4 90 ...) would make an
// event invalid JSON.
size_t Utf8SequenceAt(const std::string& text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = byte(0);
    size_t n = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    // Leads start at C2 because C0 and C1 could only begin overlong forms, and 80 to BF are
    // continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        // E0 A0 80 is U+0800, the first character that needs three bytes; ED 9F BF is U+D7FF, the
        // last one before the surrogates.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        // In the same way F0 90 80 80 is U+10000 and F4 8F BF BF is U+10FFFF, the two ends of the
        // four-byte range.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    // The length test must come before byte(1), or a text ending in mid-character would be read
    // past its end. ASCII also gives 0 here, so callers deal with bytes below 80 first.
    if (n == 0 || i + n > text.size() || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (size_t k = 2; k < n; ++k) {
        if ((byte(k) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return n;
}

// Escapes text, stopping before the escaped form would pass maxBytes; never splits an
// escape or a multi-byte character. A byte that does not begin a well-formed UTF-8
// character becomes U+FFFD. consumed (optional): how many bytes of text went in.
std::string EscapeBounded(const std::string& text, size_t maxBytes, size_t* consumedBytes = nullptr)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::string piece;
        size_t consumed = 1;
        switch (c) {
        case '"': piece = "\\\""; break;
        case '\\': piece = "\\\\"; break;
        case '\n': piece = "\\n"; break;
        case '\r': piece = "\\r"; break;
        case '\t': piece = "\\t"; break;
        case '\b': piece = "\\b"; break;
        case '\f': piece = "\\f"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\u%04x", c);
                piece = hex;
            } else if (c < 0x80) {
                piece.assign(1, static_cast<char>(c));
            } else if (const size_t n = Utf8SequenceAt(text, i)) {
                piece = text.substr(i, n);
                consumed = n;
            } else {
                // consumed stays 1, so reading resumes at the very next byte and a good character
                // after a bad one is kept.
                piece = "\\ufffd";  // not UTF-8: replaced, so the event stays valid JSON
            }
        }
        // The piece goes in whole or not at all: with maxBytes 5, four letters followed by a quote
        // stop at 4, since the two-character escape would make 6. Stopping, rather than trying
        // later and shorter pieces, keeps the output a plain prefix of the text.
        if (out.size() + piece.size() > maxBytes) {
            break;
        }
        out += piece;
        i += consumed;
    }
    // Counts source bytes, not escaped ones: a newline adds 1 here though it takes two characters
    // in out.
    if (consumedBytes) {
        *consumedBytes = i;
    }
    return out;
}

// A tiny JSON validator: true when [pos, end) starting at pos holds one value.
struct JsonChecker {
    // Held by reference, so the checked text must outlive the checker.
    const std::string& s;
    // The next unread character. Nothing backtracks, so after a failure it stays where the check
    // stopped.
    size_t pos = 0;
    // Value calls now in progress. Failure may leave it raised, so a checker serves one text only.
    int depth = 0;

    void SkipSpace()
    {
        // Just the four characters JSON counts as white space; isspace would also let vertical tab
        // and form feed through.
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\n' || s[pos] == '\r')) {
            ++pos;
        }
    }
    // Does not look at what follows the word: in nullx the word matches, and the caller refuses
    // the x because it expects a comma, a closing bracket or the end.
    bool Literal(const char* word)
    {
        for (size_t k = 0; word[k]; ++k, ++pos) {
            if (pos >= s.size() || s[pos] != word[k]) {
                return false;
            }
        }
        return true;
    }
    bool String()
    {
        if (pos >= s.size() || s[pos] != '"') {
            return false;
        }
        ++pos;
        while (pos < s.size()) {
            const unsigned char c = static_cast<unsigned char>(s[pos]);
            if (c == '"') {
                ++pos;
                return true;
            }
            // JSON wants control characters escaped inside strings, so even a raw newline or tab
            // fails the value.
            if (c < 0x20) {
                return false;
            }
            if (c >= 0x80) {
                // Raw bytes must be UTF-8: a reply inserted as it stands would spoil the event.
                const size_t n = Utf8SequenceAt(s, pos);
                if (n == 0) {
                    return false;
                }
                pos += n;
                continue;
            }
            if (c == '\\') {
                ++pos;
                if (pos >= s.size()) {
                    return false;
                }
                const char e = s[pos];
                if (e == 'u') {
                    if (!UnicodeEscape()) {
                        return false;
                    }
                    // UnicodeEscape has already moved pos past the digits; falling through to the
                    // ++pos below would skip a character unchecked.
                    continue;
                }
                if (std::string("\"\\/bfnrt").find(e) == std::string::npos) {
                    return false;
                }
            }
            ++pos;
        }
        return false;
    }
    // The four hex digits after the 'u' at pos; pos ends after them.
    bool Hex4(unsigned* value)
    {
        *value = 0;
        // pos is still on the 'u' at entry, so each round steps first and reads after. The digits
        // 00e9 build up as 0, 0, 14, 233.
        for (int k = 0; k < 4; ++k) {
            ++pos;
            if (pos >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[pos]))) {
                return false;
            }
            const unsigned char h = static_cast<unsigned char>(s[pos]);
            const int digit = std::isdigit(h) ? h - '0' : std::tolower(h) - 'a' + 10;
            *value = *value * 16 + static_cast<unsigned>(digit);
        }
        ++pos;
        return true;
    }
    // A \u escape at pos (on its 'u'). A surrogate must come as a pair, high then low:
    // one on its own is no character, and strict parsers refuse the text.
    bool UnicodeEscape()
    {
        unsigned unit = 0;
        // A low surrogate with no high one before it fails here; a unit outside both ranges is a
        // whole character and is accepted next.
        if (!Hex4(&unit) || (unit >= 0xDC00 && unit <= 0xDFFF)) {
            return false;
        }
        if (unit < 0xD800 || unit > 0xDBFF) {
            return true;
        }
        // After a high surrogate the next escape must follow at once: D83D then DE00 passes, D83D
        // followed by a letter fails.
        if (pos + 1 >= s.size() || s[pos] != '\\' || s[pos + 1] != 'u') {
            return false;
        }
        // Steps from the backslash to the 'u', where Hex4 expects pos to be.
        ++pos;
        return Hex4(&unit) && unit >= 0xDC00 && unit <= 0xDFFF;
    }
    // Optional minus, integer part without leading zeros, then optional fraction and exponent with
    // at least one digit each. For 01 it succeeds after the 0, and the caller refuses the 1 left
    // over; 1. and 1e fail here.
    bool Number()
    {
        const size_t start = pos;
        if (pos < s.size() && s[pos] == '-') ++pos;
        if (pos >= s.size()) return false;
        if (s[pos] == '0') {
            ++pos;
        } else if (s[pos] >= '1' && s[pos] <= '9') {
            while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) ++pos;
        } else {
            return false;
        }
        if (pos < s.size() && s[pos] == '.') {
            ++pos;
            if (pos >= s.size() || !std::isdigit(static_cast<unsigned char>(s[pos]))) return false;
            while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) ++pos;
        }
        if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
            ++pos;
            if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) ++pos;
            if (pos >= s.size() || !std::isdigit(static_cast<unsigned char>(s[pos]))) return false;
            while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) ++pos;
        }
        return pos > start;
    }
    // Recursive descent: the first character that is not space picks the kind of value, and on
    // success pos stands right after it, with trailing space left to the caller.
    bool Value()
    {
        // Bounds the recursion so that a deeply nested reply cannot exhaust the stack. Plain
        // values count as a level too: 64 nested arrays pass when the innermost is empty, but a
        // number inside it makes level 65 and fails.
        if (++depth > 64) {
            return false;
        }
        SkipSpace();
        if (pos >= s.size()) return false;
        bool ok = false;
        const char c = s[pos];
        if (c == '{') {
            ++pos;
            SkipSpace();
            if (pos < s.size() && s[pos] == '}') {
                ++pos;
                ok = true;
            } else {
                // ok turns true only at the closing brace; the other breaks leave it false. After
                // a comma the loop demands a new key, so a trailing comma is refused.
                while (true) {
                    SkipSpace();
                    if (!String()) break;
                    SkipSpace();
                    if (pos >= s.size() || s[pos] != ':') break;
                    ++pos;
                    if (!Value()) break;
                    SkipSpace();
                    if (pos < s.size() && s[pos] == ',') {
                        ++pos;
                        continue;
                    }
                    if (pos < s.size() && s[pos] == '}') {
                        ++pos;
                        ok = true;
                    }
                    break;
                }
            }
        } else if (c == '[') {
            ++pos;
            SkipSpace();
            if (pos < s.size() && s[pos] == ']') {
                ++pos;
                ok = true;
            } else {
                while (true) {
                    // A trailing comma fails here as well: Value meets the closing bracket, hands
                    // it to Number, and Number refuses it.
                    if (!Value()) break;
                    SkipSpace();
                    if (pos < s.size() && s[pos] == ',') {
                        ++pos;
                        continue;
                    }
                    if (pos < s.size() && s[pos] == ']') {
                        ++pos;
                        ok = true;
                    }
                    break;
                }
            }
        } else if (c == '"') {
            ok = String();
        } else if (c == 't') {
            ok = Literal("true");
        } else if (c == 'f') {
            ok = Literal("false");
        } else if (c == 'n') {
            ok = Literal("null");
        } else {
            // Whatever is left must be a number; a plus sign or an unknown letter is turned down
            // by Number.
            ok = Number();
        }
        --depth;
        return ok;
    }
};

// Room left for an inserted text in an event whose fixed parts take fixedBytes.
size_t Room(size_t bufferSize, size_t fixedBytes)
{
    // One byte is kept for the closing zero: a buffer of 255 with 80 fixed bytes leaves 174. The
    // comparison comes first because the unsigned subtraction would wrap to a huge room.
    return fixedBytes + 1 < bufferSize ? bufferSize - 1 - fixedBytes : 0;
}

}  // namespace

std::string FitEvent(const std::string& text, size_t bufferSize)
{
    // Strictly less, because the zero needs a byte too: 99 characters fit a buffer of 100, while
    // 100 do not.
    if (text.size() < bufferSize) {
        return text;
    }
    if (bufferSize < 3) {
        return std::string();  // not even "{}" fits
    }
    // The last top-level comma (outside strings and nested values) that leaves room for
    // the closing brace: everything before it is whole fields.
    const size_t limit = bufferSize - 1;  // characters the buffer holds before its zero
    size_t cut = 0;
    bool inString = false;
    int depth = 0;
    // A cut at index i keeps i characters and adds a brace, so i may be at most limit - 1. For
    // {"a":1,"b":2} and bufferSize 10, the comma at 6 is found and the result is {"a":1}.
    for (size_t i = 0; i < text.size() && i + 1 <= limit; ++i) {
        const char c = text[i];
        if (inString) {
            // Steps over the escaped character, so that an escaped quote is not taken for the end
            // of the string.
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 1) {
            // Later commas replace earlier ones, so as many whole fields as possible stay. Cutting
            // at a deeper comma would leave a nested value open.
            cut = i;
        }
    }
    // 0 can stand for "no cut found" because a comma at depth 1 has at least the opening brace
    // before it.
    return cut > 0 ? text.substr(0, cut) + "}" : std::string("{}");
}

std::string EscapeJson(const std::string& text)
{
    // SIZE_MAX serves as no limit, so the whole text is escaped.
    return EscapeBounded(text, SIZE_MAX);
}

bool IsCompleteJsonValue(const std::string& text)
{
    JsonChecker checker{text};
    if (!checker.Value()) {
        return false;
    }
    // Value stops right after the value, so only white space may remain. This refuses two values
    // in a row, such as 1 2; an empty text has already failed inside Value.
    checker.SkipSpace();
    return checker.pos == text.size();
}

int PlaybackTimeValue(uint32_t msLow, uint32_t msHigh, int sztime, bool* usedSztimeFallback)
{
    if (usedSztimeFallback) {
        *usedSztimeFallback = false;
    }
    // Above 90000, sztime wins whatever the millisecond halves hold; 90000 itself still goes on to
    // them.
    if (sztime > 90000) {
        return sztime;
    }
    // The halves join into one 64-bit count before dividing: high 1 and low 0 is 4294967296 ms,
    // which gives 4294967 seconds.
    const uint64_t ms = (static_cast<uint64_t>(msHigh) << 32) | msLow;
    const int seconds = static_cast<int>(static_cast<uint32_t>(ms / 1000));
    // Less than 1000 ms divides to 0, and a quotient whose low 32 bits read as negative is no
    // usable time either; both fall back to sztime, even if that is 0 or negative, and the flag
    // tells the caller.
    if (seconds <= 0) {
        if (usedSztimeFallback) {
            *usedSztimeFallback = true;
        }
        return sztime;
    }
    return seconds;
}

int ProgressValue(uint32_t valueLow, uint32_t valueHigh, int progress)
{
    // A progress other than 0, negative ones included, is passed on as it is; the 64-bit value
    // counts only when progress is 0.
    if (progress != 0) {
        return progress;
    }
    const uint64_t value = (static_cast<uint64_t>(valueHigh) << 32) | valueLow;
    // 99999 must be caught before the division, which would turn it into 99; other values are
    // scaled, so 45000 gives 45.
    if (value == 99999) {
        return 99999;
    }
    return static_cast<int>(static_cast<uint32_t>(value / 1000));
}

std::string SearchRecData(uint32_t handle, int starttime, int endtime, int type, uint32_t conn, int theend,
                          int usrdata)
{
    // Only the low byte of theend is sent, read as signed: 1 stays 1, 255 becomes -1 and 256
    // becomes 0.
    return Format(kSearchRecord,
                  "{\"cmd\":\"OnSearchRecData\", \"handle\":%u, \"starttime\":%d, \"endtime\":%d, \"type\":%d, "
                  "\"conn\":%u, \"theend\":%d, \"usrdata\":%d}",
                  handle, starttime, endtime, type, conn, static_cast<int8_t>(theend & 0xFF), usrdata);
}

std::string Connected(uint32_t handle, uint32_t conn, int usrdata)
{
    return Format(kMedium, "{\"cmd\":\"OnConnected\",\"error\":0,\"handle\":%u,\"conn\":%u, \"usrdata\":%d}", handle,
                  conn, usrdata);
}

std::string Disconnected(int error, uint32_t handle, uint32_t conn, int usrdata)
{
    return Format(kMedium, "{\"cmd\":\"OnDisconnected\",\"error\":%d,\"handle\":%u,\"conn\":%u, \"usrdata\":%d}",
                  error, handle, conn, usrdata);
}

std::string DisconnectAll(int error, uint32_t handle, uint32_t conn, int usrdata)
{
    return Format(kMedium, "{\"cmd\":\"OnDisconnectAll\",\"error\":%d,\"handle\":%u,\"conn\":%u, \"usrdata\":%d}",
                  error, handle, conn, usrdata);
}

std::string PlaybackUpdateTime(uint32_t handle, int time, uint32_t conn, int usrdata)
{
    return Format(kMedium,
                  "{\"cmd\":\"OnPlaybackUpdateTime\", \"handle\":%u, \"time\":%d, \"conn\":%u, \"usrdata\":%d}",
                  handle, time, conn, usrdata);
}

std::string DownLoadProgressUpdate(uint32_t handle, int progressnum, uint32_t conn, int usrdata)
{
    return Format(kMedium,
                  "{\"cmd\":\"OnDownLoadProgressUpdate\", \"handle\":%u, \"progressnum\":%d, \"conn\":%u, "
                  "\"usrdata\":%d}",
                  handle, progressnum, conn, usrdata);
}

std::string RecordEvent(uint32_t handle, int event, int value, uint32_t conn, int usrdata)
{
    return Format(kMedium,
                  "{\"cmd\":\"OnRecordEvent\", \"handle\":%u, \"event\":%d, \"value\":%d, \"conn\":%u, "
                  "\"usrdata\":%d}",
                  handle, event, value, conn, usrdata);
}

std::string RequestFailed(uint32_t handle, const char* request, int error, uint32_t conn, int usrdata)
{
    // A null request is sent as an empty string. The escaped temporary lives until Format returns,
    // so the pointer from c_str stays valid for the call.
    return Format(kMedium,
                  "{\"cmd\":\"OnRequestFailed\", \"handle\":%u, \"request\":\"%s\", \"error\":%d, \"conn\":%u, "
                  "\"usrdata\":%d}",
                  handle, EscapeJson(request ? request : "").c_str(), error, conn, usrdata);
}

std::string FirstFrame(uint32_t handle, uint8_t wallmode, uint32_t conn, int usrdata, int width, int height)
{
    // wallmode is promoted to int when passed through the variable arguments, which is why %d
    // matches a uint8_t.
    return Format(kMedium,
                  "{\"cmd\":\"OnFirstFrame\", \"handle\":%u, \"wallmode\":%d, \"conn\":%u, \"usrdata\":%d, "
                  "\"videowidth\":%d, \"videoheight\":%d}",
                  handle, wallmode, conn, usrdata, width, height);
}

namespace {

// The reply's bytes up to the first zero byte or length, whichever comes first.
std::string ReplyText(const char* data, int length)
{
    std::string reply;
    if (data && length > 0) {
        size_t n = 0;
        // The length test comes first so that data[length] is never read; the reply need not end
        // in a zero.
        while (n < static_cast<size_t>(length) && data[n] != '\0') {
            ++n;
        }
        reply.assign(data, n);
    }
    return reply;
}

// "buf" of the reply (the bytes of reply it carries in *carried), in the room an event
// of that length leaves.
std::string VconBuf(uint32_t handle, const std::string& reply, int length, uint32_t conn, int usrdata,
                    size_t* carried)
{
    // Measures the fixed parts with "buf" left out. The count finally sent is at most length, or
    // 0, so it never needs more characters than length takes up here.
    const std::string empty = Format(kVconData, "{\"cmd\":\"OnVconData\", \"handle\":%u, \"buf\":, \"len\":%d,\"conn\":%u, \"usrdata\":%d}",
                                     handle, length, conn, usrdata);
    const size_t room = Room(kVconData, empty.size());
    // The cheap size test spares the checker a reply that cannot go whole. A reply {"a":1} reaches
    // the page as an object, while an empty one is no JSON value and becomes an empty string
    // below.
    if (reply.size() <= room && IsCompleteJsonValue(reply)) {
        *carried = reply.size();
        return reply;
    }
    // Not a JSON value, or too long to fit whole: a string of what fits.
    return "\"" + EscapeBounded(reply, room >= 2 ? room - 2 : 0, carried) + "\"";
}

// "len" is the number of the reply's bytes that "buf" carries: a count that includes
// bytes cut off (at a zero byte, or to fit the buffer) would describe a reply the page
// never gets.
std::string VconDataOf(uint32_t handle, const std::string& buf, size_t carried, uint32_t conn, int usrdata)
{
    return Format(kVconData, "{\"cmd\":\"OnVconData\", \"handle\":%u, \"buf\":%s, \"len\":%d,\"conn\":%u, \"usrdata\":%d}",
                  handle, buf.c_str(), static_cast<int>(carried), conn, usrdata);
}

}  // namespace

std::string VconData(uint32_t handle, const char* data, int length, uint32_t conn, int usrdata)
{
    size_t carried = 0;
    const std::string buf = VconBuf(handle, ReplyText(data, length), length, conn, usrdata, &carried);
    return VconDataOf(handle, buf, carried, conn, usrdata);
}

std::string VconDataForConsole(uint32_t handle, const char* data, int length, uint32_t conn, int usrdata)
{
    // The masked copy tells the same length as the event posted.
    const std::string reply = ReplyText(data, length);
    // The first pass is run only for its count, the second only for its masked text. maskedCarried
    // is dropped, since masked text need not have the length of the real reply.
    size_t carried = 0;
    VconBuf(handle, reply, length, conn, usrdata, &carried);
    size_t maskedCarried = 0;
    const std::string buf =
        VconBuf(handle, ConsoleMask::MaskSecretValues(reply), length, conn, usrdata, &maskedCarried);
    return VconDataOf(handle, buf, carried, conn, usrdata);
}

std::string BeforeConnect(uint32_t conn, int winIndex, int usrdata)
{
    // With all three numbers at their longest this is 91 characters, within the 99 kSmall allows.
    // A longer format could make the fit drop usrdata.
    return Format(kSmall, "{\"cmd\":\"OnBeforeConnect\", \"conn\":%u, \"winIndex\":%d, \"usrdata\":%d}", conn, winIndex,
                  usrdata);
}

std::string Error(uint32_t code, const std::string& message)
{
    // The event with an empty message gives the size of the fixed parts, including this code's
    // digits: code 5 makes 47 bytes, which leaves 207 for the escaped message.
    const std::string bare = Format(kMedium, "{\"cmd\":\"OnError\", \"err_code\":\"%u\", \"err_msg\":\"\"}", code);
    const std::string escaped = EscapeBounded(message, Room(kMedium, bare.size()));
    return Format(kMedium, "{\"cmd\":\"OnError\", \"err_code\":\"%u\", \"err_msg\":\"%s\"}", code, escaped.c_str());
}

std::string MaxEvent(uint32_t handle, int eventNumber)
{
    return Format(kSmall, "{\"cmd\":\"OnMaxEvent\", \"handle\":%u, \"EventNumber\":%d}", handle, eventNumber);
}

std::string GetAnmationHandle(int phandle)
{
    return Format(kSmall, "{\"cmd\":\"OnGetAnmationHandle\", \"phandle\":%d}", phandle);
}

std::string GetCurrentPosition(int winIndex, int type, float x, float y, float z)
{
    // The floats go in as ready text because %f would print inf or nan, which is not JSON. Very
    // large coordinates can outgrow kSmall, and the fit then drops fields from the end, z first.
    return Format(kSmall, "{\"cmd\":\"OnGetCurrentPosition\", \"winIndex\":%d,\"type\":%d, \"x\":%s, \"y\":%s, \"z\":%s}",
                  winIndex, type, JsonFloat(x).c_str(), JsonFloat(y).c_str(), JsonFloat(z).c_str());
}

std::string GetcuriseselectIndex(int srcindex)
{
    // This cmd begins with a small o, unlike the other events, and a page comparing names exactly
    // depends on it.
    return Format(kSmall, "{\"cmd\":\"onGetcuriseselectIndex\", \"srcindex\":%d}", srcindex);
}

std::string SelectWin(int index)
{
    return Format(kSmall, "{\"cmd\":\"OnSelectWin\",\"index\":%d}", index);
}

std::string MouseDBClick(int max, int winIndex)
{
    return Format(kSmall, "{\"cmd\":\"OnMouseDBClick\", \"m_Max\":%d, \"winIndex\":%d}", max, winIndex);
}

std::string SearchDevice(const std::string& uid, int port, const std::string& ip, const std::string& name)
{
    // The three texts share what room the fixed parts leave, in field order.
    const std::string bare =
        Format(kMedium, "{\"cmd\":\"OnSearchDevice\", \"uid\":\"\", \"port\":\"%d\", \"ip\":\"\", \"DeviceName\":\"\"}",
               port);
    // A long uid can use up the room, and ip and name then go out empty. EscapeBounded returns no
    // more than the room it is given, so the subtractions cannot wrap below 0.
    size_t room = Room(kMedium, bare.size());
    const std::string u = EscapeBounded(uid, room);
    room -= u.size();
    const std::string i = EscapeBounded(ip, room);
    room -= i.size();
    const std::string n = EscapeBounded(name, room);
    return Format(kMedium, "{\"cmd\":\"OnSearchDevice\", \"uid\":\"%s\", \"port\":\"%d\", \"ip\":\"%s\", \"DeviceName\":\"%s\"}",
                  u.c_str(), port, i.c_str(), n.c_str());
}

std::string TutkGetChannelNumber(int count, const std::string& id)
{
    // Measured as in Error but against kSmall: a count of 4 makes 52 bytes and leaves 47 for the
    // escaped id.
    const std::string bare = Format(kSmall, "{\"cmd\":\"OnTutkgetchannelnumber\", \"count\":%d, \"id\":\"\"}", count);
    const std::string escaped = EscapeBounded(id, Room(kSmall, bare.size()));
    return Format(kSmall, "{\"cmd\":\"OnTutkgetchannelnumber\", \"count\":%d, \"id\":\"%s\"}", count, escaped.c_str());
}

std::string InitCompleted(uint32_t handle)
{
    // handle goes out as a quoted string here, while the other events with a handle send it as a
    // number.
    return Format(kSmall, "{\"cmd\":\"OnInitCompleted\", \"handle\":\"%u\"}", handle);
}

std::string AniEnd(int ctx)
{
    return Format(kSmall, "{\"cmd\":\"OnAniEnd\",\"ctx\":%d}", ctx);
}

std::string PresetEnd(int winIndex, int usrdata)
{
    // Both numbers at full length stay far below kMedium, so the fit never drops a field here.
    return Format(kMedium, "{\"cmd\":\"OnPresetEnd\", \"winIndex\":%d,  \"usrdata\":%d}", winIndex, usrdata);
}

}  // namespace EventText
