// The fuzz harnesses' entry points. Each reader of outside bytes has one; the libFuzzer build
// wraps each in its own program (LLVMFuzzerTestOneInput), and the robustness tests replay every
// saved input through the same functions in ordinary builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

// The game-data loader over a whole file.
int Loader(const uint8_t* data, size_t size);
// One chunk of a writer-made game that holds every chunk replaced: the first byte picks the
// chunk, the rest is its payload; the pick past the last chunk is the game's audio-group file.
int Chunks(const uint8_t* data, size_t size);
// The image decoders: PNG, GIF, JPEG and the engine's compressed textures.
int Png(const uint8_t* data, size_t size);
int Gif(const uint8_t* data, size_t size);
int Jpeg(const uint8_t* data, size_t size);
int Qiof(const uint8_t* data, size_t size);
// The CSV reader behind load_csv, from a file in the save area.
int Csv(const uint8_t* data, size_t size);
// The runner's own INI reader (options.ini).
int Ini(const uint8_t* data, size_t size);
// The shader chunk reader and the shader reflection containers (the first byte picks which).
int Shaders(const uint8_t* data, size_t size);
// The animation-curve chunk reader (the input is the chunk's payload), evaluating what it read.
int AnimCurves(const uint8_t* data, size_t size);
// The particle chunk readers (the first byte picks the chunk), stepping systems made from what they read.
int Particles(const uint8_t* data, size_t size);
// The string and conversion built-ins with arbitrary arguments.
int Strings(const uint8_t* data, size_t size);
// The saved-game reader behind game_load, into a small running world.
int SaveGame(const uint8_t* data, size_t size);
// The debugger's evaluation of a watch expression: the first byte picks the setting, the rest
// is the expression's bytecode.
int DebugEval(const uint8_t* data, size_t size);
// The bytecode machine's fast loop on the code of a loaded game: the first byte gives the length
// in words of a script's code, the rest is the code that runs and may call it.
int Vm(const uint8_t* data, size_t size);
// The debugger's packets over a loopback connection to the runner's debug server.
int DebuggerPackets(const uint8_t* data, size_t size);
// The wallpaper host's packets over a loopback connection to the runner's wallpaper manager.
int WallpaperPackets(const uint8_t* data, size_t size);
// The script sockets' framed-stream reader, alone and behind a runner server's handshake check.
int NetFraming(const uint8_t* data, size_t size);
// The WebSocket frame reader (bytes in pieces), the upgrade request reader and the URL parser.
int WebSocketReaders(const uint8_t* data, size_t size);
// The gamepad mapping database text and each mapping line.
int GamepadMapping(const uint8_t* data, size_t size);
// The high-score file.
int HighScore(const uint8_t* data, size_t size);
// HTTP response headers and bodies on the runner's side of the transfer library.
int Http(const uint8_t* data, size_t size);
// HTTP responses from a loopback server through libcurl and the runner's transfer threads.
int HttpTransfer(const uint8_t* data, size_t size);
// Video files through the player.
int Video(const uint8_t* data, size_t size);
// A saved game of that world as game_save writes it (the seed of the harness above).
std::vector<uint8_t> SaveGameImage();
// File formats read through the runner's own readers (each file says how its input is laid out).
int Ogg(const uint8_t* data, size_t size);
int Json(const uint8_t* data, size_t size);
int Font(const uint8_t* data, size_t size);
int Buffer(const uint8_t* data, size_t size);
int Recording(const uint8_t* data, size_t size);
int Zip(const uint8_t* data, size_t size);
int DsText(const uint8_t* data, size_t size);
int IniBuiltins(const uint8_t* data, size_t size);
int FileBuiltins(const uint8_t* data, size_t size);
// The sequence chunk of a writer-made game that uses every track kind, replaced by the input.
int Sequences(const uint8_t* data, size_t size);
// That game's own sequence-chunk payload (the harness's seed).
std::vector<uint8_t> SequenceChunkSeed();
// The effect-description chunk reader (the input is the chunk's payload).
int Effects(const uint8_t* data, size_t size);
// The rollback state readers (the first byte picks load, summary, one value or the diff).
int RollbackState(const uint8_t* data, size_t size);
// The skeletal kit's atlas reader (the input is the atlas text).
int SkeletonAtlas(const uint8_t* data, size_t size);
// The skeletal kit's skeleton JSON reader (the input is the skeleton text, read against a fixed atlas).
int SkeletonJson(const uint8_t* data, size_t size);

}  // namespace fuzz

// Defines the libFuzzer entry of a harness in the fuzz build only.
#ifdef ZANTHER_LIBFUZZER
#define ZANTHER_FUZZ_ENTRY(function)                                          \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
        return function(data, size);                                          \
    }
#else
#define ZANTHER_FUZZ_ENTRY(function)
#endif
