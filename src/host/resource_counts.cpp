/*
 * Answers a resource query by matching the kind's name against a chain of string compares and
 * asking the module that owns the table. Modules that can report a highest index and a size fill
 * them through pointers; the others give a bare count, from which the two figures are made up.
 */
#include "host/resource_counts.h"

#include <cstring>

#include "assets/sprite.h"
#include "audio/audio_core.h"
#include "data/buffer_table.h"
#include "data/ds_pool.h"
#include "render/font.h"
#include "fx/particles.h"
#include "render/surface.h"
#include "world/motion_planning.h"
#include "world/path.h"
#include "world/time_source.h"
#include "world/timeline.h"

int32_t Runner_ResourceCount(const char* kind, int32_t* highest, int32_t* allocated) {
    int32_t top = -1, size = 0;
    // An unknown kind matches no branch and keeps these starting values: -1 live, -1 highest and
    // size 0.
    int32_t live = -1;
    // A table with only a live count: its highest index and size are unknown, reported as the count.
    auto single = [&](int32_t n) {
        live = n;
        // Three live entries give a highest index of 2 and a size of 3; none gives -1 and 0.
        top = n - 1;
        size = n;
    };
    // strcmp needs a real string, so a null kind returns here with the outputs unwritten, unlike
    // an unknown name.
    if (!kind) return -1;
    if (!std::strcmp(kind, "list")) live = DsList_CountLive(&top, &size);
    else if (!std::strcmp(kind, "map")) live = DsMap_CountLive(&top, &size);
    else if (!std::strcmp(kind, "queue")) live = DsQueue_CountLive(&top, &size);
    else if (!std::strcmp(kind, "grid")) live = DsGrid_CountLive(&top, &size);
    else if (!std::strcmp(kind, "priority")) live = DsPriority_CountLive(&top, &size);
    else if (!std::strcmp(kind, "stack")) live = DsStack_CountLive(&top, &size);
    else if (!std::strcmp(kind, "buffer")) live = Buffer_Count(&top, &size);
    else if (!std::strcmp(kind, "mpGrid")) live = MpGrid_Count(&top, &size);
    else if (!std::strcmp(kind, "audioEmitter")) live = Audio_EmitterCount(&top, &size);
    else if (!std::strcmp(kind, "partSystem")) live = ParticleSystem_Stats(&top, &size);
    else if (!std::strcmp(kind, "partType")) live = ParticleType_Stats(&top, &size);
    else if (!std::strcmp(kind, "partEmitter")) single(ParticleEmitter_LiveCount());
    else if (!std::strcmp(kind, "timeSource")) single(TimeSource_GetCount());
    else if (!std::strcmp(kind, "path")) single(Path_CountLive());
    else if (!std::strcmp(kind, "timeline")) single(TimeLine_CountLive());
    else if (!std::strcmp(kind, "surface")) single(GR_Surface_Count());
    else if (!std::strcmp(kind, "font")) single(Font_Count());
    else if (!std::strcmp(kind, "sprite")) single(Sprite_CountLive());
    if (highest) *highest = top;
    if (allocated) *allocated = size;
    return live;
}
