/*
 * Thin helpers through which object events read and write the globals and the instance running the
 * event; nothing is kept here between calls. Where a global decides the outcome, its kind is
 * tested before its value is used.
 */
#include "game/values.h"

#include "game/records.h"

using namespace zsc;
using namespace game::records;

namespace game {

bool GlobalIs(const Frame& f, const VariableRecord& g, double value) {
    const RValue v = f.global(g).get();
    return IsSet(v) && v == RValue(value);
}

bool Exists(const Frame& f, int32_t object) { return truth(f.call(f_instance_exists, static_cast<double>(object))); }

void SetLanguageFont(const Frame& f) {
    const RValue font = f.global(g_font).get();
    // Text, unset and undefined values all skip the call, so only a numeric font index reaches the
    // drawing state.
    if (font.Kind() == KIND_REAL || font.Kind() == KIND_INT32 || font.Kind() == KIND_INT64)
        f.call(f_draw_set_font, font);
}

void DestroySelf(const Frame& f) { f.call(f_instance_destroy); }

void StartFalling(const Frame& f) {
    f.self(v_ascend) = false;
    f.self(v_fall) = true;
}

void SetGlobals(const Frame& f, std::span<const GlobalSetting> rows) {
    // A source global is read at its row's turn, so a row can copy what an earlier row has just
    // written; reordering rows can change the result.
    for (const GlobalSetting& row : rows) f.global(row.global) = row.from ? f.global(*row.from).get() : row.value;
}

void DrawSelfAs(const Frame& f, const RValue& sprite, const RValue& frame, const RValue& xscale) {
    f.call(f_draw_sprite_ext, sprite, frame, f.self(v_x).get(), f.self(v_y).get(), xscale,
           f.self(v_image_yscale).get(), f.self(v_image_angle).get(), f.self(v_image_blend).get(),
           f.self(v_image_alpha).get());
}

}  // namespace game
