#include "data/ini_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "data/file_locations.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/memory_manager.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"

namespace {

bool IsSeparator(unsigned char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == ';';
}

std::unique_ptr<IniFile> g_Ini;

}  // namespace

IniFile::IniFile(const char* fileName) : m_fileName(fileName ? fileName : ""), m_hasName(fileName != nullptr) {
    Parse();
}

IniFile::IniFile() = default;
IniFile::~IniFile() = default;

bool IniFile::Parse() {
    if (!m_hasText) {
        if (!m_hasName) return false;
        int32_t size = 0;
        uint8_t* bytes = LoadSave_SaveFileExists(m_fileName.c_str()) ? LoadSave_ReadSaveFile(m_fileName.c_str(), &size)
                                                                        : LoadSave_ReadBundleFile(m_fileName.c_str(), &size);
        if (!bytes) return false;
        m_text.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
        MemoryManager::Free(bytes);
        m_textSize = size;
        m_hasText = true;
    }
    ParseLoaded();
    return true;
}

void IniFile::ParseText(const char* text, int32_t size) {
    m_text.assign(text ? text : "", text ? static_cast<size_t>(size) : 0);
    m_textSize = static_cast<int32_t>(m_text.size());
    m_hasText = true;
    ParseLoaded();
}

void IniFile::Skip() {
    while (!IsEnd() && IsSeparator(static_cast<unsigned char>(m_text[m_parsePos]))) {
        const char c = m_text[m_parsePos];
        if (c == '#' || c == ';') {
            while (!IsEnd() && m_text[m_parsePos] != '\r' && m_text[m_parsePos] != '\n') ++m_parsePos;
            ++m_line;
            if (IsEnd()) break;
            if (m_text[m_parsePos] == '\r') {
                ++m_parsePos;
                if (!IsEnd() && m_text[m_parsePos] == '\n') {
                    ++m_parsePos;
                    ++m_line;
                }
            } else {
                ++m_parsePos;
            }
            continue;
        }
        if (c == '\n') ++m_line;
        ++m_parsePos;
    }
}

bool IniFile::ReadSection(std::string* name) {
    Skip();
    while (!IsEnd() && m_text[m_parsePos] != '[') ++m_parsePos;
    if (IsEnd()) return false;
    const int32_t start = m_parsePos + 1;
    const size_t close = m_text.find(']', static_cast<size_t>(start));
    if (close == std::string::npos || close >= static_cast<size_t>(m_textSize)) {
        m_parsePos = m_textSize;  // an unclosed header ends the text
        return false;
    }
    name->assign(m_text, static_cast<size_t>(start), close - static_cast<size_t>(start));
    m_parsePos = static_cast<int32_t>(close) + 1;
    return true;
}

int IniFile::ReadKey(std::string* key, std::string* value) {
    Skip();
    if (IsEnd() || m_text[m_parsePos] == '[') return 0;
    const size_t equals = m_text.find('=', static_cast<size_t>(m_parsePos));
    if (equals == std::string::npos || equals >= static_cast<size_t>(m_textSize)) {
        m_parsePos = m_textSize;
        return 0;
    }
    size_t keyEnd = equals;
    while (keyEnd > static_cast<size_t>(m_parsePos) && IsSeparator(static_cast<unsigned char>(m_text[keyEnd - 1])))
        --keyEnd;
    key->assign(m_text, static_cast<size_t>(m_parsePos), keyEnd - static_cast<size_t>(m_parsePos));
    m_parsePos = static_cast<int32_t>(equals) + 1;
    const int32_t lineBefore = m_line;
    Skip();
    if (m_line != lineBefore) return 2;
    value->clear();
    if (IsEnd()) return 1;
    const char first = m_text[m_parsePos];
    if (first == '"' || first == '\'') {
        const int32_t start = ++m_parsePos;
        while (!IsEnd() && m_text[m_parsePos] != first && m_text[m_parsePos] != '\r' && m_text[m_parsePos] != '\n')
            ++m_parsePos;
        value->assign(m_text, static_cast<size_t>(start), static_cast<size_t>(m_parsePos - start));
        if (!IsEnd() && m_text[m_parsePos] == first) {
            while (!IsEnd() && m_text[m_parsePos] != '\r' && m_text[m_parsePos] != '\n') ++m_parsePos;
        }
        return 1;
    }
    const int32_t start = m_parsePos;
    while (!IsEnd()) {
        const char c = m_text[m_parsePos];
        if (c == '\r' || c == '\n' || c == '#' || c == ';') break;
        ++m_parsePos;
    }
    int32_t end = m_parsePos;
    while (end > start && (m_text[end - 1] == ' ' || m_text[end - 1] == '\t')) --end;
    value->assign(m_text, static_cast<size_t>(start), static_cast<size_t>(end - start));
    return 1;
}

