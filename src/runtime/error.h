// Runtime errors raised by built-ins and runtime services.
#pragma once

#include <stdexcept>
#include <string>

// Thrown by Runtime_ReportError; carries the formatted message (at most 1024 characters).
class ZSCRuntimeError : public std::runtime_error {
public:
    explicit ZSCRuntimeError(const std::string& message) : std::runtime_error(message) {}
};

void Runtime_ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
