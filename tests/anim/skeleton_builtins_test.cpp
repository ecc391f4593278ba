// The skeleton built-ins through the runner's own table, on the tests' rig: a caller with a
// skeleton animation and one without, the sprite-level lists and draws, sprite_get_info of a
// skeleton sprite, and the messages and errors of bad arguments.
#include <gtest/gtest.h>

#include <cmath>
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
#include "runtime/frame_timer.h"
#include "runtime/function_table.h"
#include "runtime/globals.h"
#include "runtime/object.h"
#include "runtime/shared_string.h"
#include "runtime/zsc.h"
#include "skeleton/skeleton.h"
#include "skeleton/skeleton_data.h"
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

ZSC_EVENT(skel_builtin_obj, Step, 0) {}

namespace {
int32_t g_drawnSkeleton = -1;  // the sprite the Draw event below draws
}  // namespace

// Draws the skeleton sprite with draw_sprite at frame 15.
ZSC_EVENT(skel_builtin_obj, Draw, 0) {
    testsupport::CallBuiltin("draw_sprite", {static_cast<double>(g_drawnSkeleton), 15.0, 0.0, 0.0}, self_ptr);
}

namespace {

using testsupport::CallBuiltin;
using testsupport::ErrorOf;
using testsupport::Str;

const char* const kNoCode[] = {"zsc_Object_skel_builtin_obj_Step_0", "zsc_Object_skel_builtin_obj_Draw_0"};

using SkeletonBuiltins = testsupport::SkeletonBuiltinsFixture<kNoCode>;
using testsupport::Items;
using testsupport::Show;

// A caller with a skeleton animation, call after call (the room's 30 frames a second).
TEST_F(SkeletonBuiltins, PerInstanceFormsOnACallerWithASkeleton) {
    const double sprite = picture, m = map, l = list;
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* shown;
    } cases[] = {
        {"skeleton_animation_get", {}, "\"walk\""},
        {"skeleton_animation_set", {Str("rest")}, "1"},
        {"skeleton_animation_get_ext", {0.0}, "\"rest\""},
        {"skeleton_animation_mix", {Str("rest"), Str("walk"), 0.5}, "1"},
        {"skeleton_animation_set_ext", {Str("walk"), 1.0, false}, "1"},
        {"skeleton_animation_get_ext", {1.0}, "\"walk\""},
        {"skeleton_animation_is_looping", {1.0}, "false"},
        {"skeleton_animation_is_looping", {0.0}, "true"},
        {"skeleton_animation_is_finished", {0.0}, "false"},
        {"skeleton_animation_clear", {1.0}, "0"},
        {"skeleton_animation_get_ext", {1.0}, "\"\""},
        {"skeleton_animation_get_position", {1.0}, "-1"},  // no animation: no length
        {"skeleton_animation_set_position", {1.0, 0.5}, "0"},
        {"skeleton_animation_get_ext", {1.0}, "\"\""},
        {"skeleton_animation_get_duration", {Str("rest")}, "2"},
        {"skeleton_animation_get_frames", {Str("walk")}, "30"},
        {"skeleton_animation_set_frame", {0.0, 12.0}, "0"},
        {"skeleton_animation_get_frame", {0.0}, "12"},
        {"skeleton_animation_get_position", {0.0}, "0.2"},  // 12 of rest's 60 frames
        {"skeleton_animation_set_position", {0.0, 1.25}, "0"},
        {"skeleton_animation_get_frame", {0.0}, "15"},
        {"skeleton_animation_set_position", {0.0, -0.25}, "0"},
        {"skeleton_animation_get_frame", {0.0}, "45"},
        {"skeleton_animation_set_position", {0.0, 1.0}, "0"},
        {"skeleton_animation_get_frame", {0.0}, "0"},
        {"skeleton_animation_get_event_frames", {Str("walk"), Str("step")}, "[15]"},
        {"skeleton_animation_get_event_frames", {Str("walk"), Str("jump")}, "[-1]"},
        {"skeleton_skin_set", {Str("red")}, "1"},
        {"skeleton_skin_get", {}, "\"red\""},
        {"skeleton_attachment_get", {Str("body")}, "\"body_red\""},
        {"skeleton_attachment_set", {Str("arm"), Str("claw")}, "1"},
        {"skeleton_attachment_get", {Str("arm")}, "\"claw\""},
        {"skeleton_attachment_create", {Str("patch"), sprite, 0.0, 1.0, 2.0, 1.0, 1.0, 0.0}, "1"},
        {"skeleton_attachment_replace_colour", {Str("patch"), sprite, 0.0, 1.0, 2.0, 1.0, 1.0, 0.0, 255.0, 0.5}, "1"},
        {"skeleton_attachment_exists", {Str("patch")}, "true"},
        {"skeleton_attachment_exists", {Str("none")}, "false"},
        {"skeleton_attachment_set", {Str("body"), Str("patch")}, "1"},
        {"skeleton_attachment_get", {Str("body")}, "\"patch\""},
        {"skeleton_attachment_destroy", {Str("patch")}, "undefined"},
        {"skeleton_attachment_get", {Str("body")}, "\"\""},
        {"skeleton_collision_draw_set", {true}, "1"},
        {"skeleton_bone_data_get", {Str("arm"), m}, "1"},
        {"skeleton_bone_data_get", {Str("tail"), m}, "0"},
        {"skeleton_bone_state_set", {Str("arm"), m}, "1"},
        {"skeleton_slot_colour_get", {Str("arm")}, "4282417407"},  // 0xFF4080FF
        {"skeleton_slot_colour_set", {Str("arm"), 0x102030, 0.5}, "1"},
        {"skeleton_slot_color_get", {Str("arm")}, "4279246896"},  // 0xFF102030
        {"skeleton_slot_alpha_get", {Str("arm")}, "0.5"},
        {"skeleton_slot_data_instance", {l}, "1"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + ::testing::PrintToString(Show(c.args.empty() ? RValue() : c.args[0])));
        EXPECT_EQ(Call(c.name, c.args), c.shown);
    }
    EXPECT_EQ(Items(list).size(), 3u);
    SkeletonAnimInstance* state = self->GetSkeletonAnim();
    EXPECT_TRUE(state->drawCollision);
    // A made skin is a struct the caller can wear.
    auto names = [](RValue second) {
        RValue array;
        RefDynamicArrayOfRValue* a = Array_Create(&array, 2);
        *a->At(0) = Str("red");
        *a->At(1) = second;
        return array;
    };
    debug.Take();
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("skeleton_skin_create", {Str("mix"), names(3.0)}, self); }),
              "skeleton_skin_create argument 2 [array element 1] incorrect type (number) expecting a String");
    const RValue skin = CallBuiltin("skeleton_skin_create", {Str("mix"), names(Str("blue"))}, self);
    EXPECT_EQ(debug.Take(), "Skin blue not found in skeleton\n");
    EXPECT_EQ(Show(skin), "skin");
    EXPECT_EQ(Call("skeleton_skin_set", {skin}), "1");
    EXPECT_EQ(Call("skeleton_skin_get"), "\"mix\"");
}

