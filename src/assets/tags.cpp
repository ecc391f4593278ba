/*
 * Attaches text tags to assets, filling the table from a game data chunk and letting script
 * built-ins edit and query it. Each tag text is interned first, so an asset's tags are plain
 * pointers compared by address, and text from a caller has to pass through Resolve before it can
 * match. Assets are found by a key that packs type and index, through a map of positions into one
 * list. Loading starts from a reset, which drops the tags, the assets and every pointer into them.
 * The built-ins check their arguments, work out which asset is meant and hand over to the
 * TagManager functions.
 */
#include "assets/tags.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <string_view>
#include <unordered_map>

#include "assets/asset_lookup.h"
#include "gamedata/gamedata_view.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/shared_string.h"

namespace {

constexpr uint32_t kTagsVersion = 1;

// Interned tags: one stored text per distinct tag; its address is the tag's identity.
std::deque<std::string> s_tagTexts;
// The keys are views into s_tagTexts. A deque does not move its elements when it grows at the end,
// so views and addresses stay valid even for short strings stored inside the string object.
std::unordered_map<std::string_view, const char*> s_tags;

// The tags are interned pointers without duplicates. Their order is not stable, because a removal
// moves the last one.
struct TaggedAsset {
    uint32_t key;
    std::vector<const char*> tags;
};
// Assets in the order they were first tagged; an asset tagged once keeps its entry.
std::vector<TaggedAsset> s_assets;
// Holds positions rather than pointers, since s_assets may reallocate as it grows. Entries are
// never erased singly, so a position stays right until the reset.
std::unordered_map<uint32_t, size_t> s_assetSlots;

// The type takes the top 8 bits and the index the low 24: type 2, index 5 gives 0x02000005. Keys
// are distinct only for types 0 to 255 and indexes up to 0xFFFFFF.
uint32_t AssetKey(int32_t index, int32_t type) {
    return (static_cast<uint32_t>(type) << 24) | (static_cast<uint32_t>(index) & 0xFFFFFFu);
}

// Looks up by content and returns the stored address. Null means the text is empty, or unknown
// while add is false.
const char* Intern(const char* text, bool add) {
    auto found = s_tags.find(text);
    if (found != s_tags.end()) return found->second;
    if (!add || !*text) return nullptr;
    const char* stored = s_tagTexts.emplace_back(text).c_str();
    // The view must cover the stored copy, not the caller's text, which may not outlive the call.
    s_tags.emplace(std::string_view(stored), stored);
    return stored;
}

// The known tags among the texts, in order; with add, unknown non-empty texts become known.
std::vector<const char*> Resolve(const std::vector<const char*>& texts, bool add) {
    // Null, empty and unknown texts drop out, so the result can be shorter than the input;
    // repeated texts stay repeated.
    std::vector<const char*> out;
    for (const char* text : texts)
        if (const char* tag = text ? Intern(text, add) : nullptr) out.push_back(tag);
    return out;
}

// The pointer holds only until EnterAsset adds another asset.
TaggedAsset* FindAsset(int32_t index, int32_t type) {
    auto found = s_assetSlots.find(AssetKey(index, type));
    return found == s_assetSlots.end() ? nullptr : &s_assets[found->second];
}

TaggedAsset& EnterAsset(uint32_t key) {
    // The current size is the position a new entry will get: with three assets stored, a new key
    // maps to 3 and the push_back fills that place. For a known key emplace changes nothing and
    // the old position is used.
    auto [slot, added] = s_assetSlots.emplace(key, s_assets.size());
    if (added) s_assets.push_back({key, {}});
    return s_assets[slot->second];
}

// Compares addresses, so both sides must be interned.
bool Holds(const std::vector<const char*>& list, const char* tag) {
    return std::find(list.begin(), list.end(), tag) != list.end();
}

bool CarriesAny(const TaggedAsset& asset, const std::vector<const char*>& tags) {
    for (const char* tag : asset.tags)
        if (Holds(tags, tag)) return true;
    return false;
}

}  // namespace

