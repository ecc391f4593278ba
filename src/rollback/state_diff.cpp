// The state summary and the diff of two saved states, printed for a developer hunting
// non-determinism in a sync test.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "anim/anim_curve.h"
#include "rollback/capture.h"
#include "rollback/listener.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/method.h"
#include "runtime/random.h"
#include "runtime/shared_string.h"
#include "runtime/variables.h"
#include "world/instance.h"
#include "world/object.h"

namespace {

// Walks two lists of instance copies side by side and prints the differences it meets, going on
// after one wherever the two sides can still be paired. Built-in fields go straight to the small
// typed comparers; variables go through CompareMaps to CompareValues, which recurses into arrays
// and objects while the path text grows. The set of visited slots carries over from one instance
// to the next, so one object serves a whole diff. Rollback_DiffStates drives it, while
// Rollback_PrintStateSummary reads a single state on its own; both rebuild the copies from bytes
// and delete them before returning.
class RollbackStateDiff {
public:
    // Position of the current pair in the two lists, not an instance id. The caller sets it and
    // the name before each CompareInstances call, because the comparers take no instance argument
    // and print these two instead.
    int32_t i = 0;
    const char* name = "";

    // Compares all 64 bits and prints the low 32 of each side. The wide parameters let 32-bit
    // fields, flags, counts and truncated bools share one comparer.
    void CompareInt(const std::string& path, int64_t a, int64_t b) {
        if (a != b)
            Rollback_DebugPrint("Instance %d (%s) diff in %s: %d %d\n", i, name, path.c_str(), static_cast<int32_t>(a),
                  static_cast<int32_t>(b));
    }
    void CompareUnsigned(const std::string& path, uint32_t a, uint32_t b) {
        if (a != b) Rollback_DebugPrint("Instance %d (%s) diff in %s: %u %u\n", i, name, path.c_str(), a, b);
    }
    // Exact comparison with no tolerance, so the smallest drift in a float shows. A NaN is
    // reported even when both sides hold one, while 0.0 and -0.0 count as equal.
    void CompareFloat(const std::string& path, float a, float b) {
        if (a != b || std::isnan(a) || std::isnan(b))
            Rollback_DebugPrint("Instance %d (%s) diff in %s: %f %f\n", i, name, path.c_str(), static_cast<double>(a),
                  static_cast<double>(b));
    }
    // Prints the bits as unsigned: with a 64-bit long, an int64 of -1 shows as
    // 18446744073709551615.
    void Compare64(const std::string& path, uint64_t a, uint64_t b) {
        if (a != b)
            Rollback_DebugPrint("Instance %d (%s) diff in %s: %lu %lu\n", i, name, path.c_str(), static_cast<unsigned long>(a),
                  static_cast<unsigned long>(b));
    }
    // A null string object is turned into a null text, so it follows the rule for missing texts
    // below.
    void CompareText(const std::string& path, const SharedString* a, const SharedString* b) {
        CompareText(path, a ? a->text : nullptr, b ? b->text : nullptr);
    }
    // A missing text (null) differs from any text; two missing ones are equal.
    void CompareText(const std::string& path, const char* ta, const char* tb) {
        if (!ta && !tb) return;
        // The null tests come first because strcmp needs two real strings. A missing text is
        // printed as nothing, just like an empty one, so a line that shows no text on either side
        // means null against "".
        if (!ta || !tb || strcmp(ta, tb) != 0)
            Rollback_DebugPrint("Instance %d (%s) diff in %s: %s %s\n", i, name, path.c_str(), ta ? ta : "", tb ? tb : "");
    }

