#include "data/builtins_ds.h"
#include "data/ds_secure.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "data/ds_common.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/ds_priority.h"
#include "data/ds_stack_queue.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/element.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/shared_string.h"

namespace {

#define DS_BUILTIN(name) \
    void name([[maybe_unused]] RValue& result, VXObjectBase*, VXObjectBase*, [[maybe_unused]] int argc, \
              [[maybe_unused]] RValue* argv)

// The arguments with at least `need` values: missing ones read as undefined, so a call with
// too few arguments gets the readers' own errors instead of reading past the array.
class DsArgs {
public:
    DsArgs(int argc, RValue* args, int need) : m_argc(argc) {
        if (argc >= need || need > MAX) {
            m_args = args;
            return;
        }
        for (int i = 0; i < MAX; ++i) {
            if (i < argc) {
                std::memcpy(static_cast<void*>(&m_pad[i]), &args[i], sizeof(RValue));
            } else {
                m_pad[i].bits = 0;
                m_pad[i].flags = 0;
                m_pad[i].kind = KIND_UNDEFINED;
            }
        }
        m_args = m_pad;
    }
    ~DsArgs() {
        if (m_args != m_pad) return;
        for (int i = 0; i < m_argc && i < MAX; ++i) m_pad[i].kind = KIND_UNDEFINED;  // bitwise copies own nothing
    }
    DsArgs(const DsArgs&) = delete;
    DsArgs& operator=(const DsArgs&) = delete;
    RValue* operator*() const { return m_args; }
    RValue& operator[](int i) const { return m_args[i]; }

private:
    static constexpr int MAX = 8;
    int m_argc;
    RValue* m_args = nullptr;
    RValue m_pad[MAX];
};

void SetString(RValue& result, const std::string& text) {
    RValue_SetString(&result, text.c_str(), static_cast<int32_t>(text.size()));
}
inline void SetReal(RValue& result, double d) { result = d; }
inline void SetBool(RValue& result, bool b) { result = b; }
inline bool LegacyFlag(int argc, const DsArgs& a) { return argc > 2 && Arg_GetInt32(*a, 2) > 0; }

// ---- Pool built-ins -------------------------------------------------------------------------

DS_BUILTIN(F_DsSetPrecision) {
    DsArgs a(argc, argv, 1);
    DsPrecision_Set(Arg_GetReal(*a, 0));
}

DS_BUILTIN(F_DsExists) {
    DsArgs a(argc, argv, 2);
    DsMutexLock hold;
    SetReal(result, 1.0);
    const int32_t index = Arg_GetInt32(*a, 0);
    const int32_t kind = Arg_GetInt32(*a, 1);
    bool valid = false;
    switch (kind) {
        case DS_KIND_MAP: valid = g_DsMapPool.Get(index) != nullptr; break;
        case DS_KIND_LIST: valid = g_DsListPool.Get(index) != nullptr; break;
        case DS_KIND_STACK: valid = g_DsStackPool.Get(index) != nullptr; break;
        case DS_KIND_QUEUE: valid = g_DsQueuePool.Get(index) != nullptr; break;
        case DS_KIND_GRID: valid = g_DsGridPool.Get(index) != nullptr; break;
        case DS_KIND_PRIORITY: valid = g_DsPriorityPool.Get(index) != nullptr; break;
        default: break;
    }
    if (!valid) SetReal(result, 0.0);
}

// ---- Stack, queue and priority ---------------------------------------------------------------

// What the stacks, queues and priority queues have alike, over the kind's pool. (Lists, maps and
// grids hold the structures' lock or check more, and have their own.)
template <typename T, DsPool<T>& pool>
struct Pooled {
    static T* Arg(const DsArgs& a, int n = 0) { return pool.Check(Arg_GetInt32(*a, n)); }
    static DS_BUILTIN(Create) { SetReal(result, pool.Place(new T())); }
    static DS_BUILTIN(Destroy) {
        DsArgs a(argc, argv, 1);
        const int32_t index = Arg_GetInt32(*a, 0);
        T* s = pool.Check(index);
        if (!s) return;
        pool.slots[index] = nullptr;
        delete s;
    }
    static DS_BUILTIN(Clear) {
        DsArgs a(argc, argv, 1);
        if (T* s = Arg(a)) s->Clear();
    }
    static DS_BUILTIN(Copy) {
        DsArgs a(argc, argv, 2);
        T* d = Arg(a);
        if (!d) return;
        if (T* s = Arg(a, 1)) d->Copy(s);
    }
    static DS_BUILTIN(Size) {
        DsArgs a(argc, argv, 1);
        if (T* s = Arg(a)) SetReal(result, s->Size());
    }
    static DS_BUILTIN(Empty) {
        DsArgs a(argc, argv, 1);
        if (T* s = Arg(a)) SetReal(result, s->Empty() ? 1.0 : 0.0);
    }
    static DS_BUILTIN(Write) {
        DsArgs a(argc, argv, 1);
        if (T* s = Arg(a)) SetString(result, s->WriteToString());
    }
};
using Stack = Pooled<CDS_Stack, g_DsStackPool>;
using Queue = Pooled<CDS_Queue, g_DsQueuePool>;
using Priority = Pooled<CDS_Priority, g_DsPriorityPool>;

// ---- Stack ----------------------------------------------------------------------------------

DS_BUILTIN(F_DsStackPush) {
    DsArgs a(argc, argv, 1);
    CDS_Stack* s = Stack::Arg(a);
    if (argc < 2) {
        if (s) Ds_ReportBadIndex();
        return;
    }
    if (!s) return;
    for (int i = 1; i < argc; ++i) s->Push(a[i]);
}
DS_BUILTIN(F_DsStackPop) {
    DsArgs a(argc, argv, 1);
    if (CDS_Stack* s = Stack::Arg(a)) s->Pop(result);
}
DS_BUILTIN(F_DsStackTop) {
    DsArgs a(argc, argv, 1);
    if (CDS_Stack* s = Stack::Arg(a))
        if (RValue* top = s->Top()) Ds_CopyOut(result, *top);
}
DS_BUILTIN(F_DsStackRead) {
    DsArgs a(argc, argv, 2);
    if (CDS_Stack* s = Stack::Arg(a)) s->ReadFromString(Arg_GetString(*a, 1), LegacyFlag(argc, a));
}

// ---- Queue ----------------------------------------------------------------------------------

DS_BUILTIN(F_DsQueueEnqueue) {
    DsArgs a(argc, argv, 1);
    CDS_Queue* q = Queue::Arg(a);
    if (!q) return;
    for (int i = 1; i < argc; ++i) q->Enqueue(a[i]);
}
DS_BUILTIN(F_DsQueueDequeue) {
    DsArgs a(argc, argv, 1);
    if (CDS_Queue* q = Queue::Arg(a)) q->Dequeue(result);
}
DS_BUILTIN(F_DsQueueHead) {
    DsArgs a(argc, argv, 1);
    if (CDS_Queue* q = Queue::Arg(a))
        if (RValue* v = q->Head()) Ds_CopyOut(result, *v);
}
DS_BUILTIN(F_DsQueueTail) {
    DsArgs a(argc, argv, 1);
    if (CDS_Queue* q = Queue::Arg(a))
        if (RValue* v = q->Tail()) Ds_CopyOut(result, *v);
}
DS_BUILTIN(F_DsQueueRead) {
    DsArgs a(argc, argv, 2);
    if (CDS_Queue* q = Queue::Arg(a)) q->ReadFromString(Arg_GetString(*a, 1), LegacyFlag(argc, a));
}

// ---- List -----------------------------------------------------------------------------------

CDS_List* ListArg(const DsArgs& a, int n = 0) { return g_DsListPool.Check(Arg_GetInt32(*a, n)); }

DS_BUILTIN(F_DsListCreate) { SetReal(result, DsList_Place(new CDS_List())); }
DS_BUILTIN(F_DsListDestroy) {
    DsArgs a(argc, argv, 1);
    DsList_DestroyIndex(Arg_GetInt32(*a, 0));
}
DS_BUILTIN(F_DsListClear) {
    DsArgs a(argc, argv, 1);
    DsMutexLock hold;
    if (CDS_List* l = ListArg(a)) l->Clear();
}
DS_BUILTIN(F_DsListCopy) {
    DsArgs a(argc, argv, 2);
    CDS_List* d = ListArg(a);
    if (!d) return;
    if (CDS_List* s = ListArg(a, 1)) d->Copy(s);
}
DS_BUILTIN(F_DsListSize) {
    DsArgs a(argc, argv, 1);
    SetReal(result, 0.0);
    if (CDS_List* l = ListArg(a)) SetReal(result, l->Size());
}
DS_BUILTIN(F_DsListEmpty) {
    DsArgs a(argc, argv, 1);
    if (CDS_List* l = ListArg(a)) SetReal(result, l->Empty() ? 1.0 : 0.0);
}
DS_BUILTIN(F_DsListAdd) {
    DsArgs a(argc, argv, 1);
    CDS_List* l = ListArg(a);
    if (argc < 2) {
        if (l) Ds_ReportBadIndex();
        return;
    }
    if (!l) return;
    for (int i = 1; i < argc; ++i) l->Add(a[i]);
}
DS_BUILTIN(F_DsListInsert) {
    DsArgs a(argc, argv, 3);
    if (CDS_List* l = ListArg(a)) l->Insert(Arg_GetInt32(*a, 1), a[2]);
}
DS_BUILTIN(F_DsListReplace) {
    DsArgs a(argc, argv, 3);
    if (CDS_List* l = ListArg(a)) l->Replace(Arg_GetInt32(*a, 1), a[2]);
}
DS_BUILTIN(F_DsListDelete) {
    DsArgs a(argc, argv, 2);
    if (CDS_List* l = ListArg(a)) l->Delete(Arg_GetInt32(*a, 1));
}
DS_BUILTIN(F_DsListFindIndex) {
    DsArgs a(argc, argv, 2);
    if (CDS_List* l = ListArg(a)) SetReal(result, l->FindIndex(a[1]));
}
DS_BUILTIN(F_DsListFindValue) {
    DsArgs a(argc, argv, 2);
    if (CDS_List* l = ListArg(a))
        if (RValue* item = l->Get(Arg_GetInt32(*a, 1))) Ds_CopyOut(result, *item);
}
void ListIsMarked(RValue& result, int argc, RValue* argv, uint32_t mark) {
    DsArgs a(argc, argv, 2);
    if (CDS_List* l = ListArg(a))
        if (RValue* item = l->Get(Arg_GetInt32(*a, 1))) SetBool(result, (item->kind & mark) != 0);
}
DS_BUILTIN(F_DsListIsMap) { ListIsMarked(result, argc, argv, KIND_MARK_MAP); }
DS_BUILTIN(F_DsListIsList) { ListIsMarked(result, argc, argv, KIND_MARK_LIST); }
void ListMark(RValue& result, int argc, RValue* argv, uint32_t mark) {
    DsArgs a(argc, argv, 2);
    SetReal(result, -1.0);
    CDS_List* l = ListArg(a);
    if (!l) return;
    RValue* item = l->Get(Arg_GetInt32(*a, 1));
    if (!item) return;
    item->kind |= mark;
    Ds_CopyOut(result, *item);
}
DS_BUILTIN(F_DsListMarkAsList) { ListMark(result, argc, argv, KIND_MARK_LIST); }
DS_BUILTIN(F_DsListMarkAsMap) { ListMark(result, argc, argv, KIND_MARK_MAP); }
DS_BUILTIN(F_DsListSort) {
    DsArgs a(argc, argv, 2);
    if (CDS_List* l = ListArg(a)) l->Sort(Arg_GetBool(*a, 1));
}
DS_BUILTIN(F_DsListShuffle) {
    DsArgs a(argc, argv, 1);
    if (CDS_List* l = ListArg(a)) l->Shuffle();
}
DS_BUILTIN(F_DsListWrite) {
    DsArgs a(argc, argv, 1);
    if (CDS_List* l = ListArg(a)) SetString(result, l->WriteToString());
}
DS_BUILTIN(F_DsListRead) {
    DsArgs a(argc, argv, 2);
    if (CDS_List* l = ListArg(a)) l->ReadFromString(Arg_GetString(*a, 1), LegacyFlag(argc, a));
}
DS_BUILTIN(F_DsListSet) {
    DsArgs a(argc, argv, 3);
    const int32_t index = Arg_GetInt32(*a, 0);
    CDS_List* l = g_DsListPool.Check(index);
    if (!l) return;
    const int32_t position = Arg_GetInt32(*a, 1);
    if (position < 0) {
        g_DebugConsole->Output("LIST %d index is negative (%d)\n", index, position);
        return;
    }
    l->Set(position, a[2], nullptr);
}
DS_BUILTIN(F_DsListSetPre) {
    DsArgs a(argc, argv, 3);
    CDS_List* l = ListArg(a);
    if (!l) return;
    l->Set(Arg_GetInt32(*a, 1), a[2], nullptr);
    result = a[2];
}
DS_BUILTIN(F_DsListSetPost) {
    DsArgs a(argc, argv, 3);
    if (CDS_List* l = ListArg(a)) l->Set(Arg_GetInt32(*a, 1), a[2], &result);
}

// ---- Map ------------------------------------------------------------------------------------

CDS_Map* MapArg(const DsArgs& a, int n = 0) { return g_DsMapPool.Check(Arg_GetInt32(*a, n)); }

constexpr int32_t MAX_MAP_BUCKETS = 1 << 24;

DS_BUILTIN(F_DsMapCreate) {
    DsArgs a(argc, argv, 0);
    DsMutexLock hold;
    int32_t buckets = 256;
    if (argc == 1) {
        buckets = Arg_GetInt32(*a, 0);
        if (buckets < 1) buckets = 256;
        if (buckets > MAX_MAP_BUCKETS) {
            Runtime_ReportError("ds_map_create: not enough memory for a map of %d buckets", buckets);
            return;
        }
    }
    auto* map = new CDS_Map(buckets);
    const int32_t index = g_DsMapPool.Place(map);
    if (index < 0) delete map;
    SetReal(result, index);
}
DS_BUILTIN(F_DsMapDestroy) {
    DsArgs a(argc, argv, 1);
    DsMutexLock hold;
    DsMap_DestroyIndex(Arg_GetInt32(*a, 0));
}
DS_BUILTIN(F_DsMapClear) {
    DsArgs a(argc, argv, 1);
    DsMutexLock hold;
    if (CDS_Map* m = MapArg(a)) m->Clear();
}
DS_BUILTIN(F_DsMapCopy) {
    DsArgs a(argc, argv, 2);
    DsMutexLock hold;
    CDS_Map* d = MapArg(a);
    if (!d) return;
    if (CDS_Map* s = MapArg(a, 1)) d->Copy(*s);
}
DS_BUILTIN(F_DsMapSize) {
    DsArgs a(argc, argv, 1);
    DsMutexLock hold;
    if (CDS_Map* m = MapArg(a)) SetReal(result, m->Size());
}
DS_BUILTIN(F_DsMapEmpty) {
    DsArgs a(argc, argv, 1);
    DsMutexLock hold;
    if (CDS_Map* m = MapArg(a)) SetReal(result, m->Empty() ? 1.0 : 0.0);
}
DS_BUILTIN(F_DsMapAdd) {
    DsArgs a(argc, argv, 3);
    DsMutexLock hold;
    SetReal(result, 0.0);
    if (CDS_Map* m = MapArg(a)) SetReal(result, m->Add(a[1], a[2]) ? 1.0 : 0.0);
}
DS_BUILTIN(F_DsMapSet) {
    DsArgs a(argc, argv, 3);
    DsMutexLock hold;
    if (CDS_Map* m = MapArg(a)) m->Set(a[1], a[2], nullptr);
}
DS_BUILTIN(F_DsMapSetPre) {
    DsArgs a(argc, argv, 3);
    DsMutexLock hold;
    result = a[2];
    if (CDS_Map* m = MapArg(a)) m->Set(a[1], a[2], nullptr);
}
DS_BUILTIN(F_DsMapSetPost) {
    DsArgs a(argc, argv, 3);
    DsMutexLock hold;
    if (CDS_Map* m = MapArg(a)) m->Set(a[1], a[2], &result);
}

// The value to store under a nested mark, or false (error reported) when it names nothing.
bool MarkedAddValue(const RValue& given, bool isMap, RValue& out) {
    const bool plainReal = given.kind == KIND_REAL;
    const int32_t index = plainReal ? Real_TruncateToInt32(given.real) : -1;
    const bool exists = isMap ? g_DsMapPool.Get(index) != nullptr : g_DsListPool.Get(index) != nullptr;
    if (!plainReal || !exists) {
        Runtime_ReportError(isMap ? "Invalid map index for value" : "Invalid list index for value");
        return false;
    }
    out = given;
    out.kind |= isMap ? KIND_MARK_MAP : KIND_MARK_LIST;
    return true;
}
void MapAddMarked(RValue& result, int argc, RValue* argv, bool isMap) {
    DsArgs a(argc, argv, 3);
    DsMutexLock hold;
    SetReal(result, 0.0);
    CDS_Map* m = MapArg(a);
    if (!m) return;
    RValue value;
    if (!MarkedAddValue(a[2], isMap, value)) return;
    SetReal(result, m->Add(a[1], value) ? 1.0 : 0.0);
}
DS_BUILTIN(F_DsMapAddList) { MapAddMarked(result, argc, argv, false); }
DS_BUILTIN(F_DsMapAddMap) { MapAddMarked(result, argc, argv, true); }

DS_BUILTIN(F_DsMapReplace) {
    DsArgs a(argc, argv, 3);
    DsMutexLock hold;
    SetReal(result, 0.0);
    if (CDS_Map* m = MapArg(a)) SetReal(result, m->Replace(a[1], a[2]) ? 1.0 : 0.0);
}
void MapReplaceMarked(RValue& result, int argc, RValue* argv, bool isMap) {
    DsArgs a(argc, argv, 3);
    DsMutexLock hold;
    SetReal(result, 0.0);
    const int32_t mapIndex = Arg_GetInt32(*a, 0);
    CDS_Map* m = g_DsMapPool.Check(mapIndex);
    if (!m) return;
    const int32_t index = Arg_GetInt32(*a, 2);
    if (isMap && index == mapIndex) {
        Runtime_ReportError("Unable to use same map for replace");
        return;
    }
    const bool exists = isMap ? g_DsMapPool.Get(index) != nullptr : g_DsListPool.Get(index) != nullptr;
    if (!exists) {
        Runtime_ReportError(isMap ? "Invalid map index for value" : "Invalid list index for value");
        return;
    }
    RValue value(a[2]);
    value.kind = (value.kind & 0x0FFFFFFFu) | (isMap ? KIND_MARK_MAP : KIND_MARK_LIST);
    SetReal(result, m->Replace(a[1], value) ? 1.0 : 0.0);
}
DS_BUILTIN(F_DsMapReplaceList) { MapReplaceMarked(result, argc, argv, false); }
DS_BUILTIN(F_DsMapReplaceMap) { MapReplaceMarked(result, argc, argv, true); }

DS_BUILTIN(F_DsMapDelete) {
    DsArgs a(argc, argv, 2);
    DsMutexLock hold;
    if (CDS_Map* m = MapArg(a)) m->Delete(a[1]);
}
DS_BUILTIN(F_DsMapExists) {
    DsArgs a(argc, argv, 2);
    DsMutexLock hold;
    if (CDS_Map* m = MapArg(a)) SetReal(result, m->Exists(a[1]) ? 1.0 : 0.0);
}
DS_BUILTIN(F_DsMapFindValue) {
    DsArgs a(argc, argv, 2);
    DsMutexLock hold;
    if (CDS_Map* m = MapArg(a))
        if (DsMapEntry* e = m->Find(a[1])) Ds_CopyOut(result, e->value);
}
void MapIsMarked(RValue& result, int argc, RValue* argv, uint32_t mark) {
    DsArgs a(argc, argv, 2);
    DsMutexLock hold;
    if (CDS_Map* m = MapArg(a))
        if (DsMapEntry* e = m->Find(a[1])) SetBool(result, (e->value.kind & mark) != 0);
}
DS_BUILTIN(F_DsMapIsMap) { MapIsMarked(result, argc, argv, KIND_MARK_MAP); }
DS_BUILTIN(F_DsMapIsList) { MapIsMarked(result, argc, argv, KIND_MARK_LIST); }
DS_BUILTIN(F_DsMapFindFirst) {
    DsArgs a(argc, argv, 1);
    DsMutexLock hold;
    if (CDS_Map* m = MapArg(a))
        if (DsMapEntry* e = m->FindFirst()) Ds_CopyOut(result, e->Key());
}
DS_BUILTIN(F_DsMapFindLast) {
    DsArgs a(argc, argv, 1);
    DsMutexLock hold;
    if (CDS_Map* m = MapArg(a))
        if (DsMapEntry* e = m->FindLast()) Ds_CopyOut(result, e->Key());
}
DS_BUILTIN(F_DsMapFindNext) {
    DsArgs a(argc, argv, 2);
    DsMutexLock hold;
    if (CDS_Map* m = MapArg(a))
        if (DsMapEntry* e = m->FindNext(a[1])) Ds_CopyOut(result, e->Key());
}
DS_BUILTIN(F_DsMapFindPrevious) {
    DsArgs a(argc, argv, 2);
    DsMutexLock hold;
    if (CDS_Map* m = MapArg(a))
        if (DsMapEntry* e = m->FindPrevious(a[1])) Ds_CopyOut(result, e->Key());
}
void MapToArray(RValue& result, int argc, RValue* argv, bool keys) {
    DsArgs a(argc, argv, 1);
    DsMutexLock hold;
    RValue_SetUndefined(&result);
    CDS_Map* m = MapArg(a);
    if (!m) return;
    int32_t position = 0;
    if (argc >= 2) {
        if (a[1].Kind() != KIND_ARRAY) {
            Runtime_ReportError("expected array got %s\n", RValue_KindName(&a[1]));
            return;
        }
        result = a[1];
        position = result.arr ? result.arr->length : 0;
    }
    m->ForEach([&](const DsMapEntry& e) {
        RValue item;
        Ds_CopyOut(item, keys ? e.Key() : e.value);
        RValue_SetIndexed(&result, &item, nullptr, position++);
    });
}
DS_BUILTIN(F_DsMapKeysToArray) { MapToArray(result, argc, argv, true); }
DS_BUILTIN(F_DsMapValuesToArray) { MapToArray(result, argc, argv, false); }
DS_BUILTIN(F_DsMapWrite) {
    DsArgs a(argc, argv, 1);
    DsMutexLock hold;
    if (CDS_Map* m = MapArg(a)) SetString(result, m->WriteToString());
}
DS_BUILTIN(F_DsMapRead) {
    DsArgs a(argc, argv, 2);
    DsMutexLock hold;
    if (CDS_Map* m = MapArg(a)) m->ReadFromString(Arg_GetString(*a, 1));
}

// ---- Priority -------------------------------------------------------------------------------

DS_BUILTIN(F_DsPriorityAdd) {
    DsArgs a(argc, argv, 3);
    if (CDS_Priority* p = Priority::Arg(a)) p->Add(a[1], a[2]);
}
DS_BUILTIN(F_DsPriorityChangePriority) {
    DsArgs a(argc, argv, 3);
    if (CDS_Priority* p = Priority::Arg(a)) p->ChangePriority(a[1], a[2]);
}
DS_BUILTIN(F_DsPriorityFindPriority) {
    DsArgs a(argc, argv, 2);
    if (CDS_Priority* p = Priority::Arg(a))
        if (RValue* v = p->FindPriority(a[1])) Ds_CopyOut(result, *v);
}
DS_BUILTIN(F_DsPriorityDeleteValue) {
    DsArgs a(argc, argv, 2);
    if (CDS_Priority* p = Priority::Arg(a)) p->DeleteValue(a[1]);
}
DS_BUILTIN(F_DsPriorityFindMin) {
    DsArgs a(argc, argv, 1);
    if (CDS_Priority* p = Priority::Arg(a))
        if (RValue* v = p->FindMin()) Ds_CopyOut(result, *v);
}
DS_BUILTIN(F_DsPriorityFindMax) {
    DsArgs a(argc, argv, 1);
    if (CDS_Priority* p = Priority::Arg(a))
        if (RValue* v = p->FindMax()) Ds_CopyOut(result, *v);
}
DS_BUILTIN(F_DsPriorityDeleteMin) {
    DsArgs a(argc, argv, 1);
    if (CDS_Priority* p = Priority::Arg(a)) p->DeleteMin(result);
}
DS_BUILTIN(F_DsPriorityDeleteMax) {
    DsArgs a(argc, argv, 1);
    if (CDS_Priority* p = Priority::Arg(a)) p->DeleteMax(result);
}
// Its legacy flag is read as a truth value; the stacks' and queues' as a number above 0.
DS_BUILTIN(F_DsPriorityRead) {
    DsArgs a(argc, argv, 2);
    if (CDS_Priority* p = Priority::Arg(a)) p->ReadFromString(Arg_GetString(*a, 1), argc > 2 && Arg_GetBool(*a, 2));
}

// ---- Grid -----------------------------------------------------------------------------------

CDS_Grid* GridArg(const DsArgs& a, int n = 0) { return g_DsGridPool.Check(Arg_GetInt32(*a, n)); }

void OutOfBounds(int32_t index, int32_t x, int32_t y, const CDS_Grid& g) {
    g_DebugConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", index, x, y,
                           g.m_width, g.m_height);
}

