// The items the player throws: the rope that catches on an anchor and starts the climb, the bomb
// with its blast and fragments, the bread, and the shroud and the wand. They decide their own
// flight and end; what they hit tests contact with them itself.
#include "game/object_events.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

ZSC_DECLARE_SCRIPT(approach);

namespace {

ZSC_DEFINE_VARIABLE(v_e_clock, "e_clock");
ZSC_DEFINE_VARIABLE(v_stop_count, "stop_count");

ZSC_DEFINE_GLOBAL(g_bread_countdown, "bread_countdown");

// Level markers tested by number: the rope's anchor and the two blocks that stop thrown things
// (a thrown thing inside one of each at once does not turn back from walls).
constexpr int32_t kRopeAnchor = 138;
constexpr int32_t kBlockA = 483, kBlockB = 487;
constexpr int32_t kSprRope = asset::spr_death_puff;  // the thrown rope shows the puff's sprite
constexpr int32_t kSprBread = asset::spr_bread, kSprStaleBread = asset::spr_bread_stale;
constexpr int32_t kSprShroud = asset::spr_shroud, kSprWand = asset::spr_wand;
constexpr int32_t kSndBlock = asset::snd_block, kSndExplosion = asset::snd_explosion;
constexpr double kBlastDepth = -300, kSparkDepth = -203;
constexpr double kFuseSteps = 140, kBreadSteps = 600;
constexpr double kRopeLife = 60, kRopeCaughtLife = 30;
constexpr double kTossSpeed = 3;

const RValue& Player() {
    static const RValue player(static_cast<double>(asset::obj_player));
    return player;
}

using game::Exists;
using game::Is;
bool Meets(Frame& f, int32_t object, double dx = 0, double dy = 0) {
    return truth(f.call(f_place_meeting, f.self(v_x) + RValue(dx), f.self(v_y) + RValue(dy), object));
}
void PlayUnlessPlaying(Frame& f, int32_t sound) {
    if (!truth(f.call(f_audio_is_playing, sound))) f.call(f_audio_play_sound, sound, 1.0, false);
}
void Destroy(Frame& f) { f.call(f_instance_destroy); }

void DrawScaled(Frame& f, const RValue& sprite, const RValue& xscale) {
    game::DrawSelfAs(f, sprite, f.self(v_image_index).get(), xscale);
}

// ---- the toss shared by the bomb and the bread ----------------------------------------------

// Sideways by the player's facing (none for a facing that is neither way); the rise ends with
// alarm 0.
void TossCreate(Frame& f) {
    f.self(v_ascend) = true;
    f.self(v_fall) = false;
    if (Is(f.global(g_flipped).get(), 1)) f.self(v_hspeed) = kTossSpeed;
    if (Is(f.global(g_flipped).get(), -1)) f.self(v_hspeed) = -kTossSpeed;
    f.self(v_alarm, 0) = 10.0;
}

// What is tossed rises until its Alarm 0 starts the fall, and is gone once out of sight (a bomb
// without its blast).
template <game::Name object>
struct TossedEvents {
    TossedEvents() {
        game::AddEvent<object, "Alarm_0", game::StartFalling>();
        game::AddEvent<object, "Other_40", game::DestroySelf>();
    }
};

// The fuse or the freshness of what was tossed counts down from the landing on.
void CountFromLanding(Frame& f, const VariableRecord& countdown, double steps) {
    f.global(countdown) = steps;
    f.self(v_can_count) = false;
    f.self(v_stop_count) = false;
}

// Rise, fall, turn back from walls and land; true when it landed in this step.
void TossFlight(Frame& f) {
    if (truth(f.self(v_ascend))) f.self(v_vspeed) = -1.0;
    if (truth(f.self(v_fall)))
        f.self(v_vspeed) = f.script(zsc_Script_approach, f.self(v_vspeed).get(), RValue(4.0), RValue(0.2));
    if (!(Meets(f, kBlockA) && Meets(f, kBlockB))) {
        if (Is(f.self(v_hspeed).get(), kTossSpeed)) {
            if (Meets(f, asset::obj_solid, 1)) f.self(v_hspeed) = -kTossSpeed;
            if (Meets(f, asset::obj_slope_b, 1)) f.self(v_hspeed) = -kTossSpeed;
        }
        if (Is(f.self(v_hspeed).get(), -kTossSpeed)) {
            if (Meets(f, asset::obj_solid, -1)) f.self(v_hspeed) = kTossSpeed;
            if (Meets(f, asset::obj_slope_b, -1)) f.self(v_hspeed) = kTossSpeed;
        }
    }
    if (!truth(f.self(v_fall))) return;
    for (int32_t ground : {asset::obj_solid, asset::obj_slope_b, asset::obj_slope}) {
        if (Meets(f, ground, 0, 2) && !Meets(f, ground, 0, -2)) {
            f.self(v_ascend) = false;
            f.self(v_fall) = false;
            f.self(v_grounded) = true;
            f.self(v_hspeed) = 0.0;
            f.self(v_vspeed) = 0.0;
            f.self(v_can_count) = true;
        }
    }
}

// A counter global started again, once, in the step the thrown thing lands, then counted down;
// true once it reads 0.
bool CountDown(Frame& f, const VariableRecord& counter, double restart) {
    if (truth(f.self(v_can_count)) && !truth(f.self(v_stop_count))) {
        f.global(counter) = restart;
        f.self(v_stop_count) = true;
    }
    if (truth(f.global(counter))) --f.global(counter);
    return Is(f.global(counter).get(), 0);
}

// ---- the shroud and the wand ----------------------------------------------------------------

struct Throwable {
    int32_t sprite;
    bool passesEnemiesOverBoss;  // not stopped by an enemy while over the mummy boss
};
constexpr Throwable kShroud{kSprShroud, true};
constexpr Throwable kWand{kSprWand, false};

void ThrowableCreate(Frame& f) {
    f.self(v_ascend) = true;
    f.self(v_fall) = false;
    f.self(v_flipped) = 1.0;
    if (Is(f.global(g_flipped).get(), 1)) {
        f.self(v_hspeed) = 4.0;
        f.self(v_flipped) = 1.0;
    }
    if (Is(f.global(g_flipped).get(), -1)) {
        f.self(v_hspeed) = -4.0;
        f.self(v_flipped) = -1.0;
    }
    f.self(v_alarm, 0) = 20.0;
}

void BlockStop(Frame& f) {
    PlayUnlessPlaying(f, kSndBlock);
    f.call(f_instance_create_depth, f.self(v_x).get(), f.self(v_y).get(), kSparkDepth, asset::obj_block_fx);
    Destroy(f);
}

// Every test of the step is made from where the item stands before any of them ends it, so a
// wall and a townsperson met at once make two stops.
void ThrowableStep(Frame& f, const Throwable& t) {
    if (truth(f.self(v_ascend))) f.self(v_vspeed) = -1.0;
    if (truth(f.self(v_fall))) f.self(v_vspeed) = 1.0;
    const bool wall = Meets(f, asset::obj_solid);
    const bool puff = Meets(f, asset::obj_enemy_destroyed);
    const bool spark = Meets(f, asset::obj_block_fx);
    const bool blockA = Meets(f, kBlockA), blockB = Meets(f, kBlockB);
    const bool townsfolk = Meets(f, asset::par_npc);
    const bool enemy = Meets(f, asset::par_enemy) && !(t.passesEnemiesOverBoss && Meets(f, asset::obj_sethrawn));
    if (wall) BlockStop(f);
    if (puff || spark) Destroy(f);
    if (blockA) BlockStop(f);
    if (blockB) BlockStop(f);
    if (townsfolk) BlockStop(f);
    if (enemy) BlockStop(f);
}

}  // namespace

