// The sequence object model: sequences (timelines of tracks), tracks with their keyframe stores,
// keyframes with one keyframe-data object ("key") per channel, track tags, sequence instances and
// evaluation nodes; the track registry (id -> track), the track-path stack, track paths and the
// sequence tables' storage.
//
// Ownership: a sequence holds its two event stores and its top-level tracks; a track owns its
// keyframe store, child tracks, tags and owned curves (which also sit in the curve table); a store
// owns its keyframes; a keyframe owns its channel map (not the keys in it). While the collector
// is on it frees these objects and destructors release only plain memory; with it off the
// destructors also destroy the owned script objects.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "anim/anim_curve.h"
#include "anim/sequence_object.h"
#include "runtime/hash_map.h"

class CSequence;
class CSequenceBaseTrack;
class CSequenceInstance;
class CKeyFrameStore;
class Keyframe;
class TrackEvalNode;

// ---- track types, parameters, key kinds ----------------------------------------------------------

enum SequenceTrackType : int32_t {
    SEQ_TRACK_GRAPHIC = 1,
    SEQ_TRACK_AUDIO = 2,
    SEQ_TRACK_REAL = 3,
    SEQ_TRACK_COLOR = 4,
    SEQ_TRACK_BOOL = 5,
    SEQ_TRACK_STRING = 6,
    SEQ_TRACK_SEQUENCE = 7,
    SEQ_TRACK_CLIPMASK = 8,
    SEQ_TRACK_CLIPMASK_MASK = 9,
    SEQ_TRACK_CLIPMASK_SUBJECT = 10,
    SEQ_TRACK_GROUP = 11,
    SEQ_TRACK_SPRITE_FRAMES = 13,
    SEQ_TRACK_INSTANCE = 14,
    SEQ_TRACK_TEXT = 17,
    SEQ_TRACK_PARTICLE = 18,
};

// The class of the keys a store (and its keyframes) holds.
enum SequenceKeyKind : int32_t {
    SEQ_KEY_GRAPHIC,
    SEQ_KEY_AUDIO,
    SEQ_KEY_REAL,
    SEQ_KEY_COLOR,
    SEQ_KEY_BOOL,
    SEQ_KEY_STRING,
    SEQ_KEY_SEQUENCE,
    SEQ_KEY_SPRITE_FRAMES,
    SEQ_KEY_INSTANCE,
    SEQ_KEY_TEXT,
    SEQ_KEY_PARTICLE,
    SEQ_KEY_MESSAGE_EVENT,
    SEQ_KEY_MOMENT_EVENT,
    SEQ_KEY_KIND_COUNT,
    SEQ_KEY_NONE = -1,
};

// The key kind of a track type's store; SEQ_KEY_NONE for types without a store (and for numbers
// naming no track class).
SequenceKeyKind SequenceTrack_KeyKindOf(int32_t trackType);

// ---- keys ----------------------------------------------------------------------------------------

class CTrackKeyBase : public CSequenceBaseClass {
public:
    int32_t channel = -1;
    SequenceKeyKind keyKind;

    explicit CTrackKeyBase(SequenceKeyKind kind);
    // Gives the key its script class (per key kind).
    void SetupPrototype();
};

class CGraphicTrackKey : public CTrackKeyBase {
public:
    int32_t spriteIndex = -1;
    CGraphicTrackKey() : CTrackKeyBase(SEQ_KEY_GRAPHIC) {}
};

class CAudioTrackKey : public CTrackKeyBase {
public:
    int32_t soundIndex = -1;
    int32_t emitterIndex = -1;
    int32_t playbackMode = 0;
    CAudioTrackKey() : CTrackKeyBase(SEQ_KEY_AUDIO) {}
};

// Real and colour keys may carry a curve: an index into the curve table, or a private curve.
class CRealTrackKey : public CTrackKeyBase {
public:
    float value = 0.0f;
    int32_t hasEmbeddedCurve = 0;
    int32_t curveIndex = -1;
    CAnimCurve* embeddedCurve = nullptr;
    CRealTrackKey() : CTrackKeyBase(SEQ_KEY_REAL) {}
    bool MarkAndQueue(uint32_t* markBits, int32_t bitCount) override;
    void SetEmbeddedCurve(CAnimCurve* curve);
};

