// Signal handlers that write the crash report. Everything reached from the handler is
// async-signal-safe: fixed buffers, hand-made number formatting, open(), read(), write(),
// mkdir(), readlink(), raw system calls and _exit().
#include "platform/crash.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kMaxNameLength = 512;
constexpr int kMaxNativeFrames = 64;
constexpr size_t kPathCapacity = 4096;

CrashScriptStack s_stack;
char s_reportPath[kPathCapacity];

// The report folder, double-buffered: a setter fills the idle copy and then publishes it, so a
// crash on another thread never reads a half-written folder.
struct FolderSetting {
    char path[kPathCapacity];
    bool full;
};
FolderSetting s_folders[2];
std::atomic<int> s_currentFolder{0};

alignas(16) unsigned char s_altStack[256 * 1024];
volatile long s_reportingThread = 0;
char s_copyBuffer[4096];

// Writes to one descriptor and remembers the first failure (errno).
struct Out {
    int fd;
    int error = 0;

    void Write(const char* text, size_t length) {
        while (length > 0) {
            const ssize_t n = write(fd, text, length);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (!error) error = n < 0 ? errno : EIO;
                return;
            }
            text += n;
            length -= static_cast<size_t>(n);
        }
    }
    void Text(const char* text) { Write(text, std::strlen(text)); }
    void Decimal(long long value) {
        char buffer[24];
        char* p = buffer + sizeof buffer;
        const bool negative = value < 0;
        unsigned long long v = negative ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
        do {
            *--p = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        if (negative) *--p = '-';
        Write(p, static_cast<size_t>(buffer + sizeof buffer - p));
    }
    // Exactly `digits` hex digits, or as many as the value needs when digits is 0.
    void Hex(unsigned long long value, int digits) {
        char buffer[16];
        int count = digits;
        if (count == 0) {
            count = 1;
            for (unsigned long long v = value >> 4; v; v >>= 4) ++count;
        }
        for (int i = count - 1; i >= 0; --i) {
            buffer[i] = "0123456789abcdef"[value & 15];
            value >>= 4;
        }
        Write(buffer, static_cast<size_t>(count));
    }
    // The way printf's %p shows a pointer.
    void Pointer(const void* p) {
        if (!p) {
            Text("(nil)");
            return;
        }
        Text("0x");
        Hex(reinterpret_cast<uintptr_t>(p), 0);
    }
};

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

template <class T>
T ReadAt(const void* base, size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const char*>(base) + offset, sizeof value);
    return value;
}

// Bounded copy into a fixed buffer; always terminated.
void CopyText(char* destination, size_t capacity, const char* text) {
    size_t length = 0;
    if (text)
        while (length + 1 < capacity && text[length]) {
            destination[length] = text[length];
            ++length;
        }
    destination[length] = '\0';
}

// The script call stack, innermost first, one frame a line: the frame's name, then ":" and its
// line counted from 1 when it has a line.
void WriteHead(Out& out) {
    out.Text("\nException detected during headless!\nZSC stack frame is!\n");
    if (!s_stack.top) return;
    const void* frame = ReadAt<const void*>(s_stack.top, 0);
    for (int count = 0; frame && count < CRASH_MAX_SCRIPT_FRAMES; ++count) {
        const char* name = ReadAt<const char*>(frame, s_stack.nameOffset);
        const int32_t line = ReadAt<int32_t>(frame, s_stack.lineOffset);
        if (name) {
            size_t length = 0;
            while (length < kMaxNameLength && name[length]) ++length;
            out.Write(name, length);
        } else {
            out.Text("<unnamed>");
        }
        if (line >= 0) {
            out.Text(":");
            out.Decimal(static_cast<long long>(line) + 1);
        }
        out.Text("\n");
        frame = ReadAt<const void*>(frame, s_stack.previousOffset);
    }
    // The bytecode machine's running code object ("Failing function is") goes here once the
    // machine exists; compiled code names itself in the frames above.
}

