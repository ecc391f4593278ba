// The game's rows of the asset table: its objects, scripts and rooms.
#include "tools/assets/asset_table.h"

namespace assets {

void AddGameRows(AssetTable&) {}

}  // namespace assets
