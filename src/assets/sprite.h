// Sprites: the process-wide sprite table, the SPRT chunk reader, texture-page entries, collision
// masks and boxes, and the per-pixel collision tests of placed sprite frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/tpage_entry.h"
#include "runtime/object.h"

class GameDataView;
struct GameDataChunk;
class CNineSliceData;
struct Sprite_GCProxy;
struct VectorData;
class IBitmap;
class SkeletonAnimData;

// Set from the options chunk: boxes are whole pixels with inclusive right and bottom edges and the
// sprite-against-sprite test samples whole room pixels.
extern bool g_CollisionCompatMode;


// Nine-slice margins and tile modes of a sprite (0 stretch, 1 repeat, 2 mirror, 3 blank).
struct NineSliceSettings {
    bool enabled = false;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t tileMode[5] = {};
};

// The mask size in bytes of a frame w x h: h rows of (w + 7) / 8 bytes.
inline int64_t Mask_Size(int32_t width, int32_t height) {
    return width <= 0 || height <= 0 ? 0 : static_cast<int64_t>(height) * ((width + 7) / 8);
}

// The pixels of a frame held in memory (sprites made at run time): 32-bit words with the alpha
// in the top byte.
struct SpriteFrameBitmap {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t Alpha(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x] >> 24; }
};

// The image values of an instance whose own sprite is drawn (the instance module fills it in).
struct SpriteInstanceView {
    VXObjectBase* instance = nullptr;
    float imageIndex = 0.0f;
    float xscale = 1.0f, yscale = 1.0f, angle = 0.0f;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
    float x = 0.0f, y = 0.0f;
};

// Frames are never culled against the view while the renderer's g_NoCulling is set
// (render/surface.h).
// Whether a sphere about (x, y, drawing depth) of the radius may be visible through the current
// world, view and projection.
bool Sprite_SphereInFrustum(float x, float y, float radius);

struct CSprite {
    std::vector<std::vector<uint8_t>> generatedMasks;  // one per frame when built at run time
    bool masksOwned = false;
    std::vector<TPageEntry*> frames;  // null entries are null frames
    bool framesOwned = false;
    std::vector<TPageEntry> ownedEntries;
    std::vector<int32_t> textureIds;  // per frame, for sprites drawn from whole pages without entries
    std::vector<SpriteFrameBitmap> bitmaps;  // one per frame for sprites whose pixels are in memory
    const uint8_t* maskData = nullptr;  // masks of the SPRT record, inside the game-data image
    int32_t dataMaskCount = 0;
    const char* name = nullptr;
    NineSliceSettings* nineSlice = nullptr;  // owned: the block as the game data stored it
    // The script-visible settings the sprite draws and boxes with; the collector owns it and the
    // proxy keeps it reachable while the sprite points to it.
    CNineSliceData* nineSliceData = nullptr;
    Sprite_GCProxy* gcProxy = nullptr;
    int32_t bboxMode = 0;                    // 0 automatic, 1 full image, 2 manual
    float bbox_left = 0, bbox_top = 0, bbox_right = 0, bbox_bottom = 0;
    int32_t num_subimages = 0;
    int32_t width = 1, height = 1;
    int32_t xoffset = 0, yoffset = 0;
    int32_t radius = 0;
    int32_t index = 0;
    float playbackSpeed = 30.0f;
    int32_t speedType = 0;
    int32_t type = 0;  // 0 bitmap, 1 vector, 2 skeleton
    bool use_mask = true;
    bool rotated_bounds = false;
    bool transparent = true;
    bool smooth = false;
    bool preload = true;
    bool perFrameMasks = true;
    bool hasSequence = false;  // a sequence block was stored
    VXObjectBase* sequence = nullptr;  // the sequence that plays the frames (pinned while kept), or null
    VectorData* vectorData = nullptr;  // owned: the shapes and timeline of a vector sprite
    SkeletonAnimData* skeleton = nullptr;  // owned: the skeleton of a skeleton sprite (null when it did not load)
    bool vectorFromData = false;       // read from the game data rather than a run-time file

