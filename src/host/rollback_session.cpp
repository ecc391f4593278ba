/*
 * Runs a local rollback session and provides the script functions that define, start, read and
 * leave it. The definition calls fill a static record first; rollback_create_game then builds a
 * sync test or single player back end, and Rollback_Frame drives it: poll, pack the local input,
 * hand it over, step through Rollback_AdvanceFrame, draw, collect. Inputs travel as bit-packed
 * blocks laid out in the order of the input list, so packing and unpacking must walk the same list
 * with the same widths. State is split between the record here and Rollback_Session(), and several
 * facts are held in both. The session has its own random state, swapped in around the simulated
 * parts of a frame and out for drawing.
 */
#include "host/rollback_session.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "assets/sprite.h"
#include "render/buffer_surface.h"
#include "devices/gamepad.h"
#include "host/command_line.h"
#include "host/frame_body.h"
#include "host/game_run.h"
#include "host/game_step.h"
#include "host/window_metrics.h"
#include "render/bitmap.h"
#include "render/primitives.h"
#include "render/surface.h"
#include "rollback/backends.h"
#include "rollback/listener.h"
#include "rollback/players.h"
#include "rollback/state_codec.h"
#include "rollback/sync.h"
#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/object.h"
#include "runtime/random.h"
#include "runtime/services.h"
#include "runtime/shared_string.h"
#include "runtime/timing.h"
#include "runtime/array.h"
#include "runtime/variable_access.h"
#include "runtime/variables.h"
#include "devices/io_state.h"
#include "world/collision_tree.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/step.h"

