// Helpers for tests of code that reports script errors.
#pragma once

#include <string>

#include "runtime/error.h"
#include "runtime/event_run_state.h"
#include "runtime/variables.h"

namespace testsupport {

// The message of the script exception that f raises, or "" when it raises none.
template <typename F>
std::string ErrorOf(F&& f) {
    try {
        f();
    } catch (const VXZSCException& e) {
        return e.Message();
    }
    return "";
}

// Errors become script exceptions once the variable tables exist: makes them for the test
// when none exist and frees them again afterwards.
class VariableTablesScope {
public:
    VariableTablesScope() : m_made(!Variable_TablesExist()) {
        if (m_made) Variable_InitTables(0, 0);
    }
    ~VariableTablesScope() {
        if (m_made) Variable_FreeTables();
    }
    VariableTablesScope(const VariableTablesScope&) = delete;
    VariableTablesScope& operator=(const VariableTablesScope&) = delete;

private:
    bool m_made;
};

// Runs f with errors captured, as a debugger's watch evaluation runs code: an error is left
// pending instead of raised, and the code that reported it carries on. True when f left one.
template <typename F>
bool PendingErrorOf(F&& f) {
    struct Restore {
        bool captured = g_ErrorsCaptured, pending = g_ErrorPending;
        ~Restore() {
            g_ErrorsCaptured = captured;
            g_ErrorPending = pending;
        }
    } restore;
    g_ErrorsCaptured = true;
    g_ErrorPending = false;
    f();
    return g_ErrorPending;
}

}  // namespace testsupport
