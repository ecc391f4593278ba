// The life-up sequence and the collect pause: the health script's wait and its one start, the
// heart meter's end frames (also for a hand-edited life-up count and a short meter), the repeated
// sound, the confirm press that ends nothing while the meter fills, and the frozen picture.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace lifeuptest {
namespace {

using gametest::GameHarness;
using gametest::GameSetup;
using gametest::ScenarioInstance;
using zsc::real;
using zsc::str;
using zsc::truth;

constexpr int32_t vk_z = 90;
constexpr const char* kRoom = "rm_room_6";
constexpr const char* kLifeupRoom = "virstenna_palace_map6";

GameSetup Room(const char* room = kRoom, std::vector<ScenarioInstance> instances = {}, bool audio = false,
               std::function<void(assets::AssetTable&)> edit = {}) {
    GameSetup setup;
    setup.startRoom = room;
    setup.audio = audio;
    setup.rooms[room] = std::move(instances);
    setup.edit = std::move(edit);
    return setup;
}

class Scene {
public:
    explicit Scene(const GameSetup& setup = Room()) : h(setup) {
        EXPECT_TRUE(h.Running()) << h.ErrorOutput();
        h.Step(2);
        h.Press(vk_z);
        h.Step();
    }
    int32_t Make(int32_t object, double x = 0, double y = 0, double depth = 0) {
        return static_cast<int32_t>(
            real(h.CallBuiltin("instance_create_depth", {RValue(x), RValue(y), RValue(depth), RValue(object)})));
    }
    void SetGlobal(const char* name, const RValue& v) { h.CallBuiltin("variable_global_set", {str(name), v}); }
    bool Flag(const char* name) { return truth(h.GlobalValue(name)); }
    // Counted with the switched-off ones: the freeze deactivates most of the room.
    size_t Count(const char* object) { return h.Instances(object, true).size(); }
    size_t Voices(int32_t sound) {
        size_t n = 0;
        for (const gametest::Voice& v : h.PlayingVoices()) n += v.sound == sound;
        return n;
    }
    // Steps until the object's last instance is gone (0: still there after `limit`).
    int StepsUntilGone(const char* object, int limit) {
        for (int k = 1; k <= limit; ++k) {
            h.Step();
            if (Count(object) == 0) return k;
        }
        return 0;
    }
    GameHarness h;
};

// In its room the script waits 30 steps and for the room's cutscene to be gone, starts one
// sequence, and never a second; elsewhere it starts nothing.
TEST(GameLifeup, TheHealthScriptStartsOneSequenceInItsRoomAfterItsWait) {
    {
        Scene s(Room(kLifeupRoom));
        s.SetGlobal("health_event", RValue(true));
        s.Make(asset::obj_health_script);
        s.h.Step(29);
        EXPECT_EQ(s.Count("obj_lifeup_cs"), 0u);
        s.h.Step();
        EXPECT_EQ(s.Count("obj_lifeup_cs"), 1u);
        EXPECT_EQ(s.Count("obj_collect_pause"), 1u);
        EXPECT_TRUE(s.Flag("lifeup_event"));
        EXPECT_TRUE(s.Flag("event_pause"));
        EXPECT_FALSE(s.Flag("health_event"));
        EXPECT_GT(s.StepsUntilGone("obj_lifeup_cs", 200), 0);
        s.SetGlobal("health_event", RValue(true));
        s.h.Step(5);
        EXPECT_EQ(s.Count("obj_lifeup_cs"), 0u) << "one sequence per script";
    }
    {
        Scene s(Room(kLifeupRoom));
        s.SetGlobal("health_event", RValue(true));
        const int32_t cutscene = s.Make(asset::cs_virstenna_palace_map6);
        s.Make(asset::obj_health_script);
        s.h.Step(45);
        EXPECT_EQ(s.Count("obj_lifeup_cs"), 0u);
        s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(cutscene))});
        s.h.Step();
        EXPECT_EQ(s.Count("obj_lifeup_cs"), 1u);
    }
    {
        Scene s;
        s.SetGlobal("health_event", RValue(true));
        s.Make(asset::obj_health_script);
        s.h.Step(40);
        EXPECT_EQ(s.Count("obj_lifeup_cs"), 0u);
        EXPECT_TRUE(s.Flag("health_event"));
    }
}

// The meter ends at frame 4, 5, 6, 6 for 0-3 life-ups (25 steps a frame; the 125th step's index
// is a hair below 5 and still ends it), and at 6 for any other count.
TEST(GameLifeup, TheMeterEndsAtTheFrameOfTheNewMaximum) {
    struct Case {
        RValue lifeup;
        int steps;
    };
    const Case cases[] = {{RValue(0.0), 100}, {RValue(1.0), 125}, {RValue(2.0), 150},
                          {RValue(3.0), 150}, {RValue(7.0), 150}, {RValue(-1.0), 150}, {str("x"), 150}};
    Scene s;
    for (const Case& c : cases) {
        s.SetGlobal("lifeup", c.lifeup);
        s.SetGlobal("lifeup_event", RValue(true));
        s.SetGlobal("event_pause", RValue(false));
        s.Make(asset::obj_lifeup_cs);
        EXPECT_EQ(s.StepsUntilGone("obj_lifeup_cs", 400), c.steps) << zsc::real(c.lifeup);
        EXPECT_FALSE(s.Flag("lifeup_event"));
        s.SetGlobal("lifeup", RValue(0.0));
        s.h.Step();
    }
}

