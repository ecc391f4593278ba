/*
 * Defines the one shared state object and its two resets, full and partial.
 */
#include "world/runner_state.h"

RunnerState g_RunnerState;

void Runner_InitState() { g_RunnerState = RunnerState{}; }

void RunnerState_Reset() {
    g_RunnerState.captionScore.clear();
    g_RunnerState.captionLives.clear();
    g_RunnerState.captionHealth.clear();
    g_RunnerState.gameId = 0;
}
