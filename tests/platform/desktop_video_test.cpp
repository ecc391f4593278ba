// Video under a desktop session, an X server of the test's own (Xvfb): with no driver chosen, it
// starts on the session's driver and counts its users, stopping with the last of them; the
// desktop's cursor moves where a global warp puts it.
#include <gtest/gtest.h>

#include <SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>

#include "platform/window.h"
#include "support/scoped_variable.h"

// The session's driver loads the system's message-bus library, which loses a block of its own
// when the connection goes; the sanitizer build's leak check leaves that library's blocks out.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

constexpr char kServer[] = "/usr/bin/Xvfb";

// An X server on a display it picks itself; stopped with the object.
class XServer {
public:
    // False when it could not start; the display's name is then empty.
    bool Start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execl(kServer, "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "320x200x24",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (m_pid < 0) {
            close(fds[0]);
            return false;
        }
        // The server writes its display number and a line break once it takes connections.
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        m_display = ":" + number;
        return true;
    }
    ~XServer() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

using testsupport::ScopedVariable;

// Each test runs on an X server of its own with no driver chosen, in a new process of its own when
// other tests of this process have video running (their driver stays until their last user).
class DesktopVideo : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(kServer, X_OK) != 0) GTEST_SKIP() << "no X server to start (" << kServer << ")";
        if (SDL_WasInit(SDL_INIT_VIDEO)) {
            const std::string filter =
                std::string("--gtest_filter=DesktopVideo.") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
            const pid_t alone = fork();
            ASSERT_GE(alone, 0);
            if (alone == 0) {
                execl("/proc/self/exe", "test_platform", filter.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            int status = 0;
            ASSERT_EQ(waitpid(alone, &status, 0), alone);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            m_ranAlone = true;
            return;
        }
        ASSERT_TRUE(m_server.Start());
        m_driver.emplace("SDL_VIDEODRIVER", nullptr);
        m_wayland.emplace("WAYLAND_DISPLAY", nullptr);
        m_display.emplace("DISPLAY", m_server.Display().c_str());
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }
    // The test ran in a new process; this one has nothing left to do.
    bool RanAlone() const { return m_ranAlone; }

private:
    XServer m_server;
    std::optional<ScopedVariable> m_driver, m_wayland, m_display;
    bool m_ranAlone = false;
};

TEST_F(DesktopVideo, StartsOnTheSessionsDriverAndStopsWithItsLastUser) {
    if (RanAlone()) return;
    std::string error;
    ASSERT_TRUE(Platform_VideoInit(&error)) << error;
    EXPECT_STREQ(Platform_VideoDriver(), "x11");
    ASSERT_TRUE(Platform_VideoInit(&error)) << error;  // a second user
    Platform_VideoQuit();
    EXPECT_STREQ(Platform_VideoDriver(), "x11");
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    Platform_VideoQuit();
    EXPECT_STREQ(Platform_VideoDriver(), "");
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The desktop's cursor goes where a global warp puts it, as the desktop then reports it.
TEST_F(DesktopVideo, AGlobalWarpMovesTheDesktopsCursor) {
    if (RanAlone()) return;
    std::string error;
    ASSERT_TRUE(Platform_VideoInit(&error)) << error;
    for (const auto& [x, y] : {std::pair{30, 70}, {250, 12}}) {
        Platform_WarpMouseGlobal(x, y);
        int32_t shownX = -1, shownY = -1;
        EXPECT_TRUE(Platform_GlobalMouse(&shownX, &shownY));
        EXPECT_EQ(shownX, x);
        EXPECT_EQ(shownY, y);
    }
    Platform_VideoQuit();
}

}  // namespace
