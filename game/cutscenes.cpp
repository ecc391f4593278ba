// The story cutscenes: the shape every one shares (the world frozen, the subtitle object, the
// voice, the hold without window focus, the skip on the jump control), their grants, the four
// that leave a key, the reward cutscenes and their templates, the cutscene parent, the subtitle
// object with its dispatch, and the subtitle table runner. The tables' data, the dispatch and the
// voices come from game/data/cutscenes.txt through the generated code.
#include "game/cutscenes.h"
#include "game/records.h"
#include "game/values.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "game_assets.h"

using namespace zsc;
using namespace game::records;

namespace {

// The voice of the plain, life-up and sword templates. Create reads it to play and Step reads it
// again to stop, so it must be set before Create and stay unchanged.
ZSC_DEFINE_VARIABLE(v_csa_audio, "csa_audio");
ZSC_DEFINE_VARIABLE(v_csa_sound, "csa_sound");
// The room a reward template belongs to; its grant in Create is made only when this equals the
// global room.
ZSC_DEFINE_VARIABLE(v_currentroom, "currentroom");

ZSC_DEFINE_GLOBAL(g_scr_subtitles, "scr_subtitles");
ZSC_DEFINE_GLOBAL(g_scr_cutscene_audio, "scr_cutscene_audio");
// Grants.
ZSC_DEFINE_GLOBAL(g_scriptedlife, "scriptedlife");
// Voices of the cutscenes written out here.
ZSC_DEFINE_GLOBAL(g_csa_virstenna_palace_map7, "csa_virstenna_palace_map7");
ZSC_DEFINE_GLOBAL(g_csa_virstenna_palace_map11, "csa_virstenna_palace_map11");
ZSC_DEFINE_GLOBAL(g_csa_ostrevane_tower_map2, "csa_ostrevane_tower_map2");
ZSC_DEFINE_GLOBAL(g_csa_quenvelt_map4, "csa_quenvelt_map4");
ZSC_DEFINE_GLOBAL(g_csa_virstenna_palace_map6, "csa_virstenna_palace_map6");
ZSC_DEFINE_GLOBAL(g_csa_ostrevane_tower_map3_2, "csa_ostrevane_tower_map3_2");
ZSC_DEFINE_GLOBAL(g_csa_fairy_pool_3, "csa_fairy_pool_3");
ZSC_DEFINE_GLOBAL(g_csa_fairy_pool_4, "csa_fairy_pool_4");
ZSC_DEFINE_GLOBAL(g_csa_quenvelt_map3_1, "csa_quenvelt_map3_1");
ZSC_DEFINE_GLOBAL(g_csa_quenvelt_map3_2, "csa_quenvelt_map3_2");
ZSC_DEFINE_GLOBAL(g_csa_ferrowyn_map13_2, "csa_ferrowyn_map13_2");

// Lower depths draw nearer the front.
constexpr double kSubtitleDepth = -1000;
constexpr double kVoicePriority = 1;
constexpr double kKeyZ = 90, kPadFace1 = 32769;
// g_last_item holding this parent object's index means that no item is selected; the grants
// compare against it before selecting theirs.
constexpr double kNoItem = asset::par_collectable;
constexpr double kHealthScriptDepth = -500;
constexpr double kWhite = 16777215, kLineSeparation = 30;

// Atomic, so tables built on different threads are all counted.
std::atomic<int32_t> g_caseTablesBuilt{0};

using game::Exists;
// Compares straight away with no test for an unset variable, which is where it differs from Holds.
bool Equals(const VarRef& v, const RValue& value) { return v.get() == value; }
// The options and the language are set at start-up; one not set yet (a game started in another
// room) counts as holding none of the values asked for.
bool Holds(const VarRef& v, const RValue& value) {
    const RValue x = v.get();
    return x.Kind() != KIND_UNSET && x == value;
}

// The opening every cutscene shares, from the world frozen to the voice started.
void Freeze(Frame& f, bool darkRoom) {
    // The argument true leaves the calling cutscene active, otherwise it would freeze itself and
    // never reach its own Step or end.
    f.call(f_instance_deactivate_all, true);
    // Brought back at once so that input is still handled while the world stands still; the skip
    // depends on it.
    f.call(f_instance_activate_object, asset::input_controller_object);
    if (darkRoom) f.call(f_instance_activate_object, asset::obj_dark_room);
    // Created after the deactivation, so the subtitles are not frozen with the rest.
    f.call(f_instance_create_depth, f.self(v_x).get(), f.self(v_y).get(), kSubtitleDepth, asset::obj_subtitles);
}
void Open(Frame& f, const RValue& voice, bool darkRoom) {
    // Comes before the voice starts; the other way round it would silence the voice as well.
    f.call(f_audio_stop_all);
    Freeze(f, darkRoom);
    f.call(f_audio_play_sound, voice, kVoicePriority, false);
}

// Held without window focus: the frame stands and every sound is paused.
void Hold(Frame& f) {
    // Runs on each step of a cutscene. The scene ends with its animation (Other 7 is the animation
    // end event), so a frame held at speed 0 also puts off the end, and picture and voice wait
    // together.
    if (truth(f.call(f_window_has_focus))) {
        f.self(v_image_speed) = 1.0;
        f.call(f_audio_resume_all);
    } else {
        f.self(v_image_speed) = 0.0;
        f.call(f_audio_pause_all);
    }
}

// Undoes both Freeze and Hold: a scene can end while its sounds are paused, and they would stay
// paused without the resume.
void Thaw(Frame& f) {
    f.call(f_instance_activate_all);
    f.call(f_audio_resume_all);
}

bool Skipped(const Frame& f) { return truth(f.global(g_key_jump)); }
// The templates read the devices themselves: Z, or else the first pad's face button.
bool TemplateSkipped(const Frame& f) {
    // Both checks are true only on the step of the press, so a button already held down when the
    // scene opens does not skip it.
    return truth(f.call(f_keyboard_check_pressed, kKeyZ)) ||
           truth(f.call(f_gamepad_button_check_pressed, 0, kPadFace1));
}

// A flag test: a flag holding false or 0 counts as not granted.
bool NotGranted(const Frame& f, const VariableRecord& flag) { return Equals(f.global(flag), RValue(false)); }

// An item granted with its flag, and selected when nothing is.
void GrantItem(Frame& f, const VariableRecord& flag, double item) {
    // An item granted before leaves the selection alone too, so seeing the scene again does not
    // change what the player has chosen.
    if (!NotGranted(f, flag)) return;
    f.global(flag) = true;
    // Callers pass item 0 for a grant that has nothing to select; only the flag is set then.
    if (item > 0 && Equals(f.global(g_last_item), RValue(kNoItem))) f.global(g_last_item) = item;
}

// ---- Rewards ----

void LifeUp(Frame& f, const VariableRecord& flag, const RValue& room) {
    // In another room nothing happens at all, not even the health event.
    if (!Equals(f.global(v_room), room)) return;
    if (NotGranted(f, flag)) {
        // The break is what limits the gain to one level. From 0 the count becomes 1, and without
        // the break the next rounds would match 1 and then 2 and carry it to 3. At 3 no round
        // matches, so count and flag both stay as they are.
        for (double level = 0; level < 3; ++level) {
            if (Equals(f.global(g_lifeup), RValue(level))) {
                f.global(g_lifeup) = level + 1;
                f.global(flag) = true;
                break;
            }
        }
    }
    // Raised in the right room even when the life had been granted earlier.
    f.global(g_health_event) = true;
}

void CanteenRefill(Frame& f) {
    if (Equals(f.global(g_item_unlocked_canteen), RValue(true)) && Equals(f.global(g_canteen_full), RValue(false)))
        f.global(g_canteen_full) = true;
}

void FairyDust(Frame& f) {
    if (NotGranted(f, g_item_unlocked_fairy_dust)) f.global(g_item_unlocked_fairy_dust) = true;
}

// The refill compares the truth of the two amounts, not the amounts.
void HealthRefill(Frame& f, const RValue& room) {
    if (!Equals(f.global(v_room), room)) return;
    // With 0 of 6 the truths differ and health becomes 6; with 2 of 6 both are true and it stays
    // at 2.
    if (truth(f.global(g_health_amt)) != truth(f.global(g_max_health)))
        f.global(g_health_amt) = f.global(g_max_health).get();
    f.global(g_health_event) = true;
}

void SwordTo(Frame& f, double level) {
    // Raises and never lowers. For level 3 a sword of 1 or 2 becomes 3, while 0 and 3 match no
    // round and stay. Once raised, the value equals level, which later rounds do not reach.
    for (double from = 1; from < level; ++from)
        if (Equals(f.global(g_swordtype), RValue(from))) f.global(g_swordtype) = level;
}

// The water that restores: the canteen refilled, and health in the cutscene's room.
void Restore(Frame& f, const RValue& voice, bool darkRoom, const RValue& room) {
    // The canteen is refilled in any room; only the health part is tied to the room given.
    Open(f, voice, darkRoom);
    CanteenRefill(f);
    HealthRefill(f, room);
}

// The two life-up cutscenes leave the script that shows the reward, unless one is there.
void HandOver(Frame& f) {
    // Keeps a second health script from being created beside one that is already there.
    if (!Exists(f, asset::obj_health_script))
        f.call(f_instance_create_depth, f.self(v_x).get(), f.self(v_y).get(), kHealthScriptDepth,
               asset::obj_health_script);
}

// The rewards that hand over to the health script: skipped by the jump control, or at their end.
void RewardEnd(Frame& f) {
    // The world is active again before HandOver looks for a health script, so one that was frozen
    // with the room can be found.
    Thaw(f);
    HandOver(f);
    f.call(f_instance_destroy);
}

void RewardStep(Frame& f, const VariableRecord& voice) {
    Hold(f);
    if (!Skipped(f)) return;
    // The voice has to stop before RewardEnd, whose Thaw resumes every paused sound. The
    // animation's own end calls RewardEnd directly and leaves the voice to finish.
    f.call(f_audio_stop_sound, f.global(voice).get());
    RewardEnd(f);
}

// The templates, their voice in an instance variable (`voice`) and skipped by Z or the first
// pad's face button; `atSkip` runs before the voice stops.
void NoSkipGrant(Frame&) {}
// Wraps SwordTo in the one-argument form that TemplateStep takes. If Create has already raised the
// sword to 2, running it again changes nothing.
void GradeSword(Frame& f) { SwordTo(f, 2); }
template <const VariableRecord& voice, auto atSkip = NoSkipGrant>
void TemplateStep(Frame& f) {
    Hold(f);
    if (!TemplateSkipped(f)) return;
    atSkip(f);
    f.call(f_audio_stop_sound, f.self(voice).get());
    Thaw(f);
    f.call(f_instance_destroy);
}

// ---- Cutscenes that leave a key ----

struct KeyCutscene {
    // The object whose instances are removed when the scene opens.
    int32_t character;
    // The object left behind when the scene is skipped or ends.
    int32_t key;
    // Where in the room the key is created, and at what depth.
    double x, y, depth;
};

// Does the work of Open with one step in between: the character is destroyed while still active,
// because after Freeze a call by object would no longer reach a deactivated instance.
void KeyCreate(Frame& f, const VariableRecord& voice, const KeyCutscene& c, bool darkRoom) {
    f.call(f_audio_stop_all);
    f.call(f_instance_destroy, c.character);
    Freeze(f, darkRoom);
    f.call(f_audio_play_sound, f.global(voice).get(), kVoicePriority, false);
}
// Both callers thaw first, so a key that was already in the room is active again when this test
// looks for it, and no second one is made.
void KeyHandOver(Frame& f, const KeyCutscene& c) {
    if (!Exists(f, c.key)) f.call(f_instance_create_depth, c.x, c.y, c.depth, c.key);
}
// Leaves the same result as KeyEnd, so a player who skips still gets the key; only the stopping of
// the voice is extra.
void KeyStep(Frame& f, const VariableRecord& voice, const KeyCutscene& c) {
    Hold(f);
    if (!Skipped(f)) return;
    f.call(f_audio_stop_sound, f.global(voice).get());
    Thaw(f);
    KeyHandOver(f, c);
    f.call(f_instance_destroy);
}
void KeyEnd(Frame& f, const KeyCutscene& c) {
    Thaw(f);
    KeyHandOver(f, c);
    f.call(f_instance_destroy);
}

// Skipped or watched to its end, this scene leaves its key at (102, 162) with depth -20.
const KeyCutscene kAlmeth{asset::obj_npc_lord_almeth, asset::obj_key_virstenna_palace_map10, 102, 162, -20};
const KeyCutscene kPrastevin{asset::obj_npc_duke_prastevin, asset::obj_key_maldoviq_palace_map4, 178, 172, -500};
const KeyCutscene kSeffridon{asset::obj_npc_seffridon, asset::obj_key_ferrowyn_map5, 80, 664, -200};
const KeyCutscene kFisherman{asset::obj_npc_bastrel_fisherman, asset::obj_key_ferrowyn_map13, 232, 176, -200};

}  // namespace