DS_BUILTIN(F_DsGridCreate) {
    DsArgs a(argc, argv, 2);
    const int32_t w = Arg_GetInt32(*a, 0);
    const int32_t h = Arg_GetInt32(*a, 1);
    auto* grid = new CDS_Grid(0, 0);
    if (!grid->Alloc(w, h)) {
        delete grid;
        Runtime_ReportError("ds_grid_create: not enough memory for a grid of %d x %d", w, h);
        return;
    }
    const int32_t index = g_DsGridPool.Place(grid);
    if (index < 0) delete grid;
    SetReal(result, index);
}
DS_BUILTIN(F_DsGridDestroy) {
    DsArgs a(argc, argv, 1);
    const int32_t index = Arg_GetInt32(*a, 0);
    CDS_Grid* g = g_DsGridPool.Check(index);
    if (!g) return;
    g_DsGridPool.slots[index] = nullptr;
    delete g;
}
DS_BUILTIN(F_DsGridCopy) {
    DsArgs a(argc, argv, 2);
    CDS_Grid* d = GridArg(a);
    if (!d) return;
    CDS_Grid* s = GridArg(a, 1);
    if (s && !d->Copy(*s))
        Runtime_ReportError("ds_grid_copy: not enough memory for a grid of %d x %d", s->m_width, s->m_height);
}
DS_BUILTIN(F_DsGridResize) {
    DsArgs a(argc, argv, 3);
    CDS_Grid* g = GridArg(a);
    if (!g) return;
    const int32_t w = Arg_GetInt32(*a, 1);
    const int32_t h = Arg_GetInt32(*a, 2);
    if (!g->Resize(w, h)) Runtime_ReportError("ds_grid_resize: not enough memory for a grid of %d x %d", w, h);
}
DS_BUILTIN(F_DsGridWidth) {
    DsArgs a(argc, argv, 1);
    SetReal(result, 0.0);
    if (CDS_Grid* g = GridArg(a)) SetReal(result, g->m_width);
}
DS_BUILTIN(F_DsGridHeight) {
    DsArgs a(argc, argv, 1);
    SetReal(result, 0.0);
    if (CDS_Grid* g = GridArg(a)) SetReal(result, g->m_height);
}
DS_BUILTIN(F_DsGridClear) {
    DsArgs a(argc, argv, 2);
    if (CDS_Grid* g = GridArg(a)) g->Clear(a[1]);
}

