/*
 * Turns the text of a skeleton export into a SkeletonData, or into one error text that says which
 * element was refused and why. SkeletonJson::Read parses the text with json-c and gives the tree
 * to a Reader, which walks it section by section. Each section turns names into indices through
 * maps that earlier sections filled, so the order of the sections matters. Bad input at any depth
 * ends in Fail, whose exception is caught in SkeletonJson::Read. Strings read from the tree are
 * views into it, so the tree outlives the reading and the skeleton keeps copies.
 */
#include "skeleton/skeleton_json.h"

#include <json-c/json.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "skeleton/animation.h"
#include "skeleton/atlas.h"
#include "skeleton/curves.h"
#include "skeleton/geometry.h"

namespace skel {

namespace {

// Where in the skeleton an element sits, for error texts: a chain of parts from the innermost
// out, such as `animation "run", bone "arm", "rotate", key 2`. Made on the stack as the reader
// descends; formatted only when something is refused.
struct Where {
    // Points at the Where of an enclosing scope, usually on the stack, so a Where must not outlive
    // the one it was made from.
    const Where* outer = nullptr;
    const char* kind = "";   // "bone", "key", ...; empty: the name alone, quoted
    std::string_view name;   // quoted when given
    int index = -1;          // shown when there is no name

    // In and At both store `this` as the outer part. Calling them on a temporary is good only
    // within the same full expression, which is why the reader names each level in a local before
    // it descends further.
    Where In(const char* k, std::string_view n) const { return Where{this, k, n, -1}; }
    Where At(const char* k, int i) const { return Where{this, k, {}, i}; }