// ---- Subtitle table runner ----------------------------------------------------------------

namespace cutscenes {

// Turns the frame numbers into runtime values once, so the per-step search only compares. Each
// entry keeps its position as index, which later picks the text. The count must not be negative:
// cast to size_t it would become a huge reserve.
CaseTable::CaseTable(const double* frames, int32_t count) {
    m_entries.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) m_entries.push_back({RValue(frames[i]), i});
    g_caseTablesBuilt.fetch_add(1);
}

// The number of tables built from frame lists so far; destroying a table does not lower it.
int32_t SubtitleCaseTablesBuilt() { return g_caseTablesBuilt.load(); }

// One step of a subtitle table: moves the frame count on, then changes the text if an entry starts
// on exactly that frame. The parameter incrementLine only sets the line reported for the increment
// and has no effect on timing.
void RunSubtitleTable(ScriptFrame& f, int32_t scriptId, double finalFrame, int32_t incrementLine,
                      const CaseTable& (*cases)(), const RValue& (*text)(int32_t)) {
    Script_GetFunctionObject(scriptId);
    f.line(2);
    // Without focus the count stands still, as the picture and voice do under Hold, so the
    // subtitles stay in step with them.
    const RValue focus = f.call(f_window_has_focus);
    if (RValue_ToBool(&focus)) {
        f.line(4);
        RValue duration = f.self(v_duration).get();
        const RValue last(finalFrame);
        // Counts until the value equals finalFrame, then stays there: with 300, 299 becomes 300
        // and later steps add nothing. The test is for equality, not for less than, so finalFrame
        // must be a whole number that the count can land on.
        if (RValue_Compare(&duration, &last, g_MathEpsilon, false) != 0) {
            f.line(incrementLine);
            duration += 1;
            f.self(v_duration) = duration;
        }
    }
    f.line(10);
    // Read again after the increment, so an entry for frame 1 is shown on the first step with
    // focus.
    const RValue now = f.self(v_duration).get();
    const std::vector<SubtitleCase>& entries = cases().Entries();
    // The first entry for the frame wins, and a later one with the same frame is not reached. When
    // none matches, the text is left alone, which keeps a subtitle on screen until the next entry.
    for (const SubtitleCase& entry : entries) {
        if (RValue_Compare(&entry.value, &now, g_MathEpsilon, false) != 0) continue;
        const int32_t k = entry.index;
        // Guards the text lookup: an index outside the table ends the search with the text
        // unchanged.
        if (k < 0 || k >= static_cast<int32_t>(entries.size())) break;
        // Each entry takes up four reported lines: entry 0 reports 13 and 14, entry 2 reports 21
        // and 22.
        f.line(13 + 4 * k);
        f.self(v_sub_text) = text(k);
        f.line(14 + 4 * k);
        break;
    }
}

