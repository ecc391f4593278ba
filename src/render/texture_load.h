// Making texture pages resident: a page of the game data whose pixels are in a file of its own
// (its group's folder, name and extension, or "texture_<n>.vxtex") is read, save area first, and
// turned into its texture; groups load and unload as a whole. With asynchronous loading on, page
// files are read and decoded on job workers and requests advance once a frame in
// TextureLoadManager_Update (the only place textures are made); with it off (no workers) every
// request runs to its end on the calling thread.
#pragma once

#include <cstdint>
#include <string>

// Pages are loaded on first use (on at start; the explicit group mode turns it off).
extern bool g_TextureAutoLoad;
// Requests started on demand run on the job workers (the host sets it once the workers run).
extern bool g_TextureLoadAsync;

// The page file's name: "%s/%s_%d%s" (directory, group, index in group, extension) in a group
// with a directory, "%s_%d%s" in one without, else "texture_%d.vxtex" with the TXTR index; cut
// at 259 characters.
std::string TextureLoad_PageFileName(int32_t id);
// Makes the group's pages resident (and their GPU textures with fetch); whether the group is then
// loaded (and fetched when asked). False with a message for an unknown group, and false when it
// was already loaded.
bool TextureLoadManager_LoadGroup(int32_t group, bool fetch);
// Frees the group's pages; false with a message for an unknown group or one inside the game data.
bool TextureLoadManager_UnloadGroup(int32_t group);
// 0 unloaded, 1 loading (a group request queued), 2 loaded, 3 fetched, -1 no such group.
int32_t GR_TextureGroup_GetStatus(int32_t group);
// The page request: true when the page now holds its own pixels.
bool TextureLoad_LoadPage(int32_t id, bool fetch);
// Cancels queued group loads of the group (and their pages' loads), or a page's loads (and its
// group's loads); cancelled requests end in the next updates, freeing what they read.
void TextureLoadManager_CancelGroupLoads(int32_t group, bool alsoPages);
void TextureLoadManager_CancelPageLoads(int32_t page, bool alsoGroups);
// Once per frame on the main thread: advances every queued page and group request one step and
// deletes the finished ones.
void TextureLoadManager_Update();
int32_t TextureLoadManager_PageRequestCount();
int32_t TextureLoadManager_GroupRequestCount();
// The debug overlay's texture-group table.
void TextureGroup_DrawDebugInfo();