    // Compares two slots and whatever hangs below them. The slots are marked as visited before the
    // descent, which is what ends a cycle: for an array whose element 0 is the array itself, the
    // second arrival at element 0 finds both slots seen and returns.
    void CompareValues(const std::string& path, const RValue* a, const RValue* b) {
        const bool kindsDiffer = a->kind != b->kind;
        if (kindsDiffer)
            Rollback_DebugPrint("Instance %d (%s) diff in kind of rvalues of %s: %d %d\n", i, name, path.c_str(),
                  static_cast<int32_t>(a->kind), static_cast<int32_t>(b->kind));
        // Slots are tracked by address, not by content, and both inserts must run whatever the
        // first one gives, or the two sides would fall out of step on the next visit.
        const bool seenA = !m_seen.insert(a).second;
        const bool seenB = !m_seen.insert(b).second;
        // Seen on one side only means that the sharing differs. If two variables share an array of
        // 3 elements in one state but hold separate equal arrays in the other, the second variable
        // gives three of these lines, one for each element.
        if (seenA != seenB) {
            Rollback_DebugPrint("Instance %d (%s) diff in graph structure: orig instance seen: %u rollback instance seens: %u\n", i,
                  name, seenA ? 1u : 0u, seenB ? 1u : 0u);
            return;
        }
        // With different kinds the payloads have no common meaning, so reading on would take the
        // wrong member of the value.
        if (seenA || kindsDiffer) return;
        switch (a->Kind()) {
        case KIND_REAL:
            // Reals are narrowed to float first, so doubles that round to the same float, such as
            // 1.0 and 1.0 + 1e-12, are not reported.
            CompareFloat(path, static_cast<float>(a->real), static_cast<float>(b->real));
            break;
        case KIND_STRING:
            CompareText(path, a->str, b->str);
            break;
        case KIND_ARRAY:
            CompareArrays(path, a->arr, b->arr);
            break;
        case KIND_PTR:
        case KIND_INT64:
        case KIND_REF:
            Compare64(path, a->bits, b->bits);
            break;
        // These kinds carry nothing to compare; equal kinds already make the values equal.
        case KIND_UNDEFINED:
        case KIND_NULL:
            break;
        case KIND_OBJECT:
            CompareObjects(path, a->obj, b->obj);
            break;
        case KIND_INT32:
            CompareInt(path, a->i32, b->i32);
            break;
        case KIND_BOOL:
            CompareInt(path, Real_TruncateToInt64(a->real), Real_TruncateToInt64(b->real));  // any double, even a damaged one
            break;
        default:
            Runtime_ReportError("Type unknown\n");
            break;
        }
    }

    // Elements are paired by index, so arrays of different length are reported by their lengths
    // alone and not entered. The arrays themselves are not marked as visited; their element slots
    // are, through CompareValues.
    void CompareArrays(const std::string& path, RefDynamicArrayOfRValue* a, RefDynamicArrayOfRValue* b) {
        if (!a && !b) return;
        if (!a || !b) {
            Rollback_DebugPrint("Instance %d (%s) diff in %s arrays: %d %d\n", i, name, path.c_str(), a ? 1 : 0, b ? 1 : 0);
            return;
        }
        if (a->length != b->length) {
            Rollback_DebugPrint("Instance %d (%s) diff in %s array lengths: %d %d\n", i, name, path.c_str(), a->length, b->length);
            return;
        }
        for (int32_t k = 0; k < a->length; ++k)
            CompareValues(path + "[" + std::to_string(k) + "]", &a->elements[k], &b->elements[k]);
    }

    // Compares what is special to the object's kind, then the member variables. The kinds must
    // match before the switch, since its casts apply the kind of the first object to both.
    void CompareObjects(const std::string& path, VXObjectBase* a, VXObjectBase* b) {
        if (!a && !b) return;
        if (!a || !b) {
            Rollback_DebugPrint("Instance %d (%s) diff in %s ojbs: %d %d\n", i, name, path.c_str(), a ? 1 : 0, b ? 1 : 0);
            return;
        }
        if (a->objectKind != b->objectKind) {
            Rollback_DebugPrint("Instance %d (%s) diff in %s kind: %u %u\n", i, name, path.c_str(),
                  static_cast<uint32_t>(a->objectKind), static_cast<uint32_t>(b->objectKind));
            return;
        }
        switch (a->objectKind) {
        case OBJECT_KIND_INSTANCE:
            // A reference to an instance is compared by id and not followed, so a variable that
            // points to another instance does not pull that instance's fields into this path.
            CompareInt(path, static_cast<CInstance*>(a)->id, static_cast<CInstance*>(b)->id);
            return;
        case OBJECT_KIND_METHOD:
            // Both pointers stay valid while the comparison recurses and adds further selves,
            // because an unordered_map does not move its elements when it grows.
            CompareValues(path, SelfOf(static_cast<CScriptRef*>(a)), SelfOf(static_cast<CScriptRef*>(b)));
            break;
        case OBJECT_KIND_ANIM_CURVE:
            CompareCurve(path, static_cast<CAnimCurve*>(a), static_cast<CAnimCurve*>(b));
            break;
        case OBJECT_KIND_ANIM_CURVE_CHANNEL:
            CompareChannel(path, static_cast<CAnimCurveChannel*>(a), static_cast<CAnimCurveChannel*>(b));
            break;
        case OBJECT_KIND_CURVE_POINT:
            ComparePoint(path, static_cast<CCurvePoint*>(a), static_cast<CCurvePoint*>(b));
            break;
        default:
            break;
        }
        // Reached by the kinds that left the switch with break, plain structs included. Having no
        // map is different from having an empty one: a null against an empty map is reported.
        if (a->members && b->members) CompareMaps(path + ".varMap", a, b);
        else if (a->members || b->members)
            Rollback_DebugPrint("Instance %d (%s) diff in %s obj varmaps: 0x%x 0x%x\n", i, name, path.c_str(), a->members ? 1u : 0u,
                  b->members ? 1u : 0u);
    }

