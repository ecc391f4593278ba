#include "render/texture_load.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/file_locations.h"
#include "render/batcher.h"
#include "render/graphics.h"
#include "render/texture.h"
#include "render/texture_page.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"

bool g_TextureAutoLoad = true;

namespace {

constexpr size_t kMaxName = 259;

TextureGroup* GroupOf(const TexturePage* page) {
    std::vector<TextureGroup>& groups = TextureGroups();
    if (!page || page->group < 0 || page->group >= static_cast<int32_t>(groups.size())) return nullptr;
    return &groups[static_cast<size_t>(page->group)];
}

// The file's bytes in a block the texture can own (malloc); null when neither folder has it.
uint8_t* ReadPageFile(const std::string& name, int32_t* length) {
    int32_t size = 0;
    uint8_t* data = LoadSave_ReadSaveFile(name.c_str(), &size);
    if (!data) data = LoadSave_ReadBundleFile(name.c_str(), &size);
    if (!data) return nullptr;
    uint8_t* copy = size > 0 ? static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size))) : nullptr;
    if (copy) std::memcpy(copy, data, static_cast<size_t>(size));
    MemoryManager::Free(data);
    *length = size;
    return copy;
}

void Fetch(TexturePage* page) {
    if (page && page->Resident() && Graphics_Device()) Graphics::PrefetchTexture(page->texture);
}

}  // namespace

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
    TexturePage* page = GR_Texture_Lookup(id);
    if (!page) return false;
    if (!page->Resident()) {
        const std::string name = TextureLoad_PageFileName(id);
        int32_t length = 0;
        uint8_t* blob = ReadPageFile(name, &length);
        Graphics::Texture* t = blob ? Graphics::CreateTextureFromBlob(blob, length, nullptr, false) : nullptr;
        if (!t) {
            std::free(blob);
            page->loadFailed = -1;
            GR_TextureGroup_UpdateStatus(page->group);
            return false;
        }
        t->blobOwned = true;
        t->textureId = id;
        g_DebugConsole->Output("Loaded texture - %s - %d(%08x)\n", name.c_str(), length, static_cast<uint32_t>(length));
        page->texture = t;
        page->borrowed = false;
        page->width = page->textureWidth = static_cast<int16_t>(t->width);
        page->height = page->textureHeight = static_cast<int16_t>(t->height);
        page->inverseTextureWidth = t->width > 0 ? 1.0f / static_cast<float>(t->width) : 1.0f;
        page->inverseTextureHeight = t->height > 0 ? 1.0f / static_cast<float>(t->height) : 1.0f;
    }
    if (fetch) Fetch(page);
    GR_TextureGroup_UpdateStatus(page->group);
    return true;
}

bool GR_Texture_EnsureLoaded(int32_t id, bool acceptPending, bool force, bool, bool viaGroup) {
    TexturePage* page = GR_Texture_Lookup(id);
    if (!page) return false;
    if (!force && !page->internalGroup && !g_TextureAutoLoad) return acceptPending || page->Resident();
    TextureGroup* group = GroupOf(page);
    if (viaGroup && group && group->loadType == 1) {
        if (group->loaded) return true;
        TextureLoadManager_LoadGroup(page->group, true);
        return acceptPending || page->Resident();
    }
    if (page->Resident()) return true;
    TextureLoad_LoadPage(id, true);
    return acceptPending || page->Resident();
}

bool TextureLoadManager_LoadGroup(int32_t index, bool fetch) {
    std::vector<TextureGroup>& groups = TextureGroups();
    if (index < 0 || index >= static_cast<int32_t>(groups.size())) {
        g_DebugConsole->Output("TextureLoadManager::LoadGroup(): Texture group with index %d not found\n", index);
        return false;
    }
    TextureGroup& group = groups[static_cast<size_t>(index)];
    if (group.loaded && (!fetch || group.fetched)) return false;
    const std::vector<int32_t> pages = group.pages;
    for (int32_t id : pages)
        if (GR_Texture_Lookup(id)) TextureLoad_LoadPage(id, fetch);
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
    Graphics::FlushBatch();
    const std::vector<int32_t> pages = group.pages;
    for (int32_t id : pages)
        if (GR_Texture_Lookup(id)) GR_Texture_Free(id);
    GR_TextureGroup_UpdateStatus(index);
    return true;
}

int32_t GR_TextureGroup_GetStatus(int32_t index) {
    const std::vector<TextureGroup>& groups = TextureGroups();
    if (index < 0 || index >= static_cast<int32_t>(groups.size())) return -1;
    const TextureGroup& group = groups[static_cast<size_t>(index)];
    if (group.fetched) return 3;
    return group.loaded ? 2 : 0;
}
