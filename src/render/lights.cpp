#include "render/lights.h"

#include "render/state_block.h"

ScriptLightStore g_ScriptLights;
FixedLightState g_FixedLights;

namespace {

void ColourToFloats(uint32_t colour, float out[4]) {
    out[0] = static_cast<float>(colour & 0xFF) / 255.0f;
    out[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    out[3] = 1.0f;
}

}  // namespace

void GR_Light_SetDirectional(int32_t index, float dx, float dy, float dz, uint32_t colour) {
    if (index < 0 || index > 7) return;
    FixedLightState& l = g_FixedLights;
    l.type[index] = 0;
    l.vector[index][0] = dx;
    l.vector[index][1] = dy;
    l.vector[index][2] = dz;
    ColourToFloats(colour, l.colour[index]);
    g_StateDirty |= SB_DIRTY_LIGHTING;
}

void GR_Light_SetPoint(int32_t index, float x, float y, float z, float range, uint32_t colour) {
    if (index < 0 || index > 7) return;
    FixedLightState& l = g_FixedLights;
    l.type[index] = 1;
    l.vector[index][0] = x;
    l.vector[index][1] = y;
    l.vector[index][2] = z;
    l.range[index] = range;
    ColourToFloats(colour, l.colour[index]);
    g_StateDirty |= SB_DIRTY_LIGHTING;
}

void GR_Light_Enable(int32_t index, uint8_t on) {
    if (index < 0 || index > 7) return;
    g_FixedLights.enabled[index] = on;
    g_StateDirty |= SB_DIRTY_LIGHTING;
}

void GR_Light_SetAmbient(uint32_t colour) {
    ColourToFloats(colour, g_FixedLights.ambient);
    g_StateDirty |= SB_DIRTY_LIGHTING;
}

void Lights_Reset() {
    g_ScriptLights = ScriptLightStore();
    g_FixedLights = FixedLightState();
    g_StateDirty |= SB_DIRTY_LIGHTING;
}