// Safe single-cell access: 0 get, 1 set, 2 set_pre, 3 set_post.
void GridCellSafe(RValue& result, int argc, RValue* argv, int mode) {
    DsArgs a(argc, argv, mode == 0 ? 3 : 4);
    const int32_t index = Arg_GetInt32(*a, 0);
    const int32_t x = Arg_GetInt32(*a, 1);
    const int32_t y = Arg_GetInt32(*a, 2);
    CDS_Grid* g = g_DsGridPool.Check(index);
    if (!g) return;
    RValue* cell = g->Cell(x, y);
    if (!cell) {
        OutOfBounds(index, x, y, *g);
        if (mode == 0) RValue_SetUndefined(&result);
        return;
    }
    if (mode == 0) {
        result = *cell;
        return;
    }
    RValue value(a[3]);
    DsStoreScope scope(g->m_proxy, DS_KIND_GRID, g, Ds_IsGCManaged(value));
    if (mode == 3) result = *cell;
    *cell = value;
    if (mode == 2) result = value;
}
DS_BUILTIN(F_DsGridGet) { GridCellSafe(result, argc, argv, 0); }
DS_BUILTIN(F_DsGridSet) { GridCellSafe(result, argc, argv, 1); }
DS_BUILTIN(F_DsGridSetPre) { GridCellSafe(result, argc, argv, 2); }
DS_BUILTIN(F_DsGridSetPost) { GridCellSafe(result, argc, argv, 3); }

