// The stand-in game's looks and sounds: every shape the generator draws is its own picture with
// a darker outline, animated sprites change from frame to frame, every sound slot is heard and
// none clips, and a room of the stand-in game shows the player, an enemy, a key and a door each
// in its family's colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game_assets.h"
#include "runtime/zsc.h"
#include "tools/assets/asset_table.h"
#include "tools/assets/media.h"

namespace {

using assets::Shape;
using assets::SpriteRow;

constexpr uint32_t kWhite = 0xFFFFFFFF;

SpriteRow Row(Shape shape, int32_t width = 16, int32_t height = 16, int32_t frames = 1) {
    return {.index = 0, .name = "looks", .width = width, .height = height, .frames = frames, .colour = kWhite,
            .shape = shape};
}

TEST(StandInLooks, EveryShapeIsItsOwnPictureOutlinedDarker) {
    const std::vector<std::pair<const char*, Shape>> shapes = {
        {"box", Shape::Box},         {"ring", Shape::Ring},       {"panel", Shape::Panel},
        {"disc", Shape::Disc},       {"diamond", Shape::Diamond}, {"triangle", Shape::Triangle},
        {"arrow", Shape::Arrow},     {"figure", Shape::Figure},   {"key", Shape::Key},
        {"door", Shape::Door},       {"brick", Shape::Brick},     {"band", Shape::Band},
        {"heart", Shape::Heart},     {"gem", Shape::Gem},         {"spark", Shape::Spark},
        {"puff", Shape::Puff},       {"shield", Shape::Shield},   {"meter", Shape::Meter},
        {"plain", Shape::Plain}};
    std::map<std::vector<uint32_t>, std::string> seen;
    for (const auto& [name, shape] : shapes) {
        const std::vector<uint32_t> px = assets::SpriteFramePixels(Row(shape), 0);
        ASSERT_EQ(px.size(), 256u) << name;
        const auto [it, added] = seen.emplace(px, name);
        EXPECT_TRUE(added) << name << " draws what " << it->second << " draws";
        const auto count = [&](uint32_t c) { return std::count(px.begin(), px.end(), c); };
        EXPECT_GT(count(kWhite), 0) << name << " shows its colour";
        // Every shape but the plain placeholder and the tiling bricks has a darker rim: no pixel of
        // the frame's edge wears the full colour, and the darker shade shows.
        if (shape == Shape::Plain) {
            EXPECT_EQ(count(kWhite), 256) << name;
            continue;
        }
        EXPECT_GT(count(0xFF737373u), 0) << name << " has no darker outline";
        if (shape == Shape::Brick) continue;
        for (int32_t i = 0; i < 16; ++i)
            for (const size_t at : {static_cast<size_t>(i), static_cast<size_t>(240 + i), static_cast<size_t>(16 * i),
                                    static_cast<size_t>(16 * i + 15)})
                EXPECT_NE(px[at], kWhite) << name << " at " << at % 16 << ", " << at / 16;
    }
    // A see-through row stays a mask: nothing drawn.
    SpriteRow mask = Row(Shape::Figure);
    mask.colour = 0x00000000;
    const std::vector<uint32_t> none = assets::SpriteFramePixels(mask, 0);
    EXPECT_EQ(std::count(none.begin(), none.end(), 0u), 256);
}

TEST(StandInLooks, AnimatedShapesChangeFromFrameToFrame) {
    struct Case {
        const char* what;
        SpriteRow row;
        bool changes;
    };
    const std::vector<Case> cases = {
        {"a walking figure strides", Row(Shape::Figure, 14, 32, 2), true},
        {"a box's band moves", Row(Shape::Box, 24, 24, 3), true},
        {"a puff widens", Row(Shape::Puff, 24, 24, 10), true},
        {"a spark grows", Row(Shape::Spark, 12, 12, 3), true},
        {"a meter fills", Row(Shape::Meter, 64, 8, 13), true},
        {"a flame sways", Row(Shape::Triangle, 10, 12, 2), true},
        {"a placeholder stays", Row(Shape::Plain, 16, 16, 4), false},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> first = assets::SpriteFramePixels(c.row, 0);
        const std::vector<uint32_t> last = assets::SpriteFramePixels(c.row, c.row.frames - 1);
        EXPECT_EQ(first != last, c.changes) << c.what;
    }
    // The meter: empty in its first frame, full in its last.
    const SpriteRow meter = Row(Shape::Meter, 64, 8, 13);
    const auto lit = [&](int32_t frame) {
        const std::vector<uint32_t> px = assets::SpriteFramePixels(meter, frame);
        return std::count(px.begin(), px.end(), kWhite);
    };
    EXPECT_EQ(lit(0), 0);
    EXPECT_EQ(lit(12), 62 * 6 - 7);  // all but its notches
}

// The table's families: the shape each sprite row gets by its name.
TEST(StandInLooks, TheTableGivesEachFamilyItsShape) {
    const assets::AssetTable table = assets::BuildAssetTable();
    std::map<std::string, const SpriteRow*> byName;
    for (const SpriteRow& s : table.sprites) byName[s.name] = &s;
    const std::vector<std::pair<const char*, Shape>> families = {
        {"spr_player_standing", Shape::Figure}, {"spr_gruskett_walk", Shape::Figure},
        {"spr_fire_oskerrin_walk", Shape::Figure}, {"spr_varkhelm_walk", Shape::Figure},
        {"spr_npc_merchant", Shape::Figure},    {"spr_door", Shape::Door},
        {"spr_key", Shape::Key},                {"spr_money_252", Shape::Gem},
        {"spr_pickup", Shape::Disc},            {"spr_block", Shape::Band},
        {"spr_art_ground", Shape::Brick},       {"spr_skull_wall", Shape::Brick},
        {"spr_fire_196", Shape::Triangle},      {"spr_fire_oskerrin_fire", Shape::Disc},
        {"spr_vorlisk_fireball", Shape::Disc},  {"spr_death_puff", Shape::Puff},
        {"spr_hurt", Shape::Spark},             {"spr_area_quenvelt", Shape::Plain},
        {"spr_flyer_58", Shape::Diamond},       {"spr_font_glyphs", Shape::Auto}};
    for (const auto& [name, shape] : families) {
        ASSERT_TRUE(byName.count(name)) << name;
        EXPECT_EQ(byName[name]->shape, shape) << name;
    }
    // Every key wears the key.
    for (const assets::ObjectRow& o : table.objects) {
        if (o.name.starts_with("obj_key_")) {
            EXPECT_EQ(o.sprite, asset::spr_key) << o.name;
        }
    }
}

TEST(StandInSounds, EverySlotIsHeardAndNoneClips) {
    const assets::AssetTable table = assets::BuildAssetTable();
    std::set<int32_t> indices;
    int32_t voices = 0;
    for (const assets::SoundRow& s : table.sounds) {
        indices.insert(s.index);
        const std::vector<int16_t> samples = assets::SoundSamples(s);
        ASSERT_FALSE(samples.empty()) << s.name;
        int32_t peak = 0;
        for (int16_t v : samples) peak = std::max(peak, std::abs(static_cast<int32_t>(v)));
        EXPECT_GT(peak, 1000) << s.name << " is silent";
        // Four at once still fit in full scale.
        EXPECT_LE(peak, 32767 / 4) << s.name;
        EXPECT_EQ(samples.front(), 0) << s.name << " starts with a click";
        voices += s.wave == assets::Wave::Voice;
    }
    EXPECT_EQ(indices.size(), static_cast<size_t>(table.soundSlots));
    EXPECT_EQ(*indices.rbegin(), table.soundSlots - 1);
    EXPECT_GT(voices, 0);
    // The rows whose length the game counts on keep it.
    for (const assets::SoundRow& s : table.sounds) {
        if (s.name == "snd_swing" || s.name == "snd_beam_swing") {
            EXPECT_EQ(s.seconds, 1) << s.name;
        }
        if (s.name == "snd_credits") {
            EXPECT_EQ(s.seconds, 3);
        }
    }
}

// A room of the stand-in game as the runner draws it (the window shows the view twice as large):
// within each one's box, the family's colour shows and the others' do not.
TEST(StandInLooks, ARoomShowsEachFamilyInItsColour) {
    gametest::GameSetup setup;
    setup.startRoom = "tuvo_belko_map1";
    // The view stands still at the room's left end (it follows the player in the game), and the
    // door to the next room, with its art, stands there.
    setup.edit = [](assets::AssetTable& t) {
        int32_t doorSprite = -1;
        for (const assets::ObjectRow& o : t.objects)
            if (o.name == "obj_door_tuvo_belko_map1_to_map2") doorSprite = o.sprite;
        for (assets::RoomRow& r : t.rooms) {
            if (r.name != "tuvo_belko_map1") continue;
            r.views.at(0).follow.clear();
            for (assets::RoomInstanceRow& i : r.instances)
                if (i.object == "obj_door_tuvo_belko_map1_to_map2") {
                    for (assets::RoomArtRow& a : r.art)
                        if (a.sprite == doorSprite && a.x == i.x && a.y == i.y) a.x = 40;
                    i.x = 40;
                }
        }
    };
    gametest::GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    h.Step(2);
    const auto make = [&](int32_t object, double x, double y) {
        return static_cast<int32_t>(zsc::real(
            h.CallBuiltin("instance_create_depth", {RValue(x), RValue(y), RValue(0.0), RValue(object)})));
    };
    const int32_t key = make(asset::obj_key_tuvo_belko_map3, 150, 180);
    const int32_t enemy = make(asset::obj_gruskett_l, 260, 212);
    // The game controller has made the player (of the first character) at the room's spawn point.
    const std::vector<int32_t> players = h.Instances("obj_player");
    const int32_t player = players.empty() ? make(asset::obj_player, 330, 224) : players.front();
    h.Step();
    const gametest::Frame f = h.CaptureFrame();
    const gametest::Camera camera = h.ViewCamera();
    struct Family {
        const char* what;
        int32_t instance;  // -1: the door the room places
        uint32_t colour;
    };
    const uint32_t kPlayer = 0x40D050, kEnemy = 0xD21D28, kKey = 0xFFD020, kDoor = 0x805020;
    const std::vector<Family> families = {{"the player", player, kPlayer},
                                          {"an enemy", enemy, kEnemy},
                                          {"a key", key, kKey},
                                          {"a door", h.Instances("obj_door_tuvo_belko_map1_to_map2").at(0), kDoor}};
    for (const Family& fam : families) {
        ASSERT_GE(fam.instance, 0) << fam.what;
        const auto box = [&](const char* side) { return zsc::real(h.Var(fam.instance, side)); };
        std::map<uint32_t, int32_t> seen;
        for (double y = box("bbox_top"); y <= box("bbox_bottom"); ++y)
            for (double x = box("bbox_left"); x <= box("bbox_right"); ++x)
                ++seen[f.At(static_cast<int32_t>(2 * (x - camera.x)) + 1, static_cast<int32_t>(2 * (y - camera.y)) + 1) &
                       0xFFFFFF];
        for (const Family& other : families) {
            if (other.colour == fam.colour) {
                EXPECT_GE(seen[other.colour], 6) << fam.what << " in its colour";
            } else {
                EXPECT_EQ(seen[other.colour], 0) << fam.what << " in the colour of " << other.what;
            }
        }
    }
}

}  // namespace

