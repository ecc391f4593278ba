#include "stdlib/world_vars.h"

#include <cmath>
#include <cstring>

#include "runtime/console.h"
#include "runtime/context_vars.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/frame_timer.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/shared_string.h"
#include "runtime/support.h"
#include "runtime/timing.h"
#include "runtime/value.h"
#include "runtime/variables.h"
#include "data/file_locations.h"
#include "devices/io_state.h"
#include "platform/files.h"
#include "render/background.h"
#include "stdlib/date.h"
#include "world/runner_state.h"
#include "world/camera.h"
#include "world/commands.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"

namespace {

WorldVarGame s_game;
std::string s_workingDirectory;

// ---- Conversions ------------------------------------------------------------------------------------

inline double ToReal(const RValue* v) { return v->Kind() == KIND_REAL ? v->real : RValue_ToReal(v); }
inline int32_t Saturate(double v) {
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(v);
}
// Nearest, ties to even.
inline int32_t Rounded(const RValue* v) { return Saturate(std::nearbyint(ToReal(v))); }
inline bool RoundedOn(const RValue* v) { return std::nearbyint(ToReal(v)) > 0.5; }
inline void Put(RValue* out, double v) { *out = v; }
inline void PutString(RValue* out, const std::string& text) { RValue_SetString(out, text.c_str()); }

inline CRoom* Room() { return g_CurrentRoom; }
inline int32_t Slot(int32_t index, int32_t count) { return index >= 0 && index < count ? index : 0; }

bool Version2() { return s_game.version2; }

// ---- Room ---------------------------------------------------------------------------------------------

bool GV_Room(VXObjectBase*, int32_t, RValue* out) {
    Put(out, g_CurrentRoomIndex);
    return true;
}
bool SV_Room(VXObjectBase*, int32_t, RValue* v) {
    Command_RoomGoto(Rounded(v), g_TransitionKind);
    return true;
}
bool GV_RoomFirst(VXObjectBase*, int32_t, RValue* out) {
    Put(out, RoomOrder_First());
    return true;
}
bool GV_RoomLast(VXObjectBase*, int32_t, RValue* out) {
    Put(out, RoomOrder_Last());
    return true;
}
bool GV_TransitionKind(VXObjectBase*, int32_t, RValue* out) {
    Put(out, g_TransitionKind);
    return true;
}
bool SV_TransitionKind(VXObjectBase*, int32_t, RValue* v) {
    g_TransitionKind = Rounded(v);
    g_DebugConsole->Output(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
    g_TransitionKind = 0;
    return true;
}
bool GV_Zero(VXObjectBase*, int32_t, RValue* out) {
    Put(out, 0.0);
    return true;
}
bool SV_Ignored(VXObjectBase*, int32_t, RValue*) { return true; }

#define ROOM_GETTER(Name, expression)                           \
    bool GV_##Name(VXObjectBase*, int32_t, RValue* out) {       \
        CRoom* room = Room();                                   \
        Put(out, room ? static_cast<double>(expression) : -1.0); \
        return true;                                            \
    }
#define ROOM_SETTER(Name, statement)                            \
    bool SV_##Name(VXObjectBase*, int32_t, RValue* v) {         \
        CRoom* room = Room();                                   \
        if (room) statement;                                    \
        return true;                                            \
    }

ROOM_GETTER(RoomWidth, room->width)
ROOM_SETTER(RoomWidth, room->width = Rounded(v))
ROOM_GETTER(RoomHeight, room->height)
ROOM_SETTER(RoomHeight, room->height = Rounded(v))
ROOM_GETTER(RoomPersistent, room->persistent ? 1 : 0)
ROOM_SETTER(RoomPersistent, room->persistent = RoundedOn(v))

bool GV_RoomCaption(VXObjectBase*, int32_t, RValue* out) {
    CRoom* room = Room();
    PutString(out, room && room->caption ? *room->caption : std::string());
    return true;
}
bool SV_RoomCaption(VXObjectBase*, int32_t, RValue* v) {
    CRoom* room = Room();
    if (!room) return true;
    if (v->Kind() == KIND_STRING && v->str)
        room->caption = std::string(v->str->text);
    else
        room->caption.reset();  // reads "" from now on
    return true;
}