// Release-mode forms: no reports; outside the grid the get is undefined and the set does nothing.
DS_BUILTIN(F_DsGridGetFast) {
    DsArgs a(argc, argv, 3);
    CDS_Grid* g = g_DsGridPool.Get(Arg_GetInt32(*a, 0));
    RValue* cell = g ? g->Cell(Arg_GetInt32(*a, 1), Arg_GetInt32(*a, 2)) : nullptr;
    if (cell)
        result = *cell;
    else
        RValue_SetUndefined(&result);
}
DS_BUILTIN(F_DsGridSetFast) {
    DsArgs a(argc, argv, 4);
    CDS_Grid* g = g_DsGridPool.Get(Arg_GetInt32(*a, 0));
    RValue* cell = g ? g->Cell(Arg_GetInt32(*a, 1), Arg_GetInt32(*a, 2)) : nullptr;
    if (!cell) return;
    RValue value(a[3]);
    DsStoreScope scope(g->m_proxy, DS_KIND_GRID, g, Ds_IsGCManaged(value));
    *cell = value;
}

void GridOpCell(int argc, RValue* argv, int32_t op) {
    DsArgs a(argc, argv, 4);
    const int32_t index = Arg_GetInt32(*a, 0);
    CDS_Grid* g = g_DsGridPool.Check(index);
    if (!g) return;
    g->OpCell(index, op, Arg_GetInt32(*a, 1), Arg_GetInt32(*a, 2), a[3]);
}
DS_BUILTIN(F_DsGridAdd) { (void)result; GridOpCell(argc, argv, 2); }
DS_BUILTIN(F_DsGridMultiply) { (void)result; GridOpCell(argc, argv, 3); }

