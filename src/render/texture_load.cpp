/*
 * Loads texture pages, texture groups and sprite images through small state machines, either
 * queued or run to the end inside the call. TextureLoadManager_Update gives each queued request
 * one step, while the read and decode callbacks store their result in the request and set the
 * state or lower the count its next step looks at. A page goes from file bytes to a texture object
 * and, when a fetch is asked for, on to the device; a group starts its pages and waits for their
 * combined status. One shared lock guards the three lists, the ids and the lookups made by
 * callbacks, so a request may disappear while work for it is still running.
 */
#include "render/texture_load.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <list>
#include <cstdlib>
#include <cstring>

#include "data/ds_map.h"
#include "data/file_locations.h"
#include "render/batcher.h"
#include "render/debug_overlay.h"
#include "render/image_decode.h"
#include "render/image_load.h"
#include "render/graphics.h"
#include "render/texture.h"
#include "render/texture_page.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"
#include "data/async_requests.h"
#include "runtime/named_mutex.h"

// While this is false, GR_Texture_EnsureLoaded starts nothing by itself unless the call is forced
// or the page is marked internalGroup.
bool g_TextureAutoLoad = true;

namespace {

// Longest file name in characters; the buffer adds one byte for the terminator, and snprintf cuts
// anything longer.
constexpr size_t kMaxName = 259;

// Null for a missing page or a group index outside the table, so callers test the result instead
// of the index. The pointer goes into the vector itself and holds only until that vector is
// resized.
TextureGroup* GroupOf(const TexturePage* page) {
    std::vector<TextureGroup>& groups = TextureGroups();
    if (!page || page->group < 0 || page->group >= static_cast<int32_t>(groups.size())) return nullptr;
    return &groups[static_cast<size_t>(page->group)];
}

// Quietly does nothing when the page has no texture or there is no device yet; the request that
// asked still counts as done.
void Fetch(TexturePage* page) {
    if (page && page->Resident() && Graphics_Device()) Graphics::PrefetchTexture(page->texture);
}

// Page request states.
enum : int32_t {
    // A queued fetch of a bundle file goes NEW, LOCATE, READING, DECODE, DECODING, FROM_PIXELS,
    // DONE, FINISHED. A synchronous fetch goes NEW, LOCATE, FROM_BLOB, GPU, DONE, FINISHED. A
    // request is deleted only once it is FINISHED.
    PR_NEW = 0, PR_LOCATE = 1, PR_READING = 2, PR_DECODE = 3, PR_DECODING = 4, PR_FROM_BLOB = 5, PR_FROM_PIXELS = 6,
    PR_GPU = 7, PR_DONE = 8, PR_CANCELLED = 9, PR_FINISHED = 10, PR_NO_PAGE = 11, PR_READ_FAILED = 12,
    PR_DECODE_FAILED = 13, PR_FAILED = 14,
};
// Group request states.
enum : int32_t {
    // A group that loads well goes NEW, WAITING, LOADED, FINISHED. The two failure states also
    // pass to FINISHED, but that step answers false.
    GR_NEW = 0, GR_WAITING = 1, GR_LOADED = 2, GR_CANCELLED = 3, GR_FINISHED = 4, GR_NO_GROUP = 5, GR_PAGE_FAILED = 6,
};

// One page load. The blob and the pixels are both malloc memory owned by the request until they
// are freed or, for the blob, handed to the texture.
struct PageLoadRequest {
    int32_t id = 0;
    int32_t page = -1;
    // Also bring the texture to the device, not just create its texture object.
    bool fetch = false;
    std::string fileName;
    std::atomic<uint8_t*> blob{nullptr};
    std::atomic<int32_t> blobLength{0};
    uint8_t* pixels = nullptr;
    int32_t pixelWidth = 0, pixelHeight = 0;
    int32_t decoder = -1;
    std::atomic<int32_t> state{PR_NEW};
    // Only a mark: a later step that looks at it ends the request, so a read or decode already
    // running is left to finish.
    bool cancel = false;
    TexturePage* record = nullptr;  // looked up again at every step
};

// Holds no page data: the group starts ordinary page requests and then judges only the group's
// flags.
struct GroupLoadRequest {
    int32_t id = 0;
    int32_t group = -1;
    bool fetch = false;
    std::atomic<int32_t> state{GR_NEW};
    bool cancel = false;
};

// The lists keep request order; the lock guards them and every callback's lookup.
CNamedMutex& Lock() {
    // Created on first use and not deleted, so a late callback still finds it. A thread may take
    // it again while holding it: a synchronous TextureLoadManager_ProcessImageRequest holds it
    // while OnAtlasPageRead locks it once more, so the mutex has to be re-entrant.
    static CNamedMutex* mutex = new CNamedMutex("TextureLoadMutex");
    return *mutex;
}
std::list<PageLoadRequest*> s_pageRequests;
std::list<GroupLoadRequest*> s_groupRequests;
int32_t s_nextPageId = 0, s_nextGroupId = 0;

// Hands out the current value and then moves on, wrapping from INT32_MAX to 0 so that ids never
// turn negative. The callers hold the lock, since the counter is a plain integer.
int32_t NextId(int32_t* counter) {
    const int32_t id = *counter;
    *counter = id == INT32_MAX ? 0 : id + 1;
    return id;
}

// Call with the lock held, and keep it for as long as the result is used. It sees queued requests
// only; a synchronous one is never in the list.
PageLoadRequest* FindPageRequestById(int32_t id) {
    for (PageLoadRequest* r : s_pageRequests)
        if (r->id == id) return r;
    return nullptr;
}

bool ValidGroup(int32_t group) { return group >= 0 && group < static_cast<int32_t>(TextureGroups().size()); }

// Can be called again without harm: both pointers are null afterwards, and free accepts null. Fail
// relies on this, because the failure state it leads to frees once more.
void FreeRequestData(PageLoadRequest* r) {
    std::free(r->blob.exchange(nullptr));
    std::free(r->pixels);
    r->pixels = nullptr;
}

// End of an asynchronous file read. The user value is the request's id rather than its address, so
// a request deleted in the meantime is simply not found and the bytes are dropped.
void OnPageFileRead(uint8_t* bytes, int32_t size, void* user) {
    const auto id = static_cast<int32_t>(reinterpret_cast<intptr_t>(user));
    CNamedMutexLock hold(&Lock());
    PageLoadRequest* r = FindPageRequestById(id);
    uint8_t* copy = nullptr;
    if (bytes && size > 0 && r) {
        // The bytes belong to MemoryManager, while a request's blob is released with std::free and
        // may pass to a texture, so they are copied to malloc memory. A failed allocation ends as
        // a failed read.
        copy = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
        if (copy) std::memcpy(copy, bytes, static_cast<size_t>(size));
    }
    if (bytes) MemoryManager::Free(bytes);
    if (!r) return;  // the request is gone: nothing to hand over
    if (copy) {
        // Length and blob go in before the state, because the state is what lets the next step use
        // them. Only a fetch is decoded ahead of time; a plain load needs nothing but the blob.
        r->blobLength.store(size);
        r->blob.store(copy);
        r->state.store(r->fetch ? PR_DECODE : PR_FROM_BLOB);
    } else {
        r->state.store(PR_READ_FAILED);
    }
}

// Takes ownership of the pixels, whether the request still exists or not. The blob stays in the
// request, because the texture object is still made from it in PR_FROM_PIXELS.
void OnPageDecoded(uint8_t* pixels, int32_t width, int32_t height, void* user) {
    const auto id = static_cast<int32_t>(reinterpret_cast<intptr_t>(user));
    CNamedMutexLock hold(&Lock());
    PageLoadRequest* r = FindPageRequestById(id);
    if (!r) {
        std::free(pixels);
        return;
    }
    if (pixels) {
        r->pixels = pixels;
        r->pixelWidth = width;
        r->pixelHeight = height;
        r->state.store(PR_FROM_PIXELS);
    } else {
        r->state.store(PR_DECODE_FAILED);
    }
}

// False means that no decode was started and no callback is to be waited for; the caller then
// builds the page straight from the blob.
bool StartDecode(PageLoadRequest* r) {
    void* user = reinterpret_cast<void*>(static_cast<intptr_t>(r->id));
    return Image_Decode(r->decoder, r->blob.load(), r->blobLength.load(), OnPageDecoded, user, -1, true, true);
}

// The texture object from the request's blob (handed over to it), on the main thread.
bool CreateFromBlob(PageLoadRequest* r) {
    // The exchange takes the blob out of the request, so a later FreeRequestData cannot free what
    // the texture now owns. If no texture comes of it, the blob has to be freed here.
    uint8_t* blob = r->blob.exchange(nullptr);
    const int32_t length = r->blobLength.load();
    Graphics::Texture* t = blob ? Graphics::CreateTextureFromBlob(blob, length, nullptr, false) : nullptr;
    if (!t) {
        std::free(blob);
        return false;
    }
    // From here on the blob is freed with the texture, and it stays available for building the
    // device texture again.
    t->blobOwned = true;
    t->textureId = r->page;
    g_DebugConsole->Output("Loaded texture - %s - %d(%08x)\n", r->fileName.c_str(), length, static_cast<uint32_t>(length));
    TexturePage* page = r->record;
    page->texture = t;
    page->borrowed = false;
    page->loadFailed = 0;
    page->width = page->textureWidth = static_cast<int16_t>(t->width);
    page->height = page->textureHeight = static_cast<int16_t>(t->height);
    // Factors for turning texel positions into 0 to 1 coordinates: a width of 2048 gives 1/2048,
    // about 0.000488. A width of 0 gives 1.0 instead of a division by zero.
    page->inverseTextureWidth = t->width > 0 ? 1.0f / static_cast<float>(t->width) : 1.0f;
    page->inverseTextureHeight = t->height > 0 ? 1.0f / static_cast<float>(t->height) : 1.0f;
    return true;
}

// Marks the page as failed at once and frees the data, but the request still needs one more step
// from the given state to update its group and finish.
void Fail(PageLoadRequest* r, int32_t state) {
    if (r->record) r->record->loadFailed = -1;
    FreeRequestData(r);
    r->state.store(state);
}

// One step of a page request; true on the way out of 8 and 9 with a page record.
bool StepPage(PageLoadRequest* r, bool async) {
    // The table may have grown (and moved its records) since the last step.
    if (r->state.load() != PR_NEW) r->record = GR_Texture_Lookup(r->page);
    // Runs one state per call. The returns of the form "store, false" set the state for the next
    // step and leave, so the following state is not entered in the same call.
    switch (r->state.load()) {
        case PR_NEW:
            r->record = GR_Texture_Lookup(r->page);
            r->state.store(r->record ? PR_LOCATE : PR_NO_PAGE);
            if (async) {
                // The list owns the request from here on, and TextureLoadManager_Update deletes it
                // once it is finished.
                s_pageRequests.push_back(r);
                return false;
            }
            return false;
        case PR_LOCATE: {
            if (r->cancel) return r->state.store(PR_CANCELLED), false;
            if (!r->record) return r->state.store(PR_NO_PAGE), false;
            // Another request may have loaded the page since this one was made. A fetch still goes
            // on to the device step, a plain load is done.
            if (r->record->Resident()) return r->state.store(r->fetch ? PR_GPU : PR_DONE), false;
            r->fileName = TextureLoad_PageFileName(r->page);
            int32_t size = 0;
            // The save area is tried first, so a file there takes the place of the bundled file of
            // the same name. This read happens at once even for a queued request.
            uint8_t* data = LoadSave_ReadSaveFile(r->fileName.c_str(), &size);
            if (!data && async) {
                // Stored before the read starts, so that a callback arriving early sets the state
                // last and is not overwritten by PR_READING.
                r->state.store(PR_READING);
                if (!LoadSave_ReadBundleFileAsync(r->fileName.c_str(), OnPageFileRead,
                                                  reinterpret_cast<void*>(static_cast<intptr_t>(r->id))))
                    Fail(r, PR_READ_FAILED);
                return false;
            }
            if (!data) data = LoadSave_ReadBundleFile(r->fileName.c_str(), &size);
            uint8_t* copy = data && size > 0 ? static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size))) : nullptr;
            if (copy) std::memcpy(copy, data, static_cast<size_t>(size));
            if (data) MemoryManager::Free(data);
            if (!copy) return Fail(r, PR_READ_FAILED), false;
            r->blobLength.store(size);
            r->blob.store(copy);
            // A synchronous run skips the separate decode: it would have to wait in PR_DECODING
            // for a callback, and RunPage's loop does not wait.
            r->state.store(!async || !r->fetch ? PR_FROM_BLOB : PR_DECODE);
            return false;
        }
        // Nothing to do until the callback changes the state. A cancel is not looked at here
        // either, so the request, and the blob given to the decoder, stay in place until the
        // callback has come; the state it sets then sees the cancel.
        case PR_READING:
        case PR_DECODING: return false;
        case PR_DECODE:
            if (r->cancel) return FreeRequestData(r), r->state.store(PR_CANCELLED), false;
            if (!r->record) return r->state.store(PR_NO_PAGE), false;
            if (r->record->Resident()) return FreeRequestData(r), r->state.store(r->fetch ? PR_GPU : PR_DONE), false;
            if (!r->blob.load()) return Fail(r, PR_READ_FAILED), false;
            r->decoder = Image_FormatOf(r->blob.load(), r->blobLength.load());
            r->state.store(PR_DECODING);
            // With no decode running, the blob is still good enough to build the page from, so
            // this is not treated as a failure.
            if (!StartDecode(r)) r->state.store(PR_FROM_BLOB);
            return false;
        case PR_FROM_BLOB:
        case PR_FROM_PIXELS: {
            const bool pixels = r->state.load() == PR_FROM_PIXELS;
            if (r->cancel) return FreeRequestData(r), r->state.store(PR_CANCELLED), false;
            if (!r->record) return r->state.store(PR_NO_PAGE), false;
            if (r->record->Resident())
                return FreeRequestData(r), r->state.store(!pixels && r->fetch ? PR_GPU : PR_DONE), false;
            // Decoded pixels do not replace the blob: the texture object is made from the blob in
            // both cases, and the pixels only save decoding it again for the first upload.
            if (!r->blob.load() || !CreateFromBlob(r)) return Fail(r, PR_FAILED), false;
            if (pixels && r->pixels) {
                TexturePage* page = r->record;
                // The upload already puts the image on the device, which is why this branch goes
                // straight to PR_DONE and skips PR_GPU. The page sizes are then taken from the
                // decoded image.
                Graphics::UploadTexturePixels(page->texture, r->pixels, r->pixelWidth, r->pixelHeight);
                page->width = page->textureWidth = static_cast<int16_t>(r->pixelWidth);
                page->height = page->textureHeight = static_cast<int16_t>(r->pixelHeight);
                page->inverseTextureWidth = r->pixelWidth > 0 ? 1.0f / static_cast<float>(r->pixelWidth) : 1.0f;
                page->inverseTextureHeight = r->pixelHeight > 0 ? 1.0f / static_cast<float>(r->pixelHeight) : 1.0f;
                std::free(r->pixels);
                r->pixels = nullptr;
                r->state.store(PR_DONE);
            } else {
                r->state.store(r->fetch ? PR_GPU : PR_DONE);
            }
            return false;
        }
        case PR_GPU:
            if (r->cancel) return r->state.store(PR_CANCELLED), false;
            Fetch(r->record);
            r->state.store(PR_DONE);
            return false;
        case PR_DONE:
        case PR_CANCELLED: {
            // A cancelled request answers like a completed one: true means that the page record
            // exists, not that its texture is loaded. Callers that need to know ask Resident()
            // afterwards.
            const bool answer = r->record != nullptr;
            if (r->record) GR_TextureGroup_UpdateStatus(r->record->group);
            r->state.store(PR_FINISHED);
            return answer;
        }
        case PR_NO_PAGE:
        case PR_READ_FAILED:
        case PR_DECODE_FAILED:
        case PR_FAILED:
            if (r->record) {
                // Repeated here for states that were reached without Fail, such as a decode
                // failure set by the callback. The group's status is updated after the mark so
                // that it can take it into account.
                r->record->loadFailed = -1;
                GR_TextureGroup_UpdateStatus(r->record->group);
            }
            FreeRequestData(r);
            r->state.store(PR_FINISHED);
            return false;
        default: return false;
    }
}