    // The copies read from a state hold no null channel or point (the writer puts an empty channel
    // or a zero point in the place of one), so a null entry is not compared.
    void CompareCurve(const std::string& path, const CAnimCurve* a, const CAnimCurve* b) {
        CompareText(path, a->name.Get(), b->name.Get());
        const auto countA = static_cast<int32_t>(a->channels.size());
        const auto countB = static_cast<int32_t>(b->channels.size());
        CompareInt(path, countA, countB);
        CompareInt(path, a->fromGameData, b->fromGameData);
        // The count has been reported by now; with unequal counts the indexes below would run past
        // the shorter list.
        if (countA != countB) return;
        for (int32_t k = 0; k < countA; ++k) {
            const CAnimCurveChannel* ca = a->channels[static_cast<size_t>(k)];
            const CAnimCurveChannel* cb = b->channels[static_cast<size_t>(k)];
            if (ca && cb) CompareChannel(path + ".channels[" + std::to_string(k) + "]", ca, cb);
        }
    }

    // Serves both a channel held directly by a variable and one reached through its curve. The
    // fields add nothing to the path, so a line tells which channel differs but not which of its
    // fields.
    void CompareChannel(const std::string& path, const CAnimCurveChannel* a, const CAnimCurveChannel* b) {
        CompareText(path, a->name.Get(), b->name.Get());
        CompareInt(path, a->curveType, b->curveType);
        CompareInt(path, a->iterations, b->iterations);
        const auto countA = static_cast<int32_t>(a->points.size());
        const auto countB = static_cast<int32_t>(b->points.size());
        CompareInt(path, countA, countB);
        if (countA != countB) return;
        for (int32_t k = 0; k < countA; ++k) {
            const CCurvePoint* pa = a->points[static_cast<size_t>(k)];
            const CCurvePoint* pb = b->points[static_cast<size_t>(k)];
            if (pa && pb) ComparePoint(path + ".points[" + std::to_string(k) + "]", pa, pb);
        }
    }

    void ComparePoint(const std::string& path, const CCurvePoint* a, const CCurvePoint* b) {
        CompareFloat(path, a->x, b->x);
        CompareFloat(path, a->value, b->value);
        CompareFloat(path, a->inDx, b->inDx);
        CompareFloat(path, a->inDy, b->inDy);
        CompareFloat(path, a->outDx, b->outDx);
        CompareFloat(path, a->outDy, b->outDy);
    }

    // Steps through both maps together in their own iteration order, so the order of the variables
    // counts as well as their values. With keys 1, 2, 3 against 1, 3, key 1 is compared, 2 against
    // 3 is reported as differing ids, and the key 3 left over on the first side gives the element
    // count line.
    void CompareMaps(const std::string& prefix, VXObjectBase* a, VXObjectBase* b) {
        auto ia = a->members->begin(), ea = a->members->end();
        auto ib = b->members->begin(), eb = b->members->end();
        while (ia != ea && ib != eb) {
            // The name comes from the key of the first map, also when the second map has another
            // key at this place.
            const std::string path = prefix + "." + Variable_GetName(ia->key);
            if (ia->key == ib->key) CompareValues(path, ia->value, ib->value);
            else
                Rollback_DebugPrint("Instance %d (%s) diff in variable ids %s: %d %d\n", i, name, path.c_str(), ia->key, ib->key);
            ++ia;
            ++ib;
        }
        // The loop stops when either map ends, so a longer map shows as one walk unfinished. The
        // line prints 1 for the side that still has elements and 0 for the side that is done.
        if ((ia == ea) != (ib == eb))
            Rollback_DebugPrint("Diff in number of hashmap elements [%d]: orig iter state: %u rollback iter state: %u\n", i,
                  ia == ea ? 0u : 1u, ib == eb ? 0u : 1u);
    }

