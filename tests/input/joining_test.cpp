// Player queries, ghosts and slot swaps; the join mode with its drop-down, leave and abort rules;
// the connection queries; and the A/B face-button exchange in the default profiles. Devices are
// the keyboard and SDL virtual pads driven through the runner's frame loop.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "input/player_test_support.h"

namespace joining_test {

using inputtest::LibraryError;
using inputtest::MethodOf;
using inputtest::PlayerTest;
using zsc::str;
using zsc::undefined;

constexpr int vk_z = 90, vk_c = 67;
constexpr int kButtonA = 12, kButtonB = 13;  // the standard layout's bits of the first two face buttons
constexpr double gp_face1 = 32769, gp_face2 = 32770, gp_face3 = 32771, gp_face4 = 32772;
constexpr int kJoin = 1, kHotswap = 2, kMultidevice = 4;

int s_aborts = 0;
void CountAbort(VXObjectBase*, VXObjectBase*, RValue& r, int, RValue**) {
    ++s_aborts;
    RValue_SetUndefined(&r);
}

class Joining : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        s_aborts = 0;
    }

    // A virtual pad in slot 0, past its start-up scan so that its presses count.
    int32_t WarmPad() {
        const int32_t pad = h.AttachPad();
        while (static_cast<double>(h.Field("__frame")) < 11 && h.Running()) h.Step();
        h.AddTime(300000);
        h.Step();
        return pad;
    }
    RValue Run(const std::string& name, std::initializer_list<RValue> args = {}) {
        std::string error;
        const RValue r = h.CallScript(name, args, &error);
        EXPECT_EQ(error, "") << name;
        return r;
    }
    std::string Error(const std::string& name, std::initializer_list<RValue> args) {
        std::string error;
        h.CallScript(name, args, &error);
        return error;
    }
    std::string Sources(int p) { return Text(Run("input_source_get_array", {RValue(p)})); }
    void Give(const RValue& source, int p) { Run("input_source_set", {source, RValue(p)}); }
    RValue Keyboard() { return h.Field("__source_keyboard"); }
    std::string Ghosts() {
        std::string out;
        for (int p = 0; p < 4; ++p) out += Text(h.Member(Player(p), "__ghost"));
        return out;
    }
    // One frame with a key held down from its start (released after).
    void Tap(int vk) {
        h.KeyDown(vk);
        h.Step();
        h.KeyUp(vk);
    }
    // The library's lines about joining and face buttons since the last take.
    std::vector<std::string> Events() {
        std::vector<std::string> out;
        for (const std::string& line : Lines())
            if (line.rfind("Assignment: ", 0) == 0 || line.rfind("Swapping ", 0) == 0) out.push_back(line);
        return out;
    }
    std::string Value(const char* player_profile, const char* verb, int alternate, const RValue& player) {
        return Text(h.Member(Slot(player, player_profile, verb, alternate), "value"));
    }
};

