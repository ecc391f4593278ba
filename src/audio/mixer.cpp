// The software mixer: resampling, gains with ramps, routing into the buses, the conversion
// to the device format, and the advance of every playing source.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "audio/al_device.h"
#include "audio/audio_bus.h"
#include "audio/audio_core.h"
#include "runtime/console.h"

namespace {

int64_t s_lastMix = 0;

constexpr float kRoute = 0.707f;

inline int32_t SourceStep(const ALsource* s, const ALbuffer* b, int32_t deviceFrequency) {
    if (deviceFrequency <= 0) return 0;
    const float v = s->dopplerPitch * s->pitch * static_cast<float>(b->frequency) /
                    static_cast<float>(deviceFrequency) * 16384.0f;
    if (!(v > 0.0f)) return 0;
    if (v >= 1073741824.0f) return 1073741824;
    return static_cast<int32_t>(v);
}

inline bool Mixable(const ALsource* s, const ALCdevice_struct* device) {
    return s->state == AL_PLAYING && s->current && (s->listenerMask & device->listenerMask) != 0;
}

// Sample decoders. Lerp blends frame a toward frame b by frac / 16384; the integer formats
// blend exactly in integers and scale once.
struct U8 {
    static float Get(const uint8_t* p) { return (static_cast<float>(*p) - 128.0f) / 128.0f; }
    static float Lerp(const uint8_t* a, const uint8_t* b, uint32_t frac) {
        const int32_t x = static_cast<int32_t>(*a) - 128, y = static_cast<int32_t>(*b) - 128;
        return static_cast<float>(x * static_cast<int32_t>(16384 - frac) + y * static_cast<int32_t>(frac)) *
               (1.0f / (128.0f * 16384.0f));
    }
    static constexpr int32_t kBytes = 1;
};
struct S16 {
    static int32_t Raw(const uint8_t* p) {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    static float Get(const uint8_t* p) { return static_cast<float>(Raw(p)) / 32768.0f; }
    static float Lerp(const uint8_t* a, const uint8_t* b, uint32_t frac) {
        return static_cast<float>(Raw(a) * static_cast<int32_t>(16384 - frac) + Raw(b) * static_cast<int32_t>(frac)) *
               (1.0f / (32768.0f * 16384.0f));
    }
    static constexpr int32_t kBytes = 2;
};
struct F32 {
    static float Get(const uint8_t* p) {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    static float Lerp(const uint8_t* a, const uint8_t* b, uint32_t frac) {
        const float t = static_cast<float>(frac) * (1.0f / 16384.0f);
        return Get(a) * (1.0f - t) + Get(b) * t;
    }
    static constexpr int32_t kBytes = 4;
};


// Where a reader's frames go: the scratch buffer (the source's channels, interleaved).
template <int CH>
struct ScratchSink {
    float* out;
    void operator()(int64_t i, const float* v) const {
        for (int32_t ch = 0; ch < CH; ++ch) out[i * CH + ch] = v[ch];
    }
};

// A mono source at held gains straight into a stereo destination (what the scratch and
// MixGains would add, without the round trip).
struct MonoToStereoSink {
    float* d;
    float g0;
    float g1;
    void operator()(int64_t i, const float* v) const {
        d[2 * i] += g0 * v[0];
        d[2 * i + 1] += g1 * v[0];
    }
};

// `count` frames of a 16-bit mono run (frame k at pos + (acc >> 14), blended toward the next by
// acc & 16383) added into a stereo destination at gains g0 and g1; returns the position after
// them. Gives the same values as the sample-by-sample path, four frames at a time.
uint64_t MixRunS16MonoStereo(const uint8_t* data, uint64_t pos, uint64_t acc, uint64_t step, uint64_t count, float* d,
                             float g0, float g1) {
    uint64_t k = 0;
    constexpr float kScale = 1.0f / (32768.0f * 16384.0f);
#if defined(__SSE2__)
    if (count >= 4) {
        // The scale is a power of two, so folding it into the gains rounds exactly as scaling the
        // blend first: the blend times 2^-29 is exact, and every nonzero gain is at least 0.001, far
        // above where the product would become denormal.
        const __m128 gains = _mm_setr_ps(g0 * kScale, g1 * kScale, g0 * kScale, g1 * kScale);
        const uint8_t* base = data + pos * 2;
        // The low 32 bits of the four frames' positions: their fractions give the weights.
        const uint32_t a = static_cast<uint32_t>(acc), s = static_cast<uint32_t>(step);
        __m128i at = _mm_setr_epi32(static_cast<int32_t>(a), static_cast<int32_t>(a + s), static_cast<int32_t>(a + 2 * s),
                                    static_cast<int32_t>(a + 3 * s));
        const __m128i step4 = _mm_set1_epi32(static_cast<int32_t>(4 * s));
        const __m128i fraction = _mm_set1_epi32(16383);
        const __m128i one = _mm_set1_epi32(16384);
        auto pair = [base](uint64_t x) {
            int32_t v;
            std::memcpy(&v, base + (x >> 14) * 2, 4);
            return _mm_cvtsi32_si128(v);
        };
        for (; k + 4 <= count; k += 4) {
            // One frame as two 32-bit lanes: the sample pair (a, b) and the weights (1 - t, t).
            const __m128i p0 = pair(acc), p1 = pair(acc + step), p2 = pair(acc + 2 * step), p3 = pair(acc + 3 * step);
            acc += 4 * step;
            // Built in registers: a load over four separate stores would stall on store forwarding.
            const __m128i pairs = _mm_unpacklo_epi64(_mm_unpacklo_epi32(p0, p1), _mm_unpacklo_epi32(p2, p3));
            const __m128i part = _mm_and_si128(at, fraction);
            const __m128i weights = _mm_or_si128(_mm_sub_epi32(one, part), _mm_slli_epi32(part, 16));
            at = _mm_add_epi32(at, step4);
            const __m128 v = _mm_cvtepi32_ps(_mm_madd_epi16(pairs, weights));
            float* o = d + 2 * k;
            _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_mul_ps(_mm_unpacklo_ps(v, v), gains)));
            _mm_storeu_ps(o + 4, _mm_add_ps(_mm_loadu_ps(o + 4), _mm_mul_ps(_mm_unpackhi_ps(v, v), gains)));
        }
    }
#endif
    for (; k < count; ++k) {
        const uint8_t* at = data + (pos + (acc >> 14)) * 2;
        const float v = S16::Lerp(at, at + 2, static_cast<uint32_t>(acc & 16383u));
        d[2 * k] += g0 * v;
        d[2 * k + 1] += g1 * v;
        acc += step;
    }
    return acc;
}

// Reads up to f frames of the source from its stored position, without changing the source,
// handing each counted frame to the sink. Returns the frames produced.
template <int CH, typename S, typename Sink>
int32_t ReadSourceInto(const ALsource* s, int32_t step, const Sink& sink, int32_t f) {
    const ALbuffer* buf = s->current;
    const bool queued = s->queuedCount > 0;
    uint64_t pos = s->samplePosition;
    uint32_t frac = s->fraction & 16383u;
    // A position at or past the end of the data continues in the queue, or reads nothing.
    while (pos >= buf->frameCount) {
        const ALbuffer* next = queued ? buf->queueNext : nullptr;
        if (!next) return 0;
        pos -= buf->frameCount;
        buf = next;
    }
    const uint64_t ustep = static_cast<uint64_t>(step);
    float value[CH];
    for (int32_t i = 0; i < f; ++i) {
        // A run of frames whose next frame lies in the same buffer, before any loop end:
        // read straight from the data without the boundary checks.
        const uint64_t limit = s->looping && pos < buf->loopEnd ? buf->loopEnd : buf->frameCount;
        uint64_t run = 0;
        if (ustep > 0 && limit > pos + 1) {
            const uint64_t room = (limit - 1 - pos) << 14;
            run = room > frac ? (room - frac + ustep - 1) / ustep : 0;
            if (run > static_cast<uint64_t>(f - i)) run = static_cast<uint64_t>(f - i);
        }
        if (run > 1) {
            const uint8_t* data = buf->data;
            uint64_t acc = frac;
            const int64_t first = i;
            if constexpr (std::is_same_v<Sink, MonoToStereoSink> && std::is_same_v<S, S16>) {
                acc = MixRunS16MonoStereo(data, pos, acc, ustep, run - 1, sink.d + 2 * first, sink.g0, sink.g1);
            } else {
                for (uint64_t k = 0; k + 1 < run; ++k) {  // the last frame waits for its advance
                    const uint8_t* at = data + (pos + (acc >> 14)) * CH * S::kBytes;
                    const uint32_t part = static_cast<uint32_t>(acc & 16383u);
                    for (int32_t ch = 0; ch < CH; ++ch)
                        value[ch] = S::Lerp(at + ch * S::kBytes, at + (CH + ch) * S::kBytes, part);
                    sink(first + static_cast<int64_t>(k), value);
                    acc += ustep;
                }
            }
            // The run's last frame: made here, counted once its advance has been followed.
            pos += acc >> 14;
            frac = static_cast<uint32_t>(acc & 16383u);
            const uint8_t* at = data + pos * CH * S::kBytes;
            for (int32_t ch = 0; ch < CH; ++ch) value[ch] = S::Lerp(at + ch * S::kBytes, at + (CH + ch) * S::kBytes, frac);
            i += static_cast<int32_t>(run) - 1;
        } else {
            const ALbuffer* nbuf = buf;
            uint64_t npos;
            if (s->looping && pos + 1 == buf->loopEnd) {
                npos = buf->loopStart;
            } else if (pos + 1 < buf->frameCount) {
                npos = pos + 1;
            } else {
                const ALbuffer* next = queued ? buf->queueNext : nullptr;
                if (next && next->frameCount > 0) {
                    nbuf = next;
                    npos = 0;
                } else {
                    npos = pos;
                }
            }
            const uint8_t* a = buf->data + pos * CH * S::kBytes;
            const uint8_t* b = nbuf->data + npos * CH * S::kBytes;
            for (int32_t ch = 0; ch < CH; ++ch) value[ch] = S::Lerp(a + ch * S::kBytes, b + ch * S::kBytes, frac);
        }
        frac += static_cast<uint32_t>(step);
        const uint32_t advance = frac >> 14;
        frac &= 16383u;
        if (advance != 0) {
            if (s->looping && pos < buf->loopEnd && pos + advance >= buf->loopEnd) {
                const uint64_t length = buf->loopEnd - buf->loopStart;
                pos = length ? buf->loopStart + (pos + advance - buf->loopEnd) % length : buf->loopStart;
            } else {
                pos += advance;
                while (pos >= buf->frameCount) {
                    const ALbuffer* next = queued ? buf->queueNext : nullptr;
                    if (!next) return i;  // the frame just made is not counted
                    pos -= buf->frameCount;
                    buf = next;
                }
            }
        }
        sink(i, value);
    }
    return f;
}

template <int CH, typename S>
int32_t ReadSource(const ALsource* s, int32_t step, float* out, int32_t f) {
    return ReadSourceInto<CH, S>(s, step, ScratchSink<CH>{out}, f);
}

template <typename S>
int32_t ReadMonoToStereo(const ALsource* s, int32_t step, float* d, float g0, float g1, int32_t f) {
    return ReadSourceInto<1, S>(s, step, MonoToStereoSink{d, g0, g1}, f);
}

using Reader = int32_t (*)(const ALsource*, int32_t, float*, int32_t);
using MonoToStereoReader = int32_t (*)(const ALsource*, int32_t, float*, float, float, int32_t);

Reader ReaderFor(int32_t channels, int32_t bytes) {
    if (channels == 1) {
        if (bytes == 1) return ReadSource<1, U8>;
        if (bytes == 2) return ReadSource<1, S16>;
        if (bytes == 4) return ReadSource<1, F32>;
    } else if (channels == 2) {
        if (bytes == 1) return ReadSource<2, U8>;
        if (bytes == 2) return ReadSource<2, S16>;
        if (bytes == 4) return ReadSource<2, F32>;
    }
    return nullptr;
}

MonoToStereoReader MonoToStereoReaderFor(int32_t bytes) {
    if (bytes == 1) return ReadMonoToStereo<U8>;
    if (bytes == 2) return ReadMonoToStereo<S16>;
    if (bytes == 4) return ReadMonoToStereo<F32>;
    return nullptr;
}

// Whether no output slot ramps: each slot's per-frame step is below the float epsilon.
bool HeldGains(const float* P, const float* T, int32_t L) {
    for (int32_t k = 0; k < AL_OUTPUT_SLOTS; ++k) {
        const float step = L > 0 ? (T[k] - P[k]) / static_cast<float>(L) : 0.0f;
        if (std::fabs(step) > 1.1920929e-7f) return false;
    }
    return true;
}

// Adds e frames of the scratch (a channels) into the destination (b channels), each output
// slot ramping from P to T over L frames.
void MixGains(const ALCdevice_struct* device, int32_t a, int32_t b, const float* s, float* d, const float* P,
              const float* T, int32_t L, int32_t e) {
    if (a == 1) {
        // Mono: every slot's gain is held (no ramp to run): one pass over the frames.
        float gains[AL_OUTPUT_SLOTS];
        bool constant = true;
        for (int32_t k = 0; k < b && constant; ++k) {
            const float step = L > 0 ? (T[k] - P[k]) / static_cast<float>(L) : 0.0f;
            constant = !(std::fabs(step) > 1.1920929e-7f);
            gains[k] = std::fabs(P[k]) <= 0.001f ? 0.0f : P[k];
        }
        if (constant && b == 2) {
            const float g0 = gains[0], g1 = gains[1];
            for (int32_t fr = 0; fr < e; ++fr) {
                const float x = s[fr];
                d[2 * fr] += g0 * x;
                d[2 * fr + 1] += g1 * x;
            }
            return;
        }
        if (constant) {
            for (int32_t fr = 0; fr < e; ++fr) {
                const float x = s[fr];
                for (int32_t k = 0; k < b; ++k) d[fr * b + k] += gains[k] * x;
            }
            return;
        }
    }
    for (int32_t j = 0; j < a; ++j) {
        for (int32_t k = 0; k < b; ++k) {
            const float r = MixerRouteGain(device, a, j, k);
            const float g0 = r * P[k];
            const float g1 = r * T[k];
            const float step = L > 0 ? (g1 - g0) / static_cast<float>(L) : 0.0f;
            int32_t frame = 0;
            float gain = g0;
            if (std::fabs(step) > 1.1920929e-7f) {
                const int32_t ramp = std::min(e, L);
                float g = g0;
                for (; frame < ramp; ++frame) {
                    d[frame * b + k] += g * s[frame * a + j];
                    g += step;
                }
                gain = frame >= L ? g1 : g;
            }
            if (std::fabs(gain) <= 0.001f) continue;
            const float* src = s + j;
            float* dst = d + k;
            int32_t fr = frame;
            for (; fr + 4 <= e; fr += 4) {
                dst[fr * b] += gain * src[fr * a];
                dst[(fr + 1) * b] += gain * src[(fr + 1) * a];
                dst[(fr + 2) * b] += gain * src[(fr + 2) * a];
                dst[(fr + 3) * b] += gain * src[(fr + 3) * a];
            }
            for (; fr < e; ++fr) dst[fr * b] += gain * src[fr * a];
        }
    }
}

void Convert(const float* mix, void* out, int32_t outChannels, int32_t outBytes, int32_t frames) {
    const int64_t count = static_cast<int64_t>(outChannels) * frames;
    if (outBytes == 2) {
        auto* o = static_cast<int16_t*>(out);
        for (int64_t i = 0; i < count; ++i) {
            float v = mix[i] * 32768.0f;
            if (!(v >= -32768.0f)) v = v != v ? 0.0f : -32768.0f;
            if (v > 32767.0f) v = 32767.0f;
            o[i] = static_cast<int16_t>(v);
        }
    } else if (outBytes == 4) {
        std::memcpy(out, mix, sizeof(float) * static_cast<size_t>(count));
    }
}

}  // namespace

