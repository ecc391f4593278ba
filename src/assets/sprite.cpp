#include "assets/sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <memory>
#include <new>

#include "assets/nine_slice.h"
#include "assets/skeleton_anim_data.h"
#include "gamedata/gamedata_view.h"
#include "render/image_load.h"
#include "runtime/asset_names.h"
#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "runtime/method.h"
#include "runtime/str_hash_map.h"
#include "runtime/console.h"

bool g_CollisionCompatMode = false;

namespace {

// The sprites of the game data live side by side in one zeroed block, built in place as their
// records are read: one allocation instead of thousands, and a load and a teardown that stream
// through memory. Sprites made later are blocks of their own. The block goes with its last sprite.
struct SpriteBlock {
    CSprite* first = nullptr;  // room for `capacity` sprites, or null
    size_t capacity = 0;
    size_t used = 0;  // slots handed out, in order
    size_t live = 0;  // sprites not yet destroyed
};
constinit SpriteBlock s_block;

// Sprites in the block are destroyed in place; any other is deleted.
struct SpriteRelease {
    void operator()(CSprite* sprite) const {
        SpriteBlock& b = s_block;
        const auto at = reinterpret_cast<uintptr_t>(sprite);
        const auto first = reinterpret_cast<uintptr_t>(b.first);
        if (b.first && at >= first && at < first + b.capacity * sizeof(CSprite)) {
            sprite->~CSprite();
            if (--b.live == 0) {
                MM_Free(b.first);
                b = SpriteBlock{};
            }
            return;
        }
        delete sprite;
    }
};
using SpritePtr = std::unique_ptr<CSprite, SpriteRelease>;

// A block that holds no sprite is given back (a list of empty slots leaves one).
void DropEmptyBlock() {
    if (s_block.first && s_block.live == 0) {
        MM_Free(s_block.first);
        s_block = SpriteBlock{};
    }
}

// A new empty sprite: from the block while it has room, else a block of its own.
SpritePtr NewLoadedSprite() {
    SpriteBlock& b = s_block;
    if (b.first && b.used < b.capacity) {
        ++b.live;
        return SpritePtr(new (b.first + b.used++) CSprite());
    }
    return SpritePtr(new CSprite());
}

struct SpriteTable {
    std::vector<SpritePtr> sprites;
    std::vector<std::unique_ptr<char[]>> names;  // stable addresses: sprites borrow them
    // Name -> the sprite published under it; the key is that sprite's own text in `names`.
    CStrHashMap<int32_t> byName{4096, CStrHashMap<int32_t>::BORROW_KEYS};

    // Takes the sprite's name out of the index when the index answers it with this sprite:
    // before the text goes or changes.
    void Unpublish(int32_t index) {
        if (!names[index]) return;
        auto* entry = byName.FindEntry(names[index].get());
        if (entry && entry->value == index) byName.RemoveEntry(entry);
    }
    // The index answers the sprite's name with this sprite.
    void Publish(int32_t index) { byName.Insert(names[index].get(), index); }
};

SpriteTable& Table() {
    static SpriteTable table;
    return table;
}

// Fetches a sprite's bytes ahead of a pass that reads or frees it (null: nothing).
void PrefetchSprite(const CSprite* sprite) {
    if (!sprite) return;
    const char* bytes = reinterpret_cast<const char*>(sprite);
    for (size_t at = 0; at < sizeof(CSprite); at += 64) __builtin_prefetch(bytes + at, 1);
}

void PlaceName(int32_t index, const char* name) {
    SpriteTable& t = Table();
    t.Unpublish(index);
    t.names[index] = AssetName_Copy(name);
    t.Publish(index);
    if (t.sprites[index]) {
        t.sprites[index]->index = index;
        t.sprites[index]->name = t.names[index].get();
    }
}

}  // namespace

// ---- CSprite basics ----------------------------------------------------------------------------------

CSprite::~CSprite() { Clear(); }

// ---- The sequence that plays the frames ---------------------------------------------------------------

namespace {
SpriteSequenceHooks s_sequenceHooks;
}

void Sprite_SetSequenceHooks(const SpriteSequenceHooks& hooks) { s_sequenceHooks = hooks; }
const SpriteSequenceHooks& Sprite_GetSequenceHooks() { return s_sequenceHooks; }

