// The game's rows of the asset table: its objects (at the indices its code names them by, the
// rest at free indices), its rooms with their placements and views, and the media its code
// relies on (sprites, sounds, fonts, the scatter shader and the texture groups).
//
// Decisions the rows carry:
// - The sword beam is object 509; object 508 is an eventless parent of it, so every test made
//   against 508 finds beams.
// - Object 478 is `par_collectable` and a child of the slot parent 451: the empty inventory slot.
// - Every door is a child of `par_door` (430), not only the key-locked ones.
// - No room places `obj_player`: the game controller creates it.
// - `obj_lang` and `obj_cheat` stand after `obj_controls` (74) in index order, so their Steps read
//   the control flags of the same step (the order of the named objects gives them free indices
//   above 74).
// - The wizards' fires stand above the wizards (391, 396) in index order, so each wizard's Step
//   runs before its fire's and sees a fire before that fire removes itself.
// - The flyers that move by the built-in speeds have no parent, so no walking mover moves them;
//   the walking Selvorunai descends from `par_enemy`, whose mover it walks by. Object 111 is the
//   eventless marker that removes the walking Selvorunai.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <set>
#include <string_view>
#include <tuple>

#include "game/flying_enemies.h"
#include "game/player_looks.h"
#include "tools/assets/asset_table.h"
#include "tools/assets/cutscene_data.h"
#include "tools/assets/door_layout.h"
#include "tools/assets/player_art.h"
#include "tools/assets/map_art.h"
#include "tools/assets/ui_art.h"

