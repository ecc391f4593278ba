// The save record of a room: its settings, background slots, views, legacy tiles, layers (with
// their background, tilemap, sprite and tile elements) and instances, written with the buffer's
// typed writes and read back with every length checked, so a cut or inconsistent record fails
// with a message instead of loading defaults.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "runtime/error.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "world/instance.h"
#include "world/instance_record.h"
#include "world/layer_instances.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"

namespace {

// ---- Writing -------------------------------------------------------------------------------------

struct Writer {
    // Each scalar goes through an RValue holding a double, which represents any 32-bit integer or
    // float exactly, so nothing is lost on the way to the buffer's typed write.
    IBuffer* b;
    void S32(int32_t v) {
        RValue r(static_cast<double>(v));
        b->Write(eBuffer_S32, &r);
    }
    void U32(uint32_t v) {
        RValue r(static_cast<double>(v));
        b->Write(eBuffer_U32, &r);
    }
    void F32(float v) {
        RValue r(static_cast<double>(v));
        b->Write(eBuffer_F32, &r);
    }
    // A flag takes a full four bytes like the other scalars. The record sizes given to
    // Reader::Count, such as 13 * 4, rely on that.
    void Flag(bool v) { S32(v ? 1 : 0); }
    void Text(const char* text) { b->WriteString(text); }
};

// Whole numbers of a float, truncated toward zero (out-of-range and NaN give 0).
int32_t Truncate(float v) {
    // The range test must come before the cast, because converting an out-of-range float to an
    // integer is undefined. NaN fails both comparisons. For example -3.7 gives -3 and 3e9 gives 0;
    // the lower bound is exclusive, so exactly -2147483648 also gives 0.
    return v > -2147483648.0f && v < 2147483648.0f ? static_cast<int32_t>(v) : 0;
}

// A script value as saved: its index, -1 for a method or none.
int32_t ScriptIndex(const RValue& v) {
    // The kind is tested first so that a method or an unset value never reaches the number
    // conversion. ReadLayer puts the index back as a plain number, so a layer whose script was a
    // method comes back with -1.
    if (v.Kind() == KIND_OBJECT || v.Kind() == KIND_UNDEFINED || v.Kind() == KIND_UNSET) return -1;
    return RValue_ToInt32(&v);
}

// Writes the layer's own fields, then four groups, each a count followed by that many elements:
// backgrounds, tilemaps, sprites, tiles. The stream has no field tags, so ReadLayer must read
// exactly this order and these types; change both together. Elements of other kinds are left out
// of the record.
void WriteLayer(Writer& w, const RoomLayer* l) {
    w.S32(l->id);
    w.Text(l->name);
    w.S32(l->depth);
    w.F32(l->x);
    w.F32(l->y);
    w.F32(l->hspeed);
    w.F32(l->vspeed);
    w.Flag(l->visible);
    w.Flag(l->managed);
    w.S32(ScriptIndex(l->beginScript));
    w.S32(ScriptIndex(l->endScript));
    w.S32(ScriptIndex(l->effect));
    w.S32(l->shader);
    // The count must select the same elements as the loop that follows it. A background without
    // settings is skipped there, so it is not counted here either; otherwise the reader would take
    // the next group's bytes for a background.
    auto count = [l](uint32_t kind) {
        int32_t n = 0;
        for (LayerElement* e = l->head; e; e = e->next) n += e->kind == kind && (kind != ELEM_BACKGROUND || static_cast<BackgroundElement*>(e)->settings);
        return n;
    };
    w.S32(count(ELEM_BACKGROUND));
    for (LayerElement* e = l->head; e; e = e->next) {
        if (e->kind != ELEM_BACKGROUND || !static_cast<BackgroundElement*>(e)->settings) continue;
        const BackgroundElementData* s = static_cast<BackgroundElement*>(e)->settings;
        w.Flag(s->visible);
        w.Flag(s->foreground);
        w.S32(s->sprite);
        w.Flag(s->htiled);
        w.Flag(s->vtiled);
        w.F32(s->xscale);
        w.F32(s->yscale);
        w.Flag(s->stretch);
        // The colour's bits travel as a signed value and ReadLayer casts them back: 0xFFFFFFFF is
        // written as -1 and read as 0xFFFFFFFF again.
        w.S32(static_cast<int32_t>(s->colour));
        w.F32(s->alpha);
        w.F32(s->imageIndex);
        w.F32(s->imageSpeed);
        w.S32(s->speedType);
    }
    w.S32(count(ELEM_TILEMAP));
    for (LayerElement* e = l->head; e; e = e->next) {
        if (e->kind != ELEM_TILEMAP) continue;
        const auto* t = static_cast<TilemapElement*>(e);
        w.S32(t->tileset);
        w.Text(t->name);
        w.F32(t->x);
        w.F32(t->y);
        // A tilemap without a cell array is saved as 0 by 0, whatever its width and height say,
        // since the reader derives the number of cells to expect from these two fields.
        const bool cells = t->cells != nullptr;
        w.S32(cells ? t->width : 0);
        w.S32(cells ? t->height : 0);
        w.F32(t->frame);
        if (cells)
            for (int64_t i = 0, n = static_cast<int64_t>(t->width) * t->height; i < n; ++i) w.U32(t->cells[i]);
        w.U32(t->mask);
    }
    w.S32(count(ELEM_SPRITE));
    for (LayerElement* e = l->head; e; e = e->next) {
        if (e->kind != ELEM_SPRITE) continue;
        const auto* s = static_cast<SpriteElement*>(e);
        w.S32(s->sprite);
        w.F32(s->imageSpeed);
        w.S32(s->speedType);
        w.F32(s->xscale);
        w.F32(s->yscale);
        w.F32(s->angle);
        w.U32(s->colour);
        w.F32(s->alpha);
        w.F32(s->x);
        w.F32(s->y);
    }
    w.S32(count(ELEM_TILE));
    for (LayerElement* e = l->head; e; e = e->next) {
        if (e->kind != ELEM_TILE) continue;
        const auto* t = static_cast<TileElement*>(e);
        w.Flag(t->visible);
        w.S32(t->sprite);
        w.F32(t->x);
        w.F32(t->y);
        w.S32(t->width);
        w.S32(t->height);
        w.F32(t->xscale);
        w.F32(t->yscale);
        w.F32(t->savedOnly);
        w.U32(t->colour);
        w.F32(t->alpha);
        w.S32(t->left);
        w.S32(t->top);
    }
}

// ---- Reading -------------------------------------------------------------------------------------

struct Reader {
    // Failure is sticky: once ok is false, further reads return zero or an empty text and leave
    // the position alone. Callers can therefore read a run of fields and test ok once, before they
    // use the values for anything that matters.
    IBuffer* b;
    std::string* error;
    bool ok = true;

