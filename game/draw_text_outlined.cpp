// Script file draw_text_outlined: text with a one-pixel outline, readable over any background.
// The font, alignment and alpha are the caller's; only the draw colour changes, and it is left
// at the text colour.
#include "game/records.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

namespace {
ZSC_DEFINE_GLOBAL(g_draw_text_outlined, "draw_text_outlined");

// The eight copies of the outline, in the order they are drawn.
constexpr double kRing[8][2] = {{1, 1}, {-1, -1}, {0, 1}, {1, 0}, {0, -1}, {-1, 0}, {-1, 1}, {1, -1}};
}  // namespace

// function draw_text_outlined(x, y, outline_colour, text_colour, text, sep, width)
ZSC_SCRIPT(draw_text_outlined) {
    const RValue& x = arg(0);
    const RValue& y = arg(1);
    const RValue& text = arg(4);
    const RValue& sep = arg(5);
    const RValue& width = arg(6);
    ZSC_LINE(1);
    call(f_draw_set_colour, arg(2));
    ZSC_LINE(2);
    for (const auto& [dx, dy] : kRing) call(f_draw_text_ext, x + RValue(dx), y + RValue(dy), text, sep, width);
    ZSC_LINE(11);
    call(f_draw_set_colour, arg(3));
    call(f_draw_text_ext, x, y, text, sep, width);
}

ZSC_GLOBAL_SCRIPT(__draw_text_outlined) { global(g_draw_text_outlined) = method(zsc_Script_draw_text_outlined, false); }
