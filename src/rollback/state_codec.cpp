/*
 * Turns script values and whole instances into a flat run of bytes and back, and computes a
 * checksum over such bytes. WriteValue and ReadValue are the hubs: both recurse through arrays,
 * objects and member lists, and the two sides have to visit the fields in exactly the same order.
 * Shared arrays and objects are numbered when first met, and the reader rebuilds the same
 * numbering in m_refs. References to instances that do not exist yet wait in m_pending, so
 * ResolvePending has to run after the instances have been made. Failures travel up as false, with
 * an optional text stored by Rollback_SetError for Rollback_RaiseError.
 */
#include "rollback/state_codec.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "anim/anim_curve.h"
#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/method.h"
#include "runtime/shared_string.h"
#include "runtime/variable_access.h"
#include "runtime/variables.h"
#include "stdlib/builtins_method.h"
#include "world/instance.h"
#include "world/object.h"

namespace {

// The tag byte tells what follows a reference. FIRST is followed by a number and the full body,
// SEEN by the number alone, ROOT by nothing because it means the instance being read, and EMPTY by
// a body without a number. The values are part of the byte format, so writer and reader have to
// change together.
constexpr uint8_t TAG_FIRST = 0;
constexpr uint8_t TAG_SEEN = 1;
constexpr uint8_t TAG_ROOT = 2;
constexpr uint8_t TAG_EMPTY = 3;
// Nesting deeper than this is refused: a state is untrusted and the reader recurses.
constexpr int32_t kMaxDepth = 512;
// An array longer than the bytes left cannot be real (each element takes at least 4 bytes).
constexpr uint32_t kMinElementBytes = 4;
constexpr uint32_t kPathTimelineNotSaved = 0;

// Counts one level of recursion for the lifetime of the scope. The destructor takes the level back
// on the early returns as well, so a failed read or write cannot leave the depth raised.
struct DepthGuard {
    int32_t& depth;
    explicit DepthGuard(int32_t& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
};

}  // namespace

namespace {
// Whether g_RollbackErrorText holds the error of the save or load under way: the buffer also
// carries the reasons of the managed-write locks.
bool s_errorStored = false;
}  // namespace

// Formats into the shared buffer and cuts text that does not fit. A second error during the same
// operation replaces the first, so the last one stored is the one raised.
void Rollback_SetError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(g_RollbackErrorText, ROLLBACK_ERROR_TEXT_SIZE, format, args);
    va_end(args);
    s_errorStored = true;
}

// Drops the mark but leaves the buffer's text alone, since that text may be the reason of a
// managed-write lock.
void Rollback_ClearError() { s_errorStored = false; }

// Raises the stored text, or the fallback when the failing step returned false without storing
// one, as truncated input does. The mark is consumed, so the same text is not raised by a later
// failure. The text goes through "%s" so that percent signs in it are not taken as format
// directives.
void Rollback_RaiseError(const char* fallback) {
    const bool stored = s_errorStored;
    s_errorStored = false;
    Runtime_ReportError("%s", stored ? g_RollbackErrorText : fallback);
}

// ---- Byte streams -----------------------------------------------------------------------------------

void StateWriter::Raw(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
}

// Strings are stored with their closing zero and no length: "ab" takes 3 bytes, and null is
// written like the empty string in 1 byte. Text after an embedded zero would not be stored.
void StateWriter::Text(const char* text) {
    if (!text) text = "";
    Raw(text, strlen(text) + 1);
}

// Overwrites 4 bytes that were already written, so at + 4 must not pass the current size. It
// serves counts that are known only after their items have been gathered.
void StateWriter::PatchI32(size_t at, int32_t v) { memcpy(bytes.data() + at, &v, 4); }

// The size is compared with what is left, not added to the position, so a huge size cannot wrap
// around and pass. On failure the position does not move.
bool StateReader::Raw(void* out, size_t size) {
    if (size > m_size - m_position) return false;
    memcpy(out, m_data + m_position, size);
    m_position += size;
    return true;
}

// The search for the closing zero stops at the end of the data. Text without one is refused, with
// the position unmoved.
bool StateReader::Text(std::string* out) {
    const void* end = memchr(m_data + m_position, 0, m_size - m_position);
    if (!end) return false;
    const size_t length = static_cast<const uint8_t*>(end) - (m_data + m_position);
    out->assign(reinterpret_cast<const char*>(m_data + m_position), length);
    m_position += length + 1;
    return true;
}

// Reads ahead without consuming. The first test has to come first: it guarantees that the
// subtraction in the second one cannot wrap.
bool StateReader::PeekI32(size_t offset, int32_t* v) const {
    if (offset > m_size - m_position || 4 > m_size - m_position - offset) return false;
    memcpy(v, m_data + m_position + offset, 4);
    return true;
}

// ---- Checksum ---------------------------------------------------------------------------------------

