// The runner's entry: the restart loop and, within each turn, early initialisation, the logged
// start-up sequence, the frame loop, the end of the run, the ordered shutdown and the decision
// whether to turn again with another game file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The process entry. Returns the exit code (g_ExitCode): 0 for a run that ended normally, 1 when
// the game could not be loaded or an uncaught script error ended it.
int Zanther_Main(int argc, char** argv);

// ---- One turn of the restart loop, in the order the loop calls them ----------------------------

// Memory-failure hook, clock, CRC table, built-in variable table and the runtime services.
// Always true.
bool Runner_EarlyInit();
// The logged start-up sequence up to the first room. Success shows in the state it leaves: the
// frame loop's running flag is set only when the first room was entered.
void Runner_StartUp();
// The work after the frame loop (the input end and the profile dump, when those modules exist).
void Runner_EndRun();
// Releases the game's subsystems in their fixed order; nothing is registered again until the next
// turn's Runner_EarlyInit.
void Runner_Shutdown();
// Decides whether the loop turns again (a pending game change, else -exit). True when it does;
// the next turn's arguments are then in Runner_NextArguments().
bool BuildRestartCommandLine();
// Frees what the turn kept (game image, pooled script objects) and resets the game file.
void Runner_ResetState();

// Steps of Runner_StartUp that other parts call on their own.
bool PrepareGame();

// ---- Process services of the entry ------------------------------------------------------------------

// The scheduler resolution: a timer period in milliseconds that the frame wait's sleep margin
// follows. Setting releases the period in force (the margin goes back to what it was), then for
// a period above 0 takes it clamped to 1..1,000,000 and lowers the margin to it when larger.
// Each turn sets the smallest period; the last turn's is released when the process ends.
void SetSchedulerResolution(int32_t period);
// The period in force, or -1 when none.
int32_t GetSchedulerResolution();

// The per-user save folder of this game, made on first use once the game's header has named
// the game ("" before that). It stays for the rest of the run.
std::string GetSavePrePend();

// Asks the frame loop to stop: the entry's next pump clears the running flag. The runtime's
// error display uses it when an error aborts the game.
void Window_PostQuit();
// The entry's message pump (main thread only; nothing elsewhere): the main window's events, then
// a posted quit.
void Runner_PumpMessages();

// ---- Entry state ------------------------------------------------------------------------------------

// Asks the entry to run another game file when this one ends (second: the -exit game, or null).
// The frame loop ends the current game after the frame.
void Runner_RequestGameChange(const char* game, const char* second);
// The arguments the next turn parses (valid after BuildRestartCommandLine returned true).
const std::vector<std::string>& Runner_NextArguments();
// True on the thread that entered the runner.
bool Runner_IsMainThread();

// Runs one step with the entry's handling of an uncaught script exception: the exception goes to
// Exception_HandleUnhandled, which reports it and ends the process. Returns normally otherwise.
void Runner_RunGuarded(void (*step)());

// What the process prints on standard error when an uncaught script error ends it: the error text
// the runtime displayed (message and call stack). Empty when no error was displayed.
std::string Runner_UnhandledReport();
// The process end the entry installs for Exception_HandleUnhandled: writes Runner_UnhandledReport()
// on standard error, then exits with the code.
[[noreturn]] void Runner_ExitAfterUnhandled(int code);
