/*
 * Records input frames from g_IOState and plays them back, in two separate ways. The command-line
 * file takes one fixed-size raw record per frame straight to or from disk; it is set, then opened,
 * then fed frame by frame. InputRecorder instead gathers int32 values in memory behind a header
 * with the random generator's state and compresses the whole on Save; Load unpacks it and restores
 * that state before playback. Each way has one walk over the fields that serves both writing and
 * reading, so the order in those walks is the file format.
 */
#include "devices/input_recorder.h"

#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "data/ds_map.h"
#include "data/file_locations.h"
#include "devices/io_state.h"
#include "platform/files.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/function_table.h"
#include "runtime/memory_manager.h"
#include "runtime/random.h"
#include "runtime/value.h"
#include "world/step_handlers.h"

// ---- Command-line file ----

namespace {

std::string s_cmdPath;
bool s_cmdRecord = false;
std::atomic<bool> s_cmdPlayback{false};  // cleared from another thread by IO_HandBackToTheDevices
std::FILE* s_cmdFile = nullptr;
std::atomic<bool> s_cmdEnded{false};  // read by other threads (IO_CommandLinePlaybackEnded)
uint8_t s_frame[IO_FRAME_RECORD_BYTES];

// Each field of the record in order: where it lives and its size.
struct Field {
    void* at;
    size_t bytes;
};

template <typename F>
void ForEachField(F&& visit) {
    IOState& s = g_IOState;
    // Fields are copied as raw memory, so the order and sizes here define the record. The sizes
    // must add up to IO_FRAME_RECORD_BYTES, the size of s_frame, since IO_RecordCommandLineFrame
    // fills that buffer without a bounds test.
    const Field fields[] = {
        {&s.lastChar, 4},
        {s.keyboardString, sizeof s.keyboardString},
        {&s.lastKey, 4},
        {&s.currentKey, 4},
        {s.keyDown, 256},
        {s.keyReleased, 256},
        {s.keyPressed, 256},
        {s.mouseLastButton, sizeof s.mouseLastButton},
        {s.mouseButton, sizeof s.mouseButton},
        {s.mouseDown, sizeof s.mouseDown},
        {s.mouseReleased, sizeof s.mouseReleased},
        {s.mousePressed, sizeof s.mousePressed},
        {s.wheelUp, 10},
        {s.wheelDown, 10},
        {s.cursorScreen, 8},
        {&s.mouseWindowX, 4},
        {&s.mouseWindowY, 4},
    };
    for (const Field& f : fields) visit(f);
}

}  // namespace

void IO_SetCommandLineFile(const char* path, bool record, bool playback) {
    s_cmdPath = path ? path : "";
    s_cmdPlayback = playback;
    // Playback wins when both are asked for, so a file about to be played is not opened in the
    // mode that empties it.
    s_cmdRecord = record && !playback;
}

void IO_OpenCommandLineFile() {
    IO_CloseCommandLineFile();
    if ((!s_cmdRecord && !s_cmdPlayback) || s_cmdPath.empty()) return;
    s_cmdFile = std::fopen(s_cmdPath.c_str(), s_cmdPlayback ? "rb" : "w+b");
    if (s_cmdFile) std::setvbuf(s_cmdFile, nullptr, _IONBF, 0);
    s_cmdEnded = false;
}

void IO_CloseCommandLineFile() {
    if (s_cmdFile) std::fclose(s_cmdFile);
    s_cmdFile = nullptr;
}

bool IO_CommandLinePlayback() {
    return s_cmdPlayback;
}
bool IO_CommandLineRecording() {
    return s_cmdRecord && s_cmdFile;
}

void IO_WriteFrameRecord(std::vector<uint8_t>* out) {
    ForEachField([out](const Field& f) {
        const auto* p = static_cast<const uint8_t*>(f.at);
        out->insert(out->end(), p, p + f.bytes);
    });
}

void IO_ReadFrameRecord(const uint8_t* data, size_t size) {
    size_t at = 0;
    ForEachField([&](const Field& f) {
        if (at + f.bytes > size) {
            // Jumping to the end makes all later fields fail this test too and keep their values.
            // Otherwise a record that ends inside the keyboard text would let the smaller lastKey
            // take its bytes from that text.
            at = size;
            return;
        }
        std::memcpy(f.at, data + at, f.bytes);
        at += f.bytes;
    });
    g_IOState.keyboardString[IO_TEXT_WORDS - 1] = 0;  // the text always ends inside its words
    // Device 0's position is recorded as the window position only.
    g_IOState.rawX[0] = g_IOState.mouseWindowX;
    g_IOState.rawY[0] = g_IOState.mouseWindowY;
}

