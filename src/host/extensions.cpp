#include "host/extensions.h"

#include <cstdlib>
#include <cstring>

#include "data/digest.h"
#include "data/file_locations.h"
#include "gamedata/gamedata_view.h"
#include "host/external_calls.h"
#include "host/options.h"
#include "platform/dynamic_library.h"
#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/object.h"
#include "runtime/script.h"
#include "runtime/shared_string.h"
#include "runtime/services.h"
#include "world/instance.h"

namespace {

std::vector<std::unique_ptr<CExtensionPackage>> s_packages;
int32_t s_highestId = 0;
std::vector<int32_t> s_libraryIndex;
std::vector<int32_t> s_callKind;

bool IsMaker(const CExtensionPackage& p) { return p.folderName == EXTENSION_MAKER_FOLDER; }

bool IsScriptFile(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && name.compare(dot + 1, 3, "zsc") == 0;
}

// ---- Reading the chunk --------------------------------------------------------------------------

bool Text(GameDataView& file, uint32_t offset, std::string* out) {
    const char* text = nullptr;
    if (!file.StringAt(offset, &text)) return false;
    *out = text ? text : "";
    return true;
}

// A list of u32 entries: a signed count (0 or less: empty) and the entries, inside the file.
bool List(GameDataView& file, uint32_t offset, const char* what, std::vector<uint32_t>* out) {
    if (offset == 0) return file.Fail("EXTN: %s offset is 0", what);
    int32_t count = 0;
    if (!file.I32At(offset, &count)) return false;
    out->clear();
    if (count <= 0) return true;
    if (!file.CheckCount(offset + 4, static_cast<uint32_t>(count), 4)) return false;
    out->resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        if (!file.U32At(offset + 4 + 4 * static_cast<uint32_t>(i), &(*out)[static_cast<size_t>(i)])) return false;
    return true;
}

bool ReadFunction(GameDataView& file, uint32_t at, CExtensionFunction* f) {
    uint32_t name = 0, external = 0;
    int32_t id = 0, kind = 0, ret = 0, count = 0;
    if (!file.U32At(at, &name) || !file.I32At(at + 4, &id) || !file.I32At(at + 8, &kind) ||
        !file.I32At(at + 12, &ret) || !file.U32At(at + 16, &external) || !file.I32At(at + 20, &count))
        return false;
    if (id < 0 || id > EXTENSION_MAX_ID)
        return file.Fail("EXTN: function id %d outside 0 to %d", id, EXTENSION_MAX_ID);
    if (!Text(file, name, &f->name) || !Text(file, external, &f->externalName)) return false;
    f->id = id;
    f->kind = kind;
    f->returnType = ret;
    f->argumentCount = count < 0 ? 0 : count;
    const int32_t stored = f->argumentCount < 16 ? f->argumentCount : 16;
    for (int32_t i = 0; i < stored; ++i)
        if (!file.I32At(at + 24 + 4 * static_cast<uint32_t>(i), &f->argumentTypes[i])) return false;
    return true;
}

bool ReadFile(GameDataView& file, uint32_t at, CExtensionFile* f) {
    uint32_t name = 0, final = 0, init = 0;
    if (!file.U32At(at, &name) || !file.U32At(at + 4, &final) || !file.U32At(at + 8, &init) ||
        !file.I32At(at + 12, &f->kind))
        return false;
    if (!Text(file, name, &f->name) || !Text(file, final, &f->finalFunction) || !Text(file, init, &f->initFunction))
        return false;
    std::vector<uint32_t> functions;
    if (!List(file, at + 16, "function list", &functions)) return false;
    f->functions.resize(functions.size());
    for (size_t i = 0; i < functions.size(); ++i) {
        if (functions[i] == 0) return file.Fail("EXTN: function record offset is 0");
        if (!ReadFunction(file, functions[i], &f->functions[i])) return false;
    }
    return true;
}

bool ReadPackage(GameDataView& file, uint32_t at, CExtensionPackage* p) {
    uint32_t texts[4] = {}, fileList = 0, optionList = 0;
    for (uint32_t i = 0; i < 4; ++i)
        if (!file.U32At(at + 4 * i, &texts[i])) return false;
    if (!file.U32At(at + 16, &fileList) || !file.U32At(at + 20, &optionList)) return false;
    std::string folder;
    if (!Text(file, texts[0], &folder) || !Text(file, texts[1], &p->name) || !Text(file, texts[2], &p->version) ||
        !Text(file, texts[3], &p->fourth))
        return false;
    if (texts[0] != 0) p->folderName = folder;
    std::vector<uint32_t> entries;
    if (!List(file, fileList, "file list", &entries)) return false;
    p->files.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i] != 0 && !ReadFile(file, entries[i], &p->files[i])) return false;
    if (!List(file, optionList, "option list", &entries)) return false;
    p->options.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i] == 0) continue;
        CExtensionOption& o = p->options[i];
        uint32_t name = 0, value = 0;
        if (!file.U32At(entries[i], &name) || !file.U32At(entries[i] + 4, &value) ||
            !file.I32At(entries[i] + 8, &o.kind) || !Text(file, name, &o.name) || !Text(file, value, &o.value))
            return false;
    }
    return true;
}

