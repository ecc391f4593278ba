// The close of the ending: the fade that leaves the credits for the message room (a completion
// stage whose message is due) or for the world map, and the message box there, which records that
// its message was seen and fades to the world map.
#include "game/records.h"
#include "game/save_data.h"
#include "game/startup_flow.h"
#include "game_assets.h"

using namespace zsc;
using namespace game::records;

ZSC_DECLARE_SCRIPT(scr_message_text);
ZSC_DECLARE_SCRIPT(draw_text_outlined);

namespace {

constexpr double kMessageRoom = asset::rm_message;
constexpr double kWorldMap = asset::main_menu;
constexpr double kFadeDepth = -1000;
constexpr double kSoundPriority = 3;
constexpr double kStage0Sound = asset::snd_message_stage_0, kStage2Sound = asset::snd_message_stage_2;
constexpr double kStage4Sound = asset::snd_message_stage_4;
constexpr double kBlack = 0, kWhite = 16777215, kLineSeparation = 20;

bool Stage(const Frame& f, double stage) { return game::Holds(f.global(g_game_beaten).get(), RValue(stage)); }

// A setting that a game started elsewhere may not have: unset counts as holding nothing.
bool Holds(const Frame& f, const VariableRecord& g, const RValue& value) {
    const RValue v = f.global(g).get();
    return v.Kind() != KIND_UNSET && v.Kind() != KIND_UNDEFINED && v == value;
}

void UseGeneralFont(Frame& f) { f.call(f_draw_set_font, f.global(g_font).get()); }

// To the world map: the game controller first, should the ending have taken it.
void ToWorldMap(Frame& f) {
    game::EnsureController(f);
    f.call(f_room_goto, kWorldMap);
}

// The stage after the message: seen, and saved.
void Confirm(Frame& f, double from) {
    if (!Stage(f, from)) return;
    f.global(g_game_beaten) = from + 1;
    f.call(f_ini_open, ZSC_STR(game::kSaveFile));
    f.call(f_ini_write_real, ZSC_STR("extras"), ZSC_STR("gbeat"), f.global(g_game_beaten).get());
    f.call(f_ini_close);
}

}  // namespace

// ---- obj_message: placed in the message room --------------------------------------------------

ZSC_EVENT(obj_message, Create, 0) {
    ZSC_LINE(1);
    game::WakeControls(*this);
    global(g_key_jump) = false;
    self(v_message_text) = ZSC_STR("");
    ZSC_LINE(5);
    if (Stage(*this, 0)) call(f_audio_play_sound, kStage0Sound, kSoundPriority, false);
    if (Stage(*this, 2)) call(f_audio_play_sound, kStage2Sound, kSoundPriority, false);
    if (Stage(*this, 4)) call(f_audio_play_sound, kStage4Sound, kSoundPriority, false);
}

// Jump confirms: the stage is raised and saved once (an odd stage matches no test), and every
// press makes a fade to the world map.
ZSC_EVENT(obj_message, Step, 0) {
    ZSC_LINE(1);
    if (truth(global(g_key_jump))) {
        UseGeneralFont(*this);
        Confirm(*this, 0);
        Confirm(*this, 2);
        Confirm(*this, 4);
        call(f_instance_create_depth, self(v_x).get(), self(v_y).get(), kFadeDepth,
             static_cast<double>(asset::obj_fade_opening));
    }
    ZSC_LINE(20);
    script(zsc_Script_scr_message_text);
}

ZSC_EVENT(obj_message, Draw, 64) {
    ZSC_LINE(1);
    call(f_draw_set_font, global(g_txt_font).get());
    call(f_draw_set_halign, 1.0);
    ZSC_LINE(3);
    if (Holds(*this, g_camera_changed, RValue(false)))
        script(zsc_Script_draw_text_outlined, 192.0, 40.0, kBlack, kWhite, self(v_message_text).get(),
               kLineSeparation, 330.0);
    else
        script(zsc_Script_draw_text_outlined, 160.0, 40.0, kBlack, kWhite, self(v_message_text).get(),
               kLineSeparation, 280.0);
}

// ---- obj_fade_message -------------------------------------------------------------------------

namespace {

// At full cover: the message room for a stage whose message is due (0, 2, 4), the world map with
// the general font for one already seen (1, 3, 5); any other stage stays where it is.
void ToStageRoom(Frame& f) {
    if (Stage(f, 5)) {
        ToWorldMap(f);
        UseGeneralFont(f);
        return;
    }
    for (const double stage : {0.0, 1.0, 2.0, 3.0, 4.0}) {
        if (!Stage(f, stage)) continue;
        if (static_cast<int>(stage) % 2 == 0) {
            f.call(f_room_goto, kMessageRoom);
        } else {
            ToWorldMap(f);
            UseGeneralFont(f);
        }
    }
}
const game::CoverFadeEvents<"obj_fade_message", ToStageRoom, 20> messageFade;

}  // namespace
