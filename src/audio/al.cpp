// The audio layer's sources, buffers, listener, errors and context.
#include "audio/al.h"

#include <algorithm>
#include <climits>
#include <atomic>
#include <cmath>
#include <cstring>

#include "audio/al_device.h"
#include "audio/capture.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"
#include "runtime/timing.h"

namespace {

// Kept per thread, so a failed call on one thread neither shows up in nor is cleared by alGetError
// on another.
thread_local ALenum t_error = AL_NO_ERROR;
// Counts the holds this thread has through ALC_Lock, over all contexts. Nested holds add up, so it
// can be above 1.
thread_local int32_t t_alcHeld = 0;
std::atomic<ALCcontext*> s_current{nullptr};  // read by the mixer's and the collector's threads
bool s_initialised = false;
// The audio tick's time on the main thread, read by the streaming threads when they start their
// sources; none until the first tick.
constexpr int64_t kNoFrameTime = INT64_MIN;
std::atomic<int64_t> s_frameTime{kNoFrameTime};
// The listener mask of the next play on this thread. Each player of sources (the main thread and
// every streaming thread) sets its mask just before it plays, so the mask belongs to the thread:
// kept in the context, one thread's mask could reach the source another thread plays in between.
struct PlayMask {
    // Compared with the current context and not dereferenced. A mask set for one context is
    // ignored after another is made current.
    const ALCcontext* context = nullptr;
    uint32_t mask = 1;
};
thread_local PlayMask t_playMask;

// Holds the current context's lock for a call.
struct ContextLock {
    // May be null, in which case both the lock and the unlock are skipped.
    ALCcontext* context;
    explicit ContextLock(ALCcontext* c) : context(c) {
        if (context) ALC_Lock(context);
    }
    ~ContextLock() {
        if (context) ALC_Unlock(context);
    }
    // A copy would unlock a second time for a single lock.
    ContextLock(const ContextLock&) = delete;
    ContextLock& operator=(const ContextLock&) = delete;
};

// The context's sources and buffers are doubly linked lists in the order they were made.
template <typename T>
void LinkLast(T*& first, T*& last, T* item) {
    // The item's old links are overwritten, so it must not be in a list any more. A record taken
    // off the free list still carries that list's next, which this clears.
    item->next = nullptr;
    item->previous = last;
    if (last) last->next = item;
    else first = item;
    last = item;
}

// Takes an item out without a search. The item must be in this very list: a missing neighbour is
// read as the list's end, and first or last is moved accordingly.
template <typename T>
void Unlink(T*& first, T*& last, T* item) {
    if (item->previous) item->previous->next = item->next;
    else first = item->next;
    if (item->next) item->next->previous = item->previous;
    else last = item->previous;
    item->previous = item->next = nullptr;
}

// Looks a buffer up by a walk of the list, with the context's lock held. Handle 0 names no buffer.
// A buffer waiting for deletion is hidden, so its handle stops working at once although sources
// may still hold the record.
ALbuffer* FindBuffer(ALCcontext* c, ALuint handle) {
    if (handle == 0) return nullptr;
    for (ALbuffer* b = c->bufferFirst; b; b = b->next)
        if (b->handle == handle && !b->deletePending) return b;
    return nullptr;
}

// Destroys the record without a look at inUse, so callers must know that no source holds it. Bit 0
// of flags says the record owns its samples, which must then come from the memory manager. Without
// that bit the samples are left to whoever supplied them.
void FreeBufferRecord(ALCcontext* c, ALbuffer* b) {
    Unlink(c->bufferFirst, c->bufferLast, b);
    if (b->flags & 1u) MM_Free(const_cast<uint8_t*>(b->data));
    MM_Free(b->name);
    delete b;
}

// A source takes one hold for a place in its queue and another for its current buffer, so a queued
// buffer that is also current counts 2.
void RetainBuffer(ALbuffer* b) {
    if (b) ++b->inUse;
}

// May delete b when the last hold goes and a deletion is pending. Callers must read links and
// handle from b before this call.
void ReleaseBuffer(ALCcontext* c, ALbuffer* b) {
    if (!b) return;
    if (--b->inUse <= 0) {
        b->inUse = 0;
        if (b->deletePending) FreeBufferRecord(c, b);
    }
}

// A float parameter's accepted range beyond "at least 0".
bool FloatParamInRange(ALenum param, float value) {
    // Tests the upper bound only; alSourcef itself refuses negative values and NaN before it
    // relies on this.
    switch (param) {
        case AL_CONE_INNER_ANGLE:
        case AL_CONE_OUTER_ANGLE:
            return value <= 360.0f;
        case AL_MIN_GAIN:
        case AL_MAX_GAIN:
        case AL_CONE_OUTER_GAIN:
        case AL_DOPPLER_FACTOR:
            return value <= 1.0f;
        default:
            return true;
    }
}

// Turns an offset into a whole frame within the buffer, dropping any fraction. The negated test
// also sends NaN to 0, and the range tests come before the cast because an out-of-range cast is
// undefined. With 48000 frames, an offset of 72000 gives 48000, one past the last frame.
uint32_t OffsetFrames(const ALbuffer* b, double frames) {
    if (!(frames > 0.0)) return 0;
    if (frames >= static_cast<double>(b->frameCount)) return b->frameCount;
    return static_cast<uint32_t>(frames);
}

// Sources hold their buffers through the in-use count; this drops every hold of a record.
void DropSourceHolds(ALCcontext* c, ALsource* s) {
    // The current buffer's hold is separate from the queue's holds, so it is dropped by itself
    // before the queue is emptied.
    AL_SetCurrentBuffer(c, s, nullptr);
    ALbuffer* b = s->queueFirst;
    s->queueFirst = s->queueLast = nullptr;
    s->queuedCount = s->processedCount = 0;
    while (b) {
        // Read before the release, which may delete b.
        ALbuffer* next = b->queueNext;
        b->queueNext = b->queuePrevious = nullptr;
        ReleaseBuffer(c, b);
        b = next;
    }
}

}  // namespace