    CSprite() = default;
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;
    virtual ~CSprite();

    void Clear();
    void ComputeRadius();
    // The frame's page entry (index wrapped into the frame count, negatives from the end), or null.
    const TPageEntry* GetTexture(int32_t frame) const;
    // {left, top, right, bottom} of a frame's stored part; all 0 for a frame index outside the
    // frame count or a null frame.
    void GetFrameRect(int32_t frame, float rect[4]) const;
    // Mask bytes of a frame, or null when the sprite has no masks.
    const uint8_t* GetMaskData(int32_t frame) const;
    // The same, inline for the per-pixel tests (no call around which their numbers are kept).
    [[gnu::always_inline]] const uint8_t* MaskDataOf(int32_t frame) const {
        // The frame wrapped into [0, count); the common in-range case skips the division.
        auto wrap = [frame](int32_t count) {
            if (frame >= 0 && frame < count) return frame;
            const int32_t i = frame % count;
            return i < 0 ? i + count : i;
        };
        if (!generatedMasks.empty()) {
            const std::vector<uint8_t>& m =
                generatedMasks[static_cast<size_t>(perFrameMasks ? wrap(static_cast<int32_t>(generatedMasks.size())) : 0)];
            return m.empty() ? nullptr : m.data();
        }
        if (!maskData || dataMaskCount < 1) return nullptr;
        if (!perFrameMasks) return maskData;
        return maskData + static_cast<int64_t>(wrap(dataMaskCount)) * Mask_Size(width, height);
    }
    // True when mask is null or the pixel's bit is set (the caller keeps x, y inside the frame).
    bool MaskPixelSet(int32_t x, int32_t y, const uint8_t* mask) const;
    void FreeMasks();
    // Whether the nine-slice settings apply.
    bool NineSliceEnabled() const;
    // Attaches the settings object (null detaches it); the old one is left to the collector.
    void SetNineSlice(CNineSliceData* data);

