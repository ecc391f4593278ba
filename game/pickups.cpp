// The pickups of the levels: money that enemies drop, the water of life, the lantern and the seven
// relics. Money is taken by the sword (or, in the reworked presentation, by the body); the water
// of life, the lantern and the relics by the sword. A struck lantern or relic asks the controller
// for an event pause and draws its name while the sword's box is on it.
#include "game/object_events.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;
using game::Exists;
using game::IsSet;

namespace {

// Gates the taking of money: false from Create, true from Alarm 3, and tested by MoneyStep on
// every step.
ZSC_DEFINE_VARIABLE(v_collectable, "collectable");

ZSC_DEFINE_GLOBAL(g_txt_lanternq, "txt_lanternq");
ZSC_DEFINE_GLOBAL(g_txt_heatcrystal, "txt_heatcrystal");
ZSC_DEFINE_GLOBAL(g_txt_reflectshield, "txt_reflectshield");
ZSC_DEFINE_GLOBAL(g_txt_ruvellesp, "txt_ruvellesp");
ZSC_DEFINE_GLOBAL(g_txt_haldregg, "txt_haldregg");
ZSC_DEFINE_GLOBAL(g_txt_powersword, "txt_powersword");
ZSC_DEFINE_GLOBAL(g_txt_haldrfeath, "txt_haldrfeath");
ZSC_DEFINE_GLOBAL(g_txt_tavq, "txt_tavq");

constexpr double kCollectSound = asset::snd_collect;
// A lower depth is drawn nearer the viewer, so the health script made by the power sword lies in
// front of the collect pause made in the same step.
constexpr double kPauseDepth = -300, kHealthScriptDepth = -500;
// Each of these colours has equal red, green and blue bytes, so the channel order does not matter
// here.
constexpr double kGrey = 8421504, kBlack = 0, kWhite = 16777215;
constexpr double kRussian = 6;
// Compared with the purse before a piece is added, and the sum is stored as it comes: 995 still
// takes a piece of 10 and becomes 1005, while 999 takes nothing.
constexpr double kFullPurse = 999;
// The index of the parent object stands in `last_item` for "no item chosen"; the lantern fills the
// slot only when it finds this value.
constexpr double kEmptySlot = asset::par_collectable;

// Lets MoneyStep compare and add only when the purse holds a numeric kind; an unset purse or a
// string leaves the piece lying.
bool IsNumber(const RValue& v) {
    return v.Kind() == KIND_REAL || v.Kind() == KIND_INT32 || v.Kind() == KIND_INT64 || v.Kind() == KIND_BOOL;
}
// Tests the instance's collision mask at its present position, without an offset, so the answer
// changes as soon as either side moves.
bool Meets(const Frame& f, int32_t object) {
    return truth(f.call(f_place_meeting, f.self(v_x).get(), f.self(v_y).get(), static_cast<double>(object)));
}
void PlayCollect(const Frame& f, double priority) { f.call(f_audio_play_sound, kCollectSound, priority, false); }

// A struck lantern or relic: the event pause, and the collect pause where it lies.
void CollectPause(const Frame& f) {
    // Raised before the object is made, because instance creation runs the new object's Create
    // event at once. Callers that need the old value of the flag must read it before calling this.
    f.global(g_event_pause) = true;
    f.call(f_instance_create_depth, f.self(v_x).get(), f.self(v_y).get(), kPauseDepth,
           static_cast<double>(asset::obj_collect_pause));
}

// ---- Money -----------------------------------------------------------------------------------

struct Money {
    // The first value counts while `g_quorvane` is 0, the second otherwise; only the 10-piece
    // differs, paying 20 in place of 10.
    double value, reworkedValue;
    double sprite, reworkedSprite;  // the steady looks; the flashing one is the next sprite
};
// Both presentations draw on the same three steady sprites in a different order, so a sprite alone
// does not tell a piece's worth: 254 is the 5-piece in one and the 1-piece in the other.
constexpr Money kRubie1{
    .value = 1, .reworkedValue = 1, .sprite = asset::spr_money_252, .reworkedSprite = asset::spr_money_254};
constexpr Money kRubie5{
    .value = 5, .reworkedValue = 5, .sprite = asset::spr_money_254, .reworkedSprite = asset::spr_money_256};
constexpr Money kRubie10{
    .value = 10, .reworkedValue = 20, .sprite = asset::spr_money_256, .reworkedSprite = asset::spr_money_252};

// Every value but 0 gives the reworked sprite here, so MoneyFlash checks for 0 or 1 before it
// asks.
double SpriteOf(const Frame& f, const Money& m) {
    return game::GlobalIs(f, g_quorvane, 0) ? m.sprite : m.reworkedSprite;
}

// Starts the whole life of a piece: collectable after 20 steps, flashing after 240, gone 180 steps
// later, at 420. With `g_quorvane` neither 0 nor 1 the object keeps the sprite it already has.
void MoneyCreate(Frame& f, const Money& m) {
    if (game::GlobalIs(f, g_quorvane, 0))
        f.self(v_sprite_index) = m.sprite;
    else if (game::GlobalIs(f, g_quorvane, 1))
        f.self(v_sprite_index) = m.reworkedSprite;
    f.self(v_collectable) = false;
    f.self(v_image_speed) = 0.1;
    f.self(v_alarm, 0) = 240.0;
    f.self(v_alarm, 3) = 20.0;
}

void MoneyFlash(Frame& f, const Money& m) {
    f.self(v_image_speed) = 0.4;
    // The flashing sprite is found by adding 1 to the steady one's index, so the two must stay
    // neighbours in the asset order.
    if (game::GlobalIs(f, g_quorvane, 0) || game::GlobalIs(f, g_quorvane, 1))
        f.self(v_sprite_index) = SpriteOf(f, m) + 1;
    // Started only now, so the flashing time is counted from Alarm 0 and not from the creation of
    // the piece.
    f.self(v_alarm, 1) = 180.0;
}

void MoneyStep(Frame& f, const Money& m) {
    const bool firstLook = game::GlobalIs(f, g_quorvane, 0);
    // Chooses who can take the piece: the sword's box in the first presentation, the player's body
    // mask in any other.
    const int32_t taker = firstLook ? asset::obj_player_attack : asset::obj_player_mask;
    const RValue purse = f.global(g_rubie_amt).get();
    // The kind check stands before the comparison so that `<` and the addition below see only
    // numbers. A full purse leaves the piece in place until its alarms remove it.
    if (Meets(f, taker) && f.self(v_collectable) == RValue(1.0) && IsNumber(purse) && purse < RValue(kFullPurse)) {
        f.global(g_rubie_amt) = purse + RValue(firstLook ? m.value : m.reworkedValue);
        PlayCollect(f, 3);
        f.call(f_instance_destroy);
    }
}

// ---- Message boxes -----------------------------------------------------------------------------

struct BoxLayout {
    // Horizontal offsets from the view position: the box's left and right edges, then the text's
    // start. The vertical offsets are the same for every box and sit in DrawNameBox.
    double x1, x2, tx;
};

// The box of a struck lantern or relic under the view's corner, in the order the relics draw it
// (the lantern sets its colour after the box; the feather draws its box first of all).
enum class BoxOrder { Relic, Lantern, BoxFirst };

void DrawNameBox(Frame& f, const BoxLayout& b, const VariableRecord& name, BoxOrder order, bool wrapRussian) {
    const RValue vx = f.global(g_view_center_x).get(), vy = f.global(g_view_center_y).get();
    const auto box = [&] {
        // With the view at (100, 50) and offsets 135 and 250, the box runs from (235, 146) to
        // (350, 190).
        const RValue l = vx + RValue(b.x1), t = vy + RValue(96.0), r = vx + RValue(b.x2), btm = vy + RValue(140.0);
        f.call(f_draw_rectangle_color, l, t, r, btm, kGrey, kGrey, kGrey, kGrey, true);
        f.call(f_draw_rectangle_color, l, t, r, btm, kBlack, kBlack, kBlack, kBlack, false);
    };
    // The rectangles carry their own colours, so the white set next is for the text; the order
    // changes only when the drawing state is set, not the look of the box.
    if (order != BoxOrder::Relic) box();
    f.call(f_draw_set_colour, kWhite);
    f.call(f_draw_set_halign, 0.0);
    if (order == BoxOrder::Relic) box();
    const bool russian = game::GlobalIs(f, g_lang, kRussian);
    // Russian text is centred vertically on its line. Other languages keep the vertical alignment
    // in force, and nothing here puts it back afterwards.
    if (russian) f.call(f_draw_set_valign, 1.0);
    // Whatever the name holds is drawn, as text.
    RValue name_value = f.global(name).get();
    if (name_value.Kind() == KIND_UNSET) name_value = undefined();
    // A `#` in the name becomes a line break before the text is drawn.
    const RValue text = f.call(f_string_hash_to_newline, zsc::text(name_value));
    const RValue tx = vx + RValue(b.tx), ty = vy + RValue(120.0);
    // Wraps at 100 pixels with 20 between lines; of the callers only the heat crystal asks for it.
    if (russian && wrapRussian)
        f.call(f_draw_text_ext, tx, ty, text, 20.0, 100.0);
    else
        f.call(f_draw_text, tx, ty, text);
}

// ---- Relics ----------------------------------------------------------------------------------

enum class Relic { HeatCrystal, ReflectingShield, RuvelleSpore, HaldrevinEgg, PowerSword, HaldrevinFeather, Wand };

// Box and text per language 0-6, then the layout of every other value.
constexpr BoxLayout kRelicLayouts[7][8] = {
    // heat crystal: others as French
    {{135, 250, 148}, {135, 270, 148}, {115, 270, 138}, {115, 270, 138}, {115, 270, 138}, {115, 270, 128},
     {135, 250, 138}, {115, 270, 138}},
    // reflecting shield: others as English
    {{111, 268, 128}, {111, 268, 128}, {80, 300, 118}, {80, 300, 106}, {91, 288, 150}, {111, 268, 130},
     {111, 268, 110}, {111, 268, 128}},
    // ruvelle spore: others as German
    {{135, 250, 148}, {135, 280, 148}, {115, 270, 146}, {115, 270, 138}, {115, 270, 138}, {115, 270, 138},
     {135, 250, 135}, {115, 270, 138}},
    // haldrevin egg: others as German
    {{135, 250, 148}, {135, 285, 148}, {111, 268, 138}, {135, 250, 155}, {135, 250, 155}, {135, 285, 152},
     {111, 268, 130}, {135, 250, 155}},
    // power sword: others as English
    {{135, 250, 148}, {135, 275, 148}, {135, 275, 148}, {120, 280, 135}, {135, 250, 148}, {135, 275, 150},
     {135, 250, 135}, {135, 250, 148}},
    // haldrevin feather: others as English
    {{111, 268, 130}, {111, 268, 126}, {111, 268, 130}, {111, 268, 130}, {111, 268, 140}, {111, 268, 130},
     {111, 268, 130}, {111, 268, 130}},
    // wand of brellin: others as German
    {{111, 268, 130}, {111, 288, 134}, {111, 268, 130}, {80, 300, 102}, {80, 300, 102}, {80, 300, 115},
     {111, 268, 130}, {80, 300, 102}},
};

// The relic's enum value is the row number, so the enumerators and the table rows must keep the
// same order. The shield in language 3 gets {80, 300, 106}; a language of 9 matches nothing and
// gets the eighth entry, {111, 268, 128}.
const BoxLayout& LayoutFor(const Frame& f, Relic r) {
    const auto& row = kRelicLayouts[static_cast<int>(r)];
    for (int lang = 0; lang < 7; ++lang)
        if (game::GlobalIs(f, g_lang, lang)) return row[lang];
    return row[7];
}

const VariableRecord& NameOf(Relic r) {
    switch (r) {
        case Relic::HeatCrystal: return g_txt_heatcrystal;
        case Relic::ReflectingShield: return g_txt_reflectshield;
        case Relic::RuvelleSpore: return g_txt_ruvellesp;
        case Relic::HaldrevinEgg: return g_txt_haldregg;
        case Relic::PowerSword: return g_txt_powersword;
        case Relic::HaldrevinFeather: return g_txt_haldrfeath;
        // The wand leaves the switch and takes the return below it, which also gives every path a
        // result.
        case Relic::Wand: break;
    }
    return g_txt_tavq;
}

// The ownership flag of the relics that have one.
VariableRecord* FlagOf(Relic r) {
    switch (r) {
        case Relic::HeatCrystal: return &g_item_unlocked_heat_crystal;
        case Relic::RuvelleSpore: return &g_item_unlocked_ruvelle_spore;
        case Relic::HaldrevinEgg: return &g_item_unlocked_haldrevin_egg;
        case Relic::HaldrevinFeather: return &g_item_unlocked_haldrevin_feather;
        case Relic::Wand: return &g_item_unlocked_wand_of_brellin;
        // The shield and the power sword keep their ownership in `g_shieldtype` and `g_swordtype`.
        // Callers must deal with those two before they dereference the result.
        default: return nullptr;
    }
}

// Removes a relic that is already owned when its room makes it again. The shield and the sword
// return early because FlagOf has no flag for them.
void RelicCreate(Frame& f, Relic r) {
    if (r == Relic::ReflectingShield) {
        if (game::GlobalIs(f, g_shieldtype, 2)) f.call(f_instance_destroy);
        return;
    }
    if (r == Relic::PowerSword) {
        if (game::GlobalIs(f, g_swordtype, 2)) f.call(f_instance_destroy);
        if (game::GlobalIs(f, g_swordtype, 3)) f.call(f_instance_destroy);
        if (truth(f.global(g_health_amt).get()) != truth(f.global(g_max_health).get()))
            f.global(g_health_amt) = f.global(g_max_health).get();
        // Raised whenever a power sword is created, even one just destroyed for being owned, since
        // destroying an instance does not end the running event.
        f.global(g_health_event) = true;
        return;
    }
    if (game::GlobalIs(f, *FlagOf(r), 1)) f.call(f_instance_destroy);
    if (r == Relic::Wand) f.self(v_spawn_timer) = 60.0;
}

// The strike: the grant while it is still to be had, then the pause request on every struck step.
void RelicStrike(Frame& f, Relic r) {
    if (!Meets(f, asset::obj_player_attack)) return;
    // Holds only for the exact "not yet owned" value: type 1 for shield and sword, 0 for a flag.
    // The writes below change that value, so a second struck step grants nothing.
    bool grant = false;
    if (r == Relic::ReflectingShield)
        grant = game::GlobalIs(f, g_shieldtype, 1);
    else if (r == Relic::PowerSword)
        grant = game::GlobalIs(f, g_swordtype, 1);
    else
        grant = game::GlobalIs(f, *FlagOf(r), 0);
    if (grant) {
        PlayCollect(f, 3);
        if (r == Relic::ReflectingShield)
            f.global(g_shieldtype) = 2.0;
        else if (r == Relic::PowerSword)
            f.global(g_swordtype) = 2.0;
        else
            f.global(*FlagOf(r)) = true;
        if (r == Relic::HaldrevinEgg || r == Relic::Wand) f.global(g_scripted_cs_trigger) = false;
        // Must come before CollectPause, which raises the same flag. A relic taken while a pause
        // is already on stays in the room, and its later strikes only ask for the pause again.
        if (game::GlobalIs(f, g_event_pause, 0)) f.call(f_instance_destroy);
    }
    // Reached with or without a grant, and also after the destroy above, because the event runs on
    // to its end.
    CollectPause(f);
    if (r == Relic::PowerSword)
        f.call(f_instance_create_depth, f.self(v_x).get(), f.self(v_y).get(), kHealthScriptDepth,
               static_cast<double>(asset::obj_health_script));
}

void RelicStep(Frame& f, Relic r) {
    if (r != Relic::Wand) {
        RelicStrike(f, r);
        return;
    }
    // The strike is tested before the countdown, so from 60 the timer reaches 0 at the end of the
    // 60th step and the wand can first be struck on the 61st.
    if (f.self(v_spawn_timer) == RValue(0.0)) RelicStrike(f, r);
    if (f.self(v_spawn_timer) != RValue(0.0)) f.self(v_spawn_timer) -= RValue(1.0);
}

void RelicDraw(Frame& f, Relic r) {
    f.call(f_draw_self);
    game::SetLanguageFont(f);
    // The name depends on the overlap alone, not on whether the relic was granted.
    if (!Meets(f, asset::obj_player_attack)) return;
    DrawNameBox(f, LayoutFor(f, r), NameOf(r), r == Relic::HaldrevinFeather ? BoxOrder::BoxFirst : BoxOrder::Relic,
                r == Relic::HeatCrystal);
}

}  // namespace