uint32_t Rollback_StateChecksum(const uint8_t* bytes, size_t size) {
    // The second sum runs in unsigned arithmetic: a block of 360 large words takes it past 2^31
    // (720 bytes of FF 7F do), and the sum is defined to wrap there, as the folds below expect.
    int32_t sum1 = 0xFFFF;
    // sum1 adds up the words and sum2 adds up the successive values of sum1, so the result depends
    // on the order of the words and not just on their total.
    uint32_t sum2 = 0xFFFF;
    // Adds the upper 16 bits back onto the lower 16: 0x00012345 becomes 0x2345 + 1 = 0x2346. The
    // shift is done on a signed value, so an upper half of 0xFFFF counts as -1 and 0xFFFF0001
    // folds to 0.
    const auto fold = [](uint32_t sum) {
        const int32_t s = static_cast<int32_t>(sum);
        return static_cast<uint32_t>((s & 0xFFFF) + (s >> 16));
    };
    size_t words = size / 2;
    const uint8_t* p = bytes;
    while (words > 0) {
        // Folding once per block is enough for sum1: 360 words change it by at most 360 * 32768 =
        // 11,796,480, which stays far inside an int32_t.
        size_t block = words > 360 ? 360 : words;
        words -= block;
        for (; block > 0; --block, p += 2) {
            // The word is put together low byte first, whatever the host's byte order, and then
            // taken as signed: the bytes FF FF add -1, not 65535.
            const int16_t word = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
            sum1 += word;
            sum2 += static_cast<uint32_t>(sum1);
        }
        sum1 = (sum1 & 0xFFFF) + (sum1 >> 16);
        sum2 = fold(sum2);
    }
    // An odd last byte is added as an unsigned value from 0 to 255, unlike the signed words before
    // it.
    if (size & 1) {
        sum1 += *p;
        sum2 += static_cast<uint32_t>(sum1);
    }
    // sum2 fills the upper half and sum1 the lower. No input at all gives 0xFFFFFFFF. The two
    // bytes 01 00 bring the sums to 0x10000 and 0x1FFFF, which the block fold turns into 1 and
    // 0x10000, and this last fold makes the result 0x00010001.
    const uint32_t high = fold(sum2) << 16;
    const uint32_t low = static_cast<uint32_t>((sum1 & 0xFFFF) + (sum1 >> 16));
    return high | low;
}

// ---- Writing ----------------------------------------------------------------------------------------

RollbackSerializer::RollbackSerializer(const std::vector<CInstance*>& instances) {
    // Maps an instance id to its position in the list: ids 100005 and 100009 become 0 and 1. An
    // empty list leaves the map empty, which turns the translation of references in WriteValue
    // off.
    for (size_t i = 0; i < instances.size(); ++i) m_instanceMap.emplace(instances[i]->id, static_cast<int32_t>(i));
}

// Identity goes by address. If two members hold the same array, the first writes FIRST, a number
// and the contents, and the second writes SEEN and that number. The address is recorded before the
// caller writes the contents, so an array that contains itself ends in a SEEN tag and not in
// endless recursion. What has been written must stay alive while this writer is in use, or a new
// object at the same address would be taken for the old one.
void RollbackSerializer::WriteRefTag(StateWriter& out, const void* address, bool* first) {
    auto found = m_seen.find(address);
    if (found != m_seen.end()) {
        out.U8(TAG_SEEN);
        out.I32(static_cast<int32_t>(found->second));
        *first = false;
        return;
    }
    out.U8(TAG_FIRST);
    out.I32(static_cast<int32_t>(m_nextRefId));
    m_seen.emplace(address, m_nextRefId++);
    *first = true;
}

bool RollbackSerializer::WriteArray(StateWriter& out, CInstance* root, RefDynamicArrayOfRValue* array) {
    // A null array is stored as EMPTY with length 0, so it comes back as an empty array and not as
    // null.
    if (!array) {
        out.U8(TAG_EMPTY);
        out.I32(0);
        return true;
    }
    bool first = false;
    WriteRefTag(out, array, &first);
    // Already written: the number is enough, and the reader expects no length here.
    if (!first) return true;
    out.I32(array->length);
    for (int32_t i = 0; i < array->length; ++i)
        if (!WriteValue(out, root, array->elements[i])) return false;
    return true;
}

bool RollbackSerializer::WriteMembers(StateWriter& out, CInstance* root, VXObjectBase* object) {
    // The count is written as a placeholder and patched at the end, because unset members are left
    // out and the real number is not known yet. A failure on the way leaves the 0 in place.
    const size_t countAt = out.Size();
    out.I32(0);
    if (!object->members) return true;
    std::vector<std::pair<int32_t, RValue*>> pairs;
    pairs.reserve(object->members->Count());
    object->members->ForEach([&](int32_t id, RValue*& cell) {
        if (cell && cell->Kind() != KIND_UNSET) pairs.emplace_back(id, cell);
    });
    // Sorting by variable id makes the bytes independent of the order in which the table yields
    // its members, so equal members give equal bytes and equal checksums. The pairs point at the
    // members' own cells, so the table must not change until the loop is done.
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [id, value] : pairs) {
        // Members are stored by name, not id, and ReadMembers puts them back by name.
        out.Text(Variable_GetName(id));
        if (!WriteValue(out, root, *value)) return false;
    }
    out.PatchI32(countAt, static_cast<int32_t>(pairs.size()));
    return true;
}

