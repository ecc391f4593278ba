/*
 * Thin wrappers over POSIX file calls that keep no state of their own between calls. Failure comes
 * back in the return value: false, null, -1, 0, an empty string or an errno number, depending on
 * the function. Making a tree climbs to the nearest existing parent and creates folders on the way
 * back; removing one empties each folder before deleting it.
 */
#include "platform/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

std::string Files_CurrentFolder() {
    // Asked for every file name a script resolves: a path that fits the stack buffer takes no
    // allocation beyond its result.
    char local[4096];
    if (::getcwd(local, sizeof local)) return std::string(local);
    // Only ERANGE means the buffer was too small; other errors would not be cured by a larger one.
    if (errno != ERANGE) return std::string();
    std::vector<char> buffer(2 * sizeof local);
    while (!::getcwd(buffer.data(), buffer.size())) {
        // Sizes double from 8192. A buffer of exactly 1 MiB still passes this test, so the last
        // attempt is made with 2 MiB.
        if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

bool Files_MakeFolder(const char* path) { return path && *path && ::mkdir(path, 0777) == 0; }

bool Files_MakeFolderTree(const char* path) {
    if (!path || !*path) return false;
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    struct stat st;
    // An existing path ends the recursion: true for a folder or a link to one, false for anything
    // else.
    if (::stat(p.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const size_t slash = p.rfind('/');
    // For "a/b/c" this makes "a", then "a/b". A slash at index 0 is the root, which needs no
    // making.
    if (slash != std::string::npos && slash > 0) {
        if (!Files_MakeFolderTree(p.substr(0, slash).c_str())) return false;
    }
    // EEXIST still counts as success if a folder is there now, as when another process made it
    // after the stat above.
    return ::mkdir(p.c_str(), 0777) == 0 || (errno == EEXIST && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

bool Files_RemoveTree(const char* path) {
    if (!path || !*path) return false;
    struct stat st;
    // lstat does not follow links, so a link to a folder is refused here instead of having its
    // target emptied.
    if (::lstat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    DIR* dir = ::opendir(path);
    if (!dir) return false;
    bool ok = true;
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        const std::string child = std::string(path) + "/" + name;
        struct stat cs;
        if (::lstat(child.c_str(), &cs) != 0) {
            ok = false;
            break;
        }
        if (S_ISDIR(cs.st_mode)) {
            if (!Files_RemoveTree(child.c_str())) {
                ok = false;
                break;
            }
            continue;
        }
        // A link is removed itself; its target is never touched.
        if (!S_ISLNK(cs.st_mode) && !(cs.st_mode & S_IWUSR)) ::chmod(child.c_str(), cs.st_mode | S_IWUSR);
        if (::unlink(child.c_str()) != 0) {
            ok = false;
            break;
        }
    }
    ::closedir(dir);
    // The first failure stops the walk and keeps this folder, but entries already removed stay
    // removed.
    return ok && ::rmdir(path) == 0;
}

bool Files_DeleteFile(const char* path) { return path && *path && ::unlink(path) == 0; }

int Files_Rename(const char* from, const char* to) {
    if (!from || !to) return -1;
    return ::rename(from, to) == 0 ? 0 : -1;
}

bool Files_IsRegular(const char* path) {
    struct stat st;
    return path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// For a writable folder "/x/.cfg/" the trailing slash is dropped, the base name is ".cfg" and the
// result is 2 + 16 = 18. A path that cannot be examined gives 0, and so does a writable device
// with a plain name.
uint32_t Files_Attributes(const char* path) {
    struct stat st;
    if (!path || !*path || ::stat(path, &st) != 0) return 0;
    uint32_t mask = 0;
    if (::access(path, W_OK) != 0) mask |= 1;
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const size_t slash = p.rfind('/');
    const std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
    if (!base.empty() && base[0] == '.' && base != "." && base != "..") mask |= 2;
    if (S_ISDIR(st.st_mode)) mask |= 16;
    if (S_ISREG(st.st_mode)) mask |= 32;
    return mask;
}

std::FILE* Files_Open(const char* path, const char* mode) {
    if (!path || !*path || !mode) return nullptr;
    return std::fopen(path, mode);
}

// Returns 0 on success, else the errno value of the first failure. Text written before a failure
// stays in the file.
int Files_AppendText(const char* path, const char* text, size_t size) {
    if (!path || !*path) return ENOENT;
    int fd;
    do fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    int error = 0;
    while (size > 0) {
        const ssize_t n = ::write(fd, text, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        // A write may take only part of the text; the loop goes on with the rest.
        text += n;
        size -= static_cast<size_t>(n);
    }
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    return error;
}

std::string Files_TempFolder() {
    const char* dir = std::getenv("TMPDIR");
    if (dir && *dir) return dir;
    return "/tmp";
}

// Names are appended to what the vector already holds, in the system's order, with "." and ".."
// included.
bool Files_ListFolder(const char* path, std::vector<std::string>* names) {
    if (!path || !*path || !names) return false;
    DIR* dir = ::opendir(path);
    if (!dir) return false;
    while (dirent* entry = ::readdir(dir)) names->emplace_back(entry->d_name);
    ::closedir(dir);
    return true;
}