void WriteTail(Out& out, int sig, const siginfo_t* info) {
    out.Text("Exception happened code=");
    out.Hex(static_cast<unsigned>(sig), 8);
    out.Text(" address=");
    out.Pointer(info ? info->si_addr : nullptr);
    out.Text("\nSignal ");
    out.Decimal(sig);
    out.Text(" (");
    out.Text(SignalName(sig));
    out.Text(")\n");
    if (sig == SIGBUS && info && Files_IsMappedAddress(info->si_addr))
        out.Text("The address lies in a mapped file that was cut short on disk while it was in use\n");
    out.Text("Native backtrace:\n");
    void* frames[kMaxNativeFrames];
    const int depth = backtrace(frames, kMaxNativeFrames);
    backtrace_symbols_fd(frames, depth, out.fd);
}

void CopyFile(Out& out, const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    for (;;) {
        const ssize_t n = read(fd, s_copyBuffer, sizeof s_copyBuffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.Write(s_copyBuffer, static_cast<size_t>(n));
    }
    close(fd);
}

// Every thread of the process: its id and name, the crashing one marked.
void WriteThreads(Out& out, long crashingThread) {
    out.Text("Threads:\n");
    const int dir = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    alignas(8) char entries[4096];
    for (;;) {
        const long n = syscall(SYS_getdents64, dir, entries, sizeof entries);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
            unsigned short length;
            std::memcpy(&length, entries + at + 16, sizeof length);
            if (length == 0) break;
            const char* name = entries + at + 19;
            at += length;
            if (name[0] < '0' || name[0] > '9') continue;
            char commPath[64] = "/proc/self/task/";
            size_t p = std::strlen(commPath);
            for (size_t i = 0; name[i] && p + 6 < sizeof commPath; ++i) commPath[p++] = name[i];
            std::memcpy(commPath + p, "/comm", 6);
            char comm[64];
            ssize_t commLength = 0;
            const int fd = open(commPath, O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                commLength = read(fd, comm, sizeof comm);
                close(fd);
            }
            while (commLength > 0 && (comm[commLength - 1] == '\n' || comm[commLength - 1] == '\0')) --commLength;
            out.Text("  ");
            out.Text(name);
            if (commLength > 0) {
                out.Text(" ");
                out.Write(comm, static_cast<size_t>(commLength));
            }
            long id = 0;
            for (size_t i = 0; name[i]; ++i) id = id * 10 + (name[i] - '0');
            if (id == crashingThread) out.Text(" (crashed)");
            out.Text("\n");
        }
    }
    close(dir);
}

// A random (version 4) UUID in its usual lower-case text form.
void MakeUuid(char text[37]) {
    unsigned char bytes[16] = {};
    bool filled = syscall(SYS_getrandom, bytes, sizeof bytes, 0) == static_cast<long>(sizeof bytes);
    if (!filled) {
        const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            filled = read(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes);
            close(fd);
        }
    }
    if (!filled) {
        // No randomness to be had: the time and the process still tell crashes apart.
        struct timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        const uint64_t a = static_cast<uint64_t>(now.tv_sec) * 1000000007ull ^ static_cast<uint64_t>(getpid());
        const uint64_t b = static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ull;
        std::memcpy(bytes, &a, 8);
        std::memcpy(bytes + 8, &b, 8);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    size_t p = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text[p++] = '-';
        text[p++] = "0123456789abcdef"[bytes[i] >> 4];
        text[p++] = "0123456789abcdef"[bytes[i] & 15];
    }
    text[p] = '\0';
}

// Makes the folder and every missing folder above it; existing ones are fine.
void MakeFolders(const char* folder) {
    char path[kPathCapacity];
    CopyText(path, sizeof path, folder);
    for (size_t i = 1; path[i]; ++i) {
        if (path[i] != '/') continue;
        path[i] = '\0';
        mkdir(path, 0755);
        path[i] = '/';
    }
    mkdir(path, 0755);
}

// Appends to a bounded path buffer; false when it does not fit.
bool Append(char* path, size_t* length, const char* text) {
    for (; *text; ++text) {
        if (*length + 1 >= kPathCapacity) return false;
        path[(*length)++] = *text;
    }
    path[*length] = '\0';
    return true;
}

