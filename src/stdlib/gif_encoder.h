// Animated GIF recording: the fixed 256-colour palette, the neural-network colour quantiser
// (NeuQuant, floating-point form, with three reserved entries) and the frame encoder that
// hands full-screen frames to giflib and collects the file it writes in a byte store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct GifFileType;

// Colour numbers and surface pixels hold red in the lowest byte, then green, then blue (then
// alpha for pixels).
constexpr int GIF_PALETTE_SIZE = 256;

// The fixed palette: entry r x 32 + g x 4 + b for r, g in 0..7 and b in 0..3, each channel
// the middle of its band. Three bytes (red, green, blue) per entry.
const uint8_t* Gif_FixedPalette();
// The fixed-palette entry of a colour number.
uint8_t Gif_FixedPaletteIndex(uint32_t colour);

// NeuQuant over a block of pixels: learns a 256-entry palette, then maps colours to entries.
class NeuQuant {
public:
    static constexpr int kNetSize = 256;
    static constexpr int kSpecials = 3;  // entries 0 (black), 1 (white), 2 (the background)

    // Learns from `count` pixels, sampling every `sampleFactor`-th pixel position (1..30).
    void Learn(const uint32_t* pixels, size_t count, int sampleFactor);
    // The same network from one entry at a time (Learn takes several at once where the
    // processor has wide vectors).
    void LearnPlain(const uint32_t* pixels, size_t count, int sampleFactor);
    // The palette as red, green, blue bytes, by entry index (after Learn).
    const uint8_t* Palette() const { return m_palette; }
    // The entry nearest to a colour number (sum of absolute channel differences); of equally
    // near entries, the one a search outwards from the colour's green finds first.
    int Map(uint32_t colour) const;
    // The same answer from that search itself (Map measures every entry at once where the
    // processor has wide integer vectors).
    int MapBySearch(uint32_t colour) const;

    // The learning schedule's step in samples: every `delta` samples alpha and radius decay.
    // Never 0, however few pixels are sampled.
    static int64_t Delta(size_t count, int sampleFactor);

private:
    void Train(const uint32_t* pixels, size_t count, int sampleFactor);
    int Contest(float b, float g, float r);
    void AlterSingle(float alpha, int i, float b, float g, float r);
    void AlterNeighbours(float alpha, int rad, int i, float b, float g, float r);
    void BuildIndex();
    // Moves entry i towards the colour by the fraction a of the difference.
    void Move(int i, float a, float b, float g, float r) {
        m_blue[i] -= a * (m_blue[i] - b);
        m_green[i] -= a * (m_green[i] - g);
        m_red[i] -= a * (m_red[i] - r);
    }

    // The network, one array per channel.
    float m_blue[kNetSize] = {};
    float m_green[kNetSize] = {};
    float m_red[kNetSize] = {};
    float m_bias[kNetSize] = {};
    float m_freq[kNetSize] = {};
    // After learning: entries rounded, sorted by green, with their original indices.
    int m_sorted[kNetSize][4] = {};  // blue, green, red, entry index
    int m_greenIndex[256] = {};
    // The sorted entries' channels again, as 16-bit lanes for measuring all of them at once.
    alignas(32) int16_t m_sortedBlue[kNetSize] = {};
    alignas(32) int16_t m_sortedGreen[kNetSize] = {};
    alignas(32) int16_t m_sortedRed[kNetSize] = {};
    // And as bytes, for measuring twice as many at once while distances stay below 255.
    alignas(32) uint8_t m_sortedBlueBytes[kNetSize] = {};
    alignas(32) uint8_t m_sortedGreenBytes[kNetSize] = {};
    alignas(32) uint8_t m_sortedRedBytes[kNetSize] = {};
    uint16_t m_firstAtLeastGreen[257] = {};  // the first sorted position of each green or more
    uint8_t m_palette[kNetSize * 3] = {};
    bool m_wide = true;  // Train may take several entries at once
    // The neighbours' fractions for one alpha and radius, by distance either side of the centre.
    float m_factors[2 * 32 + 1] = {};
    float m_factorAlpha = -1.0f;
    int m_factorRadius = -1;
};

// One GIF being recorded: giflib's file record writing into the byte store.
class GifRecording {
public:
    GifRecording() = default;
    ~GifRecording();
    GifRecording(const GifRecording&) = delete;
    GifRecording& operator=(const GifRecording&) = delete;

    // Opens the encoder for a screen of width x height (1..65535) with the background index.
    bool Open(int width, int height, int backgroundIndex, std::string* error);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int BackgroundIndex() const { return m_background; }

    // Adds a full-screen frame from a block of surface pixels (surfaceWidth x surfaceHeight, rows
    // top first) placed so that frame pixel (j, i) is surface pixel (x + j, y + i). Sample factor
    // 0: fixed palette only; otherwise quantised with that factor. The delay is in hundredths of
    // a second and is clamped to 0..65535. False with the reason when the frame is refused.
    bool AddFrame(const uint32_t* pixels, int surfaceWidth, int surfaceHeight, int x, int y, int delay,
                  int sampleFactor, std::string* error);
    int FrameCount() const;

    // Writes the whole file into the byte store and closes the encoder; false when giflib
    // reports a failure (the encoder is closed either way).
    bool Finish(std::string* error);
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    static int Output(GifFileType* gif, const unsigned char* data, int length);

    GifFileType* m_gif = nullptr;
    std::vector<uint8_t> m_bytes;
    int m_width = 0;
    int m_height = 0;
    int m_background = 0;
};

// Test seam: the next `count` colour maps the encoder makes fail, as when memory runs out.
void Gif_FailColourMapsForTest(int count);

// Frames smaller than this many pixels cannot be quantised.
constexpr size_t GIF_MIN_QUANTISED_PIXELS = 503;
