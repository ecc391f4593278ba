#include "runtime/console.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_ops.h"
#include "runtime/memory_manager.h"
#include "runtime/debugger_upcalls.h"

bool g_OutputDebugOn = false;

namespace {

struct ConsoleSettings {
    std::string outputFile;
    std::string debugOutputFile;
    std::mutex warnedLock;
    std::vector<std::string> warnedFiles;  // log files that could not be opened, told once each
    bool version2 = false;
};

ConsoleSettings& Settings() {
    static ConsoleSettings* settings = new ConsoleSettings();  // lives through static destruction
    return *settings;
}

// Folds every CR LF and every LF CR pair to a single LF; a lone CR stays.
std::string FoldLineEnds(const char* text) {
    std::string out;
    out.reserve(std::strlen(text));
    for (const char* p = text; *p; ++p) {
        if ((p[0] == '\r' && p[1] == '\n') || (p[0] == '\n' && p[1] == '\r')) {
            out.push_back('\n');
            ++p;
        } else {
            out.push_back(*p);
        }
    }
    return out;
}

// A log file that cannot be opened (its folder missing, say) is told once on standard error;
// the run goes on with its lines on standard output only.
void AppendToFile(const std::string& path, const char* text, const char* option) {
    if (path.empty()) return;
    // Opened, appended to and closed for every line, so that lines from several threads
    // interleave whole and the file holds every line written so far.
    const int error = Files_AppendText(path.c_str(), text, std::strlen(text));
    if (error == 0) return;
    ConsoleSettings& s = Settings();
    std::lock_guard<std::mutex> hold(s.warnedLock);
    if (std::find(s.warnedFiles.begin(), s.warnedFiles.end(), path) != s.warnedFiles.end()) return;
    s.warnedFiles.push_back(path);
    std::fprintf(stderr, "Warning: cannot write the %s file \"%s\": %s; its lines go to standard output only\n", option,
                 path.c_str(), std::strerror(error));
    std::fflush(stderr);
}

TConsole g_debugConsoleObject(true);
TConsole g_releaseConsoleObject(false);
TConsole g_startupFileConsoleObject(true);
DummyConsole g_startupDummyObject;

}  // namespace

tagIConsole* g_DebugConsole = &g_debugConsoleObject;
tagIConsole* g_ReleaseConsole = &g_releaseConsoleObject;
tagIConsole* g_StartupConsole = &g_startupDummyObject;

void Console_SetOutputFile(const char* path) { Settings().outputFile = path ? path : ""; }

void Console_SetDebugOutputFile(const char* path) {
    Settings().debugOutputFile = path ? path : "";
    g_StartupConsole = path ? static_cast<tagIConsole*>(&g_startupFileConsoleObject) : &g_startupDummyObject;
}

void Console_SetVersion2(bool on) { Settings().version2 = on; }

void TConsole::Output(const char* format, ...) {
    if (!format) return;
    ConsoleSettings& s = Settings();
    va_list args;
    if (!s.version2) {
        va_start(args, format);
        std::vprintf(format, args);
        va_end(args);
    }
    char text[4096];
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (auto forward = Runtime_Debugger().consoleLine) forward(text);
    if (g_OutputDebugOn) std::fputs(text, stderr);  // the system debug-output channel
    AppendToFile(m_debugFile ? s.debugOutputFile : s.outputFile, text, m_debugFile ? "-debugoutput" : "-output");
    if (s.version2) std::fputs(FoldLineEnds(text).c_str(), stdout);
    std::fflush(stdout);
}

TErrStreamConsole::TErrStreamConsole() : m_capacity(102400), m_length(0) {
    m_text = static_cast<char*>(MM_Alloc(m_capacity));
    m_text[0] = '\0';
}

TErrStreamConsole::~TErrStreamConsole() { MM_Free(m_text); }

void TErrStreamConsole::Output(const char* format, ...) {
    if (!format) return;
    static char scratch[16384];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(scratch, sizeof scratch, format, args);
    va_end(args);
    if (n < 0) return;
    uint32_t added = static_cast<uint32_t>(n) < sizeof scratch ? static_cast<uint32_t>(n) : sizeof scratch - 1;
    if (m_length + added + 2 >= m_capacity) {
        m_capacity += added + 1024;
        m_text = static_cast<char*>(MM_ReAlloc(m_text, m_capacity));
    }
    std::memcpy(m_text + m_length, scratch, added + 1);
    m_length += added;
}
