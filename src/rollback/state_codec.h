// The byte format of a rollback state: the built-in fields of managed instances and the graph of
// script values their variables hold, written little-endian with no padding. Shared arrays and
// structs are written once and then referred to by id; references to instances go through the
// position of the instance in the captured list when a list is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/value.h"

struct CInstance;
struct VXObjectBase;

// Appends little-endian items to a growing byte vector.
class StateWriter {
public:
    std::vector<uint8_t> bytes;
    void U8(uint8_t v) { bytes.push_back(v); }
    void I16(int16_t v) { Raw(&v, 2); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void I32(int32_t v) { Raw(&v, 4); }
    void F32(float v) { Raw(&v, 4); }
    void F64(double v) { Raw(&v, 8); }
    void U64(uint64_t v) { Raw(&v, 8); }
    void Text(const char* text);  // the bytes and a terminating zero
    void Raw(const void* data, size_t size);
    size_t Size() const { return bytes.size(); }
    void PatchI32(size_t at, int32_t v);
    void Truncate(size_t size) { bytes.resize(size); }
};

// Bounds-checked reads over borrowed bytes: a read past the end fails and leaves ok false.
class StateReader {
public:
    StateReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool U8(uint8_t* v) { return Raw(v, 1); }
    bool I16(int16_t* v) { return Raw(v, 2); }
    bool U32(uint32_t* v) { return Raw(v, 4); }
    bool I32(int32_t* v) { return Raw(v, 4); }
    bool F32(float* v) { return Raw(v, 4); }
    bool F64(double* v) { return Raw(v, 8); }
    bool U64(uint64_t* v) { return Raw(v, 8); }
    bool Text(std::string* out);  // up to a zero byte inside the data
    bool Raw(void* out, size_t size);
    size_t Position() const { return m_position; }
    size_t Remaining() const { return m_size - m_position; }
    const uint8_t* At() const { return m_data + m_position; }
    bool PeekI32(size_t offset, int32_t* v) const;

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};

// The error of a rollback read or write: kept in g_RollbackErrorText until the caller that gives
// up on the state raises it with Rollback_RaiseError.
void Rollback_SetError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Forgets the stored error: called before a save or a load, so that a failure is told by its own text.
void Rollback_ClearError();
// Raises the stored error, or the fallback when the failure stored none, as a runtime error (a
// script exception that ends the step, unless errors are being captured).
void Rollback_RaiseError(const char* fallback);

class RollbackSerializer {
public:
    explicit RollbackSerializer(const std::vector<CInstance*>& instances);
    // One instance record. False when its member list failed (the count is then 0).
    bool WriteInstance(StateWriter& out, CInstance* instance);
    bool WriteValue(StateWriter& out, CInstance* root, const RValue& value);

private:
    bool WriteObject(StateWriter& out, CInstance* root, VXObjectBase* object);
    bool WriteArray(StateWriter& out, CInstance* root, RefDynamicArrayOfRValue* array);
    bool WriteMembers(StateWriter& out, CInstance* root, VXObjectBase* object);
    void WriteRefTag(StateWriter& out, const void* address, bool* first);
    uint32_t m_nextRefId = 0;
    int32_t m_depth = 0;  // values being written inside one another
    std::unordered_map<const void*, uint32_t> m_seen;
    std::unordered_map<int32_t, int32_t> m_instanceMap;
};

class RollbackDeserializer {
public:
    explicit RollbackDeserializer(std::vector<int32_t> instanceIds);
    // Reads a record into an existing instance; bindObject rebinds it to the object read.
    bool ReadInstance(StateReader& in, CInstance* instance, bool bindObject);
    // Reads one value into an empty slot; objects made inside the container get its barrier.
    bool ReadValue(StateReader& in, CInstance* root, VXObjectBase* container, RValue* out);
    // Fills references to instances that were read after the reference. False when one is missing.
    bool ResolvePending();

private:
    bool ReadObject(StateReader& in, CInstance* root, VXObjectBase* container, RValue* out);
    bool ReadArray(StateReader& in, CInstance* root, VXObjectBase* container, RValue* out);
    bool ReadMembers(StateReader& in, CInstance* root, VXObjectBase* object);
    bool ReadCurveBody(StateReader& in, VXObjectBase* object, int32_t kind);
    struct Pending {
        VXObjectBase* holder;  // keeps the slot's owner identifiable
        RValue* slot;
        int32_t id;
        int32_t objectIndex;
    };
    std::vector<int32_t> m_instanceIds;
    std::unordered_map<uint32_t, VXObjectBase*> m_refs;
    std::vector<Pending> m_pending;
    int32_t m_depth = 0;
};

// A player's preferences as they travel through the session: an encoded value of at most 800 bytes.
constexpr int32_t PLAYER_PREFS_MAX_BYTES = 800;
struct PlayerPrefsRecord {
    uint32_t byteCount = 0;
    uint8_t set = 0;
    uint8_t data[PLAYER_PREFS_MAX_BYTES] = {};
};
// Encodes the value (no root instance, no instance table). An encoding over 800 bytes, or a value
// that cannot be encoded, is refused (false, the record unchanged).
bool PlayerPrefs_Encode(PlayerPrefsRecord* record, const RValue& value);
// Decodes the record's bytes into a value; false (undefined) when they do not read.
bool PlayerPrefs_Decode(const PlayerPrefsRecord& record, RValue* out);

// Fletcher-style checksum over 16-bit little-endian words.
uint32_t Rollback_StateChecksum(const uint8_t* bytes, size_t size);

// Byte size of an instance record before its member list.
constexpr size_t ROLLBACK_RECORD_FIXED_SIZE = 190;
constexpr size_t ROLLBACK_PATH_RECORD_SIZE = 52;