void IniFile::ParseLoaded() {
    m_parsePos = 0;
    if (m_textSize > 2 && static_cast<unsigned char>(m_text[0]) == 0xEF &&
        static_cast<unsigned char>(m_text[1]) == 0xBB && static_cast<unsigned char>(m_text[2]) == 0xBF)
        m_parsePos = 3;
    m_line = 0;
    std::string name;
    if (ReadSection(&name)) {
        m_sections.insert(m_sections.begin(), IniSection{name, {}});
        bool haveSection = true;
        std::string key, value;
        while (!IsEnd()) {
            const int read = ReadKey(&key, &value);
            if (read == 1) {
                if (haveSection) m_sections.front().keys.insert(m_sections.front().keys.begin(), IniKey{key, value});
                continue;
            }
            if (read == 2) continue;
            if (IsEnd() || m_text[m_parsePos] != '[') break;
            if (!ReadSection(&name)) {
                haveSection = false;
                break;
            }
            m_sections.insert(m_sections.begin(), IniSection{name, {}});
        }
    }
    m_text.clear();
    m_text.shrink_to_fit();
    m_hasText = false;
}

IniSection* IniFile::FindSection(const char* name) {
    if (!name) return nullptr;
    for (IniSection& s : m_sections)
        if (s.name == name) return &s;
    return nullptr;
}

IniKey* IniFile::FindKey(const char* section, const char* key) {
    IniSection* s = FindSection(section);
    if (!s || !key) return nullptr;
    for (IniKey& k : s->keys)
        if (k.key == key) return &k;
    return nullptr;
}

bool IniFile::SetValue(const char* section, const char* key, const char* value) {
    m_dirty = true;
    if (section && std::strcmp(section, "SYSTEM_COMMAND") == 0) {
        if (key && value && std::strcmp(key, "INI_FILE_FLUSH") == 0 && std::strcmp(value, "NOW") == 0) Flush();
        return true;
    }
    if (!section || !key) return false;
    IniKey* k = FindKey(section, key);
    if (!k) {
        IniSection* s = FindSection(section);
        if (!s) {
            m_sections.insert(m_sections.begin(), IniSection{section, {}});
            s = &m_sections.front();
        }
        s->keys.insert(s->keys.begin(), IniKey{key, ""});
        k = &s->keys.front();
    }
    k->value = value ? value : "";
    return true;
}

bool IniFile::DeleteKey(const char* section, const char* key) {
    IniSection* s = FindSection(section);
    if (!s || !key) return false;
    for (auto it = s->keys.begin(); it != s->keys.end(); ++it) {
        if (it->key == key) {
            s->keys.erase(it);
            m_dirty = true;
            return true;
        }
    }
    return false;
}

bool IniFile::DeleteSection(const char* section) {
    if (!section) return false;
    for (auto it = m_sections.begin(); it != m_sections.end(); ++it) {
        if (it->name == section) {
            m_sections.erase(it);
            m_dirty = true;
            return true;
        }
    }
    return false;
}

std::string Ini_QuoteValue(const std::string& section, const std::string& key, const std::string& value) {
    const size_t lineBreak = value.find_first_of("\r\n");
    std::string carried = value.substr(0, lineBreak);
    char quote = '"';
    if (carried.find('"') != std::string::npos) {
        const size_t firstDouble = carried.find('"');
        const size_t firstSingle = carried.find('\'');
        if (firstSingle == std::string::npos) {
            quote = '\'';
        } else if (firstSingle > firstDouble) {
            quote = '\'';
            carried.resize(firstSingle);
        } else {
            carried.resize(firstDouble);
        }
    }
    if (carried.size() != value.size() && g_DebugConsole)
        g_DebugConsole->Output("INI value of [%s] %s cut to %zu bytes: it holds a line break or both quotes\n",
                               section.c_str(), key.c_str(), carried.size());
    std::string out;
    out.reserve(carried.size() + 2);
    out += quote;
    out += carried;
    out += quote;
    return out;
}

std::string IniFile::Flush() {
    std::string text;
    for (const IniSection& s : m_sections) {
        text += '[';
        text += s.name;
        text += "]\r\n";
        for (const IniKey& k : s.keys) {
            text += k.key;
            text += '=';
            text += Ini_QuoteValue(s.name, k.key, k.value);
            text += "\r\n";
        }
    }
    if (m_dirty) {
        bool written = true;
        if (m_hasName)
            written = LoadSave_WriteSaveFile(m_fileName.c_str(), text.data(), static_cast<int32_t>(text.size()));
        // A failed write keeps the changes marked (the writer has logged why), so the next
        // flush or close tries again.
        if (written) m_dirty = false;
    }
    return text;
}

// ---- The open file and the entry points ----------------------------------------------------

IniFile* Ini_Current() { return g_Ini.get(); }

std::string Ini_Close() {
    if (!g_Ini) return "";
    std::string text = g_Ini->Flush();
    g_Ini.reset();
    return text;
}

void Ini_Open(const char* name) {
    if (!name || !*name) return;
    Ini_Close();
    g_Ini = std::make_unique<IniFile>(name);
}

void Ini_OpenFromString(const char* text) {
    Ini_Close();
    g_Ini = std::make_unique<IniFile>();
    g_Ini->ParseText(text, text ? static_cast<int32_t>(std::strlen(text)) : 0);
}

