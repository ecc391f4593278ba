// The skeleton built-ins' checks of what they are given: list and map ids that name nothing, an
// animation that cannot be set, a skin made of no array, an attachment set to nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "anim/builtins_skeleton.h"
#include "assets/skeleton_anim_data.h"
#include "assets/sprite.h"
#include "assets/sprite_font.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/temp_folders.h"
#include "render/batcher.h"
#include "render/draw_state.h"
#include "render/png_writer.h"
#include "render/texture_page.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/frame_timer.h"
#include "runtime/function_table.h"
#include "runtime/globals.h"
#include "runtime/object.h"
#include "runtime/shared_string.h"
#include "runtime/zsc.h"
#include "skeleton/skeleton.h"
#include "skeleton/skeleton_data.h"
#include "support/builtin_cases.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "support/skeleton_builtin_fixture.h"
#include "support/skeleton_rig.h"
#include "support/values.h"
#include "world/builtins_draw_sprite.h"
#include "world/collision.h"
#include "world/commands.h"
#include "world/instance.h"
#include "world/instance_draw.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/skeleton_draw.h"
#include "world/skeleton_instance.h"

ZSC_EVENT(skel_args_obj, Step, 0) {}

namespace {

using testsupport::CallBuiltin;
using testsupport::ErrorOf;
using testsupport::Str;

const char* const kNoCode[] = {"zsc_Object_skel_args_obj_Step_0"};

using SkeletonBuiltinArgs = testsupport::SkeletonBuiltinsFixture<kNoCode>;
using testsupport::Items;
using testsupport::Show;

// With errors captured (a script's try), a list or map id that names nothing makes the call do
// nothing and answer -1, the error left pending; uncaptured it is the script's error.
TEST_F(SkeletonBuiltinArgs, AListOrMapThatIsNoneStopsTheCall) {
    const double s = skeleton, none = 999;
    struct Case {
        const char* name;
        std::vector<RValue> args;
    };
    const Case cases[] = {
        {"skeleton_bone_data_get", {Str("arm"), none}},
        {"skeleton_bone_state_set", {Str("arm"), none}},
        {"skeleton_slot_data_instance", {none}},
        {"skeleton_find_slot", {100.0, 100.0, none}},
        {"skeleton_slot_list", {s, none}},
        {"skeleton_slot_data", {s, none}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf([&] { CallBuiltin(c.name, c.args, self); }), "Data structure with index does not exist.");
        g_ErrorsCaptured = true;
        g_ErrorPending = false;
        const std::string shown = Call(c.name, c.args);
        const bool pending = g_ErrorPending;
        g_ErrorsCaptured = false;
        g_ErrorPending = false;
        EXPECT_EQ(shown, c.name == std::string("skeleton_slot_data") ? "1" : "-1");
        EXPECT_TRUE(pending);
    }
}

// An animation that cannot be set on track 0 puts the caller back at frame 0 (its image index
// too); on another track it leaves track 0 where it was.
TEST_F(SkeletonBuiltinArgs, AFailedTrackZeroAnimationRestartsTheCaller) {
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* frame;  // track 0's after
        float imageIndex;
    };
    const Case cases[] = {
        {"skeleton_animation_set", {Str("nosuch")}, "0", 0},
        {"skeleton_animation_set_ext", {Str("nosuch"), 0.0}, "0", 0},
        {"skeleton_animation_set_ext", {Str("nosuch"), 1.0}, "12", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(Show(c.args[0])) + " " + c.name);
        ASSERT_EQ(Call("skeleton_animation_set", {Str("rest")}), "1");
        Call("skeleton_animation_set_frame", {0.0, 12.0});
        self->imageIndex = 5;
        debug.Take();
        EXPECT_EQ(Call(c.name, c.args), "1");
        EXPECT_EQ(Call("skeleton_animation_get_frame", {0.0}), c.frame);
        EXPECT_EQ(self->imageIndex, c.imageIndex);
    }
}