// Wraps the table's script as a method and stores it in the global, so it can be called through
// that variable.
void BindSubtitleTable(ScriptFrame& f, const VariableRecord& variable, ScriptFunction table) {
    f.line(1);
    f.global(variable) = f.method(table);
}

// ---- The common shape ---------------------------------------------------------------------

void StoryCreate(Frame& f, const VariableRecord& voice, bool darkRoom) {
    f.line(1);
    Open(f, f.global(voice).get(), darkRoom);
}

void StoryStep(Frame& f, const VariableRecord& voice) {
    f.line(1);
    Hold(f);
    if (!Skipped(f)) return;
    // The voice is read from the global again, so that must still hold the sound Create started.
    // It is stopped before Thaw, which would otherwise resume it if it was paused.
    f.call(f_audio_stop_sound, f.global(voice).get());
    Thaw(f);
    f.call(f_instance_destroy);
}

// The end by animation rather than by skip: the voice is not stopped here, so a last word may run
// on into the game.
void StoryEnd(Frame& f) {
    f.line(1);
    Thaw(f);
    f.call(f_instance_destroy);
}

// Hands out one numbered reward. The numbers are the contract with the callers; one without a case
// does nothing.
void Grant(Frame& f, int32_t grant) {
    f.line(20);
    switch (grant) {
        case 1: GrantItem(f, g_item_unlocked_magic_cloak, 0); break;
        case 2:
            // The selection is touched only on the first grant, and only when nothing is selected.
            if (NotGranted(f, g_have_bread)) {
                f.global(g_have_bread) = true;
                if (Equals(f.global(g_last_item), RValue(kNoItem)))
                    f.global(g_last_item) = double(asset::obj_inv_bread);
            }
            break;
        case 3: GrantItem(f, g_item_unlocked_power_glove, asset::obj_inv_power_glove); break;
        case 4:
            if (NotGranted(f, g_item_unlocked_magic_cape)) {
                f.global(g_item_unlocked_magic_cape) = true;
                if (Equals(f.global(g_last_item), RValue(kNoItem)))
                    f.global(g_last_item) = double(asset::obj_inv_magic_cape);
                // The cape takes the place of a selected shroud. With the shroud selected the
                // selection becomes the cape; with the flute selected it stays the flute.
                if (Equals(f.global(g_last_item), RValue(double(asset::obj_inv_shroud))))
                    f.global(g_last_item) = double(asset::obj_inv_magic_cape);
            }
            break;
        case 5: GrantItem(f, g_item_unlocked_green_shroud, asset::obj_inv_shroud); break;
        case 6: GrantItem(f, g_item_unlocked_canteen, 0); break;
        case 7: GrantItem(f, g_item_unlocked_cloak, 0); break;
        case 8: GrantItem(f, g_item_unlocked_flute, asset::obj_inv_flute); break;
        case 9:
            // Sets type 3 whatever lantern is held.
            if (!Equals(f.global(g_lanterntype), RValue(3.0))) f.global(g_lanterntype) = 3.0;
            break;
        case 10:
            // Raises 0 or 1 to 2 and leaves 3 alone, so a lantern from case 9 is not lowered. The
            // order of the two tests does not matter, as 2 matches neither.
            if (Equals(f.global(g_lanterntype), RValue(0.0))) f.global(g_lanterntype) = 2.0;
            if (Equals(f.global(g_lanterntype), RValue(1.0))) f.global(g_lanterntype) = 2.0;
            break;
        default: break;
    }
}

}  // namespace cutscenes

