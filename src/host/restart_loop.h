// The restart loop: each turn parses the command line, runs one game file from early
// initialisation to shutdown, and decides whether to turn again with another game file.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The process entry. Returns the exit code (g_ExitCode): 0 for a run that ended normally, 1 when
// the game could not be loaded or an uncaught script error ended it.
int Zanther_Main(int argc, char** argv);

struct GameStartup;

// Decides whether the loop turns again (a pending game change, else the -exit game, which a turn
// it starts consumes). True when it does; the next turn's arguments are then in
// Runner_NextArguments().
bool BuildRestartCommandLine(std::optional<std::string>& exitGame);
// Frees what the turn kept (the game and its image, pooled script objects).
void Runner_ResetState(GameStartup& game);

// Asks the entry to run another game file when this one ends (second: the -exit game, or null).
// The frame loop ends the current game after the frame.
void Runner_RequestGameChange(const char* game, const char* second);
// The arguments the next turn parses (valid after BuildRestartCommandLine returned true).
const std::vector<std::string>& Runner_NextArguments();