class CColorTrackKey : public CTrackKeyBase {
public:
    uint32_t colour = 0xFFFFFFFFu;  // 0xAABBGGRR
    int32_t hasEmbeddedCurve = 0;
    int32_t curveIndex = -1;
    CAnimCurve* embeddedCurve = nullptr;
    CColorTrackKey() : CTrackKeyBase(SEQ_KEY_COLOR) {}
    bool MarkAndQueue(uint32_t* markBits, int32_t bitCount) override;
    void SetEmbeddedCurve(CAnimCurve* curve);
};

class CBoolTrackKey : public CTrackKeyBase {
public:
    uint8_t value = 0;
    CBoolTrackKey() : CTrackKeyBase(SEQ_KEY_BOOL) {}
};

class CStringTrackKey : public CTrackKeyBase {
public:
    SeqText value;
    CStringTrackKey() : CTrackKeyBase(SEQ_KEY_STRING) {}
};

class CSequenceTrackKey : public CTrackKeyBase {
public:
    int32_t sequenceIndex = -1;
    CSequenceTrackKey() : CTrackKeyBase(SEQ_KEY_SEQUENCE) {}
    bool MarkAndQueue(uint32_t* markBits, int32_t bitCount) override;
};

class CSpriteFramesTrackKey : public CTrackKeyBase {
public:
    int32_t imageIndex = 0;
    CSpriteFramesTrackKey() : CTrackKeyBase(SEQ_KEY_SPRITE_FRAMES) {}
};

class CInstanceTrackKey : public CTrackKeyBase {
public:
    int32_t objectIndex = -1;
    CInstanceTrackKey() : CTrackKeyBase(SEQ_KEY_INSTANCE) {}
};

class CTextTrackKey : public CTrackKeyBase {
public:
    SeqText text;
    uint8_t wrap = 0;
    int32_t alignment = 0;  // horizontal in bits 0-7, vertical in the bits above
    int32_t fontIndex = -1;
    CTextTrackKey() : CTrackKeyBase(SEQ_KEY_TEXT) {}
};

class CParticleTrackKey : public CTrackKeyBase {
public:
    int32_t particleSystemIndex = -1;
    CParticleTrackKey() : CTrackKeyBase(SEQ_KEY_PARTICLE) {}
};

class CMessageEventKey : public CTrackKeyBase {
public:
    std::vector<std::string> events;
    CMessageEventKey() : CTrackKeyBase(SEQ_KEY_MESSAGE_EVENT) {}
};

// Also has the script member "event" (the real -1 until bound to a function).
class CMomentEventKey : public CTrackKeyBase {
public:
    SeqText functionName;
    CMomentEventKey();
};

// A new key of the kind (null for SEQ_KEY_NONE).
CTrackKeyBase* TrackKey_Create(SequenceKeyKind kind);

// ---- keyframes and stores ------------------------------------------------------------------------

using KeyChannelMap = CIdHashMap<CTrackKeyBase*>;

class Keyframe : public CSequenceBaseClass {
public:
    float position = 0.0f;  // frames (the script's "frame")
    float length = 0.0f;
    uint8_t stretch = 0;
    uint8_t disabled = 0;
    SequenceKeyKind keyKind;
    KeyChannelMap* channels;  // owned; channel number -> key

    explicit Keyframe(SequenceKeyKind kind);
    ~Keyframe() override;

    bool MarkAndQueue(uint32_t* markBits, int32_t bitCount) override;
    void RefreshChangeStamp() override;

    // Stores the key under its channel number (write barrier).
    void SetChannelKey(int32_t channelNumber, CTrackKeyBase* key);
    // Replaces the channel map (the old one freed, not its keys); barrier to every key.
    void TakeChannelMap(KeyChannelMap* map);
};

// Keyframes sorted by ascending position; a plain extensible object ("SequenceKeyframeStore")
// with a "keyframes" property member.
class CKeyFrameStore : public CSequenceBaseClass {
public:
    SequenceKeyKind keyKind;
    Keyframe** keyframes = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    explicit CKeyFrameStore(SequenceKeyKind kind);
    ~CKeyFrameStore() override;

    bool MarkAndQueue(uint32_t* markBits, int32_t bitCount) override;
    void RefreshChangeStamp() override;

