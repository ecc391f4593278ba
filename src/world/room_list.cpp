/*
 * Keeps the game's rooms in three tables: templates indexed by room number, the play order as a
 * list of room numbers, and live rooms, which are deleted separately. Loading parses the room
 * chunk into local tables first and replaces the shared ones only after every record has passed,
 * so a failed load keeps the previous templates. Code entries, the instance id counter and view
 * cameras are settled between those two steps. Run-time additions, duplicates and assignments
 * change the same template table and keep the name table in step with it. Removing templates or
 * live rooms invalidates raw pointers handed out earlier.
 */
#include "world/room_list.h"

#include "world/room_layers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_lookup.h"
#include "gamedata/gamedata_view.h"
#include "runtime/code.h"
#include "runtime/services.h"
#include "world/camera.h"
#include "world/commands.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"

// Set together with g_CurrentRoomIndex through Room_SetCurrent; writing it alone would let the two
// disagree.
CRoom* g_CurrentRoom = nullptr;

namespace {
// The position is the room number, and a null entry is a number without a room. Because each room
// is held by pointer, its address stays the same when the vector grows.
std::vector<std::unique_ptr<CRoom>> s_templates;
// Holds room numbers, in which the same room may occur more than once. The numbers are not checked
// against s_templates when stored.
std::vector<int32_t> s_order;
std::vector<CRoom*> s_live;  // owned: deleted through Room_DeleteLive
int32_t s_lastTileId = 0;

const char kUndefined[] = "<undefined>";

// The rooms' names, filled exactly where a template exists.
AssetNameTable& Names() { return Asset_Names(ASSET_ROOM); }

// The longest result, nine letters and an eleven-character number with its terminator, takes 21
// bytes and fits the buffer.
std::string NewRoomName(int32_t index) {
    char text[32];
    std::snprintf(text, sizeof text, "__newroom%d", index);
    return text;
}

bool CodePresent() {
    return g_CompiledCodeMode || Code_HasCodeChunk();
}

// ---- Record readers (every offset checked against the image) ----------------------------------

bool ReadI32s(GameDataView& file, uint32_t offset, int32_t* out, int32_t count) {
    // The count is widened before multiplying so the byte size cannot wrap. One check covers the
    // whole run, so the reads below need no test, and a failure leaves out untouched.
    if (!file.CheckRange(offset, static_cast<uint64_t>(count) * 4)) return false;
    for (int32_t i = 0; i < count; ++i) file.I32At(offset + 4 * static_cast<uint32_t>(i), &out[i]);
    return true;
}

// A list of record offsets; an offset of 0 is an empty list. At most `limit` entries (0: any).
bool ReadList(GameDataView& file, uint32_t offset, uint32_t limit, const char* what, int32_t roomIndex,
              GameDataList* out) {
    *out = GameDataList{};
    if (offset == 0) return true;
    if (!file.ListAt(offset, out)) return false;
    // The limit matters where records fill fixed slots: LoadBackgrounds and LoadViews use the
    // record number directly as an array index, and this test keeps it in range.
    if (limit && out->count > limit)
        return file.Fail("room %d: %u %s records, a room has at most %u", roomIndex, out->count, what, limit);
    return true;
}

// The room's sequence list: one layer "Sequence" at depth 0 holding an unbuilt sequence element
// at (0, 0) for every listed index that is not negative; nothing for an empty list.
bool AddSequenceLayer(GameDataView& file, const GameDataList& list, CRoom* room) {
    if (list.count == 0) return true;
    // The layer is created before any entry is read, so a list holding only negative entries still
    // leaves an empty layer.
    RoomLayer* layer = Layer_Create(&room->layers, 0, "Sequence");
    if (!layer) return true;
    for (uint32_t i = 0; i < list.count; ++i) {
        uint32_t value = 0;
        if (!file.ListEntry(list, i, &value)) return false;
        const auto sequence = static_cast<int32_t>(value);
        if (sequence < 0) continue;
        auto* e = static_cast<SequenceElement*>(LayerPool_TakeElement(ELEM_SEQUENCE));
        e->sequence = sequence;
        e->instanceId = -1;
        Layer_AddElement(&room->layers, layer, e, false);
    }
    return true;
}

// Record i fills slot i. Slots past the end of the list keep the values the room was constructed
// with.
bool LoadBackgrounds(GameDataView& file, uint32_t listOffset, int32_t roomIndex, CRoom* room) {
    GameDataList list;
    if (!ReadList(file, listOffset, ROOM_BACKGROUND_SLOTS, "background", roomIndex, &list)) return false;
    for (uint32_t i = 0; i < list.count; ++i) {
        uint32_t at = 0;
        int32_t f[10] = {};
        if (!file.ListEntry(list, i, &at) || !ReadI32s(file, at, f, 10)) return false;
        RoomBackground& b = *room->backgrounds[i];
        b.visible = f[0] != 0;
        b.foreground = f[1] != 0;
        b.index = f[2];
        b.x = static_cast<float>(f[3]);
        b.y = static_cast<float>(f[4]);
        b.tileX = f[5] != 0;
        b.tileY = f[6] != 0;
        b.speedX = static_cast<float>(f[7]);
        b.speedY = static_cast<float>(f[8]);
        // The record has no colour or alpha, so each listed slot starts white and fully opaque.
        b.blend = 0xFFFFFF;
        b.alpha = 1.0f;
        // Stretching needs the background's size (background module); unscaled until then.
    }
    return true;
}

// Like the backgrounds, record i fills slot i and the remaining slots are untouched. The view
// rectangle is stored as floats while the port stays in whole numbers.
bool LoadViews(GameDataView& file, uint32_t listOffset, int32_t roomIndex, CRoom* room) {
    GameDataList list;
    if (!ReadList(file, listOffset, ROOM_VIEW_SLOTS, "view", roomIndex, &list)) return false;
    for (uint32_t i = 0; i < list.count; ++i) {
        uint32_t at = 0;
        int32_t f[14] = {};
        if (!file.ListEntry(list, i, &at) || !ReadI32s(file, at, f, 14)) return false;
        RoomView& v = *room->views[i];
        v.visible = f[0] != 0;
        v.viewX = static_cast<float>(f[1]);
        v.viewY = static_cast<float>(f[2]);
        v.viewWidth = static_cast<float>(f[3]);
        v.viewHeight = static_cast<float>(f[4]);
        v.portX = f[5];
        v.portY = f[6];
        v.portWidth = f[7];
        v.portHeight = f[8];
        // Not part of the record's fourteen words, so it is set here.
        v.angle = 0.0f;
        v.borderX = f[9];
        v.borderY = f[10];
        v.speedX = f[11];
        v.speedY = f[12];
        v.follow = f[13];
    }
    return true;
}

// Stores plain records and creates no instances. The two code fields still hold the numbers from
// the image at this stage; Room_Load replaces them with code table entries.
bool LoadInstances(GameDataView& file, uint32_t listOffset, int32_t roomIndex, CRoom* room) {
    GameDataList list;
    if (!ReadList(file, listOffset, 0, "instance", roomIndex, &list)) return false;
    room->instanceRecords.clear();
    room->instanceRecords.reserve(list.count);
    for (uint32_t i = 0; i < list.count; ++i) {
        uint32_t at;
        // Checks the whole record at once, so the field reads that follow ignore their results.
        if (!file.ListEntry(list, i, &at) || !file.CheckRange(at, ROOM_INSTANCE_RECORD_SIZE)) return false;
        RoomInstanceRecord r;
        uint32_t colour = 0;
        file.I32At(at, &r.x);
        file.I32At(at + 4, &r.y);
        file.I32At(at + 8, &r.objectIndex);
        file.I32At(at + 12, &r.id);
        file.I32At(at + 16, &r.creationCode);
        file.F32At(at + 20, &r.xscale);
        file.F32At(at + 24, &r.yscale);
        file.F32At(at + 28, &r.imageSpeed);
        file.I32At(at + 32, &r.imageIndex);
        file.U32At(at + 36, &colour);
        file.F32At(at + 40, &r.angle);
        file.I32At(at + 44, &r.preCreationCode);
        r.colour = colour;
        room->instanceRecords.push_back(r);
    }
    return true;
}

// Nine integers come first, then two real scales at bytes 36 and 40 and the colour at 44. An empty
// list leaves no records and a tileCount of zero.
bool LoadTiles(GameDataView& file, uint32_t listOffset, int32_t roomIndex, CRoom* room) {
    GameDataList list;
    if (!ReadList(file, listOffset, 0, "tile", roomIndex, &list)) return false;
    room->tileRecords.clear();
    room->tileRecords.reserve(list.count);
    for (uint32_t i = 0; i < list.count; ++i) {
        uint32_t at;
        if (!file.ListEntry(list, i, &at) || !file.CheckRange(at, ROOM_TILE_RECORD_SIZE)) return false;
        RoomTileRecord r;
        int32_t f[9] = {};
        ReadI32s(file, at, f, 9);
        r.x = f[0];
        r.y = f[1];
        r.background = f[2];
        r.left = f[3];
        r.top = f[4];
        r.width = f[5];
        r.height = f[6];
        r.depth = f[7];
        r.id = f[8];
        file.F32At(at + 36, &r.xscale);
        file.F32At(at + 40, &r.yscale);
        file.U32At(at + 44, &r.colour);
        room->tileRecords.push_back(r);
    }
    room->tileCount = static_cast<int32_t>(room->tileRecords.size());
    return true;
}

// Offsets of the record's fields in bytes.
constexpr uint32_t kRecordBaseSize = 56;      // up to the tile list
// Each of these is the length a record must have before the fields ending there may be read.
// LoadRoom checks the longer lengths only when a version calls for them, so a short record at the
// very end of the image is still accepted.
constexpr uint32_t kRecordPhysicsEnd = 88;    // physics fields
constexpr uint32_t kRecordLayersEnd = 92;     // layer list
constexpr uint32_t kRecordSequencesEnd = 96;  // sequence list

// Fills a room from its record, widening the checked range step by step as the versions allow more
// fields. It may stop halfway with the room partly filled; Room_Load then discards that room, so
// callers must not keep it after a failure.
bool LoadRoom(GameDataView& file, uint32_t at, int32_t index, int32_t formatVersion, CRoom* room) {
    if (!file.CheckRange(at, kRecordBaseSize)) return false;
    uint32_t nameOffset = 0, captionOffset = 0, colour = 0, flags = 0, bgList = 0, viewList = 0, instList = 0,
             tileList = 0;
    int32_t w = 0, h = 0, spd = 0, pers = 0, show = 0, code = -1;
    file.U32At(at, &nameOffset);
    file.U32At(at + 4, &captionOffset);
    file.I32At(at + 8, &w);
    file.I32At(at + 12, &h);
    file.I32At(at + 16, &spd);
    file.I32At(at + 20, &pers);
    file.U32At(at + 24, &colour);
    file.I32At(at + 28, &show);
    file.I32At(at + 32, &code);  // resolved by Room_Load once every record has been read
    file.U32At(at + 36, &flags);
    file.U32At(at + 40, &bgList);
    file.U32At(at + 44, &viewList);
    file.U32At(at + 48, &instList);
    file.U32At(at + 52, &tileList);
    const char* name = nullptr;
    const char* caption = nullptr;
    // A room must have a name but may lack a caption, and a missing caption stays distinct from an
    // empty one.
    if (!file.RequiredStringAt(nameOffset, &name) || !file.StringAt(captionOffset, &caption)) return false;
    room->name = name;
    if (caption)
        room->caption = std::string(caption);
    else
        room->caption.reset();
    room->width = w;
    room->height = h;
    room->speed = spd;
    room->persistent = pers != 0;
    room->backgroundColour = colour;
    room->showBackgroundColour = show != 0;
    // The low bits are switches and the top 16 bits give the record version. Bit 2 works the other
    // way round: when set, it turns the display clear off. For 0x00020005, views are enabled, both
    // clear settings are false and recordVersion is 2.
    room->viewsEnabled = (flags & 1) != 0;
    room->clearViewBackground = (flags & 2) != 0;
    room->clearDisplayBuffer = (flags & 4) == 0;
    room->recordVersion = static_cast<int16_t>(flags >> 16);

    // This is the version of the whole game data, passed in by the caller; the layer and sequence
    // fields below depend on the room's own recordVersion.
    if (formatVersion >= 6) {
        if (!file.CheckRange(at, kRecordPhysicsEnd)) return false;
        int32_t enabled = 0;
        float gx = 0.0f, gy = 0.0f, scale = 0.0f;
        file.I32At(at + 56, &enabled);
        file.F32At(at + 76, &gx);
        file.F32At(at + 80, &gy);
        file.F32At(at + 84, &scale);
        room->physicsWorldEnabled = enabled != 0;
        // Whole numbers, truncated toward zero (NaN and out-of-range values become 0).
        auto whole = [](float v) { return (v > -2147483648.0f && v < 2147483648.0f) ? static_cast<int32_t>(v) : 0; };
        // The fraction is lost here: 9.8 becomes 9 and -9.8 becomes -9.
        room->gravityX = whole(gx);
        room->gravityY = whole(gy);
        room->pixelsToMetres = scale;
        // The physics world itself comes with the physics module.
    }
    if (room->recordVersion >= 2) {
        if (!file.CheckRange(at, kRecordLayersEnd)) return false;
        file.U32At(at + 88, &room->layerData.layerList);
        // Layers are kept as positions for the layer module; their list must still be sound.
        GameDataList layers;
        if (!ReadList(file, room->layerData.layerList, 0, "layer", index, &layers)) return false;
        // The layers made next keep pointers into this image for names and aligned tilemap cells,
        // so the image must outlive the room.
        Layer_SetGameDataImage(file.Data(), file.Size());
        if (!Layer_LoadRoomLayers(&room->layers, file, room->layerData.layerList)) return false;
    }
    if (room->recordVersion >= 3) {
        if (!file.CheckRange(at, kRecordSequencesEnd)) return false;
        file.U32At(at + 92, &room->layerData.sequenceList);
        GameDataList sequences;
        // An offset of zero gives an empty list, for which AddSequenceLayer creates no layer.
        if (!ReadList(file, room->layerData.sequenceList, 0, "sequence", index, &sequences)) return false;
        if (!AddSequenceLayer(file, sequences, room)) return false;
    }

    // These four lists are read for every record version, next to any layers loaded above.
    if (!LoadBackgrounds(file, bgList, index, room) || !LoadViews(file, viewList, index, room) ||
        !LoadInstances(file, instList, index, room) || !LoadTiles(file, tileList, index, room))
        return false;
    // Set last, so it is true only for a room whose record was read completely.
    room->hasRecord = true;
    return true;
}
}  // namespace

