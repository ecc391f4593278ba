// Writes the stand-in game's music: "m_<room>.ogg" for every room that plays music, into the
// folder named (the "music" folder beside the stand-in game data). Each area has a short loop of
// its own, a four-note figure on a root of its own, so that changing areas is heard; the rooms of
// one area share its tune, and the world map has one of its own. With a second folder (the
// "voice" folder beside the game data) it writes there the cutscenes' streamed voices,
// "<voice global>.ogg": a spoken-sounding warble of a pitch of its own each.
//
//   make_music <folder> [<voice folder>]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tools/assets/asset_table.h"
#include "tools/assets/cutscene_data.h"
#include "tools/ogg/ogg_encode.h"

namespace {

constexpr int kRate = 22050;
constexpr double kNoteSeconds = 0.375;
constexpr int kNotes = 8;

// The area of a room: its name up to "_map" (the whole name for rooms without one).
std::string AreaOf(const std::string& room) {
    const size_t at = room.find("_map");
    return at == std::string::npos ? room : room.substr(0, at);
}

// Eight notes of a minor-pentatonic figure on `root` Hz, each with a soft attack and decay, the
// last one leading back to the first so the loop closes.
std::vector<uint8_t> Tune(double root, int variant) {
    static constexpr int kSteps[4][kNotes] = {{0, 3, 7, 10, 12, 10, 7, 3},
                                              {0, 7, 5, 3, 0, 3, 5, 7},
                                              {0, 5, 7, 12, 10, 7, 5, 3},
                                              {0, 3, 5, 7, 10, 7, 5, 3}};
    const int noteFrames = static_cast<int>(kNoteSeconds * kRate);
    const int frames = noteFrames * kNotes;
    return audiotest::EncodeOggSamples(1, kRate, frames, 0.0f, [&](int, int frame) {
        const int note = frame / noteFrames;
        const double t = static_cast<double>(frame % noteFrames) / kRate;
        const double hz = root * std::pow(2.0, kSteps[variant % 4][note] / 12.0);
        const double envelope = std::min(1.0, t / 0.01) * std::exp(-3.0 * t);
        const double phase = 2.0 * M_PI * hz * t;
        return static_cast<float>(0.3 * envelope * (std::sin(phase) + 0.3 * std::sin(2.0 * phase)));
    });
}

// Two and a half seconds of syllables: a low tone wobbling in pitch, loud and soft a few times a
// second, on `pitch` Hz.
std::vector<uint8_t> Voice(double pitch) {
    constexpr double kSeconds = 2.5;
    const int frames = static_cast<int>(kSeconds * kRate);
    return audiotest::EncodeOggSamples(1, kRate, frames, 0.0f, [&, phase = 0.0](int, int frame) mutable {
        const double t = static_cast<double>(frame) / kRate;
        const double hz = pitch * (1.0 + 0.12 * std::sin(2.0 * M_PI * 5.0 * t) + 0.05 * std::sin(2.0 * M_PI * 1.3 * t));
        phase += hz / kRate;
        const double syllables = 0.55 + 0.45 * std::abs(std::sin(M_PI * 4.0 * t));
        const double envelope = std::min({1.0, t / 0.01, (kSeconds - t) / 0.2});
        return static_cast<float>(0.25 * envelope * syllables *
                                  (0.8 * std::sin(2.0 * M_PI * phase) + 0.2 * std::sin(4.0 * M_PI * phase)));
    });
}

bool WriteFile(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    FILE* out = std::fopen(file.c_str(), "wb");
    const bool ok = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (!out || std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "make_music: cannot write %s\n", file.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_music <folder> [<voice folder>]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code failed;
    std::filesystem::create_directories(folder, failed);
    if (failed) {
        std::fprintf(stderr, "make_music: cannot make %s: %s\n", folder.c_str(), failed.message().c_str());
        return 1;
    }
    const assets::AssetTable table = assets::BuildAssetTable();
    std::map<std::string, std::vector<uint8_t>> tunes;  // by area
    for (const std::string& room : assets::MusicRooms(table)) {
        const std::string area = AreaOf(room);
        if (!tunes.count(area)) {
            const int n = static_cast<int>(tunes.size());
            tunes[area] = Tune(110.0 * std::pow(2.0, (n * 5 % 12) / 12.0), n);
            if (tunes[area].empty()) {
                std::fprintf(stderr, "make_music: the encoder refused the tune of %s\n", area.c_str());
                return 1;
            }
        }
        if (!WriteFile(folder / ("m_" + room + ".ogg"), tunes[area])) return 1;
    }
    if (argc == 3) {
        const std::filesystem::path voices = argv[2];
        std::filesystem::create_directories(voices, failed);
        std::string error;
        const assets::CutsceneData cutscenes = assets::BuildCutsceneData(&error);
        if (failed || !error.empty()) {
            std::fprintf(stderr, "make_music: %s\n", failed ? failed.message().c_str() : error.c_str());
            return 1;
        }
        int n = 0;
        for (const assets::CutsceneVoiceRow& v : cutscenes.voices) {
            const std::vector<uint8_t> bytes = Voice(140.0 + 10.0 * (n++ % 8));
            if (bytes.empty() || !WriteFile(voices / (v.global + ".ogg"), bytes)) return 1;
        }
    }
    return 0;
}