using cutscenes::StoryEnd;
using cutscenes::StoryStep;

// ---- The template: its voice in `csa_audio`, skipped by Z or the first pad's face button ------

ZSC_EVENT(cs_template, Create, 0) {
    ZSC_LINE(1);
    Open(*this, self(v_csa_audio).get(), false);
}
ZSC_EVENT(cs_template, Step, 0) {
    ZSC_LINE(1);
    TemplateStep<v_csa_audio>(*this);
}
ZSC_EVENT(cs_template, Other, 7) { StoryEnd(*this); }

// ---- The four that leave a key --------------------------------------------------------------

ZSC_EVENT(cs_virstenna_palace_map7, Create, 0) { KeyCreate(*this, g_csa_virstenna_palace_map7, kAlmeth, false); }
ZSC_EVENT(cs_virstenna_palace_map7, Step, 0) { KeyStep(*this, g_csa_virstenna_palace_map7, kAlmeth); }
ZSC_EVENT(cs_virstenna_palace_map7, Other, 7) { KeyEnd(*this, kAlmeth); }

ZSC_EVENT(cs_virstenna_palace_map11, Create, 0) { KeyCreate(*this, g_csa_virstenna_palace_map11, kPrastevin, false); }
ZSC_EVENT(cs_virstenna_palace_map11, Step, 0) { KeyStep(*this, g_csa_virstenna_palace_map11, kPrastevin); }
ZSC_EVENT(cs_virstenna_palace_map11, Other, 7) { KeyEnd(*this, kPrastevin); }