void IO_PlayCommandLineFrame() {
    if (!s_cmdFile || s_cmdEnded) return;
    const size_t got = std::fread(s_frame, 1, sizeof s_frame, s_cmdFile);
    // The end shows only on the read after the last whole record: with three frames in the file,
    // the fourth call gets 0 bytes and sets the flag.
    if (got < sizeof s_frame) s_cmdEnded = true;
    IO_ReadFrameRecord(s_frame, got);
}

bool IO_CommandLinePlaybackEnded() { return !s_cmdPlayback || s_cmdEnded; }

void IO_HandBackToTheDevices() {
    // Playback is dropped only once its file has run out, so an early call changes nothing.
    if (s_cmdEnded) s_cmdPlayback = false;
}

void IO_RecordCommandLineFrame() {
    if (!s_cmdFile) return;
    size_t at = 0;
    ForEachField([&](const Field& f) {
        std::memcpy(s_frame + at, f.at, f.bytes);
        at += f.bytes;
    });
    std::fwrite(s_frame, 1, at, s_cmdFile);
    std::fflush(s_cmdFile);
}

// ---- The recorder ----

namespace {

// The buffers record and play are separate, each with its own have flag, while flags, frameCount
// and framesDone serve both directions. In flags, 1 takes device 0, 2 all devices and 4 the
// keyboard.
struct Recorder {
    std::string name;
    bool hasName = false;
    bool haveRecord = false;
    bool havePlay = false;
    std::vector<uint8_t> record;
    std::vector<uint8_t> play;
    size_t playPosition = 0;
    int32_t frameCount = 0;
    size_t frameCountPosition = 0;
    int32_t playSize = 0;
    int32_t flags = 0;
    int32_t framesDone = 0;
    bool playing = false;
    bool recording = false;
} s_rec;

void Log(const char* text) {
    g_DebugConsole->Output("%s", text);
}

void Put32(std::vector<uint8_t>& out, int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// Reads one int32 of the playback data; false (value unchanged) past its end.
bool Get32(int32_t* v) {
    if (s_rec.playPosition + 4 > s_rec.play.size()) {
        s_rec.playPosition = s_rec.play.size();
        return false;
    }
    const uint8_t* p = s_rec.play.data() + s_rec.playPosition;
    *v = static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24));
    s_rec.playPosition += 4;
    return true;
}

template <typename T>
void Read(T* field) {
    int32_t v;
    // Past the end of the data the field keeps its value; otherwise the int32 is converted to the
    // field's own type.
    if (Get32(&v)) *field = static_cast<T>(v);
}

int32_t DeviceCount(int32_t flags) {
    // Bit 2 outranks bit 1: flags 3 gives all devices, flags 4 none.
    return (flags & 2) ? IO_DEVICE_COUNT : (flags & 1) ? 1 : 0;
}

// Visits every value of a frame record in order: write or read through the same walk.
template <typename V>
void WalkFrame(int32_t flags, V&& value) {
    // Each value takes four bytes in the data whatever its field's size. Adding, dropping or
    // moving a line here changes the format, and INPUT_RECORDER_VERSION is what tells Load about
    // it.
    IOState& s = g_IOState;
    for (int32_t d = 0; d < DeviceCount(flags); ++d) {
        value(s.rawX[d]);
        value(s.rawY[d]);
        value(s.mouseLastButton[d]);
        value(s.mouseButton[d]);
        for (int32_t b = 0; b < IO_BUTTON_COUNT; ++b) {
            value(s.mouseDown[d][b]);
            value(s.mouseReleased[d][b]);
            value(s.mousePressed[d][b]);
        }
        value(s.wheelUp[d]);
        value(s.wheelDown[d]);
    }
    if (flags & 4) {
        value(s.lastKey);
        value(s.currentKey);
        for (int32_t k = 0; k < IO_KEY_COUNT; ++k) {
            value(s.keyDown[k]);
            value(s.keyReleased[k]);
            value(s.keyPressed[k]);
        }
        value(s.anyKeyPressedForced);
        value(s.anyKeyReleasedForced);
        value(s.anyKeyDownForced);
    }
}

bool Inflate(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    uint8_t chunk[16384];
    int status = Z_OK;
    // The unpacked size is not known beforehand, so the output grows by up to 16384 bytes a round
    // until zlib reports the end of the stream.
    while (status == Z_OK) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) break;
        out->insert(out->end(), chunk, chunk + (sizeof chunk - z.avail_out));
        // No input left and room still in the chunk means nothing more can come. The status is
        // still Z_OK here, so the function returns false; a full chunk goes round again because
        // zlib may hold more output.
        if (status == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;  // truncated stream
    }
    inflateEnd(&z);
    return status == Z_STREAM_END;
}

}  // namespace