// ---- Tables ------------------------------------------------------------------------------------

void Room_Init() {
    // Live rooms are deleted before the templates are dropped. If one of them is current,
    // Room_DeleteLive resets the current room as well. The tile id counter keeps its value.
    Room_DeleteAllLive();
    s_templates.clear();
    Names().Clear();
    s_order.clear();
}

// Works in two phases. The first parses every record into local vectors and may fail; the second
// resolves code, ids and cameras and then replaces the tables. Steps that can fail on bad data
// belong in the first phase, since the second has no way to undo its changes.
bool Room_Load(GameDataView& file, const GameDataChunk& chunk, int32_t formatVersion) {
    // The context is restored on success and failure alike, before the result is tested.
    const char* savedContext = file.Context();
    file.SetContext("ROOM");
    GameDataCursor cursor(file, chunk);
    GameDataList slots;
    std::vector<std::unique_ptr<CRoom>> templates;
    std::vector<std::string> names;
    std::vector<int32_t> creation;
    // Code-table entries are made only once every record has been read, so a corrupt chunk
    // leaves the code table as it was.
    bool ok = cursor.List(&slots);
    if (ok) {
        templates.resize(slots.count);
        names.resize(slots.count);
        // -1 stands for no creation code and remains for empty slots.
        creation.resize(slots.count, -1);
    }
    for (uint32_t i = 0; ok && i < slots.count; ++i) {
        uint32_t at;
        if (!file.ListEntry(slots, i, &at)) {
            ok = false;
            break;
        }
        // An empty slot keeps its number, so the rooms after it are not renumbered.
        if (at == 0) continue;
        auto room = std::make_unique<CRoom>();
        if (!LoadRoom(file, at, static_cast<int32_t>(i), formatVersion, room.get())) {
            ok = false;
            break;
        }
        // LoadRoom has already checked the range that holds this word, so the read needs no test.
        file.I32At(at + 32, &creation[i]);
        names[i] = room->name;
        templates[i] = std::move(room);
    }
    file.SetContext(savedContext);
    if (!ok) return false;

    for (size_t i = 0; i < templates.size(); ++i) {
        CRoom* room = templates[i].get();
        if (!room) continue;
        if (CodePresent()) {
            room->creationCodeText = std::string();
            if (creation[i] != -1) room->creationCode = Code_GetByIndex(Code_AddToTable(creation[i], 0));
        }
        for (RoomInstanceRecord& r : room->instanceRecords) {
            // The field changes meaning here, from a number in the image to the result of
            // Code_AddToTable. This must happen once per record; a second pass would treat results
            // as image numbers.
            r.creationCode = Code_AddToTable(r.creationCode, 0);
            r.preCreationCode = Code_AddToTable(r.preCreationCode, 0);
        }
    }
    // New ids must never collide with placed ones, whatever the header's counter says.
    int32_t highest = Instance_LastId();
    for (auto& room : templates)
        if (room)
            for (const RoomInstanceRecord& r : room->instanceRecords) highest = std::max(highest, r.id);
    // The counter is only ever raised. With a counter of 100000 and a highest placed id of 100250
    // it becomes 100250; with a counter already at 100300 nothing changes.
    if (highest > Instance_LastId()) Instance_SetLastId(highest);
    // With cameras on, every view of every room gets its own template camera; the slots made so
    // far are never reused by room visits.
    if (World_GameFlags().newFormat) {
        for (auto& room : templates)
            if (room)
                for (RoomView* view : room->views) view->cameraId = g_CameraManager.CreateCameraFromView(*view)->GetID();
        // Has to follow the loop, so that the cameras just made count as template slots.
        g_CameraManager.SetFirstDynamicSlot(g_CameraManager.CachedIndex());
    }
    // The previous templates are destroyed here, so pointers obtained earlier from Room_Get are no
    // longer valid.
    s_templates = std::move(templates);
    Names().Clear();
    for (size_t i = 0; i < s_templates.size(); ++i)
        if (s_templates[i]) Names().Set(static_cast<int32_t>(i), i < names.size() ? names[i].c_str() : "");
    return true;
}

