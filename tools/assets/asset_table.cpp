#include "tools/assets/asset_table.h"

#include "tools/assets/media.h"
#include "tools/gamedata/sprite_writer.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <numeric>
#include <set>

namespace assets {

namespace {

std::string ScriptCode(const std::string& function) { return "zsc_Script_" + function; }
std::string GlobalScriptCode(const ScriptRow& file) {
    return file.globalCode.empty() ? "zsc_GlobalScript_" + file.name : file.globalCode;
}

// The name of the empty object that holds an index no row names.
std::string PlaceholderName(int32_t index) { return "__object_" + std::to_string(index); }

// The objects of the table, with every named-only row dropped that a full row of the same index
// and name defines (the library names the game's controls object; the game defines it).
std::vector<const ObjectRow*> Objects(const AssetTable& table) {
    std::vector<const ObjectRow*> out;
    for (const ObjectRow& o : table.objects) {
        const bool defined = o.byNameOnly && std::any_of(table.objects.begin(), table.objects.end(), [&](const ObjectRow& p) {
                                 return !p.byNameOnly && p.index == o.index && p.name == o.name;
                             });
        if (!defined) out.push_back(&o);
    }
    return out;
}

std::vector<const ObjectRow*> ObjectsByIndex(const AssetTable& table) {
    std::vector<const ObjectRow*> objects = Objects(table);
    std::stable_sort(objects.begin(), objects.end(),
                     [](const ObjectRow* a, const ObjectRow* b) { return a->index < b->index; });
    return objects;
}

// Each object's parent index, names resolved; -1 for none or an unknown name.
std::map<int32_t, int32_t> ParentIndices(const AssetTable& table) {
    std::map<std::string, int32_t> byName;
    for (const ObjectRow* o : Objects(table)) byName.emplace(o->name, o->index);
    std::map<int32_t, int32_t> parents;
    for (const ObjectRow* o : Objects(table)) {
        int32_t parent = o->parent;
        if (!o->parentName.empty()) {
            const auto it = byName.find(o->parentName);
            parent = it == byName.end() ? -1 : it->second;
        }
        parents[o->index] = parent;
    }
    return parents;
}

MediaRows Media(const AssetTable& table) {
    return {table.sprites, table.sounds, table.fonts, table.shaders, table.textureGroups};
}

template <class Row>
void AddMediaConstants(std::string& h, const char* heading, const std::vector<Row>& rows) {
    if (rows.empty()) return;
    std::vector<const Row*> sorted;
    for (const Row& r : rows) sorted.push_back(&r);
    std::sort(sorted.begin(), sorted.end(), [](const Row* a, const Row* b) { return a->index < b->index; });
    h += std::string("\n// ") + heading + ".\n";
    for (const Row* r : sorted) h += "constexpr int32_t " + r->name + " = " + std::to_string(r->index) + ";\n";
}

}  // namespace

std::string CompiledEventName(const std::string& object, int32_t type, int32_t number) {
    static const char* const kKinds[] = {"Create", "Destroy",  "Alarm",      "Step",    "Collision",
                                         "Keyboard", "Mouse",  "Other",      "Draw",    "KeyPress",
                                         "KeyRelease", "Trigger", "CleanUp", "Gesture", "PreCreate"};
    const char* kind = type >= 0 && type < static_cast<int32_t>(std::size(kKinds)) ? kKinds[type] : "Unknown";
    return "zsc_Object_" + object + "_" + kind + "_" + std::to_string(number);
}

void AddNamedEvents(AssetTable& t, const std::string& object, const EventKinds& kinds, int32_t sprite) {
    for (ObjectRow& o : t.objects) {
        if (o.name != object) continue;
        if (sprite >= 0) o.sprite = sprite;
        for (const auto& [type, number] : kinds) o.events.push_back({type, number, CompiledEventName(object, type, number)});
    }
}

void SetSprite(AssetTable& t, const std::string& object, int32_t sprite) {
    for (ObjectRow& o : t.objects)
        if (o.name == object) o.sprite = sprite;
}

int32_t ResolveSprite(AssetTable& t, std::string_view name, const std::string& user) {
    for (const SpriteRow& s : t.sprites)
        if (s.name == name) return s.index;
    t.faults.push_back(user + " names the unknown sprite \"" + std::string(name) + "\"");
    return -1;
}

std::vector<std::string> MusicRooms(const AssetTable& table) {
    std::vector<std::string> rooms;
    for (size_t i = 0; i < table.rooms.size(); ++i)
        if (table.rooms[i].name == "main_menu" || (i >= 8 && i <= 83)) rooms.push_back(table.rooms[i].name);
    return rooms;
}

AssetTable BuildAssetTable() {
    AssetTable table;
    AddInputRows(table);
    AddGameRows(table);
    AssignLooks(table);
    return table;
}

std::vector<std::string> ValidateAssetTable(const AssetTable& table) {
    std::vector<std::string> faults = table.faults;
    // Every name in one space: objects, script files, functions and rooms are all global names.
    std::map<std::string, std::string> names;  // name -> the row that used it first
    const auto claim = [&](const std::string& name, const std::string& row) {
        if (name.empty()) {
            faults.push_back(row + " has no name");
            return;
        }
        const auto [it, added] = names.emplace(name, row);
        if (!added) faults.push_back(row + ": the name \"" + name + "\" is used twice (first by " + it->second + ")");
    };

    std::map<int32_t, std::string> indices;
    std::set<std::string> objectNames;
    for (const ObjectRow& o : table.objects) objectNames.insert(o.name);
    for (const ObjectRow* object : Objects(table)) {
        const ObjectRow& o = *object;
        const std::string row = "object " + std::to_string(o.index) + " \"" + o.name + "\"";
        if (o.index < 0) faults.push_back(row + " has a negative index");
        const auto [it, added] = indices.emplace(o.index, o.name);
        if (!added) faults.push_back(row + ": index " + std::to_string(o.index) + " is taken twice (also by \"" + it->second + "\")");
        claim(o.name, row);
        if (o.byNameOnly && !o.events.empty()) faults.push_back(row + " is named only but has events");
        for (const EventRow& e : o.events)
            if (e.code.empty())
                faults.push_back(row + ": event " + std::to_string(e.type) + "/" + std::to_string(e.subtype) +
                                 " has no compiled name");
        if (o.parent >= 0 && std::none_of(table.objects.begin(), table.objects.end(),
                                          [&](const ObjectRow& p) { return p.index == o.parent; }))
            faults.push_back(row + ": parent " + std::to_string(o.parent) + " is no object of the table");
        if (!o.parentName.empty() && !objectNames.count(o.parentName))
            faults.push_back(row + ": parent \"" + o.parentName + "\" is no object of the table");
    }
    // A chain of parents must end: an object whose chain comes back to it is refused.
    const std::map<int32_t, int32_t> parents = ParentIndices(table);
    for (const ObjectRow* object : Objects(table)) {
        const ObjectRow& o = *object;
        int32_t at = o.index;
        for (size_t hops = 0; hops <= parents.size(); ++hops) {
            const auto it = parents.find(at);
            if (it == parents.end() || it->second < 0) break;
            at = it->second;
            if (at == o.index) {
                faults.push_back("object " + std::to_string(o.index) + " \"" + o.name + "\": its parents lead back to it");
                break;
            }
        }
    }
    for (const ScriptRow& s : table.scripts) {
        const std::string row = "script \"" + s.name + "\"";
        claim(s.name, row);
        for (const FunctionRow& f : s.functions) claim(f.name, row + " function \"" + f.name + "\"");
    }
    for (const RoomRow& r : table.rooms) {
        const std::string row = "room \"" + r.name + "\"";
        claim(r.name, row);
        for (const RoomInstanceRow& i : r.instances)
            if (!objectNames.count(i.object))
                faults.push_back(row + ": an instance names the unknown object \"" + i.object + "\"");
        for (const RoomViewRow& v : r.views)
            if (!v.follow.empty() && !objectNames.count(v.follow))
                faults.push_back(row + ": a view follows the unknown object \"" + v.follow + "\"");
    }
    for (const SpawnRow& s : table.spawns) {
        const std::string row = "spawn point of \"" + s.object + "\"";
        if (!objectNames.count(s.object)) faults.push_back(row + " names no object of the table");
        if (s.room < 0 || s.room >= static_cast<int32_t>(table.rooms.size())) {
            faults.push_back(row + ": room " + std::to_string(s.room) + " is no room of the table");
            continue;
        }
        const RoomRow& r = table.rooms[static_cast<size_t>(s.room)];
        if (s.x < 0 || s.y < 0 || s.x >= r.width || s.y >= r.height)
            faults.push_back(row + ": (" + std::to_string(s.x) + ", " + std::to_string(s.y) + ") lies outside room \"" +
                             r.name + "\" (" + std::to_string(r.width) + " x " + std::to_string(r.height) + ")");
    }
    for (const SpriteRow& r : table.sprites) claim(r.name, "sprite " + std::to_string(r.index) + " \"" + r.name + "\"");
    for (const SoundRow& r : table.sounds) claim(r.name, "sound " + std::to_string(r.index) + " \"" + r.name + "\"");
    for (const FontRow& r : table.fonts) claim(r.name, "font " + std::to_string(r.index) + " \"" + r.name + "\"");
    for (const ShaderRow& r : table.shaders) claim(r.name, "shader " + std::to_string(r.index) + " \"" + r.name + "\"");
    for (const TextureGroupRow& r : table.textureGroups) claim(r.name, "texture group \"" + r.name + "\"");
    std::set<int32_t> pathIndices;
    for (const PathRow& r : table.paths) {
        const std::string row = "path " + std::to_string(r.index) + " \"" + r.name + "\"";
        claim(r.name, row);
        if (r.index < 0)
            faults.push_back(row + " has a negative index");
        else if (!pathIndices.insert(r.index).second)
            faults.push_back(row + ": index " + std::to_string(r.index) + " is taken twice");
        if (r.points.empty()) faults.push_back(row + " has no points");
    }
    for (std::string& fault : ValidateMedia(Media(table))) faults.push_back(std::move(fault));
    return faults;
}

std::vector<std::string> CompiledNames(const AssetTable& table) {
    std::vector<std::string> out;
    const std::vector<const ObjectRow*> objects = ObjectsByIndex(table);
    for (const ScriptRow& s : table.scripts) {
        for (const FunctionRow& f : s.functions) out.push_back(ScriptCode(f.name));
        if (s.globalScript) out.push_back(GlobalScriptCode(s));
    }
    for (const ObjectRow* o : objects)
        for (const EventRow& e : o->events) out.push_back(e.code);
    for (const RoomRow& r : table.rooms) {
        if (!r.creationCode.empty()) out.push_back(r.creationCode);
        for (const RoomInstanceRow& i : r.instances)
            if (!i.creationCode.empty()) out.push_back(i.creationCode);
    }
    return out;
}

std::string GenerateAssetHeader(const AssetTable& table) {
    std::string h;
    h += "// Generated by the build from the asset table (tools/assets): do not edit.\n";
    h += "#pragma once\n\n#include <cstddef>\n#include <cstdint>\n#include <string_view>\n\n";
    h += "namespace asset {\n\n// Objects.\n";
    for (const ObjectRow* o : ObjectsByIndex(table))
        h += "constexpr int32_t " + o->name + " = " + std::to_string(o->index) + ";\n";
    if (!table.rooms.empty()) {
        h += "\n// Rooms.\n";
        for (size_t i = 0; i < table.rooms.size(); ++i)
            h += "constexpr int32_t " + table.rooms[i].name + " = " + std::to_string(i) + ";\n";
    }
    AddMediaConstants(h, "Sprites", table.sprites);
    AddMediaConstants(h, "Sounds", table.sounds);
    AddMediaConstants(h, "Fonts", table.fonts);
    AddMediaConstants(h, "Shaders", table.shaders);
    AddMediaConstants(h, "Paths", table.paths);
    // The lookups by name, for the tables of game/ that this generator reads (which therefore
    // cannot include this header): evaluated when the game is compiled, so a name that names no
    // asset of its kind fails the build.
    h += "\n// Objects, rooms and sprites by name: a name of no such asset is no constant.\n"
         "struct NamedAsset {\n    std::string_view name;\n    int32_t index;\n};\n"
         "template <size_t N>\nconstexpr int32_t IndexNamed(const NamedAsset (&assets)[N], std::string_view name) {\n"
         "    for (const NamedAsset& a : assets)\n        if (a.name == name) return a.index;\n"
         "    throw \"no asset of this kind has that name\";\n}\n";
    const auto lookup = [&h](const char* kind, const std::vector<std::string>& names) {
        if (names.empty()) return;
        h += std::string("inline constexpr NamedAsset k") + kind + "Names[] = {\n";
        for (const std::string& name : names) h += "    {\"" + name + "\", " + name + "},\n";
        h += std::string("};\nconstexpr int32_t ") + kind + "Named(std::string_view name) { return IndexNamed(k" +
             kind + "Names, name); }\n";
    };
    std::vector<std::string> names;
    for (const ObjectRow* o : ObjectsByIndex(table)) names.push_back(o->name);
    lookup("Object", names);
    names.clear();
    for (const RoomRow& r : table.rooms) names.push_back(r.name);
    lookup("Room", names);
    names.clear();
    for (const SpriteRow& s : table.sprites) names.push_back(s.name);
    lookup("Sprite", names);
    h += "\n}  // namespace asset\n";
    return h;
}

gamedata::GameDataWriter BuildStandInGame(const AssetTable& table, std::string* error, PageFiles* pageFiles) {
    using namespace gamedata;
    GameDataWriter w;
    w.header.name = "zanther_standin";
    w.header.displayName = "Zanther stand-in";
    w.header.windowWidth = static_cast<uint32_t>(table.windowWidth);
    w.header.windowHeight = static_cast<uint32_t>(table.windowHeight);
    w.options.flags |= OPTN_AUDIO;  // the game plays sound (a run with -noaudio stays silent)

    for (const ScriptRow& s : table.scripts) {
        for (const FunctionRow& f : s.functions)
            w.AddScript({.name = f.name, .code = ScriptCode(f.name), .constructor = f.constructor});
        if (s.globalScript) w.AddScript({.name = s.name, .code = GlobalScriptCode(s)});
    }
    for (const ScriptRow& s : table.scripts)
        if (s.globalScript) w.AddGlobalInit(GlobalScriptCode(s));

    const std::map<int32_t, int32_t> parents = ParentIndices(table);
    std::map<int32_t, const ObjectRow*> byIndex;
    std::map<std::string, int32_t> indexOf;
    for (const ObjectRow* o : Objects(table)) {
        byIndex[o->index] = o;
        indexOf[o->name] = o->index;
    }
    const int32_t count = byIndex.empty() ? 0 : byIndex.rbegin()->first + 1;
    for (int32_t i = 0; i < count; ++i) {
        const auto it = byIndex.find(i);
        if (it == byIndex.end()) {
            w.AddObject({.name = PlaceholderName(i)});
            continue;
        }
        const ObjectRow& o = *it->second;
        ObjectDef def{.name = o.name,
                      .sprite = o.sprite,
                      .visible = o.visible,
                      .solid = o.solid,
                      .depth = o.depth,
                      .persistent = o.persistent,
                      .parent = parents.at(o.index),
                      .mask = o.mask};
        for (const EventRow& e : o.events) def.events.push_back({e.type, e.subtype, e.code});
        w.AddObject(def);
    }

    for (const RoomRow& r : table.rooms) {
        RoomDef def{.name = r.name, .width = r.width, .height = r.height, .speed = r.speed,
                    .persistent = r.persistent, .colour = r.colour, .creationCode = r.creationCode, .viewsEnabled = !r.views.empty()};
        for (const RoomViewRow& v : r.views)
            def.views.push_back({.x = v.x, .y = v.y, .width = v.width, .height = v.height,
                                 .portWidth = v.portWidth, .portHeight = v.portHeight, .borderX = v.borderX,
                                 .borderY = v.borderY, .follow = v.follow.empty() ? -1 : indexOf.at(v.follow)});
        for (const RoomInstanceRow& i : r.instances)
            def.instances.push_back({.x = i.x, .y = i.y, .object = indexOf.at(i.object), .creationCode = i.creationCode});
        if (!r.art.empty()) {
            // The art layer lies below the instances, which the runner puts on layers of their own.
            RoomLayer art{.name = "Art", .type = LAYER_ASSETS, .depth = 1000};
            for (const RoomArtRow& a : r.art)
                art.assetSprites.push_back({.name = "art_" + std::to_string(art.assetSprites.size()),
                                            .sprite = a.sprite, .x = a.x, .y = a.y, .scaleX = a.scaleX,
                                            .scaleY = a.scaleY});
            def.layers.push_back(std::move(art));
        }
        w.AddRoom(def);
    }
    if (table.rooms.empty()) w.AddRoom({.name = "rm_standin"});

    if (!table.paths.empty()) {
        int32_t last = 0;
        for (const PathRow& p : table.paths) last = std::max(last, p.index);
        std::vector<std::optional<PathDef>> paths(static_cast<size_t>(last) + 1);
        for (const PathRow& p : table.paths) {
            PathDef def{.name = p.name, .kind = 0, .closed = p.closed};
            for (const auto& [x, y] : p.points) def.points.push_back({x, y, 100.0f});
            paths[static_cast<size_t>(p.index)] = std::move(def);
        }
        w.AddChunk("PATH", BuildPathChunk(paths));
    }

    std::vector<SoundRow> sounds = table.sounds;
    const int32_t largest = std::accumulate(sounds.begin(), sounds.end(), -1,
                                            [](int32_t m, const SoundRow& r) { return std::max(m, r.index); });
    if (table.soundSlots > largest + 1) sounds.push_back({.index = table.soundSlots - 1,
                                                          .name = "__sound_" + std::to_string(table.soundSlots - 1)});
    std::string mediaError;
    if (!AddMedia(w, {table.sprites, sounds, table.fonts, table.shaders, table.textureGroups}, &mediaError, pageFiles) &&
        error)
        *error = mediaError;
    return w;
}

}  // namespace assets
