/*
 * Keeps one object's skeletal sprite state: its own skeleton, the animation tracks playing on it,
 * the skin and custom attachments it wears, and the bounding polygons for collisions. Many setters
 * just raise stateChanged, poseNeeded or boundsStale. Pose reads these flags, turns the move from
 * the last frame to the asked one into seconds, applies the animation and has UpdateBounds rebuild
 * the polygons. The skeleton data is shared between instances, and slots hold raw pointers to
 * attachments, so whatever a slot or the skeleton points at must be taken out of it before it is
 * freed.
 */
#include "world/skeleton_instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/skeleton_anim_data.h"
#include "assets/sprite.h"
#include "data/ds_common.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "render/texture_page.h"
#include "runtime/console.h"
#include "runtime/context_vars.h"
#include "runtime/error.h"
#include "runtime/frame_timer.h"
#include "runtime/shared_string.h"
#include "runtime/method.h"
#include "skeleton/animation_state.h"
#include "skeleton/atlas.h"
#include "skeleton/bounds.h"
#include "skeleton/geometry.h"
#include "skeleton/skeleton.h"
#include "world/commands.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/room.h"
#include "world/room_list.h"

namespace {

// Event type and the two subtypes handed to PerformInstanceEvent: the update event runs inside
// Pose, the animation event from OnAnimationEvent.
constexpr int32_t kEventOther = 7;
constexpr int32_t kAnimationUpdate = 58;
constexpr int32_t kAnimationEvent = 59;
constexpr double kRadiansPerDegree = 3.141592653589793 / 180.0;

// Names may arrive as null; passing them through here keeps string construction, comparisons and
// %s output from receiving a null pointer.
const char* OrEmpty(const char* s) { return s ? s : ""; }

// A one-page atlas holding one region for a custom attachment: the page draws with the texture
// (someone else's), sized as that texture's page.
std::unique_ptr<skel::Atlas> CustomAtlas(const char* name, const char* pageName, int32_t textureId, float width,
                                         float height, float u, float v, float u2, float v2) {
    auto atlas = std::make_unique<skel::Atlas>();
    atlas->callbacks.disposePage = SkeletonAtlas_DisposePageTexture;
    auto page = std::make_unique<skel::AtlasPage>();
    page->atlas = atlas.get();
    page->name = OrEmpty(pageName);
    // When the lookup finds no texture the page keeps its default size, and the region's pixel
    // position below is worked out from that.
    if (const TexturePage* t = GR_Texture_Lookup(textureId)) {
        page->width = t->width;
        page->height = t->height;
    }
    // The record hangs on the page's rendererObject, which is where Clone reads the texture id
    // back.
    auto* texture = new SkeletonPageTexture;
    texture->textureId = textureId;
    texture->notOwned = 1;
    page->rendererObject = texture;
    auto region = std::make_unique<skel::AtlasRegion>();
    region->name = OrEmpty(name);
    // This raw pointer stays valid when the page is moved into the atlas, since moving a
    // unique_ptr does not move the object it holds.
    region->page = page.get();
    region->width = region->originalWidth = static_cast<int>(width);
    region->height = region->originalHeight = static_cast<int>(height);
    // Pixel position from the texture coordinate, rounded to the nearest: u = 0.25 on a page 1024
    // wide gives x = 256.
    region->x = static_cast<int>(std::lround(u * static_cast<float>(page->width)));
    region->y = static_cast<int>(std::lround(v * static_cast<float>(page->height)));
    region->u = u, region->v = v, region->u2 = u2, region->v2 = v2;
    atlas->pages.push_back(std::move(page));
    atlas->regions.push_back(std::move(region));
    return atlas;
}

// A missing key yields 0 with found set to false, so callers must test found before using the
// number. They hold the DsMutexLock around the call, as the entry points into the map.
double ReadReal(CDS_Map* map, const char* key, bool* found) {
    RValue k;
    RValue_SetString(&k, key);
    const DsMapEntry* e = map->Find(k);
    RValue_Free(&k);
    *found = e != nullptr;
    return e ? RValue_ToReal(&e->value) : 0.0;
}

void PutReal(CDS_Map* map, const char* key, double value) { map->AddCString(key, value, nullptr); }

}  // namespace

// ---- Animation events ----------------------------------------------------------------------------------

void SkeletonAnimInstance::OnAnimationEvent(skel::AnimationState& state, skel::EventType type, skel::TrackEntry* entry,
                                            const skel::Event* event) {
    // Init stored the owner in rendererObject. The receiver is whatever Pose has put into
    // listening_; with none there the event is dropped.
    auto* self = static_cast<SkeletonAnimInstance*>(state.rendererObject);
    CInstance* instance = self ? self->listening_ : nullptr;
    if (type != skel::EventType::Event || !event || !instance) return;
    const char* name = event->data ? event->data->name.c_str() : "";
    // The string of this firing wins; when it is empty the one from the event's definition is
    // used, and failing both an empty string.
    const char* text = !event->stringValue.empty()                    ? event->stringValue.c_str()
                       : event->data && !event->data->stringValue.empty() ? event->data->stringValue.c_str()
                                                                          : "";
    // Each group is a key, a number and a string, with a null string where the value is the
    // number.
    g_EventDataMap = DsMap_CreateWithPairs(5, "name", 0.0, name, "track", static_cast<double>(entry ? entry->trackIndex : 0),
                                           nullptr, "integer", static_cast<double>(event->intValue), nullptr, "float",
                                           static_cast<double>(event->floatValue), nullptr, "string", 0.0, text);
    PerformInstanceEvent(instance, instance, kEventOther, kAnimationEvent);
    // The map lives for one event: it is destroyed under the data structure lock and the index
    // goes back to -1, so nothing later picks up a stale id.
    if (g_EventDataMap >= 0) {
        DsMutexLock lock;
        DsMap_DestroyIndex(g_EventDataMap);
    }
    g_EventDataMap = -1;
}

// ---- CSkeletonSkin ------------------------------------------------------------------------------------

