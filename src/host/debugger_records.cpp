// What the debugger's replies contain: values, instances, structs, variable lists, the data
// structures' windows and edits, buffer pages, memory figures; and the expression packages of
// watches and conditions, evaluated on the VM.
#include <algorithm>

#include "assets/sprite.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_common.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/ds_priority.h"
#include "data/ds_stack_queue.h"
#include "host/debugger.h"
#include "host/header_chunk.h"
#include "platform/memory_stats.h"
#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "runtime/globals.h"
#include "runtime/memory_manager.h"
#include "runtime/method.h"
#include "runtime/named_mutex.h"
#include "runtime/object.h"
#include "runtime/protocol.h"
#include "runtime/registry.h"
#include "runtime/shared_string.h"
#include "runtime/variables.h"
#include "runtime/vm.h"
#include "world/instance.h"
#include "world/room.h"
#include "world/room_list.h"
#include "physics/physics_world.h"

// ---- values ------------------------------------------------------------------------------------

void Debug_WriteValue(DebugWriter& w, const RValue* value) {
    // The kind word goes out first and decides how much follows: a real takes 4 + 8 bytes, an
    // int32 4 + 4, and a kind that falls to the default, such as undefined, is the kind word
    // alone.
    w.U32(value->kind);
    switch (value->Kind()) {
        case KIND_REAL:
        case KIND_BOOL: w.F64(value->real); break;
        case KIND_STRING:
            if (value->str) w.Text(value->str->text, value->str->Length());
            else w.Text(nullptr);
            break;
        // These go out as their raw 64 bits. An array is not expanded here; Debug_LiveArray can
        // later tell whether such an address still belongs to an array.
        case KIND_ARRAY:
        case KIND_PTR:
        case KIND_INT64:
        case KIND_REF: w.U64(value->bits); break;
        // The address is followed by the object kind, so the debugger can tell a method or
        // container from a plain struct without a second request. A null object sends 0 for both.
        case KIND_OBJECT:
            w.U64(reinterpret_cast<uint64_t>(value->obj));
            w.S32(value->obj ? value->obj->objectKind : 0);
            break;
        case KIND_INT32: w.S32(static_cast<int32_t>(value->bits)); break;
        default: break;
    }
}

namespace {

// Rows 23-29 of an instance: active and fixed rotation; angular velocity, linear velocity,
// speed, position (pixels, 0 without a world) and rotation; bullet; centre of mass; dynamic and
// kinematic; inertia about the origin and mass; sleeping.
void WriteBodyRows(DebugWriter& w, CInstance* i) {
    PhysicsBodyState b;
    // Without a body the same 18 words (72 bytes) are written as zeros. Float and integer fields
    // are both 4 bytes wide, so the rows after these stay at the same offset either way. A field
    // added below must be added to this sum too.
    if (!Physics_BodyState(i, &b)) {
        for (int32_t k = 0; k < 2 + 8 + 1 + 2 + 2 + 2 + 1; ++k) w.U32(0);
        return;
    }
    const CPhysicsWorld* world = Physics_CurrentWorld();
    const float scale = world ? world->scale : 0.0f, speed = Physics_RoomSpeed();
    // The scale is metres per pixel, hence the division: with scale 0.1, 5 metres become 50
    // pixels. A missing world or a zero scale gives 0 instead of an infinite value.
    auto pixels = [scale](float metres) { return scale > 0 ? metres / scale : 0.0f; };
    // Turns metres per second into pixels per step. At scale 0.1 and room speed 60, 6 m/s is 60
    // pixels per second and so 1 pixel per step.
    auto perStep = [&](float metres) { return speed > 0 ? pixels(metres) / speed : 0.0f; };
    constexpr float kDegrees = 180.0f / 3.1415927f;
    w.U32(b.active ? 1 : 0);
    w.U32(b.fixedRotation ? 1 : 0);
    w.F32(b.angularVelocity * kDegrees);
    w.F32(pixels(b.velocityX));
    w.F32(pixels(b.velocityY));
    w.F32(perStep(b.velocityX));
    w.F32(perStep(b.velocityY));
    w.F32(pixels(b.x));
    w.F32(pixels(b.y));
    w.F32(b.angle * kDegrees);
    w.U32(b.bullet ? 1 : 0);
    w.F32(pixels(b.worldCentreX));
    w.F32(pixels(b.worldCentreY));
    w.U32(b.type == 2 ? 1 : 0);
    w.U32(b.type == 1 ? 1 : 0);
    // The parallel axis rule moves the inertia from the centre of mass to the body's origin: with
    // local centre (3, 4), mass 2 and inertia 10 the result is 25 * 2 + 10 = 60.
    w.F32((b.localCentreX * b.localCentreX + b.localCentreY * b.localCentreY) * b.mass + b.inertia);
    w.F32(b.mass);
    w.U32(b.awake ? 0 : 1);
}

// Shared by instances and locals. With byId every variable is identified by its id; otherwise ids
// the snapshot's variable list does not name carry their name as text. A null object, or one
// without members, yields a count of 0.
void WriteMemberValues(DebugWriter& w, VXObjectBase* object, bool byId) {
    const size_t count = w.Placeholder();
    uint32_t n = 0;
    if (object && object->members) {
        const int32_t firstUnnamed = Debug_FirstUnnamedVariable();
        object->members->ForEach([&](int32_t id, RValue*& cell) {
            // Unset cells are skipped, so the member table's size cannot serve as the count; it is
            // tallied here and patched in afterwards.
            if (!cell || cell->Kind() == KIND_UNSET) return;
            if (byId || id < firstUnnamed) {
                w.S32(id);
            } else {
                // The -1 tells the reader that a name follows. If the first unnamed id is 120,
                // variable 119 is sent as 119, while variable 125 is sent as -1 and its name.
                w.S32(-1);
                w.Text(Variable_GetName(id));
            }
            Debug_WriteValue(w, cell);
            ++n;
        });
    }
    w.PatchU32(count, n);
}

}  // namespace