// Runs a page request: queued when asynchronous (the list owns it), else to its end here.
bool RunPage(PageLoadRequest* r, bool async) {
    if (async) {
        StepPage(r, true);
        return false;
    }
    // The loop ends because a synchronous step never enters PR_READING or PR_DECODING, the two
    // states that only a callback can leave. The request is deleted here, so the caller must not
    // touch it again.
    bool answer = false;
    while (r->state.load() != PR_FINISHED) answer = StepPage(r, false) || answer;
    delete r;
    return answer;
}

PageLoadRequest* NewPageRequest(int32_t page, bool fetch) {
    auto* r = new PageLoadRequest;
    r->id = NextId(&s_nextPageId);
    r->page = page;
    r->fetch = fetch;
    return r;
}

// Gives a group request one step. In GR_NEW it starts a request for each valid page id: queued
// ones just join the page list, synchronous ones have run to their end before the loop moves on.
bool StepGroup(GroupLoadRequest* r, bool async) {
    std::vector<TextureGroup>& groups = TextureGroups();
    switch (r->state.load()) {
        case GR_NEW:
            if (ValidGroup(r->group)) {
                // A copy, so the loop does not depend on the group's own list staying unchanged
                // while page requests run.
                const std::vector<int32_t> pages = groups[static_cast<size_t>(r->group)].pages;
                for (int32_t id : pages)
                    if (id >= 0 && id < GR_Texture_Count()) RunPage(NewPageRequest(id, r->fetch), async);
                r->state.store(GR_WAITING);
            } else {
                r->state.store(GR_NO_GROUP);
            }
            if (async) s_groupRequests.push_back(r);
            return true;
        case GR_WAITING: {
            if (r->cancel) return r->state.store(GR_CANCELLED), false;
            if (!ValidGroup(r->group)) return r->state.store(GR_NO_GROUP), false;
            TextureGroup& g = groups[static_cast<size_t>(r->group)];
            // Comes before the tests below, so they judge the flags after this update. One failed
            // page is enough to fail the whole group request.
            GR_TextureGroup_UpdateStatus(r->group);
            if (g.failed) return r->state.store(GR_PAGE_FAILED), false;
            // A plain load is content with loaded; a fetch also needs fetched. With loaded set and
            // fetched not, a queued fetch keeps waiting, while a synchronous one fails, as its
            // pages have already run and looping on would never end.
            if (g.loaded && (!r->fetch || g.fetched)) r->state.store(GR_LOADED);
            else if (!async) r->state.store(GR_PAGE_FAILED);  // a synchronous load that cannot finish
            return false;
        }
        case GR_LOADED:
        case GR_CANCELLED: r->state.store(GR_FINISHED); return true;
        case GR_NO_GROUP:
        case GR_PAGE_FAILED: r->state.store(GR_FINISHED); return false;
        default: return false;
    }
}

