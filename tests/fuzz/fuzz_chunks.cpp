// Fuzz harness of each chunk family of the game data: a writer-made game that holds every chunk
// the loader reads, whose chunk picked by the first input byte gets the rest of the input as its
// payload: in place when the length is the chunk's own, else the chunk is renamed to a tag the
// loader skips and appended again with the input. Offsets in the other chunks stay valid, so the
// loader reaches the picked chunk's reader with everything else in place. One pick
// past the last chunk fuzzes the file of the game's second audio group instead: the game loads
// whole, the input becomes "audiogroup1.dat" in the program folder and the group is loaded.
// The readers are the runner's own, installed as start-up installs them. Each load ends with a
// whole collection, as the running game would make one, so that a long run stays flat.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "audio/audio_core.h"
#include "host/gamedata_loader.h"
#include "platform/files.h"
#include "tests/fuzz/chunk_base.h"
#include "tests/fuzz/harnesses.h"
#include "tests/fuzz/loader_support.h"

namespace {

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

// Once per process: the chunk readers start-up installs, and a program folder of the harness's
// own for the audio-group file.
const std::string& SetUpOnce() {
    static const std::string folder = [] {
        fuzz::InstallStartupReaders();
        const std::filesystem::path path = fuzz::ScratchFolder() /
                                           ("zanther_fuzz_chunks_" + std::to_string(getpid()));
        return path.string();
    }();
    return folder;
}

const uint8_t* s_groupFile = nullptr;
size_t s_groupFileSize = 0;

// After the whole game loaded: the sounds prepared as start-up does, then group 1 from the input.
void LoadAudioGroup() {
    Audio_PrepareSounds();
    const std::string path = SetUpOnce() + "/audiogroup1.dat";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(s_groupFile), static_cast<std::streamsize>(s_groupFileSize));
    }
    AudioGroup_LoadGroup(1);
}

}  // namespace

int fuzz::Chunks(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> base = fuzz::ChunkBaseGame();
    static const std::vector<fuzz::ChunkSpan> chunks = fuzz::ChunksOf(base);
    if (size < 1 || chunks.empty()) return 0;
    fuzz::QuietConsoles();
    const std::string& folder = SetUpOnce();
    const size_t pick = data[0] % (chunks.size() + 1);
    if (pick == chunks.size()) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        Files_SetProgramFolder((folder + "/").c_str());
        s_groupFile = data + 1;
        s_groupFileSize = size - 1;
        fuzz::LoadImageCollecting(base, LoadAudioGroup);
        std::filesystem::remove_all(folder, ignored);
        return 0;
    }
    const fuzz::ChunkSpan& picked = chunks[pick];
    std::vector<uint8_t> file = base;
    if (size - 1 == picked.size) {
        // Same length: in place, where the chunk's own offsets point.
        std::memcpy(file.data() + picked.header + 8, data + 1, size - 1);
        fuzz::LoadImageCollecting(std::move(file));
        return 0;
    }
    char tag[4];
    std::memcpy(tag, file.data() + picked.header, 4);
    std::memcpy(file.data() + picked.header, "DAFL", 4);  // a tag the loader skips
    const size_t appended = file.size();
    file.resize(appended + 8 + (size - 1));
    std::memcpy(file.data() + appended, tag, 4);
    PutU32(file, appended + 4, static_cast<uint32_t>(size - 1));
    if (size > 1) std::memcpy(file.data() + appended + 8, data + 1, size - 1);
    PutU32(file, 4, static_cast<uint32_t>(file.size() - 8));
    fuzz::LoadImageCollecting(std::move(file));
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::Chunks)
