// The room, background and view built-in variables over a live room, and the instance's sprite
// measures: every value written is told apart from its neighbours' when it is read back, so a
// variable that reads or writes another one's field shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "assets/sprite.h"
#include "runtime/variable_access.h"
#include "runtime/variables.h"
#include "stdlib/world_vars.h"
#include "support/bare_world.h"
#include "support/instance_variables.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_layers.h"

namespace {

// Builds the variable tables afresh for each test and enters a world with a live room, so no test
// sees values or registrations left by the one before.
class RoomViewVariables : public ::testing::Test {
protected:
    void SetUp() override {
        // Emptied before registering, so entries left by other tests don't mix with the ones added
        // here.
        testsupport::ClearVariableTables();
        testsupport::RegisterInstanceVariableTable();
        WorldVars_RegisterRoomToTime();
        Variable_InitTables(0, 0);
        objectIndex = Object_Add();
        room = world.Enter();
    }
    void TearDown() override {
        // `SpriteMeasuresTakeTheirOwnAxisScale` closes the world itself, so this can be the second
        // call to Close and Close has to allow that.
        world.Close();
        testsupport::ClearVariableTables();
    }
    // Looks the variable up by name and returns the real part without checking the kind, so it
    // suits numeric variables only; strings need the `text` helper of the last test. Leave `self`
    // null for variables that belong to no instance, and `index` at its default for those that are
    // not arrays.
    double Read(const char* name, int32_t index = ARRAY_INDEX_NONE, VXObjectBase* self = nullptr) {
        RValue out;
        EXPECT_TRUE(Variable_GetBuiltIn(self, testsupport::BuiltInVariableId(name), index, &out)) << name;
        return out.real;
    }
    // The value is handed over as a real even for flags, ids and whole numbers, so the setter does
    // the conversion.
    void Write(const char* name, double value, int32_t index = ARRAY_INDEX_NONE, VXObjectBase* self = nullptr) {
        RValue v(value);
        EXPECT_TRUE(Variable_SetBuiltIn(self, testsupport::BuiltInVariableId(name), index, &v)) << name;
    }

    // The fractions used in these tables, such as 2.25 and 0.75, are exact in binary, so they can
    // be compared for equality after a round trip.
    struct Written {
        const char* name;
        double value;
    };
    // Writes every value into slot `index`, then reads each one back.
    void WriteAllThenReadBack(const Written* values, size_t count, int32_t index) {
        // Writing and reading are separate loops on purpose. If the setter of `background_y`
        // stored into x, reading straight after each write would miss it, whereas here x would
        // read 2.25 instead of 1.5.
        for (size_t i = 0; i < count; ++i) Write(values[i].name, values[i].value, index);
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(Read(values[i].name, index), values[i].value) << values[i].name << "[" << index << "]";
    }

