// Resource built-ins over the world's tables: fonts (queries, sprite fonts), scripts, timelines,
// objects and rooms.
#pragma once

// font_exists .. font_get_last.
void ResourceFontQuery_Register();
// font_add_sprite .. font_delete, then the script, path, timeline, object and room rows.
void ResourceWorld_Register();
// tileset_get_name and tileset_get_info (they sit with the layer built-ins).
void ResourceTileset_Register();
