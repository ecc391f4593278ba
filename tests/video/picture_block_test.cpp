// A decoded picture's conversion to RGBA writes every pixel and stays inside the block the player
// gives it. FFmpeg's scaler is not built with the sanitizers, so a write past the block is
// invisible to them until it breaks the allocator's records (a fuzz run saw that once in tens of
// thousands of runs): here the block ends where a page no one may touch begins, and any write past
// it faults.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "video/video_player.h"

namespace {

// A block of `bytes` whose end touches a page mapped without access.
class GuardedBlock {
public:
    explicit GuardedBlock(size_t bytes) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        m_span = (bytes + page - 1) / page * page + page;
        void* base = mmap(nullptr, m_span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) return;
        m_base = static_cast<uint8_t*>(base);
        if (mprotect(m_base + m_span - page, page, PROT_NONE) != 0) return;
        m_block = m_base + m_span - page - bytes;
    }
    ~GuardedBlock() {
        if (m_base) munmap(m_base, m_span);
    }
    uint8_t* data() const { return m_block; }

private:
    uint8_t* m_base = nullptr;
    uint8_t* m_block = nullptr;
    size_t m_span = 0;
};

TEST(VideoPicture, ConversionOfEveryWidthStaysInsideItsBlock) {
    // The planar YUV formats take the scaler's vectorised path (16 pixels a run); the others
    // check the plain one.
    const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV422P,
                                     AV_PIX_FMT_YUVA420P, AV_PIX_FMT_YUV444P, AV_PIX_FMT_RGB24};
    for (AVPixelFormat format : formats) {
        SwsContext* cache = nullptr;
        for (int width = 1; width <= 40; ++width) {
            for (int height = 1; height <= 4; ++height) {
                SCOPED_TRACE(std::string(av_get_pix_fmt_name(format)) + " " + std::to_string(width) + "x" +
                             std::to_string(height));
                AVFrame* frame = av_frame_alloc();
                ASSERT_NE(frame, nullptr);
                frame->width = width;
                frame->height = height;
                frame->format = format;
                ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
                for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->buf[plane]; ++plane)
                    std::memset(frame->buf[plane]->data, 0x80, frame->buf[plane]->size);

                GuardedBlock block(Video_PictureBlockBytes(width, height));
                ASSERT_NE(block.data(), nullptr);
                ASSERT_TRUE(Video_ConvertPicture(&cache, frame, block.data()));
                // Every pixel is written, mid grey (opaque but for the alpha plane's 0x80).
                const int alpha = format == AV_PIX_FMT_YUVA420P ? 0x80 : 255;
                for (int i = 0; i < width * height; ++i) {
                    const uint8_t* p = block.data() + i * 4;
                    ASSERT_TRUE(p[0] == p[1] && p[1] == p[2] && p[0] >= 126 && p[0] <= 132 && p[3] == alpha)
                        << "pixel " << i << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]) << " "
                        << int(p[3]);
                }
                av_frame_free(&frame);
            }
        }
        sws_freeContext(cache);
    }
}

}  // namespace