// Reads the room order from the header chunk. The list's position depends on a version held in the
// second byte of the first word: 0x00001100 gives version 17 and so offset 128. The stored order
// is replaced only when every entry has been read.
bool RoomOrder_Load(GameDataView& file, const GameDataChunk& header) {
    const char* savedContext = file.Context();
    file.SetContext("GEN8");
    uint32_t first = 0;
    bool ok = header.size >= 4 && file.U32At(header.payloadOffset, &first);
    // A failure already recorded by the read is kept; this message is for a chunk that is too
    // short with no error noted yet.
    if (!ok && file.Ok()) file.Fail("header too short");
    std::vector<int32_t> order;
    if (ok) {
        const int32_t version = static_cast<int32_t>((first >> 8) & 0xFF);
        uint32_t at = version < 8     ? 44
                      : version <= 9  ? 100
                      : version == 10 ? 104
                      : version == 11 ? 112
                      : version == 12 ? 120
                      : version == 13 ? 124
                                      : 128;
        GameDataCursor cursor(file, header);
        uint32_t count;
        ok = cursor.Skip(at) && cursor.U32(&count);
        // Tested before the loop so that a corrupt count cannot make the vector grow without
        // bound. The product is 64-bit because 0x40000000 entries would wrap to 0 in 32 bits.
        if (ok && static_cast<uint64_t>(count) * 4 > cursor.Remaining())
            ok = file.Fail("room order of %u entries runs past the end of the header", count);
        for (uint32_t i = 0; ok && i < count; ++i) {
            int32_t room = -1;
            ok = cursor.I32(&room);
            order.push_back(room);
        }
    }
    file.SetContext(savedContext);
    if (!ok) return false;
    s_order = std::move(order);
    return true;
}