float MixerRouteGain(const ALCdevice_struct* device, int32_t sourceChannels, int32_t j, int32_t k) {
    if (sourceChannels == 1) return 1.0f;
    const int32_t outputs = device->outputChannels;
    if (outputs == 1) return kRoute;
    const int32_t c = device->channelOrder[k];
    const bool left = j == 0;
    switch (outputs) {
        case 2:
            return (left && c == AL_CH_FRONT_LEFT) || (!left && c == AL_CH_FRONT_RIGHT) ? 1.0f : 0.0f;
        case 4:
        case 6:
        case 7:
        case 8: {
            if (left && (c == AL_CH_FRONT_LEFT || c == AL_CH_BACK_LEFT)) return 1.0f;
            if (!left && (c == AL_CH_FRONT_RIGHT || c == AL_CH_BACK_RIGHT)) return 1.0f;
            if (outputs >= 6 && c == AL_CH_FRONT_CENTRE) return kRoute;
            if (outputs == 7 && c == AL_CH_BACK_CENTRE) return kRoute;
            if (outputs == 8 && ((left && c == AL_CH_SIDE_LEFT) || (!left && c == AL_CH_SIDE_RIGHT))) return 0.5f;
            return 0.0f;
        }
        default:
            return 0.0f;
    }
}