// skeleton_skin_create wants an array of names; skeleton_attachment_set wants a slot and an
// attachment (a name, a sprite, or undefined for none).
TEST_F(SkeletonBuiltinArgs, SkinAndAttachmentFormsCheckWhatTheyAreGiven) {
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("skeleton_skin_create", {Str("mix"), 3.0}, self); }),
              "skeleton_skin_create argument 2 incorrect type (number) expecting an Array");
    EXPECT_EQ(Call("skeleton_skin_create", {Str("mix")}), "undefined");
    EXPECT_EQ(Call("skeleton_attachment_set", {Str("arm")}), "-1");
    EXPECT_EQ(Call("skeleton_attachment_set", {Str("arm"), Str("claw")}), "1");
    EXPECT_EQ(Call("skeleton_attachment_get", {Str("arm")}), "\"claw\"");
    RValue none;
    RValue_SetUndefined(&none);
    EXPECT_EQ(Call("skeleton_attachment_set", {Str("arm"), none}), "1");
    EXPECT_EQ(Call("skeleton_attachment_get", {Str("arm")}), "\"\"");
    EXPECT_EQ(Call("skeleton_attachment_set", {Str("arm"), Str("claw")}), "1");
    EXPECT_EQ(Call("skeleton_attachment_set", {Str("arm"), -1.0}), "1");  // no such sprite: none
    EXPECT_EQ(Call("skeleton_attachment_get", {Str("arm")}), "\"\"");
    EXPECT_EQ(Call("skeleton_attachment_set", {Str("arm"), Str("claw")}, plain), "-1");  // no skeleton
}

// The per-instance forms check their arguments' types even when the caller has no skeleton (and
// so nothing to answer); with the types right they keep their starting result.
TEST_F(SkeletonBuiltinArgs, InstanceFormsCheckTypesWithoutASkeleton) {
    RValue pointer;
    int32_t somewhere = 0;
    RValue_SetPointer(&pointer, &somewhere);  // a pointer has no text
    const struct {
        const char* name;
        std::vector<RValue> bad, good;
        const char* error;
        const char* result;
    } kCases[] = {
        {"skeleton_animation_get_duration", {pointer}, {Str("walk")},
         "skeleton_animation_get_duration argument 1 incorrect type (ptr) expecting a String (VXGS)", "0"},
        {"skeleton_animation_get_frames", {pointer}, {Str("walk")},
         "skeleton_animation_get_frames argument 1 incorrect type (ptr) expecting a String (VXGS)", "0"},
        {"skeleton_animation_get_frame", {Str("a track")}, {0.0},
         "skeleton_animation_get_frame argument 1 incorrect type (string) expecting a Number (VXGI32)", "-1"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf([&] { CallBuiltin(c.name, c.bad, plain); }), c.error);
        EXPECT_EQ(Call(c.name, c.good, plain), c.result);
    }
}

// The sprite draw forms answer -1, drawn or not.
TEST_F(SkeletonBuiltinArgs, DrawFormsAnswerMinusOne) {
    const RValue white = 16777215.0;
    for (const double sprite : {static_cast<double>(skeleton), static_cast<double>(picture)}) {
        SCOPED_TRACE(sprite);
        EXPECT_EQ(Call("draw_skeleton", {sprite, Str("walk"), Str(""), 0.0, 50.0, 50.0, 1.0, 1.0, 0.0, white, 1.0}), "-1");
        EXPECT_EQ(Call("draw_skeleton_time", {sprite, Str("walk"), Str(""), 0.5, 50.0, 50.0, 1.0, 1.0, 0.0, white, 1.0}),
                  "-1");
        EXPECT_EQ(Call("draw_skeleton_collision", {sprite, Str("walk"), 0.0, 50.0, 50.0, 1.0, 1.0, 0.0, white}), "-1");
    }
}

