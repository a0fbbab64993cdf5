// Where the bytes of a recording or snapshot may go: a new file, or an existing
// regular file replaced whole at the end; never through a link, never into anything
// else, and a discard removes only what was made.
#include "support/MediaFixtures.h"

#include "media/OutputFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a comparison with the expected text
// fails instead of the helper reporting an error. The open follows links.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream is destroyed at the end of the statement, so the bytes are flushed and the
// file closed before the caller goes on. An existing file is truncated.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Writes straight to the descriptor, with no stream buffer in between, so the bytes can be looked
// for on disk at once. A short write counts as failure, as does -1.
bool Put(OutputFile& file, const std::string& text)
{
    return write(file.Fd(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Entries of a folder.
int Entries(const std::string& dir)
{
    // The iterator leaves out "." and ".." but yields links, hidden files and leftovers, so a part
    // file that was not cleaned up raises the count. It does not descend into subfolders.
    int n = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        (void)entry;
        ++n;
    }
    return n;
}

}  // namespace

TEST(OutputFile, NamesAndWhatBecomesOfThem)
{
    // Destroy calls neither Commit nor Discard and leaves the outcome to the destructor.
    enum class End { Commit, Discard, Destroy };
    const auto text = [](const char* expected) {
        return [expected](const std::string& path) {
            // symlink_status looks at the name itself, so a link to a regular file would fail here
            // although its content reads the same.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
            EXPECT_EQ(Read(path), expected);
        };
    };
    // With a status that follows links, a dangling link would pass as nothing.
    const auto nothing = [](const std::string& path) { EXPECT_FALSE(fs::exists(fs::symlink_status(path))); };
    const auto untouchedLink = [](const std::string& path) {
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path)));
        EXPECT_EQ(Read(fs::path(path).parent_path() / "target"), "target");
    };
    const auto danglingLink = [](const std::string& path) {
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path)));
        // Creating a file through the dangling link would make its target, so the target's absence
        // is checked too.
        EXPECT_FALSE(fs::exists(fs::path(path).parent_path() / "nowhere"));
    };
    const auto none = [](const std::string&) {};
    const auto old = [](const std::string& d) { Write(d + "/x.mov", "before"); };
    struct Row {
        const char* what;
        std::function<void(const std::string& dir)> setup;  // what is there before
        const char* name;                                   // in the folder
        bool opens;
        End end;
        std::function<void(const std::string& path)> check;  // what is at the name after
        int entries;                                         // and in the folder: no part file left
    } rows[] = {
        {"a new name is created", none, "x.mov", true, End::Commit, text("recorded"), 1},
        {"a new name discarded is gone", none, "x.mov", true, End::Discard, nothing, 0},
        {"a new name never committed is gone", none, "x.mov", true, End::Destroy, nothing, 0},
        {"an existing file is replaced at the end", old, "x.mov", true, End::Commit, text("recorded"), 1},
        {"an existing file stays when discarded", old, "x.mov", true, End::Discard, text("before"), 1},
        {"an existing file stays when never committed", old, "x.mov", true, End::Destroy, text("before"), 1},
        {"a link is not followed",
         [](const std::string& d) {
             Write(d + "/target", "target");
             ASSERT_EQ(symlink((d + "/target").c_str(), (d + "/x.mov").c_str()), 0);
         },
         "x.mov", false, End::Commit, untouchedLink, 2},
        {"a dangling link makes nothing",
         [](const std::string& d) { ASSERT_EQ(symlink((d + "/nowhere").c_str(), (d + "/x.mov").c_str()), 0); },
         "x.mov", false, End::Commit, danglingLink, 1},
        {"a folder is refused", [](const std::string& d) { mkdir((d + "/x.mov").c_str(), 0700); }, "x.mov", false,
         End::Commit, [](const std::string& p) { EXPECT_TRUE(fs::is_directory(p)); }, 1},
        {"a fifo is refused", [](const std::string& d) { mkfifo((d + "/x.mov").c_str(), 0600); }, "x.mov", false,
         End::Commit, [](const std::string& p) { EXPECT_TRUE(fs::is_fifo(p)); }, 1},
        {"a missing folder is refused", none, "missing/x.mov", false, End::Commit, nothing, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh folder for each row, so the entry count starts at zero and holds only what setup
        // and the output file made.
        TempDir dir;
        row.setup(dir.path());
        const std::string path = dir.File(row.name);
        {
            // The inner scope ends the output file's life before the checks below; the Destroy
            // rows depend on it.
            OutputFile file;
            ASSERT_EQ(file.Open(path), row.opens) << file.Error();
            if (row.opens) {
                // The expected value comes from the row's label: "new" must appear in the label of
                // every row that opens a name not there before, and in no label of a row that
                // opens an existing file.
                EXPECT_EQ(file.CreatedName(), std::string(row.what).find("new") != std::string::npos);
                ASSERT_TRUE(Put(file, "recorded"));
                if (!file.CreatedName()) {
                    // The bytes already written must not be visible under the name before Commit.
                    EXPECT_EQ(Read(path), "before") << "replaced only at the end";
                }
                if (row.end == End::Commit) {
                    EXPECT_TRUE(file.Commit()) << file.Error();
                } else if (row.end == End::Discard) {
                    file.Discard();
                }
            } else {
                // A refused open must leave a reason and no open file, and a Commit after it must
                // fail rather than report success.
                EXPECT_FALSE(file.Error().empty());
                EXPECT_FALSE(file.IsOpen());
                EXPECT_FALSE(file.Commit());
            }
        }
        row.check(path);
        // Counts what setup made as well: the link row expects 2, the link and its target.
        EXPECT_EQ(Entries(dir.path()), row.entries);
    }
}

// A replacement keeps the permission bits of the file it replaces.
TEST(OutputFile, ReplacementKeepsThePermissions)
{
    TempDir dir;
    const std::string path = dir.File("snap.png");
    Write(path, "before");
    // Set with chmod because the mode given at creation is cut by the umask.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    OutputFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(Put(file, "after"));
    ASSERT_TRUE(file.Commit());
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and keeps the permission, set-id and sticky
    // bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Read(path), "after");
}

// A discard removes only the file it made: one that took its name meanwhile stays.
TEST(OutputFile, DiscardLeavesAFileThatTookTheName)
{
    TempDir dir;
    const std::string path = dir.File("new.mov");
    OutputFile file;
    ASSERT_TRUE(file.Open(path));
    // Unlinking frees the name while the descriptor stays open, so the Write below makes a
    // different file under the same path.
    ASSERT_EQ(unlink(path.c_str()), 0);
    Write(path, "someone else's");
    file.Discard();
    EXPECT_EQ(Read(path), "someone else's");
}