// The record carries no field tags, so the reader depends on the exact order and width of what is
// written. Inserting, removing or resizing a field shifts everything after it.
void Debug_WriteInstance(DebugWriter& w, CInstance* i, bool withVariables) {
    w.U32(static_cast<uint32_t>(i->id));
    w.U32(static_cast<uint32_t>(i->objectIndex));
    w.F32(i->x);
    w.F32(i->y);
    for (float f : {i->direction, i->friction, i->gravity, i->gravityDirection, i->hspeed, i->vspeed, i->speed,
                    i->xprevious, i->yprevious})
        w.F32(f);
    w.U32(static_cast<uint32_t>(i->spriteIndex));
    w.F32(i->imageAlpha);
    w.F32(i->imageAngle);
    w.U32(i->imageBlend);
    w.F32(i->GetImageIndex());
    w.U32(static_cast<uint32_t>(i->GetImageNumber()));
    w.F32(i->imageSpeed);
    w.F32(i->imageXScale);
    w.F32(i->imageYScale);
    for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) w.U32(static_cast<uint32_t>(i->alarms[a]));
    // An instance may have no path and timeline block. Its fields are still written, with -1 for
    // the path and timeline indices and for the timeline speed and position, and 0 for the rest.
    const InstancePathTimeline* pt = i->pathTimeline;
    w.U32(static_cast<uint32_t>(pt ? pt->pathIndex : -1));
    w.F32(pt ? pt->pathPosition : 0.0f);
    w.F32(pt ? pt->pathPositionPrevious : 0.0f);
    w.U32(static_cast<uint32_t>(pt ? pt->pathEndAction : 0));
    w.F32(pt ? pt->pathScale : 0.0f);
    w.F32(pt ? pt->pathSpeed : 0.0f);
    w.F32(pt ? pt->pathOrientation : 0.0f);
    w.F32(i->xstart);
    w.F32(i->ystart);
    w.U32((i->instanceFlags & IFLAG_PERSISTENT) ? 1 : 0);
    w.F32(i->depth);
    w.U32((i->instanceFlags & IFLAG_VISIBLE) ? 1 : 0);
    w.S32(i->maskIndex);
    w.U32((i->instanceFlags & IFLAG_SOLID) ? 1 : 0);
    // The box is computed lazily, so a dirty one must be refreshed before its edges are read;
    // otherwise the debugger would show the box from before the last move or resize.
    if (i->instanceFlags & IFLAG_BBOX_DIRTY) Compute_BoundingBox(i, false);
    w.F32(i->bboxTop);
    w.F32(i->bboxBottom);
    w.F32(i->bboxLeft);
    w.F32(i->bboxRight);
    // Sprite size and origin are sent scaled: a 32 pixel wide sprite at x scale 2 reports 64, and
    // at x scale -1 it reports -32. Without a sprite all four are 0.
    const CSprite* sprite = i->spriteIndex >= 0 ? Sprite_Get(i->spriteIndex) : nullptr;
    w.F32(sprite ? sprite->width * i->imageXScale : 0.0f);
    w.F32(sprite ? sprite->height * i->imageYScale : 0.0f);
    w.F32(sprite ? sprite->xoffset * i->imageXScale : 0.0f);
    w.F32(sprite ? sprite->yoffset * i->imageYScale : 0.0f);
    // Physics rows 23-29: the body's state (zeros of the same widths without a body).
    WriteBodyRows(w, i);
    w.U32(static_cast<uint32_t>(pt ? pt->timelineIndex : -1));
    w.U32((i->instanceFlags & IFLAG_TIMELINE_RUNNING) ? 1 : 0);
    w.F32(pt ? pt->timelineSpeed : -1.0f);
    w.F32(pt ? pt->timelinePosition : -1.0f);
    w.U32((i->instanceFlags & IFLAG_TIMELINE_LOOP) ? 1 : 0);
    // This field exists in the record only when the header's version2 flag is set, so the reader
    // must know that flag to find the sequence value after it.
    if (g_GameHeader.version2) w.F32(static_cast<float>(i->layerId));
    // The sequence is sent as an ordinary value, so an instance without one sends an undefined
    // kind word and no payload.
    RValue sequence;
    if (i->sequenceInstance) {
        sequence.kind = KIND_OBJECT;
        sequence.obj = i->sequenceInstance;
    } else {
        sequence.kind = KIND_UNDEFINED;
    }
    Debug_WriteValue(w, &sequence);
    // The local value only borrows the instance's pointer. Marking it undefined again means it
    // holds no object when it goes out of scope.
    sequence.kind = KIND_UNDEFINED;
    if (withVariables) {
        WriteMemberValues(w, i, false);
    } else {
        // A zero count stands for the variable list, so the record ends the same way as with an
        // instance that has no variables.
        w.U32(0);
    }
}

