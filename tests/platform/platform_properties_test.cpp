// What must hold of the platform layer's byte paths, over seeded random sizes and the edges
// (0, 1, odd widths, a row or a column, the whole): every stream carries what was written, in
// order, whatever the pieces it is written and read in, and a read never writes past the buffer
// it is given; textures read back what was uploaded, a copy moves exactly its rectangle and
// nothing else, and the window shows the texture presented; the boxes that cannot show say their
// text on standard error.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialogs.h"
#include "platform/gl/gpu_device.h"
#include "platform/net_stream.h"
#include "platform/window.h"
#include "support/gl_driver_pin.h"
#include "support/model_rng.h"
#include "support/test_certificate.h"

// Named, not anonymous: the unity build puts this file beside others whose helpers share names.
namespace platform_properties {

using testsupport::Rng;
// Read sizes: a byte, a few, around a TLS record, and large.
int ReadSize(Rng& rng) {
    static const int kSizes[] = {1, 2, 7, 100, 4096, 16383, 16384, 16385, 70000};
    return kSizes[rng.Int(0, 8)];
}

// ---- streams -----------------------------------------------------------------------------------

// The blocks the TLS library holds, counted from the program's start (its allocation functions can
// be replaced only before its first allocation).
std::atomic<long> g_tlsBlocks{0};
void* CountedMalloc(size_t n, const char*, int) {
    void* p = std::malloc(n);
    if (p) ++g_tlsBlocks;
    return p;
}
void* CountedRealloc(void* p, size_t n, const char*, int) {
    if (!p) return CountedMalloc(n, nullptr, 0);
    if (n == 0) {
        std::free(p);
        --g_tlsBlocks;
        return nullptr;
    }
    return std::realloc(p, n);
}
void CountedFree(void* p, const char*, int) {
    if (p) --g_tlsBlocks;
    std::free(p);
}
const bool g_tlsCounted = CRYPTO_set_mem_functions(CountedMalloc, CountedRealloc, CountedFree) == 1;

// A loopback listener on a free port.
int Listen(int* port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

using Certificate = testsupport::TestCertificate;

// Accepts one connection and sends back every byte it gets until the client closes; over TLS
// when a certificate is given.
void Echo(int listener, const Certificate* cert) {
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    if (cert) {
        context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(context, cert->certificate);
        SSL_CTX_use_PrivateKey(context, cert->key);
        ssl = SSL_new(context);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) != 1) ssl = (SSL_free(ssl), nullptr);
    }
    std::vector<uint8_t> chunk(70000);
    for (;;) {
        const int n = ssl ? SSL_read(ssl, chunk.data(), static_cast<int>(chunk.size()))
                          : static_cast<int>(recv(fd, chunk.data(), chunk.size(), 0));
        if (n <= 0) break;
        for (int done = 0; done < n;) {
            const int w = ssl ? SSL_write(ssl, chunk.data() + done, n - done)
                              : static_cast<int>(send(fd, chunk.data() + done, static_cast<size_t>(n - done), MSG_NOSIGNAL));
            if (w <= 0) break;
            done += w;
        }
    }
    if (ssl) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    if (context) SSL_CTX_free(context);
    close(fd);
}

// Writes the pieces, then reads everything back in pieces of random sizes into buffers with a
// guard past their end: the bytes come back in order, and no read touches the guard.
void RoundTrip(NetStream* stream, Rng& rng, const std::string& what) {
    std::vector<uint8_t> sent;
    for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{1023}, size_t{1024}, size_t{1025}, size_t{65536},
                     static_cast<size_t>(rng.Int(3, 300000))}) {
        const std::vector<uint8_t> piece = rng.Bytes(n);
        ASSERT_EQ(NetStream_Write(stream, piece.data(), static_cast<int>(n)), static_cast<int>(n)) << what << " " << n;
        sent.insert(sent.end(), piece.begin(), piece.end());
    }
    std::vector<uint8_t> got;
    while (got.size() < sent.size()) {
        const int length = ReadSize(rng);
        std::vector<uint8_t> buffer(static_cast<size_t>(length) + 16, 0xA5);
        ASSERT_EQ(NetStream_Wait(stream, 10000), 1) << what;
        const int n = NetStream_Read(stream, buffer.data(), length);
        ASSERT_GT(n, 0) << what << " after " << got.size() << " bytes";
        ASSERT_LE(n, length) << what;
        for (size_t k = static_cast<size_t>(length); k < buffer.size(); ++k)
            ASSERT_EQ(buffer[k], 0xA5) << what << ": a read of " << length << " wrote past its buffer";
        got.insert(got.end(), buffer.begin(), buffer.begin() + n);
    }
    EXPECT_TRUE(got == sent) << what;
}


