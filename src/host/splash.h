// The start-up splash: "splash.png" from the program folder, drawn letterboxed over a black
// window for the five frames before the game starts. Its file and texture live only while the
// splash shows.
#pragma once

#include <cstdint>

// Where an image goes in the window, in window pixels (top-left origin).
struct SplashRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// "splash.png" exists in the program folder.
bool Splash_IsAvailable();

// The image scaled to fill the window on one axis with its aspect kept, centred on the other
// (black bars left and right, or above and below). The whole window when the aspects match or
// either size is not positive.
SplashRect Splash_Letterbox(int32_t windowWidth, int32_t windowHeight, int32_t imageWidth, int32_t imageHeight);

// Draws splash frame `frame` (0 and up) into the open frame, as a textured fan of four vertices
// through the renderer's batcher: the image is read and its texture made on the first frame and kept; without a device or a usable image nothing is
// drawn. Frames after the first wait the splash pause before returning. A negative frame frees
// the image and the texture, so the next frame reads the file again. A file that cannot be read,
// decoded or uploaded is reported once on the debug console.
void ShowSplash(int32_t frame);

// The wait after each splash frame but the first, in microseconds (500 ms at start).
void Splash_SetPause(int64_t micros);
// Splash frames drawn since the program started.
int32_t Splash_FramesShown();

// The start-up splash, with texture interpolation on: five frames of Start_Frame, clear to black,
// ShowSplash(i), End_Frame and pump the window's messages, then ShowSplash(-1). Nothing happens without a graphics device, under -headless, with
// the no-splash switch, or without a usable "splash.png". True when the frames were shown.
bool Splash_ShowStartup();
