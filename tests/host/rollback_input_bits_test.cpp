// The bit layout of a player's rollback input: entries packed from bit 0, each value most
// significant bit first, values wider than their entry keeping their low bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "devices/gamepad.h"
#include "devices/io_state.h"
#include "host/builtin_groups.h"
#include "host/rollback_session.h"
#include "runtime/function_table.h"

TEST(RollbackInputBits, WidthsOfTheInputCodes) {
    const struct {
        int32_t code, bits;
    } cases[] = {{1, 1}, {32, 1}, {32769, 1}, {32775, 8}, {32776, 8}, {32785, 9}, {32788, 9},
                 {40960, 32}, {40961, 32}, {40962, 14}, {40963, 14}, {40964, 1}, {65535, 1}};
    for (const auto& c : cases) EXPECT_EQ(Rollback_InputBits(c.code), c.bits) << c.code;
}

TEST(RollbackInputBits, PackedValuesReadBackAndSitMostSignificantBitFirst) {
    // A one-bit entry, a 3-bit value 0b110 and a 14-bit window coordinate of 16384 (kept low bits: 0).
    std::vector<uint8_t> bytes(3, 0xFF);
    Rollback_PackBits(bytes.data(), 0, 1, 1);
    Rollback_PackBits(bytes.data(), 1, 3, 0b110);
    Rollback_PackBits(bytes.data(), 4, 14, 16384 & 0x3FFF);
    EXPECT_EQ(bytes[0] & 0x0F, 0b0111);  // bit 0 = 1; bits 1, 2, 3 = 1, 1, 0 (the value top bit first)
    EXPECT_EQ(Rollback_UnpackBits(bytes.data(), 0, 1), 1u);
    EXPECT_EQ(Rollback_UnpackBits(bytes.data(), 1, 3), 0b110u);
    EXPECT_EQ(Rollback_UnpackBits(bytes.data(), 4, 14), 0u);
    // A trigger at 0.5 travels as 125; a stick at rest as 250; a room coordinate of -5 as its 32 bits.
    std::vector<uint8_t> wide(6, 0);
    Rollback_PackBits(wide.data(), 0, 8, 125);
    Rollback_PackBits(wide.data(), 8, 9, 250);
    EXPECT_EQ(Rollback_UnpackBits(wide.data(), 0, 8) / 250.0, 0.5);
    EXPECT_EQ(Rollback_UnpackBits(wide.data(), 8, 9) / 500.0 * 2 - 1, 0.0);
    std::vector<uint8_t> room(4, 0);
    Rollback_PackBits(room.data(), 0, 32, static_cast<uint32_t>(-5));
    EXPECT_EQ(static_cast<int32_t>(Rollback_UnpackBits(room.data(), 0, 32)), -5);
}

// What the local devices pack: pad slot 0 through the standard slot's mapping, the window mouse
// (its low 14 bits once packed), the wheel and keys of the frame's keyboard state.
TEST(RollbackInputBits, DeviceReads) {
    for (int32_t code : {32769, 32775, 32785}) EXPECT_EQ(Rollback_DeviceValue(code), 0u) << "no pad slots";
    auto* pad = new CGamepad(16, 4);
    g_GamepadTable = {pad};
    pad->SetConnected(true);
    pad->SetCounts(16, 4);
    float buttons[16] = {}, axes[4] = {};
    buttons[12] = 1.0f;  // the first face button
    buttons[10] = 0.5f;  // the left trigger
    axes[2] = 1.0f;      // the right stick's x
    pad->Update(buttons, axes);
    const struct {
        int32_t code;
        uint32_t value;
    } cases[] = {{32769, 1}, {32770, 0}, {32775, 125}, {32776, 0}, {32785, 250}, {32787, 500}};
    for (const auto& c : cases) EXPECT_EQ(Rollback_DeviceValue(c.code), c.value) << c.code;
    g_GamepadTable.clear();
    delete pad;

    IO_ResetKeyMap();
    IO_Clear();
    IO_Update();
    IO_OnMouseMove(16384 + 5, 7);
    int32_t handled = 0;
    IO_OnWheelUp(0, 0, &handled);
    IO_OnKeyDown(90, 0, false);
    IO_Update();
    std::vector<uint8_t> bytes(4, 0);
    Rollback_PackBits(bytes.data(), 0, 14, Rollback_DeviceValue(40962));
    EXPECT_EQ(Rollback_UnpackBits(bytes.data(), 0, 14), 5u);
    EXPECT_EQ(Rollback_DeviceValue(40963), 7u);
    EXPECT_EQ(Rollback_DeviceValue(40964), 1u);
    EXPECT_EQ(Rollback_DeviceValue(40965), 0u);
    EXPECT_EQ(Rollback_DeviceValue(90), 1u);
    EXPECT_EQ(Rollback_DeviceValue(88), 0u);
    EXPECT_EQ(Rollback_DeviceValue(300), 0u);  // above the key codes
    IO_Clear();
}

// The twenty rollback built-ins take consecutive places in the "Multiplayer.." group.
TEST(RollbackBuiltins, RegisteredInOrder) {
    Function_Clear();
    InitZSCFunctions();
    const char* const names[] = {
        "rollback_use_manual_start",  "rollback_use_late_join",       "rollback_chat",
        "rollback_use_player_prefs",  "rollback_set_player_prefs",    "rollback_get_player_prefs",
        "rollback_define_player",     "rollback_define_input",        "rollback_define_mock_input",
        "rollback_define_input_frame_delay", "rollback_define_extra_network_latency", "rollback_create_game",
        "rollback_join_game",         "rollback_start_game",          "rollback_leave_game",
        "rollback_get_input",         "rollback_get_info",            "rollback_use_random_input",
        "rollback_display_events",    "rollback_sync_on_frame"};
    int32_t first = -1;
    ASSERT_TRUE(Function_Find(names[0], &first));
    for (int32_t k = 0; k < 20; ++k) {
        int32_t index = -1;
        EXPECT_TRUE(Function_Find(names[k], &index)) << names[k];
        EXPECT_EQ(index, first + k) << names[k];
    }
    Function_Clear();
}