float Sprite_GetPlaybackSpeed(const CSprite* sprite) {
    float speed = sprite->playbackSpeed;
    int32_t type = sprite->speedType;
    if (sprite->sequence && s_sequenceHooks.getSpeed) s_sequenceHooks.getSpeed(sprite->sequence, &speed, &type);
    return speed;
}

int32_t Sprite_GetPlaybackSpeedType(const CSprite* sprite) {
    float speed = sprite->playbackSpeed;
    int32_t type = sprite->speedType;
    if (sprite->sequence && s_sequenceHooks.getSpeed) s_sequenceHooks.getSpeed(sprite->sequence, &speed, &type);
    return type;
}

void Sprite_SetPlaybackSpeed(CSprite* sprite, float speed, int32_t type) {
    sprite->playbackSpeed = speed;
    sprite->speedType = type;
    if (sprite->sequence && s_sequenceHooks.setSpeed) s_sequenceHooks.setSpeed(sprite->sequence, speed, type);
}

static void DropSequence(CSprite* s) {
    if (s->sequence && s_sequenceHooks.release) s_sequenceHooks.release(s->sequence);
    s->sequence = nullptr;
    s->hasSequence = false;
}

// ---- Nine-slice link ---------------------------------------------------------------------------------

Sprite_GCProxy::Sprite_GCProxy(CSprite* owner) : VXObjectBase(0, KIND_UNSET), sprite(owner) {
    objectKind = OBJECT_KIND_CONTAINER;
    Register();
}

bool Sprite_GCProxy::MarkAndQueue(uint32_t* markBits, int32_t bitCount) {
    const bool marked = VXObjectBase::MarkAndQueue(markBits, bitCount);
    if (marked && sprite && sprite->nineSliceData) sprite->nineSliceData->MarkAndQueue(markBits, bitCount);
    return marked;
}

void Sprite_GCProxy::Release(bool keepMemberTable) {
    ClearMembers(keepMemberTable, nullptr);
    delete this;
}

void Sprite_GCProxy::ReleaseDeferred(bool keepMemberTable, DeferredFreeList* list) {
    ClearMembers(keepMemberTable, list);
    delete this;
}

bool CSprite::NineSliceEnabled() const { return nineSliceData && nineSliceData->enabled; }

// Lets go of the proxy: unpinned with no sprite, the collector frees it.
static void DropProxy(CSprite* s) {
    if (!s->gcProxy) return;
    s->gcProxy->sprite = nullptr;
    GCRoots_Remove(s->gcProxy);
    s->gcProxy = nullptr;
}

void CSprite::SetNineSlice(CNineSliceData* data) {
    nineSliceData = data;
    if (!data) {
        DropProxy(this);
        return;
    }
    if (!gcProxy) {
        gcProxy = new Sprite_GCProxy(this);
        GCRoots_Add(gcProxy);
    }
    GC_WriteBarrier(gcProxy, data);
}

void CSprite::Clear() {
    FreeVectorData();
    vectorFromData = false;
    delete skeleton;
    skeleton = nullptr;
    textureIds.clear();  // pages are freed by whoever clears a run-time sprite (FreeTextures)
    frames.clear();
    ownedEntries.clear();
    framesOwned = false;
    bitmaps.clear();
    delete nineSlice;
    nineSlice = nullptr;
    DropProxy(this);
    nineSliceData = nullptr;
    DropSequence(this);
    num_subimages = 0;
    bbox_left = bbox_top = bbox_right = bbox_bottom = 0;
    width = height = 1;
    xoffset = yoffset = 0;
    transparent = true;
    smooth = false;
    preload = true;
    bboxMode = 0;
    use_mask = true;
    FreeMasks();
    name = nullptr;
    index = 0;
    type = 0;
}

void CSprite::ComputeRadius() {
    // Sizes and origins from game data or scripts can put a corner past the int range.
    auto dist = [](float a, float b) {
        const float d = std::ceil(std::sqrt(a * a + b * b));
        return d < 2147483648.0f ? static_cast<int32_t>(d) : INT32_MAX;
    };
    float w = static_cast<float>(width), h = static_cast<float>(height);
    float ox = static_cast<float>(xoffset), oy = static_cast<float>(yoffset);
    radius = std::max({dist(ox, oy), dist(w - ox, oy), dist(ox, h - oy), dist(w - ox, h - oy)});
}

