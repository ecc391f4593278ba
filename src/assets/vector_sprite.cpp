/*
 * Parses a vector sprite's binary payload into shapes, gradients, bitmaps, frames and collision
 * masks, and draws a chosen frame as triangle lists. Loading goes through one PayloadReader whose
 * failure sticks, so the sprite takes over the new VectorData after a final check has passed.
 * Geometry stays in twips until drawing, where each object's matrix is combined with the sprite's
 * and the points pass through DrawPartOf to Emitter, with a fading fringe when anti-aliasing is
 * on. Clip masks are counted in the stencil buffer while the objects are drawn in list order, and
 * DrawVector puts back the render states it changes.
 */
#include "assets/vector_sprite.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "assets/sprite.h"
#include "data/file_locations.h"
#include "data/stream.h"
#include "render/batcher.h"
#include "render/draw_state.h"
#include "render/image_decode.h"
#include "render/matrix.h"
#include "render/render_state.h"
#include "render/targets.h"
#include "render/texture_page.h"
#include "render/vertex_format.h"
#include "render/views.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"

namespace {

// Payload coordinates are twentieths of a pixel, so a stored 11000 is 550 pixels. Loading
// multiplies bounds by this; shape points stay in twips and are scaled by the drawing matrix.
constexpr float kTwip = 0.05f;
// Triangle and fringe indices are kept as uint16_t, so point 65535 is the last one that they can
// name.
constexpr size_t kMaxPoints = 65536;
// Emitter multiplies the chunk by the vertices per primitive, so a reservation ends on a whole
// primitive: 2730 * 6 = 16380 vertices here and 5461 * 3 = 16383 for triangles.
constexpr int32_t kFringeChunk = 2730;    // fringe entries (6 vertices each) per reservation
constexpr int32_t kTriangleChunk = 5461;  // triangles per reservation
// Engine state values.
constexpr uint32_t kStencilEqual = 3, kStencilAlways = 8;
constexpr uint32_t kOpKeep = 1, kOpIncrement = 7, kOpDecrement = 8;
constexpr uint32_t kAddressWrap = 0, kAddressClamp = 1;

// ---- Payload reading -------------------------------------------------------------------------------

// Little-endian words from a payload of known length; any read past the end fails the reader.
class PayloadReader {
public:
    PayloadReader(const uint8_t* data, uint64_t length) : m_data(data), m_length(length) {}
    bool ok() const { return m_ok; }
    uint64_t Position() const { return m_pos; }
    // A failed read yields 0 and leaves the position where it was. Callers can therefore read
    // several fields in a row and test ok() once, as long as a 0 does no harm in between.
    int32_t I32() {
        uint32_t v = 0;
        Bytes(&v, 4);
        return static_cast<int32_t>(v);
    }
    uint32_t U32() { return static_cast<uint32_t>(I32()); }
    float F32() {
        float v = 0;
        Bytes(&v, 4);
        return v;
    }
    // A byte block of n bytes padded to 4; null when it does not fit.
    const uint8_t* Block(int64_t n) {
        // On success the position moves past the padding as well, so the next word read starts on
        // a multiple of 4 from the payload's start. A block of 5 bytes at position 8 ends at 13
        // and leaves the position at 16.
        if (n < 0 || !Fits(static_cast<uint64_t>(n))) return Fail();
        const uint8_t* at = m_data + m_pos;
        m_pos += static_cast<uint64_t>(n);
        Align();
        return at;
    }
    // The clamp to m_length lets a last block lack its padding, and keeps m_pos from passing the
    // end, which the subtraction in Fits relies on.
    void Align() { m_pos = std::min<uint64_t>((m_pos + 3) & ~uint64_t{3}, m_length); }
    // A count of records of `words` words each that must fit in what is left.
    bool Count(int32_t n, uint64_t words) {
        // Consumes nothing; it bounds a count before anything is sized or looped by it. Ten
        // records of 25 words need 1000 bytes to be left. Once the reader has failed this is false
        // even for n = 0, because Fits tests m_ok first.
        if (n < 0 || !Fits(static_cast<uint64_t>(n) * words * 4)) {
            Fail();
            return false;
        }
        return true;
    }

private:
    // Written as a subtraction so that a huge n cannot wrap the sum m_pos + n. It also makes
    // failure permanent: after one bad read nothing fits any more, and Position() keeps pointing
    // at the place of the first failure.
    bool Fits(uint64_t n) const { return m_ok && n <= m_length - m_pos; }
    const uint8_t* Fail() {
        m_ok = false;
        return nullptr;
    }
    void Bytes(void* out, uint64_t n) {
        if (!Fits(n)) {
            Fail();
            return;
        }
        std::memcpy(out, m_data + m_pos, n);
        m_pos += n;
    }
    const uint8_t* m_data;
    uint64_t m_length;
    uint64_t m_pos = 0;
    bool m_ok = true;
};

// The six used values of a stored 3 x 3 (u = a x + b y + c, v = d x + e y + f) as a row-vector 4 x 4.
void MatrixFromSix(const float m[6], float out[16]) {
    // The identity fills the z row and the last column, so depth passes through unchanged and w
    // stays 1.
    Matrix_Identity(out);
    out[0] = m[0];
    out[4] = m[1];
    out[12] = m[2];
    out[1] = m[3];
    out[5] = m[4];
    out[13] = m[5];
}

void ReadMatrix(PayloadReader& r, float out[16]) {
    // All nine stored values are consumed to keep the reader in step, although MatrixFromSix takes
    // just the first six.
    float m[9];
    for (float& v : m) v = r.F32();
    MatrixFromSix(m, out);
}

void ReadIndices(PayloadReader& r, int32_t n, std::vector<uint16_t>* out) {
    // Callers must have passed n through Count first, since the vector is sized before a value is
    // read. Each index takes a full 32-bit word in the payload, of which the low 16 bits are kept.
    out->resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) (*out)[static_cast<size_t>(i)] = static_cast<uint16_t>(r.U32() & 0xFFFF);
}
void ReadPoints(PayloadReader& r, int32_t n, std::vector<float>* out) {
    out->resize(static_cast<size_t>(n) * 2);
    for (float& v : *out) v = r.F32();
}

// Bakes the colour ramp into a texture so that a gradient can be drawn like a bitmap. Type 0
// becomes a 256 x 1 strip and type 1 a 64 x 64 disc; for other types f->texture is left as it was.
// VectorData's destructor frees the result.
void MakeGradientTexture(VectorFill* f) {
    if (f->gradientType == 0) {
        std::vector<uint32_t> px(256);
        for (int32_t i = 0; i < 256; ++i) px[static_cast<size_t>(i)] = VectorGradient_ColourAt(*f, i);
        f->texture = GR_Texture_AddFromData(256, 1, reinterpret_cast<const uint8_t*>(px.data()), 256 * 4);
    } else if (f->gradientType == 1) {
        std::vector<uint32_t> px(64 * 64);
        for (int32_t r = -31; r <= 32; ++r)
            for (int32_t c = -31; c <= 32; ++c) {
                // The centre is texel (31, 31) and a distance of 31 texels maps to ratio 255. At c
                // = 32, r = 0 the ratio is 263 and is cut to 256, so texels outside the circle
                // take the colour of the ramp's end.
                const int32_t ratio = static_cast<int32_t>(std::sqrt(static_cast<float>(c * c + r * r)) / 31.0f * 255.0f);
                px[static_cast<size_t>(r + 31) * 64 + static_cast<size_t>(c + 31)] =
                    VectorGradient_ColourAt(*f, std::min(ratio, 256));
            }
        f->texture = GR_Texture_AddFromData(64, 64, reinterpret_cast<const uint8_t*>(px.data()), 64 * 64 * 4);
    }
}

