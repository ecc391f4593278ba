// The stand-in game's looks and sounds by family. Each sprite row whose shape is left to the table
// gets the shape (and, for some families, the colour) of the first rule its name matches, so that
// the player, enemies, bosses, townsfolk, doors, keys, pickups, platforms and walls are told
// apart at a glance. Every sound index gets a short tone whose wave, pitch and sweep say what
// kind of event played it; the cutscenes' dubbed voices get a spoken-sounding warble.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "tools/assets/asset_table.h"
#include "tools/assets/cutscene_data.h"

namespace assets {

namespace {

// How a family recolours a row: kept, or moved into the family's range of hues (rows of one
// family stay told apart from each other by their own hue, lightness and saturation).
enum class Tint { Keep, Enemy, Boss, Townsfolk, Money, Platform, HeartPink };

enum class Match { Exact, Prefix, Contains };

struct LookRule {
    Match match;
    const char* pattern;
    Shape shape;
    Tint tint = Tint::Keep;
};

// The ground enemies' and the bosses' names.
constexpr const char* kEnemyStems[] = {"tesmulan", "fenwyse",  "gruskett", "kelbrin",  "boars",    "bots",
                                       "helvacor", "spindrax", "ulgarraths", "oskerrin", "yervassil", "zibbran",
                                       "vasquill", "vethgrip", "quimbrel", "tarngrip"};
constexpr const char* kBossStems[] = {"witch_",  "noctivel", "varkhelm",  "sethrawn", "vorlisk",
                                      "triskarn", "druvane", "quelmancer", "thraxivar"};

// In order: the first rule a name matches holds. Projectiles come before the families that throw
// them, and the hazards' fires after the enemies named after fire.
constexpr LookRule kRules[] = {
    // What flies: small bright discs; the sword's beam a diamond.
    {Match::Exact, "spr_fire_oskerrin_fire", Shape::Disc},
    {Match::Exact, "spr_vasquill_rock", Shape::Disc},
    {Match::Exact, "spr_spear", Shape::Disc},
    {Match::Exact, "spr_axe", Shape::Disc},
    {Match::Exact, "spr_boomerang", Shape::Disc},
    {Match::Exact, "spr_bread", Shape::Disc},
    {Match::Exact, "spr_bread_stale", Shape::Disc},
    {Match::Exact, "spr_shroud", Shape::Disc},
    {Match::Exact, "spr_wand", Shape::Disc},
    {Match::Exact, "spr_bomb", Shape::Disc},
    {Match::Exact, "spr_varkhelm_drop", Shape::Disc},
    {Match::Exact, "spr_sword_beam", Shape::Diamond},
    // Effects: sparks and puffs.
    {Match::Exact, "spr_bomb_fragment", Shape::Spark},
    {Match::Exact, "spr_block_fx", Shape::Spark},
    {Match::Exact, "spr_hurt", Shape::Spark},
    {Match::Exact, "spr_bomb_blast", Shape::Puff},
    {Match::Exact, "spr_death_puff", Shape::Puff},
    // The player's things.
    {Match::Exact, "spr_shield", Shape::Shield},
    {Match::Exact, "spr_attack_box", Shape::Plain},
    {Match::Exact, "spr_boot_prefetch", Shape::Plain},
    {Match::Prefix, "spr_player_", Shape::Figure},
    {Match::Prefix, "spr_defeated_", Shape::Figure},
    // The world: doors, keys, pickups, platforms, walls and obstacles, hazards.
    {Match::Exact, "spr_door", Shape::Door},
    {Match::Exact, "spr_key", Shape::Key},
    {Match::Exact, "spr_pickup", Shape::Disc},
    {Match::Prefix, "spr_money_", Shape::Gem, Tint::Money},
    {Match::Prefix, "spr_shop_", Shape::Disc},
    {Match::Exact, "spr_block", Shape::Band, Tint::Platform},
    {Match::Exact, "spr_art_ground", Shape::Brick},
    {Match::Exact, "spr_skull_wall", Shape::Brick},
    {Match::Exact, "spr_chains", Shape::Brick},
    {Match::Exact, "spr_boulder", Shape::Disc},
    {Match::Exact, "spr_hazard", Shape::Triangle},
    {Match::Prefix, "spr_creature_", Shape::Box},
    // Menus and meters.
    {Match::Exact, "spr_menu_cursor", Shape::Arrow},
    {Match::Exact, "spr_world_cursor", Shape::Ring},
    {Match::Exact, "spr_menu_panel", Shape::Panel},
    {Match::Exact, "spr_pouch_panel", Shape::Panel},
    {Match::Exact, "spr_lifeup_meter", Shape::Meter},
    {Match::Prefix, "spr_area_", Shape::Plain},
    // Folk and foes.
    {Match::Exact, "spr_npc_fairy", Shape::Heart, Tint::HeartPink},
    {Match::Prefix, "spr_npc_", Shape::Figure, Tint::Townsfolk},
    {Match::Prefix, "spr_flyer_", Shape::Diamond, Tint::Enemy},
};

bool Matches(const LookRule& r, const std::string& name) {
    switch (r.match) {
        case Match::Exact: return name == r.pattern;
        case Match::Prefix: return name.starts_with(r.pattern);
        case Match::Contains: return name.find(r.pattern) != std::string::npos;
    }
    return false;
}

bool HasStem(const std::string& name, const auto& stems) {
    return std::any_of(std::begin(stems), std::end(stems),
                       [&](const char* stem) { return name.find(stem) != std::string::npos; });
}

// The shape and tint of a sprite named `name`.
std::pair<Shape, Tint> LookOf(const std::string& name) {
    const auto rule = std::find_if(std::begin(kRules), std::end(kRules), [&](const LookRule& r) { return Matches(r, name); });
    if (rule != std::end(kRules)) return {rule->shape, rule->tint};
    if (HasStem(name, kEnemyStems)) return {Shape::Figure, Tint::Enemy};
    if (name.starts_with("spr_fire_")) return {Shape::Triangle, Tint::Keep};  // the hazards' leaping fires
    // The bosses' shots before the bosses; their heads as diamonds.
    for (const char* shot : {"_fire", "_ray", "_breath"})
        if (name.find(shot) != std::string::npos && HasStem(name, kBossStems)) return {Shape::Disc, Tint::Keep};
    if (name.find("_head") != std::string::npos) return {Shape::Diamond, Tint::Boss};
    if (HasStem(name, kBossStems)) return {Shape::Figure, Tint::Boss};
    return {Shape::Box, Tint::Keep};
}

// Hue (degrees), saturation and value of a colour, and back.
struct Hsv {
    double h, s, v;
};
Hsv ToHsv(uint32_t argb) {
    const double r = ((argb >> 16) & 0xFF) / 255.0, g = ((argb >> 8) & 0xFF) / 255.0, b = (argb & 0xFF) / 255.0;
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b}), d = hi - lo;
    double h = 0;
    if (d > 0) {
        if (hi == r) h = 60 * std::fmod((g - b) / d + 6, 6);
        else if (hi == g) h = 60 * ((b - r) / d + 2);
        else h = 60 * ((r - g) / d + 4);
    }
    return {h, hi > 0 ? d / hi : 0, hi};
}
uint32_t FromHsv(const Hsv& c, uint32_t alpha) {
    const double C = c.v * c.s, X = C * (1 - std::abs(std::fmod(c.h / 60, 2) - 1)), m = c.v - C;
    double r = 0, g = 0, b = 0;
    switch (static_cast<int32_t>(c.h / 60) % 6) {
        case 0: r = C, g = X; break;
        case 1: r = X, g = C; break;
        case 2: g = C, b = X; break;
        case 3: g = X, b = C; break;
        case 4: r = X, b = C; break;
        default: r = C, b = X; break;
    }
    const auto byte = [](double v) { return static_cast<uint32_t>(std::clamp(std::lround(v * 255), 0L, 255L)); };
    return alpha | byte(r + m) << 16 | byte(g + m) << 8 | byte(b + m);
}