int64_t Mixer_LastMixTime() { return s_lastMix; }
void Mixer_SetLastMixTime(int64_t micros) { s_lastMix = micros; }

void MixSources(ALCdevice_struct* device, void* out, int32_t frames, bool ramp) {
    ALCcontext* c = alcGetCurrentContext();
    if (!c || frames <= 0 || !device) return;
    AudioMixer_Lock();
    // Read under the lock: the main thread destroys the manager only while holding it.
    CAudioBusManager* manager = g_AudioBusManager;
    if (!manager || !manager->mainBus) {
        AudioMixer_Unlock();
        return;
    }
    ALC_Lock(c);
    const int32_t outChannels = std::min(alFormatChannels(device->format), AL_OUTPUT_SLOTS);
    const int32_t outBytes = alFormatBytesPerSample(device->format);

    int32_t widest = 1;
    for (ALsource* s = c->sourceFirst; s; s = s->next)
        if (Mixable(s, device)) widest = std::max(widest, alFormatChannels(s->current->format));
    manager->PrepareBuffers(widest, outChannels, frames);
    float* scratch = manager->scratch.samples;

    for (ALsource* s = c->sourceFirst; s; s = s->next) {
        if (!Mixable(s, device)) continue;
        if (!s->bus) s->bus = manager->mainBus;
        AudioBus* bus = s->bus;
        if (!bus->buffer.samples || bus->buffer.channels != static_cast<uint64_t>(outChannels) ||
            bus->buffer.frames < static_cast<uint64_t>(frames))
            bus = manager->mainBus;
        const ALbuffer* buffer = s->current;

        // A source started between two mixes begins at the matching point of this period,
        // counted in device frames.
        int32_t h = 0;
        if (s->samplePosition == 0 && s_lastMix != 0) {
            const int64_t late = (s->playTime - s_lastMix) * static_cast<int64_t>(device->frequency) / 1000000;
            if (late >= 1 && late < frames) h = static_cast<int32_t>(late);
        }
        s->framesToMix = h > 0 ? frames - h : 0;
        const int32_t f = frames - h;

        const bool justStarted = s->justStarted != 0;
        if (justStarted) {
            s->appliedGain = s->gain;
            ComputeSourceMixParams(s, c, device, s->gain, ramp, &s->previousParams);
            s->justStarted = 0;
        }
        ALmixParams current;
        const bool finite = ComputeSourceMixParams(s, c, device, s->gain, ramp, &current);

        const int32_t srcChannels = alFormatChannels(buffer->format);
        const int32_t srcBytes = alFormatBytesPerSample(buffer->format);
        Reader reader = ReaderFor(srcChannels, srcBytes);
        int32_t produced = 0;
        float* dest = bus->buffer.samples + static_cast<int64_t>(h) * outChannels;
        const float* start = ramp ? s->previousParams.gains : current.gains;
        if (!reader) {
            g_DebugConsole->Output("no mixing function for %d source channels %d source bytes\n", srcChannels, srcBytes);
        } else if (finite && srcChannels == 1 && outChannels == 2 && HeldGains(start, current.gains, justStarted ? 0 : f)) {
            // The common case, read straight into the bus at held gains.
            s->dopplerPitch = current.dopplerFactor;
            auto gain = [](float g) { return std::fabs(g) <= 0.001f ? 0.0f : g; };
            MonoToStereoReaderFor(srcBytes)(s, SourceStep(s, buffer, device->frequency), dest, gain(start[0]),
                                            gain(start[1]), f);
        } else {
            s->dopplerPitch = current.dopplerFactor;
            produced = reader(s, SourceStep(s, buffer, device->frequency), scratch, f);
        }
        if (finite && produced > 0) {
            MixGains(device, srcChannels, outChannels, scratch, dest, start, current.gains, justStarted ? 0 : f,
                     std::min(produced, f));
        }
        s->previousParams = current;
        s->appliedGain = s->gain;
    }

    manager->scratch.Resize(static_cast<uint64_t>(outChannels), static_cast<uint64_t>(frames));
    manager->Process(manager->scratch.samples, outChannels, frames);
    Convert(manager->scratch.samples, out, outChannels, outBytes, frames);
    s_lastMix = AudioClock_Now();
    AudioMixer_Unlock();
    ALC_Unlock(c);
}