// Returns null for an unknown kind or a record count that does not fit. ReadShape stores that null
// in the list, which keeps later fills at the index that the draw blocks use, and DrawObject skips
// it.
std::unique_ptr<VectorFill> ReadFill(PayloadReader& r, int32_t version, const std::vector<VectorItem>& items) {
    auto f = std::make_unique<VectorFill>();
    f->kind = r.I32();
    switch (f->kind) {
        case 1:
            f->colour = r.U32();
            return f;
        case 2: {
            f->gradientType = r.I32();
            // From version 8 the gradient may name one of the sprite's own frame entries; -1 makes
            // DrawObject use the texture baked here.
            f->entryIndex = version >= 8 ? r.I32() : -1;
            ReadMatrix(r, f->matrix);
            const int32_t n = r.I32();
            if (!r.Count(n, 2)) return nullptr;
            for (int32_t i = 0; i < n; ++i) {
                // Read into a local first, because the order in which call arguments are evaluated
                // is not fixed and the ratio is stored before its colour.
                const int32_t ratio = r.I32();
                f->records.emplace_back(ratio, r.U32());
            }
            if (r.ok()) MakeGradientTexture(f.get());
            return f;
        }
        case 3: {
            f->bitmapFillKind = r.I32();
            const int32_t id = r.I32();
            // The stored id is turned into an index into the items read so far, so a bitmap has to
            // come before the shape that uses it. With duplicate ids the first match wins, and
            // with no match the index stays -1 and the fill is not drawn.
            f->itemIndex = -1;
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i].id == id) {
                    f->itemIndex = static_cast<int32_t>(i);
                    break;
                }
            ReadMatrix(r, f->matrix);
            return f;
        }
        default:
            return nullptr;
    }
}

bool ReadShape(PayloadReader& r, int32_t version, VectorItem* item, const std::vector<VectorItem>& items) {
    // Four floats are skipped here, as they are not used but must be consumed.
    for (int i = 0; i < 4; ++i) r.F32();
    const int32_t subshapes = r.I32();
    // Three words is the least a subshape can take, namely its three counts. The same reasoning
    // gives 1 word for a fill or line and 8 for a block, whose fixed part before version 5 is
    // eight words.
    if (!r.Count(subshapes, 3)) return false;
    for (int32_t s = 0; s < subshapes && r.ok(); ++s) {
        VectorSubshape sub;
        const int32_t fills = r.I32(), lines = r.I32(), blocks = r.I32();
        if (!r.Count(fills, 1) || !r.Count(lines, 1) || !r.Count(blocks, 8)) return false;
        for (int32_t i = 0; i < fills && r.ok(); ++i) sub.fills.push_back(ReadFill(r, version, items));
        for (int32_t i = 0; i < lines && r.ok(); ++i) sub.lineColours.push_back(r.U32());
        for (int32_t b = 0; b < blocks && r.ok(); ++b) {
            VectorDrawBlock block;
            r.I32();
            block.fill = r.I32();
            block.line = r.I32();
            // Counts of points, triangles or index pairs for the arrays that follow in the same
            // order. Separate declarators are evaluated left to right, so the order of the names
            // is the order in the payload.
            const int32_t A = r.I32(), P = r.I32(), T = r.I32(), D = r.I32(), E = r.I32();
            // Versions before 5 have no fill fringe and versions before 6 no line fringe. Zero
            // counts leave those vectors empty, and DrawPartOf then draws the part without a
            // fringe.
            const int32_t Q = version >= 5 ? r.I32() : 0, G = version >= 5 ? r.I32() : 0;
            const int32_t H = version >= 6 ? r.I32() : 0, J = version >= 6 ? r.I32() : 0;
            // Each count is checked alone against what is left, before a vector is sized by it.
            // Together they may still ask for too much; the later reads then fail and ok() reports
            // it at the end.
            if (!r.Count(A, 2) || !r.Count(P, 2) || !r.Count(T, 3) || !r.Count(D, 2) || !r.Count(E, 3) ||
                !r.Count(Q, 2) || !r.Count(G, 2) || !r.Count(H, 2) || !r.Count(J, 2))
                return false;
            ReadPoints(r, A, &block.fillVertices);
            // P pairs of words are stepped over so that the triangle indices are read from the
            // right place.
            for (int32_t i = 0; i < P * 2; ++i) r.I32();
            ReadIndices(r, T * 3, &block.fillTriangles);
            ReadPoints(r, D, &block.lineVertices);
            ReadIndices(r, E * 3, &block.lineTriangles);
            ReadIndices(r, Q * 2, &block.fillFringe);
            ReadPoints(r, G, &block.fillOffsets);
            ReadIndices(r, H * 2, &block.lineFringe);
            ReadPoints(r, J, &block.lineOffsets);
            sub.blocks.push_back(std::move(block));
        }
        item->subshapes.push_back(std::move(sub));
    }
    return r.ok();
}

