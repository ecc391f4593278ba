// The hint screen: the hint verb freezes the game behind one paragraph of advice, chosen every
// step by `scr_hints` from the language, the area the player is in and that area's progress
// flags; the next press of the verb returns to the game.
//
// The advice is data: each area has a list of rows (a test on its progress flags and the text it
// gives), the first row whose test holds wins, and every text has a cell per language. All
// languages share the rows; they differ only in their texts.
#include <cmath>
#include <iterator>

#include "game/records.h"
#include "game/text_tables.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

ZSC_DECLARE_SCRIPT(draw_text_outlined);
ZSC_DECLARE_SCRIPT(scr_hints);

namespace {

ZSC_DEFINE_GLOBAL(g_scr_hints, "scr_hints");

// The progress flags the rows test.
ZSC_DEFINE_GLOBAL(g_wand_of_brellin, "item_unlocked_wand_of_brellin");

ZSC_DEFINE_VARIABLE(v_hint_text, "hint_text");

// ---- The texts -------------------------------------------------------------------------------

enum Text {
    kExplored,
    kHowDidYou,
    kFisherman,
    kCorvathe,
    kPalaceWizard,
    kRescueAlmeth,
    kPainting,
    kGateKey,
    kTriskarn,
    kWitches,
    kNest,
    kCaptainAndNest,
    kSearchNest,
    kCaptain,
    kSpore,
    kQuillaneFeathers,
    kNoctivel,
    kHungryGirl,
    kTreetops,
    kGuestPalace,
    kThraxivarSight,
    kWand,
    kFaceThraxivar,
    kFerrowyn,
    kNessaly,
    kRoost,
    kMagicCloak,
    kFishermanRumour,
    kSmith,
    kDruvane,
    kQuelmancer,
    kTownsfolk,
    kTollivar,
    kTextCount
};

// The English texts are the game's. The other languages' explored texts are their own; their
// other cells are placeholders of ours, one sentence per language, until the game's text data
// gives the translations. A cell left null has no text: the screen then shows none.
constexpr const char* kPlaceholderHint[game::kLanguageCount] = {
    nullptr,
    "Todavía no tengo un consejo para este lugar, querida.",
    "Je n'ai pas encore de conseil pour cet endroit, ma chère.",
    "Für diesen Ort habe ich noch keinen Rat, meine Liebe.",
    "Voor deze plek heb ik nog geen raad, lieverd.",
    "Per questo posto non ho ancora un consiglio, cara.",
    "У меня пока нет совета для этого места, дорогуша.",
};

constexpr const char* kExploredTexts[game::kLanguageCount] = {
    "You've explored this place to the best of your ability, dearie.",
    "Has explorado este lugar tan bien como podías, querida.",
    "Tu as exploré cet endroit du mieux que tu pouvais, ma chère.",
    "Du hast diesen Ort so gut erkundet, wie du konntest, meine Liebe.",
    "Je hebt deze plek zo goed verkend als je kon, lieverd.",
    "Hai esplorato questo posto meglio che potevi, cara.",
    "Ты исследовала это место как могла, дорогуша.",
};

// The English text of every hint but the explored one, by Text.
constexpr const char* kEnglish[kTextCount] = {
    nullptr,
    "Hmm, how did you manage to see this, dearie? Curious indeed.",
    "Bastrel the fisherman picked a most dreadful spot to try casting his net. Bring something to blast rock and "
    "free him, dearie.",
    "Corvathe is quite brave, refusing to leave her home and knitting behind. Sadly, her house key was stolen by a "
    "foul horned creature. Once you can see her, perhaps she can fashion something for you to wrap up nasties with "
    "lots of wrappings?",
    "What has happened to Duke Prastevin's palace?! Vorlysk the wizard has imprisoned the brave Lord Almeth! He "
    "appears weak to a direct blow in the chest...",
    "With Vorlysk dead, you should be able to rescue Lord Almeth from a nearby cell.",
    "Oh, my! I can't believe the Duke betrayed Ondvale like this! You heard Lord Almeth, go to a room with a large "
    "painting next to the door and strike it to receive the key to Prastevin's chambers.",
    "Don't forget to take that key to Maldoviq's gate the Duke dropped!",
    "Triskarns love dark caves, and treasure even moreso. Perhaps it is hoarding a crystal of some sort?",
    "These hideous witches need to go to the underworld! Cleanse the pool of their presence and free the frozen "
    "fairies.",
    "Oh, this dreadful place is too scary! An Haldrevin nest looms at the top of the ship's lookout post. I think "
    "they've taken the captain's quarters key there. Hm, there appears to be something in the nest, as well...",
    "The captain of this ship was known to 'reflect' quite often. You should see what resides in his quarters. Oh, "
    "but don't forget to search that Haldervin nest, Saphrine!",
    "Don't forget to search that Haldrevin nest, Saphrine!",
    "The captain of this ship was known to 'reflect' quite often. You should see what resides in his quarters.",
    "The mysterious Ruvelle Spore grows in the depths of the forest. I believe Tollivar was looking for one, so try "
    "to seek it out.",
    "Quillane the friendly forest fairy will help out kind-hearted travelers. She's particularly fond of feathers. "
    "Perhaps you can pluck one from an Haldrevin nest?",
    "Dispose of that nasty Noctivel in the barn, dear. Oh, but you'll need something to light up the dark...perhaps "
    "you should search one of the unlocked homes?",
    "Give that poor hungry child, Ellivry, something to eat! I believe she wants some kind of egg dish, yes? I know "
    "an Haldrevin nest infested one of the homes in Ferrowyn's back alley.",
    "I believe I saw Quillane the forest fairy climbing in the treetops, dear. You should see what she's up to.",
    "Oh, what has happened to the guest palace? There are invisible monsters everywhere! The front gate is locked, "
    "but maybe Duke Prastevin has the key?",
    "Why, this palace has become Thraxivar's new lair! Oh my, your father is here! But you lack the sight to see the "
    "enemies within. Maybe Quillane, the forest fairy, can clarify your vision?",
    "Saphrine, though you are brave and well-prepared, you have no hope of defeating Thraxivar without the sacred "
    "treasure of the land, the Wand of Brellin. Pry it from Druvane's evil clutches before facing the prince of "
    "darkness.",
    "You are ready to face Thraxivar and rescue your father, dear. I am so proud of you. The Kaleth of Wisdom "
    "mentions that a 'well of hope holds the key to Thraxivar' as well as 'falling'...good luck!",
    "Ah, Ferrowyn, the bustling port town...wait, where is everyone? Oh dear, there are monsters! Worse, a foul "
    "Sethrawn has taken up residency in the church! He's shrouded in darkness, but maybe a 'shroud' is the key to "
    "his unwrapping!",
    "Nessaly's the only one crazy enough to stay here with all these monsters! Well, other than Gantibel the greedy "
    "shopkeep, that is. You should see if she has anything to offer those who'd battle the forces of evil.",
    "That building in the back alley has become a filthy Haldrevin roost! They may have left behind a valuable egg "
    "in their nest. They make great omelettes!",
    "Once you've found some fairies to give you their dust, Nessaly should be able to weave a nice magic cloak for "
    "you.",
    "Rumor around the village says the poor fisherman Bastrel is stuck somewhere in Quenvelt. You should "
    "investigate!",
    "I believe that nice fisherman, Bastrel, has taken up smithing now! I think he'll be able to temper your sword "
    "if you give him the right kind of crystal.",
    "Druvane the terrible hungry beast will make you his dinner if you're not careful! He guards the most precious "
    "treasure on the island, needed to vanquish Thraxivar. Wait for him to 'pucker up' and give him a good "
    "slashing!",
    "Quelmancer can only be beaten by his own spells. You'll need a way to 'reflect' his attacks. He has the vain - "
    "erm, I mean, fair - Lady Ivrenne captured. Maybe she'll reward you if you free her?",
    "All the Ferrowyn townsfolk have been captured! Free poor Seffridon the baker and Mayor Tobrevault, dearie, and "
    "make sure to give that Iron Varkhelm a good beating!",
    "Speak to Tollivar, the mad alchemist, at the edge of the swamp. Once you have a spore from the Ruvelle Forest, "
    "you should see what he can transmute for you.",
};

// The text of a hint in a language (0-6); null when the table has none.
const char* HintText(int language, Text t) {
    if (t == kExplored) return kExploredTexts[language];
    return language == 0 ? kEnglish[t] : kPlaceholderHint[language];
}

// ---- The rows --------------------------------------------------------------------------------

enum class Test {
    Always,
    IsFalse,         // the flag compares equal to false
    IsNotTrue,       // the flag compares unequal to true
    Equals,          // the number compares equal to the value
    Differs,         // the number compares unequal to the value
    FalseAndEquals,  // the flag is false and the number equals the value
};

struct Row {
    Test test;
    VariableRecord* flag;    // the flag tested (IsFalse, IsNotTrue, FalseAndEquals)
    VariableRecord* number;  // the number tested (Equals, Differs, FalseAndEquals)
    double value;
    Text text;
};

constexpr Row Always(Text t) {
    return {Test::Always, nullptr, nullptr, 0, t};
}
constexpr Row IfFalse(VariableRecord& flag, Text t) {
    return {Test::IsFalse, &flag, nullptr, 0, t};
}
constexpr Row IfNotTrue(VariableRecord& flag, Text t) {
    return {Test::IsNotTrue, &flag, nullptr, 0, t};
}
constexpr Row IfIs(VariableRecord& number, double value, Text t) {
    return {Test::Equals, nullptr, &number, value, t};
}
constexpr Row IfNot(VariableRecord& number, double value, Text t) {
    return {Test::Differs, nullptr, &number, value, t};
}

// Area by area (the `in_world` numbers 0 to 15): the first row that holds gives the text. Area 14
// is the exception, handled by Tower below.
const Row kArea0[] = {Always(kHowDidYou)};
const Row kArea1[] = {IfFalse(g_free_fisherman, kFisherman), Always(kExplored)};
const Row kArea2[] = {IfFalse(g_green_shroud, kCorvathe), Always(kExplored)};
const Row kArea3[] = {IfFalse(g_vorlisk_dead, kPalaceWizard), IfFalse(g_virstenna_palace_map10_key, kRescueAlmeth),
                      IfFalse(g_prastevin_capture, kPainting), IfFalse(g_maldoviq_palace_map4_key, kGateKey),
                      Always(kExplored)};
const Row kArea4[] = {IfFalse(g_heat_crystal, kTriskarn), Always(kExplored)};
const Row kArea5[] = {IfFalse(g_fairy_life, kWitches), Always(kExplored)};
const Row kArea6[] = {IfFalse(g_tressomar_ship_map4_key, kNest),
                      {Test::FalseAndEquals, &g_haldrevin_feather, &g_shieldtype, 1, kCaptainAndNest},
                      IfFalse(g_haldrevin_feather, kSearchNest),
                      IfIs(g_shieldtype, 1, kCaptain),
                      Always(kExplored)};
const Row kArea7[] = {IfFalse(g_ruvelle_spore, kSpore), IfFalse(g_magic_cape, kQuillaneFeathers), Always(kExplored)};
const Row kArea8[] = {IfIs(g_lanterntype, 0, kNoctivel), IfFalse(g_flute, kHungryGirl), Always(kExplored)};
const Row kArea9[] = {IfIs(g_lanterntype, 3, kExplored), Always(kTreetops)};
const Row kArea10[] = {IfFalse(g_maldoviq_palace_map4_key, kGuestPalace), IfNot(g_lanterntype, 3, kThraxivarSight),
                       IfFalse(g_wand_of_brellin, kWand), IfFalse(g_maldoviq_palace_map9_key, kFaceThraxivar),
                       Always(kExplored)};
const Row kArea11[] = {IfFalse(g_sethrawn_dead, kFerrowyn),
                       IfFalse(g_cloak, kNessaly),
                       IfFalse(g_haldrevin_egg, kRoost),
                       IfFalse(g_magic_cloak, kMagicCloak),
                       IfNotTrue(g_free_fisherman, kFishermanRumour),
                       IfNot(g_swordtype, 3, kSmith),
                       Always(kExplored)};
const Row kArea12[] = {IfFalse(g_wand_of_brellin, kDruvane), Always(kExplored)};
const Row kArea13[] = {IfFalse(g_canteen, kQuelmancer), Always(kExplored)};
const Row kArea15[] = {IfFalse(g_power_glove, kTollivar), Always(kExplored)};

struct Area {
    const Row* rows;
    size_t count;
};
template <size_t N>
constexpr Area Rows(const Row (&rows)[N]) {
    return {rows, N};
}
constexpr int kTower = 14;
const Area kAreas[] = {Rows(kArea0),  Rows(kArea1),  Rows(kArea2), Rows(kArea3), Rows(kArea4),  Rows(kArea5),
                       Rows(kArea6),  Rows(kArea7),  Rows(kArea8), Rows(kArea9), Rows(kArea10), Rows(kArea11),
                       Rows(kArea12), Rows(kArea13), {nullptr, 0}, Rows(kArea15)};
constexpr int kAreaCount = static_cast<int>(std::size(kAreas));

bool Holds(Frame& f, const Row& row) {
    const auto flagIs = [&](bool v) { return f.global(*row.flag) == RValue(v); };
    switch (row.test) {
        case Test::Always:
            return true;
        case Test::IsFalse:
            return flagIs(false);
        case Test::IsNotTrue:
            return !flagIs(true);
        case Test::Equals:
            return f.global(*row.number) == RValue(row.value);
        case Test::Differs:
            return f.global(*row.number) != RValue(row.value);
        case Test::FalseAndEquals:
            return flagIs(false) && f.global(*row.number) == RValue(row.value);
    }
    return false;
}

// The area `in_world` names, tested number by number as the script tests it; -1 for none.
int AreaOf(Frame& f) {
    const RValue area = f.global(g_in_world).get();
    for (int a = 0; a < kAreaCount; ++a)
        if (area == RValue(static_cast<double>(a))) return a;
    return -1;
}

void Say(Frame& f, int language, Text t) {
    const char* text = HintText(language, t);
    f.self(v_hint_text) = text ? text : "";
}

// The tower: the townsfolk text unless the lantern is the second one; the best lantern with the
// Varkhelm beaten shows the explored text whatever came before.
void Tower(Frame& f, int language) {
    Say(f, language, f.global(g_lanterntype) == RValue(2.0) ? kExplored : kTownsfolk);
    if (f.global(g_lanterntype) == RValue(3.0) && f.global(g_varkhelm_dead) == RValue(true))
        Say(f, language, kExplored);
}

bool IsNumber(const RValue& v) {
    const uint32_t kind = v.Kind();
    return (kind == KIND_REAL || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_REF) &&
           std::isfinite(static_cast<double>(v));
}

// The music's gain, at once; a `music` that holds no sound (unset, -1, text) is left alone.
void MusicGain(Frame& f, double gain) {
    const RValue music = f.global(g_music).get();
    if (!IsNumber(music) || !(static_cast<double>(music) >= 0)) return;
    f.call(f_audio_sound_gain, music, gain, 0.0);
}

// Where the text stands and how it wraps, by the view's width.
struct Layout {
    double x, separation, width;
};
constexpr Layout kNarrow{160, 16, 274}, kWide{214, 20, 324}, kNormal{192, 20, 324};
constexpr double kTextY = 60, kBlack = 0, kWhite = 16777215;
constexpr double kHintFont = 6;
constexpr double kRussian = 6;

}  // namespace