    // ---- Drawing (angles in degrees, colours BGR, alpha 0..1) ----
    // `drawing` is the instance on whose behalf the frame is drawn, when there is one: a skeleton
    // sprite is posed by that instance's skeleton animation.
    // A frame with a full transform; the frame is floored, then wrapped into the frame count.
    void Draw(double frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha,
              VXObjectBase* drawing = nullptr);
    // An instance's own sprite with its image values (image index truncated), on its behalf.
    void DrawInstance(const SpriteInstanceView& instance);
    // Untransformed at (x - origin x, y - origin y), white, the current draw alpha.
    void DrawSimple(double frame, float x, float y, VXObjectBase* drawing = nullptr);
    void DrawInstanceSimple(const SpriteInstanceView& instance);
    // The frame's top-left corner at (x, y), scaled to width x height; the origin is not applied.
    void DrawStretched(int32_t frame, float x, float y, float width, float height, uint32_t colour, float alpha);
    void DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y, float xscale,
                  float yscale, uint32_t colour, float alpha);
    void DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y,
                     float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                     float alpha);
    void DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileX, bool tileY,
                   float regionLeft, float regionTop, float regionWidth, float regionHeight, uint32_t colour,
                   float alpha);
    void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour, float alpha);
    // ---- Vector sprites ----
    // Reads a vector payload of `length` bytes (reading never passes it); false when it runs out
    // or is malformed, leaving the sprite without vector data.
    bool LoadVectorData(const uint8_t* payload, uint64_t length, int32_t xorig, int32_t yorig);
    // A run-time vector file (save area first, then the program folder).
    bool LoadVectorFile(const char* name, int32_t xorig, int32_t yorig);
    void FreeVectorData();
    void DrawVector(int32_t frame, float xorig, float yorig, float x, float y, float xscale, float yscale,
                    float angle, uint32_t colour, float alpha);
    void DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileX, bool tileY,
                         float regionLeft, float regionTop, float regionWidth, float regionHeight, uint32_t colour,
                         float alpha);
    // True when the sprite draws from page entries (else from whole texture ids).
    bool HasEntryTable() const { return !frames.empty(); }

    // ---- Run-time pixels: frame bitmaps, their pages and entries ----
    // Cuts 32-bit RGBA pixels (alpha in the fourth byte) into `frames` frames side by side; false
    // when no frame would be a pixel wide. plainCopy keeps the image's own alpha; otherwise the
    // background is removed and edges smoothed as asked.
    bool LoadFromPixels(const uint8_t* rgba, int32_t width, int32_t height, int32_t frames, bool precise,
                        bool removeBackground, bool smooth, int32_t xorig, int32_t yorig, bool plainCopy);
    // The rest of a load once the frame bitmaps are cut: counts, origin, pages, entries, box, masks.
    void FinishLoad(int32_t count, bool precise, int32_t xorig, int32_t yorig);
    // A PNG, GIF or JPEG image file (save area first, then the program folder) by its signature.
    bool LoadFromFile(const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth,
                      int32_t xorig, int32_t yorig, bool plainCopy);
    // Encoded image bytes, chosen by signature; false when nothing decodes.
    bool LoadFromEncoded(const uint8_t* bytes, int32_t length, int32_t frames, bool precise, bool removeBackground,
                         bool smooth, int32_t xorig, int32_t yorig, bool plainCopy);
    // One page per frame bitmap (none for sprites drawing from pages they do not own).
    void CreateTextures();
    void FreeTextures();
    // One owned entry per bitmap covering its whole page.
    void CreateFrameEntries();
    // The box from the bbox mode: full, none, or the union of the frames' opaque pixels.
    void UpdateBBox();
    // The frames' pixels read back from their texture pages (each the whole frame at the page's
    // scale, transparent outside the stored part); false when a page is not resident.
    bool GenerateBitmapData();
    // ---- Editing ----
    // A one-frame sprite from an image (a surface's pixels), keeping the slot's index and name.
    bool LoadFromBitmap(IBitmap* image, bool precise, bool removeBackground, bool smooth, bool preload, int32_t xorig,
                        int32_t yorig, bool plainCopy);
    // Appends the image as a frame stretched to the sprite's size (a sprite without frames takes
    // the image's size).
    bool AddFromBitmap(IBitmap* image, bool removeBackground, bool smooth, bool plainCopy);
    // Makes this a copy of a bitmap sprite (shares game-data entries, copies bitmaps).
    void CopyFrom(const CSprite& source);
    // Appends the source's frames stretched to this size; both must hold bitmaps (script error).
    void Merge(const CSprite& source);
    // Each frame's alpha limited by the grey level of the source's frame (script error when
    // either draws from pages it does not own).
    void SetAlphaFromSprite(const CSprite& source);
    // A copy of a frame's pixels, or false for a frame outside the count or no bitmaps.
    bool GetFrameBitmap(int32_t frame, SpriteFrameBitmap* out) const;

    // sprite_collision_mask: bbox mode, box {left, top, right, bottom}, shape (0 precise, 1
    // rectangle, 2 ellipse, 3 diamond) and alpha tolerance (the script's 0-255 value << 24).
    void SetCollisionMask(bool separate, int32_t mode, const float box[4], int32_t shape, uint32_t tolerance);
    // One mask per frame from the frame bitmaps, when the sprite is precise and transparent.
    void CreateMasks();
    // sprite_set_bbox / sprite_set_bbox_mode.
    void SetBBox(float left, float top, float right, float bottom);
    void SetBBoxMode(int32_t mode);
    // The mask box of an instance drawing this sprite at the given scales, relative to its
    // position, before rotation: {left, top, right, bottom}.
    void ComputeBoundingBox(float box[4], float xscale, float yscale) const;

    // Per-pixel tests (true: they touch). bbox: the instance box {left, top, right, bottom}.
    bool CollideSprite(int32_t frame1, const float* bbox1, float x1, float y1, float xs1, float ys1, float angle1,
                       const CSprite* sprite2, int32_t frame2, const float* bbox2, float x2, float y2, float xs2,
                       float ys2, float angle2) const;
    bool CollideSpriteCompat(int32_t frame1, const float* bbox1, float x1, float y1, float xs1, float ys1,
                             float angle1, const CSprite* sprite2, int32_t frame2, const float* bbox2, float x2,
                             float y2, float xs2, float ys2, float angle2) const;
    bool CollidePoint(int32_t frame, const float* bbox, int32_t x, int32_t y, float xs, float ys, float angle,
                      int32_t px, int32_t py) const;
    bool CollideRectangle(int32_t frame, const float* bbox, int32_t x, int32_t y, float xs, float ys, float angle,
                          const float rect[4]) const;
    bool CollideEllipse(int32_t frame, const float* bbox, int32_t x, int32_t y, float xs, float ys, float angle,
                        const float rect[4]) const;
    bool CollideLine(int32_t frame, const float* bbox, int32_t x, int32_t y, float xs, float ys, float angle,
                     int32_t lx1, int32_t ly1, int32_t lx2, int32_t ly2) const;
};

