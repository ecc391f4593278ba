// The tile-set queries: tileset_get_texture and tileset_get_uvs ("Graphic..").
#pragma once

// Registers them.
void TilesetQueryBuiltins_Register();
