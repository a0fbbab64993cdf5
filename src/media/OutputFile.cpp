/*
 * Gives a writer one descriptor and settles, by lstat in Open, whether its bytes go straight to a
 * new name or to a part file in the same folder. Open records the device and inode of what it
 * made, and RemoveMade compares them before unlinking, so that Discard or a failed Commit spares a
 * file put under that name meanwhile. Commit and Discard both end by leaving mFd at -1, the value
 * IsOpen tests.
 */
#include "media/OutputFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kPartSuffix[] = ".part";

// "b.png" gives ".", "/b.png" gives "/" and "/a/b.png" gives "/a".
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A fresh part file for a replacement, beside the name: "<name>.XXXXXX.part", or a
// shorter one when that would be too long a name.
int MakePartFile(const std::string& path, std::string* made)
{
    // Both stems lie in the target's folder, which keeps Commit's rename within one directory. The
    // first adds 12 characters to the name: where names may have 255, one of 250 would need 262,
    // fails with ENAMETOOLONG and gets the second stem.
    for (const std::string& stem : {path + ".", FolderOf(path) + "/"}) {
        std::string name = stem + "XXXXXX" + kPartSuffix;
        std::vector<char> buffer(name.begin(), name.end());
        buffer.push_back('\0');
        // mkostemps fills in the six X's in place, hence the writable copy, and must be told how
        // many characters follow them: 5 for ".part", without the terminating zero.
        const int fd = mkostemps(buffer.data(), static_cast<int>(sizeof kPartSuffix - 1), O_CLOEXEC);
        if (fd >= 0) {
            *made = buffer.data();
            return fd;
        }
        if (errno != ENAMETOOLONG)
            return -1;
    }
    return -1;
}

}  // namespace

OutputFile::OutputFile() = default;

OutputFile::~OutputFile()
{
    if (IsOpen())
        Discard();
}

bool OutputFile::CheckName(const std::string& path, std::string* why)
{
    std::string reason;
    struct stat st;
    if (path.empty()) {
        reason = "no file name";
    } else if (lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            reason = "the name is a symbolic link";
        else if (!S_ISREG(st.st_mode))
            reason = "the name is not a regular file";
    } else if (errno != ENOENT) {
        // ENOENT passes, even when it is the folder that is missing; Open's own open call then
        // reports that.
        reason = strerror(errno);
    }
    if (why)
        *why = reason;
    return reason.empty();
}

bool OutputFile::Fail(const std::string& why)
{
    mError = why;
    return false;
}

bool OutputFile::Open(const std::string& path)
{
    if (IsOpen())
        return Fail("already open");
    std::string why;
    if (!CheckName(path, &why))
        return Fail(why);
    mPath = path;
    struct stat existing;
    if (lstat(path.c_str(), &existing) == 0) {
        // CheckName saw a regular file; the part file is made exclusively, so a link
        // put there since cannot steer it.
        mFd = MakePartFile(path, &mWritePath);
        if (mFd < 0)
            return Fail(std::string("cannot create a file beside it: ") + strerror(errno));
        // mkostemps makes the file with mode 0600. The mask drops the file type bits, so an
        // st_mode of 0100644 is applied as 0644.
        fchmod(mFd, existing.st_mode & 07777);
        mReplacing = true;
    } else {
        // O_EXCL makes this fail if the name has appeared since the lstat above.
        mFd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (mFd < 0)
            return Fail(strerror(errno));
        mWritePath = path;
        mCreated = true;
    }
    struct stat made;
    if (fstat(mFd, &made) == 0) {
        mDevice = made.st_dev;
        mInode = made.st_ino;
    }
    mError.clear();
    return true;
}

int64_t OutputFile::Size() const
{
    struct stat st;
    return mFd >= 0 && fstat(mFd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

bool OutputFile::Commit()
{
    if (!IsOpen())
        return Fail("not open");
    const bool closed = close(mFd) == 0;
    // The text is taken before RemoveMade runs, because its system calls may change errno.
    const std::string why = closed ? "" : strerror(errno);
    mFd = -1;
    if (!closed) {
        RemoveMade();
        return Fail("the file did not close: " + why);
    }
    if (mReplacing && rename(mWritePath.c_str(), mPath.c_str()) != 0) {
        const std::string failed = strerror(errno);
        RemoveMade();
        return Fail("the file could not replace the existing one: " + failed);
    }
    // The part name is gone after the rename. mCreated is left alone because CreatedName still
    // reports it.
    mReplacing = false;
    return true;
}

void OutputFile::Discard()
{
    if (!IsOpen())
        return;
    close(mFd);
    mFd = -1;
    RemoveMade();
}

void OutputFile::RemoveMade()
{
    // Only the file this object made: the name may have been replaced meanwhile.
    struct stat st;
    if ((mCreated || mReplacing) && lstat(mWritePath.c_str(), &st) == 0 && st.st_dev == mDevice &&
        st.st_ino == mInode)
        unlink(mWritePath.c_str());
    mCreated = false;
    mReplacing = false;
}
