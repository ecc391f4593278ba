/*
 * Keeps the table from texture ids to page records, plus the texture groups and the embedded
 * images. The creation calls each build a Graphics::Texture their own way and end in Install,
 * which takes a slot, makes the page the texture's owner and writes the id back into it. Reads go
 * through Slot; GR_Texture_Get also asks GR_Texture_EnsureLoaded for the pixels and, failing that,
 * lets the page borrow a fallback's texture, so GR_Texture_Free has to detach borrowers before it
 * frees. Group calls walk the groups' id lists, so the slots and final ids must exist before
 * TextureGroups_AssignPages runs. Nothing here takes a lock.
 */
#include "render/texture_page.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "render/batcher.h"
#include "render/bitmap32.h"
#include "render/debug_overlay.h"
#include "render/texture.h"
#include "render/sprite_frames.h"
#include "runtime/console.h"

bool g_SurfaceDepthBuffers = true;

namespace {

// Records are held by pointer so that a TexturePage* stays valid while the vector grows. It ends
// when its slot is reused by GR_Texture_NewSlot or the table is cleared.
std::vector<std::unique_ptr<TexturePage>> s_pages;
std::vector<TextureGroup> s_groups;
std::vector<EmbeddedImage> s_embedded;
// An index, not a pointer, so growth of s_embedded cannot leave it dangling. It is found by
// EmbeddedImages_FindFallback, which has to run again when the list changes order.
int32_t s_fallbackImage = -1;
int32_t s_fallbackSprite = -1;

constexpr const char kInternalPrefix[] = "__VX__";

TexturePage* Slot(int32_t id) {
    if (id < 0 || id >= static_cast<int32_t>(s_pages.size())) return nullptr;
    return s_pages[static_cast<size_t>(id)].get();
}

// The sizes of a page from its texture object.
void TakeTextureSizes(TexturePage* page, const Graphics::Texture* t) {
    page->textureWidth = static_cast<int16_t>(t->width);
    page->textureHeight = static_cast<int16_t>(t->height);
    // Lets the drawing code turn texels into UVs by multiplying: a 256-wide texture gives
    // 0.00390625. An empty texture gets 1 instead of a division by zero.
    page->inverseTextureWidth = t->width > 0 ? 1.0f / static_cast<float>(t->width) : 1.0f;
    page->inverseTextureHeight = t->height > 0 ? 1.0f / static_cast<float>(t->height) : 1.0f;
}

// Takes ownership of t. The width and height given are those of the image, which may differ from
// the texture object's. txtrIndex stays -1, which GR_Texture_Free reads as a run-time page whose
// slot can be reused.
int32_t Install(Graphics::Texture* t, int32_t width, int32_t height) {
    const int32_t id = GR_Texture_NewSlot();
    TexturePage* page = Slot(id);
    page->texture = t;
    page->inUse = true;
    page->borrowed = false;
    page->width = static_cast<int16_t>(width);
    page->height = static_cast<int16_t>(height);
    TakeTextureSizes(page, t);
    t->textureId = id;
    return id;
}

// A copy of an encoded image the texture owns.
Graphics::Texture* TextureFromOwnedBlob(const uint8_t* blob, int32_t length) {
    if (!blob || length <= 0) return nullptr;
    // The caller's bytes may go away after the call, so the texture gets its own copy. Until
    // blobOwned is set the copy belongs to this function, which is why the failure path frees it.
    auto* copy = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length)));
    if (!copy) return nullptr;
    std::memcpy(copy, blob, static_cast<size_t>(length));
    Graphics::Texture* t = Graphics::CreateTextureFromBlob(copy, length, nullptr, false);
    if (!t) {
        std::free(copy);
        return nullptr;
    }
    t->blobOwned = true;
    return t;
}

// Every page borrowing the texture lets go of it.
void DropBorrowers(const Graphics::Texture* t) {
    // Compares pointers only, so it must run while the texture still exists and its address cannot
    // have been given to another one.
    for (auto& page : s_pages)
        if (page && page->borrowed && page->texture == t) {
            page->texture = nullptr;
            page->borrowed = false;
        }
}