// ---- the rope -------------------------------------------------------------------------------

ZSC_EVENT(obj_item_rope, Create, 0) {
    ZSC_LINE(1);
    self(v_image_speed) = 0.3;
    self(v_climb_up) = false;
    self(v_e_clock) = kRopeLife;
}

// Catch on an anchor (paying out or back), pull back at frame 9, end at frame 0 or when its
// life runs out. An uncaught rope frees the player however it ends.
ZSC_EVENT(obj_item_rope, Step, 0) {
    ZSC_LINE(1);
    if (!truth(self(v_climb_up)) && Meets(*this, kRopeAnchor)) {
        if (!Is(global(g_rope_amt).get(), 0)) --global(g_rope_amt);
        if (truth(self(v_image_index))) self(v_image_speed) = -0.5;
        self(v_e_clock) = kRopeCaughtLife;
        self(v_climb_up) = true;
        if (Exists(*this, asset::obj_player)) dot(Player(), v_climb_up) = RValue(true);
    }
    ZSC_LINE(10);
    if (!truth(self(v_climb_up)) && self(v_image_index) >= RValue(9.0)) self(v_image_speed) = -0.3;
    ZSC_LINE(20);
    if (Is(self(v_image_index).get(), 0)) {
        if (Exists(*this, asset::obj_player)) dot(Player(), v_rope_throw) = RValue(false);
        Destroy(*this);
    }
    ZSC_LINE(30);
    if (!Is(self(v_e_clock).get(), 0)) --self(v_e_clock);
    if (Is(self(v_e_clock).get(), 0)) {
        if (!truth(self(v_climb_up)) && Exists(*this, asset::obj_player)) dot(Player(), v_rope_throw) = RValue(false);
        Destroy(*this);
    }
}

