// Drawing a room's layers and running the Draw events through them: the layer-ordered event
// pass (DrawEventPass), the per-layer element drawing (DrawLayers) with its background and
// tilemap drawers, the particle and sequence elements, and the layer begin/end scripts, effect
// methods and shaders around each layer. Layers are walked deepest first (from the tail of the
// room's depth-ordered list). Main thread only.
#pragma once

#include <cstdint>

#include "render/views.h"
#include "runtime/value.h"

struct RoomLayer;
struct LayerElement;
struct BackgroundElement;
struct TilemapElement;
struct ParticleElement;

// The layer whose scripts, effect methods or instances are being drawn (-1: none); the layer
// built-ins read it.
extern int32_t g_CurrentLayerId;

// Runs a layer begin or end script value (no script: nothing) with the layer-script instance
// as self and other, under current layer = layerId and current event = (type, subtype).
void Layer_RunScript(int32_t layerId, const RValue& script, int32_t type, int32_t subtype);
void Layer_CallEffectMethod(RoomLayer* layer, const char* name, int32_t type, int32_t subtype);
// shader_set for a layer's shader (-1: nothing).
void Layer_SetShader(int32_t shader);

// One Draw sub-event over the current room's instances, layer by layer.
void DrawEventPass(const ViewClipRect& clip, int32_t type, int32_t subtype);
// The same without setting the drawing depth; with clear, the current target is cleared with
// the window colour just before the first event performed, and the answer is true.
bool DrawEventPass_PreDraw(const ViewClipRect& clip, int32_t type, int32_t subtype, bool clear);

// Every visible layer's elements, by kind.
void DrawLayers(const ViewClipRect& clip);
void Layer_DrawBackground(const ViewClipRect& clip, RoomLayer* layer, BackgroundElement* element);
void Layer_DrawTilemap(const ViewClipRect& clip, RoomLayer* layer, TilemapElement* element);
