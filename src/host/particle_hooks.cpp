// Joins the particle module to the runner: the flush of the pending lists, room changes and the
// layer instantiation.
#include "host/particle_hooks.h"

#include "fx/effect_bursts.h"
#include "fx/particle_assets.h"
#include "fx/particles.h"
#include "gamedata/gamedata_view.h"
#include "host/gamedata_loader.h"
#include "host/header_chunk.h"
#include "world/layer_instances.h"
#include "world/room_switch.h"
#include "world/step.h"

void Runner_InstallParticleHooks() {
    PendingLists_SetParticleDepthFlush(Particles_FlushPending);
    Layer_SetParticleElementBuilder(Particles_BuildElement);
    Room_SetParticleHooks(
        [] {
            EffectBursts_Clear();
            Particles_RoomStart();
        },
        Particles_RoomEnd);
}