// Unlike ContextLock, this needs a context that is not null. The count changes only while the lock
// is held: raised after locking, lowered before unlocking.
void ALC_Lock(ALCcontext* context) {
    context->lock.Lock();
    ++t_alcHeld;
}

void ALC_Unlock(ALCcontext* context) {
    --t_alcHeld;
    context->lock.Unlock();
}

// Zero means this thread holds no context lock taken through ALC_Lock.
int32_t ALC_HeldByThisThread() { return t_alcHeld; }

// ---- formats, errors, clock ---------------------------------------------------------------------

int32_t alFormatBytesPerSample(ALenum format) {
    // Must know the same formats as alFormatChannels, since alBufferData multiplies the two
    // results: 16-bit stereo gives 2 * 2 = 4 bytes a frame. An unknown format gives 0, so it must
    // be refused before anything divides by the frame size.
    switch (format) {
        case AL_FORMAT_MONO8: case AL_FORMAT_STEREO8: case AL_FORMAT_QUAD8: case AL_FORMAT_51CHN8:
        case AL_FORMAT_61CHN8: case AL_FORMAT_71CHN8: case 0x10004:
            return 1;
        case AL_FORMAT_MONO16: case AL_FORMAT_STEREO16: case AL_FORMAT_QUAD16: case AL_FORMAT_51CHN16:
        case AL_FORMAT_61CHN16: case AL_FORMAT_71CHN16: case 0x10005:
            return 2;
        case AL_FORMAT_MONO_FLOAT32: case AL_FORMAT_STEREO_FLOAT32: case AL_FORMAT_QUAD32:
        case AL_FORMAT_51CHN32: case AL_FORMAT_61CHN32: case AL_FORMAT_71CHN32:
            return 4;
        case AL_FORMAT_MONO_DOUBLE_EXT: case AL_FORMAT_STEREO_DOUBLE_EXT:
            return 8;
        default:
            return 0;
    }
}

int32_t alFormatChannels(ALenum format) {
    switch (format) {
        case AL_FORMAT_MONO8: case AL_FORMAT_MONO16: case AL_FORMAT_MONO_FLOAT32: case AL_FORMAT_MONO_DOUBLE_EXT:
            return 1;
        case AL_FORMAT_STEREO8: case AL_FORMAT_STEREO16: case AL_FORMAT_STEREO_FLOAT32:
        case AL_FORMAT_STEREO_DOUBLE_EXT:
            return 2;
        case AL_FORMAT_QUAD8: case AL_FORMAT_QUAD16: case AL_FORMAT_QUAD32: case 0x10004: case 0x10005:
            return 4;
        case AL_FORMAT_51CHN8: case AL_FORMAT_51CHN16: case AL_FORMAT_51CHN32:
            return 6;
        case AL_FORMAT_61CHN8: case AL_FORMAT_61CHN16: case AL_FORMAT_61CHN32:
            return 7;
        case AL_FORMAT_71CHN8: case AL_FORMAT_71CHN16: case AL_FORMAT_71CHN32:
            return 8;
        default:
            return 0;
    }
}

// Reading the error clears it, so a second call in a row returns AL_NO_ERROR.
ALenum alGetError() {
    const ALenum e = t_error;
    t_error = AL_NO_ERROR;
    return e;
}

// The latest error replaces one that has not been read yet.
void alSetError(ALenum error) { t_error = error; }

// Relaxed order is enough because readers use this value alone and no other data is published
// through it.
void alSetAudioFrameTime(int64_t micros) { s_frameTime.store(micros, std::memory_order_relaxed); }

// alSourcePlay stores either this time or the tick's time in playTime, so both must count
// microseconds on the same clock.
int64_t AudioClock_Now() { return Timer_GetMicros(); }

// ---- sources ------------------------------------------------------------------------------------

ALsource* AL_FindSource(ALCcontext* c, ALuint handle) {
    // Only live sources are in this list; deleted ones wait on the free list and are not found.
    // The caller must hold the context's lock, and the pointer returned is good only while it
    // does.
    for (ALsource* s = c->sourceFirst; s; s = s->next)
        if (s->handle == handle) return s;
    return nullptr;
}

// Moves the source's hold from its old buffer to b, either of which may be null. The new buffer is
// retained before the old one is released, and the old one may be freed here if its deletion was
// pending. The play position is left as it is, so callers that need a fresh start reset it
// themselves.
void AL_SetCurrentBuffer(ALCcontext* c, ALsource* s, ALbuffer* b) {
    ALbuffer* old = s->current;
    if (old == b) return;
    RetainBuffer(b);
    s->current = b;
    ReleaseBuffer(c, old);
}

void alGenSources(int32_t n, ALuint* handles) {
    ALCcontext* c = s_current;
    if (!c || !handles) return;
    ContextLock hold(c);
    for (int32_t i = 0; i < n; ++i) {
        // A recycled record keeps its handle, so new numbers are used only when the free list is
        // empty, and the handle of a deleted source can later name a new one.
        ALsource* s = c->freeSources;
        if (s) {
            c->freeSources = s->next;
        } else {
            s = new ALsource;
            s->handle = c->nextSource++;
        }
        LinkLast(c->sourceFirst, c->sourceLast, s);
        handles[i] = s->handle;
    }
}