// ---- Money events ------------------------------------------------------------------------------

namespace {

void BecomeCollectable(Frame& f) { f.self(v_collectable) = true; }

// A money piece: it becomes collectable at Alarm 3, flashes at Alarm 0 and is gone at Alarm 1.
template <game::Name object, const Money& money>
struct MoneyEvents {
    // Constructing the namespace-level object is what registers the events, so a piece without
    // such an object below has none of them.
    MoneyEvents() {
        game::AddEvent<object, "Create_0", MoneyCreate, money>();
        game::AddEvent<object, "Alarm_3", BecomeCollectable>();
        game::AddEvent<object, "Alarm_0", MoneyFlash, money>();
        game::AddEvent<object, "Alarm_1", game::DestroySelf>();
    }
};
// The smaller pieces are taken and nothing more.
template <game::Name object, const Money& money>
struct PlainMoneyEvents : MoneyEvents<object, money> {
    PlainMoneyEvents() { game::AddEvent<object, "Step_0", MoneyStep, money>(); }
};
const PlainMoneyEvents<"obj_rubie_1", kRubie1> rubie1;
const PlainMoneyEvents<"obj_rubie_5", kRubie5> rubie5;
// Uses the base without a Step, since this piece has its own Step event below that calls MoneyStep
// itself.
const MoneyEvents<"obj_rubie_10", kRubie10> rubie10;

}  // namespace

