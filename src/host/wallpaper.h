// The live-wallpaper connection: with -wallpaper the runner connects to a wallpaper host program
// on 127.0.0.1:38183, sends it the game's setting definitions and current values, and merges
// the changes the host sends back into the config struct that scripts read as wallpaper_config
// (Other event 79 tells them). Messages both ways are a 32-bit little-endian byte count and that
// many bytes of JSON text. wallpaper_set_config works in every mode; only the connection and the
// sending need -wallpaper. Main thread only.
#pragma once

#include <cstdint>
#include <string>

// Creates the manager and connects; nothing when it exists.
void NetworkManager_Start();
bool NetworkManager_Exists();
// Once per step: the 10-second ping (reconnecting first when disconnected), then the messages
// waiting. A message may arrive over several reads; a length above 65,536 bytes drops the
// connection.
void NetworkManager_Process();
// Sends one framed message; the byte count sent, or -1 without a connection or for a text
// longer than 65,532 bytes (logged; the connection stays).
int32_t NetworkManager_Send(const std::string& text);
// Closes the connection and forgets the manager (shutdown and tests).
void NetworkManager_Stop();
// Test seams: the port (38183 unless ZANTHER_WALLPAPER_PORT names another) and the ping interval
// in microseconds (10 s unless ZANTHER_WALLPAPER_PING_MS gives milliseconds at start).
void NetworkManager_SetPort(uint16_t port);
void NetworkManager_SetPingInterval(int64_t micros);

// One message from the host (the text of its JSON).
void NetworkManager_HandleMessage(const char* text);

// wallpaper_set_config at the end of the "Multiplayer.." group; wallpaper_config as the last
// built-in variable.
void WallpaperBuiltins_Register();
void WallpaperVariables_Register();
// Forgets the config, its definition and initial values.
void Wallpaper_Reset();
