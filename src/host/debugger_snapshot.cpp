// The game-data snapshot the debugger asks for when it connects: code objects, objects and their
// events, scripts, built-in functions and variable names, rooms with their creation code, and
// timelines, with the address of all bytecode for setting breakpoints.
#include "host/debugger.h"
#include "host/debugger_protocol.h"
#include "host/gamedata_loader.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "runtime/script.h"
#include "runtime/variables.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/timeline.h"

namespace {

int32_t s_firstUnnamedVariable = 100000;

uint64_t BytecodeAddress(const CCode* code) {
    return code && code->bytecode ? reinterpret_cast<uint64_t>(code->bytecode->code) : 0;
}

void WriteCode(DebugWriter& w) {
    w.U32(DEBUG_TAG_CODE);
    w.U32(static_cast<uint32_t>(Code_ListCount()));
    int32_t listed = 0;
    for (const CCode* code = Code_ListHead(); code; code = code->next) {
        w.U32(static_cast<uint32_t>(code->index));
        w.Text(code->name);
        ++listed;
    }
    g_DebugConsole->Output("%d code buffers added (%d)\n", listed, static_cast<int>(w.Size()));
}

void WriteObjects(DebugWriter& w) {
    w.U32(DEBUG_TAG_OBJECTS);
    const size_t count = w.Placeholder();
    uint32_t n = 0;
    for (int32_t index = 0; index < Object_Count(); ++index) {
        CObject* object = Object_Find(index);
        if (!object) continue;
        w.U32(static_cast<uint32_t>(index));
        w.U32(object->flags);
        w.U32(static_cast<uint32_t>(object->spriteIndex));
        w.U32(static_cast<uint32_t>(object->maskIndex));
        w.U32(static_cast<uint32_t>(object->depth));
        w.U32(static_cast<uint32_t>(object->parentIndex));
        w.Text(object->name);
        for (int32_t type = 0; type < 15; ++type) {
            const size_t events = w.Placeholder();
            uint32_t e = 0;
            object->events.ForEach([&](int64_t key, CEvent*& event) {
                if (Event_KeyType(key) != type || !event) return;
                w.U32(static_cast<uint32_t>(Event_KeySubtype(key)));
                w.U32(static_cast<uint32_t>(event->code ? event->code->index : -1));
                w.U64(BytecodeAddress(event->code));
                w.Text(event->code ? event->code->name : nullptr);
                ++e;
            });
            if (e != 0) w.PatchU32(events, e);
        }
        ++n;
    }
    w.PatchU32(count, n);
}

void WriteScripts(DebugWriter& w) {
    w.U32(DEBUG_TAG_SCRIPTS);
    const size_t count = w.Placeholder();
    uint32_t n = 0;
    for (int32_t i = 0; i < Script_GetCount(); ++i) {
        const CScript* script = Script_GetByIndex(i);
        if (!script) continue;
        const CCode* code = script->code;
        if (!code || !code->bytecode || !code->bytecode->code) {
            w.U32(0xFFFFFFFFu);
        } else {
            w.U32(static_cast<uint32_t>(code->index) & 0x7FFFFFFFu);
            w.U64(BytecodeAddress(code));
            w.U64(BytecodeAddress(code) + static_cast<uint64_t>(code->scriptFlag));
        }
        w.Text(script->name);
        ++n;
    }
    w.PatchU32(count, n);
}

void WriteFunctions(DebugWriter& w) {
    w.U32(DEBUG_TAG_FUNCTIONS);
    const int32_t functions = Function_GetCount();
    w.U32(static_cast<uint32_t>(functions));
    for (int32_t i = 0; i < functions; ++i) {
        const BuiltinFunctionEntry* entry = Function_EntryAt(i);
        w.Text(entry ? (entry->longName ? entry->longName : entry->name) : nullptr);
    }
    const size_t count = w.Placeholder();
    uint32_t n = 0;
    const int32_t names = Variable_NameCount();
    for (int32_t position = 0; position < names; ++position) {
        const char* name = Variable_GetName(100000 + position);
        if (!name || !*name) continue;
        w.S32(position + 100000);
        w.Text(name);
        ++n;
    }
    w.PatchU32(count, n);
    s_firstUnnamedVariable = 100000 + names;
}

void WriteCreationCode(DebugWriter& w) {
    w.U32(DEBUG_TAG_CREATION);
    const int32_t rooms = Room_Count();
    w.U32(static_cast<uint32_t>(rooms));
    uint32_t nameIndex = 0;
    for (int32_t r = 0; r < rooms; ++r) {
        const CRoom* room = Room_Get(r);
        w.Text(room ? room->name.c_str() : nullptr);
        if (room && room->creationCode) {
            w.U32(static_cast<uint32_t>(room->creationCode->index));
            w.U64(BytecodeAddress(room->creationCode));
        } else {
            w.U32(0xFFFFFFFFu);
        }
        const size_t count = w.Placeholder();
        uint32_t n = 0;
        if (room) {
            for (const RoomInstanceRecord& record : room->instanceRecords) {
                if (record.id < 0 || record.creationCode < 0) continue;
                const CCode* code = Code_GetByIndex(record.creationCode);
                if (!code || code->index == -1) continue;
                w.U32(static_cast<uint32_t>(code->index));
                w.U64(BytecodeAddress(code));
                w.Text(DebugInfo_InstanceName(nameIndex++));
                w.U32(static_cast<uint32_t>(record.id));
                ++n;
            }
        }
        w.PatchU32(count, n);
    }
}

void WriteTimelines(DebugWriter& w) {
    w.U32(DEBUG_TAG_TIMELINES);
    const int32_t timelines = TimeLine_Count();
    w.U32(static_cast<uint32_t>(timelines));
    for (int32_t t = 0; t < timelines; ++t) {
        const CTimeLine* timeline = TimeLine_Get(t);
        w.Text(timeline ? TimeLine_GetName(t) : nullptr);
        const int32_t moments = timeline ? timeline->GetMomentCount() : 0;
        w.U32(static_cast<uint32_t>(moments));
        for (int32_t m = 0; m < moments; ++m) {
            const CEvent* event = Moment_Event(timeline->GetMomentEvent(m));
            const CCode* code = event ? event->code : nullptr;
            w.U32(static_cast<uint32_t>(timeline->GetMomentTime(m)));
            w.U32(static_cast<uint32_t>(code ? code->index : -1));
            w.U64(BytecodeAddress(code));
        }
    }
}

}  // namespace

int32_t Debug_FirstUnnamedVariable() { return s_firstUnnamedVariable; }

void Debug_WriteGameData(DebugWriter& w) {
    w.U32(DEBUG_TAG_VERSION);
    w.U32(DEBUG_SNAPSHOT_FORMAT);
    w.U32(0);
    WriteCode(w);
    WriteObjects(w);
    WriteScripts(w);
    WriteFunctions(w);
    WriteCreationCode(w);
    WriteTimelines(w);
}
