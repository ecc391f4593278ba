// The table of runner routines that native extension libraries receive. Slot order and size
// are fixed: compiled libraries index it by position.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "assets/sprite.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/digest.h"
#include "data/ds_list.h"
#include "host/builtins_platform.h"
#include "host/header_chunk.h"
#include "host/runner_folders.h"
#include "platform/files.h"
#include "runtime/named_mutex.h"
#include "data/ds_map.h"
#include "data/file_locations.h"
#include "data/http_transport.h"
#include "host/extensions.h"
#include "host/frame_loop.h"
#include "platform/clock.h"
#include "runtime/array.h"
#include "data/async_requests.h"
#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/element.h"
#include "runtime/function_table.h"
#include "runtime/object.h"
#include "runtime/script.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"
#include "runtime/timing.h"
#include "runtime/variables.h"

namespace {

// A runner word that libraries may read; the runner never changes it.
int32_t s_spareWord = 0;
// The id the next asynchronous request takes, as libraries see it.
int32_t s_requestCounter = 0;

void DebugPrint(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_DebugConsole->Output("%s", text);
}

void ReleasePrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> text(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    g_ReleaseConsole->Output("%s", text.data());
}

double ToDouble(const RValue* v) { return static_cast<double>(*v); }
void Copy(RValue* to, const RValue* from) { *to = *from; }
int32_t KindOf(const RValue* v) { return static_cast<int32_t>(v->kind & KIND_MASK); }
void Release(RValue* v) { RValue_SetUndefined(v); }
void SetString(RValue* v, const char* text) { RValue_SetString(v, text ? text : ""); }
void ArrayFromReals(RValue* out, int32_t count, const double* reals) {
    RefDynamicArrayOfRValue* array = Array_Create(out, count > 0 ? count : 0);
    for (int32_t i = 0; i < count; ++i) array->elements[i] = reals[i];
}
bool FindFunction(const char* name, int32_t* id) { return Function_Find(name, id); }
bool BundlePath(const char* name, char* out, int32_t size) {
    return LoadSave_BundlePath(out, size, name) == 0 && out[0] != '\0';
}
bool SavePath(const char* name, char* out, int32_t size) {
    return LoadSave_SavePath(out, size, name) == 0 && out[0] != '\0';
}
void NewStruct(RValue* out) { Struct_New(out); }

VXObjectBase* StructOf(RValue* v) { return v ? v->AsObject() : nullptr; }
void PutBool(RValue* s, const char* name, bool value) {
    if (VXObjectBase* o = StructOf(s)) o->PutBool(name, value);
}
void PutReal(RValue* s, const char* name, double value) {
    if (VXObjectBase* o = StructOf(s)) o->PutReal(name, value);
}
void PutInt(RValue* s, const char* name, int value) {
    if (VXObjectBase* o = StructOf(s)) o->PutInt(name, value);
}
void PutValue(RValue* s, const char* name, RValue* value) {
    if (VXObjectBase* o = StructOf(s)) o->PutValue(name, *value);
}
void PutString(RValue* s, const char* name, const char* value) {
    if (VXObjectBase* o = StructOf(s)) o->PutString(name, value ? value : "");
}
void PutInt64(RValue* s, const char* name, int64_t value) {
    if (VXObjectBase* o = StructOf(s)) o->PutInt64(name, value);
}
RValue* FindMember(RValue* s, const char* name) {
    VXObjectBase* o = StructOf(s);
    return o ? o->FindMemberByName(name) : nullptr;
}

// Writes up to *count member names of the struct, stores how many, returns the member count.
int32_t MemberNames(RValue* s, const char** names, int32_t* count) {
    VXObjectBase* o = StructOf(s);
    const int32_t room = count ? *count : 0;
    int32_t written = 0, total = 0;
    if (o && o->members) {
        for (const auto& entry : *o->members) {
            ++total;
            if (written < room && names) names[written++] = Variable_GetName(entry.key);
        }
    }
    if (count) *count = written;
    return total;
}

RValue* ArgObject(RValue* args, int32_t n) {
    if (args && (args[n].kind & KIND_MASK) == KIND_OBJECT) return &args[n];
    Runtime_ReportError("%s argument %d incorrect type (%s) expecting a struct (object)",
                        Builtin_CurrentName(), n + 1,
                        args ? RValue_KindName(&args[n]) : "undefined");
    return nullptr;
}

void OptionValue(const char* extension, const char* option, RValue* out) {
    Extension_GetOptionValue(Extension_Find(extension), option, out);
}
// The text stays valid until the next call.
const char* OptionString(const char* extension, const char* option) {
    static char* held = nullptr;
    RValue value;
    OptionValue(extension, option, &value);
    MemFree(held);
    held = RValue_ToText(&value);
    return held;
}
double OptionReal(const char* extension, const char* option) {
    RValue value;
    OptionValue(extension, option, &value);
    return value.real;
}

int32_t ArrayLength(const RValue* v) {
    if ((v->kind & KIND_MASK) == KIND_ARRAY && v->arr) return v->arr->length;
    return -1;
}

// HTTP requests with their last argument fixed: cookies are kept.
HTTP_REQ_CONTEXT* HttpRequestAdapter(const char* url, const char* method, const char* headers, const void* body,
                                     HttpProcessCallback process, HttpRequestCallback cleanup, void* userData,
                                     int32_t bodySize) {
    return LoadSave_HttpRequest(url, method, headers, body, process, cleanup, userData, bodySize, false);
}

CNamedMutex* MutexCreate(const char* name) { return new (std::nothrow) CNamedMutex(name); }
void MutexDestroy(CNamedMutex* m) { delete m; }
void MutexLock(CNamedMutex* m) {
    if (m) m->Lock();
}
void MutexUnlock(CNamedMutex* m) {
    if (m) m->Unlock();
}

// Copies a buffer's used bytes into a new tracked block.
// The buffer routines hold the frame lock, so a library's own thread sees buffers only between
// frames (the lock is recursive: calls from the main thread inside a frame pass).
bool BufferContents(int32_t index, void** out, int32_t* size) {
    CNamedMutexLock hold(FrameLoop_Lock());
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) return false;
    *out = nullptr;
    *size = 0;
    if (buffer->m_usedSize > 0) {
        *out = MemAlloc(static_cast<size_t>(buffer->m_usedSize));
        std::memcpy(*out, buffer->m_pData, static_cast<size_t>(buffer->m_usedSize));
        *size = buffer->m_usedSize;
    }
    return true;
}
int32_t MemoryIntoBuffer(int32_t index, int32_t offset, const void* source, int32_t size, bool grow, bool wrap) {
    CNamedMutexLock hold(FrameLoop_Lock());
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) return -1;
    return Buffer_CopyMemoryInto(buffer, static_cast<const uint8_t*>(source), size, 0, size, offset, grow, wrap,
                                 false);
}
int32_t BufferPosition(IBuffer* buffer) { return buffer ? buffer->m_position : 0; }
void* BufferData(IBuffer* buffer) { return buffer ? buffer->m_pData : nullptr; }