CSkeletonSkin::CSkeletonSkin(std::unique_ptr<skel::Skin> kitSkin) : VXObjectBase(0, KIND_UNSET), skin(std::move(kitSkin)) {
    // SkeletonSkin_From relies on this kind for its cast, so it is set before the object is
    // registered.
    objectKind = OBJECT_KIND_SKELETON_SKIN;
    Register();
}

CSkeletonSkin::~CSkeletonSkin() = default;

// The object deletes itself here, so no caller may touch the pointer afterwards.
void CSkeletonSkin::Release(bool keepMemberTable) {
    ClearMembers(keepMemberTable, nullptr);
    delete this;
}

// Ends like Release but hands the deferred list to ClearMembers; the object itself is still
// deleted at once.
void CSkeletonSkin::ReleaseDeferred(bool keepMemberTable, DeferredFreeList* list) {
    ClearMembers(keepMemberTable, list);
    delete this;
}

void CSkeletonSkin::Detach() {
    VXObjectBase::Detach();
    // An owned skin goes here, before the object itself. From then on skin is null, and SetSkin
    // refuses the object.
    if (ownsSkin) skin.reset();
}

// The first reference makes the object a collector root, further ones just raise the count. With
// two wearers the root is added going from 0 to 1 and removed going from 1 to 0.
void CSkeletonSkin::AddReference() {
    if (references++ == 0) GCRoots_Add(this);
}

void CSkeletonSkin::ReleaseReference() {
    if (references > 0 && --references == 0) GCRoots_Remove(this);
}

CSkeletonSkin* SkeletonSkin_From(const RValue& value) {
    VXObjectBase* o = value.AsObject();
    return o && o->objectKind == OBJECT_KIND_SKELETON_SKIN ? static_cast<CSkeletonSkin*>(o) : nullptr;
}

// ---- Life ---------------------------------------------------------------------------------------------

SkeletonAnimInstance::SkeletonAnimInstance(SkeletonAnimData* animData) {
    // Without usable data nothing is built: skeleton and state stay null, and methods such as Pose
    // and SetTrackAnimation test for that.
    if (animData && animData->skeletonData) Init(animData);
}

SkeletonAnimInstance::~SkeletonAnimInstance() {
    if (skinObject && skeleton) skeleton->skin = nullptr;
    ReleaseSkinObject();
    // Users go before what they use: the state was built on stateData, and the skeleton's slots
    // can point into customAttachments.
    state.reset();
    stateData.reset();
    bounds.reset();
    skeleton.reset();
    customAtlases.clear();
    customAttachments.clear();
}

// Dereferences the data at once, so callers check it and its skeletonData first. The first
// animation, looping, and the default skin are put on here, so a new instance can be posed without
// further setup.
void SkeletonAnimInstance::Init(SkeletonAnimData* animData) {
    data = animData;
    skeleton = std::make_unique<skel::Skeleton>(*data->skeletonData);
    stateData = std::make_unique<skel::AnimationStateData>(data->skeletonData.get());
    state = std::make_unique<skel::AnimationState>(stateData.get());
    // Owner and listener are in place before an animation starts, as OnAnimationEvent finds its
    // instance through rendererObject.
    state->rendererObject = this;
    state->listener = &SkeletonAnimInstance::OnAnimationEvent;
    if (!data->skeletonData->animations.empty()) SetAnimation(nullptr, true, nullptr);
    SetSkinByName(nullptr);
    bounds = std::make_unique<skel::SkeletonBounds>();
}

// Builds fresh state from the same data, then replays the source's choices by name. Animations on
// tracks other than 0 are not carried over, and the copied one loops here whatever it did in the
// source.
void SkeletonAnimInstance::Clone(const SkeletonAnimInstance& source) {
    if (!source.data || !source.data->skeletonData) return;
    Init(source.data);
    if (source.state && source.state->TrackCount() > 0) {
        const skel::TrackEntry* entry = source.state->GetCurrent(0);
        if (entry && entry->animation) SetAnimation(entry->animation->name.c_str(), true, nullptr);
    }
    if (source.skinObject) {
        // A skin object is shared, not copied: SetSkin takes a further reference to the same one.
        SetSkin(source.skinObject);
    } else {
        const skel::Skin* wanted = source.skeleton->skin ? source.skeleton->skin : data->skeletonData->defaultSkin;
        if (wanted && (!skeleton->skin || skeleton->skin->name != wanted->name)) {
            skeleton->SetSkin(wanted->name);
            skeleton->SetSlotsToSetupPose();
        }
    }
    // Custom attachments come before the slots below, since SetAttachment finds them by name in
    // this instance's own list. Each gets a new atlas with the same texture id.
    for (size_t i = 0; i < source.customAttachments.size(); ++i) {
        const skel::RegionAttachment& a = *source.customAttachments[i];
        const skel::AtlasPage* page = a.region ? a.region->page : nullptr;
        const auto* texture = page ? static_cast<const SkeletonPageTexture*>(page->rendererObject) : nullptr;
        // Without a region the attachment's own size and the texture range 0 to 1 are used, and
        // the texture id is -1.
        AddCustomAttachment(a.name.c_str(), page ? page->name.c_str() : "", texture ? texture->textureId : -1,
                            a.region ? static_cast<float>(a.region->width) : a.width,
                            a.region ? static_cast<float>(a.region->height) : a.height, a.region ? a.region->u : 0,
                            a.region ? a.region->v : 0, a.region ? a.region->u2 : 1, a.region ? a.region->v2 : 1, a.x,
                            a.y, a.scaleX, a.scaleY, a.rotation, a.color, false);
    }
    for (const skel::Slot& slot : source.skeleton->slots)
        if (slot.attachment)
            SetAttachment(slot.data->name.c_str(), slot.attachment->name.empty() ? nullptr : slot.attachment->name.c_str(),
                          false);
    // Mixes are copied after SetAnimation: copied earlier, one of them could turn the switch from
    // Init's first animation into a blend.
    for (const skel::AnimationStateData::Mix& mix : source.stateData->Mixes())
        stateData->SetMix(mix.from, mix.to, mix.duration);
    drawCollision = source.drawCollision;
    // Somewhere else first, so that the pose below recomputes.
    skeleton->x = -source.skeleton->x;
    // The scale for the pose is read from the root bone, or is 1 for a skeleton without bones.
    const skel::Bone* root = source.skeleton->bones.empty() ? nullptr : &source.skeleton->bones[0];
    Pose({source.lastFrame, source.skeleton->x, source.skeleton->y, root ? root->scaleX : 1.0f,
          root ? root->scaleY : 1.0f, source.lastAngle},
         nullptr, nullptr);
    direction = 0;
    poseNeeded = false;
}

