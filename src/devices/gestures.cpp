/*
 * Turns polled button and position state of the pointer devices into gesture events for instances.
 * Gesture_Update drives it: trackers record where held devices are, live gestures advance their
 * state machines and queue events with a data map, and the queue is dispatched before finished
 * gestures are freed. After that, held devices without a one-finger gesture get an Unknown, and
 * pairs of trackers are tested for pinch and rotate. A one-finger gesture changes kind by
 * appending a successor and ending itself: Unknown becomes Drag or Tap, and Tap can lead to
 * DoubleTap or Drag. Queued events point into their gesture's instance list, so dispatch has to
 * come before removal.
 */
#include "devices/gestures.h"

#include <cstdint>
#include <cmath>
#include <memory>
#include <vector>

#include "data/ds_map.h"
#include "devices/event_fire.h"
#include "devices/io_state.h"
#include "platform/window.h"
#include "runtime/context_vars.h"
#include "runtime/convert.h"
#include "runtime/function_table.h"
#include "runtime/timing.h"
#include "render/window_sizes.h"
#include "runtime/value.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/collision.h"
#include "world/step_handlers.h"
#include "world/view_ports.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Degrees per radian. The angle settings are in degrees, so they are divided by this before cos or
// a comparison with radians.
constexpr float kRadToDeg = 57.295776f;

// Settings.
int64_t s_dragTime = 160000;
// Distances are in inches, so thresholds scale with the display: 0.1 is 9.6 pixels at 96 dots per
// inch.
float s_dragDistance = 0.1f;
// Inches per second over the last update interval of a drag; a higher speed at release makes it a
// flick.
float s_flickSpeed = 2.0f;
// Microseconds, like the other times: 100000 is 0.1 s. It limits the gap between one tap's release
// and the next touch.
int64_t s_doubleTapTime = 100000;
float s_doubleTapDistance = 0.1f;
float s_pinchDistance = 0.1f;
// The pinch angles are half-widths in degrees around an exact direction: 45 accepts a move up to
// 45 degrees to either side of the line between the fingers.
float s_pinchTowards = 45.0f;
float s_pinchAway = 45.0f;
// How far the two moves may stray from exactly opposite. No built-in below reads or sets it.
float s_pinchOpposition = 45.0f;
float s_rotateAngle = 5.0f;
int64_t s_rotateTime = 160000;
// When true, a tap is reported at once and later taps nearby raise its count. When false, a tap is
// held back until a double tap is ruled out.
bool s_tapCount = true;

GestureHooks s_hooks;
// Cached sum from CountObjectsWithGestures; -1 means it has to be counted again.
int32_t s_objectsWithGestures = -1;
int32_t s_nextTrackerId = 0;
int32_t s_nextGestureId = 0;

// The display's dots per inch on each axis (96 where it has no answer).
void Dpi(float* x, float* y) {
    *x = *y = 96.0f;
    // A hook, when set, replaces the platform query. Both are handed values preset to 96.
    if (s_hooks.displayDpi)
        s_hooks.displayDpi(x, y);
    else
        Platform_DisplayDpi(x, y);
    // Written as a negated test so that NaN is replaced too, along with zero and negatives.
    // Callers divide by these values.
    if (!(*x > 0)) *x = 96.0f;
    if (!(*y > 0)) *y = 96.0f;
}
int64_t Now() {
    return Timer_GetMicros();
}
// The topmost view at a client point (-1 none).
int32_t ViewAt(float x, float y) {
    return GR_View_FindAtWindowPoint(static_cast<int32_t>(x), static_cast<int32_t>(y));
}
// Client to room through a view (-1: the topmost at the point; without one, the room's mapping).
void ToRoom(int32_t view, float x, float y, float* rx, float* ry) {
    if (view < 0) view = ViewAt(x, y);
    // Coordinates are cut to whole pixels before mapping, so room positions come out as whole
    // numbers.
    const int32_t wx = static_cast<int32_t>(x), wy = static_cast<int32_t>(y);
    int32_t mx = wx, my = wy;
    // The view lookup can fail even for a given view, and then the room-wide mapping is used.
    if (view < 0 || !GR_View_WindowToRoom(view, wx, wy, &mx, &my)) GR_WindowToRoom(wx, wy, &mx, &my);
    *rx = static_cast<float>(mx);
    *ry = static_cast<float>(my);
}
void ToGui(float x, float y, float* gx, float* gy) {
    *gx = x;
    *gy = y;
    ConvertWindowToGUI(gx, gy);
}
// Scales each axis by its own density before taking the length. At 96 by 96, a move of (96, 0)
// gives 1 inch.
float InchLength(float dx, float dy) {
    float dpiX = 0, dpiY = 0;
    Dpi(&dpiX, &dpiY);
    const float ix = dx / dpiX, iy = dy / dpiY;
    return std::sqrt(ix * ix + iy * iy);
}
// Brings an angle difference into -pi to pi, so a turn across the zero direction takes the short
// way: from 350 to 10 degrees is -340, which becomes +20.
double Wrap(double step) {
    while (step > kPi) step -= 2 * kPi;
    while (step < -kPi) step += 2 * kPi;
    return step;
}
// The angle of the vector (dx, dy): acos(dy / len), mirrored for negative dx; false for len 0.
bool Angle(float dx, float dy, double* angle) {
    // Angles run from 0 to 2 pi: (0, 1) gives 0, (1, 0) pi/2, (0, -1) pi and (-1, 0) 3 pi/2.
    const double len = std::sqrt(double{dx} * dx + double{dy} * dy);
    if (len <= 0) return false;
    // Rounding can push the ratio just past 1 or -1, where acos would return NaN, so it is clamped
    // first.
    double theta = std::acos(std::fmax(-1.0, std::fmin(1.0, dy / len)));
    if (dx < 0) theta = 2 * kPi - theta;
    *angle = theta;
    return true;
}

// ---- Trackers ----