// Decoded pixels of a bitmap item stored in the payload (versions before 8); null when its kind
// is unknown or nothing decodes.
uint8_t* DecodeBitmap(int32_t kind, int32_t width, int32_t height, const uint8_t* data, int32_t dataLength,
                      const uint8_t* alpha, int32_t alphaLength, const uint8_t* palette, int32_t paletteLength,
                      const uint8_t* tables, int32_t tablesLength, int32_t* w, int32_t* h) {
    // The result is a heap block of 4-byte pixels that the caller releases with std::free, which
    // is why the raw kinds below use calloc. On success *w and *h hold the real size, which for
    // the compressed kinds comes from the image itself.
    switch (kind) {
        case 0: {
            if (tablesLength <= 0) return ReadJPEG(data, dataLength, w, h);
            // The JPEG tables are stored once at the start of the payload and shared by the
            // bitmaps of this kind, so they are put in front of the image data to form one stream
            // for the decoder.
            std::vector<uint8_t> joined(tables, tables + tablesLength);
            joined.insert(joined.end(), data, data + dataLength);
            return ReadJPEG(joined.data(), static_cast<int32_t>(joined.size()), w, h);
        }
        case 1:
            return ReadJPEG(data, dataLength, w, h);
        case 2: {
            uint8_t* px = ReadJPEG(data, dataLength, w, h);
            if (!px || alphaLength <= 0) return px;
            // The JPEG carries no alpha, so a separate compressed plane of one byte per pixel is
            // written over each fourth byte. If it does not inflate, the picture is still returned
            // with the alpha the decoder gave it.
            CStream source(alpha, alphaLength, true), inflated;
            if (source.Inflate(inflated) != 0) return px;
            // Bounded by both sizes: a short plane leaves the remaining pixels as they were, and a
            // long one cannot write past the picture.
            const int64_t n = std::min<int64_t>(inflated.Size(), int64_t{*w} * *h);
            for (int64_t i = 0; i < n; ++i) px[i * 4 + 3] = inflated.Data()[i];
            return px;
        }
        case 3:
            return ReadPNG_Decode(data, dataLength, w, h, false);
        case 4:
            return ReadGIF(data, dataLength, w, h, false, false);
        case 5:
        case 8: {
            if (width <= 0 || height <= 0) return nullptr;
            // Rows of palette indices are padded to 4 bytes, so a width of 5 has a pitch of 8. The
            // size check needs this pitch rather than the width.
            const int64_t pitch = (int64_t{width} + 3) & ~int64_t{3};
            if (pitch * height > dataLength) return nullptr;
            auto* px = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(width) * height, 4));
            if (!px) return nullptr;
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    const int32_t index = data[y * pitch + x];
                    // An index beyond the palette leaves the pixel at calloc's zero, transparent
                    // black. With a 64-byte palette, index 15 still fits (15 * 4 + 4 = 64) and 16
                    // does not.
                    if (index * 4 + 4 <= paletteLength)
                        std::memcpy(px + (static_cast<size_t>(y) * width + x) * 4, palette + index * 4, 4);
                }
            *w = width;
            *h = height;
            return px;
        }
        case 6:
        case 7:
        case 9: {
            if (width <= 0 || height <= 0) return nullptr;
            const int64_t needed = int64_t{width} * height * 4;
            auto* px = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(needed), 1));
            if (!px) return nullptr;
            // Copies whole pixels only, and no more than the picture holds. Data that is too short
            // leaves the rest of the picture transparent black.
            std::memcpy(px, data, static_cast<size_t>(std::min<int64_t>(needed, dataLength / 4 * 4)));
            *w = width;
            *h = height;
            return px;
        }
        default:
            return nullptr;
    }
}

bool ReadBitmapItem(PayloadReader& r, int32_t version, VectorItem* item, const uint8_t* tables, int32_t tablesLength) {
    const int32_t kind = r.I32();
    item->width = r.I32();
    item->height = r.I32();
    // From version 8 the pixels are not in the payload: the item names a frame entry of the
    // sprite, whose texture page DrawObject samples. No texture is created, so there is none for
    // the destructor to free.
    if (version >= 8) {
        item->entryIndex = r.I32();
        return r.ok();
    }
    const int32_t dataLength = r.I32(), alphaLength = r.I32(), paletteLength = r.I32();
    if (!r.ok() || dataLength < 0 || alphaLength < 0 || paletteLength < 0) return false;
    // Image data, alpha and palette lie back to back and are padded once as a whole, so they are
    // taken as one block and split by offsets. The sum is made in 64 bits because three large
    // lengths could overflow an int32_t.
    const uint8_t* data = r.Block(int64_t{dataLength} + alphaLength + paletteLength);
    if (!data) return false;
    int32_t w = 0, h = 0;
    uint8_t* px = DecodeBitmap(kind, item->width, item->height, data, dataLength, data + dataLength, alphaLength,
                               data + dataLength + alphaLength, paletteLength, tables, tablesLength, &w, &h);
    // A picture that does not decode is not an error for the load: the item keeps its place
    // without a texture and fills that use it are skipped when drawing. For a decoded one, the
    // real size replaces the stored one because texture coordinates are divided by it.
    if (px) {
        item->texture = GR_Texture_AddFromData(w, h, px, w * h * 4);
        item->width = w;
        item->height = h;
        std::free(px);
    }
    return true;
}

// A run-length mask stream into rows of (width + 7) / 8 bytes, most significant bit first.
void DecodeMask(const uint8_t* bytes, int32_t length, int32_t width, int32_t height, std::vector<uint8_t>* mask) {
    // Runs count pixels across the whole picture and may cross row ends, while the output rows are
    // padded to whole bytes. Pixels past the end of a short stream stay clear, and a run past the
    // last pixel is cut.
    const int64_t rowBytes = (int64_t{width} + 7) / 8, total = int64_t{width} * height;
    mask->assign(static_cast<size_t>(rowBytes * height), 0);
    int64_t pixel = 0;
    for (int32_t i = 0; i < length && pixel < total; ++i) {
        // The low seven bits hold the run length less one and the top bit its value: 0x83 is a run
        // of four set pixels, and 0x03 four clear ones.
        const int32_t run = (bytes[i] & 0x7F) + 1;
        const bool set = (bytes[i] >> 7) != 0;
        for (int32_t k = 0; k < run && pixel < total; ++k, ++pixel)
            if (set) {
                // With a width of 10 a row takes 2 bytes; pixel 12 is then y = 1, x = 2, which
                // sets bit 0x20 of byte 2.
                const int64_t y = pixel / width, x = pixel % width;
                (*mask)[static_cast<size_t>(y * rowBytes + x / 8)] |= static_cast<uint8_t>(0x80 >> (x & 7));
            }
    }
}

uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

VectorData::~VectorData() {
    // Frees the textures made while loading; a negative handle means that there is none. Bitmap
    // fills refer to their item by index and own nothing, so a picture shared by several fills is
    // freed once, with its item.
    for (VectorItem& item : items) {
        if (item.texture >= 0) GR_Texture_Free(item.texture);
        for (VectorSubshape& sub : item.subshapes)
            for (auto& fill : sub.fills)
                if (fill && fill->texture >= 0) GR_Texture_Free(fill->texture);
    }
}

uint32_t VectorGradient_ColourAt(const VectorFill& fill, int32_t ratio) {
    // Finds the two records around the ratio and blends them channel by channel. Records must be
    // in ascending order of ratio. Ratios outside their range take the first or last colour, and
    // no records at all give 0.
    const auto& rec = fill.records;
    if (rec.empty()) return 0;
    if (ratio <= rec.front().first) return rec.front().second;
    for (size_t i = 1; i < rec.size(); ++i) {
        if (ratio > rec[i].first) continue;
        const int32_t span = rec[i].first - rec[i - 1].first;
        if (span <= 0) return rec[i].second;
        // A weight in 256ths. Between records at 0 and 255, ratio 51 gives t = 51 * 256 / 255 =
        // 51, so a channel going from 0 to 200 becomes 200 * 51 >> 8 = 39. At the upper record t
        // is 256, which yields its colour exactly.
        const int32_t t = (ratio - rec[i - 1].first) * 256 / span;
        uint32_t out = 0;
        for (int k = 0; k < 4; ++k) {
            const int32_t a = (rec[i - 1].second >> (8 * k)) & 0xFF, b = (rec[i].second >> (8 * k)) & 0xFF;
            out |= static_cast<uint32_t>(Clamp255(a + (((b - a) * t) >> 8))) << (8 * k);
        }
        return out;
    }
    return rec.back().second;
}