void TagManager_Reset() {
    // The four containers are cleared together: the views and the assets' tags point into
    // s_tagTexts, and the slots index s_assets.
    s_tags.clear();
    s_tagTexts.clear();
    s_assets.clear();
    s_assetSlots.clear();
}

// The payload is a version, a tag count with that many string offsets, then an asset count with
// that many record offsets. A record is a key, a tag count and string offsets. On failure,
// whatever was read before it stays loaded.
bool TagManager_LoadChunk(GameDataView& file, const GameDataChunk& chunk) {
    TagManager_Reset();
    uint32_t at = chunk.payloadOffset;
    uint32_t version, tagCount;
    if (!file.U32At(at, &version)) return false;
    if (version != kTagsVersion) {
        g_ReleaseConsole->Output("unknown TAGS_VERSION:%d expected:%d\n", static_cast<int>(version),
                                 static_cast<int>(kTagsVersion));
        return file.Fail("unknown TAGS_VERSION %u", version);
    }
    if (!file.U32At(at + 4, &tagCount) || !file.CheckCount(at + 8, tagCount, 4)) return false;
    for (uint32_t i = 0; i < tagCount; ++i) {
        uint32_t offset;
        const char* text = nullptr;
        if (!file.U32At(at + 8 + 4 * i, &offset) || !file.RequiredStringAt(offset, &text)) return false;
        Intern(text, true);
    }
    // The asset count follows the tag offsets: with 3 tags it lies at at + 20, and the record
    // offsets start at at + 24.
    uint32_t assetsAt = at + 8 + 4 * tagCount, assetCount;
    if (!file.U32At(assetsAt, &assetCount) || !file.CheckCount(assetsAt + 4, assetCount, 4)) return false;
    for (uint32_t i = 0; i < assetCount; ++i) {
        uint32_t record, key, count;
        if (!file.U32At(assetsAt + 4 + 4 * i, &record) || !file.U32At(record, &key) ||
            !file.U32At(record + 4, &count) || !file.CheckCount(record + 8, count, 4))
            return false;
        // Two records with the same key merge into one entry.
        TaggedAsset& asset = EnterAsset(key);
        for (uint32_t t = 0; t < count; ++t) {
            uint32_t offset;
            const char* text = nullptr;
            if (!file.U32At(record + 8 + 4 * t, &offset) || !file.RequiredStringAt(offset, &text)) return false;
            const char* tag = Intern(text, true);
            if (!Holds(asset.tags, tag)) asset.tags.push_back(tag);
        }
    }
    return true;
}

// True only if at least one tag was new to the asset. An asset without an entry gets one even when
// no tag is added.
bool TagManager_AddTags(int32_t index, int32_t type, const std::vector<const char*>& tags) {
    if (index < 0) return false;
    TaggedAsset& asset = EnterAsset(AssetKey(index, type));
    size_t before = asset.tags.size();
    for (const char* tag : Resolve(tags, true))
        if (!Holds(asset.tags, tag)) asset.tags.push_back(tag);
    return asset.tags.size() > before;
}

bool TagManager_RemoveTags(int32_t index, int32_t type, const std::vector<const char*>& tags) {
    TaggedAsset* asset = index < 0 ? nullptr : FindAsset(index, type);
    if (!asset) return false;
    bool removed = false;
    // Resolving without add keeps a request to remove an unknown tag from storing its text.
    for (const char* tag : Resolve(tags, false)) {
        // Removing a from a, b, c leaves c, b.
        auto at = std::find(asset->tags.begin(), asset->tags.end(), tag);
        if (at == asset->tags.end()) continue;
        *at = asset->tags.back();  // the last tag fills the gap
        asset->tags.pop_back();
        removed = true;
    }
    return removed;
}

// The emptied entry stays in the list, so other positions do not shift; clearing it again still
// returns true.
bool TagManager_ClearTags(int32_t index, int32_t type) {
    TaggedAsset* asset = index < 0 ? nullptr : FindAsset(index, type);
    if (!asset) return false;
    asset->tags.clear();
    return true;
}

