/*
 * Turns one room into a flat run of values in a buffer and fills a room from such a run. Each
 * write helper has a read helper that takes the same values in the same order, because the record
 * carries no field names; changing one side alone shifts everything after it. GameRoom_Write and
 * GameRoom_Read set the order of the parts: settings, backgrounds, views, tiles, layer count,
 * active instances, deactivated instances. The reader checks sizes and counts before the bulk
 * parts, and a failure leaves the room partly filled.
 */
#include "host/game_save_room.h"

#include <string>
#include <vector>

#include "host/save_values.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "world/instance.h"
#include "world/instance_record.h"
#include "world/room.h"

namespace {

// Bytes of the fixed parts: a background slot, a view and a legacy tile (4 bytes a value).
constexpr int64_t kBackgroundBytes = 13 * 4;
// These sizes must follow the helpers below: a view is 17 values, so 68 bytes, and a tile is 14,
// so 56. GameRoom_Read relies on them for its checks.
constexpr int64_t kViewBytes = 17 * 4;
constexpr int64_t kTileBytes = 14 * 4;
// The least an instance record can take.
constexpr int64_t kMinInstanceBytes = 4;

void WriteBackground(SaveWriter& w, const RoomBackground& b) {
    w.Flag(b.visible);
    w.Flag(b.foreground);
    w.S32(b.index);
    w.F32(b.x);
    w.F32(b.y);
    w.Flag(b.tileX);
    w.Flag(b.tileY);
    w.F32(b.speedX);
    w.F32(b.speedY);
    w.F32(b.xscale);
    w.F32(b.yscale);
    // The colour goes through a signed value and is cast back on reading, so 4294967295 is stored
    // as -1 and returns unchanged.
    w.S32(static_cast<int32_t>(b.blend));
    w.F32(b.alpha);
}

void ReadBackground(SaveReader& r, RoomBackground& b) {
    b.visible = r.Flag();
    b.foreground = r.Flag();
    b.index = r.S32();
    b.x = r.F32();
    b.y = r.F32();
    b.tileX = r.Flag();
    b.tileY = r.Flag();
    b.speedX = r.F32();
    b.speedY = r.F32();
    b.xscale = r.F32();
    b.yscale = r.F32();
    b.blend = static_cast<uint32_t>(r.S32());
    b.alpha = r.F32();
}

// The view rectangle is stored as whole numbers (truncated toward zero).
void WriteView(SaveWriter& w, const RoomView& v) {
    w.Flag(v.visible);
    w.S32(static_cast<int32_t>(v.viewX));
    w.S32(static_cast<int32_t>(v.viewY));
    w.S32(static_cast<int32_t>(v.viewWidth));
    w.S32(static_cast<int32_t>(v.viewHeight));
    w.S32(v.portX);
    w.S32(v.portY);
    w.S32(v.portWidth);
    w.S32(v.portHeight);
    w.F32(v.angle);
    w.S32(v.borderX);
    w.S32(v.borderY);
    w.S32(v.speedX);
    w.S32(v.speedY);
    w.S32(v.follow);
    w.S32(v.surfaceId);
    w.S32(v.cameraId);
}

void ReadView(SaveReader& r, RoomView& v) {
    // Fractions of the rectangle are lost in a save: a viewX of -10.9 is stored as -10 and comes
    // back as -10.0. The angle keeps its fraction.
    v.visible = r.Flag();
    v.viewX = static_cast<float>(r.S32());
    v.viewY = static_cast<float>(r.S32());
    v.viewWidth = static_cast<float>(r.S32());
    v.viewHeight = static_cast<float>(r.S32());
    v.portX = r.S32();
    v.portY = r.S32();
    v.portWidth = r.S32();
    v.portHeight = r.S32();
    v.angle = r.F32();
    v.borderX = r.S32();
    v.borderY = r.S32();
    v.speedX = r.S32();
    v.speedY = r.S32();
    v.follow = r.S32();
    v.surfaceId = r.S32();
    v.cameraId = r.S32();
}

void WriteTile(SaveWriter& w, const RoomTile& t) {
    w.F32(t.x);
    w.F32(t.y);
    w.S32(t.background);
    w.S32(t.left);
    w.S32(t.top);
    w.S32(t.width);
    w.S32(t.height);
    w.F32(t.depth);
    w.S32(t.id);
    w.F32(t.xscale);
    w.F32(t.yscale);
    w.S32(static_cast<int32_t>(t.blend));
    w.F32(t.alpha);
    w.Flag(t.visible);
}

void ReadTile(SaveReader& r, RoomTile& t) {
    t.x = r.F32();
    t.y = r.F32();
    t.background = r.S32();
    t.left = r.S32();
    t.top = r.S32();
    t.width = r.S32();
    t.height = r.S32();
    t.depth = r.F32();
    t.id = r.S32();
    t.xscale = r.F32();
    t.yscale = r.F32();
    t.blend = static_cast<uint32_t>(r.S32());
    t.alpha = r.F32();
    t.visible = r.Flag();
}

void WriteInstances(SaveWriter& w, const RoomInstanceList& list) {
    w.S32(list.Count());
    std::vector<uint8_t> record;
    for (CInstance* i = list.Head(); i; i = i->roomNext) {
        // The vector is reused for the whole list, so it must be emptied before the next instance
        // is serialised into it.
        record.clear();
        CInstance_Serialise(i, record);
        w.Raw(record.data(), record.size());
    }
}

bool ReadInstances(SaveReader& r, CRoom* room, bool deactivated) {
    const int32_t count = r.Count(kMinInstanceBytes);
    if (count < 0) return false;
    IBuffer* buffer = r.Buffer();
    for (int32_t n = 0; n < count; ++n) {
        auto* instance = new CInstance(0, 0, 0, 0, false);
        // Instance records are parsed straight from the buffer's bytes, so the position is copied
        // out here and put back after success. Without that, the next record would be read from
        // the start of this one.
        size_t position = static_cast<size_t>(buffer->m_position);
        std::string error;
        if (!CInstance_Deserialise(instance, buffer->m_pData, static_cast<size_t>(buffer->m_usedSize), &position, false,
                                   &error)) {
            g_DebugConsole->Output("Saved instance not loaded: %s\n", error.c_str());
            // The instance is on neither list yet, so nothing else would free it. Those appended
            // earlier stay with the room.
            delete instance;
            return r.Fail();
        }
        buffer->m_position = static_cast<int32_t>(position);
        if (deactivated) {
            // The list being read decides this flag, whatever the instance held after loading.
            instance->instanceFlags |= IFLAG_ON_DEACTIVATED_LIST;
            room->deactivated.Append(instance);
        } else {
            instance->instanceFlags &= ~IFLAG_ON_DEACTIVATED_LIST;
            room->active.Append(instance);
        }
    }
    return true;
}

}  // namespace

