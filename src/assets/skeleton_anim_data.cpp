/*
 * Builds a SkeletonAnimData from an atlas text and a JSON text and turns it into a sprite. Files
 * read at once and game data go through ReadTexts; an image-load request collects its two texts in
 * OnTextRead and parses them in ParseSkeleton. The atlas is read first, because the JSON reader is
 * built on it, and its page callback picks the texture source: an image file, the page table, or a
 * record for FinishPageTextures to complete later. Sprite_TakeSkeleton then hands the data to a
 * sprite and measures it.
 */
#include "assets/skeleton_anim_data.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "assets/sprite.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/file_locations.h"
#include "render/image_decode.h"
#include "render/texture_load.h"
#include "render/texture_page.h"
#include "render/tpage_entry.h"
#include "runtime/console.h"
#include "runtime/job_manager.h"
#include "runtime/memory_manager.h"
#include "runtime/named_mutex.h"
#include "runtime/shared_string.h"
#include "skeleton/atlas.h"
#include "skeleton/clipper.h"
#include "skeleton/geometry.h"
#include "skeleton/skeleton.h"
#include "skeleton/skeleton_json.h"

// ---- Text scrambling ----------------------------------------------------------------------------

void Skeleton_Unscramble(uint8_t* text, size_t length) {
    // The key depends on the seed and the byte's position, not on the text, so a text has to be
    // run from its first byte, in one go and once only.
    uint8_t key = kSkeletonTextSeed;
    for (size_t i = 0; i < length; ++i) {
        text[i] = static_cast<uint8_t>(text[i] - key);
        // Computed as int, at most 255 * 256 = 65280, then cut to its low byte: a key of 3 steps
        // to 12, 12 to 156 and 156 to 172.
        key = static_cast<uint8_t>(key * (key + 1));
    }
}

// ---- Load errors ---------------------------------------------------------------------------------

