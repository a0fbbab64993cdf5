/*
 * Pins down the INI reader and writers by running small files through them. The fixture gives each
 * test its own folder; Load writes a text there and reads it into ini_, and Value looks a key up
 * in a form that shows both the return code and the copied text. Tables hold the rules one row
 * each, and the small parsing functions are also tested alone. The writer tests compare the file's
 * bytes afterwards and then look the value up again, so both the disk and the loaded copy must
 * agree.
 */
#include "IniFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace sdkprobe;

namespace {

// ini_ lives through a whole test while Load may run many times, so a load has to replace the
// earlier entries: rows that expect a missing key would fail if an older k survived.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/sdkprobe-ini-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        // rmdir removes only an empty folder, so the file has to go first.
        std::remove(Path().c_str());
        rmdir(dir_.c_str());
    }
    std::string Path() const { return dir_ + "/devices.ini"; }
    // Writes text as the file and loads it.
    void Load(const std::string& text)
    {
        // Binary mode keeps CR and LF exactly as the test wrote them. The temporary stream closes
        // at the end of the statement, so ini_load sees the complete text.
        std::ofstream(Path(), std::ios::binary) << text;
        // A failed assertion leaves only Load; the calling test goes on.
        ASSERT_EQ(ini_load(ini_, Path().c_str()), 1);
    }
    // The value of section/key through ini_get_value, or "<missing>".
    std::string Value(const char* section, const char* key, size_t size = 1024)
    {
        // The buffer starts full of filler, so a reader that forgot the terminating zero would
        // return visible junk instead of a clean value.
        std::string out(size, '\x7f');
        // A failed lookup wraps whatever was copied, so "<missing:<missing>>" proves two things at
        // once: the call returned 0 and it still copied the default into the buffer.
        return ini_get_value(ini_, section, key, &out[0], size, "<missing>") ? out.c_str()
                                                                            : "<missing:" + std::string(out.c_str()) + ">";
    }

    std::string dir_;
    IniFile ini_;
};

}  // namespace

// The reader's rules, one row each: the file, where to look, what it gives.
TEST_F(IniFileTest, ReaderRules)
{
    const std::string longValue(1019, 'v');  // "k = " + 1019 characters: a line of 1023
    const struct {
        const char* rule;
        std::string text;
        const char* section;
        const char* key;
        std::string expected;
    } rows[] = {
        {"plain pair", "[config]\ncount = 3\n", "config", "count", "3"},
        {"names and keys ignore ASCII case", "[Config]\nCOUNT=3\n", "cONFIG", "Count", "3"},
        {"white space is trimmed", "  [ dev ]  \n\t key \t=\t a b \t\n", "dev", "key", "a b"},
        {"split at the first =", "[a]\nk = x=y\n", "a", "k", "x=y"},
        {"; starts a comment", "[a]\nk = v ; note\n", "a", "k", "v"},
        {"# starts a comment", "# head\n[a] # sect\nk = v#x\n", "a", "k", "v"},
        {"a comment mark inside quotes is text", "[a]\nk = \"v;#w\" ; c\n", "a", "k", "\"v;#w\""},
        {"single quotes too", "[a]\nk = 'v;w'\n", "a", "k", "'v;w'"},
        {"CR ends a line", "[a]\rk=v\r", "a", "k", "v"},
        {"CR LF is one line end", "[a]\r\nk=v\r\n", "a", "k", "v"},
        {"LF CR is one line end", "[a]\n\rk=v\n\r", "a", "k", "v"},
        {"no line end at the end", "[a]\nk=v", "a", "k", "v"},
        {"an empty value is missing", "[a]\nk=\n", "a", "k", "<missing:<missing>>"},
        {"a missing key", "[a]\nj=1\n", "a", "k", "<missing:<missing>>"},
        {"a missing section", "[b]\nk=1\n", "a", "k", "<missing:<missing>>"},
        {"a key of another section", "[a]\n[b]\nk=1\n", "a", "k", "<missing:<missing>>"},
        {"other lines are ignored", "[a]\njunk line\nk=v\n", "a", "k", "v"},
        {"a broken header is ignored", "[a]\n[broken\nk=v\n", "a", "k", "v"},
        {"the first entry wins", "[a]\nk=1\nk=2\n", "a", "k", "1"},
        {"the first section of a name wins", "[a]\nj=1\n[a]\nk=2\n", "a", "k", "<missing:<missing>>"},
        {"a line of 1023 characters is read", "[a]\nk = " + longValue + "\n", "a", "k", longValue},
        {"a longer line is ignored", "[a]\nk = " + longValue + "v\n", "a", "k", "<missing:<missing>>"},
        {"keys before any section", "k=v\n[a]\n", "", "k", "v"},
    };
    for (const auto& row : rows) {
        Load(row.text);
        EXPECT_EQ(Value(row.section, row.key), row.expected) << row.rule;
    }
}