namespace assets {

namespace {

// ---- Sprites the rows below use -----------------------------------------------------------

// Sprites the game's code names by index.
constexpr int32_t kSprDeathPuff = 243;        // at least 10 frames, one per game step
constexpr int32_t kSprShield = 278;           // two frames: the two presentations
constexpr int32_t kSprPlayerStanding = 305;   // the player's standing body
constexpr int32_t kSprPlayerCrouching = 306;  // the same feet, a lower top
constexpr int32_t kSprFontGlyphs = 439;       // one glyph per character from 32 on
constexpr int32_t kLastGlyph = 0x153;         // the last Latin letter of the text tables (oe)
constexpr int32_t kSprBootPrefetch = 51;      // made resident by the boot object before the logo
constexpr int32_t kSprSwordBeam = 302;        // two frames, centred on its origin
constexpr int32_t kSprPlayerMask = 303;       // the player's collision shape: the standing body's
constexpr int32_t kSprSplash = 327;           // the splash mode's picture

// Generated sprites for masks and panels, above every index the code names.
constexpr int32_t kSprBlock = 600;        // level blocks: 16 x 16
constexpr int32_t kSprMenuPanel = 601;    // the menus' panels
constexpr int32_t kSprPouchPanel = 602;   // the inventory screen's panel
constexpr int32_t kSprMenuRow = 603;      // a menu row: items, titles and headings
constexpr int32_t kSprMenuCursor = 604;   // the menu selection cursor
constexpr int32_t kSprInvSlot = 605;      // an inventory slot
constexpr int32_t kSprInvCursor = 606;    // the inventory cursor
constexpr int32_t kSprDoor = 607;
constexpr int32_t kSprArtGround = 920, kSprArtExit = 921;  // the rooms' art: the floor, an exit sign
// The duke's chamber key trigger: a 16 x 32 panel hanging from its top-left corner, struck by the sword.
constexpr int32_t kSprKeyTrigger = 940;
constexpr int32_t kSprWorldCursor = 608;
constexpr int32_t kSprWorldMap = 935;  // the world map's land, on its room's art layer
constexpr int32_t kSprPickup = 610;
constexpr int32_t kSprKey = 922;  // the keys' look: the pickups' size and mask
constexpr int32_t kSprMenuTwoLineRow = 620;  // a menu item whose label wraps onto a second line
// The fights' sparks and the sword's and glove's hit box (reaching right of its origin, from the
// player's chest down to just above its feet, where a dropped key lies).
constexpr int32_t kSprBlockFx = 670;
constexpr int32_t kSprHurt = 671;
constexpr int32_t kSprAttackBox = 672;
// Pickups and hazards: the money's three pairs of looks (steady, flashing), the heart meter of
// the life-up (one frame per step), the leaping fires and one shape for the other hazards.
constexpr int32_t kSprMoneyFirst = 252, kSprMoneyLast = 257;
constexpr int32_t kSprLifeupMeter = 260;
constexpr int32_t kSprFires[] = {196, 199};
constexpr int32_t kSprHazard = 673;
// The thrown items: the bread and its stale look, the shroud and the wand (drawn by their own
// code), and the generated shapes of the bomb, its blast area and its fragments.
constexpr int32_t kSprBread = 550, kSprStaleBread = 522, kSprShroud = 447, kSprWand = 468;
constexpr int32_t kSprBomb = 710, kSprBombBlast = 711, kSprBombFragment = 712;
// The bosses' generated shapes: the projectiles drawn by default (five from 840) and the drop.
constexpr int32_t kSprBossShots = 840, kSprVarkhelmDrop = 845;
// The dragon's open mouth (the code does not name it by index).
constexpr int32_t kSprTriskarnAttack = 900;
// The ground enemies' looks (two frames each, their origin at the centre, so that a line of throw
// from it to the height of the player's feet slants through the player's body) and the projectiles
// they throw.
struct EnemySprite {
    int32_t index;
    const char* name;
    uint32_t colour;
};
constexpr EnemySprite kSprEnemies[] = {
    {98, "spr_tesmulan_attack", 0xFFB04020},       {99, "spr_tesmulan_stand", 0xFF905030},
    {100, "spr_tesmulan_throw", 0xFFC06040},       {104, "spr_tesmulan_thrower_walk", 0xFF806030},
    {106, "spr_tesmulan_thrower_throw", 0xFFD07050}, {107, "spr_tesmulan_walk", 0xFFA05020},
    {118, "spr_fenwyse_walk", 0xFF20C0C0},         {121, "spr_fenwyse_attack", 0xFF20E0A0},
    {122, "spr_fenwyse_stand", 0xFF1090A0},        {124, "spr_fenwyse_throw", 0xFF30B0E0},
    {126, "spr_fenwyse_thrower_throw", 0xFF40D0FF},
};
constexpr int32_t kEnemyWidth = 16, kEnemyHeight = 24;
constexpr int32_t kSprAxe = 720, kSprBoomerang = 721;
// The rideable creatures: walking (its mask the creature's own), sinking (six frames, one a step)
// and the submerged mask, whose top lies 10 pixels lower; all three hang from their origin at the
// middle of their top edge.
constexpr int32_t kSprCreatureWalking = 328, kSprCreatureSinking = 425, kSprCreatureSubmerged = 403;
// The breakable obstacles, the mayor's chains and the debris-rock spawner (which creatures sink
// near by its box).
constexpr int32_t kSprSkullWall = 760, kSprBoulder = 761, kSprChains = 762, kSprRockSpawner = 763;
// The way in and the way out: the boot logo and the opening title's first look, the intro's and
// the ending's backgrounds (3 and 7 frames) and the ending animation, the four credit pages and
// the closing notice in its four pictures, the viewer's trigger and its list item. The title's
// pictures and the intro's animations are named by index by the code.
constexpr int32_t kSprLogo = 780, kSprTitleFirst = 781, kSprIntroBackground = 782, kSprEnding = 783,
                  kSprEndingBackground = 784, kSprCreditPageFirst = 785, kSprCreditNoticeFirst = 789,
                  kSprViewerTrigger = 793, kSprViewerItem = 795;
constexpr int32_t kSprTitlePictures[] = {47, 326, 49, 50, 142, 198, 482, 282, 461, 444};
constexpr int32_t kSprTitleHeld = 48;  // its frame 19 is held
constexpr int32_t kSprIntroAnimations[] = {44, 484, 119, 28};
// The townsfolk's poses (standing on their origin, 16 x 32), the fairy and the shop's goods.
struct PoseLine {
    const char* object;
    const char* sprite;  // the base pose; the alternate pose is "<sprite>_pose"
    int32_t base;        // the base pose's index, the alternate pose's is the next
    uint32_t colour;
};
constexpr PoseLine kTownsfolkPoses[] = {
    {"obj_npc_bastrel_blacksmith", "spr_npc_blacksmith", 800, 0xFF8A5030},
    {"obj_npc_lady_ivrenne", "spr_npc_lady_ivrenne", 802, 0xFFC070A0},
    {"obj_npc_duke_prastevin", "spr_npc_duke_prastevin", 804, 0xFF7040B0},
    {"obj_npc_seffridon", "spr_npc_seffridon", 806, 0xFFE0C080},
    {"obj_npc_nessaly", "spr_npc_nessaly", 808, 0xFF40A0A0},
    {"obj_npc_water_lady", "spr_npc_water_lady", 810, 0xFF4080E0},
    {"obj_npc_merchant", "spr_npc_merchant", 860, 0xFF60A040},
    {"obj_npc_olwenne", "spr_npc_olwenne", 862, 0xFFD08040},
    {"obj_npc_tollivar", "spr_npc_tollivar", 864, 0xFF508060},
};
// The townsfolk of one sprite (16 x 32, standing on their origin); those marked drawn turn it the
// way they walk in a Draw of their own, the others are drawn as they stand.
struct LookLine {
    const char* object;
    const char* sprite;
    int32_t index;
    uint32_t colour;
    bool drawn;
    bool rearmed;  // the talk lock comes off again (Alarm 0)
};
constexpr LookLine kTownsfolkLooks[] = {
    {"obj_npc_bastrel_fisherman", "spr_npc_fisherman", 866, 0xFF3070C0, true, true},
    {"obj_npc_hungry_girl", "spr_npc_hungry_girl", 867, 0xFFE0A0C0, true, true},
    {"obj_npc_quillane", "spr_npc_quillane", 868, 0xFF40C0A0, true, true},
    {"obj_npc_corvathe", "spr_npc_corvathe", 869, 0xFF405060, false, true},
    {"obj_npc_lord_almeth", "spr_npc_lord_almeth", 870, 0xFF8040A0, false, true},
    {"obj_npc_tobrevault", "spr_npc_tobrevault", 871, 0xFFA09070, false, true},
    {"obj_npc_king_dunmorvald", "spr_npc_king_dunmorvald", 872, 0xFFE0C020, false, false},
};
constexpr int32_t kSprFairy = 812, kSprShopLampOil = 813, kSprShopRope = 814, kSprShopBombs = 815;

// Menu rows stand 20 pixels apart and the cursor looks 22 pixels up and down, and 30 pixels to
// the right for the start-game row: a row is 100 x 10 and the cursor 10 x 10, both from the same
// origin, so the cursor on a row meets that row's item only and 22 pixels off meets the next.
// Both hang 16 pixels above their origin: a row created at the view's top edge (the menus put
// rows up to 5 pixels below it before they slide in) is still wholly above the view, and a panel
// hangs above its origin too, so panels and rows leave view 0 only once they have slid out.
constexpr int32_t kMenuRowWidth = 100, kMenuRowHeight = 10, kMenuHang = 16;
// A wrapped item's first line stands 20 pixels above the cursor's row, its second line on it: its
// mask is the row's moved down 20 pixels, so the cursor meets it on the second line only.
constexpr int32_t kMenuLineStep = 20;
constexpr int32_t kMenuPanelDrop = 10;
constexpr int32_t kMenuPanelWidth = 232, kMenuPanelHeight = 206;

// Inventory slots stand in columns 70 pixels apart and rows 30 apart; the cursor stands 30
// pixels left of its slot and tests x + 30 (its slot), y +- 30 (the slots above and below),
// x - 30 (the slot to the left) and x + 80 (the slot to the right), and its own position for
// the empty slot 30 pixels to its right. A 30 x 20 slot and a 40 x 20 cursor meet exactly those.
constexpr int32_t kSlotWidth = 30, kSlotHeight = 20;

// ---- Objects -------------------------------------------------------------------------------

enum : uint32_t { kPersistent = 1, kHidden = 2 };

struct ObjectLine {
    int32_t index;       // -1: the next free index
    const char* name;
    const char* parent;  // "" for none
    uint32_t flags = 0;
    int32_t sprite = -1;
};

// Indices the code tests by number for level blocks and markers it does not name: they stay
// empty placeholders and no named object takes them. Among them are the markers the game
// controller hides by number every step, so an enemy given one would never be seen. Object 111,
// the removal marker, has a row of its own at its index.
constexpr int32_t kReservedIndices[] = {43,  61,  111, 125, 127, 129, 130, 131, 138, 140, 141, 142, 145, 146,
                                        147, 149, 151, 153, 157, 158, 159, 161, 418, 479, 483, 487, 543, 649};

struct DoorLine {
    const char* name;
    const char* from;  // the room it stands in
    int32_t to;        // the room it leads to
    int32_t spawnX, spawnY;
};

// Objects at the indices the game's code names them by.
constexpr ObjectLine kIndexedObjects[] = {
    {2, "cs_ferrowyn_map6_3", "par_cutscene"},
    {5, "cs_ferrowyn_map12_1", "par_cutscene"},
    {6, "cs_virstenna_palace_map6", "par_cutscene"},
    {8, "cs_ferrowyn_map5", "par_cutscene"},
    {13, "obj_hint_screen", ""},
    {16, "obj_stone_head_a", ""},
    {18, "cs_maldoviq_palace_map8_1", "par_cutscene"},
    {19, "obj_vorlisk", "par_enemy"},
    {27, "selvorunai_enemy_spawn_left", "flying_enemy_spawn_parent"},
    {33, "cs_lumarec_lake_map4", "par_cutscene"},
    {38, "obj_pomberlin_g", "par_moving_platform"},
    {39, "cs_cendrollo_swamp_map3_2", "par_cutscene"},
    {51, "par_world_node", ""},
    {53, "cs_ferrowyn_map13_2", "par_cutscene"},
    {62, "cs_ostrevane_tower_map4_1", "par_cutscene"},
    {63, "cs_fairy_pool_1", "par_cutscene"},
    {65, "obj_key_maldoviq_palace_map8", "", 0, kSprKey},
    {67, "obj_mm_god_toggle", "par_mm_item", 0, kSprMenuRow},
    {70, "obj_mm_char_select", "par_mm_item", 0, kSprMenuTwoLineRow},
    {73, "cs_shrine_of_brellin_map1", "par_cutscene"},
    {74, "obj_controls", "", kPersistent},
    {76, "obj_selvorunai_vert_l", "par_enemy"},
    {83, "cs_virstenna_palace_map7", "par_cutscene"},
    {84, "obj_platform", "", kHidden, kSprBlock},
    {86, "cs_ruvelle_forest_map2_2", "par_cutscene"},
    {91, "cs_maldoviq_palace_map8_2", "par_cutscene"},
    {92, "obj_key_lumarec_lake_map9", "", 0, kSprKey},
    {98, "cs_tuvo_belko_map3_1", "par_cutscene"},
    {102, "obj_druvane", "par_enemy"},
    {105, "cs_lumarec_lake_map10", "par_cutscene"},
    {109, "obj_pomberlin_c", "par_moving_platform"},
    {110, "cs_quenvelt_map3_1", "par_cutscene"},
    {111, "obj_removal_marker", "", kHidden, kSprBlock},
    {112, "cs_ferrowyn_map8", "par_cutscene"},
    {113, "obj_gruskett_throw_stat_r_lumarecKey", "par_enemy"},
    {119, "obj_tt_ferrowyn_wunlock_to_map", ""},
    {120, "obj_pomberlin_d", "par_moving_platform"},
    {124, "obj_solid", "", kHidden, kSprBlock},
    {126, "obj_slope", "", kHidden, kSprBlock},
    {132, "obj_slope_b", "", kHidden, kSprBlock},
    {134, "par_moving_platform", ""},
    {135, "obj_moving_platform", "par_moving_platform", 0, kSprBlock},
    {136, "obj_raft", "par_moving_platform", 0, kSprBlock},
    {137, "obj_lava_raft", "par_moving_platform", 0, kSprBlock},
    {139, "cs_pirthel_forest_map3", "par_cutscene"},
    {143, "obj_ladder_end", "", kHidden, kSprBlock},
    {148, "obj_platform_guide", "", kHidden, kSprBlock},
    {149, "obj_raft_dock_a", "", kHidden, kSprBlock},
    {150, "obj_varkhelm_drop", ""},
    {151, "obj_raft_dock_b", "", kHidden, kSprBlock},
    {153, "obj_platform_slope", "", 0, kSprBlock},
    {155, "obj_extras_menu", "par_menu", 0, kSprMenuPanel},
    {157, "obj_slope_marker_right", "", kHidden, kSprBlock},
    {158, "obj_slope_marker_left", "", kHidden, kSprBlock},
    {173, "par_cutscene", ""},
    {174, "cs_intro", "par_cutscene"},
    {176, "cs_ending", "par_cutscene", kPersistent},
    {188, "cs_cendrollo_swamp_map3_3", "par_cutscene"},
    {190, "cs_template", "par_cutscene"},
    {194, "obj_shroud_throwable", ""},
    {195, "enemy_spawn_parent", ""},
    {196, "flying_enemy_spawn_parent", ""},
    {197, "cs_ferrowyn_map6_1", "par_cutscene"},
    {198, "enemy_spawn_trigger_a", ""},
    {199, "enemy_spawn_trigger_b", ""},
    {200, "enemy_spawn_trigger_c", ""},
    {202, "obj_turn_marker", "", kHidden, kSprBlock},
    {207, "obj_enemy_destroyed", "", 0, kSprDeathPuff},
    {210, "obj_hurt", "", 0, kSprHurt},
    {211, "par_enemy", ""},
    {212, "obj_fenwyse_r", "par_enemy"},
    {217, "obj_fenwyse_throw_stat_l", "par_enemy"},
    {218, "obj_fenwyse_throw_stat_r", "par_enemy"},
    {219, "obj_axe", ""},
    {220, "par_fire_enemy", ""},
    {230, "obj_boomerang", ""},
    {231, "obj_gruskett_r", "par_enemy"},
    {232, "obj_mm_extras_title", "", 0, kSprMenuRow},
    {234, "cs_fairy_pool_2", "par_cutscene"},
    {235, "obj_iron_varkhelm", "par_enemy"},
    {236, "obj_gruskett_walk_throw_r", "par_enemy"},
    {237, "obj_gruskett_walk_throw_l", "par_enemy"},
    {238, "obj_gruskett_throw_stat_l", "par_enemy"},
    {240, "obj_gruskett_throw_stat_r", "par_enemy"},
    {241, "obj_spear", ""},
    {242, "obj_spear_walk", ""},
    {243, "par_ice_enemy", ""},
    {247, "cs_shrine_of_brellin_map3", "par_cutscene"},
    {250, "obj_vasquill_rock", ""},
    {254, "obj_helvacor_r", "par_enemy"},
    {262, "obj_fire_oskerrin_stat_l", "par_fire_enemy"},
    {263, "obj_fire_oskerrin_stat_r", "par_fire_enemy"},
    {264, "obj_fire_oskerrin_fire", ""},
    {268, "cs_cendrollo_swamp_map3_1", "par_cutscene"},
    {273, "cs_ostrevane_tower_map4_2", "par_cutscene"},
    {281, "obj_tt_fairy_pool_wunlock_to_map", ""},
    {285, "obj_quimbrel_rock", ""},
    {295, "cs_virstenna_palace_map11", "par_cutscene"},
    {296, "obj_mm_unlimited_items_toggle", "par_mm_item", 0, kSprMenuRow},
    {303, "obj_haldrevin_r", ""},
    {304, "obj_haldrevin_small_r", ""},
    {305, "obj_haldrevin_small_l", ""},
    {306, "obj_haldrevin_l", ""},
    {309, "cs_ostrevane_tower_map1", "par_cutscene"},
    {313, "obj_selvorunai_r", ""},
    {314, "obj_selvorunai_l", ""},
    {317, "obj_nyctobel_r", ""},
    {320, "obj_selvorunai_vert_r", "par_enemy"},
    {321, "obj_nyctobel_l", ""},
    {324, "obj_spearfish_r", ""},
    {325, "obj_invin_example", ""},
    {326, "obj_spearfish_l", ""},
    {329, "obj_ombrisk_l", ""},
    {330, "obj_ombrisk_r", ""},
    {332, "cs_virstenna_palace_map1", "par_cutscene"},
    {335, "obj_cravvex_r", ""},
    {336, "obj_cravvex_l", ""},
    {342, "obj_wispallo_yellow_r", ""},
    {344, "obj_wispallo_yellow_l", ""},
    {345, "obj_wispallo_green_l", ""},
    {346, "obj_wispallo_green_r", ""},
    {353, "obj_orrimite_red_r", ""},
    {355, "cs_salvenor_map4_2", "par_cutscene"},
    {356, "obj_orrimite_red_l", ""},
    {358, "obj_orrimite_purple_r", ""},
    {360, "obj_orrimite_purple_l", ""},
    {366, "cs_ostrevane_tower_map3_2", "par_cutscene"},
    {368, "obj_health_script", ""},
    {369, "obj_flying_fish_r", ""},
    {370, "obj_flying_fish_l", ""},
    {375, "obj_gargoyles_r", ""},
    {376, "obj_gargoyles_l", ""},
    {380, "obj_vexdra_l", ""},
    {381, "obj_vexdra_r", ""},
    {385, "par_npc", ""},
    {386, "obj_item_bread", ""},
    {388, "cs_ruvelle_forest_map2_1", "par_cutscene"},
    {391, "obj_quelmancer", "par_enemy"},
    {393, "obj_sethrawn", "par_enemy"},
    {395, "cs_ostrevane_tower_map2", "par_cutscene"},
    {396, "obj_thraxivar", "par_enemy"},
    {398, "obj_fire_a", ""},
    {399, "obj_icicle", ""},
    {400, "cs_salvenor_map4_1", "par_cutscene"},
    {401, "obj_key_virstenna_palace_map4", "", 0, kSprKey},
    {403, "obj_fire_a_fendrosh", ""},
    {405, "obj_rolling_rock_a", ""},
    {406, "obj_rolling_rock_left_b", ""},
    {407, "obj_rolling_rock_left_a", ""},
    {408, "obj_fire_left_b", ""},
    {409, "cs_ferrowyn_map12_2", "par_cutscene"},
    {410, "obj_fire_left_a", ""},
    {411, "obj_rock_a", ""},
    {412, "obj_debris_a", ""},
    {414, "obj_debris_b", ""},
    {415, "obj_rolling_rock_b", ""},
    {416, "obj_rock_b", ""},
    {417, "obj_fire_b", ""},
    {421, "cs_quenvelt_map3_2", "par_cutscene"},
    {427, "obj_fade_message", "", kPersistent},
    {430, "par_door", ""},
    {432, "cs_ferrowyn_map2_1", "par_cutscene"},
    {433, "cs_maldoviq_palace_map2", "par_cutscene"},
    {439, "obj_hearts_amt", ""},
    {440, "obj_sword_type", ""},
    {441, "obj_shield_type", ""},
    {443, "obj_rubies_amt", ""},
    {445, "obj_lampoil_amt", ""},
    {446, "obj_inv_sword", "par_inv_slot", 0, kSprInvSlot},
    {447, "obj_inv_shield", "par_inv_slot", 0, kSprInvSlot},
    {449, "obj_magic_pouch", "", 0, kSprPouchPanel},
    {451, "par_inv_slot", "", 0, kSprInvSlot},
    {452, "obj_inv_bread", "par_inv_slot", 0, kSprInvSlot},
    {453, "obj_inv_shroud", "par_inv_slot", 0, kSprInvSlot},
    {454, "cs_quenvelt_map4", "par_cutscene"},
    {455, "obj_inv_power_glove", "par_inv_slot", 0, kSprInvSlot},
    {456, "obj_inv_flute", "par_inv_slot", 0, kSprInvSlot},
    {457, "obj_mm_hero_m", "par_mm_item", 0, kSprMenuRow},
    {458, "obj_inv_lantern", "par_inv_slot", 0, kSprInvSlot},
    {460, "obj_key_tuvo_belko_map3", "", 0, kSprKey},
    {461, "obj_inv_fairy_dust", "par_inv_slot", 0, kSprInvSlot},
    {462, "obj_inv_wand_of_brellin", "par_inv_slot", 0, kSprInvSlot},
    {463, "obj_inv_canteen", "par_inv_slot", 0, kSprInvSlot},
    {464, "obj_inv_heat_crystal", "par_inv_slot", 0, kSprInvSlot},
    {467, "obj_pomberlin_b", "par_moving_platform"},
    {468, "obj_inv_magic_cloak", "par_inv_slot", 0, kSprInvSlot},
    {469, "obj_inv_cloak", "par_inv_slot", 0, kSprInvSlot},
    {470, "obj_inv_magic_cape", "par_inv_slot", 0, kSprInvSlot},
    {471, "obj_inv_haldrevin_egg", "par_inv_slot", 0, kSprInvSlot},
    {472, "obj_inv_haldrevin_feather", "par_inv_slot", 0, kSprInvSlot},
    {473, "obj_selection_text", ""},
    {474, "obj_inv_select", "", 0, kSprInvCursor},
    {475, "obj_inv_rope", "par_inv_slot", 0, kSprInvSlot},
    {477, "obj_inv_bombs", "par_inv_slot", 0, kSprInvSlot},
    {478, "par_collectable", "par_inv_slot", 0, kSprInvSlot},
    {481, "obj_icicle_a", ""},
    {485, "cs_lumarec_lake_map9", "par_cutscene"},
    {493, "obj_rubie_1", ""},
    {494, "obj_rubie_5", ""},
    {495, "obj_rubie_10", ""},
    {503, "obj_wand_of_brellin", ""},
    {508, "par_magic_sword_hurt", ""},
    {509, "obj_magic_sword_hurt", "par_magic_sword_hurt", 0, kSprSwordBeam},
    {510, "obj_item_rope", ""},
    {511, "obj_item_bomb", ""},
    {512, "obj_pomberlin_e", "par_moving_platform"},
    {513, "obj_bomb_radius", ""},
    {514, "obj_bomb_hurt_1", ""},
    {515, "obj_bomb_hurt_2", ""},
    {516, "cs_ostrevane_tower_map3_1", "par_cutscene"},
    {517, "obj_bomb_hurt_3", ""},
    {518, "obj_bomb_hurt_4", ""},
    {519, "obj_bomb_hurt_5", ""},
    {520, "obj_player_power_glove_attack", "", 0, kSprAttackBox},
    {521, "obj_wand_of_brellin_throwable", ""},
    {523, "obj_inv_ruvelle_spore", "par_inv_slot", 0, kSprInvSlot},
    {524, "raft_spawn_left", ""},
    {533, "cs_fairy_pool_3", "par_cutscene"},
    {534, "obj_npc_bastrel_fisherman", "par_npc"},
    {538, "obj_npc_fairy_a", ""},
    {539, "obj_npc_fairy_b", ""},
    {542, "obj_npc_duke_prastevin", "par_npc"},
    {547, "par_mm_item", ""},
    {549, "obj_controller", "", kPersistent},
    {551, "obj_block_fx", "", 0, kSprBlockFx},
    {552, "obj_subtitles", ""},
    {554, "obj_dark_room", ""},
    {555, "obj_game_over", ""},
    {558, "obj_locked_message", ""},
    {559, "obj_not_enough_money", ""},
    {560, "obj_collect_pause", ""},
    {561, "obj_lifeup_cs", ""},
    {563, "obj_fade", "", kPersistent},
    {567, "cs_ferrowyn_map2_2", "par_cutscene"},
    {569, "obj_fade_intro", ""},
    {570, "obj_fade_ending", ""},
    {575, "obj_flash", ""},
    {576, "version_bot", ""},
    {579, "obj_player_attack", "", 0, kSprAttackBox},
    {581, "cs_ferrowyn_map6_2", "par_cutscene"},
    {582, "obj_player", "par_moveable", 0, kSprPlayerStanding},
    {583, "obj_player_mask", "", kHidden, kSprPlayerStanding},
    {584, "obj_player_climb", ""},
    {585, "obj_player_block_mask", "", 0, kSprShield},
    {587, "prastevin_chamber_keytrigger", ""},
    {589, "obj_world_ferrowyn", "par_world_node"},
    {590, "obj_world_fairy_pool", "par_world_node"},
    {592, "obj_world_quenvelt", "par_world_node"},
    {593, "obj_world_tuvo_belko", "par_world_node"},
    {594, "obj_world_virstenna_palace", "par_world_node"},
    {595, "obj_world_kelsibor_cave", "par_world_node"},
    {596, "obj_world_lumarec_lake", "par_world_node"},
    {597, "obj_world_tressomar_ship", "par_world_node"},
    {598, "obj_world_shrine_of_brellin", "par_world_node"},
    {600, "obj_world_maldoviq_palace", "par_world_node"},
    {601, "obj_world_cendrollo_swamp", "par_world_node"},
    {602, "obj_world_ostrevane_tower", "par_world_node"},
    {603, "obj_world_pirthel_forest", "par_world_node"},
    {604, "obj_world_salvenor", "par_world_node"},
    {605, "cs_tuvo_belko_map3_2", "par_cutscene"},
    {606, "obj_world_ruvelle_forest", "par_world_node"},
    {607, "par_menu", ""},
    {609, "obj_main_menu", "par_menu", 0, kSprMenuPanel},
    {610, "obj_save_menu", "par_menu", 0, kSprMenuPanel},
    {611, "obj_options_menu", "par_menu", 0, kSprMenuPanel},
    {612, "obj_load_menu", "par_menu", 0, kSprMenuPanel},
    {613, "obj_endgame_menu", "par_menu", 0, kSprMenuPanel},
    {614, "obj_newgame_menu", "par_menu", 0, kSprMenuPanel},
    {615, "obj_map_border", "obj_solid", kHidden, kSprBlock},
    {616, "obj_mm_continue", "par_mm_item", 0, kSprMenuRow},
    {617, "obj_mm_load", "par_mm_item", 0, kSprMenuRow},
    {618, "obj_mm_save", "par_mm_item", 0, kSprMenuRow},
    {619, "obj_mm_game_one", "par_mm_item", 0, kSprMenuRow},
    {622, "obj_mm_game_two", "par_mm_item", 0, kSprMenuRow},
    {623, "obj_mm_game_three", "par_mm_item", 0, kSprMenuRow},
    {624, "obj_mm_new", "par_mm_item", 0, kSprMenuRow},
    {625, "obj_mm_extras", "par_mm_item", 0, kSprMenuRow},
    {626, "obj_pomberlin_f", "par_moving_platform"},
    {628, "obj_mm_yes", "par_mm_item", 0, kSprMenuRow},
    {629, "obj_mm_yes_new", "par_mm_item", 0, kSprMenuRow},
    {630, "obj_mm_no", "par_mm_item", 0, kSprMenuRow},
    {631, "obj_mm_quorvane", "par_mm_item", 0, kSprMenuTwoLineRow},
    {632, "obj_mm_fullscreen", "par_mm_item", 0, kSprMenuRow},
    {633, "obj_mm_aspect", "par_mm_item", 0, kSprMenuRow},
    {634, "obj_mm_subtitles", "par_mm_item", 0, kSprMenuRow},
    {637, "obj_mm_autosave", "par_mm_item", 0, kSprMenuRow},
    {639, "cs_virstenna_palace_map9", "par_cutscene"},
    {640, "obj_mm_back", "par_mm_item", 0, kSprMenuRow},
    {641, "obj_mm_end_game", "par_mm_item", 0, kSprMenuRow},
    {642, "obj_mm_game_menu", "", 0, kSprMenuRow},
    {643, "obj_mm_options_title", "", 0, kSprMenuRow},
    {646, "cs_ferrowyn_map13_3", "par_cutscene"},
    {647, "obj_mm_save_title", "", 0, kSprMenuRow},
    {649, "obj_sink_marker", "", kHidden, kSprBlock},
    {650, "obj_mm_load_title", "", 0, kSprMenuRow},
    {651, "obj_mm_endgame_title", "", 0, kSprMenuRow},
    {652, "obj_mm_newgame_title", "", 0, kSprMenuRow},
    {653, "obj_mm_options", "par_mm_item", 0, kSprMenuRow},
    {654, "obj_mm_select", "", 0, kSprMenuCursor},
    {656, "obj_mm_start_game", "par_mm_item", 0, kSprMenuRow},
    {657, "obj_mm_title", "", 0, kSprMenuRow},
    {658, "obj_kaleth_cursor", "par_moveable", 0, kSprWorldCursor},
    {660, "cs_fairy_pool_4", "par_cutscene"},
    {661, "obj_quelmancer_fire", ""},
    {662, "obj_thraxivar_fire", ""},
    {664, "obj_ostvargamers", "", kPersistent},
    {667, "obj_pomberlin_a", "par_moving_platform"},
    {668, "cs_ferrowyn_map13_1", "par_cutscene"},
};

// Objects the game names without an index: they take the free indices, in this order.
constexpr ObjectLine kNamedObjects[] = {
    {-1, "obj_boars_l", "par_enemy"},
    {-1, "obj_boars_r", "par_enemy"},
    {-1, "obj_bots_l", "par_enemy"},
    {-1, "obj_bots_r", "par_enemy"},
    {-1, "obj_bots_special_fendrosh_area_3", "par_enemy"},
    {-1, "obj_boulder_maldoviq", ""},
    {-1, "obj_boulder_ostrevane_tower", ""},
    {-1, "obj_boulder_quenvelt", ""},
    {-1, "obj_debris_rock", ""},
    {-1, "obj_demo_message", ""},
    {-1, "obj_druvane_fire", ""},
    {-1, "obj_fade_bootup", ""},
    {-1, "obj_fade_cs2", ""},
    {-1, "obj_fade_cs3", ""},
    {-1, "obj_fade_cs", ""},
    {-1, "obj_fade_ending_2", ""},
    {-1, "obj_fade_opening", "", kPersistent},
    {-1, "obj_fenwyse_l", "par_enemy"},
    {-1, "obj_fenwyse_walk_throw_l", "par_enemy"},
    {-1, "obj_fenwyse_walk_throw_r", "par_enemy"},
    {-1, "obj_fire_oskerrin_l", "par_fire_enemy"},
    {-1, "obj_fire_oskerrin_r", "par_fire_enemy"},
    {-1, "obj_firestone_hurt_straight", ""},
    {-1, "obj_goclock", ""},
    {-1, "obj_gruskett_l", "par_enemy"},
    {-1, "obj_haldrevin_egg", ""},
    {-1, "obj_haldrevin_feather", ""},
    {-1, "obj_haldrevin_roost_l", ""},
    {-1, "obj_haldrevin_roost_r", ""},
    {-1, "obj_heat_crystal", ""},
    {-1, "obj_helvacor_l", "par_enemy"},
    {-1, "obj_kelbrin_l", "par_enemy"},
    {-1, "obj_kelbrin_r", "par_enemy"},
    {-1, "obj_key_ferrowyn_map12", "", 0, kSprKey},
    {-1, "obj_key_ferrowyn_map13", "", 0, kSprKey},
    {-1, "obj_key_ferrowyn_map5", "", 0, kSprKey},
    {-1, "obj_key_lumarec_lake_map10", "", 0, kSprKey},
    {-1, "obj_key_lumarec_lake_map5", "", 0, kSprKey},
    {-1, "obj_key_maldoviq_palace_map4", "", 0, kSprKey},
    {-1, "obj_key_maldoviq_palace_map5", "", 0, kSprKey},
    {-1, "obj_key_maldoviq_palace_map9", "", 0, kSprKey},
    {-1, "obj_key_ostrevane_tower_map4", "", 0, kSprKey},
    {-1, "obj_key_salvenor_map4", "", 0, kSprKey},
    {-1, "obj_key_tressomar_ship_map4", "", 0, kSprKey},
    {-1, "obj_key_virstenna_palace_map10", "", 0, kSprKey},
    {-1, "obj_key_virstenna_palace_map11", "", 0, kSprKey},
    {-1, "obj_key_virstenna_palace_map9", "", 0, kSprKey},
    {-1, "obj_noctivel", "par_enemy"},
    {-1, "obj_lantern", ""},
    {-1, "obj_message", ""},
    {-1, "obj_no_cheat", ""},
    {-1, "obj_noctivel_ray", ""},
    {-1, "obj_lang", ""},
    {-1, "obj_cheat", "", kHidden},
    {-1, "obj_npc_bastrel_blacksmith", "par_npc"},
    {-1, "obj_npc_corvathe", ""},
    {-1, "obj_npc_hungry_girl", "par_npc"},
    {-1, "obj_npc_king_dunmorvald", ""},
    {-1, "obj_npc_lady_ivrenne", "par_npc"},
    {-1, "obj_npc_lord_almeth", "par_npc"},
    {-1, "obj_npc_merchant", "par_npc"},
    {-1, "obj_npc_nessaly", ""},
    {-1, "obj_npc_olwenne", "par_npc"},
    {-1, "obj_npc_quillane", "par_npc"},
    {-1, "obj_npc_seffridon", "par_npc"},
    {-1, "obj_npc_tobrevault", ""},
    {-1, "obj_npc_tollivar", "par_npc"},
    {-1, "obj_npc_water_lady", ""},
    {-1, "obj_oskerrin_l", "par_fire_enemy"},
    {-1, "obj_oskerrin_r", "par_fire_enemy"},
    {-1, "obj_power_sword", ""},
    {-1, "obj_quimbrel_l", "par_enemy"},
    {-1, "obj_quimbrel_r", "par_enemy"},
    {-1, "obj_reflecting_shield", ""},
    {-1, "obj_ruvelle_spore", ""},
    {-1, "obj_shop_bombs", ""},
    {-1, "obj_shop_lamp_oil", ""},
    {-1, "obj_shop_rope", ""},
    {-1, "obj_skullwall_ferrowyn", "par_skull_wall"},
    {-1, "obj_skullwall_lumarec", "par_skull_wall"},
    {-1, "obj_skullwall_thraxivar", "par_skull_wall"},
    {-1, "obj_skullwall_virstenna", "par_skull_wall"},
    {-1, "obj_skullwall_zoltrenna", "par_skull_wall"},
    {-1, "obj_snowball", ""},
    {-1, "obj_spindrax_l", "par_enemy"},
    {-1, "obj_spindrax_r", "par_enemy"},
    {-1, "obj_stone_head_b", ""},
    {-1, "obj_stone_head_fire", ""},
    {-1, "obj_tarngrip", ""},
    {-1, "obj_tesmulan_l", "par_enemy"},
    {-1, "obj_tesmulan_r", "par_enemy"},
    {-1, "obj_tesmulan_throw_stat_l", "par_enemy"},
    {-1, "obj_tesmulan_throw_stat_r", "par_enemy"},
    {-1, "obj_tesmulan_walk_throw_l", "par_enemy"},
    {-1, "obj_tesmulan_walk_throw_r", "par_enemy"},
    {-1, "obj_tobrevault_chains", ""},
    {-1, "obj_triskarn_breath", ""},
    {-1, "obj_triskarn_head_breath_left", ""},
    {-1, "obj_triskarn_head_breath_right", ""},
    {-1, "obj_triskarn_head_l", ""},
    {-1, "obj_triskarn_head_shoot_l", ""},
    {-1, "obj_triskarn_head_shoot_r", ""},
    {-1, "obj_triskarn", "par_enemy"},
    {-1, "obj_tt_cendrollo_to_map", ""},
    {-1, "obj_tt_cendrollo_wunlock_to_map", ""},
    {-1, "obj_tt_fairy_pool_to_map", ""},
    {-1, "obj_tt_ferrowyn_to_map", ""},
    {-1, "obj_tt_kelsibor_cave_to_map", ""},
    {-1, "obj_tt_kelsibor_cave_wunlock_to_map", ""},
    {-1, "obj_tt_lumarec_to_map", ""},
    {-1, "obj_tt_lumarec_wunlock_to_map", ""},
    {-1, "obj_tt_maldoviq_to_map", ""},
    {-1, "obj_tt_ostrevane_tower_to_map", ""},
    {-1, "obj_tt_ostrevane_tower_wunlock_to_map", ""},
    {-1, "obj_tt_pirthel_to_map", ""},
    {-1, "obj_tt_quenvelt_to_map", ""},
    {-1, "obj_tt_quenvelt_wunlock_to_map", ""},
    {-1, "obj_tt_ruvelle_to_map", ""},
    {-1, "obj_tt_ruvelle_wunlock_to_map", ""},
    {-1, "obj_tt_salvenor_to_map", ""},
    {-1, "obj_tt_salvenor_wunlock_to_map", ""},
    {-1, "obj_tt_shrine_of_brellin_to_map", ""},
    {-1, "obj_tt_tressomar_ship_to_map", ""},
    {-1, "obj_tt_tressomar_ship_wunlock_to_map", ""},
    {-1, "obj_tt_tuvo_belko_to_map", ""},
    {-1, "obj_tt_tuvo_belko_wunlock_to_map", ""},
    {-1, "obj_tt_virstenna_palace_wunlock_to_map", ""},
    {-1, "obj_tt_virstenna_to_map", ""},
    {-1, "obj_ulgarraths_l", "par_enemy"},
    {-1, "obj_ulgarraths_r", "par_enemy"},
    {-1, "obj_vasquill_l", "par_enemy"},
    {-1, "obj_vasquill_r", "par_enemy"},
    {-1, "obj_vasquill_stationary", "par_enemy"},
    {-1, "obj_vethgrip", ""},
    {-1, "obj_vorlisk_fireball", ""},
    {-1, "obj_win_arrow", "", 0, kSprBlock},
    {-1, "obj_witch_a", "par_enemy"},
    {-1, "obj_witch_b", "par_enemy"},
    {-1, "obj_witch_c", "par_enemy"},
    {-1, "obj_witch_fireball", ""},
    {-1, "obj_wol", ""},
    {-1, "obj_yervassil_l", "par_enemy"},
    {-1, "obj_yervassil_r", "par_enemy"},
    {-1, "obj_zibbran_l", "par_enemy"},
    {-1, "obj_zibbran_r", "par_enemy"},
    {-1, "par_moveable", ""},
    {-1, "par_skull_wall", ""},
    {-1, "sprite_loader", ""},
    {-1, "cutscene_man", ""},
    {-1, "cs_viewer", ""},
    {-1, "cs_select", ""},
    {-1, "debris_rock_spawner", ""},
    {-1, "debris_spawner", ""},
    {-1, "enemy_spawn_ferrowyn_1", "enemy_spawn_parent"},
    {-1, "enemy_spawn_ferrowyn_2", "enemy_spawn_parent"},
    {-1, "enemy_spawn_ferrowyn_3", "enemy_spawn_parent"},
    {-1, "enemy_spawn_lumarec1", "enemy_spawn_parent"},
    {-1, "enemy_spawn_lumarec2", "enemy_spawn_parent"},
    {-1, "enemy_spawn_maldoviq_1", "enemy_spawn_parent"},
    {-1, "fire_down_fendrosh_spawner", ""},
    {-1, "fire_down_spawner", ""},
    {-1, "fire_spawner", ""},
    {-1, "ice_spawner", ""},
    {-1, "icicle_spawner", ""},
    {-1, "raft_spawn_right", ""},
    {-1, "rock_down_spawner", ""},
    {-1, "rolling_rock_spawner", ""},
    {-1, "rolling_rock_spawner_left", ""},
    {-1, "selvorunai_enemy_spawn", "flying_enemy_spawn_parent"},
    {-1, "test_bread", ""},
    {-1, "cs_credits_0", "par_cutscene"},
    {-1, "cs_credits_1", "par_cutscene"},
    {-1, "cs_credits_2", "par_cutscene"},
    {-1, "cs_credits_3", "par_cutscene"},
    {-1, "cs_credits_4", "par_cutscene"},
    {-1, "cs_ending_bg", "par_cutscene"},
    {-1, "cs_intro_bg", "par_cutscene"},
    {-1, "cs_opening_title", "par_cutscene"},
    {-1, "cs_qubrim_logo", "par_cutscene"},
    {-1, "cs_lifeup_template", "par_cutscene"},
    {-1, "cs_healthrestore_template", "par_cutscene"},
    {-1, "cs_swordgrade_template", "par_cutscene"},
    {-1, "flying_enemy_spawn_cravvex_left", "flying_enemy_spawn_parent"},
    {-1, "flying_enemy_spawn_cravvex_right", "flying_enemy_spawn_parent"},
    {-1, "flying_enemy_spawn_flying_fish_left", "flying_enemy_spawn_parent"},
    {-1, "flying_enemy_spawn_flying_fish_right", "flying_enemy_spawn_parent"},
    {-1, "flying_enemy_spawn_gargoyles_left", "flying_enemy_spawn_parent"},
    {-1, "flying_enemy_spawn_gargoyles_right", "flying_enemy_spawn_parent"},
    {-1, "flying_enemy_spawn_haldrevin_left", "flying_enemy_spawn_parent"},
    {-1, "flying_enemy_spawn_haldrevin_right", "flying_enemy_spawn_parent"},
    {-1, "flying_enemy_spawn_haldrevin_small_left", "flying_enemy_spawn_parent"},
    {-1, "flying_enemy_spawn_haldrevin_small_right", "flying_enemy_spawn_parent"},
    {-1, "flying_enemy_spawn_nyctobel_left", "flying_enemy_spawn_parent"},
    {-1, "flying_enemy_spawn_nyctobel_right", "flying_enemy_spawn_parent"},
    {-1, "flying_enemy_spawn_ombrisks_left", "flying_enemy_spawn_parent"},
    {-1, "flying_enemy_spawn_ombrisks_right", "flying_enemy_spawn_parent"},
    {-1, "flying_enemy_spawn_red_orrimite_left", "flying_enemy_spawn_parent"},
    {-1, "flying_enemy_spawn_red_orrimite_right", "flying_enemy_spawn_parent"},
    {-1, "flying_enemy_spawn_selvorunii_left", "flying_enemy_spawn_parent"},
    {-1, "flying_enemy_spawn_selvorunii_right", "flying_enemy_spawn_parent"},
    {-1, "flying_enemy_spawn_spearfish_left", "flying_enemy_spawn_parent"},
    {-1, "flying_enemy_spawn_spearfish_right", "flying_enemy_spawn_parent"},
    {-1, "flying_enemy_spawn_vexdra_left", "flying_enemy_spawn_parent"},
    {-1, "flying_enemy_spawn_vexdra_right", "flying_enemy_spawn_parent"},
    {-1, "flying_enemy_spawn_wispallo_green_left", "flying_enemy_spawn_parent"},
    {-1, "flying_enemy_spawn_wispallo_green_right", "flying_enemy_spawn_parent"},
    {-1, "flying_enemy_spawn_wispallo_yellow_left", "flying_enemy_spawn_parent"},
    {-1, "flying_enemy_spawn_wispallo_yellow_right", "flying_enemy_spawn_parent"},
    {-1, "flying_enemy_spawn_purple_Orrimite_left", "flying_enemy_spawn_parent"},
    {-1, "flying_enemy_spawn_purple_Orrimite_right", "flying_enemy_spawn_parent"},
};

// Doors: each stands in its room and leads to a point of another (every door is a child of par_door).
constexpr DoorLine kDoors[] = {
    {"obj_door_quenvelt_map1_to_map2", "quenvelt_map1", 9, 80, 182},
    {"obj_door_quenvelt_map2_to_map1", "quenvelt_map2", 8, 1041, 184},
    {"obj_door_quenvelt_map2_to_map3", "quenvelt_map2", 10, 90, 101},
    {"obj_door_quenvelt_map3_to_map2", "quenvelt_map3", 9, 307, 120},
    {"obj_door_quenvelt_map3_to_map4", "quenvelt_map3", 11, 130, 67},
    {"obj_door_quenvelt_map4_to_map3", "quenvelt_map4", 10, 966, 89},
    {"obj_door_tuvo_belko_map1_to_map2", "tuvo_belko_map1", 13, 273, 33},
    {"obj_door_tuvo_belko_map1_to_map3", "tuvo_belko_map1", 14, 198, 155},
    {"obj_door_tuvo_belko_map2_to_map1", "tuvo_belko_map2", 12, 820, 86},
    {"obj_door_tuvo_belko_map3_to_map1", "tuvo_belko_map3", 12, 1033, 142},
    {"obj_autodoor_virstenna_map_1_to_map_2", "virstenna_palace_map1", 16, 88, 146},
    {"obj_autodoor_virstenna_map_2_to_map_1", "virstenna_palace_map2", 15, 672, 160},
    {"obj_door_virstenna_palace_map2_to_map3", "virstenna_palace_map2", 17, 288, 187},
    {"obj_door_virstenna_palace_map3_to_map2", "virstenna_palace_map3", 16, 658, 73},
    {"obj_door_virstenna_palace_map3_to_map4", "virstenna_palace_map3", 18, 134, 183},
    {"obj_door_virstenna_palace_map4_to_map3", "virstenna_palace_map4", 17, 178, 86},
    {"obj_door_virstenna_palace_map4_to_map5", "virstenna_palace_map4", 19, 315, 418},
    {"obj_door_virstenna_palace_map4_to_map8", "virstenna_palace_map4", 22, 109, 181},
    {"obj_door_virstenna_palace_map4_to_map10_left", "virstenna_palace_map4", 24, 214, 177},
    {"obj_door_virstenna_palace_map4_to_map10_right", "virstenna_palace_map4", 24, 308, 177},
    {"obj_door_virstenna_palace_map5_to_map4", "virstenna_palace_map5", 18, 132, 42},
    {"obj_door_virstenna_palace_map5_to_map6", "virstenna_palace_map5", 20, 92, 184},
    {"obj_door_virstenna_palace_map6_to_map5", "virstenna_palace_map6", 19, 282, 128},
    {"obj_door_virstenna_palace_map6_to_map7", "virstenna_palace_map6", 21, 284, 95},
    {"obj_door_virstenna_palace_map7_to_map6", "virstenna_palace_map7", 20, 710, 51},
    {"obj_door_virstenna_palace_map8_to_map4", "virstenna_palace_map8", 18, 467, 175},
    {"obj_door_virstenna_palace_map8_to_map9", "virstenna_palace_map8", 23, 281, 164},
    {"obj_door_virstenna_palace_map9_to_map8", "virstenna_palace_map9", 22, 1071, 56},
    {"obj_door_virstenna_palace_map10_to_map4_left", "virstenna_palace_map10", 18, 360, 67},
    {"obj_door_virstenna_palace_map10_to_map4_right", "virstenna_palace_map10", 18, 490, 67},
    {"obj_door_virstenna_palace_map10_to_map11", "virstenna_palace_map10", 25, 268, 172},
    {"obj_door_virstenna_palace_map11_to_map10", "virstenna_palace_map11", 24, 295, 79},
    {"obj_door_kelsibor_cave_map1_to_map2", "kelsibor_cave_map1", 37, 88, 658},
    {"obj_door_kelsibor_cave_map2_to_map1", "kelsibor_cave_map2", 26, 63, 163},
    {"obj_door_tressomar_ship_map1_to_map2", "tressomar_ship_map1", 38, 213, 179},
    {"obj_door_tressomar_ship_map2_to_map1", "tressomar_ship_map2", 28, 1038, 146},
    {"obj_door_tressomar_ship_map2_to_map3", "tressomar_ship_map2", 39, 224, 657},
    {"obj_door_tressomar_ship_map2_to_map4", "tressomar_ship_map2", 40, 88, 77},
    {"obj_door_tressomar_ship_map3_to_map2", "tressomar_ship_map3", 38, 606, 29},
    {"obj_door_tressomar_ship_map4_to_map2", "tressomar_ship_map4", 38, 1033, 74},
    {"obj_door_ruvelle_forest_map1_to_map2", "ruvelle_forest_map1", 41, 79, 116},
    {"obj_door_ruvelle_forest_map2_to_map1", "ruvelle_forest_map2", 29, 1053, 96},
    {"obj_door_salvenor_map1_to_map2", "salvenor_map1", 42, 86, 176},
    {"obj_door_salvenor_map1_to_map3", "salvenor_map1", 43, 78, 193},
    {"obj_door_salvenor_map1_to_map4", "salvenor_map1", 44, 287, 175},
    {"obj_door_salvenor_map2_to_map1", "salvenor_map2", 30, 98, 176},
    {"obj_door_salvenor_map3_to_map1", "salvenor_map3", 30, 127, 57},
    {"obj_door_salvenor_map4_to_map1", "salvenor_map4", 30, 384, 176},
    {"obj_door_pirthel_forest_map1_to_map2", "pirthel_forest_map1", 45, 142, 598},
    {"obj_door_pirthel_forest_map2_to_map1", "pirthel_forest_map2", 31, 109, 138},
    {"obj_door_pirthel_forest_map2_to_map3", "pirthel_forest_map2", 46, 100, 646},
    {"obj_door_pirthel_forest_map3_to_map2", "pirthel_forest_map3", 45, 268, 89},
    {"obj_door_maldoviq_palace_map1_to_map2", "maldoviq_palace_map1", 47, 1064, 71},
    {"obj_door_maldoviq_palace_map2_to_map1", "maldoviq_palace_map2", 32, 101, 157},
    {"obj_door_maldoviq_palace_map2_to_map3", "maldoviq_palace_map2", 48, 75, 54},
    {"obj_door_maldoviq_palace_map3_to_map2", "maldoviq_palace_map3", 47, 126, 110},
    {"obj_door_maldoviq_palace_map3_to_map4", "maldoviq_palace_map3", 49, 167, 407},
    {"obj_door_maldoviq_palace_map4_to_map3", "maldoviq_palace_map4", 48, 239, 174},
    {"obj_door_maldoviq_palace_map4_to_map5", "maldoviq_palace_map4", 50, 119, 93},
    {"obj_door_maldoviq_palace_map5_to_map4", "maldoviq_palace_map5", 49, 180, 107},
    {"obj_autodoor_maldoviq_palace_map5_to_map6", "maldoviq_palace_map5", 51, 130, 55},
    {"obj_door_maldoviq_palace_map5_to_map8", "maldoviq_palace_map5", 53, 106, 648},
    {"obj_door_maldoviq_palace_map6_to_map2", "maldoviq_palace_map6", 47, 418, 52},
    {"obj_door_maldoviq_palace_map6_to_map7", "maldoviq_palace_map6", 52, 112, 183},
    {"obj_door_maldoviq_palace_map7_to_map6", "maldoviq_palace_map7", 51, 243, 287},
    {"obj_door_maldoviq_palace_map8_to_map5", "maldoviq_palace_map8", 50, 332, 103},
    {"obj_door_maldoviq_palace_map8_to_map9", "maldoviq_palace_map8", 54, 73, 152},
    {"obj_door_maldoviq_palace_map9_to_map8", "maldoviq_palace_map9", 53, 251, 91},
    {"obj_door_ferrowyn_map1_to_map2", "ferrowyn_map1", 55, 175, 169},
    {"obj_door_ferrowyn_map1_to_map3", "ferrowyn_map1", 56, 278, 399},
    {"obj_door_ferrowyn_map1_to_map5", "ferrowyn_map1", 58, 232, 170},
    {"obj_door_ferrowyn_map1_to_map6", "ferrowyn_map1", 59, 300, 171},
    {"obj_door_ferrowyn_map2_to_map1", "ferrowyn_map2", 33, 207, 144},
    {"obj_door_ferrowyn_map3_to_map1", "ferrowyn_map3", 33, 417, 170},
    {"obj_door_ferrowyn_map3_to_map4", "ferrowyn_map3", 57, 298, 176},
    {"obj_door_ferrowyn_map4_to_map3", "ferrowyn_map4", 56, 248, 119},
    {"obj_door_ferrowyn_map5_to_map1", "ferrowyn_map5", 33, 782, 170},
    {"obj_door_ferrowyn_map6_to_map1", "ferrowyn_map6", 33, 937, 170},
    {"obj_door_ferrowyn_map6_to_map7", "ferrowyn_map6", 60, 418, 147},
    {"obj_door_ferrowyn_map7_to_map6", "ferrowyn_map7", 59, 156, 56},
    {"obj_door_ferrowyn_map7_to_map8", "ferrowyn_map7", 61, 93, 175},
    {"obj_door_ferrowyn_map7_to_map9", "ferrowyn_map7", 62, 125, 170},
    {"obj_door_ferrowyn_map7_to_map11", "ferrowyn_map7", 64, 655, 59},
    {"obj_door_ferrowyn_map7_to_map12", "ferrowyn_map7", 65, 292, 415},
    {"obj_door_ferrowyn_map7_to_map13", "ferrowyn_map7", 66, 203, 138},
    {"obj_door_ferrowyn_map8_to_map7", "ferrowyn_map8", 60, 108, 144},
    {"obj_door_ferrowyn_map9_to_map7", "ferrowyn_map9", 60, 654, 176},
    {"obj_door_ferrowyn_map9_to_map10", "ferrowyn_map9", 63, 96, 647},
    {"obj_door_ferrowyn_map10_to_map9", "ferrowyn_map10", 62, 313, 188},
    {"obj_door_ferrowyn_map11_to_map7", "ferrowyn_map11", 60, 736, 107},
    {"obj_door_ferrowyn_map12_to_map7", "ferrowyn_map12", 60, 871, 107},
    {"obj_door_ferrowyn_map13_to_map7", "ferrowyn_map13", 60, 1011, 161},
    {"obj_door_shrine_of_brellin_map1_to_map2", "shrine_of_brellin_map1", 67, 253, 634},
    {"obj_door_shrine_of_brellin_map2_to_map1", "shrine_of_brellin_map2", 34, 261, 83},
    {"obj_door_shrine_of_brellin_map2_to_map3", "shrine_of_brellin_map2", 68, 190, 184},
    {"obj_door_shrine_of_brellin_map3_to_map2", "shrine_of_brellin_map3", 67, 221, 86},
    {"obj_door_lumarec_lake_map1_to_map2", "lumarec_lake_map1", 69, 169, 171},
    {"obj_door_lumarec_lake_map1_to_map3", "lumarec_lake_map1", 70, 189, 127},
    {"obj_door_lumarec_lake_map1_to_map4", "lumarec_lake_map1", 71, 192, 52},
    {"obj_door_lumarec_lake_map2_to_map1", "lumarec_lake_map2", 35, 161, 76},
    {"obj_door_lumarec_lake_map3_to_map1", "lumarec_lake_map3", 35, 331, 78},
    {"obj_door_lumarec_lake_map4_to_map1", "lumarec_lake_map4", 35, 1017, 99},
    {"obj_door_lumarec_lake_map4_to_map5", "lumarec_lake_map4", 72, 84, 52},
    {"obj_door_lumarec_lake_map5_to_map4", "lumarec_lake_map5", 71, 191, 177},
    {"obj_door_lumarec_lake_map5_to_map6", "lumarec_lake_map5", 73, 110, 633},
    {"obj_door_lumarec_lake_map6_to_map5", "lumarec_lake_map6", 72, 979, 79},
    {"obj_door_lumarec_lake_map6_to_map7", "lumarec_lake_map6", 74, 99, 66},
    {"obj_door_lumarec_lake_map7_to_map6", "lumarec_lake_map7", 73, 186, 103},
    {"obj_door_lumarec_lake_map7_to_map8", "lumarec_lake_map7", 75, 177, 66},
    {"obj_door_lumarec_lake_map8_to_map7", "lumarec_lake_map8", 74, 252, 189},
    {"obj_door_lumarec_lake_map8_to_map9", "lumarec_lake_map8", 76, 195, 172},
    {"obj_door_lumarec_lake_map9_to_map8", "lumarec_lake_map9", 75, 108, 186},
    {"obj_door_lumarec_lake_map9_to_map10", "lumarec_lake_map9", 77, 70, 184},
    {"obj_door_lumarec_lake_map10_to_map9", "lumarec_lake_map10", 76, 190, 40},
    {"obj_door_ostrevane_tower_map1_to_map2", "ostrevane_tower_map1", 78, 172, 660},
    {"obj_door_ostrevane_tower_map2_to_map1", "ostrevane_tower_map2", 36, 938, 79},
    {"obj_door_ostrevane_tower_map2_to_map3", "ostrevane_tower_map2", 79, 61, 170},
    {"obj_door_ostrevane_tower_map3_to_map2", "ostrevane_tower_map3", 78, 186, 67},
    {"obj_door_ostrevane_tower_map3_to_map4", "ostrevane_tower_map3", 80, 313, 187},
    {"obj_door_ostrevane_tower_map4_to_map3", "ostrevane_tower_map4", 79, 201, 174},
    {"obj_door_cendrollo_swamp_map1_to_map2", "cendrollo_swamp_map1", 82, 42, 118},
    {"obj_door_cendrollo_swamp_map2_to_map1", "cendrollo_swamp_map2", 81, 1105, 111},
    {"obj_door_cendrollo_swamp_map2_to_map3", "cendrollo_swamp_map2", 83, 206, 173},
    {"obj_door_cendrollo_swamp_map3_to_map2", "cendrollo_swamp_map3", 82, 991, 84},
};


// ---- Rooms ---------------------------------------------------------------------------------

// Rooms by index. 0 is the language room, 2 the room after it (the game controller and the boot
// object start there), 4 the world map with the main menu, 5 the credits, 84 the message room;
// 8 to 83 are the area rooms.
constexpr const char* kRooms[] = {
    "rm_language", "rm_logo", "rm_boot", "rm_intro", "main_menu", "rm_credits", "rm_room_6", "rm_room_7",
    "quenvelt_map1", "quenvelt_map2", "quenvelt_map3", "quenvelt_map4",
    "tuvo_belko_map1", "tuvo_belko_map2", "tuvo_belko_map3",
    "virstenna_palace_map1", "virstenna_palace_map2", "virstenna_palace_map3", "virstenna_palace_map4",
    "virstenna_palace_map5", "virstenna_palace_map6", "virstenna_palace_map7", "virstenna_palace_map8",
    "virstenna_palace_map9", "virstenna_palace_map10", "virstenna_palace_map11",
    "kelsibor_cave_map1", "fairy_pool", "tressomar_ship_map1", "ruvelle_forest_map1", "salvenor_map1",
    "pirthel_forest_map1", "maldoviq_palace_map1", "ferrowyn_map1", "shrine_of_brellin_map1", "lumarec_lake_map1",
    "ostrevane_tower_map1", "kelsibor_cave_map2",
    "tressomar_ship_map2", "tressomar_ship_map3", "tressomar_ship_map4",
    "ruvelle_forest_map2", "salvenor_map2", "salvenor_map3", "salvenor_map4",
    "pirthel_forest_map2", "pirthel_forest_map3",
    "maldoviq_palace_map2", "maldoviq_palace_map3", "maldoviq_palace_map4", "maldoviq_palace_map5",
    "maldoviq_palace_map6", "maldoviq_palace_map7", "maldoviq_palace_map8", "maldoviq_palace_map9",
    "ferrowyn_map2", "ferrowyn_map3", "ferrowyn_map4", "ferrowyn_map5", "ferrowyn_map6", "ferrowyn_map7",
    "ferrowyn_map8", "ferrowyn_map9", "ferrowyn_map10", "ferrowyn_map11", "ferrowyn_map12", "ferrowyn_map13",
    "shrine_of_brellin_map2", "shrine_of_brellin_map3",
    "lumarec_lake_map2", "lumarec_lake_map3", "lumarec_lake_map4", "lumarec_lake_map5", "lumarec_lake_map6",
    "lumarec_lake_map7", "lumarec_lake_map8", "lumarec_lake_map9", "lumarec_lake_map10",
    "ostrevane_tower_map2", "ostrevane_tower_map3", "ostrevane_tower_map4",
    "cendrollo_swamp_map1", "cendrollo_swamp_map2", "cendrollo_swamp_map3",
    "rm_message",
};
constexpr int32_t kFirstAreaRoom = 8, kLastAreaRoom = 83;

// The view every room shows: 384 x 240 pixels of the room, drawn twice as large.
constexpr int32_t kViewWidth = 384, kViewHeight = 240;

// The world-map nodes: the area room each leads to (always the area's first room) and the point
// where the player appears there; the three always-open ones stand in the world map.
struct NodeLine {
    const char* name;
    int32_t room;
    int32_t spawnX, spawnY;
    int32_t mapX, mapY;  // where it stands on the map (placed by the room when always open)
    bool alwaysOpen;
};
constexpr NodeLine kNodes[] = {
    {"obj_world_ferrowyn", 33, 78, 170, 508, 211, true},
    {"obj_world_fairy_pool", 27, 412, 171, 394, 200, false},
    {"obj_world_quenvelt", 8, 158, 159, 604, 156, false},
    {"obj_world_tuvo_belko", 12, 355, 61, 124, 92, true},
    {"obj_world_virstenna_palace", 15, 521, 64, 400, 378, false},
    {"obj_world_kelsibor_cave", 26, 1018, 181, 113, 235, false},
    {"obj_world_lumarec_lake", 35, 101, 180, 174, 301, false},
    {"obj_world_tressomar_ship", 28, 77, 48, 289, 65, false},
    {"obj_world_shrine_of_brellin", 34, 235, 656, 233, 137, false},
    {"obj_world_maldoviq_palace", 32, 145, 65, 411, 128, false},
    {"obj_world_cendrollo_swamp", 81, 88, 104, 83, 150, false},
    {"obj_world_ostrevane_tower", 36, 128, 174, 626, 319, false},
    {"obj_world_pirthel_forest", 31, 1023, 145, 273, 223, false},
    {"obj_world_salvenor", 30, 996, 178, 535, 103, true},
    {"obj_world_ruvelle_forest", 29, 72, 177, 119, 359, false},
};

// A node's sprites, for `lang` 0 (and every language without one of its own), 2, 3 and 4; the
// four nodes that keep one sprite have it at a generated index. Every one's mask is a 24 x 24
// square whose origin lies so far up and left of it that a node standing at (0, 0) covers its
// area's point of the map.
struct NodeSpriteLine {
    const char* name;
    int32_t sprites[4];  // -1: the first for every language
};
constexpr NodeSpriteLine kNodeSprites[] = {
    {"obj_world_ferrowyn", {690, -1, -1, -1}},
    {"obj_world_fairy_pool", {141, 383, 249, 424}},
    {"obj_world_quenvelt", {691, -1, -1, -1}},
    {"obj_world_tuvo_belko", {692, -1, -1, -1}},
    {"obj_world_virstenna_palace", {567, 393, 350, 503}},
    {"obj_world_kelsibor_cave", {358, 364, 248, 533}},
    {"obj_world_lumarec_lake", {101, 361, 376, 191}},
    {"obj_world_tressomar_ship", {329, 380, 12, 335}},
    {"obj_world_shrine_of_brellin", {502, 377, 576, 456}},
    {"obj_world_maldoviq_palace", {529, 430, 548, 369}},
    {"obj_world_cendrollo_swamp", {112, 411, 473, 466}},
    {"obj_world_ostrevane_tower", {513, 527, 293, 526}},
    {"obj_world_pirthel_forest", {538, 452, 443, 143}},
    {"obj_world_salvenor", {693, -1, -1, -1}},
    {"obj_world_ruvelle_forest", {173, 232, 544, 578}},
};
constexpr int32_t kNodeHalf = 12;
// The world map reaches this far past every point on it: half a node and a border piece.
constexpr int32_t kMapMargin = kNodeHalf + 16;

// The exits from each area to the world map stand in the area's rooms: the plain exit in its
// first room, the unlocking exit in its last.
struct ExitLine {
    const char* name;
    int32_t room;
};
constexpr ExitLine kExits[] = {
    {"obj_tt_quenvelt_to_map", 8}, {"obj_tt_virstenna_to_map", 15}, {"obj_tt_shrine_of_brellin_to_map", 34},
    {"obj_tt_ruvelle_to_map", 29}, {"obj_tt_tressomar_ship_to_map", 28}, {"obj_tt_pirthel_to_map", 31},
    {"obj_tt_maldoviq_to_map", 32}, {"obj_tt_ferrowyn_to_map", 33}, {"obj_tt_tuvo_belko_to_map", 12},
    {"obj_tt_kelsibor_cave_to_map", 26}, {"obj_tt_ostrevane_tower_to_map", 36}, {"obj_tt_fairy_pool_to_map", 27},
    {"obj_tt_lumarec_to_map", 35}, {"obj_tt_cendrollo_to_map", 81}, {"obj_tt_salvenor_to_map", 30},
    {"obj_tt_salvenor_wunlock_to_map", 44}, {"obj_tt_quenvelt_wunlock_to_map", 11},
    {"obj_tt_lumarec_wunlock_to_map", 77}, {"obj_tt_ferrowyn_wunlock_to_map", 66},
    {"obj_tt_cendrollo_wunlock_to_map", 83}, {"obj_tt_ruvelle_wunlock_to_map", 41},
    {"obj_tt_fairy_pool_wunlock_to_map", 27}, {"obj_tt_tressomar_ship_wunlock_to_map", 40},
    {"obj_tt_tuvo_belko_wunlock_to_map", 14}, {"obj_tt_ostrevane_tower_wunlock_to_map", 80},
    {"obj_tt_kelsibor_cave_wunlock_to_map", 37}, {"obj_tt_virstenna_palace_wunlock_to_map", 25},
};

// Where an exit's sign stands across (its left edge). The player comes into the room at its
// arrival point (where the world map puts the player in an area's first room, else the door into
// the room) and sees the sign at once: it lies in the view the camera shows there, which keeps the
// player in its middle third. No point where the player comes in is within a sword swing of it
// (the blade reaches kSwordReach ahead, either way, and a step or two more is allowed for), so
// that turning round on arrival and striking does not leave the area. It stands clear of what
// stands on the floor and of the room's other signs, and away from the room's first fight: no
// enemy stands between the arrival point and the sign, nor within kFightClear beyond it, so the
// enemies that walk or fly in meet the player before they reach it. The nearest place that does
// all this wins, on either side; -1 when there is none.
constexpr int32_t kSignClear = kSwordReach + 16, kFightClear = 64;
constexpr int32_t kExitClear = exitsign::kWidth / 2 + 12;

bool DescendsFrom(const AssetTable& t, std::string object, const std::string& ancestor) {
    for (int depth = 0; depth < 16 && !object.empty(); ++depth) {
        if (object == ancestor) return true;
        const auto row = std::find_if(t.objects.begin(), t.objects.end(), [&](const ObjectRow& o) { return o.name == object; });
        object = row == t.objects.end() ? "" : row->parentName;
    }
    return false;
}

// The room's arrival point: the world map's in an area's first room, else the first door's.
int32_t ArrivalPoint(const AssetTable& t, int32_t room) {
    int32_t arrival = -1;
    for (const SpawnRow& s : t.spawns)
        if (s.room == room && (arrival < 0 || s.object.rfind("obj_world_", 0) == 0)) arrival = s.x;
    return arrival;
}

// The left edge of the view the camera shows with the player at x (it starts at the room's left
// edge and moves only to keep the player in its middle third).
int32_t ViewLeftAt(const RoomRow& r, int32_t x) {
    const RoomViewRow& v = r.views.front();
    return std::clamp(x - (v.width - v.borderX), 0, std::max(0, r.width - v.width));
}

int32_t ExitPlace(const AssetTable& t, int32_t room, const std::vector<int32_t>& signs) {
    const RoomRow& r = t.rooms[static_cast<size_t>(room)];
    const int32_t arrival = ArrivalPoint(t, room);
    if (arrival < 0) return -1;
    const int32_t viewLeft = ViewLeftAt(r, arrival), viewRight = viewLeft + r.views.front().width;
    // The gap between a point and the sign's columns [left, left + kWidth).
    const auto gap = [](int32_t left, int32_t x) {
        return x < left ? left - x : std::max(0, x - (left + exitsign::kWidth - 1));
    };
    const auto clear = [&](int32_t left) {
        const int32_t right = left + exitsign::kWidth, middle = left + exitsign::kWidth / 2;
        if (left < std::max(0, viewLeft) || right > std::min(r.width, viewRight)) return false;
        for (const SpawnRow& s : t.spawns)
            if (s.room == room && gap(left, s.x) < kSignClear) return false;
        for (const int32_t other : signs)
            if (std::max(left, other) - std::min(left, other) < exitsign::kWidth + kSignClear) return false;
        for (const RoomInstanceRow& i : r.instances) {
            if (i.object == "obj_solid") continue;
            if (i.y >= r.height / 2 && std::abs(i.x - middle) < kExitClear) return false;
            if (!DescendsFrom(t, i.object, "par_enemy")) continue;
            if (left > arrival && i.x > arrival && i.x < right + kFightClear) return false;
            if (left < arrival && i.x < arrival && i.x > left - kFightClear) return false;
        }
        return true;
    };
    for (int32_t d = kSignClear; d < r.width; d += 4)
        for (const int32_t left : {arrival - d - exitsign::kWidth, arrival + d})
            if (clear(left)) return left;
    return -1;
}

// What stands in the area rooms besides doors and exits: x, and the height of the object's origin
// above the floor (townsfolk and bosses stand on theirs, walkers' origins are at their middle, keys
// and relics lie, flyers and flying bosses cruise higher). Nothing stands within 48 pixels of a
// point where the player enters, nor on a door. The first area's first two rooms, the last palace
// and the instances with creation code of their own are laid elsewhere.
struct Standing {
    const char* room;
    const char* object;
    int32_t x, lift;
};
constexpr int32_t kWalker = 12, kLying = 8, kFlyer = 80;
constexpr Standing kStandIns[] = {
    // Quenvelt: the lady of the water and the fisherman's quay (his key is an instance's).
    {"quenvelt_map1", "obj_gruskett_r", 400, kWalker},
    {"quenvelt_map1", "obj_gruskett_walk_throw_l", 700, kWalker},
    {"quenvelt_map1", "obj_cravvex_l", 880, kFlyer},
    {"quenvelt_map3", "obj_kelbrin_l", 300, kWalker},
    {"quenvelt_map3", "obj_npc_water_lady", 500, 0},
    {"quenvelt_map3", "obj_kelbrin_r", 760, kWalker},
    {"quenvelt_map4", "obj_npc_bastrel_fisherman", 230, 0},
    // Tuvo Belko: Corvathe in the room behind the locked door.
    {"tuvo_belko_map3", "obj_npc_corvathe", 300, 0},
    // The palace: Vorlisk's hall, Lord Almeth, the ninth room's key, the duke and his chamber's
    // key trigger.
    {"virstenna_palace_map2", "obj_bots_r", 300, kWalker},
    {"virstenna_palace_map2", "obj_ombrisk_l", 500, kFlyer},
    {"virstenna_palace_map4", "obj_ombrisk_r", 410, kFlyer},
    {"virstenna_palace_map5", "obj_bots_l", 150, kWalker},
    {"virstenna_palace_map5", "obj_key_virstenna_palace_map9", 210, kLying},
    {"virstenna_palace_map6", "obj_vorlisk", 450, 0},
    {"virstenna_palace_map7", "obj_npc_lord_almeth", 180, 0},
    {"virstenna_palace_map8", "obj_bots_r", 400, kWalker},
    {"virstenna_palace_map8", "obj_ombrisk_l", 600, kFlyer},
    {"virstenna_palace_map8", "obj_zibbran_l", 750, kWalker},
    {"virstenna_palace_map10", "prastevin_chamber_keytrigger", 168, 32},
    {"virstenna_palace_map11", "obj_npc_duke_prastevin", 70, 0},
    // Kelsibor cave: the dragon with its three heads guards the heat crystal.
    {"kelsibor_cave_map1", "obj_spindrax_l", 400, kWalker},
    {"kelsibor_cave_map1", "obj_fire_oskerrin_r", 650, kWalker},
    {"kelsibor_cave_map1", "obj_nyctobel_l", 800, kFlyer},
    {"kelsibor_cave_map2", "obj_triskarn", 320, 0},
    {"kelsibor_cave_map2", "obj_triskarn_head_l", 280, 96},
    {"kelsibor_cave_map2", "obj_triskarn_head_shoot_l", 296, 56},
    {"kelsibor_cave_map2", "obj_triskarn_head_shoot_r", 344, 56},
    // The fairy pool: the three witches are its only enemies; the fairies wait by the entrance.
    {"fairy_pool", "obj_npc_fairy_a", 470, 24},
    {"fairy_pool", "obj_npc_fairy_b", 530, 24},
    {"fairy_pool", "obj_witch_a", 650, 0},
    {"fairy_pool", "obj_witch_b", 780, 0},
    {"fairy_pool", "obj_witch_c", 900, 0},
    // The ship: the nest's key on the lower deck, the feather in the nest.
    {"tressomar_ship_map1", "obj_zibbran_r", 300, kWalker},
    {"tressomar_ship_map1", "obj_zibbran_l", 700, kWalker},
    {"tressomar_ship_map1", "obj_spearfish_l", 900, kFlyer},
    {"tressomar_ship_map2", "obj_gruskett_throw_stat_l", 400, kWalker},
    {"tressomar_ship_map2", "flying_enemy_spawn_haldrevin_left", 850, 100},
    {"tressomar_ship_map3", "obj_boars_l", 120, kWalker},
    {"tressomar_ship_map3", "obj_key_tressomar_ship_map4", 320, kLying},
    {"tressomar_ship_map4", "obj_haldrevin_feather", 250, kLying},
    // Ruvelle forest: the spore, and Quillane in the clearing.
    {"ruvelle_forest_map1", "obj_boars_r", 300, kWalker},
    {"ruvelle_forest_map1", "obj_ruvelle_spore", 560, kLying},
    {"ruvelle_forest_map1", "obj_boars_l", 800, kWalker},
    {"ruvelle_forest_map1", "obj_haldrevin_small_l", 950, kFlyer},
    {"ruvelle_forest_map2", "obj_npc_quillane", 280, 0},
    // Salvenor: the lantern, Noctivel over the key it guards, the hungry girl.
    {"salvenor_map1", "obj_yervassil_l", 300, kWalker},
    {"salvenor_map1", "obj_yervassil_r", 600, kWalker},
    {"salvenor_map1", "obj_vexdra_l", 780, kFlyer},
    {"salvenor_map2", "obj_lantern", 250, kLying},
    {"salvenor_map3", "obj_noctivel", 240, kFlyer},
    {"salvenor_map3", "obj_key_salvenor_map4", 320, kLying},
    {"salvenor_map4", "obj_npc_hungry_girl", 80, 0},
    // Pirthel forest: Quillane again at the treetops.
    {"pirthel_forest_map1", "obj_quimbrel_l", 400, kWalker},
    {"pirthel_forest_map1", "obj_tesmulan_r", 700, kWalker},
    {"pirthel_forest_map1", "obj_wispallo_green_l", 780, kFlyer},
    {"pirthel_forest_map2", "obj_tesmulan_walk_throw_l", 320, kWalker},
    {"pirthel_forest_map3", "obj_npc_quillane", 240, 0},
    // Ferrowyn, the town: the merchant and his goods, the baker, Nessaly, Olwenne, the smith,
    // Sethrawn in the dark hall, the twelfth room's key, the roost's egg; fenwyse behind the town.
    {"ferrowyn_map2", "obj_npc_merchant", 260, 0},
    {"ferrowyn_map2", "obj_shop_lamp_oil", 100, kLying},
    {"ferrowyn_map2", "obj_shop_rope", 330, kLying},
    {"ferrowyn_map2", "obj_shop_bombs", 360, kLying},
    {"ferrowyn_map4", "obj_key_ferrowyn_map12", 200, kLying},
    {"ferrowyn_map5", "obj_npc_seffridon", 120, 0},
    {"ferrowyn_map6", "obj_npc_nessaly", 220, 0},
    {"ferrowyn_map7", "enemy_spawn_ferrowyn_1", 500, 0},
    {"ferrowyn_map7", "enemy_spawn_trigger_a", 560, 16},
    {"ferrowyn_map8", "obj_npc_olwenne", 200, 0},
    {"ferrowyn_map9", "enemy_spawn_ferrowyn_2", 250, 0},
    {"ferrowyn_map9", "enemy_spawn_trigger_a", 250, 16},
    {"ferrowyn_map10", "obj_haldrevin_roost_l", 250, 40},
    {"ferrowyn_map10", "obj_haldrevin_egg", 300, kLying},
    {"ferrowyn_map11", "obj_fenwyse_l", 300, kWalker},
    {"ferrowyn_map11", "obj_fenwyse_walk_throw_r", 500, kWalker},
    {"ferrowyn_map12", "obj_sethrawn", 160, 0},
    {"ferrowyn_map13", "obj_npc_bastrel_blacksmith", 300, 0},
    // The shrine: Druvane at the altar.
    {"shrine_of_brellin_map2", "obj_ulgarraths_l", 320, kWalker},
    {"shrine_of_brellin_map2", "obj_gargoyles_l", 150, kFlyer},
    {"shrine_of_brellin_map3", "obj_druvane", 300, 0},
    // The lake: the fifth room's key, the raiders the spawners send, Quelmancer, Lady Ivrenne.
    {"lumarec_lake_map1", "obj_helvacor_l", 500, kWalker},
    {"lumarec_lake_map1", "obj_flying_fish_l", 800, kFlyer},
    {"lumarec_lake_map3", "obj_key_lumarec_lake_map5", 300, kLying},
    {"lumarec_lake_map5", "obj_helvacor_r", 400, kWalker},
    {"lumarec_lake_map5", "obj_spearfish_r", 700, kFlyer},
    {"lumarec_lake_map6", "enemy_spawn_lumarec1", 300, 0},
    {"lumarec_lake_map6", "enemy_spawn_trigger_a", 300, 16},
    {"lumarec_lake_map7", "obj_gruskett_throw_stat_l", 330, kWalker},
    {"lumarec_lake_map8", "enemy_spawn_lumarec2", 300, 0},
    {"lumarec_lake_map8", "enemy_spawn_trigger_a", 300, 16},
    {"lumarec_lake_map9", "obj_quelmancer", 290, 0},
    {"lumarec_lake_map10", "obj_npc_lady_ivrenne", 280, 0},
    // The tower: Iron Varkhelm over its key (an instance's), Tobrevault at the top.
    {"ostrevane_tower_map3", "obj_iron_varkhelm", 300, 0},
    {"ostrevane_tower_map4", "obj_npc_tobrevault", 90, 0},
    // The swamp: Tollivar at its end.
    {"cendrollo_swamp_map1", "obj_vasquill_l", 400, kWalker},
    {"cendrollo_swamp_map1", "obj_vasquill_stationary", 700, kWalker},
    {"cendrollo_swamp_map1", "obj_orrimite_red_l", 950, kFlyer},
    {"cendrollo_swamp_map2", "obj_fire_oskerrin_stat_l", 400, kWalker},
    {"cendrollo_swamp_map2", "obj_fire_oskerrin_l", 650, kWalker},
    {"cendrollo_swamp_map3", "obj_npc_tollivar", 300, 0},
};
// The townsfolk who walk to and fro: each gets a turn marker either side.
constexpr std::string_view kPacers[] = {"obj_npc_bastrel_fisherman", "obj_npc_duke_prastevin", "obj_npc_hungry_girl",
                                        "obj_npc_lady_ivrenne",      "obj_npc_merchant",       "obj_npc_olwenne",
                                        "obj_npc_quillane",          "obj_npc_seffridon",      "obj_npc_tollivar"};
constexpr int32_t kPaceReach = 56;

// ---- Media ---------------------------------------------------------------------------------

// Characters every text font carries: ASCII, Latin-1 and Latin Extended-A (the accents of the
// text tables, oe among them), the typographic quotes, dashes and ellipsis, and Cyrillic.
const std::vector<std::pair<uint32_t, uint32_t>> kTextRanges = {
    {0x20, 0x7E}, {0xA0, 0x17F}, {0x2013, 0x2014}, {0x2018, 0x2019}, {0x201C, 0x201D}, {0x2026, 0x2026}, {0x400, 0x45F}};

constexpr const char* kScatterVertex = R"(#version 100
attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
uniform mat4 zn_Matrices[5];
void main() {
    gl_Position = zn_Matrices[4] * vec4(in_Position, 1.0);
    v_vColour = in_Colour;
    v_vTexcoord = in_TextureCoord;
}
)";
// Scatters each texel's sampling point by a pseudo-random offset scaled by u_Variation.
constexpr const char* kScatterFragment = R"(#version 100
precision mediump float;
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
uniform float u_Random;
uniform float u_Variation;
uniform sampler2D zn_BaseTexture;
void main() {
    float n = fract(sin(dot(v_vTexcoord, vec2(12.9898, 78.233)) + u_Random) * 43758.5453);
    vec2 uv = v_vTexcoord + (vec2(n, fract(n * 7.31)) - 0.5) * u_Variation;
    gl_FragColor = texture2D(zn_BaseTexture, uv) * v_vColour;
}
)";

