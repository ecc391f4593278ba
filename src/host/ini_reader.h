// A read-only INI file for the runner's own settings ("options.ini"): the same parsing rules as
// the scripts' INI files, without writing. Sections and keys are kept in list order (the reverse
// of file order), so a repeated section or key is found at its last occurrence in the file.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class RunnerIni {
public:
    struct Key {
        std::string name;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Key> keys;  // list order
    };

    // Parses the text (a UTF-8 byte-order mark is skipped).
    static RunnerIni Parse(std::string_view text);
    // Reads folder + name, matching the name's letter case loosely when no exact file exists;
    // null when there is no such readable file.
    static std::unique_ptr<RunnerIni> Load(const std::string& folder, const std::string& name);

    // Exact, case-sensitive: the first section of that name in list order, then the first key of
    // that name inside it only. Null when absent.
    const std::string* FindKey(std::string_view section, std::string_view key) const;
    const Section* FindSection(std::string_view section) const;
    const std::vector<Section>& Sections() const { return m_sections; }  // list order

private:
    std::vector<Section> m_sections;
};