// ---- Loading ---------------------------------------------------------------------------------------

bool CSprite::LoadVectorData(const uint8_t* payload, uint64_t length, int32_t xorig, int32_t yorig) {
    // The old data goes first, so a failed load leaves the sprite with no vector data. New data
    // belongs to a unique_ptr until the last step, so on an early return its destructor also frees
    // the textures already created.
    FreeVectorData();
    if (!payload) return false;
    PayloadReader r(payload, length);
    auto fail = [&] {
        g_DebugConsole->Output("Vector sprite %s: its data runs out at byte %llu\n", name ? name : "",
                               static_cast<unsigned long long>(r.Position()));
        return false;
    };
    auto data = std::make_unique<VectorData>();
    const uint32_t w0 = r.U32();
    uint32_t tablesLength = w0;
    // The top bit of the first word says that a version word follows; the other bits are the
    // length of the JPEG tables. 0x80000010 means 16 bytes of tables after a version, while plain
    // 0x10 means the same tables and VectorData's default version.
    if (w0 & 0x80000000u) {
        tablesLength = w0 & 0x7FFFFFFFu;
        data->version = r.I32();
    }
    const uint8_t* tables = tablesLength ? r.Block(tablesLength) : nullptr;
    const int32_t itemCount = r.I32();
    if (!r.Count(itemCount, 2)) return fail();
    for (int32_t i = 0; i < itemCount && r.ok(); ++i) {
        VectorItem item;
        item.type = r.I32();
        item.id = r.I32();
        // The results of both readers are not used here; a read past the end is remembered by the
        // reader, which stops this loop and is reported by the checks below. The shape reader gets
        // the list without the item being built.
        if (item.type == 1) ReadShape(r, data->version, &item, data->items);
        else if (item.type == 2) ReadBitmapItem(r, data->version, &item, tables, static_cast<int32_t>(tablesLength));
        else item.type = 0;
        // Items of an unknown type are kept with type 0, because objects refer to items by their
        // position in this list.
        data->items.push_back(std::move(item));
    }
    r.I32();
    data->frameCount = r.I32();
    // Stored as left, right, top, bottom, and movieBounds keeps that order: index 1 is the right
    // edge and 2 the top.
    const float left = r.F32(), right = r.F32(), top = r.F32(), bottom = r.F32();
    data->movieBounds[0] = left * kTwip;
    data->movieBounds[1] = right * kTwip;
    data->movieBounds[2] = top * kTwip;
    data->movieBounds[3] = bottom * kTwip;
    const int32_t maskCount = r.I32(), maskWidth = r.I32(), maskHeight = r.I32();
    // A frame takes at least five words: its object count and four bounds.
    if (!r.Count(data->frameCount, 5) || maskCount < 0) return fail();
    for (int32_t f = 0; f < data->frameCount && r.ok(); ++f) {
        VectorFrame frame;
        const int32_t objects = r.I32();
        for (float& b : frame.bounds) b = r.F32() * kTwip;
        // An object is exactly 25 words: 4 for its header, 8 for colours, 4 skipped floats and 9
        // for the matrix. Having checked this, the loop below needs no test of ok().
        if (!r.Count(objects, 25)) return fail();
        for (int32_t o = 0; o < objects; ++o) {
            VectorObject obj;
            obj.kind = r.I32();
            obj.item = r.I32();
            obj.depth = r.I32();
            obj.clipDepth = r.I32();
            int32_t mul[4], add[4];
            for (int32_t& v : mul) v = r.I32();
            for (int32_t& v : add) v = r.I32();
            // Stored blue, green, red, alpha.
            obj.mul[0] = mul[2], obj.mul[1] = mul[1], obj.mul[2] = mul[0], obj.mul[3] = mul[3];
            // Reordered to red, green, blue, alpha to match the byte order of style colours, so
            // that the colour code can use one channel index throughout. Multipliers are in
            // 256ths, with 256 leaving a channel unchanged.
            obj.add[0] = add[2], obj.add[1] = add[1], obj.add[2] = add[0], obj.add[3] = add[3];
            obj.fringeAdd[0] = 0, obj.fringeAdd[1] = obj.add[1], obj.fringeAdd[2] = obj.add[2];
            obj.fringeAdd[3] = obj.add[3];
            for (int i = 0; i < 4; ++i) r.F32();
            float m[9];
            for (float& v : m) v = r.F32();
            MatrixFromSix(m, obj.matrix);
            frame.objects.push_back(obj);
        }
        data->frames.push_back(std::move(frame));
    }
    std::vector<std::vector<uint8_t>> masks;
    // A sprite loaded from a file takes masks whenever the file has them; one from the game data
    // follows the use_mask it already has. Masks that are not taken are still stepped over, so
    // their lengths are checked too.
    const bool takeMasks = !vectorFromData ? maskCount > 0 : use_mask;
    for (int32_t m = 0; m < maskCount && r.ok(); ++m) {
        const int32_t n = r.I32();
        const uint8_t* bytes = r.Block(n);
        if (!bytes) break;
        if (takeMasks && maskWidth > 0 && maskHeight > 0) {
            masks.emplace_back();
            DecodeMask(bytes, n, maskWidth, maskHeight, &masks.back());
        }
    }
    // Up to here the sprite has lost its old vector data but its other fields are untouched. They
    // are changed below, where nothing can fail any more.
    if (!r.ok()) return fail();

    // The mask size is used when there is one, since the mask rows are laid out for that width.
    // Otherwise the size runs from 0 to the right and bottom edges of the movie.
    if (maskCount > 0) {
        width = maskWidth;
        height = maskHeight;
    } else {
        width = static_cast<int32_t>(data->movieBounds[1]);
        height = static_cast<int32_t>(data->movieBounds[3]);
    }
    if (!vectorFromData) use_mask = maskCount > 0;
    if (maskCount > 0) {
        FreeMasks();
        if (use_mask && !masks.empty()) {
            generatedMasks = std::move(masks);
            masksOwned = true;
            // One mask per frame lets each frame have its own; any other number clears the flag.
            perFrameMasks = static_cast<int32_t>(generatedMasks.size()) == data->frameCount;
        }
    }
    // A sprite from the game data without masks keeps the bounding box and origin it already has,
    // and xorig and yorig are then ignored.
    if (!vectorFromData || use_mask) {
        if (!vectorFromData) {
            preload = true;
            bboxMode = 0;
        }
        bbox_left = data->movieBounds[0];
        bbox_top = data->movieBounds[2];
        bbox_right = data->movieBounds[1];
        bbox_bottom = data->movieBounds[3];
        xoffset = xorig;
        yoffset = yorig;
    }
    num_subimages = data->frameCount;
    transparent = true;
    float far = 0.0f;
    // The radius is the distance from the origin to the farthest corner of the bounding box. A box
    // of 100 x 50 with its origin at (50, 25) has corners sqrt(2500 + 625) = 55.9 away, stored as
    // 55.
    const float cx[2] = {bbox_left - xoffset, bbox_right - xoffset}, cy[2] = {bbox_top - yoffset, bbox_bottom - yoffset};
    for (float a : cx)
        for (float b : cy) far = std::max(far, std::sqrt(a * a + b * b));
    radius = static_cast<int32_t>(far);
    // Ownership passes to the sprite here; FreeVectorData deletes it.
    vectorData = data.release();
    return true;
}

