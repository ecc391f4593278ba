/*
 * Turns library and export names into numbered records, then calls those exports with script
 * values. DLL_Define resolves the name to a path in the program folder, loads or reuses the
 * library, finds the export and picks a thunk that fits its argument signature; the index it
 * returns is what callers pass to DLL_Call. Plain exports with a real result go through their
 * thunk inline, and DLL_CallGeneral handles the rest. Records of one library share a single module
 * handle in g_DLLFunctions, so freeing, resetting and failed lookups must close that handle once
 * and only when no other record needs it.
 */
#include "host/external_calls.h"

#include <array>
#include <climits>
#include <type_traits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "data/ds_map.h"
#include "platform/dynamic_library.h"
#include "platform/files.h"
#include "data/async_requests.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/object.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"

// Indices are handed out as function numbers, so entries are appended and never erased singly or
// reordered; only DLL_Reset empties the table. Holding each record by pointer keeps its address
// valid while the vector grows.
std::vector<std::unique_ptr<DLL_RFunction>> g_DLLFunctions;
bool g_DLLCallsSuppressed = false;

namespace {

// One-entry cache: the last path that failed to load and its diagnosis, so repeated failures on
// one library, such as one per defined function, don't inspect the file again.
std::string s_diagnosedPath;
std::string s_diagnosis;

using NativeBuiltin = void (*)(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
using RegisterCallbacks = void (*)(void*, void*, void*, void*);

// "." and ".." resolved, repeated "/" collapsed; the path stays absolute.
std::string Normalise(const std::string& path) {
    // Works on whole parts, so "/a/./b//../c" gives the parts a, b, then drops b at "..", and ends
    // as "/a/c". A ".." at the root has nothing to drop and is ignored.
    std::vector<std::string> parts;
    size_t i = 0;
    // The bound includes path.size() so that a path ending in "/" yields one last empty part,
    // which is skipped; setting i to j + 1 after the final part then ends the loop.
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        i = j + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

std::string RealFolder(const std::string& folder) {
    std::string out;
    return Files_RealPath(folder, &out) ? out : Normalise(folder);
}

// True when path (absolute, normalised) lies inside folder, also after following links.
bool InsideFolder(const std::string& path, const std::string& folder) {
    // The added "/" makes the prefix test stop at a folder boundary: with the folder "/game", the
    // path "/game2/a.so" does not start with "/game/" and is refused.
    const std::string base = RealFolder(folder) + "/";
    std::string target;
    if (!Files_RealPath(path, &target)) {
        // A missing file: its folder must be inside.
        const size_t slash = path.rfind('/');
        // Only the folder part can be resolved here, so the file name is put back after it. A path
        // that does not exist yet can thus pass, and the load failure is reported later with its
        // diagnosis.
        target = RealFolder(path.substr(0, slash)) + path.substr(slash);
    }
    return target.compare(0, base.size(), base) == 0;
}

void LogLoadFailure(const std::string& path, const char* function, const DynamicLibraryError& error) {
    if (path != s_diagnosedPath || s_diagnosedPath.empty()) {
        s_diagnosedPath = path;
        s_diagnosis = DLL_Diagnose(path);
    }
    g_ReleaseConsole->Output("LoadLibraryW(\"%s\") for function \"%s\" failed with error code %d (\"%s\")%s%s\n",
                             path.c_str(), function ? function : "", error.code, error.message.c_str(),
                             s_diagnosis.empty() ? "" : ". ", s_diagnosis.c_str());
}

// Loads the library that `library` names in the program folder, trying the name variants when
// the file itself does not load. Null on failure (logged). resolved gets the path tried first.
void* LoadLibrary(const char* library, const char* function, bool reuse, std::string* resolved) {
    // The caller gets this path even when a name variant is what loads. Records store it, so later
    // lookups by the same library name still match.
    const std::string path = DLL_ResolvePath(library);
    *resolved = path;
    if (path.empty()) {
        // No load was attempted, so there is no system error to report; one is made up to keep the
        // log line in the same form as a real failure.
        DynamicLibraryError error{ENOENT, "the library is not inside the program folder"};
        g_ReleaseConsole->Output(
            "LoadLibraryW(\"%s\") for function \"%s\" failed with error code %d (\"%s\")\n", library ? library : "",
            function ? function : "", error.code, error.message.c_str());
        return nullptr;
    }
    if (reuse) {
        // Newest record first. If that record's module was cleared by DLL_Free, the search stops
        // and the library is opened afresh. Handing back the stored handle keeps one open per
        // library in the table, which the single close in DLL_Free and DLL_Reset relies on.
        for (auto it = g_DLLFunctions.rbegin(); it != g_DLLFunctions.rend(); ++it)
            if (*it && (*it)->libraryPath == path) {
                if ((*it)->module) return (*it)->module;
                break;
            }
    }
    DynamicLibraryError error;
    void* module = DynamicLibrary_Open(path.c_str(), &error);
    if (module) return module;
    const size_t slash = path.rfind('/');
    const std::string folder = path.substr(0, slash + 1);
    const std::string base = path.substr(slash + 1);
    const size_t dot = base.find('.');
    if (dot != std::string::npos) {
        // The stem ends at the first dot, not the last: "foo.so" gives "foo" and then candidates
        // such as "libfoo.so" and "foo_x64.so", while "foo.1.so" also gives "foo".
        const std::string stem = base.substr(0, dot);
        std::string programFolder = Files_ProgramFolder();
        if (!programFolder.empty() && programFolder.back() == '/') programFolder.pop_back();
        static const char* const kVariants[] = {"lib%s.so",     "%s_x64.so",   "lib%s_x64.so",  "%s_arm.so",
                                                "lib%s_arm.so", "%s_arm64.so", "lib%s_arm64.so"};
        for (const char* pattern : kVariants) {
            // The longest pattern, "lib%s_arm64.so", adds 12 characters to the stem, and the
            // terminator makes 13, so 16 spare bytes suffice. A longer pattern needs a larger
            // margin, because the resize below trusts the length snprintf returns.
            std::string name(stem.size() + 16, '\0');
            const int n = std::snprintf(name.data(), name.size(), pattern, stem.c_str());
            name.resize(static_cast<size_t>(n));
            // Errors from variants are dropped so that the log shows the error for the name that
            // was asked for.
            DynamicLibraryError ignored;
            const std::string candidate = folder + name;
            // The folder test is repeated for each candidate because a variant may itself be a
            // link that leads out of the program folder.
            if (!Files_IsReadableFile(candidate.c_str()) || !InsideFolder(candidate, programFolder)) continue;
            if (void* m = DynamicLibrary_Open(candidate.c_str(), &ignored)) return m;
        }
    }
    LogLoadFailure(path, function, error);
    return nullptr;
}

// Tries the plain name first, then the mangled built-in signature, and reports through nameForm
// which one matched; that decides how the address may be called. On failure nameForm is left as it
// was. The types serve only the console line, so a null list makes the failure silent.
void* FindExport(void* module, const std::string& path, const char* function, int32_t* nameForm, int32_t count,
                 const int32_t* types) {
    if (void* address = DynamicLibrary_Symbol(module, function)) {
        *nameForm = 0;
        return address;
    }
    if (void* address = DynamicLibrary_Symbol(module, DLL_BuiltinSignatureName(function).c_str())) {
        *nameForm = 2;
        return address;
    }
    if (types) {
        std::string list;
        for (int32_t i = 0; i < count; ++i) list += (i ? ", " : "") + std::to_string(types[i]);
        g_ReleaseConsole->Output("Could not find function \"%s\" in \"%s\" with argument types [%s].\n", function,
                                 path.c_str(), list.c_str());
    }
    return nullptr;
}

// ---- Thunks ------------------------------------------------------------------------------------

// One thunk per signature: argument i is a text (a character pointer) when bit i of Mask is set,
// else a real (a double); the result is R. The arguments are converted in place from the values.
bool IsNumberKind(uint32_t kind);

// The kind is masked first because the field can carry other bits. Values that are not numbers
// give 0.0 here and never reach Arg_GetReal.
inline double RealOf(RValue* args, int i) {
    const uint32_t kind = args[i].kind & KIND_MASK;
    if (kind == KIND_REAL) return args[i].real;
    return IsNumberKind(kind) ? Arg_GetReal(args, i) : 0.0;
}

// A value that is neither a string nor a pointer gives a null character pointer, so a number
// passed where text is declared reaches the native function as null.
inline const char* TextOf(const RValue& v) {
    const uint32_t kind = v.kind & KIND_MASK;
    if (kind == KIND_STRING) return v.str ? v.str->text : nullptr;
    if (kind == KIND_PTR) return static_cast<const char*>(v.ptr);
    return nullptr;
}

template <bool Text>
using NativeArgument = std::conditional_t<Text, const char*, double>;

template <bool Text>
inline NativeArgument<Text> ArgumentAt(RValue* args, int i) {
    if constexpr (Text)
        return TextOf(args[i]);
    else
        return RealOf(args, i);
}

// Rebuilds the native function type from the mask, one bit per argument. With three arguments and
// Mask 2 (binary 010) the cast is to R (*)(double, const char*, double). The mask must agree with
// the export's real parameters, since nothing checks it at the call.
template <typename R, unsigned Mask, size_t... I>
R Invoke(void* fn, RValue* args, std::index_sequence<I...>) {
    static_cast<void>(args);  // unused without arguments
    using Function = R (*)(NativeArgument<((Mask >> I) & 1u) != 0>...);
    return reinterpret_cast<Function>(fn)(ArgumentAt<((Mask >> I) & 1u) != 0>(args, static_cast<int>(I))...);
}

// True when every number argument is a real already (nothing to convert).
template <unsigned Mask, size_t... I>
inline bool NumbersAreReals(const RValue* args, std::index_sequence<I...>) {
    // Text positions are skipped, as TextOf handles them in both paths. Without arguments the fold
    // is simply true.
    static_cast<void>(args);
    return (true && ... && (((Mask >> I) & 1u) != 0 || (args[I].kind & KIND_MASK) == KIND_REAL));
}

// Kept out of line so that the conversion code does not burden Thunk's usual path.
template <typename R, unsigned Mask, size_t... I>
[[gnu::noinline]] R InvokeConverting(void* fn, RValue* args, std::index_sequence<I...> order) {
    return Invoke<R, Mask>(fn, args, order);
}

template <bool Text>
inline NativeArgument<Text> PlainArgumentAt(const RValue* args, int i) {
    if constexpr (Text)
        return TextOf(args[i]);
    else
        return args[i].real;
}

// Reads args[i].real without looking at the kind, so it may be entered only after NumbersAreReals
// has returned true for the same mask.
template <typename R, unsigned Mask, size_t... I>
inline R InvokePlain(void* fn, const RValue* args, std::index_sequence<I...>) {
    static_cast<void>(args);
    using Function = R (*)(NativeArgument<((Mask >> I) & 1u) != 0>...);
    return reinterpret_cast<Function>(fn)(PlainArgumentAt<((Mask >> I) & 1u) != 0>(args, static_cast<int>(I))...);
}

// Reals go straight on to the function (a tail call); other number kinds convert out of line.
template <typename R, size_t N, unsigned Mask>
R Thunk(void* fn, RValue* args) {
    if (NumbersAreReals<Mask>(args, std::make_index_sequence<N>())) [[likely]]
        return InvokePlain<R, Mask>(fn, args, std::make_index_sequence<N>());
    return InvokeConverting<R, Mask>(fn, args, std::make_index_sequence<N>());
}

template <typename R>
using ThunkOf = R (*)(void*, RValue*);

// Builds a table in which the position equals the mask, so that SelectThunkOf can index it
// directly.
template <typename R, size_t N, unsigned... M>
constexpr std::array<ThunkOf<R>, sizeof...(M)> Thunks(std::integer_sequence<unsigned, M...>) {
    return {&Thunk<R, N, M>...};
}

// Up to four arguments have a thunk for every mix of text and number: 1 + 2 + 4 + 8 + 16 = 31 per
// result type. From 5 to 16 only the all-number form exists, 12 more, since covering every mix
// would double the count with each argument.
template <typename R>
ThunkOf<R> SelectThunkOf(int32_t count, unsigned mask) {
    static constexpr auto k0 = Thunks<R, 0>(std::make_integer_sequence<unsigned, 1>());
    static constexpr auto k1 = Thunks<R, 1>(std::make_integer_sequence<unsigned, 2>());
    static constexpr auto k2 = Thunks<R, 2>(std::make_integer_sequence<unsigned, 4>());
    static constexpr auto k3 = Thunks<R, 3>(std::make_integer_sequence<unsigned, 8>());
    static constexpr auto k4 = Thunks<R, 4>(std::make_integer_sequence<unsigned, 16>());
    static constexpr ThunkOf<R> kReals[] = {&Thunk<R, 5, 0>,  &Thunk<R, 6, 0>,  &Thunk<R, 7, 0>,  &Thunk<R, 8, 0>,
                                            &Thunk<R, 9, 0>,  &Thunk<R, 10, 0>, &Thunk<R, 11, 0>, &Thunk<R, 12, 0>,
                                            &Thunk<R, 13, 0>, &Thunk<R, 14, 0>, &Thunk<R, 15, 0>, &Thunk<R, 16, 0>};
    switch (count) {
        case 0: return k0[0];
        case 1: return k1[mask & 1u];
        case 2: return k2[mask & 3u];
        case 3: return k3[mask & 7u];
        case 4: return k4[mask & 15u];
        // The mask is not consulted here; DLL_Define has already refused text among more than four
        // arguments. Count 5 maps to entry 0 and count 16 to entry 11.
        default: return count >= 5 && count <= 16 ? kReals[count - 5] : nullptr;
    }
}

// Sets the record's thunk of its result kind (the other null).
void SelectThunk(DLL_RFunction& r) {
    unsigned mask = 0;
    for (int32_t i = 0; i < r.argumentCount && i < 4; ++i)
        if (r.argumentTypes[i]) mask |= 1u << i;
    r.realThunk = r.resultIsText ? nullptr : SelectThunkOf<double>(r.argumentCount, mask);
    r.textThunk = r.resultIsText ? SelectThunkOf<const char*>(r.argumentCount, mask) : nullptr;
}

bool IsNumberKind(uint32_t kind) {
    return kind == KIND_REAL || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL || kind == KIND_REF;
}

}  // namespace

std::string DLL_BuiltinSignatureName(const char* name) {
    // void name(RValue&, CInstance*, CInstance*, int, RValue*) in this compiler's mangling.
    return "_Z" + std::to_string(std::strlen(name)) + name + "R6RValueP9CInstanceS2_iPS_";
}

std::string DLL_ResolvePath(const char* library) {
    if (library == nullptr || library[0] == '\0') return {};
    std::string name = library;
    for (char& c : name)
        if (c == '\\') c = '/';
    // The extension is compared without regard to case, so "sub\Foo.DLL" becomes "sub/Foo.so"; the
    // rest of the name keeps its case.
    if (name.size() >= 4 && Text_EqualsNoCase(name.c_str() + name.size() - 4, ".dll"))
        name.replace(name.size() - 4, 4, ".so");
    std::string folder = Files_ProgramFolder();
    if (folder.empty()) return {};
    if (folder.back() == '/') folder.pop_back();
    // An absolute name is taken as it stands, anything else is relative to the program folder.
    // Resolving ".." before the folder test means "../x.so" under "/game" becomes "/x.so" and is
    // refused.
    const std::string path = Normalise(name[0] == '/' ? name : Normalise(folder) + "/" + name);
    if (!InsideFolder(path, folder)) return {};
    return path;
}

const char* DLL_MachineName(uint32_t machine) {
    static const std::pair<uint32_t, const char*> kNames[] = {
        {0x0001, "TARGET_HOST"}, {0x014C, "x86/I386"},  {0x0162, "R3000"},     {0x0166, "R4000"},
        {0x0168, "R10000"},      {0x0169, "WCEMIPSV2"}, {0x0184, "ALPHA"},     {0x01A2, "SH3"},
        {0x01A3, "SH3DSP"},      {0x01A4, "SH3E"},      {0x01A6, "SH4"},       {0x01A8, "SH5"},
        {0x01C0, "ARM"},         {0x01C2, "THUMB"},     {0x01C4, "ARMNT"},     {0x01D3, "AM33"},
        {0x01F0, "POWERPC"},     {0x01F1, "POWERPCFP"}, {0x0200, "IA64"},      {0x0266, "MIPS16"},
        {0x0284, "ALPHA64"},     {0x0366, "MIPSFPU"},   {0x0466, "MIPSFPU16"}, {0x0520, "TRICORE"},
        {0x0CEF, "CEF"},         {0x0EBC, "EBC"},       {0x8664, "x64/AMD64"}, {0x9041, "M32R"},
        {0xAA64, "ARM64"},       {0xC0EE, "CEE"}};
    for (const auto& [value, name] : kNames)
        if (value == machine) return name;
    return "Unknown";
}

namespace {
const char* ElfMachineName(uint32_t machine) {
    switch (machine) {
        case 3: return "x86";
        case 8: return "MIPS";
        case 20: return "PowerPC";
        case 21: return "PowerPC64";
        case 40: return "ARM";
        case 62: return "x86-64";
        case 183: return "AArch64";
        case 243: return "RISC-V";
        default: return "Unknown";
    }
}
}  // namespace

// Checks run from the most basic cause to the most specific, and the first match supplies the
// text. The message is only an explanation added to the log; it does not decide whether a load is
// tried.
std::string DLL_Diagnose(const std::string& path) {
    if (!Files_Exists(path.c_str())) return "File doesn't exist.";
    if (Files_IsDirectory(path.c_str())) return "Path points to a directory, not a file.";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "Couldn't open the file for inspection.";
    unsigned char head[64] = {};
    const size_t got = std::fread(head, 1, sizeof head, f);
    const long size = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
    std::fclose(f);
    if (size == 0) return "The file is empty.";
    if (size <= 64 || got < 64) return "The file is too small to be a valid DLL.";
    // Assembles the bytes in little-endian order, whatever the host's own order is.
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(head[at] | (head[at + 1] << 8)); };
    const uint32_t magic = u16(0) | (u16(2) << 16);
    // The literal is split in two because E is a hexadecimal digit: written as one piece, the
    // escape would swallow it.
    if (std::memcmp(head, "\x7f" "ELF", 4) == 0) {
        const uint32_t elfClass = head[4];
        // Byte 5 of an ELF header gives the byte order, and 2 means big-endian, so the machine
        // field at offset 18 must then be read the other way round.
        const uint32_t machine = head[5] == 2 ? (head[18] << 8 | head[19]) : u16(18);
        // A 64-bit x86-64 file has no visible fault, so the log line then carries the loader's own
        // error alone.
        if (elfClass == 2 && machine == 62) return "";
        char text[160];
        std::snprintf(text, sizeof text, "Machine type mismatch - library is type %u (%s), game is type 62 (x86-64).",
                      machine, ElfMachineName(machine));
        return text;
    }
    if (u16(0) == 0x5A4D) {
        std::string text = "The file is a Windows DLL; it cannot be loaded on this platform.";
        // The DOS header stores the position of the PE header at offset 60. The file is reopened
        // to read there, and the machine number follows the 4-byte signature; if any of this
        // fails, the message just omits the machine.
        const uint32_t offset = u16(60) | (u16(62) << 16);
        f = std::fopen(path.c_str(), "rb");
        unsigned char pe[6] = {};
        if (f && std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0 && std::fread(pe, 1, 6, f) == 6 &&
            std::memcmp(pe, "PE\0\0", 4) == 0) {
            const uint32_t machine = static_cast<uint32_t>(pe[4] | (pe[5] << 8));
            char tail[96];
            std::snprintf(tail, sizeof tail, " Its machine type is %u (%s).", machine, DLL_MachineName(machine));
            text += tail;
        }
        if (f) std::fclose(f);
        return text;
    }
    char text[128];
    std::snprintf(text, sizeof text, "The file is not a valid shared library (expected an ELF signature, got 0x%08x).",
                  magic);
    return text;
}

// All signature checks come before the load, so a refused definition opens no library. Defining
// the same loaded function again returns its old index with the new signature, which then applies
// to everyone holding that index.
int32_t DLL_Define(const char* library, const char* function, int32_t, int32_t argumentCount,
                   const bool* textArguments, bool textResult) {
    if (function == nullptr) function = "";
    if (argumentCount > DLL_MAX_ARGUMENTS) {
        g_DebugConsole->Output("ERROR :: DLL_Define :: function %s has too many parameters (limit 16) - has %d\n",
                               function, argumentCount);
        return -1;
    }
    if (argumentCount < 0) argumentCount = 0;
    int32_t types[16] = {};
    bool anyText = false;
    for (int32_t i = 0; i < argumentCount; ++i) {
        types[i] = textArguments && textArguments[i] ? 1 : 0;
        anyText = anyText || types[i];
    }
    if (argumentCount > 4 && anyText) {
        g_DebugConsole->Output(
            "ERROR :: DLL_Define :: function %s has more than 4 parameters and they are not all numbers\n", function);
        return -1;
    }
    std::string path;
    void* module = LoadLibrary(library, function, true, &path);
    if (!module) return -1;

    int32_t index = -1;
    // Records whose module was freed don't match, so a definition after DLL_Free gets a new index
    // and the old one keeps giving 0.
    for (int32_t i = static_cast<int32_t>(g_DLLFunctions.size()) - 1; i >= 0; --i)
        if (g_DLLFunctions[i]->libraryPath == path && g_DLLFunctions[i]->name == function && g_DLLFunctions[i]->module) {
            index = i;
            break;
        }
    if (index < 0) {
        auto record = std::make_unique<DLL_RFunction>();
        record->libraryPath = path;
        record->module = module;
        record->name = function;
        record->address = FindExport(module, path, function, &record->nameForm, argumentCount, types);
        if (!record->address) {
            // The record is dropped; a library that no other record holds is released again.
            bool held = false;
            for (const auto& r : g_DLLFunctions) held = held || r->module == module;
            if (!held) DynamicLibrary_Close(module);
            return -1;
        }
        g_DLLFunctions.push_back(std::move(record));
        index = static_cast<int32_t>(g_DLLFunctions.size()) - 1;
    }
    DLL_RFunction& r = *g_DLLFunctions[index];
    r.argumentCount = argumentCount;
    std::memcpy(r.argumentTypes, types, sizeof types);
    r.resultIsText = textResult;
    SelectThunk(r);
    // Any export whose name contains this text is called at once, on redefinition too, to hand the
    // library the host's functions for posting events and filling maps. The library receives
    // untyped pointers, so their order and signatures must stay fixed.
    if (std::strstr(function, "RegisterCallbacks")) {
        reinterpret_cast<RegisterCallbacks>(r.address)(
            reinterpret_cast<void*>(&Async_PostMapEvent), reinterpret_cast<void*>(&DsMap_CreateWithPairs),
            reinterpret_cast<void*>(&DsMap_AddRealLocked), reinterpret_cast<void*>(&DsMap_AddStringLocked));
    }
    return index;
}

// Everything but a real result: a text result, the built-in signature, and the calls that do
// nothing but give 0.
void DLL_CallGeneral(VXObjectBase* self, VXObjectBase* other, int32_t index, int32_t argc, RValue* args,
                     RValue* result) {
    const DLL_RFunction* r =
        index >= 0 && index < static_cast<int32_t>(g_DLLFunctions.size()) ? g_DLLFunctions[index].get() : nullptr;
    // A null textThunk means the record returns a real, or is an initialiser record that never had
    // a signature; neither may be called as text.
    if (r && DLL_CallableDirectly(*r, argc) && r->textThunk) {
        const char* text = r->textThunk(r->address, args);
        RValue_SetString(result, text ? text : "");  // a null text becomes the empty string
        return;
    }
    *result = 0.0;
    // The result is set to 0 beforehand, so it holds a valid value if the native function never
    // writes to it. Neither argc nor the suppression switch is tested for this form, as the
    // function receives the count itself.
    if (r && r->module && r->address && r->nameForm == 2)
        reinterpret_cast<NativeBuiltin>(r->address)(*result, self, other, argc, args);
}

void DLL_Free(const char* library) {
    const std::string path = DLL_ResolvePath(library);
    void* module = nullptr;
    for (auto& r : g_DLLFunctions) {
        // The name as given is compared as well as the resolved path.
        if (!r->module || (r->libraryPath != path && r->libraryPath != (library ? library : ""))) continue;
        if (!module) module = r->module;
        // Every matching record is cleared, not just the first, because they share the handle that
        // is closed once below. The records stay in place so that the other indices keep their
        // meaning.
        r->module = nullptr;
    }
    DynamicLibrary_Close(module);
}

int32_t DLL_CallNamed(const char* library, const char* function, const char* text) {
    std::string path;
    void* module = LoadLibrary(library, function, false, &path);
    if (!module) return -1;
    int32_t form = 0;
    const int32_t types[1] = {1};
    void* address = FindExport(module, path, function, &form, 1, types);
    // Only the plain form fits the cast below; an export found under the built-in signature takes
    // five parameters and counts as missing.
    if (!address || form != 0) return -1;
    reinterpret_cast<double (*)(const char*)>(address)(text ? text : "");
    return 0;
}

// The pointer stays valid while further functions are defined, but not past DLL_Reset.
const DLL_RFunction* DLL_GetFunction(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(g_DLLFunctions.size())) return nullptr;
    return g_DLLFunctions[index].get();
}