bool GV_RoomSpeed(VXObjectBase*, int32_t, RValue* out) {
    if (Version2()) {
        Put(out, g_FrameTimer.GetFPS());
        return true;
    }
    CRoom* room = Room();
    Put(out, room ? room->speed : -1);
    return true;
}
bool SV_RoomSpeed(VXObjectBase*, int32_t, RValue* v) {
    const double value = ToReal(v);
    if (!(std::nearbyint(value) > 0.0)) {
        Runtime_ReportError("Trying to set the room speed to a value <= 0.");
        return false;
    }
    if (Version2()) {
        g_FrameTimer.SetFPS(value);  // as given
        return true;
    }
    // Older games keep an integer speed: the rounded value, which the test above keeps at 1 or more.
    if (CRoom* room = Room()) room->speed = Rounded(v);
    return true;
}

bool GV_InstanceCount(VXObjectBase*, int32_t, RValue* out) {
    CRoom* room = Room();
    Put(out, room ? room->active.Count() : -1);
    return true;
}
bool GV_InstanceId(VXObjectBase*, int32_t index, RValue* out) {
    CRoom* room = Room();
    Put(out, -4.0);
    if (!room || index < 0 || index >= room->active.Count()) return true;
    int32_t i = 0;
    for (CInstance* instance = room->active.Head(); instance; instance = instance->roomNext, ++i) {
        if (i == index) {
            Put(out, instance->id);
            break;
        }
    }
    return true;
}

ROOM_GETTER(BackgroundColour, room->backgroundColour)
ROOM_SETTER(BackgroundColour, room->backgroundColour = static_cast<uint32_t>(Rounded(v)))
ROOM_GETTER(BackgroundShowColour, room->showBackgroundColour ? 1 : 0)
ROOM_SETTER(BackgroundShowColour, room->showBackgroundColour = RoundedOn(v))

// Background slots: index 0-7, anything else slot 0.
RoomBackground* Background(CRoom* room, int32_t index) {
    RoomBackground*& slot = room->backgrounds[Slot(index, ROOM_BACKGROUND_SLOTS)];
    if (!slot) slot = new RoomBackground();
    return slot;
}
#define BACKGROUND_VAR(Name, readExpression, writeStatement)                       \
    bool GV_##Name(VXObjectBase*, int32_t index, RValue* out) {                   \
        CRoom* room = Room();                                                     \
        if (!room) {                                                              \
            Put(out, -1.0);                                                       \
            return true;                                                          \
        }                                                                         \
        RoomBackground* b = Background(room, index);                              \
        Put(out, static_cast<double>(readExpression));                            \
        return true;                                                              \
    }                                                                             \
    bool SV_##Name(VXObjectBase*, int32_t index, RValue* v) {                     \
        CRoom* room = Room();                                                     \
        if (!room) return true;                                                   \
        RoomBackground* b = Background(room, index);                              \
        writeStatement;                                                           \
        return true;                                                              \
    }

BACKGROUND_VAR(BackgroundVisible, b->visible ? 1 : 0, b->visible = RoundedOn(v))
BACKGROUND_VAR(BackgroundForeground, b->foreground ? 1 : 0, b->foreground = RoundedOn(v))
BACKGROUND_VAR(BackgroundIndex, b->index, b->index = Rounded(v))
BACKGROUND_VAR(BackgroundX, b->x, b->x = static_cast<float>(ToReal(v)))
BACKGROUND_VAR(BackgroundY, b->y, b->y = static_cast<float>(ToReal(v)))
BACKGROUND_VAR(BackgroundHtiled, b->tileX ? 1 : 0, b->tileX = RoundedOn(v))
BACKGROUND_VAR(BackgroundVtiled, b->tileY ? 1 : 0, b->tileY = RoundedOn(v))
BACKGROUND_VAR(BackgroundXscale, b->xscale, b->xscale = static_cast<float>(ToReal(v)))
BACKGROUND_VAR(BackgroundYscale, b->yscale, b->yscale = static_cast<float>(ToReal(v)))
BACKGROUND_VAR(BackgroundHspeed, b->speedX, b->speedX = static_cast<float>(ToReal(v)))
BACKGROUND_VAR(BackgroundVspeed, b->speedY, b->speedY = static_cast<float>(ToReal(v)))
BACKGROUND_VAR(BackgroundBlend, b->blend, b->blend = static_cast<uint32_t>(Rounded(v)))
BACKGROUND_VAR(BackgroundAlpha, b->alpha, b->alpha = static_cast<float>(ToReal(v)))