void alDeleteSources(int32_t n, const ALuint* handles) {
    ALCcontext* c = s_current;
    if (!c || !handles) return;
    ContextLock hold(c);
    for (int32_t i = 0; i < n; ++i) {
        ALsource* s = AL_FindSource(c, handles[i]);
        // Unknown handles are skipped without an error. This also covers a handle listed twice, as
        // the first pass takes it out of the live list.
        if (!s) continue;
        Unlink(c->sourceFirst, c->sourceLast, s);
        // The free list is singly linked through next. This has to follow Unlink, which clears
        // that field.
        s->next = c->freeSources;
        c->freeSources = s;
    }
}

void alSourcePlay(ALuint source) {
    ALCcontext* c = s_current;
    if (!c) return;
    ContextLock hold(c);
    ALsource* s = AL_FindSource(c, source);
    if (!s) return;
    s->state = AL_PLAYING;
    // The thread's own mask wins if it was set for this context; otherwise the context's default
    // applies. Either way a mask set earlier on the source is replaced.
    s->listenerMask = t_playMask.context == c ? t_playMask.mask : c->playListenerMask;
    const int64_t frameTime = s_frameTime.load(std::memory_order_relaxed);
    // Sources started between two ticks share the tick's time, whichever thread starts them. The
    // clock is read directly only before the first tick.
    s->playTime = frameTime != kNoFrameTime ? frameTime : AudioClock_Now();
    s->justStarted = 1;
    s->framesToMix = 0;
}

void alSourcePause(ALuint source) {
    ALCcontext* c = s_current;
    if (!c) return;
    ContextLock hold(c);
    if (ALsource* s = AL_FindSource(c, source)) s->state = AL_PAUSED;
}

void alSourceStop(ALuint source) {
    ALCcontext* c = s_current;
    if (!c) return;
    ContextLock hold(c);
    if (ALsource* s = AL_FindSource(c, source)) {
        // Marks the whole queue as processed, so alSourceUnqueueBuffers can hand all of it back at
        // once after a stop.
        s->processedCount = s->queuedCount;
        s->state = AL_STOPPED;
    }
}

// Appends buffers to the source's queue, skipping unknown handles. The links are stored in the
// buffer record itself, so a buffer can hold one place in one queue at a time and must be unqueued
// before it is queued again.
void alSourceQueueBuffers(ALuint source, int32_t n, const ALuint* buffers) {
    ALCcontext* c = s_current;
    if (!c || !buffers) return;
    ContextLock hold(c);
    ALsource* s = AL_FindSource(c, source);
    if (!s) return;
    for (int32_t i = 0; i < n; ++i) {
        ALbuffer* b = FindBuffer(c, buffers[i]);
        if (!b) continue;
        b->queueNext = nullptr;
        b->queuePrevious = s->queueLast;
        if (s->queueLast) s->queueLast->queueNext = b;
        else s->queueFirst = b;
        s->queueLast = b;
        ++s->queuedCount;
        RetainBuffer(b);
    }
    // A source with no current buffer takes the head of its queue. After three buffers are queued
    // on an empty source, the first has two holds from it and the others one each.
    if (!s->current && s->queueFirst) AL_SetCurrentBuffer(c, s, s->queueFirst);
}

void alSourceUnqueueBuffers(ALuint source, int32_t n, ALuint* buffers) {
    ALCcontext* c = s_current;
    if (!c) return;
    ContextLock hold(c);
    ALsource* s = AL_FindSource(c, source);
    if (!s || n <= 0) return;
    // The request is met in full or not at all. With four buffers queued and two processed, asking
    // for three sets the error and removes nothing, so buffers not yet processed stay in the
    // queue.
    if (n > s->processedCount) {
        alSetError(AL_INVALID_VALUE);
        return;
    }
    for (int32_t i = 0; i < n && s->queueFirst; ++i) {
        ALbuffer* b = s->queueFirst;
        s->queueFirst = b->queueNext;
        if (s->queueFirst) s->queueFirst->queuePrevious = nullptr;
        else s->queueLast = nullptr;
        b->queueNext = b->queuePrevious = nullptr;
        // The output array may be null, and the buffers are then removed without being reported.
        if (buffers) buffers[i] = b->handle;
        // Gives up the extra hold of the current buffer. The queue's own hold still keeps b alive
        // until the release at the end of this pass.
        if (s->current == b) AL_SetCurrentBuffer(c, s, nullptr);
        --s->queuedCount;
        --s->processedCount;
        ReleaseBuffer(c, b);
    }
}

