/*
 * Collects code, scripts, objects, rooms, textures and strings and turns them into one FORM image.
 * The Add methods hand out indices and register the code names they are given, so that indices are
 * settled before anything is laid out. Build then makes one payload per chunk with its references
 * left as fixups, fills the string table, assigns chunk offsets and patches each fixup to an
 * absolute file offset. BuildCode has to run before BuildVariables and BuildFunctions, because it
 * records the occurrence counts and labels they refer to. WriteFile saves the finished image by
 * way of a temporary file.
 */
#include "tools/gamedata/gamedata_writer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace gamedata {

namespace {

// Shares a word with the code index in SCPT, so the index has the low 31 bits: a constructor with
// code 5 is stored as 0x80000005.
constexpr uint32_t kConstructorBit = 0x80000000u;
constexpr uint32_t kActionRecordSize = 36;  // the code index sits at +32
constexpr uint32_t kActionCodeOffset = 32;

// Gives names such as "TPAG/3" for item 3 of a chunk. Other payloads refer to items by this exact
// text, as the font payload does, so the format has to stay the same on both sides.
std::string IndexLabel(const char* tag, size_t index) {
    return std::string(tag) + "/" + std::to_string(index);
}

// u32 count, then one placeholder per item; returns the placeholders' positions.
std::vector<uint32_t> WriteSlots(PayloadBuilder& b, size_t count) {
    b.U32(static_cast<uint32_t>(count));
    std::vector<uint32_t> slots(count);
    for (uint32_t& slot : slots) slot = b.Placeholder();
    return slots;
}

// Callers may pass no error string; the message is then dropped and only the return value tells of
// the failure.
void Fail(std::string* error, const std::string& message) {
    if (error) *error = message;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// GameDataImage

const ChunkInfo* GameDataImage::Chunk(std::string_view tag) const {
    // The first chunk wins if a tag occurs twice, which an extra chunk can cause. The result
    // points into the chunk vector, so it lasts only as long as that vector is unchanged.
    for (const ChunkInfo& chunk : chunks)
        if (chunk.tag == tag) return &chunk;
    return nullptr;
}

uint32_t GameDataImage::Label(const std::string& name) const {
    // Zero can mean "unknown" because no label lies there: the first payload starts at byte 16,
    // after the FORM header and its own chunk header.
    auto found = labels.find(name);
    return found == labels.end() ? 0 : found->second;
}

uint32_t GameDataImage::StringRef(const std::string& text) const {
    // The offset is that of the text's first character, four bytes after its length word, the same
    // value that string references in the chunks hold. A text that is not in the table gives 0.
    auto found = strings.find(text);
    return found == strings.end() ? 0 : found->second;
}

uint32_t GameDataImage::U32(uint32_t offset) const {
    // The sum is made in 64 bits because a 32-bit one would wrap: 0xFFFFFFFE + 4 would become 2
    // and pass the test. A word that reaches past the end reads as 0, which the caller cannot tell
    // from a stored 0.
    if (static_cast<uint64_t>(offset) + 4 > bytes.size()) return 0;
    return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

void GameDataImage::PutU32(uint32_t offset, uint32_t value) {
    // A word that does not fit completely is left unwritten, so the image never grows and no
    // partial word appears.
    if (static_cast<uint64_t>(offset) + 4 > bytes.size()) return;
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

bool WriteGameDataFile(const GameDataImage& image, const std::string& path, std::string* error) {
    // The bytes go to a file beside the target and are renamed over it at the end, so a failed
    // write leaves an existing file at the path as it was.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            Fail(error, "cannot create " + temporary);
            return false;
        }
        out.write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
        // Buffered data may fail only when it reaches the disk, so the stream is flushed before
        // its state is tested; otherwise a full disk could go unnoticed until the destructor,
        // which reports nothing.
        out.flush();
        if (!out) {
            // The stream is closed first because some platforms refuse to remove a file that is
            // still open. The removal's own error is ignored so that the write failure is the one
            // reported.
            out.close();
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            Fail(error, "cannot write " + temporary);
            return false;
        }
    }
    // The block above has ended, so the stream is closed before the rename. The error_code form
    // reports a failure through the return value instead of an exception.
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        Fail(error, "cannot replace " + path + ": " + ec.message());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Collecting

int32_t GameDataWriter::AddCode(const std::string& name) {
    // A name gets one index, however often it is mentioned. The first mention creates an entry
    // without bytecode, so scripts, objects and rooms may name code that is added later.
    auto found = m_codeIndex.find(name);
    if (found != m_codeIndex.end()) return found->second;
    int32_t index = static_cast<int32_t>(m_code.size());
    m_code.push_back({.name = name});
    m_codeIndex.emplace(name, index);
    return index;
}

int32_t GameDataWriter::AddCode(const CodeEntry& entry) {
    // Overwrites the entry made by an earlier mention, or by an earlier definition of the same
    // name, and keeps its index, so references handed out before stay valid.
    int32_t index = AddCode(entry.name);
    m_code[index] = entry;
    return index;
}

int32_t GameDataWriter::CodeIndex(const std::string& name) const {
    auto found = m_codeIndex.find(name);
    return found == m_codeIndex.end() ? -1 : found->second;
}

uint32_t GameDataWriter::AddString(const std::string& text) {
    // Equal texts share an index. The index is the text's final position in STRG, since Build
    // places these strings before all others, and it can therefore be written into bytecode
    // operands straight away.
    auto found = m_stringIndex.find(text);
    if (found != m_stringIndex.end()) return found->second;
    uint32_t index = static_cast<uint32_t>(m_strings.size());
    m_strings.push_back(text);
    m_stringIndex.emplace(text, index);
    return index;
}

int32_t GameDataWriter::AddVariable(const Variable& variable) {
    // Names are not merged: adding a name twice gives two rows, and BuildVariables gives the
    // occurrence chain to the first of them.
    m_variables.push_back(variable);
    return static_cast<int32_t>(m_variables.size() - 1);
}

int32_t GameDataWriter::AddFunction(const std::string& name) {
    m_functions.push_back(name);
    return static_cast<int32_t>(m_functions.size() - 1);
}

void GameDataWriter::AddCodeLocals(const CodeLocals& locals) {
    // Registering the name makes sure that a CODE entry exists even if no bytecode is ever added
    // for it.
    AddCode(locals.code);
    m_codeLocals.push_back(locals);
}

int32_t GameDataWriter::AddScript(const ScriptDef& script) {
    // Works on a copy because the code name may have to be filled in: a script "main" without one
    // gets "zsc_Script_main". The returned index counts holes too, as does the SCPT list.
    ScriptDef stored = script;
    if (stored.code.empty()) stored.code = "zsc_Script_" + stored.name;
    AddCode(stored.code);
    m_scripts.push_back(std::move(stored));
    return static_cast<int32_t>(m_scripts.size() - 1);
}

int32_t GameDataWriter::AddScriptHole() {
    // A hole takes up an index but has no record; its slot in the offset list stays 0.
    m_scripts.emplace_back();
    return static_cast<int32_t>(m_scripts.size() - 1);
}

void GameDataWriter::AddGlobalInit(const std::string& code) {
    AddCode(code);
    m_globalInits.push_back(code);
}

void GameDataWriter::AddGameEnd(const std::string& code) {
    AddCode(code);
    m_gameEnd.push_back(code);
}

void GameDataWriter::AddFeature(const std::string& name) {
    m_features.push_back(name);
}

int32_t GameDataWriter::AddObject(const ObjectDef& object) {
    // Events without code are still stored and later written with an action count of 0, so only
    // named code is registered.
    for (const ObjectEvent& event : object.events)
        if (!event.code.empty()) AddCode(event.code);
    m_objects.push_back(object);
    return static_cast<int32_t>(m_objects.size() - 1);
}

int32_t GameDataWriter::AddObjectHole() {
    m_objects.emplace_back();
    return static_cast<int32_t>(m_objects.size() - 1);
}

int32_t GameDataWriter::AddRoom(const RoomDef& room) {
    RoomDef stored = room;
    if (!stored.creationCode.empty()) AddCode(stored.creationCode);
    // Explicit ids first, so that assigned ones never collide with them.
    for (const RoomInstance& instance : stored.instances)
        if (instance.id > 0) m_nextInstanceId = std::max(m_nextInstanceId, static_cast<uint32_t>(instance.id) + 1);
    for (const RoomTile& tile : stored.tiles)
        if (tile.id > 0) m_nextTileId = std::max(m_nextTileId, static_cast<uint32_t>(tile.id) + 1);
    // With the counter at 5, ids {0, 9, 0} first raise it to 10 and then become 10, 9 and 11.
    // Negative ids neither raise the counter nor get replaced. The counters carry on from room to
    // room, so numbering does not restart with each one.
    for (RoomInstance& instance : stored.instances) {
        if (instance.id == 0) instance.id = static_cast<int32_t>(m_nextInstanceId++);
        if (!instance.creationCode.empty()) AddCode(instance.creationCode);
        if (!instance.preCreationCode.empty()) AddCode(instance.preCreationCode);
    }
    for (RoomTile& tile : stored.tiles)
        if (tile.id == 0) tile.id = static_cast<int32_t>(m_nextTileId++);
    m_rooms.push_back(std::move(stored));
    return static_cast<int32_t>(m_rooms.size() - 1);
}

int32_t GameDataWriter::AddRoomHole() {
    m_rooms.emplace_back();
    return static_cast<int32_t>(m_rooms.size() - 1);
}

const RoomDef* GameDataWriter::Room(int32_t index) const {
    // Gives null both for an index outside the list and for a hole. The pointer refers to the
    // stored room, with its assigned ids, and can dangle after the next room is added because the
    // vector may reallocate.
    if (index < 0 || index >= static_cast<int32_t>(m_rooms.size()) || !m_rooms[index]) return nullptr;
    return &*m_rooms[index];
}

int32_t GameDataWriter::AddTimeline(const TimelineDef& timeline) {
    for (const TimelineMoment& moment : timeline.moments)
        if (!moment.code.empty()) AddCode(moment.code);
    m_timelines.push_back(timeline);
    return static_cast<int32_t>(m_timelines.size() - 1);
}

int32_t GameDataWriter::AddTimelineHole() {
    m_timelines.emplace_back();
    return static_cast<int32_t>(m_timelines.size() - 1);
}

int32_t GameDataWriter::AddTexturePageEntry(const TexturePageEntry& entry) {
    m_texturePages.push_back(entry);
    return static_cast<int32_t>(m_texturePages.size() - 1);
}

int32_t GameDataWriter::AddTexture(const Texture& texture) {
    m_textures.push_back(texture);
    return static_cast<int32_t>(m_textures.size() - 1);
}

void GameDataWriter::AppendTexturesAndChunks(const GameDataWriter& from) {
    // The items are appended as they are. A texture index inside a copied page entry is not
    // shifted, so it matches the copied textures only if this writer had none before the call.
    m_texturePages.insert(m_texturePages.end(), from.m_texturePages.begin(), from.m_texturePages.end());
    m_textures.insert(m_textures.end(), from.m_textures.begin(), from.m_textures.end());
    m_extraChunks.insert(m_extraChunks.end(), from.m_extraChunks.begin(), from.m_extraChunks.end());
}

void GameDataWriter::AddChunk(const std::string& tag, PayloadBuilder payload) {
    // The tag's length is checked in Build, not here. Extra chunks are placed after ROOM in the
    // order they were added, and Omit has no effect on them.
    m_extraChunks.emplace_back(tag, std::move(payload));
}

void GameDataWriter::Omit(const std::string& tag) {
    m_omitted.push_back(tag);
}

// ---------------------------------------------------------------------------------------------
// Chunk payloads

PayloadBuilder GameDataWriter::BuildHeader() const {
    const Header& h = header;
    PayloadBuilder b;
    b.U8(h.debugDisabled);
    b.U8(h.version);
    b.U16(0);
    b.String(h.fileName);
    b.StringOrNone(h.config);
    // The counter holds the next id to give out, so the last one used is one less. The lower bound
    // keeps the value from falling under the first id minus one, and a value set in the header
    // replaces the computed one.
    uint32_t lastInstance = std::max<uint32_t>(kFirstInstanceId - 1, m_nextInstanceId - 1);
    uint32_t lastTile = std::max<uint32_t>(kFirstTileId - 1, m_nextTileId - 1);
    b.U32(h.lastInstanceId.value_or(lastInstance));
    b.U32(h.lastTileId.value_or(lastTile));
    b.U32(h.gameId);
    b.Bytes(h.guid.data(), h.guid.size());
    b.String(h.name);
    if (h.version >= 8) {  // up to version 7 the room order takes the place of the version numbers
        b.U32(h.major);
        b.U32(h.minor);
        b.U32(h.release);
        b.U32(h.build);
        b.U32(h.windowWidth);
        b.U32(h.windowHeight);
        b.U32(h.optionFlags);
        b.Zeros(28);
    }
    // Each version step adds fields in front of the room order, so the position of that list
    // depends on the version. Version 12, for example, has the target mask and the classification
    // but neither the application id nor the debugger port.
    if (h.version >= 10) b.String(h.displayName.value_or(h.name));
    if (h.version >= 11) b.U64(h.targetMask);
    if (h.version >= 12) b.U64(h.functionClassification);
    if (h.version >= 13) b.U32(h.applicationId);
    if (h.version >= 14) b.U32(h.debuggerPort);
    if (h.roomOrder) {
        b.U32(static_cast<uint32_t>(h.roomOrder->size()));
        for (int32_t room : *h.roomOrder) b.I32(room);
    } else {
        // Without an explicit order the rooms run by index with holes left out: rooms 0 and 2
        // around a hole at 1 give the order 0, 2. An explicit order is written unchecked.
        std::vector<int32_t> order;
        for (size_t i = 0; i < m_rooms.size(); ++i)
            if (m_rooms[i]) order.push_back(static_cast<int32_t>(i));
        b.U32(static_cast<uint32_t>(order.size()));
        for (int32_t room : order) b.I32(room);
    }
    // These fields come after a list of variable length, and only when both the format version and
    // the major version ask for them: 40 zero bytes, then the frame rate.
    if (h.version >= 14 && h.major > 1) {
        b.Zeros(5 * 8);
        b.F32(h.fps);
    }
    b.Align(4);
    return b;
}

PayloadBuilder GameDataWriter::BuildOptions() const {
    const Options& o = options;
    PayloadBuilder b;
    b.I32(o.marker);
    b.I32(o.version);
    b.U64(o.flags);
    b.I32(o.scale);
    b.U32(o.windowColour);
    // Five fields in 24 bytes come before this gap, so the 12 zeros bring the next word to offset
    // 36 and the one after it to 40. Eight more zeros put the caption at 52 and word56 at 56; a
    // field of another size here would move them all.
    b.Zeros(12);
    b.U32(o.number36);
    b.U32(o.number40);
    b.Zeros(8);
    b.StringOrNone(o.caption);
    b.U32(o.word56);
    b.U32(static_cast<uint32_t>(o.constants.size()));
    for (const auto& [name, value] : o.constants) {
        b.String(name);
        b.String(value);
    }
    return b;
}

PayloadBuilder GameDataWriter::BuildLanguages() const {
    PayloadBuilder b;
    b.U32(languages.word0);
    b.U32(static_cast<uint32_t>(languages.languages.size()));
    b.U32(static_cast<uint32_t>(languages.entries.size()));
    for (const std::string& entry : languages.entries) b.String(entry);
    for (const Language& language : languages.languages) {
        b.String(language.name);
        b.String(language.region);
        // Each language writes exactly one word per entry, since there is no offset list to find
        // the next language by. With three entries and two texts the third word is 0; texts beyond
        // the entry count are dropped.
        for (size_t i = 0; i < languages.entries.size(); ++i) {
            if (i < language.texts.size())
                b.String(language.texts[i]);
            else
                b.U32(0);
        }
    }
    return b;
}

PayloadBuilder GameDataWriter::BuildScripts() const {
    PayloadBuilder b;
    std::vector<uint32_t> slots = WriteSlots(b, m_scripts.size());
    for (size_t i = 0; i < m_scripts.size(); ++i) {
        if (!m_scripts[i]) continue;
        b.PointHere(slots[i]);
        b.Label(IndexLabel("SCPT", i));
        b.String(m_scripts[i]->name);
        // AddScript has registered the name, so an index is found. The -1 of an unknown name would
        // turn into 0xFFFFFFFF and have the constructor bit set.
        uint32_t code = static_cast<uint32_t>(CodeIndex(m_scripts[i]->code));
        b.U32(m_scripts[i]->constructor ? code | kConstructorBit : code);
    }
    return b;
}

PayloadBuilder GameDataWriter::BuildCodeList(const std::vector<std::string>& codes) const {
    PayloadBuilder b;
    b.U32(static_cast<uint32_t>(codes.size()));
    for (const std::string& code : codes) b.I32(CodeIndex(code));
    return b;
}

PayloadBuilder GameDataWriter::BuildFeatures() const {
    PayloadBuilder b;
    b.U32(static_cast<uint32_t>(m_features.size()));
    for (const std::string& feature : m_features) b.String(feature);
    return b;
}

// An action list slot: 0 for no code, else the offset of an action record carrying the code index.
void GameDataWriter::WriteAction(PayloadBuilder& b, uint32_t placeholder, const std::string& code) const {
    // Returning early leaves the placeholder at 0, which is how a slot without code is stored.
    if (code.empty()) return;
    b.PointHere(placeholder);
    // The record is all zeros apart from its last word: one that starts at 100 has the code index
    // at 132 and ends at 136. The position is taken before the zeros are appended because SetI32
    // needs the record's start.
    uint32_t record = b.Size();
    b.Zeros(kActionRecordSize);
    b.SetI32(record + kActionCodeOffset, CodeIndex(code));
}

PayloadBuilder GameDataWriter::BuildObjects() const {
    const int version = header.version;
    PayloadBuilder b;
    std::vector<uint32_t> slots = WriteSlots(b, m_objects.size());
    for (size_t i = 0; i < m_objects.size(); ++i) {
        if (!m_objects[i]) continue;
        const ObjectDef& o = *m_objects[i];
        b.PointHere(slots[i]);
        b.Label(IndexLabel("OBJT", i));
        b.String(o.name);
        b.I32(o.sprite);
        b.Bool32(o.visible);
        b.Bool32(o.managed);
        b.Bool32(o.solid);
        b.I32(o.depth);
        b.Bool32(o.persistent);
        b.I32(o.parent);
        b.I32(o.mask);
        if (version >= 6) {
            const ObjectPhysics& p = o.physics;
            b.Bool32(p.enabled);
            b.Bool32(p.sensor);
            b.I32(p.shape);
            b.F32(p.density);
            b.F32(p.restitution);
            b.I32(p.group);
            b.F32(p.linearDamping);
            b.F32(p.angularDamping);
            // The vertex count is written here but the points come last, so from version 9 on
            // three more fields stand between the two, while in versions 6 to 8 the points follow
            // the count directly.
            b.U32(static_cast<uint32_t>(p.vertices.size()));
            if (version >= 9) {
                b.F32(p.friction);
                b.Bool32(p.awake);
                b.Bool32(p.kinematic);
            }
            for (const Point& point : p.vertices) {
                b.F32(point.x);
                b.F32(point.y);
            }
        }
        // The list covers at least the standard event types and grows to fit the highest one used:
        // a type above that range, say 40, makes 41 slots.
        int32_t typeCount = kEventTypeCount;
        for (const ObjectEvent& event : o.events) typeCount = std::max(typeCount, event.type + 1);
        std::vector<uint32_t> typeSlots = WriteSlots(b, static_cast<size_t>(typeCount));
        for (int32_t type = 0; type < typeCount; ++type) {
            // Each type gets a list, even an empty one, so its slot is never 0. Events of one type
            // keep the order in which they were added. A negative type would match no pass of this
            // loop and vanish, which is why Build rejects it first.
            std::vector<const ObjectEvent*> events;
            for (const ObjectEvent& event : o.events)
                if (event.type == type) events.push_back(&event);
            b.PointHere(typeSlots[type]);
            std::vector<uint32_t> eventSlots = WriteSlots(b, events.size());
            for (size_t k = 0; k < events.size(); ++k) {
                b.PointHere(eventSlots[k]);
                b.I32(events[k]->subtype);
                // An event has one action or none, so the count is 0 or 1. The slot is written
                // either way and stays 0 when there is no code.
                b.U32(events[k]->code.empty() ? 0 : 1);
                uint32_t action = b.Placeholder();
                WriteAction(b, action, events[k]->code);
            }
        }
    }
    b.Align(4);
    return b;
}

PayloadBuilder GameDataWriter::BuildRooms() const {
    PayloadBuilder b;
    std::vector<uint32_t> slots = WriteSlots(b, m_rooms.size());
    for (size_t i = 0; i < m_rooms.size(); ++i) {
        if (!m_rooms[i]) continue;
        const RoomDef& r = *m_rooms[i];
        b.PointHere(slots[i]);
        b.Label(IndexLabel("ROOM", i));
        b.String(r.name);
        b.StringOrNone(r.caption);
        b.I32(r.width);
        b.I32(r.height);
        b.I32(r.speed);
        b.Bool32(r.persistent);
        b.U32(r.colour);
        b.Bool32(r.showColour);
        b.I32(CodeOrNone(r.creationCode));
        // The display-buffer bit is inverted: it is set when the buffer is not to be cleared. The
        // room version goes in the upper half, so version 2 with views on, no view clearing and
        // display clearing on gives 0x00020001.
        uint32_t flags = (r.viewsEnabled ? 1u : 0u) | (r.clearViewBackground ? 2u : 0u) |
                         (r.clearDisplayBuffer ? 0u : 4u) |
                         static_cast<uint32_t>(static_cast<uint16_t>(r.version)) << 16;
        b.U32(flags);
        // The lists vary in length and follow the fixed part of the record, so their offsets are
        // reserved here and filled in as each list begins.
        uint32_t backgroundList = b.Placeholder();
        uint32_t viewList = b.Placeholder();
        uint32_t instanceList = b.Placeholder();
        uint32_t tileList = b.Placeholder();
        b.Bool32(r.physicsWorld);
        for (int32_t value : r.unread) b.I32(value);
        b.F32(r.gravityX);
        b.F32(r.gravityY);
        b.F32(r.pixelsToMetres);
        // Reserved for every room, but filled only from room version 2 for layers and version 3
        // for sequences; below that the slots stay 0, whatever the room holds.
        uint32_t layerList = b.Placeholder();
        uint32_t sequenceList = b.Placeholder();

        b.PointHere(backgroundList);
        std::vector<uint32_t> backgroundSlots = WriteSlots(b, r.backgrounds.size());
        for (size_t k = 0; k < r.backgrounds.size(); ++k) {
            const RoomBackground& g = r.backgrounds[k];
            b.PointHere(backgroundSlots[k]);
            b.Bool32(g.visible);
            b.Bool32(g.foreground);
            b.I32(g.index);
            b.I32(g.x);
            b.I32(g.y);
            b.Bool32(g.tileX);
            b.Bool32(g.tileY);
            b.I32(g.speedX);
            b.I32(g.speedY);
            b.Bool32(g.stretch);
        }

        b.PointHere(viewList);
        std::vector<uint32_t> viewSlots = WriteSlots(b, r.views.size());
        for (size_t k = 0; k < r.views.size(); ++k) {
            const RoomView& v = r.views[k];
            b.PointHere(viewSlots[k]);
            for (int32_t value : {static_cast<int32_t>(v.visible), v.x, v.y, v.width, v.height, v.portX, v.portY,
                                  v.portWidth, v.portHeight, v.borderX, v.borderY, v.speedX, v.speedY, v.follow})
                b.I32(value);
        }

        b.PointHere(instanceList);
        std::vector<uint32_t> instanceSlots = WriteSlots(b, r.instances.size());
        for (size_t k = 0; k < r.instances.size(); ++k) {
            const RoomInstance& n = r.instances[k];
            b.PointHere(instanceSlots[k]);
            // Names the instance's record in the finished image, as in "ROOM/0/instance/2", so its
            // position can be looked up through GameDataImage::Label.
            b.Label(IndexLabel("ROOM", i) + "/instance/" + std::to_string(k));
            b.I32(n.x);
            b.I32(n.y);
            b.I32(n.object);
            b.I32(n.id);
            b.I32(CodeOrNone(n.creationCode));
            b.F32(n.scaleX);
            b.F32(n.scaleY);
            b.F32(n.imageSpeed);
            b.I32(n.imageIndex);
            b.U32(n.colour);
            b.F32(n.angle);
            b.I32(CodeOrNone(n.preCreationCode));
        }

        b.PointHere(tileList);
        std::vector<uint32_t> tileSlots = WriteSlots(b, r.tiles.size());
        for (size_t k = 0; k < r.tiles.size(); ++k) {
            const RoomTile& t = r.tiles[k];
            b.PointHere(tileSlots[k]);
            for (int32_t value : {t.x, t.y, t.background, t.left, t.top, t.width, t.height, t.depth, t.id})
                b.I32(value);
            b.F32(t.scaleX);
            b.F32(t.scaleY);
            b.U32(t.colour);
        }

        // The room's own version decides this, not the header's, so rooms of different versions
        // can stand in one file. Layers given to an older room are not written.
        if (r.version >= 2) {
            b.PointHere(layerList);
            std::vector<uint32_t> layerSlots = WriteSlots(b, r.layers.size());
            for (size_t k = 0; k < r.layers.size(); ++k) {
                const RoomLayer& l = r.layers[k];
                b.PointHere(layerSlots[k]);
                b.String(l.name);
                b.I32(l.id);
                b.I32(l.type);
                b.I32(l.depth);
                b.F32(l.x);
                b.F32(l.y);
                b.F32(l.speedX);
                b.F32(l.speedY);
                b.Bool32(l.visible);
                b.Bool32(l.effectEnabled);
                b.StringOrNone(l.effectType);
                // The properties are stored in line without offsets, so the data that depends on
                // the layer type starts right after the last one, at a distance that varies with
                // their number.
                b.U32(static_cast<uint32_t>(l.effectProperties.size()));
                for (const LayerEffectProperty& property : l.effectProperties) {
                    b.I32(property.type);
                    b.String(property.name);
                    b.String(property.value);
                }
                switch (l.type) {
                    case LAYER_BACKGROUND: {
                        const LayerBackground& g = l.background;
                        b.Bool32(g.visible);
                        b.Bool32(g.foreground);
                        b.I32(g.sprite);
                        b.Bool32(g.tileX);
                        b.Bool32(g.tileY);
                        b.Bool32(g.stretch);
                        b.U32(g.colour);
                        b.F32(g.imageIndex);
                        b.F32(g.imageSpeed);
                        b.I32(g.speedType);
                        break;
                    }
                    case LAYER_INSTANCES:
                        b.U32(static_cast<uint32_t>(l.instances.size()));
                        for (int32_t id : l.instances) b.I32(id);
                        break;
                    case LAYER_ASSETS: {
                        // All four list words have to stand together ahead of the lists
                        // themselves, hence one loop for the words and a second for the contents.
                        // The index fixes the kind: 0 tiles, 1 sprites, 2 sequences, 3 particle
                        // systems.
                        const size_t counts[4] = {l.assetTiles.size(), l.assetSprites.size(),
                                                  l.assetSequences.size(), l.assetParticles.size()};
                        uint32_t listSlots[4];
                        for (int list = 0; list < 4; ++list) {
                            if (counts[list]) listSlots[list] = b.Placeholder();
                            else b.U32(0);
                        }
                        for (int list = 0; list < 4; ++list) {
                            // An empty list has a plain 0 as its word and no placeholder. Its
                            // listSlots element was never set, so this test has to match the one
                            // in the loop above.
                            if (!counts[list]) continue;
                            b.PointHere(listSlots[list]);
                            std::vector<uint32_t> slots = WriteSlots(b, counts[list]);
                            for (size_t e = 0; e < counts[list]; ++e) {
                                b.PointHere(slots[e]);
                                if (list == 0) {
                                    const RoomTile& t = l.assetTiles[e];
                                    for (int32_t value : {t.x, t.y, t.background, t.left, t.top, t.width, t.height,
                                                          t.depth, t.id})
                                        b.I32(value);
                                    b.F32(t.scaleX);
                                    b.F32(t.scaleY);
                                    b.U32(t.colour);
                                } else if (list == 1) {
                                    const LayerSprite& p = l.assetSprites[e];
                                    b.String(p.name);
                                    b.I32(p.sprite);
                                    b.I32(p.x);
                                    b.I32(p.y);
                                    b.F32(p.scaleX);
                                    b.F32(p.scaleY);
                                    b.U32(p.colour);
                                    b.F32(p.imageSpeed);
                                    b.I32(p.speedType);
                                    b.F32(p.imageIndex);
                                    b.F32(p.angle);
                                } else if (list == 2) {
                                    const LayerSequence& q = l.assetSequences[e];
                                    b.String(q.name);
                                    b.I32(q.sequence);
                                    b.I32(q.x);
                                    b.I32(q.y);
                                    b.F32(q.scaleX);
                                    b.F32(q.scaleY);
                                    b.U32(q.colour);
                                    b.F32(q.speedScale);
                                    b.I32(q.speedType);
                                    b.F32(q.headPosition);
                                    b.F32(q.angle);
                                } else {
                                    const LayerParticleSystem& p = l.assetParticles[e];
                                    b.String(p.name);
                                    b.I32(p.system);
                                    b.I32(p.x);
                                    b.I32(p.y);
                                    b.F32(p.scaleX);
                                    b.F32(p.scaleY);
                                    b.U32(p.colour);
                                    b.F32(p.angle);
                                }
                            }
                        }
                        break;
                    }
                    case LAYER_TILEMAP: {
                        const LayerTilemap& t = l.tilemap;
                        b.I32(t.tileSet);
                        b.I32(t.width);
                        b.I32(t.height);
                        // A 4 by 3 map with ten cells given writes twelve words, the last two 0;
                        // surplus cells are dropped. A negative size counts as 0, and widening
                        // before the multiplication avoids int overflow. When cellsWritten is set
                        // it replaces the product, so the block may differ from the stated size.
                        size_t cells = t.cellsWritten ? *t.cellsWritten
                                                      : static_cast<size_t>(std::max(t.width, 0)) *
                                                            static_cast<size_t>(std::max(t.height, 0));
                        for (size_t c = 0; c < cells; ++c) b.U32(c < t.cells.size() ? t.cells[c] : 0);
                        break;
                    }
                    default:
                        // Other layer types have only the common fields, and nothing is written
                        // after their properties.
                        break;
                }
            }
        }
        if (r.version >= 3) {
            b.PointHere(sequenceList);
            b.U32(static_cast<uint32_t>(r.sequences.size()));
            for (int32_t index : r.sequences) b.I32(index);
        }
    }
    b.Align(4);
    return b;
}

PayloadBuilder GameDataWriter::BuildTimelines() const {
    PayloadBuilder b;
    std::vector<uint32_t> slots = WriteSlots(b, m_timelines.size());
    for (size_t i = 0; i < m_timelines.size(); ++i) {
        if (!m_timelines[i]) continue;
        const TimelineDef& t = *m_timelines[i];
        b.PointHere(slots[i]);
        b.Label(IndexLabel("TMLN", i));
        b.String(t.name);
        b.U32(static_cast<uint32_t>(t.moments.size()));
        // The table of times and list offsets has to be unbroken, so the action lists are written
        // in a second pass once every moment has its slot.
        std::vector<uint32_t> actionLists;
        for (const TimelineMoment& moment : t.moments) {
            b.I32(moment.time);
            actionLists.push_back(b.Placeholder());
        }
        for (size_t k = 0; k < t.moments.size(); ++k) {
            b.PointHere(actionLists[k]);
            // A moment without code still gets a list, with a count of 0 and an empty slot, so its
            // offset in the table is never 0.
            b.U32(t.moments[k].code.empty() ? 0 : 1);
            uint32_t action = b.Placeholder();
            WriteAction(b, action, t.moments[k].code);
        }
    }
    return b;
}

PayloadBuilder GameDataWriter::BuildTexturePages() const {
    PayloadBuilder b;
    std::vector<uint32_t> slots = WriteSlots(b, m_texturePages.size());
    for (size_t i = 0; i < m_texturePages.size(); ++i) {
        const TexturePageEntry& e = m_texturePages[i];
        b.PointHere(slots[i]);
        b.Label(IndexLabel("TPAG", i));
        // Eleven 16-bit values make 22 bytes; the alignment below pads the record to 24 so that
        // the next one starts on a word boundary. The texture index is the last value.
        for (int16_t value : {e.x, e.y, e.width, e.height, e.xOffset, e.yOffset, e.cropWidth, e.cropHeight,
                              e.originalWidth, e.originalHeight, e.texture})
            b.I16(value);
        b.Align(4);
    }
    return b;
}

namespace {

// Bytecode copies with the occurrence chains written into their operand words. Variables chain
// through the reference word of each instruction (distance in the low 28 bits, 29 in the older
// layout, flags kept above); functions through the call's operand (the newer layout's chain
// addresses are the operands themselves).
struct ChainedCode {
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<std::vector<std::pair<uint32_t, std::string>>> labels;  // per entry: {offset, label}
};

void PutWord(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value) {
    // A reference whose operand would lie past the end of its bytecode is skipped here, and
    // GetWord reads it as 0, so a reference on a last instruction without an operand changes
    // nothing.
    if (at + 4 > bytes.size()) return;
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<uint8_t>(value >> (8 * k));
}
uint32_t GetWord(const std::vector<uint8_t>& bytes, uint32_t at) {
    if (at + 4 > bytes.size()) return 0;
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

ChainedCode ChainReferences(const std::vector<CodeEntry>& code, const std::vector<uint32_t>& starts, bool newLayout,
                            std::map<std::string, uint32_t>* variableCounts,
                            std::map<std::string, uint32_t>* functionCounts) {
    ChainedCode out;
    out.labels.resize(code.size());
    // The chains are written into copies, so the collected bytecode stays unchanged and a later
    // Build starts from the same input.
    for (const CodeEntry& c : code) out.bytes.push_back(c.bytecode);
    // The offset counts from the start of the entry's bytecode and serves for patching; the
    // position counts within the CODE payload and serves for distances, since a chain runs on from
    // one entry into the next.
    struct Site {
        size_t entry;
        uint32_t offset;
        uint32_t position;
    };
    std::map<std::string, std::vector<Site>> variables, functions;
    // Sites are gathered in entry order and, within an entry, in the order its references are
    // listed. That order becomes the chain, so references have to be listed by rising offset for
    // the distances to come out positive.
    for (size_t i = 0; i < code.size(); ++i)
        for (const CodeReference& r : code[i].references)
            (r.function ? functions : variables)[r.name].push_back({i, r.offset, starts[i] + r.offset});
    // The counts belong to this build alone; names left from an earlier one would appear as rows
    // in VARI or FUNC with labels that no longer exist.
    variableCounts->clear();
    functionCounts->clear();
    for (auto& [name, sites] : variables) {
        (*variableCounts)[name] = static_cast<uint32_t>(sites.size());
        // These high bits belong to the instruction's reference word and have to survive the
        // patch. The remaining low bits take the distance: 28 in the newer layout, 29 in the
        // older.
        const uint32_t keep = newLayout ? 0xF0000000u : 0xE0000000u;
        for (size_t k = 0; k < sites.size(); ++k) {
            // The distance runs from one instruction to the next with the same name. Sites at 100,
            // 124 and 160 store 24, 36 and 0; the reader stops by count, which goes into VARI
            // beside the address of the first site.
            const uint32_t distance = k + 1 < sites.size() ? sites[k + 1].position - sites[k].position : 0;
            std::vector<uint8_t>& bytes = out.bytes[sites[k].entry];
            const uint32_t at = sites[k].offset + 4;
            PutWord(bytes, at, (GetWord(bytes, at) & keep) | (distance & ~keep));
        }
        // Only the first site gets a label, as the rest are reached through the distances. A name
        // is in the map only if it has a site, so the first element exists.
        out.labels[sites[0].entry].emplace_back(sites[0].offset, "CODEREF/v/" + name);
    }
    for (auto& [name, sites] : functions) {
        (*functionCounts)[name] = static_cast<uint32_t>(sites.size());
        for (size_t k = 0; k < sites.size(); ++k) {
            const uint32_t distance = k + 1 < sites.size() ? sites[k + 1].position - sites[k].position : 0;
            // The whole operand is replaced and its top four bits are cleared, unlike the variable
            // word, which keeps its flags.
            PutWord(out.bytes[sites[k].entry], sites[k].offset + 4, distance & 0x0FFFFFFFu);
        }
        // In the newer layout the chain starts at the operand, four bytes into the call; in the
        // older at the instruction itself. The distances are the same either way, since both ends
        // move by four.
        out.labels[sites[0].entry].emplace_back(sites[0].offset + (newLayout ? 4 : 0), "CODEREF/f/" + name);
    }
    return out;
}

// Writes bytes with labels placed at their offsets.
void WriteLabelled(PayloadBuilder& b, const std::vector<uint8_t>& bytes,
                   std::vector<std::pair<uint32_t, std::string>> labels) {
    // The builder sets a label at its current end, so the bytes have to be written in pieces that
    // stop at each label in rising order.
    std::sort(labels.begin(), labels.end());
    uint32_t written = 0;
    for (const auto& [offset, label] : labels) {
        // A label past the end is left out. The VARI or FUNC row that refers to it then cannot be
        // resolved, and Build fails with an unknown label.
        if (offset > bytes.size()) continue;
        b.Bytes(bytes.data() + written, offset - written);
        written = offset;
        b.Label(label);
    }
    b.Bytes(bytes.data() + written, bytes.size() - written);
}

}  // namespace

PayloadBuilder GameDataWriter::BuildCode() const {
    PayloadBuilder b;
    std::vector<uint32_t> slots = WriteSlots(b, m_code.size());
    // The chains need the distance between instructions of different entries before any entry is
    // written, so each bytecode's position is worked out first. The sums here have to agree with
    // what the loops below write, or the distances point to wrong places.
    std::vector<uint32_t> starts(m_code.size());
    auto align4 = [](uint32_t v) { return (v + 3u) & ~3u; };
    if (!NewLayout()) {
        uint32_t at = b.Size();
        for (size_t i = 0; i < m_code.size(); ++i) {
            // The name and length words take 8 bytes. An entry at 40 with 10 bytes of bytecode has
            // it at 48 to 57, and the next entry starts at 60 after padding.
            starts[i] = at + 8;
            at = align4(at + 8 + static_cast<uint32_t>(m_code[i].bytecode.size()));
        }
        const ChainedCode chained = ChainReferences(m_code, starts, false, &m_variableOccurrences, &m_functionOccurrences);
        // Older layout: {name, length, bytecode}.
        for (size_t i = 0; i < m_code.size(); ++i) {
            b.PointHere(slots[i]);
            b.Label(IndexLabel("CODE", i));
            b.String(m_code[i].name);
            b.U32(static_cast<uint32_t>(m_code[i].bytecode.size()));
            WriteLabelled(b, chained.bytes[i], chained.labels[i]);
            b.Align(4);
        }
        return b;
    }
    // Newer layout: {name, length, u16 locals, u16 arguments, i32 bytecode position relative to
    // that field, start offset}; the bytecode follows all entries.
    uint32_t at = b.Size() + 20 * static_cast<uint32_t>(m_code.size());
    for (size_t i = 0; i < m_code.size(); ++i) {
        // An entry without bytecode takes no room in the block after the records; its position
        // field stays 0 and its start is never used unless it lists references.
        if (m_code[i].bytecode.empty()) continue;
        starts[i] = at;
        at = align4(at + static_cast<uint32_t>(m_code[i].bytecode.size()));
    }
    const ChainedCode chained = ChainReferences(m_code, starts, true, &m_variableOccurrences, &m_functionOccurrences);
    std::vector<uint32_t> positionFields(m_code.size());
    for (size_t i = 0; i < m_code.size(); ++i) {
        const CodeEntry& c = m_code[i];
        b.PointHere(slots[i]);
        b.Label(IndexLabel("CODE", i));
        b.String(c.name);
        b.U32(static_cast<uint32_t>(c.bytecode.size()));
        b.U16(c.locals);
        b.U16(c.arguments);
        positionFields[i] = b.Placeholder();
        b.U32(c.startOffset);
    }
    for (size_t i = 0; i < m_code.size(); ++i) {
        if (m_code[i].bytecode.empty()) continue;
        // The value is relative to the field that holds it: with the field at 32 and the bytecode
        // at 60 it is 28. It is set as a plain number, not as a fixup, so the chunk's place in the
        // file is not added.
        b.SetI32(positionFields[i], static_cast<int32_t>(b.Size() - positionFields[i]));
        WriteLabelled(b, chained.bytes[i], chained.labels[i]);
        b.Align(4);
    }
    return b;
}

PayloadBuilder GameDataWriter::BuildVariables() const {
    PayloadBuilder b;
    if (NewLayout()) {
        b.U32(variableCounts.globals);
        b.U32(variableCounts.instances);
        b.U32(variableCounts.maxLocals);
    }
    // The listed variables, then every other name the bytecode uses.
    std::vector<Variable> all = m_variables;
    for (const auto& [name, count] : m_variableOccurrences) {
        bool listed = false;
        for (const Variable& v : m_variables) listed = listed || v.name == name;
        // Such a name was used in bytecode but never added through AddVariable. Without a row the
        // reader could not find its chain, so it gets one, with -1 for both kind and id.
        if (!listed) all.push_back(Variable{name, -1, -1});
    }
    std::map<std::string, bool> chained;
    for (const Variable& v : all) {
        b.String(v.name);
        if (NewLayout()) {
            b.I32(v.kind);
            b.I32(v.id);
        }
        auto found = m_variableOccurrences.find(v.name);
        // The chain belongs to one row. If "hp" is listed twice and used four times, the first row
        // gets the count 4 and the address, and the second gets two zeros.
        if (found != m_variableOccurrences.end() && !chained[v.name]) {
            chained[v.name] = true;
            b.U32(found->second);
            b.Ref("CODEREF/v/" + v.name);
        } else {
            b.U32(0);
            b.U32(0);
        }
    }
    return b;
}

PayloadBuilder GameDataWriter::BuildFunctions() const {
    PayloadBuilder b;
    std::vector<std::string> all = m_functions;
    // Names from bytecode that AddFunction never saw are appended, so the indices it returned stay
    // the row numbers of the listed functions.
    for (const auto& [name, count] : m_functionOccurrences)
        if (std::find(all.begin(), all.end(), name) == all.end()) all.push_back(name);
    // The older layout stores no count, so there the rows are bounded only by the size of the
    // chunk; it has no table of locals either.
    if (NewLayout()) b.U32(static_cast<uint32_t>(all.size()));
    std::map<std::string, bool> chained;
    for (const std::string& name : all) {
        b.String(name);
        auto found = m_functionOccurrences.find(name);
        if (found != m_functionOccurrences.end() && !chained[name]) {
            chained[name] = true;
            b.U32(found->second);
            b.Ref("CODEREF/f/" + name);
        } else {
            b.U32(0);
            b.U32(0);
        }
    }
    if (NewLayout()) {
        b.I32(static_cast<int32_t>(m_codeLocals.size()));
        for (const CodeLocals& entry : m_codeLocals) {
            b.I32(static_cast<int32_t>(entry.locals.size()));
            b.String(entry.code);
            for (size_t k = 0; k < entry.locals.size(); ++k) {
                // The local's position in the list is stored as its index, so the order given to
                // AddCodeLocals matters.
                b.I32(static_cast<int32_t>(k));
                b.String(entry.locals[k]);
            }
        }
    }
    return b;
}

PayloadBuilder GameDataWriter::BuildTextures() const {
    PayloadBuilder b;
    std::vector<uint32_t> slots = WriteSlots(b, m_textures.size());
    std::vector<uint32_t> dataFields(m_textures.size());
    for (size_t i = 0; i < m_textures.size(); ++i) {
        const Texture& t = m_textures[i];
        b.PointHere(slots[i]);
        b.Label(IndexLabel("TXTR", i));
        b.U32(t.flags);
        b.U32(t.mipLevels);
        b.U32(static_cast<uint32_t>(t.data.size()));
        b.U32(t.width);
        b.U32(t.height);
        b.U32(t.groupIndex);
        // The image data follows all the records, so its offset is filled in by the second loop. A
        // texture without data keeps 0 here and a length of 0.
        dataFields[i] = b.Placeholder();
    }
    for (size_t i = 0; i < m_textures.size(); ++i) {
        if (m_textures[i].data.empty()) continue;
        b.PointHere(dataFields[i]);
        b.Bytes(m_textures[i].data.data(), m_textures[i].data.size());
        b.Align(4);
    }
    return b;
}

// ---------------------------------------------------------------------------------------------
// Layout

std::optional<GameDataImage> GameDataWriter::Build(std::string* error) const {
    // Checked before any payload is made, because BuildObjects would leave such an event out
    // without a sign. Holes have no events to check.
    for (size_t i = 0; i < m_objects.size(); ++i) {
        if (!m_objects[i]) continue;
        for (const ObjectEvent& event : m_objects[i]->events) {
            if (event.type < 0) {
                Fail(error,
                     "object " + std::to_string(i) + " has an event of negative type " + std::to_string(event.type));
                return std::nullopt;
            }
        }
    }
    auto omitted = [&](const char* tag) {
        return std::find(m_omitted.begin(), m_omitted.end(), tag) != m_omitted.end();
    };

    std::vector<std::pair<std::string, PayloadBuilder>> chunks;
    auto add = [&](const std::string& tag, PayloadBuilder payload) {
        // The payload has already been built when it is dropped here, so leaving out CODE still
        // records the occurrence counts. VARI and FUNC then refer to labels that no chunk defines,
        // and Build fails if the bytecode has references, unless they are left out too.
        if (!omitted(tag.c_str())) chunks.emplace_back(tag, std::move(payload));
    };
    add(header.tag, BuildHeader());
    add("OPTN", BuildOptions());
    add("LANG", BuildLanguages());
    add("SCPT", BuildScripts());
    add("GLOB", BuildCodeList(m_globalInits));
    add("TMLN", BuildTimelines());
    add("OBJT", BuildObjects());
    add("ROOM", BuildRooms());
    // These go past the omission test, and their labels and strings are resolved together with
    // those of the built-in chunks.
    for (const auto& [tag, payload] : m_extraChunks) chunks.emplace_back(tag, payload);
    if (!m_features.empty()) add("FEAT", BuildFeatures());
    if (!m_gameEnd.empty()) add("ZNEN", BuildCodeList(m_gameEnd));
    add("TPAG", BuildTexturePages());
    add("CODE", BuildCode());
    add("VARI", BuildVariables());
    add("FUNC", BuildFunctions());
    // The table's place in the file is fixed now, but its contents have to wait until TXTR and all
    // other payloads have named their texts. An index is kept because the vector may still
    // reallocate.
    size_t stringChunk = chunks.size();
    bool haveStrings = !omitted("STRG");
    if (haveStrings) chunks.emplace_back("STRG", PayloadBuilder{});
    add("TXTR", BuildTextures());

    for (const auto& [tag, payload] : chunks) {
        // Exactly four bytes of each tag are copied into the image further down, so a shorter one
        // would be read past its end. This covers the header's tag and the extra chunks, which the
        // caller chooses.
        if (tag.size() != 4) {
            Fail(error, "chunk tag \"" + tag + "\" is not four characters");
            return std::nullopt;
        }
        if (!payload.Error().empty()) {
            Fail(error, tag + ": " + payload.Error());
            return std::nullopt;
        }
    }

    // The string table: explicit strings first, then every referred text in file order.
    std::vector<std::string> strings = m_strings;
    // Copies are extended, not the members, because Build is const and the indices given out by
    // AddString have to stay as they are.
    std::map<std::string, uint32_t> stringIndex = m_stringIndex;
    for (const auto& [tag, payload] : chunks) {
        for (const PayloadBuilder::Fixup& fixup : payload.Fixups()) {
            if (fixup.kind != PayloadBuilder::FixupKind::String || stringIndex.count(fixup.text)) continue;
            stringIndex.emplace(fixup.text, static_cast<uint32_t>(strings.size()));
            strings.push_back(fixup.text);
        }
    }
    std::map<std::string, uint32_t> stringLocal;  // text -> position of its first character in STRG
    if (haveStrings) {
        PayloadBuilder& b = chunks[stringChunk].second;
        std::vector<uint32_t> slots = WriteSlots(b, strings.size());
        for (size_t i = 0; i < strings.size(); ++i) {
            b.PointHere(slots[i]);
            b.U32(static_cast<uint32_t>(strings[i].size()));
            // The table's slots point at the length word, but references from other chunks use the
            // position after it. For "ab" the entry is the length 2, the two characters, a closing
            // zero and one byte of padding, 8 bytes in all.
            stringLocal.emplace(strings[i], b.Size());
            b.Bytes(strings[i].data(), strings[i].size());
            b.U8(0);
            b.Align(4);
        }
    } else if (!strings.empty()) {
        Fail(error, "texts are referred to but the string table STRG is left out");
        return std::nullopt;
    }

    GameDataImage image;
    // The FORM tag and the size word take the first 8 bytes. The sum is kept in 64 bits so that a
    // total too large for 32 can be detected.
    uint64_t position = 8;
    for (const auto& [tag, payload] : chunks) {
        ChunkInfo info;
        info.tag = tag;
        info.offset = static_cast<uint32_t>(position);
        info.payloadOffset = static_cast<uint32_t>(position + 8);
        info.size = payload.Size();
        image.chunks.push_back(info);
        position += 8 + static_cast<uint64_t>(payload.Size());
    }
    // The offsets recorded above were cut to 32 bits, so they are right only if this test passes;
    // nothing has used them yet.
    if (position > UINT32_MAX) {
        Fail(error, "the game data would exceed 4 GB");
        return std::nullopt;
    }
    const uint32_t stringBase = haveStrings ? image.chunks[stringChunk].payloadOffset : 0;
    for (const auto& [text, local] : stringLocal) image.strings.emplace(text, stringBase + local);

    for (size_t c = 0; c < chunks.size(); ++c) {
        for (const auto& [name, local] : chunks[c].second.Labels()) {
            // Labels share one namespace across all chunks and become absolute offsets here,
            // before any patching, so a chunk can refer to one that comes later, as VARI could to
            // a chunk behind it.
            if (!image.labels.emplace(name, image.chunks[c].payloadOffset + local).second) {
                Fail(error, "label \"" + name + "\" is defined twice");
                return std::nullopt;
            }
        }
    }

    // The image gets its full size at once and is then filled by position, so chunks can be copied
    // and patched in place.
    image.bytes.assign(static_cast<size_t>(position), 0);
    auto put32 = [&](uint64_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) image.bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    std::copy_n("FORM", 4, image.bytes.begin());
    // The size leaves out the 8-byte FORM header itself: a file of 1000 bytes stores 992. Chunk
    // sizes likewise leave out their own headers.
    put32(4, static_cast<uint32_t>(position - 8));
    for (size_t c = 0; c < chunks.size(); ++c) {
        const ChunkInfo& info = image.chunks[c];
        const PayloadBuilder& payload = chunks[c].second;
        std::copy_n(info.tag.begin(), 4, image.bytes.begin() + info.offset);
        put32(info.offset + 4, info.size);
        std::copy(payload.Data().begin(), payload.Data().end(), image.bytes.begin() + info.payloadOffset);
        for (const PayloadBuilder::Fixup& fixup : payload.Fixups()) {
            // put32 does not check its position, so a fixup that would reach out of its chunk ends
            // the build here instead of overwriting the next one.
            if (static_cast<uint64_t>(fixup.position) + 4 > info.size) {
                Fail(error, info.tag + ": reference at " + std::to_string(fixup.position) + " outside the payload");
                return std::nullopt;
            }
            uint32_t value = 0;
            switch (fixup.kind) {
                case PayloadBuilder::FixupKind::String:
                    // Every text was gathered into the table above, so the lookup finds it; at()
                    // would throw if that ever stopped being true.
                    value = image.strings.at(fixup.text);
                    break;
                case PayloadBuilder::FixupKind::Local:
                    // A local target is known only within its own payload, so the start of that
                    // payload in the file is added.
                    value = info.payloadOffset + fixup.local;
                    break;
                case PayloadBuilder::FixupKind::Label: {
                    auto found = image.labels.find(fixup.text);
                    if (found == image.labels.end()) {
                        Fail(error, info.tag + ": unknown label \"" + fixup.text + "\"");
                        return std::nullopt;
                    }
                    value = found->second;
                    break;
                }
            }
            put32(static_cast<uint64_t>(info.payloadOffset) + fixup.position, value);
        }
    }
    return image;
}

bool GameDataWriter::WriteFile(const std::string& path, std::string* error) const {
    std::optional<GameDataImage> image = Build(error);
    // If Build fails it has already set the error, and no file is touched.
    return image && WriteGameDataFile(*image, path, error);
}

}  // namespace gamedata
