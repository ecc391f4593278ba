// The two local back ends as a session drives them: their answers to each operation, the events
// they post, and the sync test's second run of every frame against a small game of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "rollback/backends.h"
#include "rollback/listener.h"
#include "rollback/state_codec.h"
#include "rollback/sync.h"

namespace {

// A game of one byte: each step adds the first player's input, plus a drift that no state holds
// when the game is made non-deterministic. The listener records every event, log and comparison.
struct TinyGame : SessionListener {
    Backend* backend = nullptr;
    uint8_t value = 0;
    uint8_t drift = 0;
    bool drifting = false;
    bool stepOnAdvance = true;  // false: the listener's re-run leaves the frame where it was loaded
    std::vector<RollbackEvent> events;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> logs;
    std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> compared;

    void Step() {
        uint8_t in[2] = {};
        backend->SyncInput(in, 2, nullptr);
        value = static_cast<uint8_t>(value + in[0] + (drifting ? ++drift : 0));
        backend->AdvanceFrame();
    }
    bool SaveState(uint8_t** s, int32_t* n, uint8_t** ids, int32_t* idn) override {
        *s = new uint8_t[1]{value};
        *n = 1;
        *ids = nullptr;
        *idn = 0;
        return true;
    }
    bool LoadState(const uint8_t* s, int32_t n, const uint8_t*, int32_t) override {
        if (n != 1) return false;
        value = s[0];
        return true;
    }
    bool CompressState(const uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
    bool DecompressState(const uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
    bool LogState(const char* name, const uint8_t* b, int32_t n) override {
        logs.emplace_back(name, std::vector<uint8_t>(b, b + n));
        return true;
    }
    bool CompareStates(const uint8_t* a, int32_t an, const uint8_t* b, int32_t bn) override {
        compared.emplace_back(std::vector<uint8_t>(a, a + an), std::vector<uint8_t>(b, b + bn));
        return true;
    }
    uint8_t* AllocBuffer(int32_t n) override { return new uint8_t[n]; }
    void FreeBuffer(uint8_t* b) override { delete[] b; }
    bool AdvanceFrame() override {
        if (stepOnAdvance) Step();
        return true;
    }
    bool OnEvent(const RollbackEvent& e) override {
        events.push_back(e);
        return true;
    }
    bool ArePlayersReady() override { return true; }
};

std::string Checksum(uint8_t b) { return std::to_string(static_cast<int32_t>(Rollback_StateChecksum(&b, 1))); }

TEST(RollbackBackendOps, AnswersOfEachBackEnd) {
    TinyGame game;
    SinglePlayerBackend single(&game, false, false);
    SyncTestBackend sync(&game, "game", 2, 2, false, false);
    const uint8_t bytes[2] = {1, 2};
    const struct {
        const char* what;
        int32_t singleAnswer, syncAnswer;
        std::function<int32_t(Backend&)> call;
    } ops[] = {
        {"input frame delay", RB_ERR_UNSUPPORTED, RB_ERR_UNSUPPORTED, [](Backend& b) { return b.SetInputFrameDelay(2); }},
        {"extra latency", RB_ERR_UNSUPPORTED, RB_ERR_UNSUPPORTED, [](Backend& b) { return b.SetExtraLatency(30); }},
        {"random input", RB_ERR_UNSUPPORTED, RB_OK, [](Backend& b) { return b.SetRandomInput(0); }},
        {"sync on frame", RB_OK, RB_OK, [](Backend& b) { return b.SyncOnFrame(0); }},
        {"preferences for a player", RB_ERR_UNSUPPORTED, RB_ERR_BAD_STATE,
         [&](Backend& b) { return b.SetPlayerPrefsFor(bytes, 2, 1); }},
        {"preferences", RB_ERR_UNSUPPORTED, RB_ERR_BAD_STATE, [&](Backend& b) { return b.SetPlayerPrefs(bytes, 2); }},
        {"confirmed frame", -1, 0, [](Backend& b) { return b.GetConfirmedFrame(); }},
    };
    for (const auto& op : ops) {
        EXPECT_EQ(op.call(single), op.singleAnswer) << op.what;
        EXPECT_EQ(op.call(sync), op.syncAnswer) << op.what;
    }
    EXPECT_TRUE(game.events.empty());
    // The codes as numbers, as the session and the scripts see them.
    int32_t handle = -1;
    SyncTestBackend withPrefs(&game, "game", 2, 2, false, true);
    const std::vector<uint8_t> tooMany(801, 1);
    const struct {
        const char* what;
        int32_t got, code;
    } codes[] = {
        {"done", single.AddPlayer({0, 1}, &handle), 0},
        {"bad player", single.AddPlayer({0, 2}, &handle), 3},
        {"unsupported", single.SetExtraLatency(1), 5},
        {"not running", sync.AddLocalInput(0, bytes, 1), 6},
        {"bad state", withPrefs.StartGame(), 11},
        {"too large", withPrefs.SetPlayerPrefs(tooMany.data(), 801), 14},
    };
    for (const auto& c : codes) EXPECT_EQ(c.got, c.code) << c.what;
}

// A chat message goes to the listener as event 1013 from player 0, its text cut to 127 bytes and
// terminated; no text leaves the payload empty.
TEST(RollbackBackendOps, ChatIsPostedToTheListener) {
    TinyGame game;
    SinglePlayerBackend single(&game, false, false);
    SyncTestBackend sync(&game, "game", 2, 2, false, false);
    const std::string longText(200, 'q');
    const struct {
        const char* text;
        int32_t recipient;
        std::string payload;
    } cases[] = {{"hello", -1, "hello"}, {"to two", 2, "to two"}, {longText.c_str(), 1, std::string(127, 'q')},
                 {nullptr, 3, ""}};
    for (Backend* b : {static_cast<Backend*>(&single), static_cast<Backend*>(&sync)}) {
        for (const auto& c : cases) {
            game.events.clear();
            EXPECT_EQ(b->SendChat(c.text, c.recipient), RB_OK);
            ASSERT_EQ(game.events.size(), 1u);
            const RollbackEvent& e = game.events[0];
            EXPECT_EQ(e.code, RB_EVENT_CHAT);
            EXPECT_EQ(e.p1, 0);
            EXPECT_EQ(e.p2, c.recipient);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.payload)), c.payload);
        }
    }
}

