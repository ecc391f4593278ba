// Sprite fonts (a sprite's frames as the glyphs of a font) and the sprite query built-ins:
// sprite_get_uvs, sprite_get_texture and sprite_get_info.
#include "assets/sprite_font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>

#include "assets/nine_slice.h"
#include "assets/skeleton_anim_data.h"
#include "assets/sprite.h"
#include "render/font.h"
#include "render/texture_ref.h"
#include "runtime/array.h"
#include "runtime/array_routines.h"
#include "runtime/call.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/object.h"
#include "runtime/shared_string.h"
#include "runtime/value.h"
#include "runtime/variables.h"
#include "skeleton/atlas.h"
#include "skeleton/skeleton_data.h"

namespace {

// Doesn't wrap: a frame outside the table on either side gives null. FrameIndex's -1 for a sprite
// without frames can therefore be passed straight in.
const TPageEntry* FrameEntry(const CSprite* s, int32_t frame) {
    if (!s || frame < 0 || frame >= static_cast<int32_t>(s->frames.size())) return nullptr;
    return s->frames[static_cast<size_t>(frame)];
}


// Pairs the k-th character with the k-th frame and makes one glyph for each pair. It never returns
// null: a missing sprite, or one whose first frame has no entry, gives a font with valid set to
// false.
std::unique_ptr<CFontZN> BuildSpriteFont(int32_t sprite, const char* characters, bool proportional,
                                         int32_t separation) {
    auto font = std::make_unique<CFontZN>();
    CSprite* s = Sprite_Exists(sprite) ? Sprite_Get(sprite) : nullptr;
    if (!s || s->frames.empty() || !s->frames[0]) {
        font->valid = false;
        return font;
    }
    std::vector<int32_t> chars = Font_DecodeUTF8(characters);
    // The decoder's last element is not used as a character. It must return at least one element,
    // since pop_back on an empty vector is undefined.
    chars.pop_back();
    // Glyphs store 16-bit characters, so the codes are cut before the search for a space and match
    // what is stored. 0x1F600 becomes 0xF600.
    for (int32_t& c : chars) c &= 0xFFFF;
    const int32_t frameCount = static_cast<int32_t>(s->frames.size());
    // The shorter of the two lists decides. Three frames with "ABCDE" give glyphs for A, B and C,
    // and the space added below makes n 4.
    int32_t n = std::min(frameCount, static_cast<int32_t>(chars.size()));
    const bool hasSpace = std::find(chars.begin(), chars.end(), 32) != chars.end();
    chars.resize(static_cast<size_t>(n));
    if (!hasSpace) {
        chars.push_back(32);
        ++n;
    }
    std::vector<std::vector<uint8_t>> glyphs;
    // Starts low enough that the small negative shifts a negative separation can produce still
    // replace it.
    int32_t widest = -999;
    for (int32_t i = 0; i < n; ++i) {
        // The full sprite width is the default. It serves fonts that aren't proportional, and an
        // added space that lies past the last frame.
        float left = 0, right = static_cast<float>(s->width);
        // The added space can have an index equal to frameCount, so the bound must be checked
        // before frames is read.
        if (i < frameCount && proportional) {
            const TPageEntry* e = s->frames[static_cast<size_t>(i)];
            // A bitmap frame's extent comes from its cropped area: an xOffset of 3 and a
            // croppedWidth of 10 give left 3 and right 13. Vector sprites and missing entries ask
            // the sprite for the frame's rectangle instead.
            if (e && s->type != 1) {
                left = e->xOffset;
                right = left + e->croppedWidth;
            } else {
                float rect[4];
                s->GetFrameRect(i, rect);
                left = rect[0];
                right = rect[2];
            }
        }
        FontGlyph g{};
        g.character = static_cast<uint16_t>(chars[static_cast<size_t>(i)]);
        // In a sprite font, w holds the frame number to draw, not a width.
        g.w = static_cast<uint16_t>(i);
        g.h = static_cast<uint16_t>(s->height);
        // With left 3, right 13 and a separation of 2, the shift is 12. The offset of -3 set next
        // cancels the empty columns on the left of the frame.
        g.shift = static_cast<int16_t>(right - left + static_cast<float>(separation));
        g.offset = static_cast<int16_t>(-left);
        // A space in the caller's own string keeps its own shift and has no say in the widest one.
        if (g.character != 32) widest = std::max<int32_t>(widest, g.shift);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&g);
        // Each glyph is stored as the raw bytes of a FontGlyph, so the struct must stay trivially
        // copyable and readers must use the same layout.
        glyphs.emplace_back(bytes, bytes + sizeof g);
    }
    // The added space was pushed last, so it is the final glyph. It takes the widest shift of the
    // other characters in place of the one computed in the loop.
    if (!hasSpace) reinterpret_cast<FontGlyph*>(glyphs.back().data())->shift = static_cast<int16_t>(widest);
    font->InitSprite(s->name, sprite, std::move(glyphs));
    return font;
}