// ---- Frame rates ----------------------------------------------------------------------------------------

namespace {
double RoomRate() { return g_CurrentRoom ? static_cast<double>(g_CurrentRoom->speed) : 30.0; }
}  // namespace

// Frames per second that turn animation seconds into sprite frames. Without newFormat this is the
// room speed; with it, the sprite's own speed when its speed type is 0, else the game's rate.
double SkeletonAnimInstance::SpriteRate(const CSprite* sprite) {
    if (!World_GameFlags().newFormat) return RoomRate();
    if (sprite && Sprite_GetPlaybackSpeedType(sprite) == 0) return Sprite_GetPlaybackSpeed(sprite);
    return g_FrameTimer.GetFPS();
}

// The track and event functions count frames with this rate while Pose uses SpriteRate, so one
// animation can have two different frame counts.
double SkeletonAnimInstance::GameRate() {
    return World_GameFlags().newFormat ? g_FrameTimer.GetFPS() : RoomRate();
}

// ---- Animation ------------------------------------------------------------------------------------------

namespace {
// A null name picks the first animation. The pointer leads into the shared data and is valid as
// long as that data lives.
const skel::Animation* FindAnimation(const SkeletonAnimData* data, const char* name) {
    if (!data || !data->skeletonData) return nullptr;
    if (!name) return data->skeletonData->animations.empty() ? nullptr : &data->skeletonData->animations.front();
    return data->skeletonData->FindAnimation(name);
}

bool TrackInRange(int32_t track) { return track >= 0 && track < SKELETON_TRACK_LIMIT; }
}  // namespace

bool SkeletonAnimInstance::SetAnimation(const char* name, bool loop, CInstance* instance) {
    return SetTrackAnimation(name, 0, loop, instance);
}

// True means that a blend began on track 0. False covers a failure as well as a plain switch, so
// it cannot tell whether the animation was found.
bool SkeletonAnimInstance::SetTrackAnimation(const char* name, int32_t track, bool loop, CInstance* instance) {
    // Raised before the checks, so even a refused call makes the next Pose run in full.
    stateChanged = true;
    if (!state || !TrackInRange(track)) return false;
    // Without a name only track 0 takes the first animation.
    if (!name && track != 0) return false;
    const skel::Animation* animation = FindAnimation(data, name);
    if (!animation) return false;
    const skel::TrackEntry* current = state->GetCurrent(track);
    if (current && stateData->GetMix(current->animation, animation) == 0) {
        // A hard cut: the old animation leaves nothing to mix from.
        state->ClearTrack(track);
        // Runs before the new entry exists, so these 0.001 seconds do not count towards the new
        // animation.
        if (instance && instance->imageSpeed == 0) state->Update(0.001f);
    }
    const skel::TrackEntry* entry = state->SetAnimation(track, animation, loop);
    // Pose takes the duration from here to turn frames into seconds, and it measures frames on
    // track 0.
    if (track == 0) currentAnimation = animation;
    // Without a mix, frame counting starts over: with lastFrame at 0 the next Pose advances from
    // the start to the asked frame. During a mix lastFrame is kept, so the step continues from the
    // frame shown last.
    if (!entry || entry->mixDuration == 0) {
        lastFrame = 0;
        poseNeeded = true;
        return false;
    }
    return track == 0;
}

void SkeletonAnimInstance::ClearTrack(int32_t track) {
    stateChanged = true;
    if (state && track >= 0 && track < state->TrackCount()) state->ClearTrack(track);
}

void SkeletonAnimInstance::SetMix(const char* from, const char* to, float seconds) {
    if (stateData) stateData->SetMix(OrEmpty(from), OrEmpty(to), seconds);
}

namespace {
// Null without a state or for a track number not in use, which leaves the callers one pointer to
// test.
const skel::TrackEntry* Entry(const skel::AnimationState* state, int32_t track) {
    return state && track >= 0 && track < state->TrackCount() ? state->GetCurrent(track) : nullptr;
}
}  // namespace

std::string SkeletonAnimInstance::GetTrackAnimationName(int32_t track) const {
    const skel::TrackEntry* e = Entry(state.get(), track);
    return e && e->animation ? e->animation->name : std::string();
}

// Duration times the sprite's rate, not rounded: 1.25 seconds at 30 a second gives 37.5. Pose uses
// this as the length over which frames wrap.
double SkeletonAnimInstance::GetAnimationFrameCount(const CSprite* sprite, int32_t track) const {
    const skel::TrackEntry* e = Entry(state.get(), track);
    if (!e || !e->animation) return 0;
    return SpriteRate(sprite) * e->animation->duration;
}

double SkeletonAnimInstance::GetTrackFrameCount(int32_t track) const {
    const skel::TrackEntry* e = Entry(state.get(), track);
    if (!e || !e->animation) return 0;
    return GameRate() * e->animation->duration;
}

double SkeletonAnimInstance::GetTrackFrame(int32_t track) const {
    const skel::TrackEntry* e = Entry(state.get(), track);
    const double rate = GameRate();
    // A zero length would make the fmod below give NaN; written as !(x > 0), the tests turn away a
    // NaN as well.
    if (!e || !e->animation || !(rate > 0) || !(e->animation->duration > 0)) return 0;
    // Track time can run past the duration and is wrapped here: 2.5 seconds of a 2 second
    // animation at 60 a second is 150 modulo 120, so frame 30.
    return std::fmod(rate * e->trackTime, rate * e->animation->duration);
}

