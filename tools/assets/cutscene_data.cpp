#include "tools/assets/cutscene_data.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tools/assets/asset_table.h"

namespace assets {

const char* const kSubtitleLanguages[7] = {"en", "es", "fr", "ger", "nl", "it", "ru"};

namespace {

struct Timing {
    int32_t finalFrame = 0;
    std::vector<CutsceneCue> cues;
};

bool ParseInt(const std::string& word, int32_t* out) {
    if (word.empty()) return false;
    size_t used = 0;
    try {
        const long v = std::stol(word, &used);
        *out = static_cast<int32_t>(v);
    } catch (...) {
        return false;
    }
    return used == word.size();
}

bool ParseTiming(std::istringstream& in, Timing* t) {
    std::string word;
    if (!(in >> word) || !ParseInt(word, &t->finalFrame)) return false;
    int32_t last = 0;
    while (in >> word) {
        CutsceneCue cue;
        if (word.back() == 'c') {
            cue.clears = true;
            word.pop_back();
        }
        if (!ParseInt(word, &cue.frame) || cue.frame <= last || cue.frame > t->finalFrame) return false;
        last = cue.frame;
        t->cues.push_back(cue);
    }
    return !t->cues.empty() && t->cues.front().frame == 1;
}

// A C++ string literal of UTF-8 text.
std::string Literal(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string Num(int32_t v) { return std::to_string(v); }

}  // namespace

CutsceneData ReadCutsceneData(const std::string& path, std::string* error) {
    CutsceneData data;
    const auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        return CutsceneData{};
    };
    std::ifstream file(path);
    if (!file) return fail("cannot be read");
    std::map<std::string, Timing> timing, french;
    std::set<std::pair<std::string, std::string>> line5;
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> lines;
    std::string text;
    int32_t number = 0;
    while (std::getline(file, text)) {
        ++number;
        if (text.empty() || text[0] == '#') continue;
        std::istringstream in(text);
        std::string kind;
        in >> kind;
        const std::string where = "line " + Num(number);
        if (kind == "dispatch") {
            CutsceneDispatchRow r;
            std::string index;
            if (!(in >> r.object >> index >> r.suffix) || !ParseInt(index, &r.index)) return fail(where + ": bad dispatch row");
            data.dispatch.push_back(r);
        } else if (kind == "voice") {
            CutsceneVoiceRow r;
            std::string fr, ger, nl;
            if (!(in >> r.global >> r.object >> fr >> ger >> nl) || !ParseInt(fr, &r.french) ||
                !ParseInt(ger, &r.german) || !ParseInt(nl, &r.dutch))
                return fail(where + ": bad voice row");
            data.voices.push_back(r);
        } else if (kind == "member") {
            CutsceneMemberRow r;
            std::string index, dark, grant;
            if (!(in >> r.object >> index >> r.voice >> r.suffix >> dark >> grant) || !ParseInt(index, &r.index))
                return fail(where + ": bad member row");
            r.darkRoom = dark == "dark";
            if (grant != "-" && (grant.size() < 2 || grant[0] != 'G' || !ParseInt(grant.substr(1), &r.grant) ||
                                 r.grant < 1 || r.grant > 10))
                return fail(where + ": bad grant \"" + grant + "\"");
            data.members.push_back(r);
        } else if (kind == "timing" || kind == "french") {
            std::string suffix;
            Timing t;
            if (!(in >> suffix) || !ParseTiming(in, &t)) return fail(where + ": bad cue row");
            (kind == "timing" ? timing : french)[suffix] = t;
        } else if (kind == "line5") {
            std::string language, suffix;
            if (!(in >> language >> suffix)) return fail(where + ": bad line5 row");
            line5.insert({language, suffix});
        } else if (kind == "line") {
            std::string language, suffix;
            if (!(in >> language >> suffix)) return fail(where + ": bad line row");
            std::string rest;
            std::getline(in, rest);
            if (rest.size() < 2 || rest[0] != ' ') return fail(where + ": a line without text");
            lines[{language, suffix}].push_back(rest.substr(1));
        } else {
            return fail(where + ": unknown row \"" + kind + "\"");
        }
    }
    for (const CutsceneDispatchRow& d : data.dispatch) {
        for (const char* language : kSubtitleLanguages) {
            const std::string lang = language;
            const std::map<std::string, Timing>& source = lang == "fr" ? french : timing;
            const auto it = source.find(d.suffix);
            if (it == source.end()) return fail("no " + std::string(lang == "fr" ? "french" : "timing") + " row for " + d.suffix);
            SubtitleTableData t{.language = lang, .suffix = d.suffix, .finalFrame = it->second.finalFrame,
                                .cues = it->second.cues, .lines = lines[{lang, d.suffix}]};
            if (lang == "fr" && t.finalFrame != timing[d.suffix].finalFrame)
                return fail("the French final frame of " + d.suffix + " differs from the others'");
            size_t showing = 0;
            for (const CutsceneCue& c : t.cues) showing += c.clears ? 0 : 1;
            if (t.lines.size() != showing)
                return fail(t.Name() + " has " + Num(static_cast<int32_t>(t.lines.size())) + " lines for " +
                            Num(static_cast<int32_t>(showing)) + " showing cues");
            if (line5.count({lang, d.suffix})) t.incrementLine = 5;
            data.tables.push_back(std::move(t));
        }
    }
    if (data.tables.size() != lines.size()) return fail("lines for a table the dispatch does not name");
    return data;
}

CutsceneData BuildCutsceneData(std::string* error) { return ReadCutsceneData(ZANTHER_CUTSCENE_DATA, error); }

std::string GenerateCutsceneCode(const CutsceneData& data) {
    std::string c;
    c += "// Generated by the build from game/data/cutscenes.txt (tools/assets/cutscene_data.cpp): do not edit.\n";
    c += "#include \"game/cutscenes.h\"\n#include \"game_assets.h\"\n\nusing namespace zsc;\n\n";
    c += "namespace {\n";
    std::set<std::string> globals;
    for (const CutsceneVoiceRow& v : data.voices) globals.insert(v.global);
    for (const CutsceneMemberRow& m : data.members) globals.insert(m.voice);
    for (const std::string& g : globals) c += "ZSC_DEFINE_GLOBAL(g_" + g + ", \"" + g + "\");\n";
    for (const SubtitleTableData& t : data.tables) c += "ZSC_DEFINE_GLOBAL(g_" + t.Name() + ", \"" + t.Name() + "\");\n";
    c += "}  // namespace\n\n// ---- Subtitle tables ----\n";
    for (const SubtitleTableData& t : data.tables) {
        const std::string n = t.Name();
        c += "\nnamespace {\nconst cutscenes::CaseTable& Cases_" + n + "() {\n    static const double frames[] = {";
        for (size_t i = 0; i < t.cues.size(); ++i) c += (i ? ", " : "") + Num(t.cues[i].frame);
        c += "};\n    static const cutscenes::CaseTable table(frames, " + Num(static_cast<int32_t>(t.cues.size())) +
             ");\n    return table;\n}\n";
        c += "const RValue& Text_" + n + "(int32_t k) {\n    static const LiteralString texts[] = {";
        size_t line = 0;
        for (size_t i = 0; i < t.cues.size(); ++i)
            c += std::string(i ? ", " : "") + "LiteralString(" + Literal(t.cues[i].clears ? "" : t.lines[line++]) + ")";
        c += "};\n    return texts[k].value;\n}\n}  // namespace\n";
        c += "ZSC_SCRIPT(" + n + ") {\n    cutscenes::RunSubtitleTable(*this, zsc_Script_" + n + "_id.id, " +
             Num(t.finalFrame) + ", " + Num(t.incrementLine) + ", Cases_" + n + ", Text_" + n + ");\n}\n";
        c += "ZSC_GLOBAL_SCRIPT(" + n + ") { cutscenes::BindSubtitleTable(*this, g_" + n + ", zsc_Script_" + n + "); }\n";
    }
    c += "\n// ---- The dispatch: each cutscene's tables in the order of `lang` ----\n\nnamespace cutscenes {\n";
    c += "const DispatchRow kSubtitleDispatch[] = {\n";
    for (const CutsceneDispatchRow& d : data.dispatch) {
        c += "    {asset::" + d.object + ", {";
        for (int i = 0; i < 7; ++i)
            c += std::string(i ? ", " : "") + "zsc_Script_cs_sub_" + kSubtitleLanguages[i] + "_" + d.suffix;
        c += "}},\n";
    }
    c += "};\nconst int32_t kSubtitleDispatchCount = " + Num(static_cast<int32_t>(data.dispatch.size())) + ";\n\n";
    c += "const VoiceRow kVoices[] = {\n";
    for (const CutsceneVoiceRow& v : data.voices)
        c += "    {&g_" + v.global + ", \"voice/" + v.global + ".ogg\", {" + Num(v.french) + ", " + Num(v.german) +
             ", " + Num(v.dutch) + "}},\n";
    c += "};\nconst int32_t kVoiceCount = " + Num(static_cast<int32_t>(data.voices.size())) + ";\n}  // namespace cutscenes\n\n";
    for (const CutsceneDispatchRow& d : data.dispatch)
        c += "static_assert(asset::" + d.object + " == " + Num(d.index) + ");\n";
    c += "\n// ---- Story cutscenes of the common shape ----\n";
    for (const CutsceneMemberRow& m : data.members) {
        c += "\nstatic_assert(asset::" + m.object + " == " + Num(m.index) + ");\n";
        c += "ZSC_EVENT(" + m.object + ", Create, 0) {\n    cutscenes::StoryCreate(*this, g_" + m.voice + ", " +
             (m.darkRoom ? "true" : "false") + ");\n";
        if (m.grant) c += "    cutscenes::Grant(*this, " + Num(m.grant) + ");\n";
        c += "}\n";
        c += "ZSC_EVENT(" + m.object + ", Step, 0) { cutscenes::StoryStep(*this, g_" + m.voice + "); }\n";
        c += "ZSC_EVENT(" + m.object + ", Other, 7) { cutscenes::StoryEnd(*this); }\n";
    }
    return c;
}

void AddCutsceneRows(AssetTable& table, const CutsceneData& data) {
    for (const SubtitleTableData& t : data.tables)
        table.scripts.push_back({.name = "__" + t.Name(), .functions = {{t.Name()}},
                                 .globalCode = "zsc_GlobalScript_" + t.Name()});
    for (const CutsceneMemberRow& m : data.members)
        for (ObjectRow& o : table.objects)
            if (o.name == m.object && !o.byNameOnly)
                o.events = {{gamedata::EV_CREATE, 0, "zsc_Object_" + m.object + "_Create_0"},
                            {gamedata::EV_STEP, 0, "zsc_Object_" + m.object + "_Step_0"},
                            {gamedata::EV_OTHER, 7, "zsc_Object_" + m.object + "_Other_7"}};
}

}  // namespace assets