bool RunGroup(GroupLoadRequest* r, bool async) {
    // A queued request is owned by the group list after this step, and TextureLoadManager_Update
    // deletes it.
    if (async) return StepGroup(r, true);
    bool answer = false;
    while (r->state.load() != GR_FINISHED) answer = StepGroup(r, false);
    delete r;
    return answer;
}

// Tells whether an unfinished request already covers the one asked for. A queued fetch covers a
// plain load, but a queued plain load does not cover a fetch, unless anyFetch is set and the kind
// does not matter. Call with the lock held.
bool GroupRequestQueued(int32_t group, bool fetch, bool anyFetch) {
    for (const GroupLoadRequest* r : s_groupRequests)
        if (r->group == group && (anyFetch || !fetch || r->fetch) && r->state.load() != GR_FINISHED) return true;
    return false;
}

std::list<ImageLoadRequest*> s_imageRequests;
int32_t s_nextImageId = 0;

void PostImageEvent(const ImageLoadRequest* r, int32_t status) {
    ImageLoad_PostEvent(r->source.c_str(), r->sprite, r->httpStatus, status);
}

// ---- The atlas page images of skeleton requests ----

// A callback's handle on one page of a request: {request id, page index}, freed by the callback;
// a read or decode done at once names the request itself (it may be outside the image list).
struct AtlasPageKey {
    int32_t request;
    int32_t page;
    ImageLoadRequest* direct = nullptr;
};

