// Speaker set-up of an output device and the spatialisation of a source.
#include <cmath>

#include "audio/al_device.h"

namespace {

// Turns a source's place, motion and gains into one gain per output channel and a pitch factor.
// SetupPanning has to run for a device first: it picks a speaker layout from the channel count,
// tabulates speaker gains for directions around the listener and fills channelOrder.
// ComputeSourceMixParams then brings a source into listener space, works out its loudness and
// Doppler factor, and finds its table row through PanningTablePosition. PositionAngle is the
// inverse of that lookup, so the two must change together.
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

// Degrees run from 0 straight ahead, positive to the right and negative to the left; channel is a
// column of the panning table.
struct Speaker {
    int32_t channel;
    float degrees;
};

// Speakers are listed by rising angle, because SetupPanning fades between list neighbours and
// closes the circle from the last back to the first. The LFE has no direction, so it is a flag and
// not an entry.
struct Layout {
    int32_t count;
    Speaker speakers[8];
    bool lfe;
};

Layout LayoutForChannels(int32_t channels) {
    switch (channels) {
        case 1: return {1, {{AL_CH_FRONT_CENTRE, 0}}, false};
        case 4:
            return {4, {{AL_CH_BACK_LEFT, -135}, {AL_CH_FRONT_LEFT, -45}, {AL_CH_FRONT_RIGHT, 45}, {AL_CH_BACK_RIGHT, 135}},
                    false};
        case 6:
            return {5,
                    {{AL_CH_BACK_LEFT, -110}, {AL_CH_FRONT_LEFT, -30}, {AL_CH_FRONT_CENTRE, 0}, {AL_CH_FRONT_RIGHT, 30},
                     {AL_CH_BACK_RIGHT, 110}},
                    true};
        case 7:
            return {6,
                    {{AL_CH_SIDE_LEFT, -90}, {AL_CH_FRONT_LEFT, -30}, {AL_CH_FRONT_CENTRE, 0}, {AL_CH_FRONT_RIGHT, 30},
                     {AL_CH_SIDE_RIGHT, 90}, {AL_CH_BACK_CENTRE, 180}},
                    true};
        case 8:
            return {7,
                    {{AL_CH_BACK_LEFT, -150}, {AL_CH_SIDE_LEFT, -90}, {AL_CH_FRONT_LEFT, -30}, {AL_CH_FRONT_CENTRE, 0},
                     {AL_CH_FRONT_RIGHT, 30}, {AL_CH_SIDE_RIGHT, 90}, {AL_CH_BACK_RIGHT, 150}},
                    true};
        default:  // stereo, and any count without a layout of its own
            return {2, {{AL_CH_FRONT_LEFT, -90}, {AL_CH_FRONT_RIGHT, 90}}, false};
    }
}

// Angle in radians of a table position: 0 is ahead, 128 right, 256 behind (-pi), 384 left. Each
// quarter inverts the ratio used by PanningTablePosition, so 64 gives atan(64 / 64), or 45
// degrees.
float PositionAngle(int32_t p) {
    const float f = static_cast<float>(p);
    if (p < 128) return std::atan(f / (128.0f - f));
    if (p < 256) return kHalfPi + std::atan((f - 128.0f) / (256.0f - f));
    if (p < 384) return std::atan((f - 256.0f) / (384.0f - f)) - kPi;
    return std::atan((f - 384.0f) / (512.0f - f)) - kHalfPi;
}

inline float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A zero vector stays zero, which spares callers a division by zero when the source sits on the
// listener.
inline void Normalise(float* v) {
    const float length = std::sqrt(Dot(v, v));
    if (length > 0.0f) {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
}

inline void Cross(const float* a, const float* b, float* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Distance gain for reference distance R, maximum M and rolloff F. The clamped models replace d by
// c and fall through to the plain formula. With R 100, F 1 and d 200, the inverse model gives 100
// / 200 = 0.5.
float Attenuation(ALint model, float d, float R, float M, float F) {
    const float c = std::min(std::max(d, R), M);
    switch (model) {
        case AL_INVERSE_DISTANCE_CLAMPED:
            if (R > M) return 1.0f;
            d = c;
            [[fallthrough]];
        case AL_INVERSE_DISTANCE: {
            if (R <= 0.0f) return 1.0f;
            const float v = R + F * (d - R);
            // A large rolloff inside the reference distance can bring v to zero or below: R 100, F
            // 2, d 0 gives -100, and the gain is then 1.
            return v > 0.0f ? R / v : 1.0f;
        }
        case AL_LINEAR_DISTANCE_CLAMPED:
            if (R > M) return 1.0f;
            d = c;
            [[fallthrough]];
        case AL_LINEAR_DISTANCE:
            // Equal distances would divide by zero below.
            if (R == M) return 1.0f;
            return 1.0f - F * (std::min(d, M) - R) / (M - R);
        case AL_EXPONENT_DISTANCE_CLAMPED:
            if (R > M) return 1.0f;
            d = c;
            [[fallthrough]];
        case AL_EXPONENT_DISTANCE:
            if (d <= 0.0f || R <= 0.0f) return 1.0f;
            return std::pow(d / R, -F);
        // The scaled models multiply the plain curve by a fade that is 1 at R and 0 at M, so the
        // sound reaches silence at the maximum distance. With R 100, M 200, F 1 and c 150 the gain
        // is 0.5^0.75 * 100 / 150, about 0.40.
        case AL_INVERSE_DISTANCE_SCALED: {
            if (R >= M || R <= 0.0f) return 1.0f;
            const float v = R + F * (c - R);
            if (v <= 0.0f) return 1.0f;
            return std::pow((M - c) / (M - R), c / M) * (R / v);
        }
        case AL_EXPONENT_DISTANCE_SCALED:
            if (R >= M || R <= 0.0f) return 1.0f;
            return std::pow((M - c) / (M - R), c / M) * std::pow(c / R, -F);
        default:
            return 1.0f;
    }
}

}  // namespace

// Replaces the angle-sorted order left by SetupPanning with the order in which the format
// interleaves its channels. Mono and stereo keep what SetupPanning wrote. Each count has to equal
// the layout's speakers plus its LFE, as 5 + 1 does for k51.
void ALCdevice_struct::SetChannelLayout() {
    static const int32_t kQuad[] = {0, 1, 4, 5};
    static const int32_t k51[] = {0, 1, 2, 3, 4, 5};
    static const int32_t k61[] = {0, 1, 2, 3, 6, 7, 8};
    static const int32_t k71[] = {0, 1, 2, 3, 4, 5, 7, 8};
    const int32_t* order = nullptr;
    int32_t count = 0;
    switch (format) {
        case AL_FORMAT_QUAD8: case AL_FORMAT_QUAD16: case AL_FORMAT_QUAD32: order = kQuad; count = 4; break;
        case AL_FORMAT_51CHN8: case AL_FORMAT_51CHN16: case AL_FORMAT_51CHN32: order = k51; count = 6; break;
        case AL_FORMAT_61CHN8: case AL_FORMAT_61CHN16: case AL_FORMAT_61CHN32: order = k61; count = 7; break;
        case AL_FORMAT_71CHN8: case AL_FORMAT_71CHN16: case AL_FORMAT_71CHN32: order = k71; count = 8; break;
        default: return;
    }
    for (int32_t i = 0; i < count; ++i) channelOrder[i] = order[i];
}

void SetupPanning(ALCdevice_struct* device) {
    const int32_t formatChannels = alFormatChannels(device->format);
    const Layout layout = LayoutForChannels(formatChannels);
    device->outputChannels = layout.count + (layout.lfe ? 1 : 0);
    for (int32_t i = 0; i < AL_OUTPUT_SLOTS; ++i) device->channelOrder[i] = 0;
    for (int32_t i = 0; i < layout.count; ++i) device->channelOrder[i] = layout.speakers[i].channel;
    if (layout.lfe) device->channelOrder[layout.count] = AL_CH_LFE;

    // Neighbouring speakers share a position by cosine and sine, so the squares of the two gains
    // add up to 1 and loudness holds while a sound moves. Stereo at position 0 gives a 45 degree
    // fade, about 0.707 on each side.
    float angles[8];
    for (int32_t i = 0; i < layout.count; ++i) angles[i] = layout.speakers[i].degrees * (kPi / 180.0f);
    for (int32_t p = 0; p < AL_PANNING_POSITIONS; ++p) {
        float* row = device->panning[p];
        for (int32_t c = 0; c < AL_OUTPUT_SLOTS; ++c) row[c] = 0.0f;
        if (layout.count == 1) {
            row[layout.speakers[0].channel] = 1.0f;
            continue;
        }
        float t = PositionAngle(p);
        bool placed = false;
        for (int32_t s = 0; s + 1 < layout.count; ++s) {
            if (angles[s] <= t && t < angles[s + 1]) {
                const float a = kHalfPi * (t - angles[s]) / (angles[s + 1] - angles[s]);
                row[layout.speakers[s].channel] = std::cos(a);
                row[layout.speakers[s + 1].channel] = std::sin(a);
                placed = true;
                break;
            }
        }
        if (!placed) {
            const int32_t last = layout.count - 1;
            // Positions outside the listed span lie between the last speaker and the first, across
            // the rear. Quad at position 256 starts at -180 degrees and becomes 180; that is 45 of
            // the 90 degrees from 135 to 225, so both back speakers get about 0.707.
            if (t < angles[0]) t += kTwoPi;
            const float a = kHalfPi * (t - angles[last]) / (kTwoPi + angles[0] - angles[last]);
            row[layout.speakers[last].channel] = std::cos(a);
            row[layout.speakers[0].channel] = std::sin(a);
        }
    }
    // Comes last, since it overwrites the channelOrder filled above.
    device->SetChannelLayout();
}

// Maps a direction to a table row from 0 to 511 without trigonometry. Forward 1 and right 1 give
// 64; forward -1 mirrors that to 192, and right -1 with forward 1 gives 448.
int32_t PanningTablePosition(float forward, float right) {
    // Converting NaN to an integer is undefined, so such input takes row 0.
    if (!std::isfinite(forward) || !std::isfinite(right)) return 0;
    const float s = std::fabs(forward) + std::fabs(right);
    int32_t p = s == 0.0f ? 0 : static_cast<int32_t>(128.0f * std::fabs(right) / s + 0.5f);
    if (forward < 0.0f) p = 256 - p;
    if (right < 0.0f) p = 512 - p;
    // A tiny leftward offset rounds to 0 and is mirrored to 512, which has to wrap back to 0.
    return ((p % 512) + 512) % 512;
}

// Fills the channel gains and pitch factor of one source. Returns false, with silence and a factor
// of 1, when a result is not finite.
bool ComputeSourceMixParams(const ALsource* source, const ALCcontext* context, const ALCdevice_struct* device,
                            float sourceGain, bool panning, ALmixParams* out) {
    const float DF = source->dopplerFactor * context->dopplerFactor;
    float P[3], V[3], D[3], W[3] = {0, 0, 0};
    // Relative sources are already in listener space, and W stays zero so the listener's own
    // motion adds no Doppler shift.
    if (source->relative) {
        for (int i = 0; i < 3; ++i) {
            P[i] = source->position[i];
            V[i] = source->velocity[i];
            D[i] = source->direction[i];
        }
    } else {
        float A[3] = {context->listenerAt[0], context->listenerAt[1], context->listenerAt[2]};
        float U[3] = {context->listenerUp[0], context->listenerUp[1], context->listenerUp[2]};
        Normalise(A);
        Normalise(U);
        float X[3];
        Cross(A, U, X);
        Normalise(X);
        // Listener space has x to the right, y up and z backwards: a point 5 units along the At
        // vector gets z = -5.
        auto transform = [&](const float* v, float* o) {
            o[0] = Dot(v, X);
            o[1] = Dot(v, U);
            o[2] = -Dot(v, A);
        };
        const float rel[3] = {source->position[0] - context->listenerPosition[0],
                              source->position[1] - context->listenerPosition[1],
                              source->position[2] - context->listenerPosition[2]};
        transform(rel, P);
        transform(source->velocity, V);
        transform(source->direction, D);
        transform(context->listenerVelocity, W);
    }
    const float d = std::sqrt(Dot(P, P));
    // Unit vector from the source towards the listener, used for both the cone and the Doppler
    // speeds.
    float S[3] = {-P[0], -P[1], -P[2]};
    Normalise(S);
    Normalise(D);

    const float g = Attenuation(source->distanceModel, d, source->referenceDistance, source->maxDistance,
                                source->rolloffFactor);
    // Rounding can push the product just past 1, where acos would return NaN.
    const float cosine = std::min(1.0f, std::max(-1.0f, Dot(S, D)));
    const float angle = std::acos(cosine) * 180.0f / kPi;
    const float I = source->coneInnerAngle, O = source->coneOuterAngle, G = source->coneOuterGain;
    float cone = 1.0f;
    // Between the two cone angles the gain slides linearly: inner 60, outer 120 and outer gain 0.2
    // give 0.6 at 90 degrees.
    if (angle > O) cone = G;
    else if (I <= angle && O > I) cone = 1.0f + (G - 1.0f) * (angle - I) / (O - I);
    // The source's limits apply before the listener gain, so the final value may lie outside them.
    // The minimum wins if the limits cross.
    const float dry = std::max(std::min(g * sourceGain * cone, source->maxGain), source->minGain) * context->listenerGain;

    for (float& gain : out->gains) gain = 0.0f;
    const int32_t channels = std::min(device->outputChannels, AL_OUTPUT_SLOTS);
    if (source->unpanned) {
        for (int32_t i = 0; i < channels; ++i) out->gains[i] = dry;
        out->dopplerFactor = 1.0f;
    } else {
        float factor = 1.0f;
        if (DF != 0.0f) {
            const float K = context->speedOfSound * context->dopplerVelocity;
            const float Q = K / DF;
            // Holds speeds below that of sound; for a positive DF this keeps the divisor of the
            // factor at DF or more.
            auto clampSpeed = [Q](float v) {
                if (v >= Q) return Q - 1.0f;
                if (v <= -Q) return 1.0f - Q;
                return v;
            };
            const float vs = clampSpeed(Dot(S, V));
            const float vl = clampSpeed(Dot(S, W));
            // A source approaching at 34 with K 340, DF 1 and a still listener gives 340 / 306, a
            // pitch about 1.11 times higher.
            factor = (K - DF * vl) / (K - DF * vs);
        }
        out->dopplerFactor = factor;
        float x = P[0], z = P[2];
        // Inside the reference distance x and z shrink, so w falls below 1 and the sound spreads
        // over all speakers. A source 50 to the right with reference 100 has w 0.5: in stereo at
        // dry 1, right gets about 0.85 and left 0.35.
        const float n = std::max(d, source->referenceDistance);
        if (n > 0.0f) {
            x /= n;
            z /= n;
        }
        const int32_t p = PanningTablePosition(-z, x);
        const float w = std::sqrt(x * x + z * z);
        const float ambient = 1.0f / std::sqrt(static_cast<float>(channels > 0 ? channels : 1));
        for (int32_t i = 0; i < channels; ++i) {
            const int32_t c = device->channelOrder[i];
            // The LFE column of the table is zero, so the LFE takes the dry gain directly.
            if (c == AL_CH_LFE || !panning) out->gains[i] = dry;
            else out->gains[i] = (w * device->panning[p][c] + (1.0f - w) * ambient) * dry;
        }
    }
    bool finite = std::isfinite(out->dopplerFactor);
    for (float gain : out->gains) finite = finite && std::isfinite(gain);
    if (!finite) {
        for (float& gain : out->gains) gain = 0.0f;
        out->dopplerFactor = 1.0f;
    }
    return finite;
}
