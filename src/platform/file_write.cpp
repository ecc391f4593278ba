/*
 * Makes the target's parent folders, fills a sibling file named after the process id, and renames
 * it over the target only once write, fsync and close have all succeeded. After a failed step the
 * sibling is unlinked.
 */
#include "platform/file_write.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void MakeParents(const std::string& path) {
    // Starts at 1 to skip a root slash: "a/b/c.txt" makes "a", then "a/b". Results are ignored,
    // since an existing folder is normal and a missing one makes the later open fail.
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        mkdir(path.substr(0, at).c_str(), 0755);
}

}  // namespace

bool Files_WriteWholeSafely(const char* path, const void* data, size_t size, std::string* error) {
    if (!path || !*path) {
        if (error) *error = "no file name";
        return false;
    }
    const std::string target = path;
    MakeParents(target);
    const std::string temporary = target + ".tmp" + std::to_string(getpid());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    const auto* bytes = static_cast<const char*>(data);
    size_t done = 0;
    bool ok = true;
    while (done < size) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (ok && fsync(fd) != 0) ok = false;
    const int savedErrno = errno;
    if (close(fd) != 0) ok = false;
    if (ok && rename(temporary.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) {
        if (error) *error = std::strerror(errno ? errno : savedErrno);
        unlink(temporary.c_str());
    }
    return ok;
}