const TPageEntry* CSprite::GetTexture(int32_t frame) const {
    if (type == 1 || num_subimages <= 0 || frames.empty()) return nullptr;
    int32_t count = std::min<int32_t>(num_subimages, static_cast<int32_t>(frames.size()));
    int32_t i = frame % count;
    if (i < 0) i += count;
    return frames[i];
}

void CSprite::GetFrameRect(int32_t frame, float rect[4]) const {
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
    if (frame < 0 || frame >= num_subimages || frame >= static_cast<int32_t>(frames.size()) || !frames[frame]) return;
    const TPageEntry* e = frames[frame];
    rect[0] = e->xOffset;
    rect[1] = e->yOffset;
    rect[2] = static_cast<float>(e->xOffset + e->width);
    rect[3] = static_cast<float>(e->yOffset + e->height);
}

namespace {
// The frame wrapped into [0, count); the common in-range case skips the division.
int32_t WrapFrame(int32_t frame, int32_t count) {
    if (frame >= 0 && frame < count) return frame;
    int32_t i = frame % count;
    return i < 0 ? i + count : i;
}
}  // namespace

const uint8_t* CSprite::GetMaskData(int32_t frame) const {
    if (!generatedMasks.empty()) {
        int32_t count = static_cast<int32_t>(generatedMasks.size());
        int32_t i = perFrameMasks ? WrapFrame(frame, count) : 0;
        return generatedMasks[i].empty() ? nullptr : generatedMasks[i].data();
    }
    if (!maskData || dataMaskCount < 1) return nullptr;
    if (!perFrameMasks) return maskData;
    int32_t i = WrapFrame(frame, dataMaskCount);
    return maskData + static_cast<int64_t>(i) * Mask_Size(width, height);
}

bool CSprite::MaskPixelSet(int32_t x, int32_t y, const uint8_t* mask) const {
    if (!mask) return true;
    int64_t row = (width + 7) / 8;
    return (mask[y * row + (x >> 3)] >> (7 - (x & 7))) & 1;
}

void CSprite::FreeMasks() {
    if (!masksOwned) return;
    generatedMasks.clear();
    masksOwned = false;
}

void CSprite::SetBBox(float left, float top, float right, float bottom) {
    if (bboxMode != 2) return;
    bbox_left = left;
    bbox_top = top;
    bbox_right = right;
    bbox_bottom = bottom;
}

void CSprite::SetBBoxMode(int32_t mode) {
    if (static_cast<uint32_t>(mode) > 2 || mode == bboxMode) return;
    bboxMode = mode;
    ComputeRadius();
    if (mode == 2) return;
    if (mode == 1 || !transparent) {
        bbox_left = bbox_top = 0;
        bbox_right = static_cast<float>(width - 1);
        bbox_bottom = static_cast<float>(height - 1);
        return;
    }
    if (num_subimages == 0) {
        bbox_left = bbox_top = bbox_right = bbox_bottom = 0;
        return;
    }
    // Automatic: the union of the opaque pixels of the frame bitmaps; frames whose pixels are
    // only on texture pages use their masks' solid pixels instead.
    float l = static_cast<float>(width - 1), t = static_cast<float>(height - 1), r = 0, b = 0;
    bool any = false;
    for (const SpriteFrameBitmap& bm : bitmaps)
        for (int32_t y = 0; y < bm.height; ++y)
            for (int32_t x = 0; x < bm.width; ++x)
                if (bm.Alpha(x, y) != 0) {
                    any = true;
                    l = std::min(l, static_cast<float>(x));
                    r = std::max(r, static_cast<float>(x));
                    t = std::min(t, static_cast<float>(y));
                    b = std::max(b, static_cast<float>(y));
                }
    for (int32_t f = 0; bitmaps.empty() && f < num_subimages; ++f) {
        const uint8_t* mask = GetMaskData(f);
        if (!mask) continue;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (MaskPixelSet(x, y, mask)) {
                    any = true;
                    l = std::min(l, static_cast<float>(x));
                    r = std::max(r, static_cast<float>(x));
                    t = std::min(t, static_cast<float>(y));
                    b = std::max(b, static_cast<float>(y));
                }
    }
    if (any) {
        bbox_left = l;
        bbox_top = t;
        bbox_right = r;
        bbox_bottom = b;
    }
}

