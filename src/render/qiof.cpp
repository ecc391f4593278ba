#include "render/qiof.h"

#include <bzlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/job_manager.h"

namespace {

uint16_t Read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Sign-extends the low `bits` bits.
int32_t Signed(uint32_t value, int32_t bits) {
    const uint32_t m = 1u << (bits - 1);
    value &= (1u << bits) - 1;
    return static_cast<int32_t>((value ^ m)) - static_cast<int32_t>(m);
}

// Decodes the coded stream of a plain image into out (w x h pixels) and returns the pixels
// written. Runs are cut at the image end. With no out the stream is only walked: the count
// says whether it holds the whole image before anything that size is allocated.
uint64_t DecodeStream(const uint8_t* p, const uint8_t* end, uint8_t* out, uint64_t total) {
    uint8_t px[4] = {0, 0, 0, 255};
    uint8_t table[64][4] = {};
    uint64_t written = 0;
    auto put = [&](uint64_t count) {
        if (count > total - written) count = total - written;
        if (out)
            for (uint64_t i = 0; i < count; ++i) std::memcpy(out + (written + i) * 4, px, 4);
        written += count;
    };
    while (written < total && p < end) {
        const uint8_t b = *p++;
        if ((b & 0xC0) == 0x00) {
            std::memcpy(px, table[b & 63], 4);
            put(1);
            continue;
        }
        if ((b & 0xE0) == 0x40) {
            put(1 + (b & 31));
            continue;
        }
        if ((b & 0xE0) == 0x60) {
            if (p >= end) break;
            const uint32_t n = static_cast<uint32_t>(b & 31) * 256 + *p++;
            put(1 + n + 32);
            continue;
        }
        if ((b & 0xC0) == 0x80) {
            px[0] = static_cast<uint8_t>(px[0] + Signed(b >> 4, 2));
            px[1] = static_cast<uint8_t>(px[1] + Signed(b >> 2, 2));
            px[2] = static_cast<uint8_t>(px[2] + Signed(b, 2));
        } else if ((b & 0xE0) == 0xC0) {
            if (p >= end) break;
            const uint8_t b2 = *p++;
            px[0] = static_cast<uint8_t>(px[0] + Signed(b, 5));
            px[1] = static_cast<uint8_t>(px[1] + Signed(b2 >> 4, 4));
            px[2] = static_cast<uint8_t>(px[2] + Signed(b2, 4));
        } else if ((b & 0xF0) == 0xE0) {
            if (end - p < 2) break;
            const uint32_t v = static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(p[0]) << 8 | p[1];
            p += 2;
            px[0] = static_cast<uint8_t>(px[0] + Signed(v >> 15, 5));
            px[1] = static_cast<uint8_t>(px[1] + Signed(v >> 10, 5));
            px[2] = static_cast<uint8_t>(px[2] + Signed(v >> 5, 5));
            px[3] = static_cast<uint8_t>(px[3] + Signed(v, 5));
        } else {
            int32_t needed = 0;
            for (int32_t bit = 0; bit < 4; ++bit) needed += (b >> bit) & 1;
            if (end - p < needed) break;
            for (int32_t c = 0; c < 4; ++c)
                if (b & (8 >> c)) px[c] = *p++;
        }
        std::memcpy(table[(px[0] ^ px[1] ^ px[2] ^ px[3]) & 63], px, 4);
        put(1);
    }
    return written;
}

struct QiofJob {
    const uint8_t* blob;
    int32_t length;
    ImageDecodeCallback callback;
    void* userData;
};

void RunJob(void* data) {
    auto* job = static_cast<QiofJob*>(data);
    int32_t w = -1, h = -1;
    uint8_t* pixels = QIOF_Decode(job->blob, job->length, &w, &h);
    if (!pixels) w = h = -1;
    job->callback(pixels, w, h, job->userData);
    delete job;
}

}  // namespace