// Writes a null mark (1 for null, 0 otherwise), then the kind, then either an instance reference
// or a tag with the body and the members. ReadObject mirrors this order step by step.
bool RollbackSerializer::WriteObject(StateWriter& out, CInstance* root, VXObjectBase* object) {
    if (!object) {
        out.I32(1);
        return true;
    }
    out.I32(0);
    out.I32(object->objectKind);
    // Another instance is stored as a reference, not by its contents. The instance being written
    // becomes -1, so a reference to itself lands on whichever instance the state is read into. The
    // object index serves the error text when the id cannot be found again.
    if (object->objectKind == OBJECT_KIND_INSTANCE) {
        auto* instance = static_cast<CInstance*>(object);
        out.I32(instance == root ? -1 : instance->id);
        out.I32(instance->objectIndex);
        return true;
    }
    bool first = false;
    if (root && object == static_cast<VXObjectBase*>(root)) {
        out.U8(TAG_ROOT);
        return true;
    }
    WriteRefTag(out, object, &first);
    // Body and members belong to the first occurrence; later ones end with the number.
    if (!first) return true;
    switch (object->objectKind) {
    case OBJECT_KIND_METHOD: {
        auto* method = static_cast<CScriptRef*>(object);
        RValue self;
        RValue_SetObject(&self, object);
        out.I32(Method_GetFunctionIndex(&self));
        const bool bound = method->boundSelf.Kind() != KIND_UNSET;
        // The mark says whether a bound value follows. The reader needs it before the members,
        // since it reads the bound value into the method it is making.
        out.I32(bound ? 1 : 0);
        if (bound && !WriteValue(out, root, method->boundSelf)) return false;
        break;
    }
    case OBJECT_KIND_ANIM_CURVE: {
        auto* curve = static_cast<CAnimCurve*>(object);
        out.Text(curve->name.OrEmpty());
        out.I32(static_cast<int32_t>(curve->channels.size()));
        out.I32(curve->fromGameData);
        // A null channel keeps its place as an empty name and three zeros, 1 + 3 * 4 = 13 bytes.
        // That is also the smallest channel possible, which ReadCurveBody uses to bound the
        // channel count.
        for (CAnimCurveChannel* channel : curve->channels) {
            out.Text(channel ? channel->name.OrEmpty() : "");
            out.I32(channel ? channel->curveType : 0);
            out.I32(channel ? channel->iterations : 0);
            out.I32(channel ? static_cast<int32_t>(channel->points.size()) : 0);
            if (!channel) continue;
            for (CCurvePoint* p : channel->points) {
                const CCurvePoint zero;
                // A null point is written as a default point, so every point takes six floats, or
                // 24 bytes. The reader makes a real point in that place.
                const CCurvePoint& q = p ? *p : zero;
                for (float f : {q.x, q.value, q.inDx, q.inDy, q.outDx, q.outDy}) out.F32(f);
            }
        }
        break;
    }
    case OBJECT_KIND_ANIM_CURVE_CHANNEL: {
        auto* channel = static_cast<CAnimCurveChannel*>(object);
        out.Text(channel->name.OrEmpty());
        out.I32(channel->curveType);
        out.I32(channel->iterations);
        out.I32(static_cast<int32_t>(channel->points.size()));
        for (CCurvePoint* p : channel->points) {
            const CCurvePoint zero;
            const CCurvePoint& q = p ? *p : zero;
            for (float f : {q.x, q.value, q.inDx, q.inDy, q.outDx, q.outDy}) out.F32(f);
        }
        break;
    }
    case OBJECT_KIND_CURVE_POINT: {
        auto* q = static_cast<CCurvePoint*>(object);
        for (float f : {q->x, q->value, q->inDx, q->inDy, q->outDx, q->outDy}) out.F32(f);
        break;
    }
    // Kinds without a body of their own, such as plain structs, are described by their members
    // alone.
    default:
        break;
    }
    return WriteMembers(out, root, object);
}

bool RollbackSerializer::WriteValue(StateWriter& out, CInstance* root, const RValue& value) {
    // The reader refuses deeper states, and the writer recurses too: a script's array nested a
    // hundred thousand deep would end the process on its stack.
    if (m_depth >= kMaxDepth) {
        Rollback_SetError("Can't serialize a value nested deeper than %d levels.", static_cast<int>(kMaxDepth));
        return false;
    }
    DepthGuard guard(m_depth);
    const uint32_t kind = value.Kind();
    switch (kind) {
    case KIND_REAL:
    case KIND_BOOL:
        out.U32(value.kind);
        out.F64(value.real);
        return true;
    case KIND_STRING:
        out.U32(value.kind);
        out.Text(value.str ? value.str->TextOrEmpty() : "");
        return true;
    case KIND_ARRAY:
        out.U32(value.kind);
        return WriteArray(out, root, value.arr);
    // A pointer is stored as its 64 bits; nothing it points at goes into the state.
    case KIND_PTR:
    case KIND_INT64:
        out.U32(value.kind);
        out.U64(value.bits);
        return true;
    case KIND_UNDEFINED:
    case KIND_NULL:
        out.U32(value.kind);
        return true;
    case KIND_OBJECT:
        out.U32(value.kind);
        return WriteObject(out, root, value.obj);
    case KIND_INT32:
        out.U32(value.kind);
        out.I32(value.i32);
        return true;
    case KIND_REF: {
        const int32_t id = static_cast<int32_t>(value.bits & 0xFFFFFFFFu);
        // Without an instance list the id itself is stored, as for player preferences.
        if (m_instanceMap.empty()) {
            out.U32(value.kind);
            out.I32(id);
            return true;
        }
        auto found = m_instanceMap.find(id);
        // A reference to something outside the list is stored as undefined, without a payload.
        // With ids 100005 and 100009 listed, a reference to 100009 is stored as position 1, and
        // one to 100020 comes back as undefined.
        if (found == m_instanceMap.end()) {
            out.I32(KIND_UNDEFINED);
            return true;
        }
        out.U32(value.kind);
        out.I32(found->second);
        return true;
    }
    default:
        Rollback_SetError("Can't serialize RValue with kind=%d (%s).", static_cast<int32_t>(value.kind),
                          RValue_KindName(&value));
        return false;
    }
}