// Collects the members of the object and of its prototypes into one list, nearest object first. A
// name present at two levels is therefore written twice, with the object's own value ahead of the
// inherited one. Names are sent as text, not as ids.
void Debug_WriteStruct(DebugWriter& w, VXObjectBase* object) {
    const size_t count = w.Placeholder();
    uint32_t n = 0;
    VXObjectBase* root = JS_GetObjectPrototype();
    for (VXObjectBase* o = object; o; o = o->prototype) {
        // The shared object prototype and method prototypes are passed over, since their members
        // are not the struct's own data. The walk still continues to the next prototype after a
        // skipped one.
        if (!o->members || o == root || (o->className && std::strcmp(o->className, "[[Method]]") == 0)) continue;
        o->members->ForEach([&](int32_t id, RValue*& cell) {
            if (!cell || cell->Kind() == KIND_UNSET) return;
            w.Text(Variable_GetName(id));
            Debug_WriteValue(w, cell);
            ++n;
        });
    }
    w.PatchU32(count, n);
}

void Debug_WriteLocals(DebugWriter& w, VXObjectBase* locals) { WriteMemberValues(w, locals, true); }

void Debug_WriteGlobals(DebugWriter& w) {
    const size_t count = w.Placeholder();
    uint32_t n = 0;
    if (g_GlobalObject && g_GlobalObject->members) {
        g_GlobalObject->members->ForEach([&](int32_t id, RValue*& cell) {
            // Global variable ids start at 100000 and are sent relative to that base, so id 100007
            // goes out as 7. Lower ids are left out.
            if (!cell || cell->Kind() == KIND_UNSET || id < 100000) return;
            // Methods, containers and null object references are not listed as globals. They are
            // not counted either, so the patched count matches the entries written.
            if (cell->Kind() == KIND_OBJECT &&
                (!cell->obj || cell->obj->objectKind == OBJECT_KIND_METHOD || cell->obj->objectKind == OBJECT_KIND_CONTAINER))
                return;
            w.S32(id - 100000);
            Debug_WriteValue(w, cell);
            ++n;
        });
    }
    w.PatchU32(count, n);
}

