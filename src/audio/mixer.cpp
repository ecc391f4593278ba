// The software mixer: resampling, gains with ramps, routing into the buses, the conversion
// to the device format, and the advance of every playing source.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/al_device.h"
#include "audio/audio_bus.h"
#include "runtime/console.h"

namespace {

int64_t s_lastMix = 0;
ALEndedSourceSink s_sink = nullptr;
void* s_sinkUser = nullptr;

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

struct U8 {
    static float Get(const uint8_t* p) { return (static_cast<float>(*p) - 128.0f) / 128.0f; }
    static constexpr int32_t kBytes = 1;
};
struct S16 {
    static float Get(const uint8_t* p) {
        int16_t v;
        std::memcpy(&v, p, 2);
        return static_cast<float>(v) / 32768.0f;
    }
    static constexpr int32_t kBytes = 2;
};
struct F32 {
    static float Get(const uint8_t* p) {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    static constexpr int32_t kBytes = 4;
};

template <int CH, typename S>
inline float SampleAt(const ALbuffer* b, uint32_t frame, int32_t channel) {
    return S::Get(b->data + (static_cast<size_t>(frame) * CH + static_cast<size_t>(channel)) * S::kBytes);
}

// Reads up to f frames of the source into `out` (the source's own channels, interleaved),
// from its stored position, without changing the source. Returns the frames produced.
template <int CH, typename S>
int32_t ReadSource(const ALsource* s, int32_t step, float* out, int32_t f) {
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
    const float kScale = 1.0f / 16384.0f;
    const uint64_t ustep = static_cast<uint64_t>(step);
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
            float* o = out + static_cast<int64_t>(i) * CH;
            for (uint64_t k = 0; k < run; ++k) {
                const uint64_t at = (pos + (acc >> 14)) * CH;
                const float t = static_cast<float>(acc & 16383u) * kScale;
                for (int32_t ch = 0; ch < CH; ++ch) {
                    const float a = S::Get(data + (at + static_cast<uint64_t>(ch)) * S::kBytes);
                    const float b = S::Get(data + (at + CH + static_cast<uint64_t>(ch)) * S::kBytes);
                    o[k * CH + static_cast<uint64_t>(ch)] = a * (1.0f - t) + b * t;
                }
                acc += ustep;
            }
            acc -= ustep;  // the position of the run's last frame, whose advance follows below
            pos += acc >> 14;
            frac = static_cast<uint32_t>(acc & 16383u);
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
            const float t = static_cast<float>(frac) * kScale;
            for (int32_t ch = 0; ch < CH; ++ch) {
                const float a = SampleAt<CH, S>(buf, static_cast<uint32_t>(pos), ch);
                const float b = SampleAt<CH, S>(nbuf, static_cast<uint32_t>(npos), ch);
                out[i * CH + ch] = a * (1.0f - t) + b * t;
            }
        }
        frac += static_cast<uint32_t>(step);
        const uint32_t advance = frac >> 14;
        frac &= 16383u;
        if (advance == 0) continue;
        if (s->looping && pos < buf->loopEnd && pos + advance >= buf->loopEnd) {
            const uint64_t length = buf->loopEnd - buf->loopStart;
            pos = length ? buf->loopStart + (pos + advance - buf->loopEnd) % length : buf->loopStart;
        } else {
            pos += advance;
            while (pos >= buf->frameCount) {
                const ALbuffer* next = queued ? buf->queueNext : nullptr;
                if (!next) return i;
                pos -= buf->frameCount;
                buf = next;
            }
        }
    }
    return f;
}

using Reader = int32_t (*)(const ALsource*, int32_t, float*, int32_t);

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

void alSetEndedSourceSink(ALEndedSourceSink sink, void* user) {
    s_sink = sink;
    s_sinkUser = user;
}

void MixSources(ALCdevice_struct* device, void* out, int32_t frames, bool ramp) {
    ALCcontext* c = alcGetCurrentContext();
    CAudioBusManager* manager = g_AudioBusManager;
    if (!c || !manager || !manager->mainBus || frames <= 0 || !device) return;
    AudioMixer_Lock();
    c->lock.Lock();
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
        if (!reader) {
            g_DebugConsole->Output("no mixing function for %d source channels %d source bytes\n", srcChannels, srcBytes);
        } else {
            s->dopplerPitch = current.dopplerFactor;
            produced = reader(s, SourceStep(s, buffer, device->frequency), scratch, f);
        }
        if (finite && produced > 0) {
            const float* start = ramp ? s->previousParams.gains : current.gains;
            MixGains(device, srcChannels, outChannels, scratch,
                     bus->buffer.samples + static_cast<int64_t>(h) * outChannels, start, current.gains,
                     justStarted ? 0 : f, std::min(produced, f));
        }
        s->previousParams = current;
        s->appliedGain = s->gain;
    }

    manager->scratch.Resize(static_cast<uint64_t>(outChannels), static_cast<uint64_t>(frames));
    manager->Process(manager->scratch.samples, outChannels, frames);
    Convert(manager->scratch.samples, out, outChannels, outBytes, frames);
    s_lastMix = AudioClock_Now();
    AudioMixer_Unlock();
    c->lock.Unlock();
}

void AdvanceSources(ALCdevice_struct* device, int32_t frames) {
    ALCcontext* c = alcGetCurrentContext();
    if (!c || !device) return;
    ALuint endedLocal[256];
    std::vector<ALuint> endedMore;  // only when more than 256 sources end in one period
    int32_t endedCount = 0;
    c->lock.Lock();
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
    c->lock.Unlock();
    if (s_sink) {
        if (endedCount > 0) s_sink(s_sinkUser, endedLocal, endedCount);
        if (!endedMore.empty()) s_sink(s_sinkUser, endedMore.data(), static_cast<int32_t>(endedMore.size()));
    }
}
