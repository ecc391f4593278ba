// Where the doors of the stand-in rooms stand. A door stands where the door that leads back puts
// the player, on the ground the player lands on there, so that coming back through a door brings
// the player to the door just used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/assets/asset_table.h"

namespace assets {

// A door as the rooms see it: where it stands and where it puts the player.
struct DoorLink {
    std::string door;
    int32_t from = -1;  // the room it stands in
    int32_t to = -1;    // the room it leads to
    int32_t spawnX = 0, spawnY = 0;  // where the player appears in `to`
};

// Places every door (an instance and its piece of room art) in the room it stands in, on the
// `obj_solid` blocks the rooms hold already:
// - a door stands in front of the point where its way back (the door of the other room that
//   leads here; the k-th of several with the k-th) puts the player, on the ground below it; a
//   door no way back leads to takes the point of a one-way door into its room, if any;
// - two such points on the same ground too close for the player to touch only one door there
//   push their doors apart by a few pixels, each still under its point; closer still, the door
//   of the higher point stands on a ledge under that point, reached from the floor by steps;
// - a door with no point at all stands on the floor away from every point and instance.
// Ledges and steps are `obj_solid` blocks with `groundSprite` art; the doors show `doorSprite`.
void LayDoors(AssetTable& t, const std::vector<DoorLink>& doors, int32_t doorSprite, int32_t groundSprite);

}  // namespace assets