// The single-player back end counts frames from -1 and hands out the bytes added since the last
// frame, at most 30 of them, clearing them at each frame.
TEST(RollbackBackendOps, SinglePlayerFramesAndInput) {
    TinyGame game;
    SinglePlayerBackend single(&game, false, false);
    single.Poll();
    ASSERT_EQ(game.events.size(), 1u);
    EXPECT_EQ(game.events[0].code, RB_EVENT_GAME_RUNNING);
    single.Poll();
    EXPECT_EQ(game.events.size(), 1u);
    uint8_t many[32];
    for (int k = 0; k < 32; ++k) many[k] = static_cast<uint8_t>(k + 1);
    EXPECT_EQ(single.AddLocalInput(5, many, 0), RB_OK);  // no bytes, and none below zero
    EXPECT_EQ(single.AddLocalInput(5, many, -4), RB_OK);
    uint8_t nothing[2] = {0xEE, 0xEE};
    single.SyncInput(nothing, 2, nullptr);
    EXPECT_EQ(nothing[0], 0);
    EXPECT_EQ(nothing[1], 0);
    EXPECT_EQ(single.AddLocalInput(5, many, 32), RB_OK);
    uint8_t out[32];
    memset(out, 0xEE, sizeof out);
    int32_t disconnected = -1;
    EXPECT_EQ(single.SyncInput(out, 32, &disconnected), RB_OK);
    EXPECT_EQ(disconnected, 0);
    for (int k = 0; k < 30; ++k) EXPECT_EQ(out[k], k + 1) << k;
    EXPECT_EQ(out[30], 0xEE);
    EXPECT_EQ(single.GetConfirmedFrame(), -1);
    EXPECT_EQ(single.AdvanceFrame(), RB_OK);
    EXPECT_EQ(single.GetConfirmedFrame(), 0);
    single.AdvanceFrame();
    EXPECT_EQ(single.GetConfirmedFrame(), 1);
    memset(out, 0xEE, sizeof out);
    single.SyncInput(out, 3, nullptr);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 0xEE);
    // With preferences in use, the start waits for them.
    SinglePlayerBackend withPrefs(&game, false, true);
    game.events.clear();
    withPrefs.Poll();
    EXPECT_TRUE(game.events.empty());
    EXPECT_EQ(withPrefs.StartGame(), RB_ERR_BAD_STATE);
    withPrefs.Poll();
    EXPECT_TRUE(game.events.empty());
}

