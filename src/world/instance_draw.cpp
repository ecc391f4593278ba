/*
 * Draws one instance: through its Draw event if there is one, otherwise through its sprite, from a
 * view filled with the instance's position and image fields.
 */
#include "world/instance_draw.h"

#include "assets/sprite.h"
#include "render/graphics.h"
#include "world/event_dispatch.h"

void Instance_PerformFoundEvent(CInstance* instance, CEvent* event, int32_t type, int32_t subtype) {
    // An instance with no object bound was searched through its index, so the found event holds. A
    // bound object that differs from its index's object goes through the full dispatch.
    if (!instance->object || instance->object == Object_Find(instance->objectIndex))
        PerformInstanceEventFound(instance, event, type, subtype);
    else
        PerformInstanceEvent(instance, instance, type, subtype);
}

void Layer_DrawInstance(CInstance* instance) {
    if (!Instance_Drawable(instance)) return;
    // Without this test an instance with no object would yield no event and go on to draw its
    // sprite.
    if (!instance->object && !Object_Find(instance->objectIndex)) return;
    if (CEvent* event = Instance_FindEvent(instance, EVENT_DRAW, 0)) {
        Instance_PerformFoundEvent(instance, event, EVENT_DRAW, 0);
        return;
    }
    CSprite* sprite = Sprite_Get(instance->spriteIndex);
    if (!sprite) return;
    SpriteInstanceView view;
    view.instance = instance;
    view.imageIndex = instance->GetImageIndex();
    view.xscale = instance->imageXScale;
    view.yscale = instance->imageYScale;
    view.angle = instance->imageAngle;
    view.blend = instance->imageBlend;
    view.alpha = instance->imageAlpha;
    view.x = instance->x;
    view.y = instance->y;
    if (instance->instanceFlags & IFLAG_SIMPLE_DRAW)
        sprite->DrawInstanceSimple(view);
    else
        sprite->DrawInstance(view);
}
