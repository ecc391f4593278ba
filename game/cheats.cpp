// The hidden cheats: `obj_cheat` follows four input sequences entered with the control verbs and
// applies a sequence's cheat when it is completed while their shared countdown runs; the world and
// item cheats' scripts; the refusal box of Hero Mode (`obj_no_cheat`); and the splash-mode object
// (`obj_ostvargamers`), which raises the master gain and filters every texture while the mode is
// on. The cheat flags live as long as the game controller, whose Create clears them.
#include <array>

#include "game/object_events.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

ZSC_DECLARE_SCRIPT(cheat_world);
ZSC_DECLARE_SCRIPT(cheat_items);

namespace {

ZSC_DEFINE_GLOBAL(g_cheat_world, "cheat_world");
ZSC_DEFINE_GLOBAL(g_cheat_items, "cheat_items");

// The areas the world cheat opens, in the order it opens them.
ZSC_DEFINE_GLOBAL(g_wu_ostrevane_tower, "world_unlocked_ostrevane_tower");
ZSC_DEFINE_GLOBAL(g_wu_quenvelt, "world_unlocked_quenvelt");
ZSC_DEFINE_GLOBAL(g_wu_lumarec_lake, "world_unlocked_lumarec_lake");
ZSC_DEFINE_GLOBAL(g_wu_maldoviq_palace, "world_unlocked_maldoviq_palace");
ZSC_DEFINE_GLOBAL(g_wu_cendrollo_swamp, "world_unlocked_cendrollo_swamp");
ZSC_DEFINE_GLOBAL(g_wu_ruvelle_forest, "world_unlocked_ruvelle_forest");
ZSC_DEFINE_GLOBAL(g_wu_fairy_pool, "world_unlocked_fairy_pool");
ZSC_DEFINE_GLOBAL(g_wu_tressomar_ship, "world_unlocked_tressomar_ship");
ZSC_DEFINE_GLOBAL(g_wu_shrine_of_brellin, "world_unlocked_shrine_of_brellin");
ZSC_DEFINE_GLOBAL(g_wu_kelsibor_cave, "world_unlocked_kelsibor_cave");
ZSC_DEFINE_GLOBAL(g_wu_virstenna_palace, "world_unlocked_virstenna_palace");
ZSC_DEFINE_GLOBAL(g_wu_pirthel_forest, "world_unlocked_pirthel_forest");

ZSC_DEFINE_VARIABLE(v_q_ind, "q_ind");
ZSC_DEFINE_VARIABLE(v_h_ind, "h_ind");
ZSC_DEFINE_VARIABLE(v_w_ind, "w_ind");
ZSC_DEFINE_VARIABLE(v_u_ind, "u_ind");
ZSC_DEFINE_VARIABLE(v_cheat_counter, "cheat_counter");

ZSC_DEFINE_FUNCTION(f_audio_master_gain, "audio_master_gain");
ZSC_DEFINE_FUNCTION(f_gpu_set_tex_filter, "gpu_set_tex_filter");
ZSC_DEFINE_FUNCTION(f_string, "string");

constexpr double kSoundOn = asset::snd_cheat_on, kSoundOff = asset::snd_cheat_off;
constexpr double kSoundRefused = asset::snd_cheat_refused;
constexpr double kRefusalDepth = -5000, kSplashDepth = -4000;
constexpr double kGrey = 8421504, kBlack = 0, kWhite = 16777215;
constexpr double kSplashGain = 260, kPlainGain = 1;
constexpr double kSplashSprite = asset::spr_splash;
constexpr double kKeyX = 88, kPadFace3 = 32771;
constexpr double kSplashX = 192, kSplashXNarrow = 140, kSplashY = 216;

void Play(Frame& f, double sound) {
    f.call(f_audio_play_sound, sound, 1.0, false);
}

void ApplyGodMode(Frame& f);
void ApplyWorld(Frame& f);
void ApplyItems(Frame& f);
void ApplySplash(Frame& f);

// One input sequence: its progress index, the countdown it starts, its elements (verb flags) and
// what completing it does outside Hero Mode.
constexpr int kLength = 8;
struct Sequence {
    VariableRecord& index;
    double countdown;
    std::array<VariableRecord*, kLength> elements;
    void (*apply)(Frame&);
};

// In the order every step treats them.
const Sequence kSequences[] = {
    {v_h_ind,
     120,
     {&g_key_up, &g_key_down, &g_key_up, &g_key_down, &g_key_left, &g_key_right, &g_key_attack, &g_key_use},
     ApplyGodMode},
    {v_w_ind,
     120,
     {&g_key_left, &g_key_right, &g_key_left, &g_key_right, &g_key_up, &g_key_down, &g_key_use, &g_key_attack},
     ApplyWorld},
    {v_u_ind,
     160,
     {&g_key_down, &g_key_up, &g_key_down, &g_key_up, &g_key_right, &g_key_left, &g_key_attack, &g_key_use},
     ApplyItems},
    {v_q_ind,
     120,
     {&g_key_right, &g_key_left, &g_key_right, &g_key_left, &g_key_down, &g_key_up, &g_key_use, &g_key_attack},
     ApplySplash},
};

bool IsTrue(Frame& f, VariableRecord& g) {
    return truth(f.global(g));
}

void ApplyGodMode(Frame& f) {
    if (!IsTrue(f, g_health_toggle)) {
        f.global(g_health_toggle) = true;
        Play(f, kSoundOn);
    } else {
        f.global(g_health_toggle) = false;
        Play(f, kSoundOff);
    }
}

void ApplyWorld(Frame& f) {
    if (IsTrue(f, g_worldunlock)) return;
    f.script(zsc_Script_cheat_world);
    f.global(g_worldunlock) = true;
    Play(f, kSoundOn);
}

void ApplyItems(Frame& f) {
    if (IsTrue(f, g_allunlock)) return;
    f.script(zsc_Script_cheat_items);
    f.global(g_allunlock) = true;
    Play(f, kSoundOn);
}

// The splash object raises the gain in its Create, so the confirmation already plays at it.
void ApplySplash(Frame& f) {
    if (IsTrue(f, g_ostvarcheat)) {
        f.global(g_ostvarcheat) = false;
        Play(f, kSoundOff);
    } else {
        f.global(g_ostvarcheat) = true;
        f.call(f_instance_create_depth, f.self(v_x).get(), f.self(v_y).get(), kSplashDepth, asset::obj_ostvargamers);
        Play(f, kSoundOn);
    }
}

// Hero Mode refuses every cheat, switching one off included.
void Apply(Frame& f, const Sequence& s) {
    if (IsTrue(f, g_hero_mode)) {
        Play(f, kSoundRefused);
        f.call(f_instance_create_depth, f.self(v_x).get(), f.self(v_y).get(), kRefusalDepth, asset::obj_no_cheat);
        return;
    }
    s.apply(f);
}

bool Is(const VarRef& v, double n) {
    return v == RValue(n);
}

// The grey-edged black box of the cheat screens, relative to the view the controller keeps.
void DrawBox(Frame& f, const RValue& vx, const RValue& vy) {
    const RValue left = vx + RValue(100.0), top = vy + RValue(80.0), right = vx + RValue(270.0),
                 bottom = vy + RValue(150.0);
    f.call(f_draw_rectangle_color, left, top, right, bottom, kGrey, kGrey, kGrey, kGrey, true);
    f.call(f_draw_rectangle_color, left, top, right, bottom, kBlack, kBlack, kBlack, kBlack, false);
}

}  // namespace