bool QIOF_GetSize(const uint8_t* blob, int32_t length, int32_t* width, int32_t* height) {
    if (!blob || length < 8) return false;
    if (width) *width = Read16(blob + 4);
    if (height) *height = Read16(blob + 6);
    return true;
}

uint8_t* QIOF_Decode(const uint8_t* blob, int32_t length, int32_t* width, int32_t* height) {
    if (!blob || length < 12) return nullptr;
    const bool wrapped = std::memcmp(blob, "2zoq", 4) == 0;
    if (!wrapped && std::memcmp(blob, "fioq", 4) != 0) return nullptr;
    const uint32_t w = Read16(blob + 4), h = Read16(blob + 6);
    if (w == 0 || h == 0) return nullptr;
    const uint64_t total = static_cast<uint64_t>(w) * h;
    if (total > IMAGE_MAX_PIXELS) return nullptr;
    const uint8_t* image = blob;
    uint64_t imageLength = static_cast<uint64_t>(length);
    char* inner = nullptr;
    if (wrapped) {
        const uint32_t innerLength = Read32(blob + 8);
        // The content is a header and at most the longest stream the image can need (a literal
        // of five bytes per pixel); a claim beyond that is refused before allocating.
        if (innerLength < 12 || innerLength > 12 + total * 5) return nullptr;
        // The content grows as the compressed stream delivers it: a header that claims more
        // than the stream holds costs no more than the stream.
        bz_stream bz{};
        if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) return nullptr;
        bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(blob + 12));
        bz.avail_in = static_cast<unsigned int>(length - 12);
        size_t capacity = 0, got = 0;
        int rc = BZ_OK;
        while (rc == BZ_OK) {
            if (got == capacity) {
                if (capacity == innerLength) break;  // more content than the header says
                const size_t grown = std::min<size_t>(innerLength, capacity ? capacity * 2 : 64 * 1024);
                char* bigger = static_cast<char*>(std::realloc(inner, grown));
                if (!bigger) break;
                inner = bigger;
                capacity = grown;
            }
            bz.next_out = inner + got;
            bz.avail_out = static_cast<unsigned int>(capacity - got);
            const unsigned int before = bz.avail_in;
            rc = BZ2_bzDecompress(&bz);
            got = capacity - bz.avail_out;
            if (rc == BZ_OK && bz.avail_in == 0 && before == 0) break;  // the input ran out
        }
        BZ2_bzDecompressEnd(&bz);
        if (rc != BZ_STREAM_END || got != innerLength) {
            std::free(inner);
            return nullptr;
        }
        image = reinterpret_cast<const uint8_t*>(inner);
        imageLength = got;
        // The inner image must be plain and of the outer size.
        if (std::memcmp(image, "fioq", 4) != 0 || Read16(image + 4) != w || Read16(image + 6) != h) {
            std::free(inner);
            return nullptr;
        }
    }
    // The stream must hold the whole image before the image is allocated.
    if (DecodeStream(image + 12, image + imageLength, nullptr, total) < total) {
        std::free(inner);
        return nullptr;
    }
    auto* out = static_cast<uint8_t*>(std::malloc(total * 4));
    if (!out) {
        std::free(inner);
        return nullptr;
    }
    const uint64_t written = DecodeStream(image + 12, image + imageLength, out, total);
    std::free(inner);
    // A stream that ends before the image does is a damaged image.
    if (written < total) {
        std::free(out);
        return nullptr;
    }
    if (width) *width = static_cast<int32_t>(w);
    if (height) *height = static_cast<int32_t>(h);
    return out;
}

bool QIOF_DecodeAsync(const uint8_t* blob, int32_t length, ImageDecodeCallback callback, void* userData,
                      int32_t jobArgument, bool scale) {
    (void)scale;
    if (!blob || length <= 0 || !callback) return false;
    auto* job = new QiofJob{blob, length, callback, userData};
    if (JobManager_Get()->SubmitJob(RunJob, 0, job, jobArgument, nullptr, 0) < 0) {
        delete job;
        return false;
    }
    return true;
}
