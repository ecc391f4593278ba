// Images scripts load at run time (sprite_add of a file or URL): a request that lives in the texture
// load manager's image list and advances once a frame in TextureLoadManager_Update until the
// sprite is built from it, abandoned or failed; its outcome reaches scripts as an asynchronous
// event of subtype 60 {"filename", "id", "http_status", "status"}.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/tpage_entry.h"

class CNamedMutex;

// A skeleton sprite's record (its atlas and skeleton data) that a request carries until its
// sprite takes it; the sprites' skeletal glue makes it (assets/skeleton_anim_data.h).
struct ImageLoadSkeleton {
    virtual ~ImageLoadSkeleton() = default;
};

// One page image of a skeleton request's atlas: its file, the atlas page it textures, the file's
// bytes once read (malloc) and the pixels once decoded (malloc), both freed with the request.
struct ImageLoadAtlasPage {
    std::string file;
    void* page = nullptr;  // the kit's atlas page
    uint8_t* data = nullptr;
    int32_t length = 0;
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
};

// The fields the workers fill (data, pixels, entries, box) are written under the manager's lock
// (TextureLoadManager_Mutex) before the state moves on; the main thread reads them once the
// request is in the state that follows.
struct ImageLoadRequest {
    int32_t id = 0;
    int32_t sprite = -1;
    int32_t imageCount = 0;
    int32_t params[3] = {};  // sprite_add_ext's x origin, y origin and prefetch (keep the decoded pixels)
    std::string source;
    uint8_t* data = nullptr;  // the source file (malloc), owned until the sprite takes it
    int32_t length = 0;
    int32_t httpStatus = 200;
    bool ownsData = true;
    uint8_t* pixels = nullptr;  // decoded pixels kept for the build (malloc), always freed with the request
    int32_t width = 0, height = 0;  // of the decoded image
    std::vector<TPageEntry> entries;  // one per frame, on the image
    float box[4] = {};  // left, top, right, bottom of the frames' opaque pixels
    std::atomic<int32_t> state{0};
    std::atomic<bool> abandon{false};

    // Skeleton sprites (a ".json" source): the record, the folder of its atlas pages, the two texts
    // as read, the atlas's page images, and the reads or decodes still outstanding.
    std::unique_ptr<ImageLoadSkeleton> skeleton;
    std::string atlasFolder;
    std::string atlasText, jsonText;
    bool atlasRead = false, jsonRead = false;
    std::vector<ImageLoadAtlasPage> atlasPages;
    std::atomic<int32_t> pending{0};
};

// Request states.
enum : int32_t {
    IMAGE_NEW = 0, IMAGE_WAITING_SOURCE = 1, IMAGE_READ_IMAGES = 2, IMAGE_READING = 3, IMAGE_DECODE = 4,
    IMAGE_DECODING = 5, IMAGE_BUILD = 6, IMAGE_SUCCEEDED = 7, IMAGE_ABANDONED = 8, IMAGE_REPORTED = 10,
    IMAGE_FINISHED = 11, IMAGE_NO_DATA = 12, IMAGE_READ_FAILED = 13, IMAGE_DECODE_FAILED = 14, IMAGE_BUILD_FAILED = 15,
};

// What the sprites offer the requests (the sprite table is above the renderer).
struct ImageLoadHooks {
    bool (*spriteExists)(int32_t sprite) = nullptr;
    bool (*buildSprite)(ImageLoadRequest* request) = nullptr;  // true: the sprite now owns the data
};
ImageLoadHooks& ImageLoad_Hooks();

// The manager's lock ("TextureLoadMutex", recursive): callbacks that fill a request hold it while
// they look it up and write to it.
CNamedMutex& TextureLoadManager_Mutex();
// Posts the image-loaded event {"filename", "id", "http_status", "status"} (subtype 60).
void ImageLoad_PostEvent(const char* filename, int32_t id, int32_t httpStatus, int32_t status);

// A new request (negative image counts become 0) with the next image-request id.
ImageLoadRequest* ImageLoadRequest_Init(const char* source, int32_t sprite, int32_t imageCount, int32_t p0, int32_t p1,
                                        int32_t decode);
// Frees the request and the data it still owns.
void ImageLoadRequest_Free(ImageLoadRequest* request);
// Advances the request: asynchronous, a new one joins the image list (the list owns it) and every
// update steps it; synchronous, it runs to its end here (the caller frees it). True once it
// reported success or abandonment.
bool TextureLoadManager_ProcessImageRequest(ImageLoadRequest* request, bool asynchronous);
// A sprite being deleted: its requests end abandoned (status -2).
void TextureLoadManager_AbandonSpriteRequests(int32_t sprite);
// The queued request with that id, or null (hold the lock while using it from another thread).
ImageLoadRequest* TextureLoadManager_FindImageRequest(int32_t id);
int32_t TextureLoadManager_ImageRequestCount();