    testsupport::BareWorld world;
    CRoom* room = nullptr;
    int32_t objectIndex = -1;
};

TEST_F(RoomViewVariables, RoomSizeAndInstancesInTheirOrder) {
    const Written size[] = {{"room_width", 640}, {"room_height", 360}};
    WriteAllThenReadBack(size, std::size(size), ARRAY_INDEX_NONE);
    // Checking the fields directly catches a getter and setter that swap width and height in the
    // same way, which a round trip alone would not show.
    EXPECT_EQ(room->width, 640);
    EXPECT_EQ(room->height, 360);

    CInstance* a = room->CreateInstance(0, 0, objectIndex);
    CInstance* b = room->CreateInstance(0, 0, objectIndex);
    CInstance* c = room->CreateInstance(0, 0, objectIndex);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(Read("instance_count"), 3.0);
    // Ids come back in creation order. An index past the end or below zero still reads
    // successfully and gives -4, so a script loop that runs too far gets a value and not a
    // failure.
    const struct {
        int32_t index;
        double id;
    } ids[] = {{0, static_cast<double>(a->id)}, {1, static_cast<double>(b->id)}, {2, static_cast<double>(c->id)},
               {3, -4.0}, {-1, -4.0}};
    for (const auto& e : ids) EXPECT_EQ(Read("instance_id", e.index), e.id) << e.index;
}

TEST_F(RoomViewVariables, BackgroundSlotsKeepEachValueApart) {
    // Paired switches get opposite values (visible 1 and foreground 0, htiled 1 and vtiled 0), so
    // a mix-up within a pair shows.
    const Written values[] = {
        {"background_visible", 1}, {"background_foreground", 0}, {"background_index", 4},
        {"background_x", 1.5},     {"background_y", 2.25},        {"background_htiled", 1},
        {"background_vtiled", 0},  {"background_xscale", 3},      {"background_yscale", 0.5},
        {"background_hspeed", -2}, {"background_vspeed", 6},      {"background_blend", 255},
        {"background_alpha", 0.75},
    };
    // Slot 1 is read before slot 2 is written, so the test compares against whatever values the
    // room starts with and doesn't depend on the defaults.
    const double otherHspeed = Read("background_hspeed", 1), otherX = Read("background_x", 1);
    WriteAllThenReadBack(values, std::size(values), 2);
    // Another slot keeps its own values.
    EXPECT_EQ(Read("background_hspeed", 1), otherHspeed);
    EXPECT_EQ(Read("background_x", 1), otherX);
}

TEST_F(RoomViewVariables, ViewSlotsKeepEachValueApart) {
    // The view position must keep its fraction: 10.5 and 20.25 would fail if stored as whole
    // numbers. The width and height of the view and of its port all differ, so none can stand in
    // for another.
    const Written values[] = {
        {"view_visible", 1}, {"view_xview", 10.5}, {"view_yview", 20.25}, {"view_wview", 320}, {"view_hview", 180},
        {"view_xport", 5},   {"view_yport", 7},    {"view_wport", 640},   {"view_hport", 360}, {"view_angle", 45},
        {"view_hborder", 32}, {"view_vborder", 24}, {"view_hspeed", -1},  {"view_vspeed", 3},  {"view_object", 2},
    };
    const double otherHport = Read("view_hport", 2), otherXview = Read("view_xview", 2);
    WriteAllThenReadBack(values, std::size(values), 3);
    // Another view keeps its own values.
    EXPECT_EQ(Read("view_hport", 2), otherHport);
    EXPECT_EQ(Read("view_xview", 2), otherXview);
}

// A sprite 20 x 10 with its origin at (4, 6), drawn at scales 2 and 3: each measure takes its own
// axis's scale.
TEST_F(RoomViewVariables, SpriteMeasuresTakeTheirOwnAxisScale) {
    // The test doesn't delete this pointer; after `Sprite_Add` it refers to the sprite by index
    // and removes it through `Sprite_Delete`.
    auto* sprite = new CSprite();
    sprite->width = 20;
    sprite->height = 10;
    sprite->xoffset = 4;
    sprite->yoffset = 6;
    sprite->num_subimages = 1;
    const int32_t index = Sprite_Add(sprite, "spr_measured");
    CInstance* instance = room->CreateInstance(0, 0, objectIndex);
    ASSERT_NE(instance, nullptr);
    instance->SetSpriteIndex(index);
    instance->SetImageXScale(2.0f);
    instance->SetImageYScale(3.0f);
    // Width is 20 * 2 = 40 and height 10 * 3 = 30; the offsets are 4 * 2 = 8 and 6 * 3 = 18. With
    // the scales swapped the width would be 60 and the height 20.
    const Written measures[] = {
        {"sprite_width", 40}, {"sprite_height", 30}, {"sprite_xoffset", 8}, {"sprite_yoffset", 18}};
    for (const Written& m : measures) EXPECT_EQ(Read(m.name, ARRAY_INDEX_NONE, instance), m.value) << m.name;
    // The instance still uses the sprite's index, so the world goes first and the sprite after it.
    world.Close();
    Sprite_Delete(index);
}


// Writing `layer` moves the instance off its layer and onto the named one of the room; an id the
// room has no layer for leaves it on none (it reads -1) with that id kept.
TEST_F(RoomViewVariables, LayerWritesMoveTheInstanceBetweenTheRoomsLayers) {
    RoomLayer* near = Layer_Create(&room->layers, 10, "Near");
    RoomLayer* far = Layer_Create(&room->layers, 40, "Far");
    CInstance* instance = room->CreateInstance(0, 0, objectIndex);
    ASSERT_TRUE(near && far && instance);
    Write("layer", far->id, ARRAY_INDEX_NONE, instance);
    EXPECT_EQ(Read("layer", ARRAY_INDEX_NONE, instance), far->id);
    // The element count shows that the instance really joined the layer's contents, beyond its
    // `layer` variable reading back the right id.
    EXPECT_EQ(far->elementCount, 1);
    Write("layer", near->id, ARRAY_INDEX_NONE, instance);
    EXPECT_EQ(Read("layer", ARRAY_INDEX_NONE, instance), near->id);
    // A move has to take the instance out of the old layer as well; otherwise it would be counted
    // in both.
    EXPECT_EQ(far->elementCount, 0);
    EXPECT_EQ(near->elementCount, 1);
    Write("layer", 9999, ARRAY_INDEX_NONE, instance);
    EXPECT_EQ(Read("layer", ARRAY_INDEX_NONE, instance), -1.0);
    // The field and the variable differ on purpose here: code that reads `layerId` sees 9999 while
    // a script sees -1.
    EXPECT_EQ(instance->layerId, 9999);
    EXPECT_EQ(near->elementCount, 0);
    // Frees the layers made above, so `near` and `far` must not be used after this.
    Layer_FreeRoomLayers(&room->layers);
}

// The instance's switches read back each its own flag.
TEST_F(RoomViewVariables, InstanceSwitchesReadTheirOwnFlags) {
    CInstance* instance = room->CreateInstance(0, 0, objectIndex);
    ASSERT_NE(instance, nullptr);
    const Written switches[] = {{"visible", 0}, {"persistent", 1}, {"solid", 1}};
    for (const Written& w : switches) Write(w.name, w.value, ARRAY_INDEX_NONE, instance);
    for (const Written& w : switches) EXPECT_EQ(Read(w.name, ARRAY_INDEX_NONE, instance), w.value) << w.name;
    // The exact opposite of the first round, so each flag is seen both set and cleared whatever
    // its starting value was.
    const Written swapped[] = {{"visible", 1}, {"persistent", 0}, {"solid", 0}};
    for (const Written& w : swapped) Write(w.name, w.value, ARRAY_INDEX_NONE, instance);
    for (const Written& w : swapped) EXPECT_EQ(Read(w.name, ARRAY_INDEX_NONE, instance), w.value) << w.name;
}


// The game's identity from its header, and the folders as paths ending in a separator.
TEST_F(RoomViewVariables, GameIdentityAndFolders) {
    // The game's identity is shared by the whole process, so a copy is kept and put back at the
    // end of the test.
    const WorldVarGame saved = WorldVars_Game();
    auto text = [&](const char* name) {
        RValue out;
        EXPECT_TRUE(Variable_GetBuiltIn(nullptr, testsupport::BuiltInVariableId(name), ARRAY_INDEX_NONE, &out)) << name;
        // The kind is checked before the text is read, so a variable of the wrong kind fails with
        // a readable marker.
        return std::string(out.Kind() == KIND_STRING ? out.AsCStringOrEmpty() : "<not a string>");
    };
    // `displayName` is left unset at first to bring out the stock title.
    WorldVarGame game;
    game.gameId = 42;
    game.projectName = "zan_project";
    WorldVars_SetGame(game);
    EXPECT_EQ(Read("game_id"), 42.0);
    EXPECT_EQ(text("game_project_name"), "zan_project");
    EXPECT_EQ(text("game_display_name"), "Made with Zanther");  // until a header names it
    game.displayName = "Zanther Quest";
    // The same struct is passed again with one field added, so the project name must come through
    // the second call unchanged.
    WorldVars_SetGame(game);
    EXPECT_EQ(text("game_display_name"), "Zanther Quest");
    EXPECT_EQ(text("game_project_name"), "zan_project");

    // A separator is added when missing and not doubled when present; an empty folder reads as
    // "/".
    const struct {
        const char* folder;
        const char* read;
    } folders[] = {{"/games/zan", "/games/zan/"}, {"/games/zan/", "/games/zan/"}, {"", "/"}};
    for (const auto& f : folders) {
        WorldVars_SetWorkingDirectory(f.folder);
        EXPECT_EQ(text("working_directory"), f.read) << f.folder;
    }
    WorldVars_SetWorkingDirectory("");
    // The expected folder comes from the link to the running executable, so the test holds
    // wherever it is built, but it needs a system with /proc.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
    EXPECT_EQ(text("program_directory"), program);
    WorldVars_SetGame(saved);
}

}  // namespace