// Bounds and slots of the posed skeleton, at (100, 100): the 20 x 20 square about the root.
TEST_F(SkeletonBuiltins, BoundsAndSlotsOfThePose) {
    self->GetSkeletonAnim()->Pose({0, 100, 100, 1, 1, 0}, nullptr, nullptr);
    EXPECT_EQ(Call("skeleton_get_minmax"), "[90, 90, 110, 110]");
    EXPECT_EQ(Call("skeleton_get_num_bounds"), "1");
        // The square's corners from (-10, -10), the skeleton's y pointing down the screen.
    EXPECT_EQ(Call("skeleton_get_bounds", {0.0}), "[4, \"hitbox\", 90, 110, 110, 110, 110, 90, 90, 90]");
    EXPECT_EQ(Call("skeleton_get_bounds", {5.0}), "[0, \"\"]");
    EXPECT_EQ(Call("skeleton_find_slot", {102.0, 101.0, static_cast<double>(list)}), "[]");
    EXPECT_EQ(Items(list), (std::vector<std::string>{"\"hitbox\"", "\"arm\"", "\"body\""}));
}

// Without a skeleton animation the per-instance forms keep their starting results.
TEST_F(SkeletonBuiltins, PerInstanceFormsWithoutASkeleton) {
    const double l = list, m = map;
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* shown;
    } cases[] = {
        {"skeleton_animation_set", {Str("walk")}, "0"},
        {"skeleton_animation_set_ext", {Str("walk"), 0.0}, "-1"},
        {"skeleton_animation_get", {}, "\"\""},
        {"skeleton_animation_mix", {Str("a"), Str("b"), 1.0}, "-1"},
        {"skeleton_animation_get_duration", {Str("walk")}, "0"},
        {"skeleton_animation_get_frame", {0.0}, "-1"},
        {"skeleton_animation_get_position", {0.0}, "-1"},
        {"skeleton_animation_is_looping", {0.0}, "false"},
        {"skeleton_animation_get_event_frames", {Str("walk"), Str("step")}, "[-1]"},
        {"skeleton_skin_set", {Str("red")}, "-1"},
        {"skeleton_skin_get", {}, "\"\""},
        {"skeleton_skin_create", {Str("mix"), 3.0}, "undefined"},
        {"skeleton_attachment_set", {Str("arm"), Str("claw")}, "-1"},
        {"skeleton_attachment_exists", {Str("claw")}, "undefined"},
        {"skeleton_collision_draw_set", {true}, "-1"},
        {"skeleton_bone_state_get", {Str("arm"), m}, "-1"},
        {"skeleton_slot_colour_get", {Str("arm")}, "-1"},
        {"skeleton_slot_data_instance", {l}, "-1"},
        {"skeleton_get_minmax", {}, "[0, 0, 0, 0]"},
        {"skeleton_get_num_bounds", {}, "0"},
        {"skeleton_get_bounds", {0.0}, "[0, \"\"]"},
        {"skeleton_find_slot", {1.0, 1.0, l}, "-1"},
        {"skeleton_animation_get_ext", {1.0}, "\"\""},
        {"skeleton_animation_clear", {0.0}, "0"},
        {"skeleton_animation_get_frames", {Str("walk")}, "0"},
        {"skeleton_animation_set_frame", {0.0, 3.0}, "0"},
        {"skeleton_animation_set_position", {0.0, 0.5}, "0"},
        {"skeleton_animation_is_finished", {0.0}, "false"},
        {"skeleton_attachment_get", {Str("arm")}, "\"\""},
        {"skeleton_attachment_create", {Str("patch"), 0.0, 0.0, 1.0, 2.0, 1.0, 1.0, 0.0}, "-1"},
        {"skeleton_attachment_replace_colour", {Str("patch"), 0.0, 0.0, 1.0, 2.0, 1.0, 1.0, 0.0, 255.0, 0.5}, "-1"},
        {"skeleton_attachment_destroy", {Str("patch")}, "undefined"},
        {"skeleton_bone_data_get", {Str("arm"), m}, "-1"},
        {"skeleton_bone_data_set", {Str("arm"), m}, "-1"},
        {"skeleton_bone_state_set", {Str("arm"), m}, "-1"},
        {"skeleton_slot_colour_set", {Str("arm"), 255.0, 0.5}, "-1"},
        {"skeleton_slot_alpha_get", {Str("arm")}, "-1"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string shown;
        const std::string error = ErrorOf([&] { shown = Call(c.name, c.args, plain); });
        if (std::string(c.name) == "skeleton_skin_create")
            EXPECT_EQ(error, "skeleton_skin_create argument 2 incorrect type (number) expecting an Array");
        else
            EXPECT_EQ(error, "");
        if (error.empty()) {
            EXPECT_EQ(shown, c.shown);
        }
    }
}