TEST(StreamProperties, PlainAndSecureStreamsCarryEveryByteInOrderAndReadsKeepToTheirBuffers) {
    const Certificate cert;
    NetStream_SetExtraTrust(cert.pem);
    Rng rng(0x57ea11);
    for (const bool secure : {false, true}) {
        const std::string what = secure ? "secure" : "plain";
        int port = 0;
        const int listener = Listen(&port);
        ASSERT_GE(listener, 0);
        std::thread server(Echo, listener, secure ? &cert : nullptr);
        std::string error;
        NetStream* stream = NetStream_Open("localhost", port, secure, 10000, &error);
        ASSERT_NE(stream, nullptr) << what << ": " << error;
        RoundTrip(stream, rng, what);
        // Nothing more to read: a wait times out.
        EXPECT_EQ(NetStream_Wait(stream, 50), 0) << what;
        EXPECT_EQ(NetStream_Error(stream), 0) << what;
        NetStream_Close(stream);
        server.join();
        close(listener);
    }
    NetStream_SetExtraTrust("");
}

// A closed secure stream gives back everything its session took: a game that connects again and
// again holds no more memory for them after its fourth connection than after its first.
TEST(StreamProperties, AClosedSecureStreamGivesBackWhatItsSessionTook) {
    ASSERT_TRUE(g_tlsCounted) << "the TLS library allocated before the program started";
    const Certificate cert;
    NetStream_SetExtraTrust(cert.pem);
    const auto connect = [&cert] {
        int port = 0;
        const int listener = Listen(&port);
        ASSERT_GE(listener, 0);
        std::thread server(Echo, listener, &cert);
        std::string error;
        NetStream* stream = NetStream_Open("localhost", port, true, 10000, &error);
        EXPECT_NE(stream, nullptr) << error;
        if (stream) {
            char echoed[4] = {};
            EXPECT_EQ(NetStream_Write(stream, "ping", 4), 4);
            EXPECT_EQ(NetStream_Read(stream, echoed, 4), 4);
            EXPECT_EQ(std::string(echoed, 4), "ping");
            NetStream_Close(stream);
        }
        server.join();
        close(listener);
    };
    connect();  // the first makes what the library keeps for the process
    const long held = g_tlsBlocks;
    for (int i = 0; i < 3; ++i) connect();
    EXPECT_EQ(g_tlsBlocks, held);
    NetStream_SetExtraTrust("");
}