// The 10-piece hides during a cutscene, for good.
ZSC_EVENT(obj_rubie_10, Step, 0) {
    ZSC_LINE(1);
    MoneyStep(*this, kRubie10);
    ZSC_LINE(2);
    // Only the alpha changes: a hidden piece can still be taken, and its alarms keep running.
    if (truth(call(f_instance_exists, static_cast<double>(asset::par_cutscene)))) self(v_image_alpha) = 0.0;
}

ZSC_EVENT(par_collectable, Step, 0) {
    ZSC_LINE(1);
    // Set again on every step, so another speed given to an instance that runs this event lasts no
    // longer than its next step.
    self(v_image_speed) = 0.1;
}

// ---- Water of life -----------------------------------------------------------------------------

ZSC_EVENT(obj_wol, Create, 0) {
    ZSC_LINE(1);
    self(v_image_speed) = 0.1;
    self(v_triggered) = false;
    self(v_alarm, 0) = 0.0;
}

// A strike refills health and the canteen, then the water rests for 60 steps.
ZSC_EVENT(obj_wol, Step, 0) {
    ZSC_LINE(1);
    // The attack state is read from the player below, so an instance has to exist first.
    if (!truth(call(f_instance_exists, static_cast<double>(asset::obj_player)))) return;
    if (!Meets(*this, asset::obj_player_attack)) return;
    // Touching the sword's box is not enough: the player's `attack` must be 1, and an unset one
    // counts as no strike.
    const RValue attack = dot(static_cast<double>(asset::obj_player), v_attack).get();
    if (!IsSet(attack) || attack != RValue(1.0)) return;
    // While the water rests a strike ends here, so it neither refills anything nor restarts the 60
    // steps.
    if (self(v_triggered) != RValue(0.0)) return;
    ZSC_LINE(3);
    global(g_health_amt) = global(g_max_health).get();
    // Only a canteen at exactly 0 is filled; any other value is left alone.
    if (game::GlobalIs(*this, g_canteen_full, 0)) global(g_canteen_full) = true;
    PlayCollect(*this, 1);
    self(v_triggered) = true;
    self(v_alarm, 0) = 60.0;
}