// Borrows the texture of a fallback page when that page is resident.
bool Borrow(TexturePage* page, int32_t fallback, bool acceptPending) {
    if (fallback < 0) return false;
    // Forces the load of the fallback page but does not go through GR_Texture_Get, so a fallback
    // that cannot load does not look for a fallback of its own.
    GR_Texture_EnsureLoaded(fallback, acceptPending, true, false, false);
    TexturePage* source = Slot(fallback);
    // Only an owner can be borrowed from. Borrowing is therefore one level deep, and DropBorrowers
    // on the owner reaches every borrower.
    if (!source || !source->inUse || !source->Resident()) return false;
    page->texture = source->texture;
    page->borrowed = true;
    return true;
}

}  // namespace

// Returns the lowest free slot, or a new one at the end, with a fresh record. The record is not
// yet in use: unless the caller sets inUse, the next call hands out the same slot again.
int32_t GR_Texture_NewSlot() {
    int32_t id = 0;
    for (; id < static_cast<int32_t>(s_pages.size()); ++id)
        if (!s_pages[static_cast<size_t>(id)]->inUse) break;
    if (id == static_cast<int32_t>(s_pages.size())) s_pages.push_back(nullptr);
    s_pages[static_cast<size_t>(id)] = std::make_unique<TexturePage>();
    return id;
}

int32_t GR_Texture_Count() {
    return static_cast<int32_t>(s_pages.size());
}

int32_t GR_Texture_AddFromTXTR(const uint8_t* blob, int32_t length, bool scaled) {
    if (blob && length > 0) {
        Graphics::TextureInfo info;
        Graphics::Texture* t = Graphics::CreateTextureFromBlob(blob, length, &info, scaled);
        if (t) return Install(t, t->width, t->height);
    }
    // A blob that does not decode ends here too, and the page is treated like an external one. The
    // slot is taken either way, so ids keep following the order of the calls.
    const int32_t id = GR_Texture_NewSlot();
    TexturePage* page = Slot(id);
    page->inUse = true;
    page->width = page->height = page->textureWidth = page->textureHeight = 1;
    return id;
}

int32_t GR_Texture_AddFromData(int32_t width, int32_t height, const uint8_t* data, int32_t length) {
    if (!data || width <= 0 || height <= 0 || length <= 0) return -1;
    Graphics::Texture* t = nullptr;
    // Multiplied in 64 bits, since 32768 x 32768 x 4 is already 2^32. A 16 x 16 image counts as
    // raw pixels at exactly 1024 bytes and as an encoded image at any other length.
    if (static_cast<int64_t>(length) == int64_t{width} * height * 4) {
        Graphics::TextureInfo info;
        t = Graphics::CreateTextureFromPixels(data, static_cast<size_t>(length), width, height, &info, 6);
    } else {
        t = TextureFromOwnedBlob(data, length);
    }
    if (!t) return -1;
    return Install(t, width, height);
}

int32_t GR_Texture_AddFromBitmap(const CBitmap32* bitmap) {
    if (!bitmap || !bitmap->Valid()) return -1;
    return GR_Texture_AddFromData(bitmap->GetWidth(), bitmap->GetHeight(), reinterpret_cast<const uint8_t*>(bitmap->Pixels()),
                                  bitmap->ByteLength());
}

int32_t GR_Texture_AddFromBlob(const uint8_t* blob, int32_t length) {
    Graphics::Texture* t = TextureFromOwnedBlob(blob, length);
    if (!t) return -1;
    return Install(t, t->width, t->height);
}

int32_t GR_Texture_AddFromAlpha(int32_t width, int32_t height, const uint8_t* coverage) {
    // The limit of 2^28 pixels keeps the buffer below at 1 GiB or less.
    if (!coverage || width <= 0 || height <= 0 || int64_t{width} * height > (int64_t{1} << 28)) return -1;
    // All bytes start at 0xFF, which gives the white; the loop then replaces just the fourth byte
    // of each pixel with its coverage.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0xFF);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) pixels[i * 4 + 3] = coverage[i];
    Graphics::Texture* t = Graphics::CreateTexture(width, height, 0, 0, 6);
    if (!t) return -1;
    const int32_t id = Install(t, width, height);
    // The pixels can only be copied into a texture that is there now, hence the forced,
    // synchronous request. GR_Texture_Get may also return a page with a borrowed texture, and the
    // Resident test keeps the copy from landing in the fallback.
    TexturePage* page = GR_Texture_Get(id, false, true, true, true);
    if (!page || !page->Resident() ||
        !Graphics::CopySurface(page->texture, width, height, pixels.data(), pixels.size(), 6)) {
        // Releases the texture and the slot together, since the page has txtrIndex -1.
        GR_Texture_Free(id);
        return -1;
    }
    return id;
}