namespace {

// Single player is 0, so "no session" needs a value of its own. KIND_MULTI is worked out by
// rollback_create_game just to be refused.
enum SessionKind : int32_t { KIND_SINGLE = 0, KIND_SYNCTEST = 1, KIND_MULTI = 2, KIND_NONE = 3 };

struct InputDefinition {
    std::string label;
    int32_t code;
};

// ResetSession clears the parts that belong to one game. The input definition, manual start,
// random input and the random state stay, so a later game in the same run begins with them.
struct SessionRecord {
    // One-shot flag: the first running frame that may advance clears it and creates the player
    // objects.
    bool createPlayersPending = true;
    bool gameStartSent = false;
    bool sessionCreated = false;
    bool runsFrames = false;  // rollback_create_game made the session: its frame routine runs the frames
    int32_t kind = KIND_NONE;
    bool displayEvents = true;
    bool randomInput = true;
    bool manualStart = false;
    bool lateJoinAllowed = false;
    std::string apiHost = "api.zanther.invalid";
    // Owns the back end. Rollback_Session().backend is a plain pointer to the same object, so the
    // two have to change together.
    std::unique_ptr<Backend> backend;
    int32_t localHandle = 0;  // the back end's handle of the local player
    RandomState random{};
    // False until the first swap out. Up to then there is no session state to load, and the
    // session carries on from the engine's current one.
    bool randomValid = false;
    std::vector<InputDefinition> inputs;
    // The sum of Rollback_InputBits over the input list; Rollback_InputSize derives the block size
    // from it, so it must change with the list.
    int32_t inputBits = 0;
    std::map<int32_t, std::vector<InputDefinition>> mockInputs;  // sync test: player -> definitions
    std::vector<uint8_t> localInput;
    // One block per player, back to back: with 2-byte blocks, player 3 starts at byte 6.
    std::vector<uint8_t> incoming;
    // The same data split per player, for this frame and the one before. Pressed and released come
    // from comparing the two.
    std::vector<std::vector<uint8_t>> current;
    std::vector<std::vector<uint8_t>> previous;
};

SessionRecord& Record() {
    static SessionRecord record;
    return record;
}

RandomState s_engineRandom{};

// Saves the engine's random state and loads the session's. There is a single slot for the engine's
// state, so calls must alternate with SwapOutSessionRandom: a second swap in would overwrite the
// saved state with the session's. The seed is read-only in between.
void SwapInSessionRandom() {
    SessionRecord& r = Record();
    Random_GetState(&s_engineRandom);
    if (r.randomValid) Random_SetState(&r.random);
    g_RandomSeedReadOnly = true;
}

void SwapOutSessionRandom() {
    SessionRecord& r = Record();
    g_RandomSeedReadOnly = false;
    // The session's state has to be read before the engine's is put back, or its progress in this
    // stretch would be lost.
    Random_GetState(&r.random);
    r.randomValid = true;
    Random_SetState(&s_engineRandom);
}

// Holds the managed write lock for a scope. The lock is a counter, so scopes may nest, but the
// reason text is one shared buffer: an inner scope replaces it and its end does not bring the
// outer text back.
struct ManagedLock {
    explicit ManagedLock(const char* reason) {
        snprintf(g_RollbackErrorText, ROLLBACK_ERROR_TEXT_SIZE, "%s", reason);
        ++g_ManagedWriteLock;
    }
    ~ManagedLock() { --g_ManagedWriteLock; }
};

// The flag lives both in a global and in the session state, and the collision code's treatment of
// managed instances has to follow it. Change it through here so that the three stay in step.
void SetMultiplayerActive(bool on) {
    g_RollbackMultiplayerActive = on;
    Rollback_Session().multiplayerActive = on;
    if (on) Collision_ExcludeManaged();
    else Collision_IncludeManaged();
}

void DefaultInputDefinition() {
    SessionRecord& r = Record();
    // A definition made by the game wins; the keyboard set below is for games that made none.
    if (!r.inputs.empty()) return;
    r.inputs = {{"space", 32}, {"left", 37}, {"up", 38}, {"right", 39}, {"down", 40}, {"a", 65},
                {"c", 67},     {"d", 68},    {"s", 83},  {"w", 87},     {"x", 88},    {"z", 90}};
    // Twelve keyboard codes at one bit each. Adding or removing a default key must change this
    // figure too.
    r.inputBits = 12;
}

// Sizes the input buffers for a number of players, all zero, which reads as nothing held. With 12
// input bits and 4 players a block is 2 bytes and the incoming buffer 8. A negative count is taken
// as 0.
void AllocInputBuffers(int32_t players) {
    SessionRecord& r = Record();
    const size_t size = static_cast<size_t>(Rollback_InputSize());
    r.localInput.assign(size, 0);
    r.incoming.assign(size * static_cast<size_t>(std::max(players, 0)), 0);
    r.current.assign(static_cast<size_t>(std::max(players, 0)), std::vector<uint8_t>(size, 0));
    r.previous = r.current;
}

// Moves the input on by one frame, before the step reads it: the session's last block becomes the
// previous input and the block just synchronised the current one. A player whose block would run
// past the end of a buffer keeps the old bytes.
void ShiftInputs() {
    SessionRecord& r = Record();
    RollbackSessionState& s = Rollback_Session();
    const size_t size = static_cast<size_t>(Rollback_InputSize());
    for (size_t p = 0; p < r.current.size(); ++p) {
        const size_t at = p * size;
        if (at + size <= s.lastInputs.size())
            std::copy_n(s.lastInputs.begin() + static_cast<ptrdiff_t>(at), size, r.previous[p].begin());
        if (at + size <= r.incoming.size())
            std::copy_n(r.incoming.begin() + static_cast<ptrdiff_t>(at), size, r.current[p].begin());
    }
    // Comes after the loop, which still needs the old block for the previous input. A buffer of
    // another size is left alone.
    if (s.lastInputs.size() == r.incoming.size()) s.lastInputs = r.incoming;
}

// The gap at 32775 and 32776 is the two triggers, which carry a level instead of one bit.
bool IsGamepadButton(int32_t code) { return (code >= 32769 && code <= 32774) || (code >= 32777 && code <= 32784); }
bool IsTrigger(int32_t code) { return code == 32775 || code == 32776; }
bool IsAxis(int32_t code) { return code >= 32785 && code <= 32788; }

// The pad of slot 0, while the gamepad table has slots.
CGamepad* Pad() { return Gamepad_Count() > 0 ? Gamepad_Get(0) : nullptr; }

void MouseInRoom(int32_t* x, int32_t* y) {
    *x = *y = 0;
    GR_WindowToRoom(GR_Window_GetMouseX(), GR_Window_GetMouseY(), x, y);
}

// Reads one input code from the local devices as the unsigned number that is packed. The result
// has to fit the width Rollback_InputBits gives the code, since packing drops higher bits. Codes 1
// to 5 are mouse buttons and are caught before the keyboard test at the end; a code no device
// answers to reads 0.
uint32_t DeviceValue(int32_t code) {
    if (code >= 1 && code <= 5) return IO_MouseButtonDown(code, 0) ? 1 : 0;
    if (IsTrigger(code) || IsAxis(code) || IsGamepadButton(code)) {
        CGamepad* pad = Pad();
        // The pad is looked up on each read, so one that goes away in mid-session reads 0 here.
        if (!pad) return 0;
        if (IsGamepadButton(code)) return pad->ButtonDown(Gamepad_MapButton(0, code)) ? 1 : 0;
        // Out-of-range (or not-a-number) readings are held to the ends of the range.
        if (IsTrigger(code)) {
            const float v = pad->ButtonValue(Gamepad_MapButton(0, code));
            // Scales 0..1 to 0..250, which fits 8 bits. A half-pressed trigger gives 125, and
            // rollback_get_input divides by 250 to get 0.5 back.
            return static_cast<uint32_t>((v > 0.0f ? std::min(v, 1.0f) : 0.0f) * 250.0f);
        }
        const float v = pad->AxisValue(Gamepad_MapAxis(0, code));
        // Shifts -1..1 to 0..500, which fits 9 bits. A reading of 0.5 becomes 1.5 * 250 = 375, and
        // 375 / 500 * 2 - 1 gives 0.5 again; the centre is 250.
        return static_cast<uint32_t>(((v > -1.0f ? std::min(v, 1.0f) : -1.0f) + 1.0f) * 500.0f * 0.5f);
    }
    if (code == 40960 || code == 40961) {
        int32_t x = 0, y = 0;
        MouseInRoom(&x, &y);
        // Room positions can be negative. The cast keeps the bit pattern, all 32 bits travel, and
        // rollback_get_input casts back to a signed number.
        return static_cast<uint32_t>(code == 40960 ? x : y);
    }
    if (code == 40962) return static_cast<uint32_t>(GR_Window_GetMouseX());
    if (code == 40963) return static_cast<uint32_t>(GR_Window_GetMouseY());
    if (code == 40964) return IO_WheelUp(0) ? 1 : 0;
    if (code == 40965) return IO_WheelDown(0) ? 1 : 0;
    // The range test comes first, so the key table is not asked about codes outside 0 to 255.
    return code >= 0 && code <= 255 && IO_KeyDown(code) ? 1 : 0;
}

// A mock entry of the sync test sets members straight from the local devices.
void PutMockMembers(VXObjectBase* out, const InputDefinition& d) {
    // These values go straight into the result struct and are not packed, so triggers and axes
    // keep their full precision here, without the 250 and 500 step scales.
    const std::string& label = d.label;
    auto three = [&](bool held, bool pressed, bool released) {
        out->PutBool(label.c_str(), held);
        out->PutBool((label + "_pressed").c_str(), pressed);
        out->PutBool((label + "_released").c_str(), released);
    };
    const int32_t code = d.code;
    if (code >= 1 && code <= 5) {
        three(IO_MouseButtonDown(code, 0), IO_MouseButtonPressed(code, 0), IO_MouseButtonReleased(code, 0));
    } else if (IsGamepadButton(code) || IsTrigger(code) || IsAxis(code)) {
        CGamepad* pad = Pad();
        // Without a pad nothing is put, and members already in the struct stay as they are.
        if (!pad) return;
        if (IsGamepadButton(code)) {
            const int32_t index = Gamepad_MapButton(0, code);
            three(pad->ButtonDown(index), pad->ButtonPressed(index), pad->ButtonReleased(index));
        } else if (IsTrigger(code)) {
            out->PutReal(label.c_str(), pad->ButtonValue(Gamepad_MapButton(0, code)));
        } else {
            out->PutReal(label.c_str(), pad->AxisValue(Gamepad_MapAxis(0, code)));
        }
    } else if (code == 40960 || code == 40961) {
        int32_t x = 0, y = 0;
        MouseInRoom(&x, &y);
        out->PutReal(label.c_str(), code == 40960 ? x : y);
    } else if (code == 40962 || code == 40963) {
        out->PutReal(label.c_str(), code == 40962 ? GR_Window_GetMouseX() : GR_Window_GetMouseY());
    } else if (code >= 0 && code <= 255) {
        three(IO_KeyDown(code), IO_KeyPressed(code), IO_KeyReleased(code));
    } else {
        // Other codes still get their three members, so a script that reads them finds false and
        // not a missing variable.
        three(false, false, false);
    }
}

// A new sprite whose one 64 x 64 frame is a filled circle in the drawing colour; without a
// surface to draw on it stays without a frame.
int32_t MakeAvatarSprite() {
    // The sprite is made first, so the caller gets an index even when one of the drawing steps
    // below fails.
    const int32_t index = Sprite_AddEmpty();
    const int32_t surface = GR_Surface_Create(64, 64, -1, eSurfaceFormat_RGBA8Unorm);
    if (surface < 0) return index;
    if (GR_Surface_SetTarget(0, surface)) {
        // Centre 32 and radius 32 make the circle reach the edges of the 64 x 64 surface.
        GR_Draw_Circle(32.0f, 32.0f, 32.0f, false);
        GR_Surface_ResetTarget();
        if (TBitmap* bitmap = GR_Surface_Screenshot_Part(surface, 0, 0, 64, 64)) {
            if (CSprite* sprite = Sprite_Get(index))
                sprite->LoadFromBitmap(bitmap, true, false, false, false, 0, 0, true);
            // The screenshot belongs to this function and is deleted whether or not the sprite was
            // found.
            delete bitmap;
        }
    }
    // Reached also when the surface could not be made the target, so the surface is freed on both
    // paths.
    GR_Surface_Free(surface, false);
    return index;
}

// Enters a player of a local session in the player table.
void AddLocalPlayer(int32_t player, bool guest) {
    RollbackPlayerInfo& info = Rollback_PlayerEntry(player);
    info.name = "player " + std::to_string(player);
    info.avatarUrl.clear();
    info.userId.clear();
    info.status = "JOINED";
    info.guest = guest;
    info.avatarSprite = MakeAvatarSprite();
}

// Packs the state of the local devices into the block for the back end. Each definition starts
// where the one before it ended, and rollback_get_input finds the values by the same walk.
void GatherLocalInput() {
    SessionRecord& r = Record();
    std::fill(r.localInput.begin(), r.localInput.end(), 0);
    int32_t at = 0;
    for (const InputDefinition& d : r.inputs) {
        const int32_t bits = Rollback_InputBits(d.code);
        // Bytes needed, rounded up: 9 bits from bit 10 end at bit 19 and need 3 bytes. An entry
        // that does not fit is skipped, while the offset still moves on, so its bits stay 0.
        if ((at + bits + 7) / 8 <= static_cast<int32_t>(r.localInput.size()))
            Rollback_PackBits(r.localInput.data(), at, bits, DeviceValue(d.code));
        at += bits;
    }
}

// Ends the session and puts both halves of its state back to "no game". Rollback_Frame calls it at
// the start of a frame, when no step or back end call of that frame is under way.
void ResetSession() {
    SessionRecord& r = Record();
    RollbackSessionState& s = Rollback_Session();
    g_DebugConsole->Output("Resetting the game state\n");
    // The back end is destroyed first; the plain pointer in the session state must be cleared with
    // it, as it would otherwise point at freed memory.
    r.backend.reset();
    s.backend = nullptr;
    r.createPlayersPending = true;
    r.gameStartSent = false;
    r.sessionCreated = false;
    s.resetRequested = false;
    s.connected = false;
    s.gameRunning = false;
    s.lateJoin = false;
    s.playerCount = 0;
    s.playerInstances.clear();
    s.players.clear();
    s.localPlayer = -1;
    r.kind = KIND_NONE;
    s.syncTest = false;
    s.singlePlayer = false;
    s.currentFrame = 0;
    s.lastEventId = 0;
    RValue_SetUndefined(&s.lastEventParam);
    s.usePlayerPrefs = false;
    s.localPrefs.clear();
    s.preferences.clear();
    r.runsFrames = false;
    Rollback_SetManagedMode(false);
    Rollback_SetCurrentFrame(-1);
    r.mockInputs.clear();
    r.localInput.clear();
    r.incoming.clear();
    r.current.clear();
    r.previous.clear();
}

// Performs the start event on all instances, with a struct that describes the game as its
// parameter. It runs once when the game begins and again after each room change made by
// Rollback_AdvanceFrame, then with first_start and late_join false.
void FireStartEvent(bool firstStart) {
    RollbackSessionState& s = Rollback_Session();
    RValue param;
    Struct_New(&param);
    Struct_InitObject(&param);
    VXObjectBase* p = param.AsObject();
    p->PutInt("num_players", s.playerCount);
    p->PutInt("player_id", s.localPlayer);
    p->PutBool("first_start", firstStart);
    p->PutBool("late_join", firstStart && s.lateJoin);
    s.lastEventId = 0;
    // Stored before the event is performed, because the handlers read it through
    // rollback_event_param.
    s.lastEventParam = param;
    PerformEventAll(EVENT_OTHER, 77);
}

// Returns true when the call came too late, with the error already reported; the caller then has
// to return without changing anything. Joining a game counts as created too, and a reset lifts the
// refusal.
bool RefuseOnceCreated(const char* name) {
    if (!Record().sessionCreated) return false;
    Runtime_ReportError("%s must be called before rollback_create_game and rollback_join_game.", name);
    return true;
}

}  // namespace