// Every argument is read as its type, in order, before anything else happens: a value of the
// wrong type in any one place is that argument's error, whether the caller has a skeleton or not
// (the sprite forms are given the skeleton sprite). Letters: s text, i int, f real, b bool, l a
// list id, m a map id.
TEST_F(SkeletonBuiltinArgs, EachArgumentIsReadAsItsTypeBeforeAnythingHappens) {
    RValue pointer;
    int32_t somewhere = 0;
    RValue_SetPointer(&pointer, &somewhere);  // no text
    const struct {
        const char* name;
        const char* types;
    } kForms[] = {
        {"skeleton_animation_set", "sb"},
        {"skeleton_animation_set_ext", "sib"},
        {"skeleton_animation_get_ext", "i"},
        {"skeleton_animation_mix", "ssf"},
        {"skeleton_animation_clear", "i"},
        {"skeleton_animation_get_duration", "s"},
        {"skeleton_animation_get_frames", "s"},
        {"skeleton_animation_get_frame", "i"},
        {"skeleton_animation_set_frame", "if"},
        {"skeleton_animation_get_position", "i"},
        {"skeleton_animation_set_position", "if"},
        {"skeleton_animation_is_looping", "i"},
        {"skeleton_animation_is_finished", "i"},
        {"skeleton_animation_get_event_frames", "ss"},
        {"skeleton_skin_set", "s"},
        {"skeleton_attachment_get", "s"},
        {"skeleton_attachment_create", "siifffff"},
        {"skeleton_attachment_create_colour", "siifffffif"},
        {"skeleton_attachment_create_color", "siifffffif"},
        {"skeleton_attachment_replace", "siifffff"},
        {"skeleton_attachment_replace_colour", "siifffffif"},
        {"skeleton_attachment_replace_color", "siifffffif"},
        {"skeleton_attachment_destroy", "s"},
        {"skeleton_attachment_exists", "s"},
        {"skeleton_collision_draw_set", "b"},
        {"skeleton_bone_data_get", "sm"},
        {"skeleton_bone_data_set", "sm"},
        {"skeleton_bone_state_get", "sm"},
        {"skeleton_bone_state_set", "sm"},
        {"skeleton_slot_colour_get", "s"},
        {"skeleton_slot_color_get", "s"},
        {"skeleton_slot_colour_set", "sif"},
        {"skeleton_slot_color_set", "sif"},
        {"skeleton_slot_alpha_get", "s"},
        {"skeleton_slot_data_instance", "l"},
        {"skeleton_get_bounds", "i"},
        {"skeleton_find_slot", "ffl"},
        {"skeleton_animation_list", "il"},
        {"skeleton_skin_list", "il"},
        {"skeleton_bone_list", "il"},
        {"skeleton_slot_list", "il"},
        {"skeleton_slot_data", "il"},
        {"draw_skeleton", "issffffffif"},
        {"draw_skeleton_time", "issffffffif"},
        {"draw_skeleton_collision", "isffffffi"},
        {"draw_skeleton_instance", "issffffffif"},
    };
    for (const auto& form : kForms) {
        const std::string name = form.name;
        const bool bySprite = name.rfind("draw_", 0) == 0 || name.find("_list") != std::string::npos ||
                              name == "skeleton_slot_data";
        const int n = static_cast<int>(std::strlen(form.types));
        auto good = [&](int k) -> RValue {
            switch (form.types[k]) {
                case 's': return Str(k == 0 ? "arm" : "rest");
                case 'b': return RValue(true);
                case 'l': return RValue(static_cast<double>(list));
                case 'm': return RValue(static_cast<double>(map));
                default:  // the sprite (or instance) of the sprite forms, else a number
                    if (k == 0 && bySprite)
                        return RValue(static_cast<double>(name == "draw_skeleton_instance" ? self->id : skeleton));
                    return RValue(k == 1 && name.find("attachment_") != std::string::npos ? picture : 0.0);
            }
        };
        for (int k = 0; k < n; ++k) {
            std::vector<RValue> args;
            for (int j = 0; j < n; ++j) args.push_back(good(j));
            const char t = form.types[k];
            args[k] = t == 's' ? pointer : Str("a word");
            const std::string expected =
                name + " argument " + std::to_string(k + 1) + " incorrect type (" + (t == 's' ? "ptr" : "string") +
                ") expecting a " +
                (t == 's' ? "String (VXGS)" : t == 'b' ? "Boolean (VXGB)" : t == 'f' ? "Number (VXGR)" : "Number (VXGI32)");
            for (CInstance* caller : {self, plain}) {
                SCOPED_TRACE(name + " argument " + std::to_string(k + 1) + (caller == self ? "" : " without a skeleton"));
                EXPECT_EQ(ErrorOf([&] { CallBuiltin(form.name, args, caller); }), expected);
            }
        }
    }
}