// Width and height of the slot's background (the background table's); 0 when none is known.
bool BackgroundSize(int32_t index, bool height, RValue* out) {
    Put(out, 0.0);
    CRoom* room = Room();
    if (!room) return true;
    if (const CBackground* background = Background_Get(Background(room, index)->index))
        Put(out, height ? background->GetHeight() : background->GetWidth());
    return true;
}
bool GV_BackgroundWidth(VXObjectBase*, int32_t index, RValue* out) { return BackgroundSize(index, false, out); }
bool GV_BackgroundHeight(VXObjectBase*, int32_t index, RValue* out) { return BackgroundSize(index, true, out); }

// ---- Views --------------------------------------------------------------------------------------------

// Writes to a view's region, port or angle mark the view transforms changed.
void MarkViewsDirty() { g_ViewsDirty = true; }
RoomView* View(CRoom* room, int32_t index) {
    RoomView*& slot = room->views[Slot(index, ROOM_VIEW_SLOTS)];
    if (!slot) slot = new RoomView();
    return slot;
}
ROOM_GETTER(ViewEnabled, room->viewsEnabled ? 1 : 0)
ROOM_SETTER(ViewEnabled, room->viewsEnabled = RoundedOn(v))
bool GV_ViewCurrent(VXObjectBase*, int32_t, RValue* out) {
    Put(out, Room() ? g_RunnerState.viewCurrent : -1);  // the view the room draw is drawing
    return true;
}
#define VIEW_VAR(Name, readExpression, writeStatement, dirty)                      \
    bool GV_##Name(VXObjectBase*, int32_t index, RValue* out) {                   \
        CRoom* room = Room();                                                     \
        if (!room) {                                                              \
            Put(out, -1.0);                                                       \
            return true;                                                          \
        }                                                                         \
        RoomView* view = View(room, index);                                       \
        Put(out, static_cast<double>(readExpression));                            \
        return true;                                                              \
    }                                                                             \
    bool SV_##Name(VXObjectBase*, int32_t index, RValue* v) {                     \
        if (CRoom* room = Room()) {                                               \
            RoomView* view = View(room, index);                                   \
            writeStatement;                                                       \
        }                                                                         \
        if (dirty) MarkViewsDirty();                                              \
        return true;                                                              \
    }
VIEW_VAR(ViewVisible, view->visible ? 1 : 0, view->visible = RoundedOn(v), false)
VIEW_VAR(ViewXview, view->viewX, view->viewX = static_cast<float>(ToReal(v)), true)
VIEW_VAR(ViewYview, view->viewY, view->viewY = static_cast<float>(ToReal(v)), true)
VIEW_VAR(ViewWview, view->viewWidth, view->viewWidth = static_cast<float>(ToReal(v)), true)
VIEW_VAR(ViewHview, view->viewHeight, view->viewHeight = static_cast<float>(ToReal(v)), true)
VIEW_VAR(ViewXport, view->portX, view->portX = Rounded(v), true)
VIEW_VAR(ViewYport, view->portY, view->portY = Rounded(v), true)
VIEW_VAR(ViewWport, view->portWidth, view->portWidth = Rounded(v), true)
VIEW_VAR(ViewHport, view->portHeight, view->portHeight = Rounded(v), true)
VIEW_VAR(ViewAngle, view->angle, view->angle = static_cast<float>(ToReal(v)), true)
VIEW_VAR(ViewHborder, view->borderX, view->borderX = Rounded(v), false)
VIEW_VAR(ViewVborder, view->borderY, view->borderY = Rounded(v), false)
VIEW_VAR(ViewHspeed, view->speedX, view->speedX = Rounded(v), false)
VIEW_VAR(ViewVspeed, view->speedY, view->speedY = Rounded(v), false)
VIEW_VAR(ViewObject, view->follow, view->follow = Rounded(v), false)

// Without a room the surface reads -1 and the camera 0; both ignore writes then.
bool GV_ViewSurfaceId(VXObjectBase*, int32_t index, RValue* out) {
    CRoom* room = Room();
    Put(out, room ? View(room, index)->surfaceId : -1);
    return true;
}
bool SV_ViewSurfaceId(VXObjectBase*, int32_t index, RValue* v) {
    if (CRoom* room = Room()) View(room, index)->surfaceId = Rounded(v);
    return true;
}
bool GV_ViewCamera(VXObjectBase*, int32_t index, RValue* out) {
    CRoom* room = Room();
    Put(out, room ? View(room, index)->cameraId : 0);
    return true;
}
bool SV_ViewCamera(VXObjectBase*, int32_t index, RValue* v) {
    if (CRoom* room = Room()) View(room, index)->cameraId = Rounded(v);
    return true;
}

