// Fuzz harness of the high-score file ("hiscore.dat"): any image is read or refused whole; a
// read table written back reads again to the same image, and the table stays usable.
#include <vector>

#include "devices/high_score.h"
#include "tests/fuzz/harnesses.h"

int fuzz::HighScore(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    HighScore_Clear();
    if (HighScore_Parse(data, static_cast<int32_t>(size))) {
        const std::vector<uint8_t> image = HighScore_Serialise();
        HighScore_Clear();
        if (!HighScore_Parse(image.data(), static_cast<int32_t>(image.size()))) __builtin_trap();
        if (HighScore_Serialise() != image) __builtin_trap();
    }
    for (int32_t place = 0; place <= HIGHSCORE_PLACES + 1; ++place) {
        HighScore_GetName(place);
        HighScore_GetScore(place);
    }
    HighScore_Add("fuzz", 1000);
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::HighScore)