// Copies the numbers, so the caller keeps its array. A count of zero or less empties the order.
void RoomOrder_Set(const int32_t* rooms, int32_t count) {
    s_order.assign(rooms, rooms + (count > 0 ? count : 0));
}

void Room_FreeAll() {
    // With the current room cleared first, no deletion below can match it, so Room_DeleteLive does
    // not reset it again.
    Room_SetCurrent(nullptr, -1);
    Room_DeleteAllLive();
    s_templates.clear();
    Names().Clear();
    s_order.clear();
}

// Gives null both for a number out of range and for an empty slot. The table keeps ownership, and
// the pointer lasts until that slot is replaced or the table is cleared.
CRoom* Room_Get(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(s_templates.size())) return nullptr;
    return s_templates[static_cast<size_t>(index)].get();
}

bool Room_Exists(int32_t index) {
    return Room_Get(index) != nullptr;
}

const char* Room_GetName(int32_t index) {
    return Room_Exists(index) ? Names().Name(index) : kUndefined;
}

int32_t Room_Find(const char* name) {
    return Names().Find(name);
}

// Counts empty slots too, so it is the upper bound for room numbers and not the number of rooms.
// With slots A, empty, C it returns 3, while Room_CountDefined returns 2.
int32_t Room_Count() {
    return static_cast<int32_t>(s_templates.size());
}