uint32_t Rollback_DeviceValue(int32_t code) { return DeviceValue(code); }

bool Rollback_RunsFrames() { return Record().runsFrames; }

// The width of each code in the packed block. DeviceValue must keep its results within it and
// rollback_get_input must decode the same form: triggers 0 to 250 in 8 bits, axes 0 to 500 in 9,
// room mouse as a full 32-bit number, window mouse 0 to 16383 in 14, the rest one bit.
int32_t Rollback_InputBits(int32_t code) {
    if (code == 32775 || code == 32776) return 8;
    if (code >= 32785 && code <= 32788) return 9;
    if (code == 40960 || code == 40961) return 32;
    if (code == 40962 || code == 40963) return 14;
    return 1;
}

// Rounds up to whole bytes: the 12 default bits give (12 + 7) / 8 = 2.
int32_t Rollback_InputSize() { return (Record().inputBits + 7) / 8; }

// Writes the value with its highest bit first, while positions inside a byte count from its lowest
// bit. The value 5 (101) in 3 bits at position 6 sets bit 6 of byte 0, clears bit 7 and sets bit 0
// of byte 1, giving 0x40 and 0x01 in a zeroed buffer. The caller must make sure that the last byte
// exists.
void Rollback_PackBits(uint8_t* bytes, int32_t at, int32_t bits, uint32_t value) {
    for (int32_t k = 0; k < bits; ++k) {
        const int32_t n = at + k;
        const uint32_t bit = (value >> (bits - 1 - k)) & 1u;
        if (bit) bytes[n / 8] |= static_cast<uint8_t>(1u << (n % 8));
        else bytes[n / 8] &= static_cast<uint8_t>(~(1u << (n % 8)));
    }
}