    int32_t GetCount() const { return count; }
    // Inserts a keyframe in position order; false (and nothing made, the map still the
    // caller's) when a keyframe already sits at exactly that position. On success the keyframe
    // owns the map (null: an empty map).
    bool AddKeyframe(float position, float length, bool stretch, bool disabled, KeyChannelMap* map);
    // Makes room for n keyframes (capacity raised to the next power of two at or above n).
    void Reserve(int32_t n);
    // Replaces the contents by the given keyframes in that order (write barrier each).
    void Assign(Keyframe* const* items, int32_t n);
};

// ---- tags ------------------------------------------------------------------------------------------

enum TrackTagKind : int32_t { TRACK_TAG_LINK = 0, TRACK_TAG_INVISIBLE = 1, TRACK_TAG_DISABLE = 2 };

struct TrackTag {
    int32_t kind;
    explicit TrackTag(int32_t k) : kind(k) {}
    virtual ~TrackTag() = default;
};
struct TagInvisible : TrackTag {
    TagInvisible() : TrackTag(TRACK_TAG_INVISIBLE) {}
};
struct TagDisable : TrackTag {
    TagDisable() : TrackTag(TRACK_TAG_DISABLE) {}
};
struct TagLink : TrackTag {
    int32_t linkedTrackId = -1;  // looked up in the registry at each use: a track gone ends the chain
    TagLink() : TrackTag(TRACK_TAG_LINK) {}
};

// ---- tracks ----------------------------------------------------------------------------------------

class CSequenceBaseTrack : public CSequenceBaseClass {
public:
    int32_t id;  // from the track-id counter; the registry key
    int32_t type = 0;
    SeqText name;
    int32_t parameterId = 0;  // the script's "subType"
    int32_t traits = 0;
    uint8_t creationFlag = 0;
    std::vector<CAnimCurve*> ownedCurves;  // curves embedded in the track record
    CSequenceBaseTrack* parent = nullptr;
    CSequenceBaseTrack* firstChild = nullptr;
    CSequenceBaseTrack* lastChild = nullptr;
    CIdHashMap<TrackTag*>* tags = nullptr;  // tag kind -> tag; absent without tags
    CSequenceBaseTrack* next = nullptr;
    CSequenceBaseTrack* previous = nullptr;
    CKeyFrameStore* keyframeStore = nullptr;  // null for the types without one

    CSequenceBaseTrack();
    ~CSequenceBaseTrack() override;

    bool MarkAndQueue(uint32_t* markBits, int32_t bitCount) override;
    // Leaves the registry and lets the owned curves leave the curve table first.
    void Detach() override;

    // Script class by track class (generic, clip mask, real, colour).
    virtual void SetupPrototype();
    virtual CKeyFrameStore* GetKeyframeStore();

    void SetKeyframeStore(CKeyFrameStore* store);
    // Child list: appends at the end / takes the child out (parent and links cleared).
    void AppendChild(CSequenceBaseTrack* child);
    void RemoveChild(CSequenceBaseTrack* child);
    void AddOwnedCurve(CAnimCurve* curve);
    // Tags: the one of that kind (null when none); setting replaces (and deletes) an older one.
    TrackTag* GetTag(int32_t kind) const;
    void SetTag(TrackTag* tag);
    void RemoveTag(int32_t kind);
};

class CSequenceGraphicTrack : public CSequenceBaseTrack {};
class CSequenceAudioTrack : public CSequenceBaseTrack {};
class CSequenceBoolTrack : public CSequenceBaseTrack {};
class CSequenceStringTrack : public CSequenceBaseTrack {};
class CSequenceSequenceTrack : public CSequenceBaseTrack {};
class CSequenceClipMask_MaskTrack : public CSequenceBaseTrack {};
class CSequenceClipMask_SubjectTrack : public CSequenceBaseTrack {};
class CSequenceGroupTrack : public CSequenceBaseTrack {};
class CSequenceSpriteFramesTrack : public CSequenceBaseTrack {};
class CSequenceInstanceTrack : public CSequenceBaseTrack {};
class CSequenceTextTrack : public CSequenceBaseTrack {};
class CSequenceParticleTrack : public CSequenceBaseTrack {};

class CSequenceClipMaskTrack : public CSequenceBaseTrack {
public:
    CSequenceBaseTrack* maskTrack = nullptr;
    CSequenceBaseTrack* subjectTrack = nullptr;
    bool MarkAndQueue(uint32_t* markBits, int32_t bitCount) override;
    void SetupPrototype() override;
};