void Debug_WriteInstanceList(DebugWriter& w) {
    const size_t count = w.Placeholder();
    uint32_t n = 0;
    // Without a current room the list is just a count of 0. The walk follows the room's active
    // list, so instances outside it do not appear.
    if (g_CurrentRoom) {
        for (CInstance* i = g_CurrentRoom->active.Head(); i; i = i->roomNext) {
            w.U32(static_cast<uint32_t>(i->id));
            w.U32(static_cast<uint32_t>(i->objectIndex));
            ++n;
        }
    }
    w.PatchU32(count, n);
}

// Writes the number of slots of each pool, not the number of live structures. The order is list,
// stack, map, queue, priority, grid, which differs from the kind numbers of Debug_WriteDsWindow,
// where 1 is a map and 2 a stack.
void Debug_WriteDsCounts(DebugWriter& w) {
    int32_t slots = 0;
    DsList_CountLive(nullptr, &slots);
    w.U32(static_cast<uint32_t>(slots));
    DsStack_CountLive(nullptr, &slots);
    w.U32(static_cast<uint32_t>(slots));
    DsMap_CountLive(nullptr, &slots);
    w.U32(static_cast<uint32_t>(slots));
    DsQueue_CountLive(nullptr, &slots);
    w.U32(static_cast<uint32_t>(slots));
    DsPriority_CountLive(nullptr, &slots);
    w.U32(static_cast<uint32_t>(slots));
    DsGrid_CountLive(nullptr, &slots);
    w.U32(static_cast<uint32_t>(slots));
}

int32_t Debug_WriteWindow(DebugWriter& w, int32_t total, int32_t* start) {
    w.U32(static_cast<uint32_t>(total));
    int32_t count;
    // A negative start means no position was chosen yet: 50 entries or fewer are sent whole, while
    // 51 send just the total, leaving the debugger to ask for a window. Start is reset to 0 so
    // callers can index from it.
    if (*start < 0) {
        *start = 0;
        count = total <= 50 ? total : 0;
    } else {
        // A window holds at most 50 entries: with a total of 70, start 0 gives 50 and start 40
        // gives 30.
        count = std::min(total - *start, 50);
    }
    w.U32(static_cast<uint32_t>(count));
    return std::max(count, 0);
}

// ---- data structures -----------------------------------------------------------------------------