// Never mirrored; while caught it rises with the climb and goes once the climb is over.
ZSC_EVENT(obj_item_rope, Draw, 0) {
    ZSC_LINE(1);
    DrawScaled(*this, self(v_sprite_index).get(), RValue(1.0));
    self(v_sprite_index) = static_cast<double>(kSprRope);
    ZSC_LINE(10);
    if (!truth(self(v_climb_up))) return;
    self(v_image_speed) = -0.1;
    self(v_vspeed) = -1.3;
    if (!Exists(*this, asset::obj_player_climb)) {
        self(v_vspeed) = 0.0;
        Destroy(*this);
    }
    if (Exists(*this, asset::obj_player) && !truth(dot(Player(), v_climb_up))) {
        self(v_vspeed) = 0.0;
        Destroy(*this);
    }
}

// ---- the bomb -------------------------------------------------------------------------------

ZSC_EVENT(obj_item_bomb, Create, 0) {
    ZSC_LINE(1);
    if (!Is(global(g_bomb_amt).get(), 0)) --global(g_bomb_amt);
    self(v_grounded) = false;
    global(g_bomb_grounded) = self(v_grounded).get();
    TossCreate(*this);
    CountFromLanding(*this, g_bomb_countdown, kFuseSteps);
}

// Flight, landing and fuse run for every bomb in turn; a spark touching this one removes it.
ZSC_EVENT(obj_item_bomb, Step, 0) {
    ZSC_LINE(1);
    with_(RValue(static_cast<double>(asset::obj_item_bomb)), [this] {
        global(g_bomb_grounded) = self(v_grounded).get();
        TossFlight(*this);
        if (!CountDown(*this, g_bomb_countdown, kFuseSteps)) return true;
        PlayUnlessPlaying(*this, kSndExplosion);
        for (int32_t piece : {asset::obj_bomb_radius, asset::obj_hurt, asset::obj_bomb_hurt_1, asset::obj_bomb_hurt_2,
                              asset::obj_bomb_hurt_3, asset::obj_bomb_hurt_4, asset::obj_bomb_hurt_5})
            call(f_instance_create_depth, self(v_x).get(), self(v_y).get(), kBlastDepth, piece);
        Destroy(*this);
        return true;
    });
    ZSC_LINE(20);
    if (Meets(*this, asset::obj_block_fx)) Destroy(*this);
    if (Meets(*this, asset::obj_hurt)) Destroy(*this);
}