// The reverse of Rollback_PackBits: bytes 0x40 and 0x01 read at position 6 for 3 bits give 1, then
// 10, then 101, which is 5. It checks no length either.
uint32_t Rollback_UnpackBits(const uint8_t* bytes, int32_t at, int32_t bits) {
    uint32_t value = 0;
    for (int32_t k = 0; k < bits; ++k) {
        const int32_t n = at + k;
        value = (value << 1) | ((bytes[n / 8] >> (n % 8)) & 1u);
    }
    return value;
}

// Finds a "key=value" argument and returns the text after the first equals sign. The key's length
// must match exactly, so "api" does not find "api_env=x". The first match wins, and an absent key
// cannot be told from an empty value.
std::string Rollback_GetLaunchParam(const char* key) {
    const size_t keyLength = strlen(key);
    for (int32_t i = 1; i < CommandLine_ArgumentCount(); ++i) {
        const char* arg = CommandLine_Argument(i);
        if (!arg) continue;
        const char* eq = strchr(arg, '=');
        if (!eq || static_cast<size_t>(eq - arg) != keyLength || strncmp(arg, key, keyLength) != 0) continue;
        return std::string(eq + 1);
    }
    return std::string();
}

// Only marks the session for a reset. Script code can ask for it in the middle of a step that the
// back end is part of, so the teardown waits for the next Rollback_Frame.
void Rollback_RequestReset() {
    Rollback_Session().resetRequested = true;
    Rollback_Session().gameRunning = false;
}

// Simulates one frame: synchronised inputs in, shift, step, then the frame counters and a possible
// room change. It returns true only when the back end was told that the frame is complete; on each
// false path that last call is left out.
bool Rollback_AdvanceFrame() {
    SessionRecord& r = Record();
    RollbackSessionState& s = Rollback_Session();
    if (!r.backend) return false;
    int32_t disconnect[8] = {};
    if (r.backend->SyncInput(r.incoming.data(), static_cast<int32_t>(r.incoming.size()), disconnect) != RB_OK)
        return false;
    ShiftInputs();
    DoAStep();
    // The step's own code may have left the game; the frame is then not counted.
    if (s.resetRequested) return false;
    if (g_PendingRoom >= 0) {
        // A room change goes ahead only when the back end agrees to synchronise on this frame. If
        // it refuses, the pending room is dropped and the frame counter stays put.
        if (r.backend->SyncOnFrame(1) != RB_OK) {
            g_DebugConsole->Output("Failed sync_on_frame: %ld, skip changing rooms to %d and rerun the frame.\n",
                                   static_cast<long>(s.currentFrame), g_PendingRoom);
            g_PendingRoom = -1;
            return false;
        }
        g_DebugConsole->Output("Success sync_on_frame: %ld, change room to %d.\n", static_cast<long>(s.currentFrame),
                               g_PendingRoom);
    }
    // Counted before the room is dispatched, so code run by the room change already sees the new
    // frame number.
    ++s.currentFrame;
    Rollback_SetCurrentFrame(s.currentFrame);
    Rollback_SetConfirmedFrame(r.backend->GetConfirmedFrame());
    if (g_PendingRoom >= 0) {
        if (Run_DispatchRoomCode()) return false;  // the game is ending
        // The new room needs its references checked and its player objects made before its start
        // event runs, because the handlers may look for the players.
        Rollback_CheckPersistentRefs();
        Rollback_CreatePlayerObjects();
        FireStartEvent(false);
    }
    // Tested again because game code has run since the first test.
    if (!r.backend) return false;
    r.backend->AdvanceFrame();
    return true;
}

