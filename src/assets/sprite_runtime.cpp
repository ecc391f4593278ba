// Sprites made and changed while the game runs: images loaded from files (and finished
// downloads) cut into frames, their frame bitmaps, pages, entries, boxes and masks, copies,
// merges, alpha transfers and deletion.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "assets/nine_slice.h"
#include "assets/skeleton_anim_data.h"
#include "assets/sprite.h"
#include "data/file_locations.h"
#include "data/http_transport.h"
#include "render/bitmap.h"
#include "render/bitmap32.h"
#include "render/gpu_utils.h"
#include "render/image_decode.h"
#include "render/image_load.h"
#include "render/texture.h"
#include "render/texture_load.h"
#include "render/texture_page.h"
#include "data/async_requests.h"
#include "data/ds_map.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/named_mutex.h"

namespace {

constexpr int32_t kImageLoadedEvent = 60;

SpriteFrameBitmap FromBitmap32(const CBitmap32& b) {
    SpriteFrameBitmap out;
    if (!b.Valid()) return out;
    out.width = b.GetWidth();
    out.height = b.GetHeight();
    out.pixels.assign(b.Pixels(), b.Pixels() + static_cast<size_t>(out.width) * out.height);
    return out;
}

CBitmap32 ToBitmap32(const SpriteFrameBitmap& b) {
    CBitmap32 out(std::max(b.width, 1), std::max(b.height, 1), 0);
    if (out.Valid() && b.width > 0 && b.height > 0 &&
        b.pixels.size() >= static_cast<size_t>(b.width) * static_cast<size_t>(b.height))
        std::memcpy(out.Pixels(), b.pixels.data(), static_cast<size_t>(b.width) * b.height * 4);
    return out;
}

void (*s_markInstanceBoxes)(int32_t sprite) = nullptr;

void MarkInstanceBoxes(int32_t sprite) {
    if (s_markInstanceBoxes) s_markInstanceBoxes(sprite);
}

// Whether a w x h RGBA image fits one bitmap block (its 52-byte header and rows, below 2 GiB).
bool FitsBitmapBlock(int32_t w, int32_t h) {
    return uint64_t{52} + uint64_t(static_cast<uint32_t>(w)) * 4 * static_cast<uint32_t>(h) <= (uint64_t{1} << 31);
}

// One frame of a strip: the columns [x0, x0 + fw) of every row of a w-pixel-wide RGBA image.
SpriteFrameBitmap FrameFromRows(const uint8_t* rgba, int32_t w, int32_t x0, int32_t fw, int32_t h) {
    SpriteFrameBitmap out;
    out.width = fw;
    out.height = h;
    // Decoded images are malloc'd, so every row start (a multiple of 4 bytes in) is aligned.
    const auto* pixels = reinterpret_cast<const uint32_t*>(rgba);
    if (fw == w) {
        out.pixels.assign(pixels, pixels + static_cast<size_t>(w) * h);
        return out;
    }
    out.pixels.reserve(static_cast<size_t>(fw) * h);
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* row = pixels + static_cast<size_t>(y) * w + x0;
        out.pixels.insert(out.pixels.end(), row, row + fw);
    }
    return out;
}

bool IsUrl(const char* name) {
    return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
}

bool HasExtension(const char* name, const char* extension) {
    const size_t n = std::strlen(name), e = std::strlen(extension);
    if (n < e) return false;
    for (size_t i = 0; i < e; ++i)
        if (std::tolower(static_cast<unsigned char>(name[n - e + i])) != extension[i]) return false;
    return true;
}

// The file's bytes, save area first, then the program folder; null when it is in neither.
struct FileBytes {
    uint8_t* bytes = nullptr;
    int32_t size = 0;
    ~FileBytes() {
        if (bytes) MemoryManager::Free(bytes);
    }
};
bool FileExists(const char* name) { return LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name); }
bool ReadImageFile(const char* name, FileBytes* out) {
    if (LoadSave_SaveFileExists(name)) out->bytes = LoadSave_ReadSaveFile(name, &out->size);
    else if (LoadSave_BundleFileExists(name)) out->bytes = LoadSave_ReadBundleFile(name, &out->size);
    return out->bytes != nullptr;
}

// Decoded RGBA pixels of a PNG, GIF or JPEG by its signature; null for anything else.
uint8_t* DecodeImage(const uint8_t* b, int32_t n, int32_t* w, int32_t* h) {
    if (!b || n < 4) return nullptr;
    if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ReadJPEG(b, n, w, h);
    if (std::memcmp(b, "GIF8", 4) == 0) return ReadGIF(b, n, w, h, false, false);
    if (b[0] == 0x89 && std::memcmp(b + 1, "PNG", 3) == 0) return ReadPNG_Decode(b, n, w, h, false);
    return nullptr;
}

// Clears the sprite, its own pages freed, but for its table index and name.
void ClearKeepingSlot(CSprite* s) {
    const int32_t index = s->index;
    const char* name = s->name;
    s->FreeTextures();
    s->Clear();
    s->index = index;
    s->name = name;
}