int32_t GR_Texture_AddExisting(Graphics::Texture* texture, int32_t width, int32_t height) {
    if (!texture) return -1;
    return Install(texture, width, height);
}

int32_t GR_Texture_Create(int32_t width, int32_t height, bool renderTarget, uint32_t extraFlags, uint32_t format) {
    uint32_t flags = 0;
    if (renderTarget) {
        flags = TEXCREATE_RENDER_TARGET | (extraFlags << 3);
        // Depth is only added to render targets; a plain texture keeps flags 0 whatever the switch
        // says.
        if (g_SurfaceDepthBuffers) flags |= TEXCREATE_DEPTH;
    }
    Graphics::Texture* t = Graphics::CreateTexture(width, height, 0, flags, format);
    if (!t) return -1;
    return Install(t, width, height);
}

void GR_Texture_SetFallbackSprite(int32_t sprite) { s_fallbackSprite = sprite; }
int32_t GR_Texture_FallbackSprite() { return s_fallbackSprite; }

// Tries in order: the page's own pixels, a texture borrowed earlier, the page of the fallback
// sprite's first frame, the embedded fallback image. A caller that needs the page's own pixels
// must test Resident on the result.
TexturePage* GR_Texture_Get(int32_t id, bool acceptPending, bool force, bool synchronous, bool viaGroup) {
    TexturePage* page = Slot(id);
    if (!page || !page->inUse) return nullptr;
    if (GR_Texture_EnsureLoaded(id, acceptPending, force, synchronous, viaGroup)) return page;
    if (page->borrowed && page->texture) return page;
    SpriteFrameView fallback;
    if (s_fallbackSprite >= 0 && Render_SpriteFrame(s_fallbackSprite, 0, &fallback) &&
        Borrow(page, fallback.texturePage, true))
        return page;
    const EmbeddedImage* image = EmbeddedImages_Fallback();
    if (image && image->entry && Borrow(page, image->entry->texturePage, false)) return page;
    return nullptr;
}

TexturePage* GR_Texture_Lookup(int32_t id) {
    TexturePage* page = Slot(id);
    return page && page->inUse ? page : nullptr;
}

Graphics::Texture* GR_Texture_GetTexture(int32_t id) {
    TexturePage* page = GR_Texture_Get(id);
    return page && page->Resident() ? page->texture : nullptr;
}

float GR_Texture_GetWidthUV(int32_t id) {
    const TexturePage* page = GR_Texture_Get(id);
    // The share of the texture the image covers: an image 100 wide on a 128-wide texture gives
    // 0.78125.
    return page ? page->width * page->inverseTextureWidth : 1.0f;
}

float GR_Texture_GetHeightUV(int32_t id) {
    const TexturePage* page = GR_Texture_Get(id);
    return page ? page->height * page->inverseTextureHeight : 1.0f;
}

void GR_Texture_Free(int32_t id) {
    TexturePage* page = Slot(id);
    if (!page) return;
    if (page->texture && !page->borrowed) {
        // Queued vertices may still refer to the texture, so they are drawn before it goes;
        // borrowers then let go before the pointer becomes invalid.
        Graphics::FlushBatch();
        DropBorrowers(page->texture);
        Graphics::FreeTexture(page->texture);
        page->texture = nullptr;
    }
    if (page->group >= 0 && page->group < static_cast<int32_t>(s_groups.size()))
        s_groups[static_cast<size_t>(page->group)].loaded = false;
    // A page of the game data keeps its slot and record, so its id stays valid for loading again.
    if (page->txtrIndex == -1) page->inUse = false;
}

void GR_Texture_FreeAll() {
    for (int32_t id = 0; id < static_cast<int32_t>(s_pages.size()); ++id) GR_Texture_Free(id);
    s_pages.clear();
    // The overlay's font lived in this table; its slot now goes to the next page installed.
    g_DebugOverlay.fontTexture = -1;
    // Surfaces are freed through their own table first (GR_Surface_FreeAll), which unhooks their
    // render targets; shutdown does that just before this.
}

void GR_Texture_ClearTable() {
    // Drops the records only. TexturePage has no destructor that frees its texture, so unlike
    // GR_Texture_FreeAll this leaves the texture objects alone.
    s_pages.clear();
    g_DebugOverlay.fontTexture = -1;
}

void GR_Texture_FlushAll(bool all) {
    Graphics::FlushAllTextures(all);
}

std::vector<TextureGroup>& TextureGroups() {
    return s_groups;
}

