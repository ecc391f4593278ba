// The table of readers of outside bytes stays whole: every chunk tag the loader knows and every
// built-in that hands a file or a stream to a reader has an entry, each entry names a harness, and
// the chunk harness's game holds every chunk the table gives it and loads with the runner's
// readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/builtin_groups.h"
#include "host/gamedata_loader.h"
#include "host/runner_hooks.h"
#include "runtime/function_table.h"
#include "tests/fuzz/chunk_base.h"
#include "tests/fuzz/loader_support.h"
#include "tests/robustness/reader_table.h"

namespace {

using robustness::OutsideReader;

// Built-ins whose names look like readers but that take nothing from outside the game.
const char* const kReadNothing[] = {
    "texture_preload", "texture_is_ready", "texturegroup_unload", "font_sdf_spread", "font_get_sdf_spread",
    "load_info", "get_open_filename", "get_open_filename_ext", "file_text_open_write", "file_text_open_append",
    "audio_group_unload", "audio_group_is_loaded", "audio_group_load_progress", "device_is_keypad_open",
    "url_open", "url_open_ext", "url_open_full", "matchmaking_session_set_open",
    // Store and console services this runner answers without reading anything.
    "xboxone_read_player_leaderboard", "xboxlive_read_player_leaderboard", "xboxlive_achievement_load_friends",
    "xboxlive_achievement_load_leaderboard", "ms_iap_DownloadAndInstallPackages", "psn_np_commerce_dialog_open",
    "psn_load_modules", "switch_accounts_open_preselected_user", "switch_accounts_open_user",
    "switch_accounts_is_user_open", "switch_bnvib_load", "switch_bnvib_unload", "achievement_load_friends",
    "achievement_load_leaderboard", "achievement_load_progress",
};

const OutsideReader* Entry(const std::string& reader) {
    for (const OutsideReader& r : robustness::OutsideReaders())
        if (reader == r.reader) return &r;
    return nullptr;
}

std::vector<std::string> Words(const char* text) {
    std::istringstream in(text ? text : "");
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

TEST(ReaderTable, EveryEntryNamesAHarnessOrWhatItAwaits) {
    const std::vector<const char*>& names = robustness::FuzzHarnessNames();
    std::set<std::string> seen;
    for (const OutsideReader& r : robustness::OutsideReaders()) {
        SCOPED_TRACE(r.reader);
        EXPECT_TRUE(seen.insert(r.reader).second) << "listed twice";
        ASSERT_NE(r.harness, nullptr) << "no harness";
        EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const char* n) { return !std::strcmp(n, r.harness); }))
            << "unknown harness " << r.harness;
    }
}

TEST(ReaderTable, EveryChunkTheLoaderKnowsIsListed) {
    Runner_InstallHooks();  // as at start-up
    const std::vector<std::string> tags = GameData_KnownChunkTags();
    ASSERT_GE(tags.size(), 30u);
    for (const std::string& tag : tags) {
        SCOPED_TRACE(tag);
        const OutsideReader* r = Entry("chunk " + tag);
        ASSERT_NE(r, nullptr) << "chunk " << tag << " has no entry in the reader table";
        char name[5] = {};
        std::memcpy(name, tag.data(), 4);
        EXPECT_NE(GameData_GetChunkReader(name), nullptr) << "no reader installed";
    }
    // And no chunk entry for a tag the loader does not know.
    for (const OutsideReader& r : robustness::OutsideReaders())
        if (!std::strncmp(r.reader, "chunk ", 6)) {
            EXPECT_NE(std::find(tags.begin(), tags.end(), std::string(r.reader + 6)), tags.end()) << r.reader;
        }
}

// Built-ins that take a file, a stream or bytes from outside: their names say so.
bool ReadsOutsideBytes(const std::string& name) {
    for (const char* word : {"load", "read", "open", "decode", "parse", "unzip", "decompress", "import"})
        if (name.find(word) != std::string::npos) return true;
    return false;
}

TEST(ReaderTable, EveryBuiltinThatReadsOutsideBytesIsListed) {
    Function_Clear();
    InitZSCFunctions();
    std::set<std::string> listed;
    for (const OutsideReader& r : robustness::OutsideReaders())
        for (const std::string& b : Words(r.builtins)) {
            int32_t id = -1;
            EXPECT_TRUE(Function_Find(b.c_str(), &id)) << b << " (" << r.reader << ") is not a built-in";
            listed.insert(b);
        }
    // Built-ins whose names match but that read nothing from outside the game.
    const std::set<std::string> readNothing(std::begin(kReadNothing), std::end(kReadNothing));
    std::vector<std::string> missing;
    for (int32_t i = 0; i < Function_GetCount(); ++i) {
        const std::string name = Function_EntryAt(i)->Name();
        if (ReadsOutsideBytes(name) && !listed.count(name) && !readNothing.count(name)) missing.push_back(name);
    }
    std::string text;
    for (const std::string& m : missing) text += m + " ";
    EXPECT_TRUE(missing.empty()) << "built-ins that read outside bytes with no reader in the table: " << text;
}

TEST(ReaderTable, TheChunkHarnessGameHoldsEveryChunkItIsListedFor) {
    const std::vector<uint8_t> base = fuzz::ChunkBaseGame();
    std::set<std::string> present;
    for (const fuzz::ChunkSpan& span : fuzz::ChunksOf(base))
        present.insert(std::string(reinterpret_cast<const char*>(base.data() + span.header), 4));
    for (const OutsideReader& r : robustness::OutsideReaders())
        if (!std::strncmp(r.reader, "chunk ", 6) && r.harness && !std::strcmp(r.harness, "fuzz_chunks")) {
            EXPECT_TRUE(present.count(r.reader + 6)) << r.reader << " is not in the chunk harness's game";
        }
    Runner_InstallHooks();
    fuzz::QuietConsoles();
    EXPECT_TRUE(fuzz::LoadImage(base)) << "the chunk harness's game must load whole";
}

}  // namespace
