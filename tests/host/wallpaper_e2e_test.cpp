// The runner itself with -wallpaper against a loopback wallpaper host: the start-up connects,
// and the first step sends the 16-byte ping framed with its length.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "support/runner_process.h"
#include "tools/demo/demo_game.h"
#include "tools/gamedata/gamedata_writer.h"

namespace {

namespace fs = std::filesystem;

// Runs the real runner program as a child process against a socket this test owns, so start-up,
// command line, environment and network code are exercised together. The test thread starts the
// runner and waits for it, while a second thread plays the host; their shared results are read
// only after that thread is joined.
class WallpaperE2E : public testsupport::RunnerProcessTest {
protected:
    WallpaperE2E() : RunnerProcessTest("zanther_wallpaper_") {}
};

TEST_F(WallpaperE2E, WallpaperRunConnectsAndPings) {
    const std::string game = Write(demo::Game(), "demo.win");

    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is still 0, so bind picks a free one; getsockname must follow to
    // learn which.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    // Listening starts before the runner does, so its start-up connect succeeds even if the host
    // thread has not reached accept yet.
    listen(listener, 4);
    const int port = ntohs(a.sin_port);

    // The host: accepts one connection and keeps what arrives until the runner goes away.
    std::string received;
    bool accepted = false;
    std::thread host([&] {
        pollfd p{listener, POLLIN, 0};
        // The time limit lets the join below finish even if the runner never connects.
        if (poll(&p, 1, 120000) != 1) return;
        const int peer = accept(listener, nullptr, nullptr);
        accepted = peer >= 0;
        char buffer[4096];
        for (;;) {
            pollfd q{peer, POLLIN, 0};
            if (poll(&q, 1, 120000) != 1) break;
            const ssize_t n = recv(peer, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            received.append(buffer, static_cast<size_t>(n));
        }
        close(peer);
    });

    const fs::path debug = folder / "debug.txt";
    const testsupport::RunResult r =
        Run({"-game", game, "-wallpaper", "-demo-steps", "6", "-demo-room-steps", "3", "-debugoutput", debug.string()},
            {.environment = {{"ZANTHER_WALLPAPER_PORT", std::to_string(port)}, {"ZANTHER_WALLPAPER_PING_MS", "1"}},
             .leakCheck = false});
    // The join comes before any look at accepted or received, which the thread writes without a
    // lock.
    host.join();
    close(listener);
    EXPECT_EQ(r.exitCode, 0) << r.All();
    const std::string log = testsupport::ReadText(debug);
    EXPECT_NE(log.find("Wallpaper Network\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Connecting to 127.0.0.1:" + std::to_string(port) + "...\n"), std::string::npos);
    EXPECT_TRUE(accepted);
    // The explicit length 4 keeps the zero bytes of the header, which would otherwise end the
    // string. 0x10 is 16, the length of the JSON text. Only the start of received is compared, as
    // more pings may follow.
    const std::string ping = std::string("\x10\0\0\0", 4) + "{\"type\": \"ping\"}";
    EXPECT_EQ(received.substr(0, ping.size()), ping);
}

}  // namespace