void PostImageEvent(const char* filename, int32_t id, int32_t httpStatus, int32_t status) {
    const int32_t map = DsMap_CreateWithPairs(0);
    DsMap_AddStringLocked(map, "filename", filename);
    DsMap_AddReal(map, "id", id);
    DsMap_AddReal(map, "http_status", httpStatus);
    DsMap_AddReal(map, "status", status);
    Async_PostMapEvent(map, kImageLoadedEvent);
}

// The surface-format name of a texture format code.
const char* FormatName(uint32_t format) {
    switch (format) {
        case 6: return "surface_rgba8unorm";
        case 9: return "surface_r16float";
        case 10: return "surface_r32float";
        case 11: return "surface_rgba4unorm";
        case 12: return "surface_r8unorm";
        case 13: return "surface_rg8unorm";
        case 14: return "surface_rgba16float";
        case 15: return "surface_rgba32float";
        default: return "unknown";
    }
}

}  // namespace

// ---- Loading ---------------------------------------------------------------------------------------

namespace {

struct FreePixels {
    void operator()(uint8_t* p) const { std::free(p); }
};
using OwnedPixels = std::unique_ptr<uint8_t, FreePixels>;

// LoadFromPixels; `owned`, when given, holds rgba and is freed as soon as the frames are cut, so
// the pages and masks made next can reuse its memory.
bool LoadPixels(CSprite* s, const uint8_t* rgba, int32_t w, int32_t h, int32_t frameCount, bool precise,
                bool removeBackground, bool smoothEdges, int32_t xorig, int32_t yorig, bool plainCopy,
                OwnedPixels* owned) {
    ClearKeepingSlot(s);
    s->transparent = removeBackground;
    s->smooth = smoothEdges;
    // Pixels kept as they are (no background removal) are cut into frames straight from the
    // decoded rows: the same bytes the bitmap round trip below would give, without its copies.
    const bool keepPixels = plainCopy || !removeBackground;
    if (keepPixels && rgba && w >= 0 && h >= 0 && FitsBitmapBlock(w, h)) {
        const int32_t count = std::max(frameCount, 1);
        const int32_t frameWidth = w / count;
        if (frameWidth < 1 || h < 1) return false;
        s->width = frameWidth;
        s->height = h;
        s->bitmaps.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            s->bitmaps.push_back(FrameFromRows(rgba, w, i * frameWidth, frameWidth, h));
        if (owned) owned->reset();
        s->FinishLoad(count, precise, xorig, yorig);
        return true;
    }
    std::unique_ptr<BitmapLoader> loader(rgba ? BitmapLoader_Create(rgba, w, h) : nullptr);
    std::unique_ptr<TBitmap> image(loader ? loader->GetFrame(0) : nullptr);
    if (!image) {
        g_DebugConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        return false;
    }
    const int32_t count = std::max(frameCount, 1);
    const int32_t frameWidth = image->GetWidth() / count;
    // A frame count above the image width would make frames no pixel wide.
    if (frameWidth < 1 || image->GetHeight() < 1) return false;
    // The image keeps its own alpha; background removal and smoothing only when asked.
    const CBitmap32 whole = CBitmap32::KeepingAlpha(image.get(), plainCopy ? false : removeBackground,
                                                    plainCopy ? false : smoothEdges);
    if (!whole.Valid()) return false;
    s->width = frameWidth;
    s->height = image->GetHeight();
    for (int32_t i = 0; i < count; ++i)
        s->bitmaps.push_back(FromBitmap32(CBitmap32(whole, i * s->width, 0, s->width, s->height)));
    s->FinishLoad(count, precise, xorig, yorig);
    return true;
}

}  // namespace

bool CSprite::LoadFromPixels(const uint8_t* rgba, int32_t w, int32_t h, int32_t frameCount, bool precise,
                             bool removeBackground, bool smoothEdges, int32_t xorig, int32_t yorig, bool plainCopy) {
    return LoadPixels(this, rgba, w, h, frameCount, precise, removeBackground, smoothEdges, xorig, yorig, plainCopy,
                      nullptr);
}

void CSprite::FinishLoad(int32_t count, bool precise, int32_t xorig, int32_t yorig) {
    num_subimages = count;
    bboxMode = 0;
    preload = true;
    use_mask = precise;
    xoffset = xorig;
    yoffset = yorig;
    CreateTextures();
    CreateFrameEntries();
    UpdateBBox();
    CreateMasks();
}

bool CSprite::LoadFromEncoded(const uint8_t* bytes, int32_t length, int32_t frameCount, bool precise,
                              bool removeBackground, bool smoothEdges, int32_t xorig, int32_t yorig, bool plainCopy) {
    int32_t w = 0, h = 0;
    OwnedPixels pixels(DecodeImage(bytes, length, &w, &h));
    if (!pixels) return false;
    const uint8_t* rgba = pixels.get();
    return LoadPixels(this, rgba, w, h, frameCount, precise, removeBackground, smoothEdges, xorig, yorig, plainCopy,
                      &pixels);
}