// A meter with too few frames ends at its last one; with no meter at all the sequence ends at once.
TEST(GameLifeup, AShortOrMissingMeterStillEndsTheSequence) {
    struct Case {
        int frames;  // 0: the sequence object has no sprite
        int steps;
    };
    for (const Case c : {Case{4, 75}, Case{0, 1}}) {
        Scene s(Room(kRoom, {}, false, [c](assets::AssetTable& t) {
            for (assets::SpriteRow& r : t.sprites)
                if (r.index == 260 && c.frames) r.frames = r.minFrames = c.frames;
            for (assets::ObjectRow& o : t.objects)
                if (o.index == asset::obj_lifeup_cs && !c.frames) o.sprite = -1;
        }));
        s.SetGlobal("lifeup", RValue(3.0));
        s.SetGlobal("lifeup_event", RValue(true));
        s.SetGlobal("event_pause", RValue(true));
        s.Make(asset::obj_lifeup_cs);
        s.Make(asset::obj_collect_pause);
        EXPECT_EQ(s.StepsUntilGone("obj_lifeup_cs", 400), c.steps) << c.frames;
        s.h.Step(2);
        s.h.Press(vk_z);
        EXPECT_EQ(s.Count("obj_collect_pause"), 0u) << c.frames;
        s.h.Step();
        EXPECT_FALSE(s.Flag("paused")) << c.frames;
    }
}

// Sound 49 first in the 26th drawn frame, then every 26.
TEST(GameLifeup, TheMeterSoundsEveryTwentySixFrames) {
    Scene s(Room(kRoom, {}, true));
    s.SetGlobal("lifeup", RValue(3.0));
    s.Make(asset::obj_lifeup_cs);
    s.h.Step(25);
    EXPECT_EQ(s.Voices(49), 0u);
    s.h.Step();
    EXPECT_EQ(s.Voices(49), 1u);
    s.h.CallBuiltin("audio_stop_all");
    s.h.Step(25);
    EXPECT_EQ(s.Voices(49), 0u);
    s.h.Step();
    EXPECT_EQ(s.Voices(49), 1u);
}

// A confirm press while the meter fills ends nothing; once the meter has ended the room runs
// again at once, while the pause object stays until jump. Meanwhile the pause shows the frozen
// picture of the room (a water of life the freeze switched off is still seen).
TEST(GameLifeup, TheFreezeShowsTheFrozenPictureAndOnlyEndsAfterTheMeter) {
    Scene s(Room(kLifeupRoom, {{40, 100, "obj_wol"}}));
    const auto blockPixel = [&] { return s.h.CaptureFrame().At(2 * 40 + 1, 2 * 100 + 1) & 0xFFFFFF; };
    const uint32_t block = blockPixel();
    EXPECT_EQ(block, 0xFFE000u);
    s.SetGlobal("health_event", RValue(true));
    s.SetGlobal("lifeup", RValue(1.0));
    s.Make(asset::obj_health_script);
    s.h.Step(40);
    EXPECT_TRUE(s.Flag("paused"));
    EXPECT_EQ(s.h.InstanceCount(asset::obj_wol), 0) << "the room is switched off";
    // The picture (the view's pixels) stands on the GUI layer at scale 1, and the GUI's size
    // outlives a run in this process: the window pixel that shows the picture's pixel.
    const gametest::Frame frozen = s.h.CaptureFrame();
    const double scale = frozen.width / real(s.h.CallBuiltin("display_get_gui_width"));
    EXPECT_EQ(frozen.At(static_cast<int32_t>(40 * scale + 1), static_cast<int32_t>(100 * scale + 1)) & 0xFFFFFF, block);

    s.h.Press(vk_z);
    EXPECT_EQ(s.Count("obj_lifeup_cs"), 1u);
    EXPECT_EQ(s.Count("obj_collect_pause"), 1u);
    EXPECT_TRUE(s.Flag("event_pause"));
    EXPECT_GT(s.StepsUntilGone("obj_lifeup_cs", 200), 0);
    s.h.Step(5);
    EXPECT_EQ(s.Count("obj_collect_pause"), 1u);
    EXPECT_FALSE(s.Flag("event_pause"));
    EXPECT_FALSE(s.Flag("paused"));
    EXPECT_EQ(s.h.InstanceCount(asset::obj_wol), 1) << "the room is switched on again";
    s.h.Press(vk_z);
    EXPECT_EQ(s.Count("obj_collect_pause"), 0u);
    EXPECT_FALSE(s.Flag("event_pause"));
}

}  // namespace
}  // namespace lifeuptest