// Which gamepad and gamepad type a player answers, and where a binding's own gamepad counts.
TEST_F(Joining, GamepadQueriesFollowTheSourcesAndTheBindingByMode) {
    Give(Keyboard(), 0);
    EXPECT_EQ(Text(Run("input_player_get_gamepad")) + " " + Text(Run("input_player_get_gamepad_type")), "-1 unknown");

    WarmPad();
    Run("input_source_set", {RValue(-3), RValue(0), RValue(false)});  // the keyboard, the mouse and all twelve pads
    EXPECT_EQ(Text(Run("input_player_get_gamepad")) + " " + Text(Run("input_player_get_gamepad_type")), "0 xbox one");

    const RValue tied = PadButton(gp_face1);
    inputtest::Set(h, tied, "__gamepad_index", RValue(2));  // as if scanned on a pad in slot 2
    const std::string notBinding = LibraryError("Parameter is not a binding (typeof=number)");
    struct Case {
        int mode;
        const char* gamepad;  // input_player_get_gamepad(0, tied)
        const char* type;     // input_player_get_gamepad_type(0, tied)
        bool gamepadRefusesNumber, typeRefusesNumber;
    };
    for (const Case& c :
         {Case{kHotswap, "2", "xbox one", true, false}, Case{kMultidevice, "0", "unknown", false, true}}) {
        SCOPED_TRACE(c.mode);
        h.CallScript("input_source_mode_set", {RValue(c.mode)});
        Run("input_source_set", {RValue(-3), RValue(0), RValue(false)});
        EXPECT_EQ(Text(Run("input_player_get_gamepad", {RValue(0), tied})), c.gamepad);
        EXPECT_EQ(Text(Run("input_player_get_gamepad_type", {RValue(0), tied})), c.type);
        EXPECT_EQ(Error("input_player_get_gamepad", {RValue(0), RValue(5)}), c.gamepadRefusesNumber ? notBinding : "");
        EXPECT_EQ(Error("input_player_get_gamepad_type", {RValue(0), RValue(5)}),
                  c.typeRefusesNumber ? notBinding : "");
    }
    // A binding with no gamepad of its own falls back to the player's.
    h.CallScript("input_source_mode_set", {RValue(kHotswap)});
    EXPECT_EQ(Text(Run("input_player_get_gamepad", {RValue(0), PadButton(gp_face1)})), "0");

    // The icon override is stored exactly, never guessed, and leaves the type query alone.
    struct Override {
        RValue type;
        const char* error;
    };
    const Override overrides[] = {
        {str("switch joycon left"), ""},
        {str("Xbox One"), "Gamepad type \"Xbox One\" not supported"},
        {str("unknown"), "Gamepad type \"unknown\" not supported"},
        {RValue(3), "Gamepad type \"3\" not supported"},
    };
    for (const Override& o : overrides) {
        const std::string error = Error("input_player_gamepad_type_override_set", {o.type, RValue(1)});
        EXPECT_EQ(error, *o.error ? LibraryError(o.error) : "") << Text(o.type);
    }
    EXPECT_EQ(Text(Run("input_player_gamepad_type_override_get", {RValue(1)})), "switch joycon left");
    Run("input_player_gamepad_type_override_set", {str("gamecube")});
    EXPECT_EQ(Text(Run("input_player_get_gamepad_type")), "xbox one");
    Run("input_player_gamepad_type_override_set", {undefined()});
    EXPECT_EQ(Run("input_player_gamepad_type_override_get").Kind(), KIND_UNDEFINED);
}

// Every player query refuses a bad index before it changes anything.
TEST_F(Joining, PlayerIndexErrors) {
    const std::string tooLarge =
        "Player index too large (4 must be less than 4)\nIncrease INPUT_MAX_PLAYERS to support more players";
    for (const char* name :
         {"input_player_get_gamepad", "input_player_get_gamepad_type", "input_player_gamepad_type_override_get",
          "input_player_ghost_get", "input_player_connected"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Error(name, {RValue(-1)}), LibraryError("Invalid player index provided (-1)"));
        EXPECT_EQ(Error(name, {RValue(4)}), LibraryError(tooLarge));
    }
    EXPECT_EQ(Error("input_player_ghost_set", {RValue(true), RValue(4)}), LibraryError(tooLarge));
    EXPECT_EQ(Ghosts(), "0000");
    EXPECT_EQ(Error("input_player_gamepad_type_override_set", {str("ps5"), RValue(-1)}),
              LibraryError("Invalid player index provided (-1)"));
    EXPECT_EQ(Text(Run("input_player_connected")), Text(h.Member(Player(0), "__connected")));
}