namespace {
// Maps an edge of the unstretched frame into the stretched nine-slice frame (one axis).
float MapSliceEdge(float v, float size, float lo, float hi, float stretched) {
    float g0, s;
    if (lo > stretched) {
        g0 = stretched;
        s = 0;
    } else {
        g0 = lo;
        s = lo + hi > stretched ? 0 : stretched - (lo + hi);
    }
    float out;
    if (v <= lo) out = v;
    else if (v >= size - hi) out = v - (size - hi) + (s + g0);
    else out = (v - lo) / (size - hi - lo) * s + g0;
    return std::min(out, stretched);
}
}  // namespace

void CSprite::ComputeBoundingBox(float box[4], float xs, float ys) const {
    float c = g_CollisionCompatMode ? 1.0f : 0.0f;
    float axs = std::fabs(xs), ays = std::fabs(ys);
    float L = bbox_left, T = bbox_top, R = bbox_right, B = bbox_bottom;
    float ox = static_cast<float>(xoffset), oy = static_cast<float>(yoffset);
    float left, top, right, bottom;
    if (!NineSliceEnabled()) {
        left = (L - ox) * axs;
        right = (R + 1 - ox) * axs;
        top = (T - oy) * ays;
        bottom = (B + 1 - oy) * ays;
    } else {
        float E = width * axs, F = height * ays;
        if (L == 0 && T == 0 && std::trunc(R + 1) == std::trunc(width - 1 + c) &&
            std::trunc(B + 1) == std::trunc(height - 1 + c)) {
            left = top = 0;
            right = (R + 1) * axs;
            bottom = (B + 1) * ays;
        } else {
            const CNineSliceData& n = *nineSliceData;
            left = MapSliceEdge(L, static_cast<float>(width), static_cast<float>(n.left), static_cast<float>(n.right), E);
            right = MapSliceEdge(R + 1, static_cast<float>(width), static_cast<float>(n.left), static_cast<float>(n.right), E);
            top = MapSliceEdge(T, static_cast<float>(height), static_cast<float>(n.top), static_cast<float>(n.bottom), F);
            bottom = MapSliceEdge(B + 1, static_cast<float>(height), static_cast<float>(n.top), static_cast<float>(n.bottom), F);
        }
        left -= ox * axs;
        right -= ox * axs;
        top -= oy * ays;
        bottom -= oy * ays;
    }
    if (xs < 0) {
        left = -left;
        right = -right;
    }
    if (ys < 0) {
        top = -top;
        bottom = -bottom;
    }
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    box[0] = left;
    box[1] = top;
    box[2] = right - c;
    box[3] = bottom - c;
}

// ---- Sprite table ------------------------------------------------------------------------------------

CSprite* Sprite_Get(int32_t index) {
    SpriteTable& t = Table();
    if (index < 0 || index >= static_cast<int32_t>(t.sprites.size())) return nullptr;
    return t.sprites[index].get();
}

bool Sprite_Exists(int32_t index) { return Sprite_Get(index) != nullptr; }

int32_t Sprite_Find(const char* name) {
    if (!name) return -1;
    SpriteTable& t = Table();
    const int32_t* found = t.byName.Find(name);
    return found ? *found : -1;
}

const char* Sprite_GetName(int32_t index) {
    if (!Sprite_Exists(index)) return "<undefined>";
    const auto& name = Table().names[index];
    return name ? name.get() : "<undefined>";
}

int32_t Sprite_Count() { return static_cast<int32_t>(Table().sprites.size()); }

int32_t Sprite_CountLive() {
    int32_t live = 0;
    for (const auto& s : Table().sprites) live += s ? 1 : 0;
    return live;
}

