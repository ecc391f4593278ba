/*
 * Runs a step under a catch for script exceptions and, at the process end, prints the last error
 * text before exiting.
 */
#include "host/guarded_steps.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/error.h"

std::string Runner_UnhandledReport() {
    return Error_LastText();
}

void Runner_ExitAfterUnhandled(int code) {
    const std::string report = Runner_UnhandledReport();
    if (!report.empty()) {
        std::fputs(report.c_str(), stderr);
        // A report that lacks a final newline gets one.
        if (report.back() != '\n') std::fputc('\n', stderr);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

void Runner_RunGuarded(const std::function<void()>& step) {
    try {
        step();
    } catch (const VXZSCException& e) {
        Exception_HandleUnhandled(e.value);
    }
}