// The peer's end reads as 0, a reset as -1 with its error number; a wake ends a wait that would
// last for ever.
TEST(StreamProperties, EndsResetsAndWakes) {
    for (const bool reset : {false, true}) {
        int port = 0;
        const int listener = Listen(&port);
        ASSERT_GE(listener, 0);
        std::thread server([listener, reset] {
            const int fd = accept(listener, nullptr, nullptr);
            const char hello[] = "hi";
            send(fd, hello, 2, MSG_NOSIGNAL);
            char c;
            recv(fd, &c, 1, 0);  // the client's go-ahead
            // A little later, one more byte: a wait under way must see it, not an old wake.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            send(fd, "!", 1, MSG_NOSIGNAL);
            recv(fd, &c, 1, 0);  // the client's second go-ahead
            if (reset) {
                const linger abort{1, 0};
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            }
            close(fd);
        });
        std::string error;
        NetStream* stream = NetStream_Open("127.0.0.1", port, false, 10000, &error);
        ASSERT_NE(stream, nullptr) << error;
        char buffer[8] = {};
        ASSERT_EQ(NetStream_Wait(stream, 10000), 1);
        ASSERT_EQ(NetStream_Read(stream, buffer, 1), 1);
        ASSERT_EQ(NetStream_Read(stream, buffer + 1, 7), 1);
        EXPECT_EQ(std::string(buffer, 2), "hi");
        std::atomic<int> waited{-2};
        std::thread waiter([&] { waited = NetStream_Wait(stream, -1); });
        while (waited == -2) {
            NetStream_Wake(stream);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        waiter.join();
        EXPECT_EQ(waited, 0) << "woken, no input";
        ASSERT_EQ(NetStream_Write(stream, "g", 1), 1);
        EXPECT_EQ(NetStream_Wait(stream, -1), 1) << "the wake was used up: the wait is for the input";
        ASSERT_EQ(NetStream_Read(stream, buffer, 8), 1);
        EXPECT_EQ(buffer[0], '!');
        ASSERT_EQ(NetStream_Write(stream, "g", 1), 1);
        server.join();
        ASSERT_EQ(NetStream_Wait(stream, 10000), 1);
        EXPECT_EQ(NetStream_Read(stream, buffer, 8), reset ? -1 : 0) << (reset ? "reset" : "closed");
        EXPECT_EQ(NetStream_Error(stream), reset ? ECONNRESET : 0);
        NetStream_Close(stream);
        close(listener);
    }
}

// Each way a connection fails says why.
TEST(StreamProperties, FailedOpensSayWhy) {
    const Certificate cert;
    int port = 0;
    const int listener = Listen(&port);
    ASSERT_GE(listener, 0);
    const int closedPort = [] {
        int p = 0;
        const int fd = Listen(&p);
        close(fd);
        return p;
    }();
    std::string error;
    EXPECT_EQ(NetStream_Open("127.0.0.1", closedPort, false, 2000, &error), nullptr);
    EXPECT_EQ(error, "connection refused or timed out");
    // Extra trust that holds no certificate.
    NetStream_SetExtraTrust("not a certificate");
    error.clear();
    std::thread none([listener] { close(accept(listener, nullptr, nullptr)); });
    EXPECT_EQ(NetStream_Open("localhost", port, true, 5000, &error), nullptr);
    none.join();
    // The TLS library's own reason follows the step's name.
    std::string reason;
    {
        const char text[] = "not a certificate";
        BIO* bio = BIO_new_mem_buf(text, sizeof text - 1);
        X509* none = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        X509_free(none);
        char buffer[256];
        ERR_error_string_n(ERR_get_error(), buffer, sizeof buffer);
        ERR_clear_error();
        reason = buffer;
    }
    EXPECT_EQ(error, "extra trust: " + reason);
    // A certificate nobody trusts.
    NetStream_SetExtraTrust("");
    error.clear();
    std::thread untrusted(Echo, listener, &cert);
    EXPECT_EQ(NetStream_Open("localhost", port, true, 5000, &error), nullptr);
    untrusted.join();
    EXPECT_EQ(error, std::string("certificate not trusted: ") + X509_verify_cert_error_string(X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT));
    close(listener);
}

TEST(StreamProperties, RandomBytesFillExactlyTheirLength) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{16}, size_t{33}}) {
        std::vector<uint8_t> out(n + 8, 0x5C);
        NetOs_RandomBytes(out.data(), n);
        for (size_t k = n; k < out.size(); ++k) EXPECT_EQ(out[k], 0x5C) << n;
    }
    std::vector<uint8_t> a(32), b(32);
    NetOs_RandomBytes(a.data(), a.size());
    NetOs_RandomBytes(b.data(), b.size());
    EXPECT_NE(a, b);
}

// ---- textures -----------------------------------------------------------------------------------

class TextureProperties : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        if (!Platform_VideoInit(&error)) GTEST_SKIP() << error;
        m_video = true;
        ASSERT_TRUE(GpuDevice_PrepareWindowAttributes(&error)) << error;
        WindowDesc desc;
        desc.width = kSide;
        desc.height = kSide;
        desc.flags = WINDOW_OPENGL | WINDOW_HIDDEN;
        m_window = Window_CreatePlatform(desc, &error);
        ASSERT_TRUE(m_window) << error;
        device = GpuDevice::Create(*m_window, &error);
        testsupport::PinGraphicsDriver();
        ASSERT_TRUE(device) << error;
        device->SetViewport(0, 0, kSide, kSide);
    }
    void TearDown() override {
        device.reset();
        m_window.reset();
        if (m_video) Platform_VideoQuit();
    }
    static constexpr int32_t kSide = 16;
    std::unique_ptr<GpuDevice> device;
    std::unique_ptr<PlatformWindow> m_window;
    bool m_video = false;
};

struct TextureFormat {
    uint32_t code;
    int32_t bytes;  // a texel's
    int32_t unit;   // the width of one channel's bytes (1, 2 or 4)
    bool half;      // 16-bit floats
};
const TextureFormat kFormats[] = {{6, 4, 1, false},  {12, 1, 1, false}, {13, 2, 1, false}, {11, 2, 2, false},
                                  {9, 2, 2, true},   {10, 4, 4, false}, {14, 8, 2, true},  {15, 16, 4, false}};