// Runs one displayed frame of the session in place of the normal frame routine. Everything from
// the prologue to the step uses the session's random state; drawing uses the engine's.
void Rollback_Frame() {
    SessionRecord& r = Record();
    RollbackSessionState& s = Rollback_Session();
    if (s.resetRequested) {
        ResetSession();
        return;
    }
    if (!r.backend) return;
    // From here on each way out has to swap the random state back, as the early return of the time
    // sync wait does.
    SwapInSessionRandom();
    Run_StepPrologue();
    r.backend->Poll();
    // While a time sync deadline lies ahead the frame polls and collects but reads no input, steps
    // nothing and draws nothing. Zero means that no wait is set.
    if (s.timeSyncDeadlineMicros != 0) {
        if (Timer_GetMicros() < s.timeSyncDeadlineMicros) {
            Run_StepCollect();
            SwapOutSessionRandom();
            return;
        }
        s.timeSyncDeadlineMicros = 0;
    }
    Run_StepInput();
    if (!s.gameRunning) {
        // Before the start the game still steps, but writes to managed objects are locked until
        // this branch ends.
        ManagedLock lock("Managed object can't be changed before the game has started");
        DoAStep();
    } else {
        bool advance = true;
        if (!r.gameStartSent) {
            r.gameStartSent = true;
            // The buffers made at creation are kept if they fit; a player count that has changed
            // since then gets new ones.
            if (r.current.size() != static_cast<size_t>(s.playerCount)) AllocInputBuffers(s.playerCount);
            FireStartEvent(true);
            // If the start event asked for a room change, player creation and the step are held
            // back for this frame. The pending flag stays set, so the next frame creates the
            // players.
            advance = g_PendingRoom < 0;
        }
        if (advance && r.createPlayersPending) {
            r.createPlayersPending = false;
            Rollback_CheckPersistentRefs();
            if (!s.lateJoin) Rollback_CreatePlayerObjects();
        }
        if (advance && r.backend) {
            // With no local player there is no input to hand over, and the frame simply advances.
            if (s.localPlayer == -1) {
                Rollback_AdvanceFrame();
            } else {
                GatherLocalInput();
                // The back end may refuse the input; the simulation then stands still for this
                // frame, though drawing still happens.
                if (r.backend->AddLocalInput(r.localHandle, r.localInput.data(),
                                             static_cast<int32_t>(r.localInput.size())) == RB_OK)
                    Rollback_AdvanceFrame();
            }
        }
    }
    // Drawing may use random numbers, and how often it does must not affect the simulation, so it
    // runs on the engine's state.
    SwapOutSessionRandom();
    {
        ManagedLock lock("Managed object can't be changed during the draw event");
        Run_StepDraw();
    }
    // Collection belongs to the session's part of the frame again, hence the second swap.
    SwapInSessionRandom();
    Run_StepCollect();
    SwapOutSessionRandom();
}

