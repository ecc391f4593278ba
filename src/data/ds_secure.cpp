/*
 * Turns a map into a text record tied to one machine and back again. Both save built-ins get their
 * text from DsSecure_MakeRecord, and both load built-ins end in DsSecure_ReadRecord, so the file
 * and buffer variants differ only in how they carry the bytes. A record is an identifier of fixed
 * length followed by the encoded JSON, which lets the reader split it by position without a
 * separator. The identifier is recomputed from the machine on each save and each check, not
 * cached.
 */
#include "data/ds_secure.h"

#include <cstring>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/digest.h"
#include "data/file_handles.h"
#include "data/file_locations.h"
#include "data/json.h"
#include "platform/machine_id.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/shared_string.h"

namespace {

// Forty hexadecimal digits: the SHA-1 of the identifier text behind a one-byte salt.
void AppendDigest(std::string& out, const std::string& guid, uint8_t salt) {
    SHA1Context context;
    SHA1Reset(&context);
    // The salt goes in ahead of the text, so the same identifier gives unrelated digits for each
    // salt.
    SHA1Input(&context, &salt, 1);
    SHA1Input(&context, reinterpret_cast<const uint8_t*>(guid.data()), guid.size());
    SHA1Result(&context);
    static const char kHex[] = "0123456789abcdef";
    // Each of the five 32-bit words yields eight digits, highest four bits first, with leading
    // zeros kept: 0x00AB12CD becomes 00ab12cd. The length is thus 40 for any input.
    for (uint32_t word : context.intermediate)
        for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(word >> shift) & 0xF];
}

// The JSON text with its terminating zero, base64-encoded.
std::string EncodeJson(const std::string& json) {
    const size_t bytes = json.size() + 1;
    // Base64 makes four characters from every three bytes or part of them, plus a terminator. The
    // text "{ }" is 4 bytes with its zero, so (4 + 2) / 3 * 4 + 1 gives 9.
    std::vector<char> b64((bytes + 2) / 3 * 4 + 1);
    Base64Encode(reinterpret_cast<const uint8_t*>(json.c_str()), bytes, b64.data(), b64.size());
    return std::string(b64.data());
}

}  // namespace

std::string DsSecure_MachineId() {
    const std::string guid = OS_GetMachineGuid();
    std::string id;
    id.reserve(DS_SECURE_ID_LENGTH);
    // Two salted digests of 40 digits fill the 80 characters of DS_SECURE_ID_LENGTH; changing
    // either salt makes existing records unreadable.
    AppendDigest(id, guid, 1);
    AppendDigest(id, guid, 2);
    return id;
}

bool DsSecure_CheckMachineId(const char* text) {
    if (!text) return false;
    const std::string id = DsSecure_MachineId();
    // Text after the first 80 characters is ignored, while a shorter text fails at its terminator.
    return std::strncmp(text, id.c_str(), DS_SECURE_ID_LENGTH) == 0;
}

std::string DsSecure_MakeRecord(int32_t mapIndex) {
    std::string json;
    DsMapToJsonText(mapIndex, json);
    if (json.empty()) json = "{ }";
    return DsSecure_MachineId() + EncodeJson(json);
}

int32_t DsSecure_ReadRecord(const uint8_t* bytes, size_t size) {
    if (!bytes || size < static_cast<size_t>(DS_SECURE_ID_LENGTH)) return -1;
    // The input bytes carry no terminator, so the identifier is copied into an array with one
    // extra zero byte.
    char id[DS_SECURE_ID_LENGTH + 1] = {};
    std::memcpy(id, bytes, DS_SECURE_ID_LENGTH);
    if (!DsSecure_CheckMachineId(id)) return -1;
    const std::string text(reinterpret_cast<const char*>(bytes) + DS_SECURE_ID_LENGTH, size - DS_SECURE_ID_LENGTH);
    // Room for three bytes per four characters plus a margin: 8 characters give a buffer of 10 for
    // at most 6 decoded bytes. The zero fill and the forced last zero keep the JSON text
    // terminated even if the record is cut short.
    std::vector<uint8_t> decoded(text.size() * 3 / 4 + 4, 0);
    Base64Decode(text.c_str(), decoded.size(), decoded.data(), true);
    decoded.back() = 0;
    return Json_TextToDsMap(reinterpret_cast<const char*>(decoded.data()), -1);
}

// ds_map_secure_save(map, file): 0, or -1 when the file could not be written (logged).
void F_DsMapSecureSave(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = 0.0;
    const int32_t map = Arg_GetInt32(Arg_OrUndefined(args, argc, 0), 0);
    const char* name = Arg_GetString(Arg_OrUndefined(args, argc, 1), 0);
    const std::string record = DsSecure_MakeRecord(map);
    if (!LoadSave_WriteSaveFile(name, record.data(), static_cast<int32_t>(record.size()))) {
        g_DebugConsole->Output("ds_map_secure_save: could not write %s\n", name ? name : "");
        result = -1.0;
    }
}

// ds_map_secure_save_buffer(map, buffer): what the buffer write returns.
void F_DsMapSecureSaveBuffer(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const int32_t map = Arg_GetInt32(Arg_OrUndefined(args, argc, 0), 0);
    const int32_t buffer = Arg_GetInt32(Arg_OrUndefined(args, argc, 1), 0);
    RValue text;
    RValue_SetString(&text, DsSecure_MakeRecord(map).c_str());
    result = static_cast<double>(Buffer_Write(buffer, eBuffer_Text, &text));
}

// ds_map_secure_load(file): a new map, or -1.
void F_DsMapSecureLoad(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // Set first so that every early return reports failure.
    result = -1.0;
    const char* name = Arg_GetString(Arg_OrUndefined(args, argc, 0), 0);
    char path[LOADSAVE_MAX_PATH];
    if (LoadSave_SavePath(path, sizeof path, name) != 0 || !path[0]) return;
    LoadSaveFile* file = LoadSave_fopen(path, "rb");
    if (!file) return;
    // The bytes belong to the open file, so they are copied before it is closed.
    const std::vector<uint8_t> bytes = file->bytes;
    LoadSave_fclose(file);
    result = static_cast<double>(DsSecure_ReadRecord(bytes.data(), bytes.size()));
}

// ds_map_secure_load_buffer(buffer): a new map from the bytes at the buffer's position, or -1.
void F_DsMapSecureLoadBuffer(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    IBuffer* buffer = Buffer_Get(Arg_GetInt32(Arg_OrUndefined(args, argc, 0), 0));
    if (!buffer || buffer->m_size < DS_SECURE_ID_LENGTH) return;
    char id[DS_SECURE_ID_LENGTH + 1] = {};
    // The identifier is checked before the rest is read, so a foreign record costs no large
    // allocation.
    if (buffer->ReadRaw(id, DS_SECURE_ID_LENGTH, 1) < DS_SECURE_ID_LENGTH || !DsSecure_CheckMachineId(id)) return;
    std::vector<uint8_t> record(id, id + DS_SECURE_ID_LENGTH);
    record.resize(static_cast<size_t>(buffer->m_size), 0);
    const int32_t got =
        buffer->ReadRaw(record.data() + DS_SECURE_ID_LENGTH, buffer->m_size - DS_SECURE_ID_LENGTH, 1);
    // The record was sized for the whole buffer, but reading may have begun further in. With size
    // 300 and position 100, the identifier takes 80 bytes and 120 remain, so the record is cut to
    // 200; a negative count is treated as 0.
    record.resize(DS_SECURE_ID_LENGTH + static_cast<size_t>(std::max(got, 0)));
    result = static_cast<double>(DsSecure_ReadRecord(record.data(), record.size()));
}