void Debug_WriteDsWindow(DebugWriter& w, int32_t kind, int32_t index, int32_t start) {
    // Each kind that finds its structure writes its window and returns. A missing structure or
    // unknown kind breaks out to the marker at the end.
    switch (kind) {
        case 0:
            if (CDS_List* list = g_DsListPool.Get(index)) {  // a missing list is no script error here
                const int32_t n = Debug_WriteWindow(w, list->Size(), &start);
                for (int32_t k = 0; k < n; ++k) Debug_WriteValue(w, list->Get(start + k));
                return;
            }
            break;
        case 1:
            if (CDS_Map* map = DsMap_Get(index)) {
                // The lock spans both the size and the walk, so the count already written stays
                // true while the entries are being sent.
                CNamedMutexLock lock(DsMutex_Get());
                const int32_t size = map->Size();
                const int32_t n = Debug_WriteWindow(w, size, &start);
                int32_t at = 0, written = 0;
                map->ForEach([&](DsMapEntry& e) {
                    // A map has no positional access, so the walk passes over entries until it
                    // reaches start. The position must advance for skipped entries too, which is
                    // why the increment sits in the first test. With 120 entries and start 100,
                    // entries 100 to 119 are written.
                    if (at++ < start || written >= n) return;
                    Debug_WriteValue(w, &e.Rest().key);
                    Debug_WriteValue(w, &e.value);
                    ++written;
                });
                if (written < n) g_DebugConsole->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", size, start, n);
                return;
            }
            break;
        case 2:
            if (CDS_Stack* stack = g_DsStackPool.Get(index)) {
                const int32_t n = Debug_WriteWindow(w, stack->Size(), &start);
                // Entry 0 is the top of the stack, and for a queue it is the head. Debug_EditDs
                // counts positions the same way, so a position shown here can be sent back for an
                // edit.
                for (int32_t k = 0; k < n; ++k) Debug_WriteValue(w, stack->FromTop(start + k));
                return;
            }
            break;
        case 3:
            if (CDS_Queue* queue = g_DsQueuePool.Get(index)) {
                const int32_t n = Debug_WriteWindow(w, queue->Size(), &start);
                for (int32_t k = 0; k < n; ++k) Debug_WriteValue(w, queue->FromHead(start + k));
                return;
            }
            break;
        case 4:
            if (CDS_Priority* priority = g_DsPriorityPool.Get(index)) {
                const int32_t n = Debug_WriteWindow(w, priority->Size(), &start);
                for (int32_t k = 0; k < n; ++k) {
                    // Each entry is the value followed by its priority as a bare f64 with no kind
                    // word.
                    Debug_WriteValue(w, priority->ValueAt(start + k));
                    w.F64(static_cast<double>(*priority->PriorityAt(start + k)));
                }
                return;
            }
            break;
        case 5:
            if (CDS_Grid* grid = DsGrid_Get(index)) {
                // A grid is paged by column rather than by entry: width, height and column count
                // come first, then the cells. A request with a start inside the grid gets that one
                // column at full height.
                const int32_t width = grid->m_width, height = grid->m_height;
                w.U32(static_cast<uint32_t>(width));
                w.U32(static_cast<uint32_t>(height));
                int32_t first = start, columns = 1;
                if (start < 0) {
                    first = 0;
                    // The product is taken in 64 bits so that large dimensions cannot overflow it.
                    // A 20 by 20 grid (400 cells) is sent whole, while 21 by 20 (420 cells) sends
                    // its dimensions and 0 columns.
                    columns = static_cast<int64_t>(width) * height <= 400 ? width : 0;
                } else if (start >= width) {
                    columns = 0;  // a column past the grid: none is sent
                }
                w.U32(static_cast<uint32_t>(columns));
                // Cells go out column by column, with y running fastest.
                for (int32_t x = first; x < first + columns; ++x)
                    for (int32_t y = 0; y < height; ++y) Debug_WriteValue(w, grid->Cell(x, y));
                return;
            }
            break;
        default: break;
    }
    // Sent in place of the total, this marks a structure that does not exist. An existing empty
    // one sends a total of 0, or its dimensions for a grid.
    w.U32(0xFFFFFFFFu);
}

// Replaces one existing value and never adds an entry. Here x is the position within the
// structure, and y matters only for a grid. Returns false when nothing is found to replace.
bool Debug_EditDs(int32_t kind, int32_t index, int32_t x, int32_t y, const RValue& value) {
    RValue* slot = nullptr;
    switch (kind) {
        case 0:
            if (CDS_List* list = g_DsListPool.Get(index)) slot = list->Get(x);
            break;
        case 1:
            if (CDS_Map* map = DsMap_Get(index)) {
                CNamedMutexLock lock(DsMutex_Get());
                int32_t at = 0;
                // x is the entry's place in the walk order, as shown by the map window, not a key.
                // The key stays as it is and only the value changes.
                map->ForEach([&](DsMapEntry& e) {
                    if (at++ == x) slot = &e.value;
                });
                // The store happens here rather than at the end of the function because the slot
                // points into the map and the lock ends with this block.
                if (slot) Ds_Store(*slot, value);
                return slot != nullptr;
            }
            break;
        case 2:
            if (CDS_Stack* stack = g_DsStackPool.Get(index)) slot = stack->FromTop(x);
            break;
        case 3:
            if (CDS_Queue* queue = g_DsQueuePool.Get(index)) slot = queue->FromHead(x);
            break;
        case 4:
            // Only the value is replaced; the entry keeps its priority.
            if (CDS_Priority* priority = g_DsPriorityPool.Get(index)) slot = priority->ValueAt(x);
            break;
        case 5:
            if (CDS_Grid* grid = DsGrid_Get(index)) slot = grid->Cell(x, y);
            break;
        default: break;
    }
    if (!slot) return false;
    Ds_Store(*slot, value);
    return true;
}

