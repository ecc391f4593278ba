/*
 * Turns INI text into a list of sections with their keys and answers lookups by name. Load finds
 * and reads the file and passes its bytes to Parse, which runs one IniParser over them and then
 * reverses the sections and the keys inside each. FindSection and FindKey take the first match in
 * that reversed list. The parser's methods share one cursor and one line count, and Run tells from
 * where the cursor stands after a failed read how to go on.
 */
#include "host/ini_reader.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "platform/files.h"

namespace {

constexpr size_t kMaxIniBytes = 16u << 20;

// The comment signs count as separators, so Skip stops at them to pass a whole comment, and
// ReadKey also trims them from the end of a key name.
bool IsSeparator(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == ';';
}

class IniParser {
public:
    explicit IniParser(std::string_view text) : m_text(text) {
        // The casts matter where plain char is signed: there a 0xEF byte reads as a negative
        // number and would not equal 0xEF.
        if (text.size() > 2 && static_cast<unsigned char>(text[0]) == 0xEF &&
            static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
            m_pos = 3;
    }

    // Sections and keys in file order.
    std::vector<RunnerIni::Section> Run() {
        std::vector<RunnerIni::Section> sections;
        // ReadSection searches ahead for the first '[', so keys standing before any section are
        // dropped. Text with no complete section gives an empty list.
        std::optional<std::string> first = ReadSection();
        if (!first) return sections;
        sections.push_back({std::move(*first), {}});
        while (m_pos < m_text.size()) {
            size_t before = m_pos;
            // An empty result has several causes, and the cursor tells them apart: at '[' a new
            // section starts, further on than before a key was given up and the next one is tried,
            // and unmoved the loop ends rather than spin.
            if (std::optional<RunnerIni::Key> key = ReadKey()) {
                sections.back().keys.push_back(std::move(*key));
            } else if (m_pos < m_text.size() && m_text[m_pos] == '[') {
                std::optional<std::string> name = ReadSection();
                if (!name) break;
                sections.push_back({std::move(*name), {}});
            } else if (m_pos == before) {
                break;
            }
        }
        return sections;
    }

private:
    bool AtEnd() const { return m_pos >= m_text.size(); }

    // Passes separators and comments; a comment counts one line, and its CR LF end one more.
    void Skip() {
        while (!AtEnd() && IsSeparator(m_text[m_pos])) {
            char c = m_text[m_pos];
            if (c == '#' || c == ';') {
                while (!AtEnd() && m_text[m_pos] != '\r' && m_text[m_pos] != '\n') ++m_pos;
                // ReadKey only compares the count before and after a Skip, so it matters that the
                // count changes, not that it equals the true line number.
                ++m_line;
                if (AtEnd()) break;
                if (m_text[m_pos] == '\r' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\n') {
                    m_pos += 2;
                    ++m_line;
                } else {
                    ++m_pos;
                }
            } else {
                if (c == '\n') ++m_line;
                ++m_pos;
            }
        }
    }

    std::optional<std::string> ReadSection() {
        Skip();
        size_t open = m_text.find('[', m_pos);
        if (open == std::string_view::npos) {
            m_pos = m_text.size();
            return std::nullopt;
        }
        size_t close = m_text.find(']', open + 1);
        if (close == std::string_view::npos) {
            m_pos = m_text.size();
            return std::nullopt;
        }
        m_pos = close + 1;
        // The name is kept as written between the brackets: "[ a ]" gives " a ", and a lookup must
        // include the spaces.
        return std::string(m_text.substr(open + 1, close - open - 1));
    }

    std::optional<RunnerIni::Key> ReadKey() {
        Skip();
        if (AtEnd() || m_text[m_pos] == '[') return std::nullopt;
        size_t equals = m_text.find('=', m_pos);
        if (equals == std::string_view::npos) {
            m_pos = m_text.size();
            return std::nullopt;
        }
        size_t keyEnd = equals;
        while (keyEnd > m_pos && IsSeparator(m_text[keyEnd - 1])) --keyEnd;
        RunnerIni::Key key{std::string(m_text.substr(m_pos, keyEnd - m_pos)), {}};
        m_pos = equals + 1;
        // With "a=" on one line and "b=2" on the next, Skip moves to the b and raises the count,
        // so a is left out altogether and the next call reads b. A comment right after the '=' has
        // the same effect.
        int line = m_line;
        Skip();
        if (m_line != line) return std::nullopt;  // the value would come from a later line
        if (!AtEnd() && (m_text[m_pos] == '"' || m_text[m_pos] == '\'')) {
            char quote = m_text[m_pos++];
            // Inside quotes '#', ';' and outer spaces belong to the value. It ends at the same
            // quote sign or at the line's end; after a closing quote the rest of the line is
            // ignored.
            size_t start = m_pos;
            while (!AtEnd() && m_text[m_pos] != quote && m_text[m_pos] != '\r' && m_text[m_pos] != '\n') ++m_pos;
            key.value.assign(m_text.substr(start, m_pos - start));
            if (!AtEnd() && m_text[m_pos] == quote) {
                while (!AtEnd() && m_text[m_pos] != '\r' && m_text[m_pos] != '\n') ++m_pos;
            }
        } else {
            // An unquoted value runs to a comment sign or the line's end and then loses trailing
            // blanks: "a b # c" gives "a b".
            size_t start = m_pos;
            while (!AtEnd() && m_text[m_pos] != '\r' && m_text[m_pos] != '\n' && m_text[m_pos] != '#' &&
                   m_text[m_pos] != ';')
                ++m_pos;
            size_t end = m_pos;
            while (end > start && (m_text[end - 1] == ' ' || m_text[end - 1] == '\t')) --end;
            key.value.assign(m_text.substr(start, end - start));
        }
        return key;
    }

    std::string_view m_text;
    size_t m_pos = 0;
    int m_line = 0;
};

}  // namespace

RunnerIni RunnerIni::Parse(std::string_view text) {
    RunnerIni ini;
    // Names and values are copied into strings, so the result does not depend on the text
    // afterwards; Load relies on this when it frees the block.
    ini.m_sections = IniParser(text).Run();
    std::reverse(ini.m_sections.begin(), ini.m_sections.end());
    for (Section& section : ini.m_sections) std::reverse(section.keys.begin(), section.keys.end());
    return ini;
}

std::unique_ptr<RunnerIni> RunnerIni::Load(const std::string& folder, const std::string& name) {
    // The check for an empty folder must come first, because back() on an empty string is
    // undefined.
    if (folder.empty() || name.empty()) return nullptr;
    std::string base = folder.back() == '/' ? folder : folder + "/";
    std::string path;
    if (!Files_FindNoCase(base, name, &path)) return nullptr;
    size_t size = 0;
    void* block = Files_ReadWhole(path.c_str(), kMaxIniBytes, &size, [](size_t n) -> void* { return std::malloc(n); },
                                  [](void* p) { std::free(p); });
    if (!block) return nullptr;
    auto ini = std::make_unique<RunnerIni>(Parse(std::string_view(static_cast<const char*>(block), size)));
    std::free(block);
    return ini;
}

const RunnerIni::Section* RunnerIni::FindSection(std::string_view section) const {
    for (const Section& s : m_sections)
        if (s.name == section) return &s;
    return nullptr;
}

const std::string* RunnerIni::FindKey(std::string_view section, std::string_view key) const {
    // Only one section is searched: if [a] occurs twice and just the earlier one in the file holds
    // the key, the result is null. The returned pointer refers to a string inside this object and
    // lives no longer than it.
    const Section* s = FindSection(section);
    if (!s) return nullptr;
    for (const Key& k : s->keys)
        if (k.name == key) return &k.value;
    return nullptr;
}