// Writes the fixed fields in a set order without names, then the named members. A field added,
// removed or moved here needs the same change in ReadInstance, or everything after it is read from
// the wrong place.
bool RollbackSerializer::WriteInstance(StateWriter& out, CInstance* i) {
    // The four edges of the box are part of the state, so a box marked as out of date is computed
    // before they are written.
    if (i->instanceFlags & IFLAG_BBOX_DIRTY) Compute_BoundingBox(i, false);
    // These two flags describe which lists the live instance is in, not its state. Leaving them
    // out keeps the bytes the same wherever the instance is held.
    out.U32(i->instanceFlags & ~(IFLAG_ON_LAYER | IFLAG_IN_COLLISION_TREE));
    out.I32(i->objectIndex);
    out.I32(i->spriteIndex);
    for (float f : {i->sequencePosition, i->sequencePositionPrevious, i->sequenceSpeedFactor, i->imageIndex,
                    i->imageSpeed, i->imageXScale, i->imageYScale, i->imageAngle, i->imageAlpha})
        out.F32(f);
    out.U32(i->imageBlend);
    out.I32(i->maskIndex);
    out.F32(i->depth);
    for (float f : {i->x, i->y, i->xstart, i->ystart, i->xprevious, i->yprevious, i->direction, i->speed,
                    i->friction, i->gravityDirection, i->gravity, i->hspeed, i->vspeed, i->bboxLeft, i->bboxRight,
                    i->bboxTop, i->bboxBottom})
        out.F32(f);
    // Persistence is stored a second time, apart from the flags, and ReadInstance takes it from
    // this field.
    out.I32((i->instanceFlags & IFLAG_PERSISTENT) ? 1 : 0);
    for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) out.I32(i->alarms[a]);
    if (const InstancePathTimeline* p = i->pathTimeline) {
        out.I32(1);
        out.I32(p->pathIndex);
        for (float f : {p->pathPosition, p->pathPositionPrevious, p->pathSpeed, p->pathScale, p->pathOrientation})
            out.F32(f);
        out.I32(p->pathEndAction);
        out.F32(p->pathStartX);
        out.F32(p->pathStartY);
        out.I32(p->timelineIndex);
        for (float f : {p->timelinePositionPrevious, p->timelinePosition, p->timelineSpeed}) out.F32(f);
    } else {
        out.I32(kPathTimelineNotSaved);
    }
    out.I16(static_cast<int16_t>(i->mouseOverState));
    out.F32(i->skeletonFramesSeen);  // the frame count the image index was last seen against
    // A failed member list leaves no partial bytes behind: the count reads 0 and the state is refused.
    const size_t membersAt = out.Size();
    if (!WriteMembers(out, i, i)) {
        out.Truncate(membersAt);
        out.I32(0);
        return false;
    }
    return true;
}

// ---- Reading ----------------------------------------------------------------------------------------

RollbackDeserializer::RollbackDeserializer(std::vector<int32_t> instanceIds) : m_instanceIds(std::move(instanceIds)) {}

namespace {

// A new empty object of a kind the reader can make, or null (reported).
VXObjectBase* CreateObjectOfKind(int32_t kind, VXObjectBase* container) {
    VXObjectBase* made = nullptr;
    switch (kind) {
    case OBJECT_KIND_STRUCT: {
        RValue v;
        Struct_New(&v);
        Struct_InitObject(&v);
        made = v.AsObject();
        if (made) made->className = "___struct___";
        break;
    }
    // Curves read from a state are private copies: they never enter the curve table, so rolling
    // back does not grow the table or shift the indices of curves that scripts make.
    case OBJECT_KIND_ANIM_CURVE:
        made = new CAnimCurve();
        break;
    case OBJECT_KIND_ANIM_CURVE_CHANNEL:
        made = new CAnimCurveChannel();
        break;
    case OBJECT_KIND_CURVE_POINT:
        made = new CCurvePoint();
        break;
    default:
        // Instances and methods met for the first time do not come here, since ReadObject deals
        // with both before asking for a new object.
        Rollback_SetError("No idea how to create OBJECT_KIND=%d.", kind);
        return nullptr;
    }
    // Records for the collector that container now refers to the new object. A value read without
    // a container, such as the top of a player's preferences, has no such link to record.
    if (made && container) GC_WriteBarrier(container, made);
    return made;
}

bool ReadPoint(StateReader& in, CCurvePoint* q) {
    return in.F32(&q->x) && in.F32(&q->value) && in.F32(&q->inDx) && in.F32(&q->inDy) && in.F32(&q->outDx) &&
           in.F32(&q->outDy);
}

bool ReadChannelBody(StateReader& in, CAnimCurveChannel* channel) {
    std::string name;
    int32_t type = 0, iterations = 0, count = 0;
    if (!in.Text(&name) || !in.I32(&type) || !in.I32(&iterations) || !in.I32(&count)) return false;
    // A point takes 24 bytes, so a larger count cannot be genuine. With 100 bytes left at most 4
    // points are accepted, and a corrupt count is refused before any memory is reserved for it.
    if (count < 0 || static_cast<size_t>(count) > in.Remaining() / 24) return false;
    channel->name.Set(name.c_str());
    channel->curveType = type;
    channel->iterations = iterations;
    // The slots start as null and each point is attached before its floats are read. If the data
    // ends early, the channel holds points and nulls, not stray pointers.
    channel->points.assign(static_cast<size_t>(count), nullptr);
    for (int32_t k = 0; k < count; ++k) {
        auto* point = new CCurvePoint();
        GC_WriteBarrier(channel, point);
        channel->SetPoint(k, point);
        if (!ReadPoint(in, point)) return false;
    }
    // Done after the last point has been read, so that nothing cached outlives the points it was
    // made from.
    channel->EmptyCache();
    return true;
}

}  // namespace

