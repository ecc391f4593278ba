#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

struct Folders {
    std::mutex lock;
    std::string program;
    bool programSet = false;
    std::string save;
};

Folders& TheFolders() {
    static Folders* folders = new Folders();  // lives through static destruction
    return *folders;
}

std::string WithTrailingSlash(const char* folder) {
    std::string s = folder ? folder : "";
    if (!s.empty() && s.back() != '/') s.push_back('/');
    return s;
}

bool AsciiEqualNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

// The entry of directory that names component, exactly or else by case-insensitive match.
bool MatchComponent(const std::string& directory, const std::string& component, std::string* name) {
    std::string exact = directory + component;
    struct stat st;
    if (::stat(exact.c_str(), &st) == 0) {
        *name = component;
        return true;
    }
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!dir) return false;
    bool found = false;
    while (struct dirent* entry = ::readdir(dir)) {
        const char* candidate = entry->d_name;
        if (std::strcmp(candidate, ".") == 0 || std::strcmp(candidate, "..") == 0) continue;
        if (!AsciiEqualNoCase(candidate, component.c_str())) continue;
        if (!found || std::strcmp(candidate, name->c_str()) < 0) *name = candidate;
        found = true;
    }
    ::closedir(dir);
    return found;
}

}  // namespace

std::string Files_ExecutableFolder() {
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return std::string();
        if (static_cast<size_t>(n) < buffer.size()) {
            std::string path(buffer.data(), static_cast<size_t>(n));
            size_t slash = path.rfind('/');
            return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        }
        if (buffer.size() >= (1u << 20)) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

std::string Files_DefaultSaveFolder(const char* gameName) {
    if (!gameName || !*gameName) return std::string();
    std::string base;
    // The data-home variable counts only when it holds an absolute path.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') {
        base = WithTrailingSlash(dataHome);
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            struct passwd* pw = ::getpwuid(::getuid());
            home = (pw && pw->pw_dir && pw->pw_dir[0] == '/') ? pw->pw_dir : nullptr;
        }
        if (!home) return std::string();
        base = WithTrailingSlash(home) + ".local/share/";
    }
    // The name comes from the game data: it becomes one folder name, never a path that could
    // lead out of the data folder.
    std::string folder;
    for (const char* c = gameName; *c; ++c) {
        const unsigned char ch = static_cast<unsigned char>(*c);
        folder += (ch == '/' || ch == '\\' || ch < 0x20) ? '_' : static_cast<char>(ch);
    }
    if (folder == "." || folder == "..") folder = "_";
    return base + folder + "/";
}

void Files_SetProgramFolder(const char* folder) {
    Folders& f = TheFolders();
    std::lock_guard<std::mutex> hold(f.lock);
    f.program = WithTrailingSlash(folder);
    f.programSet = true;
}

std::string Files_ProgramFolder() {
    Folders& f = TheFolders();
    std::lock_guard<std::mutex> hold(f.lock);
    if (!f.programSet) {
        f.program = Files_ExecutableFolder();
        f.programSet = true;
    }
    return f.program;
}

void Files_SetSaveFolder(const char* folder) {
    Folders& f = TheFolders();
    std::lock_guard<std::mutex> hold(f.lock);
    f.save = WithTrailingSlash(folder);
}

std::string Files_SaveFolder() {
    Folders& f = TheFolders();
    std::lock_guard<std::mutex> hold(f.lock);
    return f.save;
}

bool Files_IsReadableFile(const char* path) {
    if (!path || !*path) return false;
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && ::access(path, R_OK) == 0;
}

bool Files_IsDirectory(const char* path) {
    if (!path || !*path) return false;
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool Files_Exists(const char* path) {
    if (!path || !*path) return false;
    struct stat st;
    return ::stat(path, &st) == 0;
}

bool Files_FindNoCase(const std::string& folder, const std::string& relative, std::string* found) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path.push_back('/');
    size_t start = 0;
    bool any = false;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        std::string component = relative.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") continue;
        if (component == "..") return false;  // callers resolve these before matching
        if (any) path.push_back('/');
        std::string name;
        if (!MatchComponent(path, component, &name)) return false;
        path += name;
        any = true;
    }
    if (!any) return false;
    *found = path;
    return true;
}

void* Files_ReadWhole(const char* path, size_t maxBytes, size_t* size, FileBlockAllocate allocate,
                      FileBlockRelease release) {
    if (size) *size = 0;
    if (!path || !*path || !allocate) return nullptr;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<unsigned long long>(st.st_size) > maxBytes) {
        ::close(fd);
        return nullptr;
    }
    size_t expected = static_cast<size_t>(st.st_size);
    char* block = static_cast<char*>(allocate(expected + 1));
    if (!block) {
        ::close(fd);
        return nullptr;
    }
    // A file that shrinks while being read gives what was there; one that grows, its old size.
    size_t done = 0;
    while (done < expected) {
        ssize_t n = ::read(fd, block + done, expected - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            if (release) release(block);
            return nullptr;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    block[done] = '\0';
    if (size) *size = done;
    return block;
}
