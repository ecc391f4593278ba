/*
 * Gives scripts asynchronous saving and loading of buffers, singly or in a named group. Script
 * calls turn each transfer into an entry; outside a group the entry becomes a request at once,
 * while inside one it waits in the shared pending state until the group ends. The request takes
 * over its entries, its poll step does the file work, and its process step reports the outcome to
 * the script as an event with a map. Saves carry a copy of their bytes, whereas loads carry a
 * buffer index and hold a use on that buffer, which has to be dropped exactly once: on completion,
 * on refusal or on reset.
 */
#include "data/buffer_async.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_map.h"
#include "data/file_locations.h"
#include "data/async_requests.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/memory_manager.h"
#include "runtime/named_mutex.h"
#include "runtime/text.h"

namespace {

constexpr int32_t kSaveLoadEvent = 72;

struct TransferEntry {
    int32_t buffer = -1;
    std::string name;
    std::string data;  // the bytes to save; empty for a load
    int32_t size = 0;  // bytes to save, or for a load the count (negative: the whole file)
    // For a load, the byte position in the buffer where the file's data goes. Saves leave it at 0,
    // because their offset is already applied when data is copied.
    int32_t offset = 0;
};

// What the script has set up but not yet turned into a request. Only the script functions and the
// reset touch it; a running request works from its own entries and group name. The two save and
// load functions each refuse while the other's list has entries, so at most one of the lists is
// filled.
struct PendingState {
    bool groupOpen = false;
    std::string group;
    std::vector<TransferEntry> loads;  // newest first
    std::vector<TransferEntry> saves;
    std::string subtitle, slotTitle, ps4TitleId, ps4Fingerprint, ps5TitleId, ps5Fingerprint;
    bool showDialog = false, ps5NoSpaceDialog = false, ps5RetrySave = false;
    int32_t savePadIndex = 0, saveSlotSize = 0, vitaOutOfSpace = 0, accountIndex = -1, psCreateBackup = 0;
};

PendingState& Pending() {
    static PendingState state;
    return state;
}

// One transfer in progress. It owns its entries, so a new group can be opened while it is still
// waiting. saveLoadStatus starts at 1 and drops to 0 as soon as one entry fails.
struct ASYNC_SAVE_LOAD_REQ_CONTEXT : HTTP_REQ_CONTEXT {
    ASYNC_SAVE_LOAD_REQ_CONTEXT(std::vector<TransferEntry> list, const std::string& group, bool save);
    std::vector<TransferEntry> entries;
    std::string groupName;
    bool isSave;
    int32_t saveLoadStatus = 1;
    int32_t error = 0;
};

// Drops the use F_BufferLoadAsync took on a buffer. Entries keep an index and not a pointer, so
// the buffer is looked up again here, and one that has gone since is logged and skipped.
void LoseUse(int32_t index) {
    int32_t highest = 0, capacity = 0;
    Buffer_Count(&highest, &capacity);
    if (index < 0 || index >= capacity) {
        if (g_DebugConsole)
            g_DebugConsole->Output("Attempting to dec buffer ref count on buffer with invalid index %d\n", index);
        return;
    }
    IBuffer* b = Buffer_Get(index);
    if (!b) {
        if (g_DebugConsole)
            g_DebugConsole->Output("Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n", index);
        return;
    }
    if (b->m_pendingUses <= 0) {
        if (g_DebugConsole) g_DebugConsole->Output("Decrementing buffer ref count to less than zero\n");
    }
    b->ReleaseUse();
}

// True for names with the Windows extended-length prefix \\?\. These are full paths, so the group
// folder is never put in front of them. Searching backwards from position 0 compares only the
// start of the name.
bool IsLongPath(const std::string& name) { return name.rfind("\\\\?\\", 0) == 0; }

// Reads name from the save area when it exists there, else from the program folder. *tried is
// set when the save area had the file (a failed read there ends the entry).
uint8_t* ReadEither(const std::string& name, int32_t* size, bool* inSaveArea) {
    *inSaveArea = LoadSave_SaveFileExists(name.c_str());
    if (*inSaveArea) return LoadSave_ReadSaveFile(name.c_str(), size);
    return LoadSave_ReadBundleFile(name.c_str(), size);
}

// Does the whole transfer in a single call and marks the request finished; the status test at the
// top keeps a further call from repeating it. A failed entry lowers the status but does not stop
// the ones after it.
void AsyncSaveLoad_Poll(HTTP_REQ_CONTEXT* base) {
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    if (request->status == HTTP_STATUS_FINISHED) return;
    if (request->isSave) {
        char groupPath[1024] = "";
        // If no path can be had for the group, groupPath is emptied and the entries are written
        // under their bare names.
        if (!request->groupName.empty() &&
            LoadSave_SavePath(groupPath, sizeof groupPath, request->groupName.c_str()) != 0)
            groupPath[0] = '\0';
        for (const TransferEntry& e : request->entries) {
            std::string destination = e.name;
            if (!IsLongPath(e.name) && groupPath[0]) destination = std::string(groupPath) + "/" + e.name;
            if (!LoadSave_WriteSaveFile(destination.c_str(), e.data.data(), static_cast<int32_t>(e.data.size())))
                request->saveLoadStatus = 0;
        }
    } else {
        for (const TransferEntry& e : request->entries) {
            IBuffer* b = Buffer_Get(e.buffer);
            // A buffer deleted since the request was made is passed over without lowering the
            // status.
            if (!b) continue;
            int32_t size = 0;
            bool inSaveArea = false;
            uint8_t* bytes = nullptr;
            const bool grouped = !IsLongPath(e.name) && !request->groupName.empty();
            // A request made outside a group has the group name "default", so loading "a.sav"
            // tries "default/a.sav" first and then "a.sav", each in the save area before the
            // program folder. The second name is tried only if the save area lacked the first: a
            // file that exists there but cannot be read fails the entry instead of being replaced
            // by another.
            if (grouped) {
                bytes = ReadEither(request->groupName + "/" + e.name, &size, &inSaveArea);
                if (!bytes && !inSaveArea) bytes = ReadEither(e.name, &size, &inSaveArea);
            } else {
                bytes = ReadEither(e.name, &size, &inSaveArea);
            }
            if (!bytes) {
                request->saveLoadStatus = 0;
                continue;
            }
            if (size > 0) {
                // With a 100-byte file, a requested size of -1 or 500 copies 100 bytes and a size
                // of 40 copies 40. The buffer may grow to take them but does not wrap.
                const int32_t count = e.size < 0 ? size : std::min(e.size, size);
                Buffer_CopyMemoryInto(b, bytes, size, 0, count, e.offset, true, false, false);
            }
            // The bytes read belong to this loop and are freed for an empty file too, which counts
            // as a success.
            MemoryManager::Free(bytes);
        }
    }
    request->status = HTTP_STATUS_FINISHED;
}

// Ends the request: drops the uses its loads held and builds the map the event hands to the
// script. "id" is the number the starting call returned, which is how a script matches the event
// to its request.
int32_t AsyncSaveLoad_Process(HTTP_REQ_CONTEXT* base, void*, int32_t* asyncLoad) {
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    if (!request->isSave) {
        for (const TransferEntry& e : request->entries) LoseUse(e.buffer);
    }
    *asyncLoad = DsMap_CreateWithPairs(3, "id", static_cast<double>(request->requestId), nullptr, "status",
                                       static_cast<double>(request->saveLoadStatus), nullptr, "error",
                                       static_cast<double>(request->error), nullptr);
    return kSaveLoadEvent;
}

ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(std::vector<TransferEntry> list, const std::string& group,
                                                         bool save)
    : HTTP_REQ_CONTEXT(nullptr, 0, AsyncSaveLoad_Process, nullptr, nullptr, false),
      entries(std::move(list)), groupName(group), isSave(save) {
    // Set after the base is constructed, while Buffer_AsyncRequest still holds the HTTP mutex.
    poll = AsyncSaveLoad_Poll;
}

// Makes the request for the entries; -1 (and the load entries' uses dropped) when refused.
int32_t Buffer_AsyncRequest(bool save, std::vector<TransferEntry> entries, const std::string& group) {
    PendingState& p = Pending();
    // The entries came in by value, so clearing the pending lists cannot touch them. It also
    // leaves a list that was moved from definitely empty, which the mixing checks of the next
    // calls rely on.
    p.loads.clear();
    p.saves.clear();
    if (!save) {
        const int32_t count = static_cast<int32_t>(entries.size());
        // Only a list of two or more is checked; a single load may come from the program folder.
        // One bundled name refuses the whole list, and the uses of all its entries are dropped
        // here because no request will exist to do it later.
        if (count > 1) {
            for (const TransferEntry& e : entries) {
                if (g_DebugConsole) g_DebugConsole->Output("LOAD: checking file %s\n", e.name.c_str());
                if (LoadSave_BundleFileExists(e.name.c_str())) {
                    if (g_DebugConsole) g_DebugConsole->Output("LOAD: numFiles %d, numBundleFiles %d\n", count, 1);
                    for (const TransferEntry& dropped : entries) LoseUse(dropped.buffer);
                    Runtime_ReportError("Do not mix buffer loads from bundle and savedata in one group.");
                    return -1;
                }
            }
        }
        if (g_DebugConsole) g_DebugConsole->Output("LOAD: numFiles %d, numBundleFiles %d\n", count, 0);
    }
    CNamedMutexLock lock(Async_HttpMutex());
    auto* request = new ASYNC_SAVE_LOAD_REQ_CONTEXT(std::move(entries), group, save);
    // The id is read before the lock is released, since the lock lives until the return value has
    // been computed.
    return request->requestId;
}

#define ASYNC_BUILTIN(name) \
    void name([[maybe_unused]] RValue& result, VXObjectBase*, VXObjectBase*, [[maybe_unused]] int argc, \
              [[maybe_unused]] RValue* argv)

inline RValue* A(RValue* argv, int argc, int i) { return Arg_OrUndefined(argv, argc, i); }
inline int32_t Int(RValue* argv, int argc, int i) { return Arg_GetInt32(A(argv, argc, i), 0); }

ASYNC_BUILTIN(F_BufferAsyncGroupBegin) {
    PendingState& p = Pending();
    if (p.groupOpen) {
        Runtime_ReportError("only one buffer group at a time");
        return;
    }
    const char* name = Arg_GetString(A(argv, argc, 0), 0);
    // The name becomes a folder in front of the entry names, so a separator in it would change the
    // path. An empty name passes, and its entries then use their bare names.
    if (std::strpbrk(name, " \t\r\n\\/")) {
        Runtime_ReportError("Group name should not contain whitespace or slash characters.");
        return;
    }
    p.group = name;
    p.groupOpen = true;
}

ASYNC_BUILTIN(F_BufferSaveAsync) {
    result = -1.0;
    PendingState& p = Pending();
    if (!p.loads.empty()) {
        Runtime_ReportError("mixing async save and loads in the same group");
        return;
    }
    const int32_t index = Int(argv, argc, 0);
    IBuffer* b = Buffer_GetReported(index);
    if (!b) return;
    TransferEntry e;
    e.buffer = index;
    e.name = Arg_GetString(A(argv, argc, 1), 0);
    const int64_t used = b->m_usedSize;
    // Offset and size are held to the used bytes, in 64 bits so that their sum cannot overflow.
    // With 100 bytes used and offset 30, a size of -1 or 80 becomes 70; an offset of 150 becomes
    // 100 and leaves nothing to save.
    const int64_t offset = std::clamp<int64_t>(Int(argv, argc, 2), 0, used);
    int64_t size = Int(argv, argc, 3);
    if (size < 0 || offset + size > used) size = used - offset;
    // The bytes are copied now, so the script may change or delete the buffer before the file is
    // written, and a save needs no use on it.
    e.data.assign(reinterpret_cast<const char*>(b->m_pData) + offset, static_cast<size_t>(size));
    e.size = static_cast<int32_t>(size);
    if (p.groupOpen) {
        // Entries go in at the front, so a group runs in reverse call order: A then B is written
        // as B, A. The result stays -1, as only the end of the group yields a request id.
        p.saves.insert(p.saves.begin(), std::move(e));
        return;
    }
    std::vector<TransferEntry> list;
    list.push_back(std::move(e));
    result = static_cast<double>(Buffer_AsyncRequest(true, std::move(list), "default"));
}

ASYNC_BUILTIN(F_BufferLoadAsync) {
    result = -1.0;
    PendingState& p = Pending();
    if (!p.saves.empty()) {
        Runtime_ReportError("mixing async save and loads in the same group");
        return;
    }
    const int32_t index = Int(argv, argc, 0);
    IBuffer* b = Buffer_GetReported(index);
    if (!b) return;
    TransferEntry e;
    e.buffer = index;
    e.name = Arg_GetString(A(argv, argc, 1), 0);
    e.offset = Int(argv, argc, 2);
    e.size = Int(argv, argc, 3);
    // Taken after every early return, so a refused call leaves no use behind. From here the entry
    // has to reach a request or BufferAsync_Reset for the use to be dropped.
    b->AddUse();
    if (p.groupOpen) {
        p.loads.insert(p.loads.begin(), std::move(e));
        return;
    }
    std::vector<TransferEntry> list;
    list.push_back(std::move(e));
    result = static_cast<double>(Buffer_AsyncRequest(false, std::move(list), "default"));
}

ASYNC_BUILTIN(F_BufferAsyncGroupEnd) {
    result = -1.0;
    PendingState& p = Pending();
    if (!p.groupOpen) {
        Runtime_ReportError("no matching buffer_group_begin");
        return;
    }
    if (p.loads.empty() && p.saves.empty()) {
        Runtime_ReportError("no content in group to save");
        return;
    }
    // One list is known to be filled and the other empty, so an empty load list means a save.
    const bool save = p.loads.empty();
    std::vector<TransferEntry> list = std::move(save ? p.saves : p.loads);
    // Copied before the pending name is cleared, as the request still needs it. The group is
    // closed before the request is made, so a refused load does not leave it open.
    const std::string group = p.group;
    p.accountIndex = -1;
    p.groupOpen = false;
    p.group.clear();
    result = static_cast<double>(Buffer_AsyncRequest(save, std::move(list), group));
}

// Stores one option by name. The text options and showdialog return 1; the others return 0 even
// when they are recognised, just as an unknown name does. Apart from accountindex, which goes back
// to -1 when a group ends, stored options last until BufferAsync_Reset.
ASYNC_BUILTIN(F_BufferAsyncGroupOption) {
    result = 0.0;
    PendingState& p = Pending();
    RValue* nameValue = A(argv, argc, 0);
    std::string name;
    if (nameValue->Kind() == KIND_STRING) {
        name = nameValue->AsCStringOrEmpty();
    } else {
        char* text = RValue_ToText(nameValue);
        name = text ? text : "";
        MemFree(text);
    }
    RValue* value = A(argv, argc, 1);
    // Called only in the branches that take text, so a numeric option's value is never read as a
    // string.
    auto text = [&] { return std::string(Arg_GetString(value, 0)); };
    if (name == "subtitle") {
        p.subtitle = text();
        result = 1.0;
    } else if (name == "slottitle") {
        p.slotTitle = text();
        result = 1.0;
    } else if (name == "ps4_titleid" || name == "ps4_fingerprint" || name == "ps5_titleid" ||
               name == "ps5_fingerprint") {
        std::string& slot = name == "ps4_titleid"       ? p.ps4TitleId
                            : name == "ps4_fingerprint" ? p.ps4Fingerprint
                            : name == "ps5_titleid"     ? p.ps5TitleId
                                                        : p.ps5Fingerprint;
        slot = text();
        result = 1.0;
    } else if (name == "showdialog") {
        p.showDialog = Arg_GetBool(value, 0);
        result = 1.0;
    } else if (name == "savepadindex") {
        p.savePadIndex = Arg_GetInt32(value, 0);
    } else if (name == "saveslotsize") {
        p.saveSlotSize = Arg_GetInt32(value, 0);
    } else if (name == "vita_outofspace_msg") {
        p.vitaOutOfSpace = Arg_GetInt32(value, 0);
    } else if (name == "accountindex") {
        p.accountIndex = Arg_GetInt32(value, 0);
    } else if (name == "ps_create_backup") {
        p.psCreateBackup = Arg_GetInt32(value, 0);
    } else if (name == "ps5_nospace_dialog") {
        p.ps5NoSpaceDialog = Arg_GetInt32(value, 0) != 0;
    } else if (name == "ps5_retrysavewhennospace") {
        p.ps5RetrySave = Arg_GetInt32(value, 0) != 0;
    } else if (name == "temprloc") {
        // The folder may then be written through the save mapping.
        FileAccess_AddAllowed(FileAccessList::Write, text().c_str(), true);
    } else if (g_DebugConsole) {
        g_DebugConsole->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", name.c_str());
    }
}

const BuiltinDef kAsyncBuiltins[] = {
    {"buffer_save_async", F_BufferSaveAsync, 4},
    {"buffer_load_async", F_BufferLoadAsync, 4},
    {"buffer_async_group_begin", F_BufferAsyncGroupBegin, 1},
    {"buffer_async_group_end", F_BufferAsyncGroupEnd, 0},
    {"buffer_async_group_option", F_BufferAsyncGroupOption, 2},
};

}  // namespace

void BufferAsync_RegisterBuiltins() {
    Function_AddGroup(kAsyncBuiltins, static_cast<int32_t>(sizeof kAsyncBuiltins / sizeof kAsyncBuiltins[0]));
}

// Drops the uses of loads still waiting in an open group, then returns the state to its defaults.
// The uses must go first, because the assignment discards the list that names the buffers.
// Requests already made are not affected and drop their own uses in AsyncSaveLoad_Process.
void BufferAsync_Reset() {
    for (const TransferEntry& e : Pending().loads) {
        if (IBuffer* b = Buffer_Get(e.buffer)) b->ReleaseUse();
    }
    Pending() = PendingState{};
}
