/*
 * Checks audio capture from the byte ring and packet conversion up to the events that scripts
 * receive, and last the system's own capture device. In the recorder tests a fake backend lists
 * two microphones, one of which refuses to open, and the test pushes packets by hand into the
 * device that did open. Those packets reach the recorder through the client the device was given;
 * a delivery step then posts buffer events and copies them into a global list before their buffers
 * are freed. The recorders have to be counted before one can start, because counting fills the
 * device list.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "audio/al.h"
#include "audio/audio_test_support.h"
#include "audio/audio_core.h"
#include "audio/builtins_audio.h"
#include "audio/capture.h"
#include "audio/recording.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_map.h"
#include "runtime/console.h"
#include "data/async_requests.h"
#include "runtime/convert.h"
#include "runtime/function_table.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/values.h"

namespace {

TEST(CaptureRing, HoldsOneByteLessThanItsSizeAndWraps) {
    RingBuffer* ring = RingBuffer_Create(64000);
    std::vector<uint8_t> bytes(70000);
    // Since 7 is odd, the pattern repeats only after 256 bytes, so a block that comes back shifted
    // by a few places does not compare equal.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    // A write larger than the free space is cut, not refused: the first 63999 of the 70000 bytes
    // go in, and the count returned tells the caller how many.
    EXPECT_EQ(RingBuffer_Write(ring, bytes.data(), 70000), 63999);
    EXPECT_EQ(RingBuffer_Available(ring), 63999);
    std::vector<uint8_t> out(63999);
    // The request is one byte more than `out` can hold, so the read must stop at what is available
    // or it would run past the vector.
    EXPECT_EQ(RingBuffer_Read(ring, out.data(), 64000), 63999);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin()));
    // Across the end of the block.
    EXPECT_EQ(RingBuffer_Write(ring, bytes.data(), 100), 100);
    // Both ends of the ring stand at 63999 after the first round, so of these 100 bytes one fits
    // at the end of the block and 99 continue at its start.
    EXPECT_EQ(RingBuffer_Read(ring, out.data(), 100), 100);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 100, bytes.begin()));
    RingBuffer_Destroy(ring);
}

TEST(CaptureConversion, EveryPacketBecomesMono16At16000) {
    std::vector<float> mono48(480);
    // Frames 0, 3, 6 and so on hold 0 while their neighbours hold 0.25 and 0.5, so picking a wrong
    // frame gives a sample that is not 0.
    for (size_t i = 0; i < mono48.size(); ++i) mono48[i] = static_cast<float>(i % 3) * 0.25f;
    std::vector<int16_t> out;
    ASSERT_TRUE(Capture_ConvertPacket(mono48.data(), 480, {48000, 1, 32}, false, &out));
    ASSERT_EQ(out.size(), 160u) << "48000 Hz: every third frame";
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0) << "frame 3";

    const float stereo[4] = {0.5f, -0.25f, 2.0f, 1.0f};  // the second frame is clamped
    out.clear();
    ASSERT_TRUE(Capture_ConvertPacket(stereo, 2, {16000, 2, 32}, false, &out));
    ASSERT_EQ(out.size(), 2u);
    // The mean is taken before the cut to an integer: (16383.5 - 8191.75) * 0.5 = 4095.875, stored
    // as 4095.
    EXPECT_EQ(out[0], static_cast<int16_t>((0.5f * 32767 - 0.25f * 32767) * 0.5f));
    EXPECT_EQ(out[1], 32767);

    const int16_t ints[6] = {1, 2, 3, 4, 5, 6};
    out.clear();
    ASSERT_TRUE(Capture_ConvertPacket(ints, 6, {16000, 1, 16}, false, &out));
    EXPECT_EQ(out, std::vector<int16_t>(ints, ints + 6));
    // 16-bit mono at another rate is resampled too, not copied at the wrong pitch.
    out.clear();
    ASSERT_TRUE(Capture_ConvertPacket(ints, 6, {32000, 1, 16}, false, &out));
    // 32000 / 16000 = 2, so frames 0, 2 and 4 are kept.
    EXPECT_EQ(out, (std::vector<int16_t>{1, 3, 5}));
    // Silence keeps the converted length.
    out.clear();
    ASSERT_TRUE(Capture_ConvertPacket(mono48.data(), 480, {48000, 1, 32}, true, &out));
    EXPECT_EQ(out, std::vector<int16_t>(160, 0));
    // Zero channels give no frame to average, and 8 bits is neither of the two sample widths used
    // here, 16 and 32; both formats are refused with false.
    EXPECT_FALSE(Capture_ConvertPacket(mono48.data(), 80, {48000, 0, 32}, false, &out));
    EXPECT_FALSE(Capture_ConvertPacket(mono48.data(), 80, {48000, 1, 8}, false, &out));
}

// The level of every kept frame: floats become whole 16-bit units (a full-scale sample is 32767,
// not a few units), NaN is silence on any channel, and a device that opened with more channels
// than the one asked for records the mean of them all.
TEST(CaptureConversion, KeptFramesKeepTheirLevelAndEveryChannelIsMixed) {
    const float nan = std::nanf("");
    // One of `floats` and `ints` is filled, matching the bit width in `format`; the loop picks the
    // packet by which of them is empty.
    struct Case {
        const char* what;
        AudioCaptureFormat format;
        std::vector<float> floats;   // the packet, when 32-bit
        std::vector<int16_t> ints;   // the packet, when 16-bit
        std::vector<int16_t> samples;
    };
    // Fractions are cut toward zero: 0.5 * 32767 = 16383.5 gives 16383, and -8191.75 gives -8191.
    // The mean divides by the full channel count, so 0.6 on one of six channels gives 19660.2 / 6,
    // or 3276, and a NaN beside five full channels gives 5 * 32767 / 6, or 27305. For 16-bit
    // input, -5 / 4 gives -1.
    const Case cases[] = {
        {"mono 48000: frames 0 and 3 kept", {48000, 1, 32}, {0.5f, 0.1f, 0.1f, -0.25f, 0.1f, 0.1f}, {}, {16383, -8191}},
        {"mono 16000: limits and NaN", {16000, 1, 32}, {1.0f, -1.0f, 2.0f, nan, -0.001f}, {}, {32767, -32767, 32767, 0, -32}},
        {"stereo: NaN on one side, then both", {16000, 2, 32}, {nan, 0.5f, nan, nan}, {}, {8191, 0}},
        {"six float channels", {16000, 6, 32}, {1, 1, 1, 1, 1, 1, 0.6f, 0, 0, 0, 0, 0, nan, 1, 1, 1, 1, 1}, {}, {32767, 3276, 27305}},
        {"six float channels at 48000", {48000, 6, 32}, std::vector<float>(36, -0.5f), {}, {-16383, -16383}},
        {"four 16-bit channels", {16000, 4, 16}, {}, {100, 200, 300, 400, -1, -1, -1, -2}, {250, -1}},
        {"three 16-bit channels at 32000", {32000, 3, 16}, {}, {3, 6, 9, 7, 7, 7, -30, 0, 0, 1, 1, 1}, {6, -10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t values = static_cast<int32_t>(c.floats.empty() ? c.ints.size() : c.floats.size());
        const void* data = c.floats.empty() ? static_cast<const void*>(c.ints.data()) : c.floats.data();
        std::vector<int16_t> out;
        // The converter counts frames, not values: the 18 floats of the first six-channel case are
        // 3 frames.
        ASSERT_TRUE(Capture_ConvertPacket(data, values / c.format.channels, c.format, false, &out));
        EXPECT_EQ(out, c.samples);
    }
}

// A capture device the test feeds by hand.
class FakeCapture final : public IAudioCapture {
public:
    // Recording code creates the device through the backend, so the test has no pointer of its
    // own; `s_live` is how it reaches the device.
    explicit FakeCapture(IAudioCaptureClient* client) : client(client) { s_live = this; }
    ~FakeCapture() override { s_live = nullptr; }
    AudioCaptureFormat Format() const override { return format; }
    // The sample count is passed as the frame count, which holds only while `format` has one
    // channel of 16 bits.
    void Push(const std::vector<int16_t>& samples) {
        client->CapturePacket(samples.data(), static_cast<int32_t>(samples.size()), Format());
    }
    // Frames of interleaved floats in `format`.
    void PushFloats(const std::vector<float>& values) {
        // Dividing by the channels turns values into frames, so `format` must already be set to a
        // 32-bit layout when this is called.
        client->CapturePacket(values.data(), static_cast<int32_t>(values.size()) / format.channels, Format());
    }
    AudioCaptureFormat format{16000, 1, 16};  // what the device opened with
    IAudioCaptureClient* client;
    // There is room for one device at a time: a second one would replace the pointer, and
    // destroying either would clear it.
    static inline FakeCapture* s_live = nullptr;
};

// A copy of what one event carried. The samples are copied because the buffer is gone after
// delivery, while its id is kept so that a test can check exactly that.
struct PostedBufferEvent {
    int32_t subtype;
    double bufferId, channel, length;
    std::vector<int16_t> samples;
};
std::vector<PostedBufferEvent> g_posted;

// Takes the posted events off the asynchronous request list as the step delivers them: the map
// is read (and its buffer's samples), then the record's cleanup frees the buffer.
void TakeBufferEvents() {
    audiotest::TakePosted([](int32_t subtype, int32_t map) {
        // The -1 values stay in place for a key the map does not have, so a missing key shows up
        // in the comparison.
        PostedBufferEvent e{subtype, -1, -1, -1, {}};
        if (CDS_Map* m = DsMap_Get(map)) {
            m->ForEach([&](DsMapEntry& entry) {
                const std::string key = Arg_GetString(&entry.Key(), 0);
                const double v = Arg_GetReal(&entry.value, 0);
                if (key == "buffer_id") e.bufferId = v;
                if (key == "channel_index") e.channel = v;
                if (key == "data_len") e.length = v;
            });
            DsMap_Destroy(map);
        }
        if (IBuffer* b = Buffer_Get(static_cast<int32_t>(e.bufferId))) {
            const auto* s = reinterpret_cast<const int16_t*>(b->m_pData);
            // The used size is in bytes and a sample takes two, so 3202 bytes become 1601 samples.
            e.samples.assign(s, s + b->m_usedSize / 2);
        }
        g_posted.push_back(e);
    });
}
// Posting has to come before taking: events the recorder posts in this call are the ones the
// second step collects.
void Deliver() {
    Recording_Deliver();
    TakeBufferEvents();
}

class Recording : public ::testing::Test {
protected:
    void SetUp() override {
        saved = g_DebugConsole;
        g_DebugConsole = &log;
        g_posted.clear();
        CaptureBackend backend;
        backend.deviceNames = [] { return std::vector<std::string>{"Mic A", "Mic B"}; };
        // "Mic A" opens as a fake device; "Mic B" returns null with an error text, which drives
        // the failed-open path.
        backend.open = [](const char* name, int32_t, IAudioCaptureClient* client, const char** error) -> IAudioCapture* {
            if (std::string(name) == "Mic B") {
                *error = "unplugged";
                return nullptr;
            }
            return new FakeCapture(client);
        };
        Capture_SetBackend(backend);
    }
    // Recording is shut down first, while the fake backend and the log are still in place. The
    // console comes last because `log` is a member and is destroyed with the fixture.
    void TearDown() override {
        Recording_Shutdown();
        TakeBufferEvents();  // their buffers are freed
        Capture_SetBackend({});
        g_DebugConsole = saved;
    }
    testsupport::CaptureConsole log;
    tagIConsole* saved = nullptr;
};

TEST_F(Recording, DevicesRecordersAndTheirRefusals) {
    // Before any count the list is empty.
    EXPECT_EQ(Audio_StartRecording(0), -1);
    EXPECT_TRUE(log.Has("audio_start_recording: device 0 not available\n"));
    EXPECT_EQ(Audio_StartRecording(1), -1);
    EXPECT_TRUE(log.Has("audio_start_recording: device 1 out of range\n"));

    EXPECT_EQ(Audio_GetRecorderCount(), 2);
    // The result is the id of a new map that the caller has to destroy, as is done below once the
    // entries are read.
    const int32_t info = Audio_GetRecorderInfo(1);
    ASSERT_GE(info, 0);
    CDS_Map* map = DsMap_Get(info);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Find(testsupport::Str("name"))->value.AsCStringOrEmpty(), std::string("Mic B"));
    EXPECT_EQ(static_cast<double>(map->Find(testsupport::Str("sample_rate"))->value), 16000.0);
    EXPECT_EQ(static_cast<double>(map->Find(testsupport::Str("data_format"))->value), 4.0);
    DsMap_Destroy(info);
    EXPECT_EQ(Audio_GetRecorderInfo(2), -1);
    EXPECT_TRUE(log.Has("audio_get_recorder_info: device 2 no longer attached\n"));
    EXPECT_EQ(Audio_GetRecorderInfo(-1), -1);
    EXPECT_TRUE(log.Has("audio_get_recorder_info: device -1 not available\n"));

    // The same index was out of range before the count; now it is in the list, and the refusal
    // comes from the backend instead.
    EXPECT_EQ(Audio_StartRecording(1), -1);
    EXPECT_TRUE(log.Has("audio_start_recording : Unable to open recording device 'Mic B'\n"));
    EXPECT_EQ(Audio_StartRecording(0), 0) << "the failed open left no recorder behind";
    EXPECT_EQ(Audio_StartRecording(0), -1);
    EXPECT_TRUE(log.Has("audio_start_recording: device 0 already recording\n"));

    EXPECT_EQ(Audio_StopRecording(0), 0);
    EXPECT_EQ(Audio_StopRecording(0), -1);
    EXPECT_TRUE(log.Has("audio_stop_recording : recorder 0 is not currently recording\n"));
    EXPECT_EQ(Audio_StopRecording(5), -1);
}

TEST_F(Recording, MoreThanATenthOfASecondIsDeliveredInANewBuffer) {
    // Without the count, the start would return -1, because the device list would still be empty.
    ASSERT_EQ(Audio_GetRecorderCount(), 2);
    ASSERT_EQ(Audio_StartRecording(0), 0);
    ASSERT_NE(FakeCapture::s_live, nullptr);
    // 1600 samples are exactly 100 ms at 16000 Hz. The limit is strict, so these stay in the
    // recorder until one more sample arrives, and then all 1601 come out in one event of 3202
    // bytes.
    std::vector<int16_t> samples(1600);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i);
    FakeCapture::s_live->Push(samples);
    Deliver();
    EXPECT_TRUE(g_posted.empty()) << "1600 samples are not more than 100 ms";
    FakeCapture::s_live->Push({-5});
    Deliver();
    ASSERT_EQ(g_posted.size(), 1u);
    EXPECT_EQ(g_posted[0].subtype, 73);
    EXPECT_EQ(g_posted[0].channel, 0.0);
    EXPECT_EQ(g_posted[0].length, 3202.0);
    ASSERT_EQ(g_posted[0].samples.size(), 1601u);
    EXPECT_EQ(g_posted[0].samples[1599], 1599);
    EXPECT_EQ(g_posted[0].samples[1600], -5);
    EXPECT_EQ(Buffer_Get(static_cast<int32_t>(g_posted[0].bufferId)), nullptr) << "freed after its event";
    // Stopped: no more deliveries.
    ASSERT_EQ(Audio_StopRecording(0), 0);
    Deliver();
    EXPECT_EQ(g_posted.size(), 1u);
}

// A device that opened in another format than the one asked for (six float channels at 48000 Hz)
// still records: each kept frame's mix, at its level, and no complaint about the format.
TEST_F(Recording, ADeviceOpenedWithMoreChannelsRecordsTheirMix) {
    ASSERT_EQ(Audio_GetRecorderCount(), 2);
    ASSERT_EQ(Audio_StartRecording(0), 0);
    ASSERT_NE(FakeCapture::s_live, nullptr);
    // Changed after the open, so the packets arrive labelled with a format that differs from the
    // one requested.
    FakeCapture::s_live->format = {48000, 6, 32};
    std::vector<float> frames;
    // 4803 frames at 48000 Hz leave 1601 after conversion, one more than the 1600 that are held
    // back.
    for (int32_t i = 0; i < 3 * 1601; ++i) {
        // Kept frames alternate: 0 has 0.5, 3 has -0.25, 6 has 0.5. The frames between hold 0.9,
        // which would show in the result if one of them were picked or averaged in.
        const float level = i % 3 == 0 ? (i / 3 % 2 ? -0.25f : 0.5f) : 0.9f;  // only every third frame is kept
        // Three of six channels carry the level, so the mean is half of it: 0.5 becomes 0.25 *
        // 32767 = 8191.75, stored as 8191.
        for (int32_t c = 0; c < 6; ++c) frames.push_back(c < 3 ? level : 0.0f);
    }
    FakeCapture::s_live->PushFloats(frames);
    Deliver();
    ASSERT_EQ(g_posted.size(), 1u);
    ASSERT_EQ(g_posted[0].samples.size(), 1601u);
    EXPECT_EQ(g_posted[0].samples[0], 8191);   // 0.5 on half the channels
    EXPECT_EQ(g_posted[0].samples[1], -4095);  // -0.25 on half the channels
    EXPECT_EQ(g_posted[0].samples[1600], 8191);
    EXPECT_FALSE(log.Has("Unhandled input format"));
}

TEST_F(Recording, BuiltInsThroughTheRegisteredTable) {
    // The function table is global, so it is emptied before the sound built-ins are registered and
    // again at the end.
    Function_Clear();
    Function_Sound_Init();
    using testsupport::CallBuiltin;
    EXPECT_EQ(static_cast<double>(CallBuiltin("audio_get_recorder_count")), 2.0);
    EXPECT_EQ(static_cast<double>(CallBuiltin("audio_start_recording", {RValue(0.0)})), 0.0);
    // With the option set, starting does nothing and gives undefined, while stopping still acts on
    // the recorder started above. The option is global and must be turned off again for later
    // tests.
    Audio_SetNoAudioOption(true);
    EXPECT_EQ(CallBuiltin("audio_start_recording", {RValue(1.0)}).kind, KIND_UNDEFINED);
    EXPECT_EQ(static_cast<double>(CallBuiltin("audio_stop_recording", {RValue(0.0)})), 0.0) << "runs under -noaudio";
    Audio_SetNoAudioOption(false);
    Function_Clear();
}

// The system's capture through SDL (its dummy driver in tests offers one silent device).
TEST(SystemCapture, TheDefaultDeviceRecordsSilenceWhileCapturing) {
    const std::vector<std::string> names = AudioCapture_DeviceNames();
    if (names.empty()) GTEST_SKIP() << "no capture device";
    Capture_SetBackend({});
    const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    ASSERT_NE(list, nullptr);
    // OpenAL returns the devices as names separated by zero bytes, so building a string from the
    // pointer takes just the first name.
    EXPECT_EQ(std::string(list), names[0]);
    ALCdevice_struct* device = alcCaptureOpenDevice(names[0].c_str(), 16000, AL_FORMAT_MONO16, 32000);
    ASSERT_NE(device, nullptr);
    alcCaptureStart(device);
    int32_t available = 0;
    // Waits up to 200 * 5 ms, one second, for 800 samples, which are 50 ms of sound at 16000 Hz.
    for (int i = 0; i < 200 && available < 800; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &available);
    }
    EXPECT_GE(available, 800);
    // Filled with 1 so that the comparison with zeros proves the samples were really written.
    std::vector<int16_t> samples(static_cast<size_t>(available), 1);
    // No more than the reported count may be requested; OpenAL treats a larger request as an
    // error.
    alcCaptureSamples(device, samples.data(), available);
    EXPECT_EQ(samples, std::vector<int16_t>(static_cast<size_t>(available), 0));
    alcCaptureStop(device);
    alcCaptureCloseDevice(device);
}

}  // namespace
