// The keys and the key trigger of the duke's chamber: who collects a key in which presentation,
// the pickup delay, keys already taken, the trigger struck by the sword, and the locked-door
// message's box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/al_device.h"
#include "game/game_harness.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace keystest {
namespace {

using gametest::GameHarness;
using gametest::GameSetup;
using gametest::ScenarioInstance;
using zsc::real;
using zsc::str;
using zsc::truth;

constexpr int32_t vk_z = 90;
constexpr int32_t kBlockSprite = 600;  // 16 x 16 from its top left corner
constexpr const char* kRoom = "rm_room_6";
constexpr double kKeySound = 49;

// A room with a floor; the sword's hit box and the trigger given a mask.
GameSetup Room() {
    GameSetup setup;
    setup.startRoom = kRoom;
    std::vector<ScenarioInstance> floor;
    for (int32_t x = 0; x < 384; x += 16) floor.push_back({x, 200, "obj_solid"});
    setup.rooms[kRoom] = floor;
    setup.edit = [](assets::AssetTable& t) {
        for (assets::ObjectRow& o : t.objects) {
            if (o.index == asset::obj_player_attack || o.index == asset::prastevin_chamber_keytrigger)
                o.sprite = kBlockSprite;
            // The sword box without its own Step, which ends it at once in a room without a player.
            if (o.index == asset::obj_player_attack) o.events.clear();
        }
    };
    return setup;
}

// The runner's output device when none opens: the null device, which mixes only when a test asks.
// A sound the game starts then plays on however slowly the steps run (a real-time device can
// finish the key's short sound within one step on a loaded machine).
IAudioOutput* OpenNothing(IAudioOutputClient*, const char** error) {
    *error = "no device in this test";
    return nullptr;
}
struct NullAudioOutput {
    NullAudioOutput() { alcSetOutputOpener(OpenNothing); }
    ~NullAudioOutput() { alcSetOutputOpener(nullptr); }
    NullAudioOutput(const NullAudioOutput&) = delete;
    NullAudioOutput& operator=(const NullAudioOutput&) = delete;
};

class Scene {
public:
    Scene() : h(Room()) {
        EXPECT_TRUE(h.Running()) << h.ErrorOutput();
        h.Step(2);
        h.Press(vk_z);
        h.Step();
        SetGlobal("attack", RValue(true));
    }
    int32_t Make(int32_t object, double x, double y, double depth = 0) {
        return static_cast<int32_t>(
            real(h.CallBuiltin("instance_create_depth", {RValue(x), RValue(y), RValue(depth), RValue(object)})));
    }
    void SetGlobal(const char* name, const RValue& v) { h.CallBuiltin("variable_global_set", {str(name), v}); }
    bool Flag(const char* name) { return truth(h.GlobalValue(name)); }
    bool KeySounds() { return truth(h.CallBuiltin("audio_is_playing", {RValue(kKeySound)})); }
    NullAudioOutput output;  // before the harness, which opens the device
    GameHarness h;
};

// The player stands at (100, 200); its body spans x 93 to 106 and y 168 to 199.
TEST(GameKeys, TheSwordCollectsInTheFirstPresentationAndTheBodyInTheReworkedOne) {
    struct Case {
        RValue quorvane;
        bool body, sword;  // what overlaps the key
        bool collected;
    };
    const Case cases[] = {{RValue(false), true, false, false}, {RValue(false), false, true, true},
                          {str("0"), false, true, true},       {RValue(true), true, false, true},
                          {RValue(true), false, true, false}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        Scene s;
        s.SetGlobal("quorvane", c.quorvane);
        s.SetGlobal("salvenor_map4_key", RValue(false));
        s.Make(asset::obj_player, 100, 200, -400);
        s.h.Step();
        const double keyX = c.body ? 100 : 300;
        if (c.sword) s.Make(asset::obj_player_attack, keyX - 8, 176, -200);
        s.Make(asset::obj_key_salvenor_map4, keyX, 184);
        // The sound is looked for after each step (the null device keeps it playing).
        bool sounded = false;
        for (int step = 0; step < 3; ++step) {
            s.h.Step();
            sounded = sounded || s.KeySounds();
        }
        EXPECT_EQ(s.h.InstanceCount(asset::obj_key_salvenor_map4), c.collected ? 0 : 1) << "case " << i;
        EXPECT_EQ(s.Flag("salvenor_map4_key"), c.collected) << "case " << i;
        EXPECT_EQ(sounded, c.collected) << "case " << i;
    }
}

TEST(GameKeys, AKeyWithADelayIsTakenFromTheStepAfterIt) {
    struct Case {
        int32_t key;
        const char* flag;
        int delay;
    };
    const Case cases[] = {{asset::obj_key_ferrowyn_map13, "ferrowyn_map13_key", 30},
                          {asset::obj_key_virstenna_palace_map10, "virstenna_palace_map10_key", 80},
                          {asset::obj_key_tressomar_ship_map4, "tressomar_ship_map4_key", 0}};
    for (const Case& c : cases) {
        Scene s;
        s.SetGlobal("quorvane", RValue(true));
        s.SetGlobal(c.flag, RValue(false));
        s.Make(asset::obj_player, 100, 200, -400);
        s.h.Step();
        s.Make(c.key, 100, 184);
        s.h.Step(c.delay);
        EXPECT_EQ(s.h.InstanceCount(c.key), 1) << c.flag;
        s.h.Step();
        EXPECT_EQ(s.h.InstanceCount(c.key), 0) << c.flag;
        EXPECT_TRUE(s.Flag(c.flag)) << c.flag;
    }
}

// A key already taken removes itself at once, also with the flag as a loaded slot gives it back.
TEST(GameKeys, AKeyAlreadyTakenIsGoneFromItsCreate) {
    struct Case {
        RValue flag;
        bool gone;
    };
    const Case cases[] = {{RValue(true), true}, {str("true"), true}, {str("1"), true},
                          {RValue(false), false}, {str("false"), false}, {str("0"), false}};
    Scene s;
    for (size_t i = 0; i < std::size(cases); ++i) {
        s.SetGlobal("lumarec_lake_map9_key", cases[i].flag);
        const int32_t key = s.Make(asset::obj_key_lumarec_lake_map9, 300, 100);
        EXPECT_EQ(s.h.InstanceCount(asset::obj_key_lumarec_lake_map9), cases[i].gone ? 0 : 1) << "case " << i;
        s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(key))});
        s.h.Step();
    }
}