// Every frame after the first runs twice; a step that drifts from its saved state is reported
// with both checksums, logged and compared (the first run first), and the game goes on.
TEST(RollbackBackendOps, SyncTestRunsEachFrameTwiceAndReportsADrift) {
    TinyGame game;
    SyncTestBackend sync(&game, "game", 1, 2, false, false);
    game.backend = &sync;
    sync.SetRandomInput(0);
    sync.Poll();
    const uint8_t three = 3;
    testing::internal::CaptureStderr();
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(sync.AddLocalInput(0, &three, 1), RB_OK);
        game.Step();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(game.value, 9);  // the second runs give the same value
    EXPECT_TRUE(game.logs.empty());
    EXPECT_TRUE(game.compared.empty());

    game.drifting = true;
    testing::internal::CaptureStderr();
    sync.AddLocalInput(0, &three, 1);
    game.Step();  // frame 4: first run 9 + 3 + 1, second run from 9: 9 + 3 + 2
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "Checksum for frame 4 does not match saved (" + Checksum(14) + " != " + Checksum(13) + ")\n");
    ASSERT_EQ(game.logs.size(), 2u);
    EXPECT_EQ(game.logs[0], (std::pair<std::string, std::vector<uint8_t>>{"state-original.log", {13}}));
    EXPECT_EQ(game.logs[1], (std::pair<std::string, std::vector<uint8_t>>{"state-rollback.log", {14}}));
    ASSERT_EQ(game.compared.size(), 1u);
    EXPECT_EQ(game.compared[0].first, std::vector<uint8_t>{13});
    EXPECT_EQ(game.compared[0].second, std::vector<uint8_t>{14});
    EXPECT_EQ(game.value, 14);
    EXPECT_EQ(sync.GetConfirmedFrame(), 3);
}

