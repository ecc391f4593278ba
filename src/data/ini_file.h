// INI files: the parsed tree of sections and keys, its writer, the one process-wide open INI
// file and the ini_* built-ins over it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct IniKey {
    std::string key;
    std::string value;
};

struct IniSection {
    std::string name;
    // Newest first: the parser adds in file order, so after parsing keys run in reverse.
    std::vector<IniKey> keys;
};

class IniFile {
public:
    // Copies the name and parses the file (save area first, else the program folder).
    explicit IniFile(const char* fileName);
    // An INI without a name (never written), parsed from the text.
    IniFile();
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Loads the text when none is loaded yet, parses it and frees it; false without text.
    bool Parse();
    void ParseText(const char* text, int32_t size);

    IniSection* FindSection(const char* name);
    IniKey* FindKey(const char* section, const char* key);
    bool SetValue(const char* section, const char* key, const char* value);
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* section);
    // Builds the file text; when dirty, writes it to the save area (named files only). dirty
    // stays set when the write fails, so a later flush tries again.
    std::string Flush();

    const std::vector<IniSection>& Sections() const { return m_sections; }
    bool Dirty() const { return m_dirty; }
    const std::string& FileName() const { return m_fileName; }

private:
    bool IsEnd() const { return m_parsePos >= m_textSize; }
    void Skip();
    bool ReadSection(std::string* name);
    // 0 no key, 1 key read and stored in key/value, 2 key read and dropped.
    int ReadKey(std::string* key, std::string* value);
    void ParseLoaded();

    std::string m_fileName;
    bool m_hasName = false;
    int32_t m_textSize = 0;
    // Newest first, as the writer writes them.
    std::vector<IniSection> m_sections;
    int32_t m_parsePos = 0;
    std::string m_text;
    bool m_hasText = false;
    int32_t m_line = 0;
    bool m_dirty = false;
};

// The value text as the writer puts it on its line, quotes included: double quotes, or single
// quotes for a value holding a double quote and no single quote; a value that no quoting can
// carry (a line break, or both quote characters) is cut before the first byte that cannot be
// carried, with a debug-console line naming the section and key.
std::string Ini_QuoteValue(const std::string& section, const std::string& key, const std::string& value);

// The open INI file, or null.
IniFile* Ini_Current();

// Direct entry points for compiled code.
void Ini_Open(const char* name);
void Ini_OpenFromString(const char* text);
double Ini_ReadReal(const char* section, const char* key, double defaultValue);
void Ini_WriteReal(const char* section, const char* key, double value);
// Flushes and destroys the open INI file; the text it built ("" when none was open).
std::string Ini_Close();

void IniBuiltins_Register();
