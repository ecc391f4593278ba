// The runner's hooks: the entry points through which lower modules call modules above them
// (RuntimeServices, StepHooks, CommandHooks, AsyncServices, FrameLoopHooks, VMExceptionHooks and
// the instance point test). Every one is installed in Runner_InstallHooks at start-up; those whose
// subsystem is not built yet are listed in one table and stay empty.
#pragma once

#include <vector>

// Installs every hook whose subsystem exists (called by Runner_EarlyInit).
void Runner_InstallHooks();

// One hook slot, named "Struct.member", and whether it is set now.
struct RunnerHookSlot {
    const char* name;
    bool installed;
};
// Every hook slot of the hook structs, in declaration order.
std::vector<RunnerHookSlot> Runner_HookSlots();

// A hook left empty on purpose: the subsystem that will install it is not built yet.
struct RunnerPendingHook {
    const char* name;       // "Struct.member"
    const char* subsystem;  // what installs it once built
};
const std::vector<RunnerPendingHook>& Runner_HooksAwaitingSubsystems();