TEST_F(IniFileTest, ValuesAreCutToTheBuffer)
{
    Load("[a]\nk = abcdef\n");
    // The size includes the terminating zero: 4 leaves room for "abc", and 7 just fits the six
    // characters of "abcdef".
    EXPECT_EQ(Value("a", "k", 4), "abc");
    EXPECT_EQ(Value("a", "k", 7), "abcdef");
    char untouched = 'x';
    // With size 0 there is no room even for the terminator, so nothing may be written, yet the key
    // still counts as found.
    EXPECT_EQ(ini_get_value(ini_, "a", "k", &untouched, 0, ""), 1);
    EXPECT_EQ(untouched, 'x');
    char out[8] = "zzzzzzz";
    // A null default acts as an empty string and overwrites the old contents.
    EXPECT_EQ(ini_get_value(ini_, "a", "missing", out, sizeof out, nullptr), 0);
    EXPECT_STREQ(out, "");
}

// ini_get_string removes one pair of matching quotes, before the value is cut.
TEST_F(IniFileTest, StringsLoseOnePairOfQuotes)
{
    // Quotes go only as a matching pair, so a lone quote or a mixed pair stays. The size 4 row
    // shows the order: stripping first gives abcdef and then "abc", whereas cutting first would
    // keep the opening quote and lose the c.
    const struct {
        const char* value;
        size_t size;
        const char* expected;
    } rows[] = {
        {"\"secret\"", 128, "secret"}, {"'secret'", 128, "secret"},  {"\"secret'", 128, "\"secret'"},
        {"\"\"x\"\"", 128, "\"x\""},    {"\"", 128, "\""},            {"\"abcdef\"", 4, "abc"},
        {"plain", 128, "plain"},
    };
    for (const auto& row : rows) {
        Load(std::string("[device1]\npwd = ") + row.value + "\n");
        char out[128];
        EXPECT_EQ(ini_get_string(ini_, "device1", "pwd", out, row.size, ""), 1) << row.value;
        EXPECT_STREQ(out, row.expected) << row.value;
    }
}

TEST_F(IniFileTest, IntegersAsStrtolReadsThemWithBaseZero)
{
    // Base zero lets the prefix choose: 0x3 is hexadecimal and 010 is octal 8. Trailing text is
    // ignored, and a value with no digits gives 0, not the default of -7, which is kept for
    // missing keys. Numbers beyond the int range are clamped to its ends.
    const struct {
        const char* value;
        int expected;
    } rows[] = {{"3", 3}, {"0x3", 3}, {"010", 8}, {"-2", -2}, {"12abc", 12}, {"abc", 0},
                {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}};
    for (const auto& row : rows) {
        Load(std::string("[config]\ncount = ") + row.value + "\n");
        EXPECT_EQ(ini_get_int(ini_, "config", "count", -7), row.expected) << row.value;
    }
    EXPECT_EQ(ini_get_int(ini_, "config", "missing", -7), -7);

    Load("[n]\na = 2.7\nb = -2.7\nc = 1e300\n");
    // ini_get_double gives whole numbers: fractions are dropped towards zero, so -2.7 becomes -2
    // and not -3, and 1e300 is clamped to INT_MAX.
    EXPECT_EQ(ini_get_double(ini_, "n", "a", 0), 2);
    EXPECT_EQ(ini_get_double(ini_, "n", "b", 0), -2);
    EXPECT_EQ(ini_get_double(ini_, "n", "c", 0), INT_MAX);
    EXPECT_EQ(ini_get_double(ini_, "n", "d", 5), 5);
}

TEST_F(IniFileTest, LoadFailuresLeaveNothingLoaded)
{
    Load("[config]\ncount = 3\n");
    EXPECT_EQ(ini_load(ini_, (dir_ + "/none.ini").c_str()), 0);
    EXPECT_EQ(ini_get_int(ini_, "config", "count", 0), 0) << "a failed load frees what was loaded";

    const std::string longPath = "/tmp/" + std::string(251, 'p');  // 256 characters
    EXPECT_EQ(ini_load(ini_, longPath.c_str()), 0);
    EXPECT_EQ(ini_load(ini_, nullptr), 0);

    // The valid section and key take 8 bytes, so the file is 8 bytes over the limit. It must be
    // refused as a whole, even though its start could be read.
    std::ofstream(Path(), std::ios::binary) << "[a]\nk=v\n" << std::string(kIniMaxFileBytes, ';');
    EXPECT_EQ(ini_load(ini_, Path().c_str()), 0);
}

// A file that is no INI text at all loads without harm and holds what its lines hold.
TEST_F(IniFileTest, MalformedFileLoads)
{
    std::string junk;
    // 7919 is odd, so each run of 256 steps yields every byte value once, including zero bytes,
    // line ends, brackets and quotes.
    for (int i = 0; i < 5000; ++i)
        junk += char((i * 7919) % 256);
    // The leading line end closes the junk so that [a] starts a line of its own. The zero byte is
    // added as a char because inside a literal it would cut the text short.
    junk += std::string("\n[a]\nk=v\n") + '\0' + "x=y\n[" + std::string(2000, '[') + "\n=\n\"unterminated = 1";
    Load(junk);
    EXPECT_EQ(Value("a", "k"), "v");
    EXPECT_EQ(Value("a", "unterminated"), "<missing:<missing>>");
}

