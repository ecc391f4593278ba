// What the system tells about itself (kernel version, language and region, network state, machine
// id), starting a helper program, the loopback TCP client, and the calendar's edges: local time
// under a TZ rule, the convertible range's bounds and formats longer than the first buffer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/calendar.h"
#include "platform/os_info.h"
#include "support/refused_calls.h"
#include "support/scoped_variable.h"

namespace os_info {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An environment variable set (or unset) for one scope.
using ScopedEnv = testsupport::ScopedVariable;

fs::path TempFolder(const char* name) {
    const fs::path folder = fs::temp_directory_path() / ("zanther_os_info_" + std::string(name) + "_" +
                                                         std::to_string(std::hash<std::string>{}(fs::read_symlink("/proc/self/exe"))));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

TEST(OsInfo, TheKernelVersionIsItsMajorAndMinorRelease) {
    int major = 0, minor = 0;
    ASSERT_EQ(std::sscanf(ReadFile("/proc/sys/kernel/osrelease").c_str(), "%d.%d", &major, &minor), 2);
    EXPECT_EQ(Platform_KernelVersion(), major * 65536 + minor);
}

// LC_ALL, then LC_MESSAGES, then LANG: the first that is set and not empty.
TEST(OsInfo, LanguageAndRegionComeFromTheFirstLocaleVariableSet) {
    const struct {
        const char* all;
        const char* messages;
        const char* lang;
        const char* language;
        const char* region;
    } cases[] = {
        {"de_AT.UTF-8", "fr_FR", "it_IT", "de", "AT"},
        {"", "fr_CA@euro", "it_IT", "fr", "CA"},
        {nullptr, nullptr, "pt_BR", "pt", "BR"},
        {nullptr, "", "sr_RS@latin", "sr", "RS"},
        {nullptr, nullptr, "ja", "ja", ""},
        {nullptr, nullptr, "eo.UTF-8", "eo", ""},
        {"C", nullptr, "de_DE", "en", "US"},
        {"POSIX", nullptr, nullptr, "en", "US"},
        {nullptr, "C.UTF-8", "de_DE", "en", "US"},
        {nullptr, nullptr, nullptr, "en", "US"},
        {"", "", "", "en", "US"},
    };
    for (const auto& c : cases) {
        ScopedEnv all("LC_ALL", c.all), messages("LC_MESSAGES", c.messages), lang("LANG", c.lang);
        std::string language = "?", region = "?";
        Platform_Locale(&language, &region);
        EXPECT_EQ(language, c.language) << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " "
                                        << (c.lang ? c.lang : "-");
        EXPECT_EQ(region, c.region) << language;
    }
}

bool BringUp(const char* interface) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, interface, IFNAMSIZ - 1);
    const bool ok = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0 && ((request.ifr_flags |= IFF_UP), true) &&
                    ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    if (fd >= 0) close(fd);
    return ok;
}

// In a network namespace of its own: only the loopback interface (down, then up) is not a network;
// a running tap interface is.
TEST(OsInfo, OnlyARunningInterfaceOtherThanLoopbackIsANetwork) {
    const pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNET) != 0) _exit(100);
        int result = Platform_NetworkConnected() ? 1 : 0;
        if (!BringUp("lo")) _exit(101);
        result |= Platform_NetworkConnected() ? 2 : 0;
        const int tun = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
        if (tun < 0) _exit(result | 64);
        ifreq request{};
        request.ifr_flags = IFF_TAP | IFF_NO_PI;
        std::strncpy(request.ifr_name, "zanther0", IFNAMSIZ - 1);
        if (ioctl(tun, TUNSETIFF, &request) != 0) _exit(result | 64);
        result |= Platform_NetworkConnected() ? 4 : 0;  // made, not up
        if (!BringUp("zanther0")) _exit(102);
        result |= Platform_NetworkConnected() ? 8 : 0;
        _exit(result);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int result = WEXITSTATUS(status);
    if (result == 100) GTEST_SKIP() << "this machine gives no process a network namespace of its own";
    ASSERT_LT(result, 100);
    EXPECT_EQ(result & 3, 0) << "the loopback interface counted as a network";
    if (result & 64) GTEST_SKIP() << "this machine has no tap interfaces";
    EXPECT_EQ(result, 8);
}