// Makes a UTF-8 string with one character per frame, counting up from first, so that numbered
// fonts can go through the same builder as fonts given a string. A missing sprite gives an empty
// string.
std::string ConsecutiveCharacters(int32_t sprite, int32_t first) {
    CSprite* s = Sprite_Exists(sprite) ? Sprite_Get(sprite) : nullptr;
    std::string out;
    const int32_t n = s ? static_cast<int32_t>(s->frames.size()) : 0;
    for (int32_t k = 0; k < n; ++k) {
        // The addition is followed by a mask to 21 bits, the most that the four-byte form below
        // can carry. It also brings a negative first into range.
        const uint32_t c = static_cast<uint32_t>(first + k) & 0x1FFFFF;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two-byte form: 0xE9 gives 0xC3 from its top bits and 0xA9 from its low six.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three-byte form: 0x20AC gives 0xE2, 0x82, 0xAC.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// ---- Sprite queries ----

int32_t I(RValue* args, int argc, int n) {
    return n < argc ? Arg_GetInt32(args, n) : Arg_GetInt32(Arg_OrUndefined(args, argc, n), 0);
}

// A negative subimg takes the floor of the caller's image_index; the index wraps into the frames.
int32_t FrameIndex(const CSprite* s, int32_t subimg, VXObjectBase* self) {
    if (subimg < 0) {
        double index = 0;
        const int32_t id = Variable_BuiltIn_Find("image_index");
        const BuiltinVariableEntry* v = id >= 0 ? Variable_BuiltIn_Get(id) : nullptr;
        RValue out;
        // Needs the variable, its getter and a calling instance. If one is missing or the getter
        // fails, the index stays 0 and the first frame is used.
        if (v && v->getter && self && v->getter(self, ARRAY_INDEX_NONE, &out)) index = RValue_ToReal(&out);
        subimg = static_cast<int32_t>(std::floor(index));
    }
    const int32_t n = static_cast<int32_t>(s->frames.size());
    if (n <= 0) return -1;
    // The C++ remainder keeps the sign of the left side, hence the correction on the next line.
    // With 4 frames, 7 gives 3, and -1 stays -1 until 4 is added.
    subimg %= n;
    return subimg < 0 ? subimg + n : subimg;
}

// Returns an array of eight numbers on every path, including after an error has been reported, so
// a script that carries on can still index it.
void F_SpriteGetUvs(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    const int32_t sprite = I(args, argc, 0);
    // These defaults are what the error paths return. On success they are passed to TextureRef_UVs
    // to be filled in.
    double uv[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    CSprite* s = Sprite_Exists(sprite) ? Sprite_Get(sprite) : nullptr;
    if (!s) {
        Runtime_ReportError("Trying to get texture from non-existing sprite.");
        Array_CreateFromReals(&result, 8, uv);
        return;
    }
    // Anything but a bitmap sprite is refused here, so skeleton sprites get this message too.
    if (s->type != 0) {
        Runtime_ReportError("sprite_get_uvs: not supported for vector sprites");
        Array_CreateFromReals(&result, 8, uv);
        return;
    }
    const int32_t frame = FrameIndex(s, I(args, argc, 1), self);
    TextureRef_UVs(FrameEntry(s, frame), uv);
    Array_CreateFromReals(&result, 8, uv);
}

void F_SpriteGetTexture(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    const int32_t sprite = I(args, argc, 0);
    CSprite* s = Sprite_Exists(sprite) ? Sprite_Get(sprite) : nullptr;
    // Set before any check, so each early return leaves -1 as the answer.
    result = -1.0;
    if (!s) {
        Runtime_ReportError("Trying to get texture from non-existing sprite.");
        return;
    }
    if (s->type == 1) {
        Runtime_ReportError("sprite_get_texture: not supported for vector sprites");
        return;
    }
    if (s->type == 2) {
        Runtime_ReportError("sprite_get_texture: not supported for skeleton based sprites");
        return;
    }
    const int32_t frame = FrameIndex(s, I(args, argc, 1), self);
    // The reference is made from the sprite and frame numbers. A sprite without frames skips this
    // and keeps the -1.
    if (frame >= 0) TextureRef_Make(&result, TEXREF_SPRITE, sprite, frame);
}

// A missing entry is written from a value-initialised one, so each struct in "frames" has the same
// set of fields.
void PutEntry(VXObjectBase* o, const TPageEntry* e) {
    const TPageEntry z{};
    if (!e) e = &z;
    o->PutInt("x", e->x);
    o->PutInt("y", e->y);
    o->PutInt("w", e->width);
    o->PutInt("h", e->height);
    o->PutInt("x_offset", e->xOffset);
    o->PutInt("y_offset", e->yOffset);
    o->PutInt("crop_width", e->croppedWidth);
    o->PutInt("crop_height", e->croppedHeight);
    o->PutInt("original_width", e->frameWidth);
    o->PutInt("original_height", e->frameHeight);
    o->PutInt("texture", e->texturePage);
}

// An array value of n structs made by fill(struct, i).
template <typename Fill>
void PutStructArray(VXObjectBase* o, const char* name, int32_t n, Fill fill) {
    RValue array;
    RefDynamicArrayOfRValue* a = Array_Create(&array, n);
    for (int32_t i = 0; i < n; ++i) {
        RValue item;
        Struct_New(&item);
        fill(item.obj, i);
        *a->At(i) = item;
    }
    o->PutValue(name, array);
}

// Works on any container with size() and indexing. The nameOf callback lets it reach names held
// directly, as in animations, or behind a pointer, as in skins.
template <typename Items, typename Name>
void PutNames(VXObjectBase* o, const char* name, const Items& items, Name nameOf) {
    RValue array;
    RefDynamicArrayOfRValue* a = Array_Create(&array, static_cast<int32_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) RValue_SetString(a->At(static_cast<int32_t>(i)), nameOf(items[i]).c_str());
    o->PutValue(name, array);
}

// The atlas pages, and with skeleton data its animations, skins, bones and slots.
void PutSkeletonInfo(VXObjectBase* o, const SkeletonAnimData* skeleton) {
    const int32_t pages = skeleton ? skeleton->GetPageCount() : 0;
    o->PutInt("num_atlas", pages);
    RValue textures;
    RefDynamicArrayOfRValue* t = Array_Create(&textures, pages);
    for (int32_t i = 0; i < pages; ++i)
        *t->At(i) = static_cast<double>(SkeletonPage_TextureId(skeleton->atlas->pages[static_cast<size_t>(i)].get()));
    o->PutValue("atlas_textures", textures);
    o->PutBool("premultiplied", skeleton && skeleton->IsPremultiplied());
    const skel::SkeletonData* data = skeleton ? skeleton->skeletonData.get() : nullptr;
    // Without skeleton data the struct ends here, so animation_names, skin_names, bones and slots
    // are absent, not empty.
    if (!data) return;
    PutNames(o, "animation_names", data->animations, [](const skel::Animation& a) -> const std::string& { return a.name; });
    PutNames(o, "skin_names", data->skins,
             [](const std::unique_ptr<skel::Skin>& skin) -> const std::string& { return skin->name; });
    PutStructArray(o, "bones", static_cast<int32_t>(data->bones.size()), [data](VXObjectBase* b, int32_t i) {
        const skel::BoneData& bone = data->bones[static_cast<size_t>(i)];
        RValue parent;
        RValue_SetUndefined(&parent);
        // A bone refers to its parent by index, which is turned into the parent's name here. A
        // negative index marks a root, whose parent stays undefined.
        if (bone.parent >= 0) RValue_SetString(&parent, data->bones[static_cast<size_t>(bone.parent)].name.c_str());
        b->PutValue("parent", parent);
        RValue_Free(&parent);
        b->PutString("name", bone.name.c_str());
        b->PutInt("index", bone.index);
        b->PutReal("length", bone.length);
        b->PutReal("x", bone.x);
        b->PutReal("y", bone.y);
        b->PutReal("rotation", bone.rotation);
        b->PutReal("scale_x", bone.scaleX);
        b->PutReal("scale_y", bone.scaleY);
        b->PutReal("shear_x", bone.shearX);
        b->PutReal("shear_y", bone.shearY);
        b->PutInt("transform_mode", static_cast<int32_t>(bone.inherit));
    });
    PutStructArray(o, "slots", static_cast<int32_t>(data->slots.size()), [data](VXObjectBase* v, int32_t i) {
        const skel::SlotData& slot = data->slots[static_cast<size_t>(i)];
        v->PutString("name", slot.name.c_str());
        v->PutInt("index", slot.index);
        // The bone index is checked at both ends before use, and a slot with no valid bone is
        // written as "(none)".
        const bool hasBone = slot.bone >= 0 && slot.bone < static_cast<int32_t>(data->bones.size());
        v->PutString("bone", hasBone ? data->bones[static_cast<size_t>(slot.bone)].name.c_str() : "(none)");
        v->PutString("attachment", slot.attachmentName.c_str());
        v->PutReal("red", slot.color.r);
        v->PutReal("green", slot.color.g);
        v->PutReal("blue", slot.color.b);
        v->PutReal("alpha", slot.color.a);
        v->PutInt("blend_mode", static_cast<int32_t>(slot.blend));
        // The dark colour fields exist only on slots that have one, so a script must test for them
        // before reading.
        if (slot.hasDark) {
            v->PutReal("dark_red", slot.dark.r);
            v->PutReal("dark_green", slot.dark.g);
            v->PutReal("dark_blue", slot.dark.b);
            v->PutReal("dark_alpha", slot.dark.a);
        }
    });
}

// Answers undefined for a missing sprite without raising an error, unlike the two queries above.
// Otherwise the fields are written straight into the struct held by result.
void F_SpriteGetInfo(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const int32_t sprite = I(args, argc, 0);
    CSprite* s = Sprite_Exists(sprite) ? Sprite_Get(sprite) : nullptr;
    if (!s) {
        RValue_SetUndefined(&result);
        return;
    }
    Struct_New(&result);
    VXObjectBase* o = result.obj;
    o->PutInt("width", s->width);
    o->PutInt("height", s->height);
    o->PutInt("xoffset", s->xoffset);
    o->PutInt("yoffset", s->yoffset);
    o->PutBool("transparent", s->transparent);
    o->PutBool("smooth", s->smooth);
    o->PutBool("preload", s->preload);
    o->PutInt("type", s->type);
    o->PutReal("bbox_left", s->bbox_left);
    o->PutReal("bbox_top", s->bbox_top);
    o->PutReal("bbox_right", s->bbox_right);
    o->PutReal("bbox_bottom", s->bbox_bottom);
    o->PutString("name", s->name ? s->name : "");
    o->PutInt("num_subimages", s->num_subimages);
    // No sequence is attached to sprites here: speed 1, speed type -1.
    o->PutReal("frame_speed", 1.0);
    o->PutInt("frame_type", -1);
    o->PutBool("use_mask", s->use_mask);
    o->PutBool("rotated_bounds", s->rotated_bounds);
    int32_t masks = 0;
    // Masks generated for the sprite take precedence. The count from its data is used only when
    // there are none.
    if (!s->generatedMasks.empty())
        masks = static_cast<int32_t>(s->generatedMasks.size());
    else
        masks = s->dataMaskCount;
    o->PutInt("num_masks", masks);
    // Only bitmap sprites get a "frames" array. Vector sprites have neither this nor the skeleton
    // fields.
    if (s->type == 0) {
        RValue frames;
        const int32_t n = static_cast<int32_t>(s->frames.size());
        RefDynamicArrayOfRValue* a = Array_Create(&frames, n);
        // Runs backwards, but each struct goes to slot i of an array already sized to n, so the
        // frames keep their order.
        for (int32_t i = n - 1; i >= 0; --i) {
            RValue f;
            Struct_New(&f);
            PutEntry(f.obj, s->frames[static_cast<size_t>(i)]);
            *a->At(i) = f;
        }
        o->PutValue("frames", frames);
    }
    if (s->type == 2) PutSkeletonInfo(o, s->skeleton);
    RValue nine;
    // The nineslice field is written in every case and stays undefined for a sprite without
    // nine-slice data.
    RValue_SetUndefined(&nine);
    if (s->nineSliceData)
        RValue_SetObject(&nine, s->nineSliceData);
    o->PutValue("nineslice", nine);
    // The messages and frame_info fields exist but always hold undefined.
    RValue undefined;
    RValue_SetUndefined(&undefined);
    o->PutValue("messages", undefined);
    o->PutValue("frame_info", undefined);
}

// The last number in each row matches the number of arguments the function reads: a sprite and a
// frame for the first two, a sprite alone for the third.
const BuiltinDef kSpriteQueryBuiltins[] = {
    {"sprite_get_uvs", F_SpriteGetUvs, 2},
    {"sprite_get_texture", F_SpriteGetTexture, 2},
    {"sprite_get_info", F_SpriteGetInfo, 1},
};

}  // namespace

// Returns false, leaving out untouched, only when the sprite doesn't exist. A frame outside the
// range still returns true, with a null entry and texturePage -1, so callers must check those. The
// frame isn't wrapped.
bool Sprite_ResolveFrame(int32_t sprite, int32_t frame, SpriteFrameView* out) {
    const CSprite* s = Sprite_Exists(sprite) ? Sprite_Get(sprite) : nullptr;
    if (!s) return false;
    out->entry = FrameEntry(s, frame);
    if (s->HasEntryTable())
        out->texturePage = out->entry ? out->entry->texturePage : -1;
    else
        out->texturePage = frame >= 0 && frame < static_cast<int32_t>(s->textureIds.size())
                               ? s->textureIds[static_cast<size_t>(frame)]
                               : -1;
    out->xOrigin = static_cast<float>(s->xoffset);
    out->yOrigin = static_cast<float>(s->yoffset);
    out->width = s->width;
    out->height = s->height;
    return true;
}

// The temporary string lives until the whole expression ends, so its c_str() stays valid while the
// font is built. The font is appended even when it was built as not valid.
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
    return Font_Append(BuildSpriteFont(sprite, ConsecutiveCharacters(sprite, first).c_str(), proportional, separation));
}

// The order of the characters matters, since each one takes the frame at its own position.
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation) {
    return Font_Append(BuildSpriteFont(sprite, characters, proportional, separation));
}

// The font index is checked first, so nothing is built for a bad one. A missing sprite doesn't
// stop the call: the font passed to Font_Replace then has valid set to false.
bool Font_ReplaceSprite(int32_t font, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
    if (font < 0 || font >= Font_Count()) return false;
    return Font_Replace(font,
                        BuildSpriteFont(sprite, ConsecutiveCharacters(sprite, first).c_str(), proportional, separation));
}

// Same checks as Font_ReplaceSprite, but with the caller's own characters instead of a consecutive
// run.
bool Font_ReplaceSpriteExt(int32_t font, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation) {
    if (font < 0 || font >= Font_Count()) return false;
    return Font_Replace(font, BuildSpriteFont(sprite, characters, proportional, separation));
}

// The count comes from the table itself, so a new query needs only a new row there.
void SpriteQueryBuiltins_Register() {
    Function_AddGroup(kSpriteQueryBuiltins, static_cast<int32_t>(std::size(kSpriteQueryBuiltins)));
}