void GridOpRegion(int argc, RValue* argv, int32_t op) {
    DsArgs a(argc, argv, 6);
    if (CDS_Grid* g = GridArg(a))
        g->OpRegion(op, Arg_GetInt32(*a, 1), Arg_GetInt32(*a, 2), Arg_GetInt32(*a, 3), Arg_GetInt32(*a, 4), a[5]);
}
DS_BUILTIN(F_DsGridSetRegion) { (void)result; GridOpRegion(argc, argv, 1); }
DS_BUILTIN(F_DsGridAddRegion) { (void)result; GridOpRegion(argc, argv, 2); }
DS_BUILTIN(F_DsGridMultiplyRegion) { (void)result; GridOpRegion(argc, argv, 3); }

void GridOpDisk(int argc, RValue* argv, int32_t op) {
    DsArgs a(argc, argv, 5);
    if (CDS_Grid* g = GridArg(a)) g->OpDisk(op, Arg_GetReal(*a, 1), Arg_GetReal(*a, 2), Arg_GetReal(*a, 3), a[4]);
}
DS_BUILTIN(F_DsGridSetDisk) { (void)result; GridOpDisk(argc, argv, 1); }
DS_BUILTIN(F_DsGridAddDisk) { (void)result; GridOpDisk(argc, argv, 2); }
DS_BUILTIN(F_DsGridMultiplyDisk) { (void)result; GridOpDisk(argc, argv, 3); }