void alSourcef(ALuint source, ALenum param, float value) {
    ALCcontext* c = s_current;
    if (!c) return;
    ContextLock hold(c);
    ALsource* s = AL_FindSource(c, source);
    if (!s) return;  // a handle naming nothing: no effect, no error
    // The name is checked before the value, so an unknown parameter reports AL_INVALID_ENUM even
    // when its value is bad as well.
    switch (param) {
        case AL_CONE_INNER_ANGLE: case AL_CONE_OUTER_ANGLE: case AL_PITCH: case AL_GAIN: case AL_MIN_GAIN:
        case AL_MAX_GAIN: case AL_REFERENCE_DISTANCE: case AL_ROLLOFF_FACTOR: case AL_CONE_OUTER_GAIN:
        case AL_MAX_DISTANCE: case AL_SEC_OFFSET: case AL_SAMPLE_OFFSET: case AL_BYTE_OFFSET:
        case AL_DOPPLER_FACTOR:
            break;
        default:
            alSetError(AL_INVALID_ENUM);
            return;
    }
    if (!(value >= 0.0f) || !FloatParamInRange(param, value)) {  // NaN is refused too
        alSetError(AL_INVALID_VALUE);
        return;
    }
    switch (param) {
        case AL_CONE_INNER_ANGLE: s->coneInnerAngle = value; break;
        case AL_CONE_OUTER_ANGLE: s->coneOuterAngle = value; break;
        // Zero is accepted but raised to 0.001, so a pitch set here is above zero.
        case AL_PITCH: s->pitch = value < 0.001f ? 0.001f : value; break;
        case AL_GAIN: s->gain = value; break;
        case AL_MIN_GAIN: s->minGain = value; break;
        case AL_MAX_GAIN: s->maxGain = value; break;
        case AL_REFERENCE_DISTANCE: s->referenceDistance = value; break;
        case AL_ROLLOFF_FACTOR: s->rolloffFactor = value; break;
        case AL_CONE_OUTER_GAIN: s->coneOuterGain = value; break;
        case AL_MAX_DISTANCE: s->maxDistance = value; break;
        case AL_SEC_OFFSET:
            // Seconds become frames through the buffer's rate: 0.5 s at 44100 Hz is frame 22050.
            // With no current buffer there is no rate or length to go by, and the offset is
            // ignored.
            if (s->current) s->samplePosition = OffsetFrames(s->current, static_cast<double>(value) * s->current->frequency);
            break;
        case AL_SAMPLE_OFFSET:
            if (s->current) s->samplePosition = OffsetFrames(s->current, value);
            break;
        case AL_DOPPLER_FACTOR: s->dopplerFactor = value; break;
        default: break;
    }
}

void alSource3f(ALuint source, ALenum param, float x, float y, float z) {
    ALCcontext* c = s_current;
    if (!c) return;
    ContextLock hold(c);
    float* target = nullptr;
    ALsource* s = AL_FindSource(c, source);
    if (!s) return;
    switch (param) {
        case AL_POSITION: target = s->position; break;
        case AL_DIRECTION: target = s->direction; break;
        case AL_VELOCITY: target = s->velocity; break;
        default:
            alSetError(AL_INVALID_ENUM);
            return;
    }
    if (!target) return;
    // All three parts are written under one hold of the lock, so no other holder sees a mix of two
    // calls.
    target[0] = x;
    target[1] = y;
    target[2] = z;
}

void alSourcei(ALuint source, ALenum param, ALint value) {
    ALCcontext* c = s_current;
    if (!c) return;
    ContextLock hold(c);
    ALsource* s = AL_FindSource(c, source);
    if (!s) return;
    switch (param) {
        case AL_SOURCE_RELATIVE:
        case AL_LOOPING:
            // Flags take exactly 0 or 1; other values are an error and are not folded to true.
            if (value != 0 && value != 1) {
                alSetError(AL_INVALID_VALUE);
                return;
            }
            (param == AL_LOOPING ? s->looping : s->relative) = static_cast<uint8_t>(value);
            return;
        case AL_BUFFER:
            // A playing or paused source keeps its buffer; it has to be stopped first.
            if (s->state != AL_STOPPED && s->state != AL_INITIAL) {
                alSetError(AL_INVALID_VALUE);
                return;
            }
            // A buffer (or none) set on a stopped source takes the place of its whole queue: the
            // queued buffers are let go, so a stream can fill them again.
            while (ALbuffer* b = s->queueFirst) {
                s->queueFirst = b->queueNext;
                b->queueNext = b->queuePrevious = nullptr;
                ReleaseBuffer(c, b);
            }
            // The loop above leaves queueFirst null, and queueLast must follow, or the next buffer
            // queued would be linked behind one that has been let go.
            s->queueLast = nullptr;
            s->queuedCount = 0;
            // The old current buffer still has its own hold through the loop above and is let go
            // only here. An unknown handle acts like 0. The new buffer is current but not queued,
            // so the queue counts stay at zero.
            AL_SetCurrentBuffer(c, s, value == 0 ? nullptr : FindBuffer(c, static_cast<ALuint>(value)));
            s->samplePosition = 0;
            s->fraction = 0;
            s->processedCount = 0;
            return;
        case AL_DISTANCE_MODEL:
            s->distanceModel = value;
            return;
        case AL_SOURCE_UNPANNED:
            s->unpanned = value != 0 ? 1 : 0;
            return;
        default:
            alSetError(AL_INVALID_ENUM);
            return;
    }
}

