/*
 * Packs script texture handles into 64-bit numbers and turns them back into live page entries.
 * TextureRef_Make combines a tag, kind, owner and frame; TextureRef_Resolve checks the tag and
 * then looks the owner up anew, so no address is ever read out of the number. TextureArg_Resolve
 * also accepts plain page ids and makes the page resident before naming it, and TextureArg_Texture
 * builds on that.
 */
#include "render/texture_ref.h"

#include <cstdint>

#include "render/background.h"
#include "render/font.h"
#include "render/sprite_frames.h"
#include "render/texture_page.h"
#include "runtime/value.h"

namespace {

constexpr uint64_t kTag = 0x5A7Full << 48;
constexpr uint64_t kTagMask = 0xFFFFull << 48;

const TPageEntry* FontEntry(int32_t font) {
    const CFontZN* f = Font_Get(font);
    return f ? f->entry : nullptr;
}

const TPageEntry* TilesetEntry(int32_t tileset) {
    const CBackground* b = Background_Exists(tileset) ? Background_Get(tileset) : nullptr;
    return b ? b->entry : nullptr;
}

}  // namespace


// From the top bit down: 16 bits of tag, 4 of kind, 20 of owner, 24 of frame. Kind 1, owner 5 and
// frame 2 give 0x5A7F100005000002. Each part is masked so that it cannot spill into its neighbour.
void TextureRef_Make(RValue* out, TextureRefKind kind, int32_t owner, int32_t frame) {
    const uint64_t v = kTag | (static_cast<uint64_t>(kind) & 0xF) << 44 |
                       (static_cast<uint64_t>(static_cast<uint32_t>(owner)) & 0xFFFFF) << 24 |
                       (static_cast<uint64_t>(static_cast<uint32_t>(frame)) & 0xFFFFFF);
    RValue_SetPointer(out, reinterpret_cast<void*>(v));
}

bool TextureRef_IsReference(int64_t value) {
    return (static_cast<uint64_t>(value) & kTagMask) == kTag;
}

const TPageEntry* TextureRef_Resolve(int64_t value) {
    if (!TextureRef_IsReference(value)) return nullptr;
    const auto v = static_cast<uint64_t>(value);
    const auto kind = static_cast<int32_t>((v >> 44) & 0xF);
    const auto owner = static_cast<int32_t>((v >> 24) & 0xFFFFF);
    switch (kind) {
        case TEXREF_SPRITE: {
            SpriteFrameView frame;
            return Render_SpriteFrame(owner, static_cast<int32_t>(v & 0xFFFFFF), &frame) ? frame.entry : nullptr;
        }
        case TEXREF_FONT:
            return FontEntry(owner);
        case TEXREF_TILESET:
            return TilesetEntry(owner);
        default:
            return nullptr;
    }
}

bool TextureRef_UVs(const TPageEntry* e, double out[8]) {
    static const double kDefault[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    TexturePage* page = e ? GR_Texture_Get(e->texturePage) : nullptr;
    if (!page || !page->texture) {
        for (int i = 0; i < 8; ++i) out[i] = kDefault[i];
        return false;
    }
    // With an inverse width of 1/1024, an x of 256 and a croppedWidth of 128 give out[0] = 0.25
    // and out[2] = 0.375. A zero frame size gives a share of 1 instead of a division by zero.
    const float tw = page->inverseTextureWidth, th = page->inverseTextureHeight;
    out[0] = static_cast<float>(e->x) * tw;
    out[1] = static_cast<float>(e->y) * th;
    out[2] = static_cast<float>(e->x + e->croppedWidth) * tw;
    out[3] = static_cast<float>(e->y + e->croppedHeight) * th;
    out[4] = e->xOffset;
    out[5] = e->yOffset;
    out[6] = e->frameWidth ? static_cast<double>(e->width) / e->frameWidth : 1.0;
    out[7] = e->frameHeight ? static_cast<double>(e->height) / e->frameHeight : 1.0;
    return true;
}

namespace {
bool Resident(int32_t id) {
    return id >= 0 && id < GR_Texture_Count() && GR_Texture_EnsureLoaded(id, false, false, false, true) &&
           GR_Texture_Get(id) != nullptr;
}
}  // namespace

TextureArg TextureArg_Resolve(int64_t value, int32_t* page) {
    *page = -1;
    if (TextureRef_IsReference(value)) {
        const TPageEntry* entry = TextureRef_Resolve(value);
        if (!entry) return TextureArg::None;
        if (!Resident(entry->texturePage)) return TextureArg::Unresolved;
        *page = entry->texturePage;
        return TextureArg::Page;
    }
    // The range test comes before the narrowing cast: 4294967296 cut to 32 bits would otherwise
    // name page 0.
    if (value < 0 || value > INT32_MAX || !Resident(static_cast<int32_t>(value))) return TextureArg::None;
    *page = static_cast<int32_t>(value);
    return TextureArg::Page;
}

Graphics::Texture* TextureArg_Texture(int64_t value) {
    int32_t page = -1;
    if (TextureArg_Resolve(value, &page) != TextureArg::Page) return nullptr;
    const TexturePage* p = GR_Texture_Get(page);
    return p ? p->texture : nullptr;
}