void GridOpGridRegion(int argc, RValue* argv, int32_t op) {
    DsArgs a(argc, argv, 8);
    CDS_Grid* g = GridArg(a);
    if (!g) return;
    CDS_Grid* s = GridArg(a, 1);
    if (!s) return;
    g->OpGridRegion(op, *s, Arg_GetInt32(*a, 2), Arg_GetInt32(*a, 3), Arg_GetInt32(*a, 4), Arg_GetInt32(*a, 5),
                    Arg_GetInt32(*a, 6), Arg_GetInt32(*a, 7));
}
DS_BUILTIN(F_DsGridSetGridRegion) { (void)result; GridOpGridRegion(argc, argv, 1); }
DS_BUILTIN(F_DsGridAddGridRegion) { (void)result; GridOpGridRegion(argc, argv, 2); }
DS_BUILTIN(F_DsGridMultiplyGridRegion) { (void)result; GridOpGridRegion(argc, argv, 3); }

using RectQuery = void (CDS_Grid::*)(RValue&, int32_t, int32_t, int32_t, int32_t) const;
void GridRectQuery(RValue& result, int argc, RValue* argv, RectQuery q) {
    DsArgs a(argc, argv, 5);
    if (CDS_Grid* g = GridArg(a))
        (g->*q)(result, Arg_GetInt32(*a, 1), Arg_GetInt32(*a, 2), Arg_GetInt32(*a, 3), Arg_GetInt32(*a, 4));
}
DS_BUILTIN(F_DsGridGetSum) { GridRectQuery(result, argc, argv, &CDS_Grid::GetSum); }
DS_BUILTIN(F_DsGridGetMax) { GridRectQuery(result, argc, argv, &CDS_Grid::GetMax); }
DS_BUILTIN(F_DsGridGetMin) { GridRectQuery(result, argc, argv, &CDS_Grid::GetMin); }
DS_BUILTIN(F_DsGridGetMean) { GridRectQuery(result, argc, argv, &CDS_Grid::GetMean); }

using DiskQuery = void (CDS_Grid::*)(RValue&, double, double, double) const;
void GridDiskQuery(RValue& result, int argc, RValue* argv, DiskQuery q) {
    DsArgs a(argc, argv, 4);
    if (CDS_Grid* g = GridArg(a)) (g->*q)(result, Arg_GetReal(*a, 1), Arg_GetReal(*a, 2), Arg_GetReal(*a, 3));
}
DS_BUILTIN(F_DsGridGetDiskSum) { GridDiskQuery(result, argc, argv, &CDS_Grid::GetDiskSum); }
DS_BUILTIN(F_DsGridGetDiskMax) { GridDiskQuery(result, argc, argv, &CDS_Grid::GetDiskMax); }
DS_BUILTIN(F_DsGridGetDiskMin) { GridDiskQuery(result, argc, argv, &CDS_Grid::GetDiskMin); }
DS_BUILTIN(F_DsGridGetDiskMean) { GridDiskQuery(result, argc, argv, &CDS_Grid::GetDiskMean); }

using RectSearch = void (CDS_Grid::*)(RValue&, int32_t, int32_t, int32_t, int32_t, const RValue&) const;
void GridRectSearch(RValue& result, int argc, RValue* argv, RectSearch q) {
    DsArgs a(argc, argv, 6);
    if (CDS_Grid* g = GridArg(a))
        (g->*q)(result, Arg_GetInt32(*a, 1), Arg_GetInt32(*a, 2), Arg_GetInt32(*a, 3), Arg_GetInt32(*a, 4), a[5]);
}
DS_BUILTIN(F_DsGridValueExists) { GridRectSearch(result, argc, argv, &CDS_Grid::ValueExists); }
DS_BUILTIN(F_DsGridValueX) { GridRectSearch(result, argc, argv, &CDS_Grid::ValueX); }
DS_BUILTIN(F_DsGridValueY) { GridRectSearch(result, argc, argv, &CDS_Grid::ValueY); }

