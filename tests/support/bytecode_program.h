// A bytecode program in memory for tests of the bytecode machine: assembled code entries in a
// CODE image of the newer layout, scripts naming some of them, and a string table, installed
// the way the loader installs game data in bytecode mode (code objects read their entry's
// bytecode; variable and function names are resolved to the runtime's ids).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/call.h"
#include "runtime/code.h"
#include "runtime/function_table.h"
#include "runtime/script.h"
#include "runtime/variables.h"
#include "runtime/vm.h"
#include "tools/gamedata/bytecode_assembler.h"

namespace testsupport {

// Collects strings, entries and raw byte overrides, then Install serialises them into one buffer,
// points the runtime's global tables at it and patches the bytecode in once names can be looked
// up. Everything added has to be there before Install, and Code and ScriptId are for use after it.
// The runtime works on pointers into this object's own buffers, so the program has to outlive
// every run of its code. Its destructor takes those tables down again.
class BytecodeProgram {
public:
    struct Entry {
        std::string name;
        gamedata::BytecodeAssembler code;
        uint16_t arguments = 0;
        bool script = false;
        // Written unchanged as the fifth and last word of the entry's record.
        uint32_t startOffset = 0;
    };

    // The mode is read here and not in Install, so the destructor restores the right value even
    // when Install never ran.
    BytecodeProgram() : m_savedMode(g_CompiledCodeMode) {}
    ~BytecodeProgram() {
        // Code objects go first, while the image and tables they were made over are still
        // installed.
        m_codes.clear();
        Script_Free();
        Script_SetFileImage(nullptr, 0);
        Code_SetCodeChunk(nullptr);
        Code_SetHasCodeChunk(false);
        VM_SetStringTable(nullptr, 0, nullptr, 0);
        g_CompiledCodeMode = m_savedMode;
    }
    BytecodeProgram(const BytecodeProgram&) = delete;
    BytecodeProgram& operator=(const BytecodeProgram&) = delete;

    uint32_t String(const std::string& text) {
        // Equal texts are not merged: adding "a", "b", "a" gives indices 0, 1, 2, and the table
        // keeps that order.
        m_strings.push_back(text);
        return static_cast<uint32_t>(m_strings.size() - 1);
    }
    // A code entry; scripts are numbered in the order added (script id = 100000 + number).
    int32_t Add(const std::string& name, const gamedata::BytecodeAssembler& code, uint16_t arguments = 0,
                bool script = false, uint32_t startOffset = 0) {
        m_entries.push_back(Entry{name, code, arguments, script, startOffset});
        // This position is also the code entry's index in the image, and the number that
        // SetRawBytes and Code take.
        return static_cast<int32_t>(m_entries.size() - 1);
    }
    int32_t AddScript(const std::string& name, const gamedata::BytecodeAssembler& code, uint16_t arguments = 0) {
        return Add(name, code, arguments, true);
    }
    // Raw bytes for an entry (corrupt code).
    void SetRawBytes(int32_t entry, std::vector<uint8_t> bytes) { m_raw[entry] = std::move(bytes); }