// ---- Game counters and identity -------------------------------------------------------------------------

bool GV_Score(VXObjectBase*, int32_t, RValue* out) {
    Put(out, g_RunnerState.score);
    return true;
}
bool SV_Score(VXObjectBase*, int32_t, RValue* v) {
    g_RunnerState.score = Rounded(v);
    return true;
}
bool GV_Lives(VXObjectBase*, int32_t, RValue* out) {
    Put(out, g_RunnerState.lives);
    return true;
}
bool SV_Lives(VXObjectBase*, int32_t, RValue* v) {
    const int32_t old = g_RunnerState.lives;
    g_RunnerState.lives = Rounded(v);
    if (old > 0 && g_RunnerState.lives < 1) PerformEventAll(EVENT_OTHER, 6);
    return true;
}
bool GV_Health(VXObjectBase*, int32_t, RValue* out) {
    Put(out, g_RunnerState.health);
    return true;
}
bool SV_Health(VXObjectBase*, int32_t, RValue* v) {
    const double old = g_RunnerState.health;
    g_RunnerState.health = ToReal(v);
    if (old > 0 && g_RunnerState.health <= 0) PerformEventAll(EVENT_OTHER, 9);
    return true;
}
bool GV_GameId(VXObjectBase*, int32_t, RValue* out) {
    Put(out, s_game.gameId);
    return true;
}
bool GV_GameDisplayName(VXObjectBase*, int32_t, RValue* out) {
    PutString(out, s_game.displayName.empty() ? "Made with Zanther" : s_game.displayName);
    return true;
}
bool GV_GameProjectName(VXObjectBase*, int32_t, RValue* out) {
    PutString(out, s_game.projectName);
    return true;
}
bool GV_GameSaveId(VXObjectBase*, int32_t, RValue* out) {
    // The host settles the save folder as soon as the header has named the game.
    RValue_SetPathWithSeparator(out, Files_SaveFolder().c_str());
    return true;
}
bool GV_WorkingDirectory(VXObjectBase*, int32_t, RValue* out) {
    RValue_SetPathWithSeparator(out, s_workingDirectory.c_str());
    return true;
}
bool GV_TempDirectory(VXObjectBase*, int32_t, RValue* out) {
    RValue_SetPathWithSeparator(out, TempDirectory_Get().c_str());
    return true;
}
bool GV_ProgramDirectory(VXObjectBase*, int32_t, RValue* out) {
    std::string folder = Files_ExecutableFolder();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    RValue_SetPathWithSeparator(out, folder.c_str());
    return true;
}

// ---- Input ----------------------------------------------------------------------------------------------