namespace {

struct ErrorLog {
    int32_t count = 0;
    std::string last;
};
ErrorLog& Errors() {
    static ErrorLog log;
    return log;
}

// A whole file, save area first, then the program folder (MemoryManager's block, null when it
// is in neither).
uint8_t* ReadWhole(const char* name, int32_t* size) {
    *size = 0;
    // Once the save area has the name its answer stands: a save file that fails to read is not
    // replaced by the program folder's copy.
    if (LoadSave_SaveFileExists(name)) return LoadSave_ReadSaveFile(name, size);
    return LoadSave_ReadBundleFile(name, size);
}

// Built byte by byte, so p needs no alignment and the host's byte order does not matter: 01 02 00
// 00 gives 513. The casts come before the shifts to keep a high top byte out of the sign bit of an
// int.
uint32_t LittleWord(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// A plain carrier without a destructor: whoever holds it last must free the pixels, which
// TextureFromPixels does.
struct DecodedPixels {
    uint8_t* pixels = nullptr;  // malloc
    int32_t width = 0, height = 0;
};

// Takes over the decoder's buffer. The target is a local of DecodePageImage, so this has to run
// before Image_Decode returns.
void KeepDecoded(uint8_t* pixels, int32_t width, int32_t height, void* user) {
    auto* out = static_cast<DecodedPixels*>(user);
    out->pixels = pixels;
    out->width = width;
    out->height = height;
}

// A page image by its first bytes: "RAW " (width and height in the next two words, pixels from
// byte 16), GIF, PNG, the compressed texture format or JPEG. Null for anything else, and for an
// image that does not decode.
DecodedPixels DecodePageImage(const uint8_t* bytes, int32_t size) {
    DecodedPixels out;
    // Null bytes are allowed, so callers can pass on a failed read unchecked; four bytes are the
    // least the signature test needs.
    if (!bytes || size < 4) return out;
    if (std::memcmp(bytes, "RAW ", 4) == 0) {
        if (size < 16) return out;
        const uint32_t w = LittleWord(bytes + 4), h = LittleWord(bytes + 8);
        const uint64_t need = uint64_t{w} * h * 4;
        // The products are 64-bit because 65536 x 65536 would wrap to 0 in 32 bits, and the size
        // test above keeps size - 16 from going below zero. A 64 x 32 image needs 8192 bytes of
        // pixels, so at least 8208 in all.
        if (w == 0 || h == 0 || uint64_t{w} * h > IMAGE_MAX_PIXELS || need > static_cast<uint64_t>(size) - 16) return out;
        out.pixels = static_cast<uint8_t*>(std::malloc(need));
        if (!out.pixels) return out;
        std::memcpy(out.pixels, bytes + 16, need);
        out.width = static_cast<int32_t>(w);
        out.height = static_cast<int32_t>(h);
        return out;
    }
    const int32_t format = Image_FormatOf(bytes, size);
    if (format == IMAGE_FORMAT_NONE) return out;
    // Decoded here, on this thread; a failure is logged by the decoder, never raised.
    Image_Decode(format, bytes, size, KeepDecoded, &out, -1, false, false);
    return out;
}

// A texture of the image's own size from decoded pixels (freed); -1 when none can be made.
int32_t TextureFromPixels(DecodedPixels image) {
    // The pixels are freed on every path, also when no texture comes of them. The caller's own
    // copy of the struct keeps its width and height, but its pointer is dead afterwards.
    int32_t id = -1;
    if (image.pixels && image.width > 0 && image.height > 0)
        id = GR_Texture_AddFromData(image.width, image.height, image.pixels,
                                    static_cast<int32_t>(int64_t{image.width} * image.height * 4));
    std::free(image.pixels);
    return id;
}

// Every region and mesh attachment's page coordinates again (after a page took another size).
void UpdateAttachmentUVs(skel::SkeletonData& data) {
    // The atlas regions must carry their new coordinates before this runs. Attachments that are
    // neither region nor mesh are passed over.
    for (const auto& skin : data.skins)
        for (int32_t slot = 0; slot < skin->SlotCount(); ++slot)
            for (const skel::Skin::Entry& e : skin->Entries(slot)) {
                if (auto* region = dynamic_cast<skel::RegionAttachment*>(e.attachment.get()))
                    skel::RegionAttachment_UpdateRegion(*region);
                else if (auto* mesh = dynamic_cast<skel::MeshAttachment*>(e.attachment.get()))
                    skel::MeshAttachment_UpdateUVs(*mesh);
            }
}

}  // namespace

int32_t Skeleton_ErrorCount() { return Errors().count; }
// The reference stays good, but the text behind it changes with the next noted error or reset.
const std::string& Skeleton_LastError() { return Errors().last; }
void Skeleton_ResetErrors() { Errors() = ErrorLog{}; }

// ---- Page textures -----------------------------------------------------------------------------------

void SkeletonAtlas_CreatePageTexture(skel::AtlasPage& page, const char* path, void* user) {
    auto* data = static_cast<SkeletonAnimData*>(user);
    // An atlas read for an image-load request: the page image is read (and decoded) with the
    // request, and its texture made when the sprite is built (FinishPageTextures).
    if (auto* request = static_cast<ImageLoadRequest*>(page.atlas ? page.atlas->rendererObject : nullptr)) {
        // The record points into the atlas, so the atlas must live until FinishPageTextures has
        // used it; ParseSkeleton drops these records when the parse fails.
        ImageLoadAtlasPage image;
        image.file = path ? path : "";
        image.page = &page;
        request->atlasPages.push_back(std::move(image));
        return;
    }
    if (!data) return;
    if (data->pageTable.empty()) {
        // A file load: the page image beside the atlas gives the texture and the page's size.
        int32_t size = 0;
        uint8_t* bytes = path ? ReadWhole(path, &size) : nullptr;
        // Only noted here; Sprite_TakeSkeleton prints the warning, where the sprite's name is
        // known.
        if (!bytes || size <= 0) data->unreadPages.emplace_back(path ? path : "");
        DecodedPixels image = DecodePageImage(bytes, size);
        if (bytes) MemoryManager::Free(bytes);
        // An image that does not decode is no load error: the page keeps its size from the atlas
        // text and simply gets no texture.
        if (!image.pixels) return;
        const int32_t width = image.width, height = image.height;
        const int32_t id = TextureFromPixels(image);
        if (id < 0) return;
        auto* texture = new SkeletonPageTexture;
        texture->textureId = id;
        page.rendererObject = texture;
        page.width = width;
        page.height = height;
        return;
    }
    // A game-data load: the next page of the table, the last one again when the atlas has more.
    const int32_t last = static_cast<int32_t>(data->pageTable.size()) - 1;
    // nextPage stops at the last entry. With a table of two and an atlas of three pages, the pages
    // take entries 0, 1 and 1.
    const SkeletonTablePage& entry = data->pageTable[static_cast<size_t>(std::min(data->nextPage, last))];
    auto* texture = new SkeletonPageTexture;
    texture->entry = entry.entry;
    texture->textureId = entry.textureId;
    page.rendererObject = texture;
    page.width = entry.width;
    page.height = entry.height;
    if (data->nextPage < last) ++data->nextPage;
}

void SkeletonAtlas_DisposePageTexture(skel::AtlasPage& page, void* user) {
    auto* texture = static_cast<SkeletonPageTexture*>(page.rendererObject);
    page.rendererObject = nullptr;
    if (!texture) return;
    const auto* data = static_cast<const SkeletonAnimData*>(user);
    // The texture itself is given back only while texturesOwned is set, which Free arranges around
    // the atlas reset; the small page record is deleted either way.
    if (data && data->texturesOwned && texture->textureId != -1 && !texture->notOwned)
        GR_Texture_Free(texture->textureId);
    delete texture;
}

int32_t SkeletonPage_TextureId(const skel::AtlasPage* page) {
    const auto* texture = page ? static_cast<const SkeletonPageTexture*>(page->rendererObject) : nullptr;
    if (!texture) return -1;
    // A page with an entry asks it for the texture page on each call, so the answer follows the
    // entry if that changes. Without an entry the page's own texture is used; -1 means nothing to
    // draw with.
    return texture->entry ? texture->entry->texturePage : texture->textureId;
}

// ---- SkeletonAnimData --------------------------------------------------------------------------------

SkeletonAnimData::SkeletonAnimData() = default;

// Free has to run before the members go by themselves, because it sets the flag that lets the
// atlas release its textures.
SkeletonAnimData::~SkeletonAnimData() { Free(); }

namespace {

// "hero/skel.json" -> folder "hero/", name "skel" (the extension after the last ".", the name
// from the last "/" or "\"; without a separator the folder is empty).
void SplitPath(const std::string& path, std::string* folder, std::string* name) {
    const size_t separator = path.find_last_of("/\\");
    const size_t start = separator == std::string::npos ? 0 : separator + 1;
    size_t dot = path.find_last_of('.');
    // A dot inside the folder is no extension: in "a.b/skel" the dot at 1 lies before the name's
    // start at 4, so the name is "skel".
    if (dot == std::string::npos || dot < start) dot = path.size();
    *folder = path.substr(0, start);
    *name = path.substr(start, dot - start);
}

}  // namespace

// With request -1 the result tells whether the skeleton loaded. With a real request, true only
// means that the reads were started, and the outcome appears later in the request's state.
bool SkeletonAnimData::Load(const char* path, int32_t request) {
    std::string folder, name;
    SplitPath(path ? path : "", &folder, &name);
    // An empty table is what tells the page callback to look for image files, so leftovers of a
    // game-data load must go first.
    pageTable.clear();
    nextPage = 0;
    if (request == -1) return LoadFiles(name, folder);
    return LoadFilesAsync(name, folder, request);
}

bool SkeletonAnimData::ReadTexts(const char* jsonText, size_t jsonLength, const char* atlasText, size_t atlasLength,
                                 const std::string& folder) {
    // The callbacks get this object as their user pointer, again when the pages are disposed of,
    // so it must stay at its address while the atlas lives. The null in place of a request makes
    // the pages get their textures during the read.
    const skel::AtlasCallbacks callbacks{SkeletonAtlas_CreatePageTexture, SkeletonAtlas_DisposePageTexture, this};
    std::string why;
    atlas = skel::Atlas_Read(std::string_view(atlasText, atlasLength), folder, callbacks, nullptr, &why);
    if (!atlas) {
        error = why;
        g_DebugConsole->Output("Error: %s\n", error.c_str());
        return false;
    }
    if (!atlas->regions.empty()) {
        const skel::AtlasRegion& r = *atlas->regions.front();
        g_DebugConsole->Output("First region name: %s, x: %d, y: %d\n", r.name.c_str(), r.x, r.y);
    }
    if (!atlas->pages.empty()) {
        const skel::AtlasPage& p = *atlas->pages.front();
        g_DebugConsole->Output("First page name: %s, size: %d, %d\n", p.name.c_str(), p.width, p.height);
    }
    json = std::make_unique<skel::SkeletonJson>(atlas.get());
    skeletonData = json->Read(std::string_view(jsonText, jsonLength));
    // The atlas and its page textures remain after a JSON failure, until Free or the destructor
    // clears them.
    if (!skeletonData) {
        error = json->Error();
        g_DebugConsole->Output("Error: %s\n", error.c_str());
        return false;
    }
    g_DebugConsole->Output("Default skin name: %s\n",
                           skeletonData->defaultSkin ? skeletonData->defaultSkin->name.c_str() : "");
    error.clear();
    return true;
}

bool SkeletonAnimData::LoadFiles(const std::string& name, const std::string& folder) {
    const std::string atlasName = folder + name + ".atlas", jsonName = folder + name + ".json";
    int32_t atlasSize = 0, jsonSize = 0;
    uint8_t* atlasBytes = ReadWhole(atlasName.c_str(), &atlasSize);
    uint8_t* jsonBytes = ReadWhole(jsonName.c_str(), &jsonSize);
    bool read = false;
    if (atlasBytes && jsonBytes) {
        read = ReadTexts(reinterpret_cast<const char*>(jsonBytes), static_cast<size_t>(jsonSize),
                         reinterpret_cast<const char*>(atlasBytes), static_cast<size_t>(atlasSize), folder);
    } else {
        // Both files are needed. When both are missing, the message names the atlas.
        error = "Unable to read " + (atlasBytes ? jsonName : atlasName);
        g_DebugConsole->Output("Error: %s\n", error.c_str());
    }
    // Freed whether or not the parse worked; the string views given to the parsers must not be
    // used past this point.
    if (atlasBytes) MemoryManager::Free(atlasBytes);
    if (jsonBytes) MemoryManager::Free(jsonBytes);
    return read;
}

// ---- The asynchronous form (sprite_add_ext) ----

namespace {

// Travels through a read as its user pointer and tells OnTextRead which request and which of the
// two texts arrived. Allocated for one read, deleted by OnTextRead.
struct TextKey {
    int32_t request;
    bool atlas;
};

// Runs with the texture-load mutex held, which ParseJob sees to. It ends by storing a state:
// IMAGE_NO_DATA without a skeleton object, IMAGE_READ_FAILED when a text is missing or does not
// parse, IMAGE_READ_IMAGES when the page images can follow.
void ParseSkeleton(ImageLoadRequest* r) {
    auto* data = static_cast<SkeletonAnimData*>(r->skeleton.get());
    if (!data) {
        r->state.store(IMAGE_NO_DATA);
        return;
    }
    if (!r->atlasRead || !r->jsonRead) {
        r->state.store(IMAGE_READ_FAILED);
        return;
    }
    // The atlas carries the request while it is read, so that its pages are recorded for the
    // request to read rather than made now.
    const skel::AtlasCallbacks callbacks{SkeletonAtlas_CreatePageTexture, SkeletonAtlas_DisposePageTexture, data};
    std::string why;
    data->atlas = skel::Atlas_Read(r->atlasText, r->atlasFolder, callbacks, r, &why);
    if (data->atlas) {
        data->json = std::make_unique<skel::SkeletonJson>(data->atlas.get());
        data->skeletonData = data->json->Read(r->jsonText);
        if (!data->skeletonData) why = data->json->Error();
    }
    r->atlasText.clear();
    r->jsonText.clear();
    if (!data->skeletonData) {
        // These records point at pages of a skeleton that will not be used, so no image should be
        // read for them.
        r->atlasPages.clear();
        data->error = why;
        g_DebugConsole->Output("Error: %s\n", why.c_str());
        r->state.store(IMAGE_READ_FAILED);
        return;
    }
    // Stored last, so that whoever sees this state finds the skeleton and the page records
    // complete.
    r->state.store(IMAGE_READ_IMAGES);
}

void ParseJob(void* user) {
    // The job carries the request's id instead of a pointer, since the request may be gone when
    // the job runs; it is looked up again under the mutex, and a missing one ends the job quietly.
    const int32_t id = static_cast<int32_t>(reinterpret_cast<intptr_t>(user));
    CNamedMutexLock hold(TextureLoadManager_Mutex());
    if (ImageLoadRequest* r = TextureLoadManager_FindImageRequest(id)) ParseSkeleton(r);
}

// One text arrived (MemoryManager's bytes, null when unreadable); the second one parses both, on a
// job worker while the workers run.
void OnTextRead(uint8_t* bytes, int32_t size, void* user) {
    auto* key = static_cast<TextKey*>(user);
    const int32_t id = key->request;
    bool parse = false;
    {
        // The lock covers only this block: ParseJob, which may be called directly below, takes the
        // mutex itself.
        CNamedMutexLock hold(TextureLoadManager_Mutex());
        if (ImageLoadRequest* r = TextureLoadManager_FindImageRequest(id)) {
            if (bytes && size > 0) {
                (key->atlas ? r->atlasText : r->jsonText).assign(reinterpret_cast<const char*>(bytes),
                                                                  static_cast<size_t>(size));
                (key->atlas ? r->atlasRead : r->jsonRead) = true;
            }
            // fetch_sub returns the value before the subtraction. The count starts at 2, so the
            // first text sees 2 and the second sees 1 and parses. An unreadable text counts too,
            // but its read flag stays false and ParseSkeleton reports the failure.
            parse = r->pending.fetch_sub(1) == 1;
        }
    }
    if (bytes) MemoryManager::Free(bytes);
    delete key;
    if (!parse) return;
    // A negative result means that the job was not taken; the parse then runs on this thread.
    if (g_TextureLoadAsync &&
        JobManager_Get()->SubmitJob(ParseJob, 0, reinterpret_cast<void*>(static_cast<intptr_t>(id)), -1, nullptr, 0) >= 0)
        return;
    ParseJob(reinterpret_cast<void*>(static_cast<intptr_t>(id)));
}

}  // namespace

bool SkeletonAnimData::LoadFilesAsync(const std::string& name, const std::string& folder, int32_t request) {
    {
        CNamedMutexLock hold(TextureLoadManager_Mutex());
        ImageLoadRequest* r = TextureLoadManager_FindImageRequest(request);
        if (!r) return false;
        r->atlasFolder = folder;
        // Set before either read begins, because OnTextRead can run within the loop below or on
        // another thread and counts down from this value.
        r->pending.store(2);
    }
    for (bool isAtlas : {true, false}) {
        const std::string file = folder + name + (isAtlas ? ".atlas" : ".json");
        // Handed over to OnTextRead in each branch, which deletes it. A refused asynchronous read
        // leaves it here, so the last branch makes that call itself.
        auto* key = new TextKey{request, isAtlas};
        int32_t size = 0;
        // A save file is read on the calling thread even when asynchronous loading is on; only
        // files from the program folder are read in the background.
        if (LoadSave_SaveFileExists(file.c_str())) {
            uint8_t* bytes = LoadSave_ReadSaveFile(file.c_str(), &size);
            OnTextRead(bytes, size, key);
        } else if (!g_TextureLoadAsync) {
            uint8_t* bytes = LoadSave_ReadBundleFile(file.c_str(), &size);
            OnTextRead(bytes, size, key);
        } else if (!LoadSave_ReadBundleFileAsync(file.c_str(), OnTextRead, key)) {
            // No worker took the read: the text counts as unreadable.
            OnTextRead(nullptr, 0, key);
        }
    }
    return true;
}

bool SkeletonAnimData::FinishPageTextures(ImageLoadRequest* request) {
    // The atlas still carries the request only until this has finished once, so a second call, or
    // one with another request, returns false and makes no textures.
    if (!request || !atlas || atlas->rendererObject != request) return false;
    bool resized = false;
    for (ImageLoadAtlasPage& image : request->atlasPages) {
        auto* page = static_cast<skel::AtlasPage*>(image.page);
        if (!page) continue;
        int32_t id = -1;
        if (!image.pixels && !image.data) unreadPages.push_back(image.file);
        // The image arrives either as decoded pixels or as file bytes to decode here. Pixels of
        // the first kind are not freed here and stay with the request.
        if (image.pixels) {
            id = GR_Texture_AddFromData(image.width, image.height, image.pixels,
                                        static_cast<int32_t>(int64_t{image.width} * image.height * 4));
        } else if (image.data) {
            DecodedPixels decoded = DecodePageImage(image.data, image.length);
            // The size is written back so that the comparison below sees the decoded image's size.
            image.width = decoded.width;
            image.height = decoded.height;
            id = TextureFromPixels(decoded);
        }
        // The page stays without a texture and keeps the size from the atlas text; the other pages
        // still go on.
        if (id < 0) continue;
        auto* texture = new SkeletonPageTexture;
        texture->textureId = id;
        page->rendererObject = texture;
        // The image's size wins over the atlas text, as for a load from files.
        if (page->width != image.width || page->height != image.height) {
            page->width = image.width;
            page->height = image.height;
            resized = true;
        }
    }
    if (resized) {
        // Coordinates are fractions of the page size: a region at x 128 lies at 0.5 of a 256-wide
        // page but at 0.25 of a 512-wide one. Regions are updated first because the attachments
        // are worked out from them.
        for (const auto& region : atlas->regions) skel::AtlasRegion_UpdateUVs(*region);
        if (skeletonData) UpdateAttachmentUVs(*skeletonData);
    }
    atlas->rendererObject = nullptr;
    return true;
}

// ---- Game-data forms ---------------------------------------------------------------------------------

bool SkeletonAnimData::LoadFromGameData(const uint8_t* texts, int32_t jsonLength, int32_t atlasLength,
                                        int32_t pageImageLength, int32_t width, int32_t height,
                                        const uint8_t* pageImage) {
    // One entry with the record's size and no texture yet. Since the table is not empty, the page
    // callback will not search for image files.
    pageTable.assign(1, SkeletonTablePage{width, height, nullptr, -1});
    nextPage = 0;
    // The record's own page image (when it has one) becomes a texture of this data.
    if (pageImage && pageImageLength > 0) {
        DecodedPixels image = DecodePageImage(pageImage, pageImageLength);
        if (image.pixels) {
            // A decoded image's size replaces the size given in the record.
            pageTable[0].width = image.width;
            pageTable[0].height = image.height;
        }
        pageTable[0].textureId = TextureFromPixels(image);
    }
    // Unscrambled in copies: the game-data image stays as it was read.
    std::vector<uint8_t> json(texts, texts + jsonLength), atlasText(texts + jsonLength, texts + jsonLength + atlasLength);
    // The atlas text follows the JSON directly, with 100 and 40 bytes it is bytes 100 to 139, but
    // each text starts again from the seed and so needs a call of its own.
    Skeleton_Unscramble(json.data(), json.size());
    Skeleton_Unscramble(atlasText.data(), atlasText.size());
    const bool read = ReadTexts(reinterpret_cast<const char*>(json.data()), json.size(),
                                reinterpret_cast<const char*>(atlasText.data()), atlasText.size(), "");
    // A texture the atlas never took is this data's all the same.
    if (pageTable[0].textureId >= 0 && (!atlas || atlas->pages.empty())) GR_Texture_Free(pageTable[0].textureId);
    pageTable.clear();
    return read;
}

bool SkeletonAnimData::LoadFromGameDataPages(const uint8_t* texts, int32_t jsonLength, int32_t atlasLength,
                                             int32_t pageCount, const uint8_t* pageRecords, const CSprite* sprite) {
    pageTable.clear();
    for (int32_t k = 0; k < pageCount; ++k) {
        // Records are 12 bytes long, so the third one starts at byte 24. The first word is the
        // width, the second the height; the last is not read.
        const uint8_t* record = pageRecords + 12 * static_cast<size_t>(k);
        SkeletonTablePage page;
        page.width = static_cast<int32_t>(LittleWord(record));
        page.height = static_cast<int32_t>(LittleWord(record + 4));
        // The entries still belong to the sprite. A page beyond the sprite's frames, or a load
        // without a sprite, gets a null entry.
        page.entry = sprite && k < static_cast<int32_t>(sprite->frames.size()) ? sprite->frames[static_cast<size_t>(k)]
                                                                               : nullptr;
        pageTable.push_back(page);
    }
    nextPage = 0;
    std::vector<uint8_t> json(texts, texts + jsonLength), atlasText(texts + jsonLength, texts + jsonLength + atlasLength);
    Skeleton_Unscramble(json.data(), json.size());
    Skeleton_Unscramble(atlasText.data(), atlasText.size());
    const bool read = ReadTexts(reinterpret_cast<const char*>(json.data()), json.size(),
                                reinterpret_cast<const char*>(atlasText.data()), atlasText.size(), "");
    pageTable.clear();
    return read;
}

// ---- Questions on the definition ---------------------------------------------------------------------

int32_t SkeletonAnimData::GetPageCount() const { return atlas ? static_cast<int32_t>(atlas->pages.size()) : 0; }

int32_t SkeletonAnimData::GetPageTexture(int32_t i) const {
    if (!atlas || atlas->pages.empty()) return -1;
    // An index outside the atlas falls back to page 0: with three pages, 5 and -1 both give the
    // first page's texture.
    if (i <= 0 || i >= static_cast<int32_t>(atlas->pages.size())) i = 0;
    return SkeletonPage_TextureId(atlas->pages[static_cast<size_t>(i)].get());
}

namespace {

void AddName(CDS_List* list, const std::string& name) {
    RValue value;
    RValue_SetString(&value, name.c_str());
    list->Add(value);
    RValue_Free(&value);
}

// Appends to what the list already holds; an unknown list id is ignored. It suits containers that
// store their items by value.
template <typename Items>
void ListNames(int32_t list, const Items& items) {
    CDS_List* l = DsList_Get(list);
    if (!l) return;
    for (const auto& item : items) AddName(l, item.name);
}

}  // namespace

void SkeletonAnimData::ListAnimations(int32_t list) const {
    if (skeletonData) ListNames(list, skeletonData->animations);
}

void SkeletonAnimData::ListBones(int32_t list) const {
    if (skeletonData) ListNames(list, skeletonData->bones);
}

void SkeletonAnimData::ListSkins(int32_t list) const {
    if (!skeletonData) return;
    CDS_List* l = DsList_Get(list);
    if (!l) return;
    // Skins are held by pointer, which ListNames cannot walk, hence the separate loop.
    for (const auto& skin : skeletonData->skins) AddName(l, skin->name);
}

void SkeletonAnimData::ListSlots(int32_t list) const {
    if (skeletonData) ListNames(list, skeletonData->slots);
}

void SkeletonAnimData::ListSlotData(int32_t list) const {
    if (!skeletonData) return;
    CDS_List* l = DsList_Get(list);
    if (!l) return;
    for (const skel::SlotData& slot : skeletonData->slots) {
        // A slot whose bone index lies outside the bone list gets an empty bone name.
        const char* bone = slot.bone >= 0 && slot.bone < static_cast<int32_t>(skeletonData->bones.size())
                               ? skeletonData->bones[static_cast<size_t>(slot.bone)].name.c_str()
                               : "";
        const char* attachment = slot.attachmentName.empty() ? "(none)" : slot.attachmentName.c_str();
        const int32_t map = DsMap_CreateWithPairs(3, "name", 0.0, slot.name.c_str(), "bone", 0.0, bone, "attachment",
                                                  0.0, attachment);
        // The list receives the map's id as a plain number, one per slot in slot order. Nothing
        // here destroys the maps.
        l->Add(RValue(static_cast<double>(map)));
    }
}

// Goes from user to used: the skeleton data and the JSON reader before the atlas they were made
// from. The flag is up only while the atlas is destroyed, so that its dispose callback frees the
// page textures. A second call finds nothing left to release.
void SkeletonAnimData::Free() {
    skeletonData.reset();
    json.reset();
    clipper.reset();
    texturesOwned = true;
    atlas.reset();
    texturesOwned = false;
}

// ---- Sprites of skeletons ----------------------------------------------------------------------------

namespace {

struct Extent {
    // The limits start inside out, so the first point replaces all four; any tells a real extent
    // from an empty one.
    float minX = 2147483648.0f, minY = 2147483648.0f, maxX = -2147483648.0f, maxY = -2147483648.0f;
    bool any = false;
};

// The world corners of region attachments and the world vertices of meshes shown by the slots.
void AttachmentBounds(const skel::Skeleton& skeleton, Extent* e, bool truncate) {
    // World transforms must be current. A region gives four corners, 8 floats, and a mesh
    // worldVerticesLength floats, both read as x, y pairs; slots without an attachment or bone and
    // other attachment types add nothing.
    std::vector<float> world;
    for (const skel::Slot& slot : skeleton.slots) {
        const skel::Attachment* a = slot.attachment;
        if (!a || !slot.bone) continue;
        if (a->type == skel::AttachmentType::Region) {
            world.resize(8);
            skel::RegionAttachment_ComputeWorldVertices(static_cast<const skel::RegionAttachment&>(*a), *slot.bone,
                                                        world.data(), 0, 2);
        } else if (a->type == skel::AttachmentType::Mesh) {
            const auto& mesh = static_cast<const skel::MeshAttachment&>(*a);
            world.resize(static_cast<size_t>(mesh.worldVerticesLength));
            skel::VertexAttachment_ComputeWorldVertices(mesh, slot, 0, mesh.worldVerticesLength, world.data(), 0, 2);
        } else {
            continue;
        }
        for (size_t i = 0; i + 1 < world.size(); i += 2) {
            e->minX = std::min(e->minX, world[i]);
            e->maxX = std::max(e->maxX, world[i]);
            e->minY = std::min(e->minY, world[i + 1]);
            e->maxY = std::max(e->maxY, world[i + 1]);
            if (truncate) {
                // Cut toward zero after each vertex, so the box can only shrink: a minimum of -3.9
                // becomes -3 and a maximum of 10.7 becomes 10.
                e->minX = std::trunc(e->minX), e->maxX = std::trunc(e->maxX);
                e->minY = std::trunc(e->minY), e->maxY = std::trunc(e->maxY);
            }
            e->any = true;
        }
    }
}

void SizeFrom(CSprite* sprite, const Extent& e) {
    // Adding 0.5 before the cut rounds to the nearest pixel: from -20.4 to 100.2 is 120.6, which
    // gives 121.
    sprite->width = static_cast<int32_t>(e.maxX - e.minX + 0.5f);
    sprite->height = static_cast<int32_t>(e.maxY - e.minY + 0.5f);
}

}  // namespace

bool Sprite_MeasureSkeleton(CSprite* sprite, skel::Skeleton& skeleton) {
    // Measures the skeleton as it is posed now. If nothing shows, the skins are tried in order and
    // the first with a visible attachment sets the size, leaving the skeleton in that skin. False
    // means that the sprite's size was not touched.
    skeleton.UpdateWorldTransform();
    Extent e;
    AttachmentBounds(skeleton, &e, false);
    if (e.any) {
        SizeFrom(sprite, e);
        return true;
    }
    for (const auto& skin : skeleton.data->skins) {
        // The order matters: the setup pose picks its attachments through the current skin, and
        // the bounds need the transforms made after that.
        skeleton.SetSkin(skin.get());
        skeleton.SetSlotsToSetupPose();
        skeleton.UpdateWorldTransform();
        Extent s;
        AttachmentBounds(skeleton, &s, true);
        if (s.any) {
            SizeFrom(sprite, s);
            return true;
        }
    }
    return false;
}

bool Sprite_TakeSkeleton(CSprite* sprite, std::unique_ptr<SkeletonAnimData> data) {
    // On false the sprite is unchanged and data is destroyed with the parameter.
    if (!sprite || !data || !data->IsValid()) return false;
    for (const std::string& page : data->unreadPages)
        g_DebugConsole->Output("WARNING: Atlas page \"%s\" of sprite \"%s\" could not be read: the page draws nothing\n",
                               page.c_str(), sprite->name ? sprite->name : "");
    data->unreadPages.clear();
    delete sprite->skeleton;
    sprite->skeleton = data.release();
    sprite->type = 2;
    // The largest int32, so a non-negative frame number below it comes through a modulo by
    // num_subimages unchanged.
    sprite->num_subimages = 2147483647;
    // Measured on a skeleton of its own in the setup pose with the default skin.
    skel::Skeleton skeleton(*sprite->skeleton->skeletonData);
    // The default skin may be null; Sprite_MeasureSkeleton then still has the skins to try. Its
    // result is not used, so a skeleton that shows nothing keeps the sprite's former size and is
    // still accepted.
    skeleton.SetSkin(sprite->skeleton->skeletonData->defaultSkin);
    skeleton.SetSlotsToSetupPose();
    Sprite_MeasureSkeleton(sprite, skeleton);
    return true;
}

void Skeleton_NoteError(const char* spriteName, const std::string& why) {
    ErrorLog& log = Errors();
    // Every error raises the count, but only the newest message is kept. A null sprite name is
    // written as empty text.
    ++log.count;
    log.last = std::string("Spine Error Detected: ") + (spriteName ? spriteName : "") + " - " + why + "\n";
}