    // Compares one pair of instances, built-in fields first and variables last. The first argument
    // is the orig side in the printed lines, so the order of the arguments matters to the reader.
    void CompareInstances(CInstance* a, CInstance* b) {
        CompareUnsigned("m_Instflags", a->instanceFlags, b->instanceFlags);
        CompareInt("i_objectindex", a->objectIndex, b->objectIndex);
        CompareInt("i_spriteindex", a->spriteIndex, b->spriteIndex);
        // Tables of label and member pointer let one loop do the comparing. The labels are only
        // printed text and need not match the field names: i_sequenceDir reads
        // sequenceSpeedFactor.
        const struct {
            const char* n;
            float CInstance::*f;
        } floats1[] = {{"i_sequencePos", &CInstance::sequencePosition},
                       {"i_lastSequencePos", &CInstance::sequencePositionPrevious},
                       {"i_sequenceDir", &CInstance::sequenceSpeedFactor},
                       {"i_imageindex", &CInstance::imageIndex},
                       {"i_imagespeed", &CInstance::imageSpeed},
                       {"i_imagescalex", &CInstance::imageXScale},
                       {"i_imagescaley", &CInstance::imageYScale},
                       {"i_imageangle", &CInstance::imageAngle},
                       {"i_imagealpha", &CInstance::imageAlpha}};
        for (const auto& f : floats1) CompareFloat(f.n, a->*f.f, b->*f.f);
        CompareUnsigned("i_imageblend", a->imageBlend, b->imageBlend);
        CompareInt("i_maskindex", a->maskIndex, b->maskIndex);
        const struct {
            const char* n;
            float CInstance::*f;
        } floats2[] = {{"i_depth", &CInstance::depth},         {"i_x", &CInstance::x},
                       {"i_y", &CInstance::y},                 {"i_xstart", &CInstance::xstart},
                       {"i_ystart", &CInstance::ystart},       {"i_xprevious", &CInstance::xprevious},
                       {"i_yprevious", &CInstance::yprevious}, {"i_direction", &CInstance::direction},
                       {"i_speed", &CInstance::speed},         {"i_friction", &CInstance::friction},
                       {"i_gravitydir", &CInstance::gravityDirection}, {"i_gravity", &CInstance::gravity},
                       {"i_hspeed", &CInstance::hspeed},       {"i_vspeed", &CInstance::vspeed},
                       {"i_bbox.left", &CInstance::bboxLeft},  {"i_bbox.right", &CInstance::bboxRight},
                       {"i_bbox.top", &CInstance::bboxTop},    {"i_bbox.bottom", &CInstance::bboxBottom}};
        for (const auto& f : floats2) CompareFloat(f.n, a->*f.f, b->*f.f);
        // This bit is also part of the flags compared at the top, so a change in it gives two
        // lines, this one naming the bit.
        CompareInt("persistent", (a->instanceFlags & IFLAG_PERSISTENT) ? 1 : 0,
                   (b->instanceFlags & IFLAG_PERSISTENT) ? 1 : 0);
        // Every alarm is printed under the same label, without its index.
        for (int32_t k = 0; k < INSTANCE_ALARM_COUNT; ++k) CompareInt("timer[]", a->alarms[k], b->alarms[k]);
        // The path and timeline block is optional. Its fields are compared only when both sides
        // have one; a block on one side alone is reported by its existence.
        if (a->pathTimeline && b->pathTimeline) {
            const InstancePathTimeline& p = *a->pathTimeline;
            const InstancePathTimeline& q = *b->pathTimeline;
            CompareInt("pPath->i_pathindex", p.pathIndex, q.pathIndex);
            CompareFloat("pPath->i_pathposition", p.pathPosition, q.pathPosition);
            CompareFloat("pPath->i_pathpositionprevious", p.pathPositionPrevious, q.pathPositionPrevious);
            CompareFloat("pPath->i_pathspeed", p.pathSpeed, q.pathSpeed);
            CompareFloat("pPath->i_pathscale", p.pathScale, q.pathScale);
            CompareFloat("pPath->i_pathorientation", p.pathOrientation, q.pathOrientation);
            CompareInt("pPath->i_pathend", p.pathEndAction, q.pathEndAction);
            CompareFloat("pPath->i_pathxstart", p.pathStartX, q.pathStartX);
            CompareFloat("pPath->i_pathystart", p.pathStartY, q.pathStartY);
            CompareInt("pPath->i_timelineindex", p.timelineIndex, q.timelineIndex);
            CompareFloat("pPath->i_timelineprevposition", p.timelinePositionPrevious, q.timelinePositionPrevious);
            CompareFloat("pPath->i_timelineposition", p.timelinePosition, q.timelinePosition);
            CompareFloat("pPath->i_timelinespeed", p.timelineSpeed, q.timelineSpeed);
        } else if (a->pathTimeline || b->pathTimeline) {
            Rollback_DebugPrint("Diff in paths %d: orig path exists: %d rollback path exists: %d\n", i, a->pathTimeline ? 1 : 0,
                  b->pathTimeline ? 1 : 0);
        }
        // Both sides are cut to a signed 16-bit value before comparing, so only the low 16 bits
        // count.
        CompareInt("m_nMouseOver", static_cast<int16_t>(a->mouseOverState), static_cast<int16_t>(b->mouseOverState));
        CompareFloat("i_lastImageNumber", a->skeletonFramesSeen, b->skeletonFramesSeen);
        if (a->members && b->members) CompareMaps("varMap", a, b);
        else if (a->members || b->members)
            Rollback_DebugPrint("Diff in varMaps [%d]: orig varMap exists: %u rollback varMap exists: %u\n", i, a->members ? 1u : 0u,
                  b->members ? 1u : 0u);
    }

private:
    // The self a method is bound to, as method_get_self gives it: an instance as its id, another
    // object as the object, undefined when unbound. The value is kept, one per method, for the
    // context's life, so that its slot is as unique as the method's own and a method reached twice
    // compares its self once.
    const RValue* SelfOf(CScriptRef* method) {
        // Keyed by the address of the method's boundSelf field, so the same method gets the same
        // slot each time. That stable address is what lets m_seen recognise a self it has already
        // compared, and stops a method bound to a struct that holds the method from recursing
        // without end.
        auto [it, made] = m_selves.try_emplace(&method->boundSelf);
        if (made) {
            // Set first, so that a method with no bound object keeps undefined.
            RValue_SetUndefined(&it->second);
            if (VXObjectBase* bound = method->boundSelf.AsObject()) {
                if (bound->objectKind == OBJECT_KIND_INSTANCE)
                    it->second = static_cast<double>(static_cast<CInstance*>(bound)->id);
                else
                    RValue_SetObject(&it->second, bound);
            }
        }
        return &it->second;
    }

