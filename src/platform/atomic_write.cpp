/*
 * Replaces a whole file by way of a temporary neighbour. The folders come first, then the
 * temporary file gets its mode, its bytes and a sync, and the rename comes last, so a reader of
 * the target finds either the old content or the new. A step that fails, up to and including the
 * rename, puts its reason in error and returns false.
 */
#include "platform/atomic_write.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

// Makes each longer prefix in turn: "a/b/c" gives "a", "a/b" and "a/b/c". The empty prefix before
// a leading slash is skipped.
bool MakeFolders(const std::string& folder, std::string* error) {
    std::string path;
    size_t start = 0;
    while (start < folder.size()) {
        size_t end = folder.find('/', start);
        if (end == std::string::npos) end = folder.size();
        path = folder.substr(0, end);
        start = end + 1;
        if (path.empty()) continue;
        if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
            *error = "cannot make folder '" + path + "': " + std::strerror(errno);
            return false;
        }
    }
    struct stat st;
    // mkdir also gives EEXIST when a plain file holds the name, so the full path is checked to be
    // a folder.
    if (!folder.empty() && (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        *error = "'" + folder + "' is not a folder";
        return false;
    }
    return true;
}

}  // namespace

bool Files_WriteWholeSafely(const char* path, const void* bytes, size_t size, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    if (!path || !*path) {
        *error = "no file name";
        return false;
    }
    // A write past the file size limit must fail with EFBIG instead of ending the process.
    static std::once_flag ignoreSizeSignal;
    std::call_once(ignoreSizeSignal, [] { ::signal(SIGXFSZ, SIG_IGN); });

    const std::string target = path;
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty()) {
        *error = "'" + target + "' names a folder";
        return false;
    }
    if (!MakeFolders(folder, error)) return false;

    std::string temp = (folder.empty() ? std::string() : folder + "/") + "." + base + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        *error = "cannot create a temporary file in '" + folder + "': " + std::strerror(errno);
        return false;
    }
    // The message is built first because close and unlink may change errno.
    auto fail = [&](const char* what) {
        *error = std::string(what) + " '" + temp + "': " + std::strerror(errno);
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    };
    // New files get the usual permissions; an existing file keeps its own.
    struct stat old;
    mode_t mode = 0666;
    if (::stat(target.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so the old mask goes straight back. With mask 022,
        // 0666 becomes 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    if (::fchmod(fd, mode) != 0) return fail("cannot set the mode of");
    const auto* p = static_cast<const char*>(bytes);
    // Null bytes give an empty file, whatever size says.
    size_t left = bytes ? size : 0;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("cannot write");
        }
        if (n == 0) {
            // A write that returns 0 sets no errno, and fail needs one to report.
            errno = ENOSPC;
            return fail("cannot write");
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the target name on
    // incomplete content.
    if (::fsync(fd) != 0) return fail("cannot sync");
    // Not through fail, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        *error = "cannot close '" + temp + "': " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        *error = "cannot rename '" + temp + "' to '" + target + "': " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable.
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    // The new file is already in place, so a failure here does not change the result.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
