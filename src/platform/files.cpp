/*
 * Finds, reads, maps and replaces files through POSIX calls, and keeps the program and save
 * folders in one object guarded by a mutex. Files_ReadRegular and Files_MapRegular share
 * OpenRegular for their checks, and mapping falls back to ReadOpened for smaller files or when
 * mmap fails. Live mappings are also noted in a fixed table of atomics, so Files_IsMappedAddress
 * can answer without a lock. A safe write fills a new file, flushes it, renames it over the target
 * and then flushes the folder, and that order is what protects the old contents.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/memory_stats.h"

namespace {

// The lock guards the other three fields, and the accessors return copies so that no reference is
// used outside it. programSet is separate because "" is a possible program folder and cannot also
// mean "not set yet".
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

// Null and "" both give "" rather than "/", so an unset folder never turns into the root. "save"
// becomes "save/", and "save/" stays as it is.
std::string WithTrailingSlash(const char* folder) {
    std::string s = folder ? folder : "";
    if (!s.empty() && s.back() != '/') s.push_back('/');
    return s;
}

// Folds A-Z only, whatever the locale; the bytes of multi-byte UTF-8 characters must match
// exactly. The difference test comes before the zero test, so the loop stops where the shorter
// string ends.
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
    // directory is empty or ends in "/", so joining needs no separator; when empty, the name is
    // relative to the current folder.
    std::string exact = directory + component;
    struct stat st;
    // An exact hit saves the folder scan. stat follows links, so a dangling link misses here,
    // though the scan below can still match its name.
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
        // readdir promises no order, so the smallest name is kept to make the result repeatable:
        // with "Save.dat" and "SAVE.dat" on disk, "save.dat" finds "SAVE.dat", because 'A' (65)
        // sorts before 'a' (97).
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
        // readlink adds no terminator and does not report truncation, so a result that fills the
        // buffer may be cut short. The size then doubles from 4096, and the search gives up once 1
        // MiB was too small.
        if (static_cast<size_t>(n) < buffer.size()) {
            std::string path(buffer.data(), static_cast<size_t>(n));
            size_t slash = path.rfind('/');
            // The slash is kept: "/opt/app/run" gives "/opt/app/".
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
            // home then points into a record that a later password lookup may overwrite, so it is
            // copied into base just below.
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
        // Working byte by byte is enough for UTF-8, whose multi-byte characters use only bytes
        // from 0x80 up. "A/B" becomes "A_B".
        folder += (ch == '/' || ch == '\\' || ch < 0x20) ? '_' : static_cast<char>(ch);
    }
    // With the separators gone, these are the only two names that would still mean another folder
    // than a new one.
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
    // The lookup runs once, under the lock. A failed one is remembered as "" too, until
    // Files_SetProgramFolder replaces it.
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
    // access checks with the real user and group ids, not the effective ones. The answer holds for
    // this moment only, so a later open can still fail.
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

bool Files_RealPath(const std::string& path, std::string* out) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return false;
    *out = real;
    // realpath allocates the result with malloc when given no buffer, so it is released with free.
    std::free(real);
    return true;
}

std::string Files_AbsoluteFrom(const std::string& folder, const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    std::error_code error;
    // The overload with an error code does not throw; when the current folder is unknown it gives
    // an empty path and the result stays relative.
    const std::filesystem::path base =
        folder.empty() ? std::filesystem::current_path(error) : std::filesystem::path(folder);
    // Folding works on the text alone and never looks at links: "/a/b" with "../c.txt" gives
    // "/a/c.txt" even where b is a link to somewhere else.
    return (base / path).lexically_normal().string();
}

bool Files_FindNoCase(const std::string& folder, const std::string& relative, std::string* found) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path.push_back('/');
    size_t start = 0;
    bool any = false;
    // "a//b/" splits into "a", "", "b" and "", and the empty parts are skipped. The last part sets
    // end to the size and start to one past it, which ends the loop.
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        std::string component = relative.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") continue;
        if (component == "..") return false;  // callers resolve these before matching
        if (any) path.push_back('/');
        std::string name;
        // The search runs in the path as matched so far, spelled as on disk, so a parent in the
        // wrong letter case does not hinder its children. There is no backtracking: if "Data" and
        // "DATA" both exist, only the chosen one is searched.
        if (!MatchComponent(path, component, &name)) return false;
        path += name;
        any = true;
    }
    // A relative path made only of empty or "." parts names no entry and counts as not found.
    if (!any) return false;
    *found = path;
    return true;
}

void* Files_ReadWhole(const char* path, size_t maxBytes, size_t* size, FileBlockAllocate allocate,
                      FileBlockRelease release) {
    if (size) *size = 0;
    if (!path || !*path || !allocate) return nullptr;
    // Non-blocking: a named pipe is refused below instead of waited on.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<unsigned long long>(st.st_size) > maxBytes) {
        ::close(fd);
        return nullptr;
    }
    size_t expected = static_cast<size_t>(st.st_size);
    // The extra byte is for the closing zero and is not counted against maxBytes; an empty file
    // still asks for one byte.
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

namespace {

const char* KindOfNonRegular(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISFIFO(mode)) return "it is a named pipe, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
    if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
    return "it is not a regular file";
}

// Files from this size on are read into a block that asks for large pages.
constexpr unsigned long long kLargePageFileBytes = 8ull << 20;

// Opens the regular file at path for reading and checks its size against maxBytes: the open
// descriptor (its size in *size), or -1 with the reason in *error.
int OpenRegular(const char* path, size_t maxBytes, size_t* size, std::string* error) {
    // Returns -1 so that each check can report its reason and leave in one statement.
    auto fail = [&](std::string reason) {
        if (error) *error = std::move(reason);
        return -1;
    };
    if (!path || !*path) return fail("no file name");
    struct stat st;
    if (::stat(path, &st) != 0)
        return fail(errno == ENOENT ? std::string("no such file") : std::string(std::strerror(errno)));
    if (!S_ISREG(st.st_mode)) return fail(KindOfNonRegular(st.st_mode));
    // Non-blocking, in case a named pipe took the file's place since the check.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail(std::string("cannot open it: ") + std::strerror(errno));
    // The reason is built from errno before this runs, so a close that changes errno cannot spoil
    // the message.
    auto failClosing = [&](std::string reason) {
        ::close(fd);
        return fail(std::move(reason));
    };
    // The path may name another file since the stat above. The descriptor stays with one file, so
    // its kind and size are checked again and these are the values used.
    if (::fstat(fd, &st) != 0) return failClosing(std::string("cannot read it: ") + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return failClosing(KindOfNonRegular(st.st_mode));
    const auto expected = static_cast<unsigned long long>(st.st_size);
    if (st.st_size < 0 || expected > maxBytes)
        return failClosing("it is too large (" + std::to_string(expected) + " bytes)");
    *size = static_cast<size_t>(expected);
    return fd;
}

// Reads the `expected` bytes of an open file into *out.
bool ReadOpened(int fd, size_t expected, FileBytes* out, std::string* error) {
    auto fail = [&](std::string reason) {
        if (error) *error = std::move(reason);
        return false;
    };
    // Reading into a local vector leaves *out untouched unless the whole read succeeds.
    FileBytes bytes;
    try {
        // A large file's block asks for large pages before its first touch: a game file of tens
        // of megabytes otherwise costs one page fault per 4 KiB, which on some virtual machines
        // outweighs the whole read.
        bytes.reserve(expected);
        // The advice must come between reserve and resize. reserve provides the block, and resize
        // stays within that capacity, so the address does not move.
        if (expected >= kLargePageFileBytes) Platform_AdviseHugePages(bytes.data(), expected);
        bytes.resize(expected);
    } catch (const std::bad_alloc&) {
        return fail("not enough memory for its " + std::to_string(expected) + " bytes");
    }
    size_t done = 0;
    // Only a read of 0 ends the loop normally. With 10 bytes expected, the buffer fills first and
    // one more read must then meet the end of the file. A 0 after 6 bytes leaves done at 6 and is
    // reported below as a shrunken file.
    for (;;) {
        // One byte past the expected size tells a file that grew.
        uint8_t extra = 0;
        uint8_t* at = done < bytes.size() ? bytes.data() + done : &extra;
        const size_t want = done < bytes.size() ? bytes.size() - done : 1;
        const ssize_t n = ::read(fd, at, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(std::string("cannot read it: ") + std::strerror(errno));
        }
        if (n == 0) break;
        if (at == &extra) return fail("it grew while being read (more than " + std::to_string(expected) + " bytes)");
        done += static_cast<size_t>(n);
    }
    if (done < bytes.size())
        return fail("it shrank while being read (" + std::to_string(expected) + " bytes expected, " +
                    std::to_string(done) + " read)");
    *out = std::move(bytes);
    return true;
}

// Closes the descriptor on every way out of the function that holds it; the -1 of a failed open is
// left alone. It must not be copied, since each copy would close the same descriptor.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// Files from this size on are mapped by Files_MapRegular rather than copied.
constexpr size_t kMapFileBytes = 1u << 20;

// The live mappings of Files_MapRegular, for the crash report: a few slots of [start, end),
// each published with its end last and cleared with its end first.
struct MappedRange {
    std::atomic<uintptr_t> start{0};
    std::atomic<uintptr_t> end{0};
};
// When all eight slots are taken, a further mapping still works but is not recorded, and
// Files_IsMappedAddress answers false for it.
MappedRange s_mapped[8];

void RememberMapping(const void* data, size_t size) {
    const auto start = reinterpret_cast<uintptr_t>(data);
    for (MappedRange& r : s_mapped) {
        uintptr_t expected = 0;
        // Swapping start from 0 claims the slot, so threads can register at once without a lock.
        // Until end is stored it is still 0, and the half-filled range matches no address.
        if (r.start.compare_exchange_strong(expected, start, std::memory_order_acq_rel)) {
            r.end.store(start + size, std::memory_order_release);
            return;
        }
    }
}

void ForgetMapping(const void* data) {
    const auto start = reinterpret_cast<uintptr_t>(data);
    for (MappedRange& r : s_mapped)
        if (r.start.load(std::memory_order_acquire) == start) {
            // Clearing end first empties the range while start still holds the slot. If start went
            // first, another thread could claim the slot and have its new end wiped here.
            r.end.store(0, std::memory_order_release);
            r.start.store(0, std::memory_order_release);
            return;
        }
}

}  // namespace

bool Files_ReadRegular(const char* path, size_t maxBytes, FileBytes* out, std::string* error) {
    size_t expected = 0;
    // OpenRegular has already given the reason when the descriptor is -1, and it sets expected
    // before ReadOpened uses it.
    const FdCloser file{OpenRegular(path, maxBytes, &expected, error)};
    return file.fd >= 0 && ReadOpened(file.fd, expected, out, error);
}

FileImage& FileImage::operator=(FileImage&& other) noexcept {
    if (this == &other) return *this;
    clear();
    m_owned = std::move(other.m_owned);
    // A mapping keeps its address. For a copy the pointer is taken from m_owned after the move, so
    // it belongs to the vector this image now holds.
    m_data = other.m_mapped ? other.m_data : m_owned.data();
    m_size = other.m_size;
    m_mapped = other.m_mapped;
    // The source is reset field by field and not through clear(), which would unmap the pages this
    // image has just taken over.
    other.m_data = nullptr;
    other.m_size = 0;
    other.m_mapped = false;
    other.m_owned = FileBytes();
    return *this;
}

void FileImage::Adopt(FileBytes bytes) {
    clear();
    m_owned = std::move(bytes);
    m_data = m_owned.data();
    m_size = m_owned.size();
}

void FileImage::clear() {
    if (m_mapped) {
        // The slot is given up while the address still belongs to this mapping. After munmap
        // another thread could map the same address and register it, and its entry might be
        // dropped instead.
        ForgetMapping(m_data);
        ::munmap(m_data, m_size);
    }
    // Assigning a new vector gives the memory back, where the vector's own clear() would keep its
    // capacity.
    m_owned = FileBytes();
    m_data = nullptr;
    m_size = 0;
    m_mapped = false;
}

bool Files_MapRegular(const char* path, size_t maxBytes, FileImage* out, std::string* error) {
    size_t expected = 0;
    const FdCloser file{OpenRegular(path, maxBytes, &expected, error)};
    if (file.fd < 0) return false;
    // Files below 1 MiB are copied, which also keeps empty files away from mmap, where a length of
    // 0 is an error.
    if (expected >= kMapFileBytes) {
        // Private and writable: readers patch records in place, and those pages alone are copied.
        void* mapped = ::mmap(nullptr, expected, PROT_READ | PROT_WRITE, MAP_PRIVATE, file.fd, 0);
        if (mapped != MAP_FAILED) {
            // The old contents go only once the new mapping exists, so a failed call leaves the
            // image as it was. The mapping stays valid after the descriptor is closed on return.
            out->clear();
            out->m_data = static_cast<uint8_t*>(mapped);
            out->m_size = expected;
            out->m_mapped = true;
            RememberMapping(mapped, expected);
            return true;
        }
    }
    FileBytes bytes;
    if (!ReadOpened(file.fd, expected, &bytes, error)) return false;
    out->Adopt(std::move(bytes));
    return true;
}

bool Files_IsMappedAddress(const void* address) {
    const auto at = reinterpret_cast<uintptr_t>(address);
    for (const MappedRange& r : s_mapped) {
        const uintptr_t start = r.start.load(std::memory_order_acquire);
        const uintptr_t end = r.end.load(std::memory_order_acquire);
        // A slot being filled or cleared has an end of 0 and cannot match. For 1 MiB mapped at
        // 0x200000, 0x2fffff matches and 0x300000 does not. Only atomic loads are used, with no
        // lock or allocation, as a signal handler needs.
        if (start && at >= start && at < end) return true;
    }
    return false;
}

// ---- crash-safe whole-file writes --------------------------------------------------------------

namespace {

// "a.txt" gives ".", "/a.txt" gives "/" and "x/y/a.txt" gives "x/y". The result is never empty, so
// it can be opened as a folder.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// write may take fewer bytes than asked, so the rest is offered again. On failure errno is left as
// write set it, for the caller's message.
bool WriteAll(int fd, const void* data, size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The text comes from errno, so cleanup between the failed call and this one must save and restore
// it.
bool Fail(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
    return false;
}

// Makes the folder and its missing parents.
bool MakeFolders(const std::string& folder, std::string* error) {
    // "/a/b" gives "", "/a" and "/a/b" in turn; the empty one is the root and is skipped.
    size_t start = 0;
    while (start < folder.size()) {
        size_t end = folder.find('/', start);
        if (end == std::string::npos) end = folder.size();
        const std::string path = folder.substr(0, end);
        start = end + 1;
        if (path.empty()) continue;
        if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return Fail(error, "cannot make folder " + path);
    }
    // mkdir reports EEXIST for a plain file of that name as well, so this check decides. stat
    // follows links, and a link to a folder is accepted.
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return Fail(error, "cannot reach folder " + folder);
    if (!S_ISDIR(st.st_mode)) {
        // stat succeeded and left no useful errno, so one is set for Fail to put into words.
        errno = ENOTDIR;
        return Fail(error, folder + " is not a folder");
    }
    return true;
}

}  // namespace

// "saves/a.dat" gives "saves/.a.dat.zanther-new". The name is the same each time, so a later write
// can find a leftover, and staying in the folder keeps the rename within one directory.
std::string Files_TempNameFor(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + ".zanther-new";
}

bool Files_WriteWholeSafely(const char* path, const void* data, size_t size, std::string* error) {
    if (!path || !*path || path[std::strlen(path) - 1] == '/') {
        errno = EINVAL;
        return Fail(error, "no file name");
    }
    // A write past the file size limit must fail with EFBIG instead of ending the process.
    static std::once_flag ignoreSizeSignal;
    // The setting applies to the whole process and remains after this call, so it is made once.
    std::call_once(ignoreSizeSignal, [] { ::signal(SIGXFSZ, SIG_IGN); });

    const std::string target = path;
    const std::string folder = FolderOf(target);
    if (!MakeFolders(folder, error)) return false;
    const std::string temp = Files_TempNameFor(target);

    // An unnamed file in the target's folder: a kill while it is written leaves nothing behind.
    bool unnamed = true;
    // Not every file system supports O_TMPFILE, so any failure here leads to the named file.
    // O_EXCL must stay out of these flags, as it would forbid the linkat below.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
        unnamed = false;
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return Fail(error, "cannot create a file in " + folder);
    }
    // An unnamed file disappears when closed, so unlink is needed only once it has a name. errno
    // is kept across both calls because Fail reads it.
    auto abandon = [&](const std::string& what) {
        const int saved = errno;
        ::close(fd);
        if (!unnamed) ::unlink(temp.c_str());
        errno = saved;
        return Fail(error, what);
    };
    if (!WriteAll(fd, data, size)) return abandon("cannot write " + target);
    // The bytes must be on disk before the rename; otherwise a crash could leave the target's name
    // on a file whose contents were never stored.
    if (::fsync(fd) != 0) return abandon("cannot flush " + target);
    if (unnamed) {
        // The name is given only now, just before the rename; a name left by an earlier
        // interrupted write goes first.
        ::unlink(temp.c_str());
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        // linkat never replaces an existing name, which is why the file takes the temporary name
        // first and rename does the replacing. AT_SYMLINK_FOLLOW links the open file itself and
        // not its /proc entry.
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return abandon("cannot name the new " + target);
        // From here on the file has a name, so abandon must remove it.
        unnamed = false;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) return abandon("cannot replace " + target);
    ::close(fd);
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The target is already replaced, so failing to open or flush the folder does not change the
    // result.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
