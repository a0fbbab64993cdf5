/*
 * Reads an INI file whole into memory and splits it into a flat list of entries, each tagged with
 * its section's number and with byte offsets into the kept text. ini_load builds those lists in
 * file order; the getters search them through ini_find_section and convert the text they find. The
 * writers use the offsets to edit a copy of the text, write it out and load the file again, since
 * an edit shifts the offsets behind it. Pointers into the entries therefore last only until the
 * next load, free or successful write.
 */
#include "IniFile.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sdkprobe {
namespace {

// CR and LF are absent because ini_read_line has already cut them off.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The content before a comment mark that stands outside quotes.
std::string withoutComment(const std::string& line)
{
    // Holds the open quote character, or 0 outside quotes. The other kind of quote inside is plain
    // text, so "it's; ok" in double quotes keeps its semicolon. A quote left open runs to the end
    // of the line and hides later comment marks.
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';' || c == '#') {
            return line.substr(0, i);
        }
    }
    return line;
}

bool readWholeFile(const char* path, std::string* text, std::string* why)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        *why = std::string("cannot open it: ") + std::strerror(errno);
        return false;
    }
    text->clear();
    char buffer[4096];
    bool ok = true;
    for (;;) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, f);
        // Checked before the append, so the text never grows past the limit even by one buffer.
        if (text->size() + n > kIniMaxFileBytes) {
            *why = "it is larger than " + std::to_string(kIniMaxFileBytes) + " bytes";
            ok = false;
            break;
        }
        text->append(buffer, n);
        // A short read means end of file or an error, and ferror tells which. A file of exactly
        // 4096 bytes needs a second read, which returns 0.
        if (n < sizeof buffer) {
            ok = !std::ferror(f);
            if (!ok)
                *why = std::string("cannot read it: ") + std::strerror(errno);
            break;
        }
    }
    std::fclose(f);
    return ok;
}

void copyOut(const std::string& value, char* out, size_t size)
{
    if (!out || size == 0)
        return;
    // One byte is kept for the terminator: "abcdef" into size 4 gives "abc".
    const size_t n = value.size() < size - 1 ? value.size() : size - 1;
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
}

std::string stripQuotes(const std::string& v)
{
    // The length test keeps a lone quote character from counting as both ends of a pair.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

int clampToInt(long long v) { return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v); }

}  // namespace

// Each true result moves *pos forward, by the line or at least its line end, so a loop over it
// ends. An empty line is returned as "", but a line end at the very end of the text yields no
// extra empty line.
bool ini_read_line(const std::string& text, size_t* pos, std::string* line)
{
    if (*pos >= text.size())
        return false;
    const size_t begin = *pos;
    size_t end = begin;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n')
        ++end;
    line->assign(text, begin, end - begin);
    size_t next = end;
    if (next < text.size()) {
        const char first = text[next++];
        // CR LF and LF CR are one line end.
        if (next < text.size() && (text[next] == '\r' || text[next] == '\n') && text[next] != first)
            ++next;
    }
    *pos = next;
    return true;
}

std::string ini_trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

int ini_strcasecmp(const std::string& a, const std::string& b)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        // Bytes are compared unsigned, so those above 127 sort after ASCII wherever char is
        // signed.
        const int d = (unsigned char)lower(a[i]) - (unsigned char)lower(b[i]);
        if (d)
            return d;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool ini_split_key_value(const std::string& content, std::string* key, std::string* value)
{
    const size_t eq = content.find('=');
    if (eq == std::string::npos)
        return false;
    *key = ini_trim(content.substr(0, eq));
    *value = ini_trim(content.substr(eq + 1));
    return true;
}