void AdvanceSources(ALCdevice_struct* device, int32_t frames) {
    ALCcontext* c = alcGetCurrentContext();
    if (!c || !device) return;
    ALuint endedLocal[256];
    std::vector<ALuint> endedMore;  // only when more than 256 sources end in one period
    int32_t endedCount = 0;
    ALC_Lock(c);
    for (ALsource* s = c->sourceFirst; s; s = s->next) {
        if (s->state != AL_PLAYING || !s->current) continue;
        const int64_t k = s->framesToMix > 0 ? s->framesToMix : frames;
        const uint64_t acc = static_cast<uint64_t>(k) * static_cast<uint64_t>(SourceStep(s, s->current, device->frequency)) +
                             s->fraction;
        const uint64_t advance = acc >> 14;
        s->fraction = static_cast<uint32_t>(acc & 16383u);
        uint64_t pos = s->samplePosition + advance;
        int64_t start = s->samplePosition;  // where this advance began, in the current buffer's frames
        for (;;) {
            ALbuffer* b = s->current;
            if (s->looping && pos >= b->loopEnd && start < static_cast<int64_t>(b->loopEnd)) {
                const uint64_t length = b->loopEnd - b->loopStart;
                pos = length ? (pos - b->loopEnd) % length + b->loopStart : b->loopStart;
                break;
            }
            if (pos < b->frameCount) break;
            if (s->queuedCount > 0) {
                pos -= b->frameCount;
                start -= static_cast<int64_t>(b->frameCount);
                AL_SetCurrentBuffer(c, s, b->queueNext);
                ++s->processedCount;
                if (s->current) continue;
            }
            s->state = AL_STOPPED;
            pos = 0;
            if (endedCount < 256) endedLocal[endedCount++] = s->handle;
            else endedMore.push_back(s->handle);
            break;
        }
        s->samplePosition = static_cast<uint32_t>(std::min<uint64_t>(pos, 0xFFFFFFFFu));
    }
    ALC_Unlock(c);
    // Sources that ran out go to the end-of-playback queue, outside the lock.
    if (endedCount > 0) EndOfPlayback_MarkEnded(endedLocal, endedCount);
    if (!endedMore.empty()) EndOfPlayback_MarkEnded(endedMore.data(), static_cast<int32_t>(endedMore.size()));
}