bool CSprite::LoadFromFile(const char* name, int32_t frameCount, bool precise, bool removeBackground,
                           bool smoothEdges, int32_t xorig, int32_t yorig, bool plainCopy) {
    if (name && HasExtension(name, ".json")) {
        // A skeleton sprite: the atlas and skeleton beside the file, with the atlas's page images.
        ClearKeepingSlot(this);
        auto data = std::make_unique<SkeletonAnimData>();
        if (!data->Load(name, -1) || !Sprite_TakeSkeleton(this, std::move(data))) return false;
        xoffset = xorig;
        yoffset = yorig;
        return true;
    }
    FileBytes file;
    if (!name || !ReadImageFile(name, &file)) return false;
    return LoadFromEncoded(file.bytes, file.size, frameCount, precise, removeBackground, smoothEdges, xorig, yorig,
                           plainCopy);
}

void CSprite::FreeTextures() {
    for (int32_t id : textureIds)
        if (id >= 0 && GR_Texture_Lookup(id)) GR_Texture_Free(id);
    textureIds.clear();
}

void CSprite::CreateTextures() {
    FreeTextures();
    if (!frames.empty() && !framesOwned) return;
    for (const SpriteFrameBitmap& b : bitmaps) {
        const int32_t bytes = static_cast<int32_t>(b.pixels.size() * 4);
        textureIds.push_back(
            b.width > 0 && b.height > 0
                ? GR_Texture_AddFromData(b.width, b.height, reinterpret_cast<const uint8_t*>(b.pixels.data()), bytes)
                : -1);
    }
}

void CSprite::CreateFrameEntries() {
    if (!frames.empty() && !framesOwned) return;
    frames.clear();
    ownedEntries.assign(bitmaps.size(), TPageEntry{});
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        TPageEntry& e = ownedEntries[i];
        e.width = e.croppedWidth = e.frameWidth = static_cast<int16_t>(bitmaps[i].width);
        e.height = e.croppedHeight = e.frameHeight = static_cast<int16_t>(bitmaps[i].height);
        e.texturePage = static_cast<int16_t>(i < textureIds.size() ? textureIds[i] : -1);
        frames.push_back(&e);
    }
    framesOwned = true;
}

void CSprite::UpdateBBox() {
    ComputeRadius();
    if (bboxMode == 2) return;
    if (!transparent || bboxMode == 1) {
        bbox_left = bbox_top = 0;
        bbox_right = static_cast<float>(width - 1);
        bbox_bottom = static_cast<float>(height - 1);
        return;
    }
    if (num_subimages == 0) {
        bbox_left = bbox_top = bbox_right = bbox_bottom = 0;
        return;
    }
    const bool temporary = bitmaps.empty();
    if (temporary && !GenerateBitmapData()) {
        bitmaps.clear();
        return;
    }
    float l = static_cast<float>(width - 1), t = static_cast<float>(height - 1), r = 0, b = 0;
    for (const SpriteFrameBitmap& bm : bitmaps) {
        float bounds[4];
        const CBitmap32 c = ToBitmap32(bm);
        bool any = false;
        for (uint32_t p : bm.pixels) any = any || (p >> 24) != 0;
        if (!any) continue;
        c.GetOpaqueBounds(bounds);
        l = std::min(l, bounds[0]);
        t = std::min(t, bounds[1]);
        r = std::max(r, bounds[2]);
        b = std::max(b, bounds[3]);
    }
    bbox_left = l;
    bbox_top = t;
    bbox_right = r;
    bbox_bottom = b;
    if (temporary) bitmaps.clear();
}

bool CSprite::GenerateBitmapData() {
    bitmaps.clear();
    for (int32_t i = 0; i < num_subimages && i < static_cast<int32_t>(frames.size()); ++i) {
        const TPageEntry* e = frames[i];
        if (!e) return false;
        TexturePage* page = GR_Texture_Get(e->texturePage);
        if (!page || !page->Resident() || !page->texture) return false;
        if (page->texture->format != 6) {
            Runtime_ReportError("GenerateBitmapData() - can't use texture with format %s, must be %s",
                                FormatName(page->texture->format), FormatName(6));
            return false;
        }
        uint8_t* read = e->width > 0 && e->height > 0
                            ? Graphics::ReadTexturePixels(page->texture, e->x, e->y, e->width, e->height)
                            : nullptr;
        if (!read) return false;
        // The page may hold the frame at a reduced scale; an empty frame's 1 x 1 crop still has scale 1.
        const int32_t scale = std::max(1, static_cast<int32_t>(static_cast<float>(e->croppedWidth) / e->width));
        SpriteFrameBitmap bm;
        bm.width = std::max(e->frameWidth / scale, 1);
        bm.height = std::max(e->frameHeight / scale, 1);
        bm.pixels.assign(static_cast<size_t>(bm.width) * bm.height, 0);
        const int32_t ox = e->xOffset / scale, oy = e->yOffset / scale;
        for (int32_t y = 0; y < e->height; ++y) {
            if (oy + y < 0 || oy + y >= bm.height) continue;
            for (int32_t x = 0; x < e->width; ++x) {
                if (ox + x < 0 || ox + x >= bm.width) continue;
                uint32_t p;
                std::memcpy(&p, read + (static_cast<size_t>(y) * e->width + x) * 4, 4);
                bm.pixels[static_cast<size_t>(oy + y) * bm.width + ox + x] = p;
            }
        }
        std::free(read);
        bitmaps.push_back(std::move(bm));
    }
    return true;
}