// Work on a worker goes by id, since the request may be freed before it ends. Work done inside the
// step names the request directly, because a synchronous request is not in the list and could not
// be found by id.
ImageLoadRequest* RequestOf(const AtlasPageKey* key) {
    return key->direct ? key->direct : TextureLoadManager_FindImageRequest(key->request);
}

// The page's bytes (MemoryManager's, null when unreadable), from a worker or read at once: copied
// into the page when the request is still there. Either way one read fewer is outstanding.
void OnAtlasPageRead(uint8_t* bytes, int32_t size, void* user) {
    auto* key = static_cast<AtlasPageKey*>(user);
    CNamedMutexLock hold(&Lock());
    ImageLoadRequest* r = RequestOf(key);
    if (r && key->page >= 0 && key->page < static_cast<int32_t>(r->atlasPages.size()) && bytes && size > 0) {
        ImageLoadAtlasPage& page = r->atlasPages[static_cast<size_t>(key->page)];
        // Frees what an earlier read left, so that reading a page twice does not leak. If the
        // allocation fails, the length becomes 0 to match the null data.
        std::free(page.data);
        page.data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
        if (page.data) std::memcpy(page.data, bytes, static_cast<size_t>(size));
        page.length = page.data ? size : 0;
    }
    if (bytes) MemoryManager::Free(bytes);
    // Lowered for an unreadable page too; otherwise IMAGE_READING would wait forever. Such a page
    // just stays without data.
    if (r) r->pending.fetch_sub(1);
    delete key;
}