// The pointers handed out refer to the interned text and last until the next reset. An asset
// without an entry gives false and an empty list.
bool TagManager_GetTags(int32_t index, int32_t type, std::vector<const char*>* out) {
    out->clear();
    TaggedAsset* asset = FindAsset(index, type);
    if (!asset) return false;
    *out = asset->tags;
    return true;
}

bool TagManager_HasTags(int32_t index, int32_t type, const std::vector<const char*>& tags, bool all) {
    TaggedAsset* asset = FindAsset(index, type);
    if (!asset) return false;
    std::vector<const char*> resolved = Resolve(tags, false);
    // A tag that did not resolve cannot be held by any asset. If two are asked for and one is
    // unknown, one resolves, and 1 < 2 settles it.
    if (all && resolved.size() < tags.size()) return false;
    for (const char* tag : resolved) {
        bool held = Holds(asset->tags, tag);
        if (all && !held) return false;
        if (!all && held) return true;
    }
    // Nothing decided the matter earlier: every tag was held, or none was. An empty request on an
    // asset with an entry is therefore true for all and false for any.
    return all;
}

// Type -1 takes assets of every type. The type is not part of the result, so the same index can
// then appear more than once.
std::vector<int32_t> TagManager_GetAssetIds(const std::vector<const char*>& tags, int32_t type) {
    std::vector<int32_t> ids;
    std::vector<const char*> resolved = Resolve(tags, false);
    if (resolved.empty()) return ids;
    for (const TaggedAsset& asset : s_assets) {
        if (type != -1 && static_cast<int32_t>(asset.key >> 24) != type) continue;
        if (CarriesAny(asset, resolved)) ids.push_back(static_cast<int32_t>(asset.key & 0xFFFFFFu));
    }
    return ids;
}

std::vector<std::string> TagManager_GetAssets(const std::vector<const char*>& tags) {
    std::vector<std::string> names;
    std::vector<const char*> resolved = Resolve(tags, false);
    if (resolved.empty()) return names;
    for (const TaggedAsset& asset : s_assets) {
        if (!CarriesAny(asset, resolved)) continue;
        const char* name = Asset_GetName(static_cast<int32_t>(asset.key & 0xFFFFFFu), static_cast<int32_t>(asset.key >> 24));
        // Assets for which the lookup gives no name are left out.
        if (name) names.emplace_back(name);
    }
    return names;
}