int32_t Sprite_Add(CSprite* sprite, const std::string& name) {
    SpriteTable& t = Table();
    int32_t index = static_cast<int32_t>(t.sprites.size());
    t.sprites.emplace_back(sprite);
    t.names.emplace_back();
    PlaceName(index, name.c_str());
    return index;
}

int32_t Sprite_NewSlot() {
    SpriteTable& t = Table();
    const int32_t index = static_cast<int32_t>(t.sprites.size());
    char name[32];
    std::snprintf(name, sizeof name, "__newsprite%d", index);
    t.sprites.push_back(SpritePtr(new CSprite()));
    t.names.push_back(AssetName_Copy(name));
    t.sprites[index]->index = index;
    t.sprites[index]->name = t.names[index].get();
    return index;
}

void Sprite_DropLastSlot() {
    SpriteTable& t = Table();
    if (t.sprites.empty()) return;
    const int32_t last = static_cast<int32_t>(t.sprites.size()) - 1;
    t.Unpublish(last);
    t.sprites.pop_back();
    t.names.pop_back();
}

CSprite* Sprite_Refill(int32_t index) {
    SpriteTable& t = Table();
    if (index < 0 || index >= static_cast<int32_t>(t.sprites.size())) return nullptr;
    if (!t.sprites[index]) {
        t.sprites[index] = SpritePtr(new CSprite());
        if (!t.names[index]) {
            char name[32];
            std::snprintf(name, sizeof name, "__newsprite%d", index);
            t.names[index] = AssetName_Copy(name);
        }
        t.sprites[index]->index = index;
        t.sprites[index]->name = t.names[index].get();
    }
    return t.sprites[index].get();
}

void Sprite_PublishName(int32_t index) {
    SpriteTable& t = Table();
    if (index < 0 || index >= static_cast<int32_t>(t.sprites.size())) return;
    if (!t.names[index]) return;
    t.Publish(index);
    if (t.sprites[index]) {
        t.sprites[index]->index = index;
        t.sprites[index]->name = t.names[index].get();
    }
}

bool Sprite_Delete(int32_t index) {
    SpriteTable& t = Table();
    if (!Sprite_Exists(index)) return false;
    TextureLoadManager_AbandonSpriteRequests(index);  // its loads still on their way end abandoned
    t.sprites[index]->FreeTextures();
    t.sprites[index].reset();
    t.Unpublish(index);
    t.names[index].reset();
    return true;
}

int32_t Sprite_AddEmpty() {
    int32_t index = Sprite_Count();
    char name[32];
    std::snprintf(name, sizeof name, "__newsprite%d", index);
    return Sprite_Add(new CSprite(), name);
}

SpriteExtensionRecord* Sprite_AddForExtension(int32_t* index, int32_t a, int32_t b, int32_t c, int32_t d) {
    int32_t added = Sprite_AddEmpty();
    if (index) *index = added;
    return new SpriteExtensionRecord{added, c, a, b, d};
}

void Sprite_Init() {
    SpriteTable& t = Table();
    t.byName.Release();
    // First to last, each pointer kept until all are gone, as the vector's clear does it; the
    // sprites a few slots on are fetched ahead, because a table of thousands loaded long ago
    // has left the cache and each destructor would otherwise wait on memory in turn.
    constexpr size_t kAhead = 4;
    const size_t count = t.sprites.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) PrefetchSprite(t.sprites[i + kAhead].get());
        if (CSprite* sprite = t.sprites[i].get()) SpriteRelease{}(sprite);
    }
    for (auto& sprite : t.sprites) (void)sprite.release();
    t.sprites.clear();
    t.names.clear();
    DropEmptyBlock();
}

void Sprite_Free() { Sprite_Init(); }

// ---- SPRT chunk --------------------------------------------------------------------------------------