ZSC_EVENT(obj_bomb_radius, Create, 0) {
    ZSC_LINE(1);
    self(v_alarm, 0) = 10.0;
}

ZSC_EVENT(obj_bomb_radius, Alarm, 0) {
    ZSC_LINE(1);
    Destroy(*this);
}

// The fragments fly straight out of the blast until they leave the view; a speed of 0 is left unset.
namespace {

struct Fragment {
    double hspeed, vspeed;
};
constexpr Fragment kUp{0, -4}, kUpLeft{-4, -4}, kUpRight{4, -4}, kLeft{-4, 0}, kRight{4, 0};

void FragmentCreate(Frame& f, const Fragment& k) {
    f.self(v_image_speed) = 0.3;
    if (k.hspeed != 0) f.self(v_hspeed) = k.hspeed;
    if (k.vspeed != 0) f.self(v_vspeed) = k.vspeed;
}

template <game::Name object, const Fragment& k>
struct BombFragment {
    BombFragment() {
        game::AddEvent<object, "Create_0", FragmentCreate, k>();
        game::AddEvent<object, "Other_40", game::DestroySelf>();
    }
};
const BombFragment<"obj_bomb_hurt_1", kUp> fragment1;
const BombFragment<"obj_bomb_hurt_2", kUpLeft> fragment2;
const BombFragment<"obj_bomb_hurt_3", kUpRight> fragment3;
const BombFragment<"obj_bomb_hurt_4", kLeft> fragment4;
const BombFragment<"obj_bomb_hurt_5", kRight> fragment5;

// Out of sight the bomb is gone without a blast.
const TossedEvents<"obj_item_bomb"> bombTossed;
const TossedEvents<"obj_item_bread"> breadTossed;

}  // namespace

// ---- the bread ------------------------------------------------------------------------------

ZSC_EVENT(obj_item_bread, Create, 0) {
    ZSC_LINE(1);
    self(v_sprite_index) = static_cast<double>(kSprBread);
    global(g_have_bread) = false;
    self(v_flipped) = 1.0;
    TossCreate(*this);
    if (Is(global(g_flipped).get(), -1)) self(v_flipped) = -1.0;
    self(v_alarm, 1) = 540.0;
    CountFromLanding(*this, g_bread_countdown, kBreadSteps);
}

ZSC_EVENT(obj_item_bread, Alarm, 1) {
    ZSC_LINE(1);
    self(v_sprite_index) = static_cast<double>(kSprStaleBread);
}

ZSC_EVENT(obj_item_bread, Step, 0) {
    ZSC_LINE(1);
    TossFlight(*this);
    ZSC_LINE(10);
    if (CountDown(*this, g_bread_countdown, kBreadSteps)) Destroy(*this);
    if (Meets(*this, asset::obj_block_fx)) Destroy(*this);
    if (Meets(*this, asset::obj_hurt)) Destroy(*this);
}

ZSC_EVENT(obj_item_bread, Draw, 0) {
    ZSC_LINE(1);
    DrawScaled(*this, self(v_sprite_index).get(), self(v_flipped).get());
}

// ---- the shroud and the wand ----------------------------------------------------------------

namespace {

void ThrowableDraw(Frame& f, const Throwable& t) {
    DrawScaled(f, RValue(static_cast<double>(t.sprite)), f.self(v_flipped).get());
}

template <game::Name object, const Throwable& throwable>
struct ThrowableEvents : TossedEvents<object> {
    ThrowableEvents() {
        game::AddEvent<object, "Create_0", ThrowableCreate>();
        game::AddEvent<object, "Step_0", ThrowableStep, throwable>();
        game::AddEvent<object, "Draw_0", ThrowableDraw, throwable>();
    }
};
const ThrowableEvents<"obj_shroud_throwable", kShroud> shroud;
const ThrowableEvents<"obj_wand_of_brellin_throwable", kWand> wand;

}  // namespace
