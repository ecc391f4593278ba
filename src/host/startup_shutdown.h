// One turn's steps around the frame loop, in the order the restart loop calls them: early
// initialisation, the logged start-up sequence up to the first room, the end of the run and the
// ordered shutdown.
#pragma once

struct GameStartup;

// Memory-failure hook, clock, CRC table, built-in variable table and the runtime services.
// Always true.
bool Runner_EarlyInit();
// The logged start-up sequence up to the first room, for the turn's game as GameStartup_Resolve
// made it: the loader reads it into the value, which holds the bytes until the turn ends
// (GameData_Release). Success shows in the state it leaves: the game's running flag is set only
// when the first room was entered.
void Runner_StartUp(GameStartup& game);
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