// No sequence begun and no countdown running.
ZSC_EVENT(obj_cheat, Create, 0) {
    ZSC_LINE(1);
    for (VariableRecord* v : {&v_q_ind, &v_h_ind, &v_w_ind, &v_u_ind, &v_cheat_counter}) self(*v) = 0.0;
}

// Each sequence moves on by at most one element a step: a first element starts the shared
// countdown unless it runs, a wrong verb leaves the progress alone. A sequence completed while the
// countdown runs is applied and ends the countdown, which drops every other sequence's progress.
ZSC_EVENT(obj_cheat, Step, 0) {
    ZSC_LINE(1);
    for (const Sequence& s : kSequences) {
        const double at = real(self(s.index).get());
        if (at == 0) {
            if (truth(global(*s.elements[0]))) {
                self(s.index) = 1.0;
                if (Is(self(v_cheat_counter), 0)) self(v_cheat_counter) = s.countdown;
            }
        } else if (at >= 1 && at <= kLength - 1 && at == static_cast<int>(at)) {
            if (truth(global(*s.elements[static_cast<size_t>(at)]))) self(s.index) = at + 1;
        }
    }
    ZSC_LINE(30);
    for (const Sequence& s : kSequences) {
        if (!Is(self(s.index), kLength) || Is(self(v_cheat_counter), 0)) continue;
        Apply(*this, s);
        self(s.index) = 0.0;
        self(v_cheat_counter) = 0.0;
    }
    ZSC_LINE(60);
    if (Is(self(v_cheat_counter), 0)) {
        for (const Sequence& s : kSequences) self(s.index) = 0.0;
    } else {
        self(v_cheat_counter) -= RValue(1.0);
    }
}

ZSC_EVENT(obj_cheat, Draw, 64) {
    ZSC_LINE(1);
    call(f_draw_set_halign, 0.0);
    call(f_draw_set_valign, 0.0);
    call(f_draw_text, 6.0, 8.0, call(f_string_hash_to_newline, ZSC_STR("cheattime:")));
    call(f_draw_text, 45.0, 8.0, call(f_string_hash_to_newline, call(f_string, self(v_cheat_counter).get())));
}