void TextureGroups_AssignPages() {
    for (int32_t g = 0; g < static_cast<int32_t>(s_groups.size()); ++g) {
        const TextureGroup& group = s_groups[static_cast<size_t>(g)];
        // sizeof counts the terminating zero, so 6 characters are compared. A shorter name never
        // matches.
        const bool internal = group.name.compare(0, sizeof kInternalPrefix - 1, kInternalPrefix) == 0;
        for (int32_t id : group.pages)
            if (TexturePage* page = Slot(id)) {
                page->group = g;
                page->internalGroup = internal;
            }
    }
}

TextureGroup* GR_TextureGroup_FindByName(const char* name, int32_t* index) {
    if (!name) return nullptr;
    for (size_t g = 0; g < s_groups.size(); ++g)
        if (s_groups[g].name == name) {
            if (index) *index = static_cast<int32_t>(g);
            return &s_groups[g];
        }
    return nullptr;
}

// Searches the lists, not the page's group field, so it also works before
// TextureGroups_AssignPages. If several groups list the id, the first one is returned.
TextureGroup* GR_TextureGroup_FindByTexture(int32_t id) {
    for (TextureGroup& group : s_groups)
        for (int32_t page : group.pages)
            if (page == id) return &group;
    return nullptr;
}

int32_t g_TextureDebugMessages = 0;

namespace {
void ReportTexture(const Graphics::Texture* texture, const char* what) {
    if (!texture || texture->textureId == -1) return;
    if (const TextureGroup* group = GR_TextureGroup_FindByTexture(texture->textureId))
        g_ReleaseConsole->Output("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", what,
                                 group->name.c_str(), texture->textureId, texture->width, texture->height);
    else if (g_TextureDebugMessages > 1)
        g_ReleaseConsole->Output("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", what,
                                 texture->textureId, texture->width, texture->height);
}
}  // namespace

void GR_Texture_ReportFlushed(const Graphics::Texture* texture) { ReportTexture(texture, "flushed"); }
void GR_Texture_ReportUnpacked(const Graphics::Texture* texture) { ReportTexture(texture, "unpacked"); }

void GR_TextureGroup_UpdateStatus(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(s_groups.size())) return;
    TextureGroup& group = s_groups[static_cast<size_t>(index)];
    // Starts from true and is only ever cleared in the loop, so a group without pages counts as
    // loaded and fetched.
    group.loaded = group.fetched = true;
    group.failed = false;
    // Every page is looked at: a failed page marks the group wherever it is in the list.
    for (int32_t id : group.pages) {
        const TexturePage* page = Slot(id);
        if (!page || !page->inUse) {
            group.loaded = group.fetched = false;
            if (!page) group.failed = true;  // an id outside the table can never load
            continue;
        }
        if (page->loadFailed != 0) group.failed = true;
        if (!page->Resident()) {
            group.loaded = group.fetched = false;
            continue;
        }
        // Loaded means the pixels are in memory; fetched also needs the GPU texture, so a group
        // can be loaded without being fetched.
        if (!page->texture->gpu || !page->texture->gpu->texture) group.fetched = false;
    }
}

void GR_Texture_UpdateGroupStatus(int32_t id) {
    const TexturePage* page = GR_Texture_Lookup(id);
    // A page of no group passes -1, which the range check of the called function ignores.
    if (page) GR_TextureGroup_UpdateStatus(page->group);
}

std::vector<EmbeddedImage>& EmbeddedImages() {
    return s_embedded;
}

// Returns the first match. The pointer leads into the vector and is invalid once that grows. With
// bySubstring an empty name matches the first image.
const EmbeddedImage* EmbeddedImage_Find(const char* name, bool bySubstring) {
    if (!name) return nullptr;
    for (const EmbeddedImage& image : s_embedded)
        if (image.name == name || (bySubstring && image.name.find(name) != std::string::npos)) return &image;
    return nullptr;
}

void EmbeddedImages_FindFallback() {
    s_fallbackImage = -1;
    for (size_t i = 0; i < s_embedded.size(); ++i)
        if (s_embedded[i].name.find("fallbacktexture") != std::string::npos) {
            s_fallbackImage = static_cast<int32_t>(i);
            return;
        }
}

const EmbeddedImage* EmbeddedImages_Fallback() {
    if (s_fallbackImage < 0 || s_fallbackImage >= static_cast<int32_t>(s_embedded.size())) return nullptr;
    return &s_embedded[static_cast<size_t>(s_fallbackImage)];
}