namespace {

bool ReadFrameList(GameDataView& file, CSprite* s, uint32_t at, uint32_t count) {
    if (!file.CheckCount(at, count, 4)) return false;
    if (count > 0x7FFFFFFFu) return file.Fail("sprite %s: frame count %u out of range", s->name, count);
    s->frames.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry;
        if (!file.U32At(at + 4 * i, &entry)) return false;
        if (entry == 0) continue;
        uint8_t* bytes = nullptr;
        const uint8_t* cbytes = nullptr;
        if (!file.BytesAt(entry, sizeof(TPageEntry), &cbytes)) return false;
        bytes = const_cast<uint8_t*>(cbytes);  // the image lives for the whole run
        s->frames[i] = reinterpret_cast<TPageEntry*>(bytes);
    }
    s->num_subimages = static_cast<int32_t>(count);
    uint32_t maskAt = at + 4 * count;
    int32_t m;
    if (!file.I32At(maskAt, &m)) return false;
    if (m >= 1) {
        int64_t size = Mask_Size(s->width, s->height);
        if (size <= 0) return file.Fail("sprite %s: masks of a frame %dx%d", s->name, s->width, s->height);
        if (!file.CheckRange(maskAt + 4, static_cast<uint64_t>(m) * static_cast<uint64_t>(size))) return false;
        s->maskData = file.Data() + maskAt + 4;
        s->dataMaskCount = m;
        s->perFrameMasks = m == s->num_subimages;
    }
    s->ComputeRadius();
    return true;
}

bool ReadNineSliceBlock(GameDataView& file, CSprite* s, uint32_t at) {
    int32_t w[10];
    for (int i = 0; i < 10; ++i)
        if (!file.I32At(at + 4 * i, &w[i])) return false;
    auto* n = new NineSliceSettings();
    n->left = w[0];
    n->top = w[1];
    n->right = w[2];
    n->bottom = w[3];
    n->enabled = w[4] != 0;
    for (int i = 0; i < 5; ++i) n->tileMode[i] = w[5 + i];
    delete s->nineSlice;
    s->nineSlice = n;
    auto* data = new CNineSliceData();
    data->CopySettingsFrom(*n);
    data->layoutStale = true;
    s->SetNineSlice(data);
    return true;
}

// A count, then that many page-entry offsets (0: a null frame), as the sprite's frames.
bool ReadEntryList(GameDataView& file, CSprite* s, uint32_t at, uint32_t* count) {
    if (!file.U32At(at, count) || !file.CheckCount(at + 4, *count, 4)) return false;
    s->frames.assign(*count, nullptr);
    for (uint32_t i = 0; i < *count; ++i) {
        uint32_t entry;
        const uint8_t* bytes = nullptr;
        if (!file.U32At(at + 4 + 4 * i, &entry)) return false;
        if (entry == 0) continue;
        if (!file.BytesAt(entry, sizeof(TPageEntry), &bytes)) return false;
        s->frames[i] = reinterpret_cast<TPageEntry*>(const_cast<uint8_t*>(bytes));
    }
    return true;
}

