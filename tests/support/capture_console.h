// A console that keeps what is written to it, for tests that check log lines.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "runtime/console.h"

namespace testsupport {

// Thread-safe: job workers and other threads may log while a test reads.
struct CaptureConsole : tagIConsole {
    bool Init() override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
        if (!format) return;
        char line[4096];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        std::lock_guard<std::mutex> hold(mutex);
        text += line;
        lines.emplace_back(line);
    }
    // Everything written so far.
    std::string Text() {
        std::lock_guard<std::mutex> hold(mutex);
        return text;
    }
    // Everything written so far, which is then forgotten.
    std::string Take() {
        std::lock_guard<std::mutex> hold(mutex);
        std::string taken;
        taken.swap(text);
        lines.clear();
        return taken;
    }
    // Whether some written line contains the text.
    bool Has(const std::string& part) {
        std::lock_guard<std::mutex> hold(mutex);
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    std::mutex mutex;
    std::string text;
    std::vector<std::string> lines;
};

}  // namespace testsupport