void Debug_WriteBufferPage(DebugWriter& w, int32_t index, uint32_t page, int32_t ownBuffer) {
    w.U32(static_cast<uint32_t>(index));
    // The buffer named by ownBuffer is reported as missing, exactly like an index with no buffer,
    // so its contents are never copied into the reply.
    IBuffer* buffer = index == ownBuffer ? nullptr : Buffer_Get(index);
    if (!buffer) {
        w.U32(0xFFFFFFFFu);
        return;
    }
    const int64_t size = buffer->m_size;
    // Widened before multiplying, because a large page number times 1024 would not fit in 32 bits.
    int64_t start = static_cast<int64_t>(page) * 1024;
    // A page past the end falls back to the last one: with 2500 bytes, page 5 would start at 5120,
    // so start becomes 2048 and the length 452. The start is written to the reply, so the debugger
    // can see which page it got. An empty buffer gives start 0 and length 0.
    if (start >= size) start = size > 0 ? ((size - 1) / 1024) * 1024 : 0;
    const int64_t length = std::max<int64_t>(0, std::min<int64_t>(size - start, 1024));
    w.U32(static_cast<uint32_t>(size));
    w.U32(static_cast<uint32_t>(buffer->m_type));
    w.U32(static_cast<uint32_t>(buffer->m_alignment));
    w.U32(static_cast<uint32_t>(buffer->m_position));
    w.U32(static_cast<uint32_t>(start));
    w.U32(static_cast<uint32_t>(length));
    if (length > 0) w.Raw(buffer->m_pData + start, static_cast<size_t>(length));
}

int32_t Debug_ListBuffers(DebugWriter& w) {
    int32_t highest = -1, capacity = 0, n = 0;
    Buffer_Count(&highest, &capacity);
    // The highest index is inclusive, and its initial -1 makes the loop run zero times. Gaps are
    // skipped. The count is only returned, not written, so placing it in the reply is left to the
    // caller.
    for (int32_t i = 0; i <= highest; ++i) {
        if (!Buffer_Get(i)) continue;
        w.S32(i);
        ++n;
    }
    return n;
}

RefDynamicArrayOfRValue* Debug_LiveArray(uint64_t address) {
    // The address is only compared with registered objects and never followed, so one kept by the
    // debugger after its array was freed gives null instead of a read of dead memory. The cost is
    // a scan of the whole registry.
    if (address == 0) return nullptr;
    const ObjectRegistryState& registry = ObjectRegistry();
    for (int32_t i = 0; i < registry.capacity; ++i) {
        VXObjectBase* object = registry.slots[i];
        if (object && object->objectKind == OBJECT_KIND_ARRAY && reinterpret_cast<uint64_t>(object) == address)
            return static_cast<RefDynamicArrayOfRValue*>(object);
    }
    return nullptr;
}

// ---- memory ------------------------------------------------------------------------------------

uint64_t Debug_PoolBytes() {
    // Each figure is clamped on its own, so a negative one cannot wrap to a huge unsigned number
    // or eat into the other.
    return static_cast<uint64_t>(std::max<int64_t>(0, MemoryManager::GetPoolBytes())) +
           static_cast<uint64_t>(std::max<int64_t>(0, MemberCellPool_FreeBytes()));
}

uint64_t Debug_MemoryInUse(size_t replySize) {
    int64_t used = 0;
    Platform_HeapStats(&used, nullptr);  // the C library's blocks in use stand for a heap walk
    // Leaves out the pools, the waiting console text and the reply itself, so that watching the
    // game does not inflate its figure. With 1000000 bytes used, 200000 in pools, 5000 of console
    // text and a 15000 byte reply, 780000 is reported. The sum is signed and clamped at 0, since
    // the parts could exceed the total.
    const int64_t rest = used - static_cast<int64_t>(Debug_PoolBytes()) - static_cast<int64_t>(Debug_ConsoleText().capacity()) -
                         static_cast<int64_t>(replySize);
    return static_cast<uint64_t>(std::max<int64_t>(rest, 0));
}