bool CSprite::LoadVectorFile(const char* fileName, int32_t xorig, int32_t yorig) {
    if (!fileName) return false;
    int32_t size = 0;
    uint8_t* bytes = nullptr;
    // The save area is looked up before the bundle, so a saved file hides a bundled one of the
    // same name.
    if (LoadSave_SaveFileExists(fileName)) bytes = LoadSave_ReadSaveFile(fileName, &size);
    else if (LoadSave_BundleFileExists(fileName)) bytes = LoadSave_ReadBundleFile(fileName, &size);
    if (!bytes) return false;
    // Must be set before the load, which uses it to decide where size, masks and origin come from.
    vectorFromData = false;
    const bool ok = LoadVectorData(bytes, static_cast<uint64_t>(size), xorig, yorig);
    // The buffer can go whether or not the load worked, as VectorData holds decoded copies and no
    // pointers into the payload.
    MemoryManager::Free(bytes);
    if (ok) type = 1;
    return ok;
}

void CSprite::FreeVectorData() {
    // Deleting null does nothing, so this can be called on a sprite without vector data, as the
    // first load does. Clearing the pointer makes DrawVector return at once.
    delete vectorData;
    vectorData = nullptr;
}

// ---- Drawing ---------------------------------------------------------------------------------------

namespace {

struct ColourTransform {
    int32_t d[4], d0[4];  // the draw colour with its alpha, and with alpha 0
};

uint32_t Pack(const int32_t c[4]) {
    // Each channel is clamped before packing, since the add terms can push it below 0 or above
    // 255. Alpha is widened to unsigned first because 255 << 24 does not fit in an int.
    return Clamp255(c[0]) | Clamp255(c[1]) << 8 | Clamp255(c[2]) << 16 | static_cast<uint32_t>(Clamp255(c[3])) << 24;
}

// Interior and fringe colours of a solid style colour (bytes R, G, B, A).
void SolidColours(uint32_t style, const ColourTransform& t, const VectorObject& o, uint32_t* inner, uint32_t* outer) {
    int32_t in[4], out[4];
    for (int k = 0; k < 4; ++k) {
        const int32_t c = (style >> (8 * k)) & 0xFF;
        // The style colour is scaled by the draw colour, then by the object's multiplier, and the
        // add term comes last. With c = 200, d = 255, mul = 256 and add = 10: 200 * 255 >> 8 =
        // 199, times 256 >> 8 is still 199, and the result is 209.
        in[k] = (((c * t.d[k]) >> 8) * o.mul[k] >> 8) + o.add[k];
        // The draw alpha in d0 is 0, so the outer edge's alpha comes from fringeAdd alone, and the
        // fringe normally fades out from the interior colour.
        out[k] = (((c * t.d0[k]) >> 8) * o.mul[k] >> 8) + o.fringeAdd[k];
    }
    *inner = Pack(in);
    *outer = Pack(out);
}
void TexturedColours(const ColourTransform& t, const VectorObject& o, uint32_t* inner, uint32_t* outer) {
    int32_t in[4], out[4];
    for (int k = 0; k < 4; ++k) {
        // There is no style colour here: this becomes the vertex colour that tints the texture's
        // own.
        in[k] = ((t.d[k] * o.mul[k]) >> 8) + o.add[k];
        out[k] = ((t.d0[k] * o.mul[k]) >> 8) + o.fringeAdd[k];
    }
    *inner = Pack(in);
    *outer = Pack(out);
}

// One vertex of either format: position, colour and (textured) coordinates.
struct Vtx {
    float x, y, u, v;
    uint32_t colour;
};

// Emits triangle lists in reservations of at most `chunk` primitives of `per` vertices.
class Emitter {
public:
    Emitter(Graphics::Texture* texture, bool textured) : m_texture(texture), m_textured(textured) {}
    void Emit(const std::vector<Vtx>& verts, int32_t per, int32_t chunk) {
        const int32_t total = static_cast<int32_t>(verts.size());
        const float z = GR_Draw_GetDepth();
        const uint32_t format = m_textured ? VERTEX_TEX_COLOUR_POS : VERTEX_POS_COLOUR;
        // The two vertex layouts differ in order as well as size: coordinates, colour, position in
        // 24 bytes, or position, colour in 16. The writes below must match the format given to
        // AllocVerts.
        const int32_t stride = m_textured ? 24 : 16;
        for (int32_t done = 0; done < total;) {
            // A multiple of `per`, so no triangle or fringe quad is split between two
            // reservations. An empty list makes no reservation at all.
            const int32_t n = std::min(chunk * per, total - done);
            auto* out = static_cast<uint8_t*>(Graphics::AllocVerts(PR_TRIANGLELIST, m_texture, format, n));
            for (int32_t i = 0; i < n; ++i, ++done) {
                const Vtx& v = verts[static_cast<size_t>(done)];
                uint8_t* p = out + static_cast<size_t>(i) * stride;
                if (m_textured) {
                    const float head[2] = {v.u, v.v}, pos[3] = {v.x, v.y, z};
                    std::memcpy(p, head, 8);
                    std::memcpy(p + 8, &v.colour, 4);
                    std::memcpy(p + 12, pos, 12);
                } else {
                    const float pos[3] = {v.x, v.y, z};
                    std::memcpy(p, pos, 12);
                    std::memcpy(p + 12, &v.colour, 4);
                }
            }
        }
    }

private:
    Graphics::Texture* m_texture;
    bool m_textured;
};

// Texture coordinates of a fill as an affine map of its matrix's output: u = au * mx + bu,
// v = av * my + bv (mx, my the fill matrix applied to the local twip position).
struct UVMap {
    bool textured = false;
    const float* matrix = nullptr;
    float au = 0, bu = 0, av = 0, bv = 0;
    void At(float x, float y, float* u, float* v) const {
        if (!textured) {
            *u = *v = 0;
            return;
        }
        const float mx = matrix[0] * x + matrix[4] * y + matrix[12], my = matrix[1] * x + matrix[5] * y + matrix[13];
        *u = au * mx + bu;
        *v = av * my + bv;
    }
};

// Holds references only, so it must not outlive the draw block that it was built from.
struct PartData {
    const std::vector<float>& vertices;
    const std::vector<uint16_t>& triangles;
    const std::vector<uint16_t>& fringe;
    const std::vector<float>& offsets;
};

// Transforms a part's points through F (outer fringe points from the offsets), then emits the
// fringe and the triangles.
void DrawPartOf(const PartData& part, size_t pointCount, const float F[16], float aaScale, bool aa, uint32_t inner,
                uint32_t outer, Graphics::Texture* texture, const UVMap& uv) {
    // Limits the points to those present. Fills have been checked against the limit beforehand,
    // while lines pass kMaxPoints and are simply cut to that many.
    const size_t n = std::min(pointCount, part.vertices.size() / 2);
    std::vector<Vtx> in(n), out;
    for (size_t i = 0; i < n; ++i) {
        const float x = part.vertices[i * 2], y = part.vertices[i * 2 + 1];
        Vtx& v = in[i];
        v.x = F[0] * x + F[4] * y + F[12];
        v.y = F[1] * x + F[5] * y + F[13];
        v.colour = inner;
        uv.At(x, y, &v.u, &v.v);
    }
    // Offsets belong to the first points of the part, one each, so only those points can carry a
    // fringe.
    const size_t offsetCount = std::min(n, part.offsets.size() / 2);
    const bool fringe = aa && offsetCount > 0 && !part.fringe.empty();
    if (fringe) {
        out.resize(offsetCount);
        for (size_t i = 0; i < offsetCount; ++i) {
            // The offset is applied in local space, before F, so the outer point gets the same
            // rotation and scale as the shape. aaScale has already turned the wanted screen width
            // into local units.
            const float x = part.vertices[i * 2] + part.offsets[i * 2] * aaScale;
            const float y = part.vertices[i * 2 + 1] + part.offsets[i * 2 + 1] * aaScale;
            Vtx& v = out[i];
            v.x = F[0] * x + F[4] * y + F[12];
            v.y = F[1] * x + F[5] * y + F[13];
            v.colour = outer;
            uv.At(x, y, &v.u, &v.v);
        }
    }
    Emitter emit(texture, uv.textured);
    std::vector<Vtx> batch;
    if (fringe) {
        for (size_t e = 0; e + 1 < part.fringe.size(); e += 2) {
            const size_t a = part.fringe[e], b = part.fringe[e + 1];
            // Edges and triangles that name a missing point are dropped one by one; the rest of
            // the part is still drawn.
            if (a >= offsetCount || b >= offsetCount) continue;
            // Two triangles form a strip between the shape's edge and its shifted copy. The inner
            // colour sits on one side and the outer on the other, so interpolation makes the fade.
            batch.insert(batch.end(), {in[a], in[b], out[a], out[a], in[b], out[b]});
        }
        emit.Emit(batch, 6, kFringeChunk);
        batch.clear();
    }
    for (size_t t = 0; t + 2 < part.triangles.size(); t += 3) {
        const size_t a = part.triangles[t], b = part.triangles[t + 1], c = part.triangles[t + 2];
        if (a >= n || b >= n || c >= n) continue;
        batch.insert(batch.end(), {in[a], in[b], in[c]});
    }
    emit.Emit(batch, 3, kTriangleChunk);
}

void SetAddress(uint32_t mode) {
    g_RenderStateManager.SetSamplerState(0, SS_ADDRESSU, mode);
    g_RenderStateManager.SetSamplerState(0, SS_ADDRESSV, mode);
}

// The page and placement of one of the sprite's frame entries, for fills packed onto its pages.
bool EntryPlacement(const CSprite& s, int32_t index, const TPageEntry** entry, TexturePage** page) {
    // When this returns false the outputs may be unset or partly set, so callers use them only
    // after true.
    if (index < 0 || index >= static_cast<int32_t>(s.frames.size()) || !s.frames[index]) return false;
    *entry = s.frames[index];
    *page = GR_Texture_Get((*entry)->texturePage);
    return *page && (*page)->texture;
}

// Finds how many local units make up the fringe width on screen, so that the soft edge keeps its
// width in pixels at any sprite scale, view or projection. The result multiplies the offsets in
// DrawPartOf.
float AntiAliasScale(const float F[16]) {
    float world[16], view[16], projection[16], wv[16], wvp[16], all[16];
    Graphics::GetMatrix(MATRIX_WORLD, world);
    Graphics::GetMatrix(MATRIX_VIEW, view);
    Graphics::GetMatrix(MATRIX_PROJECTION, projection);
    Matrix_Multiply(wv, world, view);
    Matrix_Multiply(wvp, wv, projection);
    Matrix_Multiply(all, F, wvp);
    int32_t vx, vy, vw, vh;
    GR_GetViewport(&vx, &vy, &vw, &vh);
    const float z = GR_Draw_GetDepth();
    float sx[3], sy[3];
    // The origin and one unit step along each axis are projected. Only differences between them
    // are used, so the viewport's position does not matter.
    const float px[3] = {0, 1, 0}, py[3] = {0, 0, 1};
    for (int i = 0; i < 3; ++i) {
        const float cx = px[i] * all[0] + py[i] * all[4] + z * all[8] + all[12];
        const float cy = px[i] * all[1] + py[i] * all[5] + z * all[9] + all[13];
        float w = px[i] * all[3] + py[i] * all[7] + z * all[11] + all[15];
        // Avoids a division by zero for a point in the plane of the eye.
        if (w == 0) w = 1;
        sx[i] = cx / w * static_cast<float>(vw);
        sy[i] = cy / w * static_cast<float>(vh);
    }
    const float lx = std::hypot(sx[1] - sx[0], sy[1] - sy[0]), ly = std::hypot(sx[2] - sx[0], sy[2] - sy[0]);
    const float m = std::max(lx, ly);
    const float level = Draw_Switches().swfAntiAliasLevel;  // draw_set_swf_aa_level
    // Clip space is 2 units wide, so multiplying by the viewport size gives twice the pixel
    // length, and m / 2 undoes that. If one local unit covers 0.05 pixels, m is 0.1 and a level of
    // 1 gives 20 units. A shape flattened to nothing uses the level as it is.
    return m == 0.0f ? level : level / (m / 2.0f);
}

void DrawObject(const CSprite& sprite, const VectorObject& o, const float S[16], const ColourTransform& colours,
                bool aa) {
    const VectorData& data = *sprite.vectorData;
    // Kind 0 objects and bad item numbers draw nothing. Bitmap items are rejected below as well:
    // they appear on screen as the fill of a shape.
    if (o.kind == 0 || o.item < 0 || o.item >= static_cast<int32_t>(data.items.size())) return;
    const VectorItem& item = data.items[static_cast<size_t>(o.item)];
    if (item.type != 1) return;
    float F[16];
    // With row vectors the left matrix acts first: shape to movie by the object, then movie to
    // room by the sprite.
    Matrix_Multiply(F, o.matrix, S);
    const float s = aa ? AntiAliasScale(F) : 1.0f;
    Graphics::Texture* white = Graphics::WhiteTexture();
    for (const VectorSubshape& sub : item.subshapes)
        for (const VectorDrawBlock& block : sub.blocks) {
            const size_t fillPoints = block.fillVertices.size() / 2;
            if (block.fill >= 0 && !block.fillTriangles.empty()) {
                if (fillPoints > kMaxPoints) {
                    g_DebugConsole->Output("SWF subshape has too many verts!!\n");
                    // Leaves the whole block, so its line part is not drawn either.
                    continue;
                }
                if (aa && block.fillOffsets.size() / 2 > kMaxPoints) {
                    g_DebugConsole->Output("SWF subshape has too many aa verts!!\n");
                    continue;
                }
                const VectorFill* fill =
                    block.fill < static_cast<int32_t>(sub.fills.size()) ? sub.fills[block.fill].get() : nullptr;
                const PartData part{block.fillVertices, block.fillTriangles, block.fillFringe, block.fillOffsets};
                uint32_t inner = 0, outer = 0;
                UVMap uv;
                Graphics::Texture* texture = white;
                bool draw = fill != nullptr;
                if (fill && fill->kind == 1) {
                    SolidColours(fill->colour, colours, o, &inner, &outer);
                } else if (fill && fill->kind == 2) {
                    TexturedColours(colours, o, &inner, &outer);
                    uv.textured = true;
                    uv.matrix = fill->matrix;
                    const TPageEntry* e = nullptr;
                    TexturePage* page = nullptr;
                    if (fill->entryIndex >= 0) {
                        draw = EntryPlacement(sprite, fill->entryIndex, &e, &page);
                        if (draw) {
                            texture = page->texture;
                            // The fill matrix maps to a square from -16384 to 16384, which is
                            // spread between the centres of the entry's end texels by using width
                            // - 1. For x = 100 and width = 64 the ends land at 100 and 163 before
                            // the division by the page size.
                            uv.au = (e->width - 1) / 32768.0f * page->inverseTextureWidth;
                            uv.bu = (e->x + 0.5f * (e->width - 1)) * page->inverseTextureWidth;
                            uv.av = (e->height - 1) / 32768.0f * page->inverseTextureHeight;
                            uv.bv = (e->y + 0.5f * (e->height - 1)) * page->inverseTextureHeight;
                        }
                    } else {
                        page = fill->texture >= 0 ? GR_Texture_Get(fill->texture) : nullptr;
                        draw = page && page->texture;
                        if (draw) {
                            texture = page->texture;
                            // A baked gradient fills its whole texture, so -16384 maps to 0, the
                            // centre to 0.5 and 16384 to 1.
                            uv.au = uv.av = 1.0f / 32768.0f;
                            uv.bu = uv.bv = 0.5f;
                        }
                    }
                    // Clamping carries the end colours on past the gradient square, where wrapping
                    // would start the ramp again.
                    SetAddress(kAddressClamp);
                } else if (fill && fill->kind == 3) {
                    TexturedColours(colours, o, &inner, &outer);
                    uv.textured = true;
                    uv.matrix = fill->matrix;
                    const VectorItem* bitmap = fill->itemIndex >= 0 && fill->itemIndex < static_cast<int32_t>(data.items.size())
                                                   ? &data.items[static_cast<size_t>(fill->itemIndex)]
                                                   : nullptr;
                    draw = bitmap && bitmap->type == 2;
                    if (draw && bitmap->entryIndex < 0) {
                        TexturePage* page = bitmap->texture >= 0 ? GR_Texture_Get(bitmap->texture) : nullptr;
                        draw = page && page->texture && bitmap->width > 0 && bitmap->height > 0;
                        if (draw) {
                            texture = page->texture;
                            // The fill matrix yields positions in bitmap pixels here, so dividing
                            // by the size gives coordinates from 0 to 1. The offsets stay 0
                            // because the bitmap has a texture to itself.
                            uv.au = 1.0f / static_cast<float>(bitmap->width);
                            uv.av = 1.0f / static_cast<float>(bitmap->height);
                        }
                    } else if (draw) {
                        const TPageEntry* e = nullptr;
                        TexturePage* page = nullptr;
                        draw = EntryPlacement(sprite, bitmap->entryIndex, &e, &page) && e->frameWidth > 0 &&
                               e->frameHeight > 0;
                        if (draw) {
                            texture = page->texture;
                            // The entry may be stored smaller than its original frame, so pixels
                            // are first scaled by the ratio of the two. A 128-pixel frame packed
                            // at width 64 maps pixel 128 to x + 64 on the page.
                            uv.au = static_cast<float>(e->width) / e->frameWidth * page->inverseTextureWidth;
                            uv.bu = e->x * page->inverseTextureWidth;
                            uv.av = static_cast<float>(e->height) / e->frameHeight * page->inverseTextureHeight;
                            uv.bv = e->y * page->inverseTextureHeight;
                        }
                    }
                    SetAddress(fill->bitmapFillKind == 1 || fill->bitmapFillKind == 3 ? kAddressClamp : kAddressWrap);
                }
                if (draw) DrawPartOf(part, fillPoints, F, s, aa, inner, outer, texture, uv);
            }
            // Lines come after the fill of the same block and so lie over it. They are solid
            // colours that use the white texture and no coordinates, which leaves the address mode
            // irrelevant.
            if (block.line >= 0 && !block.lineTriangles.empty() &&
                block.line < static_cast<int32_t>(sub.lineColours.size())) {
                uint32_t inner, outer;
                SolidColours(sub.lineColours[static_cast<size_t>(block.line)], colours, o, &inner, &outer);
                const PartData part{block.lineVertices, block.lineTriangles, block.lineFringe, block.lineOffsets};
                DrawPartOf(part, kMaxPoints, F, s, aa, inner, outer, white, UVMap{});
            }
        }
}

void Translate(float out[16], float x, float y) {
    Matrix_Identity(out);
    out[12] = x;
    out[13] = y;
}
void Scale(float out[16], float x, float y) {
    Matrix_Identity(out);
    out[0] = x;
    out[5] = y;
}

}  // namespace