void OnAtlasPageDecoded(uint8_t* pixels, int32_t width, int32_t height, void* user) {
    auto* key = static_cast<AtlasPageKey*>(user);
    CNamedMutexLock hold(&Lock());
    ImageLoadRequest* r = RequestOf(key);
    if (r && pixels && key->page >= 0 && key->page < static_cast<int32_t>(r->atlasPages.size())) {
        ImageLoadAtlasPage& page = r->atlasPages[static_cast<size_t>(key->page)];
        std::free(page.pixels);
        page.pixels = pixels;
        page.width = width;
        page.height = height;
        // Ownership has passed to the page. The free below then releases only pixels that nobody
        // took, and does nothing for null.
        pixels = nullptr;
    }
    std::free(pixels);
    if (r) r->pending.fetch_sub(1);
    delete key;
}

// Reads every page image: a save-area file at once, a program-folder file on a job worker while
// the workers run (else at once). False when a read could not be started.
bool ReadAtlasPages(ImageLoadRequest* r, bool async) {
    const int32_t count = static_cast<int32_t>(r->atlasPages.size());
    // Set to the full count before the first read, because a read done at once lowers it inside
    // the loop. With three pages read at once it goes 3, 2, 1, 0, and the next step can move on.
    r->pending.store(count);
    bool started = true;
    for (int32_t i = 0; i < count; ++i) {
        const char* file = r->atlasPages[static_cast<size_t>(i)].file.c_str();
        const bool onWorker = async && g_TextureLoadAsync && !LoadSave_SaveFileExists(file);
        auto* key = new AtlasPageKey{r->id, i, onWorker ? nullptr : r};
        int32_t size = 0;
        if (LoadSave_SaveFileExists(file)) {
            uint8_t* bytes = LoadSave_ReadSaveFile(file, &size);
            OnAtlasPageRead(bytes, size, key);
        } else if (!onWorker) {
            uint8_t* bytes = LoadSave_ReadBundleFile(file, &size);
            OnAtlasPageRead(bytes, size, key);
        } else if (!LoadSave_ReadBundleFileAsync(file, OnAtlasPageRead, key)) {
            // No callback comes for a read that did not start, so the key is deleted and the count
            // lowered here. The other reads may still be running; if the request ends first, their
            // callbacks no longer find its id and drop the bytes.
            delete key;
            r->pending.fetch_sub(1);
            started = false;
        }
    }
    return started;
}

// Decodes the pages that were read, by their first bytes; a page no decoder takes stays without
// pixels (its bytes make its texture at the build, when they can).
void DecodeAtlasPages(ImageLoadRequest* r, bool async) {
    const int32_t count = static_cast<int32_t>(r->atlasPages.size());
    r->pending.store(count);
    for (int32_t i = 0; i < count; ++i) {
        const ImageLoadAtlasPage& page = r->atlasPages[static_cast<size_t>(i)];
        const int32_t format = page.data ? Image_FormatOf(page.data, page.length) : IMAGE_FORMAT_NONE;
        const bool onWorker = async && g_TextureLoadAsync;
        auto* key = new AtlasPageKey{r->id, i, onWorker ? nullptr : r};
        // A page without data has no format and ends here as well. It is counted off in place of
        // the callback, so one undecodable page does not hold up the others or fail the request.
        if (format == IMAGE_FORMAT_NONE ||
            !Image_Decode(format, page.data, page.length, OnAtlasPageDecoded, key, -1, false, onWorker)) {
            delete key;
            r->pending.fetch_sub(1);
        }
    }
}

