// The operating-system group ("Vantry.."): the application surface switches, the GUI size, the
// mouse devices, focus, pause, timer, locale, machine information, network state, the services
// that have no back end here, URL opening, and the six read-only OS variables.
#include "host/builtins_os.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "data/builtins_ds.h"
#include "data/digest.h"
#include "data/ds_map.h"
#include "data/file_locations.h"
#include "devices/io_state.h"
#include "host/builtins_platform.h"
#include "host/builtins_window.h"
#include "host/header_chunk.h"
#include "host/main_window.h"
#include "host/window_metrics.h"
#include "platform/gl/gpu_device.h"
#include "platform/os_info.h"
#include "platform/window.h"
#include "render/surface.h"
#include "render/vertex_buffer.h"
#include "render/views.h"
#include "runtime/array.h"
#include "data/async_requests.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/shared_string.h"
#include "runtime/timing.h"
#include "runtime/variables.h"

namespace {

using Args = RValue*;
// Marks a maximise offset that has not been set. It is 2 to the power 31, which a float holds
// exactly.
constexpr float kNotGiven = 2147483648.0f;

bool IsString(const RValue& v) { return (v.kind & KIND_MASK) == KIND_STRING; }

// ---- Application surface and GUI ------------------------------------------------------------

void ReapplyGUIView() {
    // The GUI view is in use only during the GUI pass. A change made at another time just stays in
    // g_GUISettings; one made in mid-pass has to be applied at once, or the rest of the pass would
    // draw with the old view.
    if (!g_GUIPass) return;
    int32_t bw = 0, bh = 0;
    GR_BackBufferSize(&bw, &bh);
    GR_SetGUIView(GR_CurrentGUITransform(), bw, bh);
}

void F_ApplicationSurfaceEnable(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    // Switching it off remembers its size, which it takes again when switched back on.
    AppSurfaceSettings& s = AppSurface();
    // Read before the flag changes, and only while the surface is on: a second call to switch it
    // off keeps the size saved by the first. A missing argument switches it off, as does 0.5.
    if (s.enabled) GR_AppSurface_GetSize(&s.requestedWidth, &s.requestedHeight);
    s.enabled = argc > 0 && Arg_GetReal(args, 0) > 0.5;
}
void F_ApplicationSurfaceIsEnabled(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) {
    r = AppSurface().enabled ? 1.0 : 0.0;
}
void F_ApplicationSurfaceDrawEnable(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    AppSurface().drawEnabled = argc > 0 && Arg_GetReal(args, 0) > 0.5;
}
void F_ApplicationGetPosition(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) {
    int32_t p[4];
    GR_AppSurface_GetPosition(&p[0], &p[1], &p[2], &p[3]);
    RefDynamicArrayOfRValue* a = Array_Create(&r, 4);
    for (int i = 0; i < 4; ++i) a->elements[i] = double(p[i]);
}
void F_DisplaySetGuiSize(RValue& r, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    GUISettings& g = g_GUISettings;
    // A missing size becomes -1, and a negative size makes GuiSize fall back to a surface or
    // buffer size. Setting a size also cancels an earlier maximise, with its scale and offsets.
    g.width = float(argc > 0 ? Arg_GetInt32(args, 0) : -1);
    g.height = float(argc > 1 ? Arg_GetInt32(args, 1) : -1);
    g.maximise = false;
    g.maxOffsetX = g.maxOffsetY = kNotGiven;
    g.maxScaleX = g.maxScaleY = 1.0f;
    ReapplyGUIView();
    r = 0.0;
}
void F_DisplaySetGuiMaximise(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    GUISettings& g = g_GUISettings;
    g.maximise = true;
    g.maxOffsetX = g.maxOffsetY = kNotGiven;
    g.maxScaleX = g.maxScaleY = 1.0f;
    g.width = g.height = -1.0f;
    // Everything is reset first, then the arguments given overwrite the defaults in order: scale
    // x, scale y, offset x, offset y. A call with 2 and 3 scales by those and keeps both offsets
    // at kNotGiven. Exactly two arguments of -1 ask for the defaults and overwrite nothing.
    const bool bothDefault = argc == 2 && Arg_GetFloat(args, 0) == -1.0f && Arg_GetFloat(args, 1) == -1.0f;
    if (!bothDefault) {
        float* targets[4] = {&g.maxScaleX, &g.maxScaleY, &g.maxOffsetX, &g.maxOffsetY};
        for (int i = 0; i < argc && i < 4; ++i) *targets[i] = Arg_GetFloat(args, i);
    }
    ReapplyGUIView();
}
// The GUI width (or height): the size set, else the back buffer's when maximised, else the
// application surface's; divided by the maximise scale (0 counts as 1), truncated.
double GuiSize(bool height) {
    const GUISettings& g = g_GUISettings;
    float w = height ? g.height : g.width;
    // A set size of 0 counts as set; only a negative one falls through. The back buffer also
    // stands in when the application surface has no usable width or height, whichever of the two
    // is asked for.
    if (w < 0.0f) {
        int32_t bw = 0, bh = 0, aw = 0, ah = 0;
        GR_BackBufferSize(&bw, &bh);
        GR_AppSurface_GetSize(&aw, &ah);
        const bool back = g.maximise || aw <= 0 || ah <= 0;
        w = float(back ? (height ? bh : bw) : (height ? ah : aw));
    }
    float s = height ? g.maxScaleY : g.maxScaleX;
    if (s == 0.0f) s = 1.0f;
    // Maximised on a back buffer 1366 wide with scale 4: 1366 / 4 = 341.5, truncated to 341. A
    // scale that is not a number would come through the division, so the last test turns it into
    // 0.
    const double v = std::trunc(double(w) / double(s));
    return std::isfinite(v) ? v : 0.0;
}
void F_DisplayGetGuiWidth(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) { r = GuiSize(false); }
void F_DisplayGetGuiHeight(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) { r = GuiSize(true); }
void MouseToGui(RValue& r, int argc, Args args, bool y) {
    const int32_t d = argc > 0 ? Arg_GetInt32(args, 0) : -1;
    // A missing or out-of-range device returns with r untouched, and the raw position is not read.
    if (d < 0 || d >= IO_DEVICE_COUNT) return;
    const GUITransform t = GR_CurrentGUITransform();
    const float* m = t.inverse;
    const float rx = float(IO_DeviceMouseRawX(d)), ry = float(IO_DeviceMouseRawY(d));
    // Applies the inverse GUI transform to the point (rx, ry, 0): m[12] and m[13] are the shift,
    // the other terms scale or rotate. With m[0] = 0.5, m[4] = 0 and m[12] = -10, a raw x of 100
    // gives 40. floor then rounds down on both sides of zero, so -0.5 becomes -1.
    const float v = y ? rx * m[1] + ry * m[5] + m[13] : rx * m[0] + ry * m[4] + m[12];
    r = std::floor(double(v));
}
void F_DeviceMouseXToGui(RValue& r, VXObjectBase*, VXObjectBase*, int argc, Args args) { MouseToGui(r, argc, args, false); }
void F_DeviceMouseYToGui(RValue& r, VXObjectBase*, VXObjectBase*, int argc, Args args) { MouseToGui(r, argc, args, true); }
void F_DisplayGetDpiX(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) {
    // 96 stands unless the platform call writes another value. Both axes are fetched, and the
    // nearest whole number is returned, 143.6 as 144.
    float x = 96.0f, y = 96.0f;
    Platform_DisplayDpi(&x, &y);
    r = std::round(double(x));
}
void F_DisplayGetDpiY(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) {
    float x = 96.0f, y = 96.0f;
    Platform_DisplayDpi(&x, &y);
    r = std::round(double(y));
}

// ---- Mouse devices ----------------------------------------------------------------------------

using ButtonQuery = uint8_t (*)(int32_t button, int32_t device);
// The three button functions differ only in the query passed in. Button -1 asks whether any of 1
// to 5 answers yes, 0 whether none does. With only button 2 held, -1 gives 1, 0 gives 0, 2 gives 1
// and 3 gives 0. Other numbers give 0 without a query, and a missing button counts as 0.
void MouseButton(RValue& r, int argc, Args args, ButtonQuery query) {
    const int32_t device = argc > 0 ? Arg_GetInt32(args, 0) : 0;
    const int32_t button = argc > 1 ? Arg_GetInt32(args, 1) : 0;
    if (button == -1 || button == 0) {
        bool any = false;
        for (int32_t b = 1; b <= 5; ++b) any = any || query(b, device) != 0;
        r = (button == -1 ? any : !any) ? 1.0 : 0.0;
        return;
    }
    r = button >= 1 && button <= 5 && query(button, device) ? 1.0 : 0.0;
}
void F_DeviceMouseCheckButton(RValue& r, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    MouseButton(r, argc, args, IO_MouseButtonDown);
}
void F_DeviceMouseCheckButtonPressed(RValue& r, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    MouseButton(r, argc, args, IO_MouseButtonPressed);
}
void F_DeviceMouseCheckButtonReleased(RValue& r, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    MouseButton(r, argc, args, IO_MouseButtonReleased);
}
int32_t DeviceArg(int argc, Args args) { return argc > 0 ? Arg_GetInt32(args, 0) : 0; }
void F_DeviceMouseX(RValue& r, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    r = double(IO_MouseRoomX(DeviceArg(argc, args)));
}
void F_DeviceMouseY(RValue& r, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    r = double(IO_MouseRoomY(DeviceArg(argc, args)));
}
void F_DeviceMouseRawX(RValue& r, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    const int32_t d = DeviceArg(argc, args);
    r = d >= 0 && d < IO_DEVICE_COUNT ? double(IO_DeviceMouseRawX(d)) : 0.0;
}
void F_DeviceMouseRawY(RValue& r, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    const int32_t d = DeviceArg(argc, args);
    r = d >= 0 && d < IO_DEVICE_COUNT ? double(IO_DeviceMouseRawY(d)) : 0.0;
}

// ---- Operating system and runtime --------------------------------------------------------------

void F_WindowHasFocus(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) {
    // Without a window the game is taken to have the focus.
    r = !MainWindow_Get() || Window_HasFocus() ? 1.0 : 0.0;
}
void F_OsIsPaused(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) { r = PauseEvent_IsRegistered() ? 1.0 : 0.0; }
// As a double the count of microseconds stays exact up to 2 to the power 53, about 285 years.
void F_GetTimer(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) { r = double(Timer_GetMicros()); }
void F_OsGetConfig(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) {
    // Both a null and an empty configuration name read as Default.
    RValue_SetString(&r, g_GameHeader.config && *g_GameHeader.config ? g_GameHeader.config : "Default");
}
void F_OsGetLanguage(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) {
    std::string language, region;
    Platform_Locale(&language, &region);
    // At most 15 bytes of the name are returned; the region goes unused here, and F_OsGetRegion
    // does the reverse.
    RValue_SetString(&r, language.substr(0, 15).c_str());
}
void F_OsGetRegion(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) {
    std::string language, region;
    Platform_Locale(&language, &region);
    RValue_SetString(&r, region.substr(0, 15).c_str());
}

void AddPointer(CDS_Map* map, const char* key, void* pointer) {
    RValue k, v;
    RValue_SetString(&k, key);
    RValue_SetPointer(&v, pointer);
    map->Add(k, v);
}

void F_OsGetInfo(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) {
    // Other threads add to maps under the same lock.
    DsMutexLock hold;
    // Each call makes a new map, and its index is what the script gets to read and destroy it. The
    // lock above lasts until the function returns, so other threads that take it do not find the
    // map half filled.
    const int32_t index = DsMap_CreateWithPairs(0);
    CDS_Map* map = DsMap_Get(index);
    r = double(index);
    if (!map) return;
    // Either may be null; every key is added all the same, so a script finds the same set of keys.
    GpuDevice* device = MainWindow_Device();
    PlatformWindow* window = MainWindow_Get();
    map->AddCString("video_adapter_description", 0.0, device ? device->Renderer().c_str() : "");
    for (const char* key : {"video_adapter_vendorid", "video_adapter_deviceid", "video_adapter_subsysid",
                            "video_adapter_revision", "video_adapter_dedicatedvideomemory",
                            "video_adapter_dedicatedsystemmemory", "video_adapter_sharedsystemmemory"})
        map->AddCString(key, 0.0, nullptr);
    AddPointer(map, "video_d3d11_device", device);  // as window_device gives it
    AddPointer(map, "video_d3d11_context", device ? device->NativeContext() : nullptr);
    AddPointer(map, "video_d3d11_swapchain", window ? window->NativeHandle() : nullptr);
    map->AddCString("udid", 0.0, OS_MachineIdentifier().c_str());
    map->AddCString("is64bit", 1.0, nullptr);
}

void F_OsIsNetworkConnected(RValue& r, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    // The argument is only checked to be 0 to 3, with 1 assumed when missing; it does not change
    // how the state is read. The result is set to false first, so the error path returns that.
    const int32_t attempt = argc > 0 ? Arg_GetInt32(args, 0) : 1;
    r = false;
    if (attempt < 0 || attempt > 3) {
        Runtime_ReportError("os_is_network_connected called with unsupported attempt_connection parameter (%d)\n",
                            attempt);
        return;
    }
    r = Platform_NetworkConnected();
}
void F_CodeIsCompiled(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) { r = g_CompiledCodeMode ? 1.0 : 0.0; }
void F_ZscReleaseMode(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    // Below 0.5, or without an argument, validation stays on; from 0.5 up it goes off. Data
    // structures and vertex buffers are switched together so that they do not disagree.
    const bool validating = !(argc > 0) || Arg_GetReal(args, 0) < 0.5;
    Ds_SetReleaseMode(!validating);
    VertexBuffer_SetReleaseMode(!validating);
}
// This and the three below give fixed answers; the table maps several names to F_ReturnZero, such
// as the tilt and keypad queries.
void F_ReturnMinusOne(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) { r = -1.0; }
void F_ReturnZero(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) { r = 0.0; }
void F_UrlGetDomain(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) { RValue_SetString(&r, "localhost"); }
void F_ExtensionStubfuncString(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) { RValue_SetString(&r, ""); }

// ---- Services without a back end ---------------------------------------------------------------

bool CloudArgsOk(int argc, Args args) {
    if (argc != 2) {
        Runtime_ReportError("Illegal argument count");
        return false;
    }
    if (!IsString(args[0]) && !IsString(args[1])) {
        Runtime_ReportError("Illegal argument type");
        return false;
    }
    return true;
}
// Only whether the file opens is checked: the request sends nothing, so it is never read whole.
void F_CloudFileSave(RValue& r, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    r = 0.0;
    if (!CloudArgsOk(argc, args)) return;
    // CloudArgsOk passes a call in which just one argument is text, so the first is tested again
    // before it is read as a string.
    const char* name = IsString(args[0]) ? Arg_GetString(args, 0) : "";
    if (!name) name = "";
    // A saved file is preferred to a bundled one of the same name. If neither exists path stays
    // empty, nothing is opened and the error below is printed; r is still 0.
    char path[4096] = {};
    if (LoadSave_SaveFileExists(name))
        LoadSave_SavePath(path, sizeof path, name);
    else if (LoadSave_BundleFileExists(name))
        LoadSave_BundlePath(path, sizeof path, name);
    FILE* f = path[0] ? std::fopen(path, "rb") : nullptr;
    if (!f) {
        g_DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    std::fclose(f);
    r = double(Async_CurrentRequestId());
}
void F_CloudStringSave(RValue& r, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    r = 0.0;
    if (!CloudArgsOk(argc, args)) return;
    r = double(Async_CurrentRequestId());
}
void F_CloudSynchronise(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) { r = double(Async_CurrentRequestId()); }
void F_AnalyticsEvent(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    if (argc > 0) (void)Arg_GetString(args, 0);
}
void F_AnalyticsEventExt(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    if (argc > 0) (void)Arg_GetString(args, 0);
    // Walks the pairs after the event name. With 5 arguments it checks 1 with 2 and 3 with 4; with
    // 4 the last one has no partner and is not looked at. The first bad pair reports an error and
    // ends the check.
    for (int i = 1; i + 1 < argc; i += 2) {
        const uint32_t kind = args[i + 1].kind & KIND_MASK;
        const bool number = kind == KIND_REAL || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
        if (!IsString(args[i]) || !number) {
            Runtime_ReportError("malformed analytics parameter must be string, number pair");
            return;
        }
    }
}
void F_ShopLeaveRating(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    for (int i = 0; i < argc && i < 4; ++i) (void)Arg_GetString(args, i);
}
void F_OsLockOrientation(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) { r = 0.0; }
void F_OsSetOrientationLock(RValue& r, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    for (int i = 0; i < argc && i < 2; ++i) (void)Arg_GetBool(args, i);
    r = 0.0;
}
void F_OsPowersaveEnable(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    if (argc > 0) (void)Arg_GetBool(args, 0);
}

// ---- URL opening -------------------------------------------------------------------------------

bool StartsWithNoCase(const char* s, const char* prefix) {
    // Only s is lowered, so prefix must be given in lower case. If s ends first the answer is no.
    // The cast is needed because tolower is undefined for negative char values.
    for (; *prefix; ++s, ++prefix)
        if (!*s || std::tolower(static_cast<unsigned char>(*s)) != *prefix) return false;
    return true;
}

int32_t Launch(const std::string& url) {
    // 0 means only that xdg-open was started, not that it showed the address. url_open passes this
    // number on to the script.
    if (Platform_Spawn("xdg-open", {url})) return 0;
    g_DebugConsole->Output("OpenURL: xdg-open could not be started.\n");
    return 1;
}

void F_UrlOpen(RValue& r, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    r = 0.0;
    if (argc != 1) {
        Runtime_ReportError("Illegal argument count");
        return;
    }
    if (!IsString(args[0])) {
        Runtime_ReportError("Illegal argument type");
        return;
    }
    const char* s = Arg_GetString(args, 0);
    if (!s) s = "";
    const char* colon = std::strchr(s, ':');
    // Without a colon the text is taken as a file name, and so is one with a single character
    // before the colon, which is a drive letter as in C:/a.txt; http has four. A saved file again
    // goes before a bundled one.
    if (!colon || colon - s == 1) {
        char path[4096] = {};
        if (LoadSave_SaveFileExists(s))
            LoadSave_SavePath(path, sizeof path, s);
        else if (LoadSave_BundleFileExists(s))
            LoadSave_BundlePath(path, sizeof path, s);
        else {
            Runtime_ReportError(
                "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
                "included file.");
            return;
        }
        if (path[0]) {
            r = double(Launch(Url_FromFilePath(path)));
            return;
        }
    }
    // Matches in either case, so JavaScript: is refused like javascript:. The game's own files
    // were launched above and do not get here.
    if (StartsWithNoCase(s, "file:/") || StartsWithNoCase(s, "javascript:")) {
        Runtime_ReportError("Requested URI protocol is not supported.");
        return;
    }
    r = double(Launch(Url_Normalise(s)));
}
// The extra arguments are never looked at; without any the count error of url_open follows.
void F_UrlOpenExt(RValue& r, VXObjectBase* self, VXObjectBase* other, int argc, Args args) {
    F_UrlOpen(r, self, other, argc >= 1 ? 1 : 0, args);
}

// ---- Variables ---------------------------------------------------------------------------------

bool GV_OsType(VXObjectBase*, int32_t, RValue* out) {
    *out = 0.0;
    return true;
}
bool GV_MinusOne(VXObjectBase*, int32_t, RValue* out) {
    *out = -1.0;
    return true;
}
bool GV_OsVersion(VXObjectBase*, int32_t, RValue* out) {
    *out = double(Platform_KernelVersion());
    return true;
}
bool GV_BrowserWidth(VXObjectBase*, int32_t, RValue* out) {
    int32_t w = 0, h = 0;
    GR_BackBufferSize(&w, &h);
    *out = double(w);
    return true;
}
bool GV_BrowserHeight(VXObjectBase*, int32_t, RValue* out) {
    int32_t w = 0, h = 0;
    GR_BackBufferSize(&w, &h);
    *out = double(h);
    return true;
}

// The null in the last place is where a setter would go, which makes these variables read-only.
void AddOSVariables() {
    Variable_BuiltIn_Add("os_type", GV_OsType, nullptr);
    Variable_BuiltIn_Add("os_device", GV_MinusOne, nullptr);
    Variable_BuiltIn_Add("os_version", GV_OsVersion, nullptr);
    Variable_BuiltIn_Add("os_browser", GV_MinusOne, nullptr);
    Variable_BuiltIn_Add("browser_width", GV_BrowserWidth, nullptr);
    Variable_BuiltIn_Add("browser_height", GV_BrowserHeight, nullptr);
}

// The function registered under a public name earlier (by the input group), for its twin here.
BuiltinFunction Registered(const char* name, int32_t* count) {
    int32_t id = -1;
    // An unknown name returns null and leaves count alone. The caller then skips the twin, so the
    // input group must register first or the Vantry virtual key names are missing.
    if (!Function_Find(name, &id)) return nullptr;
    BuiltinFunctionEntry* entry = nullptr;
    BuiltinFunction function = nullptr;
    Function_GetEntry(id, &entry, &function, count);
    return function;
}

}  // namespace

std::string Url_FromFilePath(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            // High four bits, then low four: a space is 0x20, so %20. The loop goes byte by byte,
            // so a two-byte UTF-8 letter becomes two escapes; é, bytes C3 A9, gives %C3%A9.
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

std::string Url_Normalise(const std::string& address) {
    std::string s = address;
    for (char& c : s)
        if (c == '\\') c = '/';
    size_t at = s.find("//");
    while (at != std::string::npos) {
        if (at == 0 || s[at - 1] != ':') {
            s.erase(at, 1);
            at = s.find("//", at);
        } else {
            at = s.find("//", at + 1);
        }
    }
    return s;
}

std::string OS_MachineIdentifier(const char* path) {
    std::string id;
    if (!Platform_MachineId(&id, path)) return "NOT SUPPORTED";
    SHA1Context sha;
    SHA1Reset(&sha);
    SHA1Input(&sha, reinterpret_cast<const uint8_t*>(id.data()), id.size());
    // Finishes the hash; the words below are the digest only after this call.
    SHA1Result(&sha);
    char hex[9];
    std::string out;
    for (uint32_t word : sha.intermediate) {
        // Eight digits with leading zeros for each of SHA-1's five words give 40, and the 16 bytes
        // below give 32 more, so the result is 72 characters. hex has room for eight digits and
        // the ending zero.
        std::snprintf(hex, sizeof hex, "%08x", word);
        out += hex;
    }
    for (int i = 4; i < 20; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", g_GameHeader.gameIdBlock[i]);
        out += hex;
    }
    return out;
}

// Adds functions in three runs, whose order sets their indices: surface, GUI and mouse first, then
// the virtual key twins, then the rest. A twin is a second entry with the same function, so a
// change to a handler changes both names. The OS variables are not added here;
// OSVariables_Register has to be called for them.
void OSBuiltins_Register() {
    static const BuiltinDef kSurfaceAndGui[] = {
        {"application_surface_enable", F_ApplicationSurfaceEnable, 1},
        {"application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0},
        {"application_surface_draw_enable", F_ApplicationSurfaceDrawEnable, 1},
        {"application_get_position", F_ApplicationGetPosition, 0},
        {"display_set_gui_size", F_DisplaySetGuiSize, 2},
        {"display_set_gui_maximise", F_DisplaySetGuiMaximise, 2},
        {"display_set_gui_maximize", F_DisplaySetGuiMaximise, 2},
        {"display_get_gui_width", F_DisplayGetGuiWidth, 0},
        {"display_get_gui_height", F_DisplayGetGuiHeight, 0},
        {"device_mouse_x_to_gui", F_DeviceMouseXToGui, 1},
        {"device_mouse_y_to_gui", F_DeviceMouseYToGui, 1},
        {"display_get_dpi_x", F_DisplayGetDpiX, 0},
        {"display_get_dpi_y", F_DisplayGetDpiY, 0},
        // Mouse devices, each with its twin.
        {"device_mouse_check_button", F_DeviceMouseCheckButton, 2},
        {"Vantry_MouseCheckButton", F_DeviceMouseCheckButton, 2},
        {"device_mouse_check_button_pressed", F_DeviceMouseCheckButtonPressed, 2},
        {"Vantry_MouseCheckButtonPressed", F_DeviceMouseCheckButtonPressed, 2},
        {"device_mouse_check_button_released", F_DeviceMouseCheckButtonReleased, 2},
        {"Vantry_MouseCheckButtonReleased", F_DeviceMouseCheckButtonReleased, 2},
        {"device_mouse_x", F_DeviceMouseX, 1},
        {"Vantry_MouseX", F_DeviceMouseX, 1},
        {"device_mouse_y", F_DeviceMouseY, 1},
        {"Vantry_MouseY", F_DeviceMouseY, 1},
        {"device_mouse_raw_x", F_DeviceMouseRawX, 1},
        {"Vantry_MouseXRaw", F_DeviceMouseRawX, 1},
        {"device_mouse_raw_y", F_DeviceMouseRawY, 1},
        {"Vantry_MouseYRaw", F_DeviceMouseRawY, 1},
    };
    Function_AddGroup(kSurfaceAndGui, static_cast<int32_t>(std::size(kSurfaceAndGui)));

    // The virtual keys' public names belong to the input group; their twins share its functions.
    static const char* const kVirtualKeyTwins[][2] = {
        {"Vantry_AddVirtualKey", "virtual_key_add"},
        {"Vantry_DeleteVirtualKey", "virtual_key_delete"},
        {"Vantry_ShowVirtualKey", "virtual_key_show"},
        {"Vantry_HideVirtualKey", "virtual_key_hide"},
    };
    for (const auto& twin : kVirtualKeyTwins) {
        int32_t count = 0;
        // The twin takes its argument count from the function it copies, so the two cannot drift
        // apart.
        if (BuiltinFunction f = Registered(twin[1], &count)) Function_Add(twin[0], f, count);
    }

    static const BuiltinDef kSystem[] = {
        {"window_has_focus", F_WindowHasFocus, 0},
        {"os_is_paused", F_OsIsPaused, 0},
        {"get_timer", F_GetTimer, 0},
        {"Vantry_GetTimer", F_GetTimer, 0},
        {"os_get_config", F_OsGetConfig, 0},
        {"Vantry_GetConfig", F_OsGetConfig, 0},
        {"os_get_language", F_OsGetLanguage, 0},
        {"os_get_region", F_OsGetRegion, 0},
        {"os_get_info", F_OsGetInfo, 0},
        {"os_is_network_connected", F_OsIsNetworkConnected, 0},
        {"code_is_compiled", F_CodeIsCompiled, 0},
        {"zsc_release_mode", F_ZscReleaseMode, 1},
        {"Vantry_GetDevice", F_ReturnMinusOne, 0},
        {"url_get_domain", F_UrlGetDomain, 1},
        {"extension_stubfunc_string", F_ExtensionStubfuncString, 0},
        {"device_get_tilt_x", F_ReturnZero, 0},
        {"Vantry_GetTiltX", F_ReturnZero, 0},
        {"device_get_tilt_y", F_ReturnZero, 0},
        {"Vantry_GetTiltY", F_ReturnZero, 0},
        {"device_get_tilt_z", F_ReturnZero, 0},
        {"Vantry_GetTiltZ", F_ReturnZero, 0},
        {"device_is_keypad_open", F_ReturnZero, 0},
        {"Vantry_IsKeypadOpen", F_ReturnZero, 0},
        {"cloud_file_save", F_CloudFileSave, 2},
        {"cloud_string_save", F_CloudStringSave, 2},
        {"cloud_synchronise", F_CloudSynchronise, 0},
        {"analytics_event", F_AnalyticsEvent, 1},
        {"analytics_event_ext", F_AnalyticsEventExt, -1},
        {"shop_leave_rating", F_ShopLeaveRating, 4},
        {"os_lock_orientation", F_OsLockOrientation, 1},
        {"os_set_orientation_lock", F_OsSetOrientationLock, 2},
        {"os_powersave_enable", F_OsPowersaveEnable, 1},
        // URL opening.
        {"url_open", F_UrlOpen, 1},
        {"Vantry_OpenURL", F_UrlOpen, 1},
        {"url_open_ext", F_UrlOpenExt, 2},
        {"Vantry_OpenURL_ext", F_UrlOpenExt, 2},
        {"url_open_full", F_UrlOpenExt, 3},
        {"Vantry_OpenURL_full", F_UrlOpenExt, 3},
    };
    Function_AddGroup(kSystem, static_cast<int32_t>(std::size(kSystem)));
}

// The handler itself sits in the unnamed namespace, so other source files reach it through this.
BuiltinFunction OSBuiltins_WindowHasFocus() { return F_WindowHasFocus; }


void OSVariables_Register() { AddOSVariables(); }
