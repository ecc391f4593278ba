// Fuzz harness of INI files through the file built-ins: the input is put in the save area and
// opened with ini_open; the sections and keys the reader found are read back by name, one value
// is written and one key deleted, and ini_close writes the file out again, which is then opened
// and closed once more. The same text also goes through ini_open_from_string.
#include <string>
#include <vector>

#include "data/ini_file.h"
#include "tests/fuzz/builtin_call.h"
#include "tests/fuzz/harnesses.h"

namespace {

// Every section name is found; every key of the section a name finds (the first of that name)
// is found too, and read as a string and as a real.
void ReadEverything() {
    IniFile* ini = Ini_Current();
    if (!ini) __builtin_trap();
    std::vector<std::pair<std::string, std::string>> names;
    for (const IniSection& listed : ini->Sections()) {
        if (listed.name.find('\0') != std::string::npos) continue;
        names.emplace_back(listed.name, "");
        const IniSection* section = ini->FindSection(listed.name.c_str());
        if (!section) __builtin_trap();
        if (section != &listed) continue;
        for (const IniKey& key : section->keys)
            if (key.key.find('\0') == std::string::npos) names.emplace_back(section->name, key.key);
    }
    for (const auto& [section, key] : names) {
        if (fuzz::Real(fuzz::Call("ini_section_exists", {fuzz::Text(section)})) != 1.0) __builtin_trap();
        if (key.empty()) continue;
        if (fuzz::Real(fuzz::Call("ini_key_exists", {fuzz::Text(section), fuzz::Text(key)})) != 1.0) __builtin_trap();
        fuzz::Call("ini_read_string", {fuzz::Text(section), fuzz::Text(key), fuzz::Text("")});
        fuzz::Call("ini_read_real", {fuzz::Text(section), fuzz::Text(key), RValue(0.5)});
    }
    if (!names.empty()) {
        fuzz::Call("ini_write_string", {fuzz::Text(names.back().first), fuzz::Text("fuzz"), fuzz::Text("a=\"b\"")});
        fuzz::Call("ini_write_real", {fuzz::Text(names.front().first), fuzz::Text("real"), RValue(1e300)});
        if (!names.back().second.empty())
            fuzz::Call("ini_key_delete", {fuzz::Text(names.back().first), fuzz::Text(names.back().second)});
    }
}

}  // namespace

int fuzz::IniBuiltins(const uint8_t* data, size_t size) {
    Builtins();
    const std::string& folder = SaveArea("ini_builtins");
    WriteSaveFile(folder, "input.ini", data, size);
    Call("ini_open", {Text("input.ini")});
    ReadEverything();
    Call("ini_close");
    Call("ini_open", {Text("input.ini")});
    Call("ini_close");
    Call("ini_open_from_string", {Text(std::string(reinterpret_cast<const char*>(data), size))});
    ReadEverything();
    Call("ini_close");
    CollectNowAndThen();
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::IniBuiltins)