// One step of an image request; true on the way out of 7 and 8.
bool StepImage(ImageLoadRequest* r, bool async) {
    // In IMAGE_WAITING_SOURCE nothing happens until other code changes the state. The reading and
    // decoding waits are left here only by skeleton requests.
    switch (r->state.load()) {
        case IMAGE_NEW:
            r->state.store(IMAGE_WAITING_SOURCE);
            if (async) s_imageRequests.push_back(r);
            return false;
        case IMAGE_READ_IMAGES:
            // Skeleton sprites: their parsed atlas names the page images to read.
            if (r->abandon.load()) return r->state.store(IMAGE_ABANDONED), false;
            if (!r->skeleton || r->atlasPages.empty()) return r->state.store(IMAGE_NO_DATA), false;
            r->state.store(ReadAtlasPages(r, async) ? IMAGE_READING : IMAGE_READ_FAILED);
            return false;
        case IMAGE_READING:
            // The count reaches 0 once no read is outstanding. The third parameter, given to
            // ImageLoadRequest_Init as decode, chooses whether the pages are decoded before the
            // build or the build gets the raw bytes.
            if (r->skeleton && r->pending.load() <= 0) r->state.store(r->params[2] ? IMAGE_DECODE : IMAGE_BUILD);
            return false;
        case IMAGE_DECODE:
            if (r->abandon.load()) return r->state.store(IMAGE_ABANDONED), false;
            if (!r->skeleton || r->atlasPages.empty()) return r->state.store(IMAGE_NO_DATA), false;
            DecodeAtlasPages(r, async);
            r->state.store(IMAGE_DECODING);
            return false;
        case IMAGE_DECODING:
            // An abandoned request is not ended here: it waits for the count to reach 0, so the
            // page bytes given to the decoders stay in place, and IMAGE_BUILD then sees the mark.
            if (r->skeleton && r->pending.load() <= 0) r->state.store(IMAGE_BUILD);
            return false;
        case IMAGE_BUILD: {
            if (r->abandon.load()) return r->state.store(IMAGE_ABANDONED), false;
            const ImageLoadHooks& hooks = ImageLoad_Hooks();
            // The sprite may have been deleted while its images were loading, so it is checked
            // just before the build. A hook that was not set counts as no sprite.
            if (!hooks.spriteExists || !hooks.spriteExists(r->sprite)) return r->state.store(IMAGE_NO_DATA), false;
            r->state.store(hooks.buildSprite && hooks.buildSprite(r) ? IMAGE_SUCCEEDED : IMAGE_BUILD_FAILED);
            return false;
        }
        case IMAGE_SUCCEEDED:
            PostImageEvent(r, 0);
            // Cleared before the request is freed, or ImageLoadRequest_Free would release data
            // that the sprite still uses.
            r->ownsData = false;  // the sprite's now
            r->state.store(IMAGE_FINISHED);
            return true;
        case IMAGE_ABANDONED:
            PostImageEvent(r, -2);
            r->state.store(IMAGE_FINISHED);
            return true;
        case IMAGE_REPORTED: r->state.store(IMAGE_FINISHED); return false;
        case IMAGE_NO_DATA:
        case IMAGE_READ_FAILED:
        case IMAGE_DECODE_FAILED:
        case IMAGE_BUILD_FAILED:
            // IMAGE_NO_DATA posts -3, and a state n places after it in the enum posts -3 - n. The
            // order of these states is therefore part of what the event reports.
            PostImageEvent(r, -3 - (r->state.load() - IMAGE_NO_DATA));
            r->state.store(IMAGE_REPORTED);
            return false;
        default: return false;  // waiting for the source or the workers
    }
}

}  // namespace

// While false, load calls run to their end inside the call; no file read or decode is given to a
// worker.
bool g_TextureLoadAsync = false;

// Empty for an unknown page. A group with directory "tex", name "main" and extension ".bin" gives
// "tex/main_2.bin" for its page 2, and "main_2.bin" without a directory. A page outside any group
// is named by txtrIndex, so 5 gives "texture_5.vxtex".
std::string TextureLoad_PageFileName(int32_t id) {
    const TexturePage* page = GR_Texture_Lookup(id);
    if (!page) return {};
    char name[kMaxName + 1];
    const TextureGroup* group = GroupOf(page);
    if (group && !group->directory.empty())
        std::snprintf(name, sizeof name, "%s/%s_%d%s", group->directory.c_str(), group->name.c_str(),
                      page->indexInGroup, group->extension.c_str());
    else if (group)
        std::snprintf(name, sizeof name, "%s_%d%s", group->name.c_str(), page->indexInGroup, group->extension.c_str());
    else
        std::snprintf(name, sizeof name, "texture_%d.vxtex", page->txtrIndex);
    return name;
}

bool TextureLoad_LoadPage(int32_t id, bool fetch) {
    CNamedMutexLock hold(&Lock());
    RunPage(NewPageRequest(id, fetch), false);
    // Looked up after the run, since the table may have moved its records meanwhile. The answer
    // comes from the page itself, because RunPage's result says nothing about the texture.
    const TexturePage* page = GR_Texture_Lookup(id);
    return page && page->Resident();
}

// Makes sure a load is under way or done. With acceptPending the answer is true even while the
// texture is still missing, so such a caller must be able to draw without it.
bool GR_Texture_EnsureLoaded(int32_t id, bool acceptPending, bool force, bool synchronous, bool viaGroup) {
    TexturePage* page = GR_Texture_Lookup(id);
    if (!page) return false;
    auto answer = [&] { return acceptPending || page->Resident(); };
    if (!force && !page->internalGroup && !g_TextureAutoLoad) return answer();
    TextureGroup* group = GroupOf(page);
    const bool wholeGroup = viaGroup && group && group->loadType == 1;
    // The drawing fast path: nothing to start, no lock.
    if (wholeGroup ? group->loaded : page->Resident()) return true;
    const bool async = g_TextureLoadAsync && !synchronous;
    CNamedMutexLock hold(&Lock());
    if (wholeGroup) {
        // Only a queued fetch counts here; a plain group load would finish without bringing the
        // pages to the device.
        if (GroupRequestQueued(page->group, true, false)) return answer();
        auto* r = new GroupLoadRequest;
        r->id = NextId(&s_nextGroupId);
        r->group = page->group;
        r->fetch = true;
        RunGroup(r, async);
        return answer();
    }
    // Checked again under the lock, because the page may have been loaded between the first test
    // and getting the lock.
    if (page->Resident()) return true;
    for (const PageLoadRequest* r : s_pageRequests)
        if (r->page == id && r->fetch && r->state.load() != PR_FINISHED) return answer();
    RunPage(NewPageRequest(id, true), async);
    return answer();
}