using DiskSearch = void (CDS_Grid::*)(RValue&, double, double, double, const RValue&) const;
void GridDiskSearch(RValue& result, int argc, RValue* argv, DiskSearch q) {
    DsArgs a(argc, argv, 5);
    if (CDS_Grid* g = GridArg(a)) (g->*q)(result, Arg_GetReal(*a, 1), Arg_GetReal(*a, 2), Arg_GetReal(*a, 3), a[4]);
}
DS_BUILTIN(F_DsGridValueDiskExists) { GridDiskSearch(result, argc, argv, &CDS_Grid::ValueDiskExists); }
DS_BUILTIN(F_DsGridValueDiskX) { GridDiskSearch(result, argc, argv, &CDS_Grid::ValueDiskX); }
DS_BUILTIN(F_DsGridValueDiskY) { GridDiskSearch(result, argc, argv, &CDS_Grid::ValueDiskY); }

DS_BUILTIN(F_DsGridShuffle) {
    DsArgs a(argc, argv, 1);
    if (CDS_Grid* g = GridArg(a)) g->Shuffle();
}
DS_BUILTIN(F_DsGridSort) {
    DsArgs a(argc, argv, 3);
    if (CDS_Grid* g = GridArg(a)) g->Sort(Arg_GetInt32(*a, 1), Arg_GetBool(*a, 2) ? 1 : -1);
}
DS_BUILTIN(F_DsGridWrite) {
    DsArgs a(argc, argv, 1);
    if (CDS_Grid* g = GridArg(a)) SetString(result, g->WriteToString());
}
DS_BUILTIN(F_DsGridRead) {
    DsArgs a(argc, argv, 2);
    if (CDS_Grid* g = GridArg(a)) g->ReadFromString(Arg_GetString(*a, 1), LegacyFlag(argc, a));
}

#undef DS_BUILTIN

