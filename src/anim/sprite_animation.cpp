/*
 * Moves an instance's image index on by one call's worth, wraps it by the frame count and raises
 * the animation end event when it wrapped.
 */
#include "anim/sprite_animation.h"

#include "anim/sequence_playback.h"
#include "assets/sprite.h"
#include "render/graphics.h"
#include "world/event_dispatch.h"
#include "world/game_speed.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/step_handlers.h"

void Instance_AdvanceAnimation(CInstance* instance) {
    CSprite* sprite = g_NewFormatGame ? Sprite_Get(instance->spriteIndex) : nullptr;
    if (!sprite) {
        instance->imageIndex += instance->imageSpeed;
    } else if (sprite->sequence && Sequence_AdvanceSpriteAnimation(instance)) {
        return;
    } else if (Sprite_GetPlaybackSpeedType(sprite) == 1) {
        instance->imageIndex += instance->imageSpeed * Sprite_GetPlaybackSpeed(sprite);
    } else {
        const float speed = World_GameSpeed();
        // A playback speed of 15 at game speed 60 adds 0.25 for an image speed of 1; game speed 0
        // would divide by zero, so the index stays.
        if (speed != 0.0f) instance->imageIndex += Sprite_GetPlaybackSpeed(sprite) / speed * instance->imageSpeed;
    }
    const float frames = static_cast<float>(instance->GetImageNumber());
    // Without frames there is nothing to wrap into (and no animation to end).
    if (frames <= 0.0f) return;
    if (instance->imageIndex >= frames) {
        // Subtracting keeps the fraction: with 4 frames, 4.25 becomes 0.25.
        instance->imageIndex -= frames;
    } else if (instance->imageIndex < 0.0f) {
        instance->imageIndex += frames;
    } else {
        return;
    }
    // Runs after a wrap in either direction, once the index is already adjusted.
    PerformInstanceEvent(instance, instance, EVENT_OTHER, OTHER_ANIMATION_END);
}