// ---- Editing ---------------------------------------------------------------------------------------

void CSprite::CopyFrom(const CSprite& source) {
    if (source.type != 0 || &source == this) return;
    ClearKeepingSlot(this);
    width = source.width;
    height = source.height;
    bbox_left = source.bbox_left;
    bbox_top = source.bbox_top;
    bbox_right = source.bbox_right;
    bbox_bottom = source.bbox_bottom;
    transparent = source.transparent;
    smooth = source.smooth;
    preload = source.preload;
    bboxMode = source.bboxMode;
    use_mask = source.use_mask;
    xoffset = source.xoffset;
    yoffset = source.yoffset;
    num_subimages = source.num_subimages;
    radius = source.radius;
    if (!source.frames.empty() && !source.framesOwned) {
        frames = source.frames;
        framesOwned = false;
    }
    bitmaps = source.bitmaps;
    CreateTextures();
    if (source.frames.empty() || source.framesOwned) CreateFrameEntries();
    CreateMasks();
    if (source.nineSliceData) {
        auto* copy = new CNineSliceData();
        copy->left = source.nineSliceData->left;
        copy->top = source.nineSliceData->top;
        copy->right = source.nineSliceData->right;
        copy->bottom = source.nineSliceData->bottom;
        copy->enabled = source.nineSliceData->enabled;
        std::copy(std::begin(source.nineSliceData->tileMode), std::end(source.nineSliceData->tileMode), copy->tileMode);
        copy->layoutStale = true;
        SetNineSlice(copy);
    }
}

bool CSprite::LoadFromBitmap(IBitmap* image, bool precise, bool removeBackground, bool smoothEdges, bool preloadPages,
                             int32_t xorig, int32_t yorig, bool /*plainCopy*/) {
    if (!image) return false;
    // The image keeps its own alpha, as images loaded from files do.
    const CBitmap32 frame = CBitmap32::KeepingAlpha(image, removeBackground, smoothEdges);
    if (!frame.Valid() || frame.GetWidth() < 1 || frame.GetHeight() < 1) return false;
    ClearKeepingSlot(this);
    num_subimages = 1;
    width = frame.GetWidth();
    height = frame.GetHeight();
    bboxMode = 0;
    transparent = removeBackground;
    smooth = smoothEdges;
    preload = preloadPages;
    use_mask = precise;
    xoffset = xorig;
    yoffset = yorig;
    bitmaps.push_back(FromBitmap32(frame));
    CreateTextures();
    CreateFrameEntries();
    UpdateBBox();
    CreateMasks();
    return true;
}

bool CSprite::AddFromBitmap(IBitmap* image, bool removeBackground, bool smoothEdges, bool /*plainCopy*/) {
    if (!image) return false;
    CBitmap32 frame = CBitmap32::KeepingAlpha(image, removeBackground, smoothEdges);
    if (!frame.Valid() || frame.GetWidth() < 1 || frame.GetHeight() < 1) return false;
    if (num_subimages <= 0) {
        width = frame.GetWidth();
        height = frame.GetHeight();
    }
    // Frames not held as bitmaps (pages of the game data) become empty ones.
    bitmaps.resize(static_cast<size_t>(std::max(num_subimages, 0)));
    frame.Stretch(width, height);
    bitmaps.push_back(FromBitmap32(frame));
    num_subimages = static_cast<int32_t>(bitmaps.size());
    frames.clear();
    ownedEntries.clear();
    framesOwned = false;
    CreateTextures();
    CreateFrameEntries();
    UpdateBBox();
    CreateMasks();
    return true;
}

void CSprite::Merge(const CSprite& source) {
    if (num_subimages == 0) {
        width = source.width;
        height = source.height;
    }
    if (bitmaps.empty()) {
        Runtime_ReportError("sprite_merge() requires the destination sprite to have been duplicated");
        return;
    }
    if (source.bitmaps.empty()) {
        Runtime_ReportError("sprite_merge() requires the source sprite to have been duplicated");
        return;
    }
    for (int32_t i = 0; i < source.num_subimages && i < static_cast<int32_t>(source.bitmaps.size()); ++i) {
        CBitmap32 copy = ToBitmap32(source.bitmaps[i]);
        copy.Stretch(width, height);
        bitmaps.push_back(FromBitmap32(copy));
    }
    num_subimages += std::min<int32_t>(source.num_subimages, static_cast<int32_t>(source.bitmaps.size()));
    CreateTextures();
    CreateFrameEntries();
    UpdateBBox();
    CreateMasks();
}