// The two frame rates: the sprite's (image_number, the frames the image index runs through) and
// the game's (the track frames of skeleton_animation_get_frame), by the game's timing, the room's
// speed and the sprite's playback speed and its kind. Whatever they are, the position is the
// fraction of the animation played, read and set: half-way through the 1 s walk (posed for a
// collision test or drawn) reads 0.5, and 0.2 sets the walk at 0.2 s (the arm turned by 18 of its
// 90 degrees).
TEST_F(SkeletonBuiltins, FrameRatesAndThePositionPlayed) {
    CSprite* s = Sprite_Get(skeleton);
    const CFrameTimer savedTimer = g_FrameTimer;
    const WorldGameFlags savedFlags = World_GameFlags();
    CRoom* room = g_CurrentRoom;
    struct Case {
        const char* name;
        bool gameSpeedTiming;
        double fps;         // the frame timer's
        int32_t roomSpeed;  // 0: no room
        float spriteSpeed;
        int32_t speedType;  // 0 frames a second, 1 frames a game frame
        double spriteRate, gameRate;
    } const cases[] = {
        {"sprite_add's 30 a second in a 60-step game", true, 60, 60, 30, 0, 30, 60},
        {"15 a second of its own", true, 60, 30, 15, 0, 15, 60},
        {"a frame a game frame", true, 50, 60, 2, 1, 50, 50},
        {"the room's speed without the game's timing", false, 60, 40, 15, 0, 40, 40},
        {"30 without a room or the game's timing", false, 60, 0, 15, 1, 30, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World_GameFlags().newFormat = c.gameSpeedTiming;
        g_FrameTimer.SetFPS(c.fps);
        live.room->speed = c.roomSpeed;
        g_CurrentRoom = c.roomSpeed > 0 ? room : nullptr;
        Sprite_SetPlaybackSpeed(s, c.spriteSpeed, c.speedType);
        EXPECT_EQ(Call("skeleton_animation_set", {Str("walk")}), "1");  // from its start
        const int32_t frames = self->GetImageNumber();
        EXPECT_EQ(frames, c.spriteRate);
        // Posed for a collision test half-way, then drawn at 0.8 of the frames.
        self->imageIndex = static_cast<float>(frames) / 2;
        EXPECT_TRUE(CInstance_CollisionPoint(self, 100, 100, true));
        EXPECT_EQ(Call("skeleton_animation_get_position", {0.0}), "0.5");
        EXPECT_EQ(Call("skeleton_animation_get_frame", {0.0}), Show(c.gameRate / 2));
        self->imageIndex = static_cast<float>(frames) * 0.8f;
        Skeleton_DrawSprite(s, self, self->imageIndex, true, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
        EXPECT_EQ(Call("skeleton_animation_get_position", {0.0}), "0.8");
        EXPECT_EQ(Call("skeleton_animation_set_position", {0.0, 0.2}), "0");
        EXPECT_EQ(Call("skeleton_animation_get_frame", {0.0}), Show(c.gameRate / 5));
        EXPECT_EQ(Call("skeleton_animation_get_position", {0.0}), "0.2");
        Skeleton_DrawSprite(s, self, self->imageIndex, true, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
        EXPECT_NEAR(self->GetSkeletonAnim()->skeleton->FindBone("arm")->rotation, 18, 1e-3);
    }
    g_CurrentRoom = room;
    live.room->speed = 30;
    Sprite_SetPlaybackSpeed(s, 30, 0);
    World_GameFlags() = savedFlags;
    g_FrameTimer = savedTimer;
    Graphics::FlushBatch();
}

// The instance a sprite draw is made for, whose own skeleton it poses: the caller of draw_self
// and of draw_sprite_ext, the caller of draw_sprite only in its Draw event, the instance the
// room draws without a Draw event; no instance for draw_sprite elsewhere.
TEST_F(SkeletonBuiltins, SpriteDrawsPoseTheCallersOwnSkeleton) {
    const SpriteSkeletonDraw savedHook = Sprite_GetSkeletonDrawHook();
    Sprite_SetSkeletonDrawHook(Skeleton_DrawSprite);
    SpriteDraw_RegisterBuiltins();
    g_drawnSkeleton = skeleton;
    const int32_t drawing = Object_Add();
    Object_AddEvent(Object_Find(drawing), EVENT_DRAW, 0, new CCode(1));
    CInstance* drawer = live.room->CreateInstance(100, 100, drawing);
    drawer->SetSpriteIndex(skeleton);
    const double s = skeleton, white = 16777215.0;
    struct Case {
        const char* name;
        CInstance* instance;
        std::function<void()> draw;
        bool posed;
    } const cases[] = {
        {"draw_self", self, [&] { CallBuiltin("draw_self", {}, self); }, true},
        {"draw_sprite_ext", self,
         [&] { CallBuiltin("draw_sprite_ext", {s, 15.0, 0.0, 0.0, 1.0, 1.0, 0.0, white, 1.0}, self); }, true},
        {"draw_sprite", self, [&] { CallBuiltin("draw_sprite", {s, 15.0, 0.0, 0.0}, self); }, false},
        {"draw_sprite in the Draw event", drawer, [&] { Layer_DrawInstance(drawer); }, true},
        {"the room's drawing", self, [&] { Layer_DrawInstance(self); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Call("skeleton_animation_set", {Str("walk")}, c.instance), "1");  // at frame 0
        c.instance->imageIndex = 15;
        c.draw();
        EXPECT_EQ(Call("skeleton_animation_get_frame", {0.0}, c.instance), c.posed ? "15" : "0");
    }
    Sprite_SetSkeletonDrawHook(savedHook);
    Graphics::FlushBatch();
}

// The sprite forms: lists of a skeleton sprite, the not-a-skeleton errors, bad lists; draws add
// the skeleton's triangles (or its outlines), a bitmap sprite draws nothing.
TEST_F(SkeletonBuiltins, SpriteForms) {
    const double s = skeleton, p = picture, l = list;
    EXPECT_EQ(Call("skeleton_animation_list", {s, l}), "-1");
    EXPECT_EQ(Call("skeleton_skin_list", {s, l}), "-1");
    EXPECT_EQ(Items(list), (std::vector<std::string>{"\"walk\"", "\"rest\"", "\"default\"", "\"red\""}));
    struct Error {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    } errors[] = {
        {"skeleton_animation_list", {p, l}, "skeleton_animation_list: Sprite is not a Skeleton"},
        {"skeleton_skin_list", {99.0, l}, "skeleton_skin_list: Sprite is not a Skeleton"},
        {"skeleton_bone_list", {p, l}, "skeleton_bone_list: Sprite is not a Skeleton"},
        {"skeleton_slot_list", {p, l}, "skeleton_slot_list: Sprite is not a Skeleton"},
        {"skeleton_slot_data", {p, l}, "skeleton_slot_map: Sprite is not a Skeleton"},
        {"skeleton_bone_list", {s, 4096.0}, "Data structure with index does not exist."},
        {"skeleton_find_slot", {1.0, 1.0, -1.0}, "Data structure with index does not exist."},
    };
    for (Error& e : errors) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(ErrorOf([&] { CallBuiltin(e.name, e.args, self); }), e.message);
    }
    const RValue white = 16777215.0;
    // Two regions (body and arm); the polygons' box and the polygon, four lines each.
    EXPECT_EQ(Drawn("draw_skeleton", {s, Str("walk"), Str(""), 15.0, 50.0, 50.0, 1.0, 1.0, 0.0, white, 1.0}), 2);
    EXPECT_EQ(Drawn("draw_skeleton", {p, Str("walk"), Str(""), 15.0, 50.0, 50.0, 1.0, 1.0, 0.0, white, 1.0}), 0);
    EXPECT_EQ(Drawn("draw_skeleton_time", {s, Str("walk"), Str("red"), 0.5, 50.0, 50.0, 1.0, 1.0, 0.0, white, 1.0}), 2);
    EXPECT_EQ(Drawn("draw_skeleton_collision", {s, Str("walk"), 0.0, 50.0, 50.0, 1.0, 1.0, 0.0, white}), 8);
    const double id = self->id;
    EXPECT_EQ(Drawn("draw_skeleton_instance", {id, Str("rest"), Str(""), 0.0, 50.0, 50.0, 1.0, 1.0, 0.0, white, 1.0}),
              2);
    EXPECT_EQ(debug.Take(), "");
    Drawn("draw_skeleton_instance", {424242.0, Str(""), Str(""), 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, white, 1.0});
    Drawn("draw_skeleton_instance", {static_cast<double>(plain->id), Str(""), Str(""), 0.0, 0.0, 0.0, 1.0, 1.0, 0.0,
                                     white, 1.0});
    EXPECT_EQ(debug.Take(), "skeleton_draw_instance: could not find specified instance 424242\n"
                            "skeleton_draw_instance: specified instance " +
                                std::to_string(plain->id) + " does not have skeleton data\n");
}

// The draw forms read every argument, with its type, before they look at the sprite or the
// instance: a bad one is reported even where nothing would be drawn.
TEST_F(SkeletonBuiltins, DrawFormsCheckTheirArgumentsFirst) {
    const double p = picture, white = 16777215.0;
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* error;
    } cases[] = {
        {"draw_skeleton", {p, Str("walk"), Str(""), Str("a frame"), 0.0, 0.0, 1.0, 1.0, 0.0, white, 1.0},
         "draw_skeleton argument 4 incorrect type (string) expecting a Number (VXGR)"},
        {"draw_skeleton_time", {p, Str("walk"), Str(""), Str("a time"), 0.0, 0.0, 1.0, 1.0, 0.0, white, 1.0},
         "draw_skeleton_time argument 4 incorrect type (string) expecting a Number (VXGR)"},
        {"draw_skeleton_collision", {p, Str("walk"), 0.0, 0.0, 0.0, 1.0, 1.0, Str("an angle"), white},
         "draw_skeleton_collision argument 8 incorrect type (string) expecting a Number (VXGR)"},
        {"draw_skeleton_instance", {424242.0, Str(""), Str(""), 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, Str("a colour"), 1.0},
         "draw_skeleton_instance argument 10 incorrect type (string) expecting a Number (VXGI32)"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf([&] { CallBuiltin(c.name, c.args, self); }), c.error);
    }
    EXPECT_EQ(debug.Take(), "");
}

// The messages of the attachment forms: a sprite that is not a bitmap, a custom attachment
// destroyed twice, a name taken; and a sprite set on a slot twice is made into an attachment once.
TEST_F(SkeletonBuiltins, AttachmentMessages) {
    const double s = skeleton, p = picture;
    EXPECT_EQ(Call("skeleton_attachment_create", {Str("self"), s, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0}), "-1");
    EXPECT_EQ(debug.Take(), "ERROR: Sprite '" + std::string(Sprite_Get(skeleton)->name) +
                                "' is not valid for use as an attachment (must be a bitmap)\n");
    EXPECT_EQ(Call("skeleton_attachment_create", {Str("patch"), p, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0}), "1");
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("skeleton_attachment_create", {Str("patch"), p, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0}, self); }),
              "Custom attachment with name 'patch' already exists");
    Call("skeleton_attachment_destroy", {Str("patch")});
    Call("skeleton_attachment_destroy", {Str("patch")});
    EXPECT_EQ(debug.Take(), "skeleton_attachment_destroy: Attempted to destroy non-existant attachment 'patch'\n");
    EXPECT_EQ(Call("skeleton_attachment_set", {Str("body"), p}), "1");
    EXPECT_EQ(Call("skeleton_attachment_set", {Str("arm"), p}), "1");
    EXPECT_EQ(Call("skeleton_attachment_get", {Str("arm")}), "\"spr_picture\"");
    EXPECT_EQ(self->GetSkeletonAnim()->customAttachments.size(), 1u);
}