    bool Fail(const char* what) {
        // Only the first failure stores its message, so the cause is not replaced by errors that
        // follow from it. The error pointer may be null.
        if (ok && error) *error = what;
        ok = false;
        return false;
    }
    int32_t Left() const { return b->m_usedSize - b->m_position; }
    bool Take(int32_t type, RValue* r) {
        if (!ok) return false;
        // Scalars in the record are four bytes wide, so the remaining length is tested against 4
        // before the buffer is asked to read.
        if (Left() < 4 || b->Read(type, r) != 0) return Fail("the room record is cut short");
        return true;
    }
    int32_t S32() {
        RValue r;
        return Take(eBuffer_S32, &r) ? RValue_ToInt32(&r) : 0;
    }
    uint32_t U32() {
        RValue r;
        // Converted from the double rather than through RValue_ToInt32, because values above
        // 2147483647, such as 0xFF000000, do not fit a signed integer.
        return Take(eBuffer_U32, &r) ? static_cast<uint32_t>(static_cast<double>(r)) : 0;
    }
    float F32() {
        RValue r;
        return Take(eBuffer_F32, &r) ? static_cast<float>(static_cast<double>(r)) : 0.0f;
    }
    bool Flag() { return S32() != 0; }
    // A text; a null text (written as a lone 0x04) reads back as none.
    bool Text(std::string* out, bool* isNull) {
        *isNull = true;
        // The outputs are reset before the ok test, so after an earlier failure the caller gets a
        // null text and not the previous one.
        out->clear();
        if (!ok) return false;
        const int32_t at = b->m_position;
        const uint8_t* data = b->m_pData;
        int32_t end = at;
        while (end < b->m_usedSize && data[end] != 0) ++end;
        // The scan stops at the used size, so a missing terminator is reported instead of running
        // past the buffer's data.
        if (end >= b->m_usedSize) return Fail("a text of the room record has no end");
        out->assign(reinterpret_cast<const char*>(data + at), static_cast<size_t>(end - at));
        // Steps over the terminator as well. A text "ab" starting at 10 has its zero at 12, and
        // the next field is read from 13.
        b->m_position = end + 1;
        *isNull = *out == "\x04";
        if (*isNull) out->clear();
        return true;
    }
    // A count of records of at least minBytes bytes each that must fit in what is left.
    int32_t Count(int32_t minBytes, const char* what) {
        // The limit is found by division, so a huge count cannot overflow a multiplication. With
        // 100 bytes left and 52 per record, 1 is accepted and 2 fails. A failure returns 0, which
        // keeps the caller's loop from running.
        const int32_t n = S32();
        if (!ok) return 0;
        if (n < 0 || (minBytes > 0 && n > Left() / minBytes)) {
            Fail(what);
            return 0;
        }
        return n;
    }
};

// Reads one saved layer into the room; elements get new ids, the layer keeps its own.
bool ReadLayer(Reader& r, CRoom* room, bool isCurrent) {
    RoomLayerState* state = &room->layers;
    const int32_t id = r.S32();
    std::string name;
    bool noName = true;
    r.Text(&name, &noName);
    const int32_t depth = r.S32();
    const float x = r.F32(), y = r.F32(), hs = r.F32(), vs = r.F32();
    const bool visible = r.Flag(), managed = r.Flag();
    const int32_t begin = r.S32(), end = r.S32(), effect = r.S32(), shader = r.S32();
    // The layer's fixed fields are read and checked before a layer is taken from the pool, so a
    // failure up to here has nothing to give back.
    if (!r.ok) return false;
    if (Layer_FindById(state, id)) return r.Fail("two saved layers share an id");
    RoomLayer* layer = LayerPool_TakeLayer();
    layer->id = id;
    layer->SetName(noName ? nullptr : name.c_str(), false);
    layer->depth = depth;
    layer->x = x;
    layer->y = y;
    layer->hspeed = hs;
    layer->vspeed = vs;
    layer->visible = visible;
    layer->managed = managed;
    layer->beginScript = static_cast<double>(begin);
    layer->endScript = static_cast<double>(end);
    RValue effectValue;
    effectValue.kind = KIND_INT32;
    effectValue.i32 = effect;
    layer->effect = effectValue;
    layer->shader = shader;
    // From here the room holds the layer. A later failure leaves it in the room with the elements
    // read so far, and the caller learns of it from the false return.
    Layer_InsertByDepth(state, layer);
    if (Layer_HasBeginScript(layer) || Layer_HasEndScript(layer)) Layer_EnsureScriptInstance();
    // A restored id is never handed out again by layer_create.
    Layer_RaiseLastId(id);

    // Gives the element a fresh id, links it into the layer and builds it only when the room is
    // current and the caller asks for it; tiles pass false. For a room that is not current,
    // Room_Start calls Layer_InstantiateRoom on entry.
    auto add = [&](LayerElement* e, bool build) {
        e->id = Layer_NextElementId();
        Layer_InsertElement(state, layer, e, false);
        if (build && isCurrent) Layer_BuildElement(state, layer, e);
    };
    // Thirteen four-byte fields per background. As the size is fixed, an accepted count means the
    // whole group is present before the first element is made.
    const int32_t backgrounds = r.Count(13 * 4, "a saved layer's background count does not fit");
    for (int32_t i = 0; r.ok && i < backgrounds; ++i) {
        auto* e = static_cast<BackgroundElement*>(LayerPool_TakeElement(ELEM_BACKGROUND));
        auto* s = e->settings = new BackgroundElementData();
        s->visible = r.Flag();
        s->foreground = r.Flag();
        s->sprite = r.S32();
        s->htiled = r.Flag();
        s->vtiled = r.Flag();
        s->xscale = r.F32();
        s->yscale = r.F32();
        s->stretch = r.Flag();
        s->colour = static_cast<uint32_t>(r.S32());
        s->alpha = r.F32();
        s->imageIndex = r.F32();
        s->imageSpeed = r.F32();
        s->speedType = r.S32();
        add(e, true);
    }
    const int32_t tilemaps = r.Count(8 * 4, "a saved layer's tilemap count does not fit");
    for (int32_t i = 0; r.ok && i < tilemaps; ++i) {
        const int32_t tileset = r.S32();
        std::string savedName;
        bool none = true;
        r.Text(&savedName, &none);
        const float tx = r.F32(), ty = r.F32();
        const int32_t w = r.S32(), h = r.S32();
        const float frame = r.F32();
        if (!r.ok) return false;
        // A negative side becomes the largest possible count and so fails the next test. Two
        // non-negative 32-bit sides cannot overflow the 64-bit product. For example 4 by 3 gives
        // 12 cells, which need 48 bytes still unread; this bounds the allocation by the record's
        // real length.
        const uint64_t cells = w < 0 || h < 0 ? UINT64_MAX : static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
        if (cells > static_cast<uint64_t>(r.Left() / 4)) return r.Fail("a saved tilemap's cells do not fit");
        auto* t = static_cast<TilemapElement*>(LayerPool_TakeElement(ELEM_TILEMAP));
        t->tileset = tileset;
        // Elements never own names: a tilemap named like its layer (as room data names them)
        // takes the layer's name again.
        t->name = !none && layer->name && savedName == layer->name ? layer->name : nullptr;
        t->x = tx;
        t->y = ty;
        t->width = w;
        t->height = h;
        t->frame = frame;
        if (cells > 0) {
            t->cells = Tilemap_AllocateCells(cells);
            t->cellsOwned = t->cells != nullptr;
            // The element is not in the layer yet, so it has to go back to the pool here or it
            // would be lost.
            if (!t->cells) {
                LayerPool_ReturnElement(t);
                return r.Fail("a saved tilemap is too large");
            }
            for (uint64_t c = 0; c < cells; ++c) t->cells[c] = r.U32();
        }
        t->mask = r.U32();
        add(t, true);
    }
    const int32_t sprites = r.Count(10 * 4, "a saved layer's sprite count does not fit");
    for (int32_t i = 0; r.ok && i < sprites; ++i) {
        auto* s = static_cast<SpriteElement*>(LayerPool_TakeElement(ELEM_SPRITE));
        s->sprite = r.S32();
        s->imageSpeed = r.F32();
        s->speedType = r.S32();
        s->xscale = r.F32();
        s->yscale = r.F32();
        s->angle = r.F32();
        // WriteLayer writes this colour unsigned. Reading the same four bytes as signed and
        // casting gives the same bits.
        s->colour = static_cast<uint32_t>(r.S32());
        s->alpha = r.F32();
        s->x = r.F32();
        s->y = r.F32();
        add(s, true);
    }
    const int32_t tiles = r.Count(13 * 4, "a saved layer's tile count does not fit");
    for (int32_t i = 0; r.ok && i < tiles; ++i) {
        auto* t = static_cast<TileElement*>(LayerPool_TakeElement(ELEM_TILE));
        t->visible = r.Flag();
        t->sprite = r.S32();
        t->x = r.F32();
        t->y = r.F32();
        t->width = r.S32();
        t->height = r.S32();
        t->xscale = r.F32();
        t->yscale = r.F32();
        t->savedOnly = r.F32();
        t->colour = r.U32();
        t->alpha = r.F32();
        t->left = r.S32();
        t->top = r.S32();
        add(t, false);
    }
    return r.ok;
}

}  // namespace