// The true keeps obj_dark_room active during the scene; the other key cutscenes let it be
// deactivated.
ZSC_EVENT(cs_ostrevane_tower_map2, Create, 0) { KeyCreate(*this, g_csa_ostrevane_tower_map2, kSeffridon, true); }
ZSC_EVENT(cs_ostrevane_tower_map2, Step, 0) { KeyStep(*this, g_csa_ostrevane_tower_map2, kSeffridon); }
ZSC_EVENT(cs_ostrevane_tower_map2, Other, 7) { KeyEnd(*this, kSeffridon); }

ZSC_EVENT(cs_quenvelt_map4, Create, 0) {
    KeyCreate(*this, g_csa_quenvelt_map4, kFisherman, false);
    ZSC_LINE(20);
    // Set as the scene opens, so skipping it cannot lose the flag.
    if (NotGranted(*this, g_free_fisherman)) global(g_free_fisherman) = true;
}
ZSC_EVENT(cs_quenvelt_map4, Step, 0) { KeyStep(*this, g_csa_quenvelt_map4, kFisherman); }
ZSC_EVENT(cs_quenvelt_map4, Other, 7) { KeyEnd(*this, kFisherman); }

// ---- Rewards --------------------------------------------------------------------------------

ZSC_EVENT(cs_virstenna_palace_map6, Create, 0) {
    Open(*this, global(g_csa_virstenna_palace_map6).get(), false);
    // The life is granted at the opening, so a skip only cuts the scene short. The flag keeps a
    // second viewing from adding another.
    LifeUp(*this, g_vorlisk_life, RValue(asset::virstenna_palace_map6));
}
ZSC_EVENT(cs_virstenna_palace_map6, Step, 0) { RewardStep(*this, g_csa_virstenna_palace_map6); }
ZSC_EVENT(cs_virstenna_palace_map6, Other, 7) { RewardEnd(*this); }