    std::string Text() const {
        std::vector<const Where*> chain;
        // Walks from the innermost part outwards and prints in reverse, so the text reads from the
        // outside in. A part with no kind, no name and no index is left out, which makes kTop
        // invisible.
        for (const Where* w = this; w; w = w->outer)
            if (*w->kind || !w->name.empty() || w->index >= 0) chain.push_back(w);
        std::string text;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const Where& w = **it;
            if (!text.empty()) text += ", ";
            text += w.kind;
            // A part with neither name nor index is one whose name is empty, and it is printed as
            // such: a bone named "" gives `bone ""`, while At("bone", 3) gives `bone 3`.
            if (!w.name.empty() || w.index < 0) {
                if (*w.kind) text += ' ';
                text += '"';
                text += w.name;
                text += '"';
            } else {
                text += ' ';
                text += std::to_string(w.index);
            }
        }
        return text;
    }
};

// The root of each chain. It sits at namespace scope, so a Where made from it can point at it for
// as long as the reading lasts.
const Where kTop{};

// A refusal: the reader stops and the text becomes the reader's error.
struct Refusal {
    std::string text;
};

// The text is built before the throw, because unwinding destroys the Where chain it is made from.
// At kTop there is no place to name and the message stands alone. As it does not return, functions
// that end in Fail need no value after it.
[[noreturn]] void Fail(const Where& where, const std::string& what) {
    const std::string at = where.Text();
    throw Refusal{at.empty() ? what : at + ": " + what};
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// ---- values ------------------------------------------------------------------------------------

// A key's value; null when it is missing or JSON null (both mean the default).
json_object* Get(json_object* object, const char* key) {
    json_object* value = nullptr;
    // json-c reports a key that holds JSON null as found, with a null value, so both cases come
    // out as null here. The pointer is borrowed from the tree: callers must not release it.
    return json_object_object_get_ex(object, key, &value) ? value : nullptr;
}

bool IsNumber(json_object* v) {
    // json-c gives a null pointer the type null, so a JSON null inside an array of numbers is
    // refused like a string would be, without a test of its own.
    const json_type t = json_object_get_type(v);
    return t == json_type_double || t == json_type_int;
}

std::string_view StringOf(json_object* v) {
    // For string values only: on another type json-c would give the value's JSON text instead, so
    // callers check the type first. The length comes from json-c, so a zero byte inside the string
    // does not cut it short. The view is good while the tree lives.
    return {json_object_get_string(v), static_cast<size_t>(json_object_get_string_len(v))};
}

// What a number is, for error texts: a key (`"x"`) or an item of an array (`"vertices" item 5`).
std::string NumberName(const char* key, long item) {
    std::string text = Quoted(key);
    if (item >= 0) text += " item " + std::to_string(item);
    return text;
}

// Numbers must be finite and, for floats, within a float's range (a larger double does not
// convert); whole numbers within the range asked for.
float FloatOf(json_object* v, const Where& where, const char* key, long item = -1) {
    if (!IsNumber(v)) Fail(where, NumberName(key, item) + " is not a number");
    const double d = json_object_get_double(v);
    // The test comes before the cast because converting a double outside a float's range is
    // undefined. FLT_MAX is about 3.4e38, so 1e39 is refused here rather than turned into
    // something else.
    if (!std::isfinite(d) || std::fabs(d) > FLT_MAX) Fail(where, NumberName(key, item) + " is out of range");
    return static_cast<float>(d);
}

// Works on the double value, so 3.0 is accepted as 3 and 3.5 is refused. `item` is the place in an
// array for the error text, or -1 for a plain key; `lo` and `hi` are both allowed values.
int IntOf(json_object* v, const Where& where, const char* key, long item, int lo, int hi) {
    if (!IsNumber(v)) Fail(where, NumberName(key, item) + " is not a whole number");
    const double d = json_object_get_double(v);
    // NaN differs from its own floor and stops here; an infinity equals its floor and is stopped
    // by the range test below. The cast to int is reached only by values that fit.
    if (d != std::floor(d)) Fail(where, NumberName(key, item) + " is not a whole number");
    if (!(d >= lo && d <= hi)) Fail(where, NumberName(key, item) + " is out of range");
    return static_cast<int>(d);
}

// The default is returned unchecked, for a missing key and for JSON null. Callers that scale the
// result scale the default with it, so defaults are given in the export's units.
float Float(json_object* o, const char* key, float def, const Where& where) {
    json_object* v = Get(o, key);
    return v ? FloatOf(v, where, key) : def;
}

int Int(json_object* o, const char* key, int def, const Where& where, int lo = INT_MIN, int hi = INT_MAX) {
    json_object* v = Get(o, key);
    return v ? IntOf(v, where, key, -1, lo, hi) : def;
}

// Strict about the type: 0, 1 or the text "true" is refused, not converted.
bool Bool(json_object* o, const char* key, bool def, const Where& where) {
    json_object* v = Get(o, key);
    if (!v) return def;
    if (json_object_get_type(v) != json_type_boolean) Fail(where, Quoted(key) + " is not true or false");
    return json_object_get_boolean(v);
}

// A string value, or `def` when missing.
std::string_view String(json_object* o, const char* key, std::string_view def, const Where& where) {
    json_object* v = Get(o, key);
    if (!v) return def;
    if (json_object_get_type(v) != json_type_string) Fail(where, Quoted(key) + " is not a string");
    return StringOf(v);
}

// JSON null counts as missing, as everywhere else. An empty string is present and passes; whether
// it names anything is for the caller's lookup to decide.
std::string_view RequiredString(json_object* o, const char* key, const Where& where) {
    json_object* v = Get(o, key);
    if (!v) Fail(where, Quoted(key) + " is missing");
    if (json_object_get_type(v) != json_type_string) Fail(where, Quoted(key) + " is not a string");
    return StringOf(v);
}

// Null stands for a missing list. Length turns it into 0, so a loop over the list runs no times
// and callers need no test of their own; those that must tell missing from empty test the pointer.
json_object* Array(json_object* o, const char* key, const Where& where) {
    json_object* v = Get(o, key);
    if (v && json_object_get_type(v) != json_type_array) Fail(where, Quoted(key) + " is not an array");
    return v;
}

json_object* Object(json_object* o, const char* key, const Where& where) {
    json_object* v = Get(o, key);
    if (v && json_object_get_type(v) != json_type_object) Fail(where, Quoted(key) + " is not an object");
    return v;
}

size_t Length(json_object* array) { return array ? json_object_array_length(array) : 0; }

json_object* Item(json_object* array, size_t i) { return json_object_array_get_idx(array, i); }

// The error text gives no index, so `where` must already name the item. A JSON null item has no
// object type either and is refused with the rest.
json_object* ObjectItem(json_object* array, size_t i, const Where& where) {
    json_object* v = Item(array, i);
    if (json_object_get_type(v) != json_type_object) Fail(where, "not an object");
    return v;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// `rrggbbaa`, or `rrggbb` (alpha 1), each byte / 255.
Color ColorOf(std::string_view hex, bool withAlpha, const Where& where, const char* key) {
    const size_t wanted = withAlpha ? 8 : 6;
    Color c;
    // The fourth channel keeps its 1 when only six digits are read. For "ff8000" the loop gives
    // 255 / 255 = 1, then 8 * 16 + 0 = 128 for about 0.502, then 0, with alpha 1.
    float channels[4] = {1, 1, 1, 1};
    bool ok = hex.size() == wanted;
    // A text of the wrong length never enters the loop, so both digit reads stay inside it. A bad
    // digit also ends the loop, and the channel computed from it is dropped by the refusal below.
    for (size_t i = 0; ok && i < wanted; i += 2) {
        const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        ok = hi >= 0 && lo >= 0;
        channels[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    if (!ok) Fail(where, Quoted(key) + " is not a colour " + (withAlpha ? "rrggbbaa" : "rrggbb") + ": " + Quoted(hex));
    c.r = channels[0];
    c.g = channels[1];
    c.b = channels[2];
    c.a = channels[3];
    return c;
}

Color ColorKey(json_object* o, const char* key, Color def, bool withAlpha, const Where& where) {
    json_object* v = Get(o, key);
    // The caller's default comes back unchanged, so passing an element's present colour keeps the
    // default its struct declares.
    if (!v) return def;
    if (json_object_get_type(v) != json_type_string) Fail(where, Quoted(key) + " is not a string");
    return ColorOf(StringOf(v), withAlpha, where, key);
}

// Looks a string up in a table of names, whose length N comes from the array itself. The match is
// exact, case included. A missing key gives the default, but an unknown name is refused, so a
// misspelt mode does not silently become the default.
template <typename Enum, size_t N>
Enum Named(json_object* o, const char* key, Enum def, const std::pair<const char*, Enum> (&names)[N],
           const Where& where) {
    json_object* v = Get(o, key);
    if (!v) return def;
    if (json_object_get_type(v) != json_type_string) Fail(where, Quoted(key) + " is not a string");
    const std::string_view s = StringOf(v);
    for (const auto& [name, value] : names)
        if (s == name) return value;
    Fail(where, "unknown " + std::string(key) + " " + Quoted(s));
}

// The tables pair the export's spelling with the enum value itself, so the order of rows does not
// matter. A new enum value must get a row here, or exports that use it are refused as unknown.
constexpr std::pair<const char*, Inherit> kInherits[] = {
    {"normal", Inherit::Normal},
    {"onlyTranslation", Inherit::OnlyTranslation},
    {"noRotationOrReflection", Inherit::NoRotationOrReflection},
    {"noScale", Inherit::NoScale},
    {"noScaleOrReflection", Inherit::NoScaleOrReflection},
};
constexpr std::pair<const char*, BlendMode> kBlends[] = {
    {"normal", BlendMode::Normal}, {"additive", BlendMode::Additive},
    {"multiply", BlendMode::Multiply}, {"screen", BlendMode::Screen}};
constexpr std::pair<const char*, PositionMode> kPositionModes[] = {{"fixed", PositionMode::Fixed},
                                                                   {"percent", PositionMode::Percent}};
constexpr std::pair<const char*, SpacingMode> kSpacingModes[] = {{"length", SpacingMode::Length},
                                                                 {"fixed", SpacingMode::Fixed},
                                                                 {"percent", SpacingMode::Percent},
                                                                 {"proportional", SpacingMode::Proportional}};
constexpr std::pair<const char*, RotateMode> kRotateModes[] = {
    {"tangent", RotateMode::Tangent}, {"chain", RotateMode::Chain}, {"chainScale", RotateMode::ChainScale}};
constexpr std::pair<const char*, AttachmentType> kAttachmentTypes[] = {
    {"region", AttachmentType::Region},         {"boundingbox", AttachmentType::BoundingBox},
    {"mesh", AttachmentType::Mesh},             {"linkedmesh", AttachmentType::LinkedMesh},
    {"path", AttachmentType::Path},             {"point", AttachmentType::Point},
    {"clipping", AttachmentType::Clipping}};

// Meshes index their vertices with 16 bits.
constexpr int kMaxMeshVertices = 65535;

// The vertex copies that keys and linked meshes make (a deform key without vertices is the
// whole setup, a draw order key a whole order, a linked mesh its parent's geometry) are not
// bounded by the text they take. They may hold this many floats a byte of the text, plus a
// floor for small skeletons.
constexpr size_t kCopiesPerByte = 64;
constexpr size_t kCopiesFloor = size_t{1} << 20;

// ---- the reader --------------------------------------------------------------------------------

class Reader {
    // A linked mesh read, waiting for every skin to be read before its parent is looked up.
    struct LinkedMesh {
        std::shared_ptr<MeshAttachment> mesh;  // held here too: a skin may let it go first
        std::string skin;     // the parent's; empty: the default skin
        std::string ownSkin;  // the linked mesh's, for error texts
        // Serves twice: it is the slot of the linked mesh and also the slot in which ParentOf
        // looks for the parent, even when the parent is in another skin.
        int slot = 0;
        std::string placeholder;
        std::string parent;
        bool timelines = true;  // follows the parent's deform keys
    };

public:
    // The budget is fixed from the length of the text: 1000 bytes allow 1048576 + 64 * 1000 =
    // 1112576 floats. Neither the budget nor the name maps are reset by Read, so a Reader serves
    // for one skeleton.
    Reader(const Atlas* atlas, float scale, size_t textSize)
        : atlas_(atlas), scale_(scale), copiesLeft_(kCopiesFloor + kCopiesPerByte * textSize) {}

    // Bones come first because slots name them; constraints name bones and slots; skins name all
    // of these. Animations come last, as they look up names of each earlier section. If a section
    // refuses the input, the half-built skeleton is destroyed with the Reader.
    std::unique_ptr<SkeletonData> Read(json_object* root) {
        data_ = std::make_unique<SkeletonData>();
        if (json_object_get_type(root) != json_type_object) Fail(kTop, "the skeleton is not a JSON object");
        ReadHeader(root);
        ReadBones(root);
        ReadSlots(root);
        ReadConstraints(root);
        ReadSkins(root);
        // Must run before the animations: a deform timeline sizes its keys from the attachment's
        // vertices, and a linked mesh has none until it is linked.
        ResolveLinkedMeshes();
        ReadEvents(root);
        ReadAnimations(root);
        return std::move(data_);
    }

private:
    // ---- header, bones, slots ------------------------------------------------------------------

    void ReadHeader(json_object* root) {
        json_object* s = Object(root, "skeleton", kTop);
        // A skeleton without a header keeps the struct's defaults, such as 30 frames a second, and
        // skips the version test.
        if (!s) return;
        const Where where{nullptr, "", "skeleton"};
        SkeletonData& d = *data_;
        d.hash = std::string(String(s, "hash", "", where));
        d.version = std::string(String(s, "spine", "", where));
        // Posing changed after 4.0: a newer export would not pose as its author saw it, and an
        // older one has another layout. Without a version the text is taken as 4.0 (every export
        // writes one; hand-made skeletons may not).
        const std::string_view v = d.version;
        // The dot in the prefix matters: "4.0" and "4.0.64" pass, while "4.01" and "4.1.2" are
        // refused.
        if (!v.empty() && v != "4.0" && v.substr(0, 4) != "4.0.")
            Fail(kTop, "the skeleton was exported by version " + d.version + " of the editor; only 4.0 exports can be read");
        // Positions and sizes are multiplied by the scale here and throughout the reader, so the
        // finished skeleton holds scaled units and nothing later needs to know the factor.
        d.x = Float(s, "x", 0, where) * scale_;
        d.y = Float(s, "y", 0, where) * scale_;
        d.width = Float(s, "width", 0, where) * scale_;
        d.height = Float(s, "height", 0, where) * scale_;
        d.fps = Float(s, "fps", 30, where);
        d.imagesPath = std::string(String(s, "images", "", where));
        d.audioPath = std::string(String(s, "audio", "", where));
    }

    void ReadBones(json_object* root) {
        json_object* bones = Array(root, "bones", kTop);
        const size_t count = Length(bones);
        // Missing, null and empty lists are refused alike, so a skeleton that gets past here has a
        // root bone at index 0.
        if (count == 0) Fail(kTop, "the skeleton has no bones");
        auto& list = data_->bones;
        list.reserve(count);  // the names stay where they are: the index below points at them
        for (size_t i = 0; i < count; ++i) {
            // Until the name is read an error can give the bone's index only; `where` then
            // replaces it with the name.
            const Where at = kTop.At("bone", static_cast<int>(i));
            json_object* map = ObjectItem(bones, i, at);
            const std::string_view name = RequiredString(map, "name", at);
            const Where where = kTop.In("bone", name);
            BoneData& b = list.emplace_back();
            b.index = static_cast<int>(i);
            b.name = std::string(name);
            // The key is a view of `b.name`, not of the JSON text. A short string may keep its
            // characters inside the string object, so moving the BoneData would leave the key
            // pointing at the old place.
            if (!boneIndex_.emplace(b.name, b.index).second) Fail(where, "the name is used twice");
            json_object* parent = Get(map, "parent");
            if (parent) {
                if (json_object_get_type(parent) != json_type_string) Fail(where, "\"parent\" is not a string");
                // The map holds the bones read so far and this one, entered just above, hence the
                // second test for a bone that names itself. What passes has a parent index below
                // its own: bone 2 may name bone 1 as its parent, but not bone 3.
                const auto found = boneIndex_.find(StringOf(parent));
                if (found == boneIndex_.end() || found->second == b.index)
                    Fail(where, "parent " + Quoted(StringOf(parent)) + " is not a bone before it");
                b.parent = found->second;
            } else if (i > 0) {
                // The first bone cannot name a parent either, since the map then holds nothing but
                // itself. Index 0 is therefore the root, and the only one.
                Fail(where, "only the first bone may be without a parent");
            }
            // Length and position are distances and take the scale. Rotation and shear are angles
            // and the scale values are factors, so they are stored as exported.
            b.length = Float(map, "length", 0, where) * scale_;
            b.x = Float(map, "x", 0, where) * scale_;
            b.y = Float(map, "y", 0, where) * scale_;
            b.rotation = Float(map, "rotation", 0, where);
            b.scaleX = Float(map, "scaleX", 1, where);
            b.scaleY = Float(map, "scaleY", 1, where);
            b.shearX = Float(map, "shearX", 0, where);
            b.shearY = Float(map, "shearY", 0, where);
            b.inherit = Named(map, "transform", Inherit::Normal, kInherits, where);
            b.skinRequired = Bool(map, "skin", false, where);
            b.color = ColorKey(map, "color", b.color, true, where);
        }
    }

    // `role` says in the error text what the name was meant to be. A slot "hand" on an unknown
    // bone "arm" gives: slot "hand": bone "arm" is not a bone.
    int BoneNamed(std::string_view name, const Where& where, const char* role) {
        const auto found = boneIndex_.find(name);
        if (found == boneIndex_.end()) Fail(where, std::string(role) + " " + Quoted(name) + " is not a bone");
        return found->second;
    }

    int SlotNamed(std::string_view name, const Where& where, const char* role) {
        const auto found = slotIndex_.find(name);
        if (found == slotIndex_.end()) Fail(where, std::string(role) + " " + Quoted(name) + " is not a slot");
        return found->second;
    }

    // The three constraint kinds have separate maps, so the caller passes the one to search, and
    // an ik and a path constraint may share a name. `role` names the kind in the text, as in: ik
    // constraint "leg" is not one.
    static int ConstraintNamed(const std::unordered_map<std::string_view, int>& index, std::string_view name,
                               const Where& where, const char* role) {
        const auto found = index.find(name);
        if (found == index.end()) Fail(where, std::string(role) + " " + Quoted(name) + " is not one");
        return found->second;
    }

    void ReadSlots(json_object* root) {
        json_object* slots = Array(root, "slots", kTop);
        const size_t count = Length(slots);
        auto& list = data_->slots;
        // Keeps the slots in place while the list fills, since `slotIndex_` holds views of their
        // names. Unlike the bones, the list may be empty.
        list.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const Where at = kTop.At("slot", static_cast<int>(i));
            json_object* map = ObjectItem(slots, i, at);
            const std::string_view name = RequiredString(map, "name", at);
            const Where where = kTop.In("slot", name);
            SlotData& s = list.emplace_back();
            s.index = static_cast<int>(i);
            s.name = std::string(name);
            if (!slotIndex_.emplace(s.name, s.index).second) Fail(where, "the name is used twice");
            s.bone = BoneNamed(RequiredString(map, "bone", where), where, "bone");
            s.color = ColorKey(map, "color", Color{}, true, where);
            // The presence of the key turns tint black on. The colour has six digits, so its alpha
            // stays 1; the default given to ColorKey is not reached, as the key was just found.
            if (Get(map, "dark")) {
                s.hasDark = true;
                s.dark = ColorKey(map, "dark", Color{}, false, where);
            }
            // Stored as a name and not looked up, because the skins that hold attachments are not
            // read yet and the same name can mean a different attachment in each skin.
            s.attachmentName = std::string(String(map, "attachment", "", where));
            s.blend = Named(map, "blend", BlendMode::Normal, kBlends, where);
        }
    }

    // ---- constraints ---------------------------------------------------------------------------

    // The name, order, skin flag and constrained bones that the three kinds share.
    template <typename List>
    void ReadConstraintBase(json_object* map, ConstraintData& c, const Where& at, const char* kind, List& list,
                            std::unordered_map<std::string_view, int>& index, Where& where) {
        // Shared by the three kinds. The caller has already appended `c` to `list`, which gives
        // its index below, and must have reserved the list so that the view of `c.name` in the map
        // stays good. `where` is an output: it names the constraint for the caller's later errors.
        const std::string_view name = RequiredString(map, "name", at);
        where = kTop.In(kind, name);
        c.name = std::string(name);
        // The constraint is already in the list, so its index is the size minus one: the first of
        // a kind gets 0.
        if (!index.emplace(c.name, static_cast<int>(list.size()) - 1).second) Fail(where, "the name is used twice");
        c.order = Int(map, "order", 0, where);
        c.skinRequired = Bool(map, "skin", false, where);
        json_object* bones = Array(map, "bones", where);
        const size_t count = Length(bones);
        // Guarantees a first bone, which the ik checks read without testing for it.
        if (count == 0) Fail(where, "it constrains no bones");
        c.bones.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            json_object* v = Item(bones, i);
            if (json_object_get_type(v) != json_type_string) Fail(where, "\"bones\" item " + std::to_string(i) + " is not a string");
            c.bones.push_back(BoneNamed(StringOf(v), where, "constrained bone"));
        }
    }

    void ReadConstraints(json_object* root) {
        SkeletonData& d = *data_;
        json_object* ik = Array(root, "ik", kTop);
        // Reserved at full length before the first constraint, since a reallocation would move the
        // names that the index map views. The two other lists below do the same.
        d.ikConstraints.reserve(Length(ik));
        for (size_t i = 0; i < Length(ik); ++i) {
            const Where at = kTop.At("ik constraint", static_cast<int>(i));
            json_object* map = ObjectItem(ik, i, at);
            IkConstraintData& c = d.ikConstraints.emplace_back();
            // Empty until ReadConstraintBase assigns it the constraint's name; later reads of this
            // constraint use it for their errors.
            Where where;
            ReadConstraintBase(map, c, at, "ik constraint", d.ikConstraints, ikIndex_, where);
            if (c.bones.size() > 2) Fail(where, "it constrains " + std::to_string(c.bones.size()) + " bones, not one or two");
            // Two bones must be given as parent, then direct child. With bone 4 a child of bone 3,
            // the list [3, 4] passes and [4, 3] is refused, as is a pair with another bone between
            // them.
            if (c.bones.size() == 2 && d.bones[c.bones[1]].parent != c.bones[0])
                Fail(where, "bone " + Quoted(d.bones[c.bones[1]].name) + " is not a child of " + Quoted(d.bones[c.bones[0]].name));
            c.target = BoneNamed(RequiredString(map, "target", where), where, "target");
            c.mix = Float(map, "mix", 1, where);
            // Softness is a distance and takes the scale; the mix is a fraction and does not.
            c.softness = Float(map, "softness", 0, where) * scale_;
            c.bendDirection = Bool(map, "bendPositive", true, where) ? 1 : -1;
            c.compress = Bool(map, "compress", false, where);
            c.stretch = Bool(map, "stretch", false, where);
            c.uniform = Bool(map, "uniform", false, where);
        }
        json_object* transform = Array(root, "transform", kTop);
        d.transformConstraints.reserve(Length(transform));
        for (size_t i = 0; i < Length(transform); ++i) {
            const Where at = kTop.At("transform constraint", static_cast<int>(i));
            json_object* map = ObjectItem(transform, i, at);
            TransformConstraintData& c = d.transformConstraints.emplace_back();
            Where where;
            ReadConstraintBase(map, c, at, "transform constraint", d.transformConstraints, transformIndex_, where);
            c.target = BoneNamed(RequiredString(map, "target", where), where, "target");
            c.local = Bool(map, "local", false, where);
            c.relative = Bool(map, "relative", false, where);
            c.offsetRotation = Float(map, "rotation", 0, where);
            // Of the offsets only x and y are distances. The rotation and shear offsets are
            // degrees and the scale offsets are plain numbers.
            c.offsetX = Float(map, "x", 0, where) * scale_;
            c.offsetY = Float(map, "y", 0, where) * scale_;
            c.offsetScaleX = Float(map, "scaleX", 0, where);
            c.offsetScaleY = Float(map, "scaleY", 0, where);
            c.offsetShearY = Float(map, "shearY", 0, where);
            c.mixRotate = Float(map, "mixRotate", 1, where);
            c.mixX = Float(map, "mixX", 1, where);
            // The y mix falls back to the x mix just read, not to 1, so `mixX` must be read first.
            // An export with "mixX" 0.5 and no "mixY" gives 0.5 for both; the scale mixes below
            // work the same way.
            c.mixY = Float(map, "mixY", c.mixX, where);
            c.mixScaleX = Float(map, "mixScaleX", 1, where);
            c.mixScaleY = Float(map, "mixScaleY", c.mixScaleX, where);
            c.mixShearY = Float(map, "mixShearY", 1, where);
        }
        json_object* path = Array(root, "path", kTop);
        d.pathConstraints.reserve(Length(path));
        for (size_t i = 0; i < Length(path); ++i) {
            const Where at = kTop.At("path constraint", static_cast<int>(i));
            json_object* map = ObjectItem(path, i, at);
            PathConstraintData& c = d.pathConstraints.emplace_back();
            Where where;
            ReadConstraintBase(map, c, at, "path constraint", d.pathConstraints, pathIndex_, where);
            // The target of a path constraint is a slot, where the two other kinds name a bone, so
            // the index must not be used in the bone list.
            c.target = SlotNamed(RequiredString(map, "target", where), where, "target");
            c.positionMode = Named(map, "positionMode", PositionMode::Percent, kPositionModes, where);
            c.spacingMode = Named(map, "spacingMode", SpacingMode::Length, kSpacingModes, where);
            c.rotateMode = Named(map, "rotateMode", RotateMode::Tangent, kRotateModes, where);
            c.offsetRotation = Float(map, "rotation", 0, where);
            // PositionScale and SpacingScale read the modes from `c`, so the modes have to be set
            // before these two lines.
            c.position = Float(map, "position", 0, where) * PositionScale(c);
            c.spacing = Float(map, "spacing", 0, where) * SpacingScale(c);
            c.mixRotate = Float(map, "mixRotate", 1, where);
            c.mixX = Float(map, "mixX", 1, where);
            c.mixY = Float(map, "mixY", c.mixX, where);
        }
    }

    // A fixed position and a length or fixed spacing are in skeleton units; percents are not.
    float PositionScale(const PathConstraintData& c) const { return c.positionMode == PositionMode::Fixed ? scale_ : 1; }
    // With a scale of 0.5, a spacing of 20 becomes 10 in the length and fixed modes and stays 20
    // in the percent and proportional ones.
    float SpacingScale(const PathConstraintData& c) const {
        return c.spacingMode == SpacingMode::Length || c.spacingMode == SpacingMode::Fixed ? scale_ : 1;
    }

    // ---- skins and attachments -----------------------------------------------------------------

    void ReadSkins(json_object* root) {
        json_object* skins = Array(root, "skins", kTop);
        SkeletonData& d = *data_;
        for (size_t i = 0; i < Length(skins); ++i) {
            const Where at = kTop.At("skin", static_cast<int>(i));
            json_object* map = ObjectItem(skins, i, at);
            const std::string_view name = RequiredString(map, "name", at);
            const Where where = kTop.In("skin", name);
            auto skin = std::make_unique<Skin>(std::string(name));
            // The key views the name inside the Skin, which lives on the heap. Moving the owning
            // pointer into the list below leaves it in place, so this list needs no reserve.
            if (!skinIndex_.emplace(skin->name, skin.get()).second) Fail(where, "the name is used twice");
            ReadSkinLists(map, *skin, where);
            if (json_object* attachments = Object(map, "attachments", where)) {
                // json-c keeps one value per key, so a slot, or a placeholder within it, comes up
                // at most once in a skin. The macro declares the key and value variables it is
                // given.
                json_object_object_foreach(attachments, slotName, slotMap) {
                    const Where inSlot = where.In("slot", slotName);
                    const int slot = SlotNamed(slotName, where, "slot");
                    if (json_object_get_type(slotMap) != json_type_object) Fail(inSlot, "not an object");
                    json_object_object_foreach(slotMap, placeholder, attachmentMap) {
                        const Where inAttachment = inSlot.In("attachment", placeholder);
                        if (json_object_get_type(attachmentMap) != json_type_object) Fail(inAttachment, "not an object");
                        // The placeholder is the key by which the skin finds the attachment. The
                        // attachment's own name can differ and is read in ReadAttachment.
                        skin->SetAttachment(slot, placeholder, ReadAttachment(attachmentMap, placeholder, *skin, slot, inAttachment));
                    }
                }
            }
            // The default skin is known by this exact name and may stand anywhere in the list.
            // Without one the pointer stays null, and a linked mesh that names no skin for its
            // parent is refused.
            if (skin->name == "default") d.defaultSkin = skin.get();
            d.skins.push_back(std::move(skin));
        }
    }

    void ReadSkinLists(json_object* map, Skin& skin, const Where& where) {
        json_object* bones = Array(map, "bones", where);
        for (size_t i = 0; i < Length(bones); ++i) {
            json_object* v = Item(bones, i);
            if (json_object_get_type(v) != json_type_string) Fail(where, "\"bones\" item " + std::to_string(i) + " is not a string");
            skin.bones.push_back(BoneNamed(StringOf(v), where, "skin bone"));
        }
        // One row for each constraint kind lets a single loop read all three lists. The kind is
        // stored with the index because the index counts within its own list: the second ik
        // constraint becomes {Ik, 1}.
        const struct {
            const char* key;
            ConstraintKind kind;
            const std::unordered_map<std::string_view, int>* index;
            const char* role;
        } lists[] = {{"ik", ConstraintKind::Ik, &ikIndex_, "ik constraint"},
                     {"transform", ConstraintKind::Transform, &transformIndex_, "transform constraint"},
                     {"path", ConstraintKind::Path, &pathIndex_, "path constraint"}};
        for (const auto& list : lists) {
            json_object* names = Array(map, list.key, where);
            for (size_t i = 0; i < Length(names); ++i) {
                json_object* v = Item(names, i);
                if (json_object_get_type(v) != json_type_string)
                    Fail(where, Quoted(list.key) + " item " + std::to_string(i) + " is not a string");
                skin.constraints.push_back(ConstraintRef{list.kind, ConstraintNamed(*list.index, StringOf(v), where, list.role)});
            }
        }
    }

    // The atlas's regions by name (the first of a name, as Atlas::FindRegion gives), made at the
    // first lookup: a skeleton of many attachments on a page of many regions would otherwise
    // compare every attachment's path with every region's name.
    const AtlasRegion* Region(std::string_view path, const Where& where) {
        // Filled on the first call, which finds the map empty. emplace keeps the entry already
        // there, so the first region of a name wins. Without an atlas the map stays empty and each
        // lookup is refused: such a skeleton can hold paths, points, boxes and clipping, but no
        // regions or meshes.
        if (atlas_ && regionIndex_.empty())
            for (const auto& region : atlas_->regions) regionIndex_.emplace(region->name, region.get());
        const auto found = regionIndex_.find(path);
        if (found == regionIndex_.end()) Fail(where, "region " + Quoted(path) + " is not in the atlas");
        return found->second;
    }

    std::shared_ptr<Attachment> ReadAttachment(json_object* map, std::string_view placeholder, const Skin& skin,
                                               int slot, const Where& where) {
        // The defaults chain: the name falls back to the placeholder, and the path further down to
        // the name. Under the placeholder "head" with neither given, region "head" is looked up;
        // with "name" set to "head2" alone, region "head2" is.
        const std::string name(String(map, "name", placeholder, where));
        // An attachment without a type is a region.
        const AttachmentType type = Named(map, "type", AttachmentType::Region, kAttachmentTypes, where);
        switch (type) {
        case AttachmentType::Region: {
            auto a = std::make_shared<RegionAttachment>(name);
            a->path = std::string(String(map, "path", name, where));
            a->x = Float(map, "x", 0, where) * scale_;
            a->y = Float(map, "y", 0, where) * scale_;
            a->scaleX = Float(map, "scaleX", 1, where);
            a->scaleY = Float(map, "scaleY", 1, where);
            a->rotation = Float(map, "rotation", 0, where);
            // Exports always give the size; 32 x 32 is the editor's size of an image-less region.
            a->width = Float(map, "width", 32, where) * scale_;
            a->height = Float(map, "height", 32, where) * scale_;
            a->color = ColorKey(map, "color", Color{}, true, where);
            a->region = Region(a->path, where);
            // Comes after the region and the placement fields, as the corners and texture
            // coordinates are computed from them.
            RegionAttachment_UpdateRegion(*a);
            return a;
        }
        case AttachmentType::Mesh:
        case AttachmentType::LinkedMesh: {
            auto a = std::make_shared<MeshAttachment>(name);
            a->path = std::string(String(map, "path", name, where));
            a->color = ColorKey(map, "color", Color{}, true, where);
            a->width = Float(map, "width", 32, where) * scale_;
            a->height = Float(map, "height", 32, where) * scale_;
            a->region = Region(a->path, where);
            // A linked mesh leaves here with its own path, colour, size and region but no
            // geometry. What is needed to find its parent is noted in `linked_`, because the
            // parent may be in a skin that comes later in the text.
            if (type == AttachmentType::LinkedMesh) {
                LinkedMesh link;
                link.mesh = a;
                link.skin = std::string(String(map, "skin", "", where));
                link.ownSkin = skin.name;
                link.slot = slot;
                link.placeholder = std::string(placeholder);
                link.parent = std::string(RequiredString(map, "parent", where));
                // 3.x named the flag `deform`.
                link.timelines = Bool(map, "timelines", Bool(map, "deform", true, where), where);
                // Taken before the push below, when the size is still the index the new entry will
                // get.
                linkedIndex_.emplace(a.get(), linked_.size());
                linked_.push_back(std::move(link));
                return a;
            }
            ReadMesh(map, *a, where);
            // Needs both the region, set above, and the region UVs, which ReadMesh has just
            // filled.
            MeshAttachment_UpdateUVs(*a);
            return a;
        }
        case AttachmentType::BoundingBox: {
            auto a = std::make_shared<BoundingBoxAttachment>(name);
            // A missing count means 0, which goes with a missing or empty vertex list;
            // ReadVertices refuses numbers that belong to no vertex. The last argument bars
            // negative counts.
            ReadVertices(map, *a, Int(map, "vertexCount", 0, where, 0), where);
            a->color = ColorKey(map, "color", a->color, true, where);
            return a;
        }
        case AttachmentType::Path: {
            auto a = std::make_shared<PathAttachment>(name);
            a->closed = Bool(map, "closed", false, where);
            a->constantSpeed = Bool(map, "constantSpeed", true, where);
            const int vertexCount = Int(map, "vertexCount", 0, where, 0);
            // Each vertex of a path is a point with its two handles; one length a curve.
            if (vertexCount % 3 != 0) Fail(where, "\"vertexCount\" " + std::to_string(vertexCount) + " is not a multiple of 3");
            ReadVertices(map, *a, vertexCount, where);
            json_object* lengths = Array(map, "lengths", where);
            // Compared with the points, not the vertices: 6 vertices are 2 points and need 2
            // lengths. An open path must give one for its last point too.
            if (Length(lengths) != static_cast<size_t>(vertexCount / 3))
                Fail(where, "\"lengths\" holds " + std::to_string(Length(lengths)) + " lengths, not " +
                                std::to_string(vertexCount / 3));
            a->lengths.resize(vertexCount / 3);
            for (size_t i = 0; i < a->lengths.size(); ++i)
                a->lengths[i] = FloatOf(Item(lengths, i), where, "lengths", i) * scale_;
            a->color = ColorKey(map, "color", a->color, true, where);
            return a;
        }
        case AttachmentType::Point: {
            auto a = std::make_shared<PointAttachment>(name);
            a->x = Float(map, "x", 0, where) * scale_;
            a->y = Float(map, "y", 0, where) * scale_;
            a->rotation = Float(map, "rotation", 0, where);
            a->color = ColorKey(map, "color", a->color, true, where);
            return a;
        }
        case AttachmentType::Clipping: {
            auto a = std::make_shared<ClippingAttachment>(name);
            if (json_object* end = Get(map, "end")) {
                if (json_object_get_type(end) != json_type_string) Fail(where, "\"end\" is not a string");
                // Slots are all read before the skins, so the end slot may come anywhere in the
                // list.
                a->endSlot = SlotNamed(StringOf(end), where, "end slot");
            }
            ReadVertices(map, *a, Int(map, "vertexCount", 0, where, 0), where);
            a->color = ColorKey(map, "color", a->color, true, where);
            return a;
        }
        }
        // Each type in the enum returns from the switch above. Fail does not return, so no value
        // is needed here.
        Fail(where, "unknown type");
    }

    void ReadMesh(json_object* map, MeshAttachment& a, const Where& where) {
        // A mesh has no count of its own in the text; its texture coordinates give it, so they are
        // read first. Eight numbers mean 4 vertices, and that count then decides how the vertex
        // list is understood.
        json_object* uvs = Array(map, "uvs", where);
        const size_t uvCount = Length(uvs);
        if (uvCount % 2 != 0) Fail(where, "\"uvs\" holds an odd count of numbers");
        if (uvCount / 2 > kMaxMeshVertices)
            Fail(where, "the mesh has " + std::to_string(uvCount / 2) + " vertices, more than " + std::to_string(kMaxMeshVertices));
        const int vertexCount = static_cast<int>(uvCount / 2);
        a.regionUVs.resize(uvCount);
        for (size_t i = 0; i < uvCount; ++i) a.regionUVs[i] = FloatOf(Item(uvs, i), where, "uvs", i);
        ReadVertices(map, a, vertexCount, where);
        json_object* triangles = Array(map, "triangles", where);
        const size_t triangleCount = Length(triangles);
        if (triangleCount % 3 != 0) Fail(where, "\"triangles\" holds " + std::to_string(triangleCount) + " indices, not a multiple of 3");
        a.triangles.resize(triangleCount);
        for (size_t i = 0; i < triangleCount; ++i) {
            const int v = IntOf(Item(triangles, i), where, "triangles", i, 0, INT_MAX);
            // Keeps each index inside the mesh. As the mesh has 65535 vertices at most, it also
            // makes the cast to 16 bits below lossless.
            if (v >= vertexCount)
                Fail(where, "\"triangles\" item " + std::to_string(i) + " is vertex " + std::to_string(v) + ", but the mesh has " +
                                std::to_string(vertexCount));
            a.triangles[i] = static_cast<uint16_t>(v);
        }
        // The hull's length counts floats, as the world vertices do.
        a.hullLength = Int(map, "hull", 0, where, 0, vertexCount) * 2;
        json_object* edges = Array(map, "edges", where);
        a.edges.resize(Length(edges));
        for (size_t i = 0; i < a.edges.size(); ++i)
            a.edges[i] = static_cast<uint16_t>(IntOf(Item(edges, i), where, "edges", i, 0, 65535));
    }

    // `vertices` holds x, y pairs when it has exactly two numbers a vertex; otherwise, a vertex
    // at a time, its bone count then (bone index, x, y, weight) for each of its bones.
    void ReadVertices(json_object* map, VertexAttachment& a, int vertexCount, const Where& where) {
        json_object* vertices = Array(map, "vertices", where);
        const size_t length = Length(vertices);
        a.worldVerticesLength = vertexCount * 2;
        // The length alone tells the two forms apart: 4 vertices with 8 numbers are pairs. A
        // weighted vertex takes at least 5 numbers, so a complete weighted list is longer than two
        // numbers a vertex. `bones` stays empty here, which is how other code recognises an
        // unweighted attachment.
        if (length == static_cast<size_t>(vertexCount) * 2) {
            a.vertices.resize(length);
            for (size_t i = 0; i < length; ++i)
                a.vertices[i] = FloatOf(Item(vertices, i), where, "vertices", i) * scale_;
            return;
        }
        // Each weighted vertex takes five numbers at least.
        if (static_cast<size_t>(vertexCount) > length / 5)
            Fail(where, "\"vertices\" holds " + std::to_string(length) + " numbers, too few for " + std::to_string(vertexCount) +
                            " vertices");
        const int boneCount = static_cast<int>(data_->bones.size());
        // An influence takes four numbers, of which one goes to `bones` and three to `vertices`.
        // `bones` also holds the counts and may outgrow its reserve, so these sizes are hints and
        // not limits.
        a.bones.reserve(length / 4);
        a.vertices.reserve(length / 4 * 3);
        size_t i = 0;
        for (int v = 0; v < vertexCount; ++v) {
            // At the top of the loop `i` stands on a bone count, so running out of numbers here
            // means whole vertices are missing.
            if (i >= length) Fail(where, "\"vertices\" ends before weighted vertex " + std::to_string(v));
            const size_t at = i;
            const int n = IntOf(Item(vertices, i++), where, "vertices", static_cast<long>(at), INT_MIN, INT_MAX);
            // Dividing what is left avoids an overflow that multiplying a huge count by 4 could
            // cause. Once this passes, the four reads for each bone below stay inside the list. A
            // vertex without bones is refused too.
            if (n < 1 || static_cast<size_t>(n) > (length - i) / 4)
                Fail(where, "\"vertices\" item " + std::to_string(at) + ": weighted vertex " + std::to_string(v) + " of " +
                                std::to_string(n) + " bones does not fit");
            // With a scale of 0.5, the numbers 1, 4, 10, 20, 1 describe one vertex on bone 4:
            // `bones` gets 1, 4 and `vertices` gets 5, 10, 1.
            a.bones.push_back(n);
            for (int k = 0; k < n; ++k) {
                // Keeps the place of the bone index for the error texts, since `i` moves on in the
                // next line. The x, y and weight are then items + 1, + 2 and + 3.
                const long item = static_cast<long>(i);
                const int bone = IntOf(Item(vertices, i++), where, "vertices", item, 0, INT_MAX);
                if (bone >= boneCount)
                    Fail(where, "\"vertices\" item " + std::to_string(item) + " names bone " + std::to_string(bone) +
                                    ", but the skeleton has " + std::to_string(boneCount));
                a.bones.push_back(bone);
                a.vertices.push_back(FloatOf(Item(vertices, i), where, "vertices", item + 1) * scale_);
                a.vertices.push_back(FloatOf(Item(vertices, i + 1), where, "vertices", item + 2) * scale_);
                // The weight is a share of influence, not a distance, so it is not scaled.
                a.vertices.push_back(FloatOf(Item(vertices, i + 2), where, "vertices", item + 3));
                i += 3;
            }
        }
        // Numbers left over mean that the vertex count and the list disagree. This also refuses a
        // non-empty list given with a vertex count of 0.
        if (i != length)
            Fail(where, "\"vertices\" holds more numbers than " + std::to_string(vertexCount) + " weighted vertices take");
    }

    // Takes `floats` from what keys and linked meshes may copy.
    static constexpr const char* kCopiesTooMany =
        "the copies of vertices and draw orders outgrow what a skeleton of this size may hold";
    // Called before the memory is taken, so an oversized request is refused and not attempted. The
    // test must precede the subtraction: the unsigned budget would wrap round to a huge value.
    void Copy(size_t floats, const Where& where) {
        if (floats > copiesLeft_) Fail(where, kCopiesTooMany);
        copiesLeft_ -= floats;
    }

    // Every skin is read: each linked mesh takes the geometry of its parent (itself perhaps a
    // linked mesh, resolved first).
    void ResolveLinkedMeshes() {
        std::vector<uint8_t> state(linked_.size(), 0);  // 0 waiting, 1 on the chain being resolved, 2 done
        std::vector<size_t> chain;
        for (size_t start = 0; start < linked_.size(); ++start) {
            // Follows the parents from one waiting mesh until it meets a plain mesh or one already
            // done, then links the chain from the far end back. If mesh 0 has mesh 1 as parent and
            // mesh 1 a plain mesh, the chain is 0, 1 and the linking order 1, 0, so each copy is
            // made from complete geometry.
            size_t i = start;
            while (state[i] == 0) {
                state[i] = 1;
                chain.push_back(i);
                const MeshAttachment* parent = ParentOf(linked_[i]);
                const auto found = linkedIndex_.find(parent);
                // A parent that is not in `linkedIndex_` is a plain mesh, whose geometry was read
                // with its skin. The chain ends there.
                if (found == linkedIndex_.end()) break;
                i = found->second;
                // Earlier chains are marked 2 before the next start, so a 1 belongs to the present
                // chain and coming back to it closes a ring. A mesh that names itself is caught
                // here on the first step. Without this test the loop would end quietly and meshes
                // would copy empty geometry.
                if (state[i] == 1) FailLinked(linked_[start], "its parent meshes form a cycle");
            }
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                Link(linked_[*it]);
                state[*it] = 2;
            }
            chain.clear();
        }
    }

    // The Where chain from the reading of the skin is gone by now, so the place is built again
    // from what the LinkedMesh kept. It names the linked mesh and its own skin, not the parent's.
    [[noreturn]] void FailLinked(const LinkedMesh& l, const std::string& what) {
        const Where skin = kTop.In("skin", l.ownSkin);
        const Where slot = skin.In("slot", data_->slots[l.slot].name);
        Fail(slot.In("attachment", l.placeholder), what);
    }

    // Gives null for an unknown name, because the callers word the refusal differently.
    const Skin* SkinNamed(std::string_view name) const {
        const auto found = skinIndex_.find(name);
        return found == skinIndex_.end() ? nullptr : found->second;
    }

    const MeshAttachment* ParentOf(const LinkedMesh& l) {
        // No skin name means the default skin, not the skin that holds the linked mesh.
        const Skin* skin = l.skin.empty() ? data_->defaultSkin : SkinNamed(l.skin);
        if (!skin) FailLinked(l, "the parent's skin " + Quoted(l.skin.empty() ? "default" : l.skin) + " is not a skin");
        const Attachment* parent = skin->GetAttachment(l.slot, l.parent);
        if (!parent) FailLinked(l, "parent " + Quoted(l.parent) + " is not in skin " + Quoted(skin->name));
        // A linked mesh passes as well, since a MeshAttachment has the type Mesh from its
        // construction. That is what makes chains of linked meshes possible, and it makes the cast
        // below right.
        if (parent->type != AttachmentType::Mesh) FailLinked(l, "parent " + Quoted(l.parent) + " is not a mesh");
        return static_cast<const MeshAttachment*>(parent);
    }

    // The parent must be complete already, which the order in ResolveLinkedMeshes ensures. The
    // lookup of the parent is repeated here; it succeeded when the chain was walked and nothing
    // has changed the skins since.
    void Link(LinkedMesh& l) {
        const MeshAttachment& parent = *ParentOf(l);
        MeshAttachment& mesh = *l.mesh;
        // Counts elements, the 16-bit ones at the same price as floats. An unweighted quad costs 0
        // + 8 + 8 + 6 = 22, plus its edges. The budget is handled here and not through Copy, so
        // that the error can name the linked mesh.
        const size_t copied = parent.bones.size() + parent.vertices.size() + parent.regionUVs.size() +
                              parent.triangles.size() + parent.edges.size();
        if (copied > copiesLeft_) FailLinked(l, kCopiesTooMany);
        copiesLeft_ -= copied;
        // A plain pointer that does not own the parent; the parent lives as long as a skin holds
        // it.
        mesh.parentMesh = &parent;
        mesh.bones = parent.bones;
        mesh.vertices = parent.vertices;
        mesh.worldVerticesLength = parent.worldVerticesLength;
        mesh.regionUVs = parent.regionUVs;
        mesh.triangles = parent.triangles;
        mesh.hullLength = parent.hullLength;
        mesh.edges = parent.edges;
        // Takes the parent's setting, not the parent itself, so it reaches through a chain. If C
        // follows B and B follows A, C uses A's deform keys; if B does not follow A, C uses B's.
        // Otherwise the mesh keeps pointing at itself.
        if (l.timelines) mesh.timelineAttachment = parent.timelineAttachment;
        MeshAttachment_UpdateUVs(mesh);  // the parent's image fractions on its own region
    }

    // ---- events and animations -----------------------------------------------------------------

    void ReadEvents(json_object* root) {
        json_object* events = Object(root, "events", kTop);
        if (!events) return;
        auto& list = data_->events;
        // More than a saving: `eventIndex_` views the names in this list and event keys later
        // point at its elements, so it must not reallocate.
        list.reserve(json_object_object_length(events));
        json_object_object_foreach(events, name, map) {
            const Where where = kTop.In("event", name);
            if (json_object_get_type(map) != json_type_object) Fail(where, "not an object");
            EventData& e = list.emplace_back();
            e.name = name;
            // The result is not tested, as keys of a JSON object are unique once json-c has parsed
            // them.
            eventIndex_.emplace(e.name, static_cast<int>(list.size()) - 1);
            e.intValue = Int(map, "int", 0, where);
            e.floatValue = Float(map, "float", 0, where);
            e.stringValue = std::string(String(map, "string", "", where));
            e.audioPath = std::string(String(map, "audio", "", where));
            e.volume = Float(map, "volume", 1, where);
            e.balance = Float(map, "balance", 0, where);
        }
    }

    void ReadAnimations(json_object* root) {
        json_object* animations = Object(root, "animations", kTop);
        if (!animations) return;
        data_->animations.reserve(json_object_object_length(animations));
        json_object_object_foreach(animations, name, map) {
            const Where where = kTop.In("animation", name);
            if (json_object_get_type(map) != json_type_object) Fail(where, "not an object");
            Animation& animation = data_->animations.emplace_back();
            animation.name = name;
            ReadAnimation(map, animation, where);
        }
    }

    void ReadAnimation(json_object* map, Animation& animation, const Where& where) {
        // The read functions append to this one list, in the order of the sections below. An empty
        // key list adds nothing, so an animation may end up with no timelines.
        auto& timelines = animation.timelines;
        if (json_object* slots = Object(map, "slots", where)) {
            json_object_object_foreach(slots, slotName, slotMap) {
                const Where inSlot = where.In("slot", slotName);
                // The lookup error is reported on the animation and the text names the slot
                // itself. Errors further in use `inSlot`.
                const int slot = SlotNamed(slotName, where, "slot");
                if (json_object_get_type(slotMap) != json_type_object) Fail(inSlot, "not an object");
                json_object_object_foreach(slotMap, kind, keys) ReadSlotTimeline(kind, keys, slot, timelines, inSlot);
            }
        }
        if (json_object* bones = Object(map, "bones", where)) {
            json_object_object_foreach(bones, boneName, boneMap) {
                const Where inBone = where.In("bone", boneName);
                const int bone = BoneNamed(boneName, where, "bone");
                if (json_object_get_type(boneMap) != json_type_object) Fail(inBone, "not an object");
                json_object_object_foreach(boneMap, kind, keys) ReadBoneTimeline(kind, keys, bone, timelines, inBone);
            }
        }
        if (json_object* ik = Object(map, "ik", where)) {
            json_object_object_foreach(ik, constraintName, keys) {
                const int index = ConstraintNamed(ikIndex_, constraintName, where, "ik constraint");
                // The Where is a temporary here; it lives until the call returns, which is as long
                // as the timeline reader needs it.
                ReadIkTimeline(keys, index, timelines, where.In("ik constraint", constraintName));
            }
        }
        if (json_object* transform = Object(map, "transform", where)) {
            json_object_object_foreach(transform, constraintName, keys) {
                const int index = ConstraintNamed(transformIndex_, constraintName, where, "transform constraint");
                ReadTransformTimeline(keys, index, timelines, where.In("transform constraint", constraintName));
            }
        }
        if (json_object* path = Object(map, "path", where)) {
            json_object_object_foreach(path, constraintName, constraintMap) {
                const int index = ConstraintNamed(pathIndex_, constraintName, where, "path constraint");
                const Where in = where.In("path constraint", constraintName);
                if (json_object_get_type(constraintMap) != json_type_object) Fail(in, "not an object");
                json_object_object_foreach(constraintMap, kind, keys) ReadPathTimeline(kind, keys, index, timelines, in);
            }
        }
        // Deform keys depend on finished skins: they look up attachments and use their vertex
        // counts.
        if (json_object* deform = Object(map, "deform", where)) ReadDeform(deform, timelines, where);
        json_object* drawOrder = Array(map, "drawOrder", where);
        if (!drawOrder) drawOrder = Array(map, "draworder", where);  // the 3.x spelling
        if (drawOrder) ReadDrawOrder(drawOrder, timelines, where);
        if (json_object* events = Array(map, "events", where)) ReadEventTimeline(events, timelines, where);

        // Runs after the last timeline is added, because it works over the complete list.
        Animation_Index(animation);
    }

    // A timeline's keys: an array of objects whose times never decrease. Null when empty (no
    // timeline is made).
    json_object* Keys(json_object* keys, const Where& where) {
        if (json_object_get_type(keys) != json_type_array) Fail(where, "not an array of keys");
        // Callers return on null before they call Add, so no timeline without keys is made here. A
        // JSON null in place of the array is refused by the type test above.
        return json_object_array_length(keys) ? keys : nullptr;
    }

    float KeyTime(json_object* key, float previous, size_t i, const Where& where) {
        // A missing time is 0. That suits the first key, but after a key at 0.5 it counts as going
        // back and is refused. Equal times pass, and the first key is compared with nothing.
        const float time = Float(key, "time", 0, where);
        if (i > 0 && time < previous) Fail(where, "\"time\" goes back from the key before");
        return time;
    }

    // The keys of a timeline with `values` values a key, each read by `read` (key, values out),
    // with their curves. `curveScales` scales each value's bezier control values, as the values
    // themselves were scaled.
    template <typename ReadValues>
    void CurveKeys(json_object* keys, Timeline& t, int values, const float* curveScales, const Where& where,
                   ReadValues&& read) {
        const size_t count = json_object_array_length(keys);
        // Each key takes one row: its time, then its values. With two values a row is 3 floats and
        // key 4 starts at float 12.
        t.entries = 1 + values;
        t.frames.resize(count * t.entries);
        Timeline_InitCurves(t, static_cast<int>(count));
        float previous = 0;
        for (size_t i = 0; i < count; ++i) {
            const Where at = where.At("key", static_cast<int>(i));
            json_object* key = ObjectItem(keys, i, at);
            float* row = &t.frames[i * t.entries];
            row[0] = previous = KeyTime(key, previous, i, at);
            // `read` gets the row from the first value on and must write exactly `values` floats
            // there; more would run into the next key's time.
            read(key, row + 1, at);
        }
        // A second pass, because a curve needs the time and values of the next key as well. The
        // last key has no next one, so a curve given on it is not looked at.
        for (size_t i = 0; i + 1 < count; ++i) {
            const Where at = where.At("key", static_cast<int>(i));
            const float* row = &t.frames[i * t.entries];
            const float* next = row + t.entries;
            Curve(Item(keys, i), t, static_cast<int>(i), values, curveScales, row[0], next[0], at,
                  [&](int v) { return std::pair(row[1 + v], next[1 + v]); });
        }
    }

    // A key's curve to the next key: linear when missing, "stepped", or four numbers a value
    // (cx1, cy1, cx2, cy2: absolute times and values). `ends(v)` gives value v at both keys.
    template <typename Ends>
    void Curve(json_object* key, Timeline& t, int frame, int values, const float* curveScales, float t0, float t1,
               const Where& where, Ends&& ends) {
        json_object* curve = Get(key, "curve");
        // Leaves the key as Timeline_InitCurves set it up.
        if (!curve) return;
        if (json_object_get_type(curve) == json_type_string) {
            if (StringOf(curve) != "stepped") Fail(where, "\"curve\" " + Quoted(StringOf(curve)) + " is not \"stepped\" or a bezier");
            Timeline_SetStepped(t, frame);
            return;
        }
        if (json_object_get_type(curve) != json_type_array) Fail(where, "\"curve\" is not \"stepped\" or a bezier");
        const size_t wanted = static_cast<size_t>(values) * 4;
        // Four numbers are needed for each value: a translate key needs 8, the first four for x
        // and the next four for y. Numbers beyond that are ignored.
        if (json_object_array_length(curve) < wanted)
            Fail(where, "\"curve\" holds " + std::to_string(json_object_array_length(curve)) + " numbers, not " +
                            std::to_string(wanted));
        for (int v = 0; v < values; ++v) {
            float c[4];
            for (int k = 0; k < 4; ++k) c[k] = FloatOf(Item(curve, v * 4 + k), where, "curve", v * 4 + k);
            const float s = curveScales ? curveScales[v] : 1;
            const auto [v0, v1] = ends(v);
            // The control points hold a time and a value, and only the value part is scaled. With
            // a scale of 0.5, the numbers 0.1, 20, 0.2, 40 give the points (0.1, 10) and (0.2,
            // 20). The end points from `ends` are scaled already.
            Timeline_SetBezier(t, frame, v, t0, v0, c[0], c[1] * s, c[2], c[3] * s, t1, v1);
        }
    }

    // A new timeline; its properties are filled with the animation's (Animation_Index).
    Timeline& Add(std::vector<Timeline>& timelines, TimelineKind kind, int target) {
        // The reference is good until the next timeline is added, since the list may then move.
        // Callers fill one timeline completely before another is made.
        Timeline& t = timelines.emplace_back();
        t.kind = kind;
        t.target = target;
        return t;
    }

    void ReadBoneTimeline(std::string_view kind, json_object* keys, int bone, std::vector<Timeline>& timelines,
                          const Where& inBone) {
        // An empty kind makes the error text show the timeline's name alone, in quotes.
        const Where where = inBone.In("", kind);
        struct Kind {
            const char* name;
            TimelineKind kind;
            int values;
            float def;
            bool scaled;
        };
        // Each row gives the export's name, the number of values a key, the default for a value
        // left out and whether it is a distance to scale. Scale timelines default to 1 and the
        // others to 0. Names are matched exactly, all in lower case.
        static constexpr Kind kKinds[] = {
            {"rotate", TimelineKind::Rotate, 1, 0, false},
            {"translate", TimelineKind::Translate, 2, 0, true},
            {"translatex", TimelineKind::TranslateX, 1, 0, true},
            {"translatey", TimelineKind::TranslateY, 1, 0, true},
            {"scale", TimelineKind::Scale, 2, 1, false},
            {"scalex", TimelineKind::ScaleX, 1, 1, false},
            {"scaley", TimelineKind::ScaleY, 1, 1, false},
            {"shear", TimelineKind::Shear, 2, 0, false},
            {"shearx", TimelineKind::ShearX, 1, 0, false},
            {"sheary", TimelineKind::ShearY, 1, 0, false},
        };
        const Kind* k = nullptr;
        for (const Kind& c : kKinds)
            if (kind == c.name) k = &c;
        if (!k) Fail(inBone, "unknown timeline " + Quoted(kind));
        if (!Keys(keys, where)) return;
        // The same factor goes to the values and, through `scales`, to the curves' control values.
        // If the two differed, the curves would bend towards the wrong heights.
        const float s = k->scaled ? scale_ : 1;
        const float scales[2] = {s, s};
        // One-value timelines keep their number under "value", two-value ones under "x" and "y",
        // so the two cases read different keys.
        if (k->values == 1) {
            Timeline& t = Add(timelines, k->kind, bone);
            CurveKeys(keys, t, 1, scales, where, [&](json_object* key, float* out, const Where& at) {
                out[0] = Float(key, "value", k->def, at) * s;
            });
        } else {
            Timeline& t = Add(timelines, k->kind, bone);
            CurveKeys(keys, t, 2, scales, where, [&](json_object* key, float* out, const Where& at) {
                out[0] = Float(key, "x", k->def, at) * s;
                out[1] = Float(key, "y", k->def, at) * s;
            });
        }
    }

    void ReadSlotTimeline(std::string_view kind, json_object* keys, int slot, std::vector<Timeline>& timelines,
                          const Where& inSlot) {
        const Where where = inSlot.In("", kind);
        if (kind == "attachment") {
            if (!Keys(keys, where)) return;
            // An attachment key has no numbers to blend, so the row stays at its default of one
            // float, the time, and the names go into a parallel list with the same index.
            Timeline& t = Add(timelines, TimelineKind::Attachment, slot);
            const size_t count = json_object_array_length(keys);
            t.frames.resize(count);
            t.attachmentNames.resize(count);
            float previous = 0;
            for (size_t i = 0; i < count; ++i) {
                const Where at = where.At("key", static_cast<int>(i));
                json_object* key = ObjectItem(keys, i, at);
                t.frames[i] = previous = KeyTime(key, previous, i, at);
                // A missing or null name leaves the optional without a value, which stands for no
                // attachment from this key on.
                if (json_object* name = Get(key, "name")) {
                    if (json_object_get_type(name) != json_type_string) Fail(at, "\"name\" is not a string");
                    t.attachmentNames[i] = std::string(StringOf(name));
                }
            }
            Timeline_InitCurves(t, static_cast<int>(count));
            return;
        }
        // Writes the light colour, its alpha if asked for, then the dark colour if there is a key
        // for it. The number of floats must equal the count passed to CurveKeys: 4 for rgba, 3 for
        // rgb, 4 + 3 = 7 for rgba2 and 3 + 3 = 6 for rgb2. The colours are required in each key
        // and have no default.
        auto colours = [&](json_object* key, float* out, const Where& at, const char* lightKey, bool lightAlpha,
                           const char* darkKey) {
            const Color light = ColorOf(RequiredString(key, lightKey, at), lightAlpha, at, lightKey);
            *out++ = light.r;
            *out++ = light.g;
            *out++ = light.b;
            if (lightAlpha) *out++ = light.a;
            if (darkKey) {
                const Color dark = ColorOf(RequiredString(key, darkKey, at), false, at, darkKey);
                *out++ = dark.r;
                *out++ = dark.g;
                *out++ = dark.b;
            }
        };
        if (kind == "rgba") {
            if (!Keys(keys, where)) return;
            Timeline& t = Add(timelines, TimelineKind::Rgba, slot);
            // Colour channels and alpha are fractions, so no curve scales are passed for any of
            // the slot timelines.
            CurveKeys(keys, t, 4, nullptr, where, [&](json_object* key, float* out, const Where& at) {
                colours(key, out, at, "color", true, nullptr);
            });
        } else if (kind == "rgb") {
            if (!Keys(keys, where)) return;
            Timeline& t = Add(timelines, TimelineKind::Rgb, slot);
            CurveKeys(keys, t, 3, nullptr, where, [&](json_object* key, float* out, const Where& at) {
                colours(key, out, at, "color", false, nullptr);
            });
        } else if (kind == "alpha") {
            if (!Keys(keys, where)) return;
            Timeline& t = Add(timelines, TimelineKind::Alpha, slot);
            CurveKeys(keys, t, 1, nullptr, where, [&](json_object* key, float* out, const Where& at) {
                // The editor leaves out a value equal to its default: 0, as for every one-value
                // timeline but the scales.
                out[0] = Float(key, "value", 0, at);
            });
        } else if (kind == "rgba2") {
            if (!Keys(keys, where)) return;
            Timeline& t = Add(timelines, TimelineKind::Rgba2, slot);
            CurveKeys(keys, t, 7, nullptr, where, [&](json_object* key, float* out, const Where& at) {
                colours(key, out, at, "light", true, "dark");
            });
        } else if (kind == "rgb2") {
            if (!Keys(keys, where)) return;
            Timeline& t = Add(timelines, TimelineKind::Rgb2, slot);
            CurveKeys(keys, t, 6, nullptr, where, [&](json_object* key, float* out, const Where& at) {
                colours(key, out, at, "light", false, "dark");
            });
        } else {
            Fail(inSlot, "unknown timeline " + Quoted(kind));
        }
    }

    void ReadIkTimeline(json_object* keys, int index, std::vector<Timeline>& timelines, const Where& where) {
        if (!Keys(keys, where)) return;
        Timeline& t = Add(timelines, TimelineKind::Ik, index);
        // In the order of the curved values: the mix is a fraction and keeps 1, the softness is a
        // distance.
        const float scales[2] = {1, scale_};
        // Only the mix and the softness have curves; the flags hold until the next key.
        t.entries = 6;
        // Does not go through CurveKeys, which expects a curve for each value in the row. Here a
        // row has five values after the time and a bezier has 2 * 4 = 8 numbers.
        const size_t count = json_object_array_length(keys);
        t.frames.resize(count * 6);
        Timeline_InitCurves(t, static_cast<int>(count));
        float previous = 0;
        for (size_t i = 0; i < count; ++i) {
            const Where at = where.At("key", static_cast<int>(i));
            json_object* key = ObjectItem(keys, i, at);
            float* row = &t.frames[i * 6];
            row[0] = previous = KeyTime(key, previous, i, at);
            row[1] = Float(key, "mix", 1, at);
            row[2] = Float(key, "softness", 0, at) * scale_;
            // The flags are stored as floats so that they fit in the row: the bend direction as 1
            // or -1, the two others as 1 or 0.
            row[3] = Bool(key, "bendPositive", true, at) ? 1 : -1;
            row[4] = Bool(key, "compress", false, at) ? 1 : 0;
            row[5] = Bool(key, "stretch", false, at) ? 1 : 0;
        }
        for (size_t i = 0; i + 1 < count; ++i) {
            const float* row = &t.frames[i * 6];
            const float* next = row + 6;
            // Value 0 is the mix in row[1] and value 1 the softness in row[2]; the flags after
            // them are not passed on.
            Curve(Item(keys, i), t, static_cast<int>(i), 2, scales, row[0], next[0], where.At("key", static_cast<int>(i)),
                  [&](int v) { return std::pair(row[1 + v], next[1 + v]); });
        }
    }

    void ReadTransformTimeline(json_object* keys, int index, std::vector<Timeline>& timelines, const Where& where) {
        if (!Keys(keys, where)) return;
        Timeline& t =
            Add(timelines, TimelineKind::Transform, index);
        // Six mixes mean 24 numbers in a bezier curve, in the order written below. They are
        // fractions, so there is no scale.
        CurveKeys(keys, t, 6, nullptr, where, [&](json_object* key, float* out, const Where& at) {
            out[0] = Float(key, "mixRotate", 1, at);
            out[1] = Float(key, "mixX", 1, at);
            // Reads back the x mix written one line above, so the order of these lines matters.
            // The default is this key's x mix, not the constraint's setup value.
            out[2] = Float(key, "mixY", out[1], at);
            out[3] = Float(key, "mixScaleX", 1, at);
            out[4] = Float(key, "mixScaleY", out[3], at);
            out[5] = Float(key, "mixShearY", 1, at);
        });
    }

    void ReadPathTimeline(std::string_view kind, json_object* keys, int index, std::vector<Timeline>& timelines,
                          const Where& inConstraint) {
        const Where where = inConstraint.In("", kind);
        // The constraint's modes decide whether its keys are distances, so the constraints must be
        // read before the animations.
        const PathConstraintData& c = data_->pathConstraints[index];
        if (kind == "position" || kind == "spacing") {
            if (!Keys(keys, where)) return;
            const bool position = kind == "position";
            // Scales keys by the same rule as the setup values: with a fixed position they are
            // distances, with a percent position they stay as exported.
            const float scales[1] = {position ? PositionScale(c) : SpacingScale(c)};
            Timeline& t = Add(timelines, position ? TimelineKind::PathPosition : TimelineKind::PathSpacing, index);
            CurveKeys(keys, t, 1, scales, where, [&](json_object* key, float* out, const Where& at) {
                out[0] = Float(key, "value", 0, at) * scales[0];
            });
        } else if (kind == "mix") {
            if (!Keys(keys, where)) return;
            Timeline& t = Add(timelines, TimelineKind::PathMix, index);
            CurveKeys(keys, t, 3, nullptr, where, [&](json_object* key, float* out, const Where& at) {
                out[0] = Float(key, "mixRotate", 1, at);
                out[1] = Float(key, "mixX", 1, at);
                out[2] = Float(key, "mixY", out[1], at);
            });
        } else {
            Fail(inConstraint, "unknown timeline " + Quoted(kind));
        }
    }

    // skin -> slot -> attachment -> keys. Each key holds the attachment's whole deformed vertices:
    // for an unweighted one its setup vertices plus the key's offsets, for a weighted one the
    // offsets alone (two a weight); a key without vertices is the setup (no offsets).
    void ReadDeform(json_object* deform, std::vector<Timeline>& timelines, const Where& where) {
        json_object_object_foreach(deform, skinName, skinMap) {
            const Where inSkin = where.In("skin", skinName);
            const Skin* skin = SkinNamed(skinName);
            if (!skin) Fail(where, "skin " + Quoted(skinName) + " is not a skin");
            if (json_object_get_type(skinMap) != json_type_object) Fail(inSkin, "not an object");
            json_object_object_foreach(skinMap, slotName, slotMap) {
                const Where inSlot = inSkin.In("slot", slotName);
                const int slot = SlotNamed(slotName, inSkin, "slot");
                if (json_object_get_type(slotMap) != json_type_object) Fail(inSlot, "not an object");
                json_object_object_foreach(slotMap, attachmentName, keys) {
                    const Where in = inSlot.In("attachment", attachmentName);
                    // Looked up by the placeholder in this very skin; the default skin is not
                    // tried when it is missing.
                    const Attachment* a = skin->GetAttachment(slot, attachmentName);
                    if (!a) Fail(inSlot, "attachment " + Quoted(attachmentName) + " is not in the skin");
                    // Regions and points are the two kinds not derived from VertexAttachment, so
                    // this test is also what makes the cast below right.
                    if (a->type == AttachmentType::Region || a->type == AttachmentType::Point)
                        Fail(in, "the attachment has no vertices to deform");
                    ReadDeformKeys(keys, static_cast<const VertexAttachment&>(*a), slot, timelines, in);
                }
            }
        }
    }

    void ReadDeformKeys(json_object* keys, const VertexAttachment& a, int slot, std::vector<Timeline>& timelines,
                        const Where& where) {
        if (!Keys(keys, where)) return;
        Timeline& t = Add(timelines, TimelineKind::Deform, slot);
        t.attachment = &a;
        const bool weighted = !a.bones.empty();
        // Weighted vertices are stored as x, y, weight for each influence, and an offset has no
        // weight. Five influences are 15 floats there and 10 here.
        const size_t length = weighted ? a.vertices.size() / 3 * 2 : a.vertices.size();
        const size_t count = json_object_array_length(keys);
        t.frames.resize(count);
        Timeline_InitCurves(t, static_cast<int>(count));
        t.deformVertices.reserve(count);
        float previous = 0;
        for (size_t i = 0; i < count; ++i) {
            const Where at = where.At("key", static_cast<int>(i));
            json_object* key = ObjectItem(keys, i, at);
            t.frames[i] = previous = KeyTime(key, previous, i, at);
            // Each key pays for the whole array, even if it lists two numbers or none, since the
            // whole array is what it stores. It is paid before the memory is taken.
            Copy(length, at);
            std::vector<float>& out = t.deformVertices.emplace_back();
            // The starting point that the key's numbers are added to: zeros for a weighted
            // attachment, the setup vertices for an unweighted one.
            if (weighted) out.assign(length, 0.0f);
            else out = a.vertices;
            json_object* vertices = Array(key, "vertices", at);
            // The array just made stays as it is, and the key still counts for times and curves.
            if (!vertices) continue;
            const size_t n = json_object_array_length(vertices);
            // Counts floats from the start of the array, not vertices. With a length of 8, an
            // offset of 2, the numbers 3 and 4 and a scale of 1, entries 2 and 3 grow by 3 and 4
            // and the other six keep their start values.
            const int offset = Int(key, "offset", 0, at, 0, INT_MAX);
            // The sum is made in size_t, so a large offset cannot wrap to a small one. An offset
            // plus count equal to the length is still allowed.
            if (static_cast<size_t>(offset) + n > length)
                Fail(at, "\"vertices\" from \"offset\" " + std::to_string(offset) + " runs past the attachment's " +
                             std::to_string(length) + " numbers");
            for (size_t k = 0; k < n; ++k)
                out[offset + k] += FloatOf(Item(vertices, k), at, "vertices", static_cast<long>(k)) * scale_;
        }
        // A deform key's curve runs from 0 at the key to 1 at the next.
        for (size_t i = 0; i + 1 < count; ++i)
            Curve(Item(keys, i), t, static_cast<int>(i), 1, nullptr, t.frames[i], t.frames[i + 1],
                  where.At("key", static_cast<int>(i)), [](int) { return std::pair(0.0f, 1.0f); });
    }

    // Each key lists slots moved from their setup place by an offset; the others keep their
    // setup order in the places left.
    void ReadDrawOrder(json_object* keys, std::vector<Timeline>& timelines, const Where& inAnimation) {
        const Where where = inAnimation.In("", "drawOrder");
        if (!Keys(keys, where)) return;
        Timeline& t = Add(timelines, TimelineKind::DrawOrder, -1);
        const size_t count = json_object_array_length(keys);
        const int slotCount = static_cast<int>(data_->slots.size());
        t.frames.resize(count);
        t.drawOrders.resize(count);
        Timeline_InitCurves(t, static_cast<int>(count));
        // Marks the slots a key has placed. It is shared by the keys to save allocations and is
        // cleared for each key that has offsets.
        std::vector<char> listed(slotCount);
        float previous = 0;
        for (size_t i = 0; i < count; ++i) {
            const Where at = where.At("key", static_cast<int>(i));
            json_object* key = ObjectItem(keys, i, at);
            t.frames[i] = previous = KeyTime(key, previous, i, at);
            json_object* offsets = Array(key, "offsets", at);
            if (!offsets) continue;  // the setup order
            // A draw order holds one index for each slot and is charged to the same budget as the
            // vertex copies.
            Copy(slotCount, at);
            std::vector<int>& order = t.drawOrders[i];
            // -1 marks a place not taken yet, for the clash test and for the filling below.
            order.assign(slotCount, -1);
            std::fill(listed.begin(), listed.end(), 0);
            for (size_t k = 0; k < json_object_array_length(offsets); ++k) {
                const Where entry = at.At("offset", static_cast<int>(k));
                json_object* o = ObjectItem(offsets, k, entry);
                const int slot = SlotNamed(RequiredString(o, "slot", entry), entry, "slot");
                const int offset = Int(o, "offset", 0, entry);
                // The offset counts from the slot's setup index, not from where an earlier key or
                // entry put it.
                const long place = static_cast<long>(slot) + offset;
                if (listed[slot]) Fail(entry, "slot " + Quoted(data_->slots[slot].name) + " is listed twice");
                if (place < 0 || place >= slotCount)
                    Fail(entry, "slot " + Quoted(data_->slots[slot].name) + " moved by " + std::to_string(offset) +
                                    " leaves the draw order");
                // Two slots sent to one place are refused. Every listed slot thus holds a place of
                // its own, which the filling below depends on.
                if (order[place] >= 0)
                    Fail(entry, "slot " + Quoted(data_->slots[slot].name) + " moved by " + std::to_string(offset) +
                                    " takes the place of slot " + Quoted(data_->slots[order[place]].name));
                listed[slot] = 1;
                order[place] = slot;
            }
            // Gives the free places to the unlisted slots in rising order. With four slots and
            // slot 0 moved by 2, the order starts as -1, -1, 0, -1 and becomes 1, 2, 0, 3. There
            // are as many free places as unlisted slots, so `next` finds one for each place and
            // does not run past the end.
            int next = 0;
            for (int& place : order) {
                if (place >= 0) continue;
                while (listed[next]) ++next;
                place = next++;
            }
        }
    }

    void ReadEventTimeline(json_object* keys, std::vector<Timeline>& timelines, const Where& inAnimation) {
        const Where where = inAnimation.In("", "events");
        if (!Keys(keys, where)) return;
        Timeline& t = Add(timelines, TimelineKind::Event, -1);
        const size_t count = json_object_array_length(keys);
        t.frames.resize(count);
        t.events.resize(count);
        Timeline_InitCurves(t, static_cast<int>(count));
        float previous = 0;
        for (size_t i = 0; i < count; ++i) {
            const Where at = where.At("key", static_cast<int>(i));
            json_object* key = ObjectItem(keys, i, at);
            t.frames[i] = previous = KeyTime(key, previous, i, at);
            const std::string_view name = RequiredString(key, "name", at);
            const auto found = eventIndex_.find(name);
            if (found == eventIndex_.end()) Fail(at, "event " + Quoted(name) + " is not an event");
            const EventData& data = data_->events[found->second];
            Event& e = t.events[i];
            // Points into the skeleton's own event list, which does not grow after ReadEvents.
            // Handing the skeleton over moves a pointer to it, so the address stays good.
            e.data = &data;
            e.time = t.frames[i];
            // What a key leaves out comes from the event's own data, so the values are complete
            // and a user of the key needs no fallback.
            e.intValue = Int(key, "int", data.intValue, at);
            e.floatValue = Float(key, "float", data.floatValue, at);
            e.stringValue = std::string(String(key, "string", data.stringValue, at));
            e.volume = Float(key, "volume", data.volume, at);
            e.balance = Float(key, "balance", data.balance, at);
        }
    }

    // May be null and is not owned. The attachments keep plain pointers to its regions, so the
    // atlas must outlive the skeleton that was read with it.
    const Atlas* atlas_;
    float scale_;
    // What is left of the copy budget, in elements; Copy and Link draw it down.
    size_t copiesLeft_;
    std::unique_ptr<SkeletonData> data_;
    // The keys are views of names held in `data_`, which is why those lists are reserved at full
    // length before they are filled. They serve the reading only and go away with the Reader.
    std::unordered_map<std::string_view, int> boneIndex_, slotIndex_, ikIndex_, transformIndex_, pathIndex_, eventIndex_;
    std::unordered_map<std::string_view, const Skin*> skinIndex_;
    std::unordered_map<std::string_view, const AtlasRegion*> regionIndex_;
    std::vector<LinkedMesh> linked_;
    // From a linked mesh to its place in `linked_`; a mesh that is missing here carries its own
    // geometry.
    std::unordered_map<const Attachment*, size_t> linkedIndex_;
};

}  // namespace

// Gives the skeleton with an empty error, or null with the reason in `error_`. A previous error is
// cleared first, so after a success nothing old is left in it.
std::unique_ptr<SkeletonData> SkeletonJson::Read(std::string_view json) {
    error_.clear();
    // json-c takes the length as an int, so a longer text must be stopped before the cast below.
    if (json.size() > static_cast<size_t>(INT_MAX)) {
        error_ = "the skeleton text is larger than 2 GB";
        return nullptr;
    }
    json_tokener* tokener = json_tokener_new();
    if (!tokener) {
        error_ = "no memory to read the skeleton";
        return nullptr;
    }
    json_object* root = json_tokener_parse_ex(tokener, json.data(), static_cast<int>(json.size()));
    // The status and the end position belong to the tokener and are fetched before it is freed.
    // The tree is a separate object and stays.
    json_tokener_error status = json_tokener_get_error(tokener);
    size_t end = json_tokener_get_parse_end(tokener);
    json_tokener_free(tokener);
    if (status == json_tokener_success)
        while (end < json.size() && (json[end] == ' ' || json[end] == '\t' || json[end] == '\n' || json[end] == '\r')) ++end;
    if (status != json_tokener_success || end < json.size()) {
        // This status means that json-c ran out of text and still expected more, so a cut-off file
        // gets a message of its own and no position.
        if (status == json_tokener_continue) error_ = "the skeleton is not JSON: the text ends inside a value";
        else if (status != json_tokener_success)
            error_ = std::string("the skeleton is not JSON: ") + json_tokener_error_desc(status) + " at byte " + std::to_string(end);
        else
            error_ = "the skeleton is not JSON: text after the value at byte " + std::to_string(end);
        // The tree exists when there was text after a complete value, and is null after a parse
        // error; json_object_put accepts both.
        json_object_put(root);
        return nullptr;
    }
    std::unique_ptr<SkeletonData> data;
    try {
        // The Reader is local to the block, so its maps and any half-built skeleton are gone
        // before the tree is released. `data` is assigned only when Read returns, so it stays null
        // after a refusal.
        Reader reader(atlas_, scale, json.size());
        data = reader.Read(root);
    } catch (const Refusal& refusal) {
        // The text was put together before the throw and owns its characters, so it does not
        // depend on the tree or the Where chain.
        error_ = refusal.text;
    } catch (const std::bad_alloc&) {
        error_ = "no memory to read the skeleton";
    }
    // Reached after success and after a caught failure alike. The skeleton has its own copies of
    // the strings, so nothing in it refers to the tree.
    json_object_put(root);
    return data;
}

}  // namespace skel