namespace InputRecorder {

void StartRecording(int32_t flags) {
    if (s_rec.playing) return Log("Input already playing back, can't record\n");
    if (s_rec.recording) return Log("Input already recording, can't record\n");
    // A recording that is stopped but not yet written still owns the buffer, so a new one cannot
    // overwrite it.
    if (s_rec.haveRecord) return Log("Record buffer already set, can't record\n");
    s_rec.record.clear();
    s_rec.record.reserve(1024);
    s_rec.haveRecord = true;
    s_rec.recording = true;
    s_rec.flags = flags;
    s_rec.frameCount = 0;
    std::vector<uint8_t>& b = s_rec.record;
    RandomState random;
    // The generator's state goes into the header so that playback can draw the same random numbers
    // as the recorded run.
    Random_GetState(&random);
    Put32(b, INPUT_RECORDER_VERSION);
    Put32(b, static_cast<int32_t>(random.seed));
    Put32(b, static_cast<int32_t>(random.index));
    for (uint32_t word : random.state) Put32(b, static_cast<int32_t>(word));
    Put32(b, 0);
    // The count is not known yet: a zero goes in here and Save writes the final number over it.
    s_rec.frameCountPosition = b.size();
    Put32(b, 0);
    Put32(b, flags);
    // Only Load sets a name, so a recording made after a load carries the loaded one; otherwise a
    // single byte 0x04 takes its place. The zero after it ends the name for Load's scan.
    if (s_rec.hasName)
        b.insert(b.end(), s_rec.name.begin(), s_rec.name.end());
    else
        b.push_back(0x04);
    b.push_back(0);
    s_rec.framesDone = 0;
}

void RecordFrame() {
    if (!s_rec.recording) return Log("Not recording, can't record frame\n");
    if (!s_rec.haveRecord) return Log("Unable to find RecordBuffer, can't record frame\n");
    ++s_rec.frameCount;
    ++s_rec.framesDone;
    WalkFrame(s_rec.flags, [](auto& field) { Put32(s_rec.record, static_cast<int32_t>(field)); });
}

void Save(const char* name) {
    // Recording stops even if the save fails, but the buffer is released only after a successful
    // write, so Save can be called again; until then StartRecording refuses.
    s_rec.recording = false;
    if (!s_rec.haveRecord) return Log("Unable to find RecordBuffer, can't save recording\n");
    std::vector<uint8_t>& b = s_rec.record;
    const uint32_t count = static_cast<uint32_t>(s_rec.frameCount);
    for (int i = 0; i < 4; ++i) b[s_rec.frameCountPosition + i] = static_cast<uint8_t>(count >> (8 * i));
    // compressBound gives the worst case for the buffer; compress then lowers packedSize to the
    // bytes it used, and only those are written.
    uLongf packedSize = compressBound(static_cast<uLong>(b.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress(packed.data(), &packedSize, b.data(), static_cast<uLong>(b.size())) != Z_OK || packedSize == 0)
        return Log("Unable to Compress buffer\n");
    char path[LOADSAVE_MAX_PATH];
    std::string error;
    if (LoadSave_SavePath(path, sizeof path, name) != 0 || !path[0] ||
        !Files_WriteWholeSafely(path, packed.data(), packedSize, &error)) {
        g_DebugConsole->Output("Unable to save input playback %s %s\n", name ? name : "", error.c_str());
        return;
    }
    s_rec.record.clear();
    s_rec.record.shrink_to_fit();
    s_rec.haveRecord = false;
}

void Load(const char* name) {
    int32_t size = 0;
    // A file in the bundle hides one of the same name in the save area.
    uint8_t* data = LoadSave_ReadBundleFile(name, &size);
    if (!data) data = LoadSave_ReadSaveFile(name, &size);
    if (!data) {
        g_DebugConsole->Output("Unable to load file unable to playback input %s\n", name ? name : "");
        return;
    }
    // The data this replaces goes first.
    s_rec.play.clear();
    s_rec.play.shrink_to_fit();
    s_rec.havePlay = false;
    std::vector<uint8_t> plain;
    const bool inflated = Inflate(data, static_cast<size_t>(size), &plain);
    MemoryManager::Free(data);
    if (!inflated) {
        g_DebugConsole->Output("Unable to decompress input playback %s\n", name ? name : "");
        return;
    }
    s_rec.play = std::move(plain);
    s_rec.havePlay = true;
    s_rec.playPosition = 0;
    int32_t version = 0;
    if (!Get32(&version) || version != INPUT_RECORDER_VERSION) {
        g_DebugConsole->Output("Version mismatch in input playback %d to %d \n", version, INPUT_RECORDER_VERSION);
        return;
    }
    RandomState random;
    Random_GetState(&random);
    int32_t v = 0;
    const size_t headerEnd = 4 + 4 * 19 + 4 * 3;
    // The fixed header is 4 + 76 + 12 = 92 bytes, and the name needs at least its zero. The test
    // comes before Random_SetState, so a shorter file leaves the generator alone.
    if (s_rec.play.size() < headerEnd + 1) {
        g_DebugConsole->Output("Input playback %s is truncated\n", name ? name : "");
        s_rec.havePlay = false;
        return;
    }
    Get32(&v);
    random.seed = static_cast<uint32_t>(v);
    Get32(&v);
    random.index = static_cast<uint32_t>(v);
    for (uint32_t& word : random.state) {
        Get32(&v);
        word = static_cast<uint32_t>(v);
    }
    Random_SetState(&random);
    Get32(&v);  // reserved
    Get32(&s_rec.frameCount);
    Get32(&s_rec.flags);
    const size_t start = s_rec.playPosition;
    while (s_rec.playPosition < s_rec.play.size() && s_rec.play[s_rec.playPosition] != 0) ++s_rec.playPosition;
    s_rec.name.assign(reinterpret_cast<const char*>(s_rec.play.data() + start), s_rec.playPosition - start);
    s_rec.hasName = true;
    // Steps over the name's zero, which leaves playPosition on the first frame.
    if (s_rec.playPosition < s_rec.play.size()) ++s_rec.playPosition;
    s_rec.playSize = static_cast<int32_t>(s_rec.play.size());
    s_rec.framesDone = 0;
    g_DebugConsole->Output("Found input playback of %d frames \n", s_rec.frameCount);
}

void StartPlayback() {
    if (s_rec.playing) return Log("Input already playing back\n");
    if (s_rec.recording) return Log("Input already recording, can't playback\n");
    s_rec.playing = true;
}

void PlayFrame() {
    if (s_rec.recording) return Log("Recording, can't playback frame\n");
    if (!s_rec.havePlay) return Log("Unable to find PlayBuffer, can't playback frame\n");
    // Ends with 16 or fewer bytes left: for a playSize of 5000, from position 4984 on. The frame
    // count from the header plays no part. The signed casts let the difference go negative instead
    // of wrapping for a very small playSize.
    if (static_cast<int64_t>(s_rec.playPosition) >= static_cast<int64_t>(s_rec.playSize) - 16) {
        g_DebugConsole->Output("Ending playback as we have reached the end of the buffer %d\n", s_rec.playSize);
        s_rec.playing = false;
        const int32_t map = DsMap_CreateWithPairs(1, "type", 0.0, "ReplayPlaybackStopped");
        if (map >= 0) Async_PostEvent(ASYNC_SYSTEM_EVENT, map);
        return;
    }
    ++s_rec.framesDone;
    // The walk must use the flags the recording was made with, which Load took from the header, or
    // values would land in the wrong fields.
    WalkFrame(s_rec.flags, [](auto& field) { Read(&field); });
}

bool Recording() {
    return s_rec.recording;
}
bool Playing() {
    return s_rec.playing;
}
int32_t FrameCount() {
    return s_rec.frameCount;
}
const std::vector<uint8_t>& RecordedBytes() {
    return s_rec.record;
}
void Reset() {
    // Drops both buffers and the loaded name, so an unsaved recording is lost.
    s_rec = Recorder{};
}

}  // namespace InputRecorder

namespace {

void F_PvkRecordInputPlayback(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    InputRecorder::StartRecording(Arg_GetInt32(args, 0));
}
void F_PvkSaveInputPlayback(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    InputRecorder::Save(Arg_GetString(args, 0));
}
void F_PvkInputPlayback(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    // Load runs first, as it sets the position, flags and random state that the frames depend on.
    InputRecorder::Load(Arg_GetString(args, 0));
    InputRecorder::StartPlayback();
}

const BuiltinDef kRecorder[] = {
    {"pvk_record_input_playback", F_PvkRecordInputPlayback, 1},
    {"pvk_save_input_playback", F_PvkSaveInputPlayback, 1},
    {"pvk_input_playback", F_PvkInputPlayback, 1},
};

}  // namespace

void InputRecorder_Register() {
    Function_AddGroup(kRecorder, static_cast<int32_t>(sizeof kRecorder / sizeof kRecorder[0]));
}
