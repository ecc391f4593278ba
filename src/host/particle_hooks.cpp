// Joins the particle module to the runner: its chunk readers (and the shape images bound after
// the embedded images), the step's update and flush work, the room draw, room changes, the layer
// instantiation.
#include "host/particle_hooks.h"

#include "fx/effect_bursts.h"
#include "fx/particle_assets.h"
#include "fx/particles.h"
#include "gamedata/gamedata_view.h"
#include "host/gamedata_loader.h"
#include "host/header_chunk.h"
#include "world/layer_draw.h"
#include "world/layer_instances.h"
#include "world/room_switch.h"
#include "world/step.h"

void Runner_InstallParticleHooks() {
    Step_Hooks().particlesUpdate = ParticleSystem_UpdateAll;
    Step_Hooks().destroyParticleSystem = ParticleSystem_Destroy;
    PendingLists_SetParticleDepthFlush(Particles_FlushAllDepthChanges);
    Layer_DrawHooks().drawParticles = Particles_DrawElement;
    Layer_SetParticleElementBuilder(Particles_BuildElement);
    Room_SetParticleHooks(
        [] {
            EffectBursts_Clear();
            Particles_RoomStart();
        },
        Particles_RoomEnd);
}