// Arguments not given: a form that needs them keeps its starting result; the others read an
// empty name, track 0, a frame or position of 0, no list or map, and carry on. A refused call is
// made again with errors captured: it then stops at its report, or leaves out what it refused.
TEST_F(SkeletonBuiltinArgs, MissingArgumentsGiveTheStartingResultOrTheirDefaults) {
    const double s = skeleton, l = list;
    RValue skinNames;
    RefDynamicArrayOfRValue* names = Array_Create(&skinNames, 2);
    *names->At(0) = Str("red");
    *names->At(1) = 3.0;
    const struct {
        const char* name;
        std::vector<RValue> args;
        const char* result;
        const char* error;
        const char* printed = "";  // on the debug console
    } kCases[] = {
        {"skeleton_animation_set", {}, "1", ""},         // no such animation: back to frame 0
        {"skeleton_animation_set_ext", {}, "1", ""},
        {"skeleton_animation_set_ext", {Str("rest")}, "1", ""},  // on track 0
        {"skeleton_animation_get", {}, "\"rest\"", ""},
        {"skeleton_animation_get_ext", {}, "\"rest\"", ""},  // track 0
        {"skeleton_animation_get_ext", {1.0, 1.0}, "\"rest\"", ""},  // two arguments: track 0 too
        {"skeleton_animation_mix", {}, "1", ""},
        {"skeleton_animation_mix", {Str("rest")}, "1", ""},
        {"skeleton_animation_set_frame", {}, "0", ""},
        {"skeleton_animation_get_frame", {}, "0", ""},
        {"skeleton_animation_set_frame", {0.0}, "0", ""},
        {"skeleton_animation_get_duration", {}, "0", "", "WARNING: Could not find animation \"\"\n"},
        {"skeleton_animation_get_frames", {}, "0", "", "WARNING: Could not find animation \"\"\n"},
        {"skeleton_animation_get_position", {}, "0", ""},
        {"skeleton_animation_set_position", {}, "0", ""},
        {"skeleton_animation_is_looping", {}, "true", ""},
        {"skeleton_animation_get_event_frames", {}, "[-1]", "", "WARNING: Could not find animation \"\"\n"},
        {"skeleton_animation_get_event_frames", {Str("walk")}, "[-1]", "",
         "WARNING: Could not find event with name \"\" in animation \"walk\"\n"},
        {"skeleton_skin_set", {}, "-1", ""},
        {"skeleton_skin_get", {}, "\"default\"", ""},
        {"skeleton_skin_create", {}, "undefined", ""},
        {"skeleton_skin_create", {Str("mix")}, "undefined", ""},
        {"skeleton_skin_create", {Str("mix"), 3.0}, "undefined",
         "skeleton_skin_create argument 2 incorrect type (number) expecting an Array"},
        {"skeleton_skin_create", {Str("mix"), skinNames}, "skin",
         "skeleton_skin_create argument 2 [array element 1] incorrect type (number) expecting a String"},  // left out
        {"skeleton_attachment_set", {}, "-1", ""},
        {"skeleton_attachment_get", {}, "\"\"", ""},
        {"skeleton_attachment_create", {Str("patch"), static_cast<double>(picture), 0.0, 1.0, 2.0, 1.0, 1.0}, "-1", ""},
        {"skeleton_attachment_exists", {Str("patch")}, "false", ""},
        {"skeleton_attachment_create_colour", {Str("patch"), static_cast<double>(picture), 0.0, 1.0, 2.0, 1.0, 1.0, 0.0},
         "1", ""},  // white, opaque
        {"skeleton_attachment_exists", {Str("patch")}, "true", ""},
        {"skeleton_attachment_exists", {}, "false", ""},
        {"skeleton_collision_draw_set", {}, "1", ""},
        {"skeleton_bone_data_get", {}, "0", ""},  // no bone, no map
        {"skeleton_bone_data_get", {Str("arm")}, "0", ""},  // no map
        {"skeleton_bone_state_set", {Str("arm")}, "0", ""},
        {"skeleton_slot_colour_get", {}, "4294967295", ""},  // no slot of no name: opaque white
        {"skeleton_slot_colour_set", {Str("arm"), 255.0}, "1", ""},  // alpha 1
        {"skeleton_slot_alpha_get", {Str("arm")}, "1", ""},
        {"skeleton_slot_alpha_get", {}, "1", ""},
        {"skeleton_slot_data_instance", {}, "-1", ""},
        {"skeleton_get_bounds", {}, "[4, \"hitbox\", 90, 110, 110, 110, 110, 90, 90, 90]", ""},
        {"skeleton_find_slot", {}, "-1", ""},
        {"skeleton_find_slot", {100.0, 100.0}, "-1", ""},
        {"skeleton_animation_list", {}, "-1", ""},
        {"skeleton_animation_list", {s}, "-1", ""},
        {"skeleton_slot_data", {s}, "1", ""},
        {"skeleton_animation_list", {static_cast<double>(picture), l}, "-1",
         "skeleton_animation_list: Sprite is not a Skeleton"},
        {"skeleton_slot_data", {static_cast<double>(picture), l}, "1", "skeleton_slot_map: Sprite is not a Skeleton"},
        {"skeleton_skin_list", {99.0, l}, "-1", "skeleton_skin_list: Sprite is not a Skeleton"},
        {"draw_skeleton", {}, "-1", ""},
        {"draw_skeleton_instance", {}, "-1", ""},
    };
    self->GetSkeletonAnim()->Pose({0, 100, 100, 1, 1, 0}, nullptr, nullptr);
    ASSERT_EQ(Call("skeleton_animation_set", {Str("rest")}), "1");
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.args.size()) + " arguments");
        const testsupport::Outcome got = testsupport::CallCase(c.name, c.args, self, Show);
        EXPECT_EQ(got, (testsupport::Outcome{c.result, c.error}));
        const std::string printed = debug.Take();
        EXPECT_EQ(printed, c.printed);
    }
    EXPECT_EQ(Items(list), std::vector<std::string>{});  // no list form reached the list
}