void CSprite::SetAlphaFromSprite(const CSprite& source) {
    if (source.num_subimages <= 0) return;
    if (!frames.empty() && !framesOwned) {
        Runtime_ReportError("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
        return;
    }
    if (!source.frames.empty() && !source.framesOwned) {
        Runtime_ReportError("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
        return;
    }
    if (source.bitmaps.empty()) return;
    const int32_t count = static_cast<int32_t>(source.bitmaps.size());
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        CBitmap32 mine = ToBitmap32(bitmaps[i]);
        const CBitmap32 other = ToBitmap32(source.bitmaps[static_cast<int32_t>(i) % count]);
        mine.SetAlphaFrom(&other);
        bitmaps[i] = FromBitmap32(mine);
    }
    CreateTextures();
    CreateFrameEntries();
}

bool CSprite::GetFrameBitmap(int32_t frame, SpriteFrameBitmap* out) const {
    if (frame < 0 || frame >= num_subimages || bitmaps.empty() || type != 0 ||
        frame >= static_cast<int32_t>(bitmaps.size()))
        return false;
    *out = bitmaps[frame];
    return true;
}

// ---- Downloads ----------------------------------------------------------------------------------

namespace {

// The download's completion: the sprite is decoded into its slot and the image-loaded event posted
// (by Sprite_OnHttpImage), so the request delivers no event of its own.
}  // namespace

int32_t Sprite_HttpProcess(HTTP_REQ_CONTEXT* r, void* userData, int32_t*) {
    auto* request = static_cast<SpriteDownload*>(userData);
    if (request) {
        const int64_t received = std::min<int64_t>(std::max<int64_t>(r->received, 0), static_cast<int64_t>(r->buffer.size()));
        Sprite_OnHttpImage(*request, r->url.c_str(), r->httpStatus, received > 0 ? r->buffer.data() : nullptr,
                           static_cast<int32_t>(std::min<int64_t>(received, INT32_MAX)));
        delete request;
    }
    r->userData = nullptr;
    return -1;
}

// A request dropped before it finished (shutdown) still frees its context.
void Sprite_HttpCleanup(HTTP_REQ_CONTEXT* r) {
    delete static_cast<SpriteDownload*>(r->userData);
    r->userData = nullptr;
}

namespace {

void StartDownload(const char* url, const SpriteDownload& request) {
    Http_EnableErrorLogging();
    LoadSave_HttpGet(url, Sprite_HttpProcess, Sprite_HttpCleanup, new SpriteDownload(request));
}

}  // namespace

// ---- The table's run-time operations ------------------------------------------------------------

int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth, int32_t xorig,
                   int32_t yorig) {
    if (!name) return -1;
    if (IsUrl(name)) {
        // The sprite stays empty until the download completes (Sprite_OnHttpImage).
        const int32_t index = Sprite_NewSlot();
        StartDownload(name, SpriteDownload{index, frames, xorig, yorig, precise, removeBackground, smooth});
        Sprite_PublishName(index);
        return index;
    }
    if (!FileExists(name)) return -1;
    const int32_t index = Sprite_NewSlot();
    CSprite* s = Sprite_Get(index);
    const bool loaded = HasExtension(name, ".vxs")
                            ? s->LoadVectorFile(name, xorig, yorig)
                            : s->LoadFromFile(name, frames, precise, removeBackground, smooth, xorig, yorig,
                                              !removeBackground);
    if (!loaded) {
        Sprite_DropLastSlot();
        return -1;
    }
    Sprite_PublishName(index);
    return index;
}

bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth,
                    int32_t xorig, int32_t yorig) {
    if (!name || index < 0 || index >= Sprite_Count()) return false;
    if (IsUrl(name)) {
        // The result comes with the download.
        Sprite_Refill(index);
        StartDownload(name, SpriteDownload{index, frames, xorig, yorig, precise, removeBackground, smooth});
        return false;
    }
    if (!FileExists(name)) return false;
    CSprite* s = Sprite_Refill(index);
    const bool ok = s->LoadFromFile(name, frames, precise, removeBackground, smooth, xorig, yorig, !removeBackground);
    Sprite_PublishName(index);
    MarkInstanceBoxes(index);
    return ok;
}

namespace {

// ---- sprite_add_ext: the image-load request ----------------------------------------------------

void* KeyOf(int32_t id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }
int32_t IdOf(void* key) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(key)); }

// The frames of a decoded strip, each trimmed to its pixels with alpha: an entry on the strip per
// frame (a frame without any keeps a 1 x 1 crop) and the box of all frames' pixels. False when
// the strip has no pixel column per frame, or a side no entry can hold.
bool TrimStrip(const uint8_t* pixels, int32_t w, int32_t h, int32_t count, std::vector<TPageEntry>* entries,
               float box[4]) {
    const int32_t fw = count > 0 ? w / count : 0;
    if (!pixels || fw < 1 || h < 1 || w > TEXTURE_MAX_SIDE || h > TEXTURE_MAX_SIDE) return false;
    entries->assign(static_cast<size_t>(count), TPageEntry{});
    box[0] = box[1] = box[2] = box[3] = 0;
    bool anyPixels = false;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x0 = i * fw;
        int32_t minX = INT32_MAX, maxX = -1, minY = INT32_MAX, maxY = -1;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = x0; x < x0 + fw; ++x)
                if (pixels[(static_cast<size_t>(y) * w + x) * 4 + 3] != 0) {
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
        TPageEntry& e = (*entries)[static_cast<size_t>(i)];
        e.frameWidth = static_cast<int16_t>(fw);
        e.frameHeight = static_cast<int16_t>(h);
        e.texturePage = -1;
        if (maxX < 0) {
            e.x = static_cast<int16_t>(x0);
            e.width = static_cast<int16_t>(fw);
            e.height = static_cast<int16_t>(h);
            e.croppedWidth = e.croppedHeight = 1;
            continue;
        }
        e.x = static_cast<int16_t>(minX);
        e.y = static_cast<int16_t>(minY);
        e.width = e.croppedWidth = static_cast<int16_t>(maxX - minX + 1);
        e.height = e.croppedHeight = static_cast<int16_t>(maxY - minY + 1);
        e.xOffset = static_cast<int16_t>(minX - x0);
        e.yOffset = static_cast<int16_t>(minY);
        const float l = static_cast<float>(minX - x0), r = static_cast<float>(maxX - x0);
        const float t = static_cast<float>(minY), b = static_cast<float>(maxY);
        if (!anyPixels) box[0] = l, box[1] = t, box[2] = r, box[3] = b;
        box[0] = std::min(box[0], l), box[1] = std::min(box[1], t);
        box[2] = std::max(box[2], r), box[3] = std::max(box[3], b);
        anyPixels = true;
    }
    return true;
}

