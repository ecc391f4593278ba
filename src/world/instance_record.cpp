/*
 * Turns an instance into a flat run of bytes and back. CInstance_Serialise walks the instance in a
 * fixed field order through Writer, and CInstance_Deserialise reads the same order through Reader
 * into locals, then applies them. The bytes carry no field names or version, so the order and
 * widths in the two functions are the format itself: a field added to one must be added at the
 * same place in the other. Script variables close the record as pairs of id and value, written by
 * WriteValue, decoded by ReadOneValue and put in place by StoreValue.
 */
#include "world/instance_record.h"

#include <bit>
#include <cstring>

#include "data/buffer.h"
#include "data/value_buffer.h"
#include "runtime/shared_string.h"
#include "runtime/value.h"
#include "world/instance.h"

namespace {

class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : m_out(out) {}
    void U32(uint32_t v) {
        // Shifting puts the lowest byte first whatever the host's byte order: 0x01020304 is stored
        // as 04 03 02 01.
        for (int k = 0; k < 4; ++k) m_out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    }
    void S32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
    void U64(uint64_t v) {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    void Bytes(const char* text, size_t n) { m_out.insert(m_out.end(), text, text + n); }

private:
    std::vector<uint8_t>& m_out;
};

// A cursor over bytes it does not own. A failed read gives false, and the caller must then stop,
// since the output may be unset.
class Reader {
public:
    Reader(const uint8_t* data, size_t size, size_t position) : m_data(data), m_size(size), m_pos(position) {}
    bool U32(uint32_t* v) {
        // The size is tested first so that the subtraction cannot wrap: with 10 bytes, position 6
        // still holds a full word and position 7 fails.
        if (m_size < 4 || m_pos > m_size - 4) return Fail();
        *v = static_cast<uint32_t>(m_data[m_pos]) | static_cast<uint32_t>(m_data[m_pos + 1]) << 8 |
             static_cast<uint32_t>(m_data[m_pos + 2]) << 16 | static_cast<uint32_t>(m_data[m_pos + 3]) << 24;
        m_pos += 4;
        return true;
    }
    bool S32(int32_t* v) {
        uint32_t u;
        if (!U32(&u)) return false;
        *v = static_cast<int32_t>(u);
        return true;
    }
    bool F32(float* v) {
        uint32_t u;
        if (!U32(&u)) return false;
        *v = std::bit_cast<float>(u);
        return true;
    }
    bool U64(uint64_t* v) {
        uint32_t lo, hi;
        if (!U32(&lo) || !U32(&hi)) return false;
        *v = lo | static_cast<uint64_t>(hi) << 32;
        return true;
    }
    bool Text(uint32_t length, std::string* out) {
        // The length word was read just before, so m_pos is at most m_size and the difference
        // cannot wrap; adding length to m_pos instead could overflow where size_t is 32 bits.
        if (length > m_size - m_pos) return Fail();
        out->assign(reinterpret_cast<const char*>(m_data + m_pos), length);
        m_pos += length;
        return true;
    }
    // A value in the runtime's serialised form starting at the kind word just read.
    bool Serialised(RValue* out, std::string* error) {
        // Steps back over the four bytes of the kind, because the runtime's reader expects its own
        // kind word in front of the payload.
        const size_t start = m_pos - 4;
        if (m_size - start > static_cast<size_t>(BUFFER_MAX_SIZE)) {
            *error = "instance record: the record is too large";
            return false;
        }
        IBuffer buffer(const_cast<uint8_t*>(m_data + start), static_cast<int32_t>(m_size - start), eBuffer_Fixed, 1,
                       false);
        buffer.m_usedSize = buffer.m_size;
        if (!RValue_ReadFromBuffer(out, &buffer)) {
            *error = "instance record: a variable's value is cut short or malformed";
            return Fail();
        }
        // The buffer counts from start: a value starting at byte 100 and taking 20 bytes leaves
        // m_position at 20 and the cursor at 120.
        m_pos = start + static_cast<size_t>(buffer.m_position);
        return true;
    }
    size_t Position() const { return m_pos; }
    bool Short() const { return m_short; }

private:
    bool Fail() {
        m_short = true;
        return false;
    }
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos;
    bool m_short = false;
};

// Script values in a record: the kind, then the payload of scalar kinds. Arrays and every other
// kind go through the runtime's value serialiser, which writes its own kind word (structs and
// other reference kinds come back undefined, as that serialiser has them).
void WriteValue(Writer& w, const RValue* v) {
    uint32_t kind = v ? v->Kind() : KIND_UNDEFINED;
    switch (kind) {
        case KIND_REAL:
        case KIND_INT64:
        case KIND_BOOL:
        case KIND_REF:
            w.U32(kind);
            w.U64(v->bits);
            return;
        case KIND_INT32:
            w.U32(kind);
            w.S32(v->i32);
            return;
        case KIND_STRING: {
            const char* text = v->AsCStringOrEmpty();
            // The length runs to the first zero byte and no terminator is stored: "abc" takes 11
            // bytes, four for the kind, four for the length and three of text.
            size_t n = std::strlen(text);
            w.U32(kind);
            w.U32(static_cast<uint32_t>(n));
            w.Bytes(text, n);
            return;
        }
        case KIND_NULL:
            w.U32(kind);
            return;
        case KIND_PTR:  // an address means nothing in another run
            w.U32(KIND_UNDEFINED);
            return;
        default: {
            IBuffer buffer;
            RValue_WriteToBuffer(v, &buffer);
            // No length goes in front of these bytes; Reader::Serialised learns where they end
            // from the buffer's position after decoding.
            w.Bytes(reinterpret_cast<const char*>(buffer.m_pData), static_cast<size_t>(buffer.m_usedSize));
            return;
        }
    }
}

// Holds one decoded value until the whole record has proved readable. kind tells which of the
// other fields was filled; the rest keep their defaults.
struct ReadValue {
    uint32_t kind = KIND_UNDEFINED;
    uint64_t bits = 0;
    int32_t i32 = 0;
    std::string text;
    RValue value;  // arrays and the other serialiser-written kinds
};

// Mirrors WriteValue case by case. Running out of bytes in a scalar or a string leaves *error
// alone, so the caller can supply the general message.
bool ReadOneValue(Reader& r, ReadValue* out, std::string* error) {
    if (!r.U32(&out->kind)) return false;
    switch (out->kind) {
        case KIND_REAL:
        case KIND_INT64:
        case KIND_BOOL:
        case KIND_REF:
            return r.U64(&out->bits);
        case KIND_INT32:
            return r.S32(&out->i32);
        case KIND_STRING: {
            uint32_t n;
            return r.U32(&n) && r.Text(n, &out->text);
        }
        case KIND_NULL:
        case KIND_UNDEFINED:
            return true;
        default:
            if (out->kind > KIND_REF) {
                *error = "instance record: a variable of unknown kind " + std::to_string(out->kind);
                return false;
            }
            return r.Serialised(&out->value, error);
    }
}

void StoreValue(RValue* target, const ReadValue& v) {
    switch (v.kind) {
        case KIND_STRING:
            RValue_SetString(target, v.text.c_str());
            return;
        case KIND_REAL:
        case KIND_INT64:
        case KIND_BOOL:
        case KIND_REF:
        case KIND_NULL:
        case KIND_UNDEFINED: {
            RValue value;
            value.bits = v.bits;
            value.kind = v.kind;
            *target = value;
            return;
        }
        case KIND_INT32: {
            RValue value(static_cast<int64_t>(0));
            value.i32 = v.i32;
            value.kind = KIND_INT32;
            *target = value;
            return;
        }
        default:
            // A stored address would point nowhere in this run.
            if (v.value.Kind() == KIND_PTR) RValue_SetUndefined(target);
            else *target = v.value;
            return;
    }
}

}  // namespace