int32_t DLL_FunctionCount() { return static_cast<int32_t>(g_DLLFunctions.size()); }

void DLL_Reset() {
    // Gathers each handle once: three functions defined from one library hold the same module,
    // which was opened a single time and must be closed a single time.
    std::vector<void*> closed;
    for (auto& r : g_DLLFunctions)
        if (r->module) {
            bool seen = false;
            for (void* m : closed) seen = seen || m == r->module;
            if (!seen) closed.push_back(r->module);
        }
    for (void* m : closed) DynamicLibrary_Close(m);
    g_DLLFunctions.clear();
    s_diagnosedPath.clear();
    s_diagnosis.clear();
}

void DLL_SetCallsSuppressed(bool suppressed) { g_DLLCallsSuppressed = suppressed; }

void* DLL_FindInitialiser(const char* library) {
    std::string path;
    void* module = LoadLibrary(library, "VXExtensionInitialise", true, &path);
    if (!module) return nullptr;
    // The second name is the C++ mangling, where 21 and 17 are the lengths of the names that
    // follow them and the final m is size_t as unsigned long.
    for (const char* name : {"VXExtensionInitialise", "_Z21VXExtensionInitialisePK17VXRunnerInterfacem"}) {
        void* address = DynamicLibrary_Symbol(module, name);
        if (!address) continue;
        // No thunk is selected for this record, so calling it by index gives 0. It exists to hold
        // the module for reuse and for the close in DLL_Free or DLL_Reset.
        auto record = std::make_unique<DLL_RFunction>();
        record->libraryPath = path;
        record->module = module;
        record->name = name;
        record->address = address;
        g_DLLFunctions.push_back(std::move(record));
        return address;
    }
    bool held = false;
    // The module may have come from an earlier record through reuse; closing it then would leave
    // that record's address dangling.
    for (const auto& r : g_DLLFunctions) held = held || r->module == module;
    if (!held) DynamicLibrary_Close(module);
    return nullptr;
}