// Four players of a byte each: the three not at this machine get random input, the same
// whatever the game's state, and each frame's second run is given the first run's input.
TEST(RollbackBackendOps, SyncTestRandomInputOfFourPlayersIsTheGamesOwn) {
    struct Crowd : TinyGame {
        std::vector<std::vector<uint8_t>> seen;  // each run's input of the four players
        void Play() {
            uint8_t in[4] = {};
            backend->SyncInput(in, 4, nullptr);
            seen.emplace_back(in, in + 4);
            value = static_cast<uint8_t>(value + in[0] + in[1]);
            backend->AdvanceFrame();
        }
        bool AdvanceFrame() override {
            Play();
            return true;
        }
    };
    std::vector<std::vector<uint8_t>> inputs[2];
    for (int start = 0; start < 2; ++start) {
        Crowd game;
        game.value = static_cast<uint8_t>(40 * start);
        SyncTestBackend sync(&game, "game", 4, 1, false, false);
        game.backend = &sync;
        sync.Poll();
        const uint8_t mine = 3;
        testing::internal::CaptureStderr();
        for (int f = 0; f < 6; ++f) {
            sync.AddLocalInput(0, &mine, 1);
            game.Play();
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_EQ(game.seen.size(), 11u);  // frames after the first run twice
        for (size_t k = 1; k + 1 < game.seen.size(); k += 2) EXPECT_EQ(game.seen[k], game.seen[k + 1]) << k;
        for (const auto& in : game.seen) EXPECT_EQ(in[0], mine);
        inputs[start] = game.seen;
    }
    EXPECT_EQ(inputs[0], inputs[1]);
    std::set<uint8_t> others;
    for (const auto& in : inputs[0]) others.insert(in.begin() + 1, in.end());
    EXPECT_GT(others.size(), 4u);
}

// A sync on frame F spares the checks of the steps from F and F + 1; the one after is checked.
TEST(RollbackBackendOps, SyncOnFrameSparesTwoChecks) {
    TinyGame game;
    SyncTestBackend sync(&game, "game", 1, 2, false, false);
    game.backend = &sync;
    sync.SetRandomInput(0);
    sync.Poll();
    game.drifting = true;
    std::vector<int> checked;
    for (int f = 0; f < 6; ++f) {
        if (f == 2) { EXPECT_EQ(sync.SyncOnFrame(99), RB_OK); }
        testing::internal::CaptureStderr();
        game.Step();
        if (!testing::internal::GetCapturedStderr().empty()) checked.push_back(f);
    }
    EXPECT_EQ(checked, (std::vector<int>{1, 4, 5}));
}

// A re-run that leaves the frame count behind is reported with both frame numbers.
TEST(RollbackBackendOps, ARerunThatDoesNotAdvanceIsReported) {
    TinyGame game;
    SyncTestBackend sync(&game, "game", 1, 2, false, false);
    game.backend = &sync;
    sync.SetRandomInput(0);
    sync.Poll();
    game.Step();
    game.stepOnAdvance = false;
    const uint8_t one = 1;
    sync.AddLocalInput(0, &one, 1);
    testing::internal::CaptureStderr();
    game.Step();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Frame number 1 does not match saved frame number 2\n"
                                                      "Checksum for frame 2 does not match saved (" +
                                                          Checksum(0) + " != " + Checksum(1) + ")\n");
}

