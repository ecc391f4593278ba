// The runner's hooks: the entry points through which lower modules call modules above them, the
// platform drivers chosen at start-up and the test seams (the members of the hook and service
// structs, and the functions handed to a module's setter). Every one is installed at start-up, in
// Runner_InstallHooks; a start-up test lists every slot and fails on any left empty.
#pragma once

#include <vector>

// Installs every hook (called by Runner_EarlyInit).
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