bool GV_MouseX(VXObjectBase*, int32_t, RValue* out) {
    Put(out, static_cast<double>(IO_MouseRoomX(0)));
    return true;
}
bool GV_MouseY(VXObjectBase*, int32_t, RValue* out) {
    Put(out, static_cast<double>(IO_MouseRoomY(0)));
    return true;
}
bool GV_MouseButton(VXObjectBase*, int32_t, RValue* out) {
    Put(out, IO_GetMouseButton(0));
    return true;
}
bool SV_MouseButton(VXObjectBase*, int32_t, RValue* v) {
    const int32_t b = Rounded(v);
    if (b < 1 || b > 5) return true;
    IO_SetMouseButton(b, 0);
    return true;
}
bool GV_MouseLastButton(VXObjectBase*, int32_t, RValue* out) {
    Put(out, IO_GetMouseLastButton(0));
    return true;
}
bool SV_MouseLastButton(VXObjectBase*, int32_t, RValue* v) {
    const int32_t b = Rounded(v);
    if (b < 1 || b > 5) return true;
    IO_SetMouseLastButton(b, 0);
    return true;
}
bool GV_KeyboardKey(VXObjectBase*, int32_t, RValue* out) {
    Put(out, IO_GetCurrentKey());
    return true;
}
bool SV_KeyboardKey(VXObjectBase*, int32_t, RValue* v) {
    const int32_t k = Rounded(v);
    if (k < 0 || k >= 256) return true;
    IO_SetCurrentKey(k);
    return true;
}
bool GV_KeyboardLastKey(VXObjectBase*, int32_t, RValue* out) {
    Put(out, IO_GetLastKey());
    return true;
}
bool SV_KeyboardLastKey(VXObjectBase*, int32_t, RValue* v) {
    IO_SetLastKey(Rounded(v));
    return true;
}
bool GV_KeyboardLastChar(VXObjectBase*, int32_t, RValue* out) {
    // One UTF-16 unit as UTF-8 text (0 gives "").
    const uint32_t c = static_cast<uint32_t>(IO_GetLastChar()) & 0xFFFF;
    char text[4] = {};
    if (c < 0x80) {
        text[0] = static_cast<char>(c);
    } else if (c < 0x800) {
        text[0] = static_cast<char>(0xC0 | (c >> 6));
        text[1] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text[0] = static_cast<char>(0xE0 | (c >> 12));
        text[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text[2] = static_cast<char>(0x80 | (c & 0x3F));
    }
    RValue_SetString(out, text);
    return true;
}
bool SV_KeyboardLastChar(VXObjectBase*, int32_t, RValue* v) {
    if (v->Kind() != KIND_STRING || !v->str) return true;
    IO_SetLastChar(static_cast<uint8_t>(v->str->text[0]));
    return true;
}
bool GV_KeyboardString(VXObjectBase*, int32_t, RValue* out) {
    const char* typed = IO_GetKeyboardString();
    PutString(out, typed ? std::string(typed) : std::string());
    return true;
}
bool SV_KeyboardString(VXObjectBase*, int32_t, RValue* v) {
    IO_SetKeyboardString(v->Kind() == KIND_STRING && v->str ? v->str->text : "");
    return true;
}
bool GV_CursorSprite(VXObjectBase*, int32_t, RValue* out) {
    Put(out, g_RunnerState.cursorSprite);
    return true;
}
bool SV_CursorSprite(VXObjectBase*, int32_t, RValue* v) {
    g_RunnerState.cursorSprite = Rounded(v);
    return true;
}
bool GV_ShowScore(VXObjectBase*, int32_t, RValue* out) {
    Put(out, g_RunnerState.showScore ? 1 : 0);
    return true;
}
bool SV_ShowScore(VXObjectBase*, int32_t, RValue* v) {
    g_RunnerState.showScore = RoundedOn(v);
    g_RunnerState.showScoreWritten = true;
    return true;
}
bool GV_ShowLives(VXObjectBase*, int32_t, RValue* out) {
    Put(out, g_RunnerState.showLives ? 1 : 0);
    return true;
}
bool SV_ShowLives(VXObjectBase*, int32_t, RValue* v) {
    g_RunnerState.showLives = RoundedOn(v);
    return true;
}
bool GV_ShowHealth(VXObjectBase*, int32_t, RValue* out) {
    Put(out, g_RunnerState.showHealth ? 1 : 0);
    return true;
}
bool SV_ShowHealth(VXObjectBase*, int32_t, RValue* v) {
    g_RunnerState.showHealth = RoundedOn(v);
    return true;
}

// The captions live in the runner's state (one store: the saved game writes and reads them
// there). Reading gives the text, an empty string when there is none.
bool ReadCaption(const std::string& caption, RValue* out) {
    RValue_SetString(out, caption.data(), static_cast<int32_t>(caption.size()));
    return true;
}
// A string becomes the caption; any other value empties it.
bool WriteCaption(std::string& caption, RValue* v) {
    if (v->Kind() == KIND_STRING && v->str)
        caption.assign(v->str->TextOrEmpty(), static_cast<size_t>(v->str->Length()));
    else
        caption.clear();
    return true;
}
bool GV_CaptionScore(VXObjectBase*, int32_t, RValue* out) { return ReadCaption(g_RunnerState.captionScore, out); }
bool SV_CaptionScore(VXObjectBase*, int32_t, RValue* v) { return WriteCaption(g_RunnerState.captionScore, v); }
bool GV_CaptionLives(VXObjectBase*, int32_t, RValue* out) { return ReadCaption(g_RunnerState.captionLives, out); }
bool SV_CaptionLives(VXObjectBase*, int32_t, RValue* v) { return WriteCaption(g_RunnerState.captionLives, v); }
bool GV_CaptionHealth(VXObjectBase*, int32_t, RValue* out) { return ReadCaption(g_RunnerState.captionHealth, out); }
bool SV_CaptionHealth(VXObjectBase*, int32_t, RValue* v) { return WriteCaption(g_RunnerState.captionHealth, v); }

// ---- Frame rate and clock ---------------------------------------------------------------------------------

bool GV_Fps(VXObjectBase*, int32_t, RValue* out) {
    Put(out, g_MeasuredFrameRates.fps);
    return true;
}
bool GV_FpsReal(VXObjectBase*, int32_t, RValue* out) {
    Put(out, g_MeasuredFrameRates.real);
    return true;
}
bool GV_CurrentTime(VXObjectBase*, int32_t, RValue* out) {
    Put(out, static_cast<double>(Timer_GetMicros() / 1000));
    return true;
}
#define DATE_PART(Name, expression)                        \
    bool GV_##Name(VXObjectBase*, int32_t, RValue* out) {  \
        const struct tm t = Date_NowStruct();              \
        Put(out, static_cast<double>(expression));         \
        return true;                                       \
    }