namespace {

// The shield a player at rest raises stands at its side, level with its body (not below its
// feet), so a fireball flying in at chest height is blocked there and costs nothing.
TEST(StandInShield, TheRaisedShieldStandsAtThePlayersSideAndBlocksAtBodyHeight) {
    gametest::GameSetup setup;
    setup.startRoom = "tuvo_belko_map1";
    gametest::GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    h.Step(2);
    // A player on the floor (the room's bottom 16 pixels), still: it raises its shield.
    h.CallBuiltin("instance_create_depth", {RValue(200.0), RValue(224.0), RValue(0.0), RValue(static_cast<double>(asset::obj_player))});
    h.Step(3);
    const std::vector<int32_t> players = h.Instances("obj_player"), shields = h.Instances("obj_player_block_mask");
    ASSERT_EQ(players.size(), 1u);
    ASSERT_EQ(shields.size(), 1u);
    const auto num = [&](int32_t id, const char* name) { return zsc::real(h.Var(id, name)); };
    const double px = num(players[0], "x"), py = num(players[0], "y");
    const int32_t shield = shields[0];
    const bool right = zsc::real(h.GlobalValue("flipped")) == 1;
    EXPECT_GT(num(shield, "bbox_top"), py - 32);
    EXPECT_LT(num(shield, "bbox_bottom"), py);
    if (right) {
        EXPECT_GT(num(shield, "bbox_left"), px);
    } else {
        EXPECT_LT(num(shield, "bbox_right"), px);
    }
    const double health = zsc::real(h.GlobalValue("health_amt"));
    const double bx = (num(shield, "bbox_left") + num(shield, "bbox_right")) / 2;
    const double by = (num(shield, "bbox_top") + num(shield, "bbox_bottom")) / 2;
    h.CallBuiltin("instance_create_depth", {RValue(bx), RValue(by), RValue(-200.0), RValue(static_cast<double>(asset::obj_fire_oskerrin_fire))});
    h.Step();
    EXPECT_TRUE(h.Instances("obj_fire_oskerrin_fire").empty());
    EXPECT_EQ(h.Instances("obj_block_fx").size(), 1u);
    EXPECT_EQ(zsc::real(h.GlobalValue("health_amt")), health);
}

}  // namespace