// function scr_hints(): the hint of the language, area and progress, into `hint_text`.
ZSC_SCRIPT(scr_hints) {
    ZSC_LINE(1);
    const int language = game::LanguageOf(global(g_lang).get());
    if (language < 0) return;
    const int area = AreaOf(*this);
    if (area < 0) return;
    if (area == kTower) {
        Tower(*this, language);
        return;
    }
    const Area& rows = kAreas[area];
    for (size_t r = 0; r < rows.count; ++r)
        if (Holds(*this, rows.rows[r])) {
            Say(*this, language, rows.rows[r].text);
            return;
        }
}

ZSC_GLOBAL_SCRIPT(__scr_hints) {
    global(g_scr_hints) = method(zsc_Script_scr_hints, false);
}

// Opening: the game stands still but for the input and the dark-room veil; the music drops and
// the pad stops shaking. The press that opened the screen is spent, so it does not close it.
ZSC_EVENT(obj_hint_screen, Create, 0) {
    ZSC_LINE(1);
    self(v_hint_text) = "";
    global(g_key_hint) = false;
    call(f_instance_deactivate_all, true);
    call(f_instance_activate_object, asset::input_controller_object);
    call(f_instance_activate_object, asset::obj_dark_room);
    ZSC_LINE(6);
    MusicGain(*this, 0.4);
    global(g_rumble) = false;
}