// The draw forms' arguments not given take their defaults: position 0, 0, scales 1, angle 0,
// white, opaque; the vertices are those of the same call with the defaults written out (and a
// value that is not the default moves them).
TEST_F(SkeletonBuiltinArgs, DrawFormsTakeTheirDefaultsForArgumentsNotGiven) {
    auto vertices = [&](const char* name, std::vector<RValue> args) {
        Graphics::FlushBatch();
        CallBuiltin(name, std::move(args), self);
        const Graphics::PendingBatch& b = Graphics::g_PendingBatch;
        std::vector<uint8_t> out;
        if (b.staging && b.count > 0) out.assign(b.staging, b.staging + static_cast<size_t>(b.count) * b.stride);
        return out;
    };
    const RValue s = static_cast<double>(skeleton), white = 16777215.0;
    const struct {
        const char* name;
        std::vector<RValue> given, written, moved;
    } kCases[] = {
        {"draw_skeleton",
         {s, Str("walk"), Str(""), 15.0},
         {s, Str("walk"), Str(""), 15.0, 0.0, 0.0, 1.0, 1.0, 0.0, white, 1.0},
         {s, Str("walk"), Str(""), 15.0, 0.0, 0.0, 1.0, 1.0, 0.0, white, 0.5}},
        {"draw_skeleton",
         {s, Str("walk"), Str("red"), 15.0, 20.0, 30.0},
         {s, Str("walk"), Str("red"), 15.0, 20.0, 30.0, 1.0, 1.0, 0.0, white, 1.0},
         {s, Str("walk"), Str("red"), 15.0, 20.0, 30.0, 2.0, 1.0, 0.0, white, 1.0}},
        {"draw_skeleton_time",
         {s, Str("walk"), Str(""), 0.5, 20.0},
         {s, Str("walk"), Str(""), 0.5, 20.0, 0.0, 1.0, 1.0, 0.0, white, 1.0},
         {s, Str("walk"), Str(""), 0.5, 20.0, 0.0, 1.0, 3.0, 0.0, white, 1.0}},
        {"draw_skeleton_time",
         {s, Str("walk"), Str(""), 0.5, 20.0, 30.0, 1.0, 1.0, 45.0},
         {s, Str("walk"), Str(""), 0.5, 20.0, 30.0, 1.0, 1.0, 45.0, white, 1.0},
         {s, Str("walk"), Str(""), 0.5, 20.0, 30.0, 1.0, 1.0, 45.0, 255.0, 1.0}},
        {"draw_skeleton_collision",
         {s, Str("walk"), 0.0},
         {s, Str("walk"), 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, white},
         {s, Str("walk"), 0.0, 0.0, 0.0, 1.0, 1.0, 30.0, white}},
        {"draw_skeleton_collision",
         {s, Str("walk"), 0.0, 5.0, 6.0, 2.0},
         {s, Str("walk"), 0.0, 5.0, 6.0, 2.0, 1.0, 0.0, white},
         {s, Str("walk"), 0.0, 5.0, 6.0, 2.0, 0.5, 0.0, white}},  // (its colour is not used)
        {"draw_skeleton_instance",
         {static_cast<double>(self->id), Str("rest"), Str(""), 0.0},
         {static_cast<double>(self->id), Str("rest"), Str(""), 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, white, 1.0},
         {static_cast<double>(self->id), Str("rest"), Str(""), 0.0, 0.0, 7.0, 1.0, 1.0, 0.0, white, 1.0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.given.size()) + " arguments");
        // A form's first draw sets the render states its slots need, which ends the batch it began
        // with; the batches compared are those of draws made once the states are set.
        vertices(c.name, c.written);
        const std::vector<uint8_t> given = vertices(c.name, c.given);
        ASSERT_FALSE(given.empty());
        EXPECT_EQ(given, vertices(c.name, c.written));
        EXPECT_NE(given, vertices(c.name, c.moved));
    }
    Graphics::FlushBatch();
}