int32_t Room_CountDefined() {
    int32_t n = 0;
    for (auto& t : s_templates) n += t ? 1 : 0;
    return n;
}

int32_t RoomOrder_Count() {
    return static_cast<int32_t>(s_order.size());
}
int32_t RoomOrder_First() {
    return s_order.empty() ? -1 : s_order.front();
}
int32_t RoomOrder_Last() {
    return s_order.empty() ? -1 : s_order.back();
}

// Searches from the back, starting at the last entry that has a successor, so a repeated room uses
// its latest such position. In the order 3, 5, 3, 7 the room after 3 is 7. The last room, an
// unlisted one and an order of fewer than two entries all give -1.
int32_t RoomOrder_Next(int32_t room) {
    const int32_t n = RoomOrder_Count();
    for (int32_t i = n - 2; i >= 0; --i)
        if (s_order[static_cast<size_t>(i)] == room) return s_order[static_cast<size_t>(i) + 1];
    return -1;
}

// Searches from the front, starting at the second entry, so the earliest position with a
// predecessor counts. In the order 3, 5, 3, 7 the room before 3 is 5, although 3 also comes first.
int32_t RoomOrder_Previous(int32_t room) {
    const int32_t n = RoomOrder_Count();
    for (int32_t i = 1; i < n; ++i)
        if (s_order[static_cast<size_t>(i)] == room) return s_order[static_cast<size_t>(i) - 1];
    return -1;
}