// True only when this call itself ran the load to its end with success. An unknown index, a group
// that is already loaded, one already queued and one just queued here all give false, so false
// does not mean failure.
bool TextureLoadManager_LoadGroup(int32_t index, bool fetch) {
    std::vector<TextureGroup>& groups = TextureGroups();
    if (index < 0 || index >= static_cast<int32_t>(groups.size())) {
        g_DebugConsole->Output("TextureLoadManager::LoadGroup(): Texture group with index %d not found\n", index);
        return false;
    }
    TextureGroup& group = groups[static_cast<size_t>(index)];
    if (group.loaded && (!fetch || group.fetched)) return false;
    CNamedMutexLock hold(&Lock());
    if (GroupRequestQueued(index, fetch, false)) return false;
    auto* r = new GroupLoadRequest;
    r->id = NextId(&s_nextGroupId);
    r->group = index;
    r->fetch = fetch;
    if (g_TextureLoadAsync) {
        RunGroup(r, true);
        return false;  // queued
    }
    RunGroup(r, false);
    GR_TextureGroup_UpdateStatus(index);
    return group.loaded && (!fetch || group.fetched);
}

bool TextureLoadManager_UnloadGroup(int32_t index) {
    std::vector<TextureGroup>& groups = TextureGroups();
    if (index < 0 || index >= static_cast<int32_t>(groups.size())) {
        g_DebugConsole->Output("TextureLoadManager::UnloadGroup(): Texture group with index %d not found\n", index);
        return false;
    }
    TextureGroup& group = groups[static_cast<size_t>(index)];
    if (group.loadType == 0) {
        g_DebugConsole->Output("TextureLoadManager::UnloadGroup(): Texture group %s is in WAD and can't be unloaded\n",
                               group.name.c_str());
        return false;
    }
    // Cancelled before the pages are freed, so that requests queued for this group do not load
    // them again. The batch is flushed next, while the textures that its waiting draws may use
    // still exist.
    TextureLoadManager_CancelGroupLoads(index, true);
    Graphics::FlushBatch();
    // A copy, so that freeing pages cannot disturb the list being walked.
    const std::vector<int32_t> pages = group.pages;
    for (int32_t id : pages)
        if (GR_Texture_Lookup(id)) GR_Texture_Free(id);
    GR_TextureGroup_UpdateStatus(index);
    return true;
}

// Sets marks only; the requests stay listed until their own steps end them. With alsoPages, the
// page requests for the group's pages are marked along with a matching group request.
void TextureLoadManager_CancelGroupLoads(int32_t group, bool alsoPages) {
    CNamedMutexLock hold(&Lock());
    for (GroupLoadRequest* r : s_groupRequests) {
        if (r->group != group) continue;
        r->cancel = true;
        if (!alsoPages || !ValidGroup(group)) continue;
        const std::vector<int32_t>& pages = TextureGroups()[static_cast<size_t>(group)].pages;
        for (PageLoadRequest* p : s_pageRequests)
            if (std::find(pages.begin(), pages.end(), p->page) != pages.end()) p->cancel = true;
    }
}

void TextureLoadManager_CancelPageLoads(int32_t page, bool alsoGroups) {
    CNamedMutexLock hold(&Lock());
    for (PageLoadRequest* p : s_pageRequests) {
        if (p->page != page) continue;
        p->cancel = true;
        if (!alsoGroups || !p->record) continue;
        for (GroupLoadRequest* g : s_groupRequests)
            if (g->group == p->record->group) g->cancel = true;
    }
}

// Gives each queued request one step per call, so a load spreads over several calls. Groups come
// last and so see the pages finished in this same call. Requests are removed from the list before
// they are deleted, and std::list keeps the other iterators valid while this happens.
void TextureLoadManager_Update() {
    CNamedMutexLock hold(&Lock());
    for (auto it = s_pageRequests.begin(); it != s_pageRequests.end();) {
        PageLoadRequest* r = *it;
        StepPage(r, true);
        if (r->state.load() == PR_FINISHED) {
            it = s_pageRequests.erase(it);
            delete r;
        } else {
            ++it;
        }
    }
    for (auto it = s_imageRequests.begin(); it != s_imageRequests.end();) {
        ImageLoadRequest* r = *it;
        StepImage(r, true);
        if (r->state.load() == IMAGE_FINISHED) {
            it = s_imageRequests.erase(it);
            ImageLoadRequest_Free(r);
        } else {
            ++it;
        }
    }
    for (auto it = s_groupRequests.begin(); it != s_groupRequests.end();) {
        GroupLoadRequest* r = *it;
        StepGroup(r, true);
        if (r->state.load() == GR_FINISHED) {
            it = s_groupRequests.erase(it);
            delete r;
        } else {
            ++it;
        }
    }
}

int32_t TextureLoadManager_PageRequestCount() {
    CNamedMutexLock hold(&Lock());
    return static_cast<int32_t>(s_pageRequests.size());
}

int32_t TextureLoadManager_GroupRequestCount() {
    CNamedMutexLock hold(&Lock());
    return static_cast<int32_t>(s_groupRequests.size());
}

