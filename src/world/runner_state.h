// Process-wide values of a run: the legacy score, lives and health with their display switches
// and captions, the cursor sprite, the transition kind, the current view and the game id.
#pragma once

#include <cstdint>
#include <string>

struct RunnerState {
    int32_t score = 0;
    int32_t lives = -1;
    double health = 100;
    bool showScore = true;
    bool showScoreWritten = false;
    bool showLives = false;
    bool showHealth = false;
    std::string captionScore = "Score: '";
    std::string captionLives = "Lives: ";
    std::string captionHealth = "Health: ";
    int32_t cursorSprite = -1;
    int32_t transitionKind = 0;
    int32_t viewCurrent = 0;
    int32_t gameId = 0;
    int64_t frameCounter = 0;
};

extern RunnerState g_RunnerState;

// Every value to its start value (early initialisation).
void Runner_InitState();
// A restart (Runner_ResetState): the captions are released and the game id cleared.
void RunnerState_Reset();
