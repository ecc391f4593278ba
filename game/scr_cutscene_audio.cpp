// Script file scr_cutscene_audio: the cutscene voices of the chosen language. The game has no
// cutscenes yet, so there are no voices to prepare; the language screen calls it where the
// voices will be set up.
#include "runtime/zsc.h"

using namespace zsc;

namespace {
ZSC_DEFINE_GLOBAL(g_scr_cutscene_audio, "scr_cutscene_audio");
}  // namespace

// function scr_cutscene_audio()
ZSC_SCRIPT(scr_cutscene_audio) { ZSC_LINE(1); }

ZSC_GLOBAL_SCRIPT(__scr_cutscene_audio) { global(g_scr_cutscene_audio) = method(zsc_Script_scr_cutscene_audio, false); }