// The decoder's completion (on a worker, or inline without workers): the strip is cut into
// trimmed entries outside the lock, then handed to the request, which moves on to the build (or
// to "not decodable"). Pixels stay with the request only when it prefetches.
void OnDecodedImageExt(uint8_t* pixels, int32_t w, int32_t h, void* key) {
    const int32_t id = IdOf(key);
    int32_t count = 1;
    {
        CNamedMutexLock hold(TextureLoadManager_Mutex());
        ImageLoadRequest* r = TextureLoadManager_FindImageRequest(id);
        if (!r || !pixels) {
            std::free(pixels);
            if (r) r->state.store(IMAGE_DECODE_FAILED);
            return;
        }
        count = std::max(r->imageCount, 1);
    }
    std::vector<TPageEntry> entries;
    float box[4];
    const bool cut = TrimStrip(pixels, w, h, count, &entries, box);
    CNamedMutexLock hold(TextureLoadManager_Mutex());
    ImageLoadRequest* r = TextureLoadManager_FindImageRequest(id);
    if (!r || !cut) {
        std::free(pixels);
        if (r) r->state.store(IMAGE_DECODE_FAILED);
        return;
    }
    r->entries = std::move(entries);
    std::copy(box, box + 4, r->box);
    r->width = w;
    r->height = h;
    std::free(r->pixels);
    r->pixels = r->params[2] ? pixels : nullptr;
    if (!r->params[2]) std::free(pixels);
    r->state.store(IMAGE_BUILD);
}

// Starts decoding the request's source (hold the lock): on a job worker while the workers run,
// else here. An image of no known format, or a decode no worker takes, is not decodable.
void DecodeImageExt(ImageLoadRequest* r) {
    const int32_t format = Image_FormatOf(r->data, r->length);
    if (format == IMAGE_FORMAT_NONE) {
        r->state.store(IMAGE_DECODE_FAILED);
        return;
    }
    // No global scale: the frames are cut from the same pixels the page is made of.
    if (!Image_Decode(format, r->data, r->length, OnDecodedImageExt, KeyOf(r->id), -1, false, g_TextureLoadAsync)) {
        static const char* const kNames[] = {"", "PNG", "QIOF", "GIF", "JPEG"};
        g_DebugConsole->Output("sprite_add_ext() - couldn't decompress %s\n", kNames[format]);
        r->state.store(IMAGE_DECODE_FAILED);
    }
}

// The file's bytes (MemoryManager's, null when unreadable), from a worker or read at once: copied
// into the request, which then decodes them. A request that is gone only frees them.
void OnFileImageExt(uint8_t* bytes, int32_t size, void* key) {
    CNamedMutexLock hold(TextureLoadManager_Mutex());
    ImageLoadRequest* r = TextureLoadManager_FindImageRequest(IdOf(key));
    uint8_t* copy = nullptr;
    if (r && bytes && size > 0) {
        copy = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
        if (copy) std::memcpy(copy, bytes, static_cast<size_t>(size));
    }
    if (bytes) MemoryManager::Free(bytes);
    if (!r) return;
    if (!copy) {
        r->state.store(IMAGE_READ_FAILED);
        return;
    }
    r->data = copy;
    r->length = size;
    DecodeImageExt(r);
}