// Reads the part of a curve, channel or point that precedes its members. Points and channels share
// their readers with the nested ones inside a curve, as the layout is the same.
bool RollbackDeserializer::ReadCurveBody(StateReader& in, VXObjectBase* object, int32_t kind) {
    if (kind == OBJECT_KIND_CURVE_POINT) return ReadPoint(in, static_cast<CCurvePoint*>(object));
    if (kind == OBJECT_KIND_ANIM_CURVE_CHANNEL) return ReadChannelBody(in, static_cast<CAnimCurveChannel*>(object));
    auto* curve = static_cast<CAnimCurve*>(object);
    std::string name;
    int32_t count = 0, flag = 0;
    if (!in.Text(&name) || !in.I32(&count) || !in.I32(&flag)) return false;
    // The smallest channel takes 13 bytes, an empty name's zero and three integers, so 30 bytes
    // left allow 2 channels at most.
    if (count < 0 || static_cast<size_t>(count) > in.Remaining() / 13) return false;
    curve->name.Set(name.c_str());
    curve->fromGameData = flag != 0 ? 1 : 0;
    curve->channels.assign(static_cast<size_t>(count), nullptr);
    for (int32_t c = 0; c < count; ++c) {
        auto* channel = new CAnimCurveChannel();
        GC_WriteBarrier(curve, channel);
        curve->SetChannel(c, channel);
        if (!ReadChannelBody(in, channel)) {
            curve->channels.clear();  // the collector frees what was made
            return false;
        }
    }
    return true;
}

// Puts count named values into object. Members read before a failure stay set, so after false the
// object is partly filled.
bool RollbackDeserializer::ReadMembers(StateReader& in, CInstance* root, VXObjectBase* object) {
    int32_t count = 0;
    if (!in.I32(&count)) return false;
    // A member takes at least 5 bytes: the zero of an empty name and the 4-byte kind word of a
    // value without payload. With 50 bytes left, a count above 10 is refused.
    if (count < 0 || static_cast<size_t>(count) > in.Remaining() / 5) return false;
    std::string name;
    for (int32_t m = 0; m < count; ++m) {
        if (!in.Text(&name)) return false;
        RValue value;
        // value is a local, and ReadObject may have queued its address for a later lookup.
        // Comparing the queue's size before and after, together with the address, tells whether
        // this member itself is waiting; entries added by values nested inside it point at slots
        // of their own.
        const size_t pendingBefore = m_pending.size();
        if (!ReadValue(in, root, object, &value)) return false;
        object->PutValue(name.c_str(), value);
        // A reference to an instance read later waits in the member's own slot.
        if (m_pending.size() > pendingBefore && m_pending.back().slot == &value) {
            // The member had to be put first, since its slot does not exist before that. The entry
            // is moved there because the local is gone after this round of the loop.
            m_pending.back().slot = object->FindMemberByName(name.c_str());
            m_pending.back().holder = object;
            // With no slot to fill, the entry is dropped, so ResolvePending does not write through
            // null.
            if (!m_pending.back().slot) m_pending.pop_back();
        }
    }
    return true;
}

// Makes or finds the array a tag speaks of. FIRST and EMPTY go on to the length and the elements
// below, while SEEN is complete once the known array has been shared.
bool RollbackDeserializer::ReadArray(StateReader& in, CInstance* root, VXObjectBase* container, RValue* out) {
    uint8_t tag = 0;
    if (!in.U8(&tag)) return false;
    RefDynamicArrayOfRValue* array = nullptr;
    if (tag == TAG_FIRST) {
        uint32_t id = 0;
        if (!in.U32(&id)) return false;
        array = Array_CreateEmpty(out);
        // Registered before the elements are read, so an element that refers back to this array
        // finds it.
        m_refs[id] = array;
    } else if (tag == TAG_SEEN) {
        uint32_t id = 0;
        if (!in.U32(&id)) return false;
        auto found = m_refs.find(id);
        // The number may belong to a struct or method in malformed input, so the kind is tested
        // before the cast to an array.
        if (found == m_refs.end() || found->second->objectKind != OBJECT_KIND_ARRAY) {
            Rollback_SetError("RefID %d has no object (malformed input?).", static_cast<int32_t>(id));
            return false;
        }
        auto* existing = static_cast<RefDynamicArrayOfRValue*>(found->second);
        // The array gains another holder, which needs a reference of its own: out will give one up
        // when it is released.
        existing->AddRef();
        out->arr = existing;
        out->flags = 0;
        out->kind = KIND_ARRAY;
        if (container) GC_WriteBarrier(container, existing);
        return true;
    } else if (tag == TAG_EMPTY) {
        array = Array_CreateEmpty(out);
    } else {
        Rollback_SetError("Invalid ReferenceKind %d (malformed input?).", tag);
        return false;
    }
    if (container) GC_WriteBarrier(container, array);
    int32_t length = 0;
    if (!in.I32(&length)) return false;
    if (length < 0 || static_cast<size_t>(length) > in.Remaining() / kMinElementBytes) return false;
    // The full length is set before the first element is read. Pending references keep the
    // addresses of these slots, so the storage must not be resized until they are resolved.
    array->SetLength(length);
    for (int32_t k = 0; k < length; ++k) {
        RValue* slot = &array->elements[k];
        RValue_SetUnset(slot);
        if (!ReadValue(in, root, array, slot)) {
            // An element that failed is left as undefined and not as a half-read value.
            RValue_SetUndefined(slot);
            return false;
        }
    }
    return true;
}

