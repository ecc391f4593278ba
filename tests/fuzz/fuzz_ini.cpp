// Fuzz harness of the runner's INI reader: any text parses; every section listed is found by
// name, and so is every key of the section a name finds.
#include <string_view>

#include "host/ini_reader.h"
#include "tests/fuzz/harnesses.h"

int fuzz::Ini(const uint8_t* data, size_t size) {
    const RunnerIni ini = RunnerIni::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const RunnerIni::Section& listed : ini.Sections()) {
        const RunnerIni::Section* section = ini.FindSection(listed.name);
        if (!section) __builtin_trap();
        for (const RunnerIni::Key& key : section->keys)
            if (!ini.FindKey(section->name, key.name)) __builtin_trap();
    }
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::Ini)