// The colour in the hues from `lo` to `hi` degrees, at least as saturated and bright as given
// (kept when it is all that already). Hue, saturation and brightness are each squeezed into
// their range in order, so rows of different colours stay different.
uint32_t IntoHues(uint32_t argb, double lo, double hi, double minS, double minV) {
    Hsv c = ToHsv(argb);
    const double h = lo < 0 && c.h > 180 ? c.h - 360 : c.h;  // a range may start below 0 (reds)
    const bool inHue = h >= lo && h <= hi && c.s >= 0.2;
    if (inHue && c.s >= minS && c.v >= minV) return argb;
    if (!inHue) c.h = std::fmod(lo + (c.h / 360.0) * (hi - lo) + 360, 360);
    c.s = minS + (1 - minS) * c.s;
    c.v = minV + (1 - minV) * c.v;
    return FromHsv(c, argb & 0xFF000000u);
}

uint32_t Tinted(uint32_t colour, Tint tint) {
    switch (tint) {
        case Tint::Enemy: return IntoHues(colour, -10, 38, 0.55, 0.7);
        case Tint::Boss: return IntoHues(colour, 290, 325, 0.6, 0.75);
        case Tint::Townsfolk: return IntoHues(colour, 200, 235, 0.45, 0.65);
        case Tint::Money: return (colour & 0xFFFFFF) == 0xFFFFFF ? colour : 0xFF30E8E8u;  // the flashing looks stay white
        case Tint::Platform: return 0xFF9098A0u;
        case Tint::HeartPink: return 0xFFF070A8u;
        case Tint::Keep: break;
    }
    return colour;
}