// The texture groups the code loads and flushes by name: the preloaded one (fonts and glyphs)
// and one per area, in the order the areas are flushed. An area's group is loaded on demand and
// holds a stand-in sprite of the area (from index kSprAreaFirst on, in this order).
constexpr const char* kAreaTextureGroups[] = {
    "txg_quenvelt", "txg_tuvo_belko", "txg_virstenna", "txg_kelsibor", "txg_fairy_pool",
    "txg_tressomar_ship", "txg_ruvelle", "txg_salvenor", "txg_pirthel", "txg_maldoviq",
    "txg_ferrowyn", "txg_shrine_of_brellin", "txg_lumarec", "txg_ostrevane", "txg_cendrollo"};
constexpr int32_t kSprAreaFirst = 694;

constexpr int32_t kSoundSlots = 165;

void AddBossMedia(AssetTable& t);

void AddMediaRows(AssetTable& t) {
    const auto sprite = [&](SpriteRow row) { t.sprites.push_back(std::move(row)); };
    sprite({.index = kSprDeathPuff, .name = "spr_death_puff", .width = 24, .height = 24, .frames = 10, .speed = 1,
            .speedType = 1, .originX = 12, .originY = 12, .minFrames = 10});
    // The shield stands where the player puts it, 2 pixels below its feet and 13 to its side: it
    // hangs from there to the height of the player's chest, centred on that point.
    sprite({.index = kSprShield, .name = "spr_shield", .width = 8, .height = 16, .frames = 2, .originX = 4,
            .originY = 24, .minFrames = 2});
    sprite({.index = kSprPlayerStanding, .name = "spr_player_standing", .width = 14, .height = 32, .originX = 7,
            .originY = 32});
    sprite({.index = kSprPlayerCrouching, .name = "spr_player_crouching", .width = 14, .height = 32, .originX = 7,
            .originY = 32, .bbox = {.left = 0, .top = 14, .right = 13, .bottom = 31}});
    AddUiArtRows(t);  // the headings' backings, the health meters and the inventory's pictures
    sprite({.index = kSprFontGlyphs, .name = "spr_font_glyphs", .width = 12, .height = 16,
            .frames = kLastGlyph - 32 + 1, .colour = 0xFFFFFFFF, .firstCharacter = 32,
            .minFrames = kLastGlyph - 32 + 1});
    sprite({.index = kSprBootPrefetch, .name = "spr_boot_prefetch", .width = 64, .height = 32});
    sprite({.index = kSprSplash, .name = "spr_splash", .width = 48, .height = 20, .colour = 0xFFE040A0});

    sprite({.index = kSprSwordBeam, .name = "spr_sword_beam", .width = 16, .height = 6, .frames = 2, .originX = 8,
            .originY = 3, .colour = 0xFF60C0FF, .minFrames = 2});
    sprite({.index = kSprPlayerMask, .name = "spr_player_mask", .width = 14, .height = 32, .originX = 7,
            .originY = 32});
    // The player's poses, each character in its colour (greens, which no other family wears), two
    // frames each, at the indices the game data gives them; a swing's frames show the blade where
    // its hit box lies. game/player_looks.h names these rows.
    using P = PlayerPose;
    constexpr std::pair<int32_t, PlayerPose> kPoseSprites[3][14] = {
        {{291, P::Hurt}, {563, P::Stand}, {74, P::Run}, {519, P::Swing}, {453, P::Crouch},
         {342, P::CrouchWalk}, {145, P::CrouchSwing}, {496, P::AirSwing}, {500, P::Rise}, {553, P::Fall},
         {507, P::RopeThrow}, {551, P::Ladder}, {547, P::Ladder}, {495, P::LadderEnd}},
        {{292, P::Hurt}, {295, P::Stand}, {301, P::Run}, {299, P::Swing}, {286, P::Crouch},
         {289, P::CrouchWalk}, {297, P::CrouchSwing}, {298, P::AirSwing}, {296, P::Rise}, {290, P::Fall},
         {300, P::RopeThrow}, {285, P::Ladder}, {284, P::Ladder}, {283, P::LadderEnd}},
        {{462, P::Hurt}, {537, P::Stand}, {336, P::Run}, {356, P::Swing}, {287, P::Crouch},
         {288, P::CrouchWalk}, {515, P::CrouchSwing}, {487, P::AirSwing}, {416, P::Rise}, {402, P::Fall},
         {184, P::RopeThrow}, {415, P::Ladder}, {418, P::Ladder}, {319, P::LadderEnd}},
    };
    const uint32_t characterColours[] = {0xFF40D050, 0xFF30C0A0, 0xFFA0D040};
    for (int32_t c = 0; c < 3; ++c)
        for (const auto& [index, pose] : kPoseSprites[c]) sprite(PlayerPoseRow(index, pose, characterColours[c]));
    // Every sprite the game's table names must be one of these rows.
    for (const auto& looks : game::kPlayerLookNames)
        looks.Resolved([&](std::string_view name) { return ResolveSprite(t, name, "game/player_looks.h"); });

    sprite({.index = kSprBlock, .name = "spr_block", .colour = 0xFF6A5A4A});
    // A menu panel is made at the view's top edge and must not count as outside the view before it
    // has slid in: its box reaches a little below its origin.
    // Parchment: the rows' dark wine-red text reads on it (on a dark panel it did not).
    // The menus' panel holds every menu's rows and its two headings' backings in every language
    // (the German title starts 35 pixels left of its place, and an options menu's last row ends 24
    // pixels below the menu's origin); opaque, so that the map behind never muddles the rows.
    sprite({.index = kSprMenuPanel, .name = "spr_menu_panel", .width = kMenuPanelWidth, .height = kMenuPanelHeight,
            .frames = 2, .originX = kMenuPanelWidth / 2, .originY = 190 - kMenuPanelDrop, .colour = 0xFFE4D6B4,
            .minFrames = 2});
    // The inventory panel's box hangs from its origin with no gap: made at the view's top edge,
    // its first step's slide brings its lower edge into view, and it is wholly above the view
    // again only once it has slid back all the way. The picture's foot reaches below the box.
    sprite({.index = kSprPouchPanel, .name = "spr_pouch_panel", .width = pouch::kPanelWidth,
            .height = pouch::kPanelHeight, .frames = 2, .originX = pouch::kPanelOriginX,
            .originY = pouch::kPanelOriginY,
            .bbox = {.left = 0, .top = 0, .right = pouch::kPanelWidth - 1, .bottom = pouch::kPanelOriginY - 1},
            .colour = 0xE0302820, .minFrames = 2, .shape = Shape::Picture});
    sprite({.index = kSprMenuRow, .name = "spr_menu_row", .width = kMenuRowWidth, .height = kMenuRowHeight,
            .originY = kMenuHang, .colour = 0x00000000});
    sprite({.index = kSprMenuTwoLineRow, .name = "spr_menu_two_line_row", .width = kMenuRowWidth,
            .height = kMenuRowHeight, .originY = kMenuHang - kMenuLineStep, .colour = 0x00000000});
    // The cursor's mask is the row's height from the same origin; its arrow is drawn left of the
    // row's text, level with it.
    sprite({.index = kSprMenuCursor, .name = "spr_menu_cursor", .width = menu::kCursorWidth,
            .height = menu::kCursorHeight, .originX = menu::kCursorLeft, .originY = kMenuHang,
            .bbox = {.left = menu::kCursorLeft, .top = 0, .right = menu::kCursorLeft + kMenuRowHeight - 1,
                     .bottom = kMenuRowHeight - 1},
            .colour = 0xFFFFD040, .shape = Shape::Picture});
    sprite({.index = kSprInvSlot, .name = "spr_inv_slot", .width = kSlotWidth, .height = kSlotHeight,
            .colour = 0x00000000});
    // The inventory's cursor stands at a picture's corner: its ring round the picture, its mask
    // the 40 x 20 from that corner that the game tests the slots with.
    sprite({.index = kSprInvCursor, .name = "spr_inv_cursor",
            .width = pouch::kCursorRing + pouch::kCursorMaskWidth,
            .height = pouch::kCursorRing + std::max(pouch::kCursorMaskHeight, pouch::kPicture + pouch::kCursorRing),
            .originX = pouch::kCursorRing, .originY = pouch::kCursorRing,
            .bbox = {.left = pouch::kCursorRing, .top = pouch::kCursorRing,
                     .right = pouch::kCursorRing + pouch::kCursorMaskWidth - 1,
                     .bottom = pouch::kCursorRing + pouch::kCursorMaskHeight - 1},
            .shape = Shape::Picture});
    sprite({.index = kSprDoor, .name = "spr_door", .width = 16, .height = 32, .originX = 8, .originY = 32,
            .colour = 0xFF805020});
    sprite({.index = kSprArtGround, .name = "spr_art_ground", .colour = 0xFF8A7A5A});
    // The exits' signpost, and their mask: its origin at its top-left corner, where an exit's
    // block had it, so that an exit the game makes covers at least the block it did.
    sprite({.index = kSprArtExit, .name = "spr_art_exit", .width = exitsign::kWidth, .height = exitsign::kHeight,
            .shape = Shape::Picture});
    sprite({.index = kSprWorldCursor, .name = "spr_world_cursor", .width = 8, .height = 8, .originX = 4,
            .originY = 4, .colour = 0xFFFF2020});
    sprite({.index = kSprBlockFx, .name = "spr_block_fx", .width = 12, .height = 12, .frames = 3, .originX = 6,
            .originY = 6, .colour = 0xFFFFFFA0, .minFrames = 3});
    sprite({.index = kSprHurt, .name = "spr_hurt", .width = 12, .height = 12, .frames = 3, .originX = 6, .originY = 6,
            .colour = 0xFFFF4040, .minFrames = 3});
    sprite({.index = kSprAttackBox, .name = "spr_attack_box", .width = kSwordReach, .height = kSwordHeight,
            .originY = kSwordTop, .colour = 0x80FFFFFF});
    // The thrown items; the blast reaches 24 pixels each way from its centre.
    sprite({.index = kSprBread, .name = "spr_bread", .width = 8, .height = 8, .originX = 4, .originY = 4,
            .colour = 0xFFD0A050});
    sprite({.index = kSprStaleBread, .name = "spr_bread_stale", .width = 8, .height = 8, .originX = 4,
            .originY = 4, .colour = 0xFF806040});
    // The shroud and the wand fly at the thrower's chest: their shape stands 12 to 20 pixels above
    // their origin, clear of the floor the player stands on.
    sprite({.index = kSprShroud, .name = "spr_shroud", .width = 8, .height = 8, .originX = 4, .originY = 20,
            .colour = 0xFF40C060});
    sprite({.index = kSprWand, .name = "spr_wand", .width = 8, .height = 8, .originX = 4, .originY = 20,
            .colour = 0xFFC060FF});
    sprite({.index = kSprBomb, .name = "spr_bomb", .width = 8, .height = 8, .originX = 4, .originY = 4,
            .colour = 0xFF202020});
    sprite({.index = kSprBombBlast, .name = "spr_bomb_blast", .width = 48, .height = 48, .originX = 24,
            .originY = 24, .colour = 0x80FF8020});
    sprite({.index = kSprBombFragment, .name = "spr_bomb_fragment", .width = 6, .height = 6, .frames = 2,
            .originX = 3, .originY = 3, .colour = 0xFFFFA040});
    for (const EnemySprite& e : kSprEnemies)
        sprite({.index = e.index, .name = e.name, .width = kEnemyWidth, .height = kEnemyHeight, .frames = 2,
                .originX = kEnemyWidth / 2, .originY = kEnemyHeight / 2, .colour = e.colour, .minFrames = 2});
    sprite({.index = kSprAxe, .name = "spr_axe", .width = 8, .height = 8, .frames = 2, .originX = 4, .originY = 4,
            .colour = 0xFFE0E0E0});
    sprite({.index = kSprBoomerang, .name = "spr_boomerang", .width = 8, .height = 8, .frames = 2, .originX = 4,
            .originY = 4, .colour = 0xFFE0C080});
    sprite({.index = kSprCreatureWalking, .name = "spr_creature_walking", .width = 32, .height = 16, .originX = 16,
            .colour = 0xFF4080C0});
    sprite({.index = kSprCreatureSinking, .name = "spr_creature_sinking", .width = 32, .height = 16, .frames = 6,
            .originX = 16, .colour = 0xFF3060A0, .minFrames = 6});
    sprite({.index = kSprCreatureSubmerged, .name = "spr_creature_submerged", .width = 32, .height = 16,
            .originX = 16, .bbox = {.left = 0, .top = 10, .right = 31, .bottom = 15}, .colour = 0x00000000});
    sprite({.index = kSprSkullWall, .name = "spr_skull_wall", .width = 16, .height = 32, .colour = 0xFFD0C8B0});
    sprite({.index = kSprBoulder, .name = "spr_boulder", .width = 32, .height = 32, .colour = 0xFF807060});
    sprite({.index = kSprChains, .name = "spr_chains", .width = 16, .height = 32, .colour = 0xFF909098});
    sprite({.index = kSprRockSpawner, .name = "spr_rock_spawner", .colour = 0x00000000});
    for (const PoseLine& p : kTownsfolkPoses)
        for (int32_t k = 0; k < 2; ++k)
            sprite({.index = p.base + k, .name = std::string(p.sprite) + (k ? "_pose" : ""), .width = 16, .height = 32,
                    .frames = 2, .originX = 8, .originY = 32, .colour = k ? p.colour | 0x00202020 : p.colour});
    for (const LookLine& l : kTownsfolkLooks)
        sprite({.index = l.index, .name = l.sprite, .width = 16, .height = 32, .frames = 2, .originX = 8, .originY = 32,
                .colour = l.colour});
    sprite({.index = kSprFairy, .name = "spr_npc_fairy", .width = 12, .height = 16, .frames = 4, .originX = 6,
            .originY = 16, .colour = 0xFFF0C0FF});
    for (const auto& [index, name, colour] : {std::tuple{kSprShopLampOil, "spr_shop_lamp_oil", 0xFFE0A020u},
                                              std::tuple{kSprShopRope, "spr_shop_rope", 0xFFA08050u},
                                              std::tuple{kSprShopBombs, "spr_shop_bombs", 0xFF303030u}})
        sprite({.index = index, .name = name, .width = 12, .height = 12, .frames = 2, .originX = 6, .originY = 12,
                .colour = colour});
    sprite({.index = kSprPickup, .name = "spr_pickup", .width = 12, .height = 12, .originX = 6, .originY = 6,
            .colour = 0xFFFFE000});
    sprite({.index = kSprKey, .name = "spr_key", .width = 12, .height = 12, .originX = 6, .originY = 6,
            .colour = 0xFFFFD020});
    for (int32_t m = kSprMoneyFirst; m <= kSprMoneyLast; ++m)
        sprite({.index = m, .name = "spr_money_" + std::to_string(m), .width = 10, .height = 10, .frames = 2,
                .originX = 5, .originY = 5, .colour = m % 2 ? 0xFFFFFFFF : 0xFF20E060, .minFrames = 2});
    sprite({.index = kSprLifeupMeter, .name = "spr_lifeup_meter", .width = 64, .height = 8, .frames = 8,
            .colour = 0xFFE02040, .minFrames = 7});
    for (int32_t s : kSprFires)
        sprite({.index = s, .name = "spr_fire_" + std::to_string(s), .width = 10, .height = 12, .frames = 2,
                .originX = 5, .originY = 6, .colour = 0xFFFF8020, .minFrames = 2});
    sprite({.index = kSprHazard, .name = "spr_hazard", .width = 10, .height = 10, .originX = 5, .originY = 5,
            .colour = 0xFF909090});
    // The continue screen's pictures of the characters' choice to go on, which are no poses of the
    // player (its other pictures are), each its own colour, in the poses' shape.
    const std::pair<int32_t, uint32_t> defeated[] = {{479, 0xFF4040E0}, {279, 0xFFE040E0}, {463, 0xFF9040E0}};
    for (const auto& [index, colour] : defeated)
        sprite({.index = index, .name = "spr_defeated_" + std::to_string(index), .width = 14, .height = 32,
                .originX = 7, .originY = 32, .colour = colour});

    AddBossMedia(t);
    // The start-up and ending pictures. The intro plays about 4000 steps and the ending about 2200,
    // as long as their subtitles.
    // The boot logo names what runs; the title's pictures show the game's title (in the language
    // of the pictures chosen by language), each on a sky of its own.
    constexpr int32_t kCardWidth = 224, kCardHeight = 120;
    const auto card = [&](int32_t index, const std::string& name, int32_t frames, float speed, const std::string& title,
                          const std::string& under, uint32_t sky, int32_t minFrames) {
        sprite({.index = index, .name = name, .width = kCardWidth, .height = kCardHeight, .frames = frames,
                .speed = speed, .originX = kCardWidth / 2, .originY = kCardHeight / 2, .minFrames = minFrames,
                .shape = Shape::Plain, .image = TitleCard(kCardWidth, kCardHeight, title, under, sky)});
    };
    sprite({.index = kSprLogo, .name = "spr_boot_logo", .width = 160, .height = 64, .frames = 8, .speed = 0.25f,
            .originX = 80, .originY = 32, .shape = Shape::Plain,
            .image = TitleCard(160, 64, "Zanther", "a stand-in game", 0xFF101018)});
    card(kSprTitleFirst, "spr_title_first", 1, 1.0f, "Untitled Adventure", "", 0xFF203060, 0);
    for (int32_t s : kSprTitlePictures) {
        const std::string title = s == 482 || s == 282 ? "Unbenanntes Abenteuer"
                                  : s == 461 || s == 444 ? "Naamloos avontuur"
                                                         : "Untitled Adventure";
        card(s, "spr_title_picture_" + std::to_string(s), 2, 0.1f, title, s == 47 ? "a tale in fifteen lands" : "",
             0xFF304080u + static_cast<uint32_t>(s % 64) * 0x010203u, 0);
    }
    card(kSprTitleHeld, "spr_title_picture_48", 24, 0.5f, "Untitled Adventure", "", 0xFF406090, 20);
    // The intro's and the ending's pictures fill the screen from where the game makes them (the
    // view's anchor, tools/assets/ui_art.h).
    const auto scene = [&](int32_t index, const std::string& name, int32_t frames, float speed, int32_t minFrames) {
        sprite({.index = index, .name = name, .width = cutscene::kWidth, .height = cutscene::kHeight,
                .frames = frames, .speed = speed, .originX = cutscene::kLeft, .minFrames = minFrames,
                .shape = Shape::Picture});
    };
    for (int32_t s : kSprIntroAnimations) scene(s, "spr_intro_" + std::to_string(s), 4, 0.001f, 0);
    scene(kSprIntroBackground, "spr_intro_background", 3, 0, 3);
    scene(kSprEnding, "spr_ending", 4, 0.0018f, 0);
    scene(kSprEndingBackground, "spr_ending_background", 7, 0, 7);
    // The credits' pages and notices fill the view from where the game places them (tools/assets/ui_art.h).
    for (int32_t k = 0; k < 4; ++k)
        sprite({.index = kSprCreditPageFirst + k, .name = "spr_credits_page_" + std::to_string(k),
                .width = credits::kWidth, .height = credits::kPageHeights[k], .originX = credits::kLeft,
                .shape = Shape::Picture});
    const char* const notices[] = {"en", "fr", "ger", "nl"};
    for (int32_t k = 0; k < 4; ++k)
        sprite({.index = kSprCreditNoticeFirst + k, .name = std::string("spr_credits_notice_") + notices[k],
                .width = credits::kWidth, .height = credits::kNoticeHeight, .originX = credits::kLeft,
                .shape = Shape::Picture});
    sprite({.index = kSprViewerTrigger, .name = "spr_viewer_trigger", .width = 24, .height = 32, .frames = 2,
            .originX = 12, .originY = 32, .colour = 0xFF8080FF});
    // The list item reaches from the cursor's row down past the view's top edge where it is made,
    // so it is in view from the start; the cursor standing on it meets it.
    sprite({.index = kSprViewerItem, .name = "spr_viewer_item", .width = kMenuRowWidth, .height = 116,
            .originY = kMenuHang, .colour = 0x00000000});

    // Sounds 0 to 164 are silent, but for short tones on those whose playing tests listen for.
    t.soundSlots = kSoundSlots;
    t.sounds.push_back({.index = 24, .name = "snd_message_stage_4", .toneHz = 494});
    t.sounds.push_back({.index = 39, .name = "snd_message_stage_2", .toneHz = 440});
    t.sounds.push_back({.index = 48, .name = "snd_block", .toneHz = 880});
    t.sounds.push_back({.index = 49, .name = "snd_collect", .toneHz = 523});
    t.sounds.push_back({.index = 50, .name = "snd_hit", .toneHz = 660});
    // The swings last long enough for a test to hear two of them at once.
    t.sounds.push_back({.index = 52, .name = "snd_explosion", .toneHz = 698});
    t.sounds.push_back({.index = 51, .name = "snd_beam_swing", .seconds = 1, .toneHz = 988});
    t.sounds.push_back({.index = 53, .name = "snd_swing", .seconds = 1, .toneHz = 587});
    t.sounds.push_back({.index = 164, .name = "snd_purchase", .toneHz = 1047});  // a free slot: the shop names it by role
    t.sounds.push_back({.index = 57, .name = "snd_cheat_on", .toneHz = 784});
    t.sounds.push_back({.index = 58, .name = "snd_cheat_off", .toneHz = 330});
    t.sounds.push_back({.index = 106, .name = "snd_cheat_refused", .toneHz = 220});
    t.sounds.push_back({.index = 151, .name = "snd_message_stage_0", .toneHz = 392});
    // The logo's and the title's sounds, and the credits music (long enough to be stopped).
    t.sounds.push_back({.index = 55, .name = "snd_logo", .seconds = 2, .toneHz = 523});
    t.sounds.push_back({.index = 54, .name = "snd_title", .seconds = 2, .toneHz = 587});
    t.sounds.push_back({.index = 140, .name = "snd_credits", .seconds = 3, .toneHz = 330});

    // Fonts 0, 1, 5, 6 and 7 (2 to 4 are unused).
    t.fonts.push_back({.index = 0, .name = "fnt_plain", .size = 12, .ranges = kTextRanges});
    t.fonts.push_back({.index = 1, .name = "fnt_text", .size = 12, .ranges = kTextRanges});
    t.fonts.push_back({.index = 5, .name = "fnt_cyrillic", .size = 12, .ranges = kTextRanges});
    t.fonts.push_back({.index = 6, .name = "fnt_small", .size = 10, .ranges = kTextRanges});
    t.fonts.push_back({.index = 7, .name = "fnt_large", .size = 14, .ranges = kTextRanges});

    t.shaders.push_back({.index = 0, .name = "shd_scatter", .vertex = kScatterVertex, .fragment = kScatterFragment});

    t.textureGroups.push_back({.name = "txg_preload", .sprites = {kSprFontGlyphs}, .fonts = {0, 1, 5, 6, 7}});
    for (int32_t a = 0; a < static_cast<int32_t>(std::size(kAreaTextureGroups)); ++a) {
        const std::string group = kAreaTextureGroups[a];
        sprite({.index = kSprAreaFirst + a, .name = "spr_area_" + group.substr(4), .width = 16, .height = 16,
                .colour = 0xFF000000u | static_cast<uint32_t>(0x10 * (a + 1)) << 8 | 0x80});
        t.textureGroups.push_back({.name = group, .sprites = {kSprAreaFirst + a}, .onDemand = true});
    }
}