void CRoom::Serialise(IBuffer* buffer) {
    // The physics world is not saved; the report comes before anything is written.
    if (physicsWorldEnabled) Runtime_ReportError("ERROR: game_save unavailable for rooms using physics");
    // The sequence of writes below is the format. Deserialise reads the same fields in the same
    // order, with nothing in the stream to resynchronise on after a mismatch.
    Writer w{buffer};
    // A null caption and an empty one stay distinct: null is written as a marker and resets the
    // field on reading, while an empty text is restored as empty.
    w.Text(caption ? caption->c_str() : nullptr);
    w.S32(width);
    w.S32(height);
    w.S32(speed);
    w.Flag(persistent);
    w.U32(backgroundColour);
    w.Flag(showBackgroundColour);
    w.Text(creationCodeText ? creationCodeText->c_str() : nullptr);
    // No count is written for backgrounds or views. Both directions walk the room's own arrays, so
    // the lengths of those arrays are part of the format.
    for (const RoomBackground* b : backgrounds) {
        w.Flag(b->visible);
        w.Flag(b->foreground);
        w.S32(b->index);
        w.F32(b->x);
        w.F32(b->y);
        w.Flag(b->tileX);
        w.Flag(b->tileY);
        w.F32(b->speedX);
        w.F32(b->speedY);
        w.F32(b->xscale);
        w.F32(b->yscale);
        w.S32(static_cast<int32_t>(b->blend));
        w.F32(b->alpha);
    }
    w.Flag(viewsEnabled);
    for (const RoomView* v : views) {
        w.Flag(v->visible);
        // View position and size are saved as whole numbers, so a fraction does not survive a
        // save: 10.75 comes back as 10. The angle keeps its float value.
        w.S32(Truncate(v->viewX));
        w.S32(Truncate(v->viewY));
        w.S32(Truncate(v->viewWidth));
        w.S32(Truncate(v->viewHeight));
        w.S32(v->portX);
        w.S32(v->portY);
        w.S32(v->portWidth);
        w.S32(v->portHeight);
        w.F32(v->angle);
        w.S32(v->borderX);
        w.S32(v->borderY);
        w.S32(v->speedX);
        w.S32(v->speedY);
        w.S32(v->follow);
        w.S32(v->surfaceId);
        w.S32(v->cameraId);
    }
    w.S32(static_cast<int32_t>(tiles.size()));
    for (const RoomTile& t : tiles) {
        w.F32(t.x);
        w.F32(t.y);
        w.S32(t.background);
        w.S32(t.left);
        w.S32(t.top);
        w.S32(t.width);
        w.S32(t.height);
        w.F32(t.depth);
        w.S32(t.id);
        w.F32(t.xscale);
        w.F32(t.yscale);
        w.S32(static_cast<int32_t>(t.blend));
        w.F32(t.alpha);
        w.Flag(t.visible);
    }
    // The stored count must equal the length of the list walked next, since the reader takes
    // exactly that many layers before it expects the instance lists.
    w.S32(layers.count);
    for (const RoomLayer* l = layers.head; l; l = l->next) WriteLayer(w, l);
    // Active instances come first, then deactivated ones. Deserialise tells the two apart only by
    // this order.
    for (RoomInstanceList* list : {&active, &deactivated}) {
        w.S32(list->Count());
        std::vector<uint8_t> bytes;
        for (CInstance* i = list->Head(); i; i = i->roomNext) {
            // The vector is reused between instances, so it must be emptied first or the earlier
            // records would be written again.
            bytes.clear();
            CInstance_Serialise(i, bytes);
            buffer->WriteRaw(bytes.data(), static_cast<int32_t>(bytes.size()), 1);
        }
    }
}