namespace {

// Creates a local session. The checks come before any state is changed, so a refused call leaves
// everything as it was. After that the record, the session state, the back end, the players and
// the buffers are set up, in that order.
void F_RollbackCreateGame(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    SessionRecord& r = Record();
    RollbackSessionState& s = Rollback_Session();
    const int32_t count = Arg_GetInt32(Arg_OrUndefined(args, argc, 0), 0);
    if (count < 1 || count > 4) {
        Runtime_ReportError("rollback_create_game, number of players set to %d but must be in the range 1 to 4.",
                            count);
        return;
    }
    // The sync test is the default: a lone count of 1 runs one, 1 with false gives single player,
    // and 2 with false is refused as multiplayer.
    const bool syncTest = argc < 2 || Arg_GetBool(args, 1);
    const int32_t kind = syncTest ? KIND_SYNCTEST : (count == 1 ? KIND_SINGLE : KIND_MULTI);
    if (kind == KIND_MULTI) {
        Runtime_ReportError("rollback_create_game, multiplayer rollback games are not available on this platform.");
        return;
    }
    SetMultiplayerActive(true);
    r.sessionCreated = true;
    g_RandomSeedReadOnly = true;
    CInstance* caller = self && self->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(self) : nullptr;
    if (caller && !(caller->instanceFlags & IFLAG_MANAGED))
        g_DebugConsole->Output("Warning: Function rollback_create_game is called from an unmanaged instance.\n");
    const std::string api = Rollback_GetLaunchParam("api_env");
    if (!api.empty()) r.apiHost = api;
    s.playerCount = count;
    r.kind = kind;
    DefaultInputDefinition();
    // Taken after the default definition is filled in, because the back end is built with this
    // size.
    s.inputSize = Rollback_InputSize();
    s.syncTest = kind == KIND_SYNCTEST;
    s.singlePlayer = kind == KIND_SINGLE;
    // Cleared before r.backend is replaced, so the plain pointer does not outlive an earlier back
    // end.
    s.backend = nullptr;
    s.localPlayer = 0;
    if (kind == KIND_SYNCTEST) {
        g_DebugConsole->Output("Starting in local synctest mode, all events will fire twice.\n");
        r.backend = std::make_unique<SyncTestBackend>(&Rollback::Listener(), "zanther", count, s.inputSize,
                                                      r.manualStart, s.usePlayerPrefs);
        r.backend->SetRandomInput(r.randomInput ? 1 : 0);
        Rollback_SetManagedMode(true);
    } else {
        g_DebugConsole->Output("Starting in single player mode.\n");
        r.backend = std::make_unique<SinglePlayerBackend>(&Rollback::Listener(), r.manualStart, s.usePlayerPrefs);
    }
    s.backend = r.backend.get();
    r.runsFrames = true;
    s.players.clear();
    for (int32_t i = 0; i < count; ++i) {
        // In a sync test the players after the first are entered as guests.
        AddLocalPlayer(i, kind == KIND_SYNCTEST && i > 0);
        int32_t handle = 0;
        // The number handed over counts from 1, while player ids in scripts count from 0. Only the
        // local player's handle is kept, as AddLocalInput is called for no other.
        if (r.backend->AddPlayer(RollbackPlayer{i == 0 ? 0 : 1, i + 1}, &handle) == RB_OK && i == s.localPlayer)
            r.localHandle = handle;
        // Preferences set before creation are delivered now. A sync test gives the same bytes to
        // each of its players.
        if (!s.localPrefs.empty() && (kind == KIND_SYNCTEST || i == 0)) {
            const int32_t size = static_cast<int32_t>(s.localPrefs.size());
            const int32_t result = kind == KIND_SYNCTEST ? r.backend->SetPlayerPrefsFor(s.localPrefs.data(), size, i)
                                                         : r.backend->SetPlayerPrefs(s.localPrefs.data(), size);
            if (result != RB_OK) {
                Runtime_ReportError("rollback_create_game failed to set the default player preferences.");
                return;
            }
        }
    }
    Rollback_MakeInputBuffers(count);
    AllocInputBuffers(count);
}

// Reports failure with a false result but still counts as a created session, so definition calls
// are refused until a reset.
void F_RollbackJoinGame(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    SetMultiplayerActive(true);
    Record().sessionCreated = true;
    g_RandomSeedReadOnly = true;
    g_DebugConsole->Output("Warning: multiplayer rollback games can't be joined on this platform.\n");
    result = RValue(false);
}

void F_RollbackStartGame(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    // Without a back end, or with a game already running, the call does nothing.
    if (Record().backend && !Rollback_Session().gameRunning) Record().backend->StartGame();
}

void F_RollbackLeaveGame(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    // Collisions with managed instances change at once; the rest of the session is torn down at
    // the start of the next frame.
    SetMultiplayerActive(false);
    Rollback_RequestReset();
}

void F_RollbackSyncOnFrame(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    result = RValue(Record().backend ? Record().backend->SyncOnFrame(0) == RB_OK : false);
}

void F_RollbackUseRandomInput(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // Kept in the record for a session still to be created, and passed on directly when there is
    // one.
    Record().randomInput = Arg_GetBool(Arg_OrUndefined(args, argc, 0), 0);
    if (Record().backend) Record().backend->SetRandomInput(Record().randomInput ? 1 : 0);
}

void F_RollbackDisplayEvents(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    Record().displayEvents = argc < 1 || Arg_GetBool(args, 0);
}

void F_RollbackUseManualStart(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    // The back end takes this setting in its constructor, so a later change would not reach it.
    if (!RefuseOnceCreated("rollback_use_manual_start")) Record().manualStart = true;
}

void F_RollbackUseLateJoin(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    if (!RefuseOnceCreated("rollback_use_late_join")) Record().lateJoinAllowed = true;
}

// Reads a struct whose member names are labels and whose values are one code or an array of codes.
// The list is built aside and stored at the very end, so a faulty definition leaves the previous
// one in force.
void F_RollbackDefineInput(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (RefuseOnceCreated("rollback_define_input")) return;
    VXObjectBase* def = argc > 0 ? args[0].AsObject() : nullptr;
    if (!def) return;
    SessionRecord& r = Record();
    std::vector<InputDefinition> list;
    int32_t total = 0;
    bool failed = false;
    if (!def->members) {
        Runtime_ReportError("Empty input definition.");
        return;
    }
    def->members->ForEach([&](int32_t id, RValue*& cell) {
        // An error does not stop the walk over the members, so after the first one the remaining
        // calls return at once and a single error is reported.
        if (failed || !cell) return;
        const char* name = Variable_GetName(id);
        if (!name) name = "";
        const RValue& value = *cell;
        // An array puts several codes under one label, such as jump: [32, 32769]. Each becomes an
        // entry of its own, and rollback_get_input merges them by name.
        std::vector<int32_t> codes;
        if (value.Kind() == KIND_REAL) {
            codes.push_back(static_cast<int32_t>(value.real));
        } else if (value.Kind() == KIND_ARRAY && value.arr) {
            RefDynamicArrayOfRValue* array = value.arr;
            for (int32_t k = 0; k < array->length; ++k) {
                if (array->elements[k].Kind() != KIND_REAL) {
                    codes.clear();
                    failed = true;
                    break;
                }
                codes.push_back(static_cast<int32_t>(array->elements[k].real));
            }
        } else {
            failed = true;
        }
        if (failed) {
            Runtime_ReportError("Input definition with label %s is not a real value or array of reals.", name);
            return;
        }
        for (int32_t code : codes) {
            // A code may appear once in the whole definition, under one label or several.
            for (const InputDefinition& d : list)
                if (d.code == code) {
                    failed = true;
                    Runtime_ReportError("Input definition contains constant %d twice which is not allowed.", code);
                    return;
                }
            total += Rollback_InputBits(code);
            g_DebugConsole->Output("Pushing '%s' with keycode '%d' to input definition, size %d bits.\n", name, code,
                                   total);
            list.push_back({name, code});
        }
    });
    if (failed) return;
    if (list.empty()) {
        Runtime_ReportError("Empty input definition.");
        return;
    }
    // Checked against the whole list, before the current definition is replaced.
    if (total > GAMEINPUT_MAX_BYTES * 8) {
        Runtime_ReportError("Input definition needs %d bits, more than the 240 allowed.", total);
        return;
    }
    // Sorting by code makes the bit layout independent of the order in which the struct lists its
    // members. It also separates codes that share a label.
    std::stable_sort(list.begin(), list.end(),
                     [](const InputDefinition& a, const InputDefinition& b) { return a.code < b.code; });
    r.inputs = std::move(list);
    r.inputBits = total;
}

void F_RollbackDefinePlayer(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RollbackSessionState& s = Rollback_Session();
    const int32_t object = Arg_GetInt32(Arg_OrUndefined(args, argc, 0), 0);
    // Once the session exists the same object may be named again, which lets repeated set-up code
    // pass, but a different one is refused.
    if (Record().sessionCreated && object != s.playerObject) {
        Runtime_ReportError("rollback_define_player must be called before rollback_create_game and rollback_join_game.");
        return;
    }
    if (argc > 1 && args[1].Kind() == KIND_STRING) s.playerLayerName = Arg_GetString(args, 1);
    s.playerObject = object;
}

// Defines inputs that stand in for one player of a sync test. They are read directly from the
// devices and not packed, so there is no size limit and no check for repeated codes; arrays are
// not accepted.
void F_RollbackDefineMockInput(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (RefuseOnceCreated("rollback_define_mock_input")) return;
    const int32_t player = Arg_GetInt32(Arg_OrUndefined(args, argc, 0), 0);
    VXObjectBase* def = argc > 1 && args[1].Kind() == KIND_OBJECT ? args[1].AsObject() : nullptr;
    if (!def) return;
    if (!def->members || def->members->Count() == 0) {
        Runtime_ReportError("Empty mock input definition for player_id %d.", player);
        return;
    }
    std::vector<InputDefinition> list;
    bool failed = false;
    def->members->ForEach([&](int32_t id, RValue*& cell) {
        if (failed || !cell) return;
        if (cell->Kind() != KIND_REAL) {
            failed = true;
            Runtime_ReportError("Mock definition contains non-real value.");
            return;
        }
        const char* name = Variable_GetName(id);
        if (!name) name = "";
        const int32_t code = static_cast<int32_t>(cell->real);
        g_DebugConsole->Output("Pushing '%s' with keycode '%d' to mock input definition for player_id %d.\n", name,
                               code, player);
        list.push_back({name, code});
    });
    // A second definition for the same player replaces the first one whole.
    if (!failed) Record().mockInputs[player] = std::move(list);
}

// Merges codes that share a label: a member that is already non-zero stays, otherwise the new
// value is written. With jump on a held space key (1) and an idle pad button (0), jump stays 1.
// Each name is merged on its own, so jump_pressed can become 1 for the button while space is held.
void PutInputMember(VXObjectBase* out, const std::string& name, double value) {
    const RValue* existing = out->FindMemberByName(name.c_str());
    if (existing && existing->Kind() == KIND_REAL && existing->real != 0) return;
    out->PutReal(name.c_str(), value);
}

// The player a get call names: its argument, else the calling instance's player_id; false
// (with the error raised) when neither is there.
bool PlayerArgument(VXObjectBase* self, int argc, RValue* args, const char* function, int32_t* player) {
    // An explicit argument wins over the instance's own player_id.
    if (argc > 0) {
        *player = Arg_GetInt32(args, 0);
        return true;
    }
    const RValue* id = self ? self->FindMemberByName("player_id") : nullptr;
    if (!id || id->Kind() == KIND_UNSET) {
        Runtime_ReportError("Could not find player_id on this instance, you need to pass it in to %s().", function);
        return false;
    }
    *player = static_cast<int32_t>(RValue_ToReal(id));
    return true;
}

void F_RollbackGetInput(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    SessionRecord& r = Record();
    RollbackSessionState& s = Rollback_Session();
    if (!s.gameRunning) {
        Runtime_ReportError("Do not read player input before the game has started. Call to rollback_get_input().");
        return;
    }
    int32_t player = 0;
    if (!PlayerArgument(self, argc, args, "rollback_get_input", &player)) return;
    // The struct is made before the range check, so an id out of range reports an error and leaves
    // an empty struct as the result.
    Struct_New(&result);
    Struct_InitObject(&result);
    VXObjectBase* out = result.AsObject();
    if (player < 0 || player >= static_cast<int32_t>(r.current.size())) {
        Runtime_ReportError("Input player_id %d is out of range.", player);
        return;
    }
    const uint8_t* cur = r.current[static_cast<size_t>(player)].data();
    const uint8_t* prev = r.previous[static_cast<size_t>(player)].data();
    const int32_t limit = static_cast<int32_t>(r.current[static_cast<size_t>(player)].size()) * 8;
    int32_t at = 0;
    for (const InputDefinition& d : r.inputs) {
        const int32_t bits = Rollback_InputBits(d.code);
        // Stops at the first definition that would read past the end of the block.
        if (at + bits > limit) break;
        const uint32_t value = Rollback_UnpackBits(cur, at, bits);
        if (d.code == 40960 || d.code == 40961)
            PutInputMember(out, d.label, static_cast<double>(static_cast<int32_t>(value)));
        else if (d.code == 40962 || d.code == 40963)
            PutInputMember(out, d.label, value);
        else if (d.code == 32775 || d.code == 32776)
            PutInputMember(out, d.label, value / 250.0);
        else if (d.code >= 32785 && d.code <= 32788)
            PutInputMember(out, d.label, value / 500.0 * 2.0 - 1.0);
        else {
            // Only one-bit codes get edges. 0 before and 1 now is pressed, 1 before and 0 now is
            // released, and a steady value gives 0 for both.
            const uint32_t before = Rollback_UnpackBits(prev, at, bits);
            PutInputMember(out, d.label, value);
            PutInputMember(out, d.label + "_pressed", value && !before ? 1 : 0);
            PutInputMember(out, d.label + "_released", before && !value ? 1 : 0);
        }
        at += bits;
    }
    // Mock inputs are written after the packed ones, on top of members with the same names.
    if (r.kind != KIND_SYNCTEST) return;
    auto mock = r.mockInputs.find(player);
    if (mock == r.mockInputs.end()) return;
    for (const InputDefinition& d : mock->second) PutMockMembers(out, d);
}

// Encodes a preferences value; false (reported) when it cannot travel.
bool EncodePrefs(const RValue& value, std::vector<uint8_t>* out) {
    PlayerPrefsRecord record;
    if (!PlayerPrefs_Encode(&record, value)) {
        Runtime_ReportError("Player preferences are larger than 800 bytes.");
        return false;
    }
    // Copies just the bytes in use; on failure the caller's vector is not touched.
    out->assign(record.data, record.data + record.byteCount);
    return true;
}

void F_RollbackUsePlayerPrefs(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (RefuseOnceCreated("rollback_use_player_prefs")) return;
    Rollback_Session().usePlayerPrefs = true;
    // The encoded default waits in the session state until rollback_create_game hands it to the
    // back end.
    if (argc > 0) EncodePrefs(args[0], &Rollback_Session().localPrefs);
}

void F_RollbackSetPlayerPrefs(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RollbackSessionState& s = Rollback_Session();
    if (!s.usePlayerPrefs) {
        Runtime_ReportError("rollback_use_player_prefs must be called before rollback_set_player_prefs.");
        return;
    }
    if (s.gameRunning) {
        Runtime_ReportError("rollback_set_player_prefs has to be called before rollback_start_game.");
        return;
    }
    std::vector<uint8_t> bytes;
    if (!EncodePrefs(argc > 0 ? args[0] : RValue(), &bytes)) return;
    // Before there is a back end the bytes replace the stored default; afterwards they go to it
    // directly.
    if (!Record().backend) {
        s.localPrefs = std::move(bytes);
        return;
    }
    if (Record().backend->SetPlayerPrefs(bytes.data(), static_cast<int32_t>(bytes.size())) != RB_OK)
        Runtime_ReportError("rollback_set_player_prefs failed to set the preferences.");
}

void F_RollbackGetPlayerPrefs(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RollbackSessionState& s = Rollback_Session();
    if (!s.usePlayerPrefs) {
        Runtime_ReportError("rollback_use_player_prefs must be called before rollback_get_player_prefs.");
        return;
    }
    // Without an argument the local player is meant, not the calling instance's player_id as in
    // rollback_get_input.
    const int32_t player = argc > 0 ? Arg_GetInt32(args, 0) : s.localPlayer;
    for (const auto& [number, bytes] : s.preferences) {
        // The size test protects the copy below into the record's fixed array. When no entry
        // qualifies, the result is left as it came in.
        if (number != player || bytes.empty() || bytes.size() > PLAYER_PREFS_MAX_BYTES) continue;
        PlayerPrefsRecord record;
        record.byteCount = static_cast<uint32_t>(bytes.size());
        record.set = 1;
        memcpy(record.data, bytes.data(), bytes.size());
        PlayerPrefs_Decode(record, &result);
        return;
    }
}

void F_RollbackGetInfo(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    RollbackSessionState& s = Rollback_Session();
    if (!s.gameRunning) {
        Runtime_ReportError("Do not read player info before the game has started. Call to rollback_get_info().");
        return;
    }
    int32_t player = 0;
    // With no argument the player comes from the calling instance, so the call works unchanged
    // inside a player object.
    if (!PlayerArgument(self, argc, args, "rollback_get_info", &player)) return;
    Rollback_GetPlayerInfo(player, &result);
}

void F_RollbackChat(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    Arg_GetString(Arg_OrUndefined(args, argc, 0), 0);
    if (argc > 1) Arg_GetInt32(args, 1);
}

void F_RollbackDefineInputFrameDelay(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // Stored in the session state in any case, and passed on at once when a back end exists.
    Rollback_Session().inputFrameDelay = Arg_GetInt32(Arg_OrUndefined(args, argc, 0), 0);
    if (Record().backend) Record().backend->SetInputFrameDelay(Rollback_Session().inputFrameDelay);
}

void F_RollbackDefineExtraNetworkLatency(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    Rollback_Session().extraLatency = Arg_GetInt32(Arg_OrUndefined(args, argc, 0), 0);
    if (Record().backend) Record().backend->SetExtraLatency(Rollback_Session().extraLatency);
}

bool GV_CurrentFrame(VXObjectBase*, int32_t, RValue* out) {
    *out = RValue(static_cast<double>(Rollback_Session().currentFrame));
    return true;
}
// Gives -1 while there is no back end to ask.
bool GV_ConfirmedFrame(VXObjectBase*, int32_t, RValue* out) {
    *out = RValue(static_cast<double>(Record().backend ? Record().backend->GetConfirmedFrame() : -1));
    return true;
}
bool GV_EventId(VXObjectBase*, int32_t, RValue* out) {
    *out = RValue(static_cast<double>(Rollback_Session().lastEventId));
    return true;
}
bool GV_EventParam(VXObjectBase*, int32_t, RValue* out) {
    *out = Rollback_Session().lastEventParam;
    return true;
}
bool GV_GameRunning(VXObjectBase*, int32_t, RValue* out) {
    *out = RValue(Rollback_Session().gameRunning);
    return true;
}
bool GV_ApiServer(VXObjectBase*, int32_t, RValue* out) {
    // The launch parameter is looked up on each read and wins over the host kept in the record.
    std::string host = Rollback_GetLaunchParam("api_env");
    if (host.empty()) host = Record().apiHost;
    RValue_SetString(out, ("https://" + host).c_str());
    return true;
}

// These variables are computed by their getters at each read, so nothing here needs updating when
// the session changes.
void AddRollbackVariables() {
    Variable_BuiltIn_Add("rollback_current_frame", GV_CurrentFrame, nullptr);
    Variable_BuiltIn_Add("rollback_confirmed_frame", GV_ConfirmedFrame, nullptr);
    Variable_BuiltIn_Add("rollback_event_id", GV_EventId, nullptr);
    Variable_BuiltIn_Add("rollback_event_param", GV_EventParam, nullptr);
    Variable_BuiltIn_Add("rollback_game_running", GV_GameRunning, nullptr);
    Variable_BuiltIn_Add("rollback_api_server", GV_ApiServer, nullptr);
}

}  // namespace

