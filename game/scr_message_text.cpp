// Script file scr_message_text: the unlock message box's text for the language and the stage the
// game has reached (`game_beaten` 0, 2 or 4: a message is due; 1, 3 and 5 keep what is shown).
#include "game/records.h"
#include "game/text_tables.h"

using namespace zsc;
using namespace game::records;

namespace {
ZSC_DEFINE_GLOBAL(g_scr_message_text, "scr_message_text");
}  // namespace

// function scr_message_text(): runs with the message box as self.
ZSC_SCRIPT(scr_message_text) {
    ZSC_LINE(1);
    const int language = game::LanguageOf(global(g_lang).get());
    if (language < 0) return;
    const RValue stage = global(g_game_beaten).get();
    for (size_t i = 0; i < game::kUnlockMessageCount; ++i) {
        const game::MessageRow& row = game::kUnlockMessages[i];
        if (stage == RValue(row.stage))
            self(v_message_text) = str(game::MessageText(row.cells[language]).c_str());
    }
}

ZSC_GLOBAL_SCRIPT(__scr_message_text) { global(g_scr_message_text) = method(zsc_Script_scr_message_text, false); }