// Swapping moves whole player structs between slots; what works by slot follows the slot.
TEST_F(Joining, SwapExchangesPlayerStructsAndHotswapMovesTheNewSlotZero) {
    const RValue first = Player(0), third = Player(2);
    Give(Keyboard(), 2);
    Run("input_player_ghost_set", {RValue(true), RValue(3)});
    Run("input_player_swap", {RValue(0), RValue(2)});
    EXPECT_TRUE(Same(Player(0), third));
    EXPECT_TRUE(Same(Player(2), first));
    EXPECT_EQ(Text(h.Member(third, "__index")) + Text(h.Member(first, "__index")), "02");
    EXPECT_EQ(Sources(0), "[ keyboard and mouse ]");
    EXPECT_EQ(Sources(2), "[  ]");

    Run("input_player_swap", {RValue(1), RValue(1)});
    EXPECT_EQ(Text(h.Member(Player(1), "__index")), "1");

    const std::string large = "too large (5 must be less than 4)\nIncrease INPUT_MAX_PLAYERS to support more players";
    const struct {
        RValue a, b;
        std::string error;
    } refused[] = {
        {RValue(5), RValue(-1), LibraryError("Player index A " + large)},
        {RValue(-1), RValue(9), LibraryError("Invalid player index A provided (-1)")},
        {RValue(0), RValue(5), LibraryError("Player index B " + large)},
        {RValue(0), RValue(-2), LibraryError("Invalid player index B provided (-2)")},
    };
    for (const auto& c : refused) EXPECT_EQ(Error("input_player_swap", {c.a, c.b}), c.error);
    // An undefined index passes the range tests and stops at the slot look-up.
    const std::string undefinedSlot = "array_get argument 2 incorrect type (undefined) expecting a Number (VXGI32)";
    EXPECT_EQ(Error("input_player_swap", {RValue(1), undefined()}), undefinedSlot);
    EXPECT_EQ(Error("input_player_swap", {undefined(), RValue(1)}), undefinedSlot);
    EXPECT_EQ(Text(h.Member(Player(1), "__index")) + Ghosts(), "10001");
    EXPECT_TRUE(Same(Player(0), third));

    // Hot-swapping hands the touched device to whoever sits in slot 0 now.
    h.Step(2);
    h.MouseButton(1, true, 40, 40);
    h.Step();
    EXPECT_TRUE(Same(Player(0), third));
    EXPECT_EQ(Sources(0), "[ keyboard and mouse ]");
    EXPECT_EQ(Sources(2), "[  ]");
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

TEST_F(Joining, GhostsGiveUpTheirSourcesOnceAndStayConnected) {
    Give(Keyboard(), 1);
    Run("input_player_ghost_set", {RValue(true), RValue(1)});
    EXPECT_EQ(Sources(1), "[  ]");
    Give(Keyboard(), 1);
    Run("input_player_ghost_set", {RValue(true), RValue(1)});  // already a ghost: nothing happens
    EXPECT_EQ(Sources(1), "[ keyboard and mouse ]");
    Run("input_source_clear", {RValue(1)});
    h.Step(2);
    EXPECT_EQ(Text(Run("input_player_connected", {RValue(1)})), "1");
    EXPECT_EQ(Run("input_player_connected_count"), RValue(1));
    EXPECT_EQ(Call(Player(1), "__profile_get_auto").Kind(), KIND_UNDEFINED);

    Run("input_player_ghost_set", {RValue(false), RValue(1)});
    h.Step();
    EXPECT_EQ(Sources(1) + Text(Run("input_player_connected", {RValue(1)})), "[  ]0");
    Run("input_player_ghost_set", {RValue(1), RValue(2)});
    const RValue stored = Run("input_player_ghost_get", {RValue(2)});
    EXPECT_TRUE(stored.Kind() != KIND_BOOL && stored == RValue(1));
}

// The join mode with two seats: a key joins player 0, a pad press on a later frame player 1; the
// joining press is consumed; the status record lists a connection for one frame only.
TEST_F(Joining, TwoDevicesJoinOnSeparateFramesThenOneLeaves) {
    const int32_t pad = WarmPad();
    Run("input_join_params_set", {RValue(2), RValue(2), str("menu"), undefined()});
    Run("input_source_mode_set", {RValue(kJoin)});
    Lines();
    Tap(vk_z);
    EXPECT_EQ(Events(), (std::vector<std::string>{"Assignment: Player 0 joined"}));
    EXPECT_EQ(Sources(0), "[ keyboard and mouse ]");
    EXPECT_EQ(Text(Run("input_check_pressed", {str("jump")})), "0");
    EXPECT_EQ(Text(Run("input_join_is_finished")), "0");

    h.PadButton(pad, kButtonA, true);
    h.Step();
    EXPECT_EQ(Events(), (std::vector<std::string>{"Assignment: Player 1 joined"}));
    EXPECT_EQ(Sources(1), "[ gamepad 0 ]");
    EXPECT_EQ(Text(Run("input_check_pressed", {str("jump"), RValue(1)})), "0");
    EXPECT_EQ(Text(Run("input_join_is_finished")), "1");

    // The status record is refreshed before assignment: player 1 shows as new on the next frame.
    const RValue status = Run("input_players_get_status");
    h.Step();
    EXPECT_TRUE(Same(Run("input_players_get_status"), status));
    EXPECT_EQ(Text(h.Member(status, "new_connections")) + Text(h.Member(status, "players")), "[ 1 ][ 2,1,0,0 ]");
    h.Step();
    EXPECT_EQ(Text(h.Member(status, "new_connections")) + Text(h.Member(status, "any_changed")), "[  ]0");

    // C is this game's keyboard "menu": player 0 leaves; the pad player drops into slot 0 next frame.
    Tap(vk_c);
    EXPECT_EQ(Events(), (std::vector<std::string>{"Assignment: Player 0 left"}));
    EXPECT_EQ(Sources(0), "[  ]");
    h.Step();
    EXPECT_EQ(Events(), (std::vector<std::string>{"Assignment: Moving player 1 (connected) to 0 (disconnected)"}));
    EXPECT_EQ(Sources(0) + Sources(1), "[ gamepad 0 ][  ]");
    EXPECT_EQ(Text(Run("input_join_is_finished")), "0");
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

TEST_F(Joining, TwoDevicesPressingInOneFrameJoinInOneTick) {
    const int32_t pad = WarmPad();
    Run("input_source_mode_set", {RValue(kJoin)});
    Lines();
    h.KeyDown(vk_z);
    h.PadButton(pad, kButtonA, true);
    h.Step();
    EXPECT_EQ(Events(), (std::vector<std::string>{"Assignment: Player 0 joined", "Assignment: Player 1 joined"}));
    EXPECT_EQ(Sources(0) + Sources(1) + Sources(2), "[ gamepad 0 ][ keyboard and mouse ][  ]");
}

// Ghosts stand in for connected players: where they end after one joining tick.
TEST_F(Joining, DropDownFillsGapsAndClosedSlotsLoseTheirSources) {
    struct Case {
        const char* ghosts;  // before
        bool dropDown;
        const char* after;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"1010", true, "1100", {"Assignment: Moving player 2 (connected) to 1 (disconnected)"}},
        {"0101",
         true,
         "1100",
         {"Assignment: Moving player 3 (connected) to 2 (disconnected)",
          "Assignment: Moving player 1 (connected) to 0 (disconnected)",
          "Assignment: Moving player 2 (connected) to 1 (disconnected)"}},
        {"0101", false, "0101", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ghosts);
        h.CallScript("input_source_mode_set", {RValue(kHotswap)});
        for (int p = 0; p < 4; ++p) Run("input_player_ghost_set", {RValue(c.ghosts[p] == '1'), RValue(p)});
        Run("input_join_params_set", {RValue(1), RValue(4), undefined(), undefined(), RValue(c.dropDown)});
        h.Step();  // the ghosts are marked connected
        Run("input_source_mode_set", {RValue(kJoin)});
        Lines();
        h.Step();
        EXPECT_EQ(Ghosts(), c.after);
        EXPECT_EQ(Events(), c.lines);
        for (int p = 0; p < 4; ++p) EXPECT_EQ(Text(h.Member(Player(p), "__index")), std::to_string(p));
    }

    // With two seats the upper slots are emptied every frame.
    for (int p = 0; p < 4; ++p) Run("input_player_ghost_set", {RValue(false), RValue(p)});
    Run("input_join_params_set", {RValue(1), RValue(2), undefined(), undefined(), RValue(false)});
    for (int frame = 0; frame < 2; ++frame) {
        Give(Keyboard(), 2);
        Give(At(h.Field("__source_gamepad"), 5), 3);
        h.Step();
        EXPECT_EQ(Sources(2) + Sources(3), "[  ][  ]");
    }
}

// A first press bound to the leave verb, while fewer than the minimum have joined and a callback
// is set, aborts joining; otherwise it is an ordinary join that does not also leave.
TEST_F(Joining, AbortOnTheLeaveVerbRestoresTheModeAndCallsBack) {
    struct Case {
        int minPlayers;
        bool callback;
        std::vector<std::string> lines;
        int mode, aborts;
    };
    const Case cases[] = {
        {2,
         true,
         {"Assignment: Player 0 aborted source assignment", "Assignment: Restoring source mode 2"},
         kHotswap,
         1},
        {2, false, {"Assignment: Player 0 joined"}, kJoin, 0},
        {1, true, {"Assignment: Player 0 joined"}, kJoin, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minPlayers * 10 + c.callback);
        s_aborts = 0;
        h.CallScript("input_source_mode_set", {RValue(kHotswap)});
        Run("input_source_clear", {RValue(-3)});
        h.Step(2);
        Run("input_join_params_set",
            {RValue(c.minPlayers), RValue(4), str("jump"), c.callback ? MethodOf(CountAbort) : undefined()});
        Run("input_source_mode_set", {RValue(kJoin)});
        Lines();
        Tap(vk_z);
        EXPECT_EQ(Events(), c.lines);
        EXPECT_EQ(Sources(0), "[ keyboard and mouse ]");
        EXPECT_EQ(h.Field("__source_mode"), RValue(c.mode));
        EXPECT_EQ(s_aborts, c.aborts);
        h.Step();
        EXPECT_EQ(s_aborts, c.aborts);
    }
    EXPECT_EQ(h.Field("__previous_source_mode"), RValue(kHotswap));
}

// A callback that became illegal after it was checked fails once the mode is back.
TEST_F(Joining, AnIllegalAbortCallbackFailsAfterTheModeIsRestored) {
    h.Step(2);
    Run("input_join_params_set", {RValue(2), RValue(4), str("jump"), undefined()});
    inputtest::Set(h, h.State(), "__join_abort_callback", str("x"));
    Run("input_source_mode_set", {RValue(kJoin)});
    Tap(vk_z);
    EXPECT_FALSE(h.Running());
    EXPECT_NE(h.ErrorOutput().find("Multiplayer abort callback set to an illegal value (typeof=string)"),
              std::string::npos)
        << h.ErrorOutput();
    EXPECT_EQ(h.Field("__source_mode"), RValue(kHotswap));
    EXPECT_EQ(Sources(0), "[ keyboard and mouse ]");
}

TEST_F(Joining, JoinParametersAreCheckedBeforeAnyIsStored) {
    const RValue none = undefined();
    const std::string more = "\nIncrease INPUT_MAX_PLAYERS to support more players";
    const struct {
        std::initializer_list<RValue> args;
        std::string error;
    } refused[] = {
        {{RValue(1), RValue(2), str("menu")}, "input_join_params_set() must be given at least 4 arguments"},
        {{RValue(1), RValue(0), none, none}, "Invalid maximum player count provided (0)"},
        {{RValue(1), RValue(5), none, none}, "Maximum player count too large (5 must not be greater than 4)" + more},
        {{RValue(0), RValue(2), none, none}, "Invalid minimum player count provided (0)"},
        {{RValue(3), RValue(2), none, none}, "Minimum player count larger than maximum (3 must be less than 2)"},
        {{RValue(1), RValue(2), RValue(7), none}, "Multiplayer leave verb must be a string or <undefined>"},
        {{RValue(1), RValue(2), none, str("cb")},
         "Multiplayer abort callback must be a function, a script, or <undefined>"},
        {{RValue(1), RValue(2), none, RValue(99999)},
         "Multiplayer abort callback must be a function, a script, or <undefined>"},
    };
    for (const auto& c : refused) {
        std::string error;
        h.CallScript("input_join_params_set", c.args, &error);
        EXPECT_EQ(error, LibraryError(c.error));
    }
    const RValue params = Run("input_join_params_get");
    const auto summary = [&] {
        std::string out;
        for (const char* m : {"min_players", "max_players", "leave_verb", "abort_callback", "drop_down"})
            out += Text(h.Member(params, m)) + " ";
        return out;
    };
    EXPECT_EQ(summary(), "1 4 cancel undefined 1 ");

    Run("input_join_params_set", {RValue(3), RValue(3), str("menu"), MethodOf(CountAbort), RValue(false)});
    EXPECT_TRUE(Same(Run("input_join_params_get"), params));
    EXPECT_EQ(summary().substr(0, 9), "3 3 menu ");
    EXPECT_EQ(Text(h.Member(params, "drop_down")), "0");

    // A leave verb that names no verb is refused by the next joining tick.
    Run("input_join_params_set", {RValue(1), RValue(4), str("x"), undefined()});
    Run("input_source_mode_set", {RValue(kJoin)});
    h.Step(3);
    EXPECT_FALSE(h.Running());
    EXPECT_NE(
        h.ErrorOutput().find("Multiplayer leave verb \"x\" doesn't exist\n(You should call input_join_params_set() "
                             "to set the leave verb)"),
        std::string::npos)
        << h.ErrorOutput();
}

// The face-button exchange rewrites the default gamepad bindings and resets the players onto them.
TEST_F(Joining, SwapGamepadABExchangesFaceButtonsInTheDefaults) {
    const RValue defaults = h.Field("__default_player");
    const auto faces = [&](const RValue& player) {
        return Value("gamepad", "jump", 0, player) + " " + Value("gamepad", "use", 0, player) + " " +
               Value("gamepad", "attack", 0, player) + " " + Value("gamepad", "menu", 0, player) + " " +
               Value("keyboard_and_mouse", "jump", 0, player);
    };
    const std::string configured = faces(defaults);
    ASSERT_EQ(configured.substr(0, 23), "32769 32770 32771 32772");

    Run("input_swap_gamepad_ab", {RValue(false)});
    EXPECT_EQ(Events(), std::vector<std::string>{});

    Call(Player(1), "__binding_set", {str("gamepad"), str("jump"), RValue(0), PadButton(gp_face4)});
    ASSERT_EQ(Value("gamepad", "jump", 0, Player(1)), "32772");
    Run("input_swap_gamepad_ab", {RValue(true)});
    // The verbs are walked in the profile's member order, which follows the names' hashing.
    std::vector<std::string> lines = Events();
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Swapping A/X -> B/O for profile \"gamepad\", verb \"jump\", alternate 0",
                                        "Swapping B/O -> A/X for profile \"gamepad\", verb \"use\", alternate 0"}));
    const std::string exchanged = "32770 32769 32771 32772" + configured.substr(23);
    EXPECT_EQ(faces(defaults), exchanged);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(faces(Player(p)), exchanged) << p;

    Run("input_swap_gamepad_ab", {RValue(true)});
    EXPECT_EQ(Events(), std::vector<std::string>{});

    // Building the default profiles again applies the exchange to the fresh bindings.
    Run("__input_finalize_default_profiles");
    EXPECT_EQ(faces(defaults), exchanged);
    EXPECT_EQ(faces(Player(0)), exchanged);
    Lines();

    // Face 2 now drives "jump", face 1 "use".
    const int32_t pad = WarmPad();
    h.PadButton(pad, kButtonB, true);
    h.Step(2);
    EXPECT_EQ(Text(Run("input_check", {str("jump")})) + Text(Run("input_check", {str("use")})), "10");
    h.PadButton(pad, kButtonB, false);
    h.PadButton(pad, kButtonA, true);
    h.Step(2);
    EXPECT_EQ(Text(Run("input_check", {str("jump")})) + Text(Run("input_check", {str("use")})), "01");
    Lines();

    Run("input_swap_gamepad_ab", {RValue(false)});
    lines = Events();
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Swapping A/X -> B/O for profile \"gamepad\", verb \"use\", alternate 0",
                                        "Swapping B/O -> A/X for profile \"gamepad\", verb \"jump\", alternate 0"}));
    EXPECT_EQ(faces(defaults), configured);
    EXPECT_EQ(faces(Player(0)), configured);
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

}  // namespace joining_test