// The four attachment makers on one name: create refuses a name already made, replace takes the
// new settings; the colour forms take a colour and an alpha, the plain ones opaque white. Each
// row: the call, its result and error, and the attachment's colour, alpha, scale and rotation.
TEST_F(SkeletonBuiltins, AttachmentMakersCreateOrReplaceWithTheirColour) {
    const double p = picture;
    const auto settings = [&](const char* name) {
        for (const auto& a : self->GetSkeletonAnim()->customAttachments)
            if (a->name == name) {
                char text[96];
                std::snprintf(text, sizeof text, "%.3f %.3f %.3f %.2f | %g %g %g", a->color.r, a->color.g, a->color.b,
                              a->color.a, a->scaleX, a->scaleY, a->rotation);
                return std::string(text);
            }
        return std::string("none");
    };
    const struct {
        const char* name;
        std::vector<RValue> args;
        const char* result;
        const char* error;
        const char* settings;
    } kCases[] = {
        {"skeleton_attachment_create_color", {Str("tint"), p, 0.0, 0.0, 0.0, 2.0, 3.0, 45.0, 0x0000FF, 0.5}, "1", "",
         "1.000 0.000 0.000 0.50 | 2 3 45"},
        {"skeleton_attachment_create_colour", {Str("tint"), p, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0xFF0000, 1.0}, "-1",
         "Custom attachment with name 'tint' already exists", "1.000 0.000 0.000 0.50 | 2 3 45"},
        {"skeleton_attachment_replace", {Str("tint"), p, 0.0, 0.0, 0.0, 4.0, 1.0, 90.0}, "1", "",
         "1.000 1.000 1.000 1.00 | 4 1 90"},
        {"skeleton_attachment_replace_color", {Str("tint"), p, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0x00FF00, 0.25}, "1", "",
         "0.000 1.000 0.000 0.25 | 1 1 0"},
        // Replacing a name not made yet makes it.
        {"skeleton_attachment_replace", {Str("fresh"), p, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0}, "1", "", "1.000 1.000 1.000 1.00 | 1 1 0"},
        {"skeleton_attachment_create_colour", {Str("neg"), p, -1.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0x0000FF, 1.0}, "-1", "",
         "none"},  // a negative frame makes nothing
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + " " + Show(c.args[0]));
        std::string shown;
        EXPECT_EQ(ErrorOf([&] { shown = Show(CallBuiltin(c.name, c.args, self)); }), c.error);
        if (!*c.error) {
            EXPECT_EQ(shown, c.result);
        }
        EXPECT_EQ(settings(c.args[0].AsCStringOrEmpty()), c.settings);
    }
    EXPECT_EQ(self->GetSkeletonAnim()->customAttachments.size(), 2u);
    // A caller without a skeleton gets -1 and nothing is made.
    EXPECT_EQ(Call("skeleton_attachment_create_color", {Str("x"), p, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0}, plain), "-1");
}