// These names are the ones scripts call. The error texts above quote several of them, so a changed
// name has to be changed there as well.
void RollbackBuiltins_Register() {
    Function_Add("rollback_use_manual_start", F_RollbackUseManualStart, 0);
    Function_Add("rollback_use_late_join", F_RollbackUseLateJoin, 0);
    Function_Add("rollback_chat", F_RollbackChat, 2);
    Function_Add("rollback_use_player_prefs", F_RollbackUsePlayerPrefs, 1);
    Function_Add("rollback_set_player_prefs", F_RollbackSetPlayerPrefs, 1);
    Function_Add("rollback_get_player_prefs", F_RollbackGetPlayerPrefs, 1);
    Function_Add("rollback_define_player", F_RollbackDefinePlayer, 1);
    Function_Add("rollback_define_input", F_RollbackDefineInput, 1);
    Function_Add("rollback_define_mock_input", F_RollbackDefineMockInput, 1);
    Function_Add("rollback_define_input_frame_delay", F_RollbackDefineInputFrameDelay, 1);
    Function_Add("rollback_define_extra_network_latency", F_RollbackDefineExtraNetworkLatency, 1);
    Function_Add("rollback_create_game", F_RollbackCreateGame, 1);
    Function_Add("rollback_join_game", F_RollbackJoinGame, 1);
    Function_Add("rollback_start_game", F_RollbackStartGame, 1);
    Function_Add("rollback_leave_game", F_RollbackLeaveGame, 1);
    Function_Add("rollback_get_input", F_RollbackGetInput, 1);
    Function_Add("rollback_get_info", F_RollbackGetInfo, 1);
    Function_Add("rollback_use_random_input", F_RollbackUseRandomInput, 1);
    Function_Add("rollback_display_events", F_RollbackDisplayEvents, 1);
    Function_Add("rollback_sync_on_frame", F_RollbackSyncOnFrame, 1);
}

void RollbackVariables_Register() { AddRollbackVariables(); }
