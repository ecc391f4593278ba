/*
 * Finds keyframes in a track's store by position. A bisection picks the single keyframe under a
 * head, which the drawing code uses to get a track's data. A scan collects the run of keyframes a
 * move touches, and a wrapper cuts a looping or bouncing step into at most two such moves. The
 * store is read and not changed, and its keyframes must stand in ascending order of position.
 */
#include "anim/keyframe_search.h"

#include <algorithm>

#include "anim/sequence_model.h"

namespace {
// The span includes its start and excludes its end, so where two spans adjoin, the later one
// claims the shared point. The last stretched keyframe has no end.
bool InSpan(const CKeyFrameStore* store, int32_t i, float head) {
    const Keyframe* k = store->keyframes[i];
    if (head < k->position) return false;
    if (!k->stretch) return head < k->position + k->length;
    if (i + 1 >= store->count) return true;
    return head < store->keyframes[i + 1]->position;
}
}  // namespace

int32_t KeyStore_FindKeyAt(const CKeyFrameStore* store, float head, float length, bool endRule) {
    if (!store || store->count <= 0) return -1;
    const int32_t n = store->count;
    int32_t lo = 0, hi = n, mid = n / 2;
    // Stops once lo and hi are one apart. With a single keyframe mid starts at 0 and the body is
    // skipped, so the test after the loop decides.
    while (lo != mid) {
        if (InSpan(store, mid, head)) return mid;
        if (head < store->keyframes[mid]->position)
            hi = mid;
        else
            lo = mid;
        mid = (lo + hi) / 2;
    }
    if (InSpan(store, mid, head)) return mid;
    const Keyframe* k = store->keyframes[mid];
    // The span test excludes a head standing exactly on the end: a last keyframe at 50 of length
    // 10 in a sequence of 60 is found at 60 through this line.
    if (endRule && mid == n - 1 && !k->stretch && head == length && k->position + k->length == length) return mid;
    return -1;
}

float KeyStore_GetKeyLength(const CKeyFrameStore* store, int32_t i, float length) {
    const Keyframe* k = store->keyframes[i];
    if (!k->stretch) return k->length;
    const float next = i + 1 < store->count ? store->keyframes[i + 1]->position : length;
    // A stretched keyframe at 10 with the next at 20 gives 9, one less than the gap.
    return next - k->position - 1.0f;
}

bool KeyStore_FindKeysBetween(const CKeyFrameStore* store, float p0, float p1, int32_t* first, int32_t* last,
                              float direction, bool inclusive, float end) {
    if (!store || store->count <= 0) return false;
    const float lo = std::min(p0, p1), hi = std::max(p0, p1);
    Keyframe* const* keys = store->keyframes;
    const int32_t n = store->count;
    bool lowClosed, highClosed;
    // A forward step takes in its start and leaves out its end, so a keyframe at 5 is met by the
    // step from 5 to 10 and not by the one from 0 to 5. Backward steps mirror this.
    if (direction > 0.0f) {
        lowClosed = true;
        highClosed = inclusive && hi == end;
    } else {
        lowClosed = inclusive && lo == 0.0f;
        highClosed = true;
    }
    if (highClosed ? hi < keys[0]->position : hi <= keys[0]->position) return false;
    const Keyframe* lastKey = keys[n - 1];
    if (!lastKey->stretch) {
        const float e = lastKey->position + lastKey->length;
        if (e < lo || (e == lo && !lowClosed)) return false;
    }
    int32_t i = 0;
    for (int32_t k = 0; k < n; ++k)
        if (keys[k]->position <= lo) i = k;
    {
        const float e = keys[i]->position + keys[i]->length;
        if (keys[i]->position <= lo && (e < lo || (e == lo && !lowClosed))) ++i;
    }
    int32_t j = 0;
    for (int32_t k = 0; k < n; ++k)
        if (highClosed ? keys[k]->position <= hi : keys[k]->position < hi) j = k;
    // The move lies in a gap: unstretched keyframes at 0 and 10, each 5 long, and a move from 6 to
    // 8 give i = 1 and j = 0.
    if (i > j) return false;
    if (p0 <= p1) {
        *first = i;
        *last = j;
    } else {
        *first = j;
        *last = i;
    }
    return true;
}

bool KeyStore_FindKeysInRange(const CKeyFrameStore* store, int32_t loopMode, float stepsPerFrame, float length,
                              float previous, float current, float direction, int32_t first[2], int32_t last[2],
                              bool inclusive, bool wrapped) {
    first[0] = first[1] = last[0] = last[1] = -1;
    const float framesPerStep = stepsPerFrame > 0.0f ? 1.0f / stepsPerFrame : 0.0f;
    bool any = false;
    auto range = [&](int k, float a, float b, float dir, bool inc, float end) {
        if (KeyStore_FindKeysBetween(store, a, b, &first[k], &last[k], dir, inc, end)) any = true;
        else first[k] = last[k] = -1;
    };
    switch (loopMode) {
    case 0: range(0, previous, current, direction, inclusive, length); break;
    case 1:
        if (direction <= 0.0f) {
            if (!wrapped && current <= previous) {
                range(0, previous, current, direction, inclusive, length);
            } else {
                if (!(inclusive && previous == 0.0f)) range(0, previous, 0.0f, direction, inclusive, length);
                range(1, length, current, direction, inclusive, length);
            }
        } else {
            if (!wrapped && previous <= current) {
                range(0, previous, current, direction, inclusive, length);
            } else {
                // With length 60, a step from 58 to 3 becomes 58 to 60 and 0 to 3. The first part
                // is dropped when an inclusive step already ended on the edge and reported the
                // keyframes there.
                if (!(inclusive && previous == length)) range(0, previous, length, direction, inclusive, length);
                range(1, 0.0f, current, direction, inclusive, length);
            }
        }
        break;
    case 2:
        if (direction <= 0.0f) {
            if (!wrapped && current <= previous && previous - current >= 0.99f * framesPerStep) {
                range(0, previous, current, direction, false, -1.0f);
            } else {
                if (!(inclusive && previous >= length)) range(0, previous, length, -direction, false, -1.0f);
                range(1, length, current, direction, inclusive, length);
            }
        } else {
            // The direction is the one after a bounce, so a move much shorter than one step must
            // have turned at the edge: at one frame per step, 0.4 to 0.6 is read as 0.4 down to 0,
            // then up to 0.6.
            if (!wrapped && previous <= current && current - previous >= 0.99f * framesPerStep) {
                range(0, previous, current, direction, false, -1.0f);
            } else {
                if (!(inclusive && previous <= 0.0f)) range(0, previous, 0.0f, -direction, false, -1.0f);
                range(1, 0.0f, current, direction, inclusive, length);
            }
        }
        break;
    default: return false;
    }
    return any;
}

CTrackKeyBase* Keyframe_GetFirstChannelData(const Keyframe* keyframe) {
    if (!keyframe || !keyframe->channels) return nullptr;
    CTrackKeyBase* found = nullptr;
    keyframe->channels->ForEach([&](int32_t, CTrackKeyBase* key) {
        if (!found && key) found = key;
    });
    return found;
}
