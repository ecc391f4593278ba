// The subtitle tables of each language run call by call: the frame of every cue, the line it
// shows (or the clearing of the line) and the final frame the count stops at, for a few
// cutscenes of each language.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/game_harness.h"
#include "runtime/zsc.h"

namespace subtitlecuestest {
namespace {

using gametest::GameHarness;
using gametest::GameSetup;
using inputtest::Text;
using zsc::real;
using zsc::str;

struct Cue {
    int frame;
    int line;  // the table's line shown from this frame; 0: the subtitle cleared
};

struct Row {
    const char* lang;
    const char* cutscene;
    int finalFrame;
    std::vector<Cue> cues;
};

// English, Spanish, German, Italian, Dutch and Russian share each cutscene's cue frames; French has
// its own.
const std::vector<Row> kRows = {
    {"en", "quenvelt_4", 379, {{1, 1}, {137, 2}}},
    {"en", "virstenna_11", 737, {{1, 1}, {129, 2}, {291, 3}, {401, 4}, {525, 5}, {627, 6}}},
    {"es", "ferrowyn_5", 468, {{1, 1}, {176, 2}, {280, 3}}},
    {"es", "virstenna_6", 379, {{1, 1}, {65, 2}, {285, 0}, {338, 3}}},
    {"fr", "quenvelt_4", 379, {{1, 1}, {135, 2}, {264, 3}}},
    {"fr", "virstenna_11", 737, {{1, 1}, {93, 2}, {285, 3}, {367, 4}, {501, 5}, {612, 6}}},
    {"fr", "ferrowyn_13_2", 442, {{1, 1}, {158, 2}, {269, 0}, {318, 3}}},
    {"ger", "salvenor_4_2", 430, {{1, 1}, {114, 2}, {315, 3}}},
    {"ger", "fairy_pool_3", 571, {{1, 1}, {92, 2}, {209, 3}, {326, 4}, {443, 5}}},
    {"it", "lumarec_lake_10", 686, {{1, 1}, {143, 2}, {254, 3}, {449, 4}, {533, 5}}},
    {"it", "ostrevane_tower_2", 660, {{1, 1}, {131, 2}, {397, 3}, {508, 4}}},
    {"nl", "maldoviq_palace_8_2", 634, {{1, 1}, {241, 2}, {365, 3}}},
    {"nl", "tuvo_belko_3_1", 660, {{1, 1}, {176, 2}, {371, 3}}},
    {"ru", "cendrollo_swamp_3_2", 557, {{1, 1}, {189, 2}, {203, 3}, {257, 4}, {436, 5}}},
    {"ru", "ferrowyn_12_1", 647, {{1, 1}, {196, 2}, {432, 3}}},
};

TEST(SubtitleCues, EachTableShowsItsLinesOnItsOwnFramesAndStopsAtItsFinalFrame) {
    GameSetup setup;
    setup.startRoom = "rm_room_6";
    setup.rooms["rm_room_6"] = {};
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    h.Step();
    for (const Row& row : kRows) {
        const std::string table = std::string("cs_sub_") + row.lang + "_" + row.cutscene;
        h.CallBuiltin("variable_global_set", {str("duration"), RValue(0.0)});
        h.CallBuiltin("variable_global_set", {str("sub_text"), str("")});
        // The frames at which the shown text changes, and what it becomes.
        std::vector<std::pair<int, std::string>> changes;
        std::string shown;
        for (int call = 1; call <= row.finalFrame + 20; ++call) {
            h.CallScript(table);
            const std::string now = Text(h.GlobalValue("sub_text"));
            if (now != shown || (call == 1 && !now.empty())) changes.push_back({call, now});
            shown = now;
        }
        std::vector<std::pair<int, std::string>> expected;
        for (const Cue& c : row.cues) {
            const std::string line =
                c.line == 0 ? "" : std::string(row.lang) + " " + row.cutscene + " line " + std::to_string(c.line);
            expected.push_back({c.frame, line});
        }
        EXPECT_EQ(changes, expected) << table;
        EXPECT_EQ(real(h.GlobalValue("duration")), row.finalFrame) << table;
    }
}

}  // namespace
}  // namespace subtitlecuestest