// Through a slot: saved taken, the flag read back from the file keeps the key away.
TEST(GameKeys, AKeyTakenInASavedGameStaysAwayAfterTheLoad) {
    Scene s;
    s.SetGlobal("ostrevane_tower_map4_key", RValue(true));
    s.h.CallScript("gameone_save");
    s.SetGlobal("ostrevane_tower_map4_key", RValue(false));
    s.h.CallScript("gameone_load");
    s.Make(asset::obj_key_ostrevane_tower_map4, 300, 100);
    EXPECT_EQ(s.h.InstanceCount(asset::obj_key_ostrevane_tower_map4), 0);
}

TEST(GameKeys, NoPlayerNoKey) {
    Scene s;
    s.SetGlobal("quorvane", RValue(false));
    s.SetGlobal("salvenor_map4_key", RValue(false));
    s.Make(asset::obj_player_attack, 92, 176, -200);
    s.Make(asset::obj_key_salvenor_map4, 100, 184);
    s.Make(asset::prastevin_chamber_keytrigger, 100, 150);
    s.h.Step(3);
    EXPECT_EQ(s.h.InstanceCount(asset::obj_key_salvenor_map4), 1);
    EXPECT_FALSE(s.Flag("salvenor_map4_key"));
    EXPECT_EQ(s.h.ErrorOutput(), "");
}

// ---- the key trigger ----

// The spark goes to the edge of the sword's box that the player faces.
TEST(GameKeyTrigger, StruckOnceItMakesTheChamberKeyAndGoes) {
    struct Case {
        bool attack;
        double flipped;
        bool keyThere;
        const char* edge;  // of the sword's box where the spark goes, or empty for none
    };
    const Case cases[] = {{true, 1, false, "bbox_right"}, {true, -1, false, "bbox_left"}, {false, 1, false, ""},
                          {true, 1, true, "bbox_right"}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        Scene s;
        s.SetGlobal("virstenna_palace_map11_key", RValue(false));
        s.SetGlobal("attack", RValue(c.attack));
        s.SetGlobal("flipped", RValue(c.flipped));
        if (c.keyThere) s.Make(asset::obj_key_virstenna_palace_map11, 20, 20);
        s.Make(asset::prastevin_chamber_keytrigger, 100, 150);
        s.h.Step(2);
        EXPECT_EQ(s.h.InstanceCount(asset::prastevin_chamber_keytrigger), 1) << "case " << i;  // nothing struck it
        const int32_t sword = s.Make(asset::obj_player_attack, 92, 142, -200);
        s.h.Step();
        EXPECT_EQ(s.h.InstanceCount(asset::prastevin_chamber_keytrigger), 0) << "case " << i;
        EXPECT_TRUE(s.KeySounds()) << "case " << i;
        const std::vector<int32_t> keys = s.h.Instances("obj_key_virstenna_palace_map11");
        ASSERT_EQ(keys.size(), 1u) << "case " << i;
        EXPECT_EQ(real(s.h.Var(keys[0], "x")), c.keyThere ? 20 : 249) << "case " << i;
        EXPECT_EQ(real(s.h.Var(keys[0], "y")), c.keyThere ? 20 : 67) << "case " << i;
        const std::vector<int32_t> sparks = s.h.Instances("obj_hurt");
        ASSERT_EQ(sparks.size(), *c.edge ? 1u : 0u) << "case " << i;
        if (*c.edge) {
            EXPECT_EQ(real(s.h.Var(sparks[0], "x")), real(s.h.Var(sword, c.edge))) << "case " << i;
            EXPECT_EQ(real(s.h.Var(sparks[0], "y")), 150) << "case " << i;
            EXPECT_EQ(real(s.h.Var(sparks[0], "depth")), -205) << "case " << i;
        }
    }
}

TEST(GameKeyTrigger, DoesNothingOnceTheKeyIsTaken) {
    Scene s;
    s.SetGlobal("virstenna_palace_map11_key", RValue(true));
    s.Make(asset::prastevin_chamber_keytrigger, 100, 150);
    s.Make(asset::obj_player_attack, 92, 142, -200);
    s.h.Step(2);
    EXPECT_EQ(s.h.InstanceCount(asset::prastevin_chamber_keytrigger), 1);
    EXPECT_EQ(s.h.InstanceCount(asset::obj_key_virstenna_palace_map11), 0);
    EXPECT_FALSE(s.KeySounds());
}

}  // namespace
}  // namespace keystest
