// The wire constants the runner's debug server shares with its debugger client; the greeting,
// the login words and the packet header's magic come from the engine's wire format (net/wire.h).
// All words are little-endian.
#pragma once

#include <cstdint>

#include "net/wire.h"

// Every packet in both directions starts with this word.
constexpr uint32_t DEBUG_PACKET_SIGNATURE = NET_DEBUG_MAGIC;
// A debugger packet's header: signature, this fixed word, the total size, the command, then the body.
constexpr uint32_t DEBUG_CLIENT_HEADER_WORD = NET_DEBUG_HEADER_WORD;
constexpr uint32_t DEBUG_CLIENT_HEADER_BYTES = 16;
// Runner packets: signature, total size, command, body (command 21 has no command word).
constexpr uint32_t DEBUG_RUNNER_HEADER_BYTES = 12;
// Largest debugger packet the server reassembles; a bigger size closes the connection.
constexpr uint32_t DEBUG_MAX_PACKET_BYTES = 16u << 20;
// Output queued for a client that stops reading: past this the client is dropped.
constexpr uint32_t DEBUG_MAX_QUEUED_OUTPUT = 8u << 20;

// The greeting sent on accept and the login words are the engine's connection handshake,
// shared with script sockets and servers. The client's first 12 bytes are the two request
// words and 16; the answer is the two reply words and 12.
inline constexpr const char (&DEBUG_GREETING)[18] = NET_GREETING;
constexpr uint32_t DEBUG_LOGIN_REQUEST_1 = NET_SIGNATURE_1;
constexpr uint32_t DEBUG_LOGIN_REQUEST_2 = NET_SIGNATURE_2;
constexpr uint32_t DEBUG_LOGIN_REPLY_1 = NET_SIGNATURE_3;
constexpr uint32_t DEBUG_LOGIN_REPLY_2 = NET_SIGNATURE_4;

// The port when neither the command line nor the game header names one.
constexpr uint16_t DEBUG_DEFAULT_PORT = 6509;

// Snapshot section tags.
constexpr uint32_t DEBUG_TAG_VERSION = 0x5645525Fu;   // VER_
constexpr uint32_t DEBUG_TAG_CODE = 0x434F4445u;      // CODE
constexpr uint32_t DEBUG_TAG_OBJECTS = 0x4F424A5Fu;   // OBJ_
constexpr uint32_t DEBUG_TAG_SCRIPTS = 0x53435254u;   // SCRT
constexpr uint32_t DEBUG_TAG_FUNCTIONS = 0x46554E43u; // FUNC
constexpr uint32_t DEBUG_TAG_CREATION = 0x43434F44u;  // CCOD
constexpr uint32_t DEBUG_TAG_TIMELINES = 0x544D4C4Eu; // TMLN
constexpr uint32_t DEBUG_SNAPSHOT_FORMAT = 17;

// The break word a breakpoint puts in the bytecode.
constexpr uint32_t DEBUG_BREAK_WORD = 0xFFFF0000u;