// function cheat_world()
ZSC_SCRIPT(cheat_world) {
    ZSC_LINE(1);
    for (VariableRecord* area :
         {&g_wu_ostrevane_tower, &g_wu_quenvelt, &g_wu_lumarec_lake, &g_wu_maldoviq_palace, &g_wu_cendrollo_swamp,
          &g_wu_ruvelle_forest, &g_wu_fairy_pool, &g_wu_tressomar_ship, &g_wu_shrine_of_brellin, &g_wu_kelsibor_cave,
          &g_wu_virstenna_palace, &g_wu_pirthel_forest})
        global(*area) = true;
}

// function cheat_items(): full health at three life-ups, money, the best equipment and every
// consumable.
ZSC_SCRIPT(cheat_items) {
    ZSC_LINE(1);
    static const game::GlobalSetting kFilled[] = {
        {g_lifeup, 3.0},       {g_health_cap, 313.0}, {g_health_amt, 12.0},   {g_max_health, 12.0},
        {g_rubie_amt, 999.0},  {g_swordtype, 3.0},    {g_shieldtype, 2.0},    {g_lanterntype, 3.0},
        {g_canteen_full, true}, {g_lampoil_amt, 99.0}, {g_rope_amt, 99.0},     {g_bomb_amt, 99.0},
        {g_fairy_life, true},  {g_varkhelm_life, true}, {g_vorlisk_life, true},
    };
    game::SetGlobals(*this, kFilled);
}

ZSC_GLOBAL_SCRIPT(__cheat_world) {
    global(g_cheat_world) = method(zsc_Script_cheat_world, false);
}
ZSC_GLOBAL_SCRIPT(__cheat_items) {
    global(g_cheat_items) = method(zsc_Script_cheat_items, false);
}

// Splash mode: loud and smooth while `ostvarcheat` holds; the object puts both back and goes once
// the flag is cleared. It is persistent, so a room change never strands the raised gain.
ZSC_EVENT(obj_ostvargamers, Create, 0) {
    ZSC_LINE(1);
    call(f_audio_master_gain, kSplashGain);
    call(f_gpu_set_tex_filter, true);
}

ZSC_EVENT(obj_ostvargamers, Step, 0) {
    ZSC_LINE(1);
    if (!truth(global(g_ostvarcheat))) {
        call(f_audio_master_gain, kPlainGain);
        call(f_gpu_set_tex_filter, false);
        call(f_instance_destroy);
    }
}

ZSC_EVENT(obj_ostvargamers, Draw, 64) {
    ZSC_LINE(1);
    const double x = truth(global(g_camera_changed)) ? kSplashXNarrow : kSplashX;
    call(f_draw_sprite, kSplashSprite, 0.0, x, kSplashY);
}

// ---- The boxes: the room freezes behind them, all but the input ------------------------------

namespace {

void FreezeBehind(Frame& f) {
    f.call(f_instance_deactivate_all, true);
    f.call(f_instance_activate_object, asset::input_controller_object);
}

// The box at the view's centre and its text in white (the Draw's line 3 on), then the box's own
// text and its close.
template <auto text>
void BoxDraw(Frame& f) {
    const RValue vx = f.global(g_view_center_x).get(), vy = f.global(g_view_center_y).get();
    DrawBox(f, vx, vy);
    f.line(3);
    f.call(f_draw_set_colour, kWhite);
    text(f, vx, vy);
}

template <game::Name object, auto text>
struct BoxEvents {
    BoxEvents() {
        game::AddEvent<object, "Create_0", FreezeBehind>();
        game::AddEvent<object, "Draw_0", BoxDraw<text>>();
    }
};

// The refusal of Hero Mode, until the jump verb closes it.
void Refusal(Frame& f, const RValue& vx, const RValue& vy) {
    f.call(f_draw_set_halign, 0.0);
    f.call(f_draw_text, vx + RValue(140.0), vy + RValue(110.0),
           f.call(f_string_hash_to_newline, ZSC_STR("No  cheating  in")));
    f.call(f_draw_text, vx + RValue(140.0), vy + RValue(130.0),
           f.call(f_string_hash_to_newline, ZSC_STR("   Hero  Mode!")));
    f.line(8);
    if (truth(f.global(g_key_jump))) {
        f.call(f_instance_activate_all);
        // The open game menu keeps the world-map cursor switched off.
        if (truth(f.global(g_main_menu_open))) f.call(f_instance_deactivate_object, asset::obj_kaleth_cursor);
        f.call(f_instance_destroy);
    }
}

// The end of a demo, until X or the third face button of the first pad ends the game.
void Thanks(Frame& f, const RValue& vx, const RValue& vy) {
    f.call(f_draw_text, vx + RValue(112.0), vy + RValue(115.0),
           f.call(f_string_hash_to_newline, ZSC_STR("Thanks for playing!")));
    f.line(5);
    if (truth(f.call(f_keyboard_check_pressed, kKeyX)))
        f.call(f_game_end);
    else if (truth(f.call(f_gamepad_button_check_pressed, 0.0, kPadFace3)))
        f.call(f_game_end);
}

const BoxEvents<"obj_no_cheat", Refusal> refusalBox;
const BoxEvents<"obj_demo_message", Thanks> demoBox;

}  // namespace