// ---- Values -------------------------------------------------------------------------------------

void TypedValue(const CExtensionOption& o, RValue* out) {
    const size_t capacity = o.value.size() * 3 / 4 + 4;
    std::vector<uint8_t> buffer(capacity, 0);
    Base64Decode(o.value.c_str(), capacity, buffer.data(), true);
    const char* text = reinterpret_cast<const char*>(buffer.data());
    switch (o.kind) {
        case 0: *out = RValue(std::strcmp(text, "True") == 0); break;
        case 1: *out = std::strtod(text, nullptr); break;
        case 2: RValue_SetString(out, text); break;
        default: RValue_SetUndefined(out); break;
    }
}

const CExtensionPackage* PackageAt(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(s_packages.size())) return nullptr;
    return s_packages[static_cast<size_t>(index)].get();
}

// ---- Init and final passes -----------------------------------------------------------------------

bool RunPass(bool initialise) {
    for (const auto& package : s_packages) {
        if (!package) continue;
        for (const CExtensionFile& file : package->files) {
            const std::string& name = initialise ? file.initFunction : file.finalFunction;
            if (name.empty()) continue;
            // A scratch instance at (0, 0) with id 0 is self and other; it goes after the file.
            struct Scratch {
                CInstance* instance = new CInstance(0.0f, 0.0f, 0, 0, false);
                ~Scratch() { Instance_LetGo(instance); }
            } scratch;
            VXObjectBase* self = reinterpret_cast<VXObjectBase*>(scratch.instance);
            const int32_t script = Script_FindIndexByName(("zsc_Script_" + name).c_str());
            if (script >= 0) {
                if (!Script_Perform(script, self, self, 0, nullptr, nullptr)) {
                    Error_Report(Error_LastText(), true, true);
                    return false;
                }
                continue;
            }
            const CExtensionFunction* found = nullptr;
            for (const CExtensionFile& f : package->files)
                for (const CExtensionFunction& fn : f.functions)
                    if (!found && fn.name == name) found = &fn;
            if (!found) {
                char text[1024];
                std::snprintf(text, sizeof text,
                              initialise ? "Could not locate initialization function %s"
                                         : "Could not locate finalization function %s",
                              name.c_str());
                Error_Report(text, true, true);
                return false;
            }
            if (found->id >= 0 && found->id <= s_highestId && s_callKind[static_cast<size_t>(found->id)] == 0) {
                RValue result;
                DLL_Call(self, self, s_libraryIndex[static_cast<size_t>(found->id)], 0, nullptr, &result);
            }
        }
    }
    return true;
}