// Reads the counterpart of WriteObject into out. Container is whatever will hold the value, and
// may be null at the top level. If the instance referred to does not exist yet, the address of out
// is kept in m_pending, so out has to stay where it is or be replaced there, as ReadMembers does.
bool RollbackDeserializer::ReadObject(StateReader& in, CInstance* root, VXObjectBase* container, RValue* out) {
    int32_t isNull = 0, kind = 0;
    if (!in.I32(&isNull)) return false;
    if (isNull) {
        out->obj = nullptr;
        out->flags = 0;
        out->kind = KIND_OBJECT;
        return true;
    }
    if (!in.I32(&kind)) return false;
    if (kind == OBJECT_KIND_INSTANCE) {
        int32_t id = 0, objectIndex = 0;
        if (!in.I32(&id) || !in.I32(&objectIndex)) return false;
        out->flags = 0;
        out->kind = KIND_OBJECT;
        out->obj = nullptr;
        // -1 stands for the instance being read, whatever its id is now.
        if (id == -1) {
            out->obj = root;
            return true;
        }
        if (CInstance* found = CInstance_FindById(id)) {
            out->obj = found;
            return true;
        }
        // The instance may be made later in the same load. Out stays a null object until
        // ResolvePending finds the id.
        m_pending.push_back({container, out, id, objectIndex});
        return true;
    }
    uint8_t tag = 0;
    if (!in.U8(&tag)) return false;
    VXObjectBase* object = nullptr;
    switch (tag) {
    case TAG_FIRST: {
        uint32_t id = 0;
        if (!in.U32(&id)) return false;
        // Methods take their own path: they are made from a function index, not from a kind alone,
        // and their bound value comes before the members.
        if (kind == OBJECT_KIND_METHOD) {
            int32_t function = 0, bound = 0;
            if (!in.I32(&function) || !in.I32(&bound)) return false;
            RValue method;
            if (!Method_CreateForFunctionIndex(&method, function, nullptr) || !method.AsObject()) {
                Rollback_SetError("No idea how to create OBJECT_KIND=%d.", kind);
                return false;
            }
            // A method of a state is its own object: the cached unbound one is copied, not changed.
            auto* source = static_cast<CScriptRef*>(method.obj);
            RValue copy;
            CScriptRef_New(&copy);
            auto* made = static_cast<CScriptRef*>(copy.obj);
            made->script = source->script;
            made->builtin = source->builtin;
            made->builtinArgumentCount = source->builtinArgumentCount;
            made->compiledFunction = source->compiledFunction;
            made->methodFlags = source->methodFlags;
            made->prototype = source->prototype;
            made->className = source->className;
            if (bound == 1) {
                // Read in place: a reference to an instance the load makes later waits in this
                // slot until the pending references are resolved.
                if (!ReadValue(in, root, made, &made->boundSelf)) return false;
            } else {
                RValue_SetUnset(&made->boundSelf);
            }
            object = made;
            if (container) GC_WriteBarrier(container, made);
            m_refs[id] = object;
            RValue_SetObjectIn(container ? container : object, out, object);
            return ReadMembers(in, root, object);
        }
        object = CreateObjectOfKind(kind, container);
        if (!object) return false;
        // Registered before its members are read, so a struct that holds itself, directly or
        // through others, resolves to this same object.
        m_refs[id] = object;
        break;
    }
    case TAG_SEEN: {
        uint32_t id = 0;
        if (!in.U32(&id)) return false;
        auto found = m_refs.find(id);
        // A number has to be introduced by a FIRST tag earlier in the input; one that has not been
        // seen means the data is malformed.
        if (found == m_refs.end()) {
            Rollback_SetError("RefID %d has no object (malformed input?).", static_cast<int32_t>(id));
            return false;
        }
        RValue_SetObjectIn(container ? container : found->second, out, found->second);
        return true;
    }
    case TAG_ROOT:
        RValue_SetObjectIn(container ? container : root, out, root);
        // Without an instance being read, as with player preferences, a root reference has nothing
        // to stand for and the read fails.
        return root != nullptr;
    case TAG_EMPTY:
        object = CreateObjectOfKind(kind, container);
        if (!object) return false;
        break;
    default:
        Rollback_SetError("Invalid ReferenceKind %d (malformed input?).", tag);
        return false;
    }
    RValue_SetObjectIn(container ? container : object, out, object);
    // The curve body precedes the members, the order in which WriteObject wrote them.
    if (kind == OBJECT_KIND_ANIM_CURVE || kind == OBJECT_KIND_ANIM_CURVE_CHANNEL || kind == OBJECT_KIND_CURVE_POINT) {
        if (!ReadCurveBody(in, object, kind)) return false;
    }
    return ReadMembers(in, root, object);
}