// Bone data written from a map is what the bone then reports.
TEST_F(SkeletonBuiltins, BoneDataWrittenFromAMapReadsBack) {
    const double m = map;
    ASSERT_EQ(Call("skeleton_bone_data_get", {Str("arm"), m}), "1");
    CDS_Map* data = DsMap_Get(map);
    ASSERT_NE(data, nullptr);
    const auto value = [&](const char* key) {
        DsMapEntry* e = data->Find(Str(key));
        return e ? Show(e->value) : std::string("missing");
    };
    const std::string length = value("length");
    ASSERT_NE(length, "missing");
    data->Replace(Str("length"), RValue(77.0));
    data->Replace(Str("x"), RValue(-3.5));
    EXPECT_EQ(Call("skeleton_bone_data_set", {Str("arm"), m}), "1");
    EXPECT_EQ(Call("skeleton_bone_data_set", {Str("tail"), m}), "0");  // no such bone
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("skeleton_bone_data_set", {Str("arm"), RValue(9999.0)}, self); }),
              "Data structure with index does not exist.");  // the map argument's own check
    data->Clear();
    ASSERT_EQ(Call("skeleton_bone_data_get", {Str("arm"), m}), "1");
    EXPECT_EQ(value("length"), "77");
    EXPECT_EQ(value("x"), "-3.5");
    EXPECT_EQ(Call("skeleton_bone_data_set", {Str("arm"), m}, plain), "-1");
}