// Three players of two bytes each, every one with input of its own: each run of a frame gets the
// six bytes in player order and nothing past them, and the second run gets the first run's bytes
// of every player. Player and input counts are held to 1 to 4 players and 0 to 30 bytes.
TEST(RollbackBackendOps, SyncTestHandsEveryPlayersInputToBothRuns) {
    struct Trio : TinyGame {
        std::vector<std::vector<uint8_t>> seen;
        void Play() {
            uint8_t in[8];
            memset(in, 0xEE, sizeof in);
            int32_t flags = -1;
            backend->SyncInput(in, 6, &flags);
            EXPECT_EQ(flags, 0);
            seen.emplace_back(in, in + 8);
            value = static_cast<uint8_t>(value + in[0] + 2 * in[3] + 3 * in[4] + 5 * in[5]);
            backend->AdvanceFrame();
        }
        bool AdvanceFrame() override {
            Play();
            return true;
        }
    } game;
    SyncTestBackend sync(&game, "game", 3, 2, false, false);
    game.backend = &sync;
    sync.SetRandomInput(0);
    sync.Poll();
    testing::internal::CaptureStderr();
    for (uint8_t f = 0; f < 5; ++f) {
        for (int32_t h = 0; h < 3; ++h) {
            const uint8_t mine[2] = {static_cast<uint8_t>(10 * h + f), static_cast<uint8_t>(100 + h + f)};
            EXPECT_EQ(sync.AddLocalInput(h, mine, 2), RB_OK) << h;
        }
        game.Play();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(game.seen.size(), 9u);
    for (size_t k = 0; k < game.seen.size(); ++k) {
        const uint8_t f = static_cast<uint8_t>((k + 1) / 2);
        EXPECT_EQ(game.seen[k], (std::vector<uint8_t>{f, static_cast<uint8_t>(100 + f), static_cast<uint8_t>(10 + f),
                                                     static_cast<uint8_t>(101 + f), static_cast<uint8_t>(20 + f),
                                                     static_cast<uint8_t>(102 + f), 0xEE, 0xEE}))
            << k;
    }
    const uint8_t none = 1;
    for (int32_t h : {-1, 3}) EXPECT_EQ(sync.AddLocalInput(h, &none, 1), RB_ERR_BAD_PLAYER) << h;

    const struct {
        int32_t players, inputSize;
        int32_t lastPlayer;  // the highest number AddPlayer takes
        size_t written;      // the bytes SyncInput writes
    } clamps[] = {{9, 2, 4, 8}, {0, 2, 1, 2}, {1, 40, 1, 30}, {2, -3, 2, 0}};
    for (const auto& c : clamps) {
        TinyGame other;
        SyncTestBackend b(&other, "game", c.players, c.inputSize, false, false);
        int32_t handle = -1;
        EXPECT_EQ(b.AddPlayer({0, c.lastPlayer}, &handle), RB_OK) << c.players;
        EXPECT_EQ(handle, c.lastPlayer - 1);
        EXPECT_EQ(b.AddPlayer({0, c.lastPlayer + 1}, &handle), RB_ERR_BAD_PLAYER) << c.players;
        b.SetRandomInput(0);
        b.Poll();
        uint8_t out[130];
        memset(out, 0xEE, sizeof out);
        b.SyncInput(out, 130, nullptr);
        size_t written = 0;
        while (written < sizeof out && out[written] == 0) ++written;
        EXPECT_EQ(written, c.written) << c.players << " " << c.inputSize;
    }
}

// The sync test's start: with neither a manual start nor preferences the first poll starts the
// game; a manual start waits for StartGame; preferences wait for the preferences, which go to the
// listener as event 1014 of their player with their bytes, and are refused once the game runs.
TEST(RollbackBackendOps, SyncTestStartsWhenItsGatesAreOpen) {
    const struct {
        bool manualStart, usePrefs;
        int32_t startBefore;   // StartGame before any preferences
        bool runsBeforeStart;  // after a poll before StartGame
        int32_t prefsAnswer;   // SetPlayerPrefsFor before the start
        int32_t startAfter;    // StartGame after them
    } cases[] = {
        {false, false, RB_OK, true, RB_ERR_BAD_STATE, RB_OK},
        {true, false, RB_OK, false, RB_ERR_BAD_STATE, RB_OK},
        {false, true, RB_ERR_BAD_STATE, false, RB_OK, RB_OK},
        {true, true, RB_ERR_BAD_STATE, false, RB_OK, RB_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.manualStart) + std::to_string(c.usePrefs));
        TinyGame game;
        SyncTestBackend sync(&game, "game", 2, 2, c.manualStart, c.usePrefs);
        sync.Poll();
        EXPECT_EQ(game.events.size(), c.runsBeforeStart ? 1u : 0u);
        if (c.usePrefs) { EXPECT_EQ(sync.StartGame(), c.startBefore); }
        const uint8_t prefs[3] = {7, 8, 9};
        const size_t before = game.events.size();
        EXPECT_EQ(sync.SetPlayerPrefsFor(prefs, 3, 1), c.prefsAnswer);
        if (c.prefsAnswer == RB_OK) {
            ASSERT_EQ(game.events.size(), before + 1);
            const RollbackEvent& e = game.events.back();
            EXPECT_EQ(e.code, RB_EVENT_PREFERENCES);
            EXPECT_EQ(e.p1, 1);
            EXPECT_EQ(e.p2, 3);
            EXPECT_EQ(std::vector<uint8_t>(e.payload, e.payload + 4), (std::vector<uint8_t>{7, 8, 9, 0}));
        } else {
            EXPECT_EQ(game.events.size(), before);
        }
        if (!c.runsBeforeStart) { EXPECT_EQ(sync.StartGame(), c.startAfter); }
        game.events.clear();
        sync.Poll();
        sync.Poll();
        const size_t started = c.runsBeforeStart ? 0u : 1u;
        ASSERT_EQ(game.events.size(), started);
        if (started) { EXPECT_EQ(game.events[0].code, RB_EVENT_GAME_RUNNING); }
        if (c.usePrefs) {
            EXPECT_EQ(sync.SetPlayerPrefs(prefs, 3), RB_ERR_BAD_STATE);  // the game runs
            EXPECT_EQ(game.events.size(), started);
        }
    }
    // Preferences of the local player are player 0's; a negative count sends none.
    TinyGame game;
    SyncTestBackend sync(&game, "game", 2, 2, false, true);
    const uint8_t one = 4;
    EXPECT_EQ(sync.SetPlayerPrefs(&one, 1), RB_OK);
    EXPECT_EQ(sync.SetPlayerPrefsFor(&one, -5, 1), RB_OK);
    ASSERT_EQ(game.events.size(), 2u);
    EXPECT_EQ(game.events[0].p1, 0);
    EXPECT_EQ(game.events[0].p2, 1);
    EXPECT_EQ(game.events[0].payload[0], 4);
    EXPECT_EQ(game.events[1].p2, 0);
    EXPECT_EQ(game.events[1].payload[0], 0);
}

