// The doors of the stand-in rooms, laid where their ways back put the player (door_layout.h).
#include "tools/assets/door_layout.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <utility>

namespace assets {

namespace {

constexpr int32_t kBlock = 16;  // a level block's side
// The player's mask about its origin (its feet, across its middle). A door's mask reaches 8
// pixels left of the door's x and 7 right, so a player standing at x keeps off a door at d when
// |x - d| >= kApart (with a pixel to spare).
constexpr int32_t kPlayerLeft = 7, kPlayerRight = 6, kPlayerHeight = 32;
constexpr int32_t kApart = 16;
// A door pushed aside by at most this still has the point it stands at over its mask.
constexpr int32_t kMaxPush = 7;
// A ledge's steps: each rises this far above the one below, well within a jump, and is two
// blocks wide. Only the lowest stands in the way of a player walking on the floor (the next is
// just above its head); a gap before it leaves room to jump onto it from either side.
constexpr int32_t kStepRise = 24;
constexpr int32_t kStepWidth = 2 * kBlock;
constexpr int32_t kStepGap = 24;
// Room between a ledge and the head of a player who appears below it.
constexpr int32_t kHeadroom = 8;
// A door with no point of its own keeps this far from every point and from the instances on
// the floor, at one of these places along it.
constexpr int32_t kClear = 48;
constexpr int32_t kFirstPlace = 40, kPlaceStep = 48;

// A door and the point it stands at.
struct Spot {
    size_t door;
    int32_t room;
    int32_t x, y;      // where the way back puts the player
    int32_t ground;    // the top of what the player lands on below that
    int32_t doorX;     // where the door stands across (on `ground`)
    bool lifted = false;
};

bool IsBlock(const RoomInstanceRow& i) { return i.object == "obj_solid"; }

// The top of the first block that a player falling from (x, y) lands on; the room's bottom edge
// when there is none.
int32_t Landing(const RoomRow& room, int32_t x, int32_t y) {
    int32_t top = room.height;
    for (const RoomInstanceRow& i : room.instances)
        if (IsBlock(i) && i.y >= y && i.x <= x + kPlayerRight && i.x + kBlock - 1 >= x - kPlayerLeft)
            top = std::min(top, i.y);
    return top;
}

// Whether a span across [lo, hi) of the room keeps clear of the given points and of the
// instances standing in the room's lower half.
bool SpanClear(const RoomRow& room, const std::vector<int32_t>& points, int32_t lo, int32_t hi, int32_t margin) {
    if (lo < kBlock || hi > room.width - kBlock) return false;
    for (const int32_t p : points)
        if (p > lo - margin && p < hi + margin) return false;
    for (const RoomInstanceRow& i : room.instances)
        if (!IsBlock(i) && i.y >= room.height / 2 && i.x > lo - margin && i.x < hi + margin) return false;
    return true;
}

class Layout {
public:
    Layout(AssetTable& t, const std::vector<DoorLink>& doors, int32_t groundSprite)
        : m_t(t), m_doors(doors), m_ground(groundSprite) {}

    // For each door, the door whose arrival it stands at.
    std::vector<std::optional<size_t>> Arrivals() const {
        std::vector<std::optional<size_t>> arrival(m_doors.size());
        std::map<std::pair<int32_t, int32_t>, std::vector<size_t>> byWay;
        for (size_t i = 0; i < m_doors.size(); ++i) byWay[{m_doors[i].from, m_doors[i].to}].push_back(i);
        std::vector<bool> taken(m_doors.size());
        for (const auto& [way, here] : byWay) {
            const auto back = byWay.find({way.second, way.first});
            if (back == byWay.end()) continue;
            for (size_t k = 0; k < here.size() && k < back->second.size(); ++k) {
                arrival[here[k]] = back->second[k];
                taken[back->second[k]] = true;
            }
        }
        // A one-way door into a room puts the player at a door of that room no way back claims.
        std::map<int32_t, std::vector<size_t>> oneWay;
        for (size_t j = 0; j < m_doors.size(); ++j)
            if (!taken[j]) oneWay[m_doors[j].to].push_back(j);
        for (size_t i = 0; i < m_doors.size(); ++i) {
            std::vector<size_t>& into = oneWay[m_doors[i].from];
            if (arrival[i] || into.empty()) continue;
            arrival[i] = into.front();
            into.erase(into.begin());
        }
        return arrival;
    }

    // The points where the player appears in a room: every door's and world-map node's.
    std::vector<int32_t> Points(int32_t room) const {
        std::vector<int32_t> points;
        for (const SpawnRow& s : m_t.spawns)
            if (s.room == room) points.push_back(s.x);
        return points;
    }

    void Block(int32_t room, int32_t x, int32_t y) {
        RoomRow& r = m_t.rooms[static_cast<size_t>(room)];
        r.instances.push_back({.x = x, .y = y, .object = "obj_solid"});
        r.art.push_back({.sprite = m_ground, .x = x, .y = y});
    }