// ---- Run-time rooms ----------------------------------------------------------------------------

int32_t Room_Add() {
    // A new room always goes at the end; empty slots are not reused. The play order is not
    // changed, so the room is not reached through RoomOrder_Next until it is listed there.
    const auto index = static_cast<int32_t>(s_templates.size());
    auto room = std::make_unique<CRoom>();
    room->ownsRecords = true;
    room->hasRecord = true;
    room->name = NewRoomName(index);
    // Must come before the push_back below, which moves the pointer away and leaves room null.
    Names().Set(index, room->name.c_str());
    s_templates.push_back(std::move(room));
    return index;
}

int32_t Room_Duplicate(int32_t index) {
    CRoom* source = Room_Get(index);
    if (!source) return -1;
    const auto newIndex = static_cast<int32_t>(s_templates.size());
    auto room = std::make_unique<CRoom>();
    room->ownsRecords = true;
    // The source pointer stays good throughout, because growing the table moves the owning
    // pointers and not the rooms.
    room->CopyFrom(source, false, false);
    // The duplicate's cameras are templates of their own, not clones of a visit.
    for (RoomView* view : room->views)
        if (CCamera* camera = g_CameraManager.GetCamera(view->cameraId)) camera->m_madeForRoomVisit = false;
    // Assigned after the copy, so the duplicate ends up with its own generated name whatever
    // CopyFrom set.
    room->name = NewRoomName(newIndex);
    Names().Set(newIndex, room->name.c_str());
    s_templates.push_back(std::move(room));
    return newIndex;
}

