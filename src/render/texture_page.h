// The texture table: every image the renderer samples lives on a texture page addressed by its
// texture id. Pages of the game data keep their slot for the life of the game (they can be
// unloaded and loaded again); pages made at run time free theirs for reuse. Texture groups (the
// game data's lists of pages loaded together) and the embedded images the runner uses for itself
// live here too. A page whose pixels are not resident is drawn with a borrowed fallback texture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/tpage_entry.h"

namespace Graphics {
struct Texture;
}
class CBitmap32;

struct TexturePage {
    Graphics::Texture* texture = nullptr;  // null while not resident; owned unless borrowed
    int16_t width = 0, height = 0;         // the image on the page
    float inverseTextureWidth = 1.0f, inverseTextureHeight = 1.0f;
    int16_t textureWidth = 0, textureHeight = 0;  // the texture object
    int32_t mipCount = 0;
    int32_t txtrIndex = -1;  // -1: made at run time
    int32_t indexInGroup = 0;
    int32_t group = -1;
    int32_t loadFailed = 0;  // -1 after a failed load
    bool inUse = false;
    bool borrowed = false;  // texture is another page's (the fallback)
    bool internalGroup = false;

    bool Resident() const { return texture && !borrowed; }
};

struct TextureGroup {
    std::string name;
    std::string directory;
    std::string extension;
    int32_t loadType = 0;  // 0 in the game data, 1 the whole group from its files, else page by page
    bool loaded = false;
    bool fetched = false;
    bool failed = false;
    std::vector<int32_t> pages;  // texture ids (TXTR indices until remapped)
    std::vector<int32_t> sprites, fonts, tilesets;
};

struct EmbeddedImage {
    std::string name;
    TPageEntry* entry = nullptr;
};

// ---- The table ----
int32_t GR_Texture_NewSlot();
int32_t GR_Texture_Count();
// A page of the game data: with a blob its texture is decoded from it (the blob is borrowed);
// without one (an external page) no texture is made and its sizes are 1 until loaded.
int32_t GR_Texture_AddFromTXTR(const uint8_t* blob, int32_t length, bool scaled);
// Raw 32-bit pixels when length is width x height x 4, else an encoded image (copied). The
// record's size is the requested one; the texture sizes are the texture object's. -1 on failure.
int32_t GR_Texture_AddFromData(int32_t width, int32_t height, const uint8_t* data, int32_t length);
// A 32-bit bitmap's pixels through GR_Texture_AddFromData; -1 for a null or empty bitmap.
int32_t GR_Texture_AddFromBitmap(const CBitmap32* bitmap);
// An encoded image (copied); every size from the decoded image. -1 when it is not an image.
int32_t GR_Texture_AddFromBlob(const uint8_t* blob, int32_t length);
// White pixels whose alpha is the coverage byte. -1 on failure.
int32_t GR_Texture_AddFromAlpha(int32_t width, int32_t height, const uint8_t* coverage);
// A slot for a texture object made elsewhere (owned by the page from now on).
int32_t GR_Texture_AddExisting(Graphics::Texture* texture, int32_t width, int32_t height);
// An empty texture object: a render target (with depth when depth buffers are on, extra flags
// shifted left by 3) or a plain one.
int32_t GR_Texture_Create(int32_t width, int32_t height, bool renderTarget, uint32_t extraFlags, uint32_t format);

// ---- Lookup ----
// The record made resident on demand; when it cannot be, it borrows the fallback sprite's or the
// embedded fallback image's texture; null outside the table, for a free slot or with no fallback.
TexturePage* GR_Texture_Get(int32_t id, bool acceptPending = false, bool force = false, bool synchronous = false,
                            bool viaGroup = true);
TexturePage* GR_Texture_Lookup(int32_t id);
Graphics::Texture* GR_Texture_GetTexture(int32_t id);
float GR_Texture_GetWidthUV(int32_t id);
float GR_Texture_GetHeightUV(int32_t id);
// Whether the page is usable now, loading it when automatic loading is on, it was forced or its
// group is internal (defined with the load manager, render/texture_load.cpp).
bool GR_Texture_EnsureLoaded(int32_t id, bool acceptPending, bool force, bool synchronous, bool viaGroup);
// The fallback sprite (texturegroup_set_mode; -1 for none): a page that must borrow takes the
// page of its first frame as it is then, before the embedded fallback image.
void GR_Texture_SetFallbackSprite(int32_t sprite);
int32_t GR_Texture_FallbackSprite();

// ---- Release ----
// Frees the page's own texture (every page borrowing it lets go too); the group is no longer
// loaded; a run-time page's slot becomes free. Ignored outside the table.
void GR_Texture_Free(int32_t id);
void GR_Texture_FreeAll();
void GR_Texture_ClearTable();
void GR_Texture_FlushAll(bool all);

// ---- Groups ----
std::vector<TextureGroup>& TextureGroups();
void TextureGroups_AssignPages();
TextureGroup* GR_TextureGroup_FindByName(const char* name, int32_t* index);
TextureGroup* GR_TextureGroup_FindByTexture(int32_t id);
void GR_TextureGroup_UpdateStatus(int32_t group);
void GR_Texture_UpdateGroupStatus(int32_t id);

// ---- Debug messages ----
// 0 none; 1 a line when a texture of a group is uploaded or released; 2 or more also for
// textures of no group (texture_debug_messages).
extern int32_t g_TextureDebugMessages;
void GR_Texture_ReportFlushed(const Graphics::Texture* texture);
void GR_Texture_ReportUnpacked(const Graphics::Texture* texture);

// ---- Embedded images ----
std::vector<EmbeddedImage>& EmbeddedImages();
const EmbeddedImage* EmbeddedImage_Find(const char* name, bool bySubstring);
// Remembers the first image whose name contains "fallbacktexture" (or none).
void EmbeddedImages_FindFallback();
const EmbeddedImage* EmbeddedImages_Fallback();

// Render-target pages get a depth buffer (the surface depth switch).
extern bool g_SurfaceDepthBuffers;
