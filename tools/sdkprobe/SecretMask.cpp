/*
 * Copies a reply while masking the string values of secret keys, without building a JSON tree.
 * maskSecrets walks from quote to quote, uses stringEnd to find where each string closes, and asks
 * isSecretKey about its text. A string counts as a key only if a colon follows, so the value in
 * {"type":"pwd"} stays as it is.
 */
#include "SecretMask.h"

#include <cstring>

namespace sdkprobe {
namespace {

// Entries must be lower case, because isSecretKey lowers the key's letters but not these.
const char* const kSecretKeys[] = {"password", "pwd", "verify", "token"};

bool isSecretKey(const std::string& key)
{
    for (const char* k : kSecretKeys) {
        // Equal lengths keep k[i] in range below, and a longer key such as "pwd2" does not match.
        if (key.size() != std::strlen(k))
            continue;
        bool same = true;
        for (size_t i = 0; i < key.size() && same; ++i) {
            char c = key[i];
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
            same = c == k[i];
        }
        if (same)
            return true;
    }
    return false;
}

// The end of the JSON string that starts at the quote at `open` (the index of its
// closing quote), or npos when it does not end.
size_t stringEnd(const std::string& s, size_t open)
{
    for (size_t i = open + 1; i < s.size(); ++i) {
        // Steps over the escaped character, so the \" inside "a\"b" does not end the string.
        if (s[i] == '\\')
            ++i;
        else if (s[i] == '"')
            return i;
    }
    return std::string::npos;
}

}  // namespace

std::string maskSecrets(const char* data, size_t size)
{
    const std::string in = data ? std::string(data, size) : std::string();
    std::string out;
    size_t i = 0;
    while (i < in.size()) {
        if (in[i] != '"') {
            out += in[i++];
            continue;
        }
        const size_t keyEnd = stringEnd(in, i);
        if (keyEnd == std::string::npos) {
            out.append(in, i, std::string::npos);
            break;
        }
        out.append(in, i, keyEnd + 1 - i);
        const std::string key = in.substr(i + 1, keyEnd - i - 1);
        i = keyEnd + 1;
        // j looks ahead while i marks what is already copied; a continue below leaves i alone, so
        // the skipped text is still copied by later passes.
        size_t j = i;
        while (j < in.size() && (in[j] == ' ' || in[j] == '\t'))
            ++j;
        if (!isSecretKey(key) || j >= in.size() || in[j] != ':')
            continue;
        ++j;
        while (j < in.size() && (in[j] == ' ' || in[j] == '\t'))
            ++j;
        if (j >= in.size() || in[j] != '"')
            continue;
        const size_t valueEnd = stringEnd(in, j);
        if (valueEnd == std::string::npos) {
            out.append(in, i, j + 1 - i);  // an unterminated secret is not shown either
            out += "******";
            return out;
        }
        out.append(in, i, j + 1 - i);
        // An empty value stays "", and any other gets the same six stars, which hides its length.
        if (valueEnd > j + 1)
            out += "******";
        out += '"';
        i = valueEnd + 1;
    }
    return out;
}

}  // namespace sdkprobe
