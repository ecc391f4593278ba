#include "render/texture_ref.h"

#include <unordered_set>

#include "render/texture_page.h"

namespace {

std::unordered_set<const TPageEntry*>& Known() {
    static std::unordered_set<const TPageEntry*> known;
    return known;
}

bool Resident(int32_t id) {
    return id >= 0 && id < GR_Texture_Count() && GR_Texture_EnsureLoaded(id, false, false, false, true) &&
           GR_Texture_Get(id) != nullptr;
}

}  // namespace

void TextureRef_Add(const TPageEntry* entry) {
    if (entry) Known().insert(entry);
}

void TextureRef_Remove(const TPageEntry* entry) {
    Known().erase(entry);
}

bool TextureRef_Known(const TPageEntry* entry) {
    return Known().count(entry) != 0;
}

TextureArg TextureArg_Resolve(int64_t value, int32_t* page) {
    *page = -1;
    const int32_t id = static_cast<int32_t>(static_cast<uint64_t>(value) & 0xFFFFFFFFu);
    if (Resident(id)) {
        *page = id;
        return TextureArg::Page;
    }
    if (value == -1 || value < GR_Texture_Count()) return TextureArg::None;
    const auto* entry = reinterpret_cast<const TPageEntry*>(static_cast<uintptr_t>(value));
    if (!TextureRef_Known(entry)) return TextureArg::None;
    if (!Resident(entry->texturePage)) return TextureArg::Unresolved;
    *page = entry->texturePage;
    return TextureArg::Page;
}

Graphics::Texture* TextureArg_Texture(int64_t value) {
    int32_t page = -1;
    if (TextureArg_Resolve(value, &page) != TextureArg::Page) return nullptr;
    const TexturePage* p = GR_Texture_Get(page);
    return p ? p->texture : nullptr;
}