// Keeps a sprite's nine-slice object reachable for the collector: pinned while the sprite has
// one, it marks that object whenever it is marked itself.
struct Sprite_GCProxy : VXObjectBase {
    CSprite* sprite = nullptr;

    explicit Sprite_GCProxy(CSprite* owner);
    bool MarkAndQueue(uint32_t* markBits, int32_t bitCount) override;
    // Not a pooled kind: the collector's release deletes it.
    void Release(bool keepMemberTable) override;
    void ReleaseDeferred(bool keepMemberTable, DeferredFreeList* list) override;
};

// The skeletal draw of skeleton sprites (kind 2), on behalf of the instance drawing (or none):
// posing needs an instance's skeleton animation, which is the world's, so the runner installs the
// world's draw (world/skeleton_draw.h). With wrap the frame is first wrapped into the animation's
// frame count. Null: skeleton sprites draw nothing.
using SpriteSkeletonDraw = void (*)(CSprite* sprite, VXObjectBase* drawing, double frame, bool wrap, float x,
                                    float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
void Sprite_SetSkeletonDrawHook(SpriteSkeletonDraw draw);
SpriteSkeletonDraw Sprite_GetSkeletonDrawHook();

// ---- Sprite table ----------------------------------------------------------------------------------

CSprite* Sprite_Get(int32_t index);
bool Sprite_Exists(int32_t index);
int32_t Sprite_Find(const char* name);  // -1 when not found
const char* Sprite_GetName(int32_t index);  // "<undefined>" for an empty slot or a bad index
int32_t Sprite_Count();
int32_t Sprite_CountLive();
int32_t Sprite_AddEmpty();
// Sprite_AddEmpty for the extension interface: the new index in *index and a record of five
// int32 {index, c, a, b, d} that the caller owns.
struct SpriteExtensionRecord {
    int32_t index, c, a, b, d;
};
SpriteExtensionRecord* Sprite_AddForExtension(int32_t* index, int32_t a, int32_t b, int32_t c, int32_t d);
// Empties the table (start of the chunk pass and shutdown).
void Sprite_Init();
void Sprite_Free();
// The SPRT chunk: every offset, count, frame list and mask block is checked against the file; a
// bad record fails the load through the view with one line.
bool Sprite_Load(GameDataView& file, const GameDataChunk& chunk, bool newFormatGame);
// The sequence that plays a sprite's frames, read from the sprite's record by the sequence module
// (installed by the runner). Without a reader the record is only checked to lie in the file.
struct SpriteSequenceHooks {
    // Reads the sequence record at a file offset into a new sequence, pinned for the sprite, with
    // the record's origin; null with the failure recorded in the view.
    VXObjectBase* (*read)(GameDataView& file, uint32_t offset, float* xorigin, float* yorigin) = nullptr;
    // Lets go of a sequence the sprite kept.
    void (*release)(VXObjectBase* sequence) = nullptr;
    void (*getSpeed)(VXObjectBase* sequence, float* speed, int32_t* type) = nullptr;
    void (*setSpeed)(VXObjectBase* sequence, float speed, int32_t type) = nullptr;
};
void Sprite_SetSequenceHooks(const SpriteSequenceHooks& hooks);
const SpriteSequenceHooks& Sprite_GetSequenceHooks();
// Playback speed and speed type: the sprite's own sequence's when it has one, else the sprite's.
float Sprite_GetPlaybackSpeed(const CSprite* sprite);
int32_t Sprite_GetPlaybackSpeedType(const CSprite* sprite);
// Sets both on the sprite and on its own sequence.
void Sprite_SetPlaybackSpeed(CSprite* sprite, float speed, int32_t type);

// Places a sprite made by the caller in a new slot (tests and run-time sprites); returns the index.
int32_t Sprite_Add(CSprite* sprite, const std::string& name);

// Slots for run-time sprites: a new slot holding an empty sprite named "__newsprite<index>"
// (the name not yet findable), giving the last slot up again, and making a slot's name findable.
int32_t Sprite_NewSlot();
void Sprite_DropLastSlot();
void Sprite_PublishName(int32_t index);
// The slot's sprite, a new empty one (named "__newsprite<index>" when the slot has no name) for
// an empty slot inside the table; null outside it.
CSprite* Sprite_Refill(int32_t index);

// ---- Run-time sprites ----
// Marks the bounding boxes of the current room's instances that show a sprite for recomputation
// (the world's, installed by the runner): called whenever a load or replacement gives a slot new
// frames. Null: nothing is marked.
void Sprite_SetInstanceBoxHook(void (*mark)(int32_t sprite));
void (*Sprite_GetInstanceBoxHook())(int32_t sprite);
// sprite_add of a file: a new slot loaded from the image (-1, the table as it was, on failure).
// Of an http or https URL: a new slot at once, loaded when the download completes.
int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth,
                   int32_t xorig, int32_t yorig);
