// The skeleton built-ins' fixture: the runner's own built-in table, the tests' rig as the sprite
// of a caller in a live room (`self`, at 100, 100), a bitmap sprite of one 8 x 8 frame on a page
// of its own as the sprite of another (`plain`), a map and a list, and both consoles captured.
// `kCode` names the compiled events of the test program's object. Show and Items give values as
// short texts.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "anim/builtins_skeleton.h"
#include "assets/sprite.h"
#include "assets/sprite_font.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/temp_folders.h"
#include "render/batcher.h"
#include "render/draw_state.h"
#include "render/texture_page.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "runtime/object.h"
#include "skeleton/skeleton.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/live_room.h"
#include "support/skeleton_rig.h"
#include "support/values.h"
#include "world/builtins_draw_sprite.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"

namespace testsupport {

// A value as a short text: numbers as written, strings quoted, arrays in brackets.
inline std::string Show(const RValue& v) {
    switch (v.Kind()) {
        case KIND_REAL: {
            char text[32];
            std::snprintf(text, sizeof text, std::fabs(v.real) >= 1e6 ? "%.10g" : "%.6g", v.real);
            return text;
        }
        case KIND_BOOL: return v.real > 0.5 ? "true" : "false";
        case KIND_STRING: return std::string("\"") + v.AsCStringOrEmpty() + "\"";
        case KIND_UNDEFINED: return "undefined";
        case KIND_UNSET: return "absent";
        case KIND_ARRAY: {
            std::string out = "[";
            for (int32_t i = 0; v.arr && i < v.arr->length; ++i) out += (i ? ", " : "") + Show(v.arr->elements[i]);
            return out + "]";
        }
        case KIND_OBJECT: return v.obj && v.obj->objectKind == OBJECT_KIND_SKELETON_SKIN ? "skin" : "object";
        default: return "kind " + std::to_string(v.Kind());
    }
}

inline std::vector<std::string> Items(int32_t list) {
    std::vector<std::string> out;
    CDS_List* l = DsList_Get(list);
    for (int32_t i = 0; l && i < l->Size(); ++i) out.push_back(Show(*l->Get(i)));
    return out;
}

template <const auto& kCode>
class SkeletonBuiltinsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Function_Clear();
        SkeletonBuiltins_Register();
        SpriteQueryBuiltins_Register();
        skel::SetYDown(true);  // as the runner's start-up sets it
        savedDebug = g_DebugConsole;
        savedRelease = g_ReleaseConsole;
        g_DebugConsole = &debug;
        g_ReleaseConsole = &release;
        skeleton = testrig::AddSprite(folders);
        ASSERT_GE(skeleton, 0);
        // A bitmap sprite of one 8 x 8 frame on a page of its own.
        const std::vector<uint8_t> pixels(16 * 16 * 4, 0xFF);
        page = GR_Texture_AddFromData(16, 16, pixels.data(), static_cast<int32_t>(pixels.size()));
        auto* bitmap = new CSprite();
        bitmap->width = bitmap->height = 8;
        bitmap->ownedEntries.resize(1);
        TPageEntry& e = bitmap->ownedEntries[0];
        e.x = 8;
        e.width = e.height = e.croppedWidth = e.croppedHeight = e.frameWidth = e.frameHeight = 8;
        e.texturePage = static_cast<int16_t>(page);
        bitmap->frames.push_back(&e);
        bitmap->framesOwned = true;
        bitmap->num_subimages = 1;
        picture = Sprite_Add(bitmap, "spr_picture");
        const int32_t object = Object_Add();
        self = live.room->CreateInstance(100, 100, object);
        self->SetSpriteIndex(skeleton);
        plain = live.room->CreateInstance(0, 0, object);
        plain->SetSpriteIndex(picture);
        map = DsMap_CreateWithPairs(0);
        list = DsList_CreateIndex();
        Graphics::FlushBatch();
        DrawState_Reset();
        debug.Take();
    }
    void TearDown() override {
        Graphics::FlushBatch();
        DsPools_DestroyAll();
        Sprite_Free();
        GR_Texture_FreeAll();
        Function_Clear();
        g_DebugConsole = savedDebug;
        g_ReleaseConsole = savedRelease;
    }
    std::string Call(const char* name, std::vector<RValue> args = {}, VXObjectBase* caller = nullptr) {
        return Show(CallBuiltin(name, std::move(args), caller ? caller : self));
    }
    // The primitives a call hands the batcher (a region's triangles, a line).
    int32_t Drawn(const char* name, std::vector<RValue> args) {
        Graphics::FlushBatch();
        const int32_t before = Graphics::g_PendingBatch.reservations;
        CallBuiltin(name, std::move(args), self);
        return Graphics::g_PendingBatch.reservations - before;
    }

    VariableTablesScope tables;
    LiveRoom live{kCode};
    TempFolders folders;
    CaptureConsole debug, release;
    tagIConsole* savedDebug = nullptr;
    tagIConsole* savedRelease = nullptr;
    int32_t skeleton = -1, picture = -1, page = -1, map = -1, list = -1;
    CInstance* self = nullptr;
    CInstance* plain = nullptr;
};

}  // namespace testsupport