using InitialiseExport = void (*)(const void* runner, size_t size);

}  // namespace

CExtensionPackage::CExtensionPackage() : folderName("temp" + std::to_string(std::rand() % 999)) {}

bool Extension_Load(GameDataView& file, const GameDataChunk& chunk) {
    Extension_Clear();
    std::vector<uint32_t> offsets;
    int32_t count = 0;
    if (!file.I32At(chunk.payloadOffset, &count)) return false;
    if (count > 0) {
        if (!file.CheckCount(chunk.payloadOffset + 4, static_cast<uint32_t>(count), 4)) return false;
        for (int32_t i = 0; i < count; ++i) {
            uint32_t at = 0;
            if (!file.U32At(chunk.payloadOffset + 4 + 4 * static_cast<uint32_t>(i), &at)) return false;
            offsets.push_back(at);
        }
    }
    std::vector<std::unique_ptr<CExtensionPackage>> packages;
    for (uint32_t at : offsets) {
        if (at == 0) {
            packages.emplace_back();
            continue;
        }
        auto package = std::make_unique<CExtensionPackage>();
        if (!ReadPackage(file, at, package.get())) return false;
        packages.push_back(std::move(package));
    }
    s_packages = std::move(packages);
    return true;
}

void Extension_Prepare() {
    s_highestId = 0;
    for (const auto& p : s_packages)
        if (p && !IsMaker(*p))
            for (const CExtensionFile& f : p->files)
                for (const CExtensionFunction& fn : f.functions)
                    if (fn.id > s_highestId) s_highestId = fn.id;
    s_libraryIndex.assign(static_cast<size_t>(s_highestId) + 1, -1);
    s_callKind.assign(static_cast<size_t>(s_highestId) + 1, -1);
    for (const auto& p : s_packages) {
        if (!p || IsMaker(*p)) continue;
        for (CExtensionFile& f : p->files) {
            if (IsScriptFile(f.name)) continue;
            for (CExtensionFunction& fn : f.functions) {
                fn.package = p.get();
                bool text[17] = {};
                for (int32_t i = 0; i < 17; ++i) text[i] = fn.ArgumentType(i) == 1;
                const int32_t index = DLL_Define(f.name.c_str(), fn.externalName.c_str(), fn.kind != 12,
                                                 fn.argumentCount, text, fn.returnType == 1);
                s_libraryIndex[static_cast<size_t>(fn.id)] = index;
                s_callKind[static_cast<size_t>(fn.id)] = 0;
            }
            if (void* address = DLL_FindInitialiser(f.name.c_str())) {
                void* slots[EXTENSION_INTERFACE_SLOTS] = {};
                Extension_FillRunnerInterface(slots);
                reinterpret_cast<InitialiseExport>(address)(slots, sizeof slots);
            }
        }
    }
}

bool Extension_Initialize() { return RunPass(true); }
bool Extension_Finalize() { return RunPass(false); }

bool Extension_CallFunction(VXObjectBase* self, VXObjectBase* other, int32_t id, int32_t argc, RValue* args,
                            RValue* result) {
    if (id < 0 || id > s_highestId || s_callKind.empty() || s_callKind[static_cast<size_t>(id)] != 0) return false;
    DLL_Call(self, other, s_libraryIndex[static_cast<size_t>(id)], argc, args, result);
    return true;
}

bool Extension_CallById(VXObjectBase* self, VXObjectBase* other, int32_t id, int32_t argc, RValue* args,
                        RValue* result) {
    return Extension_CallFunction(self, other, id - EXTENSION_ID_BASE, argc, args, result);
}

int32_t Extension_Find(const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < s_packages.size(); ++i)
        if (s_packages[i] && s_packages[i]->name == name) return static_cast<int32_t>(i);
    return -1;
}