// The inverse of GetTrackFrame: the frame is wrapped, then divided by the rate, so frame 150 of
// 120 at 60 a second becomes 0.5 seconds.
void SkeletonAnimInstance::SetTrackFrame(int32_t track, double frame) {
    auto* e = const_cast<skel::TrackEntry*>(Entry(state.get(), track));
    const double rate = GameRate();
    if (!e || !e->animation || !(rate > 0) || !(e->animation->duration > 0)) return;
    e->trackTime = static_cast<float>(std::fmod(frame, rate * e->animation->duration) / rate);
    // Either flag keeps the next Pose off its short path, which would not apply the new time.
    poseNeeded = true;
    stateChanged = true;
}

// A looping track never counts as finished; another one does once its time reaches the duration,
// the exact end included.
bool SkeletonAnimInstance::IsTrackFinished(int32_t track) const {
    const skel::TrackEntry* e = Entry(state.get(), track);
    return e && e->animation && !e->loop && e->trackTime >= e->animation->duration;
}

bool SkeletonAnimInstance::IsTrackLooping(int32_t track) const {
    const skel::TrackEntry* e = Entry(state.get(), track);
    return e && e->loop;
}

// A null name is looked up as an empty one here; unlike in SetAnimation it does not mean the first
// animation.
double SkeletonAnimInstance::GetAnimationDuration(const char* name) const {
    const skel::Animation* a = data && data->skeletonData ? data->skeletonData->FindAnimation(OrEmpty(name)) : nullptr;
    if (!a) {
        g_DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", OrEmpty(name));
        return 0;
    }
    return a->duration;
}

int32_t SkeletonAnimInstance::GetAnimationFrames(const char* name) const {
    const skel::Animation* a = data && data->skeletonData ? data->skeletonData->FindAnimation(OrEmpty(name)) : nullptr;
    if (!a) {
        g_DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", OrEmpty(name));
        return 0;
    }
    // Rounds to the nearest whole frame: 0.51 seconds at 60 a second is 30.6, so 31.
    return static_cast<int32_t>(GameRate() * a->duration + 0.5);
}

// Collects the frames at which the named event is keyed, one entry for each key. The vector is
// emptied first, so it is empty whenever the result is false.
bool SkeletonAnimInstance::GetEventFrames(const char* animation, const char* event, std::vector<float>* frames) const {
    frames->clear();
    const skel::Animation* a =
        data && data->skeletonData ? data->skeletonData->FindAnimation(OrEmpty(animation)) : nullptr;
    if (!a) {
        g_DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", OrEmpty(animation));
        return false;
    }
    if (a->timelines.empty()) {
        g_DebugConsole->Output("WARNING: Animation \"%s\" has no timelines\n", OrEmpty(animation));
        return false;
    }
    const skel::Timeline* events = nullptr;
    for (const skel::Timeline& t : a->timelines)
        if (t.kind == skel::TimelineKind::Event) {
            events = &t;
            break;
        }
    if (!events) {
        g_DebugConsole->Output("WARNING: Could not find any events in animation \"%s\"\n", OrEmpty(animation));
        return false;
    }
    const double rate = GameRate();
    for (size_t k = 0; k < events->events.size(); ++k) {
        const skel::Event& e = events->events[k];
        // The frame may be fractional: a key at 0.25 seconds with a rate of 30 gives 7.5.
        if (e.data && e.data->name == OrEmpty(event)) frames->push_back(static_cast<float>(rate * e.time));
    }
    if (frames->empty()) {
        g_DebugConsole->Output("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n", OrEmpty(event),
                               OrEmpty(animation));
        return false;
    }
    return true;
}

// ---- Posing ---------------------------------------------------------------------------------------------

void SkeletonAnimInstance::Pose(const ImagePlacement& placed, CInstance* instance, const CSprite* sprite,
                                CInstance* eventsTo) {
    // Two ways lead on from here. If nothing but the position can differ from the last pose, the
    // skeleton is moved as it stands; otherwise the tracks advance and are applied anew. Both run
    // the instance's update event before the bounds are settled.
    if (!skeleton) return;
    const ImagePlacement at = placed;  // a copy of its own: no store of the pose can change it
    // The events of this pose reach eventsTo (a pose made inside another's update event hands the
    // listener back afterwards).
    struct Listening {
        CInstance*& slot;
        CInstance* saved;
        ~Listening() { slot = saved; }
    } listening{listening_, listening_};
    // Set once the guard has saved the old value; the guard puts it back on both ways out, the
    // short return included.
    listening_ = eventsTo;
    // Mirroring one axis reverses the sense of rotation, so the angle changes sign when exactly
    // one scale is negative: 30 degrees at xscale -1, yscale 1 becomes -30. With both negative it
    // stays 30.
    const float effective = (at.xscale < 0) != (at.yscale < 0) ? -at.angle : at.angle;
    // lastFrame was rounded to float when it was stored, so an exact comparison could see a change
    // where there is none.
    const bool frameChanged = std::fabs(static_cast<double>(lastFrame) - at.frame) > 0.00001;
    const bool shaped = !poseNeeded && !frameChanged && !stateChanged && skeleton->scaleX == at.xscale &&
                        skeleton->scaleY == at.yscale && lastAngle == effective;
    if (shaped) {
        // The animation stands still: bones and attachments set since the last pose stay as they
        // were set. When only the position changed, the posed skeleton, its world and its polygons
        // move with it (collision tests at many places make no pose again).
        const bool same = skeleton->x == at.x && skeleton->y == at.y;
        if (!same) MoveTo(at.x, at.y);
        if (instance) PerformInstanceEvent(instance, instance, kEventOther, kAnimationUpdate);
        // Polygons shifted by MoveTo still fit unless something made them stale. At an unchanged
        // place with an instance they are rebuilt, so that what its event did to the skeleton is
        // included.
        if (boundsStale || (same && instance)) UpdateBounds();
        return;
    }
    // The sprite can decide the frame rate, so when none is given the instance's own is looked up.
    if (!sprite && instance) sprite = Sprite_Get(instance->spriteIndex);
    const double n = GetAnimationFrameCount(sprite, 0);
    if (n > 0) {
        double a = std::fmod(at.frame, n), b = std::fmod(static_cast<double>(lastFrame), n);
        if (poseNeeded || (frameChanged && a != b)) {
            // A step shorter than half the cycle tells the direction, a longer one gives 0. With n
            // = 10, going from 3 to 4 is forward, while 9 to 0 is left undecided here.
            const int32_t newDirection = n / 2 > std::fabs(a - b) ? (a > b ? 1 : a < b ? -1 : 0) : 0;
            // A wrap continues the way the frames were going: forward over the end, or back
            // over the start.
            if (direction > 0 && b > a) a += n;
            else if (direction < 0 && a > b) b += n;
            // A jump from the last frame to the first counts as forward even with no direction
            // known: with n = 10, from 9 to 0 has b - a = 9, so a becomes 10 and the step is one
            // frame.
            if (b - a >= n - 1) a += n;
            lastFrame = static_cast<float>(at.frame);
            direction = newDirection;
            const float duration = currentAnimation ? currentAnimation->duration : 0.0f;
            // Frames to seconds: one frame of 10 in a 2 second animation moves the tracks by 0.2
            // seconds. The amount is negative when the frames run backwards.
            state->Update(static_cast<float>((a - b) / n * duration));
        }
    } else if (poseNeeded) {
        // Without a frame count a step cannot be measured, so a needed pose moves the tracks on by
        // one second; otherwise they stand still.
        state->Update(1.0f);
    }
    state->Apply(*skeleton);
    skeleton->x = at.x;
    skeleton->y = at.y;
    skeleton->scaleX = at.xscale;
    skeleton->scaleY = at.yscale;
    lastAngle = effective;
    // Cleared before the event runs, so that a change made by the event's code raises the flags
    // again and is seen by the next pose.
    poseNeeded = false;
    stateChanged = false;
    // The event comes between applying the animation and UpdateBounds, so bones and attachments it
    // changes are part of the world transform and the polygons.
    if (instance) PerformInstanceEvent(instance, instance, kEventOther, kAnimationUpdate);
    UpdateBounds();
}

