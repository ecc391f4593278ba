// Digest and base64 built-ins: MD5 and SHA-1 of a text's bytes, of its 16-bit units or of a
// file from the save area or the program folder, and base64 of a text.
#include "stdlib/builtins_digest.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "data/file_locations.h"
#include "platform/files.h"
#include "runtime/convert.h"
#include "runtime/function_table.h"
#include "runtime/memory_manager.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"
#include "stdlib/builtin_args.h"
#include "stdlib/builtins_string.h"
#include "data/digest.h"
#include "stdlib/utf8.h"

namespace {

const char* TextArg(ArgBlock& args) {
    const char* text = Arg_GetString(args, 0);
    return text ? text : "";
}

std::string Hex(const uint8_t* bytes, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 15]);
    }
    return out;
}

// A digest over the bytes fed to it, printed as lowercase hexadecimal.
struct Md5 {
    MD5Context context;
    Md5() { MD5Init(&context); }
    void Add(const uint8_t* bytes, size_t n) { MD5Update(&context, bytes, n); }
    std::string Finish() {
        MD5Final(&context);
        return Hex(context.digest, sizeof context.digest);
    }
};

struct Sha1 {
    SHA1Context context;
    Sha1() { SHA1Reset(&context); }
    void Add(const uint8_t* bytes, size_t n) { SHA1Input(&context, bytes, n); }
    std::string Finish() {
        if (!SHA1Result(&context)) return std::string();
        char text[41];
        for (int i = 0; i < 5; ++i) std::snprintf(text + i * 8, 9, "%08x", context.intermediate[i]);
        return std::string(text, 40);
    }
};

// The text as 16-bit little-endian units: a code point below 0x10000 is one unit, a larger one
// its low 16 bits and then the bits above (not a surrogate pair).
std::vector<uint8_t> Units(const char* text) {
    std::vector<uint8_t> bytes;
    auto put = [&bytes](uint32_t unit) {
        bytes.push_back(static_cast<uint8_t>(unit));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    };
    while (*text) {
        const uint32_t c = UTF8_GetChar(&text);
        put(c & 0xFFFF);
        if (c >= 0x10000) put(c >> 16);
    }
    return bytes;
}

template <typename Digest>
void DigestUtf8(RValue& result, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 1);
    const char* text = TextArg(args);
    Digest digest;
    digest.Add(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
    const std::string hex = digest.Finish();
    String_SetResult(result, hex.data(), hex.size());
}

template <typename Digest>
void DigestUnicode(RValue& result, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 1);
    const std::vector<uint8_t> units = Units(TextArg(args));
    Digest digest;
    digest.Add(units.data(), units.size());
    const std::string hex = digest.Finish();
    String_SetResult(result, hex.data(), hex.size());
}

// The full path of a name in one of the two folders ("" when the name is refused there). The
// buffer holds any path the name can map to, however long.
std::string MappedPath(const char* name, bool saveArea) {
    const size_t capacity = Files_SaveFolder().size() + Files_ProgramFolder().size() + std::strlen(name) + 64;
    std::vector<char> path(capacity);
    const int32_t status = saveArea ? LoadSave_SavePath(path.data(), static_cast<int32_t>(capacity), name)
                                    : LoadSave_BundlePath(path.data(), static_cast<int32_t>(capacity), name);
    return status == 0 ? std::string(path.data()) : std::string();
}

// The file's bytes from the save area, else from the program folder. False, with a log line
// for a name that is refused, names a folder or cannot be read, when neither has the file.
// The block is the file module's (release with MemoryManager::Free).
uint8_t* ReadNamedFile(const char* builtin, const char* name, int32_t* size) {
    const std::string save = MappedPath(name, true);
    const std::string program = MappedPath(name, false);
    for (const std::string& path : {save, program}) {
        if (path.empty() || !LoadSave_FileExists(path.c_str())) continue;
        uint8_t* block = LoadSave_ReadFile(path.c_str(), size);
        if (!block) Console_Printf("%s :: cannot read \"%s\"\n", builtin, path.c_str());
        return block;
    }
    if (save.empty() && program.empty()) {
        Console_Printf("%s :: \"%s\" lies outside the save area and the program folder\n", builtin, name);
    } else {
        for (const std::string& path : {save, program}) {
            if (!path.empty() && Files_Exists(path.c_str())) {
                Console_Printf("%s :: \"%s\" is not a readable file\n", builtin, path.c_str());
                break;
            }
        }
    }
    return nullptr;
}

template <typename Digest>
void DigestFile(RValue& result, int argc, RValue* argv, const char* builtin) {
    ArgBlock args(argv, argc, 1);
    const char* name = TextArg(args);
    int32_t size = 0;
    uint8_t* block = ReadNamedFile(builtin, name, &size);
    if (!block) {
        String_SetResult(result, "", 0);
        return;
    }
    Digest digest;
    digest.Add(block, static_cast<size_t>(size));
    MemoryManager::Free(block);
    const std::string hex = digest.Finish();
    String_SetResult(result, hex.data(), hex.size());
}

void F_Md5StringUtf8(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    DigestUtf8<Md5>(r, c, a);
}
void F_Md5StringUnicode(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    DigestUnicode<Md5>(r, c, a);
}
void F_Md5File(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    DigestFile<Md5>(r, c, a, "md5_file");
}
void F_Sha1StringUtf8(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    DigestUtf8<Sha1>(r, c, a);
}
void F_Sha1StringUnicode(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    DigestUnicode<Sha1>(r, c, a);
}
void F_Sha1File(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    DigestFile<Sha1>(r, c, a, "sha1_file");
}

void F_Base64Encode(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 1);
    const char* text = TextArg(args);
    const size_t n = std::strlen(text);
    const uint64_t size = static_cast<uint64_t>(n) * 4 / 3 + 4;
    if (!String_CheckResultSize(static_cast<int64_t>((static_cast<uint64_t>(n) + 2) / 3 * 4), "base64_encode")) return;
    std::vector<char> buffer(static_cast<size_t>(size), '\0');
    if (!Base64Encode(reinterpret_cast<const uint8_t*>(text), n, buffer.data(), buffer.size())) return;
    String_SetResult(result, buffer.data(), std::strlen(buffer.data()));
}

// The decoded bytes as a string: they end at the first zero byte.
void F_Base64Decode(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 1);
    const char* text = TextArg(args);
    const size_t n = std::strlen(text);
    std::vector<uint8_t> buffer(n * 3 / 4 + 4, 0);
    Base64Decode(text, buffer.size(), buffer.data(), true);
    const char* bytes = reinterpret_cast<const char*>(buffer.data());
    String_SetResult(result, bytes, std::strlen(bytes));
}

const BuiltinDef kDigestBuiltins[] = {
    {"md5_string_utf8", F_Md5StringUtf8, 1},
    {"md5_string_unicode", F_Md5StringUnicode, 1},
    {"md5_file", F_Md5File, 1},
    {"sha1_string_utf8", F_Sha1StringUtf8, 1},
    {"sha1_string_unicode", F_Sha1StringUnicode, 1},
    {"sha1_file", F_Sha1File, 1},
    {"base64_encode", F_Base64Encode, 1},
    {"base64_decode", F_Base64Decode, 1},
};

}  // namespace

void DigestBuiltins_Register() {
    Function_AddGroup(kDigestBuiltins, static_cast<int32_t>(std::size(kDigestBuiltins)));
}
