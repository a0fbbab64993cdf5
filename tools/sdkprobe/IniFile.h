#pragma once
// The INI reader of the batch device list.
//
// ini_load reads the whole file (path shorter than 256 characters, at most
// kIniMaxFileBytes) and splits it into entries; it frees what was loaded before and
// returns 1, or 0 when the path is too long or the file cannot be read whole. Lines end
// at CR, LF, CR LF or LF CR. A line holds a section header "[name]", a "key = value"
// pair (split at the first "="), or nothing; any other line, and a line longer than
// kIniMaxLineChars, is ignored. ";" or "#" outside single or double quotes starts a
// comment. Names, keys and values lose leading and trailing white space; names and keys
// compare without regard to ASCII case. An empty value counts as missing. The first
// entry of a key in the first section of a name wins.
//
// An IniFile belongs to one thread; the getters only read it.
#include <cstddef>
#include <string>
#include <vector>

namespace sdkprobe {

constexpr size_t kIniMaxPathChars = 255;
constexpr size_t kIniMaxLineChars = 1023;
constexpr size_t kIniMaxFileBytes = 1u << 20;

struct IniEntry {
    std::string section;  // "" before the first header
    int sectionNumber;    // counts the headers before the entry: 0 before the first
    std::string key;
    std::string value;
    size_t lineBegin;     // the entry's line in IniFile::text, without its line end
    size_t lineEnd;
    size_t nextLine;      // where the line after it begins
};

struct IniSection {
    std::string name;
    int number;           // as IniEntry::sectionNumber
    size_t end;           // where the line after its header or its last entry begins
};

struct IniFile {
    std::string path;     // of the last load that succeeded
    std::string text;     // the file as loaded
    std::vector<IniSection> sections;
    std::vector<IniEntry> entries;
};

// *why (when given) says what failed when it returns 0.
int ini_load(IniFile& ini, const char* path, std::string* why = nullptr);
void ini_free(IniFile& ini);

// Copies the value (at most size - 1 characters, always terminated when size > 0) and
// returns 1; when the key is missing copies the default (empty for null) and returns 0.
int ini_get_value(const IniFile& ini, const char* section, const char* key, char* out, size_t size,
                  const char* def);
// As ini_get_value, for a value that may stand in one pair of matching single or double
// quotes: the pair is removed before the value is cut to size.
int ini_get_string(const IniFile& ini, const char* section, const char* key, char* out, size_t size,
                   const char* def);
// The value as strtol reads it with base 0 (decimal, 0x hexadecimal, 0 octal), held to
// the int range; the default when the key is missing.
int ini_get_int(const IniFile& ini, const char* section, const char* key, int def);
// The value as a floating-point number, returned without its fraction (held to the int
// range); the default when the key is missing.
int ini_get_double(const IniFile& ini, const char* section, const char* key, int def);

// Writers (nothing in the batch test calls them). ini_set_string replaces the line of an
// existing key with "key = value" (a null value removes the line), adds "key = value"
// after the last entry of an existing section, or appends the section with the pair;
// then rewrites the file and loads it again. 1 on success; 0 without a loaded file, for
// a section, key or value holding a line end (or a section name holding "]"), or when
// the file cannot be written or would grow beyond kIniMaxFileBytes.
int ini_set_string(IniFile& ini, const char* section, const char* key, const char* value);
// The value formatted "0%o" (base 8), "0x%x" (base 16) or "%d" (any other base).
int ini_set_int(IniFile& ini, const char* section, const char* key, int value, int base);

// The pieces of the reader, for its tests.
// Takes the line that starts at *pos (without its line end) and moves *pos past the line
// end; false when *pos is at the end of the text.
bool ini_read_line(const std::string& text, size_t* pos, std::string* line);
// Removes leading and trailing spaces, tabs, vertical tabs and form feeds.
std::string ini_trim(const std::string& s);
// 0 when a and b are equal without regard to ASCII letter case.
int ini_strcasecmp(const std::string& a, const std::string& b);
// Splits "key = value" at the first "="; false when there is none.
bool ini_split_key_value(const std::string& content, std::string* key, std::string* value);
// The entry of key in the first section named section, or null.
const IniEntry* ini_find_section(const IniFile& ini, const char* section, const char* key);

}  // namespace sdkprobe
