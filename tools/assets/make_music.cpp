// Writes the stand-in game's music: "m_<room>.ogg" for every room that plays music, into the
// folder named (the "music" folder beside the stand-in game data). Each area has a short loop of
// its own, a four-note figure on a root of its own, so that changing areas is heard; the rooms of
// one area share its tune, and the world map has one of its own. With a second folder, it also
// writes there the cutscene voices the game streams in the streamed languages ("csa_<name>.ogg"):
// a murmur of syllables in a voice of its own for each, spoken while each of the scene's
// subtitles shows, so that a story scene is heard speaking its lines.
//
//   make_music <music folder> [<voice folder>]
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

// A spoken track on a voice of pitch `voice` Hz: syllables in every span given (seconds from the
// track's start), each syllable a gliding tone with a little vibrato and a buzz and a short pause
// between them, silence elsewhere; `seed` varies their lengths and pitches. The track lasts to the
// end of the last span.
struct Span {
    double from, to;
};
std::vector<uint8_t> Murmur(double voice, unsigned seed, const std::vector<Span>& spans) {
    struct Syllable {
        int start, length;
        double from, to;
    };
    std::vector<Syllable> syllables;
    unsigned state = seed * 2654435761u + 1;
    const auto next = [&](int n) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) % static_cast<unsigned>(n));
    };
    int frames = 0;
    for (const Span& span : spans) {
        int at = static_cast<int>(span.from * kRate);
        const int end = static_cast<int>(span.to * kRate);
        while (true) {
            const int length = kRate * (8 + next(10)) / 100;
            if (at + length > end) break;
            const double from = voice * (0.85 + next(30) / 100.0), to = voice * (0.85 + next(30) / 100.0);
            syllables.push_back({at, length, from, to});
            at += length + kRate * (3 + next(6)) / 100;
        }
        frames = std::max(frames, end);
    }
    size_t first = 0;  // the syllables are in order: the first that may still sound
    return audiotest::EncodeOggSamples(1, kRate, frames, 0.0f, [&](int, int frame) {
        while (first < syllables.size() && frame >= syllables[first].start + syllables[first].length) ++first;
        if (first == syllables.size() || frame < syllables[first].start) return 0.0f;
        const Syllable& s = syllables[first];
        const double t = static_cast<double>(frame - s.start) / kRate, span = static_cast<double>(s.length) / kRate;
        const double hz = s.from + (s.to - s.from) * (t / span) + 4.0 * std::sin(2.0 * M_PI * 6.0 * t);
        const double envelope = std::min(1.0, std::min(t, span - t) / 0.015);
        const double phase = 2.0 * M_PI * hz * t;
        return static_cast<float>(0.25 * envelope * (std::sin(phase) + 0.4 * std::sin(2.0 * phase) + 0.2 * std::sin(3.0 * phase)));
    });
}

// The spans of speech of a cutscene's voice in the streamed languages: from each cue that shows a
// line to the next cue (or the table's final frame), at the game's 60 steps a second, with a
// breath at both ends; nothing while a cue has cleared the subtitle. A cutscene without
// subtitles speaks for two and a half seconds.
std::vector<Span> SpeechOf(const assets::CutsceneData& data, const std::string& object) {
    constexpr double kStepsPerSecond = 60, kBreathIn = 0.1, kBreathOut = 0.3;
    const auto dispatch = std::find_if(data.dispatch.begin(), data.dispatch.end(),
                                       [&](const assets::CutsceneDispatchRow& d) { return d.object == object; });
    const auto table = dispatch == data.dispatch.end()
                           ? data.tables.end()
                           : std::find_if(data.tables.begin(), data.tables.end(), [&](const assets::SubtitleTableData& t) {
                                 return t.language == "en" && t.suffix == dispatch->suffix;
                             });
    if (table == data.tables.end()) return {{0.05, 2.5}};
    std::vector<Span> spans;
    for (size_t k = 0; k < table->cues.size(); ++k) {
        if (table->cues[k].clears) continue;
        const int32_t end = k + 1 < table->cues.size() ? table->cues[k + 1].frame : table->finalFrame;
        const double from = table->cues[k].frame / kStepsPerSecond + kBreathIn, to = end / kStepsPerSecond - kBreathOut;
        if (to > from) spans.push_back({from, to});
    }
    return spans;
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

bool MakeFolder(const std::filesystem::path& folder) {
    std::error_code failed;
    std::filesystem::create_directories(folder, failed);
    if (failed) std::fprintf(stderr, "make_music: cannot make %s: %s\n", folder.c_str(), failed.message().c_str());
    return !failed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_music <music folder> [<voice folder>]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    if (!MakeFolder(folder)) return 1;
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
        if (!MakeFolder(voices)) return 1;
        std::string error;
        const assets::CutsceneData data = assets::BuildCutsceneData(&error);
        if (!error.empty()) {
            std::fprintf(stderr, "make_music: %s\n", error.c_str());
            return 1;
        }
        unsigned n = 0;
        for (const assets::CutsceneVoiceRow& v : data.voices) {
            // Voices between a low and a high one, by turns.
            const std::vector<uint8_t> bytes =
                Murmur(n % 2 ? 210.0 + 13.0 * (n % 5) : 120.0 + 9.0 * (n % 7), n + 1, SpeechOf(data, v.object));
            ++n;
            if (bytes.empty()) {
                std::fprintf(stderr, "make_music: the encoder refused the voice %s\n", v.global.c_str());
                return 1;
            }
            if (!WriteFile(voices / (v.global + ".ogg"), bytes)) return 1;
        }
    }
    return 0;
}