// Sets one end of the loop, in frames, on the source's current buffer. The points belong to the
// buffer, so they change for each source that shares it. Whichever end is set is clamped against
// the other, so the order of calls matters when a loop is moved.
void alSourceSetLoopPoint(ALuint source, ALenum param, double seconds) {
    ALCcontext* c = s_current;
    if (!c) return;
    ContextLock hold(c);
    if (param != AL_LOOP_START && param != AL_LOOP_END) {
        alSetError(AL_INVALID_ENUM);
        return;
    }
    ALsource* s = AL_FindSource(c, source);
    if (!s || !s->current) return;
    ALbuffer* b = s->current;
    const uint32_t n = b->frameCount;
    const double scaled = static_cast<double>(b->frequency) * seconds;
    // Clamped before the cast, which is undefined outside the range of the type. Zero, negative
    // and NaN times give frame 0.
    const uint32_t frames = scaled > 0.0 ? (scaled >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(scaled)) : 0;
    if (param == AL_LOOP_END) {
        // An end of 0 stands for the end of the buffer.
        const uint32_t e = frames == 0 ? n : frames;
        const uint32_t afterStart = std::min(n, b->loopStart + 1);
        // The end stays at least one frame after the start and within the buffer. With 44100
        // frames at 44100 Hz and a start of 30000, an end of 0.5 s asks for 22050 and gets 30001.
        b->loopEnd = std::min(n, std::max(e, afterStart));
    } else {
        const uint32_t end = b->loopEnd != 0 ? b->loopEnd : n;
        const uint32_t limit = end > 0 ? end - 1 : 0;
        // The start stays at least one frame before the end: with an end at 1000, a start of 2000
        // becomes 999. To move a loop later, set its end first.
        b->loopStart = std::min(limit, frames);
    }
}

void alGetSourcef(ALuint source, ALenum param, float* out) {
    ALCcontext* c = s_current;
    if (!c) return;
    if (!out) {
        alSetError(AL_INVALID_VALUE);
        return;
    }
    ContextLock hold(c);
    ALsource* s = AL_FindSource(c, source);
    if (!s) {
        // The getters report an unknown source as an error, while the setters ignore it in
        // silence.
        alSetError(AL_INVALID_NAME);
        return;
    }
    // The position is reported only for a playing or paused source with a buffer. Otherwise the
    // offsets read as 0, even if samplePosition holds something else.
    const bool offsetValid = (s->state == AL_PLAYING || s->state == AL_PAUSED) && s->current;
    switch (param) {
        case AL_CONE_INNER_ANGLE: *out = s->coneInnerAngle; break;
        case AL_CONE_OUTER_ANGLE: *out = s->coneOuterAngle; break;
        case AL_PITCH: *out = s->pitch; break;
        // Returns appliedGain, which is a different field from the gain that alSourcef stores, so
        // a value just set need not be read back.
        case AL_GAIN: *out = s->appliedGain; break;
        case AL_MIN_GAIN: *out = s->minGain; break;
        case AL_MAX_GAIN: *out = s->maxGain; break;
        case AL_CONE_OUTER_GAIN: *out = s->coneOuterGain; break;
        case AL_REFERENCE_DISTANCE: *out = s->referenceDistance; break;
        case AL_ROLLOFF_FACTOR: *out = s->rolloffFactor; break;
        case AL_MAX_DISTANCE: *out = s->maxDistance; break;
        case AL_SEC_OFFSET:
            *out = offsetValid && s->current->frequency > 0
                       ? static_cast<float>(static_cast<double>(s->samplePosition) / s->current->frequency)
                       : 0.0f;
            break;
        case AL_SAMPLE_OFFSET: *out = offsetValid ? static_cast<float>(s->samplePosition) : 0.0f; break;
        case AL_BYTE_OFFSET: *out = 0.0f; break;
        case AL_DOPPLER_FACTOR: *out = s->dopplerFactor; break;
        // An unknown parameter leaves the caller's variable as it was.
        default: alSetError(AL_INVALID_ENUM); break;
    }
}

void alGetSourcei(ALuint source, ALenum param, ALint* out) {
    ALCcontext* c = s_current;
    if (!c) return;
    if (!out) {
        alSetError(AL_INVALID_VALUE);
        return;
    }
    ContextLock hold(c);
    ALsource* s = AL_FindSource(c, source);
    if (!s) {
        alSetError(AL_INVALID_NAME);
        return;
    }
    // Cuts towards zero and saturates: 1.9 gives 1, NaN gives 0. As a float, 2147483647 rounds up
    // to 2147483648, so the >= test catches the first value that would not fit the cast.
    auto trunc = [](float v) -> ALint {
        if (!(v > -2147483648.0f)) return v != v ? 0 : INT32_MIN;
        if (v >= 2147483647.0f) return INT32_MAX;
        return static_cast<ALint>(v);
    };
    const bool offsetValid = (s->state == AL_PLAYING || s->state == AL_PAUSED) && s->current;
    switch (param) {
        case AL_SOURCE_RELATIVE: *out = s->relative; break;
        case AL_CONE_INNER_ANGLE: *out = trunc(s->coneInnerAngle); break;
        case AL_CONE_OUTER_ANGLE: *out = trunc(s->coneOuterAngle); break;
        case AL_LOOPING: *out = s->looping; break;
        // Tells only whether there is a current buffer, 1 or 0; it is not the buffer's handle.
        case AL_BUFFER: *out = s->current ? 1 : 0; break;
        case AL_SOURCE_STATE: *out = s->state; break;
        case AL_BUFFERS_QUEUED: *out = s->queuedCount; break;
        case AL_BUFFERS_PROCESSED: *out = s->processedCount; break;
        case AL_REFERENCE_DISTANCE: *out = trunc(s->referenceDistance); break;
        case AL_ROLLOFF_FACTOR: *out = trunc(s->rolloffFactor); break;
        case AL_MAX_DISTANCE: *out = trunc(s->maxDistance); break;
        // Whole seconds by integer division: frame 100000 at 44100 Hz gives 2. The frequency test
        // guards the division.
        case AL_SEC_OFFSET:
            *out = offsetValid && s->current->frequency > 0
                       ? static_cast<ALint>(s->samplePosition / static_cast<uint32_t>(s->current->frequency))
                       : 0;
            break;
        case AL_SAMPLE_OFFSET: *out = offsetValid ? static_cast<ALint>(s->samplePosition) : 0; break;
        case AL_BYTE_OFFSET: *out = 0; break;
        case AL_SOURCE_TYPE: *out = AL_UNDETERMINED; break;
        case AL_DOPPLER_FACTOR: *out = trunc(s->dopplerFactor); break;
        case AL_DISTANCE_MODEL: *out = s->distanceModel; break;
        default: alSetError(AL_INVALID_ENUM); break;
    }
}