// The confirmed frame a step reads (rollback_confirmed_frame): the sync test's frame count less
// one on a first run, never below 0, and the frame count itself on the second run of a frame.
TEST(RollbackBackendOps, SyncTestConfirmedFrameOfEachRun) {
    struct Reader : TinyGame {
        std::vector<int32_t> seen;
        void Play() {
            uint8_t in[2] = {};
            backend->SyncInput(in, 2, nullptr);
            seen.push_back(backend->GetConfirmedFrame());
            backend->AdvanceFrame();
        }
        bool AdvanceFrame() override {
            Play();
            return true;
        }
    } game;
    SyncTestBackend sync(&game, "game", 1, 2, false, false);
    game.backend = &sync;
    sync.SetRandomInput(0);
    sync.Poll();
    for (int f = 0; f < 4; ++f) game.Play();
    // Frame 0 runs once; frames 1 to 3 run first (reading f - 1) and again (reading f).
    EXPECT_EQ(game.seen, (std::vector<int32_t>{0, 0, 1, 1, 2, 2, 3}));
    EXPECT_EQ(sync.GetConfirmedFrame(), 3);
}

// Each save and load of a frame is logged with its frame, size and checksum. Two bytes 01 00 are
// one word of 1: the sums run 0xFFFF + 1 and fold to 1 and 0x10000, so the checksum is 00010001.
TEST(RollbackBackendOps, SavesAndLoadsAreLoggedWithTheirSizeAndChecksum) {
    struct TwoBytes : TinyGame {
        bool SaveState(uint8_t** s, int32_t* n, uint8_t** ids, int32_t* idn) override {
            *s = new uint8_t[2]{1, 0};
            *n = 2;
            *ids = nullptr;
            *idn = 0;
            return true;
        }
        bool LoadState(const uint8_t*, int32_t n, const uint8_t*, int32_t) override { return n == 2; }
    } game;
    setenv("zanther_rollback_log", "1", 1);
    unsetenv("zanther_rollback_log_file");
    Rollback_ResetLogForTests();
    testing::internal::CaptureStdout();
    {
        Sync sync;
        SyncConfig config;
        config.listener = &game;
        sync.Init(config);
        sync.SaveCurrentFrame();
        sync.LoadFrame(0);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    unsetenv("zanther_rollback_log");
    Rollback_ResetLogForTests();
    EXPECT_NE(out.find(" : === Saved frame info 0 (size: 2  checksum: 00010001).\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" : === Loading frame info 0 (size: 2  checksum: 00010001).\n"), std::string::npos) << out;
}

}  // namespace
