// Rooms: one CRoom record per room template (made from the game data or at run time) and per
// live room (made from its template when the room is entered). A live room owns its instances
// on two ordered lists, active and deactivated, and its 8 background slots and 8 views.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "world/room_layers.h"

class IBuffer;
struct CCode;
struct CInstance;

constexpr int32_t ROOM_BACKGROUND_SLOTS = 8;
constexpr int32_t ROOM_VIEW_SLOTS = 8;
// Above this many dead instances in one sweep the collision tree is dropped and rebuilt once.
constexpr int32_t ROOM_SWEEP_REBUILD_LIMIT = 250;
// Bytes of one placed-instance record and one tile record in the room data.
constexpr uint32_t ROOM_INSTANCE_RECORD_SIZE = 48;
constexpr uint32_t ROOM_TILE_RECORD_SIZE = 48;

struct RoomBackground {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;  // background or sprite, -1 none
    float x = 0.0f, y = 0.0f;
    bool tileX = true, tileY = true;
    float speedX = 0.0f, speedY = 0.0f;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1.0f;

    void Reset() { *this = RoomBackground{}; }
};

struct RoomView {
    bool visible = false;
    float viewX = 0.0f, viewY = 0.0f, viewWidth = 640.0f, viewHeight = 480.0f;
    int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;
    float angle = 0.0f;
    int32_t borderX = 32, borderY = 32;
    int32_t speedX = -1, speedY = -1;
    int32_t follow = -1;
    int32_t surfaceId = -1;  // not touched by Reset
    int32_t cameraId = -1;

    // The reset values; the camera id only while cameras are on.
    void Reset(bool newFormat);
};

struct RoomTile {
    float x = 0.0f, y = 0.0f;
    int32_t background = -1;
    int32_t left = 0, top = 0, width = 0, height = 0;
    float depth = 0.0f;
    int32_t id = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
    bool visible = true;
};

// One placed instance as the room data stores it (decoded; code fields are code-table indices).
struct RoomInstanceRecord {
    int32_t x = 0, y = 0;
    int32_t objectIndex = -1;  // negative: nothing is placed
    int32_t id = 0;
    int32_t creationCode = -1;  // code-table index (see Code_AddToTable); -1 none
    float xscale = 1.0f, yscale = 1.0f;
    float imageSpeed = 1.0f;
    int32_t imageIndex = 0;
    uint32_t colour = 0xFFFFFFFF;  // low 24 bits blend, high 8 bits alpha x 255
    float angle = 0.0f;
    int32_t preCreationCode = -1;
};

// One tile as the room data stores it.
struct RoomTileRecord {
    int32_t x = 0, y = 0;
    int32_t background = -1;
    int32_t left = 0, top = 0, width = 0, height = 0;
    int32_t depth = 0;
    int32_t id = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
};

// Layer list and sequence list positions of a room whose record carries them; the layer system
// reads them when it exists. Instances are placed without layers until then.
struct RoomLayerData {
    uint32_t layerList = 0;     // file offset, 0 none
    uint32_t sequenceList = 0;  // file offset, 0 none
};

// An ordered list of a room's instances, chained through the instances' room links (an
// instance is on at most one list). Appending and removing are constant-time; removal keeps
// the relative order of the rest.
class RoomInstanceList {
public:
    int32_t Count() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    CInstance* Head() const { return m_head; }
    CInstance* Tail() const { return m_tail; }
    void Append(CInstance* instance);
    // Unlinks an instance known to be on this list.
    void Unlink(CInstance* instance);
    // Unlinks it when it is on this list; false otherwise.
    bool Remove(CInstance* instance);
    bool Contains(const CInstance* instance) const;
    // Forgets every entry (their links are cleared).
    void Clear();

private:
    CInstance* m_head = nullptr;
    CInstance* m_tail = nullptr;
    int32_t m_count = 0;
};