int ini_load(IniFile& ini, const char* path, std::string* why)
{
    std::string ignored;
    if (!why)
        why = &ignored;
    // Clearing comes first, so a failed load leaves the IniFile empty rather than holding the
    // previous file.
    ini_free(ini);
    if (!path) {
        *why = "no path";
        return 0;
    }
    // The bounded scan stops after 256 characters, however long the path is.
    if (strnlen(path, kIniMaxPathChars + 1) > kIniMaxPathChars) {
        *why = "the path is longer than " + std::to_string(kIniMaxPathChars) + " characters";
        return 0;
    }
    std::string text;
    if (!readWholeFile(path, &text, why))
        return 0;
    std::string section, line, key, value;
    int sectionNumber = 0;
    // Section 0 stands for the text before the first header. It also makes sections.back() valid
    // for entries found there.
    ini.sections.push_back({"", 0, 0});
    for (size_t pos = 0;;) {
        const size_t begin = pos;
        if (!ini_read_line(text, &pos, &line))
            break;
        // ini_read_line has already moved pos, so skipping the line cannot stall the loop.
        if (line.size() > kIniMaxLineChars)
            continue;
        const std::string content = ini_trim(withoutComment(line));
        if (content.empty())
            continue;
        if (content.front() == '[') {
            // A "[" line without a closing "]" is dropped and the current section goes on.
            if (content.size() >= 2 && content.back() == ']') {
                section = ini_trim(content.substr(1, content.size() - 2));
                ++sectionNumber;
                ini.sections.push_back({section, sectionNumber, pos});
            }
            continue;
        }
        if (ini_split_key_value(content, &key, &value)) {
            // The offsets cover the raw line, comment and indentation included. For "a=1\r\nb=2"
            // the first entry gets lineBegin 0, lineEnd 3 and nextLine 5.
            ini.entries.push_back({section, sectionNumber, key, value, begin, begin + line.size(), pos});
            ini.sections.back().end = pos;
        }
    }
    // Set only once everything has been parsed; ini_set_string takes an empty path to mean that
    // nothing is loaded.
    ini.path = path;
    ini.text = std::move(text);
    return 1;
}

void ini_free(IniFile& ini)
{
    ini.path.clear();
    ini.text.clear();
    ini.sections.clear();
    ini.entries.clear();
}

const IniEntry* ini_find_section(const IniFile& ini, const char* section, const char* key)
{
    if (!section || !key)
        return nullptr;
    // Entries of later sections of the same name are not looked at.
    int first = -1;
    // Entries are in file order, so those of one section are adjacent and a change of number after
    // a match ends the search.
    for (const IniEntry& e : ini.entries) {
        if (first >= 0 && e.sectionNumber != first)
            break;
        if (ini_strcasecmp(e.section, section) != 0)
            continue;
        first = e.sectionNumber;
        if (ini_strcasecmp(e.key, key) == 0)
            return &e;
    }
    return nullptr;
}

namespace {

// The value of a present, non-empty key, or null.
const std::string* lookUp(const IniFile& ini, const char* section, const char* key)
{
    // The pointer refers into ini.entries and is valid until the next load or free.
    const IniEntry* e = ini_find_section(ini, section, key);
    return e && !e->value.empty() ? &e->value : nullptr;
}

int getCopy(const IniFile& ini, const char* section, const char* key, char* out, size_t size, const char* def,
            bool unquote)
{
    const std::string* v = lookUp(ini, section, key);
    if (!v) {
        // The default is copied as given; quotes in it are not removed.
        copyOut(def ? def : "", out, size);
        return 0;
    }
    copyOut(unquote ? stripQuotes(*v) : *v, out, size);
    return 1;
}

}  // namespace

int ini_get_value(const IniFile& ini, const char* section, const char* key, char* out, size_t size,
                  const char* def)
{
    return getCopy(ini, section, key, out, size, def, false);
}

int ini_get_string(const IniFile& ini, const char* section, const char* key, char* out, size_t size,
                   const char* def)
{
    return getCopy(ini, section, key, out, size, def, true);
}