// ---- expression packages -------------------------------------------------------------------------

namespace {

// The bytecode with its fix-ups applied, and the string table its string pushes refer to. Both are
// copies, so they do not depend on the request's bytes.
struct Package {
    std::vector<uint8_t> code;
    std::vector<std::string> strings;
};

// Reads a package and applies its fix-ups. False when it is cut short; *sound false when a
// fix-up would leave the bytecode (the package is then skipped whole, not run).
bool ReadPackage(DebugReader& r, Package* out, bool* sound) {
    *sound = true;
    // The leading text is read just to move past it.
    r.Text();
    const uint32_t length = r.U32();
    const uint8_t* code = r.Bytes(length);
    if (!code) return false;
    // A length that is not whole words makes the package unsound, yet reading goes on:
    // Debug_PackageSize still needs to know where the package ends.
    if (length % 4 != 0) *sound = false;
    out->code.assign(code, code + length);
    // Gives the place of an aligned word that lies fully inside the code. With 16 bytes of code,
    // offsets 0, 4, 8 and 12 pass, while 16 or 6 clears the sound flag and returns null.
    auto wordAt = [&](int64_t at) -> uint8_t* {
        if (at >= 0 && at + 4 <= static_cast<int64_t>(length) && at % 4 == 0) return out->code.data() + at;
        *sound = false;
        return nullptr;
    };
    const uint32_t groups = r.U32();
    for (uint32_t g = 0; g < groups && r.Ok(); ++g) {
        const std::string name = r.Text();
        const uint32_t count = r.U32();
        // An entry takes 8 bytes, so a count larger than the remaining bytes allow is refused
        // before looping. The same check guards the lists below, with 4 bytes as the smallest
        // entry.
        if (count > r.Left() / 8) return false;
        for (uint32_t k = 0; k < count; ++k) {
            const int32_t kind = r.S32();
            // The offset names the instruction and the id belongs in the operand word after it,
            // hence the 4. Widening first keeps an offset near the 32-bit limit from wrapping back
            // into the code.
            uint8_t* word = wordAt(static_cast<int64_t>(r.U32()) + 4);
            if (!word) continue;
            const int32_t id = Variable_FindByKind(name.c_str(), kind);
            uint32_t v;
            std::memcpy(&v, word, 4);
            // The top 5 bits of the operand are kept and the low 27 take this game's id:
            // 0xA0000000 with id 100005 becomes 0xA00186A5.
            v = (v & 0xF8000000u) | (static_cast<uint32_t>(id) & 0x07FFFFFFu);
            std::memcpy(word, &v, 4);
        }
    }
    const uint32_t functions = r.U32();
    for (uint32_t g = 0; g < functions && r.Ok(); ++g) {
        const std::string name = r.Text();
        const uint32_t count = r.U32();
        if (count > r.Left() / 4) return false;
        int32_t id = -1;
        // An unknown function does not reject the package: its calls get -1 as their id.
        if (!Function_Find(name.c_str(), &id)) id = -1;
        for (uint32_t k = 0; k < count; ++k) {
            uint8_t* word = wordAt(static_cast<int64_t>(r.U32()) + 4);
            if (word) std::memcpy(word, &id, 4);
        }
    }
    const uint32_t strings = r.U32();
    if (strings > r.Left() / 4) return false;
    for (uint32_t k = 0; k < strings && r.Ok(); ++k) out->strings.push_back(r.Text());
    const uint32_t references = r.U32();
    if (references > r.Left() / 4) return false;
    for (uint32_t k = 0; k < references; ++k) {
        const int64_t at = static_cast<int64_t>(r.U32());
        uint8_t* word = wordAt(at - 4);
        // Here the offset names the operand, so the instruction to rewrite is the word before it.
        // Both words must lie in the code. The operand itself is left unchanged.
        if (!word || !wordAt(at)) continue;
        const uint32_t push = 0xC0070000u;
        std::memcpy(word, &push, 4);
    }
    return r.Ok();
}

}  // namespace