TEST(OsInfo, TheMachineIdIsTheFilesTextWithoutTrailingSpace) {
    const fs::path folder = TempFolder("machine_id");
    const struct {
        std::string text;  // the file's; "-" for no file
        bool read;
        std::string id;
    } cases[] = {
        {"0123456789abcdef\n", true, "0123456789abcdef"},
        {"  inner space kept \r\n \n", true, "  inner space kept"},
        {std::string(300, 'x'), true, std::string(256, 'x')},
        {"\n \r\n", false, ""},
        {"", false, ""},
        {"-", false, ""},
    };
    for (const auto& c : cases) {
        const fs::path path = folder / "machine-id";
        fs::remove(path);
        if (c.text != "-") std::ofstream(path, std::ios::binary) << c.text;
        std::string id = "unchanged";
        EXPECT_EQ(Platform_MachineId(&id, path.c_str()), c.read) << c.text;
        EXPECT_EQ(id, c.read ? c.id : "unchanged") << c.text;
    }
    fs::remove_all(folder);
}

// The stand-in opener (first on the tests' PATH) writes its arguments, each as given, to the log.
TEST(OsInfo, AHelperProgramIsStartedWithItsArgumentsAsGiven) {
    const fs::path folder = TempFolder("spawn");
    const fs::path log = folder / "log";
    ScopedEnv logged("ZANTHER_STAND_IN_LOG", log.c_str());
    ASSERT_TRUE(Platform_Spawn("xdg-open", {"https://example.com/a b", "$HOME;echo"}));
    EXPECT_FALSE(Platform_Spawn("zanther-no-such-program", {}));
    std::string text;
    for (int i = 0; i < 2000 && text.find('\n') == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        text = ReadFile(log);
    }
    EXPECT_EQ(text, "xdg-open https://example.com/a b $HOME;echo\n");
    fs::remove_all(folder);
}

// A loopback listener on a free port, accepting one connection.
struct Listener {
    int fd = -1;
    uint16_t port = 0;
    Listener() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 1) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~Listener() { close(fd); }
    int Accept() const { return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }
};

