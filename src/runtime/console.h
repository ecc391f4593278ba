// Consoles: every line the runner logs goes through one of these.
#pragma once

#include <cstdint>

struct tagIConsole {
    virtual ~tagIConsole() = default;
    virtual bool Init() = 0;
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

// Writes to standard output and to the -output / -debugoutput file.
struct TConsole : tagIConsole {
    explicit TConsole(bool debugFile) : m_debugFile(debugFile) {}
    bool Init() override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    bool m_debugFile;
};

// Collects formatted text in memory (the runtime-error display builds one message from it).
struct TErrStreamConsole : tagIConsole {
    TErrStreamConsole();
    ~TErrStreamConsole() override;
    bool Init() override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    const char* Text() const { return m_text; }
    uint32_t Capacity() const { return m_capacity; }
    uint32_t m_capacity;
    uint32_t m_length;
    char* m_text;
};

struct DummyConsole : tagIConsole {
    bool Init() override { return true; }
    void Output(const char*, ...) override {}
};

// The three global consoles.
extern tagIConsole* g_DebugConsole;    // standard output and the -debugoutput file
extern tagIConsole* g_ReleaseConsole;  // standard output and the -output file
extern tagIConsole* g_StartupConsole;  // nowhere, or as the debug console under -debugoutput

// Set from the command line of each run (null: no file).
void Console_SetOutputFile(const char* path);
void Console_SetDebugOutputFile(const char* path);  // also switches the start-up console on
// Version-2 games fold CR LF / LF CR to LF and print after the file write.
void Console_SetVersion2(bool on);
// Every line also goes to the connected debugger (Runtime_Debugger().consoleLine) and, while
// g_OutputDebugOn, to the system debug-output channel.
extern bool g_OutputDebugOn;
