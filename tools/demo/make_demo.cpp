// Writes the demo game data that the README's run command uses.
#include <cstdio>
#include <string>

#include "tools/demo/demo_game.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo <output data.win>\n");
        return 2;
    }
    std::string error;
    if (!demo::Game().WriteFile(argv[1], &error)) {
        std::fprintf(stderr, "make_demo: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
