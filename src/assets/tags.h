// Asset tags: strings attached to assets, from the game data's tag chunk and added at run time.
// Tags are interned once and compared by identity; assets are keyed by type << 24 | index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GameDataView;
struct GameDataChunk;

// Empties both tables.
void TagManager_Reset();
// The tag chunk reader: version 1 only; every offset and count is checked against the file.
bool TagManager_LoadChunk(GameDataView& file, const GameDataChunk& chunk);

bool TagManager_AddTags(int32_t index, int32_t type, const std::vector<const char*>& tags);
bool TagManager_RemoveTags(int32_t index, int32_t type, const std::vector<const char*>& tags);
bool TagManager_ClearTags(int32_t index, int32_t type);
// The asset's tags; false when it was never tagged.
bool TagManager_GetTags(int32_t index, int32_t type, std::vector<const char*>* out);
bool TagManager_HasTags(int32_t index, int32_t type, const std::vector<const char*>& tags, bool all);
// Indices of the assets of `type` (-1: any) carrying any of the tags, each once, in table order.
std::vector<int32_t> TagManager_GetAssetIds(const std::vector<const char*>& tags, int32_t type);
// Names of the assets carrying any of the tags (assets without a name are left out).
std::vector<std::string> TagManager_GetAssets(const std::vector<const char*>& tags);

void TagBuiltins_Register();
