// The surface drawing built-ins, and the surface, pixel and texture built-ins: creating,
// resizing, freeing and targeting surfaces, copies between them, pixel reads, PNG saves of
// surfaces and the screen, and texture-page queries.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "render/builtins_graphics.h"
#include "render/builtins_graphics_args.h"
#include "render/draw_state.h"
#include "render/gpu_utils.h"
#include "render/graphics.h"
#include "render/image_decode.h"
#include "render/matrix.h"
#include "render/render_state.h"
#include "render/surface.h"
#include "render/surface_pixels.h"
#include "render/targets.h"
#include "render/texture.h"
#include "render/texture_page.h"
#include "render/tpage_entry.h"
#include "render/texture_ref.h"
#include "runtime/array_routines.h"
#include "render/views.h"
#include "render/write_png.h"
#include "runtime/array.h"
#include "runtime/context_vars.h"
#include "runtime/error.h"
#include "runtime/function_table.h"

using gfxargs::B;
using gfxargs::F;
using gfxargs::I;
using gfxargs::S;
using gfxargs::T;

namespace {

// Repeated from builtins_graphics.cpp because a macro ends with its source file. A body that
// returns early leaves result as the caller passed it unless it has filled it in first.
#define GFX_BUILTIN(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

constexpr const char* kNoSurface = "Trying to use non-existing surface.";
// Despite the name, F_SurfaceResize applies this limit to whatever surface it is given, not just
// the application surface.
constexpr int32_t kMaxAppSurfaceSide = 8192;


// A note for the debugger, when one is listening.
template <typename... A>
void DebugNote(const char* format, A... args) {
    // The hook is fetched and tested first, so nothing is formatted when nobody listens.
    void (*note)(const char*) = GR_Surface_ViewHooks().debugNote;
    if (!note) return;
    char text[96];
    // snprintf cuts the message at 95 characters and the terminator, so a long one is shortened
    // and cannot overrun text. The buffer lives on the stack, so a hook that wants to keep the
    // message has to copy it before returning.
    std::snprintf(text, sizeof text, format, args...);
    note(text);
}

// The surface named by argument 0; reports and answers false when there is none.
bool SurfaceArg(RValue* args, int argc, int32_t* id) {
    *id = I(args, argc, 0);
    // The id is stored before this test, but callers may use it only after a true answer.
    if (GR_Surface_Exists(*id)) return true;
    Runtime_ReportError("%s", kNoSurface);
    return false;
}

// ---- Surface drawing ----

GFX_BUILTIN(F_DrawSurface) {
    (void)result;
    int32_t id;
    // SurfaceArg has already reported the missing surface when it answers false, so the built-in
    // only has to leave. The other drawing built-ins that call it rely on the same thing.
    if (!SurfaceArg(args, argc, &id)) return;
    GR_Surface_Draw(id, F(args, argc, 1), F(args, argc, 2));
}
GFX_BUILTIN(F_DrawSurfaceExt) {
    (void)result;
    int32_t id;
    if (!SurfaceArg(args, argc, &id)) return;
    GR_Surface_DrawExt(id, F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4), F(args, argc, 5),
                       I(args, argc, 6), F(args, argc, 7));
}
GFX_BUILTIN(F_DrawSurfaceStretched) {
    (void)result;
    int32_t id;
    if (!SurfaceArg(args, argc, &id)) return;
    // Fills in what F_DrawSurfaceStretchedExt reads from arguments 5 and 6: white, and the alpha
    // last set with draw_set_alpha.
    GR_Surface_DrawStretched(id, F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4), 0xFFFFFF,
                             GR_Draw_GetAlpha());
}
GFX_BUILTIN(F_DrawSurfaceStretchedExt) {
    (void)result;
    int32_t id;
    if (!SurfaceArg(args, argc, &id)) return;
    GR_Surface_DrawStretched(id, F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                             I(args, argc, 5), F(args, argc, 6));
}
GFX_BUILTIN(F_DrawSurfacePart) {
    (void)result;
    // Fills in the four values that the _ext form takes from arguments 7 to 10: both scales 1,
    // white, and the current drawing alpha.
    GR_Surface_DrawPart(I(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                        F(args, argc, 5), F(args, argc, 6), 1.0f, 1.0f, 0xFFFFFF, GR_Draw_GetAlpha());
}
GFX_BUILTIN(F_DrawSurfacePartExt) {
    (void)result;
    GR_Surface_DrawPart(I(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                        F(args, argc, 5), F(args, argc, 6), F(args, argc, 7), F(args, argc, 8), I(args, argc, 9),
                        F(args, argc, 10));
}
GFX_BUILTIN(F_DrawSurfaceGeneral) {
    (void)result;
    int32_t id;
    if (!SurfaceArg(args, argc, &id)) return;
    // After the id come nine floats at 1 to 9, four integer colours at 10 to 13 and a last float
    // at 14; with the id that makes the 15 in the table.
    GR_Surface_DrawGeneral(id, F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                           F(args, argc, 5), F(args, argc, 6), F(args, argc, 7), F(args, argc, 8), F(args, argc, 9),
                           I(args, argc, 10), I(args, argc, 11), I(args, argc, 12), I(args, argc, 13),
                           F(args, argc, 14));
}
// The room's size and the surface of a tiled draw; false without a room or a surface.
bool TiledArgs(RValue* args, int argc, int32_t* id, float* roomWidth, float* roomHeight) {
    // The && chain sets the order: with no hook or no room the draw ends quietly, and a missing
    // surface is reported only when there is a room. The two sizes count as set only after a true
    // answer, since the callers leave them uninitialised.
    const auto roomSize = GR_Surface_ViewHooks().roomSize;
    return roomSize && roomSize(roomWidth, roomHeight) && SurfaceArg(args, argc, id);
}
GFX_BUILTIN(F_DrawSurfaceTiled) {
    (void)result;
    float roomWidth, roomHeight;
    int32_t id;
    if (!TiledArgs(args, argc, &id, &roomWidth, &roomHeight)) return;
    // The area passed runs from 0, 0 to the room's width and height, so it depends on the room and
    // not on the current view or target.
    GR_Surface_DrawTiled(id, F(args, argc, 1), F(args, argc, 2), 1.0f, 1.0f, true, true, 0.0f, 0.0f, roomWidth,
                         roomHeight, 0xFFFFFF, GR_Draw_GetAlpha());
}
GFX_BUILTIN(F_DrawSurfaceTiledExt) {
    (void)result;
    float roomWidth, roomHeight;
    int32_t id;
    if (!TiledArgs(args, argc, &id, &roomWidth, &roomHeight)) return;
    GR_Surface_DrawTiled(id, F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4), true, true, 0.0f,
                         0.0f, roomWidth, roomHeight, I(args, argc, 5), F(args, argc, 6));
}

// ---- Surfaces ----

GFX_BUILTIN(F_SurfaceCreate) {
    const int32_t w = I(args, argc, 0), h = I(args, argc, 1);
    // Checked before the format is even read, so GR_Surface_Create is only reached with both sides
    // at least 1.
    if (w <= 0 || h <= 0) {
        Runtime_ReportError(
            "Can't create a surface with either a width or height with a value less than or equal to zero");
        result = 0.0;
        return;
    }
    // The format is optional, which is why the table lists this built-in with a count of -1: with
    // two arguments the surface is RGBA8.
    const int32_t format = argc > 2 ? I(args, argc, 2) : eSurfaceFormat_RGBA8Unorm;
    // Two separate questions: whether the number names a format at all, and then whether the
    // platform can make it. Asking in this order means that GR_Surface_FormatIsSupported is only
    // given known formats.
    if (!GR_Surface_IsValidFormat(format)) {
        result = 0.0;
        Runtime_ReportError("Surface can't be created with format %d\n", format);
        return;
    }
    if (!GR_Surface_FormatIsSupported(format)) {
        result = 0.0;
        Runtime_ReportError("Platform doesn't support surface created with format %d\n", format);
        return;
    }
    const int32_t id = GR_Surface_Create(w, h, -1, format);
    result = static_cast<double>(id);
    DebugNote("Create %ix%i surface (id %i)", w, h, id);
}
GFX_BUILTIN(F_SurfaceCreateExt) {
    (void)args, (void)argc;
    // Stored before the report, so -1 is the answer even if the report does not return. The
    // arguments are never looked at.
    result = -1.0;
    Runtime_ReportError("surface_create_ext() not supported");
}
GFX_BUILTIN(F_SurfaceFree) {
    (void)result;
    const int32_t id = I(args, argc, 0);
    // A negative id is passed over without a report, so a script may free a variable that still
    // holds -1.
    if (id < 0) return;
    // Refused while the surface is on the target stack, because drawing, and the later return to
    // it, would refer to a surface that is gone.
    if (GR_Surface_IsTargeted(id)) {
        Runtime_ReportError(
            "Surface in use via surface_set_target(). It can not be freed until it has been removed from the surface "
            "stack.");
        return;
    }
    GR_Surface_Free(id, false);
    DebugNote("Free surface (id %i)", id);
}
GFX_BUILTIN(F_SurfaceExists) {
    result = GR_Surface_Exists(I(args, argc, 0)) ? 1.0 : 0.0;
}
GFX_BUILTIN(F_SurfaceResize) {
    const int32_t id = I(args, argc, 0), w = I(args, argc, 1), h = I(args, argc, 2);
    // 8192 by 8192 passes, 8193 by 1 does not. The test comes before the application surface
    // branch, so a bad size is never recorded in its settings.
    if (w < 1 || h < 1 || w > kMaxAppSurfaceSide || h > kMaxAppSurfaceSide) {
        Runtime_ReportError("Invalid surface dimensions");
        return;
    }
    // Until the first frame is drawn the application surface is not made and reads as -1: a
    // resize of it then is recorded for its making.
    const bool appNotMadeYet = id == -1 && g_ApplicationSurface == -1 && AppSurface().enabled;
    if (GR_IsApplicationSurface(id) || appNotMadeYet) {
        // The room draw makes it again at the next frame.
        AppSurfaceSettings& app = AppSurface();
        // Nothing is resized yet: the sizes are only recorded, in both the requested and the
        // pending fields, and the flag below marks them as waiting. The 1 returned here therefore
        // means accepted, and a script that asks for the width straight away may still get the old
        // one.
        app.requestedWidth = app.pendingWidth = w;
        app.requestedHeight = app.pendingHeight = h;
        app.resizePending = true;
        result = 1.0;
        return;
    }
    // Has to come after the application surface branch: before its first making that surface has
    // the id -1 and would be reported as missing here.
    if (!GR_Surface_Exists(id)) {
        Runtime_ReportError("Surface does not exist");
        return;
    }
    if (GR_Surface_Resize(id, w, h)) {
        result = 1.0;
        DebugNote("Resize surface to %ix%i (id %i)", w, h, id);
    }
}
GFX_BUILTIN(F_SurfaceFormatIsSupported) {
    const int32_t format = I(args, argc, 0);
    // && stops at an invalid number, so the platform question is asked only about known formats.
    // Where F_SurfaceCreate reports an error, this query just answers 0.
    result = GR_Surface_IsValidFormat(format) && GR_Surface_FormatIsSupported(format) ? 1.0 : 0.0;
}
GFX_BUILTIN(F_SurfaceGetFormat) {
    result = static_cast<double>(GR_Surface_GetFormat(I(args, argc, 0)));
}
GFX_BUILTIN(F_SurfaceGetWidth) {
    result = static_cast<double>(GR_Surface_GetWidth(I(args, argc, 0)));
}
GFX_BUILTIN(F_SurfaceGetHeight) {
    result = static_cast<double>(GR_Surface_GetHeight(I(args, argc, 0)));
}
GFX_BUILTIN(F_SurfaceGetTexture) {
    const int32_t texture = GR_Surface_GetTexture(I(args, argc, 0));
    // The page id travels as a pointer value, which the texture built-ins read back with
    // Arg_GetPtrOrNumber. Widening through intptr_t keeps the sign, so -1 stays -1.
    RValue_SetPointer(&result, reinterpret_cast<void*>(static_cast<intptr_t>(texture)));
}
GFX_BUILTIN(F_SurfaceGetTarget) {
    (void)args, (void)argc;
    result = static_cast<double>(GR_Surface_GetTarget());
}
GFX_BUILTIN(F_SurfaceGetTargetExt) {
    result = static_cast<double>(GR_Surface_GetTargetExt(I(args, argc, 0)));
}
GFX_BUILTIN(F_SurfaceSetTarget) {
    // Fixed to slot 0, where the _ext form takes the slot from the script. Targets are kept on a
    // stack, so each successful set needs its own surface_reset_target.
    result = GR_Surface_SetTarget(0, I(args, argc, 0)) ? 1.0 : 0.0;
}
GFX_BUILTIN(F_SurfaceSetTargetExt) {
    // Separate variables make sure that the slot is converted before the id.
    const int32_t slot = I(args, argc, 0), id = I(args, argc, 1);
    result = GR_Surface_SetTarget(slot, id) ? 1.0 : 0.0;
}
GFX_BUILTIN(F_SurfaceResetTarget) {
    (void)args, (void)argc;
    result = GR_Surface_ResetTarget() ? 1.0 : 0.0;
}
GFX_BUILTIN(F_SurfaceDepthDisable) {
    (void)result;
    // The script's flag means disabled and the stored one means enabled, so it is flipped here and
    // flipped back in F_SurfaceGetDepthDisable. Both places have to change together.
    g_SurfaceDepthBuffers = !B(args, argc, 0);
}
GFX_BUILTIN(F_SurfaceGetDepthDisable) {
    (void)args, (void)argc;
    result = g_SurfaceDepthBuffers ? 0.0 : 1.0;
}

// Replaces dest pixels at (x, y) with the source rectangle (no blending, whatever the ids).
void CopyRect(int32_t dest, int32_t x, int32_t y, int32_t src, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    // Both ids are checked before either is turned into a texture, so a failed copy leaves the
    // destination untouched.
    if (!GR_Surface_Exists(dest) || !GR_Surface_Exists(src)) {
        Runtime_ReportError("%s", kNoSurface);
        return;
    }
    Graphics::Texture* d = GR_Texture_GetTexture(GR_Surface_GetTexture(dest));
    Graphics::Texture* s = GR_Texture_GetTexture(GR_Surface_GetTexture(src));
    // These cases end without a report: an empty rectangle simply copies nothing.
    if (!d || !s || sw <= 0 || sh <= 0 || !Graphics_Device()) return;
    // The formats decide the path. Copying a surface onto itself always lands in this branch,
    // since both textures are then the same one, so the drawing path below never reads from the
    // surface it draws into.
    if (d->format == s->format) {
        // Same layout: the bytes themselves, read first, so a copy within one surface reads a
        // snapshot of it.
        uint8_t* pixels = Graphics::ReadTextureRect(s, sx, sy, sw, sh);
        if (!pixels) return;
        Graphics::WriteTextureRect(pixels, d, x, y, sw, sh);
        // The block from ReadTextureRect belongs to the caller and is released with std::free; the
        // other pixel reads here do the same.
        std::free(pixels);
        return;
    }
    // With different formats the bytes cannot be moved as they are, so the source is drawn into
    // dest as the target. If that cannot be set, nothing has changed yet and leaving is enough;
    // past this point both the pushed state and the target have to be undone.
    if (!GR_Surface_SetTarget(0, dest)) return;
    g_RenderStateManager.PushState();
    // With blending and the depth test off, source pixels replace what is there, alpha included,
    // instead of being mixed with it or hidden behind it.
    g_RenderStateManager.SetRenderState(RS_ALPHABLENDENABLE, 0);
    g_RenderStateManager.SetRenderState(RS_ZTESTENABLE, 0);
    Graphics::CopyTextureRect(d, x, y, s, sx, sy, sw, sh);
    // Undone in the reverse order of the set-up, state first and then target. A return added
    // between the push and here would leave later drawing going into dest with blending off.
    g_RenderStateManager.PopState(false);
    GR_Surface_ResetTarget();
}

GFX_BUILTIN(F_SurfaceCopy) {
    (void)result;
    const int32_t dest = I(args, argc, 0), x = I(args, argc, 1), y = I(args, argc, 2), src = I(args, argc, 3);
    // The size of src is read before anyone has checked that src exists; for a missing one the
    // numbers go unused, because CopyRect returns first.
    CopyRect(dest, x, y, src, 0, 0, GR_Surface_GetWidth(src), GR_Surface_GetHeight(src));
}
GFX_BUILTIN(F_SurfaceCopyPart) {
    (void)result;
    const int32_t dest = I(args, argc, 0), x = I(args, argc, 1), y = I(args, argc, 2), src = I(args, argc, 3);
    // Arguments 4 to 7 are the source rectangle as a position and a size, not as two corners.
    CopyRect(dest, x, y, src, I(args, argc, 4), I(args, argc, 5), I(args, argc, 6), I(args, argc, 7));
}

// Reads one pixel of the surface into result (0 when nothing was read).
void SurfacePixel(RValue& result, RValue* args, int argc) {
    // Set first, so that the early returns below need no value of their own.
    result = 0.0;
    int32_t id;
    if (!SurfaceArg(args, argc, &id)) return;
    const int32_t x = I(args, argc, 1), y = I(args, argc, 2);
    Graphics::Texture* t = GR_Texture_GetTexture(GR_Surface_GetTexture(id));
    if (!t) return;
    uint8_t* pixel = Graphics::ReadTextureRect(t, x, y, 1, 1);
    if (!pixel) return;
    // The pixel's bytes are turned into a number or an array, depending on the format; CutPixel
    // handles both. A false answer means that the format has no script form, and the pixel is
    // still freed afterwards.
    if (!GR_PixelToValue(static_cast<int32_t>(t->format), pixel, &result))
        Runtime_ReportError("F_SurfaceGetPixelExt trying to get pixel from surface with unsupported format %s",
                            GR_Surface_FormatName(static_cast<int32_t>(t->format)));
    std::free(pixel);
}

// The 24-bit and 3-element cuts of the short pixel reads.
void CutPixel(RValue& result) {
    // A number keeps its low 24 bits: 4278190335 (0xFF0000FF) becomes 255. An array of four loses
    // its last element in place, while one of three or fewer is left alone, as is a result of
    // another kind.
    if (result.Kind() == KIND_REAL) {
        result = static_cast<double>(static_cast<uint32_t>(result.real) & 0xFFFFFFu);
    } else if (result.Kind() == KIND_ARRAY && result.arr && result.arr->Length() > 3) {
        result.arr->SetLength(3);
    }
}

GFX_BUILTIN(F_SurfaceGetpixelExt) {
    SurfacePixel(result, args, argc);
}
GFX_BUILTIN(F_SurfaceGetpixel) {
    SurfacePixel(result, args, argc);
    CutPixel(result);
}

// The room point onto a pixel of the current target: through the view being drawn (the mapping
// hook), else through the current view and projection onto the viewport, rounded to the nearest
// pixel.
void ScreenPixel(RValue& result, RValue* args, int argc) {
    result = 0.0;
    const float x = F(args, argc, 0), y = F(args, argc, 1);
    // Taken from the top of the target stack, so inside surface_set_target the pixel comes from
    // that surface and not from the screen.
    Graphics::Texture* target = Graphics::RenderTargetColour(Graphics::RenderTargetTop(), 0);
    if (!target || !Graphics_Device()) return;
    int32_t px = 0, py = 0;
    const auto roomToWindow = GR_Surface_ViewHooks().roomToWindow;
    // The hook gets the first try and fills in px and py itself. The matrix route below serves
    // when there is no hook or it declines the point.
    if (!roomToWindow || !roomToWindow(x, y, &px, &py)) {
        float view[16], projection[16], vp[16];
        Graphics::GetMatrix(MATRIX_VIEW, view);
        Graphics::GetMatrix(MATRIX_PROJECTION, projection);
        Matrix_Multiply(vp, view, projection);
        // The point is treated as the row vector (x, y, 0, 1) times vp. That is why view comes
        // before projection in the product, why the offsets sit in elements 12 to 15, and why
        // elements 8 to 11 play no part. An orthographic projection gives a cw of 1.
        const float cx = x * vp[0] + y * vp[4] + vp[12];
        const float cy = x * vp[1] + y * vp[5] + vp[13];
        const float cw = x * vp[3] + y * vp[7] + vp[15];
        // Such a point has no place on the screen and would divide by zero below; result keeps its
        // 0.
        if (cw == 0.0f) return;
        int32_t vx, vy, vw, vh;
        GR_GetViewport(&vx, &vy, &vw, &vh);
        // Maps -1 to 1 onto the viewport's width: with vx 0 and vw 1280, a cx / cw of 0 gives 640
        // and 0.5 gives 960. floor is used because a bare cast would turn -0.25 into pixel 0,
        // whereas it lies in pixel -1.
        px =
            static_cast<int32_t>(std::floor(static_cast<float>(vx) + (cx / cw + 1.0f) * 0.5f * static_cast<float>(vw)));
        // Clip space runs upwards and pixel rows run down, hence 1 minus the value: with vy 0 and
        // vh 720, a cy / cw of 1 gives row 0 and 0 gives 360.
        py =
            static_cast<int32_t>(std::floor(static_cast<float>(vy) + (1.0f - cy / cw) * 0.5f * static_cast<float>(vh)));
    }
    uint8_t* pixel = Graphics::ReadTextureRect(target, px, py, 1, 1);
    if (!pixel) return;
    GR_PixelToValue(static_cast<int32_t>(target->format), pixel, &result);
    std::free(pixel);
}

GFX_BUILTIN(F_DrawGetpixelExt) {
    ScreenPixel(result, args, argc);
}
GFX_BUILTIN(F_DrawGetpixel) {
    ScreenPixel(result, args, argc);
    CutPixel(result);
}

// Reads a rectangle of an rgba8 surface and writes it; the rectangle is clipped to the surface.
void SaveSurface(RValue* args, int argc, bool part, const char* formatMessage) {
    int32_t id;
    if (!SurfaceArg(args, argc, &id)) return;
    const char* file = S(args, argc, 1);
    Graphics::Texture* t = GR_Texture_GetTexture(GR_Surface_GetTexture(id));
    if (!t) return;
    // The bytes go to the PNG writer unconverted, so only the 4-byte rgba layout is let through.
    // formatMessage is a format string with two %s, for the format found and the one needed, while
    // SaveScreen's takes one.
    if (t->format != eSurfaceFormat_RGBA8Unorm) {
        Runtime_ReportError(formatMessage, GR_Surface_FormatName(static_cast<int32_t>(t->format)),
                            "surface_rgba8unorm");
        return;
    }
    int32_t x = 0, y = 0, w = GR_Surface_GetWidth(id), h = GR_Surface_GetHeight(id);
    if (part) x = I(args, argc, 2), y = I(args, argc, 3), w = I(args, argc, 4), h = I(args, argc, 5);
    // Each edge is clipped on its own, with the far edge worked out from the unclipped x: x -5
    // with w 20 gives x0 0 and x1 15, so 15 columns are saved, not 20 moved to the right.
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int32_t x1 = std::min(x + w, t->width), y1 = std::min(y + h, t->height);
    // A rectangle that lies wholly outside, or a null file name, writes nothing and reports
    // nothing.
    if (x1 <= x0 || y1 <= y0 || !file) return;
    uint8_t* pixels = Graphics::ReadTextureRect(t, x0, y0, x1 - x0, y1 - y0);
    if (!pixels) return;
    write_png_file(file, pixels, x1 - x0, y1 - y0);
    std::free(pixels);
}

GFX_BUILTIN(F_SurfaceSave) {
    (void)result;
    SaveSurface(args, argc, false, "F_SurfaceSave: surface format is %s but must be %s");
}
GFX_BUILTIN(F_SurfaceSavePart) {
    (void)result;
    SaveSurface(args, argc, true, "F_SurfaceSavePart: surface format is %s but must be %s");
}

// Saves a rectangle of the screen texture with opaque alpha, at the size actually read.
void SaveScreen(const char* file, int32_t x, int32_t y, int32_t w, int32_t h, const char* formatMessage) {
    const Graphics::Texture* screen = Graphics::ScreenTarget();
    if (!screen || !file) return;
    // Clipped here as well because F_ScreenSave hands in its rectangle unclipped; for
    // F_ScreenSavePart, which has clipped already, this changes nothing.
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int32_t x1 = std::min(x + w, screen->width), y1 = std::min(y + h, screen->height);
    if (x1 <= x0 || y1 <= y0) return;
    uint32_t format = 0;
    // The format is known only once the read has been made, so the check follows it and has to
    // free the pixels before it leaves.
    uint8_t* pixels = Graphics::ReadScreenRect(x0, y0, x1 - x0, y1 - y0, &format);
    if (!pixels) return;
    if (format != eSurfaceFormat_RGBA8Unorm) {
        std::free(pixels);
        Runtime_ReportError(formatMessage, GR_Surface_FormatName(static_cast<int32_t>(format)));
        return;
    }
    // Both factors are widened before the multiplication, so the pixel count is not formed in 32
    // bits on a 64-bit platform.
    const size_t count = static_cast<size_t>(x1 - x0) * static_cast<size_t>(y1 - y0);
    // Byte 3 of each 4-byte pixel is its alpha. A display ignores what drawing left there, but a
    // PNG viewer would show it as see-through areas.
    for (size_t i = 0; i < count; ++i) pixels[i * 4 + 3] = 255;
    write_png_file(file, pixels, x1 - x0, y1 - y0);
    std::free(pixels);
}

GFX_BUILTIN(F_ScreenSave) {
    (void)result;
    int32_t x1, y1, x2, y2;
    GR_AppSurface_GetPosition(&x1, &y1, &x2, &y2);
    // The position arrives as two corners, so the size is their difference: 100 to 1380 gives a
    // width of 1280.
    SaveScreen(S(args, argc, 0), x1, y1, x2 - x1, y2 - y1,
               "screen_save() trying to save screen from surface with unsupported format %s");
}
GFX_BUILTIN(F_ScreenSavePart) {
    (void)result;
    const char* file = S(args, argc, 0);
    // Clipped to the screen in 64 bits: extreme arguments cannot overflow.
    int64_t x = I(args, argc, 1), y = I(args, argc, 2), w = I(args, argc, 3), h = I(args, argc, 4);
    // Moving the left edge to 0 takes the overhang off the width: x -10 with w 100 becomes x 0
    // with w 90. The next line does the same for the top.
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    const Graphics::Texture* screen = Graphics::ScreenTarget();
    const int64_t clientWidth = screen ? screen->width : 0, clientHeight = screen ? screen->height : 0;
    // On a screen 1280 wide, x 100 with w 2147483647 is cut to 1180. With no screen both sizes are
    // 0, so w and h come out at 0 or less and the test below ends the call. What passes that test
    // lies within the screen and fits the int32 casts.
    w = std::min(w, clientWidth - x);
    h = std::min(h, clientHeight - y);
    if (w <= 0 || h <= 0) return;
    SaveScreen(file, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(w), static_cast<int32_t>(h),
               "screen_save_part() trying to save screen from surface with unsupported format %s");
}

// ---- Textures ----

int32_t PageArg(RValue* args, int argc, int n) {
    // The page may come as a pointer value or a number, so it is read in 64 bits and checked
    // before narrowing. A bare cast would turn 4294967297 into page 1; here it becomes -1.
    const int64_t v = T(args, argc, n);
    return v >= INT32_MIN && v <= INT32_MAX ? static_cast<int32_t>(v) : -1;
}

GFX_BUILTIN(F_TextureGetWidth) {
    result = static_cast<double>(GR_Texture_GetWidthUV(PageArg(args, argc, 0)));
}
GFX_BUILTIN(F_TextureGetHeight) {
    result = static_cast<double>(GR_Texture_GetHeightUV(PageArg(args, argc, 0)));
}
GFX_BUILTIN(F_TextureGetUvs) {
    double uvs[8];
    // Called without an argument, it resolves the reference 0 instead of reading past args.
    TextureRef_UVs(TextureRef_Resolve(argc > 0 ? Arg_GetPtrOrNumber(args, 0) : 0), uvs);
    Array_CreateFromReals(&result, 8, uvs);
}
GFX_BUILTIN(F_TexturePreload) {
    (void)result;
    // Fetching the page comes first, and the prefetch follows only if the page is resident by
    // then. A page that is not found is passed over without a report.
    if (TexturePage* page = GR_Texture_Get(PageArg(args, argc, 0), false, true, true))
        if (page->Resident()) Graphics::PrefetchTexture(page->texture);
}
GFX_BUILTIN(F_TextureSetPriority) {
    // Priorities are not kept: the page id is only checked to exist.
    (void)result;
    (void)GR_Texture_Lookup(PageArg(args, argc, 0));
    (void)I(args, argc, 1);
}
GFX_BUILTIN(F_TextureGlobalScale) {
    (void)result;
    const int32_t scale = I(args, argc, 0);
    // A power of two has a single bit set, so scale & (scale - 1) is 0: 8 & 7 gives 0, while 6 & 5
    // gives 4 and is refused. The first test is needed because 0 would pass the second, and it
    // also keeps scale - 1 from overflowing on the lowest int32.
    if (scale <= 0 || (scale & (scale - 1)) != 0) {
        Runtime_ReportError("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
        return;
    }
    g_TextureGlobalScale = scale;
}

// These counts include the surface id at index 0, so draw_surface with its id, x and y is listed
// with 3.
const BuiltinDef kSurfaceDrawBuiltins[] = {
    {"draw_surface", F_DrawSurface, 3},
    {"draw_surface_ext", F_DrawSurfaceExt, 8},
    {"draw_surface_stretched", F_DrawSurfaceStretched, 5},
    {"draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7},
    {"draw_surface_part", F_DrawSurfacePart, 7},
    {"draw_surface_part_ext", F_DrawSurfacePartExt, 11},
    {"draw_surface_general", F_DrawSurfaceGeneral, 15},
    {"draw_surface_tiled", F_DrawSurfaceTiled, 3},
    {"draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7},
};

// The count of -1 on surface_create leaves room for its optional third argument. The short pixel
// reads have the same counts as their _ext forms, as they differ only in cutting the result.
const BuiltinDef kSurfaceBuiltins[] = {
    {"surface_create", F_SurfaceCreate, -1},
    {"surface_create_ext", F_SurfaceCreateExt, 3},
    {"surface_free", F_SurfaceFree, 1},
    {"surface_exists", F_SurfaceExists, 1},
    {"surface_resize", F_SurfaceResize, 3},
    {"surface_format_is_supported", F_SurfaceFormatIsSupported, 1},
    {"surface_get_format", F_SurfaceGetFormat, 1},
    {"surface_get_width", F_SurfaceGetWidth, 1},
    {"surface_get_height", F_SurfaceGetHeight, 1},
    {"surface_get_texture", F_SurfaceGetTexture, 1},
    {"surface_get_target", F_SurfaceGetTarget, 0},
    {"surface_get_target_ext", F_SurfaceGetTargetExt, 1},
    {"surface_set_target", F_SurfaceSetTarget, 1},
    {"surface_set_target_ext", F_SurfaceSetTargetExt, 2},
    {"surface_reset_target", F_SurfaceResetTarget, 0},
    {"surface_depth_disable", F_SurfaceDepthDisable, 1},
    {"surface_get_depth_disable", F_SurfaceGetDepthDisable, 0},
    {"surface_copy", F_SurfaceCopy, 4},
    {"surface_copy_part", F_SurfaceCopyPart, 8},
    {"surface_getpixel_ext", F_SurfaceGetpixelExt, 3},
    {"surface_getpixel", F_SurfaceGetpixel, 3},
    {"draw_getpixel_ext", F_DrawGetpixelExt, 2},
    {"draw_getpixel", F_DrawGetpixel, 2},
    {"surface_save", F_SurfaceSave, 2},
    {"surface_save_part", F_SurfaceSavePart, 6},
    {"screen_save", F_ScreenSave, 1},
    {"screen_save_part", F_ScreenSavePart, 5},
    {"texture_get_width", F_TextureGetWidth, 1},
    {"texture_get_height", F_TextureGetHeight, 1},
    {"texture_get_uvs", F_TextureGetUvs, 1},
    {"texture_preload", F_TexturePreload, 1},
    {"texture_set_priority", F_TextureSetPriority, 2},
    {"texture_global_scale", F_TextureGlobalScale, 1},
};

}  // namespace

// One of two groups from this file; builtins_graphics.h places it third, after the shapes and
// primitives.
void SurfaceDrawBuiltins_Register() {
    Function_AddGroup(kSurfaceDrawBuiltins, static_cast<int32_t>(std::size(kSurfaceDrawBuiltins)));
}

// Registered last of the four groups, by the order given in builtins_graphics.h. The count follows
// the table, so a new row is enough to add a built-in.
void SurfaceBuiltins_Register() {
    Function_AddGroup(kSurfaceBuiltins, static_cast<int32_t>(std::size(kSurfaceBuiltins)));
}