// Shifts world values in place instead of computing them again. Turned polygons can be shifted
// too, since they were turned about the skeleton's position, which moves by the same amount.
void SkeletonAnimInstance::MoveTo(float x, float y) {
    const float dx = x - skeleton->x, dy = y - skeleton->y;
    skeleton->x = x;
    skeleton->y = y;
    for (skel::Bone& bone : skeleton->bones) {
        bone.worldX += dx;
        bone.worldY += dy;
    }
    if (!bounds) return;
    // The number of polygons in use is count, not the size of the vector.
    for (int32_t i = 0; i < bounds->count; ++i) {
        std::vector<float>& v = bounds->polygons[static_cast<size_t>(i)].vertices;
        for (size_t k = 0; k + 1 < v.size(); k += 2) {
            v[k] += dx;
            v[k + 1] += dy;
        }
    }
    bounds->minX += dx;
    bounds->maxX += dx;
    bounds->minY += dy;
    bounds->maxY += dy;
}

// Rebuilds world transforms and polygons from the skeleton as it stands. Update makes the polygons
// anew before they are turned, so repeated calls do not add up the rotation.
void SkeletonAnimInstance::UpdateBounds() {
    if (!skeleton || !bounds) return;
    boundsStale = false;
    skeleton->UpdateWorldTransform();
    bounds->Update(*skeleton, true);
    if (lastAngle == 0) return;
    // The turn reaches the polygons alone; bones keep unturned world positions. The minus sign
    // makes positive angles counter-clockwise with y growing downwards: at 90 degrees an offset of
    // (10, 0) becomes (0, -10).
    const double t = -lastAngle * kRadiansPerDegree;
    const float c = static_cast<float>(std::cos(t)), s = static_cast<float>(std::sin(t));
    const float sx = skeleton->x, sy = skeleton->y;
    bool any = false;
    for (int32_t i = 0; i < bounds->count; ++i) {
        std::vector<float>& v = bounds->polygons[static_cast<size_t>(i)].vertices;
        for (size_t k = 0; k + 1 < v.size(); k += 2) {
            const float dx = v[k] - sx, dy = v[k + 1] - sy;
            v[k] = dx * c - dy * s + sx;
            v[k + 1] = dx * s + dy * c + sy;
            any = true;
        }
    }
    // The box was fitted to the unturned polygons, so it is fitted again once a vertex has moved.
    if (any) bounds->UpdateBox();
}

// ---- Skins ---------------------------------------------------------------------------------------------

void SkeletonAnimInstance::ReleaseSkinObject() {
    if (!skinObject) return;
    // The skeleton lets go of the skin too: the object may go with its last reference.
    if (skeleton && skeleton->skin == skinObject->skin.get()) skeleton->skin = nullptr;
    skinObject->ReleaseReference();
    skinObject = nullptr;
}

// A null name means the data's default skin. A skin object being worn is given up first, even if
// no new skin can then be set.
void SkeletonAnimInstance::SetSkinByName(const char* name) {
    ReleaseSkinObject();
    if (!skeleton || !data || !data->skeletonData) return;
    if (!name) {
        if (!data->skeletonData->defaultSkin) return;
        name = data->skeletonData->defaultSkin->name.c_str();
    }
    // Releasing the skin object has cleared the skeleton's skin, so a skin object of the same name
    // cannot pass this test and block the change.
    if (skeleton->skin && skeleton->skin->name == name) return;
    stateChanged = true;
    skeleton->SetSkin(std::string_view(name));
    skeleton->SetSlotsToSetupPose();
}

void SkeletonAnimInstance::SetSkin(CSkeletonSkin* skin) {
    // Turns away a skin object whose skin is gone, and does nothing when the skin is already worn,
    // so no second reference is counted.
    if (!skeleton || !skin || !skin->skin || skeleton->skin == skin->skin.get()) return;
    stateChanged = true;
    ReleaseSkinObject();
    // The skeleton gets a raw pointer to the skin, so the reference is held while it is worn;
    // ReleaseSkinObject gives it back.
    skin->AddReference();
    skinObject = skin;
    skeleton->SetSkin(skin->skin.get());
    skeleton->SetSlotsToSetupPose();
}

