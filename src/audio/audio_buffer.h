// Float sample buffers: frames of interleaved channels, grown but never shrunk.
#pragma once

#include <cstdint>

struct AudioBuffer {
    float* samples = nullptr;
    uint64_t capacityChannels = 0;
    uint64_t capacityFrames = 0;
    uint64_t channels = 0;
    uint64_t frames = 0;

    AudioBuffer() = default;
    virtual ~AudioBuffer();
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    // Counts below 1 become 1; reallocates only when a capacity is too small; clears the
    // first channels x frames samples.
    virtual void Resize(uint64_t channels, uint64_t frames);
    float Get(uint64_t channel, uint64_t frame) const {
        return channel < channels && frame < frames ? samples[frame * channels + channel] : 0.0f;
    }
    void Set(uint64_t channel, uint64_t frame, float value) {
        if (channel < channels && frame < frames) samples[frame * channels + channel] = value;
    }
};