// The skeleton of a kind-2 record: the atlas pages' frames, then the skeleton format version, a
// word not used, the two text lengths and the format's page values, the scrambled JSON and atlas
// texts, and the page image (formats 0 and 1) or the page records (2 and 3). Lengths and counts
// that run past the file fail the load; a skeleton that does not read is reported and the load
// goes on with a skeleton sprite without skeleton data.
bool ReadSkeletonRecord(GameDataView& file, CSprite* s, uint32_t next, const char* name) {
    uint32_t count;
    if (!ReadEntryList(file, s, next, &count)) return false;
    const uint32_t at = next + 4 + 4 * count;
    int32_t w[7];
    if (!file.CheckRange(at, 16)) return false;
    for (int i = 0; i < 4; ++i) file.I32At(at + 4 * static_cast<uint32_t>(i), &w[i]);
    const int32_t version = w[0], jsonLength = w[2], atlasLength = w[3];
    s->num_subimages = 2147483647;
    auto data = std::make_unique<SkeletonAnimData>();
    bool read = false;
    if (version >= 0 && version <= 3) {
        const uint32_t pageWords = version < 2 ? 3 : 1;
        if (!file.CheckRange(at + 16, 4 * pageWords)) return false;
        for (uint32_t i = 0; i < pageWords; ++i) file.I32At(at + 16 + 4 * i, &w[4 + i]);
        if (jsonLength < 0 || atlasLength < 0)
            return file.Fail("sprite %s: skeleton text lengths %d and %d", name, jsonLength, atlasLength);
        const uint32_t texts = at + 16 + 4 * pageWords;
        const uint64_t textBytes = static_cast<uint64_t>(jsonLength) + static_cast<uint64_t>(atlasLength);
        const uint8_t* bytes = nullptr;
        if (!file.BytesAt(texts, textBytes, &bytes)) return false;
        const uint64_t after = texts + textBytes;
        if (version < 2) {
            // The page values: the byte length of the page image after the texts, width, height.
            const int32_t imageLength = w[4];
            const uint8_t* image = nullptr;
            if (imageLength < 0 || (imageLength > 0 && !file.BytesAt(static_cast<uint32_t>(after), imageLength, &image)))
                return imageLength < 0 ? file.Fail("sprite %s: skeleton page image length %d", name, imageLength) : false;
            read = data->LoadFromGameData(bytes, jsonLength, atlasLength, imageLength, w[5], w[6], image);
        } else {
            const int32_t pages = w[4];
            const uint8_t* records = nullptr;
            if (pages < 0) return file.Fail("sprite %s: skeleton page count %d", name, pages);
            if (!file.BytesAt(static_cast<uint32_t>(after), static_cast<uint64_t>(pages) * 12, &records)) return false;
            read = data->LoadFromGameDataPages(bytes, jsonLength, atlasLength, pages, records, s);
        }
    } else {
        data->error = "skeleton format " + std::to_string(version) + " is not supported";
    }
    if (read && data->IsValid()) {
        delete s->skeleton;
        s->skeleton = data.release();
        return true;
    }
    Skeleton_NoteError(name, data->error);
    const std::string bar(77, '!');
    g_ReleaseConsole->Output("%s\n%s\nSpine Error Detected: %s - %s\n%s\n%s\n", bar.c_str(), bar.c_str(), name,
                             data->error.c_str(), bar.c_str(), bar.c_str());
    return true;
}

bool LoadRecord(GameDataView& file, uint32_t at, CSprite* s, const char** name, bool newFormat, uint32_t chunkEnd) {
    uint32_t w[15];
    if (!file.CheckRange(at, 60)) return false;
    for (int i = 0; i < 15; ++i) file.U32At(at + 4 * i, &w[i]);
    if (!file.RequiredStringAt(w[0], name)) return false;
    s->name = *name;
    s->width = static_cast<int32_t>(w[1]);
    s->height = static_cast<int32_t>(w[2]);
    if (s->width < 0 || s->height < 0) return file.Fail("sprite %s: size %dx%d", *name, s->width, s->height);
    s->bbox_left = static_cast<float>(static_cast<int32_t>(w[3]));
    s->bbox_right = static_cast<float>(static_cast<int32_t>(w[4]));
    s->bbox_bottom = static_cast<float>(static_cast<int32_t>(w[5]));
    s->bbox_top = static_cast<float>(static_cast<int32_t>(w[6]));
    s->transparent = w[7] != 0;
    s->smooth = w[8] != 0;
    s->preload = w[9] != 0;
    s->bboxMode = static_cast<int32_t>(w[10]);
    s->use_mask = w[11] == 1;
    s->rotated_bounds = w[11] == 2;
    s->xoffset = static_cast<int32_t>(w[12]);
    s->yoffset = static_cast<int32_t>(w[13]);
    int32_t frameWord = static_cast<int32_t>(w[14]);
    if (frameWord != -1) {
        s->type = 0;
        uint32_t count = static_cast<uint32_t>(frameWord);
        uint32_t list = at + 60;
        if (newFormat && count == 0) {
            if (!file.U32At(at + 60, &count)) return false;
            list = at + 64;
        }
        return ReadFrameList(file, s, list, count);
    }
    int32_t version, type;
    if (!file.I32At(at + 60, &version) || !file.I32At(at + 64, &type)) return false;
    s->type = type;
    uint32_t next = at + 68;
    if (newFormat) {
        int32_t speedType;
        if (!file.F32At(at + 68, &s->playbackSpeed) || !file.I32At(at + 72, &speedType)) return false;
        s->speedType = speedType;
        next = at + 76;
        if (version >= 2) {
            uint32_t sequence;
            if (!file.U32At(at + 76, &sequence)) return false;
            if (sequence != 0) {
                if (s_sequenceHooks.read) {
                    // The sequence's origin becomes the sprite's.
                    float ox = 0, oy = 0;
                    DropSequence(s);
                    s->sequence = s_sequenceHooks.read(file, sequence, &ox, &oy);
                    if (!s->sequence) return false;
                    s->xoffset = static_cast<int32_t>(ox);
                    s->yoffset = static_cast<int32_t>(oy);
                } else if (!file.CheckRange(sequence, 4)) {
                    return false;
                }
                s->hasSequence = true;
            }
            next = at + 80;
        }
        if (version >= 3) {
            uint32_t nine;
            if (!file.U32At(at + 80, &nine)) return false;
            if (nine != 0 && !ReadNineSliceBlock(file, s, nine)) return false;
            next = at + 84;
        }
    }
    switch (type) {
        case 0: {
            uint32_t count = 0;
            if (newFormat) {
                if (!file.U32At(next, &count)) return false;
                next += 4;
            }
            return ReadFrameList(file, s, next, count);
        }
        case 1: {
            int32_t vectorVersion;
            if (!file.I32At(next, &vectorVersion)) return false;
            next += 4;
            if (vectorVersion >= 8) {
                uint32_t count;
                if (!ReadEntryList(file, s, next, &count)) return false;
                next += 4 + 4 * count;
            }
            // The payload has no length of its own: it may run to the end of the chunk at most.
            s->vectorFromData = true;
            if (next <= chunkEnd) s->LoadVectorData(file.Data() + next, chunkEnd - next, s->xoffset, s->yoffset);
            return true;
        }
        case 2: return ReadSkeletonRecord(file, s, next, *name);
        default:
            return file.Fail("sprite %s: unknown sprite type %d", *name, type);
    }
}

}  // namespace

