// Ready-made particle effects fired with one call (effect_create_below/above): two persistent
// systems, one drawn behind the instances and one in front, and 35 particle types made on first
// use; each burst rewrites its type's settings, scaled so the effect lasts the same real time
// at frame rates above 30 (the frame timer's rate and the measured rate, runtime/frame_timer.h).
#pragma once

#include <cstdint>

void EffectBursts_Init();
double EffectBurst_SpeedFactor();
void EffectBurst_Create(bool above, int32_t kind, float x, float y, int32_t size, int32_t colour);
// Frees the particles of both systems (every room start does it first).
void EffectBursts_Clear();
int32_t EffectBursts_System(bool above);
int32_t EffectBursts_Type(int32_t index);  // one of the 35, -1 before they are made