ZSC_EVENT(cs_ostrevane_tower_map3_2, Create, 0) {
    Open(*this, global(g_csa_ostrevane_tower_map3_2).get(), false);
    LifeUp(*this, g_varkhelm_life, RValue(asset::ostrevane_tower_map3));
}
ZSC_EVENT(cs_ostrevane_tower_map3_2, Step, 0) { RewardStep(*this, g_csa_ostrevane_tower_map3_2); }
ZSC_EVENT(cs_ostrevane_tower_map3_2, Other, 7) { RewardEnd(*this); }

ZSC_EVENT(cs_fairy_pool_3, Create, 0) {
    Open(*this, global(g_csa_fairy_pool_3).get(), true);
    // The dust and the canteen are given in whatever room the scene runs; only the life below
    // depends on the room.
    FairyDust(*this);
    CanteenRefill(*this);
    LifeUp(*this, g_fairy_life, RValue(asset::fairy_pool));
}
const cutscenes::StoryEvents<"cs_fairy_pool_3", g_csa_fairy_pool_3> fairyPool3;

ZSC_EVENT(cs_fairy_pool_4, Create, 0) {
    Restore(*this, global(g_csa_fairy_pool_4).get(), true, RValue(asset::fairy_pool));
}
const cutscenes::StoryEvents<"cs_fairy_pool_4", g_csa_fairy_pool_4> fairyPool4;

ZSC_EVENT(cs_quenvelt_map3_1, Create, 0) {
    Restore(*this, global(g_csa_quenvelt_map3_1).get(), false, RValue(asset::quenvelt_map3));
}
const cutscenes::StoryEvents<"cs_quenvelt_map3_1", g_csa_quenvelt_map3_1> quenveltMap31;

