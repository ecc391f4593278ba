// A stand-in game of a full-size game's shape, for start-up measurements: every chunk the
// loader reads, with counts and sizes of a large game (about 19 MB, 3,604 code entries, 670
// objects, 85 rooms, thousands of sprites and texture-page entries). Code entries carry names
// only, so the game runs without compiled functions (as under -headless); texture pages are
// PNG images whose header is real and whose image data is filler of a realistic size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/gamedata/gamedata_writer.h"

namespace gamedata {

struct StandInShape {
    int32_t objects = 670;
    int32_t eventsPerObject = 3;   // Create, Step, Draw (the first 3 of them on each object)
    int32_t scripts = 927;
    int32_t rooms = 85;
    int32_t instancesPerRoom = 90;
    int32_t creationCodeEvery = 15;  // every n-th room instance has creation code
    int32_t sprites = 2600;
    int32_t framesPerSprite = 2;
    int32_t texturePages = 26;
    int32_t texturePageBytes = 560 * 1024;
    int32_t sounds = 180;
    int32_t soundBytes = 12 * 1024;
    int32_t paths = 40;
    int32_t timelines = 12;
    int32_t variables = 2400;
    // Built-ins the code calls (FUNC): names the runner registers, so that the load finds them.
    std::vector<std::string> functionNames{};
    int32_t strings = 3000;  // extra texts (dialogue and the like) in the string table

    // Every count times `factor` (sizes of single items and the built-ins named stay).
    StandInShape Scaled(int32_t factor) const;
};

// The writer holding the whole game; Build or WriteFile it.
GameDataWriter MakeStandInGame(const StandInShape& shape = {});

}  // namespace gamedata