void alSourceSetBus(ALuint source, AudioBus* bus) {
    ALCcontext* c = s_current;
    if (!c) return;
    ContextLock hold(c);
    // Only the pointer is stored, so the bus must live as long as the source may use it.
    if (ALsource* s = AL_FindSource(c, source)) s->bus = bus;
}

void alSourceSetListenerMask(ALuint source, uint32_t mask) {
    ALCcontext* c = s_current;
    if (!c) return;
    ContextLock hold(c);
    // Lasts until the next alSourcePlay, which writes the mask anew. Call this after the play, or
    // use alSetPlayListenerMask before it.
    if (ALsource* s = AL_FindSource(c, source)) s->listenerMask = mask;
}

void alSetPlayListenerMask(uint32_t mask) {
    // Stays in force for later plays on this thread until it is set again, since alSourcePlay does
    // not clear it. No lock is needed because only this thread's data is written.
    if (ALCcontext* c = s_current) t_playMask = {c, mask};
}

// ---- buffers ------------------------------------------------------------------------------------

void alGenBuffers(int32_t n, ALuint* handles) {
    ALCcontext* c = s_current;
    if (!c || !handles) return;
    ContextLock hold(c);
    for (int32_t i = 0; i < n; ++i) {
        auto* b = new ALbuffer;
        // Numbers count upwards and, unlike those of sources, are not taken from a free list.
        b->handle = c->nextBuffer++;
        LinkLast(c->bufferFirst, c->bufferLast, b);
        handles[i] = b->handle;
    }
}

void alDeleteBuffers(int32_t n, const ALuint* handles) {
    ALCcontext* c = s_current;
    if (!c || !handles) return;
    ContextLock hold(c);
    for (int32_t i = 0; i < n; ++i) {
        ALbuffer* b = FindBuffer(c, handles[i]);
        if (!b) continue;
        // Each hold counts here, so a buffer that is both queued and current must be let go twice
        // before it is freed.
        if (b->inUse > 0) b->deletePending = true;  // freed when the last source lets go
        else FreeBufferRecord(c, b);
    }
}

void alBufferData(ALuint buffer, ALenum format, const void* data, int32_t size, int32_t frequency) {
    ALCcontext* c = s_current;
    if (!c) return;
    ContextLock hold(c);
    ALbuffer* b = FindBuffer(c, buffer);
    // A buffer held by a source is refused, so the samples and frame count cannot change under a
    // source that is using them.
    if (!b || size <= 0 || b->inUse != 0) {
        alSetError(AL_INVALID_VALUE);
        return;
    }
    // Accepts fewer formats than the size helpers know: mono and stereo only. It also ensures that
    // frameSize below is not zero before the division.
    switch (format) {
        case AL_FORMAT_MONO8: case AL_FORMAT_MONO16: case AL_FORMAT_STEREO8: case AL_FORMAT_STEREO16:
        case AL_FORMAT_MONO_FLOAT32: case AL_FORMAT_STEREO_FLOAT32: case AL_FORMAT_MONO_DOUBLE_EXT:
        case AL_FORMAT_STEREO_DOUBLE_EXT:
            break;
        default:
            alSetError(AL_INVALID_ENUM);
            return;
    }
    const int32_t frameSize = alFormatBytesPerSample(format) * alFormatChannels(format);
    // Only whole frames are taken: 16-bit stereo has 4 bytes a frame, so 1002 bytes are refused.
    if (size % frameSize != 0) {
        alSetError(AL_INVALID_VALUE);
        return;
    }
    // Samples owned from an earlier call are freed before being replaced. If the same pointer is
    // passed again, they are kept and so is their ownership.
    if ((b->flags & 1u) && b->data != data) {
        MM_Free(const_cast<uint8_t*>(b->data));
        b->flags &= ~1u;
    }
    // The samples are not copied. They must stay valid as long as the buffer uses them, unless
    // alBufferSetOwnsData hands them over.
    b->data = static_cast<const uint8_t*>(data);
    b->format = b->mixFormat = format;
    b->size = b->mixSize = size;
    b->frequency = frequency;
    b->frameSize = frameSize;
    b->frameCount = static_cast<uint32_t>(size / frameSize);
    // New data discards the old loop points and loops over the whole buffer.
    b->loopStart = 0;
    b->loopEnd = b->frameCount;
}

void alGetBufferi(ALuint buffer, ALenum param, ALint* out) {
    ALCcontext* c = s_current;
    if (!c) return;
    if (!out) {
        alSetError(AL_INVALID_VALUE);
        return;
    }
    ContextLock hold(c);
    ALbuffer* b = FindBuffer(c, buffer);
    if (!b) {
        alSetError(AL_INVALID_NAME);
        return;
    }
    switch (param) {
        case AL_FREQUENCY: *out = b->frequency; break;
        // Bits of one sample, not of a frame: 16-bit stereo gives 16.
        case AL_BITS: *out = alFormatBytesPerSample(b->format) * 8; break;
        case AL_CHANNELS: *out = alFormatChannels(b->format); break;
        case AL_SIZE: *out = b->size; break;
        default: alSetError(AL_INVALID_ENUM); break;
    }
}