ZSC_EVENT(obj_wol, Alarm, 0) {
    ZSC_LINE(1);
    self(v_triggered) = false;
}

// ---- Lantern -------------------------------------------------------------------------------------

ZSC_EVENT(obj_lantern, Create, 0) {
    ZSC_LINE(1);
    // Any true lantern type counts as owned, not just the 1 that the Step below writes.
    if (truth(global(g_lanterntype).get())) call(f_instance_destroy);
}

ZSC_EVENT(obj_lantern, Step, 0) {
    ZSC_LINE(1);
    if (!Meets(*this, asset::obj_player_attack)) return;
    if (game::GlobalIs(*this, g_lanterntype, 0)) {
        PlayCollect(*this, 3);
        // An item already chosen is kept; the lantern becomes the current one only when the slot
        // is empty.
        if (game::GlobalIs(*this, g_last_item, kEmptySlot))
            global(g_last_item) = static_cast<double>(asset::obj_inv_lantern);
        global(g_lanterntype) = 1.0;
        // Tested before CollectPause raises the flag, as for the relics, or the lantern would
        // never be destroyed here.
        if (game::GlobalIs(*this, g_event_pause, 0)) call(f_instance_destroy);
    }
    ZSC_LINE(8);
    CollectPause(*this);
}

ZSC_EVENT(obj_lantern, Draw, 0) {
    ZSC_LINE(1);
    call(f_draw_self);
    game::SetLanguageFont(*this);
    if (!Meets(*this, asset::obj_player_attack)) return;
    const bool russian = game::GlobalIs(*this, g_lang, kRussian);
    // Russian text starts 5 pixels further left in the same box, and it is not wrapped.
    DrawNameBox(*this, {135, 250, russian ? 160.0 : 165.0}, g_txt_lanternq, BoxOrder::Lantern, false);
}

