// The tile-set queries: tileset_get_texture and tileset_get_uvs ("Graphic..").
#pragma once

// Registers them and the tile-set resolver of texture references.
void TilesetQueryBuiltins_Register();