struct Sample {
    // Microseconds from Timer_GetMicros, taken once per update and shared by the samples added in
    // it.
    int64_t time;
    int32_t x, y;
    // Stored in inches at sampling time, so distances and angles between samples need no further
    // scaling.
    float xInches, yInches;
};

// One continuous press of a device, with its recent positions in a ring. A new press on the same
// device gets a new id, so two-finger gestures hold ids and cannot mistake it for the old contact.
struct Tracker {
    int32_t device;
    int32_t id;
    // Copy of the first sample. It outlives the ring, which overwrites old entries, and pinch
    // detection measures total movement from it.
    Sample start;
    // One slot stays free to tell full from empty, so at most 63 samples are readable. At 60
    // updates a second that is about one second of history.
    Sample ring[64];
    int32_t writeIndex = 0, readIndex = 0;
    bool ended = false;
    int64_t endTime = 0;

    void Add(int64_t now, int32_t x, int32_t y) {
        float dpiX = 0, dpiY = 0;
        Dpi(&dpiX, &dpiY);
        ring[writeIndex] = {now, x, y, static_cast<float>(x) / dpiX, static_cast<float>(y) / dpiY};
        writeIndex = (writeIndex + 1) % 64;
        // When the writer catches up with the reader, the oldest sample is dropped; otherwise a
        // full ring would count as empty.
        if (writeIndex == readIndex) readIndex = (readIndex + 1) % 64;
    }
    int32_t Count() const { return (writeIndex - readIndex + 64) % 64; }
    // The k-th newest sample (0 the latest); k < Count().
    const Sample& Back(int32_t k) const { return ring[(writeIndex - 1 - k + 128) % 64]; }
};

std::vector<std::unique_ptr<Tracker>> s_trackers;

// Returns null once the tracker has been erased, so callers test the result on each update. The
// pointer is good until the next UpdateTrackers.
Tracker* FindTracker(int32_t id) {
    for (auto& t : s_trackers)
        if (t->id == id) return t.get();
    return nullptr;
}

