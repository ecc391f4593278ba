// The story cutscenes' shared code: the subtitle table runner and the dispatch and voice tables
// (their data generated from game/data/cutscenes.txt), and the events that every story cutscene
// of the common shape runs.
#pragma once

#include <cstdint>
#include <vector>

#include "game/object_events.h"
#include "runtime/zsc.h"

namespace cutscenes {

// ---- Subtitle tables ----

// One entry of a table's case table: a cue's frame and its case number.
struct SubtitleCase {
    RValue value;
    int32_t index = 0;
};

// A table's cues, built on its first call and kept until the process ends.
class CaseTable {
public:
    CaseTable(const double* frames, int32_t count);
    const std::vector<SubtitleCase>& Entries() const { return m_entries; }

private:
    std::vector<SubtitleCase> m_entries;
};

// How many case tables have been built in this process.
int32_t SubtitleCaseTablesBuilt();

// The body of a table script: advances self's `duration` while the window has focus, held at the
// final frame, and sets `sub_text` to a cue's text when `duration` stands on the cue's frame.
void RunSubtitleTable(zsc::ScriptFrame& f, int32_t scriptId, double finalFrame, int32_t incrementLine,
                      const CaseTable& (*cases)(), const RValue& (*text)(int32_t));
// The body of a table's global script: its variable holds a method of the table.
void BindSubtitleTable(zsc::ScriptFrame& f, const VariableRecord& variable, ScriptFunction table);

// A cutscene that has subtitles and its tables in the order of `lang` (en es fr ger nl it ru).
struct DispatchRow {
    int32_t object;
    ScriptFunction tables[7];
};
extern const DispatchRow kSubtitleDispatch[];
extern const int32_t kSubtitleDispatchCount;

// A voice global: its streamed file, and its sound assets in French, German and Dutch.
struct VoiceRow {
    const VariableRecord* global;
    const char* file;
    int32_t dubbed[3];
};
extern const VoiceRow kVoices[];
extern const int32_t kVoiceCount;

// ---- Story cutscenes ----

// Create: every sound stopped, the world switched off but for the input library's controller (and
// the darkness where asked), the subtitle object made and the voice started.
void StoryCreate(zsc::Frame& f, const VariableRecord& voice, bool darkRoom);
// Step: held without window focus; the jump control skips.
void StoryStep(zsc::Frame& f, const VariableRecord& voice);
// Animation End: the world back, this cutscene gone; the voice plays on.
void StoryEnd(zsc::Frame& f);
// The item and lantern grants G1 to G10.
void Grant(zsc::Frame& f, int32_t grant);

// A story cutscene's Step and Animation End, for one whose Create is its own.
template <game::Name object, const VariableRecord& voice>
struct StoryEvents {
    StoryEvents() {
        game::AddEvent<object, "Step_0", StoryStep, voice>();
        game::AddEvent<object, "Other_7", StoryEnd>();
    }
};

}  // namespace cutscenes