bool alIsBuffer(ALuint buffer) {
    ALCcontext* c = s_current;
    if (!c) return false;
    ContextLock hold(c);
    return FindBuffer(c, buffer) != nullptr;
}

void alBufferSetOwnsData(ALuint buffer) {
    ALCcontext* c = s_current;
    if (!c) return;
    ContextLock hold(c);
    // Call this after alBufferData, which clears the bit when it replaces owned samples. From here
    // on the samples are released with MM_Free, so they must come from that allocator.
    if (ALbuffer* b = FindBuffer(c, buffer)) b->flags |= 1u;
}

void alBufferSetName(ALuint buffer, const char* name) {
    ALCcontext* c = s_current;
    if (!c) return;
    ContextLock hold(c);
    if (ALbuffer* b = FindBuffer(c, buffer)) {
        MM_Free(b->name);
        // The buffer keeps its own copy, freed with the record or by the next name. A null name
        // just removes the old one.
        b->name = name ? MM_StrDup(name) : nullptr;
    }
}

ALuint alCreateBufferFromPCM(const void* data, int32_t size, int32_t channels, int32_t bits, float frequency) {
    ALuint handle = 0;
    alGenBuffers(1, &handle);
    // With no current context alGenBuffers returns without setting an error, so the zero handle
    // has to be tested too.
    if (alGetError() != AL_NO_ERROR || handle == 0) return 0;
    if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16)) {
        alDeleteBuffers(1, &handle);
        return 0;
    }
    ALenum format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    // In the AL enumeration each 8-bit format is one below the 16-bit format with the same
    // channels.
    if (bits == 8) format -= 1;
    int32_t rate = 0;
    // As a float this limit is 2147483648, which would overflow the cast. Zero, negative and NaN
    // rates leave the rate at 0.
    if (frequency >= 2147483647.0f) rate = INT32_MAX;
    else if (frequency > 0.0f) rate = static_cast<int32_t>(frequency);
    alBufferData(handle, format, data, size, rate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &handle);  // a failed buffer is not left behind
        return 0;
    }
    return handle;
}

