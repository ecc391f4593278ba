// Lights: the script-side store that the draw_light_* built-ins write and read (and that user
// shaders receive), and the fixed-function light state the built-in programs are lit by.
#pragma once

#include <cstdint>

struct ScriptLightStore {
    float enabled[8] = {};
    int32_t type[8] = {};          // 0 directional, 1 point
    float direction[8][4] = {};    // towards the light, w = 1 (directional)
    float posRange[8][4] = {};     // x, y, z, range (point)
    float colour[8][4] = {};       // bytes / 255, alpha 1
    uint32_t ambient = 0xFFFFFFFFu;
    bool lighting = false;
};

struct FixedLightState {
    float ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float colour[8][4] = {};
    float vector[8][3] = {};  // direction (directional) or position (point)
    float range[8] = {};
    int32_t type[8] = {};
    uint8_t enabled[8] = {};
};

extern ScriptLightStore g_ScriptLights;
extern FixedLightState g_FixedLights;

void GR_Light_SetDirectional(int32_t index, float dx, float dy, float dz, uint32_t colour);
void GR_Light_SetPoint(int32_t index, float x, float y, float z, float range, uint32_t colour);
void GR_Light_Enable(int32_t index, uint8_t on);
void GR_Light_SetAmbient(uint32_t colour);
// Both stores back to their start.
void Lights_Reset();
