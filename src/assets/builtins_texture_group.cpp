/*
 * Script built-ins that load, unload, prefetch, flush and inspect texture groups and single
 * texture pages. For prefetch, flush and the ready query, a string argument names a group and
 * anything else is read as a page id. Group calls resolve the name through GroupArg, then walk the
 * group's page list or pass its index to the load manager. Handlers set their failure or default
 * result first, so an early return already carries the right value.
 */
#include "assets/builtins_texture_group.h"

#include <iterator>
#include <vector>

#include "assets/sprite.h"
#include "render/texture.h"
#include "render/texture_load.h"
#include "render/texture_page.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"

uint32_t g_DebugFlags = 0;

namespace {

constexpr uint32_t kTextureDebugFlag = 128;

// Remembers the last debug choice made through texturegroup_set_mode; the flag word is derived
// from it.
bool s_loadDebug = false;
// The group a string argument names, or null (with the line "<name>(): Texture group %s not
// found" when `name` is given).
TextureGroup* GroupArg(RValue* a, int32_t* index, const char* name) {
    // The index is passed on to the lookup, and callers start it at -1. The group and its index
    // are both needed: the lists hang on the group, while status and loading work by index.
    const char* text = Arg_GetString(a, 0);
    TextureGroup* group = GR_TextureGroup_FindByName(text, index);
    if (!group && name) g_DebugConsole->Output("%s(): Texture group %s not found\n", name, text);
    return group;
}

// A page is ready only when it exists, is not borrowed and its texture carries the uploaded flag.
// An unknown id is simply not ready.
bool Ready(int32_t id) {
    TexturePage* page = GR_Texture_Lookup(id);
    return page && !page->borrowed && page->texture && (page->texture->flags & TEXTURE_UPLOADED);
}

void PrefetchPage(int32_t id) {
    TexturePage* page = GR_Texture_Get(id);
    if (page && !page->borrowed && page->texture) Graphics::PrefetchTexture(page->texture);
}
void FlushPage(int32_t id) {
    TexturePage* page = GR_Texture_Lookup(id);
    if (page && !page->borrowed && page->texture) Graphics::FlushTexture(page->texture);
}

void F_TexturePrefetch(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue* a) {
    r = -1.0;
    // The kind of the argument picks the meaning, so a page id passed as a string would be looked
    // up as a group name.
    if (a[0].Kind() == KIND_STRING) {
        int32_t index = -1;
        TextureGroup* group = GroupArg(a, &index, "texture_prefetch");
        if (!group) return;
        for (int32_t id : group->pages) PrefetchPage(id);
        // Refreshed once after the whole loop, so that the status reflects all of the group's
        // pages.
        GR_TextureGroup_UpdateStatus(index);
        return;
    }
    const int32_t id = Arg_GetInt32(a, 0);
    TexturePage* page = GR_Texture_Get(id);
    // Borrowed pages leave before the status update. A page that has no texture yet still reaches
    // it.
    if (!page || page->borrowed) return;
    if (page->texture) Graphics::PrefetchTexture(page->texture);
    GR_TextureGroup_UpdateStatus(page->group);
}
// Requests run to their end when made, so there is nothing pending to cancel before a flush.
void F_TextureFlush(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue* a) {
    r = -1.0;
    if (a[0].Kind() == KIND_STRING) {
        int32_t index = -1;
        if (TextureGroup* group = GroupArg(a, &index, "texture_flush"))
            for (int32_t id : group->pages) FlushPage(id);
        return;
    }
    FlushPage(Arg_GetInt32(a, 0));
}
void F_TextureIsReady(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue* a) {
    r = 0.0;
    if (a[0].Kind() == KIND_STRING) {
        int32_t index = -1;
        TextureGroup* group = GroupArg(a, &index, "texture_is_ready");
        if (!group) return;
        // One page that is not ready makes the whole group not ready. A group without pages reads
        // as ready.
        bool ready = true;
        for (int32_t id : group->pages) ready = ready && Ready(id);
        r = ready ? 1.0 : 0.0;
        return;
    }
    r = Ready(Arg_GetInt32(a, 0)) ? 1.0 : 0.0;
}

// The member pointer selects which of the group's id lists to return, so the four list built-ins
// differ only in that and in the name used for errors.
void GroupList(RValue& r, int argc, RValue* a, const char* name, std::vector<int32_t> TextureGroup::*list) {
    if (argc != 1) {
        Runtime_ReportError("%s() - needs the name of the texture group", name);
        return;
    }
    int32_t index = -1;
    // No name is passed to GroupArg, so an unknown group prints nothing. It gives an empty array,
    // as does an argument that is not a string.
    TextureGroup* group = a[0].Kind() == KIND_STRING ? GroupArg(a, &index, nullptr) : nullptr;
    // A named empty list lets the reference below bind to either choice without copying the
    // group's ids.
    const std::vector<int32_t> empty;
    const std::vector<int32_t>& ids = group ? group->*list : empty;
    RefDynamicArrayOfRValue* array = Array_Create(&r, static_cast<int32_t>(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i) *array->At(static_cast<int32_t>(i)) = static_cast<double>(ids[i]);
}
void F_TexturegroupGetTextures(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    GroupList(r, argc, a, "texturegroup_get_textures", &TextureGroup::pages);
}
void F_TexturegroupGetSprites(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    GroupList(r, argc, a, "texturegroup_get_sprites", &TextureGroup::sprites);
}
void F_TexturegroupGetFonts(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    GroupList(r, argc, a, "texturegroup_get_fonts", &TextureGroup::fonts);
}
void F_TexturegroupGetTilesets(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    GroupList(r, argc, a, "texturegroup_get_tilesets", &TextureGroup::tilesets);
}

void F_TexturegroupLoad(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    r = -1.0;
    if (argc < 1 || a[0].Kind() != KIND_STRING) return;
    int32_t index = -1;
    if (!GroupArg(a, &index, "texturegroup_load")) return;
    // Prefetching is the default: the second argument is read only when it was given.
    const bool prefetch = argc == 1 || Arg_GetBool(a, 1);
    // Scripts get 0 for success and -1 for failure, the same -1 as for an unknown group.
    // texturegroup_unload follows the same rule.
    r = TextureLoadManager_LoadGroup(index, prefetch) ? 0.0 : -1.0;
}
void F_TexturegroupUnload(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue* a) {
    r = -1.0;
    if (a[0].Kind() != KIND_STRING) return;
    int32_t index = -1;
    if (!GroupArg(a, &index, "texturegroup_unload")) return;
    r = TextureLoadManager_UnloadGroup(index) ? 0.0 : -1.0;
}
void F_TexturegroupGetStatus(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue* a) {
    r = -1.0;
    if (a[0].Kind() != KIND_STRING) return;
    int32_t index = -1;
    if (!GroupArg(a, &index, "texturegroup_get_status")) return;
    const int32_t status = GR_TextureGroup_GetStatus(index);
    // A negative status means the group exists but its state is not known. The result stays -1,
    // and the console line tells this apart from a group that was not found.
    if (status < 0) {
        g_DebugConsole->Output("texturegroup_get_status(): the status of texture group %s is not known\n",
                               Arg_GetString(a, 0));
        return;
    }
    r = static_cast<double>(status);
}
// Each argument is applied only if present, so a shorter call leaves the later settings as they
// were.
void F_TexturegroupSetMode(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    r = -1.0;
    // The sense is reversed: passing true turns automatic loading off.
    if (argc >= 1) g_TextureAutoLoad = !Arg_GetBool(a, 0);
    if (argc >= 2) {
        s_loadDebug = Arg_GetBool(a, 1);
        // The whole flag word is assigned, so it ends as either 128 or 0.
        g_DebugFlags = s_loadDebug ? kTextureDebugFlag : 0;
    }
    if (argc >= 3) {
        int32_t sprite = Arg_GetInt32(a, 2);
        // A missing sprite does not fail the call: it prints a line and sets -1, which selects the
        // default fallback.
        if (!Sprite_Exists(sprite)) {
            g_DebugConsole->Output(
                "texturegroup_mode: Specified sprite %d does not exist, switching back to default\n", sprite);
            sprite = -1;
        }
        GR_Texture_SetFallbackSprite(sprite);
    }
}
void F_TextureDebugMessages(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue* a) {
    g_TextureDebugMessages = Arg_GetInt32(a, 0);
    r = -1.0;
}

// The last number is the argument count. The two entries with -1 test argc themselves, while most
// handlers with a count of 1 read a[0] without testing, so changing a count here means checking
// its handler.
const BuiltinDef kTextureGroups[] = {
    {"texture_is_ready", F_TextureIsReady, 1},
    {"texture_prefetch", F_TexturePrefetch, 1},
    {"texture_flush", F_TextureFlush, 1},
    {"texturegroup_get_textures", F_TexturegroupGetTextures, 1},
    {"texturegroup_get_sprites", F_TexturegroupGetSprites, 1},
    {"texturegroup_get_fonts", F_TexturegroupGetFonts, 1},
    {"texturegroup_get_tilesets", F_TexturegroupGetTilesets, 1},
    {"texturegroup_load", F_TexturegroupLoad, -1},
    {"texturegroup_unload", F_TexturegroupUnload, 1},
    {"texturegroup_get_status", F_TexturegroupGetStatus, 1},
    {"texturegroup_set_mode", F_TexturegroupSetMode, -1},
    {"texture_debug_messages", F_TextureDebugMessages, 1},
};

}  // namespace

int32_t TextureGroup_FallbackSprite() { return GR_Texture_FallbackSprite(); }

void TextureGroupBuiltins_Register() {
    // The count is taken from the table itself, so a new entry is registered without further
    // changes.
    Function_AddGroup(kTextureGroups, static_cast<int32_t>(std::size(kTextureGroups)));
}
