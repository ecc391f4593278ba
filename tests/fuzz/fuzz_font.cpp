// Fuzz harness of font files through the FreeType path of font_add: the first byte picks the
// size, the rest is the file, put in the save area and added with Font_AddFromFile (what font_add
// calls) over the printable range; each glyph of the range is then drawn into the glyph cache
// and the font deleted.
#include <cstdio>

#include "render/batcher.h"
#include "render/font.h"
#include "tests/fuzz/builtin_call.h"
#include "tests/fuzz/harnesses.h"

int fuzz::Font(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        QuietConsoles();
        Font_Init();
        Font_SetTexturePageSize(256);
        return true;
    }();
    (void)ready;
    if (size < 1) return 0;
    const std::string& folder = SaveArea("font");
    Font_SetSystemFontsFolder((folder + "none").c_str());
    WriteSaveFile(folder, "input.ttf", data + 1, size - 1);
    const float points = 4.0f + static_cast<float>(data[0] % 48);
    const int32_t index = Font_AddFromFile("input.ttf", points, false, false, 32, 127);
    if (Verbose()) std::fprintf(stderr, "font_add gave %d\n", index);
    if (index >= 0) {
        CFontZN* font = Font_Get(index);
        if (!font) __builtin_trap();
        for (int32_t c = 32; c < 128; ++c) font->GetGlyph(c);
        Font_Delete(index);
    }
    Font_TakeCacheTextureMissing();
    Graphics::FlushBatch();
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::Font)