int ini_get_int(const IniFile& ini, const char* section, const char* key, int def)
{
    const std::string* v = lookUp(ini, section, key);
    if (!v)
        return def;
    errno = 0;
    // Parsing stops at the first character that does not fit: "12abc" gives 12, "0x1F" 31, "010"
    // 8, and a value without digits gives 0, not the default.
    const long long n = std::strtoll(v->c_str(), nullptr, 0);
    return clampToInt(n);
}

int ini_get_double(const IniFile& ini, const char* section, const char* key, int def)
{
    const std::string* v = lookUp(ini, section, key);
    if (!v)
        return def;
    const double d = std::strtod(v->c_str(), nullptr);
    // NaN fails both range comparisons below and would reach the int cast, which is undefined for
    // it.
    if (std::isnan(d))
        return 0;
    // The range is tested before the cast because converting an out-of-range double is undefined.
    // The cast cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
    return d >= double(INT_MAX) ? INT_MAX : d <= double(INT_MIN) ? INT_MIN : int(d);
}

namespace {

bool oneLine(const char* s) { return !std::strchr(s, '\r') && !std::strchr(s, '\n'); }

bool rewrite(IniFile& ini, const std::string& text)
{
    // Tested before fopen, since mode "wb" empties the file.
    if (text.size() > kIniMaxFileBytes)
        return false;
    // A copy is needed: ini_load clears ini.path before it uses the path it was given.
    const std::string path = ini.path;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Buffered data may reach the disk only in fclose, so its result counts as part of the write.
    const bool closed = std::fclose(f) == 0;
    return written && closed && ini_load(ini, path.c_str()) == 1;
}

}  // namespace

int ini_set_string(IniFile& ini, const char* section, const char* key, const char* value)
{
    if (ini.path.empty() || !section || !key || !oneLine(section) || !oneLine(key) || std::strchr(section, ']') ||
        (value && !oneLine(value)))
        return 0;
    std::string text = ini.text;
    const std::string pair = std::string(key) + " = " + (value ? value : "");
    // Unlike the getters, this finds a key with an empty value too, so its line is replaced
    // instead of a second one being added.
    if (const IniEntry* e = ini_find_section(ini, section, key)) {
        if (value)
            text.replace(e->lineBegin, e->lineEnd - e->lineBegin, pair);
        else
            text.erase(e->lineBegin, e->nextLine - e->lineBegin);
        return rewrite(ini, text) ? 1 : 0;
    }
    if (!value)
        return 1;  // nothing to remove
    for (const IniSection& s : ini.sections) {
        // Number 0 has no header, so a section name never selects it.
        if (s.number == 0 || ini_strcasecmp(s.name, section) != 0)
            continue;
        // A last line without a line end gets one, so that the pair stands on its own line.
        const bool needsBreak = s.end > 0 && text[s.end - 1] != '\n' && text[s.end - 1] != '\r';
        // The end follows the last entry, not the blank lines or comments after it: in
        // "[cam]\na=1\n\n[x]" the pair goes in at offset 10, before the blank line.
        text.insert(s.end, (needsBreak ? "\n" : "") + pair + "\n");
        return rewrite(ini, text) ? 1 : 0;
    }
    // The leading line break ends an unfinished last line, or leaves a blank line before the new
    // header.
    text += "\n[" + std::string(section) + "]\n" + pair + "\n";
    return rewrite(ini, text) ? 1 : 0;
}

// The prefixes match what ini_get_int detects with base 0: 8 in base 8 is written "010" and reads
// back as 8.
int ini_set_int(IniFile& ini, const char* section, const char* key, int value, int base)
{
    char text[32];
    if (base == 8)
        std::snprintf(text, sizeof text, "0%o", unsigned(value));
    else if (base == 16)
        std::snprintf(text, sizeof text, "0x%x", unsigned(value));
    else
        std::snprintf(text, sizeof text, "%d", value);
    return ini_set_string(ini, section, key, text);
}

}  // namespace sdkprobe
