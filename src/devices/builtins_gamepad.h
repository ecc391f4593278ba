// The gamepad built-ins' registrar: registers the gamepad_* functions, loads the controller
// mappings (the runner's own, "gamecontrollerdb.txt", SDL_GAMECONTROLLERCONFIG) and starts the
// standard controller support.
#pragma once

void Gamepad_RegisterBuiltins();
// The start-up loading of the mappings, later sources first in the list.
void Gamepad_LoadMappings();
