// The display_* and window_* built-ins of the graphics group: thin wrappers over the window
// metrics, the window's timing settings and the display.
#include "host/builtins_window.h"

#include <iterator>
#include <vector>

#include "devices/io_state.h"
#include "host/main_window.h"
#include "host/window_metrics.h"
#include "platform/window.h"
#include "runtime/array.h"
#include "runtime/convert.h"
#include "runtime/function_table.h"
#include "runtime/shared_string.h"
#include "runtime/timing.h"

namespace {

using Args = RValue*;

int32_t IntArg(int argc, Args args, int n) { return argc > n ? Arg_GetInt32(args, n) : 0; }

void F_DisplayGetWidth(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) {
    int32_t w = 0, h = 0;
    Platform_ScreenSize(&w, &h);
    r = w;
}
void F_DisplayGetHeight(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) {
    int32_t w = 0, h = 0;
    Platform_ScreenSize(&w, &h);
    r = h;
}
void F_DisplayGetFrequency(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) {
    PlatformWindow* w = MainWindow_Get();
    r = w ? double(w->RefreshRate()) : 0.0;
}
void F_DisplayGetOrientation(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) { r = 0.0; }

// Anti-aliasing has no effect on this renderer; vertical sync is a wish the frame loop chooses
// the swap interval from.
void F_DisplayReset(RValue& r, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    (void)r;
    (void)IntArg(argc, args, 0);
    MainWindow_SetVsyncWanted(argc > 1 && Arg_GetBool(args, 1));
    GR_Window_ResetDisplayIn(1);
}
void F_DisplayMouseGetX(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) {
    int32_t x = 0, y = 0;
    Platform_GlobalMouse(&x, &y);
    r = x;
}
void F_DisplayMouseGetY(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) {
    int32_t x = 0, y = 0;
    Platform_GlobalMouse(&x, &y);
    r = y;
}
void F_DisplayMouseSet(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    const int32_t x = IntArg(argc, args, 0), y = IntArg(argc, args, 1);
    if (MainWindow_Get() && MainWindow_HasFocus()) Platform_WarpMouseGlobal(x, y);
}
void F_DisplaySetTimingMethod(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    const int32_t method = IntArg(argc, args, 0);
    if (method == 0) MainWindow_SetSleepTiming(true);
    if (method == 1) MainWindow_SetSleepTiming(false);
}
void F_DisplayGetTimingMethod(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) {
    r = MainWindow_Pacing().timingMethodSleep ? 0.0 : 1.0;
}
void F_DisplaySetSleepMargin(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    Timing_SetSleepMargin(IntArg(argc, args, 0));
}
void F_DisplayGetSleepMargin(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) { r = Timing_GetSleepMargin(); }
void F_ReturnZero(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) { r = 0.0; }
void F_ReturnOne(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) { r = 1.0; }
void F_NoEffect(RValue&, VXObjectBase*, VXObjectBase*, int, Args) {}

void F_WindowGetWidth(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) { r = GR_Window_GetClientWidth(); }
void F_WindowGetHeight(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) { r = GR_Window_GetClientHeight(); }
void F_WindowGetX(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) { r = GR_Window_GetX(); }
void F_WindowGetY(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) { r = GR_Window_GetY(); }
void F_WindowSetPosition(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    GR_Window_SetPosition(IntArg(argc, args, 0), IntArg(argc, args, 1));
}
void F_WindowSetSize(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    GR_Window_SetSize(IntArg(argc, args, 0), IntArg(argc, args, 1));
}
void F_WindowSetRectangle(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    GR_Window_SetRectangle(IntArg(argc, args, 0), IntArg(argc, args, 1), IntArg(argc, args, 2),
                           IntArg(argc, args, 3));
}
void F_WindowCenter(RValue&, VXObjectBase*, VXObjectBase*, int, Args) { GR_Window_Center(); }
void F_WindowSetFullscreen(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    GR_Window_SetFullscreen(argc > 0 && Arg_GetBool(args, 0));
}
void F_WindowGetFullscreen(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) {
    r = GR_Window_GetFullscreen() ? 1.0 : 0.0;
}
void F_WindowSetShowborder(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    GR_Window_SetShowBorder(argc > 0 && Arg_GetBool(args, 0));
}
void F_WindowGetShowborder(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) {
    r = GR_Window_GetShowBorder() ? 1.0 : 0.0;
}
void F_WindowSetCaption(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    GR_Window_SetCaption(argc > 0 ? Arg_GetString(args, 0) : "");
}
void F_WindowGetCaption(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) {
    RValue_SetString(&r, GR_Window_GetCaption());
}
void F_WindowSetCursor(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    GR_Window_SetCursor(IntArg(argc, args, 0));
}
void F_WindowGetCursor(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) { r = GR_Window_GetCursor(); }
void F_WindowSetColour(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    GR_Window_SetColour(static_cast<uint32_t>(IntArg(argc, args, 0)));
}
void F_WindowGetColour(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) { r = double(GR_Window_GetColour()); }
void F_WindowSetMinWidth(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    GR_Window_SetMinWidth(IntArg(argc, args, 0));
}
void F_WindowSetMaxWidth(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    GR_Window_SetMaxWidth(IntArg(argc, args, 0));
}
void F_WindowSetMinHeight(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    GR_Window_SetMinHeight(IntArg(argc, args, 0));
}
void F_WindowSetMaxHeight(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    GR_Window_SetMaxHeight(IntArg(argc, args, 0));
}
void F_WindowMouseGetX(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) { r = GR_Window_GetMouseX(); }
void F_WindowMouseGetY(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) { r = GR_Window_GetMouseY(); }
void F_WindowMouseSet(RValue&, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    GR_Window_SetMousePosition(IntArg(argc, args, 0), IntArg(argc, args, 1));
}
void F_WindowViewMouseGetX(RValue& r, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    r = GR_View_GetMouseX(IntArg(argc, args, 0));
}
void F_WindowViewMouseGetY(RValue& r, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    r = GR_View_GetMouseY(IntArg(argc, args, 0));
}
void F_WindowViewsMouseGetX(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) { r = IO_MouseRoomX(0); }
void F_WindowViewsMouseGetY(RValue& r, VXObjectBase*, VXObjectBase*, int, Args) { r = IO_MouseRoomY(0); }
void F_WindowGetVisibleRects(RValue& r, VXObjectBase*, VXObjectBase*, int argc, Args args) {
    auto real = [&](int n) { return argc > n ? Arg_GetReal(args, n) : 0.0; };
    std::vector<double> values;
    GR_Display_GetRects(real(0), real(1), real(2), real(3), &values);
    RefDynamicArrayOfRValue* a = Array_Create(&r, static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) a->elements[i] = values[i];
}

const BuiltinDef kDisplayBuiltins[] = {
    {"display_get_width", F_DisplayGetWidth, 0},
    {"display_get_height", F_DisplayGetHeight, 0},
    {"display_get_frequency", F_DisplayGetFrequency, 0},
    {"display_get_orientation", F_DisplayGetOrientation, 0},
    {"display_reset", F_DisplayReset, 1},
    {"display_mouse_get_x", F_DisplayMouseGetX, 0},
    {"display_mouse_get_y", F_DisplayMouseGetY, 0},
    {"display_mouse_set", F_DisplayMouseSet, 2},
    {"display_set_timing_method", F_DisplaySetTimingMethod, 1},
    {"display_get_timing_method", F_DisplayGetTimingMethod, 0},
    {"display_set_sleep_margin", F_DisplaySetSleepMargin, 1},
    {"display_get_sleep_margin", F_DisplayGetSleepMargin, 0},
    {"display_set_windows_alternate_sync", F_ReturnZero, 1},
    {"display_set_ui_visibility", F_ReturnZero, 1},
};

const BuiltinDef kWindowBuiltins[] = {
    {"window_get_width", F_WindowGetWidth, 0},
    {"window_get_height", F_WindowGetHeight, 0},
    {"window_get_x", F_WindowGetX, 0},
    {"window_get_y", F_WindowGetY, 0},
    {"window_set_position", F_WindowSetPosition, 2},
    {"window_set_size", F_WindowSetSize, 2},
    {"window_set_rectangle", F_WindowSetRectangle, 4},
    {"window_center", F_WindowCenter, 0},
    {"window_set_fullscreen", F_WindowSetFullscreen, 1},
    {"window_get_fullscreen", F_WindowGetFullscreen, 0},
    {"window_set_showborder", F_WindowSetShowborder, 1},
    {"window_get_showborder", F_WindowGetShowborder, 0},
    {"window_set_caption", F_WindowSetCaption, 1},
    {"window_get_caption", F_WindowGetCaption, 0},
    {"window_set_cursor", F_WindowSetCursor, 1},
    {"window_get_cursor", F_WindowGetCursor, 0},
    {"window_set_colour", F_WindowSetColour, 1},
    {"window_set_color", F_WindowSetColour, 1},
    {"window_get_colour", F_WindowGetColour, 0},
    {"window_get_color", F_WindowGetColour, 0},
    {"window_set_min_width", F_WindowSetMinWidth, 1},
    {"window_set_max_width", F_WindowSetMaxWidth, 1},
    {"window_set_min_height", F_WindowSetMinHeight, 1},
    {"window_set_max_height", F_WindowSetMaxHeight, 1},
    {"window_mouse_get_x", F_WindowMouseGetX, 0},
    {"window_mouse_get_y", F_WindowMouseGetY, 0},
    {"window_mouse_set", F_WindowMouseSet, 2},
    {"window_view_mouse_get_x", F_WindowViewMouseGetX, 1},
    {"window_view_mouse_get_y", F_WindowViewMouseGetY, 1},
    {"window_views_mouse_get_x", F_WindowViewsMouseGetX, 0},
    {"window_views_mouse_get_y", F_WindowViewsMouseGetY, 0},
    {"window_get_visible_rects", F_WindowGetVisibleRects, 4},
    {"window_get_visible", F_ReturnOne, 0},
    {"window_get_showicons", F_ReturnZero, 0},
    {"window_get_stayontop", F_ReturnZero, 0},
    {"window_get_sizeable", F_ReturnZero, 0},
    {"window_set_visible", F_NoEffect, 1},
    {"window_set_showicons", F_NoEffect, 1},
    {"window_set_stayontop", F_NoEffect, 1},
    {"window_set_sizeable", F_NoEffect, 1},
    {"window_default", F_NoEffect, 0},
    {"window_view_mouse_set", F_NoEffect, 3},
    {"window_views_mouse_set", F_NoEffect, 2},
};

}  // namespace

BuiltinFunction WindowBuiltins_DisplayGetOrientation() { return F_DisplayGetOrientation; }

void WindowBuiltins_Register() {
    Function_AddGroup(kDisplayBuiltins, static_cast<int32_t>(std::size(kDisplayBuiltins)));
    Function_AddGroup(kWindowBuiltins, static_cast<int32_t>(std::size(kWindowBuiltins)));
}