struct CRoom {
    int32_t lastTileIndex = -1;
    CRoom* self = nullptr;
    std::optional<std::string> caption;  // none: no caption
    int32_t speed = 30;
    int32_t width = 640;
    int32_t height = 480;
    bool persistent = false;
    uint32_t backgroundColour = 0xC0C0C0;
    bool showBackgroundColour = true;
    RoomBackground* backgrounds[ROOM_BACKGROUND_SLOTS] = {};
    bool viewsEnabled = false;
    bool clearViewBackground = false;
    bool clearDisplayBuffer = false;
    RoomView* views[ROOM_VIEW_SLOTS] = {};
    std::optional<std::string> creationCodeText;  // the empty text for rooms with code
    CCode* creationCode = nullptr;                // shared between a template and its live rooms (code table owns it)
    bool physicsWorldEnabled = false;
    int32_t gravityX = 0, gravityY = 0;
    float pixelsToMetres = 0.1f;
    RoomInstanceList active;
    RoomInstanceList deactivated;
    std::vector<int32_t> createdIds;  // ids made from the instance records during this visit
    int32_t recordVersion = 1;
    RoomLayerData layerData;
    int32_t tileCount = 0;
    std::vector<RoomTile> tiles;
    std::vector<RoomInstanceRecord> instanceRecords;
    std::vector<RoomTileRecord> tileRecords;
    bool hasRecord = false;  // loaded from the room data, or made by room_add / room_duplicate
    std::string name;
    bool ownsRecords = false;
    // False for a template filled with instances (room_assign): they stay out of the id map and
    // their objects' lists until a visit copies them.
    bool registersInstances = true;
    std::vector<int32_t> sequenceElementIds;
    std::vector<int32_t> effectLayerIds;
    RoomLayerState layers;  // the room's layers and elements

    CRoom();
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // The defaults: frees the instances, tiles and created ids, resets every slot and view;
    // the collision tree is rebuilt when this is the current room.
    void Clear();
    // Copies the template's settings, slots, views and records into this room; with
    // createInstances also places the template's instances (skipping records whose id a
    // carried-over instance holds) and builds the tiles.
    void CopyFrom(const CRoom* templateRoom, bool clearFirst, bool createInstances);

    // Placing instances. The forms construct the instance, bind it to the room, register it in
    // the id map and append it to the active list. Null when the object does not exist.
    CInstance* CreateInstance(float x, float y, int32_t objectIndex);
    CInstance* CreateInstanceWithId(float x, float y, int32_t objectIndex, int32_t id);
    // An existing instance (instance_copy, carried-over persistent instances).
    void AddInstance(CInstance* instance);

    // Leaving: off its list and out of the id map; the instance is deleted.
    void RemoveInstance(CInstance* instance);
    // Off its list and out of the id map; the instance lives on (room end's persistent instances).
    void RemoveInstanceKeepObject(CInstance* instance);
    // Off whichever list holds it; nothing else touched.
    void ForgetInstance(CInstance* instance);
    void FreeActiveInstances();
    void FreeDeactivatedInstances();

    // Deletes the dead instances of both lists (deferred destroys first when stamped below the
    // threshold; forced takes the current frame too).
    void RemoveDeadInstances(bool forced);
    // Destroys every managed instance at once, without Destroy events or deferral (rollback load).
    void RemoveManagedInstances();
    // Moves instances whose deactivated flag changed between the two lists.
    void ApplyActivationChanges();
    // Moves the background slots by their speeds (per step).
    void ScrollBackgrounds();

    // room_instance_add: appends a record with the next instance id; returns the id.
    int32_t AddInstanceRecord(float x, float y, int32_t objectIndex);
    void ClearInstanceRecords();

    int32_t AddEffectLayer(int32_t layerId);
    void RemoveEffectLayer(int32_t layerId);
    void ClearEffectLayers() { effectLayerIds.clear(); }
    void AddSequenceElement(int32_t elementId) { sequenceElementIds.push_back(elementId); }
    void RemoveSequenceElement(int32_t elementId);

    // The save record: settings, slots, views, tiles, layers and instances. A physics room
    // reports its error before anything is written.
    void Serialise(IBuffer* buffer);
    // Reads a record into a freshly made room; false with a message in *error when the record is
    // cut short or inconsistent (what was read stays in the room, which the caller discards).
    bool Deserialise(IBuffer* buffer, bool isCurrent, std::string* error);

    // Re-registers a kept persistent room's instances (object lists, id map) when it is entered again.
    void Reenter();
    // Takes a persistent room's live instances out of the global structures while it is left; its
    // deactivated instances stay in the id map.
    void DetachForLeave();

private:
    // Clear without the collision tree, which belongs to the current room.
    void ClearContents();
};

// Counters of instances waiting for the sweep.
extern int32_t g_DeadInstanceCount;
extern int32_t g_PendingDestroyCount;
// Marks an instance dead and counts it for the next sweep.
void Room_MarkInstanceDead(CInstance* instance);
// Test seam: the instances the sweeps have looked at since the start (a sweep with none counted
// dead walks no list).
int64_t Room_SweepVisitsForTest();

// The collision tree (collision_tree.cpp): rebuilt for the current room, object marks cleared.
void Room_RebuildCollisionTree();
// The collision tree (collision_tree.cpp): dropped and made anew, empty.
void Room_DropCollisionTree();
// The rollback layer's confirmed and current frames (rollback module): no session means frame -1.
int64_t Room_RollbackConfirmedFrame();
int64_t Room_RollbackCurrentFrame();