    // Addresses of the value slots visited on either side. They are meaningful only while the
    // copies exist, so the context must not be used after the copies are deleted.
    std::unordered_set<const void*> m_seen;
    std::unordered_map<const RValue*, RValue> m_selves;
};

}  // namespace

// Prints one state in the order its parts are stored: frame, room, instances, input bytes, random
// state. The result tells only whether the instances could be read; a state that ends before the
// random state still gives true.
bool Rollback_PrintStateSummary(const uint8_t* state, int32_t size) {
    // 12 bytes are the 8 of the frame number and the 4 of the room, so the two reads below cannot
    // run short and their results are not tested.
    if (!state || size < 12) return false;
    StateReader in(state, static_cast<size_t>(size));
    uint64_t frame = 0;
    int32_t room = 0;
    in.U64(&frame);
    in.I32(&room);
    Rollback_DebugPrint("** state summary **\n");
    Rollback_DebugPrint("current frame: %d, current room: %d\n", static_cast<int32_t>(frame), room);
    Rollback_DebugPrint("size: %d bytes\n\n", size);
    std::vector<CInstance*> copies;
    const bool ok = Rollback_ReadInstanceCopies(in, &copies);
    if (ok) {
        Rollback_DebugPrint("number of instances: %d\n", static_cast<int32_t>(copies.size()));
        for (CInstance* c : copies)
            Rollback_DebugPrint("- %s, x: %4f, y: %4f\n", Object_GetName(c->objectIndex), static_cast<double>(c->x),
                  static_cast<double>(c->y));
        Rollback_DebugPrint("\n");
        // The input block is read without a length of its own: its size is taken from the running
        // session. The random state is found at the right place only if the state was saved with
        // that same input size.
        const size_t inputBytes = Rollback_Session().lastInputs.size();
        Rollback_DebugPrint("\ninput data:\n");
        for (size_t k = 0; k < inputBytes && in.Remaining() > 0; ++k) {
            uint8_t b = 0;
            in.U8(&b);
            Rollback_DebugPrint("%02x ", b);
        }
        Rollback_DebugPrint("\n");
        RandomState random{};
        // Copied as a raw memory image, so the bytes must have the layout of RandomState in this
        // build. With too few bytes left the read fails and this part is left out.
        if (in.Raw(&random, sizeof(random))) {
            Rollback_DebugPrint("random state:\n");
            Rollback_DebugPrint("seed: %d\n", static_cast<int32_t>(random.seed));
            Rollback_DebugPrint("index: %d\n", static_cast<int32_t>(random.index));
            Rollback_DebugPrint("state: ");
            for (uint32_t w : random.state) Rollback_DebugPrint("%04x ", w);
            Rollback_DebugPrint("\n");
        }
    }
    // Runs after a failed read too, so copies made before the failure are released.
    Rollback_DeleteCopies(&copies);
    return ok;
}