ZSC_EVENT(cs_quenvelt_map3_2, Create, 0) {
    Restore(*this, global(g_csa_quenvelt_map3_2).get(), false, RValue(asset::quenvelt_map3));
}
const cutscenes::StoryEvents<"cs_quenvelt_map3_2", g_csa_quenvelt_map3_2> quenveltMap32;

ZSC_EVENT(cs_ferrowyn_map13_2, Create, 0) {
    Open(*this, global(g_csa_ferrowyn_map13_2).get(), false);
    // No room test here: a sword of 1 or 2 becomes 3 wherever the scene is played.
    SwordTo(*this, 3);
}
const cutscenes::StoryEvents<"cs_ferrowyn_map13_2", g_csa_ferrowyn_map13_2> ferrowynMap132;

// The reward templates: voice and room in instance variables, the whole grant in that room only.
ZSC_EVENT(cs_lifeup_template, Create, 0) {
    Open(*this, self(v_csa_audio).get(), false);
    ZSC_LINE(10);
    const RValue room = self(v_currentroom).get();
    // All uses of this template share the one flag, so once it is set, a further use in its room
    // raises only the health event and adds no life.
    if (Equals(global(v_room), room)) LifeUp(*this, g_scriptedlife, room);
}
ZSC_EVENT(cs_lifeup_template, Step, 0) { TemplateStep<v_csa_audio>(*this); }
ZSC_EVENT(cs_lifeup_template, Other, 7) { StoryEnd(*this); }

ZSC_EVENT(cs_swordgrade_template, Create, 0) {
    Open(*this, self(v_csa_audio).get(), false);
    ZSC_LINE(10);
    const RValue room = self(v_currentroom).get();
    // SwordTo has no room test of its own, so this one is needed to keep the upgrade to the
    // template's room.
    if (Equals(global(v_room), room)) {
        SwordTo(*this, 2);
        HealthRefill(*this, room);
    }
}
// GradeSword runs on a skip, just before the voice is stopped.
ZSC_EVENT(cs_swordgrade_template, Step, 0) { TemplateStep<v_csa_audio, GradeSword>(*this); }
ZSC_EVENT(cs_swordgrade_template, Other, 7) { StoryEnd(*this); }

ZSC_EVENT(cs_healthrestore_template, Create, 0) {
    // This template keeps its voice in csa_sound, not csa_audio; its Step must name the same
    // variable or it would stop the wrong sound.
    Open(*this, self(v_csa_sound).get(), false);
    ZSC_LINE(10);
    const RValue room = self(v_currentroom).get();
    if (Equals(global(v_room), room)) HealthRefill(*this, room);
}
ZSC_EVENT(cs_healthrestore_template, Step, 0) { TemplateStep<v_csa_sound>(*this); }
ZSC_EVENT(cs_healthrestore_template, Other, 7) { StoryEnd(*this); }

// ---- The cutscene parent: a running cutscene cancels the pad's vibration ----------------------

ZSC_EVENT(par_cutscene, Step, 0) {
    ZSC_LINE(1);
    // Tested on every step, so a vibration asked for in the middle of the scene is cancelled as
    // well.
    if (Equals(global(g_rumble), RValue(true))) global(g_rumble) = false;
}

// ---- The subtitle object --------------------------------------------------------------------

ZSC_DECLARE_SCRIPT(scr_subtitles);
ZSC_DECLARE_SCRIPT(draw_text_outlined);

ZSC_EVENT(obj_subtitles, Create, 0) {
    ZSC_LINE(1);
    self(v_sub_text) = ZSC_STR("");
    // The frame count that RunSubtitleTable moves on; it must exist before the first Step runs the
    // tables.
    self(v_duration) = 0.0;
    call(f_instance_activate_object, asset::input_controller_object);
}

ZSC_EVENT(obj_subtitles, Step, 0) {
    ZSC_LINE(1);
    script(zsc_Script_scr_subtitles);
    ZSC_LINE(2);
    // A fade ends the subtitles even if a cutscene instance still exists.
    if (Exists(*this, asset::obj_fade)) {
        // The font is drawing state that outlives this object, and Draw leaves the subtitle font
        // set, so the game's own font is put back before leaving. The cast drops any fraction of
        // the stored font number.
        call(f_draw_set_font, static_cast<double>(static_cast<int64_t>(real(global(g_font).get()))));
        call(f_instance_destroy);
    }
    ZSC_LINE(6);
    // The ways a cutscene ends destroy only the cutscene itself; this test is what removes the
    // subtitles after it.
    if (!Exists(*this, asset::par_cutscene)) {
        call(f_draw_set_font, static_cast<double>(static_cast<int64_t>(real(global(g_font).get()))));
        call(f_instance_destroy);
    }
}