int32_t ListCreate() { return DsList_CreateIndex(); }
void ListIntoMap(int32_t map, const char* key, int32_t list) { DsMap_AddListLocked(map, key, list); }
void MapIntoList(int32_t list, int32_t map) { DsList_AddMapLocked(list, map); }
void ListClear(int32_t list) { DsList_ClearLocked(list); }
void ListAddInt64(int32_t list, int64_t value) {
    DsMutexLock hold;
    DsList_AddInt64(list, value);
}
bool MapAddBool(int32_t map, const char* key, bool value) {
    DsMutexLock hold;
    return DsMap_AddBool(map, key, value ? 1 : 0);
}
bool MapAddValue(int32_t map, const char* key, const RValue* value) {
    DsMutexLock hold;
    CDS_Map* m = DsMap_Get(map);
    if (!m || !key || !value) return false;
    RValue k;
    RValue_SetString(&k, key);
    return m->Add(k, *value);
}

bool Base64Checked(const uint8_t* source, size_t length, char* destination, size_t size) {
    if (size < 4 || size / 4 - 1 < (length + 2) / 3) return false;
    return Base64Encode(source, length, destination, size);
}

void AllowBundleFolder(const char* path) { FileAccess_AddFolderOnce(FileAccessList::Read, path); }
void AllowBundleFile(const char* path) { FileAccess_AddFileOnce(FileAccessList::Read, path); }
void AllowSaveFolder(const char* path) { FileAccess_AddFolderOnce(FileAccessList::Write, path); }
void AllowSaveFile(const char* path) { FileAccess_AddFileOnce(FileAccessList::Write, path); }
bool BundleFolderAllowed(const char* path) { return FileAccess_IsAllowedDirectory(FileAccessList::Read, path); }
bool SaveFileAllowed(const char* path) { return FileAccess_IsAllowed(FileAccessList::Write, path); }
void AllowBundle(const char* path, bool isDirectory) { FileAccess_AddAllowed(FileAccessList::Read, path, isDirectory); }
bool IsFolder(const char* path) { return path && Files_IsDirectory(path); }

// The save-folder prefix; stays valid until the next call.
const char* SavePrefix() {
    static std::string held;
    held = GetSavePrePend();
    return held.c_str();
}
bool HeaderFlag16() { return (g_GameHeader.optionFlags & 0x10000u) != 0; }

template <typename F>
void* Slot(F f) {
    return reinterpret_cast<void*>(f);
}

}  // namespace

