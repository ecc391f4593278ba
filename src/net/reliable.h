// Reliable datagrams: an option of UDP sockets (network_set_config options 2 and 3) that gives
// every datagram sent with network_send_udp a checksum and a sequence number, drops damaged and
// repeated datagrams, acknowledges what arrived about once a second per peer, and sends again
// every 3 seconds what was not acknowledged. Main thread, under the socket lock.
#pragma once

#include <cstddef>
#include <cstdint>

class vxSocket;

// A reliable datagram: checksum, type (0 plain, 1 data, 2 acknowledgement), sequence number.
constexpr size_t RELIABLE_HEADER_BYTES = 12;
constexpr int RELIABLE_RING_SIZE = 255;

void Reliable_Enable(vxSocket* socket, bool on);
// network_send_udp on a reliable socket: the payload length sent, -4 when only the header went
// out, or the send's negative result.
int Reliable_Send(vxSocket* socket, const char* host, int port, const uint8_t* payload, int length);
// A datagram received: the payload's offset, or -1 when it was consumed or dropped.
int Reliable_ProcessIncoming(vxSocket* socket, const uint8_t* datagram, size_t length, const char* sender,
                             int senderPort);
// The network pass: acknowledgements due, then at most one resend.
void Reliable_Process();
// Frees every peer and pending datagram and restarts the sequence numbers.
void Reliable_Shutdown();
// The checksum of a datagram (over every byte after its first word).
uint32_t Reliable_Checksum(const uint8_t* datagram, size_t length);
