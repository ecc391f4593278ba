// What the operating system tells about itself: kernel version, the user's language and region,
// network state and the machine's identifier; starting a helper program without a shell; and a
// small non-blocking TCP client socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The kernel release's major x 65536 + minor; -1 when it cannot be read.
int32_t Platform_KernelVersion();
// Language and region from LC_ALL, LC_MESSAGES and LANG, the first that is set ("de_AT.UTF-8"
// gives "de" and "AT"); none, "C" or "POSIX" give "en" and "US".
void Platform_Locale(std::string* language, std::string* region);
// A non-loopback interface is up and running.
bool Platform_NetworkConnected();
// The contents of /etc/machine-id (whitespace trimmed); false when it cannot be read.
bool Platform_MachineId(std::string* id, const char* path = "/etc/machine-id");
// Starts program (looked up on PATH) with the arguments as given, no shell; the child is reaped
// in the background. False when it could not be started.
bool Platform_Spawn(const char* program, const std::vector<std::string>& arguments);

// A TCP client socket to the loopback interface, non-blocking once connected.
class TcpClient {
public:
    TcpClient() = default;
    ~TcpClient() { Close(); }
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // Connects to 127.0.0.1:port. False with the error number in *error (the connection refused
    // or not ready in time).
    bool Connect(uint16_t port, int32_t* error);
    bool IsOpen() const { return m_fd >= 0; }
    void Close();
    // Sends all bytes; false on an error (the peer gone).
    bool Send(const void* data, size_t size);
    // Bytes waiting now: > 0 the count read into buffer, 0 none waiting, -1 error or closed.
    int64_t Receive(void* buffer, size_t capacity);

private:
    int m_fd = -1;
};