// Fills the room in place and does not roll back: after a false return it holds what was read
// before the failure, with zeros in later settings. Only the tiles are cleared here; layers and
// instances are added to those the room already has. With isCurrent, elements are also built and
// instances registered and put on layers.
bool CRoom::Deserialise(IBuffer* buffer, bool isCurrent, std::string* error) {
    Reader r{buffer, error};
    std::string text;
    bool none = true;
    r.Text(&text, &none);
    if (none) caption.reset();
    else caption = text;
    width = r.S32();
    height = r.S32();
    speed = r.S32();
    persistent = r.Flag();
    backgroundColour = r.U32();
    showBackgroundColour = r.Flag();
    r.Text(&text, &none);
    if (none) creationCodeText.reset();
    else creationCodeText = text;
    for (RoomBackground* b : backgrounds) {
        b->visible = r.Flag();
        b->foreground = r.Flag();
        b->index = r.S32();
        b->x = r.F32();
        b->y = r.F32();
        b->tileX = r.Flag();
        b->tileY = r.Flag();
        b->speedX = r.F32();
        b->speedY = r.F32();
        b->xscale = r.F32();
        b->yscale = r.F32();
        b->blend = static_cast<uint32_t>(r.S32());
        b->alpha = r.F32();
    }
    viewsEnabled = r.Flag();
    for (RoomView* v : views) {
        v->visible = r.Flag();
        v->viewX = static_cast<float>(r.S32());
        v->viewY = static_cast<float>(r.S32());
        v->viewWidth = static_cast<float>(r.S32());
        v->viewHeight = static_cast<float>(r.S32());
        v->portX = r.S32();
        v->portY = r.S32();
        v->portWidth = r.S32();
        v->portHeight = r.S32();
        v->angle = r.F32();
        v->borderX = r.S32();
        v->borderY = r.S32();
        v->speedX = r.S32();
        v->speedY = r.S32();
        v->follow = r.S32();
        v->surfaceId = r.S32();
        v->cameraId = r.S32();
    }
    const int32_t tileTotal = r.Count(14 * 4, "the room's tile count does not fit in the record");
    tiles.clear();
    for (int32_t i = 0; r.ok && i < tileTotal; ++i) {
        RoomTile t;
        t.x = r.F32();
        t.y = r.F32();
        t.background = r.S32();
        t.left = r.S32();
        t.top = r.S32();
        t.width = r.S32();
        t.height = r.S32();
        t.depth = r.F32();
        t.id = r.S32();
        t.xscale = r.F32();
        t.yscale = r.F32();
        t.blend = static_cast<uint32_t>(r.S32());
        t.alpha = r.F32();
        t.visible = r.Flag();
        tiles.push_back(t);
    }
    tileCount = static_cast<int32_t>(tiles.size());
    // The index of the last tile: 3 tiles give 2, and a room without tiles gives -1.
    lastTileIndex = tileCount - 1;
    const int32_t layerTotal = r.Count(17 * 4, "the room's layer count does not fit in the record");
    // ReadLayer's result can be ignored because a failure also clears r.ok, which ends this loop
    // and skips the instances. Layers must be restored before instances, which are placed on them
    // below.
    for (int32_t i = 0; r.ok && i < layerTotal; ++i) ReadLayer(r, this, isCurrent);
    for (int list = 0; r.ok && list < 2; ++list) {
        // Instance records vary in length, so one byte each is only a coarse limit on the count.
        // CInstance_Deserialise gets the buffer's used size to check each record itself.
        const int32_t n = r.Count(1, "the room's instance count does not fit in the record");
        for (int32_t k = 0; r.ok && k < n; ++k) {
            auto* instance = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
            size_t position = static_cast<size_t>(buffer->m_position);
            std::string why;
            if (!CInstance_Deserialise(instance, buffer->m_pData, static_cast<size_t>(buffer->m_usedSize), &position,
                                       isCurrent, &why)) {
                // The instance is in no list or map yet, so deleting it is enough. The message is
                // copied into the caller's string before the local one goes away.
                delete instance;
                r.Fail(why.empty() ? "an instance record is damaged" : why.c_str());
                break;
            }
            // CInstance_Deserialise advances a separate position. It must be copied back so that
            // the next record or count is read from after this instance.
            buffer->m_position = static_cast<int32_t>(position);
            if (list == 0) {
                active.Append(instance);
            } else {
                // The flag has to agree with the list the instance is in; PlaceCarried, for one,
                // reads it to decide how an existing instance takes over carried state.
                instance->instanceFlags |= IFLAG_ON_DEACTIVATED_LIST;
                deactivated.Append(instance);
            }
            if (isCurrent) {
                InstanceMap_Add(instance);
                // Layer records hold no instance elements, so a saved on-layer flag does not
                // describe the rebuilt layers. It is cleared before Layer_PlaceInstance assigns
                // the instance to one.
                instance->instanceFlags &= ~IFLAG_ON_LAYER;
                Layer_PlaceInstance(this, instance);
            }
        }
    }
    return r.ok;
}