// One sample row of a parameter track: count -1 until the row was first built.
struct ParameterSampleRow {
    int32_t count = -1;
    std::vector<CurveSample> samples;
};

class CSequenceParameterTrack : public CSequenceBaseTrack {
public:
    int32_t interpolation = 0;  // 0 step, 1 linear
    std::vector<ParameterSampleRow> rows;

    // A new (0, 0) sample at the end of the row (rows made as needed); null for a negative row.
    CurveSample* AppendSample(int32_t row);
};

class CSequenceRealTrack : public CSequenceParameterTrack {
public:
    void SetupPrototype() override;
};
class CSequenceColorTrack : public CSequenceParameterTrack {
public:
    void SetupPrototype() override;
};

// A new track of the type with its store and script class; null for a number naming no class.
CSequenceBaseTrack* SequenceTrack_Create(int32_t trackType);
// Sets the parameter id from the name (case-insensitive; 0 for no name or an unknown one).
void SequenceTrack_ResolveParameter(CSequenceBaseTrack* track);
int32_t SequenceTrack_ParameterForName(const char* name);
// The last track of the link chain that starts at the track, whose keyframes a linked track
// plays: links are followed while the id a link names is a live track, so the end is the first
// track with no link or with a link to no track; a chain that comes back to a track it passed
// ends at the track itself. The track itself when it is not linked; null for null.
CSequenceBaseTrack* SequenceTrack_ResolveLink(CSequenceBaseTrack* track);

// The track registry: every live track under its id (ids are never reused).
struct SequenceTrackRegistry {
    static CSequenceBaseTrack* Find(int32_t id);
    static void Remove(int32_t id);
    // The id the next track gets.
    static int32_t NextId();
};

// The track-path stack: the chain of objects from a sequence down to what is being walked.
struct SequenceTrackStack {
    int32_t count = 0;
    int32_t capacity = 0;
    VXObjectBase** items = nullptr;
};
extern SequenceTrackStack g_SequenceTrackStack;
void SequenceTrackStack_Push(VXObjectBase* object);
void SequenceTrackStack_Pop();

// A copy of the track-path stack, the key of two maps of a sequence instance.
struct TrackPath {
    std::vector<VXObjectBase*> items;
    bool operator==(const TrackPath& other) const { return items == other.items; }
};
TrackPath TrackPath_FromStack();
uint32_t TrackPath_Hash(const TrackPath& path);
struct TrackPathHasher {
    size_t operator()(const TrackPath& path) const { return TrackPath_Hash(path); }
};
template <typename V>
using TrackPathMap = std::unordered_map<TrackPath, V, TrackPathHasher>;

// ---- sequences -------------------------------------------------------------------------------------

class CSequence : public CSequenceBaseClass {
public:
    int32_t index = 0;  // slot in the sequence table
    SeqText name;
    int32_t loopMode = 0;  // 0 once, 1 loop, 2 ping-pong
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0;
    float length = 0.0f;
    float xOrigin = 0.0f;
    float yOrigin = 0.0f;
    float volume = 1.0f;
    uint8_t fromGameData = 0;
    CKeyFrameStore* messageEvents;  // keys: CMessageEventKey
    CKeyFrameStore* moments;        // keys: CMomentEventKey
    CSequenceBaseTrack* firstTrack = nullptr;
    CSequenceBaseTrack* lastTrack = nullptr;
    int32_t functionCount = 0;
    CIdHashMap<int32_t> functions{128};  // event number -> function index

    // Also sets the eight event members ("event_create", ...) to the real -1.
    CSequence();
    ~CSequence() override;

    bool MarkAndQueue(uint32_t* markBits, int32_t bitCount) override;

    // Top-level track list: append at the end, link at the head, take out, empty.
    void AppendTrack(CSequenceBaseTrack* track);
    void PushTrackFront(CSequenceBaseTrack* track);
    void RemoveTrack(CSequenceBaseTrack* track);
    void ClearTrackList();
};

// The script members a sequence starts with, each the real -1.
extern const char* const kSequenceEventMembers[8];

struct SequenceAudioEntry {
    int32_t soundInstance = -1;
    int32_t direction = 1;  // the direction the sound was started in
    int32_t emitter = -1;
};
struct SequenceInstanceBinding {
    int32_t instanceId = -1;
    bool createdBySequence = false;
    int32_t overrideObject = -1;  // an override's object whose instance is still to be made
};