// A finished sprite_add_ext download: the data goes to the request to be decoded when it arrived
// (status 200) for a sprite that still exists; otherwise the request fails with "no data". The
// request reports the outcome, so the transfer posts no event of its own.
int32_t OnHttpImageExt(HTTP_REQ_CONTEXT* transfer, void* userData, int32_t*) {
    if (auto* id = static_cast<int32_t*>(userData)) {
        CNamedMutexLock hold(TextureLoadManager_Mutex());
        if (ImageLoadRequest* r = TextureLoadManager_FindImageRequest(*id)) {
            const int64_t received = std::min<int64_t>(std::max<int64_t>(transfer->received, 0),
                                                       static_cast<int64_t>(transfer->buffer.size()));
            r->httpStatus = transfer->httpStatus;
            // A sprite deleted while it downloaded: nothing to decode, the request ends abandoned.
            if (r->abandon.load()) {
                r->state.store(IMAGE_ABANDONED);
                delete id;
                transfer->userData = nullptr;
                return -1;
            }
            uint8_t* copy = nullptr;
            if (transfer->httpStatus == 200 && received > 0 && received <= INT32_MAX && Sprite_Exists(r->sprite))
                copy = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(received)));
            if (copy) {
                std::memcpy(copy, transfer->buffer.data(), static_cast<size_t>(received));
                r->data = copy;
                r->length = static_cast<int32_t>(received);
                DecodeImageExt(r);
            } else {
                r->state.store(IMAGE_READ_FAILED);
            }
        }
        delete id;
    }
    transfer->userData = nullptr;
    return -1;
}

void DropHttpImageExt(HTTP_REQ_CONTEXT* transfer) {
    delete static_cast<int32_t*>(transfer->userData);
    transfer->userData = nullptr;
}

// A queued request for the slot's image; its id.
int32_t QueueImageRequest(const char* name, int32_t index, int32_t frames, int32_t xorig, int32_t yorig, bool prefetch,
                          int32_t httpStatus) {
    ImageLoadRequest* r = ImageLoadRequest_Init(name, index, frames == 0 ? 1 : frames, xorig, yorig, prefetch ? 1 : 0);
    r->httpStatus = httpStatus;
    const int32_t id = r->id;
    TextureLoadManager_ProcessImageRequest(r, true);
    return id;
}

// Starts loading an image file into the slot: a save-area file is read at once, a program-folder
// file on a job worker while the workers run (else at once too); decoding follows the read.
void LoadFileAsync(const char* name, int32_t index, int32_t frames, int32_t xorig, int32_t yorig, bool prefetch) {
    // Files report HTTP status 0.
    const int32_t id = QueueImageRequest(name, index, frames, xorig, yorig, prefetch, 0);
    if (std::strlen(name) > 4 && HasExtension(name, ".json")) {
        // A skeleton sprite: the request carries its skeleton record, which reads the atlas and
        // skeleton and has the request read (and decode) the atlas's page images.
        SkeletonAnimData* data = nullptr;
        {
            CNamedMutexLock hold(TextureLoadManager_Mutex());
            ImageLoadRequest* r = TextureLoadManager_FindImageRequest(id);
            if (!r) return;
            r->skeleton = std::make_unique<SkeletonAnimData>();
            data = static_cast<SkeletonAnimData*>(r->skeleton.get());
        }
        data->Load(name, id);
        return;
    }
    int32_t size = 0;
    if (LoadSave_SaveFileExists(name)) {
        uint8_t* bytes = LoadSave_ReadSaveFile(name, &size);
        OnFileImageExt(bytes, size, KeyOf(id));
        return;
    }
    if (!g_TextureLoadAsync) {
        uint8_t* bytes = LoadSave_ReadBundleFile(name, &size);
        OnFileImageExt(bytes, size, KeyOf(id));
        return;
    }
    if (LoadSave_ReadBundleFileAsync(name, OnFileImageExt, KeyOf(id))) return;
    // No worker took the read: the request says so rather than wait for ever.
    CNamedMutexLock hold(TextureLoadManager_Mutex());
    if (ImageLoadRequest* r = TextureLoadManager_FindImageRequest(id)) r->state.store(IMAGE_READ_FAILED);
}

}  // namespace

bool Sprite_FinishImageRequest(ImageLoadRequest* r) {
    CSprite* s = r ? Sprite_Get(r->sprite) : nullptr;
    if (!s) return false;
    ClearKeepingSlot(s);
    if (r->skeleton) {
        // A skeleton sprite: its record and the textures of the page images the request read.
        std::unique_ptr<SkeletonAnimData> data(static_cast<SkeletonAnimData*>(r->skeleton.release()));
        if (!data->IsValid() || !data->FinishPageTextures(r) || !Sprite_TakeSkeleton(s, std::move(data))) return false;
        s->xoffset = r->params[0];
        s->yoffset = r->params[1];
        MarkInstanceBoxes(r->sprite);
        return true;
    }
    if (!r->data || r->length <= 0 || r->entries.empty()) return false;
    // The page is made of the source image itself, which it takes over.
    Graphics::Texture* texture = Graphics::CreateTextureFromBlob(r->data, r->length, nullptr, false);
    if (!texture) return false;
    texture->blobOwned = true;
    r->data = nullptr;
    r->length = 0;
    const int32_t page = GR_Texture_AddExisting(texture, texture->width, texture->height);
    if (page < 0) return false;
    if (r->pixels) {
        // Prefetch: the decoded pixels become the device texture now.
        Graphics::UploadTexturePixels(texture, r->pixels, r->width, r->height);
        std::free(r->pixels);
        r->pixels = nullptr;
    }
    const int32_t count = static_cast<int32_t>(r->entries.size());
    s->transparent = false;
    s->smooth = false;
    s->num_subimages = count;
    s->width = r->width / count;
    s->height = r->height;
    s->bboxMode = 0;
    s->preload = true;
    s->use_mask = false;
    s->xoffset = r->params[0];
    s->yoffset = r->params[1];
    s->textureIds.push_back(page);
    s->ownedEntries = std::move(r->entries);
    r->entries.clear();
    for (TPageEntry& e : s->ownedEntries) {
        e.texturePage = static_cast<int16_t>(page);
        s->frames.push_back(&e);
    }
    s->framesOwned = true;
    s->ComputeRadius();
    s->bbox_left = r->box[0];
    s->bbox_top = r->box[1];
    s->bbox_right = r->box[2];
    s->bbox_bottom = r->box[3];
    MarkInstanceBoxes(r->sprite);
    return true;
}