void CInstance_Serialise(CInstance* i, std::vector<uint8_t>& out) {
    if (i->instanceFlags & IFLAG_BBOX_DIRTY) Compute_BoundingBox(i, true);
    Writer w(out);
    w.S32(i->id);
    w.U32(i->instanceFlags);
    w.S32(i->objectIndex);
    w.S32(i->spriteIndex);
    for (float v : {i->imageIndex, i->imageSpeed, i->imageXScale, i->imageYScale, i->imageAngle, i->imageAlpha}) w.F32(v);
    w.U32(i->imageBlend);
    w.S32(i->maskIndex);
    w.F32(i->depth);
    for (float v : {i->x, i->y, i->xstart, i->ystart, i->xprevious, i->yprevious}) w.F32(v);
    for (float v : {i->direction, i->speed, i->friction, i->gravityDirection, i->gravity, i->hspeed, i->vspeed}) w.F32(v);
    for (float v : {i->bboxLeft, i->bboxRight, i->bboxTop, i->bboxBottom}) w.F32(v);
    // IFLAG_PERSISTENT is also among the flags written above; on reading, this separate word
    // decides.
    w.S32((i->instanceFlags & IFLAG_PERSISTENT) ? 1 : 0);
    for (int32_t a : i->alarms) w.S32(a);
    const InstancePathTimeline* p = i->pathTimeline;
    w.S32(p ? 1 : 0);
    if (p) {
        w.S32(p->pathIndex);
        for (float v : {p->pathPosition, p->pathPositionPrevious, p->pathSpeed, p->pathScale, p->pathOrientation}) w.F32(v);
        w.S32(p->pathEndAction);
        w.F32(p->pathStartX);
        w.F32(p->pathStartY);
        w.S32(p->timelineIndex);
        for (float v : {p->timelinePositionPrevious, p->timelinePosition, p->timelineSpeed}) w.F32(v);
    }
    w.S32(i->layerId);
    if (!i->members) {
        w.S32(0);
        return;
    }
    w.S32(i->members->Count());
    i->members->ForEach([&](int32_t id, RValue* value) {
        w.S32(id);
        // The map names the variables, but a slot wins for the value: with 8 slots, id 5 is taken
        // from slots[5] and id 12 from the map.
        const RValue* v = (i->slots && id >= 0 && static_cast<uint32_t>(id) < i->slotCount) ? &i->slots[id] : value;
        WriteValue(w, v);
    });
}

