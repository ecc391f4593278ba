// The table of the ten best scores, each with a player name, kept in "hiscore.dat" in the save
// area: read at start-up and written back at shutdown when it changed. Places are 1 to 10,
// place 1 the best score.
#pragma once

#include <cstdint>
#include <vector>

constexpr int32_t HIGHSCORE_PLACES = 10;
constexpr const char* HIGHSCORE_FILE = "hiscore.dat";

// Every entry "<nobody>" with 0; the changed flag stays as it was.
void HighScore_Clear();
// Inserts after the scores that are not lower; nothing when every place holds a higher or equal
// score. Marks the table changed when inserted.
void HighScore_Add(const char* name, int32_t score);
// Null for a nameless entry or a place outside 1-10.
const char* HighScore_GetName(int32_t place);
// 0 for a place outside 1-10.
int32_t HighScore_GetScore(int32_t place);
bool HighScore_Changed();

// The file image of the table, and reading one: a refused image (short, foreign, or its
// stated length beyond the data) leaves the table as it was and returns false.
std::vector<uint8_t> HighScore_Serialise();
bool HighScore_Parse(const uint8_t* data, int32_t size);
// Reads the file from the save area (the changed flag is cleared in any case).
void HighScore_Load();
// Writes the file when the table changed, crash-safely; a failure is logged.
void HighScore_Save();
