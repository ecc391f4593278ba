// What many game files ask of values and instances: whether a value was ever set, whether a global
// holds a number, whether an object has an instance, the language's font for drawing text, the end
// of the instance that runs the event, the fall after a leap, a sprite drawn as the instance, the
// effects that play once, and tables of globals set in their order.
#pragma once

#include <cstdint>
#include <span>

#include "game/object_events.h"
#include "game/records.h"
#include "runtime/zsc.h"

namespace game {

// Neither unset nor undefined.
inline bool IsSet(const RValue& v) { return v.Kind() != KIND_UNSET && v.Kind() != KIND_UNDEFINED; }
// The value equals the number as the game's `==` compares them (a text that spells the number
// equals it too).
inline bool Is(const RValue& v, double n) { return v == RValue(n); }
// The global holds the value; a global never set (or undefined) holds nothing.
bool GlobalIs(const zsc::Frame& f, const VariableRecord& g, double value);
// An instance of the object (or of a descendant) exists.
bool Exists(const zsc::Frame& f, int32_t object);
// The language's font (the global `font`) for what is drawn next; before a language is chosen
// there is none and the current font stays.
void SetLanguageFont(const zsc::Frame& f);
// instance_destroy() of the instance that runs the event (the event of many objects leaving the
// view or the room).
void DestroySelf(const zsc::Frame& f);
// The Alarm 0 of what leaps or is tossed: it stops rising and falls.
void StartFalling(const zsc::Frame& f);
// draw_sprite_ext of `sprite` at `frame` where the instance stands, mirrored by `xscale`, in the
// instance's own vertical scale, angle, blend and alpha.
void DrawSelfAs(const zsc::Frame& f, const RValue& sprite, const RValue& frame, const RValue& xscale);

// A global and what a table sets it to: a value, or the value another global holds then.
struct GlobalSetting {
    VariableRecord& global;
    RValue value;
    const VariableRecord* from = nullptr;
};
// Every row in its order.
void SetGlobals(const zsc::Frame& f, std::span<const GlobalSetting> rows);

// A Create that only sets the animation's speed.
template <double speed>
void AnimateAt(zsc::Frame& f) {
    f.self(game::records::v_image_speed) = speed;
}
// An effect with a Create of its own that plays its animation once (its end removes it).
template <Name object, auto create>
struct OneRunEffect {
    OneRunEffect() {
        AddEvent<object, "Create_0", create>();
        AddEvent<object, "Other_7", DestroySelf>();
    }
};

}  // namespace game