// ---- Sounds ----------------------------------------------------------------------------------

// The tones of the game's named sounds: hits and blocks buzz and fall, what is gained rises,
// menu and message blips are short squares, jingles and music play a rising figure.
struct ToneRule {
    const char* name;
    Wave wave;
    double hz, endHz, gain;
};
constexpr ToneRule kTones[] = {
    {"snd_block", Wave::Square, 1200, 700, 0.15},         {"snd_hit", Wave::Square, 520, 160, 0.16},
    {"snd_explosion", Wave::Noise, 2400, 300, 0.22},      {"snd_swing", Wave::Sine, 700, 260, 0.16},
    {"snd_beam_swing", Wave::Sine, 1400, 500, 0.14},      {"snd_collect", Wave::Sine, 660, 1320, 0.18},
    {"snd_purchase", Wave::Sine, 880, 1760, 0.18},        {"snd_message_stage_0", Wave::Square, 392, 0, 0.1},
    {"snd_message_stage_2", Wave::Square, 440, 0, 0.1},   {"snd_message_stage_4", Wave::Square, 494, 0, 0.1},
    {"snd_cheat_on", Wave::Sine, 784, 1175, 0.16},        {"snd_cheat_off", Wave::Sine, 392, 262, 0.16},
    {"snd_cheat_refused", Wave::Square, 196, 0, 0.12},    {"snd_logo", Wave::Tune, 523, 0, 0.16},
    {"snd_title", Wave::Tune, 392, 0, 0.16},              {"snd_credits", Wave::Tune, 262, 0, 0.14},
};

void AssignTones(AssetTable& t) {
    std::set<int32_t> voices;
    for (const CutsceneVoiceRow& v : BuildCutsceneData().voices)
        for (int32_t index : {v.french, v.german, v.dutch}) voices.insert(index);
    std::map<int32_t, SoundRow*> rows;
    for (SoundRow& s : t.sounds) rows[s.index] = &s;
    // Every slot has a row: the gaps get rows of their own (named as the placeholders are).
    std::vector<SoundRow> gaps;
    for (int32_t i = 0; i < t.soundSlots; ++i)
        if (!rows.count(i)) gaps.push_back({.index = i, .name = "__sound_" + std::to_string(i)});
    t.sounds.insert(t.sounds.end(), gaps.begin(), gaps.end());
    // A pentatonic scale for the blips of sounds no family names.
    constexpr double kScale[] = {523.25, 587.33, 659.25, 783.99, 880.0};
    for (SoundRow& s : t.sounds) {
        const auto tone = std::find_if(std::begin(kTones), std::end(kTones), [&](const ToneRule& r) { return s.name == r.name; });
        if (tone != std::end(kTones)) {
            s.wave = tone->wave;
            s.toneHz = tone->hz;
            s.endHz = tone->endHz;
            s.gain = tone->gain;
        } else if (voices.count(s.index)) {
            // A line spoken: half a second of a low warble, each voice at a pitch of its own (the
            // game stops a voice itself, and a hundred and fifty long ones would make every game
            // file several megabytes larger).
            s.wave = Wave::Voice;
            s.toneHz = 150 + 12 * (s.index % 9);
            s.seconds = 0.5;
            s.gain = 0.14;
        } else if (s.toneHz <= 0) {
            s.toneHz = kScale[s.index % 5] * (s.index % 2 ? 1.0 : 0.5);
            s.gain = 0.1;
        }
    }
}

}  // namespace

void AssignLooks(AssetTable& t) {
    for (SpriteRow& s : t.sprites) {
        if (s.shape != Shape::Auto || s.firstCharacter >= 0) continue;
        const auto [shape, tint] = LookOf(s.name);
        s.shape = shape;
        s.colour = Tinted(s.colour, tint);
    }
    AssignTones(t);
}

}  // namespace assets