void CSprite::DrawVector(int32_t frame, float xorig, float yorig, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha) {
    if (!vectorData || vectorData->frames.empty()) return;
    RenderStateManager& rs = g_RenderStateManager;
    // The order matters: entries 4 and 5 are taken below as the colour mask and depth write flag
    // to go back to after each mask.
    const int32_t savedIds[] = {RS_STENCILREF,  RS_STENCILENABLE,    RS_STENCILFUNC,
                                RS_STENCILPASS, RS_COLORWRITEENABLE, RS_ZWRITEENABLE};
    uint32_t saved[6];
    for (int i = 0; i < 6; ++i) saved[i] = rs.GetRenderState(savedIds[i]);
    const uint32_t savedU = rs.GetSamplerState(0, SS_ADDRESSU), savedV = rs.GetSamplerState(0, SS_ADDRESSV);
    const uint32_t colourMask = saved[4], zWrite = saved[5];

    const int32_t count = static_cast<int32_t>(vectorData->frames.size());
    // The remainder keeps the sign of the frame, so a negative one is moved up: with 10 frames, -1
    // becomes 9.
    int32_t index = frame % count;
    if (index < 0) index += count;
    const VectorFrame& f = vectorData->frames[static_cast<size_t>(index)];

    float scaledAlpha = alpha * 255.0f;
    // Limited before the conversion, since a float outside the integer's range cannot be
    // converted. An alpha of 0.5 gives 127.
    const int32_t alphaByte = scaledAlpha >= 255.0f ? 255 : (scaledAlpha > 0.0f ? static_cast<int32_t>(scaledAlpha) : 0);
    ColourTransform ct{};
    for (int k = 0; k < 3; ++k) ct.d[k] = ct.d0[k] = static_cast<int32_t>((colour >> (8 * k)) & 0xFF);
    ct.d[3] = alphaByte;
    ct.d0[3] = 0;

    float t1[16], sc[16], rot[16], t2[16], a[16], b[16], S[16];
    // From movie twips to the room: move the origin to 0, scale to pixels, rotate, then move to
    // (x, y). With xorig 10, xscale 2, x 100 and no rotation, point 300 gives (300 - 200) * 0.1 +
    // 100 = 110. Rotating before the first move would turn the sprite about the movie's corner.
    Translate(t1, -xorig / kTwip, -yorig / kTwip);
    Scale(sc, xscale * kTwip, yscale * kTwip);
    Matrix_BuildRotationZ(rot, angle);
    Translate(t2, x, y);
    Matrix_Multiply(a, t1, sc);
    Matrix_Multiply(b, a, rot);
    Matrix_Multiply(S, b, t2);

    // The masks in force at this point of the list. Each one raised the stencil by one where it
    // covers, so content shows where the stencil equals the number of masks. This counts on a
    // stencil that starts at 0.
    std::vector<const VectorObject*> masks;
    auto drawMaskAgain = [&](const VectorObject* m) {
        rs.SetRenderState(RS_STENCILFUNC, kStencilAlways);
        rs.SetRenderState(RS_STENCILPASS, kOpDecrement);
        rs.SetRenderState(RS_COLORWRITEENABLE, 0);
        rs.SetRenderState(RS_ZWRITEENABLE, 0);
        // Drawn with the same matrix and without a fringe, as when the mask was added, so the same
        // pixels are lowered again. It leaves the mask states set, and the caller has to restore
        // those for normal drawing.
        DrawObject(*this, *m, S, ct, false);
    };
    for (const VectorObject& o : f.objects) {
        for (auto it = masks.begin(); it != masks.end();) {
            // A mask applies to objects up to and including its clipDepth. One with clipDepth 5
            // still clips an object at depth 5 and is removed before one at depth 6.
            if ((*it)->clipDepth >= o.depth) {
                ++it;
                continue;
            }
            drawMaskAgain(*it);
            it = masks.erase(it);
            // The reference has to follow the new count, or the objects under the remaining masks
            // would fail the equality test.
            rs.SetRenderState(RS_STENCILREF, static_cast<uint32_t>(masks.size()));
            rs.SetRenderState(RS_STENCILFUNC, kStencilEqual);
            rs.SetRenderState(RS_STENCILPASS, kOpKeep);
            rs.SetRenderState(RS_COLORWRITEENABLE, colourMask);
            rs.SetRenderState(RS_ZWRITEENABLE, zWrite);
        }
        const bool isMask = o.clipDepth > 0;
        // A mask is drawn into the stencil only, with colour and depth writes off. The test is set
        // to pass everywhere, so its count rises under earlier masks too and the overlap reaches
        // the full number.
        if (isMask) {
            masks.push_back(&o);
            rs.SetRenderState(RS_STENCILENABLE, 1);
            rs.SetRenderState(RS_STENCILFUNC, kStencilAlways);
            rs.SetRenderState(RS_STENCILPASS, kOpIncrement);
            rs.SetRenderState(RS_COLORWRITEENABLE, 0);
            rs.SetRenderState(RS_ZWRITEENABLE, 0);
        }
        if (masks.empty()) rs.SetRenderState(RS_STENCILENABLE, 0);
        // Masks get no fringe: the stencil has no partial coverage, so the soft edge would count
        // in full and widen the mask.
        DrawObject(*this, o, S, ct, Draw_Switches().swfAntiAlias && !isMask);
        if (isMask) {
            rs.SetRenderState(RS_STENCILREF, static_cast<uint32_t>(masks.size()));
            rs.SetRenderState(RS_STENCILFUNC, kStencilEqual);
            rs.SetRenderState(RS_STENCILPASS, kOpKeep);
            rs.SetRenderState(RS_COLORWRITEENABLE, colourMask);
            rs.SetRenderState(RS_ZWRITEENABLE, zWrite);
        }
    }
    // Masks still in force at the end are taken out of the stencil too, so that the next sprite
    // drawn does not find their counts.
    for (const VectorObject* m : masks) drawMaskAgain(m);

    for (int i = 0; i < 6; ++i) rs.SetRenderState(savedIds[i], saved[i]);
    rs.SetSamplerState(0, SS_ADDRESSU, savedU);
    rs.SetSamplerState(0, SS_ADDRESSV, savedV);
}