void UpdateTrackers(int64_t now) {
    // Trackers that ended in the previous update go now. They were kept for one update so that
    // gestures could see the end and still read the last positions for their end event.
    for (size_t i = 0; i < s_trackers.size();) {
        if (s_trackers[i]->ended)
            s_trackers.erase(s_trackers.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    // Marks devices that already have a tracker, so the second loop opens one just for new
    // presses.
    bool has[IO_DEVICE_COUNT] = {};
    for (auto& t : s_trackers) {
        has[t->device] = true;
        if (IO_MouseButtonDown(1, t->device)) {
            // A sample is added on each update while held, even without movement. TwoFinger::Moved
            // relies on this to compare the current update with the previous one.
            t->Add(now, IO_DeviceMouseRawX(t->device), IO_DeviceMouseRawY(t->device));
        } else {
            t->ended = true;
            t->endTime = now;
        }
    }
    for (int32_t d = 0; d < IO_DEVICE_COUNT; ++d) {
        if (has[d] || !IO_MouseButtonDown(1, d)) continue;
        auto t = std::make_unique<Tracker>();
        t->device = d;
        t->id = s_nextTrackerId++;
        t->Add(now, IO_DeviceMouseRawX(d), IO_DeviceMouseRawY(d));
        t->start = t->Back(0);
        s_trackers.push_back(std::move(t));
    }
}

// ---- Gestures and their events ----

struct Gesture;

// An event waiting for Dispatch. The map belongs to the queue and is destroyed at the next update
// or at shutdown.
struct PendingEvent {
    int32_t kind;
    int32_t map;
    // Points at the gesture's own list rather than a copy, so instances collected after the event
    // is posted still receive it. The gesture must outlive Dispatch.
    const std::vector<int32_t>* ids;
};
std::vector<PendingEvent> s_pending;

// Base of the state machines. Gestures live behind unique_ptr, so growth of s_gestures moves
// neither the object nor the instance list that queued events point to.
struct Gesture {
    // Taken at construction, so short-lived Unknown gestures use up ids too, and a successor has a
    // different id from its predecessor.
    int32_t id = s_nextGestureId++;
    // Compared by PairTaken to tell a pinch (4) from a rotation (5).
    int32_t type = 0;
    std::vector<int32_t> instanceIds;
    // 0 is a fresh gesture and -1 a finished one, which Gesture_Update removes after dispatch.
    // Other values are private to the subclass.
    int32_t state = 0;
    // Start of the current timed phase: set by Append and reset by Tap as it changes state.
    int64_t stateTime = 0;
    // Written after Update returns, so inside Update it still holds the time of the previous one.
    // Drag needs that for its release speed.
    int64_t lastUpdate = 0;

    virtual ~Gesture() = default;
    virtual void Update(int64_t now) = 0;
    virtual bool UsesDevice(int32_t) const { return false; }
    virtual bool UsesTracker(int32_t) const { return false; }
    virtual int32_t FingerCount() const { return 1; }

    // Collects the instances of objects with Gesture event `kind` under the client point.
    void Collect(int32_t kind, float x, float y, bool append) {
        if (!append) instanceIds.clear();
        float rx, ry;
        // Picks the topmost view at the point itself, whatever view the gesture has stored.
        ToRoom(-1, x, y, &rx, &ry);
        struct Ctx {
            Gesture* g;
            float x, y;
        } ctx{this, rx, ry};
        Devices_ForEachListed(
            EVENT_GESTURE, kind, EventPass_Begin(),
            [](CInstance* instance, void* user) {
                auto* c = static_cast<Ctx*>(user);
                if (!CInstance_CollisionPoint(instance, c->x, c->y, true)) return;
                // The list is shared by several event kinds, so an instance that matches more than
                // one must be added once or it would receive events twice.
                for (int32_t existing : c->g->instanceIds)
                    if (existing == instance->id) return;
                c->g->instanceIds.push_back(instance->id);
            },
            &ctx);
    }
    void Post(int32_t kind, int32_t map) { s_pending.push_back({kind, map, &instanceIds}); }
};

std::vector<std::unique_ptr<Gesture>> s_gestures;

// Stamps both times before adding. A gesture appended from inside another's Update also runs in
// that same pass, because the loop in Gesture_Update rereads the size.
void Append(std::unique_ptr<Gesture> g, int64_t now) {
    g->stateTime = g->lastUpdate = now;
    s_gestures.push_back(std::move(g));
}

// Base for gestures bound to one device. It keeps the current, previous and start points in raw
// window pixels; conversion to room and GUI space happens when an event map is built.
struct SingleFinger : Gesture {
    int32_t device = 0;
    int32_t view = -1;
    int32_t x = 0, y = 0, prevX = 0, prevY = 0, startX = 0, startY = 0, dx = 0, dy = 0;

    bool UsesDevice(int32_t d) const override { return d == device; }
    bool Down() const { return IO_MouseButtonDown(1, device) != 0; }
    // Length of the latest update's movement in inches, not the distance from the start point.
    float Moved() const { return InchLength(static_cast<float>(dx), static_cast<float>(dy)); }

    // Does nothing once the button is up, so release events report the last held position and the
    // movement that led to it.
    void TrackPosition() {
        if (!Down()) return;
        prevX = x;
        prevY = y;
        x = IO_DeviceMouseRawX(device);
        y = IO_DeviceMouseRawY(device);
        dx = x - prevX;
        dy = y - prevY;
        // The view is fixed once one is found, so positions keep being mapped through it even if
        // the pointer leaves it. While there is none, the lookup is repeated.
        if (view == -1) view = ViewAt(static_cast<float>(x), static_cast<float>(y));
    }

    // Builds the data map for a current point (px, py) and a reference point (ox, oy). Differences
    // are taken after conversion, so diffX is in room units, guidiffX in GUI units and rawdiffX in
    // pixels.
    int32_t MakeEventMap(int32_t px, int32_t py, int32_t ox, int32_t oy) const {
        const auto f = [](int32_t v) { return static_cast<float>(v); };
        float rx, ry, rox, roy, gx, gy, gox, goy, gsx, gsy, vsx, vsy;
        ToRoom(view, f(px), f(py), &rx, &ry);
        ToRoom(view, f(ox), f(oy), &rox, &roy);
        ToGui(f(px), f(py), &gx, &gy);
        ToGui(f(ox), f(oy), &gox, &goy);
        ToGui(f(startX), f(startY), &gsx, &gsy);
        ToRoom(view, f(startX), f(startY), &vsx, &vsy);
        const char* n = nullptr;
        // The leading 20 is the number of entries that follow, each a key, a number and a null
        // string. It has to change with the list.
        return DsMap_CreateWithPairs(
            20, "gesture", double{static_cast<double>(id)}, n, "touch", static_cast<double>(device), n, "posX",
            double{rx}, n, "posY", double{ry}, n, "rawposX", static_cast<double>(px), n, "rawposY",
            static_cast<double>(py), n, "guiposX", double{gx}, n, "guiposY", double{gy}, n, "diffX", double{rx - rox}, n,
            "diffY", double{ry - roy}, n, "rawdiffX", static_cast<double>(px - ox), n, "rawdiffY",
            static_cast<double>(py - oy), n, "guidiffX", double{gx - gox}, n, "guidiffY", double{gy - goy}, n,
            "rawstartposX", static_cast<double>(startX), n, "rawstartposY", static_cast<double>(startY), n,
            "guistartposX", double{gsx}, n, "guistartposY", double{gsy}, n, "viewstartposX", double{vsx}, n,
            "viewstartposY", double{vsy}, n);
    }
    void PostAt(int32_t kind, int32_t px, int32_t py, int32_t ox, int32_t oy, const char* extraKey = nullptr,
                double extra = 0) {
        const int32_t map = MakeEventMap(px, py, ox, oy);
        // The extra key is skipped when no map was created; the event is still queued.
        if (extraKey && map >= 0) DsMap_AddReal(map, extraKey, extra);
        Post(kind, map);
    }
    template <typename T>
    std::unique_ptr<T> Spawn(int32_t cx, int32_t cy) const {
        // Hands the device and original start point to the successor. The view is left unset and
        // is looked up on its first held update. The result still has to go through Append to get
        // its times.
        auto g = std::make_unique<T>();
        g->device = device;
        g->x = cx;
        g->y = cy;
        g->startX = startX;
        g->startY = startY;
        return g;
    }
};

// Reports start, movement and release of a drag, with an optional flick at the end. Its targets
// are chosen at the start point, so an instance keeps its drag events after the pointer has left
// it.
struct Drag : SingleFinger {
    Drag() { type = 3; }
    void Update(int64_t now) override {
        TrackPosition();
        if (state == 0) {
            PostAt(GESTURE_DRAG_START, startX, startY, startX, startY);
            Collect(GESTURE_DRAG_START, static_cast<float>(startX), static_cast<float>(startY), false);
            // Targets for the later kinds are gathered now into one list; Dispatch checks that an
            // object has the kind at hand before calling it.
            for (int32_t k : {GESTURE_DRAGGING, GESTURE_DRAG_END, GESTURE_FLICK})
                Collect(k, static_cast<float>(startX), static_cast<float>(startY), true);
            state = 1;
            return;
        }
        if (Down()) {
            // A held but motionless pointer produces no event.
            if (dx != 0 || dy != 0) PostAt(GESTURE_DRAGGING, x, y, prevX, prevY);
            return;
        }
        // The position is frozen at release, so the last held movement is divided by the time
        // since the previous update. A move of 0.1 inch over 0.02 s gives 5 inches per second,
        // above the default of 2, and counts as a flick.
        const double seconds = static_cast<double>(now - lastUpdate) / 1000000.0;
        const double speed = seconds > 0 ? InchLength(static_cast<float>(x - prevX), static_cast<float>(y - prevY)) / seconds : 0.0;
        const bool flick = speed > s_flickSpeed;
        PostAt(GESTURE_DRAG_END, x, y, prevX, prevY, "isflick", flick ? 1.0 : 0.0);
        if (flick) {
            // Adds instances under the release point, so a flick can reach something other than
            // what was grabbed. The DRAG_END entry queued above reads the same list.
            Collect(GESTURE_FLICK, static_cast<float>(x), static_cast<float>(y), true);
            PostAt(GESTURE_FLICK, x, y, prevX, prevY);
        }
        state = -1;
    }
};

struct DoubleTap;

// Begins when a short touch is released. With tap counting on, state 0 reports the first tap, 1
// waits for another touch and 2 waits for that touch to be released; with it off, it waits once
// and then reports or hands over.
struct Tap : SingleFinger {
    int32_t tapCount = 0;
    Tap() { type = 1; }
    void PostTap(int32_t count) {
        // Posting before collecting works because the queued event refers to the list and reads it
        // at dispatch.
        PostAt(GESTURE_TAP, x, y, prevX, prevY, "tapcount", count);
        Collect(GESTURE_TAP, static_cast<float>(x), static_cast<float>(y), false);
    }
    bool Near() const {
        // Measured from where the first touch began, so a run of taps cannot creep away from its
        // origin.
        return InchLength(static_cast<float>(x - startX), static_cast<float>(y - startY)) < s_doubleTapDistance;
    }
    // The double tap the second touch begins: it starts where that touch is.
    std::unique_ptr<SingleFinger> SpawnDoubleTap() const;
    void Update(int64_t now) override;
};

// Follows the second touch of a pair. It reports on release, and gives up if the touch lasts too
// long or moves too fast for a tap.
struct DoubleTap : Tap {
    DoubleTap() { type = 2; }
    void Update(int64_t now) override {
        TrackPosition();
        if (Down()) {
            if (now - stateTime > s_dragTime || Moved() > s_dragDistance) {
                // Without tap counting, the first tap is still unreported and nothing else follows
                // this touch, so both the drag and the single tap are issued here. With counting
                // on, the Tap running alongside starts the drag.
                if (!s_tapCount) {
                    Append(Spawn<Drag>(startX, startY), now);
                    PostAt(GESTURE_TAP, startX, startY, prevX, prevY, "tapcount", 1);
                    Collect(GESTURE_TAP, static_cast<float>(startX), static_cast<float>(startY), false);
                }
                state = -1;
            }
            return;
        }
        PostAt(GESTURE_DOUBLE_TAP, x, y, prevX, prevY);
        Collect(GESTURE_DOUBLE_TAP, static_cast<float>(x), static_cast<float>(y), false);
        state = -1;
    }
};

std::unique_ptr<SingleFinger> Tap::SpawnDoubleTap() const {
    auto g = Spawn<DoubleTap>(x, y);
    // Spawn copied the first touch's start, which is replaced so that a drag growing out of this
    // touch begins where it landed.
    g->startX = x;
    g->startY = y;
    return g;
}

void Tap::Update(int64_t now) {
    TrackPosition();
    if (!s_tapCount) {
        // No second touch came in time, so the withheld tap is reported.
        if (now - stateTime > s_doubleTapTime) {
            PostTap(1);
            state = -1;
        } else if (Down()) {
            // A close second touch passes to a DoubleTap, which takes over the duty of reporting.
            // The tap itself posts nothing.
            if (Near())
                Append(SpawnDoubleTap(), now);
            else
                PostTap(1);
            state = -1;
        }
        return;
    }
    switch (state) {
        case 0:
            tapCount = 1;
            PostTap(1);
            state = 1;
            stateTime = now;
            break;
        case 1:
            // The sequence ends silently here, since its taps were reported as they happened.
            if (now - stateTime > s_doubleTapTime) {
                state = -1;
            } else if (Down()) {
                if (Near()) {
                    state = 2;
                    stateTime = now;
                    // Just the second tap opens a DoubleTap; the third and later ones raise the
                    // count alone. Both gestures follow the device, so releasing the second touch
                    // gives a double tap and a tap with count 2.
                    if (tapCount == 1) Append(SpawnDoubleTap(), now);
                } else {
                    state = -1;
                }
            }
            break;
        default:
            if (Down()) {
                if (now - stateTime > s_dragTime || Moved() > s_dragDistance) {
                    Append(Spawn<Drag>(startX, startY), now);
                    state = -1;
                }
            } else {
                PostTap(++tapCount);
                // Back to waiting with a fresh timer, so the double-tap time limits each gap and
                // not the whole run.
                state = 1;
                stateTime = now;
            }
            break;
    }
}

// A touch not yet classified. It becomes a drag after being held past the drag time (0.16 s by
// default) or moving past the drag distance in one update, and a tap if released before that.
struct Unknown : SingleFinger {
    void Update(int64_t now) override {
        TrackPosition();
        if (Down()) {
            if (now - stateTime <= s_dragTime && Moved() <= s_dragDistance) return;
            // The drag is placed at the start point; its first update then moves it to the current
            // position.
            Append(Spawn<Drag>(startX, startY), now);
        } else {
            Append(Spawn<Tap>(x, y), now);
        }
        state = -1;
    }
};

// Base for gestures on two contacts. UsesDevice answers false, so these do not stop the same
// fingers from running their own one-finger gestures.
struct TwoFinger : Gesture {
    int32_t tracker1 = -1, tracker2 = -1;
    int32_t view = -1;
    bool UsesDevice(int32_t) const override { return false; }
    bool UsesTracker(int32_t t) const override { return t == tracker1 || t == tracker2; }
    int32_t FingerCount() const override { return 2; }
    // Looks both contacts up again on each update and reports whether both are still held. The
    // pointers are filled in either case and may be null.
    bool Contacts(const Tracker** a, const Tracker** b) const {
        *a = FindTracker(tracker1);
        *b = FindTracker(tracker2);
        return *a && *b && !(*a)->ended && !(*b)->ended && (*a)->Count() > 0 && (*b)->Count() > 0;
    }
    static bool Moved(const Tracker* t) {
        return t->Count() > 1 && (t->Back(0).x != t->Back(1).x || t->Back(0).y != t->Back(1).y);
    }
    // Fills both finger positions, the centre and two values. The names array supplies six keys
    // for the centre in room, raw and GUI space, then two for the values.
    int32_t MakeMap(const char* const names[8], float cx, float cy, double v1, double v2) const {
        const Tracker* a = FindTracker(tracker1);
        const Tracker* b = FindTracker(tracker2);
        float pos[2][6] = {};
        const Tracker* ts[2] = {a, b};
        for (int i = 0; i < 2; ++i) {
            // A contact that is gone leaves its positions at 0, and its device is given as -1 if
            // the tracker no longer exists.
            if (!ts[i] || ts[i]->Count() == 0) continue;
            const float x = static_cast<float>(ts[i]->Back(0).x), y = static_cast<float>(ts[i]->Back(0).y);
            ToRoom(view, x, y, &pos[i][0], &pos[i][1]);
            pos[i][2] = x;
            pos[i][3] = y;
            ToGui(x, y, &pos[i][4], &pos[i][5]);
        }
        float rx, ry, gx, gy;
        ToRoom(view, cx, cy, &rx, &ry);
        ToGui(cx, cy, &gx, &gy);
        const char* n = nullptr;
        const auto d = [](float v) { return double{v}; };
        // 23 entries: three ids, six positions per finger and the eight named ones.
        return DsMap_CreateWithPairs(
            23, "gesture", static_cast<double>(id), n, "touch1", a ? static_cast<double>(a->device) : -1.0, n, "touch2",
            b ? static_cast<double>(b->device) : -1.0, n, "posX1", d(pos[0][0]), n, "posY1", d(pos[0][1]), n,
            "rawposX1", d(pos[0][2]), n, "rawposY1", d(pos[0][3]), n, "guiposX1", d(pos[0][4]), n, "guiposY1",
            d(pos[0][5]), n, "posX2", d(pos[1][0]), n, "posY2", d(pos[1][1]), n, "rawposX2", d(pos[1][2]), n,
            "rawposY2", d(pos[1][3]), n, "guiposX2", d(pos[1][4]), n, "guiposY2", d(pos[1][5]), n, names[0], d(rx), n,
            names[1], d(ry), n, names[2], d(cx), n, names[3], d(cy), n, names[4], d(gx), n, names[5], d(gy), n,
            names[6], v1, n, names[7], v2, n);
    }
};

const char* const kPinchKeys[8] = {"midpointX",    "midpointY",    "rawmidpointX",  "rawmidpointY",
                                   "guimidpointX", "guimidpointY", "relativescale", "absolutescale"};
const char* const kRotateKeys[8] = {"pivotX",    "pivotY",    "rawpivotX",     "rawpivotY",
                                    "guipivotX", "guipivotY", "relativeangle", "absoluteangle"};

float Distance(const Sample& a, const Sample& b) {
    const float dx = b.xInches - a.xInches, dy = b.yInches - a.yInches;
    return std::sqrt(dx * dx + dy * dy);
}

// Compares finger distance with the previous change and with the start. The midpoint is set at the
// start and kept, so it does not follow the fingers.
struct Pinch : TwoFinger {
    float midX = 0, midY = 0, startDistance = 0, lastDistance = 0;
    Pinch() { type = 4; }
    void Update(int64_t) override {
        const Tracker *a, *b;
        const bool live = Contacts(&a, &b);
        if (state == 0) {
            // The gesture was appended after the previous update loop, so a finger may have lifted
            // since; it then ends without any event.
            if (!live) {
                state = -1;
                return;
            }
            midX = (static_cast<float>(a->Back(0).x) + static_cast<float>(b->Back(0).x)) / 2;
            midY = (static_cast<float>(a->Back(0).y) + static_cast<float>(b->Back(0).y)) / 2;
            Collect(GESTURE_PINCH_IN, midX, midY, false);
            for (int32_t k : {GESTURE_PINCH_OUT, GESTURE_PINCH_START, GESTURE_PINCH_END}) Collect(k, midX, midY, true);
            startDistance = lastDistance = Distance(a->Back(0), b->Back(0));
            // Has to be set before MakeMap, which converts through it.
            view = ViewAt(midX, midY);
            Post(GESTURE_PINCH_START, MakeMap(kPinchKeys, midX, midY, 1.0, 1.0));
            state = 1;
            return;
        }
        if (!live) {
            Post(GESTURE_PINCH_END, MakeMap(kPinchKeys, midX, midY, 1.0, 1.0));
            state = -1;
            return;
        }
        if (!Moved(a) && !Moved(b)) return;
        const float d = Distance(a->Back(0), b->Back(0));
        if (!(lastDistance > 0)) return;
        // With a start of 1 inch, a last distance of 2 and a new one of 2.5, relative is 1.25 and
        // absolute is 2.5.
        const float relative = d / lastDistance;
        const float absolute = startDistance > 0 ? d / startDistance : 1.0f;
        lastDistance = d;
        // A ratio of exactly 1, as when both fingers slide in parallel, posts nothing.
        if (relative > 1)
            Post(GESTURE_PINCH_OUT, MakeMap(kPinchKeys, midX, midY, relative, absolute));
        else if (relative < 1)
            Post(GESTURE_PINCH_IN, MakeMap(kPinchKeys, midX, midY, relative, absolute));
    }
};

// Follows the angle of the line from the first contact to the second. The pivot is the midpoint at
// the start and stays fixed.
struct Rotate : TwoFinger {
    float pivotX = 0, pivotY = 0;
    double startAngle = 0, lastAngle = 0, totalAngle = 0;
    Rotate() { type = 5; }
    void Update(int64_t) override {
        const Tracker *a, *b;
        const bool live = Contacts(&a, &b);
        if (state == 0) {
            if (!live) {
                state = -1;
                return;
            }
            pivotX = (static_cast<float>(a->Back(0).x) + static_cast<float>(b->Back(0).x)) / 2;
            pivotY = (static_cast<float>(a->Back(0).y) + static_cast<float>(b->Back(0).y)) / 2;
            Collect(GESTURE_ROTATING, pivotX, pivotY, false);
            for (int32_t k : {GESTURE_ROTATE_START, GESTURE_ROTATE_END}) Collect(k, pivotX, pivotY, true);
            Angle(b->Back(0).xInches - a->Back(0).xInches, b->Back(0).yInches - a->Back(0).yInches, &startAngle);
            lastAngle = startAngle;
            view = ViewAt(pivotX, pivotY);
            Post(GESTURE_ROTATE_START, MakeMap(kRotateKeys, pivotX, pivotY, 0.0, 0.0));
            state = 1;
            return;
        }
        if (!live) {
            // The end event carries the whole turn as the absolute angle, with no relative step.
            Post(GESTURE_ROTATE_END, MakeMap(kRotateKeys, pivotX, pivotY, 0.0, totalAngle * kRadToDeg));
            state = -1;
            return;
        }
        double angle;
        // Fingers at the same point have no angle; lastAngle is kept so the next valid one is
        // measured from it.
        if (!Angle(b->Back(0).xInches - a->Back(0).xInches, b->Back(0).yInches - a->Back(0).yInches, &angle)) return;
        if (angle == lastAngle) return;
        const double step = Wrap(angle - lastAngle);
        // Summing wrapped steps lets the total pass a full circle: two complete turns give 720
        // degrees or -720.
        totalAngle += step;
        Post(GESTURE_ROTATING, MakeMap(kRotateKeys, pivotX, pivotY, step * kRadToDeg, totalAngle * kRadToDeg));
        lastAngle = angle;
    }
};

// Whether a two-finger gesture of this kind uses both trackers, or any uses exactly one.
bool PairTaken(int32_t a, int32_t b, int32_t type) {
    for (auto& g : s_gestures) {
        if (g->FingerCount() != 2) continue;
        const bool ua = g->UsesTracker(a), ub = g->UsesTracker(b);
        if (ua && ub && g->type == type) return true;
        // A finger cannot be paired with two partners. If trackers 0 and 1 pinch, 0 with 2 is
        // refused, while 0 with 1 may still rotate.
        if (ua != ub) return true;
    }
    return false;
}

// Starts a Pinch when a finger has moved far enough since its press and the directions fit the
// line between the fingers.
void DetectPinch(const Tracker& A, const Tracker& B, int64_t now) {
    if (PairTaken(A.id, B.id, 4)) return;
    const Sample& la = A.Back(0);
    const Sample& lb = B.Back(0);
    const float dAx = la.xInches - A.start.xInches, dAy = la.yInches - A.start.yInches;
    const float dBx = lb.xInches - B.start.xInches, dBy = lb.yInches - B.start.yInches;
    const float wA = std::sqrt(dAx * dAx + dAy * dAy), wB = std::sqrt(dBx * dBx + dBy * dBy);
    const float limit = s_pinchDistance * s_pinchDistance;
    // One finger past the distance is enough. Squares are compared on both sides.
    if (!(wA * wA > limit || wB * wB > limit)) return;
    // Unit vector from A to B at their current positions, or zero if they coincide, which makes
    // the towards and away tests fail at the default angles.
    float ux = lb.xInches - la.xInches, uy = lb.yInches - la.yInches;
    const float ul = std::sqrt(ux * ux + uy * uy);
    if (ul > 0) ux /= ul, uy /= ul;
    else ux = uy = 0;
    const float cT = std::cos(s_pinchTowards / kRadToDeg), cA = std::cos(s_pinchAway / kRadToDeg);
    const float cO = std::cos(s_pinchOpposition / kRadToDeg);
    // Compares a finger's direction with the line to the other. The sign is -1 for B because the
    // line points from A to B, so a positive result means towards the other finger for both.
    const auto tests = [&](float dx, float dy, float w, float sign, bool* towards, bool* away) {
        const float dot = sign * (ux * dx / w + uy * dy / w);
        *towards = dot > cT;
        *away = dot < -cA;
    };
    bool aT = false, aA = false, bT = false, bA = false;
    bool ok;
    // Moves under 0.001 inch count as standing still, since dividing by them gives no usable
    // direction.
    if (wA >= 0.001f && wB >= 0.001f) {
        tests(dAx, dAy, wA, 1, &aT, &aA);
        tests(dBx, dBy, wB, -1, &bT, &bA);
        // With A moving (1, 0) and B (-1, 0), the product is -1, below -0.707 for 45 degrees, so
        // the moves oppose. At least one must also run along the line, which keeps out fingers
        // circling each other.
        ok = (dAx / wA * dBx / wB + dAy / wA * dBy / wB) < -cO && (aT || aA || bT || bA);
    } else if (wA < 0.001f) {
        tests(dBx, dBy, wB, -1, &bT, &bA);
        // With A at rest there is nothing to oppose, so B's direction alone decides.
        ok = bT || bA;
    } else {
        tests(dAx, dAy, wA, 1, &aT, &aA);
        ok = aT || aA;
    }
    if (!ok) return;
    auto g = std::make_unique<Pinch>();
    g->tracker1 = A.id;
    g->tracker2 = B.id;
    Append(std::move(g), now);
}

// Starts a Rotate when the line between the fingers has turned past the limit within the rotate
// time. Samples are walked from newest to oldest, so the sum has the opposite sign to the real
// turn; its size alone is used.
void DetectRotate(const Tracker& A, const Tracker& B, int64_t now) {
    if (PairTaken(A.id, B.id, 5)) return;
    int32_t ia = 0, ib = 0;
    bool first = true, reachedBack = false;
    double previous = 0, sum = 0;
    int64_t since;
    // The time can be set to the ends of the int64 range, so an overflowing difference is clamped
    // instead.
    if (__builtin_sub_overflow(now, s_rotateTime, &since)) since = s_rotateTime < 0 ? INT64_MAX : INT64_MIN;
    while (ia < A.Count() && ib < B.Count()) {
        const Sample& sa = A.Back(ia);
        const Sample& sb = B.Back(ib);
        // Both contacts must have been held for the full period. If either runs out of samples
        // first, reachedBack stays false and no rotation starts.
        if (sa.time < since && sb.time < since) {
            reachedBack = true;
            break;
        }
        double theta;
        if (Angle(sb.xInches - sa.xInches, sb.yInches - sa.yInches, &theta)) {
            if (first) {
                first = false;
            } else {
                const double next = sum + Wrap(theta - previous);
                // The net turn changed sides, so the fingers were wobbling rather than turning one
                // way. Leaving here also keeps reachedBack false.
                if ((sum > 0 && next < 0) || (sum < 0 && next > 0)) break;
                sum = next;
            }
            previous = theta;
        }
        // Steps back the newer of the two samples, or both when the times match, so the pair stays
        // close in time even if the contacts began at different moments.
        if (sa.time >= sb.time) ++ia;
        if (sb.time >= sa.time) ++ib;
    }
    // The limit is in degrees: the default 5 is about 0.087 radians, and the turn must exceed it.
    if (!reachedBack || std::fabs(sum) <= s_rotateAngle / kRadToDeg) return;
    auto g = std::make_unique<Rotate>();
    g->tracker1 = A.id;
    g->tracker2 = B.id;
    Append(std::move(g), now);
}

// Reads just the maps. By now the gestures behind the ids pointers may be gone, so those must not
// be followed here.
void DestroyPendingMaps() {
    for (const PendingEvent& e : s_pending)
        if (e.map >= 0) DsMap_Destroy(e.map);
    s_pending.clear();
}

// Sends each queued event first to its gesture's collected instances, then to listeners of the
// matching global subtype wherever they are. The data map is visible through g_EventDataMap for
// that span and reset to -1 afterwards.
void Dispatch() {
    for (size_t k = 0; k < s_pending.size(); ++k) {
        const PendingEvent e = s_pending[k];
        g_EventDataMap = e.map;
        const int64_t pass = EventPass_Begin();
        for (size_t i = 0; e.ids && i < e.ids->size(); ++i) {
            // Instances are held by id and looked up again, because an earlier handler may have
            // destroyed one. Those created after the pass began are skipped.
            CInstance* instance = CInstance_FindById((*e.ids)[i]);
            if (!instance || !instance->IsAlive() || instance->creationStamp > pass) continue;
            // The list mixes targets of several kinds, so the object is checked for this one.
            if (!instance->object || !Object_HasEvent(instance->object, EVENT_GESTURE, e.kind)) continue;
            PerformInstanceEvent(instance, instance, EVENT_GESTURE, e.kind);
        }
        int32_t subtype = GESTURE_GLOBAL + e.kind;
        Devices_ForEachListed(
            EVENT_GESTURE, subtype, pass,
            [](CInstance* instance, void* user) {
                PerformInstanceEvent(instance, instance, EVENT_GESTURE, *static_cast<int32_t*>(user));
            },
            &subtype);
        g_EventDataMap = -1;
    }
}

// An object listed under several kinds adds to the sum more than once; callers need just zero or
// not zero.
int32_t CountObjectsWithGestures() {
    int32_t total = 0;
    for (int32_t k = 0; k <= GESTURE_ROTATE_END; ++k)
        total += ObjectLists_Get(EVENT_GESTURE, k).count + ObjectLists_Get(EVENT_GESTURE, GESTURE_GLOBAL + k).count;
    return total;
}

}  // namespace

GestureHooks& Gesture_Hooks() {
    return s_hooks;
}

// Call after the gesture event lists change; until then Gesture_Update goes on using the old
// count.
void Gesture_ResetObjectCache() {
    s_objectsWithGestures = -1;
}

void Gesture_Update() {
    if (s_objectsWithGestures < 0) s_objectsWithGestures = CountObjectsWithGestures();
    // With no listeners nothing is tracked at all.
    if (s_objectsWithGestures <= 0) return;
    // Maps from the previous update last until here, so they remain readable after their handlers
    // return.
    DestroyPendingMaps();
    const int64_t now = Now();
    UpdateTrackers(now);
    std::vector<Gesture*> finished;
    // Indexed, with the size reread, because Update may append successors and reallocate the
    // vector.
    for (size_t i = 0; i < s_gestures.size(); ++i) {
        Gesture* g = s_gestures[i].get();
        g->Update(now);
        g->lastUpdate = now;
        if (g->state == -1) finished.push_back(g);
    }
    Dispatch();
    for (Gesture* g : finished) {
        // Found by pointer, since earlier erasures shift the indices.
        for (size_t i = 0; i < s_gestures.size(); ++i) {
            if (s_gestures[i].get() == g) {
                s_gestures.erase(s_gestures.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
    // Runs after removal, so a device whose gesture just ended while held starts a new one at
    // once. A successor appended during the loop already claims its device and prevents a
    // duplicate.
    for (int32_t d = 0; d < IO_DEVICE_COUNT; ++d) {
        if (!IO_MouseButtonDown(1, d)) continue;
        bool used = false;
        for (auto& g : s_gestures) used = used || g->UsesDevice(d);
        if (used) continue;
        auto g = std::make_unique<Unknown>();
        g->device = d;
        g->x = g->startX = IO_DeviceMouseRawX(d);
        g->y = g->startY = IO_DeviceMouseRawY(d);
        Append(std::move(g), now);
    }
    // Pinches are tested for all pairs before any rotation, so with three fingers a pinch claims
    // its partners first.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < s_trackers.size(); ++i) {
            for (size_t j = i + 1; j < s_trackers.size(); ++j) {
                const Tracker& a = *s_trackers[i];
                const Tracker& b = *s_trackers[j];
                if (a.ended || b.ended || a.Count() == 0 || b.Count() == 0) continue;
                if (pass == 0)
                    DetectPinch(a, b, now);
                else
                    DetectRotate(a, b, now);
            }
        }
    }
}

// The queue is emptied before the gestures it points into. Settings, hooks and id counters keep
// their values.
void Gesture_Shutdown() {
    DestroyPendingMaps();
    s_gestures.clear();
    s_trackers.clear();
    s_objectsWithGestures = -1;
}

// ---- Built-ins ----

namespace {

// Seconds as whole microseconds, truncated; NaN gives 0 and values past the int64 range its ends.
int64_t Micros(RValue* a) {
    const double us = Arg_GetReal(a, 0) * 1000000.0;
    if (std::isnan(us)) return 0;
    // The limit is 2^63, which a double holds exactly while INT64_MAX is not representable.
    // Converting a value outside the range would be undefined behaviour.
    if (us >= 9223372036854775808.0) return INT64_MAX;
    if (us < -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(us);
}

// Scripts give times in seconds: 0.25 is stored as 250000. Gestures read the settings on each
// update, so a change affects those already running.
void F_GestureDragTime(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* a) { s_dragTime = Micros(a); }
void F_GestureDragDistance(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* a) { s_dragDistance = Arg_GetFloat(a, 0); }
void F_GestureFlickSpeed(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* a) { s_flickSpeed = Arg_GetFloat(a, 0); }
void F_GestureDoubleTapTime(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* a) { s_doubleTapTime = Micros(a); }
void F_GestureDoubleTapDistance(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* a) { s_doubleTapDistance = Arg_GetFloat(a, 0); }
void F_GesturePinchDistance(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* a) { s_pinchDistance = Arg_GetFloat(a, 0); }
void F_GesturePinchAngleTowards(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* a) { s_pinchTowards = Arg_GetFloat(a, 0); }
void F_GesturePinchAngleAway(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* a) { s_pinchAway = Arg_GetFloat(a, 0); }
void F_GestureRotateTime(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* a) { s_rotateTime = Micros(a); }
void F_GestureRotateAngle(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* a) { s_rotateAngle = Arg_GetFloat(a, 0); }
void F_GestureTapCount(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* a) { s_tapCount = Arg_GetBool(a, 0); }
void F_GestureGetDragTime(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue*) { r = static_cast<double>(s_dragTime) / 1000000.0; }
// Kept as float and widened on return, so a setting of 0.1 reads back as about 0.1000000015.
void F_GestureGetDragDistance(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue*) { r = double{s_dragDistance}; }
void F_GestureGetFlickSpeed(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue*) { r = double{s_flickSpeed}; }
void F_GestureGetDoubleTapTime(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue*) { r = static_cast<double>(s_doubleTapTime) / 1000000.0; }
void F_GestureGetDoubleTapDistance(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue*) { r = double{s_doubleTapDistance}; }
void F_GestureGetPinchDistance(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue*) { r = double{s_pinchDistance}; }
void F_GestureGetPinchAngleTowards(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue*) { r = double{s_pinchTowards}; }
void F_GestureGetPinchAngleAway(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue*) { r = double{s_pinchAway}; }
void F_GestureGetRotateTime(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue*) { r = static_cast<double>(s_rotateTime) / 1000000.0; }
void F_GestureGetRotateAngle(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue*) { r = double{s_rotateAngle}; }
void F_GestureGetTapCount(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue*) { r = s_tapCount ? 1.0 : 0.0; }

// Script name, handler and argument count: 1 for setters, 0 for getters.
const BuiltinDef kGestures[] = {
    {"gesture_drag_time", F_GestureDragTime, 1},
    {"gesture_drag_distance", F_GestureDragDistance, 1},
    {"gesture_flick_speed", F_GestureFlickSpeed, 1},
    {"gesture_double_tap_time", F_GestureDoubleTapTime, 1},
    {"gesture_double_tap_distance", F_GestureDoubleTapDistance, 1},
    {"gesture_pinch_distance", F_GesturePinchDistance, 1},
    {"gesture_pinch_angle_towards", F_GesturePinchAngleTowards, 1},
    {"gesture_pinch_angle_away", F_GesturePinchAngleAway, 1},
    {"gesture_rotate_time", F_GestureRotateTime, 1},
    {"gesture_rotate_angle", F_GestureRotateAngle, 1},
    {"gesture_tap_count", F_GestureTapCount, 1},
    {"gesture_get_drag_time", F_GestureGetDragTime, 0},
    {"gesture_get_drag_distance", F_GestureGetDragDistance, 0},
    {"gesture_get_flick_speed", F_GestureGetFlickSpeed, 0},
    {"gesture_get_double_tap_time", F_GestureGetDoubleTapTime, 0},
    {"gesture_get_double_tap_distance", F_GestureGetDoubleTapDistance, 0},
    {"gesture_get_pinch_distance", F_GestureGetPinchDistance, 0},
    {"gesture_get_pinch_angle_towards", F_GestureGetPinchAngleTowards, 0},
    {"gesture_get_pinch_angle_away", F_GestureGetPinchAngleAway, 0},
    {"gesture_get_rotate_time", F_GestureGetRotateTime, 0},
    {"gesture_get_rotate_angle", F_GestureGetRotateAngle, 0},
    {"gesture_get_tap_count", F_GestureGetTapCount, 0},
};

}  // namespace

void Gesture_Register() {
    Function_AddGroup(kGestures, static_cast<int32_t>(sizeof kGestures / sizeof kGestures[0]));
}