int32_t Extension_FindFunctionId(const char* name) {
    if (!name) return -1;
    for (const auto& p : s_packages)
        if (p)
            for (const CExtensionFile& f : p->files)
                for (const CExtensionFunction& fn : f.functions)
                    if (fn.name == name) return fn.id;
    return -1;
}

void Extension_GetVersion(int32_t index, RValue* out) {
    const CExtensionPackage* p = PackageAt(index);
    if (!p) return RValue_SetUndefined(out);
    RValue_SetString(out, p->version.c_str());
}

void Extension_GetOptionCount(int32_t index, RValue* out) {
    const CExtensionPackage* p = PackageAt(index);
    if (!p) return RValue_SetUndefined(out);
    *out = static_cast<double>(p->options.size());
}

void Extension_GetOptionNames(int32_t index, RValue* out) {
    const CExtensionPackage* p = PackageAt(index);
    if (!p) return RValue_SetUndefined(out);
    RefDynamicArrayOfRValue* array = Array_Create(out, static_cast<int32_t>(p->options.size()));
    for (size_t i = 0; i < p->options.size(); ++i) RValue_SetString(&array->elements[i], p->options[i].name.c_str());
}

void Extension_GetOptions(int32_t index, RValue* out) {
    const CExtensionPackage* p = PackageAt(index);
    if (!p) return RValue_SetUndefined(out);
    Struct_New(out);
    VXObjectBase* object = out->AsObject();
    for (const CExtensionOption& o : p->options) {
        // Every option of a name takes the first such option's value.
        const CExtensionOption* first = &o;
        for (const CExtensionOption& e : p->options)
            if (e.name == o.name) {
                first = &e;
                break;
            }
        RValue value;
        TypedValue(*first, &value);
        object->PutValue(o.name.c_str(), value);
    }
}

void Extension_GetOptionValue(int32_t index, const char* option, RValue* out) {
    const CExtensionPackage* p = PackageAt(index);
    RValue_SetUndefined(out);
    if (!p || !option) return;
    for (const CExtensionOption& o : p->options)
        if (o.name == option) return TypedValue(o, out);
}

int32_t Extension_PreGraphicsInit(const char* fileList, const char* function, const char* argument) {
    const std::string list = fileList ? fileList : "";
    size_t start = 0;
    while (start <= list.size()) {
        size_t bar = list.find('|', start);
        if (bar == std::string::npos) bar = list.size();
        const std::string piece = list.substr(start, bar - start);
        start = bar + 1;
        if (piece.empty()) continue;
        // Libraries load from the program folder only; a file of that name in the save area is ignored.
        const std::string path = DLL_ResolvePath(piece.c_str());
        if (!path.empty() && LoadSave_FileExists(path.c_str())) return DLL_CallNamed(piece.c_str(), function, argument);
    }
    g_DebugConsole->Output("Failed to initialized extension, tried files: %s.\n", list.c_str());
    return -1;
}

int32_t Extension_PackageCount() { return static_cast<int32_t>(s_packages.size()); }
CExtensionPackage* Extension_Package(int32_t index) { return const_cast<CExtensionPackage*>(PackageAt(index)); }

void Extension_Clear() {
    s_packages.clear();
    s_highestId = 0;
    s_libraryIndex.clear();
    s_callKind.clear();
}

int32_t Extension_HighestId() { return s_highestId; }
int32_t Extension_LibraryIndex(int32_t id) {
    return id >= 0 && id < static_cast<int32_t>(s_libraryIndex.size()) ? s_libraryIndex[static_cast<size_t>(id)] : -1;
}
int32_t Extension_CallKind(int32_t id) {
    return id >= 0 && id < static_cast<int32_t>(s_callKind.size()) ? s_callKind[static_cast<size_t>(id)] : -1;
}

void Extension_InstallHooks() {
    Runtime_Services().extensionFind = Extension_FindFunctionId;
    Runtime_Services().extensionCall = Extension_CallFunction;
}
