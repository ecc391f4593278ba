// Fuzz harness of video files through the player: each input is written to a temporary file
// (the player opens videos by path) and opened with Video_Open; the probing, the stream and
// size checks, the decoder set-up and a few frames of the decode thread run as in a game, with
// a clock that moves a frame at each tick and no sound device, then the video is closed and the
// player shut down. Any file plays, ends or is refused with a logged line.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "host/runner_hooks.h"
#include "data/async_requests.h"
#include "tests/fuzz/harnesses.h"
#include "tests/fuzz/loader_support.h"
#include "video/video_player.h"
#include "runtime/timing.h"
#include "audio/al_device.h"

namespace {

int64_t s_nowUs = 1'000'000;

int64_t Clock() { return s_nowUs; }

IAudioOutput* NoOutput(IAudioOutputClient*, const char** error) {
    *error = "no device while fuzzing";
    return nullptr;
}

}  // namespace

int fuzz::Video(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        fuzz::QuietConsoles();
        Runner_InstallHooks();  // among them the request list's map service, which frees the events' maps
        Timer_SetSource(Clock);
        alcSetOutputOpener(NoOutput);
        return (fuzz::ScratchFolder() / ("zanther_fuzz_video_" + std::to_string(getpid()))).string();
    }();
    if (size > (1u << 20)) return 0;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Video_Open(path.c_str());
    for (int frame = 0; frame < 6 && Video_GetOpenState() == 0; ++frame) {
        s_nowUs += 33'333;
        Video_WaitForDecoder(500);
        Video_Tick();
        if (frame == 2) Video_SeekTo(0);
    }
    Video_Close();
    for (int tick = 0; tick < 8 && Video_GetOpenState() == 0; ++tick) Video_Tick();
    Video_Shutdown();
    // The video_start and video_end events the game would have taken in its asynchronous phase
    // (each holds a map: kept, they grew the process by a map per run).
    Async_FreeRequests();
    std::remove(path.c_str());
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::Video)