// Each list form adds its own names of the skeleton sprite to the list, in the skeleton's order,
// after what the list held; skeleton_slot_data adds a map per slot (its name, bone, attachment).
TEST_F(SkeletonBuiltinArgs, ListFormsAddTheirOwnNamesInOrder) {
    const double s = skeleton, l = list;
    const struct {
        const char* name;
        const char* result;
        std::vector<std::string> items;
    } kLists[] = {
        {"skeleton_animation_list", "-1", {"\"walk\"", "\"rest\""}},
        {"skeleton_skin_list", "-1", {"\"default\"", "\"red\""}},
        {"skeleton_bone_list", "-1", {"\"root\"", "\"arm\""}},
        {"skeleton_slot_list", "-1", {"\"body\"", "\"arm\"", "\"hitbox\""}},
    };
    for (const auto& c : kLists) {
        SCOPED_TRACE(c.name);
        DsList_Get(list)->Clear();
        DsList_Get(list)->Add(RValue(5.0));
        EXPECT_EQ(Call(c.name, {s, l}), c.result);
        std::vector<std::string> want = {"5"};
        want.insert(want.end(), c.items.begin(), c.items.end());
        EXPECT_EQ(Items(list), want);
    }
    DsList_Get(list)->Clear();
    EXPECT_EQ(Call("skeleton_slot_data", {s, l}), "1");
    std::vector<std::string> slots;
    CDS_List* added = DsList_Get(list);
    for (int32_t i = 0; added && i < added->Size(); ++i) {
        CDS_Map* m = DsMap_Get(RValue_ToInt32(added->Get(i)));
        ASSERT_NE(m, nullptr);
        std::string row = std::to_string(m->Size());
        for (const char* key : {"name", "bone", "attachment"}) {
            DsMapEntry* e = m->Find(Str(key));
            row += std::string(" ") + key + "=" + (e ? Show(e->value) : "-");
        }
        slots.push_back(row);
    }
    EXPECT_EQ(slots, (std::vector<std::string>{"3 name=\"body\" bone=\"root\" attachment=\"body\"",
                                               "3 name=\"arm\" bone=\"arm\" attachment=\"arm\"",
                                               "3 name=\"hitbox\" bone=\"root\" attachment=\"hitbox\""}));
}

}  // namespace