DATE_PART(CurrentYear, t.tm_year + 1900)
DATE_PART(CurrentMonth, t.tm_mon + 1)
DATE_PART(CurrentDay, t.tm_mday)
DATE_PART(CurrentWeekday, t.tm_wday)
DATE_PART(CurrentHour, t.tm_hour)
DATE_PART(CurrentMinute, t.tm_min)
DATE_PART(CurrentSecond, t.tm_sec)

}  // namespace

// ---- State ----------------------------------------------------------------------------------------------

void WorldVars_SetGame(const WorldVarGame& game) { s_game = game; }
const WorldVarGame& WorldVars_Game() { return s_game; }
void WorldVars_SetWorkingDirectory(const std::string& folder) { s_workingDirectory = folder; }

void WorldVars_ResetDefaults() {
    g_RunnerState.score = 0;
    g_RunnerState.lives = -1;
    g_RunnerState.health = 100;
    g_RunnerState.showScore = true;
    g_RunnerState.showScoreWritten = false;
    g_RunnerState.showLives = false;
    g_RunnerState.showHealth = false;
    g_RunnerState.cursorSprite = -1;
    g_RunnerState.captionScore.clear();
    g_RunnerState.captionLives.clear();
    g_RunnerState.captionHealth = "Health: ";
}


// ---- Registration -----------------------------------------------------------------------------------------