void CSprite::DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileX, bool tileY,
                              float regionLeft, float regionTop, float regionWidth, float regionHeight,
                              uint32_t colour, float alpha) {
    // A zero scale gives copies of no size, which could not fill a region.
    if (xscale == 0.0f || yscale == 0.0f) return;
    const float tw = std::fabs(xscale) * static_cast<float>(width), th = std::fabs(yscale) * static_cast<float>(height);
    // Distance from a copy's left or top edge to its origin. A mirrored copy extends the other
    // way, hence the added size: width 100, xoffset 20 and xscale -1 give -20 + 100 = 80.
    float ox = static_cast<float>(xoffset) * xscale, oy = static_cast<float>(yoffset) * yscale;
    if (xscale < 0) ox += tw;
    if (yscale < 0) oy += th;
    // The copy origins along one axis.
    auto origins = [](bool tiled, float position, float start, float origin, float size, float extent) {
        std::vector<float> out;
        // An axis that is not tiled, or a sprite of no size, gets one copy at the given position.
        // The negated test also catches a size that is not a number.
        if (!tiled || !(size > 0.0f)) {
            out.push_back(position);
            return out;
        }
        float c = position - start - origin;
        // Here c is the first copy's edge relative to the region, reduced to one period. fmod
        // keeps the sign of its input, so size is added and the remainder taken again to make it
        // non-negative.
        if (c < 0.0f || c >= size) c = std::fmod(std::fmod(c, size) + size, size);
        // Steps back one copy so that the region's start is covered. A position of 250, origin 20
        // and size 100 from a region at 0 give c = 230, then 30, then -70.
        if (c > 0.0f) c -= size;
        const double copies = std::ceil(static_cast<double>(extent) / size);
        // One copy more than the extent needs, because the first may begin almost a full size
        // early. With c = -70, size 100 and extent 200, the edges -70, 30 and 130 reach to 230.
        // The cap bounds the work for tiny sizes in huge regions.
        for (int64_t j = 0; j <= static_cast<int64_t>(std::min(copies, 1e5)); ++j)
            out.push_back(start + origin + c + static_cast<float>(j) * size);
        return out;
    };
    const std::vector<float> xs = origins(tileX, x, regionLeft, ox, tw, regionWidth);
    const std::vector<float> ys = origins(tileY, y, regionTop, oy, th, regionHeight);
    for (float cy : ys)
        for (float cx : xs)
            DrawVector(frame, static_cast<float>(xoffset), static_cast<float>(yoffset), cx, cy, xscale, yscale, 0.0f,
                       colour, alpha);
}