void TextureGroup_DrawDebugInfo() {
    const std::vector<TextureGroup>& groups = TextureGroups();
    const float line = static_cast<float>(DebugOverlay_LineHeight());
    int32_t widest = 0;
    for (const TextureGroup& g : groups) widest = std::max(widest, DebugOverlay_TextWidth(g.name.c_str(), INT32_MAX));
    // The status column starts 20 past the widest name but never below 200: a widest name of 150
    // gives 200, one of 230 gives 250.
    const float c = static_cast<float>(std::max(200, widest + 20));
    constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;
    DebugOverlay_DrawTextOutlined(10, 100, kBlack, kWhite, "Texture Group Info");
    float y = 100 + 2 * line;
    DebugOverlay_DrawTextOutlined(10, y, kBlack, kWhite, "Name:");
    DebugOverlay_DrawTextOutlined(c + 10, y, kBlack, kWhite, "Status:");
    for (size_t i = 0; i < groups.size(); ++i) {
        const TextureGroup& g = groups[i];
        // A rfind from position 0 only tests for the prefix. Skipping comes before y moves down,
        // so hidden groups leave no empty rows.
        if (g.name.rfind("__VX__", 0) == 0) continue;
        y += line;
        const int32_t status = GR_TextureGroup_GetStatus(static_cast<int32_t>(i));
        const char* text = status == 3 ? "Fetched" : status == 2 ? "Loaded" : status == 1 ? "Loading" : "Unloaded";
        DebugOverlay_DrawTextOutlined(10, y, kBlack, kWhite, "%s", g.name.c_str());
        DebugOverlay_DrawTextOutlined(c + 10, y, kBlack, kWhite, "%s", text);
    }
}

// Returns 3 for fetched, 2 for loaded, 1 for a queued request that is not loaded yet, 0 for
// neither and -1 for an index out of range. A loaded group whose fetch is still queued stays at 2.
int32_t GR_TextureGroup_GetStatus(int32_t index) {
    const std::vector<TextureGroup>& groups = TextureGroups();
    if (index < 0 || index >= static_cast<int32_t>(groups.size())) return -1;
    const TextureGroup& group = groups[static_cast<size_t>(index)];
    if (group.fetched) return 3;
    CNamedMutexLock hold(&Lock());
    if (GroupRequestQueued(index, false, true)) return group.loaded ? 2 : 1;
    return group.loaded ? 2 : 0;
}

CNamedMutex& TextureLoadManager_Mutex() { return Lock(); }

void ImageLoad_PostEvent(const char* filename, int32_t id, int32_t httpStatus, int32_t status) {
    // Each entry is a key, a number and a string, with 0.0 or null for the part not used. The
    // leading 4 has to match the number of entries.
    const int32_t map = DsMap_CreateWithPairs(4, "filename", 0.0, filename ? filename : "", "id", static_cast<double>(id),
                                              nullptr, "http_status", static_cast<double>(httpStatus), nullptr,
                                              "status", static_cast<double>(status), nullptr);
    Async_PostMapEvent(map, 60);
}

ImageLoadHooks& ImageLoad_Hooks() {
    static ImageLoadHooks hooks;
    return hooks;
}

// Creates the request without queueing it. The caller owns it until an asynchronous
// TextureLoadManager_ProcessImageRequest puts the new request in the list; from then on
// TextureLoadManager_Update frees it. A negative image count becomes 0.
ImageLoadRequest* ImageLoadRequest_Init(const char* source, int32_t sprite, int32_t imageCount, int32_t p0, int32_t p1,
                                        int32_t decode) {
    auto* r = new ImageLoadRequest;
    {
        CNamedMutexLock hold(&Lock());
        r->id = NextId(&s_nextImageId);
    }
    r->sprite = sprite;
    r->imageCount = imageCount < 0 ? 0 : imageCount;
    r->params[0] = p0, r->params[1] = p1, r->params[2] = decode;
    r->source = source ? source : "";
    return r;
}

void ImageLoadRequest_Free(ImageLoadRequest* r) {
    if (!r) return;
    // The data may already belong to the sprite; the pixels and the page buffers are the request's
    // own in any case.
    if (r->ownsData) std::free(r->data);
    std::free(r->pixels);
    for (ImageLoadAtlasPage& page : r->atlasPages) {
        std::free(page.data);
        std::free(page.pixels);
    }
    delete r;
}

// A synchronous run does not free the request, unlike RunPage, so the caller still has to. It also
// stops early when a step leaves the state unchanged, as in IMAGE_WAITING_SOURCE; the caller can
// set the next state and call again.
bool TextureLoadManager_ProcessImageRequest(ImageLoadRequest* r, bool asynchronous) {
    CNamedMutexLock hold(&Lock());
    if (asynchronous) return StepImage(r, true);
    bool answer = false;
    for (int32_t guard = 0; r->state.load() != IMAGE_FINISHED && guard < 64; ++guard) {
        const int32_t before = r->state.load();
        answer = StepImage(r, false) || answer;
        if (r->state.load() == before) break;  // waiting for someone else: a synchronous run cannot
    }
    return answer;
}

// Marks queued requests only. The mark is seen before reading, decoding and building, and the
// request then posts its event with status -2.
void TextureLoadManager_AbandonSpriteRequests(int32_t sprite) {
    CNamedMutexLock hold(&Lock());
    for (ImageLoadRequest* r : s_imageRequests)
        if (r->sprite == sprite) r->abandon.store(true);
}

// The lock taken here ends with the call. A caller that goes on using the pointer must hold
// TextureLoadManager_Mutex around both, as the atlas callbacks do, or TextureLoadManager_Update
// may free the request meanwhile.
ImageLoadRequest* TextureLoadManager_FindImageRequest(int32_t id) {
    CNamedMutexLock hold(&Lock());
    for (ImageLoadRequest* r : s_imageRequests)
        if (r->id == id) return r;
    return nullptr;
}

int32_t TextureLoadManager_ImageRequestCount() {
    CNamedMutexLock hold(&Lock());
    return static_cast<int32_t>(s_imageRequests.size());
}