// Bone state written from a map moves the posed bone; the bone's setup data stays as it was.
TEST_F(SkeletonBuiltins, BoneStateWrittenFromAMapMovesThePoseNotTheSetup) {
    const double m = map;
    CDS_Map* data = DsMap_Get(map);
    ASSERT_NE(data, nullptr);
    const auto value = [&](const char* key) {
        DsMapEntry* e = data->Find(Str(key));
        return e ? Show(e->value) : std::string("missing");
    };
    ASSERT_EQ(Call("skeleton_bone_data_get", {Str("arm"), m}), "1");
    const std::string setupAngle = value("angle");
    ASSERT_NE(setupAngle, "missing");
    ASSERT_NE(setupAngle, "33");
    data->Clear();
    ASSERT_EQ(Call("skeleton_bone_state_get", {Str("arm"), m}), "1");
    data->Replace(Str("angle"), RValue(33.0));
    EXPECT_EQ(Call("skeleton_bone_state_set", {Str("arm"), m}), "1");
    data->Clear();
    ASSERT_EQ(Call("skeleton_bone_state_get", {Str("arm"), m}), "1");
    EXPECT_EQ(value("angle"), "33");
    data->Clear();
    ASSERT_EQ(Call("skeleton_bone_data_get", {Str("arm"), m}), "1");
    EXPECT_EQ(value("angle"), setupAngle);
}

