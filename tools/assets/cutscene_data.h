// The cutscenes' data file (game/data/cutscenes.txt) and what the build makes of it: the subtitle
// tables (each a table script and its global script), the subtitle dispatch, the voice table and
// the events of the story cutscenes of the common shape, as C++ source for the game library, and
// their rows in the asset table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assets {

struct AssetTable;

struct CutsceneCue {
    int32_t frame = 0;
    bool clears = false;
};

// One subtitle table: a language and a cutscene suffix, its final frame, cues and lines (one per
// showing cue, in cue order).
struct SubtitleTableData {
    std::string language;
    std::string suffix;
    int32_t finalFrame = 0;
    std::vector<CutsceneCue> cues;
    std::vector<std::string> lines;
    int32_t incrementLine = 6;
    std::string Name() const { return "cs_sub_" + language + "_" + suffix; }
};

struct CutsceneDispatchRow {
    std::string object;
    int32_t index = -1;
    std::string suffix;
};

struct CutsceneVoiceRow {
    std::string global;
    std::string object;
    int32_t french = -1, german = -1, dutch = -1;
};

struct CutsceneMemberRow {
    std::string object;
    int32_t index = -1;
    std::string voice;
    std::string suffix;
    bool darkRoom = false;
    int32_t grant = 0;  // 0: none, else G1 to G10
};

struct CutsceneData {
    std::vector<CutsceneDispatchRow> dispatch;
    std::vector<CutsceneVoiceRow> voices;
    std::vector<CutsceneMemberRow> members;
    std::vector<SubtitleTableData> tables;  // dispatch order, languages en es fr ger nl it ru in each
};

// The language codes in the order of `lang` 0 to 6.
extern const char* const kSubtitleLanguages[7];

// Reads and checks the data file; on a fault *error names the line and the data is empty.
CutsceneData ReadCutsceneData(const std::string& path, std::string* error);
// The data file of the source tree.
CutsceneData BuildCutsceneData(std::string* error = nullptr);

// The game library's generated source: tables, dispatch, voices and member events.
std::string GenerateCutsceneCode(const CutsceneData& data);

// The table's rows: the table scripts with their global scripts, and the members' events.
void AddCutsceneRows(AssetTable& table, const CutsceneData& data);

}  // namespace assets