const BuiltinDef kDsBuiltins[] = {
    {"ds_set_precision", F_DsSetPrecision, 1},
    {"ds_exists", F_DsExists, 2},
    // Stacks.
    {"ds_stack_create", Stack::Create, 0},
    {"ds_stack_destroy", Stack::Destroy, 1},
    {"ds_stack_clear", Stack::Clear, 1},
    {"ds_stack_copy", Stack::Copy, 2},
    {"ds_stack_size", Stack::Size, 1},
    {"ds_stack_empty", Stack::Empty, 1},
    {"ds_stack_push", F_DsStackPush, -1},
    {"ds_stack_pop", F_DsStackPop, 1},
    {"ds_stack_top", F_DsStackTop, 1},
    {"ds_stack_write", Stack::Write, 1},
    {"ds_stack_read", F_DsStackRead, 2},
    // Queues.
    {"ds_queue_create", Queue::Create, 0},
    {"ds_queue_destroy", Queue::Destroy, 1},
    {"ds_queue_clear", Queue::Clear, 1},
    {"ds_queue_copy", Queue::Copy, 2},
    {"ds_queue_size", Queue::Size, 1},
    {"ds_queue_empty", Queue::Empty, 1},
    {"ds_queue_enqueue", F_DsQueueEnqueue, -1},
    {"ds_queue_dequeue", F_DsQueueDequeue, 1},
    {"ds_queue_head", F_DsQueueHead, 1},
    {"ds_queue_tail", F_DsQueueTail, 1},
    {"ds_queue_write", Queue::Write, 1},
    {"ds_queue_read", F_DsQueueRead, 2},
    // Lists.
    {"ds_list_create", F_DsListCreate, 0},
    {"ds_list_destroy", F_DsListDestroy, 1},
    {"ds_list_clear", F_DsListClear, 1},
    {"ds_list_copy", F_DsListCopy, 2},
    {"ds_list_size", F_DsListSize, 1},
    {"ds_list_empty", F_DsListEmpty, 1},
    {"ds_list_add", F_DsListAdd, -1},
    {"ds_list_insert", F_DsListInsert, 3},
    {"ds_list_replace", F_DsListReplace, 3},
    {"ds_list_delete", F_DsListDelete, 2},
    {"ds_list_find_index", F_DsListFindIndex, 2},
    {"ds_list_find_value", F_DsListFindValue, 2},
    {"ds_list_is_map", F_DsListIsMap, 2},
    {"ds_list_is_list", F_DsListIsList, 2},
    {"ds_list_mark_as_list", F_DsListMarkAsList, 2},
    {"ds_list_mark_as_map", F_DsListMarkAsMap, 2},
    {"ds_list_sort", F_DsListSort, 2},
    {"ds_list_shuffle", F_DsListShuffle, 1},
    {"ds_list_write", F_DsListWrite, 1},
    {"ds_list_read", F_DsListRead, 2},
    {"ds_list_set", F_DsListSet, 3},
    {"ds_list_set_pre", F_DsListSetPre, 3},
    {"ds_list_set_post", F_DsListSetPost, 3},
    // Maps.
    {"ds_map_create", F_DsMapCreate, 0},
    {"ds_map_destroy", F_DsMapDestroy, 1},
    {"ds_map_clear", F_DsMapClear, 1},
    {"ds_map_copy", F_DsMapCopy, 2},
    {"ds_map_size", F_DsMapSize, 1},
    {"ds_map_empty", F_DsMapEmpty, 1},
    {"ds_map_add", F_DsMapAdd, 3},
    {"ds_map_set", F_DsMapSet, 3},
    {"ds_map_set_pre", F_DsMapSetPre, 3},
    {"ds_map_set_post", F_DsMapSetPost, 3},
    {"ds_map_add_list", F_DsMapAddList, 3},
    {"ds_map_add_map", F_DsMapAddMap, 3},
    {"ds_map_replace", F_DsMapReplace, 3},
    {"ds_map_replace_list", F_DsMapReplaceList, 3},
    {"ds_map_replace_map", F_DsMapReplaceMap, 3},
    {"ds_map_delete", F_DsMapDelete, 2},
    {"ds_map_exists", F_DsMapExists, 2},
    {"ds_map_find_value", F_DsMapFindValue, 2},
    {"ds_map_is_map", F_DsMapIsMap, 2},
    {"ds_map_is_list", F_DsMapIsList, 2},
    {"ds_map_find_first", F_DsMapFindFirst, 1},
    {"ds_map_find_last", F_DsMapFindLast, 1},
    {"ds_map_find_next", F_DsMapFindNext, 2},
    {"ds_map_find_previous", F_DsMapFindPrevious, 2},
    {"ds_map_keys_to_array", F_DsMapKeysToArray, -1},
    {"ds_map_values_to_array", F_DsMapValuesToArray, -1},
    {"ds_map_write", F_DsMapWrite, 1},
    {"ds_map_read", F_DsMapRead, 2},
    {"ds_map_secure_save", F_DsMapSecureSave, 2},
    {"ds_map_secure_load", F_DsMapSecureLoad, 1},
    {"ds_map_secure_save_buffer", F_DsMapSecureSaveBuffer, 2},
    {"ds_map_secure_load_buffer", F_DsMapSecureLoadBuffer, 1},
    // Priority queues.
    {"ds_priority_create", Priority::Create, 0},
    {"ds_priority_destroy", Priority::Destroy, 1},
    {"ds_priority_clear", Priority::Clear, 1},
    {"ds_priority_copy", Priority::Copy, 2},
    {"ds_priority_size", Priority::Size, 1},
    {"ds_priority_empty", Priority::Empty, 1},
    {"ds_priority_add", F_DsPriorityAdd, 3},
    {"ds_priority_change_priority", F_DsPriorityChangePriority, 3},
    {"ds_priority_find_priority", F_DsPriorityFindPriority, 2},
    {"ds_priority_delete_value", F_DsPriorityDeleteValue, 2},
    {"ds_priority_find_min", F_DsPriorityFindMin, 1},
    {"ds_priority_find_max", F_DsPriorityFindMax, 1},
    {"ds_priority_delete_min", F_DsPriorityDeleteMin, 1},
    {"ds_priority_delete_max", F_DsPriorityDeleteMax, 1},
    {"ds_priority_write", Priority::Write, 1},
    {"ds_priority_read", F_DsPriorityRead, 2},
    // Grids.
    {"ds_grid_create", F_DsGridCreate, 2},
    {"ds_grid_destroy", F_DsGridDestroy, 1},
    {"ds_grid_copy", F_DsGridCopy, 2},
    {"ds_grid_resize", F_DsGridResize, 3},
    {"ds_grid_width", F_DsGridWidth, 1},
    {"ds_grid_height", F_DsGridHeight, 1},
    {"ds_grid_clear", F_DsGridClear, 2},
    {"ds_grid_set", F_DsGridSet, 4},
    {"ds_grid_set_pre", F_DsGridSetPre, 4},
    {"ds_grid_set_post", F_DsGridSetPost, 4},
    {"ds_grid_get", F_DsGridGet, 3},
    {"ds_grid_add", F_DsGridAdd, 4},
    {"ds_grid_multiply", F_DsGridMultiply, 4},
    {"ds_grid_set_region", F_DsGridSetRegion, 6},
    {"ds_grid_add_region", F_DsGridAddRegion, 6},
    {"ds_grid_multiply_region", F_DsGridMultiplyRegion, 6},
    {"ds_grid_set_disk", F_DsGridSetDisk, 5},
    {"ds_grid_add_disk", F_DsGridAddDisk, 5},
    {"ds_grid_multiply_disk", F_DsGridMultiplyDisk, 5},
    {"ds_grid_set_grid_region", F_DsGridSetGridRegion, 8},
    {"ds_grid_add_grid_region", F_DsGridAddGridRegion, 8},
    {"ds_grid_multiply_grid_region", F_DsGridMultiplyGridRegion, 8},
    {"ds_grid_get_sum", F_DsGridGetSum, 5},
    {"ds_grid_get_max", F_DsGridGetMax, 5},
    {"ds_grid_get_min", F_DsGridGetMin, 5},
    {"ds_grid_get_mean", F_DsGridGetMean, 5},
    {"ds_grid_get_disk_sum", F_DsGridGetDiskSum, 4},
    {"ds_grid_get_disk_max", F_DsGridGetDiskMax, 4},
    {"ds_grid_get_disk_min", F_DsGridGetDiskMin, 4},
    {"ds_grid_get_disk_mean", F_DsGridGetDiskMean, 4},
    {"ds_grid_value_exists", F_DsGridValueExists, 6},
    {"ds_grid_value_x", F_DsGridValueX, 6},
    {"ds_grid_value_y", F_DsGridValueY, 6},
    {"ds_grid_value_disk_exists", F_DsGridValueDiskExists, 5},
    {"ds_grid_value_disk_x", F_DsGridValueDiskX, 5},
    {"ds_grid_value_disk_y", F_DsGridValueDiskY, 5},
    {"ds_grid_shuffle", F_DsGridShuffle, 1},
    {"ds_grid_sort", F_DsGridSort, 3},
    {"ds_grid_write", F_DsGridWrite, 1},
    {"ds_grid_read", F_DsGridRead, 2},
};

}  // namespace

void DsBuiltins_Register() {
    Function_AddGroup(kDsBuiltins, static_cast<int32_t>(sizeof kDsBuiltins / sizeof kDsBuiltins[0]));
}

void DsGrid_SelectAccessors(bool safe) {
    Function_Replace("ds_grid_set", safe ? F_DsGridSet : F_DsGridSetFast);
    Function_Replace("ds_grid_get", safe ? F_DsGridGet : F_DsGridGetFast);
}

void Ds_SetReleaseMode(bool on) {
    g_DsChecksEnabled = !on;
    DsGrid_SelectAccessors(!on);
}
