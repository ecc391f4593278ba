// The shop: lamp oil, rope and bombs bought for rubies by striking their items with the sword, and
// the box that says the rubies are not enough (also shown by the player's item uses that cost
// rubies). The box freezes the world, but for the darkness of dark rooms and the input machinery,
// until jump is pressed.
#include "game/records.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

namespace {

ZSC_DEFINE_VARIABLE(v_can_collect, "can_collect");
ZSC_DEFINE_VARIABLE(v_collectClock, "collectClock");

ZSC_DEFINE_GLOBAL(g_txt_no_money, "txt_no_money");
ZSC_DEFINE_GLOBAL(g_txt_no_money_quorv, "txt_no_money_quorv");

constexpr double kStockLimit = 99, kPack = 3;
constexpr double kPurchaseRest = 80, kShortfallRest = 20;
constexpr double kShopSceneDepth = -10, kMessageDepth = -1000;

struct Goods {
    const VariableRecord& stock;
    double price;
};

// A strike on an offered item buys three of its good, or shows the shortfall: the shopkeeper's
// scene the first time in this visit, the box after that. A full stock sells nothing and keeps
// the item offered. A resting item is hidden until its rest ends.
void ShopStep(Frame& f, const Goods& goods) {
    const RValue zero(0.0);
    if (truth(f.self(v_can_collect)) && truth(f.call(f_place_meeting, f.self(v_x).get(), f.self(v_y).get(),
                                                      static_cast<double>(asset::obj_player_attack)))) {
        if (f.global(g_rubie_amt) < RValue(goods.price)) {
            f.self(v_can_collect) = false;
            f.self(v_collectClock) = kShortfallRest;
            if (!truth(f.global(g_shop_cs_played))) {
                f.call(f_instance_create_depth, f.global(g_view_center_x).get(), f.global(g_view_center_y).get(),
                       kShopSceneDepth, static_cast<double>(asset::cs_ferrowyn_map2_2));
                f.global(g_shop_cs_played) = true;
            } else {
                f.call(f_instance_create_depth, f.self(v_x).get(), f.self(v_y).get(), kMessageDepth,
                       static_cast<double>(asset::obj_not_enough_money));
            }
        } else if (f.global(goods.stock) < RValue(kStockLimit)) {
            f.call(f_audio_play_sound, static_cast<double>(asset::snd_purchase), 0.0, false);
            f.global(goods.stock) = f.global(goods.stock) + RValue(kPack);
            f.global(g_rubie_amt) = f.global(g_rubie_amt) - RValue(goods.price);
            f.self(v_collectClock) = kPurchaseRest;
            f.self(v_can_collect) = false;
        }
    }
    if (f.self(v_collectClock) != zero) {
        f.self(v_image_alpha) = 0.0;
        f.self(v_collectClock) -= RValue(1.0);
    }
    if (f.self(v_collectClock) == zero) {
        f.self(v_can_collect) = true;
        f.self(v_image_alpha) = 1.0;
    }
}

void ShopCreate(Frame& f) {
    f.self(v_image_speed) = 0.1;
    f.self(v_can_collect) = true;
    f.self(v_collectClock) = 0.0;
}

// The box, relative to the view's corner: its corners and the text's place and wrap width.
constexpr double kBoxLeft = 95, kBoxTop = 80, kBoxRight = 275, kBoxBottom = 150;
constexpr double kTextX = 116, kTextXGerman = 108, kTextY = 115, kLineSeparation = 20;
constexpr double kWrap = 170, kWrapGerman = 190;
constexpr double kGrey = 8421504, kBlack = 0, kWhite = 16777215;
constexpr double kGerman = 3, kRussian = 6;

}  // namespace

#define GAME_SHOP_ITEM(object, stock, price)   \
    ZSC_EVENT(object, Create, 0) {             \
        ZSC_LINE(1);                           \
        ShopCreate(*this);                     \
    }                                          \
    ZSC_EVENT(object, Step, 0) {               \
        ZSC_LINE(1);                           \
        ShopStep(*this, Goods{stock, price});  \
    }
GAME_SHOP_ITEM(obj_shop_lamp_oil, g_lampoil_amt, 5)
GAME_SHOP_ITEM(obj_shop_rope, g_rope_amt, 10)
GAME_SHOP_ITEM(obj_shop_bombs, g_bomb_amt, 20)
#undef GAME_SHOP_ITEM

// ---- The not-enough-money box ----------------------------------------------------------------

ZSC_EVENT(obj_not_enough_money, Create, 0) {
    ZSC_LINE(1);
    call(f_instance_deactivate_all, true);
    call(f_instance_activate_object, static_cast<double>(asset::obj_dark_room));
    call(f_instance_activate_object, static_cast<double>(asset::input_controller_object));
}

// Grey outline, black fill, the text of the chosen language (and mode) in white; jump closes it
// and wakes the world.
ZSC_EVENT(obj_not_enough_money, Draw, 0) {
    ZSC_LINE(1);
    const RValue vx = global(g_view_center_x).get(), vy = global(g_view_center_y).get();
    const RValue left = vx + RValue(kBoxLeft), top = vy + RValue(kBoxTop);
    const RValue right = vx + RValue(kBoxRight), bottom = vy + RValue(kBoxBottom);
    call(f_draw_rectangle_color, left, top, right, bottom, kGrey, kGrey, kGrey, kGrey, true);
    call(f_draw_rectangle_color, left, top, right, bottom, kBlack, kBlack, kBlack, kBlack, false);
    ZSC_LINE(3);
    call(f_draw_set_colour, kWhite);
    call(f_draw_set_halign, 0.0);
    call(f_draw_set_font, global(g_font).get());
    if (global(g_lang) == RValue(kRussian)) call(f_draw_set_valign, 1.0);
    ZSC_LINE(7);
    const RValue message = call(f_string_hash_to_newline, truth(global(g_quorvane)) ? global(g_txt_no_money_quorv).get()
                                                                                    : global(g_txt_no_money).get());
    if (global(g_lang) == RValue(kGerman))
        call(f_draw_text_ext, vx + RValue(kTextXGerman), vy + RValue(kTextY), message, kLineSeparation, kWrapGerman);
    else
        call(f_draw_text_ext, vx + RValue(kTextX), vy + RValue(kTextY), message, kLineSeparation, kWrap);
    ZSC_LINE(12);
    if (truth(global(g_key_jump))) {
        call(f_instance_activate_all);
        call(f_instance_destroy);
    }
}