ALuint alCreateBufferFromWAV(const void* image, int32_t size) {
    if (!image || size < 4) return 0;
    const auto* bytes = static_cast<const uint8_t*>(image);
    const size_t length = static_cast<size_t>(size);
    // Both readers build little-endian values byte by byte, so they work at any alignment and on
    // any host. They check no bounds; each use below comes after a length test.
    auto u16 = [bytes](size_t at) { return static_cast<uint32_t>(bytes[at] | (bytes[at + 1] << 8)); };
    auto u32 = [bytes](size_t at) {
        return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
               (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
    };
    if (length < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return 0;
    bool haveFormat = false;
    uint32_t channels = 0, rate = 0, bits = 0;
    size_t at = 12;
    // Walks the chunks, each an 8-byte header followed by its body, until a data chunk is found.
    // Chunks other than "fmt " and "data" are stepped over.
    while (at + 8 <= length) {
        const uint8_t* tag = bytes + at;
        const uint32_t chunk = u32(at + 4);
        const size_t body = at + 8;
        // Written as a subtraction so that a huge chunk size cannot wrap round; the loop's
        // condition keeps length - body from going below zero.
        if (chunk > length - body) return 0;  // past the end of the image
        if (std::memcmp(tag, "fmt ", 4) == 0) {
            // The fields read below reach to byte 16 of the body.
            if (chunk < 16) return 0;
            // Format tag 1 is plain PCM, the only encoding accepted.
            if (u16(body) != 1) return 0;
            channels = u16(body + 2);
            rate = u32(body + 4);
            bits = u16(body + 14);
            haveFormat = true;
        } else if (std::memcmp(tag, "data", 4) == 0) {
            // The format must come before the samples, because the data chunk is turned into a
            // buffer as soon as it is met.
            if (!haveFormat) return 0;
            if (chunk > static_cast<uint32_t>(INT32_MAX)) return 0;
            // The buffer points into the image and not at a copy, so the image must outlive the
            // buffer's use of it.
            return alCreateBufferFromPCM(bytes + body, static_cast<int32_t>(chunk), static_cast<int32_t>(channels),
                                         static_cast<int32_t>(bits), static_cast<float>(rate));
        }
        // RIFF pads chunks to an even length: a 5-byte body at 20 is followed by the next header
        // at 26.
        at = body + chunk + (chunk & 1u);
    }
    return 0;
}

// ---- listener -----------------------------------------------------------------------------------

void alListener3f(ALenum param, float x, float y, float z) {
    ALCcontext* c = s_current;
    if (!c) return;
    ContextLock hold(c);
    // Orientation needs six values and is set through alListenerfv only.
    float* target = param == AL_POSITION ? c->listenerPosition : param == AL_VELOCITY ? c->listenerVelocity : nullptr;
    if (!target) {
        alSetError(AL_INVALID_ENUM);
        return;
    }
    target[0] = x;
    target[1] = y;
    target[2] = z;
}

void alListenerf(ALenum param, float value) {
    ALCcontext* c = s_current;
    if (!c) return;
    ContextLock hold(c);
    if (param != AL_GAIN) {
        alSetError(AL_INVALID_ENUM);
        return;
    }
    if (value < 0.0f) {
        alSetError(AL_INVALID_VALUE);
        return;
    }
    c->listenerGain = value;
}

void alListenerfv(ALenum param, const float* values) {
    ALCcontext* c = s_current;
    if (!c) return;
    if (!values) {
        alSetError(AL_INVALID_VALUE);
        return;
    }
    ContextLock hold(c);
    // The length needed depends on the parameter: three floats for position and velocity, one for
    // gain, six for orientation.
    switch (param) {
        case AL_POSITION:
        case AL_VELOCITY:
            // The call locks the context again while it is already held here, so this needs a lock
            // that one thread can take more than once.
            alListener3f(param, values[0], values[1], values[2]);
            return;
        case AL_GAIN:
            alListenerf(AL_GAIN, values[0]);
            return;
        case AL_ORIENTATION:
            for (int i = 0; i < 3; ++i) {
                // The first three floats are the forward direction and the last three the up
                // direction.
                c->listenerAt[i] = values[i];
                c->listenerUp[i] = values[3 + i];
            }
            return;
        default:
            alSetError(AL_INVALID_ENUM);
            return;
    }
}

void alDistanceModel(ALint model) {
    ALCcontext* c = s_current;
    if (!c) return;
    // Apart from AL_NONE the models are tested as one unbroken range of enum values, so a new
    // model has to lie between these two ends.
    if (model != AL_NONE && (model < AL_INVERSE_DISTANCE || model > AL_EXPONENT_DISTANCE_SCALED)) {
        alSetError(AL_INVALID_VALUE);
        return;
    }
    c->distanceModel = model;
}

// ---- device and context -------------------------------------------------------------------------

bool Audio_OpenOutputDevice(const char* deviceName, const int32_t* attributes) {
    // Opens once; further calls return false. The name and the attributes must be both given or
    // both null, and beyond this test neither is used.
    if (s_initialised || ((deviceName == nullptr) != (attributes == nullptr))) return false;
    ALCdevice_struct* device = alcOpenDevice();
    ALCcontext* context = device ? alcCreateContext(device) : nullptr;
    if (!context) {
        // A device that got no context is closed at once. s_initialised stays false, so a failed
        // open can be tried again.
        if (device) Audio_CloseOutputDevice(device);
        return false;
    }
    alcMakeContextCurrent(context);
    s_initialised = true;
    return true;
}

void Audio_CloseOutputDevice(ALCdevice_struct* device) {
    if (!device) return;
    // Playback is stopped and then closed before the device object is deleted.
    device->StopPlayback();
    device->ClosePlayback();
    delete device;
}

ALCcontext* alcCreateContext(ALCdevice_struct* device) {
    auto* c = new ALCcontext;
    c->device = device;
    return c;
}

void alcDestroyContext(ALCcontext* c) {
    if (!c) return;
    // Cleared first, so calls that start after this find no context and return early.
    if (s_current == c) s_current = nullptr;
    {
        // The inner block ends this hold before the context, and the lock inside it, is deleted.
        ContextLock hold(c);
        auto dropAll = [c](ALsource* s) {
            while (s) {
                ALsource* next = s->next;
                DropSourceHolds(c, s);
                delete s;
                s = next;
            }
        };
        // Sources go before buffers, because dropping their holds touches the buffer records. The
        // free list is walked as well, since its records are in no other list.
        dropAll(c->sourceFirst);
        dropAll(c->freeSources);
        // Buffers still listed are then freed from the head; FreeBufferRecord unlinks each one,
        // which is what ends the loop.
        c->sourceFirst = c->sourceLast = c->freeSources = nullptr;
        while (c->bufferFirst) FreeBufferRecord(c, c->bufferFirst);
    }
    delete c;
}

// Null is allowed and makes the al calls return early without an error. The old context is neither
// destroyed nor unlocked.
void alcMakeContextCurrent(ALCcontext* context) { s_current = context; }

ALCcontext* alcGetCurrentContext() { return s_current; }

const char* alcGetString(ALCdevice_struct* device, ALenum param) {
    switch (param) {
        case ALC_CAPTURE_DEVICE_SPECIFIER:
            // A null device asks for the list of capture devices and not for the name of one.
            if (!device) return Capture_DeviceNameList();
            g_DebugConsole->Output("VXOpenAl alcGetString currently does not support getting the name of a device\n");
            return nullptr;
        case ALC_DEVICE_SPECIFIER:
            return device ? "VXOpenAL Device" : nullptr;
        default:
            g_DebugConsole->Output("VXOpenAl alcGetString currently does not support parameter %d\n", param);
            return nullptr;
    }
}

void alcGetIntegerv(ALCdevice_struct* device, ALenum param, int32_t size, int32_t* out) {
    if (param != ALC_CAPTURE_SAMPLES) {
        g_DebugConsole->Output("VXOpenAl alcGetIntegerv currently does not support parameter %d\n", param);
        return;
    }
    // size counts integers, not bytes. Without a device the answer is 0 samples.
    if (out && size >= 1) *out = device ? Capture_Available(device) : 0;
}

int32_t alcGetOutputFrequency() {
    ALCcontext* c = s_current;
    // Falls back to 48000 with no context, no device or no positive rate, so the result can be
    // divided by.
    return c && c->device && c->device->frequency > 0 ? c->device->frequency : 48000;
}

int32_t alcGetOutputChannels() {
    ALCcontext* c = s_current;
    // Falls back to stereo under the same conditions.
    return c && c->device && c->device->outputChannels > 0 ? c->device->outputChannels : 2;
}