void GameRoom_Write(const CRoom* room, IBuffer* buffer) {
    SaveWriter w(buffer);
    if (room->physicsWorldEnabled) Runtime_ReportError("ERROR: game_save unavailable for rooms using physics");
    w.Text(room->caption ? room->caption->c_str() : nullptr);
    w.S32(room->width);
    w.S32(room->height);
    w.S32(room->speed);
    w.Flag(room->persistent);
    w.U32(room->backgroundColour);
    w.Flag(room->showBackgroundColour);
    w.Text(room->creationCodeText ? room->creationCodeText->c_str() : nullptr);
    // No slot count is written; the reader depends on the room having the same fixed number of
    // slots. The same holds for the views.
    for (const RoomBackground* b : room->backgrounds) WriteBackground(w, *b);
    w.Flag(room->viewsEnabled);
    for (const RoomView* v : room->views) WriteView(w, *v);
    w.S32(static_cast<int32_t>(room->tiles.size()));
    for (const RoomTile& t : room->tiles) WriteTile(w, t);
    // Room layers are not part of this build's rooms: none are written.
    w.S32(0);
    WriteInstances(w, room->active);
    WriteInstances(w, room->deactivated);
}

bool GameRoom_Read(CRoom* room, IBuffer* buffer) {
    SaveReader r(buffer);
    room->caption = r.Text();
    room->width = r.S32();
    room->height = r.S32();
    room->speed = r.S32();
    room->persistent = r.Flag();
    room->backgroundColour = r.U32();
    room->showBackgroundColour = r.Flag();
    room->creationCodeText = r.Text();
    // One check covers both fixed blocks: 52 bytes a background, 4 for the views flag and 68 a
    // view.
    if (!r.Ok() || r.Left() < ROOM_BACKGROUND_SLOTS * kBackgroundBytes + 4 + ROOM_VIEW_SLOTS * kViewBytes) return false;
    // Values go into the slots the room already has, so these must be allocated before the call.
    for (RoomBackground* b : room->backgrounds) ReadBackground(r, *b);
    room->viewsEnabled = r.Flag();
    for (RoomView* v : room->views) ReadView(r, *v);
    const int32_t tiles = r.Count(kTileBytes);
    if (tiles < 0) return false;
    room->tiles.assign(static_cast<size_t>(tiles), RoomTile{});
    for (RoomTile& t : room->tiles) ReadTile(r, t);
    room->tileCount = tiles;
    // Three tiles give 2; a room without tiles gets -1.
    room->lastTileIndex = tiles - 1;
    const int32_t layers = r.S32();
    if (!r.Ok()) return false;
    // A layer's contents have no reader here, so going on would take layer data for the instance
    // lists.
    if (layers != 0) {
        g_DebugConsole->Output("Saved room not loaded: %d room layers in the record\n", layers);
        return false;
    }
    if (!ReadInstances(r, room, false) || !ReadInstances(r, room, true)) return false;
    return r.Ok();
}