// Prints the first differing byte, then the header, then the instances pair by pair. The byte
// position can be placed by hand: 0 to 7 is the frame, 8 to 11 the room, and the instances start
// at 12.
void Rollback_DiffStates(const uint8_t* orig, int32_t origSize, const uint8_t* rollback, int32_t rollbackSize) {
    Rollback_DebugPrint("============= Diff =============\n");
    // Bounds the byte search to what both states have. When one state is a prefix of the other, or
    // both are equal, the printed position is the shorter size; a size of zero or less skips the
    // search.
    const int32_t shorter = origSize < rollbackSize ? origSize : rollbackSize;
    int32_t at = 0;
    while (at < shorter && orig[at] == rollback[at]) ++at;
    Rollback_DebugPrint("Diff at byte position %d\n", at);
    // A negative size is taken as empty. Cast directly to size_t, -1 would become the largest
    // possible size and defeat the reader's bounds checks.
    StateReader a(orig, static_cast<size_t>(origSize > 0 ? origSize : 0));
    StateReader b(rollback, static_cast<size_t>(rollbackSize > 0 ? rollbackSize : 0));
    uint64_t frameA = 0, frameB = 0;
    int32_t roomA = 0, roomB = 0;
    const bool headA = a.U64(&frameA) && a.I32(&roomA);
    const bool headB = b.U64(&frameB) && b.I32(&roomB);
    if (frameA != frameB)
        Rollback_DebugPrint("Diff in current frame: base: %llu rollback: %llu\n", static_cast<unsigned long long>(frameA),
              static_cast<unsigned long long>(frameB));
    if (origSize != rollbackSize) Rollback_DebugPrint("Diff in state len: base: %d rollback: %d\n", origSize, rollbackSize);
    std::vector<CInstance*> copiesA, copiesB;
    // The header must be read first, as it moves the reader to the instance list; if it fails, the
    // list is not tried. A failure is printed but does not end the diff, so the other state is
    // still read.
    if (!headA || !Rollback_ReadInstanceCopies(a, &copiesA)) Rollback_DebugPrint("Couldn't deserialize orig instances\n");
    if (!headB || !Rollback_ReadInstanceCopies(b, &copiesB)) Rollback_DebugPrint("Couldn't deserialize rollback instances\n");
    // Instances are paired by position, so with different counts a missing one would shift all
    // later pairs; only the counts are printed then.
    if (copiesA.size() != copiesB.size()) {
        Rollback_DebugPrint("Diff in number of instances: %d != %d\n", static_cast<int32_t>(copiesA.size()),
              static_cast<int32_t>(copiesB.size()));
    } else {
        // One context for all pairs, so a struct shared by several instances has its variables
        // compared once. It ends with this block, before the copies whose addresses it holds are
        // deleted.
        RollbackStateDiff diff;
        for (size_t k = 0; k < copiesA.size(); ++k) {
            diff.i = static_cast<int32_t>(k);
            diff.name = Object_GetName(copiesA[k]->objectIndex);
            diff.CompareInstances(copiesA[k], copiesB[k]);
        }
    }
    Rollback_DeleteCopies(&copiesA);
    Rollback_DeleteCopies(&copiesB);
    Rollback_DebugPrint("=========== End Diff ===========\n");
}