// Merges the named skins in the order given. Unknown names are reported and left out, so the
// result can be empty. No reference is taken here; SetSkin adds one when the skin is put on.
CSkeletonSkin* SkeletonAnimInstance::CreateSkin(const char* name, const std::vector<std::string>& skins) {
    auto skin = std::make_unique<skel::Skin>(OrEmpty(name));
    for (const std::string& s : skins) {
        const skel::Skin* from = data && data->skeletonData ? data->skeletonData->FindSkin(s) : nullptr;
        if (from) skin->AddSkin(*from);
        else g_DebugConsole->Output("Skin %s not found in skeleton\n", s.c_str());
    }
    return new CSkeletonSkin(std::move(skin));
}

std::string SkeletonAnimInstance::GetSkinName() const {
    return skeleton && skeleton->skin ? skeleton->skin->name : std::string();
}

// ---- Attachments ---------------------------------------------------------------------------------------

int32_t SkeletonAnimInstance::FindCustom(const char* name) const {
    // The index found serves customAttachments and customAtlases alike, as the two vectors are
    // kept in step.
    for (size_t i = 0; i < customAttachments.size(); ++i)
        if (customAttachments[i]->name == OrEmpty(name)) return static_cast<int32_t>(i);
    return -1;
}

skel::Slot* SkeletonAnimInstance::FindSlot(const char* name) const {
    return skeleton ? skeleton->FindSlot(OrEmpty(name)) : nullptr;
}

skel::Bone* SkeletonAnimInstance::FindBone(const char* name) const {
    return skeleton ? skeleton->FindBone(OrEmpty(name)) : nullptr;
}

// Searches the worn skin, then the data's other skins, then the custom attachments, and the first
// hit wins. A custom attachment sharing its name with a skin's on this slot is therefore reached
// only with customOnly. A name found nowhere leaves the slot as it is.
void SkeletonAnimInstance::SetAttachment(const char* slotName, const char* attachment, bool customOnly) {
    boundsStale = true;
    if (!skeleton) {
        g_DebugConsole->Output("Skeleton instance invalid - attempting to set attachment \"%s\" on slot \"%s\"\n",
                               OrEmpty(attachment), OrEmpty(slotName));
        return;
    }
    if (!skeleton->skin) {
        g_DebugConsole->Output("Skeleton instance has no skin set so cannot set attachment \"%s\" on slot \"%s\"\n",
                               OrEmpty(attachment), OrEmpty(slotName));
        return;
    }
    const int32_t index = skeleton->FindSlotIndex(OrEmpty(slotName));
    if (index < 0) return;
    skel::Slot& slot = skeleton->slots[static_cast<size_t>(index)];
    if (!attachment) {
        slot.SetAttachment(nullptr);
        return;
    }
    if (!customOnly) {
        skel::Attachment* found = skeleton->skin->GetAttachment(index, attachment);
        for (size_t i = 0; !found && i < data->skeletonData->skins.size(); ++i) {
            const skel::Skin* skin = data->skeletonData->skins[i].get();
            if (skin != skeleton->skin) found = skin->GetAttachment(index, attachment);
        }
        if (found) {
            slot.SetAttachment(found);
            return;
        }
    }
    const int32_t custom = FindCustom(attachment);
    if (custom >= 0) slot.SetAttachment(customAttachments[static_cast<size_t>(custom)].get());
}

// A known slot name limits the skin search to that slot; a null, empty or unknown one searches
// them all. Custom attachments are not tied to a slot and match by name either way.
bool SkeletonAnimInstance::FindAttachment(const char* slotName, const char* attachment, bool customOnly) const {
    if (!skeleton || !data || !data->skeletonData) return false;
    if (!customOnly) {
        const int32_t index = slotName && *slotName ? skeleton->FindSlotIndex(slotName) : -1;
        for (const auto& skin : data->skeletonData->skins) {
            if (index >= 0) {
                if (skin->GetAttachment(index, OrEmpty(attachment))) return true;
                continue;
            }
            for (int32_t s = 0; s < static_cast<int32_t>(skeleton->slots.size()); ++s)
                if (skin->GetAttachment(s, OrEmpty(attachment))) return true;
        }
    }
    return FindCustom(attachment) >= 0;
}

std::string SkeletonAnimInstance::GetSlotAttachmentName(const char* slotName) const {
    const skel::Slot* slot = FindSlot(slotName);
    return slot && slot->attachment ? slot->attachment->name : std::string();
}

void SkeletonAnimInstance::AddCustomAttachment(const char* name, const char* pageName, int32_t textureId, float width,
                                               float height, float u, float v, float u2, float v2, float x, float y,
                                               float xscale, float yscale, float rotation, const skel::Color& colour,
                                               bool replace) {
    const int32_t existing = FindCustom(name);
    // Nothing has been built or changed yet, so a refused duplicate leaves the existing attachment
    // as it was.
    if (existing >= 0 && !replace) {
        Runtime_ReportError("Custom attachment with name '%s' already exists", OrEmpty(name));
        return;
    }
    std::unique_ptr<skel::Atlas> atlas = CustomAtlas(name, pageName, textureId, width, height, u, v, u2, v2);
    auto attachment = std::make_shared<skel::RegionAttachment>(OrEmpty(name));
    attachment->path = OrEmpty(name);
    // The region lives in the atlas, so the atlas must be kept as long as the attachment; both are
    // stored at the same index.
    attachment->region = atlas->regions.front().get();
    attachment->x = x;
    attachment->y = y;
    attachment->scaleX = xscale;
    attachment->scaleY = yscale;
    attachment->rotation = rotation;
    attachment->width = width;
    attachment->height = height;
    attachment->color = colour;
    // Called once region, placement and size are set, since the corner positions are derived from
    // them.
    skel::RegionAttachment_UpdateRegion(*attachment);
    if (existing >= 0) {
        // Slots are pointed at the new attachment before the assignment below frees the old one;
        // the other way round they would dangle.
        ReplaceAttachmentInSlots(customAttachments[static_cast<size_t>(existing)].get(), attachment.get());
        customAttachments[static_cast<size_t>(existing)] = std::move(attachment);
        customAtlases[static_cast<size_t>(existing)] = std::move(atlas);
        return;
    }
    customAttachments.push_back(std::move(attachment));
    customAtlases.push_back(std::move(atlas));
}