double Ini_ReadReal(const char* section, const char* key, double defaultValue) {
    if (!g_Ini) {
        Runtime_ReportError("Trying to read from undefined INI file");
        return defaultValue;
    }
    IniKey* k = g_Ini->FindKey(section, key);
    if (!k) return defaultValue;
    return std::strtod(k->value.c_str(), nullptr);
}

void Ini_WriteReal(const char* section, const char* key, double value) {
    if (!g_Ini) {
        Runtime_ReportError("Trying to write to undefined INI file");
        return;
    }
    char text[256];
    std::snprintf(text, sizeof text, "%f", value);
    g_Ini->SetValue(section, key, text);
}

// ---- Built-ins -----------------------------------------------------------------------------

namespace {

#define INI_BUILTIN(name) \
    void name([[maybe_unused]] RValue& result, VXObjectBase*, VXObjectBase*, [[maybe_unused]] int argc, \
              [[maybe_unused]] RValue* argv)

inline RValue* A(RValue* argv, int argc, int i) { return Arg_OrUndefined(argv, argc, i); }
inline const char* Text(RValue* argv, int argc, int i) { return Arg_GetString(A(argv, argc, i), 0); }

IniFile* ReadFile() {
    if (!g_Ini) Runtime_ReportError("Trying to read from undefined INI file");
    return g_Ini.get();
}
IniFile* WriteFile() {
    if (!g_Ini) Runtime_ReportError("Trying to write to undefined INI file");
    return g_Ini.get();
}
IniFile* ChangeFile() {
    if (!g_Ini) Runtime_ReportError("Trying to change undefined INI file");
    return g_Ini.get();
}

INI_BUILTIN(F_IniOpen) { Ini_Open(Text(argv, argc, 0)); }

INI_BUILTIN(F_IniOpenFromString) { Ini_OpenFromString(Text(argv, argc, 0)); }

INI_BUILTIN(F_IniClose) {
    const std::string text = Ini_Close();
    RValue_SetString(&result, text.c_str(), static_cast<int32_t>(text.size()));
}

INI_BUILTIN(F_IniReadString) {
    const char* section = Text(argv, argc, 0);
    const char* key = Text(argv, argc, 1);
    IniFile* ini = ReadFile();
    IniKey* k = ini ? ini->FindKey(section, key) : nullptr;
    if (k) {
        RValue_SetString(&result, k->value.c_str(), static_cast<int32_t>(k->value.size()));
        return;
    }
    char* text = RValue_ToText(A(argv, argc, 2));
    RValue_SetString(&result, text ? text : "");
    MemFree(text);
}

INI_BUILTIN(F_IniReadReal) {
    const char* section = Text(argv, argc, 0);
    const char* key = Text(argv, argc, 1);
    const double defaultValue = Arg_GetReal(A(argv, argc, 2), 0);
    result = Ini_ReadReal(section, key, defaultValue);
}

INI_BUILTIN(F_IniWriteString) {
    const char* section = Text(argv, argc, 0);
    const char* key = Text(argv, argc, 1);
    const char* value = Text(argv, argc, 2);
    if (IniFile* ini = WriteFile()) ini->SetValue(section, key, value);
}

INI_BUILTIN(F_IniWriteReal) {
    const char* section = Text(argv, argc, 0);
    const char* key = Text(argv, argc, 1);
    Ini_WriteReal(section, key, Arg_GetReal(A(argv, argc, 2), 0));
}

INI_BUILTIN(F_IniKeyExists) {
    const char* section = Text(argv, argc, 0);
    const char* key = Text(argv, argc, 1);
    IniFile* ini = ReadFile();
    result = ini && ini->FindKey(section, key) != nullptr;
}

INI_BUILTIN(F_IniSectionExists) {
    const char* section = Text(argv, argc, 0);
    IniFile* ini = ReadFile();
    result = ini && ini->FindSection(section) != nullptr;
}

INI_BUILTIN(F_IniKeyDelete) {
    const char* section = Text(argv, argc, 0);
    const char* key = Text(argv, argc, 1);
    if (IniFile* ini = ChangeFile()) ini->DeleteKey(section, key);
}

INI_BUILTIN(F_IniSectionDelete) {
    const char* section = Text(argv, argc, 0);
    if (IniFile* ini = ChangeFile()) ini->DeleteSection(section);
}

}  // namespace

void IniBuiltins_Register() {
    Function_Add("ini_open_from_string", F_IniOpenFromString, 1);
    Function_Add("ini_open", F_IniOpen, 1);
    Function_Add("ini_close", F_IniClose, 0);
    Function_Add("ini_read_string", F_IniReadString, 3);
    Function_Add("ini_read_real", F_IniReadReal, 3);
    Function_Add("ini_write_string", F_IniWriteString, 3);
    Function_Add("ini_write_real", F_IniWriteReal, 3);
    Function_Add("ini_key_exists", F_IniKeyExists, 2);
    Function_Add("ini_section_exists", F_IniSectionExists, 1);
    Function_Add("ini_key_delete", F_IniKeyDelete, 2);
    Function_Add("ini_section_delete", F_IniSectionDelete, 1);
}