// Replaces the room at index with a copy of source. Both must exist, otherwise nothing changes.
// The copy is complete before the old room is destroyed, so assigning a room to itself still reads
// valid data. Pointers to the replaced room become invalid.
bool Room_Assign(int32_t index, int32_t source) {
    CRoom* from = Room_Get(source);
    if (!Room_Exists(index) || !from) return false;
    auto room = std::make_unique<CRoom>();
    // Takes the name already registered for this number, so the name table needs no update.
    room->name = Names().Name(index);
    room->registersInstances = false;
    room->CopyFrom(from, false, true);
    s_templates[static_cast<size_t>(index)] = std::move(room);
    return true;
}

void Room_SetLastInstanceId(int32_t id) {
    Instance_SetLastId(id);
}
void Room_SetLastTileId(int32_t id) {
    s_lastTileId = id;
}
int32_t Room_GetLastInstanceId() {
    return Instance_LastId();
}
int32_t Room_GetLastTileId() {
    return s_lastTileId;
}
int32_t Room_NextInstanceId() {
    return Instance_NextId();
}
// Increments first, so the stored value is always the last id given out: after setting it to 500,
// the next id is 501.
int32_t Room_NextTileId() {
    return ++s_lastTileId;
}

// ---- Live rooms --------------------------------------------------------------------------------

CRoom* Room_GetLive(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(s_live.size())) return nullptr;
    return s_live[static_cast<size_t>(index)];
}

// Grows the table with null entries as needed, so live rooms may be sparse. The table takes over
// the room, which is later deleted by Room_DeleteLive. An earlier pointer in the slot is
// overwritten without being deleted, so call Room_DeleteLive first if the slot is occupied.
void Room_SetLive(int32_t index, CRoom* room) {
    if (index < 0) return;
    if (index >= static_cast<int32_t>(s_live.size())) s_live.resize(static_cast<size_t>(index) + 1, nullptr);
    s_live[static_cast<size_t>(index)] = room;
}

void Room_DeleteLive(int32_t index) {
    CRoom* room = Room_GetLive(index);
    if (!room) return;
    // Emptied before the delete, so a lookup of this number during destruction finds null and not
    // a half-destroyed room.
    s_live[static_cast<size_t>(index)] = nullptr;
    const bool wasCurrent = room == g_CurrentRoom;
    delete room;
    if (wasCurrent) Room_SetCurrent(nullptr, -1);
}

void Room_DeleteAllLive() {
    // Empty slots are harmless, as Room_DeleteLive returns at once for them. The slots stay in
    // place during the loop and are removed together afterwards.
    for (size_t i = 0; i < s_live.size(); ++i) Room_DeleteLive(static_cast<int32_t>(i));
    s_live.clear();
}

void Room_SetCurrent(CRoom* room, int32_t index) {
    g_CurrentRoom = room;
    // Without a room the index is always -1, whatever the caller passed.
    g_CurrentRoomIndex = room ? index : -1;
}