// The object row named `name`: the one a row of another owner already declared by name only
// (this table completes it), else a new one.
ObjectRow& Claim(AssetTable& t, int32_t index, const std::string& name) {
    for (ObjectRow& o : t.objects)
        if (o.name == name && o.byNameOnly && (index < 0 || o.index == index)) {
            o.byNameOnly = false;
            return o;
        }
    t.objects.push_back({.index = index, .name = name});
    return t.objects.back();
}

void Fill(ObjectRow& row, const ObjectLine& line) {
    row.parentName = line.parent;
    row.persistent = (line.flags & kPersistent) != 0;
    row.visible = (line.flags & kHidden) == 0;
    row.sprite = line.sprite;
}

// Money, the water of life, the lantern and the relics; the life-up sequence and the collect
// pause; the hazards and their spawners. Each named event is zsc_Object_<object>_<event>.
void AddPickupAndHazardCode(AssetTable& t) {
    using namespace gamedata;
    const auto events = [&](const std::string& object, const EventKinds& kinds) { AddNamedEvents(t, object, kinds); };
    const auto sprite = [&](const std::string& object, int32_t index) { SetSprite(t, object, index); };
    for (const char* money : {"obj_rubie_1", "obj_rubie_5", "obj_rubie_10"}) {
        events(money, {{EV_CREATE, 0}, {EV_ALARM, 0}, {EV_ALARM, 1}, {EV_ALARM, 3}, {EV_STEP, 0}});
        sprite(money, kSprMoneyFirst);
    }
    events("par_collectable", {{EV_STEP, 0}});
    events("obj_wol", {{EV_CREATE, 0}, {EV_ALARM, 0}, {EV_STEP, 0}});
    sprite("obj_wol", kSprPickup);
    for (const char* relic : {"obj_lantern", "obj_heat_crystal", "obj_reflecting_shield", "obj_ruvelle_spore",
                              "obj_haldrevin_egg", "obj_power_sword", "obj_haldrevin_feather", "obj_wand_of_brellin"}) {
        events(relic, {{EV_CREATE, 0}, {EV_STEP, 0}, {EV_DRAW, 0}});
        sprite(relic, kSprPickup);
    }
    events("obj_health_script", {{EV_CREATE, 0}, {EV_STEP, 0}});
    events("obj_lifeup_cs", {{EV_CREATE, 0}, {EV_DRAW, 0}, {EV_DRAW, 64}});
    sprite("obj_lifeup_cs", kSprLifeupMeter);
    events("obj_collect_pause", {{EV_CREATE, 0}, {EV_ALARM, 0}, {EV_DRAW, 64}});
    for (int32_t k = 0; k < 2; ++k) {
        const char* fire = k == 0 ? "obj_fire_a" : "obj_fire_b";
        events(fire, {{EV_CREATE, 0}, {EV_ALARM, 0}, {EV_STEP, 0}, {EV_DRAW, 0}, {EV_OTHER, 40}});
        sprite(fire, kSprFires[k]);
    }
    for (const char* hazard : {"obj_icicle", "obj_fire_a_fendrosh", "obj_rock_a", "obj_rock_b", "obj_rolling_rock_a",
                               "obj_rolling_rock_b", "obj_rolling_rock_left_a", "obj_rolling_rock_left_b",
                               "obj_fire_left_a", "obj_fire_left_b", "obj_quimbrel_rock", "obj_icicle_a"}) {
        events(hazard, {{EV_CREATE, 0}, {EV_STEP, 0}, {EV_OTHER, 40}});
        sprite(hazard, kSprHazard);
    }
    for (const char* debris : {"obj_debris_a", "obj_debris_b", "obj_debris_rock"}) {
        events(debris, {{EV_CREATE, 0}, {EV_STEP, 0}, {EV_OTHER, 0}});
        sprite(debris, kSprHazard);
    }
    for (const char* spawner : {"fire_spawner", "fire_down_spawner", "ice_spawner", "icicle_spawner",
                                "rock_down_spawner", "fire_down_fendrosh_spawner", "debris_spawner",
                                "rolling_rock_spawner", "debris_rock_spawner", "rolling_rock_spawner_left"})
        events(spawner, {{EV_CREATE, 0}, {EV_STEP, 0}});
}