namespace {

// The asset of argument 0: a name (index and type by lookup; -1 when unknown) or an index whose
// type is the last argument. False after reporting when the type is missing.
void ReadAsset(RValue* a, int argc, int typeArg, const char* builtin, int32_t* index, int32_t* type) {
    // A name settles the type as well, so a type argument passed along with it is ignored.
    if (a[0].Kind() == KIND_STRING) {
        *type = -1;
        *index = Asset_FindByName(Arg_GetString(a, 0), type);
        return;
    }
    // typeArg is the position of the type: 2 when a tag list comes between, 1 when the asset comes
    // first and the type follows directly.
    if (argc <= typeArg) Runtime_ReportError("%s() - asset type argument is required", builtin);
    *index = Arg_GetInt32(a, 0);
    *type = Arg_GetInt32(a, typeArg);
}

void CheckCount(int argc, int low, int high, const char* builtin) {
    if (argc < low || argc > high) Runtime_ReportError("%s() - wrong number of arguments", builtin);
}

void SetBool(RValue& r, bool b) { r = b ? 1.0 : 0.0; }

void StringArray(RValue& r, const std::vector<const char*>& texts) {
    RefDynamicArrayOfRValue* array = Array_Create(&r, static_cast<int32_t>(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i) RValue_SetString(array->At(static_cast<int32_t>(i)), texts[i]);
}

using TagEdit = bool (*)(int32_t, int32_t, const std::vector<const char*>&);

void EditTags(RValue& r, int argc, RValue* a, const char* builtin, TagEdit edit) {
    CheckCount(argc, 2, 3, builtin);
    int32_t index, type;
    ReadAsset(a, argc, 2, builtin, &index, &type);
    std::vector<const char*> tags;
    // The edit runs only if the tag list could be read. An unknown asset name arrives as index -1,
    // which both edits refuse, so the script gets 0.
    SetBool(r, Arg_GetStringList(a, 1, builtin, &tags) && edit(index, type, tags));
}

void HasTags(RValue& r, int argc, RValue* a, const char* builtin, bool all) {
    CheckCount(argc, 2, 3, builtin);
    int32_t index, type;
    ReadAsset(a, argc, 2, builtin, &index, &type);
    std::vector<const char*> tags;
    SetBool(r, Arg_GetStringList(a, 1, "asset_has_tag", &tags) && TagManager_HasTags(index, type, tags, all));
}

}  // namespace

void F_AssetAddTags(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    EditTags(r, argc, a, "asset_add_tags", TagManager_AddTags);
}
void F_AssetRemoveTags(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    EditTags(r, argc, a, "asset_remove_tags", TagManager_RemoveTags);
}
void F_AssetClearTags(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CheckCount(argc, 1, 2, "asset_clear_tags");
    int32_t index, type;
    ReadAsset(a, argc, 1, "asset_clear_tags", &index, &type);
    SetBool(r, TagManager_ClearTags(index, type));
}
void F_AssetGetTags(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CheckCount(argc, 1, 2, "asset_get_tags");
    int32_t index, type;
    ReadAsset(a, argc, 1, "asset_get_tags", &index, &type);
    std::vector<const char*> tags;
    // The result can be ignored, because an untagged asset leaves the list empty and the script
    // gets an empty array.
    TagManager_GetTags(index, type, &tags);
    StringArray(r, tags);
}
void F_AssetHasTags(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    HasTags(r, argc, a, "asset_has_tag", true);
}
void F_AssetHasAnyTag(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    HasTags(r, argc, a, "asset_has_any_tag", false);
}
void F_TagGetAssetIds(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CheckCount(argc, 2, 2, "tag_get_asset_ids");
    std::vector<const char*> tags;
    std::vector<int32_t> ids;
    // The type is required here, with -1 for all types. If the tag list cannot be read, ids stays
    // empty and so does the array.
    if (Arg_GetStringList(a, 0, "tag_get_asset_ids", &tags)) ids = TagManager_GetAssetIds(tags, Arg_GetInt32(a, 1));
    RefDynamicArrayOfRValue* array = Array_Create(&r, static_cast<int32_t>(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i) *array->At(static_cast<int32_t>(i)) = static_cast<double>(ids[i]);
}
void F_TagGetAssets(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    CheckCount(argc, 1, 1, "tag_get_assets");
    std::vector<const char*> tags;
    std::vector<std::string> names;
    if (Arg_GetStringList(a, 0, "tag_get_assets", &tags)) names = TagManager_GetAssets(tags);
    RefDynamicArrayOfRValue* array = Array_Create(&r, static_cast<int32_t>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) RValue_SetString(array->At(static_cast<int32_t>(i)), names[i].c_str());
}

namespace {
// The number in each row equals the lowest argument count its function accepts; functions that
// take an optional type check the upper limit themselves.
const BuiltinDef kTagBuiltins[] = {
    {"tag_get_asset_ids", F_TagGetAssetIds, 2}, {"tag_get_assets", F_TagGetAssets, 1},
    {"asset_get_tags", F_AssetGetTags, 1},      {"asset_add_tags", F_AssetAddTags, 2},
    {"asset_remove_tags", F_AssetRemoveTags, 2}, {"asset_has_tags", F_AssetHasTags, 2},
    {"asset_has_any_tag", F_AssetHasAnyTag, 2}, {"asset_clear_tags", F_AssetClearTags, 1},
};
}  // namespace

void TagBuiltins_Register() { Function_AddGroup(kTagBuiltins, static_cast<int32_t>(std::size(kTagBuiltins))); }
