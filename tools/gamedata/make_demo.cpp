// Writes the demo game data that the README's run command uses: one room with a few
// instances of two objects.
#include <cstdio>
#include <string>

#include "tools/gamedata/gamedata_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo <output data.win>\n");
        return 2;
    }
    gamedata::GameDataWriter w;
    w.AddObject({.name = "obj_mover", .events = {{gamedata::EV_CREATE, 0, ""}, {gamedata::EV_STEP, 0, ""}}});
    w.AddObject({.name = "obj_marker", .events = {{gamedata::EV_CREATE, 0, ""}}});
    w.AddRoom({.name = "rm_demo",
               .instances = {{.x = 32, .y = 64, .object = 0},
                             {.x = 96, .y = 64, .object = 0},
                             {.x = 160, .y = 64, .object = 0},
                             {.x = 320, .y = 240, .object = 1}}});
    std::string error;
    if (!w.WriteFile(argv[1], &error)) {
        std::fprintf(stderr, "make_demo: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