// The bosses and what they throw. Each boss is 24 x 32 pixels standing on its origin; each
// projectile a 10 x 10 square around its origin.
struct BossLine {
    const char* object;
    EventKinds events;  // (type, subtype)
    int32_t sprite;  // the object's first sprite
};

void AddBossMedia(AssetTable& t) {
    const auto sprite = [&](SpriteRow row) { t.sprites.push_back(std::move(row)); };
    const std::pair<int32_t, const char*> poses[] = {
        {436, "spr_witch_a_move"},     {337, "spr_witch_a_attack"},   {382, "spr_witch_b_stand"},
        {238, "spr_witch_b_attack"},   {92, "spr_witch_c_stand"},     {3, "spr_witch_c_attack"},
        {352, "spr_noctivel_fly"},     {421, "spr_noctivel_attack"},  {422, "spr_noctivel_hover"},
        {120, "spr_varkhelm_walk"},    {72, "spr_varkhelm_pause"},    {56, "spr_varkhelm_attack"},
        {407, "spr_sethrawn_walk"},    {458, "spr_sethrawn_pause"},   {441, "spr_sethrawn_attack"},
        {575, "spr_vorlisk_move"},     {357, "spr_vorlisk_attack"},   {559, "spr_vorlisk_pause"},
        {161, "spr_triskarn"},         {kSprTriskarnAttack, "spr_triskarn_attack"},
        {573, "spr_druvane_walk"},     {535, "spr_druvane_throw"},    {534, "spr_druvane_shift"},
        {455, "spr_druvane_change"},   {432, "spr_druvane_transformed"},
        {372, "spr_druvane_transformed_alt"},
        {396, "spr_quelmancer_move"},  {459, "spr_quelmancer_attack"}, {423, "spr_quelmancer_pause"},
        {208, "spr_thraxivar_move"},   {209, "spr_thraxivar_attack"}, {442, "spr_thraxivar_pause"}};
    for (size_t k = 0; k < std::size(poses); ++k)
        sprite({.index = poses[k].first, .name = poses[k].second, .width = 24, .height = 32, .frames = 2,
                .originX = 12, .originY = 32,
                .colour = 0xFF000000u | static_cast<uint32_t>(0x302010 + 0x0B0713 * k), .minFrames = 2});
    // The three that their own code draws facing their way reach 2 pixels behind their origin and
    // 7 ahead, so the mirrored drawing shows.
    const std::pair<int32_t, const char*> shots[] = {
        {366, "spr_vorlisk_fireball"}, {530, "spr_witch_fireball"}, {207, "spr_thraxivar_fire"},
        {kSprBossShots, "spr_noctivel_ray"}, {kSprBossShots + 1, "spr_druvane_fire"},
        {kSprBossShots + 2, "spr_triskarn_breath"}, {kSprBossShots + 3, "spr_triskarn_head_breath"},
        {kSprBossShots + 4, "spr_stone_head_fire"}, {105, "spr_quelmancer_fire"}};
    for (const auto& [index, name] : shots) {
        const bool facing = index == 366 || index == 530 || index == 207 || index == 105;
        sprite({.index = index, .name = name, .width = 10, .height = 10, .frames = 2, .originX = facing ? 2 : 5,
                .originY = 5, .colour = 0xFFFF6010});
    }
    // The dragon's heads and the stone heads: 16 x 16 around their origin.
    const std::pair<int32_t, const char*> heads[] = {{165, "spr_triskarn_head"}, {166, "spr_triskarn_head_attack"},
                                                     {478, "spr_stone_head"}, {454, "spr_stone_head_attack"}};
    for (const auto& [index, name] : heads)
        sprite({.index = index, .name = name, .width = 16, .height = 16, .frames = 2, .originX = 8, .originY = 8,
                .colour = 0xFF708090});
    // The stone heads' paths: a closed square laid from where each head is made.
    t.paths.push_back({.index = 0, .name = "path_stone_head_a", .points = {{0, 0}, {48, 0}, {48, 24}, {0, 24}},
                       .closed = true});
    t.paths.push_back({.index = 1, .name = "path_stone_head_b", .points = {{0, 0}, {0, 32}, {-40, 32}, {-40, 0}},
                       .closed = true});
    sprite({.index = kSprVarkhelmDrop, .name = "spr_varkhelm_drop", .width = 12, .height = 12, .originX = 6,
            .originY = 6, .colour = 0xFFA0A0C0});
}

