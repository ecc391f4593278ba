// The renderer's core: the device it draws with (none when headless: setters store, draws do
// nothing, read-backs give null) and the switches of the game data it reads.
#pragma once

#include <cstdint>

class GpuDevice;

namespace Graphics {
struct Texture;
}

// The device the renderer draws with; null without one. Setting a device (re)makes the
// renderer's device objects: every state is sent again at the next draw and the white texture
// and the screen target are made; setting null releases them first.
void Graphics_SetDevice(GpuDevice* device);
GpuDevice* Graphics_Device();
// Counts device (re)creations; GPU records of another generation are rebuilt before use.
uint32_t Graphics_DeviceGeneration();

// The game data's header version word is above 1 (newer games): depth testing and depth
// writing are then independent.
extern bool g_NewFormatGame;