void SkeletonAnimInstance::AddSpriteAttachment(const char* name, const CSprite* sprite, int32_t frame, float x,
                                               float y, float xscale, float yscale, float rotation, uint32_t colour,
                                               float alpha, bool replace) {
    const int32_t count = sprite ? static_cast<int32_t>(sprite->frames.size()) : 0;
    // Also guards the modulo below against a count of zero.
    if (count <= 0 || sprite->num_subimages <= 0) {
        g_ReleaseConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                                 sprite && sprite->name ? sprite->name : "");
        return;
    }
    // The remainder keeps the sign of the frame number, hence the correction: frame -1 of 4 gives
    // -1, then 3.
    int32_t index = frame % count;
    if (index < 0) index += count;
    const TPageEntry* e = sprite->frames[static_cast<size_t>(index)];
    const TexturePage* page = e ? GR_Texture_Lookup(e->texturePage) : nullptr;
    // The page size divides the coordinates below, so a size of zero is turned away together with
    // missing pages.
    if (!e || !page || page->width <= 0 || page->height <= 0) {
        g_ReleaseConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", OrEmpty(sprite->name));
        return;
    }
    const float pw = page->width, ph = page->height;
    // Position on the page as a fraction: an entry at x = 256, 128 wide, on a page 1024 wide gives
    // u = 0.25 and u2 = 0.375.
    const float u = e->x / pw, v = e->y / ph, u2 = (e->x + e->width) / pw, v2 = (e->y + e->height) / ph;
    // Cropping brings a warning and no more; the attachment is still made, with the entry's width
    // and height.
    if (e->width != e->frameWidth || e->height != e->frameHeight)
        g_DebugConsole->Output("WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n",
                               OrEmpty(sprite->name));
    x -= e->xOffset;
    y -= e->yOffset;
    // The lowest byte is red and the third is blue: 0x0000FF gives r = 1, g = 0, b = 0.
    const skel::Color c{static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                        static_cast<float>((colour >> 16) & 0xFF) / 255.0f, alpha};
    AddCustomAttachment(name, sprite->name, e->texturePage, e->width, e->height, u, v, u2, v2, x, y, xscale, yscale,
                        rotation, c, replace);
}

bool SkeletonAnimInstance::DestroyCustomAttachment(const char* name) {
    const int32_t i = FindCustom(name);
    if (i < 0) return false;
    // Slots showing the attachment are emptied before it is freed. Both vectors then lose the same
    // index, so later entries stay paired.
    ReplaceAttachmentInSlots(customAttachments[static_cast<size_t>(i)].get(), nullptr);
    customAttachments.erase(customAttachments.begin() + i);
    customAtlases.erase(customAtlases.begin() + i);
    return true;
}

// Compares by address, so another attachment of the same name is left alone. A null replacement
// empties the slot.
void SkeletonAnimInstance::ReplaceAttachmentInSlots(const skel::Attachment* old, skel::Attachment* replacement) {
    boundsStale = true;
    if (!skeleton || !old) return;
    for (skel::Slot& slot : skeleton->slots)
        if (slot.attachment == old) slot.SetAttachment(replacement);
}

// ---- Slots ------------------------------------------------------------------------------------------------

namespace {
// Clamping first keeps an out-of-range value from spilling into the next channel; the fraction is
// then cut off, so 0.5 gives 127.
uint32_t Channel(float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); }
}  // namespace

// The top byte is fixed at 0xFF; the slot's real alpha comes from GetSlotAlpha. Red 1, green 0.5,
// blue 0 gives 0xFF007FFF. An unknown slot reads as opaque white.
uint32_t SkeletonAnimInstance::GetSlotColour(const char* slotName) const {
    const skel::Slot* slot = FindSlot(slotName);
    if (!slot) return 0xFFFFFFFFu;
    return 0xFF000000u + Channel(slot->color.b) * 65536u + Channel(slot->color.g) * 256u + Channel(slot->color.r);
}

// The top byte of the colour is ignored; alpha has its own setter.
void SkeletonAnimInstance::SetSlotColour(const char* slotName, uint32_t colour) {
    skel::Slot* slot = FindSlot(slotName);
    if (!slot) return;
    slot->color.r = static_cast<float>(colour & 0xFF) / 255.0f;
    slot->color.g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    slot->color.b = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
}

float SkeletonAnimInstance::GetSlotAlpha(const char* slotName) const {
    const skel::Slot* slot = FindSlot(slotName);
    return slot ? slot->color.a : 1.0f;
}

void SkeletonAnimInstance::SetSlotAlpha(const char* slotName, float alpha) {
    if (skel::Slot* slot = FindSlot(slotName)) slot->color.a = alpha;
}

// Makes one new map for each slot, in the skeleton's slot order, and stores its index in the list
// as a number. Nothing here destroys the maps, so they outlive the call.
void SkeletonAnimInstance::ListSlotData(int32_t list) const {
    CDS_List* l = DsList_Get(list);
    if (!l || !skeleton) return;
    for (const skel::Slot& slot : skeleton->slots) {
        const char* bone = slot.bone && slot.bone->data ? slot.bone->data->name.c_str() : "";
        const char* attachment = slot.attachment ? slot.attachment->name.c_str() : "(none)";
        const int32_t map = DsMap_CreateWithPairs(3, "name", 0.0, slot.data->name.c_str(), "bone", 0.0, bone,
                                                  "attachment", 0.0, attachment);
        l->Add(RValue(static_cast<double>(map)));
    }
}

// ---- Bones -----------------------------------------------------------------------------------------------