void AddBossCode(AssetTable& t) {
    using namespace gamedata;
    const EventKinds thrower = {
        {EV_CREATE, 0}, {EV_ALARM, 0}, {EV_ALARM, 1}, {EV_ALARM, 2}, {EV_STEP, 0}, {EV_OTHER, 10}, {EV_OTHER, 11},
        {EV_DRAW, 0}};
    const EventKinds walker = {
        {EV_CREATE, 0}, {EV_ALARM, 0}, {EV_ALARM, 1}, {EV_STEP, 0}, {EV_OTHER, 10}, {EV_OTHER, 11}, {EV_DRAW, 0}};
    const EventKinds faded = {{EV_CREATE, 0}, {EV_STEP, 0}, {EV_OTHER, 40}, {EV_DRAW, 0}};
    const EventKinds straight = {{EV_CREATE, 0}, {EV_STEP, 0}, {EV_OTHER, 0}};
    const BossLine lines[] = {
        {"obj_witch_a", thrower, 436},
        {"obj_witch_b", thrower, 382},
        {"obj_witch_c", thrower, 92},
        {"obj_noctivel", thrower, 352},
        {"obj_vorlisk", thrower, 575},
        {"obj_iron_varkhelm", walker, 120},
        {"obj_sethrawn", walker, 407},
        {"obj_vorlisk_fireball", faded, 366},
        {"obj_witch_fireball", faded, 530},
        {"obj_noctivel_ray", {{EV_CREATE, 0}, {EV_STEP, 0}, {EV_OTHER, 40}}, kSprBossShots},
        {"obj_druvane_fire", straight, kSprBossShots + 1},
        {"obj_triskarn_breath", straight, kSprBossShots + 2},
        {"obj_triskarn_head_breath_left", straight, kSprBossShots + 3},
        {"obj_triskarn_head_breath_right", straight, kSprBossShots + 3},
        {"obj_stone_head_fire", straight, kSprBossShots + 4},
        {"obj_thraxivar_fire", {{EV_CREATE, 0}, {EV_STEP, 0}, {EV_OTHER, 0}, {EV_DRAW, 0}}, 207},
        {"obj_varkhelm_drop", {}, kSprVarkhelmDrop},
        {"obj_triskarn", {{EV_CREATE, 0}, {EV_ALARM, 1}, {EV_STEP, 0}, {EV_DRAW, 0}}, 161},
        {"obj_triskarn_head_l", {{EV_CREATE, 0}, {EV_ALARM, 0}, {EV_ALARM, 1}, {EV_STEP, 0}, {EV_OTHER, 0}}, 165},
        {"obj_triskarn_head_shoot_l", {{EV_CREATE, 0}, {EV_STEP, 0}, {EV_DRAW, 0}}, 165},
        {"obj_triskarn_head_shoot_r", {{EV_CREATE, 0}, {EV_STEP, 0}, {EV_DRAW, 0}}, 165},
        {"obj_stone_head_a", {{EV_CREATE, 0}, {EV_ALARM, 1}, {EV_STEP, 0}, {EV_DRAW, 0}}, 478},
        {"obj_stone_head_b", {{EV_CREATE, 0}, {EV_ALARM, 1}, {EV_STEP, 0}, {EV_DRAW, 0}}, 478},
        {"obj_druvane", thrower, 573},
        {"obj_quelmancer", thrower, 396},
        {"obj_thraxivar", walker, 208},
        {"obj_quelmancer_fire", {{EV_CREATE, 0}, {EV_ALARM, 0}, {EV_STEP, 0}, {EV_OTHER, 0}, {EV_DRAW, 0}}, 105},
    };
    for (const BossLine& line : lines) AddNamedEvents(t, line.object, line.events, line.sprite);
}

// The enemy parents, the ground enemies and their projectiles, and the behaviour scripts. Each
// named event is zsc_Object_<object>_<event>.
void AddEnemyCode(AssetTable& t) {
    using namespace gamedata;
    const auto events = [&](const std::string& object, const EventKinds& kinds) { AddNamedEvents(t, object, kinds); };
    const auto sprite = [&](const std::string& object, int32_t index) { SetSprite(t, object, index); };
    for (const char* parent : {"par_enemy", "par_fire_enemy", "par_ice_enemy"})
        events(parent, {{EV_CREATE, 0}, {EV_STEP, 1}, {EV_STEP, 2}});
    const EventKinds walker = {{EV_CREATE, 0}, {EV_ALARM, 0}, {EV_ALARM, 1},
                                                             {EV_STEP, 0},   {EV_OTHER, 10}, {EV_OTHER, 11},
                                                             {EV_DRAW, 0}};
    const EventKinds walkingThrower = {
        {EV_CREATE, 0}, {EV_ALARM, 0}, {EV_ALARM, 1}, {EV_ALARM, 2}, {EV_STEP, 0},
        {EV_OTHER, 10}, {EV_OTHER, 11}, {EV_OTHER, 40}, {EV_DRAW, 0}};
    const EventKinds stationary = {
        {EV_CREATE, 0}, {EV_ALARM, 1}, {EV_STEP, 0}, {EV_OTHER, 40}, {EV_DRAW, 0}};
    const EventKinds stationaryInView = {
        {EV_CREATE, 0}, {EV_ALARM, 1}, {EV_STEP, 0}, {EV_DRAW, 0}};
    for (const char* side : {"_r", "_l"}) {
        const std::string s = side;
        events("obj_fenwyse" + s, walker);
        sprite("obj_fenwyse" + s, 118);
        events("obj_fenwyse_walk_throw" + s, walkingThrower);
        sprite("obj_fenwyse_walk_throw" + s, 118);
        events("obj_fenwyse_throw_stat" + s, stationary);
        sprite("obj_fenwyse_throw_stat" + s, 122);
        events("obj_tesmulan" + s, walker);
        sprite("obj_tesmulan" + s, 107);
        events("obj_tesmulan_walk_throw" + s, walkingThrower);
        sprite("obj_tesmulan_walk_throw" + s, 104);
        events("obj_tesmulan_throw_stat" + s, stationaryInView);
        sprite("obj_tesmulan_throw_stat" + s, 99);
    }
    for (const char* projectile : {"obj_axe", "obj_boomerang"})
        events(projectile, {{EV_CREATE, 0}, {EV_STEP, 0}, {EV_OTHER, 40}});
    sprite("obj_axe", kSprAxe);
    sprite("obj_boomerang", kSprBoomerang);
    for (const char* script : {"ai_basic_ground_enemy", "ai_ground_enemy_throw", "ai_stationary_ground_enemy"})
        t.scripts.push_back({.name = std::string("__") + script, .functions = {{script}}});
}

// The flying enemies: the flyers of the shared behaviour and their looks (two frames, centred),
// the Selvorunai, the roost and the spawners, from the rows of game/flying_enemies.h, which name
// the looks made here.
void AddFlyingEnemyRows(AssetTable& t) {
    using namespace gamedata;
    const auto events = [&](const std::string& object, const EventKinds& kinds) { AddNamedEvents(t, object, kinds); };
    const auto sprite = [&](const std::string& object, std::string_view look) {
        SetSprite(t, object, ResolveSprite(t, look, "game/flying_enemies.h"));
    };
    // The looks at the indices the game data gives them, each in the colour of its first use: a
    // flyer's flight, its attack, then the Selvorunai's flight, walk and strike and the roost.
    constexpr uint32_t kFly = 0xFF8040C0u, kAttack = 0xFFC04080u;
    constexpr std::pair<int32_t, uint32_t> kLooks[] = {
        {59, kFly}, {58, kAttack}, {64, kFly}, {65, kAttack}, {96, kFly}, {97, kAttack}, {66, kFly}, {67, kAttack},
        {68, kFly}, {69, kAttack}, {82, kFly}, {81, kFly}, {85, kFly}, {86, kAttack}, {83, kFly}, {84, kAttack},
        {89, kFly}, {88, kFly}, {76, kFly}, {73, kAttack}, {79, kFly}, {80, kAttack},
        {91, 0xFF40A0A0u}, {90, 0xFF40C0A0u}, {552, 0xFFA0C040u}, {820, 0xFF806040u}};
    for (const auto& [index, colour] : kLooks)
        t.sprites.push_back({.index = index, .name = "spr_flyer_" + std::to_string(index), .width = 16, .height = 16,
                             .frames = 2, .originX = 8, .originY = 8, .colour = colour, .minFrames = 2});
    for (const game::FlyerKind& k : game::kFlyerKinds) {
        events(k.name, {{EV_CREATE, 0}, {EV_ALARM, 0}, {EV_ALARM, 1}, {EV_STEP, 0}, {EV_OTHER, 0}});
        sprite(k.name, k.spriteFly);
        ResolveSprite(t, k.spriteAttack, "game/flying_enemies.h");
    }
    for (const char* selvorunai : {"obj_selvorunai_r", "obj_selvorunai_l"}) {
        events(selvorunai, {{EV_CREATE, 0}, {EV_STEP, 0}, {EV_ALARM, 0}, {EV_OTHER, 0}});
        sprite(selvorunai, game::kSelvorunaiSprite);
    }
    ResolveSprite(t, game::kSelvorunaiWalkAttackSprite, "game/flying_enemies.h");
    for (const char* walker : {"obj_selvorunai_vert_l", "obj_selvorunai_vert_r"}) {
        events(walker, {{EV_CREATE, 0}, {EV_ALARM, 0}, {EV_ALARM, 1}, {EV_STEP, 0}, {EV_OTHER, 10}, {EV_OTHER, 11},
                        {EV_DRAW, 0}});
        sprite(walker, game::kSelvorunaiWalkSprite);
    }
    for (const char* roost : {"obj_haldrevin_roost_r", "obj_haldrevin_roost_l"}) {
        events(roost, {{EV_CREATE, 0}, {EV_STEP, 0}, {EV_DRAW, 0}});
        sprite(roost, game::kRoostSprite);
    }
    for (const game::FlyerSpawner& s : game::kFlyerSpawners) events(s.name, {{EV_CREATE, 0}, {EV_STEP, 0}});
    t.scripts.push_back({.name = "__ai_flying_enemy", .functions = {{"ai_flying_enemy"}}});
}

// The moving-platform family (the mover, the track platform, the rafts and the rideable
// creatures), the raft spawners, the breakable obstacles and the mayor's chains.
void AddPlatformAndObstacleCode(AssetTable& t) {
    using namespace gamedata;
    const auto events = [&](const std::string& object, const EventKinds& kinds) { AddNamedEvents(t, object, kinds); };
    const auto look = [&](const std::string& object, int32_t sprite, int32_t mask = -1) {
        for (ObjectRow& o : t.objects)
            if (o.name == object) {
                o.sprite = sprite;
                o.mask = mask;
            }
    };
    // Begin Step (the guide below) and End Step (the move); each child its Step and reports.
    events("par_moving_platform", {{EV_CREATE, 0}, {EV_STEP, 1}, {EV_STEP, 2}});
    for (const char* platform : {"obj_moving_platform", "obj_raft", "obj_lava_raft"})
        events(platform, {{EV_CREATE, 0}, {EV_STEP, 0}, {EV_OTHER, 10}, {EV_OTHER, 11}});
    for (const char* creature : {"obj_pomberlin_g", "obj_pomberlin_c", "obj_pomberlin_d", "obj_pomberlin_a",
                                 "obj_pomberlin_b", "obj_pomberlin_e", "obj_pomberlin_f"}) {
        events(creature, {{EV_CREATE, 0}, {EV_STEP, 0}, {EV_OTHER, 10}, {EV_OTHER, 11}, {EV_DRAW, 0}});
        look(creature, kSprCreatureWalking, kSprCreatureWalking);
    }
    for (const char* spawner : {"raft_spawn_left", "raft_spawn_right"}) events(spawner, {{EV_CREATE, 0}, {EV_STEP, 0}});
    for (const char* wall : {"obj_skullwall_virstenna", "obj_skullwall_lumarec", "obj_skullwall_zoltrenna",
                             "obj_skullwall_ferrowyn", "obj_skullwall_thraxivar"}) {
        events(wall, {{EV_CREATE, 0}, {EV_STEP, 0}});
        look(wall, kSprSkullWall);
    }
    events("par_skull_wall", {{EV_STEP, 0}});
    look("par_skull_wall", kSprSkullWall);
    for (const char* boulder : {"obj_boulder_quenvelt", "obj_boulder_maldoviq", "obj_boulder_ostrevane_tower"}) {
        events(boulder, {{EV_CREATE, 0}, {EV_STEP, 0}});
        look(boulder, kSprBoulder);
    }
    events("obj_tobrevault_chains", {{EV_CREATE, 0}, {EV_STEP, 0}});
    look("obj_tobrevault_chains", kSprChains);
    for (ObjectRow& o : t.objects)
        if (o.name == "debris_rock_spawner") {
            o.sprite = kSprRockSpawner;
            o.visible = false;
        }
}

// The townsfolk with their walking parent, the shop's goods and the not-enough-money box.
void AddTownsfolkCode(AssetTable& t) {
    using namespace gamedata;
    const auto events = [&](const std::string& object, const EventKinds& kinds, int32_t sprite) {
        AddNamedEvents(t, object, kinds, sprite);
    };
    // The parent's Begin Step samples the ground, its End Step moves.
    events("par_npc", {{EV_CREATE, 0}, {EV_STEP, 1}, {EV_STEP, 2}}, -1);
    for (const PoseLine& p : kTownsfolkPoses)
        events(p.object, {{EV_CREATE, 0}, {EV_ALARM, 0}, {EV_STEP, 0}, {EV_DRAW, 0}}, p.base);
    for (const LookLine& l : kTownsfolkLooks) {
        EventKinds kinds = {{EV_CREATE, 0}, {EV_STEP, 0}};
        if (l.rearmed) kinds.push_back({EV_ALARM, 0});
        if (l.drawn) kinds.push_back({EV_DRAW, 0});
        events(l.object, kinds, l.index);
    }
    for (const char* fairy : {"obj_npc_fairy_a", "obj_npc_fairy_b"})
        events(fairy, {{EV_CREATE, 0}, {EV_ALARM, 0}, {EV_STEP, 0}}, kSprFairy);
    events("obj_shop_lamp_oil", {{EV_CREATE, 0}, {EV_STEP, 0}}, kSprShopLampOil);
    events("obj_shop_rope", {{EV_CREATE, 0}, {EV_STEP, 0}}, kSprShopRope);
    events("obj_shop_bombs", {{EV_CREATE, 0}, {EV_STEP, 0}}, kSprShopBombs);
    events("obj_not_enough_money", {{EV_CREATE, 0}, {EV_DRAW, 0}}, -1);
}