// sprite_replace of a file: whether the image was loaded into the slot.
bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool removeBackground,
                    bool smooth, int32_t xorig, int32_t yorig);
// sprite_add_ext of a file or an http or https URL: a new slot at once (-1 and status -3 for a
// missing file), and an image-load request that reads (or downloads) and decodes the image on the
// job workers and has the sprite built in a later TextureLoadManager_Update, each frame trimmed to
// its opaque pixels. The outcome comes as an image-loaded event {"filename", "id", "http_status",
// "status"}: 0, -2 sprite deleted meanwhile, -3 sprite gone, -4 not read, -5 not decodable,
// -6 not built. Files report HTTP status 0.
int32_t Sprite_AddExt(const char* name, int32_t frames, int32_t xorig, int32_t yorig, bool prefetch);
// The build step of those requests (the image-load hooks' buildSprite; main thread): the slot's
// sprite gets one page made of the source image (given the decoded pixels at once when the request
// prefetches) and the request's trimmed entries and box. False when there is nothing to build.
struct ImageLoadRequest;
bool Sprite_FinishImageRequest(ImageLoadRequest* request);
// A finished download for sprite_add / sprite_replace: decodes the data into the slot (status 200
// only) and fills the event map; returns the map's "status": 0 when the sprite loaded, else -1.
struct SpriteDownload {
    int32_t sprite = -1, frames = 1, xorig = 0, yorig = 0;
    bool precise = false, removeBackground = false, smooth = false;
};
int32_t Sprite_OnHttpImage(const SpriteDownload& request, const char* url, int32_t httpStatus, const uint8_t* data,
                           int32_t length);
// The completion and clean-up of a sprite download whose request context is a new SpriteDownload
// (sprite_add and sprite_replace of a URL use them; so can extensions, with Sprite_NewSlot).
struct HTTP_REQ_CONTEXT;
int32_t Sprite_HttpProcess(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
void Sprite_HttpCleanup(HTTP_REQ_CONTEXT* request);
int32_t Sprite_Duplicate(int32_t index);
bool Sprite_Assign(int32_t destination, int32_t source);
// Frees the sprite and its pages; the slot stays empty and its name is forgotten.
bool Sprite_Delete(int32_t index);