int32_t Sprite_AddExt(const char* name, int32_t frameCount, int32_t xorig, int32_t yorig, bool prefetch) {
    if (!name) return -1;
    if (IsUrl(name)) {
        // The slot has its index and name at once; the strip comes with the download.
        const int32_t index = Sprite_NewSlot();
        Sprite_PublishName(index);
        const int32_t id = QueueImageRequest(name, index, frameCount, xorig, yorig, prefetch, 200);
        Http_EnableErrorLogging();
        LoadSave_HttpGet(name, OnHttpImageExt, DropHttpImageExt, new int32_t(id));
        return index;
    }
    if (!FileExists(name)) {
        ImageLoad_PostEvent(name, -1, 0, -3);
        return -1;
    }
    if (HasExtension(name, ".vxs")) {
        const int32_t index = Sprite_NewSlot();
        if (!Sprite_Get(index)->LoadVectorFile(name, xorig, yorig)) {
            Sprite_DropLastSlot();
            ImageLoad_PostEvent(name, -1, 0, -4);
            return -1;
        }
        Sprite_PublishName(index);
        ImageLoad_PostEvent(name, index, 0, 0);
        return index;
    }
    // The slot is there at once; the image arrives in a later frame's texture-load update.
    const int32_t index = Sprite_NewSlot();
    Sprite_PublishName(index);
    LoadFileAsync(name, index, frameCount, xorig, yorig, prefetch);
    return index;
}

int32_t Sprite_OnHttpImage(const SpriteDownload& request, const char* url, int32_t httpStatus, const uint8_t* data,
                           int32_t length) {
    bool loaded = false;
    CSprite* s = Sprite_Get(request.sprite);
    if (httpStatus == 200 && data && length > 0 && s) {
        loaded = s->LoadFromEncoded(data, length, request.frames, request.precise, request.removeBackground,
                                    request.smooth, request.xorig, request.yorig, !request.removeBackground);
        if (!loaded) g_DebugConsole->Output("Failed to decode data in Sprite_Add %s\n", url ? url : "");
    }
    if (s) {
        Sprite_PublishName(request.sprite);
        MarkInstanceBoxes(request.sprite);
    }
    // The status says whether the sprite loaded, not merely whether data arrived.
    const int32_t status = loaded ? 0 : -1;
    PostImageEvent(url ? url : "", request.sprite, httpStatus, status);
    return status;
}

int32_t Sprite_Duplicate(int32_t index) {
    const CSprite* source = Sprite_Get(index);
    if (!source) return -1;
    const int32_t added = Sprite_NewSlot();
    Sprite_PublishName(added);
    source = Sprite_Get(index);  // the table may have moved its slots
    CSprite* copy = Sprite_Get(added);
    copy->CopyFrom(*source);
    if (copy->bitmaps.empty() && copy->GenerateBitmapData()) {
        // A game-data sprite: its own pages and entries from the read-back pixels, sized back up
        // to the frame by the page's scale.
        std::vector<TPageEntry> saved;
        for (const TPageEntry* e : copy->frames) saved.push_back(e ? *e : TPageEntry{});
        copy->frames.clear();
        copy->framesOwned = false;
        copy->CreateTextures();
        copy->CreateFrameEntries();
        for (size_t i = 0; i < copy->ownedEntries.size() && i < saved.size(); ++i) {
            const TPageEntry& was = saved[i];
            const int32_t scale =
                was.width > 0 ? std::max(1, static_cast<int32_t>(static_cast<float>(was.croppedWidth) / was.width)) : 1;
            TPageEntry& e = copy->ownedEntries[i];
            e.croppedWidth = e.frameWidth = static_cast<int16_t>(e.croppedWidth * scale);
            e.croppedHeight = e.frameHeight = static_cast<int16_t>(e.croppedHeight * scale);
        }
    }
    return added;
}

bool Sprite_Assign(int32_t destination, int32_t source) {
    const CSprite* from = Sprite_Get(source);
    if (!from || destination < 0 || destination >= Sprite_Count()) return false;
    CSprite* to = Sprite_Refill(destination);
    from = Sprite_Get(source);
    to->CopyFrom(*from);
    Sprite_PublishName(destination);
    return true;
}

void Sprite_SetInstanceBoxHook(void (*mark)(int32_t sprite)) { s_markInstanceBoxes = mark; }
void (*Sprite_GetInstanceBoxHook())(int32_t sprite) { return s_markInstanceBoxes; }
