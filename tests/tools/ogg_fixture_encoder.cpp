// Writes an Ogg Vorbis tone: ogg_fixture_encoder <channels> <rate> <frames> <output file>...
// (the same tone to every file named). A program of its own: the encoder library and the
// runner's decoder export the same names.
#include <cstdio>
#include <cstdlib>

#include "tools/ogg/ogg_encode.h"

int main(int argc, char** argv) {
    if (argc < 5) return 2;
    const std::vector<uint8_t> bytes =
        audiotest::EncodeOgg(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]));
    if (bytes.empty()) return 1;
    for (int i = 4; i < argc; ++i) {
        FILE* f = std::fopen(argv[i], "wb");
        if (!f) return 1;
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (std::fclose(f) != 0 || !ok) return 1;
    }
    return 0;
}