// The report file: its messages go to standard output, the report into the file.
void WriteReportFile(Out& console, int sig, const siginfo_t* info, long crashingThread) {
    const FolderSetting& setting = s_folders[s_currentFolder.load(std::memory_order_acquire) & 1];
    if (!s_reportPath[0] && !setting.path[0]) return;

    console.Text("CreateMiniDump called...\n");
    char path[kPathCapacity];
    size_t length = 0;
    path[0] = '\0';
    bool fits = true;
    if (s_reportPath[0]) {
        fits = Append(path, &length, s_reportPath);
    } else {
        char uuid[37];
        MakeUuid(uuid);
        console.Text("minidump - ");
        console.Text(uuid);
        console.Text("\n");
        MakeFolders(setting.path);
        const size_t folderLength = std::strlen(setting.path);
        const char last = setting.path[folderLength - 1];
        fits = Append(path, &length, setting.path);
        if (fits && last != '/' && last != '\\') fits = Append(path, &length, "/");
        fits = fits && Append(path, &length, uuid) && Append(path, &length, ".txt");
    }

    const int fd = fits ? open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    if (fd < 0) {
        console.Text("CreateFile ");
        console.Text(path);
        console.Text(" failed. Error: ");
        console.Decimal(fits ? errno : ENAMETOOLONG);
        console.Text(" \n");
        return;
    }
    Out file{fd};
    WriteHead(file);
    WriteTail(file, sig, info);
    if (setting.full) {
        file.Text("Memory map:\n");
        CopyFile(file, "/proc/self/maps");
        WriteThreads(file, crashingThread);
    }
    if (file.error) {
        console.Text("MiniDumpWriteDump failed. Error: ");
        console.Decimal(file.error);
        console.Text(" \n");
    } else {
        console.Text("Minidump created.\n");
    }
    char procPath[48] = "/proc/self/fd/";
    size_t p = std::strlen(procPath);
    char digits[12];
    size_t n = 0;
    for (int v = fd; n == 0 || v; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
    while (n) procPath[p++] = digits[--n];
    procPath[p] = '\0';
    char finalPath[kPathCapacity];
    const ssize_t finalLength = readlink(procPath, finalPath, sizeof finalPath - 1);
    if (finalLength > 0) finalPath[finalLength] = '\0';
    console.Text("Minidump filepath is ");
    console.Text(finalLength > 0 ? finalPath : path);
    console.Text(".\n");
    close(fd);
}

void OnCrash(int sig, siginfo_t* info, void*) {
    const long self = syscall(SYS_gettid);
    const long owner = __sync_val_compare_and_swap(&s_reportingThread, 0L, self);
    if (owner == self) {
        // A fault while writing the report (a broken frame list, say).
        static const char cut[] = "\nThe crash report was cut short by a second fault.\n";
        (void)!write(STDOUT_FILENO, cut, sizeof cut - 1);
        _exit(1);
    }
    if (owner != 0) {
        // Another thread is reporting; it ends the process.
        for (;;) pause();
    }

    Out console{STDOUT_FILENO};
    WriteHead(console);
    WriteReportFile(console, sig, info, self);
    WriteTail(console, sig, info);
    _exit(1);
}

}  // namespace

bool Crash_Install(const CrashOptions& options) {
    s_stack = options.scriptStack;
    const size_t length = options.reportPath.size() < sizeof s_reportPath - 1 ? options.reportPath.size() : 0;
    std::memcpy(s_reportPath, options.reportPath.data(), length);
    s_reportPath[length] = '\0';
    Crash_SetReportFolder(options.reportFolder.c_str(), options.fullReport);

    // The first backtrace() call may load the unwinder; do it now, not in the handler.
    void* warm[2];
    (void)backtrace(warm, 2);

    stack_t stack{};
    stack.ss_sp = s_altStack;
    stack.ss_size = sizeof s_altStack;
    bool ok = sigaltstack(&stack, nullptr) == 0;

    struct sigaction action {};
    action.sa_sigaction = OnCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals) ok = sigaction(sig, &action, nullptr) == 0 && ok;
    return ok;
}

void Crash_SetReportFolder(const char* folder, bool fullReport) {
    // A folder too long for the buffer is dropped rather than cut to another folder's name.
    const bool fits = folder && std::strlen(folder) < kPathCapacity;
    const int idle = (s_currentFolder.load(std::memory_order_relaxed) & 1) ^ 1;
    CopyText(s_folders[idle].path, kPathCapacity, fits ? folder : "");
    s_folders[idle].full = fullReport;
    s_currentFolder.store(idle, std::memory_order_release);
}

void CrashHandler_FatalError(int errorType, const char* file, int line, const char* text) {
    std::printf("Error type %d at %s line %d in %s", errorType, file ? file : "", line, text ? text : "");
    std::fflush(stdout);
    _exit(1);
}