    // Lays the image out and installs it: scripts load, names resolve (variables by name,
    // functions through the function table, which knows the scripts).
    void Install() {
        g_CompiledCodeMode = false;
        // Appending may move the buffer, so the layout below remembers offsets and takes no
        // pointer until the image has its final size.
        auto put = [this](uint32_t v) {
            const size_t at = m_image.size();
            m_image.resize(at + 4);
            std::memcpy(m_image.data() + at, &v, 4);
        };
        auto align = [this] { while (m_image.size() % 4) m_image.push_back(0); };
        m_image.assign(16, 0);
        std::vector<uint32_t> stringRecords;
        for (const std::string& s : m_strings) {
            // The offset is that of the length word, not of the text. "abcd" takes 4 + 4 + 1 = 9
            // bytes and is padded to 12, which keeps the next word aligned.
            stringRecords.push_back(static_cast<uint32_t>(m_image.size()));
            put(static_cast<uint32_t>(s.size()));
            m_image.insert(m_image.end(), s.begin(), s.end());
            m_image.push_back(0);
            align();
        }
        std::vector<uint32_t> names;
        for (const Entry& e : m_entries) {
            // Names carry no length word; their offset is that of the first character.
            names.push_back(static_cast<uint32_t>(m_image.size()));
            m_image.insert(m_image.end(), e.name.begin(), e.name.end());
            m_image.push_back(0);
            align();
        }
        m_stringTable = static_cast<uint32_t>(m_image.size());
        for (uint32_t r : stringRecords) put(r);
        // Scripts first: names of functions resolve through the script table.
        std::vector<uint8_t> payload;
        std::vector<uint32_t> scriptRecords;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (!m_entries[i].script) continue;
            // A script record is {name offset, code entry index}. Scripts are counted apart from
            // entries: with a plain entry 0 and scripts at 1 and 2, script 0 runs entry 1.
            scriptRecords.push_back(static_cast<uint32_t>(m_image.size()));
            put(names[i]);
            put(static_cast<uint32_t>(i));
        }
        const uint32_t entriesAt = static_cast<uint32_t>(m_image.size());
        // Reserves the table of entry offsets, which is filled in once the position of each record
        // is known.
        for (size_t i = 0; i < m_entries.size(); ++i) put(0);
        std::vector<uint32_t> entryAt;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            // Each record is 20 bytes: name at +0, length at +4, argument word at +8, relative
            // code position at +12, start offset at +16. The patches below rely on these
            // distances.
            entryAt.push_back(static_cast<uint32_t>(m_image.size()));
            put(names[i]);
            put(0);  // length, filled below
            // Widened before the shift so that a large count cannot overflow a signed int. The
            // count sits in the upper half: 2 arguments give 0x20000.
            const uint32_t argumentWord = m_entries[i].arguments;
            put(argumentWord << 16);
            put(0);  // relative position
            put(m_entries[i].startOffset);
        }
        for (size_t i = 0; i < m_entries.size(); ++i) std::memcpy(m_image.data() + entriesAt + 4 * i, &entryAt[i], 4);
        m_scriptPayload.clear();
        auto putPayload = [this](uint32_t v) {
            const size_t at = m_scriptPayload.size();
            m_scriptPayload.resize(at + 4);
            std::memcpy(m_scriptPayload.data() + at, &v, 4);
        };
        putPayload(static_cast<uint32_t>(scriptRecords.size()));
        for (uint32_t r : scriptRecords) putPayload(r);
        m_codeStart.assign(m_entries.size(), 0);
        for (size_t i = 0; i < m_entries.size(); ++i) {
            // Room for the bytes; resolved after the scripts are known.
            std::string error;
            // Only the size matters here. The resolved code is later copied into this space, so
            // resolving names must not change its length.
            const size_t size = m_raw.count(static_cast<int32_t>(i)) ? m_raw[static_cast<int32_t>(i)].size()
                                                                     : m_entries[i].code.Bytes(&error).size();
            m_codeStart[i] = static_cast<uint32_t>(m_image.size());
            m_image.resize(m_image.size() + size);
            align();
            const uint32_t length = static_cast<uint32_t>(size);
            std::memcpy(m_image.data() + entryAt[i] + 4, &length, 4);
            // Counted from the position field itself, not from the start of the record: a record
            // at 100 with code at 160 stores 160 - 112 = 48.
            const int32_t relative = static_cast<int32_t>(m_codeStart[i]) - static_cast<int32_t>(entryAt[i] + 12);
            std::memcpy(m_image.data() + entryAt[i] + 12, &relative, 4);
        }
        // The image no longer grows from here on, so pointers into it stay valid. The bytecode
        // areas are still zero and are filled in place below.
        m_view.file = m_image.data();
        m_view.fileSize = static_cast<int64_t>(m_image.size());
        m_view.entryOffsets = m_image.data() + entriesAt;
        m_view.count = static_cast<int32_t>(m_entries.size());
        m_view.newLayout = true;
        Code_SetCodeChunk(&m_view);
        Script_SetFileImage(m_image.data(), static_cast<int64_t>(m_image.size()));
        Script_Init();
        // A failed assertion returns from Install at once, leaving the bytecode areas zero and the
        // string table not set.
        ASSERT_TRUE(Script_Load(m_scriptPayload.data(), static_cast<int64_t>(m_scriptPayload.size())));
        for (int32_t i = 0; i < Script_GetCount(); ++i)
            if (CScript* s = Script_GetByIndex(i)) s->Prepare();
        for (size_t i = 0; i < m_entries.size(); ++i) {
            std::vector<uint8_t> bytes;
            if (m_raw.count(static_cast<int32_t>(i))) {
                // Raw bytes are taken as they are, without any name lookup.
                bytes = m_raw[static_cast<int32_t>(i)];
            } else {
                std::string error;
                bytes = m_entries[i].code.Resolve(
                    [](const std::string& name) { return Variable_FindOrAdd(name.c_str()); },
                    [](const std::string& name) {
                        int32_t id = -1;
                        return Function_Find(name.c_str(), &id) ? id : -1;
                    },
                    &error);
                ASSERT_EQ(error, "") << m_entries[i].name;
            }
            // An empty vector may have a null data pointer, which memcpy must not be given even
            // for zero bytes.
            if (!bytes.empty()) std::memcpy(m_image.data() + m_codeStart[i], bytes.data(), bytes.size());
        }
        VM_SetStringTable(m_image.data(), static_cast<int64_t>(m_image.size()), m_image.data() + m_stringTable,
                          static_cast<int32_t>(m_strings.size()));
    }

    // A code object over an entry (owned by the program).
    CCode* Code(int32_t entry) {
        // Each call makes a new object, even for the same entry. Holding them by unique_ptr keeps
        // earlier pointers valid when the vector grows.
        m_codes.push_back(std::make_unique<CCode>(entry));
        return m_codes.back().get();
    }
    int32_t ScriptId(const std::string& name) const {
        int32_t id = -1;
        // The same lookup that resolves calls in Install, so a test gets the id that the bytecode
        // uses.
        Function_Find(name.c_str(), &id);
        return id;
    }

private:
    bool m_savedMode;
    std::vector<Entry> m_entries;
    std::vector<std::string> m_strings;
    // Keyed by entry index; an entry found here has its assembled code ignored.
    std::map<int32_t, std::vector<uint8_t>> m_raw;
    std::vector<uint8_t> m_image;
    std::vector<uint8_t> m_scriptPayload;
    // Offset of each entry's bytecode in m_image, indexed like m_entries.
    std::vector<uint32_t> m_codeStart;
    uint32_t m_stringTable = 0;
    // Handed to the runtime by address, so it is a member and not a local of Install.
    CodeChunkView m_view;
    std::vector<std::unique_ptr<CCode>> m_codes;
};

}  // namespace testsupport