// The game's compiled code: the events of its objects and its script files, whose top-level
// code runs at start-up in this order.
void AddGameCode(AssetTable& t) {
    using namespace gamedata;
    const auto events = [&](const char* object, std::vector<EventRow> rows) {
        for (ObjectRow& o : t.objects)
            if (o.name == object) o.events.insert(o.events.end(), rows.begin(), rows.end());
    };
    events("sprite_loader", {{EV_CREATE, 0, "zsc_Object_sprite_loader_Create_0"},
                             {EV_STEP, 0, "zsc_Object_sprite_loader_Step_0"}});
    events("obj_controller", {{EV_CREATE, 0, "zsc_Object_obj_controller_Create_0"},
                              {EV_STEP, 0, "zsc_Object_obj_controller_Step_0"},
                              {EV_KEYPRESS, 27, "zsc_Object_obj_controller_KeyPress_27"}});
    events("obj_controls", {{EV_CREATE, 0, "zsc_Object_obj_controls_Create_0"},
                            {EV_STEP, 0, "zsc_Object_obj_controls_Step_0"},
                            {EV_OTHER, 75, "zsc_Object_obj_controls_Other_75"}});
    events("obj_lang", {{EV_CREATE, 0, "zsc_Object_obj_lang_Create_0"},
                        {EV_STEP, 0, "zsc_Object_obj_lang_Step_0"},
                        {EV_DRAW, 0, "zsc_Object_obj_lang_Draw_0"}});
    // The walking mover and the player it moves.
    events("par_moveable", {{EV_CREATE, 0, "zsc_Object_par_moveable_Create_0"},
                            {EV_STEP, 1, "zsc_Object_par_moveable_Step_1"},
                            {EV_STEP, 2, "zsc_Object_par_moveable_Step_2"}});
    events("obj_player", {{EV_CREATE, 0, "zsc_Object_obj_player_Create_0"},
                          {EV_ALARM, 0, "zsc_Object_obj_player_Alarm_0"},
                          {EV_STEP, 0, "zsc_Object_obj_player_Step_0"},
                          {EV_OTHER, 0, "zsc_Object_obj_player_Other_0"},
                          {EV_OTHER, 10, "zsc_Object_obj_player_Other_10"},
                          {EV_OTHER, 11, "zsc_Object_obj_player_Other_11"},
                          {EV_DRAW, 0, "zsc_Object_obj_player_Draw_0"},
                          {EV_DRAW, 64, "zsc_Object_obj_player_Draw_64"}});
    // The player collides with its body's shape whatever pose it shows.
    for (ObjectRow& o : t.objects)
        if (o.name == "obj_player") o.mask = kSprPlayerMask;
    // The player's companions, its attacks and the fights' effects.
    events("obj_player_mask", {{EV_CREATE, 0, "zsc_Object_obj_player_mask_Create_0"},
                               {EV_STEP, 0, "zsc_Object_obj_player_mask_Step_0"},
                               {EV_DRAW, 0, "zsc_Object_obj_player_mask_Draw_0"}});
    events("obj_player_climb", {{EV_CREATE, 0, "zsc_Object_obj_player_climb_Create_0"},
                                {EV_STEP, 0, "zsc_Object_obj_player_climb_Step_0"},
                                {EV_DRAW, 0, "zsc_Object_obj_player_climb_Draw_0"},
                                {EV_DRAW, 64, "zsc_Object_obj_player_climb_Draw_64"}});
    events("obj_player_block_mask", {{EV_CREATE, 0, "zsc_Object_obj_player_block_mask_Create_0"},
                                     {EV_STEP, 2, "zsc_Object_obj_player_block_mask_Step_2"},
                                     {EV_DRAW, 0, "zsc_Object_obj_player_block_mask_Draw_0"}});
    events("obj_block_fx", {{EV_CREATE, 0, "zsc_Object_obj_block_fx_Create_0"},
                            {EV_OTHER, 7, "zsc_Object_obj_block_fx_Other_7"}});
    events("obj_player_attack", {{EV_STEP, 0, "zsc_Object_obj_player_attack_Step_0"},
                                 {EV_DRAW, 0, "zsc_Object_obj_player_attack_Draw_0"}});
    events("obj_magic_sword_hurt", {{EV_CREATE, 0, "zsc_Object_obj_magic_sword_hurt_Create_0"},
                                    {EV_STEP, 0, "zsc_Object_obj_magic_sword_hurt_Step_0"},
                                    {EV_OTHER, 40, "zsc_Object_obj_magic_sword_hurt_Other_40"},
                                    {EV_DRAW, 0, "zsc_Object_obj_magic_sword_hurt_Draw_0"}});
    events("obj_player_power_glove_attack", {{EV_STEP, 0, "zsc_Object_obj_player_power_glove_attack_Step_0"},
                                             {EV_DRAW, 0, "zsc_Object_obj_player_power_glove_attack_Draw_0"}});
    events("obj_hurt", {{EV_CREATE, 0, "zsc_Object_obj_hurt_Create_0"}, {EV_OTHER, 7, "zsc_Object_obj_hurt_Other_7"}});
    events("obj_enemy_destroyed", {{EV_CREATE, 0, "zsc_Object_obj_enemy_destroyed_Create_0"},
                                   {EV_OTHER, 7, "zsc_Object_obj_enemy_destroyed_Other_7"}});
    events("obj_invin_example", {{EV_CREATE, 0, "zsc_Object_obj_invin_example_Create_0"},
                                 {EV_DESTROY, 0, "zsc_Object_obj_invin_example_Destroy_0"},
                                 {EV_DRAW, 0, "zsc_Object_obj_invin_example_Draw_0"}});
    t.scripts.push_back({.name = "__draw_surface_scatter", .functions = {{"draw_surface_scatter"}}});
    for (const char* script : {"approach", "checkBelow", "checkMovPlatform", "checkPlatGuide"})
        t.scripts.push_back({.name = std::string("__") + script, .functions = {{script}}});
    // The inventory screen, its panel objects and the bread test object.
    events("obj_magic_pouch", {{EV_CREATE, 0, "zsc_Object_obj_magic_pouch_Create_0"},
                               {EV_ALARM, 0, "zsc_Object_obj_magic_pouch_Alarm_0"},
                               {EV_STEP, 0, "zsc_Object_obj_magic_pouch_Step_0"},
                               {EV_OTHER, 40, "zsc_Object_obj_magic_pouch_Other_40"}});
    for (const char* panel : {"obj_inv_sword", "obj_inv_shield", "obj_inv_bread", "obj_inv_shroud",
                              "obj_inv_power_glove", "obj_inv_flute", "obj_inv_lantern", "obj_inv_fairy_dust",
                              "obj_inv_wand_of_brellin", "obj_inv_canteen", "obj_inv_heat_crystal",
                              "obj_inv_magic_cloak", "obj_inv_cloak", "obj_inv_magic_cape", "obj_inv_haldrevin_egg",
                              "obj_inv_haldrevin_feather", "obj_inv_rope", "obj_inv_bombs", "obj_inv_ruvelle_spore",
                              "obj_hearts_amt", "obj_rubies_amt", "obj_lampoil_amt", "obj_sword_type",
                              "obj_shield_type", "obj_selection_text"}) {
        const std::string name = panel;
        events(panel, {{EV_CREATE, 0, "zsc_Object_" + name + "_Create_0"},
                       {EV_ALARM, 0, "zsc_Object_" + name + "_Alarm_0"},
                       {EV_STEP, 0, "zsc_Object_" + name + "_Step_0"},
                       {EV_DRAW, 0, "zsc_Object_" + name + "_Draw_0"}});
    }
    events("obj_inv_select", {{EV_CREATE, 0, "zsc_Object_obj_inv_select_Create_0"},
                              {EV_ALARM, 0, "zsc_Object_obj_inv_select_Alarm_0"},
                              {EV_STEP, 0, "zsc_Object_obj_inv_select_Step_0"}});
    events("test_bread", {{EV_STEP, 0, "zsc_Object_test_bread_Step_0"}});
    t.scripts.push_back({.name = "__scr_magic_pouch", .functions = {{"scr_magic_pouch"}}});
    // The menus: panels, items and headings share one set of events each (they tell themselves
    // apart by their object index).
    for (const char* menu : {"obj_main_menu", "obj_save_menu", "obj_options_menu", "obj_load_menu",
                             "obj_endgame_menu", "obj_newgame_menu", "obj_extras_menu"})
        events(menu, {{EV_CREATE, 0, "zsc_Object_mm_menu_Create_0"},
                      {EV_ALARM, 0, "zsc_Object_mm_menu_Alarm_0"},
                      {EV_STEP, 0, "zsc_Object_mm_menu_Step_0"},
                      {EV_OTHER, 40, "zsc_Object_mm_menu_Other_40"}});
    for (const char* item : {"obj_mm_start_game", "obj_mm_continue", "obj_mm_load", "obj_mm_save", "obj_mm_new",
                             "obj_mm_options", "obj_mm_extras", "obj_mm_end_game", "obj_mm_yes", "obj_mm_yes_new",
                             "obj_mm_no", "obj_mm_back"})
        events(item, {{EV_CREATE, 0, "zsc_Object_mm_item_Create_0"},
                      {EV_ALARM, 0, "zsc_Object_mm_item_Alarm_0"},
                      {EV_STEP, 0, "zsc_Object_mm_item_Step_0"},
                      {EV_OTHER, 40, "zsc_Object_mm_item_Other_40"},
                      {EV_DRAW, 0, "zsc_Object_mm_item_Draw_0"}});
    for (const char* heading : {"obj_mm_title", "obj_mm_game_menu", "obj_mm_options_title", "obj_mm_save_title",
                                "obj_mm_load_title", "obj_mm_endgame_title", "obj_mm_newgame_title",
                                "obj_mm_extras_title"})
        events(heading, {{EV_CREATE, 0, "zsc_Object_mm_heading_Create_0"},
                         {EV_ALARM, 0, "zsc_Object_mm_heading_Alarm_0"},
                         {EV_STEP, 0, "zsc_Object_mm_heading_Step_0"},
                         {EV_OTHER, 40, "zsc_Object_mm_heading_Other_40"},
                         {EV_DRAW, 0, "zsc_Object_mm_heading_Draw_0"}});
    // The items that show a state: the plain items' Alarm 0 and Outside View 0, their own
    // Create (a save slot reads its file there), Step and Draw.
    for (const char* item : {"obj_mm_quorvane", "obj_mm_fullscreen", "obj_mm_aspect", "obj_mm_subtitles",
                             "obj_mm_autosave", "obj_mm_char_select", "obj_mm_god_toggle",
                             "obj_mm_unlimited_items_toggle", "obj_mm_hero_m", "obj_mm_game_one", "obj_mm_game_two",
                             "obj_mm_game_three"})
        events(item, {{EV_CREATE, 0, "zsc_Object_mm_option_Create_0"},
                      {EV_ALARM, 0, "zsc_Object_mm_item_Alarm_0"},
                      {EV_STEP, 0, "zsc_Object_mm_option_Step_0"},
                      {EV_OTHER, 40, "zsc_Object_mm_item_Other_40"},
                      {EV_DRAW, 0, "zsc_Object_mm_option_Draw_0"}});
    events("obj_mm_select", {{EV_CREATE, 0, "zsc_Object_obj_mm_select_Create_0"},
                             {EV_ALARM, 0, "zsc_Object_obj_mm_select_Alarm_0"},
                             {EV_STEP, 0, "zsc_Object_obj_mm_select_Step_0"},
                             {EV_OTHER, 40, "zsc_Object_obj_mm_select_Other_40"}});
    events("version_bot", {{EV_STEP, 0, "zsc_Object_version_bot_Step_0"},
                           {EV_DRAW, 64, "zsc_Object_version_bot_Draw_64"}});
    // Save data: the slots, the new-game state and the room music streams.
    for (const char* script : {"gameone_save", "gametwo_save", "gamethree_save", "gameone_load", "gametwo_load",
                               "gamethree_load", "default_variables", "scr_music_audio",
                               // Language, fonts, texts and outlined text.
                               "scr_font", "scr_game_text", "scr_worldname_sub", "scr_message_text",
                               "draw_text_outlined",
                               // The return from outside a room.
                               "scr_oob_fix"})
        t.scripts.push_back({.name = std::string("__") + script, .functions = {{script}}});
    // The continue screen with its countdown squares, and the veil of dark rooms: drawn above the
    // level and the player, below the continue screen's box.
    events("obj_game_over", {{EV_CREATE, 0, "zsc_Object_obj_game_over_Create_0"},
                             {EV_ALARM, 0, "zsc_Object_obj_game_over_Alarm_0"},
                             {EV_DRAW, 0, "zsc_Object_obj_game_over_Draw_0"}});
    events("obj_goclock", {{EV_CREATE, 0, "zsc_Object_obj_goclock_Create_0"},
                           {EV_STEP, 0, "zsc_Object_obj_goclock_Step_0"},
                           {EV_DRAW, 0, "zsc_Object_obj_goclock_Draw_0"}});
    events("obj_dark_room", {{EV_CREATE, 0, "zsc_Object_obj_dark_room_Create_0"},
                             {EV_STEP, 0, "zsc_Object_obj_dark_room_Step_0"},
                             {EV_DRAW, 0, "zsc_Object_obj_dark_room_Draw_0"}});
    for (ObjectRow& o : t.objects) {
        if (o.name == "obj_dark_room") o.depth = -450;
        if (o.name == "obj_game_over") o.sprite = 563;  // the first character's picture until one is chosen
    }
    // The screen covers.
    for (const char* fade : {"obj_fade", "obj_fade_cs", "obj_fade_cs2", "obj_fade_cs3"}) {
        const std::string name = fade;
        events(fade, {{EV_CREATE, 0, "zsc_Object_" + name + "_Create_0"}, {EV_DRAW, 0, "zsc_Object_" + name + "_Draw_0"}});
    }
    // The doors: each its own Step, the parent the re-arm of the locked ones.
    events("par_door", {{EV_CREATE, 0, "zsc_Object_par_door_Create_0"}, {EV_ALARM, 0, "zsc_Object_par_door_Alarm_0"}});
    for (const DoorLine& door : kDoors)
        events(door.name, {{EV_STEP, 0, std::string("zsc_Object_") + door.name + "_Step_0"}});
    // The keys, the key trigger and the locked-door message.
    std::vector<std::string> keys;
    for (const ObjectRow& o : t.objects)
        if (o.name.starts_with("obj_key_")) keys.push_back(o.name);
    for (const std::string& key : keys)
        events(key.c_str(), {{EV_CREATE, 0, "zsc_Object_" + key + "_Create_0"}, {EV_STEP, 0, "zsc_Object_" + key + "_Step_0"}});
    events("prastevin_chamber_keytrigger", {{EV_STEP, 0, "zsc_Object_prastevin_chamber_keytrigger_Step_0"}});
    events("obj_locked_message", {{EV_CREATE, 0, "zsc_Object_obj_locked_message_Create_0"},
                                  {EV_DRAW, 0, "zsc_Object_obj_locked_message_Draw_0"}});
    events("obj_map_border", {{EV_CREATE, 0, "zsc_Object_obj_map_border_Create_0"}});
    // The thrown items, with the shapes they collide by (the rope the puff's, played one frame a
    // step).
    const auto shape = [&](const char* object, int32_t sprite) {
        for (ObjectRow& o : t.objects)
            if (o.name == object) o.sprite = sprite;
    };
    shape("obj_item_rope", kSprDeathPuff);
    shape("obj_item_bomb", kSprBomb);
    shape("obj_bomb_radius", kSprBombBlast);
    shape("obj_item_bread", kSprBread);
    shape("obj_shroud_throwable", kSprShroud);
    shape("obj_wand_of_brellin_throwable", kSprWand);
    events("obj_item_rope", {{EV_CREATE, 0, "zsc_Object_obj_item_rope_Create_0"},
                             {EV_STEP, 0, "zsc_Object_obj_item_rope_Step_0"},
                             {EV_DRAW, 0, "zsc_Object_obj_item_rope_Draw_0"}});
    events("obj_item_bomb", {{EV_CREATE, 0, "zsc_Object_obj_item_bomb_Create_0"},
                             {EV_ALARM, 0, "zsc_Object_obj_item_bomb_Alarm_0"},
                             {EV_STEP, 0, "zsc_Object_obj_item_bomb_Step_0"},
                             {EV_OTHER, 40, "zsc_Object_obj_item_bomb_Other_40"}});
    events("obj_bomb_radius", {{EV_CREATE, 0, "zsc_Object_obj_bomb_radius_Create_0"},
                               {EV_ALARM, 0, "zsc_Object_obj_bomb_radius_Alarm_0"}});
    for (int32_t n = 1; n <= 5; ++n) {
        const std::string name = "obj_bomb_hurt_" + std::to_string(n);
        shape(name.c_str(), kSprBombFragment);
        events(name.c_str(), {{EV_CREATE, 0, "zsc_Object_" + name + "_Create_0"},
                              {EV_OTHER, 40, "zsc_Object_" + name + "_Other_40"}});
    }
    events("obj_item_bread", {{EV_CREATE, 0, "zsc_Object_obj_item_bread_Create_0"},
                              {EV_ALARM, 0, "zsc_Object_obj_item_bread_Alarm_0"},
                              {EV_ALARM, 1, "zsc_Object_obj_item_bread_Alarm_1"},
                              {EV_STEP, 0, "zsc_Object_obj_item_bread_Step_0"},
                              {EV_OTHER, 40, "zsc_Object_obj_item_bread_Other_40"},
                              {EV_DRAW, 0, "zsc_Object_obj_item_bread_Draw_0"}});
    for (const char* thrown : {"obj_shroud_throwable", "obj_wand_of_brellin_throwable"}) {
        const std::string name = thrown;
        events(thrown, {{EV_CREATE, 0, "zsc_Object_" + name + "_Create_0"},
                        {EV_ALARM, 0, "zsc_Object_" + name + "_Alarm_0"},
                        {EV_STEP, 0, "zsc_Object_" + name + "_Step_0"},
                        {EV_OTHER, 40, "zsc_Object_" + name + "_Other_40"},
                        {EV_DRAW, 0, "zsc_Object_" + name + "_Draw_0"}});
    }
    // The world map: its cursor, the arrow of the reworked mode, the nodes and the area exits (the
    // two with the cutscene guard arm it in their Create).
    events("obj_kaleth_cursor", {{EV_CREATE, 0, "zsc_Object_obj_kaleth_cursor_Create_0"},
                                 {EV_STEP, 0, "zsc_Object_obj_kaleth_cursor_Step_0"},
                                 {EV_DRAW, 64, "zsc_Object_obj_kaleth_cursor_Draw_64"}});
    events("obj_win_arrow", {{EV_STEP, 0, "zsc_Object_obj_win_arrow_Step_0"}});
    for (const NodeLine& node : kNodes)
        events(node.name, {{EV_STEP, 0, std::string("zsc_Object_") + node.name + "_Step_0"}});
    for (const ExitLine& exit : kExits) {
        const std::string name = exit.name;
        std::vector<EventRow> rows = {{EV_STEP, 0, "zsc_Object_" + name + "_Step_0"}};
        if (name == "obj_tt_quenvelt_wunlock_to_map" || name == "obj_tt_virstenna_palace_wunlock_to_map")
            rows.insert(rows.begin(), EventRow{EV_CREATE, 0, "zsc_Object_" + name + "_Create_0"});
        events(exit.name, rows);
    }
    t.scripts.push_back({.name = "__scr_textures_flush", .functions = {{"scr_textures_flush"}}});
    events("obj_flash", {{EV_CREATE, 0, "zsc_Object_obj_flash_Create_0"},
                         {EV_STEP, 0, "zsc_Object_obj_flash_Step_0"},
                         {EV_DRAW, 0, "zsc_Object_obj_flash_Draw_0"}});
    AddPickupAndHazardCode(t);
    AddBossCode(t);
    AddEnemyCode(t);
    AddFlyingEnemyRows(t);
    AddPlatformAndObstacleCode(t);
    AddTownsfolkCode(t);
    // The story cutscenes: the members of the common shape and the subtitle tables come from the
    // cutscenes' data file; the template, the key and reward cutscenes, the parent, the subtitle
    // object and its scripts are written out.
    AddCutsceneRows(t, BuildCutsceneData());
    for (const char* cutscene : {"cs_template", "cs_virstenna_palace_map7", "cs_virstenna_palace_map11",
                                 "cs_ostrevane_tower_map2", "cs_quenvelt_map4", "cs_virstenna_palace_map6",
                                 "cs_ostrevane_tower_map3_2", "cs_fairy_pool_3", "cs_fairy_pool_4", "cs_quenvelt_map3_1",
                                 "cs_quenvelt_map3_2", "cs_ferrowyn_map13_2", "cs_lifeup_template",
                                 "cs_swordgrade_template", "cs_healthrestore_template"}) {
        const std::string name = cutscene;
        events(cutscene, {{EV_CREATE, 0, "zsc_Object_" + name + "_Create_0"},
                          {EV_STEP, 0, "zsc_Object_" + name + "_Step_0"},
                          {EV_OTHER, 7, "zsc_Object_" + name + "_Other_7"}});
    }
    events("par_cutscene", {{EV_STEP, 0, "zsc_Object_par_cutscene_Step_0"}});
    events("obj_subtitles", {{EV_CREATE, 0, "zsc_Object_obj_subtitles_Create_0"},
                             {EV_STEP, 0, "zsc_Object_obj_subtitles_Step_0"},
                             {EV_DRAW, 64, "zsc_Object_obj_subtitles_Draw_64"}});
    for (const char* script : {"scr_subtitles", "scr_cutscene_audio"})
        t.scripts.push_back({.name = std::string("__") + script, .functions = {{script}}});
    AddGroundEnemyKindRows(t);
    AddSpecialEnemyRows(t);
    // The way in (logo, title, their fades), the intro, the ending with the credits, the unlock
    // message and the cutscene viewer.
    const auto named = [&](const std::string& object, const EventKinds& kinds) { AddNamedEvents(t, object, kinds); };
    named("cs_qubrim_logo", {{EV_CREATE, 0}, {EV_STEP, 0}});
    named("cs_opening_title", {{EV_CREATE, 0}, {EV_STEP, 0}, {EV_DRAW, 0}});
    for (const char* fade : {"obj_fade_bootup", "obj_fade_opening", "obj_fade_intro", "obj_fade_ending",
                             "obj_fade_ending_2", "obj_fade_message"})
        named(fade, {{EV_CREATE, 0}, {EV_DRAW, 0}});
    named("cs_intro", {{EV_CREATE, 0}, {EV_STEP, 0}, {EV_OTHER, 7}});
    named("cs_ending", {{EV_CREATE, 0}, {EV_STEP, 0}, {EV_OTHER, 7}});
    for (const char* page : {"cs_intro_bg", "cs_ending_bg", "cs_credits_0", "cs_credits_1", "cs_credits_2",
                             "cs_credits_3", "cs_credits_4"})
        named(page, {{EV_CREATE, 0}, {EV_STEP, 0}});
    named("obj_message", {{EV_CREATE, 0}, {EV_STEP, 0}, {EV_DRAW, 64}});
    named("cutscene_man", {{EV_CREATE, 0}, {EV_ALARM, 0}, {EV_STEP, 0}});
    named("cs_viewer", {{EV_CREATE, 0}, {EV_ALARM, 0}, {EV_STEP, 0}, {EV_OTHER, 40}});
    named("cs_select", {{EV_CREATE, 0}, {EV_ALARM, 0}, {EV_ALARM, 1}, {EV_STEP, 0}, {EV_OTHER, 40}, {EV_DRAW, 0}});
    shape("cs_qubrim_logo", kSprLogo);
    shape("cs_opening_title", kSprTitleFirst);
    shape("cs_intro", kSprIntroAnimations[0]);
    shape("cs_intro_bg", kSprIntroBackground);
    shape("cs_ending", kSprEnding);
    shape("cs_ending_bg", kSprEndingBackground);
    for (int32_t k = 0; k < 4; ++k) shape(("cs_credits_" + std::to_string(k)).c_str(), kSprCreditPageFirst + k);
    shape("cs_credits_4", kSprCreditNoticeFirst);
    shape("cutscene_man", kSprViewerTrigger);
    shape("cs_viewer", kSprMenuPanel);
    shape("cs_select", kSprViewerItem);
    // The cheats, their refusal box and the splash mode; the end of a demo; the hint screen; the
    // scripts that read the keyboard and the gamepads directly.
    events("obj_cheat", {{EV_CREATE, 0, "zsc_Object_obj_cheat_Create_0"},
                         {EV_STEP, 0, "zsc_Object_obj_cheat_Step_0"},
                         {EV_DRAW, 64, "zsc_Object_obj_cheat_Draw_64"}});
    events("obj_no_cheat", {{EV_CREATE, 0, "zsc_Object_obj_no_cheat_Create_0"},
                            {EV_DRAW, 0, "zsc_Object_obj_no_cheat_Draw_0"}});
    events("obj_ostvargamers", {{EV_CREATE, 0, "zsc_Object_obj_ostvargamers_Create_0"},
                                {EV_STEP, 0, "zsc_Object_obj_ostvargamers_Step_0"},
                                {EV_DRAW, 64, "zsc_Object_obj_ostvargamers_Draw_64"}});
    events("obj_demo_message", {{EV_CREATE, 0, "zsc_Object_obj_demo_message_Create_0"},
                                {EV_DRAW, 0, "zsc_Object_obj_demo_message_Draw_0"}});
    events("obj_hint_screen", {{EV_CREATE, 0, "zsc_Object_obj_hint_screen_Create_0"},
                               {EV_STEP, 0, "zsc_Object_obj_hint_screen_Step_0"},
                               {EV_DRAW, 64, "zsc_Object_obj_hint_screen_Draw_64"}});
    for (const char* script : {"cheat_world", "cheat_items", "scr_hints", "keyboard_controls", "gamepad_controls",
                               "custom_controls_kb", "custom_controls_gp", "gp_anykey"})
        t.scripts.push_back({.name = std::string("__") + script, .functions = {{script}}});
}

}  // namespace