// Texel bytes every format keeps exactly: normal, finite numbers for the float formats.
std::vector<uint8_t> Texels(Rng& rng, const TextureFormat& f, int32_t count) {
    std::vector<uint8_t> out(static_cast<size_t>(count) * static_cast<size_t>(f.bytes));
    for (size_t at = 0; at < out.size(); at += static_cast<size_t>(f.unit)) {
        if (f.half) {
            const uint16_t h = static_cast<uint16_t>((rng.Int(0, 1) << 15) | (rng.Int(1, 30) << 10) | rng.Int(0, 1023));
            std::memcpy(&out[at], &h, 2);
        } else if (f.unit == 4) {
            const float v = static_cast<float>(rng.Int(-1000000, 1000000)) / 64.0f;
            std::memcpy(&out[at], &v, 4);
        } else {
            for (int32_t k = 0; k < f.unit; ++k) out[at + static_cast<size_t>(k)] = static_cast<uint8_t>(rng.engine());
        }
    }
    return out;
}

// Uploaded rectangles read back as uploaded, the texels around them as they were; reads of any
// rectangle write exactly its rows, packed, and nothing after them.
TEST_F(TextureProperties, UploadsReadBackAndReadsKeepToTheirRectangles) {
    Rng rng(0x7e71e5);
    for (const TextureFormat& f : kFormats) {
        for (int round = 0; round < 6; ++round) {
            const int32_t w = round == 0 ? 1 : rng.Int(1, 23), h = round == 1 ? 1 : rng.Int(1, 19);
            const std::string what = "format " + std::to_string(f.code) + " " + std::to_string(w) + "x" + std::to_string(h);
            const uint32_t texture = device->CreateTexture2D(w, h, 1, f.code);
            ASSERT_NE(texture, 0u) << what;
            std::vector<uint8_t> model = Texels(rng, f, w * h);
            device->UploadTexture(texture, 0, 0, 0, w, h, f.code, model.data(), model.size());
            // A rectangle uploaded inside.
            const int32_t x = rng.Int(0, w - 1), y = rng.Int(0, h - 1);
            const int32_t rw = rng.Int(1, w - x), rh = rng.Int(1, h - y);
            const std::vector<uint8_t> patch = Texels(rng, f, rw * rh);
            device->UploadTexture(texture, 0, x, y, rw, rh, f.code, patch.data(), patch.size());
            for (int32_t r = 0; r < rh; ++r)
                std::memcpy(&model[(static_cast<size_t>(y + r) * w + x) * f.bytes], &patch[static_cast<size_t>(r) * rw * f.bytes],
                            static_cast<size_t>(rw) * f.bytes);
            // Read back whole, and a random rectangle.
            for (int pass = 0; pass < 2; ++pass) {
                const int32_t qx = pass ? rng.Int(0, w - 1) : 0, qy = pass ? rng.Int(0, h - 1) : 0;
                const int32_t qw = pass ? rng.Int(1, w - qx) : w, qh = pass ? rng.Int(1, h - qy) : h;
                const size_t bytes = static_cast<size_t>(qw) * qh * f.bytes;
                std::vector<uint8_t> out(bytes + 32, 0xEE);
                ASSERT_TRUE(device->ReadTexture(texture, f.code, qx, qy, qw, qh, out.data())) << what;
                std::vector<uint8_t> want;
                for (int32_t r = 0; r < qh; ++r) {
                    const auto* row = &model[(static_cast<size_t>(qy + r) * w + qx) * f.bytes];
                    want.insert(want.end(), row, row + static_cast<size_t>(qw) * f.bytes);
                }
                want.resize(bytes + 32, 0xEE);
                EXPECT_TRUE(out == want) << what << " read " << qx << "," << qy << " " << qw << "x" << qh;
            }
            EXPECT_EQ(device->TakeError(), 0u) << what;
            device->DeleteTexture(texture);
        }
    }
}

// A copy moves the source's top-left rectangle into the destination's top-left corner, texel for
// texel, and leaves the rest of the destination as it was: a row, a column, one texel, the whole.
TEST_F(TextureProperties, ACopyMovesExactlyItsRectangle) {
    Rng rng(0xc0b1e5);
    const TextureFormat& f = kFormats[0];
    const struct {
        int32_t w, h;
    } sizes[] = {{1, 1}, {7, 1}, {1, 6}, {9, 5}, {12, 10}, {0, 3}, {3, 0}};
    constexpr int32_t W = 12, H = 10;
    for (const auto& size : sizes) {
        const std::string what = std::to_string(size.w) + "x" + std::to_string(size.h);
        const uint32_t source = device->CreateTexture2D(W, H, 1, f.code), destination = device->CreateTexture2D(W, H, 1, f.code);
        const std::vector<uint8_t> a = Texels(rng, f, W * H), b = Texels(rng, f, W * H);
        device->UploadTexture(source, 0, 0, 0, W, H, f.code, a.data(), a.size());
        device->UploadTexture(destination, 0, 0, 0, W, H, f.code, b.data(), b.size());
        device->CopyTexture(source, destination, size.w, size.h);
        std::vector<uint8_t> got(b.size());
        ASSERT_TRUE(device->ReadTexture(destination, f.code, 0, 0, W, H, got.data()));
        std::vector<uint8_t> want = b;
        for (int32_t r = 0; r < size.h; ++r)
            std::memcpy(&want[static_cast<size_t>(r) * W * 4], &a[static_cast<size_t>(r) * W * 4], static_cast<size_t>(size.w) * 4);
        EXPECT_TRUE(got == want) << what;
        // The source is left as it was.
        ASSERT_TRUE(device->ReadTexture(source, f.code, 0, 0, W, H, got.data()));
        EXPECT_TRUE(got == a) << what;
        EXPECT_EQ(device->TakeError(), 0u) << what;
        device->DeleteTexture(source);
        device->DeleteTexture(destination);
    }
}

