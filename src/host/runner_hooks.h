// The runner's hooks: the entry points through which lower modules call modules above them, the
// platform drivers chosen at start-up and the test seams (the members of the hook and service
// structs, and the functions handed to a module's setter). Every upcall and driver is installed at
// start-up, in Runner_InstallHooks; a start-up test lists every slot and fails on any of them left
// empty. A test seam is the tests' to fill: empty, its module calls the platform.
#pragma once

#include <vector>

// Installs every hook (called by Runner_EarlyInit).
void Runner_InstallHooks();

// One late-bound function, named "Struct.member" (a setter's target "Owner.name"), whether it is
// set now, and whether it is a test seam (left empty by the start-up).
struct RunnerHookSlot {
    const char* name;
    bool installed;
    bool seam = false;
};
// Every late-bound function of the runner: the hook structs' members in declaration order, the
// asset finders, then the setters' targets.
std::vector<RunnerHookSlot> Runner_HookSlots();