void AddGameRows(AssetTable& t) {
    AddMediaRows(t);
    t.windowWidth = 2 * kViewWidth;
    t.windowHeight = 2 * kViewHeight;

    // Objects at their indices, then the named ones at the free indices, lowest first.
    for (const ObjectLine& line : kIndexedObjects) Fill(Claim(t, line.index, line.name), line);
    std::set<int32_t> taken(std::begin(kReservedIndices), std::end(kReservedIndices));
    for (const ObjectRow& o : t.objects) taken.insert(o.index);
    int32_t next = 0;
    const auto freeIndex = [&] {
        while (taken.count(next)) ++next;
        taken.insert(next);
        return next;
    };
    for (const ObjectLine& line : kNamedObjects) Fill(Claim(t, freeIndex(), line.name), line);
    for (const DoorLine& door : kDoors) {
        ObjectRow& row = Claim(t, freeIndex(), door.name);
        row.parentName = "par_door";
        row.sprite = kSprDoor;
    }
    for (ObjectRow& o : t.objects)
        for (const NodeSpriteLine& node : kNodeSprites)
            if (o.name == node.name) o.sprite = node.sprites[0];
    // The area exits: unseen signposts (the rooms' art shows them) that the sword hit box strikes.
    for (ObjectRow& o : t.objects)
        for (const ExitLine& exit : kExits)
            if (o.name == exit.name) {
                o.sprite = kSprArtExit;
                o.visible = false;
            }
    AddGameCode(t);
    t.sprites.push_back({.index = kSprKeyTrigger, .name = "spr_key_trigger", .width = 16, .height = 32,
                         .colour = 0xFFC09030});
    for (ObjectRow& o : t.objects)
        if (o.name == "prastevin_chamber_keytrigger") o.sprite = kSprKeyTrigger;

    // Room sizes: every area room holds each point that a door or a world-map node puts the
    // player at, and at least one view.
    std::map<int32_t, std::pair<int32_t, int32_t>> extent;
    const auto reach = [&](int32_t room, int32_t x, int32_t y) {
        auto& e = extent[room];
        e.first = std::max(e.first, x + 34);
        e.second = std::max(e.second, y + 2);
    };
    // A spawn point is where the player's feet land: the floor (16 pixels high, along the room's
    // bottom) lies below the lowest of them, never around it.
    for (const DoorLine& door : kDoors) {
        reach(door.to, door.spawnX, door.spawnY + 16);
        t.spawns.push_back({.object = door.name, .room = door.to, .x = door.spawnX, .y = door.spawnY});
    }
    for (const NodeLine& node : kNodes) {
        reach(node.room, node.spawnX, node.spawnY + 16);
        t.spawns.push_back({.object = node.name, .room = node.room, .x = node.spawnX, .y = node.spawnY});
    }
    // The world map holds every point an area exit or a node puts its cursor at, with the
    // node and the border beside it.
    for (const NodeLine& node : kNodes) reach(4, node.mapX + kMapMargin, node.mapY + kMapMargin);
    // What the game controller places in the boss rooms: the exits and the palace's stone head.
    reach(65, 257, 43);
    reach(27, 1057, 49);
    reach(49, 92 + 16, 375 + 16);
    // The key the baker's farewell leaves in the tower lies a little above the floor.
    reach(78, 80, 664 + 30);

    std::map<std::string, int32_t> roomIndex;
    for (int32_t r = 0; r < static_cast<int32_t>(std::size(kRooms)); ++r) roomIndex[kRooms[r]] = r;
    for (int32_t r = 0; r < static_cast<int32_t>(std::size(kRooms)); ++r) {
        RoomRow room{.name = kRooms[r], .width = kViewWidth, .height = kViewHeight};
        if (const auto it = extent.find(r); it != extent.end()) {
            room.width = std::max(room.width, it->second.first);
            room.height = std::max(room.height, it->second.second);
        }
        // The view keeps the player (on the world map, its cursor) in its middle third across and
        // its middle band down; it stands still where the room is no larger than the view.
        const bool area = r >= kFirstAreaRoom && r <= kLastAreaRoom;
        room.views.push_back({.width = kViewWidth, .height = kViewHeight, .portWidth = 2 * kViewWidth,
                              .portHeight = 2 * kViewHeight,
                              .follow = area ? "obj_player" : r == 4 ? "obj_kaleth_cursor" : "",
                              .borderX = kViewWidth / 3, .borderY = kViewHeight / 3});
        t.rooms.push_back(std::move(room));
    }
    const auto place = [&](int32_t room, int32_t x, int32_t y, const std::string& object) {
        t.rooms[static_cast<size_t>(room)].instances.push_back({.x = x, .y = y, .object = object});
    };
    // Start-up: the language room keeps the controls object (persistent) and the language
    // chooser; the next room makes the game controller before the boot object, so the
    // controller's Create runs first.
    place(0, 0, 0, "obj_controls");
    place(0, 0, 0, "obj_lang");
    place(2, 0, 0, "obj_controller");
    // The boot object stands below the view's middle: the logo shows 20 pixels above it, the
    // title 20 pixels above that, where the title's covers fall on its pictures.
    place(2, kViewWidth / 2, kViewHeight / 2 + 40, "sprite_loader");
    // The world map: the always-open nodes, its border and the arrow of the reworked mode. A node
    // stands at (0, 0), where the game controller makes the others: its sprite's origin puts it
    // on its area's point of the map.
    for (const NodeLine& node : kNodes)
        if (node.alwaysOpen) place(4, 0, 0, node.name);
    // The border rings the room just outside its edges, so that every point of the map (a slot's
    // default point (10, 10) among them) leaves the cursor free to move.
    const RoomRow& map = t.rooms[4];
    for (int32_t x = -16; x < map.width + 16; x += 16) {
        place(4, x, -16, "obj_map_border");
        place(4, x, map.height, "obj_map_border");
    }
    for (int32_t y = 0; y < map.height; y += 16) {
        place(4, -16, y, "obj_map_border");
        place(4, map.width, y, "obj_map_border");
    }
    place(4, 32, 32, "obj_win_arrow");
    // The map's land and names, and the nodes' lit looks (tools/assets/map_art.cpp).
    std::vector<WorldMapPlace> places;
    for (size_t n = 0; n < std::size(kNodes); ++n)
        places.push_back({.node = kNodes[n].name, .x = kNodes[n].mapX, .y = kNodes[n].mapY,
                          .alwaysOpen = kNodes[n].alwaysOpen, .sprites = std::to_array(kNodeSprites[n].sprites)});
    AddWorldMapArt(t, 4, kSprWorldMap, places, kNodeHalf);
    // Room creation code: the world map and the first room of each area.
    for (const char* room : {"main_menu", "quenvelt_map1", "tuvo_belko_map1", "virstenna_palace_map1",
                             "kelsibor_cave_map1", "fairy_pool", "tressomar_ship_map1", "ruvelle_forest_map1",
                             "salvenor_map1", "pirthel_forest_map1", "maldoviq_palace_map1", "ferrowyn_map1",
                             "shrine_of_brellin_map1", "lumarec_lake_map1", "ostrevane_tower_map1",
                             "cendrollo_swamp_map1"})
        t.rooms[static_cast<size_t>(roomIndex.at(room))].creationCode = std::string("zsc_Room_") + room + "_Create";
    place(84, kViewWidth / 2, kViewHeight / 2, "obj_message");
    // The credits room holds the ending's background and the subtitle object that shows its lines;
    // the cutscene viewer's trigger stands on the floor of room 7.
    place(5, 0, 0, "cs_ending_bg");
    place(5, kViewWidth / 2, kViewHeight / 2, "obj_subtitles");
    place(7, kViewWidth / 2, kViewHeight - 16, "cutscene_man");
    // The game draws its level blocks, doors and exits see-through: what shows them is each room's
    // art layer, which gets a piece wherever one of them is placed.
    const auto art = [&](int32_t room, RoomArtRow piece) { t.rooms[static_cast<size_t>(room)].art.push_back(piece); };
    // Ground to stand on: every area room (and the cutscene viewer's room) has a floor of solid
    // blocks along its bottom, where its doors stand, and a wall just outside each side. Each area
    // clears to a dim colour of its own, the world map to a dark sea.
    const auto ground = [&](int32_t room) {
        const RoomRow& r = t.rooms[static_cast<size_t>(room)];
        const int32_t width = r.width, height = r.height;
        for (int32_t x = 0; x < width; x += 16) place(room, x, height - 16, "obj_solid");
        for (int32_t y = 0; y < height; y += 16) {
            place(room, -16, y, "obj_solid");
            place(room, width, y, "obj_solid");
        }
        // The floor's bricks tile at their own size, so they stay sharp (a piece stretched across
        // the room would be sampled between its texels).
        for (int32_t x = 0; x < width; x += 16) art(room, {.sprite = kSprArtGround, .x = x, .y = height - 16});
    };
    for (int32_t room = kFirstAreaRoom; room <= kLastAreaRoom; ++room) ground(room);
    ground(7);
    const std::pair<const char*, uint32_t> areaColours[] = {
        {"quenvelt", 0x304818},        {"tuvo_belko", 0x183848},   {"virstenna_palace", 0x402838},
        {"kelsibor_cave", 0x202020},   {"fairy_pool", 0x483020},   {"tressomar_ship", 0x382810},
        {"ruvelle_forest", 0x184020},  {"salvenor", 0x284040},     {"pirthel_forest", 0x103818},
        {"maldoviq_palace", 0x301830}, {"ferrowyn", 0x283828},     {"shrine_of_brellin", 0x403018},
        {"lumarec_lake", 0x482810},    {"ostrevane_tower", 0x282838}, {"cendrollo_swamp", 0x203830}};
    for (RoomRow& room : t.rooms)
        for (const auto& [area, colour] : areaColours)
            if (room.name.rfind(area, 0) == 0) room.colour = colour;
    t.rooms[4].colour = 0x502810;
    // The second stone head of the fourth palace room, beside the one the controller keeps there:
    // it guards the key to the fifth room, which it drops when broken.
    place(roomIndex.at("maldoviq_palace_map4"), 240, 375, "obj_stone_head_b");
    // The last fight and the end of the game: the wizard in his hall (before the key that his
    // presence removes), the king in the room beyond.
    const auto onFloor = [&](const char* room, int32_t x, const char* object) {
        const int32_t r = roomIndex.at(room);
        place(r, x, t.rooms[static_cast<size_t>(r)].height - 16, object);
    };
    onFloor("maldoviq_palace_map8", 320, "obj_thraxivar");
    onFloor("maldoviq_palace_map9", 200, "obj_npc_king_dunmorvald");
    // The rest of the world: bosses, townsfolk, keys, relics and enemies, each at its height
    // above the floor (walkers and bosses stand, keys and money lie, flyers cruise higher).
    for (const Standing& s : kStandIns) {
        const int32_t r = roomIndex.at(s.room);
        place(r, s.x, t.rooms[static_cast<size_t>(r)].height - 16 - s.lift, s.object);
    }
    // The duke's chamber key appears high over the tenth palace room's floor: a pillar and three
    // platforms lead up to the ledge under it, clear of the points the player enters at.
    {
        const int32_t r = roomIndex.at("virstenna_palace_map10");
        const int32_t floor = t.rooms[static_cast<size_t>(r)].height - 16;
        const auto block = [&](int32_t x, int32_t y) {
            place(r, x, y, "obj_solid");
            art(r, {.sprite = kSprArtGround, .x = x, .y = y});
        };
        block(352, floor - 32);
        block(352, floor - 16);
        for (int32_t x = 320; x < 352; x += 16) block(x, floor - 60);
        for (int32_t x = 352; x < 384; x += 16) block(x, floor - 88);
        for (int32_t x = 288; x < 336; x += 16) block(x, floor - 116);
        for (int32_t x = 224; x < 288; x += 16) block(x, floor - 137);
    }
    // Each area's exits, once what stands on the floors is in place (the doors keep clear of them):
    // a signpost on the floor that says what it is and how it is used, struck anywhere by the
    // sword, in view where the player comes into its room. Where an area's two exits share a
    // room, the unlocking one is placed first, nearer the arrival point.
    std::map<int32_t, std::vector<int32_t>> signs;
    for (const bool unlocking : {true, false})
        for (const ExitLine& exit : kExits) {
            if ((std::string_view(exit.name).find("_wunlock_") != std::string_view::npos) != unlocking) continue;
            // A room with no such place keeps the exit out (the stand-in world's tests name it).
            const int32_t x = ExitPlace(t, exit.room, signs[exit.room]);
            if (x < 0) continue;
            signs[exit.room].push_back(x);
            const int32_t y = t.rooms[static_cast<size_t>(exit.room)].height - 16 - exitsign::kHeight;
            place(exit.room, x, y, exit.name);
            art(exit.room, {.sprite = kSprArtExit, .x = x, .y = y});
        }
    // The doors, each where its way back puts the player, on the ground the player lands on there.
    std::vector<DoorLink> links;
    for (const DoorLine& door : kDoors)
        links.push_back({.door = door.name, .from = roomIndex.at(door.from), .to = door.to, .spawnX = door.spawnX,
                         .spawnY = door.spawnY});
    LayDoors(t, links, kSprDoor, kSprArtGround);
    // The instances with creation code of their own, on ground enemies high in their rooms: the
    // number of codes of each room.
    const std::pair<const char*, int32_t> instanceCodes[] = {
        {"quenvelt_map2", 1},          {"quenvelt_map4", 1},          {"tuvo_belko_map2", 1},
        {"virstenna_palace_map1", 2},  {"virstenna_palace_map3", 1},  {"virstenna_palace_map9", 1},
        {"virstenna_palace_map11", 1}, {"fairy_pool", 1},             {"shrine_of_brellin_map1", 1},
        {"ostrevane_tower_map1", 3},   {"pirthel_forest_map3", 1},    {"maldoviq_palace_map5", 1},
        {"maldoviq_palace_map7", 4},   {"maldoviq_palace_map8", 1},   {"shrine_of_brellin_map3", 1},
        {"lumarec_lake_map2", 3},      {"lumarec_lake_map4", 1},      {"lumarec_lake_map9", 1},
        {"ostrevane_tower_map2", 4},   {"ostrevane_tower_map3", 1}};
    // Where a code belongs to a particular object, that object stands in the room instead.
    struct CodedInstance {
        const char* room;
        int32_t code;
        const char* object;
        int32_t x, y;  // y from the room's floor
    };
    const CodedInstance codedInstances[] = {
        {"quenvelt_map2", 0, "obj_gruskett_l", 200, kWalker},
        // The fisherman's key lies on the quay once he is free.
        {"quenvelt_map4", 0, "obj_key_ferrowyn_map13", 330, kLying},
        // Olwenne waits in the palace's first room until the duke is taken, ...
        {"virstenna_palace_map1", 0, "obj_npc_olwenne", 300, 0},
        {"virstenna_palace_map1", 1, "obj_bots_l", 600, kWalker},
        // ... the palace guard carries the key to the fourth room, ...
        {"virstenna_palace_map3", 0, "obj_bots_l", 340, kWalker},
        // ... and she stands in the ninth room until the wizard's life-up is had.
        {"virstenna_palace_map9", 0, "obj_npc_olwenne", 180, 0},
        // The duke's key lies in his chamber once he is taken.
        {"virstenna_palace_map11", 0, "obj_key_maldoviq_palace_map4", 330, kLying},
        // Money in the pool while the witches live (and always in the first look).
        {"fairy_pool", 0, "obj_rubie_10", 550, kLying},
        {"shrine_of_brellin_map1", 0, "obj_npc_olwenne", 330, 0},
        {"ostrevane_tower_map1", 0, "obj_npc_olwenne", 300, 0},
        {"ostrevane_tower_map1", 1, "obj_tesmulan_l", 500, kWalker},
        {"ostrevane_tower_map1", 2, "obj_tesmulan_throw_stat_l", 750, kWalker},
        {"pirthel_forest_map3", 0, "obj_rubie_10", 320, kLying},
        // The wand lies where Druvane fell once he is beaten, until it is taken.
        {"shrine_of_brellin_map3", 0, "obj_wand_of_brellin", 300, kLying},
        {"lumarec_lake_map2", 0, "obj_gruskett_r", 240, kWalker},
        {"lumarec_lake_map2", 1, "obj_gruskett_l", 290, kWalker},
        {"lumarec_lake_map2", 2, "obj_gruskett_throw_stat_l", 340, kWalker},
        {"lumarec_lake_map4", 0, "obj_npc_olwenne", 300, 0},
        // Quelmancer's key lies in his hall once he is beaten.
        {"lumarec_lake_map9", 0, "obj_key_lumarec_lake_map10", 330, kLying},
        // The baker, held in the tower, and his captors facing him.
        {"ostrevane_tower_map2", 0, "obj_npc_seffridon", 300, 0},
        {"ostrevane_tower_map2", 1, "obj_gruskett_throw_stat_r", 240, kWalker},
        {"ostrevane_tower_map2", 2, "obj_gruskett_walk_throw_r", 340, kWalker},
        {"ostrevane_tower_map2", 3, "obj_gruskett_throw_stat_r", 368, kWalker},
        {"ostrevane_tower_map3", 0, "obj_key_ostrevane_tower_map4", 340, kLying},
        // The last palace: the key to the king's room lies where the wizard waits for the player.
        {"maldoviq_palace_map8", 0, "obj_key_maldoviq_palace_map9", 200, 8},
    };
    const auto codeName = [](const char* room, int32_t n) {
        return "zsc_RoomCC_" + std::string(room) + "_" + std::to_string(n) + "_Create";
    };
    for (const auto& [room, count] : instanceCodes)
        for (int32_t n = 0; n < count; ++n) {
            RoomRow& r = t.rooms[static_cast<size_t>(roomIndex.at(room))];
            RoomInstanceRow row{.x = 16 + 24 * n, .y = 16, .object = "obj_gruskett_r", .creationCode = codeName(room, n)};
            for (const CodedInstance& c : codedInstances)
                if (room == std::string(c.room) && n == c.code) {
                    row.object = c.object;
                    row.x = c.x;
                    row.y = r.height - 16 - c.y;
                }
            r.instances.push_back(row);
        }
    // Walking townsfolk pace between two turn markers on the floor, one each side.
    for (RoomRow& room : t.rooms) {
        std::vector<int32_t> pacers;
        for (const RoomInstanceRow& i : room.instances)
            if (std::find(std::begin(kPacers), std::end(kPacers), i.object) != std::end(kPacers)) pacers.push_back(i.x);
        for (const int32_t x : pacers)
            for (const int32_t side : {-kPaceReach, kPaceReach - 16})
                room.instances.push_back({.x = std::clamp(x + side, 0, room.width - 16), .y = room.height - 48,
                                          .object = "obj_turn_marker"});
    }
}

}  // namespace assets