class CSequenceInstance : public CSequenceBaseClass {
public:
    int32_t instanceIndex = -1;
    TrackEvalNode* firstNode = nullptr;  // the "activeTracks" root
    int32_t sequenceIndex = -1;
    float headPosition = 0.0f;
    float previousHeadPosition = 0.0f;
    float headDirection = 1.0f;
    float speedScale = 1.0f;
    float volume = 1.0f;
    uint8_t paused = 0, finished = 0, started = 0, wrapped = 0;
    int32_t elementId = -1;
    TrackPathMap<SequenceAudioEntry> audio;
    TrackPathMap<SequenceInstanceBinding> bindings;
    CIdHashMap<int32_t> particles{128};  // track id -> particle system
    CIdHashMap<int32_t> particleAssets{16};  // track id -> the asset its system was made from
    CIdHashMap<int32_t> overrides{128};

    CSequenceInstance();
    ~CSequenceInstance() override;

    bool MarkAndQueue(uint32_t* markBits, int32_t bitCount) override;
};

// The values of one evaluated track: its local matrix (row vectors), the parameters its
// parameter tracks gave and what the track shows at the head.
struct TrackEvalValues {
    float matrix[16] = {};
    float lastHead = -1.0f;
    uint8_t overrides = 0;  // 1 xorigin, 2 yorigin, 4 image speed, 8 image index
    uint32_t creationMask = 0;
    uint32_t appliedMask = 0;
    float posx = 0.0f, posy = 0.0f;
    float rotation = 0.0f;
    float scalex = 1.0f, scaley = 1.0f;
    float colorMultiply[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // r, g, b, a
    float colorAdd[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float xorigin = 0.0f, yorigin = 0.0f;
    float gain = 1.0f, pitch = 1.0f, falloff = 0.0f;
    float imageIndex = 0.0f, imageSpeed = 1.0f;
    float imagePosition = 0.0f;  // -1: none
    int32_t spriteIndex = -1;
    int32_t emitterIndex = -1, soundIndex = -1;
    int32_t instanceId = -1;
    int32_t sequenceId = -1;
    float frameSizeX = 0.0f, frameSizeY = 0.0f;
    float characterSpacing = 0.0f, lineSpacing = 0.0f, paragraphSpacing = 0.0f;
};

// The evaluated values of one track of a playing instance (filled by playback).
class TrackEvalNode : public CSequenceBaseClass {
public:
    TrackEvalValues values;
    float worldMatrix[16] = {};  // the matrix the node was last evaluated under (its own included)
    // A graphic track's: where its sprite's own frame sequence stood at the last evaluation that
    // placed it by an image position (-1: none yet), and that sprite.
    float spriteFramesPosition = -1.0f;
    int32_t spriteFramesSprite = -1;
    CSequenceBaseTrack* track = nullptr;
    CSequence* sequence = nullptr;  // the playing sequence of a sequence track
    TrackEvalNode* next = nullptr;
    TrackEvalNode* parent = nullptr;
    TrackEvalNode* firstChild = nullptr;

    TrackEvalNode();
    bool MarkAndQueue(uint32_t* markBits, int32_t bitCount) override;
};

// The sequence and sequence-instance tables: a sequence's index and an instance's id are their
// slots; slots hold null when empty.
struct SequenceTables {
    int32_t sequenceCount = 0;
    int32_t sequenceCapacity = 0;
    CSequence** sequences = nullptr;
    int32_t instanceCount = 0;
    int32_t instanceCapacity = 0;
    CSequenceInstance** instances = nullptr;

    static CSequence* GetSequence(int32_t index);
    static CSequenceInstance* GetInstance(int32_t id);
};
extern SequenceTables g_SequenceTables;

// ---- script classes --------------------------------------------------------------------------------

extern SequenceNativeClass g_SequenceClass;
extern SequenceNativeClass g_SequenceInstanceClass;
extern SequenceNativeClass g_SequenceTrackClass;
extern SequenceNativeClass g_SequenceClipMaskTrackClass;
extern SequenceNativeClass g_SequenceRealTrackClass;
extern SequenceNativeClass g_SequenceColourTrackClass;
extern SequenceNativeClass g_SequenceKeyframeClass;
extern SequenceNativeClass g_TrackKeyClasses[SEQ_KEY_KIND_COUNT];
extern SequenceNativeClass g_TrackEvalNodeClass;