size_t Debug_PackageSize(const uint8_t* bytes, size_t size) {
    DebugReader r(bytes, size);
    Package package;
    bool sound;
    // The sound flag is deliberately not consulted: a package that must not be run still has a
    // length, and the caller needs it to reach what follows.
    if (!ReadPackage(r, &package, &sound)) return 0;
    return size - r.Left();
}

namespace {
// The instance an expression runs on when no frame is paused: made on first use and kept (in no
// room), pinned in the collector's root container of that time; the collector keeps it as an
// engine root. Once that container is dropped or replaced (shutdown, a new game), the collector
// owns the instance and it is forgotten here, never touched again.
CInstance* s_evaluationSelf = nullptr;
// Kept for comparison only and never dereferenced, as the container may already be gone.
GCObjectContainer* s_evaluationRoots = nullptr;

CInstance* KeptEvaluationSelf() {
    // A different root container means the pin no longer holds, so the pointer is dropped before
    // anyone can use it. Every read of the kept instance outside this function should come through
    // here.
    if (s_evaluationSelf && (!s_evaluationRoots || GCRoots_Get() != s_evaluationRoots)) {
        s_evaluationSelf = nullptr;
        s_evaluationRoots = nullptr;
    }
    return s_evaluationSelf;
}
}  // namespace

VXObjectBase* Debug_EvaluationSelf() { return KeptEvaluationSelf(); }

void Debug_ForgetEvaluationSelf() {
    // Drops the pointers without freeing the instance, which belongs to the collector. The next
    // evaluation with no paused frame makes a new one.
    s_evaluationSelf = nullptr;
    s_evaluationRoots = nullptr;
}

bool Debug_EvaluatePackage(const uint8_t* bytes, size_t size, RValue* result) {
    // Set first, so a package that is refused leaves undefined in the result rather than an
    // earlier value.
    RValue_SetUndefined(result);
    DebugReader r(bytes, size);
    Package package;
    bool sound;
    if (!ReadPackage(r, &package, &sound) || !sound || package.code.empty()) return false;
    auto* buffer = new VMBuffer();
    // The VM buffer gets a block of its own, marked as owned through ownsCode, because the
    // package's vector frees its storage by itself at the end of this function.
    auto* code = static_cast<uint8_t*>(MM_Alloc(package.code.size()));
    std::memcpy(code, package.code.data(), package.code.size());
    buffer->code = code;
    buffer->size = static_cast<int32_t>(package.code.size());
    buffer->ownsCode = true;

    VMStepState& step = VM_StepState();
    // The step mode is set aside while the expression runs and put back whether or not it
    // succeeds, so evaluating a watch does not disturb a step in progress.
    const int32_t savedMode = step.mode;
    step.mode = -1;
    VMDebugFrame frame;
    VXObjectBase* self = nullptr;
    VXObjectBase* other = nullptr;
    VXObjectBase* locals = nullptr;
    // With a paused frame the expression sees that frame's self, other and locals. Without one,
    // locals stay null and self and other are the same instance.
    if (VM_CurrentDebugFrame(&frame)) {
        self = frame.self;
        other = frame.other;
        locals = frame.locals;
    } else {
        // Outside bytecode one instance, made once and kept (in no room), is self and other.
        CInstance* kept = KeptEvaluationSelf();
        if (!kept) {
            kept = new CInstance(0.0f, 0.0f, 0, 0, false);
            // Without a root container the instance is the collector's at once; it is not kept.
            if (GCObjectContainer* roots = GCRoots_Get()) {
                GCRoots_Add(kept);
                s_evaluationSelf = kept;
                s_evaluationRoots = roots;
            }
        }
        self = other = kept;
    }
    // The VM is given a pointer to this function's local table, so it has to be cleared again
    // before returning.
    VM_SetDebugStrings(&package.strings);
    const bool ok = VM_EvaluateBuffer(buffer, self, other, locals, result);
    VM_SetDebugStrings(nullptr);
    step.mode = savedMode;
    delete buffer;
    return ok;
}
