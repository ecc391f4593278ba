// The skeleton of a skeletal sprite (kind 2): the skeleton data and texture atlas read by the
// skeletal kit (src/skeleton/), from a ".json" and ".atlas" file pair beside their page images or
// from the sprite's record in the game data, with the textures of the atlas pages; and what can
// be answered from the definition alone (names of animations, bones, skins and slots; pages).
// Posing, drawing and collision are per instance (world/skeleton_instance.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/image_load.h"

namespace skel {
class Atlas;
struct AtlasPage;
class SkeletonClipper;
class SkeletonJson;
struct SkeletonData;
class Skeleton;
}  // namespace skel

struct CSprite;
struct TPageEntry;

// The host's object on an atlas page: the game's texture-page entry that holds the page (pages
// of the game data), or a texture id of its own (-1 when none), and whether that texture is
// someone else's (custom attachments borrow a sprite's page).
struct SkeletonPageTexture {
    const TPageEntry* entry = nullptr;
    int32_t textureId = -1;
    int32_t notOwned = 0;
};

// The seed of the texts' scrambling in the game data (tools/gamedata's writer scrambles with the
// same seed).
constexpr uint8_t kSkeletonTextSeed = 0x6B;
// Undoes the scrambling of one text: from its first byte a key is subtracted from every byte,
// the key starting at the seed and becoming key x (key + 1) after each byte (modulo 256).
void Skeleton_Unscramble(uint8_t* text, size_t length);

// A page of the atlas of a game-data load: its size, the game's texture-page entry that holds
// it and, for the one-page form, the texture decoded from the record's own page image (-1: none).
struct SkeletonTablePage {
    int32_t width = 0, height = 0;
    const TPageEntry* entry = nullptr;
    int32_t textureId = -1;
};

class SkeletonAnimData : public ImageLoadSkeleton {
public:
    SkeletonAnimData();
    ~SkeletonAnimData() override;
    SkeletonAnimData(const SkeletonAnimData&) = delete;
    SkeletonAnimData& operator=(const SkeletonAnimData&) = delete;

    std::unique_ptr<skel::SkeletonJson> json;
    std::unique_ptr<skel::SkeletonData> skeletonData;  // null when reading failed
    std::unique_ptr<skel::Atlas> atlas;
    std::unique_ptr<skel::SkeletonClipper> clipper;     // made on first use by the drawing
    bool premultiplied = false;                          // reported by sprite_get_info, honoured by the drawing

    // The page table of a game-data load, consumed page by page while the atlas is read (empty
    // for file loads), and the next page's index.
    std::vector<SkeletonTablePage> pageTable;
    int32_t nextPage = 0;
    // Set only while Free disposes the atlas: the page textures decoded from files go with it.
    bool texturesOwned = false;
    // The last failure's text ("" when none).
    std::string error;
    // The page image files that could not be read (their pages draw nothing), reported when a
    // sprite takes this data.
    std::vector<std::string> unreadPages;

    // The path names the skeleton's file (its extension is dropped); the atlas and JSON beside it
    // are read now (request -1) or through the image-load request of that id (sprite_add_ext).
    // True when the skeleton data was read (the asynchronous form: when the reads were started).
    bool Load(const char* path, int32_t request);
    // The record's texts (JSON, then atlas, both scrambled) with one page of the given size whose
    // image (pageImageLength bytes after the texts, when any) is decoded into a texture of its own.
    bool LoadFromGameData(const uint8_t* texts, int32_t jsonLength, int32_t atlasLength, int32_t pageImageLength,
                          int32_t width, int32_t height, const uint8_t* pageImage);
    // Several pages: 12-byte records (width, height, a word not used) after the texts, page k held
    // by the sprite's frame k.
    bool LoadFromGameDataPages(const uint8_t* texts, int32_t jsonLength, int32_t atlasLength, int32_t pageCount,
                               const uint8_t* pageRecords, const CSprite* sprite);

    bool IsValid() const { return json && skeletonData && atlas; }
    int32_t GetPageCount() const;
    // The texture id of page i (the first page for 0 or an index past the last); -1 without one.
    int32_t GetPageTexture(int32_t i) const;
    bool IsPremultiplied() const { return premultiplied; }

    // Append the names in the skeleton data's order to the ds_list (nothing without either).
    void ListAnimations(int32_t list) const;
    void ListBones(int32_t list) const;
    void ListSkins(int32_t list) const;
    void ListSlots(int32_t list) const;
    // A new ds_map {"name", "bone", "attachment" (the setup attachment, "(none)")} per slot, its
    // index appended to the list.
    void ListSlotData(int32_t list) const;

    // A finished sprite_add_ext request whose atlas this is: every page gets the texture made from
    // the image the request read (decoded pixels when it has them, else the file's bytes).
    bool FinishPageTextures(ImageLoadRequest* request);
    void Free();

private:
    bool LoadFiles(const std::string& name, const std::string& folder);
    bool LoadFilesAsync(const std::string& name, const std::string& folder, int32_t request);
    bool ReadTexts(const char* json, size_t jsonLength, const char* atlasText, size_t atlasLength,
                   const std::string& folder);
};

// The kit's page callbacks (skel::AtlasCallbacks; the user value is the SkeletonAnimData).
void SkeletonAtlas_CreatePageTexture(skel::AtlasPage& page, const char* path, void* user);
void SkeletonAtlas_DisposePageTexture(skel::AtlasPage& page, void* user);

// The texture id an atlas page draws with: its entry's page, else its own texture, else -1.
int32_t SkeletonPage_TextureId(const skel::AtlasPage* page);

// Skeletons that failed to load since start, and the last failure's text (the start-up report).
int32_t Skeleton_ErrorCount();
const std::string& Skeleton_LastError();
void Skeleton_ResetErrors();
// Counts a skeleton sprite that failed to load, with its report line as the last error.
void Skeleton_NoteError(const char* spriteName, const std::string& why);

// The sprite's size from the region and mesh attachments of a skeleton in its setup pose: the
// default skin's, else the first skin that shows any. False when none does.
bool Sprite_MeasureSkeleton(CSprite* sprite, skel::Skeleton& skeleton);
// A skeleton sprite loaded from a ".json" file: valid data makes it kind 2, with 2147483647
// frames, measured; each page image that could not be read gets a line on the debug console.
bool Sprite_TakeSkeleton(CSprite* sprite, std::unique_ptr<SkeletonAnimData> data);