bool RollbackDeserializer::ReadValue(StateReader& in, CInstance* root, VXObjectBase* container, RValue* out) {
    // Returns false without storing a text, as running out of bytes does, so the caller's fallback
    // message is the one raised.
    if (m_depth >= kMaxDepth) return false;
    DepthGuard guard(m_depth);
    uint32_t kindWord = 0;
    if (!in.U32(&kindWord)) return false;
    RValue_SetUnset(out);
    // The masked kind picks the payload, while number, pointer and undefined cases store the whole
    // word, so bits outside the mask survive the round trip.
    switch (kindWord & KIND_MASK) {
    case KIND_REAL:
    case KIND_BOOL: {
        double d = 0;
        if (!in.F64(&d)) return false;
        out->real = d;
        out->kind = kindWord;
        return true;
    }
    case KIND_STRING: {
        std::string text;
        if (!in.Text(&text)) return false;
        RValue_InitString(out, text.c_str());
        return true;
    }
    case KIND_PTR:
    case KIND_INT64: {
        uint64_t bits = 0;
        if (!in.U64(&bits)) return false;
        out->bits = bits;
        out->kind = kindWord;
        out->flags = 0;  // a restored pointer never owns what it names
        return true;
    }
    case KIND_INT32: {
        int32_t v = 0;
        if (!in.I32(&v)) return false;
        // The integer fills half of the 64 bits; clearing them first keeps remains of an earlier
        // value out of the other half.
        out->bits = 0;
        out->i32 = v;
        out->kind = kindWord;
        return true;
    }
    case KIND_UNDEFINED:
    case KIND_NULL:
        out->bits = 0;
        out->kind = kindWord;
        return true;
    case KIND_ARRAY:
        return ReadArray(in, root, container, out);
    case KIND_OBJECT:
        return ReadObject(in, root, container, out);
    case KIND_REF: {
        int32_t index = 0;
        if (!in.I32(&index)) return false;
        int32_t id = index;
        // The stored number is a position in the list, which is turned into the id now at that
        // position. With ids 200003 and 200004, position 1 gives 200004, so a state can be read
        // into instances whose ids differ from the saved ones.
        if (!m_instanceIds.empty()) {
            const int32_t count = static_cast<int32_t>(m_instanceIds.size());
            if (index < 0 || index >= count) {
                Rollback_SetError(
                    "Instance mapping is enabled but we tried to deserialise an out of range index. %d is not in "
                    "[0, %d].",
                    index, count);
                return false;
            }
            id = m_instanceIds[index];
        }
        // The id is widened with its sign, so a negative id sets the upper bits too. WriteValue
        // keeps just the low 32 bits, which give the same id back.
        out->bits = static_cast<uint64_t>(static_cast<int64_t>(id)) | 0x7ff8000000000000ull;
        out->kind = kindWord;
        return true;
    }
    default:
        Rollback_SetError("Invalid RValue in deserialisation.");
        return false;
    }
}

bool RollbackDeserializer::ReadInstance(StateReader& in, CInstance* i, bool bindObject) {
    // The fixed fields are read into locals first, so data that ends within them leaves the
    // instance untouched. The members come after that point: if they fail, the fixed fields have
    // already changed and some members may be set, and the caller has to treat the instance as
    // partly loaded.
    uint32_t flags = 0;
    int32_t objectIndex = 0, spriteIndex = 0, maskIndex = 0, persistent = 0, hasPath = 0;
    float seq[9];
    uint32_t blend = 0;
    float depth = 0;
    float motion[17];
    int32_t alarms[INSTANCE_ALARM_COUNT];
    if (!in.U32(&flags) || !in.I32(&objectIndex) || !in.I32(&spriteIndex)) return false;
    for (float& f : seq)
        if (!in.F32(&f)) return false;
    if (!in.U32(&blend) || !in.I32(&maskIndex) || !in.F32(&depth)) return false;
    for (float& f : motion)
        if (!in.F32(&f)) return false;
    if (!in.I32(&persistent)) return false;
    for (int32_t& a : alarms)
        if (!in.I32(&a)) return false;
    if (!in.I32(&hasPath)) return false;
    InstancePathTimeline path;
    if (hasPath == 1) {
        float pf[5], ts[3];
        if (!in.I32(&path.pathIndex)) return false;
        for (float& f : pf)
            if (!in.F32(&f)) return false;
        if (!in.I32(&path.pathEndAction) || !in.F32(&path.pathStartX) || !in.F32(&path.pathStartY) ||
            !in.I32(&path.timelineIndex))
            return false;
        for (float& f : ts)
            if (!in.F32(&f)) return false;
        path.pathPosition = pf[0];
        path.pathPositionPrevious = pf[1];
        path.pathSpeed = pf[2];
        path.pathScale = pf[3];
        path.pathOrientation = pf[4];
        path.timelinePositionPrevious = ts[0];
        path.timelinePosition = ts[1];
        path.timelineSpeed = ts[2];
    }
    int16_t mouseOver = 0;
    float lastImageNumber = 0;
    if (!in.I16(&mouseOver) || !in.F32(&lastImageNumber)) return false;
    // Tested before anything is written to the instance, and just when binding, since binding
    // looks the object up for its defaults.
    if (bindObject && !Object_Exists(objectIndex)) {
        Rollback_SetError("Rollback state names object %d, which does not exist.", objectIndex);
        return false;
    }

    // The fixed part is whole: only now does any of it reach the instance.
    // The bits that mirror list membership and the sweep's counters stay the instance's own: a
    // state never holds a dead or pending instance, and a corrupt one must not make one.
    constexpr uint32_t kOwnBits = IFLAG_ON_LAYER | IFLAG_IN_COLLISION_TREE | IFLAG_DEAD | IFLAG_DESTROY_PENDING |
                                  IFLAG_DESTROY_WITH_EVENT | IFLAG_PENDING | IFLAG_ON_DEACTIVATED_LIST |
                                  IFLAG_DEACTIVATED | IFLAG_CLEANED_UP | IFLAG_MANAGED;
    // Takes the own bits from the instance and the rest from the state. An instance that is
    // managed stays managed even if the saved flags lack that bit, and a saved dead bit is
    // ignored.
    i->instanceFlags = (flags & ~kOwnBits) | (i->instanceFlags & kOwnBits);
    // Binding takes defaults from the object (visible, solid, ...): the saved flags win after it.
    // An instance read without binding (made for the record, or a detached copy) only takes the
    // index when it differs, so its object lists stay as they are.
    if (bindObject) i->SetObjectIndex(objectIndex, !(i->instanceFlags & IFLAG_DEACTIVATED));
    else if (i->objectIndex != objectIndex) i->SetObjectIndex(objectIndex, false);
    i->instanceFlags = (flags & ~kOwnBits) | (i->instanceFlags & kOwnBits);
    i->spriteIndex = spriteIndex;
    i->sequencePosition = seq[0];
    i->sequencePositionPrevious = seq[1];
    i->sequenceSpeedFactor = seq[2];
    i->imageIndex = seq[3];
    i->imageSpeed = seq[4];
    i->imageXScale = seq[5];
    i->imageYScale = seq[6];
    i->imageAngle = seq[7];
    i->imageAlpha = seq[8];
    i->imageBlend = blend;
    i->maskIndex = maskIndex;
    i->depth = depth;
    // The 17 addresses stand in the order in which WriteInstance writes these floats: motion[0] is
    // x, motion[7] is speed and motion[16] is the bottom edge.
    float* targets[17] = {&i->x,         &i->y,        &i->xstart,   &i->ystart,          &i->xprevious, &i->yprevious,
                          &i->direction, &i->speed,    &i->friction, &i->gravityDirection, &i->gravity,   &i->hspeed,
                          &i->vspeed,    &i->bboxLeft, &i->bboxRight, &i->bboxTop,        &i->bboxBottom};
    for (int k = 0; k < 17; ++k) *targets[k] = motion[k];
    // The separate field has the last word on persistence, over the bit restored with the flags.
    if (persistent) i->instanceFlags |= IFLAG_PERSISTENT;
    else i->instanceFlags &= ~IFLAG_PERSISTENT;
    for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) i->alarms[a] = alarms[a];
    if (hasPath == 1) {
        InstancePathTimeline* p = i->PathTimeline();
        const float position = path.pathPosition, previous = path.pathPositionPrevious;
        *p = path;
        i->SetPathPosition(position);
        i->SetPathPositionPrevious(previous);
    }
    i->mouseOverState = static_cast<uint16_t>(mouseOver);
    i->skeletonFramesSeen = lastImageNumber;
    i->UpdateSimpleDrawFlag();
    // Position and box were changed by plain writes, which the collision tree does not notice. The
    // flag tested is the instance's own, kept above, so it tells whether this instance is in the
    // tree now.
    if (i->instanceFlags & IFLAG_IN_COLLISION_TREE) Collision_MarkMoved(i);
    // The instance is both root and holder here, so stored references of -1 become references to
    // it.
    return ReadMembers(in, i, i);
}

