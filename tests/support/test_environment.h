// The environment every test program runs in, which every program a test starts inherits:
// - no display of the user's: DISPLAY and WAYLAND_DISPLAY are removed, so that nothing opens on
//   the screen of whoever runs the tests (a test that needs a display has its own: SDL's
//   offscreen driver, or an X server it starts);
// - SDL's offscreen video and dummy audio drivers, unless the run chose its own;
// - the stand-ins of tests/support/stand-ins first on PATH: zenity and xdg-open, the programs the
//   dialog and URL built-ins start, so that no test reaches the ones installed on the machine.
//   They answer every dialog as cancelled and open nothing; with ZANTHER_STAND_IN_LOG set they
//   add a line "<program> <arguments>" to that file.
// test_environment.cpp applies it as each test program starts; runner_process.h gives it to the
// programs it starts, whatever the test did to its own environment meanwhile.
#pragma once

#include <cstdlib>
#include <string>

namespace testsupport {

inline const char* StandInFolder() { return ZANTHER_STAND_INS; }

// The search path with the stand-ins' folder first, and only there.
inline std::string PathWithStandIns(const char* path) {
    const std::string standIns = StandInFolder();
    std::string result = standIns;
    const std::string rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find(':', start);
        if (end == std::string::npos) end = rest.size();
        const std::string folder = rest.substr(start, end - start);
        if (!folder.empty() && folder != standIns) result += ":" + folder;
        start = end + 1;
    }
    return result;
}

inline void UseTestEnvironment() {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("PATH", PathWithStandIns(std::getenv("PATH")).c_str(), 1);
}

}  // namespace testsupport