// Draw 64 is the GUI draw event, so the positions below are on the screen layer and do not move
// with the view.
ZSC_EVENT(obj_subtitles, Draw, 64) {
    ZSC_LINE(1);
    if (!Holds(global(g_subtitles_enabled), RValue(true))) return;
    ZSC_LINE(3);
    call(f_draw_set_font, static_cast<double>(static_cast<int64_t>(real(global(g_txt_font).get()))));
    call(f_draw_set_halign, 1.0);
    call(f_draw_set_valign, 0.0);
    double x = 192, y = 180, width = 360;
    // The changed camera is tested first and wins over widescreen. Because Holds is false for an
    // unset variable, an unset option here counts as changed, and likewise as widescreen in the
    // next test.
    if (!Holds(global(g_camera_changed), RValue(false))) {
        x = 160, y = 150, width = 310;
    } else if (!Holds(global(g_widescreen_on), RValue(false))) {
        x = 214, y = 180, width = 360;
    }
    ZSC_LINE(12);
    script(zsc_Script_draw_text_outlined, x, y, 0.0, kWhite, self(v_sub_text).get(), kLineSeparation, width);
}

// function scr_subtitles(): the running cutscenes' tables in the chosen language.
ZSC_SCRIPT(scr_subtitles) {
    ZSC_LINE(1);
    // The language number is also the column in each row's tables. With the language unset or
    // outside 0 to 6, no table runs and the text stays as it is.
    for (int32_t k = 0; k < 7; ++k) {
        if (!Holds(global(g_lang), RValue(static_cast<double>(k)))) continue;
        // The search does not stop at the first hit: if objects of two rows exist, both tables
        // run, in row order.
        for (int32_t row = 0; row < cutscenes::kSubtitleDispatchCount; ++row) {
            const cutscenes::DispatchRow& r = cutscenes::kSubtitleDispatch[row];
            if (Exists(*this, r.object)) script(r.tables[k]);
        }
    }
}
ZSC_GLOBAL_SCRIPT(__scr_subtitles) { global(g_scr_subtitles) = method(zsc_Script_scr_subtitles); }

// function scr_cutscene_audio(): the voices of the chosen language, streamed from "voice/" in
// English, Spanish, Italian and Russian, the dubbed sound assets in French, German and Dutch. A
// second call makes new streams and leaves the earlier ones allocated.
ZSC_SCRIPT(scr_cutscene_audio) {
    ZSC_LINE(1);
    constexpr int32_t kStreamed[] = {0, 1, 5, 6};
    for (int32_t k = 0; k < 7; ++k) {
        if (!Equals(global(g_lang), RValue(static_cast<double>(k)))) continue;
        const bool streamed = std::find(std::begin(kStreamed), std::end(kStreamed), k) != std::end(kStreamed);
        // Replaces the whole set of voices in one go, so no voice in the table is left in the
        // earlier language.
        for (int32_t row = 0; row < cutscenes::kVoiceCount; ++row) {
            const cutscenes::VoiceRow& v = cutscenes::kVoices[row];
            // The dubbed assets are stored without gaps: language 2 takes dubbed[0], 3 takes
            // dubbed[1] and 4 takes dubbed[2]. A language moved in or out of kStreamed needs this
            // mapping changed with it.
            if (streamed)
                global(*v.global) = call(f_audio_create_stream, str(v.file));
            else
                global(*v.global) = static_cast<double>(v.dubbed[k == 2 ? 0 : k == 3 ? 1 : 2]);
        }
    }
}
ZSC_GLOBAL_SCRIPT(__scr_cutscene_audio) { global(g_scr_cutscene_audio) = method(zsc_Script_scr_cutscene_audio, false); }