// ---- Relic events --------------------------------------------------------------------------------

namespace {

template <game::Name object, Relic relic>
struct RelicEvents {
    // These wrappers bind the relic at compile time, giving AddEvent plain functions that take
    // only the frame.
    static void Create(Frame& f) { RelicCreate(f, relic); }
    static void Step(Frame& f) { RelicStep(f, relic); }
    static void Draw(Frame& f) { RelicDraw(f, relic); }
    RelicEvents() {
        game::AddEvent<object, "Create_0", Create>();
        game::AddEvent<object, "Step_0", Step>();
        game::AddEvent<object, "Draw_0", Draw>();
    }
};
const RelicEvents<"obj_heat_crystal", Relic::HeatCrystal> heatCrystal;
const RelicEvents<"obj_reflecting_shield", Relic::ReflectingShield> reflectingShield;
const RelicEvents<"obj_ruvelle_spore", Relic::RuvelleSpore> ruvelleSpore;
const RelicEvents<"obj_haldrevin_egg", Relic::HaldrevinEgg> haldrevinEgg;
const RelicEvents<"obj_power_sword", Relic::PowerSword> powerSword;
const RelicEvents<"obj_haldrevin_feather", Relic::HaldrevinFeather> haldrevinFeather;
const RelicEvents<"obj_wand_of_brellin", Relic::Wand> wand;

}  // namespace