// Presented at the window's size, a texture comes back from the back buffer texel for texel, its
// row 0 at the top.
TEST_F(TextureProperties, APresentedTextureIsWhatTheWindowShows) {
    Rng rng(0x5ce7e5);
    const TextureFormat& f = kFormats[0];
    std::vector<uint8_t> texels = Texels(rng, f, kSide * kSide);
    for (size_t k = 3; k < texels.size(); k += 4) texels[k] = 0xFF;  // the window keeps no alpha
    const uint32_t texture = device->CreateTexture2D(kSide, kSide, 1, f.code);
    device->UploadTexture(texture, 0, 0, 0, kSide, kSide, f.code, texels.data(), texels.size());
    device->PresentTexture(texture, kSide, kSide);
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> shown = device->ReadBackBuffer(&w, &h);
    ASSERT_EQ(w, kSide);
    ASSERT_EQ(h, kSide);
    ASSERT_EQ(shown.size(), texels.size());
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const size_t at = (static_cast<size_t>(y) * kSide + x) * 4 + c;
                ASSERT_EQ(shown[at], texels[at]) << x << "," << y << " channel " << c;
            }
    device->DeleteTexture(texture);
}

// ---- boxes -----------------------------------------------------------------------------------

// Without a display a box says "caption: text" on standard error and answers as it must: OK for
// a message box, the caller's fallback for a box of buttons; a hook gets what the caller gave
// (an empty caption and text for none, no buttons for a negative count) and its answer is the box's.
TEST(BoxProperties, BoxesWithoutADisplayWriteTheirTextAndAnswer) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // (The clipboard keeps the video system running once it used it, so a test before may have.)
    const Uint32 videoBefore = SDL_WasInit(SDL_INIT_VIDEO);
    const DialogButton buttons[] = {{3, "Retry", true}, {9, "Abort"}};
    const struct {
        const char* caption;
        const char* text;
        const DialogButton* buttons;
        int count, fallback;
        const char* printed;
    } cases[] = {
        {"Game", "It broke", buttons, 2, 9, "Game: It broke\n"},
        {nullptr, "no caption", buttons, 1, -1, ": no caption\n"},
        {"only caption", nullptr, nullptr, 0, 0, "only caption: \n"},
        {"", "", buttons, -3, 42, ": \n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(Dialog_ButtonBox(c.caption, c.text, c.buttons, c.count, c.fallback), c.fallback);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Dialog_MessageBox(c.caption, c.text), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
    }
    static std::string seen;
    Dialog_SetButtonBoxHook([](const char* caption, const char* text, const DialogButton* b, int count) {
        seen = std::string(caption) + "|" + text + "|" + std::to_string(count);
        for (int i = 0; i < count; ++i) seen += "|" + std::to_string(b[i].id) + b[i].text + (b[i].returnKey ? "*" : "");
        return 77;
    });
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(Dialog_ButtonBox(c.caption, c.text, c.buttons, c.count, c.fallback), 77);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a hook shows nothing";
        std::string want = std::string(c.caption ? c.caption : "") + "|" + (c.text ? c.text : "") + "|" +
                           std::to_string(c.buttons && c.count > 0 ? c.count : 0);
        for (int i = 0; c.buttons && i < c.count; ++i)
            want += "|" + std::to_string(c.buttons[i].id) + c.buttons[i].text + (c.buttons[i].returnKey ? "*" : "");
        EXPECT_EQ(seen, want);
    }
    Dialog_SetButtonBoxHook(nullptr);
    // The video system is left as it was found: a box starts it only for itself.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), videoBefore);
}

}  // namespace platform_properties