bool Sprite_Load(GameDataView& file, const GameDataChunk& chunk, bool newFormatGame) {
    const char* saved = file.Context();
    file.SetContext("SPRT");
    GameDataList list;
    bool ok = file.ListAt(chunk.payloadOffset, &list);
    SpriteTable& t = Table();
    if (ok) {
        t.byName.Release();
        // Room for every name at once: the index never grows while the sprites load.
        t.byName.Rehash(static_cast<int32_t>(std::min<uint32_t>(list.count, 1u << 15)) * 2);
        t.sprites.clear();
        t.names.clear();
        t.sprites.resize(list.count);
        t.names.resize(list.count);
        // Room in one block for the sprites of the list (a list longer than that takes its
        // further sprites one by one).
        DropEmptyBlock();
        if (!s_block.first && list.count > 0) {
            const size_t capacity = std::min<size_t>(list.count, size_t{1} << 16);
            if (void* block = MM_Alloc(capacity * sizeof(CSprite)))
                s_block = SpriteBlock{static_cast<CSprite*>(block), capacity, 0, 0};
        }
    }
    uint32_t read = 0;  // slots before this one are read (or empty)
    for (uint32_t i = 0; ok && i < list.count; ++i) {
        uint32_t at;
        ok = file.ListEntry(list, i, &at);
        if (!ok) break;
        read = i + 1;
        if (at == 0) continue;
        SpritePtr sprite = NewLoadedSprite();
        const char* name = nullptr;
        ok = LoadRecord(file, at, sprite.get(), &name, newFormatGame, chunk.End());
        if (!ok) {
            read = i;
            break;
        }
        t.names[i] = AssetName_Copy(name);
        sprite->index = static_cast<int32_t>(i);
        sprite->name = t.names[i].get();
        t.sprites[i] = std::move(sprite);
    }
    // The names go into the index in slot order once the records are read (a later sprite of
    // the same name takes it, as when each is added as it loads): the index is then filled in
    // one pass while it stays in the cache, rather than between records that push it out.
    constexpr uint32_t kAhead = 8;
    for (uint32_t i = 0; i < read; ++i) {
        if (i + kAhead < read && t.names[i + kAhead]) __builtin_prefetch(t.names[i + kAhead].get());
        if (t.sprites[i]) t.Publish(static_cast<int32_t>(i));
    }
    file.SetContext(saved);
    return ok;
}