bool SkeletonAnimInstance::GetBoneData(const char* boneName, int32_t map) const {
    // These are the bone's setup values; GetBoneState gives its present pose. The map is cleared
    // after both lookups succeed, so a failed call leaves it unchanged.
    const skel::Bone* bone = FindBone(boneName);
    DsMutexLock lock;
    CDS_Map* m = DsMap_Get(map);
    if (!bone || !m) return false;
    const skel::BoneData& d = *bone->data;
    m->Clear();
    PutReal(m, "length", d.length);
    PutReal(m, "x", d.x);
    PutReal(m, "y", d.y);
    PutReal(m, "angle", d.rotation);
    PutReal(m, "xscale", d.scaleX);
    PutReal(m, "yscale", d.scaleY);
    m->AddCString("parent", 0, bone->parent ? bone->parent->data->name.c_str() : "");
    return true;
}

bool SkeletonAnimInstance::SetBoneData(const char* boneName, int32_t map) {
    skel::Bone* bone = FindBone(boneName);
    DsMutexLock lock;
    CDS_Map* m = DsMap_Get(map);
    if (!bone || !m) return false;
    // The setup values are the skeleton data's: every instance of the sprite sees the change.
    auto& d = const_cast<skel::BoneData&>(*bone->data);
    // Rewritten by each read below. Keys missing from the map leave their value alone, so a map
    // with one of these keys changes one value.
    bool found = false;
    const double length = ReadReal(m, "length", &found);
    if (found) d.length = static_cast<float>(length);
    const double x = ReadReal(m, "x", &found);
    if (found) d.x = static_cast<float>(x);
    const double y = ReadReal(m, "y", &found);
    if (found) d.y = static_cast<float>(y);
    const double angle = ReadReal(m, "angle", &found);
    if (found) d.rotation = static_cast<float>(angle);
    const double xscale = ReadReal(m, "xscale", &found);
    if (found) d.scaleX = static_cast<float>(xscale);
    const double yscale = ReadReal(m, "yscale", &found);
    if (found) d.scaleY = static_cast<float>(yscale);
    return true;
}

// World values are those of the last world transform and are not recomputed here, so a bone just
// changed by SetBoneState can show new local values beside old world ones.
bool SkeletonAnimInstance::GetBoneState(const char* boneName, int32_t map) const {
    const skel::Bone* bone = FindBone(boneName);
    DsMutexLock lock;
    CDS_Map* m = DsMap_Get(map);
    if (!bone || !m) return false;
    m->Clear();
    PutReal(m, "x", bone->x);
    PutReal(m, "y", bone->y);
    PutReal(m, "angle", bone->rotation);
    PutReal(m, "xscale", bone->scaleX);
    PutReal(m, "yscale", bone->scaleY);
    PutReal(m, "worldX", bone->worldX);
    PutReal(m, "worldY", bone->worldY);
    PutReal(m, "worldAngleX", bone->WorldRotationX());
    PutReal(m, "worldAngleY", bone->WorldRotationY());
    PutReal(m, "worldScaleX", bone->WorldScaleX());
    PutReal(m, "worldScaleY", bone->WorldScaleY());
    PutReal(m, "appliedAngle", bone->arotation);
    // A root bone gets no parent entry, where GetBoneData writes an empty string.
    if (bone->parent) m->AddCString("parent", 0, bone->parent->data->name.c_str());
    return true;
}

bool SkeletonAnimInstance::SetBoneState(const char* boneName, int32_t map) {
    // The next UpdateBounds brings world values and polygons in line with the changed bone.
    boundsStale = true;
    skel::Bone* bone = FindBone(boneName);
    DsMutexLock lock;
    CDS_Map* m = DsMap_Get(map);
    if (!bone || !m) return false;
    bool found = false;
    const double angle = ReadReal(m, "angle", &found);
    if (found) bone->rotation = static_cast<float>(angle);
    const double xscale = ReadReal(m, "xscale", &found);
    if (found) bone->scaleX = static_cast<float>(xscale);
    const double yscale = ReadReal(m, "yscale", &found);
    if (found) bone->scaleY = static_cast<float>(yscale);
    // Starting from the present world position makes a missing key count as no move on that axis.
    float wx = bone->worldX, wy = bone->worldY;
    const double worldX = ReadReal(m, "worldX", &found);
    if (found) wx = static_cast<float>(worldX);
    const double worldY = ReadReal(m, "worldY", &found);
    if (found) wy = static_cast<float>(worldY);
    // Chooses between local and world placement. A map filled by GetBoneState holds both, so the
    // world position counts only when it moved by more than 0.01: with worldX going from 100 to
    // 150 it wins and x and y are ignored, at 100.005 x and y are taken.
    if (std::fabs(wx - bone->worldX) <= 0.01f && std::fabs(wy - bone->worldY) <= 0.01f) {
        const double x = ReadReal(m, "x", &found);
        if (found) bone->x = static_cast<float>(x);
        const double y = ReadReal(m, "y", &found);
        if (found) bone->y = static_cast<float>(y);
        return true;
    }
    // A world point: the local position that puts the bone there, through its parent.
    const skel::Bone& through = bone->parent ? *bone->parent : *bone;
    through.WorldToLocal(wx, wy, bone->x, bone->y);
    return true;
}

// ---- Bounds -------------------------------------------------------------------------------------------------

bool SkeletonAnimInstance::GetBoundsMinMax(float out[4]) {
    // Rebuilding first lets recent bone and attachment changes count. Without polygons the result
    // is false and out is not written.
    UpdateBounds();
    if (!bounds || bounds->count == 0) return false;
    out[0] = bounds->minX;
    out[1] = bounds->minY;
    out[2] = bounds->maxX;
    out[3] = bounds->maxY;
    return true;
}

int32_t SkeletonAnimInstance::GetBoundingPolygonCount() {
    UpdateBounds();
    return bounds ? bounds->count : 0;
}

// Copies one polygon, index 0 to count - 1, as x, y pairs in world space with the last pose's
// angle already applied. On false neither output is written.
bool SkeletonAnimInstance::GetBoundingPolygon(int32_t index, std::string* name, std::vector<float>* points) {
    UpdateBounds();
    if (!bounds || index < 0 || index >= bounds->count) return false;
    const skel::SkeletonBounds::Polygon& p = bounds->polygons[static_cast<size_t>(index)];
    *name = p.attachment ? p.attachment->name : std::string();
    *points = p.vertices;
    return true;
}