// sprite_get_info of a skeleton sprite: its atlas pages and the skeleton data's names, bones and
// slots.
TEST_F(SkeletonBuiltins, SpriteInfoOfASkeleton) {
    const RValue info = CallBuiltin("sprite_get_info", {static_cast<double>(skeleton)}, self);
    ASSERT_EQ(info.Kind(), KIND_OBJECT);
    auto member = [&](const char* name) {
        RValue* v = info.obj->FindMemberByName(name);
        return v ? Show(*v) : std::string("absent");
    };
    EXPECT_EQ(member("type"), "2");
    EXPECT_EQ(member("num_atlas"), "1");
    EXPECT_EQ(member("atlas_textures"),
              "[" + std::to_string(Sprite_Get(skeleton)->skeleton->GetPageTexture(0)) + "]");
    EXPECT_EQ(member("premultiplied"), "false");
    EXPECT_EQ(member("animation_names"), "[\"walk\", \"rest\"]");
    EXPECT_EQ(member("skin_names"), "[\"default\", \"red\"]");
    EXPECT_EQ(member("frames"), "absent");
    RValue* bones = info.obj->FindMemberByName("bones");
    ASSERT_NE(bones, nullptr);
    ASSERT_EQ(bones->arr->length, 2);
    auto field = [](const RValue& o, const char* name) {
        RValue* v = o.obj->FindMemberByName(name);
        return v ? Show(*v) : std::string("absent");
    };
    EXPECT_EQ(field(bones->arr->elements[0], "parent"), "undefined");
    EXPECT_EQ(field(bones->arr->elements[1], "parent") + " " + field(bones->arr->elements[1], "length"), "\"root\" 10");
    RValue* slots = info.obj->FindMemberByName("slots");
    ASSERT_NE(slots, nullptr);
    const RValue& arm = slots->arr->elements[1];
    EXPECT_EQ(field(arm, "bone") + " " + field(arm, "blend_mode") + " " + field(arm, "alpha").substr(0, 5),
              "\"arm\" 2 0.752");
    EXPECT_EQ(field(arm, "dark_red").substr(0, 5), "0.125");
    EXPECT_EQ(field(slots->arr->elements[0], "dark_red"), "absent");
}

}  // namespace