void WorldVars_RegisterRoomToTime() {
    struct Entry {
        const char* name;
        BuiltinVarGetter getter;
        BuiltinVarSetter setter;
    };
    static const Entry kEntries[] = {
        {"room", GV_Room, SV_Room},  // 115
        {"room_first", GV_RoomFirst, nullptr},
        {"room_last", GV_RoomLast, nullptr},
        {"transition_kind", GV_TransitionKind, SV_TransitionKind},
        {"transition_steps", GV_Zero, SV_Ignored},
        {"score", GV_Score, SV_Score},  // 120
        {"lives", GV_Lives, SV_Lives},
        {"health", GV_Health, SV_Health},
        {"game_id", GV_GameId, nullptr},
        {"game_display_name", GV_GameDisplayName, nullptr},
        {"game_project_name", GV_GameProjectName, nullptr},
        {"game_save_id", GV_GameSaveId, nullptr},
        {"working_directory", GV_WorkingDirectory, nullptr},
        {"temp_directory", GV_TempDirectory, nullptr},
        {"program_directory", GV_ProgramDirectory, nullptr},
        {"instance_count", GV_InstanceCount, nullptr},  // 130
        {"instance_id", GV_InstanceId, nullptr},
        {"room_width", GV_RoomWidth, SV_RoomWidth},
        {"room_height", GV_RoomHeight, SV_RoomHeight},
        {"room_caption", GV_RoomCaption, SV_RoomCaption},
        {"room_speed", GV_RoomSpeed, SV_RoomSpeed},
        {"room_persistent", GV_RoomPersistent, SV_RoomPersistent},
        {"background_color", GV_BackgroundColour, SV_BackgroundColour},
        {"background_showcolor", GV_BackgroundShowColour, SV_BackgroundShowColour},
        {"background_colour", GV_BackgroundColour, SV_BackgroundColour},
        {"background_showcolour", GV_BackgroundShowColour, SV_BackgroundShowColour},  // 140
        {"background_visible", GV_BackgroundVisible, SV_BackgroundVisible},
        {"background_foreground", GV_BackgroundForeground, SV_BackgroundForeground},
        {"background_index", GV_BackgroundIndex, SV_BackgroundIndex},
        {"background_x", GV_BackgroundX, SV_BackgroundX},
        {"background_y", GV_BackgroundY, SV_BackgroundY},
        {"background_width", GV_BackgroundWidth, nullptr},
        {"background_height", GV_BackgroundHeight, nullptr},
        {"background_htiled", GV_BackgroundHtiled, SV_BackgroundHtiled},
        {"background_vtiled", GV_BackgroundVtiled, SV_BackgroundVtiled},
        {"background_xscale", GV_BackgroundXscale, SV_BackgroundXscale},  // 150
        {"background_yscale", GV_BackgroundYscale, SV_BackgroundYscale},
        {"background_hspeed", GV_BackgroundHspeed, SV_BackgroundHspeed},
        {"background_vspeed", GV_BackgroundVspeed, SV_BackgroundVspeed},
        {"background_blend", GV_BackgroundBlend, SV_BackgroundBlend},
        {"background_alpha", GV_BackgroundAlpha, SV_BackgroundAlpha},
        {"view_enabled", GV_ViewEnabled, SV_ViewEnabled},  // 156
        {"view_current", GV_ViewCurrent, nullptr},
        {"view_visible", GV_ViewVisible, SV_ViewVisible},
        {"view_xview", GV_ViewXview, SV_ViewXview},
        {"view_yview", GV_ViewYview, SV_ViewYview},  // 160
        {"view_wview", GV_ViewWview, SV_ViewWview},
        {"view_hview", GV_ViewHview, SV_ViewHview},
        {"view_xport", GV_ViewXport, SV_ViewXport},
        {"view_yport", GV_ViewYport, SV_ViewYport},
        {"view_wport", GV_ViewWport, SV_ViewWport},
        {"view_hport", GV_ViewHport, SV_ViewHport},
        {"view_angle", GV_ViewAngle, SV_ViewAngle},
        {"view_hborder", GV_ViewHborder, SV_ViewHborder},
        {"view_vborder", GV_ViewVborder, SV_ViewVborder},
        {"view_hspeed", GV_ViewHspeed, SV_ViewHspeed},  // 170
        {"view_vspeed", GV_ViewVspeed, SV_ViewVspeed},
        {"view_object", GV_ViewObject, SV_ViewObject},
        {"view_surface_id", GV_ViewSurfaceId, SV_ViewSurfaceId},
        {"view_camera", GV_ViewCamera, SV_ViewCamera},  // 174
        {"mouse_x", GV_MouseX, nullptr},  // 175
        {"mouse_y", GV_MouseY, nullptr},
        {"mouse_button", GV_MouseButton, SV_MouseButton},
        {"mouse_lastbutton", GV_MouseLastButton, SV_MouseLastButton},
        {"keyboard_key", GV_KeyboardKey, SV_KeyboardKey},
        {"keyboard_lastkey", GV_KeyboardLastKey, SV_KeyboardLastKey},  // 180
        {"keyboard_lastchar", GV_KeyboardLastChar, SV_KeyboardLastChar},
        {"keyboard_string", GV_KeyboardString, SV_KeyboardString},
        {"cursor_sprite", GV_CursorSprite, SV_CursorSprite},
        {"show_score", GV_ShowScore, SV_ShowScore},
        {"show_lives", GV_ShowLives, SV_ShowLives},
        {"show_health", GV_ShowHealth, SV_ShowHealth},
        {"caption_score", GV_CaptionScore, SV_CaptionScore},
        {"caption_lives", GV_CaptionLives, SV_CaptionLives},
        {"caption_health", GV_CaptionHealth, SV_CaptionHealth},  // 189
        {"fps", GV_Fps, nullptr},  // 190
        {"fps_real", GV_FpsReal, nullptr},
        {"current_time", GV_CurrentTime, nullptr},
        {"current_year", GV_CurrentYear, nullptr},
        {"current_month", GV_CurrentMonth, nullptr},
        {"current_day", GV_CurrentDay, nullptr},
        {"current_weekday", GV_CurrentWeekday, nullptr},
        {"current_hour", GV_CurrentHour, nullptr},
        {"current_minute", GV_CurrentMinute, nullptr},
        {"current_second", GV_CurrentSecond, nullptr},  // 199
    };
    for (const Entry& e : kEntries) Variable_BuiltIn_Add(e.name, e.getter, e.setter);
}
