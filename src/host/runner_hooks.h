// The runner's hooks: the entry points through which lower modules call modules above them (the
// members of the hook and service structs, and the functions handed to a module's setter). Every
// one is installed at start-up, most in Runner_InstallHooks; those whose subsystem is not built
// yet are listed in one table and stay empty.
#pragma once

#include <vector>

// Installs every hook whose subsystem exists (called by Runner_EarlyInit).
void Runner_InstallHooks();

// One late-bound function, named "Struct.member" (a setter's target "Owner.name"), and whether
// it is set now.
struct RunnerHookSlot {
    const char* name;
    bool installed;
};
// Every late-bound function of the runner: the hook structs' members in declaration order, the
// asset finders, then the setters' targets.
std::vector<RunnerHookSlot> Runner_HookSlots();

// A hook left empty on purpose: the subsystem that will install it is not built yet.
struct RunnerPendingHook {
    const char* name;       // "Struct.member"
    const char* subsystem;  // what installs it once built
};
const std::vector<RunnerPendingHook>& Runner_HooksAwaitingSubsystems();