void Extension_FillRunnerInterface(void** s) {
    for (size_t i = 0; i < EXTENSION_INTERFACE_SLOTS; ++i) s[i] = nullptr;
    s[0] = Slot(&DebugPrint);
    s[1] = Slot(&ReleasePrint);
    s[2] = Slot(&MessageBoxUTF8);
    s[3] = Slot(static_cast<void (*)(const char*, ...)>(&Runtime_ReportError));
    s[4] = Slot(&MemAlloc);
    s[5] = Slot(&MemRealloc);
    s[6] = Slot(&MemFree);
    s[7] = Slot(&MemStrDup);
    s[8] = Slot(&Arg_GetBool);
    s[9] = Slot(&Arg_GetFloat);
    s[10] = Slot(&Arg_GetReal);
    s[11] = Slot(&Arg_GetInt32);
    s[12] = Slot(&Arg_GetUInt32);
    s[13] = Slot(&Arg_GetInt64);
    s[14] = Slot(&Arg_GetPointer);
    s[15] = Slot(&Arg_GetPtrOrNumber);
    s[16] = Slot(&Arg_GetString);
    s[17] = Slot(&RValue_ToBool);
    s[18] = Slot(&ToDouble);
    s[19] = Slot(&RValue_ToPtr);
    s[20] = Slot(&RValue_ToInt64);
    s[21] = Slot(&RValue_ToInt32);
    s[22] = Slot(&RValue_GetHashKey);
    s[23] = Slot(&RValue_SetIndexed);
    s[24] = Slot(&RValue_GetIndexed);
    s[25] = Slot(&Copy);
    s[26] = Slot(&KindOf);
    s[27] = Slot(&Release);
    s[28] = Slot(&SetString);
    s[29] = Slot(&ArrayFromReals);
    s[30] = Slot(&Script_FindIdByName);
    s[32] = Slot(&FindFunction);
    s[33] = Slot(&LoadSave_HttpGet);
    s[34] = Slot(&LoadSave_HttpPost);
    s[35] = Slot(&HttpRequestAdapter);
    s[36] = Slot(&Sprite_HttpProcess);
    s[37] = Slot(&Sprite_HttpCleanup);
    s[38] = Slot(&Sprite_NewSlot);
    s[39] = Slot(&Timer_GetMicros);
    s[40] = Slot(&Timing_Sleep);
    s[41] = Slot(&MutexCreate);
    s[42] = Slot(&MutexDestroy);
    s[43] = Slot(&MutexLock);
    s[44] = Slot(&MutexUnlock);
    s[45] = Slot(&Async_PostMapEvent);
    s[46] = Slot(&Async_PostMapBufferEvent);
    s[47] = Slot(&DsMap_CreateWithPairs);
    s[48] = Slot(&DsMap_AddRealLocked);
    s[49] = Slot(&DsMap_AddStringLocked);
    s[50] = Slot(&DsMap_AddInt64Locked);
    s[51] = Slot(&BufferContents);
    s[52] = Slot(&MemoryIntoBuffer);
    s[53] = Slot(&Buffer_Create);
    s[54] = &s_spareWord;
    s[55] = &s_requestCounter;
    s[56] = Slot(&ListCreate);
    s[57] = Slot(&ListIntoMap);
    s[58] = Slot(&MapIntoList);
    s[59] = Slot(&DsMap_ClearLocked);
    s[60] = Slot(&ListClear);
    s[61] = Slot(&LoadSave_BundleFileExists);
    s[62] = Slot(&BundlePath);
    s[63] = Slot(&LoadSave_SaveFileExists);
    s[64] = Slot(&SavePath);
    s[65] = Slot(&Base64Checked);
    s[66] = Slot(&ListAddInt64);
    s[67] = Slot(&AllowBundleFolder);
    s[68] = Slot(&AllowBundleFile);
    s[69] = Slot(&AllowSaveFolder);
    s[70] = Slot(&AllowSaveFile);
    s[71] = Slot(&RValue_KindName);
    s[72] = Slot(&MapAddBool);
    s[73] = Slot(&MapAddValue);
    s[74] = Slot(&DsMap_Destroy);
    s[75] = Slot(&NewStruct);
    s[76] = Slot(&PutBool);
    s[77] = Slot(&PutReal);
    s[78] = Slot(&PutInt);
    s[79] = Slot(&PutValue);
    s[80] = Slot(&PutString);
    s[81] = Slot(&BundleFolderAllowed);
    s[82] = Slot(&SaveFileAllowed);
    s[83] = Slot(&AllowBundle);
    s[84] = Slot(&IsFolder);
    s[85] = Slot(&Buffer_Get);
    s[86] = Slot(&BufferPosition);
    s[87] = Slot(&BufferData);
    s[88] = Slot(&SavePrefix);
    s[89] = Slot(&PutInt);
    s[90] = Slot(&PutInt64);
    s[91] = Slot(&FindMember);
    s[92] = Slot(&MemberNames);
    s[93] = Slot(&ArgObject);
    s[94] = Slot(&OptionValue);
    s[95] = Slot(&OptionString);
    s[96] = Slot(&OptionReal);
    s[97] = Slot(&HeaderFlag16);
    s[98] = Slot(&ArrayLength);
}
