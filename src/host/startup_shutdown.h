// One turn's steps around the frame loop, in the order the restart loop calls them: early
// initialisation, the logged start-up sequence up to the first room, the end of the run and the
// ordered shutdown.
#pragma once

struct GameStartup;

// Memory-failure hook, clock, CRC table, built-in variable table and the runtime services.
// Always true.
bool Runner_EarlyInit();
// The logged start-up sequence up to the first room, for the game file the command line named
// (g_RunnerSwitches.gameFile: -game, else "data.win" beside the runner). Success shows in the
// state it leaves: the frame loop's running flag is set only when the first room was entered.
void Runner_StartUp();
// This turn's game as the start-up resolved and read it: the file named, its folder (the working
// directory scripts see), the file read and its bytes. Empty before the start-up.
const GameStartup& Runner_Startup();
// Lets go of this turn's game (its image and what points into it) at the end of the turn.
void Runner_ReleaseGame();
// The work after the frame loop (the input end and the profile dump, when those modules exist).
void Runner_EndRun();
// Releases the game's subsystems in their fixed order; nothing is registered again until the next
// turn's Runner_EarlyInit.
void Runner_Shutdown();

// The built-in variable table the runner registers: every variable group's registrar installed,
// then the table made in the fixed group order (part of Runner_EarlyInit).
void Runner_RegisterBuiltinVariables();

// Steps of Runner_StartUp that other parts call on their own.
bool PrepareGame();
