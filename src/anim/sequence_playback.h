// Sequence playback: the instance table, the head arithmetic of the three play modes, the
// evaluation of an instance's tracks into its tree of evaluation nodes, the per-step update of a
// room's sequence elements, and the message, moment and sprite events that the heads pass. The
// keyframe searches and track sampling it reads through are in keyframe_search.h and
// track_sampling.h.
#pragma once

#include <cstdint>

class CSequence;
class CSequenceInstance;
class CSequenceBaseTrack;
class TrackEvalNode;
struct CRoom;
struct RoomLayer;
struct RoomLayerState;
struct SequenceElement;
struct SpriteElement;
struct VXObjectBase;

// ---- instance table ------------------------------------------------------------------------------

// A new instance in the first empty slot (the table doubling from 1), its id = the slot; null when
// none could be made.
CSequenceInstance* SequenceInstances_Add();
// Releases the game instances, sounds and emitters it drove, empties its slot and lets it go.
void SequenceInstances_Destroy(CSequenceInstance* instance);
// Shutdown and a new load: every instance let go.
void SequenceInstances_Clear();

void SequenceInstance_Pause(CSequenceInstance* instance);
void SequenceInstance_Play(CSequenceInstance* instance);

// ---- head arithmetic -----------------------------------------------------------------------------

// a unchanged when b <= 0 or 0 <= a < b, else fmod(fmod(a, b) + b, b).
float WrapFloat(float a, float b);
// Folds the head into [0, length] by the play mode (0 once, 1 loop, 2 ping-pong). finished is
// cleared first; wrapped is only ever set.
void Sequence_FoldHead(int32_t loopMode, float length, float* head, float* direction, bool* finished, bool* wrapped);
void Sequence_ApplyPlaybackMode(const CSequence* sequence, float* head, float* direction, bool* finished,
                                bool* wrapped);

// ---- evaluation and update -----------------------------------------------------------------------

// Evaluates a sibling list of tracks into the node slot (see the element update).
void Sequence_EvaluateTracks(SequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                             TrackEvalNode** slot, VXObjectBase* parentObject, float world[16],
                             CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* first, float head, float previous,
                             float direction, bool force, int32_t depth);
// One element: bindings on the first update, the head advanced (unless forcedOnly) and folded,
// the tracks evaluated and, on a real advance, the passed events queued.
void Sequence_UpdateElement(SequenceElement* element, bool forcedOnly);
// Every sequence element of the room, then the queued broadcasts and moments.
void Sequence_UpdateRoom(CRoom* room);

// ---- events --------------------------------------------------------------------------------------

// Calls the sequence's event method (by event type and subtype) on the instance.
void Sequence_CallInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype);
// The same on every playing instance of the room.
void Sequence_CallEventForRoom(CRoom* room, int32_t type, int32_t subtype);
// A sprite sequence's message keyframes between two positions, queued as sprite events under id.
void Sequence_QueueMessageEvents(CSequence* sequence, int32_t id, float fps, float factor, float direction,
                                 float previous, float current);
void Sequence_BroadcastSpriteEvents();
void Sequence_ClearSpriteEvents();

// ---- bindings ------------------------------------------------------------------------------------

// Walks the tracks from `first`: every instance-track channel without a game instance gets one
// (on the layer; at depth 0 without one). With an object to replace (-3: every object), matching
// channels are rebound: a replacement above 9999 is an existing instance driven without being
// owned, any other an object whose instance is made (the old made instance is destroyed).
void SequenceInstance_BindInstances(CSequenceInstance* instance, CSequenceBaseTrack* first, int32_t replaceObject,
                                    int32_t replacement, int32_t layerId);
// Every audio channel without an entry gets an emitter.
void SequenceInstance_CreateEmitters(CSequenceInstance* instance, CSequenceBaseTrack* first);
// Stops every channel's sound and frees the emitters that still exist.
void SequenceInstance_ReleaseAudio(CSequenceInstance* instance);

// ---- sprites played by sequences ------------------------------------------------------------------

struct CInstance;
// One step of an instance whose sprite's frames are a sequence of sprite frames: the head follows
// a script's image_index change, advances by image_speed, folds by the play mode and sets
// image_index; passed message keys are queued as sprite events, and a finished play-once
// sequence fires Animation End. False when the sprite has no such sequence.
bool Sequence_AdvanceSpriteAnimation(CInstance* instance);
// One step of a layer's sprite element whose sprite's frames are a sequence of sprite frames: its
// frame-track position advances by its image speed and direction, folds by the play mode and sets
// its image index; passed message keys are queued as sprite events under the element's id.
bool Sequence_AdvanceSpriteElement(SpriteElement* element);
// A script's image index for such an element: *index is wrapped into [0, keyframes) and the
// frame-track position becomes the key of the keyframe it names plus its fraction of that
// keyframe's length. False (nothing changed) when the sprite has no such sequence.
bool Sequence_SetSpriteElementIndex(SpriteElement* element, float* index);
// Moves the instance's sprite-sequence head (see above).
void Sequence_SetSpriteHead(CInstance* instance, float position, bool fromImageIndex);

// ---- room elements -------------------------------------------------------------------------------

// Makes the element's instance (create event run) and puts it on the room's list; false when no
// instance could be made (a console line says so).
bool Sequence_BuildElement(RoomLayerState* state, RoomLayer* layer, SequenceElement* element);
// The clean-up event, then the instance freed; the element leaves the room's list.
void Sequence_TeardownElement(RoomLayerState* state, SequenceElement* element);
// The game's steps per second (the step's game speed, else the room speed).
float Sequence_GameFps();