// Waits (bounded) for bytes the client can take.
int64_t ReceiveSome(TcpClient& client, void* buffer, size_t capacity) {
    for (int i = 0; i < 2000; ++i) {
        const int64_t n = client.Receive(buffer, capacity);
        if (n != 0) return n;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 0;
}

TEST(OsInfo, TheTcpClientCarriesBytesBothWaysAndSaysWhenThePeerIsGone) {
    Listener listener;
    ASSERT_NE(listener.port, 0);
    TcpClient client;
    int32_t error = -1;
    ASSERT_TRUE(client.Connect(listener.port, &error));
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(client.IsOpen());
    const int peer = listener.Accept();
    ASSERT_GE(peer, 0);

    char buffer[64];
    EXPECT_EQ(client.Receive(buffer, sizeof buffer), 0);  // nothing waiting
    // More than the socket buffers hold: the client waits for room while the peer reads.
    std::string big(4u << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
    std::string arrived;
    std::thread reader([&] {
        std::vector<char> chunk(65536);
        while (arrived.size() < big.size()) {
            const ssize_t n = recv(peer, chunk.data(), chunk.size(), 0);
            if (n <= 0) break;
            arrived.append(chunk.data(), static_cast<size_t>(n));
        }
    });
    const bool sentAll = client.Send(big.data(), big.size());
    if (!sentAll) shutdown(peer, SHUT_RDWR);  // the reader stops waiting for the rest
    reader.join();
    EXPECT_TRUE(sentAll);
    EXPECT_TRUE(arrived == big) << arrived.size();

    ASSERT_EQ(send(peer, "hello", 5, 0), 5);
    EXPECT_EQ(ReceiveSome(client, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "hel");
    EXPECT_EQ(ReceiveSome(client, buffer, sizeof buffer), 2);
    EXPECT_EQ(std::string(buffer, 2), "lo");
    close(peer);
    EXPECT_EQ(ReceiveSome(client, buffer, sizeof buffer), -1);  // the peer closed
    bool sent = true;
    for (int i = 0; i < 100 && sent; ++i) sent = client.Send("x", 1);
    EXPECT_FALSE(sent);

    client.Close();
    EXPECT_FALSE(client.IsOpen());
    EXPECT_EQ(client.Receive(buffer, sizeof buffer), -1);
    EXPECT_FALSE(client.Send("x", 1));

    // A port nobody listens on.
    const uint16_t closed = listener.port;
    close(listener.fd);
    listener.fd = -1;
    EXPECT_FALSE(client.Connect(closed, &error));
    EXPECT_EQ(error, ECONNREFUSED);
    EXPECT_FALSE(client.IsOpen());
}

// Where the system gives no socket, or refuses the connect outright, the client says why with the
// system's number, is not open (the connection it had before is closed) and keeps no descriptor.
// The exit code is 0, or 10 + what went wrong.
bool IsFree(int fd) { return fcntl(fd, F_GETFD) == -1; }

void ConnectRefusedBySystem(long call, int reason) {
    Listener listener;
    const int lowest = dup(0);
    close(lowest);
    TcpClient client;
    int32_t error = -1;
    if (!client.Connect(listener.port, &error)) _exit(11);
    if (!testsupport::RefuseCalls({{call, reason}})) _exit(2);
    error = -1;
    if (client.Connect(listener.port, &error)) _exit(12);
    if (error != reason) _exit(13);
    if (client.IsOpen()) _exit(14);
    if (!IsFree(lowest) || !IsFree(lowest + 1)) _exit(15);
    _exit(0);
}

TEST(OsInfoDeathTest, AConnectTheSystemRefusesSaysWhyAndKeepsNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!testsupport::CanRefuseCalls()) GTEST_SKIP() << "this machine refuses a process its own seccomp filter";
    const struct {
        long call;
        int reason;
    } cases[] = {{SYS_socket, EMFILE}, {SYS_connect, ENETUNREACH}};
    for (const auto& c : cases) EXPECT_EXIT(ConnectRefusedBySystem(c.call, c.reason), ::testing::ExitedWithCode(0), "") << c.call;
}

// Local time follows the TZ rule of the environment, both ways.
void LocalTimeInZan() {
    ScopedEnv zone("TZ", "ZAN-3");  // three hours east of UTC, no summer time
    tzset();
    std::tm t{};
    ASSERT_TRUE(Platform_BreakDownTime(0, false, &t));
    EXPECT_EQ(t.tm_year, 70);
    EXPECT_EQ(t.tm_hour, 3);
    ASSERT_TRUE(Platform_BreakDownTime(0, true, &t));
    EXPECT_EQ(t.tm_hour, 0);
    std::tm fields{};
    fields.tm_year = 70;
    fields.tm_mday = 1;
    fields.tm_hour = 3;
    fields.tm_isdst = -1;
    EXPECT_EQ(Platform_BuildTime(&fields, false), 0);
    fields = std::tm{};
    fields.tm_year = 70;
    fields.tm_mday = 1;
    fields.tm_hour = 2;  // an hour before the range's start, in this zone
    fields.tm_isdst = -1;
    EXPECT_EQ(Platform_BuildTime(&fields, false), -1);
    EXPECT_EQ(fields.tm_hour, 2) << "left as it was";
}

TEST(CalendarEdges, LocalTimeFollowsTheTimeZoneRule) {
    LocalTimeInZan();
    tzset();  // the zone the environment had again
}

TEST(CalendarEdges, TheRangesBoundsAreInsideAndTheirNeighboursOutside) {
    std::tm t{};
    EXPECT_TRUE(Platform_BreakDownTime(PLATFORM_TIME_FIRST, true, &t));
    EXPECT_EQ(t.tm_year, 70);
    EXPECT_FALSE(Platform_BreakDownTime(PLATFORM_TIME_FIRST - 1, true, &t));
    EXPECT_FALSE(Platform_BreakDownTime(0, true, nullptr));
    std::tm last{};
    last.tm_year = 1100;  // 3000-12-31 23:59:59
    last.tm_mon = 11;
    last.tm_mday = 31;
    last.tm_hour = 23;
    last.tm_min = 59;
    last.tm_sec = 59;
    EXPECT_EQ(Platform_BuildTime(&last, true), PLATFORM_TIME_LAST);
    ++last.tm_sec;
    EXPECT_EQ(Platform_BuildTime(&last, true), -1);
    std::tm first{};
    first.tm_year = 70;
    first.tm_mday = 1;
    EXPECT_EQ(Platform_BuildTime(&first, true), 0);
    first.tm_sec = -1;
    EXPECT_EQ(Platform_BuildTime(&first, true), -1);
    EXPECT_EQ(Platform_BuildTime(nullptr, true), -1);
}

// A result longer than the first buffer (1024 with its closing zero) is retried in larger ones, up
// to 65536; what is longer still, or nothing, gives "".
TEST(CalendarEdges, FormatsLongerThanTheFirstBufferAreRetried) {
    std::tm t{};
    ASSERT_TRUE(Platform_BreakDownTime(1709208000, true, &t));  // 2024-02-29
    for (size_t length : {1023u, 1024u, 4095u, 4096u, 65535u}) {
        const std::string format = std::string(length - 4, 'x') + "%Y";
        EXPECT_EQ(Platform_FormatTime(t, format.c_str()), std::string(length - 4, 'x') + "2024") << length;
    }
    EXPECT_EQ(Platform_FormatTime(t, std::string(65536, 'x').c_str()), "");
    EXPECT_EQ(Platform_FormatTime(t, nullptr), "");
}

}  // namespace
}  // namespace os_info
