/*
 * Makes one forward pass over the text, from quoted string to quoted string, without parsing the
 * JSON structure. Unchanged text is copied in spans: `copied` marks where the next span starts,
 * and moves only when a value is masked.
 */
#include "plugin/ConsoleMask.h"

#include <cctype>
#include <cstddef>

namespace ConsoleMask {

namespace {

constexpr const char* kMask = "******";

bool IsSecretKey(const std::string& text, size_t begin, size_t end)
{
    static const char* const keys[] = {"password", "pwd", "verify", "token"};
    const size_t length = end - begin;
    for (const char* key : keys) {
        size_t k = 0;
        while (key[k] && k < length &&
               std::tolower(static_cast<unsigned char>(text[begin + k])) == static_cast<unsigned char>(key[k])) {
            ++k;
        }
        // Both must end together: "pwd2" matches three characters but has length 4, so it is no
        // secret key.
        if (!key[k] && k == length) {
            return true;
        }
    }
    return false;
}

// Index of the quote that closes the string opened at `open`, or npos.
size_t ClosingQuote(const std::string& text, size_t open)
{
    size_t i = open + 1;
    while (i < text.size() && text[i] != '"') {
        // A backslash takes the next character with it, so an escaped quote does not end the
        // string. This can step past the end, hence the check below.
        i += text[i] == '\\' ? 2 : 1;
    }
    return i < text.size() ? i : std::string::npos;
}

size_t SkipBlanks(const std::string& text, size_t i)
{
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) {
        ++i;
    }
    return i;
}

}  // namespace

std::string MaskSecretValues(const std::string& text)
{
    std::string masked;
    masked.reserve(text.size());
    size_t copied = 0;  // text before this index is in `masked`
    size_t i = text.find('"');
    while (i != std::string::npos) {
        const size_t keyClose = ClosingQuote(text, i);
        if (keyClose == std::string::npos) {
            break;
        }
        size_t next = keyClose + 1;
        const size_t colon = SkipBlanks(text, next);
        // The colon tells a key from a value that merely reads "token".
        if (IsSecretKey(text, i + 1, keyClose) && colon < text.size() && text[colon] == ':') {
            const size_t open = SkipBlanks(text, colon + 1);
            if (open < text.size() && text[open] == '"') {
                const size_t close = ClosingQuote(text, open);
                // For {"pwd":"abc"}, open is 7 and close is 11: this copies indexes 0 to 7, the
                // mask follows, and the final append resumes at the closing quote.
                masked.append(text, copied, open + 1 - copied);
                if (close == std::string::npos) {
                    return masked + kMask;  // never shown, however it ends
                }
                if (close > open + 1) {
                    masked += kMask;
                }
                copied = close;
                next = close + 1;
            }
        }
        // After any other key the search resumes behind it, so its string value is examined as a
        // possible key next.
        i = text.find('"', next);
    }
    masked.append(text, copied, std::string::npos);
    return masked;
}

}  // namespace ConsoleMask