TEST(IniPiecesTest, ReadLine)
{
    const std::string text = "a\r\nb\n\rc\r\rd\n";
    std::vector<std::string> lines;
    std::string line;
    // ini_read_line moves pos past the line and its end, and returns false once the text is used
    // up.
    for (size_t pos = 0; ini_read_line(text, &pos, &line);)
        lines.push_back(line);
    // Two different end characters in a row count as one line end, two equal ones as two. So the
    // CR CR after c yields an empty line, while CR LF and LF CR do not.
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "", "d"}));
}

TEST(IniPiecesTest, TrimCompareSplit)
{
    EXPECT_EQ(ini_trim(" \t\v\fa b\t "), "a b");
    EXPECT_EQ(ini_trim("   "), "");
    EXPECT_EQ(ini_strcasecmp("DeVice1", "device1"), 0);
    EXPECT_NE(ini_strcasecmp("device1", "device10"), 0);
    // These two bytes differ by 0x20, just like an ASCII letter pair, so folding by that bit alone
    // would wrongly match them.
    EXPECT_NE(ini_strcasecmp("\xc4", "\xe4"), 0) << "only ASCII letters fold";
    std::string k, v;
    EXPECT_TRUE(ini_split_key_value(" id = a = b ", &k, &v));
    EXPECT_EQ(k, "id");
    EXPECT_EQ(v, "a = b");
    EXPECT_FALSE(ini_split_key_value("no pair", &k, &v));
}

// The writers edit the file in place and load it again.
TEST_F(IniFileTest, WritersEditTheFile)
{
    // Replacing rewrites the whole line: the old comment goes and the key takes the caller's
    // spelling, k becoming K. Other lines keep their bytes, CR LF included. A new key goes right
    // after the section's last entry, before any blank line, and a new section gets a blank line
    // in front. Removing an absent key succeeds and changes nothing.
    const struct {
        const char* rule;
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    } rows[] = {
        {"an existing key is replaced", "[a]\nk=1 ; old\nj=2\n", "a", "K", "3", "[a]\nK = 3\nj=2\n"},
        {"a null value removes the line", "[a]\r\nk=1\r\nj=2\r\n", "a", "k", nullptr, "[a]\r\nj=2\r\n"},
        {"a missing key follows the last entry", "[a]\nk=1\n\n[b]\nx=1\n", "a", "j", "2",
         "[a]\nk=1\nj = 2\n\n[b]\nx=1\n"},
        {"into a section without entries", "[a]\n[b]\n", "a", "j", "2", "[a]\nj = 2\n[b]\n"},
        {"after a last line without a line end", "[a]\nk=1", "a", "j", "2", "[a]\nk=1\nj = 2\n"},
        {"a missing section is appended", "[a]\nk=1\n", "b", "j", "2", "[a]\nk=1\n\n[b]\nj = 2\n"},
        {"removing what is not there", "[a]\nk=1\n", "a", "j", nullptr, "[a]\nk=1\n"},
    };
    for (const auto& row : rows) {
        Load(row.before);
        EXPECT_EQ(ini_set_string(ini_, row.section, row.key, row.value), 1) << row.rule;
        std::ifstream in(Path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, row.after) << row.rule;
        // A null value stands for a removal, so there is nothing to look up.
        if (row.value) {
            EXPECT_EQ(Value(row.section, row.key), row.value) << row.rule << ": loaded again";
        }
    }

    Load("[config]\n");
    // The base is written as a prefix that the reader understands: 8 in base 8 becomes 010 and 255
    // in base 16 becomes 0xff, which ini_get_int turns back into 255.
    EXPECT_EQ(ini_set_int(ini_, "config", "a", 8, 8), 1);
    EXPECT_EQ(ini_set_int(ini_, "config", "b", 255, 16), 1);
    EXPECT_EQ(ini_set_int(ini_, "config", "c", -3, 10), 1);
    EXPECT_EQ(Value("config", "a"), "010");
    EXPECT_EQ(Value("config", "b"), "0xff");
    EXPECT_EQ(ini_get_int(ini_, "config", "b", 0), 255);
    EXPECT_EQ(Value("config", "c"), "-3");

    // A line end inside a value would add lines of its own choosing.
    EXPECT_EQ(ini_set_string(ini_, "config", "count", "1\n[device1]\nid=X"), 0);
    // A section name is checked as well, since this one would close its header early and open a
    // second one.
    EXPECT_EQ(ini_set_string(ini_, "a]\n[b", "k", "v"), 0);
    // The refused write must leave no trace, so count is still missing and the default comes back.
    EXPECT_EQ(ini_get_int(ini_, "config", "count", -1), -1);
    IniFile empty;
    EXPECT_EQ(ini_set_string(empty, "a", "k", "v"), 0) << "nothing loaded";
}
