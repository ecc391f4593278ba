// Script file scr_textures_flush: back on the world map, every area's texture group is let go,
// so that only the area entered next (its node loads the group) keeps its textures.
#include "runtime/zsc.h"

using namespace zsc;

namespace {
ZSC_DEFINE_GLOBAL(g_scr_textures_flush, "scr_textures_flush");
ZSC_DEFINE_FUNCTION(f_texturegroup_unload, "texturegroup_unload");

// In the order they are let go. "txg_preload" (fonts and glyphs) is not one of them.
constexpr const char* kAreaGroups[] = {
    "txg_quenvelt", "txg_tuvo_belko", "txg_virstenna", "txg_kelsibor",          "txg_fairy_pool",
    "txg_tressomar_ship", "txg_ruvelle", "txg_salvenor", "txg_pirthel",         "txg_maldoviq",
    "txg_ferrowyn", "txg_shrine_of_brellin", "txg_lumarec", "txg_ostrevane", "txg_cendrollo"};
}  // namespace

// function scr_textures_flush(): the results are not looked at, so a group that is not loaded, or
// not in the game at all, does not stop the others.
ZSC_SCRIPT(scr_textures_flush) {
    ZSC_LINE(1);
    for (const char* group : kAreaGroups) call(f_texturegroup_unload, str(group));
}

ZSC_GLOBAL_SCRIPT(__scr_textures_flush) { global(g_scr_textures_flush) = method(zsc_Script_scr_textures_flush, false); }
