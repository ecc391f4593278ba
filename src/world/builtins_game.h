// The game built-in group's instance-lifecycle, room and game built-ins.
#pragma once

#include <cstdint>

struct RValue;
struct VXObjectBase;

void Game_Register();

// Direct entry points that compiled code calls instead of the function table.
void InstanceDestroy_Direct(VXObjectBase* self, VXObjectBase* other, int argc, RValue** args);
void GameEnd_Direct(int argc, RValue** args);