    // Puts the higher of two points too close together on one ground onto a ledge under it,
    // with steps up from the lower one's ground to one side. False where the points leave no
    // room for a ledge between them or the steps find no clear side.
    bool Lift(Spot& high, const Spot& low) {
        const RoomRow& room = m_t.rooms[static_cast<size_t>(high.room)];
        const int32_t ledge = low.y - kPlayerHeight - kHeadroom - kBlock;
        if (ledge < high.y || ledge >= low.ground) return false;
        const int32_t rise = low.ground - ledge;
        const int32_t steps = (rise + kStepRise - 1) / kStepRise - 1;
        const int32_t run = steps * kStepWidth + (steps > 0 ? kStepGap : 0);
        std::vector<int32_t> others;
        for (const int32_t p : Points(high.room))
            if (p != high.x && p != low.x) others.push_back(p);
        const int32_t ledgeLeft = high.x - kBlock, ledgeRight = high.x + kBlock;
        for (const int32_t side : {-1, 1}) {
            const int32_t lo = side < 0 ? ledgeLeft - run : ledgeRight;
            const int32_t hi = side < 0 ? ledgeLeft : ledgeRight + run;
            if (!SpanClear(room, others, lo, hi, kApart)) continue;
            Block(high.room, ledgeLeft, ledge);
            Block(high.room, ledgeLeft + kBlock, ledge);
            // Step k (from the floor up) stands k steps nearer the ledge than the lowest.
            for (int32_t k = 1; k <= steps; ++k) {
                const int32_t top = low.ground - kStepRise * k;
                const int32_t out = (steps - k) * kStepWidth + (k == 1 ? kStepGap : 0);  // from the ledge
                const int32_t x = side < 0 ? ledgeLeft - out - kStepWidth : ledgeRight + out;
                Block(high.room, x, top);
                Block(high.room, x + kBlock, top);
            }
            high.ground = ledge;
            high.doorX = high.x;
            high.lifted = true;
            return true;
        }
        return false;
    }

    // A place on the floor for a door that no point is for.
    int32_t FreePlace(int32_t room, const std::vector<int32_t>& taken) const {
        const RoomRow& r = m_t.rooms[static_cast<size_t>(room)];
        std::vector<int32_t> points = Points(room);
        points.insert(points.end(), taken.begin(), taken.end());
        const int32_t floor = r.height - kBlock;
        for (int32_t x = kFirstPlace; x + kClear < r.width; x += kPlaceStep)
            if (SpanClear(r, points, x, x + 1, kClear) && Landing(r, x, 0) == floor) return x;
        return kFirstPlace;
    }

private:
    AssetTable& m_t;
    const std::vector<DoorLink>& m_doors;
    int32_t m_ground;
};

}  // namespace

void LayDoors(AssetTable& t, const std::vector<DoorLink>& doors, int32_t doorSprite, int32_t groundSprite) {
    Layout layout(t, doors, groundSprite);
    const std::vector<std::optional<size_t>> arrival = layout.Arrivals();

    std::vector<std::optional<Spot>> spots(doors.size());
    std::map<int32_t, std::vector<Spot*>> inRoom;
    for (size_t i = 0; i < doors.size(); ++i) {
        if (!arrival[i]) continue;
        const DoorLink& back = doors[*arrival[i]];
        const RoomRow& room = t.rooms[static_cast<size_t>(doors[i].from)];
        spots[i] = Spot{.door = i,
                        .room = doors[i].from,
                        .x = back.spawnX,
                        .y = back.spawnY,
                        .ground = Landing(room, back.spawnX, back.spawnY),
                        .doorX = back.spawnX};
        inRoom[doors[i].from].push_back(&*spots[i]);
    }

    // Points on one ground too close for the player to touch only its own door there: a little
    // apart, or one of them up on a ledge.
    for (auto& [room, here] : inRoom) {
        std::sort(here.begin(), here.end(), [](const Spot* a, const Spot* b) { return a->x < b->x; });
        for (size_t k = 0; k + 1 < here.size(); ++k) {
            Spot& a = *here[k];
            Spot& b = *here[k + 1];
            if (a.lifted || b.lifted || a.ground != b.ground || b.x - a.x >= kApart) continue;
            const int32_t push = kApart - (b.x - a.x);
            if (push <= kMaxPush) {
                a.doorX = a.x - push;
                b.doorX = b.x + push;
            } else if (a.y < b.y) {
                layout.Lift(a, b);
            } else {
                layout.Lift(b, a);
            }
        }
    }

    std::map<int32_t, std::vector<int32_t>> taken;
    for (const std::optional<Spot>& s : spots)
        if (s) taken[s->room].push_back(s->doorX);
    for (size_t i = 0; i < doors.size(); ++i) {
        RoomRow& room = t.rooms[static_cast<size_t>(doors[i].from)];
        int32_t x, y;
        if (spots[i]) {
            x = spots[i]->doorX;
            y = spots[i]->ground;
        } else {
            x = layout.FreePlace(doors[i].from, taken[doors[i].from]);
            y = room.height - kBlock;
            taken[doors[i].from].push_back(x);
        }
        room.instances.push_back({.x = x, .y = y, .object = doors[i].door});
        room.art.push_back({.sprite = doorSprite, .x = x, .y = y});
    }
}

}  // namespace assets
