// Joins the particle module to the runner: the flush of the pending lists, room changes, the
// layer instantiation, the asset finder and the rates the effect bursts scale by.
#include "host/particle_hooks.h"

#include "assets/asset_lookup.h"
#include "fx/effect_bursts.h"
#include "fx/particle_assets.h"
#include "fx/particles.h"
#include "gamedata/gamedata_view.h"
#include "host/frame_loop.h"
#include "host/gamedata_loader.h"
#include "host/header_chunk.h"
#include "world/layer_instances.h"
#include "world/room_switch.h"
#include "world/step.h"

void Runner_InstallParticleHooks() {
    Asset_SetFinders(ASSET_PARTICLESYSTEM,
                     {ParticleSystemAsset_Find, ParticleSystemAsset_Exists, ParticleSystemAsset_Name});
    PendingLists_SetParticleDepthFlush(Particles_FlushPending);
    Layer_SetParticleElementBuilder(Particles_BuildElement);
    Room_SetParticleHooks(
        [] {
            EffectBursts_Clear();
            Particles_RoomStart();
        },
        Particles_RoomEnd);
    EffectBursts_SetRateSources([] { return g_FrameTimer.GetFPS(); },
                                [] { return static_cast<double>(g_FrameLoop.measuredFps); });
}
