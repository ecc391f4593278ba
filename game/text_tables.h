// The per-language texts of the menus, options, messages, item names and world-map area names,
// and the unlock messages: plain data tables, one row per variable and one column per language
// in the game's numbering (0 English, 1 Spanish, 2 French, 3 German, 4 Dutch, 5 Italian,
// 6 Russian). The text scripts (scr_game_text, scr_worldname_sub, scr_message_text) assign from
// them. Texts are UTF-8 and keep their spaces exactly as written.
#pragma once

#include <cstddef>
#include <string>

#include "runtime/zsc.h"

namespace game {

inline constexpr int kLanguageCount = 7;

// A global text variable and its text in every language. `placeholder` marks texts of our own
// standing in for content the game's text data does not give us.
struct TextRow {
    VariableRecord global;
    const char* texts[kLanguageCount];
    bool placeholder = false;
};

// The 50 menu, option, message and item texts, in the order scr_game_text assigns them.
extern TextRow kGameTexts[];
extern const size_t kGameTextCount;

// The 15 world-map area names, in the order scr_worldname_sub assigns them.
extern TextRow kWorldNames[];
extern const size_t kWorldNameCount;

// One unlock message: a paragraph, a run of spaces, then the request to press the jump key.
struct MessageCell {
    const char* paragraph;
    int spaces;
    const char* closing;
    bool placeholder = false;  // the paragraph is ours, not the game's
};
struct MessageRow {
    double stage;  // the `game_beaten` value the message belongs to
    MessageCell cells[kLanguageCount];
};

// The three unlock messages (stages 0, 2 and 4).
extern const MessageRow kUnlockMessages[];
extern const size_t kUnlockMessageCount;

// The whole text of one message cell.
std::string MessageText(const MessageCell& cell);

// The language number a value of `lang` names (0-6), tested as scripts test it: each number in
// turn with the runtime's compare tolerance. -1 for any other value.
int LanguageOf(const RValue& lang);

}  // namespace game
