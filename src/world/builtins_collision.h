// The collision, position, geometry and motion built-ins of the game group.
#pragma once

void GameCollision_Register();
