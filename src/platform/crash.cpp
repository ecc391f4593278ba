// Signal handlers that write the crash report. Everything reached from the handler is
// async-signal-safe: fixed buffers, hand-made number formatting, write(), open(), _exit().
#include "platform/crash.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxScriptFrames = 256;
constexpr size_t kMaxNameLength = 512;
constexpr int kMaxNativeFrames = 64;

CrashScriptStack s_stack;
char s_reportPath[4096];
alignas(16) unsigned char s_altStack[256 * 1024];
volatile long s_reportingThread = 0;

struct Out {
    int fds[2];
    int count;
    void Write(const char* text, size_t length) const {
        for (int i = 0; i < count; ++i) {
            const char* p = text;
            size_t left = length;
            while (left > 0) {
                const ssize_t n = write(fds[i], p, left);
                if (n <= 0) break;
                p += n;
                left -= static_cast<size_t>(n);
            }
        }
    }
    void Text(const char* text) const { Write(text, std::strlen(text)); }
    void Decimal(long long value) const {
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
    void Hex(unsigned long long value, int digits) const {
        char buffer[16];
        for (int i = digits - 1; i >= 0; --i) {
            buffer[i] = "0123456789abcdef"[value & 15];
            value >>= 4;
        }
        Write(buffer, static_cast<size_t>(digits));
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

void WriteScriptStack(const Out& out) {
    if (!s_stack.top) return;
    const void* frame = ReadAt<const void*>(s_stack.top, 0);
    int count = 0;
    for (; frame && count < kMaxScriptFrames; ++count) {
        const char* name = ReadAt<const char*>(frame, s_stack.nameOffset);
        const int32_t line = ReadAt<int32_t>(frame, s_stack.lineOffset);
        if (name) {
            size_t length = 0;
            while (length < kMaxNameLength && name[length]) ++length;
            out.Write(name, length);
        } else {
            out.Text("<unnamed>");
        }
        out.Text(" (line ");
        out.Decimal(line);
        out.Text(")\n");
        frame = ReadAt<const void*>(frame, s_stack.previousOffset);
    }
    if (frame) out.Text("...\n");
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

    Out out{{STDOUT_FILENO, -1}, 1};
    if (s_reportPath[0]) {
        const int fd = open(s_reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) out.fds[out.count++] = fd;
    }
    out.Text("\nException detected during headless!\nZSC stack frame is!\n");
    WriteScriptStack(out);
    out.Text("Exception happened code=");
    out.Hex(static_cast<unsigned>(sig), 8);
    out.Text(" address=0x");
    out.Hex(reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr), 16);
    out.Text("\nSignal ");
    out.Decimal(sig);
    out.Text(" (");
    out.Text(SignalName(sig));
    out.Text(")\nNative backtrace:\n");
    void* frames[kMaxNativeFrames];
    const int depth = backtrace(frames, kMaxNativeFrames);
    for (int i = 0; i < out.count; ++i) backtrace_symbols_fd(frames, depth, out.fds[i]);
    if (out.count > 1) close(out.fds[1]);
    _exit(1);
}

}  // namespace

bool Crash_Install(const CrashOptions& options) {
    s_stack = options.scriptStack;
    const size_t length = options.reportPath.size() < sizeof s_reportPath - 1 ? options.reportPath.size() : 0;
    std::memcpy(s_reportPath, options.reportPath.data(), length);
    s_reportPath[length] = '\0';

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

void CrashHandler_FatalError(int errorType, const char* file, int line, const char* text) {
    std::printf("Error type %d at %s line %d in %s", errorType, file ? file : "", line, text ? text : "");
    std::fflush(stdout);
    _exit(1);
}