// Fills the references that waited for instances, so it has to run after those instances have been
// made and while the waiting slots still exist. A missing instance does not stop the loop: the
// others are still filled, the slot in question stays a null object, and the last missing one
// gives the error text.
bool RollbackDeserializer::ResolvePending() {
    bool ok = true;
    for (const Pending& p : m_pending) {
        CInstance* found = CInstance_FindById(p.id);
        if (found) {
            RValue_SetObjectIn(p.holder ? p.holder : found, p.slot, found);
        } else {
            Rollback_SetError("Couldn't find instance %d of object %d (%s) referenced in rollback data.", p.id,
                              p.objectIndex, Object_GetName(p.objectIndex));
            ok = false;
        }
    }
    // Cleared after a failure as well, since the stored slot addresses may not stay valid beyond
    // this load.
    m_pending.clear();
    return ok;
}

// ---- Preferences ------------------------------------------------------------------------------------

bool PlayerPrefs_Encode(PlayerPrefsRecord* record, const RValue& value) {
    // No instance list is given, so references are stored as plain ids, and no root is passed
    // below, so an instance is stored by its id.
    RollbackSerializer writer({});
    StateWriter out;
    if (!writer.WriteValue(out, nullptr, value)) return false;
    // The size is tested before the record is touched, so preferences that are too large leave its
    // earlier contents as they were.
    if (out.Size() > static_cast<size_t>(PLAYER_PREFS_MAX_BYTES)) {
        Rollback_SetError("Player preferences take %d bytes; at most %d fit.", static_cast<int32_t>(out.Size()),
                          PLAYER_PREFS_MAX_BYTES);
        return false;
    }
    record->byteCount = static_cast<uint32_t>(out.Size());
    record->set = 1;
    // Bytes of data beyond byteCount keep whatever they held; PlayerPrefs_Decode does not read
    // past the count.
    memcpy(record->data, out.bytes.data(), out.Size());
    return true;
}

bool PlayerPrefs_Decode(const PlayerPrefsRecord& record, RValue* out) {
    // The count is capped at the size of the data, so a record with a larger one cannot lead the
    // reader past its end.
    const size_t count = record.byteCount < static_cast<uint32_t>(PLAYER_PREFS_MAX_BYTES) ? record.byteCount
                                                                                          : PLAYER_PREFS_MAX_BYTES;
    StateReader in(record.data, count);
    RollbackDeserializer reader({});
    RValue_SetUnset(out);
    // Bytes left over after the value are ignored. Pending references are not resolved here, so an
    // object reference to an instance that is not found decodes as a null object.
    if (reader.ReadValue(in, nullptr, nullptr, out)) return true;
    // A value that failed part of the way is replaced, so callers see either the whole value or
    // undefined.
    RValue_SetUndefined(out);
    return false;
}