ZSC_EVENT(obj_hint_screen, Step, 0) {
    ZSC_LINE(1);
    if (truth(global(g_key_hint))) {
        global(g_crouch) = false;
        call(f_instance_activate_all);
        MusicGain(*this, 1);
        const RValue font = global(g_font).get();
        if (IsNumber(font)) call(f_draw_set_font, font);
        call(f_instance_destroy);
    }
    ZSC_LINE(9);
    script(zsc_Script_scr_hints);
}

ZSC_EVENT(obj_hint_screen, Draw, 64) {
    ZSC_LINE(1);
    const int language = game::LanguageOf(global(g_lang).get());
    RValue font(kHintFont);
    if (language == 0 || language == static_cast<int>(kRussian)) {
        font = global(g_txt_font).get();
        if (!IsNumber(font)) font = RValue(-1.0);  // no language font chosen yet: the default one
    }
    call(f_draw_set_font, font);
    call(f_draw_set_halign, 1.0);
    if (language == static_cast<int>(kRussian)) call(f_draw_set_valign, 0.0);
    ZSC_LINE(5);
    const Layout& l = truth(global(g_camera_changed)) ? kNarrow : truth(global(g_widescreen_on)) ? kWide : kNormal;
    const RValue text = self(v_hint_text).get();
    script(zsc_Script_draw_text_outlined, l.x, kTextY, kBlack, kWhite, text, l.separation, l.width);
}