bool CInstance_Deserialise(CInstance* i, const uint8_t* data, size_t size, size_t* position, bool addToLists,
                           std::string* error) {
    std::string localError;
    if (!error) error = &localError;
    Reader r(data, size, *position);
    struct Fields {
        int32_t id, objectIndex, spriteIndex, maskIndex, persistent, hasPath, layer, count;
        uint32_t flags, blend;
        float image[6], depth, place[6], motion[7], box[4];
        int32_t alarms[INSTANCE_ALARM_COUNT];
        int32_t pathIndex = -1, endAction = 0, timelineIndex = -1;
        float path[5] = {}, origin[2] = {}, timeline[3] = {};
    } f{};
    bool ok = r.S32(&f.id) && r.U32(&f.flags) && r.S32(&f.objectIndex) && r.S32(&f.spriteIndex);
    for (float& v : f.image) ok = ok && r.F32(&v);
    ok = ok && r.U32(&f.blend) && r.S32(&f.maskIndex) && r.F32(&f.depth);
    for (float& v : f.place) ok = ok && r.F32(&v);
    for (float& v : f.motion) ok = ok && r.F32(&v);
    for (float& v : f.box) ok = ok && r.F32(&v);
    ok = ok && r.S32(&f.persistent);
    for (int32_t& a : f.alarms) ok = ok && r.S32(&a);
    ok = ok && r.S32(&f.hasPath);
    // With any other value than 1 no block is expected, and the next word is taken as the layer.
    if (ok && f.hasPath == 1) {
        ok = r.S32(&f.pathIndex);
        for (float& v : f.path) ok = ok && r.F32(&v);
        ok = ok && r.S32(&f.endAction) && r.F32(&f.origin[0]) && r.F32(&f.origin[1]) && r.S32(&f.timelineIndex);
        for (float& v : f.timeline) ok = ok && r.F32(&v);
    }
    ok = ok && r.S32(&f.layer) && r.S32(&f.count);
    std::vector<std::pair<int32_t, ReadValue>> variables;
    if (ok && f.count < 0) {
        *error = "instance record: variable count " + std::to_string(f.count);
        return false;
    }
    // The count is not used to reserve memory, so a huge count over few bytes just ends at the
    // first failed read.
    for (int32_t k = 0; ok && k < f.count; ++k) {
        int32_t id;
        ReadValue value;
        ok = r.S32(&id);
        if (!ok) break;
        // Ids run from 0 to 16777215. When the instance has 8 slots and is not extensible, id 7
        // passes and id 8 is refused; an extensible one may take 8 as a map member.
        if (id < 0 || id >= INSTANCE_RECORD_MAX_VARIABLE_ID ||
            (i->slots && static_cast<uint32_t>(id) >= i->slotCount && !i->IsExtensible())) {
            *error = "instance record: variable id " + std::to_string(id) + " out of range";
            return false;
        }
        ok = ReadOneValue(r, &value, error);
        // A repeated id is kept twice and applied in order, so the last one wins.
        if (ok) variables.emplace_back(id, std::move(value));
    }
    if (!ok) {
        // A more exact message set deeper down is kept, which relies on the string being empty on
        // entry.
        if (error->empty()) *error = "instance record: the record is cut short";
        return false;
    }

    // The whole record is read: apply it.
    i->id = f.id;
    // IFLAG_ON_LAYER tells of the instance's present state and not the saved one, so that bit
    // stays as it is. The flags go in first so that SetObjectIndex runs with them in place.
    i->instanceFlags = (f.flags & ~IFLAG_ON_LAYER) | (i->instanceFlags & IFLAG_ON_LAYER);
    i->SetObjectIndex(f.objectIndex, addToLists && !(f.flags & IFLAG_DEACTIVATED));
    // Set a second time so that the record has the last word over any bit SetObjectIndex changed.
    i->instanceFlags = (f.flags & ~IFLAG_ON_LAYER) | (i->instanceFlags & IFLAG_ON_LAYER);
    i->skeletonFramesSeen = -1.0f;
    i->spriteIndex = f.spriteIndex;
    i->imageIndex = f.image[0];
    i->imageSpeed = f.image[1];
    i->imageXScale = f.image[2];
    i->imageYScale = f.image[3];
    i->imageAngle = f.image[4];
    i->imageAlpha = f.image[5];
    i->imageBlend = f.blend;
    i->maskIndex = f.maskIndex;
    i->depth = f.depth;
    i->x = f.place[0];
    i->y = f.place[1];
    i->xstart = f.place[2];
    i->ystart = f.place[3];
    i->xprevious = f.place[4];
    i->yprevious = f.place[5];
    // The record holds both direction with speed and hspeed with vspeed, so all are stored as they
    // were, without the setters that script assignments use.
    i->direction = f.motion[0];
    i->speed = f.motion[1];
    i->friction = f.motion[2];
    i->gravityDirection = f.motion[3];
    i->gravity = f.motion[4];
    i->hspeed = f.motion[5];
    i->vspeed = f.motion[6];
    i->bboxLeft = f.box[0];
    i->bboxRight = f.box[1];
    i->bboxTop = f.box[2];
    i->bboxBottom = f.box[3];
    if (f.persistent) i->instanceFlags |= IFLAG_PERSISTENT;
    else i->instanceFlags &= ~IFLAG_PERSISTENT;
    for (int k = 0; k < INSTANCE_ALARM_COUNT; ++k) i->alarms[k] = f.alarms[k];
    if (f.hasPath == 1) {
        InstancePathTimeline* p = i->PathTimeline();
        p->pathIndex = f.pathIndex;
        i->SetPathPosition(f.path[0]);
        i->SetPathPositionPrevious(f.path[1]);
        p->pathSpeed = f.path[2];
        p->pathScale = f.path[3];
        p->pathOrientation = f.path[4];
        p->pathEndAction = f.endAction;
        p->pathStartX = f.origin[0];
        p->pathStartY = f.origin[1];
        p->timelineIndex = f.timelineIndex;
        p->timelinePositionPrevious = f.timeline[0];
        p->timelinePosition = f.timeline[1];
        p->timelineSpeed = f.timeline[2];
    }
    // Just the number is set; the instance is not put on that layer here.
    i->layerId = f.layer;
    for (auto& [id, value] : variables) {
        // Slots come first, as in CInstance_Serialise, and are looked at after SetObjectIndex. A
        // value with nowhere to go is dropped.
        RValue* target = (i->slots && static_cast<uint32_t>(id) < i->slotCount) ? &i->slots[id] : i->FindOrAddMember(id);
        if (target) StoreValue(target, value);
    }
    *position = r.Position();
    return true;
}
