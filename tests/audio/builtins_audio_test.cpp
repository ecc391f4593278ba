// The audio built-ins called through the real function table, on the null audio device
// stepped by hand: argument counts and result kinds, -noaudio, plays and their optional
// arguments, the built-ins the game calls, neutral values and errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "audio/al_device.h"
#include "audio/audio_test_support.h"
#include "audio/audio_core.h"
#include "audio/audio_core_internal.h"
#include "audio/builtins_audio.h"
#include "audio/ogg_stream.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/builtins_buffer.h"
#include "data/ds_map.h"
#include "data/temp_folders.h"
#include "gamedata/gamedata_view.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/function_table.h"
#include "runtime/object.h"
#include "runtime/shared_string.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/script_errors.h"
#include "tools/gamedata/audio_chunks.h"
#include "runtime/timing.h"

namespace {

using gamedata::SoundDef;
using testsupport::CallBuiltin;
using testsupport::ErrorOf;

using audiotest::CollectEvent;
using audiotest::g_clock;
using audiotest::g_events;
using audiotest::OpenHandOutput;
using audiotest::ReadClock;
using Event = audiotest::PostedEvent;

// One mono 16-bit wave at 48000 Hz whose samples all hold 1000, so Wave(48000) lasts exactly one
// second. The constant level means no part of a play is silent by accident.
std::vector<uint8_t> Wave(int32_t frames) {
    std::vector<int16_t> samples(static_cast<size_t>(frames), 1000);
    return gamedata::MakeWave(1, 16, 48000, gamedata::PcmBytes(samples));
}

// Runs the encoder program named by the build macro OGG_FIXTURE_ENCODER to write a tone to a
// temporary file, reads it back whole and deletes it. A failed run gives an empty vector instead
// of a test failure, so the caller has to check for empty before using the bytes.
std::vector<uint8_t> EncodeOgg(int channels, int rate, int frames) {
    const std::string path = std::filesystem::temp_directory_path() / "zanther_builtins_tone.ogg";
    const std::string command = std::string(OGG_FIXTURE_ENCODER) + " " + std::to_string(channels) + " " +
                                std::to_string(rate) + " " + std::to_string(frames) + " " + path;
    std::vector<uint8_t> bytes;
    if (std::system(command.c_str()) != 0) return bytes;
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

// Accepts both kinds, so a check doesn't depend on whether a built-in wrote undefined into its
// result or left the result unset.
bool IsUndefined(const RValue& v) { return v.Kind() == KIND_UNDEFINED || v.Kind() == KIND_UNSET; }
// A result of another kind is reported as a failure, but the test goes on with whatever the real
// member holds. Results that are int32 or bool by design, such as an emitter index, are therefore
// checked through Kind() with i32 or real, not through this helper.
double Real(const RValue& v) {
    EXPECT_EQ(v.Kind(), KIND_REAL);
    return v.real;
}

// Struct_InitObject works on a value, not on a bare object, so the new object is wrapped in an
// RValue just for that call. The caller gets the plain pointer and wraps it again with StructValue
// when it is passed as an argument.
VXObjectBase* NewStruct() {
    VXObjectBase* s = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    RValue v;
    v.obj = s;
    v.kind = KIND_OBJECT;
    Struct_InitObject(&v);
    return s;
}
// Both the pointer and the kind must be set: without KIND_OBJECT the callee would not see the
// pointer as an object.
RValue StructValue(VXObjectBase* object) {
    RValue v;
    v.obj = object;
    v.kind = KIND_OBJECT;
    return v;
}
RValue Str(const char* text) {
    RValue v;
    RValue_SetString(&v, text);
    return v;
}

// Each test picks its audio switches and then calls Start itself, because start-up has to run
// after those switches are set. SetUp therefore loads no sounds and opens no device; it only puts
// the shared globals into a known state, and TearDown undoes them.
class AudioBuiltins : public ::testing::Test {
protected:
    // The function table outlives the suite, so the built-ins are registered only if a lookup
    // doesn't find them yet. Registering again on a second run in the same process would add them
    // twice.
    static void SetUpTestSuite() {
        int32_t id = -1;
        if (!Function_Find("audio_play_sound", &id)) Function_Sound_Init();
    }
    void SetUp() override {
        // The old console pointers are saved before the captures replace them; TearDown needs them
        // to put the globals back.
        savedDebug = g_DebugConsole;
        savedRelease = g_ReleaseConsole;
        g_DebugConsole = &log;
        g_ReleaseConsole = &output;
        // Every test starts from the same time, so fades and frame steps don't depend on how far
        // an earlier test moved the shared clock.
        g_clock = 1000000;
        Timer_SetSource(ReadClock);
        alcSetOutputOpener(OpenHandOutput);
        // These two are process-wide switches. A test that wants audio off changes them after
        // SetUp and before Start.
        Audio_SetEnabled(true);
        Audio_SetNoAudioOption(false);
        Ogg_SetThreadStartFails(true);  // the main thread services the Ogg voices
        // The event list is shared by all tests in the program, and several tests check its exact
        // size.
        g_events.clear();
    }
    // The order matters. The main bus pointer is read while the manager can still be reached,
    // audio is shut down next, and only then are the buffers and the bus object freed, since
    // running voices may still refer to them until the shutdown.
    void TearDown() override {
        VXObjectBase* main = g_AudioBusManager ? g_AudioBusManager->mainBus : nullptr;
        Audio_Shutdown();
        Buffer_FreeAll();  // the buffers sounds were made from (their uses released above)
        if (main) VXObjectBase::Free(main, false);
        alcSetOutputOpener(nullptr);
        Audio_SetNoAudioOption(false);
        Audio_SetEnabled(true);
        Ogg_SetThreadStartFails(false);
        Timer_SetSource(nullptr);
        // The captures are members of the fixture and die with it, so the global console pointers
        // must stop pointing at them here. Doing it last lets the shutdown above still write into
        // the captures.
        g_DebugConsole = savedDebug;
        g_ReleaseConsole = savedRelease;
    }
    // Sounds "snd_0".. of 48000 frames (group 0), then the audio start-up.
    void Start(int32_t count = 2, std::vector<uint8_t> ogg = {}) {
        // The two lists run in step: entry i of sounds names entry i of audo through audoIndex.
        // With the default count of 2 that gives snd_0 and snd_1 as sounds 0 and 1.
        std::vector<std::optional<SoundDef>> sounds;
        std::vector<std::vector<uint8_t>> audo;
        for (int32_t i = 0; i < count; ++i) {
            sounds.push_back(SoundDef{.name = "snd_" + std::to_string(i), .audoIndex = i});
            audo.push_back(Wave(48000));
        }
        if (!ogg.empty()) {
            // The compressed sound comes after the plain ones, so its sound id and its data index
            // both equal count.
            sounds.push_back(SoundDef{.name = "snd_ogg", .kind = gamedata::SOUND_COMPRESSED, .audoIndex = count});
            audo.push_back(ogg);
        }
        gamedata::GameDataWriter writer;
        gamedata::AddAudioChunks(writer, {}, sounds, audo);
        std::string why;
        auto built = writer.Build(&why);
        // The ASSERT macros return from the function they stand in, which is why Start returns
        // void. A failure here ends Start and not the calling test.
        ASSERT_TRUE(built) << why;
        // The image moves into a fixture member because the view below points straight into its
        // bytes. As a local it would be gone when Start returns, while sounds could still be
        // reading from it.
        image = std::move(*built);
        GameDataView view(image.bytes.data(), image.bytes.size());
        // Only the two audio chunks are passed to the loaders, in the order they have in the
        // image; other chunks are skipped. The chunk record is rebuilt field by field because the
        // writer and the loader use different types for it.
        for (const gamedata::ChunkInfo& c : image.chunks) {
            GameDataChunk chunk;
            chunk.offset = c.offset;
            chunk.payloadOffset = c.payloadOffset;
            chunk.size = c.size;
            if (c.tag == "SOND") {
                ASSERT_TRUE(Audio_Load(view, chunk));
            }
            if (c.tag == "AUDO") {
                ASSERT_TRUE(Audio_WAVs(view, chunk));
            }
        }
        // Start-up comes after both chunks are loaded, and it is also run by the tests that have
        // switched audio off, so they cover the same path.
        Audio_Init();
        Audio_PrepareSounds();
    }
    // Valid only once Start has made a context current, because the lookup goes through that
    // context without checking it.
    NullAudioOutput* Device() { return audiotest::HandOutput(); }
    // One game frame: audio ticks at the current clock, the device then mixes the asked number of
    // periods, and the clock moves last. A change made just before Frame is thus ticked with no
    // time passed since. With the default of 0 periods the device isn't touched.
    void Frame(int32_t periods = 0) {
        Audio_Tick();
        if (periods) Device()->Pull(periods);
        g_clock += 16667;
    }
    // Finds the voice record by its id. A stopped voice can still be in the list with active 0, so
    // a non-null result doesn't prove that the voice is playing. An unknown id gives nullptr,
    // which most callers dereference directly after asserting that the play succeeded.
    CNoise* Voice(double id) {
        for (CNoise* v : g_Audio.voices)
            if (v->voiceId == static_cast<uint32_t>(id)) return v;
        return nullptr;
    }
    // Goes from the script's voice id to the voice record, then to its source handle, then to the
    // source in the current context. This lets a test check what reached the mixer and not just
    // what the voice record says.
    ALsource* SourceOf(double id) {
        CNoise* v = Voice(id);
        return v ? AL_FindSource(alcGetCurrentContext(), VoiceSource(v)) : nullptr;
    }

    testsupport::CaptureConsole log, output;
    tagIConsole* savedDebug = nullptr;
    tagIConsole* savedRelease = nullptr;
    // Holds the bytes that the loaded chunks were read from for the whole test.
    gamedata::GameDataImage image;
};

// A count of -1 marks a built-in that accepts a varying number of arguments. audio_play_sound, its
// _at and _on forms and audio_effect_create check their minimum themselves and raise their own
// errors, which other tests here look at.
TEST_F(AudioBuiltins, EveryBuiltinIsRegisteredWithItsArgumentCount) {
    const std::map<std::string, int32_t> counts = {
        {"audio_play_sound", -1}, {"audio_play_sound_at", -1}, {"audio_play_sound_on", -1},
        {"audio_play_sound_ext", 1}, {"audio_stop_sound", 1}, {"audio_stop_all", 0}, {"audio_pause_all", 0},
        {"audio_resume_all", 0}, {"audio_is_playing", 1}, {"audio_sound_gain", 3}, {"audio_master_gain", 1},
        {"audio_create_stream", 1}, {"audio_sound_pitch", 2}, {"audio_set_master_gain", 2},
        {"audio_listener_set_orientation", 7}, {"audio_listener_orientation", 6}, {"audio_emitter_get_vz", 1},
        {"audio_emitter_position", 4}, {"audio_effect_create", -1}, {"audio_group_set_gain", 3},
        {"audio_sync_group_debug", 1}, {"MCI_command", 1}, {"audio_play_music", 2}, {"audio_music_gain", 2},
        {"audio_music_is_playing", 0}, {"lin_to_db", 1}, {"db_to_lin", 1}, {"audio_get_listener_count", 0},
        {"audio_sound_get_audio_group", 1}, {"audio_emitter_get_bus", 1}, {"audio_bus_create", 0},
        {"audio_create_buffer_sound", 6}, {"audio_free_buffer_sound", 1}, {"audio_create_play_queue", 3},
        {"audio_queue_sound", 4}, {"audio_free_play_queue", 1},
    };
    for (const auto& [name, count] : counts) {
        int32_t id = -1;
        // This is an ASSERT because the id would stay -1 for a missing name, and the entry lookup
        // below must not be given that.
        ASSERT_TRUE(Function_Find(name.c_str(), &id)) << name;
        EXPECT_EQ(Function_EntryAt(id)->argumentCount, count) << name;
    }
}

// The nine built-ins the game calls, the way the game uses them: a looping stream faded out
// step by step and stopped, plays, pauses, the master gain.
TEST_F(AudioBuiltins, TheGamesAudioRoadRunsEndToEnd) {
    // Three seconds of stereo sound, long enough that the looping music doesn't reach its end
    // during the few frames stepped below.
    const std::vector<uint8_t> tone = EncodeOgg(2, 44100, 3 * 44100);
    ASSERT_FALSE(tone.empty());
    // The stream is opened by bare file name, so the file is written into the program folder that
    // this object provides. It must stay in scope until the stream is destroyed at the end of the
    // test.
    TempFolders folders;
    std::ofstream(folders.Program() + "music.ogg", std::ios::binary)
        .write(reinterpret_cast<const char*>(tone.data()), static_cast<std::streamsize>(tone.size()));
    Start();
    EXPECT_EQ(Real(CallBuiltin("audio_create_stream", {Str("missing.ogg")})), -1);
    EXPECT_TRUE(log.Has("audio_create_stream : could not file file 'missing.ogg'\n"));
    const double stream = Real(CallBuiltin("audio_create_stream", {Str("music.ogg")}));
    // Ids are split into ranges by kind: loaded sounds count from 0, buffer sounds from 100000,
    // play queues from 200000 and streams from 300000, while voices lie above 400000. That is how
    // one built-in can take either a sound or a voice.
    EXPECT_EQ(stream, 300000);

    const double music = Real(CallBuiltin("audio_play_sound", {RValue(stream), RValue(10), RValue(true)}));
    ASSERT_GT(music, 400000);
    EXPECT_EQ(Voice(music)->loop, 1);
    Frame(1);
    EXPECT_EQ(Real(CallBuiltin("audio_is_playing", {RValue(music)})), 1);
    EXPECT_EQ(Real(CallBuiltin("audio_is_playing", {RValue(stream)})), 1);  // any voice of the sound

    // A fade to 0 over 100 ms, stepped frame by frame.
    EXPECT_TRUE(IsUndefined(CallBuiltin("audio_sound_gain", {RValue(music), RValue(0), RValue(100)})));
    // The voice was played without a gain argument, so it starts from the default of 1.
    float last = 1.0f;
    // The clock is moved before Frame as well as inside it. Without the extra step the first tick
    // would run at the same time the fade was set, and the gain could not have dropped yet. The
    // ticks run 16667, 50001, 83335 and 116669 clock units after the call. More rounds would fail,
    // because a gain that has reached 0 can't go lower.
    for (int i = 0; i < 4; ++i) {
        g_clock += 16667;
        Frame(1);
        const float now = Voice(music)->gain.current;
        EXPECT_LT(now, last) << "frame " << i;
        last = now;
    }
    for (int i = 0; i < 4; ++i) Frame(1);
    EXPECT_EQ(Voice(music)->gain.current, 0.0f);
    // The voice's gain has to arrive at its source too, since the source is what the mixer reads.
    EXPECT_EQ(SourceOf(music)->gain, 0.0f);

    // A sound effect beside it; pause and resume everything; the master gain.
    const double effect = Real(CallBuiltin("audio_play_sound", {RValue(0), RValue(1), RValue(false)}));
    // Voice ids grow from one play to the next; the check also rules out the -1 of a refused play.
    ASSERT_GT(effect, music);
    // No frame runs between the pause and the check, so the source's state must change within the
    // call itself. The same holds for the resume.
    CallBuiltin("audio_pause_all");
    EXPECT_EQ(SourceOf(effect)->state, AL_PAUSED);
    CallBuiltin("audio_resume_all");
    EXPECT_EQ(SourceOf(effect)->state, AL_PLAYING);
    // A negative master gain is stored as 0, not ignored: the value read back is 0 and not the
    // previous gain.
    CallBuiltin("audio_master_gain", {RValue(-3)});
    EXPECT_EQ(Real(CallBuiltin("audio_get_master_gain", {RValue(0)})), 0);
    CallBuiltin("audio_master_gain", {RValue(0.5)});
    EXPECT_EQ(Real(CallBuiltin("audio_get_master_gain", {RValue(0)})), 0.5);

    // Stopping the music posts its end event with was_stopped; audio_stop_all the rest.
    EXPECT_TRUE(IsUndefined(CallBuiltin("audio_stop_sound", {RValue(music)})));
    // The stop is given a few frames to finish before the voice is expected to be gone and its end
    // event to be posted.
    for (int i = 0; i < 4; ++i) Frame(1);
    EXPECT_EQ(Real(CallBuiltin("audio_is_playing", {RValue(music)})), 0);
    bool ended = false;
    // Other events may be in the list and need not have a sound_id, so the key is looked for
    // before it is read. For this event sound_id holds the voice's id, not the sound's.
    for (const Event& e : g_events)
        if (e.reals.count("sound_id") && e.reals.at("sound_id") == music) ended = e.reals.at("was_stopped") == 1;
    EXPECT_TRUE(ended);
    // Stopping one voice must leave the others alone; the effect lasts one second, so it is still
    // running here.
    EXPECT_EQ(Real(CallBuiltin("audio_is_playing", {RValue(effect)})), 1);
    CallBuiltin("audio_stop_all");
    for (int i = 0; i < 4; ++i) Frame(1);
    // Asking by sound id 0 covers every voice of that sound, so this also fails if some other
    // voice of it were left playing.
    EXPECT_EQ(Real(CallBuiltin("audio_is_playing", {RValue(0)})), 0);
    EXPECT_EQ(Real(CallBuiltin("audio_destroy_stream", {RValue(stream)})), 1);
}

TEST_F(AudioBuiltins, PlayArgumentsAreReadByTheirExactCount) {
    Start();
    // Script errors become exceptions while this object lives, which is what lets ErrorOf return
    // their text. Any call outside ErrorOf that raises an error would fail the test.
    testsupport::VariableTablesScope tables;
    EXPECT_EQ(ErrorOf([] { CallBuiltin("audio_play_sound", {RValue(0), RValue(1)}); }),
              "audio_play_sound requires at least 3 arguments");
    // The refused call must not leave a voice playing.
    EXPECT_TRUE(g_Audio.voices.empty() || !g_Audio.voices[0]->active);

    // Eight arguments read none of the options.
    const double eight = Real(CallBuiltin("audio_play_sound", {RValue(0), RValue(1), RValue(false), RValue(0.25),
                                                               RValue(0.5), RValue(2), RValue(4), RValue(9)}));
    // The optional arguments are matched by exact count, so one argument too many drops all of
    // them. The values checked below are the defaults; an offset of -1 in the voice record means
    // that none was given.
    ASSERT_GT(eight, 0);
    EXPECT_EQ(Voice(eight)->gain.target, 1.0f);
    EXPECT_EQ(Voice(eight)->offset, -1.0f);
    EXPECT_EQ(Voice(eight)->pitch, 1.0f);
    EXPECT_EQ(Voice(eight)->listenerMask, 1);
    // Seven read all; a gain of -2 plays at 0.
    const double seven = Real(CallBuiltin(
        "audio_play_sound", {RValue(0), RValue(1), RValue(false), RValue(-2), RValue(0.5), RValue(2), RValue(4)}));
    EXPECT_EQ(Voice(seven)->gain.target, 0.0f);
    EXPECT_EQ(Voice(seven)->offset, 0.5f);
    EXPECT_EQ(Voice(seven)->pitch, 2.0f);
    EXPECT_EQ(Voice(seven)->listenerMask, 4);
    // An explicit offset of -1 starts at 0, not at the sound's track position; undefined keeps
    // the default.
    CallBuiltin("audio_sound_set_track_position", {RValue(1), RValue(0.5)});
    const double fromZero =
        Real(CallBuiltin("audio_play_sound", {RValue(1), RValue(1), RValue(false), RValue(), RValue(-1)}));
    EXPECT_EQ(Voice(fromZero)->gain.target, 1.0f);
    EXPECT_EQ(Voice(fromZero)->offset, 0.0f);
    EXPECT_FLOAT_EQ(Real(CallBuiltin("audio_sound_get_track_position", {RValue(fromZero)})), 0.0f);
    const double fromTrack = Real(CallBuiltin("audio_play_sound", {RValue(1), RValue(1), RValue(false)}));
    EXPECT_FLOAT_EQ(Real(CallBuiltin("audio_sound_get_track_position", {RValue(fromTrack)})), 0.5f);

    // At a position: nine needed, options for exactly 10 to 13.
    EXPECT_EQ(ErrorOf([] { CallBuiltin("audio_play_sound_at", std::vector<RValue>(8, RValue(0))); }),
              "audio_play_sound_at requires at least 9 arguments");
    // Ten arguments, the smallest count that carries an option. The sixth, 50, is the maximum
    // distance and the tenth, 0.5, is the gain, as the two checks after the call confirm.
    std::vector<RValue> at = {RValue(0), RValue(1), RValue(2), RValue(3), RValue(4), RValue(50), RValue(2),
                              RValue(false), RValue(1), RValue(0.5)};
    const double positioned = Real(CallBuiltin("audio_play_sound_at", at));
    EXPECT_EQ(SourceOf(positioned)->maxDistance, 50.0f);
    EXPECT_EQ(Voice(positioned)->gain.target, 0.5f);
    at.insert(at.end(), {RValue(0), RValue(1), RValue(1), RValue(1)});  // 14: none read
    EXPECT_EQ(Voice(Real(CallBuiltin("audio_play_sound_at", at)))->gain.target, 1.0f);

    // On an emitter: four needed; the mask defaults to the emitter's.
    EXPECT_EQ(ErrorOf([] { CallBuiltin("audio_play_sound_on", {RValue(0), RValue(0), RValue(false)}); }),
              "audio_play_sound_on requires at least 4 arguments");
    const RValue emitter = CallBuiltin("audio_emitter_create");
    // An emitter index comes back as int32 and not as a real, so it is read through i32.
    ASSERT_EQ(emitter.Kind(), KIND_INT32);
    CallBuiltin("audio_emitter_set_listener_mask", {emitter, RValue(6)});
    // Exactly four arguments, so no mask is given and the emitter's 6 is used, where a plain play
    // would use 1.
    const double on = Real(CallBuiltin("audio_play_sound_on", {emitter, RValue(0), RValue(false), RValue(1)}));
    EXPECT_EQ(Voice(on)->listenerMask, 6);
    EXPECT_EQ(Voice(on)->emitter, Audio_GetEmitter(emitter.i32));

    // The option struct: kind 2 with an emitter, 1 with a position, else 0.
    VXObjectBase* options = NewStruct();
    options->PutReal("sound", 0);
    options->PutReal("gain", 0.25);
    const double plain = Real(CallBuiltin("audio_play_sound_ext", {StructValue(options)}));
    EXPECT_EQ(Voice(plain)->gain.target, 0.25f);
    EXPECT_EQ(SourceOf(plain)->relative, 1);
    VXObjectBase* position = NewStruct();
    position->PutReal("x", 7);
    options->PutObject("position", position);
    EXPECT_EQ(SourceOf(Real(CallBuiltin("audio_play_sound_ext", {StructValue(options)})))->relative, 0);
    // Only the fact that an error is raised is checked here, not its text.
    EXPECT_NE(ErrorOf([] { CallBuiltin("audio_play_sound_ext", {RValue(3)}); }), "");
    // An unknown sound gives -1 and no script error; an error would escape as an exception, since
    // this call is outside ErrorOf.
    EXPECT_EQ(Real(CallBuiltin("audio_play_sound", {RValue(77), RValue(1), RValue(false)})), -1);
}

// audio_channel_num: its one argument is the number of voices, rounded up to a multiple of 4.
TEST_F(AudioBuiltins, ChannelNumSetsTheVoiceCount) {
    Start();
    // Drops what start-up wrote, so that the exact comparison below sees only the line from this
    // call.
    log.Take();
    EXPECT_TRUE(IsUndefined(CallBuiltin("audio_channel_num", {RValue(10)})));
    // 10 is not a multiple of 4, so it goes up to the next one, 12.
    EXPECT_EQ(Audio_SourceCount(), 12);
    EXPECT_EQ(log.Take(), "Audio setting channel count to 12\n");
}

TEST_F(AudioBuiltins, NoAudioReturnsUndefinedExceptTheFewThatIgnoreIt) {
    // Both switches must be set before Start, so that start-up already runs under them.
    Audio_SetNoAudioOption(true);
    Audio_SetEnabled(false);
    Start();
    const RValue available = CallBuiltin("audio_system_is_available");
    EXPECT_EQ(available.Kind(), KIND_BOOL);
    EXPECT_EQ(available.real, 1.0);
    EXPECT_EQ(CallBuiltin("audio_system_is_initialised").Kind(), KIND_BOOL);
    EXPECT_EQ(Real(CallBuiltin("audio_sound_is_playable", {RValue(0)})), 0);
    const RValue mci = CallBuiltin("MCI_command", {Str("play cdaudio")});
    EXPECT_STREQ(mci.AsCStringOrEmpty(), "");
    // The kind is checked beside the text, because an empty text by itself doesn't show that the
    // result really is a string.
    EXPECT_EQ(mci.Kind(), KIND_STRING);
    // From here to the end of the test nothing may be logged. That includes
    // audio_music_is_playing, which writes a deprecation line when audio is on.
    log.Take();
    for (const char* name : {"audio_play_sound", "audio_is_playing", "lin_to_db", "db_to_lin", "audio_get_name",
                             "audio_create_stream", "audio_emitter_exists", "audio_debug"}) {
        // audio_play_sound gets three arguments to meet its own minimum and the rest get one; only
        // audio_create_stream is given text.
        std::vector<RValue> args(name == std::string("audio_play_sound") ? 3 : 1, RValue(0));
        if (name == std::string("audio_create_stream")) args[0] = Str("x.ogg");
        EXPECT_TRUE(IsUndefined(CallBuiltin(name, args))) << name;
    }
    EXPECT_TRUE(IsUndefined(CallBuiltin("audio_music_is_playing")));
    EXPECT_TRUE(IsUndefined(CallBuiltin("audio_get_listener_count")));
    EXPECT_EQ(log.Text(), "");
}

// Under -noaudio the group's built-ins return at once: they read no argument (text where a number
// belongs raises nothing), log nothing and leave the result undefined; five ignore the switch.
TEST_F(AudioBuiltins, NoAudioBuiltinsReadNoArgument) {
    Audio_SetNoAudioOption(true);
    Audio_SetEnabled(false);
    Start();
    testsupport::VariableTablesScope tables;
    log.Take();
    const std::set<std::string> ignoring = {"audio_system_is_available", "audio_system_is_initialised",
                                            "audio_sound_is_playable", "audio_stop_recording", "MCI_command"};
    // The loop relies on registration order: the ids from audio_play_sound to
    // audio_music_is_playing are treated as one unbroken block of audio built-ins. A built-in
    // registered outside these two ends would not be covered.
    int32_t first = -1, last = -1;
    ASSERT_TRUE(Function_Find("audio_play_sound", &first));
    ASSERT_TRUE(Function_Find("audio_music_is_playing", &last));
    int32_t tried = 0;
    for (int32_t id = first; id <= last; ++id) {
        const BuiltinFunctionEntry* entry = Function_EntryAt(id);
        const std::string name = entry->Name();
        if (ignoring.contains(name)) continue;
        // A count of 0 or -1 is raised to one argument, so built-ins with no fixed count are also
        // handed a text they would choke on if they read it.
        const std::vector<RValue> args(static_cast<size_t>(std::max(entry->argumentCount, 1)), Str("x"));
        RValue result;
        EXPECT_EQ(ErrorOf([&] { result = CallBuiltin(name.c_str(), args); }), "") << name;
        EXPECT_TRUE(IsUndefined(result)) << name;
        // Taking the log on each pass empties it, so a stray line is blamed on the built-in that
        // wrote it.
        EXPECT_EQ(log.Take(), "") << name;
        ++tried;
    }
    // The total also guards the list of exceptions: if one of its five names were misspelt or lay
    // outside the range, one more built-in would have been tried and the numbers would differ.
    EXPECT_EQ(tried, last - first + 1 - static_cast<int32_t>(ignoring.size()));
}

TEST_F(AudioBuiltins, DisabledAudioGivesNeutralValuesWithoutErrors) {
    // Unlike the -noaudio tests, the option itself stays off here. The built-ins do run, and they
    // give defined neutral results instead of undefined.
    Audio_SetEnabled(false);
    Start();
    testsupport::VariableTablesScope tables;
    EXPECT_EQ(Real(CallBuiltin("audio_system")), 0);
    EXPECT_EQ(CallBuiltin("audio_emitter_create").i32, -1);
    // The same missing emitter is treated in three ways: setting its position does nothing,
    // reading its pitch or mask gives the default of 1, and asking for its bus still raises an
    // error.
    EXPECT_EQ(ErrorOf([] { CallBuiltin("audio_emitter_position", {RValue(3), RValue(0), RValue(0), RValue(0)}); }), "");
    EXPECT_EQ(Real(CallBuiltin("audio_emitter_get_pitch", {RValue(3)})), 1);
    EXPECT_EQ(CallBuiltin("audio_emitter_get_listener_mask", {RValue(3)}).i32, 1);
    EXPECT_EQ(ErrorOf([] { CallBuiltin("audio_emitter_get_bus", {RValue(3)}); }),
              "Audio emitter with index 3 does not exist!\n");
    EXPECT_TRUE(IsUndefined(CallBuiltin("audio_bus_create")));
    // No name is given although the loaded data does define sound 0.
    EXPECT_STREQ(CallBuiltin("audio_get_name", {RValue(0)}).AsCStringOrEmpty(), "<undefined>");
    EXPECT_EQ(Real(CallBuiltin("audio_sound_get_gain", {RValue(0)})), 0);
    EXPECT_EQ(Real(CallBuiltin("audio_sound_get_pitch", {RValue(0)})), 1);
    EXPECT_EQ(Real(CallBuiltin("audio_listener_get_data", {RValue(0)})), -1);
    EXPECT_EQ(Real(CallBuiltin("audio_get_master_gain", {RValue(0)})), 0);
}

TEST_F(AudioBuiltins, EmittersListenerAndNeutralValues) {
    Start();
    testsupport::VariableTablesScope tables;
    EXPECT_EQ(ErrorOf([] { CallBuiltin("audio_emitter_gain", {RValue(5), RValue(1)}); }),
              "Audio emitter with index 5 does not exist!\n");
    // A negative pitch is dropped before the emitter is looked up, so index 5 raises no error
    // here, whereas the gain call above does.
    EXPECT_EQ(ErrorOf([] { CallBuiltin("audio_emitter_pitch", {RValue(5), RValue(-1)}); }), "");
    EXPECT_EQ(ErrorOf([] { CallBuiltin("audio_emitter_get_bus", {RValue(5)}); }),
              "Audio emitter with index 5 does not exist!\n");
    const RValue exists = CallBuiltin("audio_emitter_exists", {RValue(5)});
    EXPECT_EQ(exists.Kind(), KIND_BOOL);
    EXPECT_EQ(exists.real, 0.0);

    const RValue e = CallBuiltin("audio_emitter_create");
    // The six values all differ, so two swapped axes, or a position mixed up with a velocity,
    // would show in the loop below.
    CallBuiltin("audio_emitter_position", {e, RValue(1), RValue(2), RValue(3)});
    CallBuiltin("audio_emitter_velocity", {e, RValue(4), RValue(5), RValue(6)});
    const std::vector<std::pair<const char*, double>> axes = {{"audio_emitter_get_x", 1}, {"audio_emitter_get_y", 2},
                                                              {"audio_emitter_get_z", 3}, {"audio_emitter_get_vx", 4},
                                                              {"audio_emitter_get_vy", 5}, {"audio_emitter_get_vz", 6}};
    for (const auto& [name, value] : axes) EXPECT_EQ(Real(CallBuiltin(name, {e})), value) << name;
    // Gain and pitch treat a negative value differently: the gain becomes 0, while the pitch keeps
    // its earlier value, here the initial 1.
    CallBuiltin("audio_emitter_gain", {e, RValue(-1)});
    EXPECT_EQ(Real(CallBuiltin("audio_emitter_get_gain", {e})), 0);
    CallBuiltin("audio_emitter_pitch", {e, RValue(-1)});
    EXPECT_EQ(Real(CallBuiltin("audio_emitter_get_pitch", {e})), 1);
    // Only a negative pitch is ignored: 0 is stored, and kept against a later negative one.
    CallBuiltin("audio_emitter_pitch", {e, RValue(0)});
    EXPECT_EQ(Real(CallBuiltin("audio_emitter_get_pitch", {e})), 0);
    CallBuiltin("audio_emitter_pitch", {e, RValue(-0.5)});
    EXPECT_EQ(Real(CallBuiltin("audio_emitter_get_pitch", {e})), 0);

    // Buses: struct results, undefined names no bus, a non-bus object is a type error.
    const RValue bus = CallBuiltin("audio_bus_create");
    ASSERT_EQ(bus.Kind(), KIND_OBJECT);
    CallBuiltin("audio_emitter_bus", {e, bus});
    EXPECT_EQ(CallBuiltin("audio_emitter_get_bus", {e}).obj, bus.obj);
    RValue emitters = CallBuiltin("audio_bus_get_emitters", {bus});
    ASSERT_EQ(emitters.Kind(), KIND_ARRAY);
    ASSERT_EQ(emitters.arr->Length(), 1);
    // The array holds the emitter's index as a real, although audio_emitter_create returned it as
    // int32.
    EXPECT_EQ(Real(*emitters.arr->At(0)), e.i32);
    // Undefined in place of a bus gives an empty array, not an undefined result, so a script can
    // go through it without a check.
    EXPECT_EQ(CallBuiltin("audio_bus_get_emitters", {RValue()}).arr->Length(), 0);
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("audio_emitter_bus", {e, StructValue(NewStruct())}); }),
              "audio_emitter_bus argument 2 incorrect type (struct) needs to be an AudioBus");
    CallBuiltin("audio_emitter_bus", {e, RValue()});  // stays where it is
    EXPECT_EQ(CallBuiltin("audio_emitter_get_bus", {e}).obj, bus.obj);
    // Clearing a bus doesn't leave its emitters without one; they go back to the main bus.
    CallBuiltin("audio_bus_clear_emitters", {bus});
    EXPECT_EQ(CallBuiltin("audio_emitter_get_bus", {e}).obj, g_AudioBusManager->mainBus);

    // Effects: a type outside 0-6 gives undefined.
    EXPECT_EQ(ErrorOf([] { CallBuiltin("audio_effect_create"); }), "audio_effect_create requires at least 1 argument");
    EXPECT_EQ(CallBuiltin("audio_effect_create", {RValue(1)}).Kind(), KIND_OBJECT);
    EXPECT_TRUE(IsUndefined(CallBuiltin("audio_effect_create", {RValue(7)})));

    // The listener: one, index 0 only.
    EXPECT_EQ(Real(CallBuiltin("audio_get_listener_count")), 1);
    EXPECT_EQ(Real(CallBuiltin("audio_get_listener_info", {RValue(1)})), -1);
    EXPECT_EQ(Real(CallBuiltin("audio_listener_get_data", {RValue(1)})), -1);
    EXPECT_EQ(Real(CallBuiltin("audio_get_master_gain", {RValue(1)})), 0);
    // audio_listener_get_data returns the id of a new map. CollectEvent is borrowed to read that
    // map and destroy it, with the event list as its scratch space. The list is cleared first, so
    // events posted before this call are lost to the test. The values are returned as a copy.
    const auto listener = [&] {
        const int32_t data = static_cast<int32_t>(Real(CallBuiltin("audio_listener_get_data", {RValue(0)})));
        g_events.clear();
        CollectEvent(0, data);
        return g_events.back().reals;
    };
    CallBuiltin("audio_listener_set_position", {RValue(0), RValue(3), RValue(4), RValue(5)});
    EXPECT_EQ(listener()["y"], 4);
    // A voice's listener mask reaches its source; a sound id has none (1) and takes none.
    const RValue voice = CallBuiltin("audio_play_sound", {RValue(0), RValue(1), RValue(false)});
    ASSERT_GT(Real(voice), 0);
    CallBuiltin("audio_sound_set_listener_mask", {voice, RValue(6)});
    EXPECT_EQ(Real(CallBuiltin("audio_sound_get_listener_mask", {voice})), 6);
    EXPECT_EQ(SourceOf(Real(voice))->listenerMask, 6u);
    CallBuiltin("audio_sound_set_listener_mask", {RValue(0), RValue(4)});
    EXPECT_EQ(Real(CallBuiltin("audio_sound_get_listener_mask", {RValue(0)})), 1);
    EXPECT_EQ(Real(CallBuiltin("audio_sound_get_listener_mask", {voice})), 6);
    // The up direction still has its starting value, since only the position has been set so far.
    EXPECT_EQ(listener()["up_y"], 1);
    // The index-0 setters and the setters without an index move the one listener; another index
    // changes nothing.
    CallBuiltin("audio_listener_set_velocity", {RValue(0), RValue(1), RValue(2), RValue(3)});
    // Looking along -z with up along +x differs from the starting up direction, so the change can
    // be seen in the full comparison below.
    CallBuiltin("audio_listener_set_orientation",
                {RValue(0), RValue(0), RValue(0), RValue(-1), RValue(1), RValue(0), RValue(0)});
    for (const char* name : {"audio_listener_set_position", "audio_listener_set_velocity"})
        CallBuiltin(name, {RValue(1), RValue(9), RValue(9), RValue(9)});
    CallBuiltin("audio_listener_set_orientation",
                {RValue(1), RValue(9), RValue(9), RValue(9), RValue(9), RValue(9), RValue(9)});
    std::map<std::string, double> want = {{"x", 3},        {"y", 4},        {"z", 5},        {"vx", 1},
                                          {"vy", 2},       {"vz", 3},       {"lookat_x", 0}, {"lookat_y", 0},
                                          {"lookat_z", -1}, {"up_x", 1},     {"up_y", 0},     {"up_z", 0}};
    // Comparing whole maps checks all twelve values at once and also shows that the map has no
    // other numeric key.
    EXPECT_EQ(listener(), want);
    CallBuiltin("audio_listener_position", {RValue(6), RValue(7), RValue(8)});
    CallBuiltin("audio_listener_velocity", {RValue(-1), RValue(-2), RValue(-3)});
    CallBuiltin("audio_listener_orientation", {RValue(1), RValue(0), RValue(0), RValue(0), RValue(0), RValue(1)});
    want = {{"x", 6},        {"y", 7},    {"z", 8},    {"vx", -1},   {"vy", -2},   {"vz", -3},
            {"lookat_x", 1}, {"lookat_y", 0}, {"lookat_z", 0}, {"up_x", 0}, {"up_y", 0}, {"up_z", 1}};
    EXPECT_EQ(listener(), want);

    // Pitch limits, falloff model, loops, groups.
    const double v = Real(CallBuiltin("audio_play_sound", {RValue(0), RValue(1), RValue(false)}));
    // A voice's pitch is held between limits instead of being refused: 0 comes back as 0.0039 and
    // 1000 as 256. The lower limit is 0.0039 itself; 1/256, which is 0.00390625, is too far off to
    // pass this comparison.
    CallBuiltin("audio_sound_pitch", {RValue(v), RValue(0)});
    EXPECT_FLOAT_EQ(Real(CallBuiltin("audio_sound_get_pitch", {RValue(v)})), 0.0039f);
    CallBuiltin("audio_sound_pitch", {RValue(v), RValue(1000)});
    EXPECT_FLOAT_EQ(Real(CallBuiltin("audio_sound_get_pitch", {RValue(v)})), 256.0f);
    CallBuiltin("audio_sound_loop", {RValue(v), RValue(true)});
    EXPECT_EQ(CallBuiltin("audio_sound_get_loop", {RValue(v)}).Kind(), KIND_BOOL);
    EXPECT_EQ(CallBuiltin("audio_sound_get_loop", {RValue(v)}).real, 1.0);
    // The loop flag was set on one voice, so the sound it plays still reports false.
    EXPECT_EQ(CallBuiltin("audio_sound_get_loop", {RValue(0)}).real, 0.0);
    log.Take();
    CallBuiltin("audio_falloff_set_model", {RValue(9)});
    EXPECT_EQ(log.Text(), "Attempting to set audio falloff to unknown model\n");
    // The unknown model is reported in the log but stored all the same.
    EXPECT_EQ(Audio_GetFalloffModel(), 9);
    const RValue group = CallBuiltin("audio_sound_get_audio_group", {RValue(1)});
    EXPECT_EQ(group.Kind(), KIND_INT32);
    EXPECT_EQ(group.i32, 0);
    // A sound that doesn't exist has group -1, which can't be confused with the default group 0.
    EXPECT_EQ(CallBuiltin("audio_sound_get_audio_group", {RValue(50)}).i32, -1);
    RValue assets = CallBuiltin("audio_group_get_assets", {RValue(0)});
    ASSERT_EQ(assets.arr->Length(), 2);
    EXPECT_EQ(assets.arr->At(1)->Kind(), KIND_INT32);
    EXPECT_EQ(assets.arr->At(1)->i32, 1);
    // A voice id gives the name of the sound it plays, while an unknown id gives a placeholder
    // text and raises no error.
    EXPECT_STREQ(CallBuiltin("audio_get_name", {RValue(v)}).AsCStringOrEmpty(), "snd_0");
    EXPECT_STREQ(CallBuiltin("audio_get_name", {RValue(99)}).AsCStringOrEmpty(), "<undefined>");
}

TEST_F(AudioBuiltins, ConversionsDebugModeMusicAndTheStatusEvent) {
    Start();
    // Gain in decibels is 20 times the base-10 logarithm, so 0.1 gives 20 x -1 = -20, and the next
    // line goes back the same way.
    EXPECT_DOUBLE_EQ(Real(CallBuiltin("lin_to_db", {RValue(0.1)})), -20.0);
    EXPECT_DOUBLE_EQ(Real(CallBuiltin("db_to_lin", {RValue(-20)})), 0.1);
    EXPECT_EQ(Real(CallBuiltin("audio_debug", {RValue(1)})), 0);
    EXPECT_EQ(Audio_GetDebug(), 16u);
    CallBuiltin("audio_sync_group_debug", {RValue(2)});
    // The sync group display replaces the flag set by audio_debug and doesn't add to it: the
    // result is 32, not 16 + 32 = 48. Passing -1 then clears the flags.
    EXPECT_EQ(Audio_GetDebug(), 32u);
    EXPECT_EQ(Audio_DebugSyncGroup(), 2);
    CallBuiltin("audio_sync_group_debug", {RValue(-1)});
    EXPECT_EQ(Audio_GetDebug(), 0u);
    log.Take();
    EXPECT_TRUE(IsUndefined(CallBuiltin("audio_play_music", {RValue(0), RValue(0)})));
    EXPECT_EQ(Real(CallBuiltin("audio_music_is_playing")), 0);
    // The text is compared whole, so each call must log exactly one line, in the order in which
    // they were made.
    EXPECT_EQ(log.Text(), "audio_play_music :: deprecated function\naudio_music_is_playing :: deprecated function\n");

    Audio_PostSystemStatusEvent();
    // The event is there without a frame being run, and the size of 1 shows that nothing else was
    // posted since SetUp.
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].subtype, 75);
    EXPECT_EQ(g_events[0].texts["event_type"], "audio_system_status");
    EXPECT_EQ(g_events[0].texts["status"], "available");
}

// ---- buffer sounds and play queues --------------------------------------------------------------

// A fixed buffer over `size` bytes, all used.
int32_t FixedBuffer(int32_t size, uint8_t fill = 0x80) {
    // The block is handed to the buffer table and not freed here; TearDown clears the table after
    // the audio shutdown. The default fill 0x80 is the middle of the unsigned 8-bit range, so such
    // a buffer plays as silence.
    auto* bytes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    std::memset(bytes, fill, static_cast<size_t>(size));
    return Buffer_CreateFromMemory(bytes, size, true, eBuffer_Fixed, 1);
}
// A buffer that no longer exists gives -99, which no expected count equals, so the check fails
// with a message instead of crashing on a null pointer.
int32_t PendingUses(int32_t buffer) { return Buffer_Get(buffer) ? Buffer_Get(buffer)->m_pendingUses : -99; }

TEST_F(AudioBuiltins, BufferSoundsLengthsRefusalsAndTheBuffersUse) {
    Start();
    int32_t id = -1;
    // This test also calls buffer_delete, which the audio registration doesn't bring in, so the
    // buffer built-ins are added if they are not in the table yet.
    if (!Function_Find("buffer_delete", &id)) Buffer_RegisterBuiltins();
    testsupport::VariableTablesScope tables;
    // Both sizes make one second. 44100 bytes of 8-bit mono at 44100 Hz are 44100 frames, and
    // 88200 bytes of 16-bit stereo are 88200 / 4 = 22050 frames, which is one second at 22050 Hz.
    const int32_t mono = FixedBuffer(44100), stereo = FixedBuffer(88200);
    auto create = [](int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length, int32_t channels) {
        return Real(CallBuiltin("audio_create_buffer_sound", {RValue(buffer), RValue(format), RValue(rate),
                                                              RValue(offset), RValue(length), RValue(channels)}));
    };
    const double a = create(mono, 1, 44100, 0, 0, 0);  // length 0: to the end
    const double b = create(stereo, 4, 22050, 0, 88200, 1);
    EXPECT_EQ(a, 100000);
    EXPECT_EQ(b, 100001);
    EXPECT_FLOAT_EQ(Real(CallBuiltin("audio_sound_length", {RValue(a)})), 1.0f);
    EXPECT_FLOAT_EQ(Real(CallBuiltin("audio_sound_length", {RValue(b)})), 1.0f);
    // The channels argument is a layout code and not a count: 1 was passed and the sound has 2
    // channels.
    EXPECT_EQ(Audio_GetSound(100001)->channels, 2);
    EXPECT_EQ(Audio_GetSound(100000)->sampleRate, 44100);
    EXPECT_EQ(PendingUses(mono), 1);

    // Rates clamp to [8000, 48000]; an odd offset into 16-bit data plays; a voice of it runs.
    const double low = create(mono, 1, 10, 0, 800, 0), high = create(mono, 1, 96000, 0, 800, 0);
    EXPECT_EQ(Audio_GetSound(static_cast<int32_t>(low))->sampleRate, 8000);
    EXPECT_EQ(Audio_GetSound(static_cast<int32_t>(high))->sampleRate, 48000);
    const double odd = create(stereo, 4, 48000, 1, 4000, 0);
    ASSERT_GE(odd, 100000);
    const double voice = Real(CallBuiltin("audio_play_sound", {RValue(odd), RValue(1), RValue(false)}));
    ASSERT_GT(voice, 400000);
    Frame(1);
    // The two uses are those of the two sounds made from the buffer; the voice playing one of them
    // adds none.
    EXPECT_EQ(PendingUses(stereo), 2);

    // A buffer under a buffer sound cannot be deleted.
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("buffer_delete", {RValue(mono)}); }),
              "Cannot delete buffer, it's in use by 3 others");
    EXPECT_EQ(Real(CallBuiltin("audio_free_buffer_sound", {RValue(a)})), 1);
    // Freeing the same id again, or an id that was never given out, returns 0 and must not release
    // the buffer a second time.
    EXPECT_EQ(Real(CallBuiltin("audio_free_buffer_sound", {RValue(a)})), 0);
    EXPECT_EQ(Real(CallBuiltin("audio_free_buffer_sound", {RValue(123456)})), 0);
    EXPECT_EQ(Real(CallBuiltin("audio_free_buffer_sound", {RValue(odd)})), 1);  // stops its voice
    // The voice record can still be found after the stop, so its active flag is what shows that it
    // ended. No frame has run since the sound was freed.
    EXPECT_EQ(Voice(voice)->active, 0);
    EXPECT_EQ(PendingUses(stereo), 1);
    EXPECT_EQ(PendingUses(mono), 2);

    // Script errors, and the refusals written to the log.
    EXPECT_EQ(ErrorOf([&] { create(mono, 2, 44100, 0, 0, 0); }),
              "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
    EXPECT_EQ(ErrorOf([&] { create(mono, 1, 44100, 0, 0, 3); }),
              "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
    // One buffer of a refused type, and one of an accepted type into which nothing has been
    // written.
    const int32_t grow = Buffer_Create(16, eBuffer_Grow, 1), empty = Buffer_Create(16, eBuffer_Fixed, 1);
    // One refused call: the arguments that vary, and the text the log must contain. Rate and
    // channels are the same for all rows and are filled in by the loop.
    struct Refusal {
        int32_t buffer, format, offset, length;
        const char* line;
    };
    // The last two rows test the limits of the data. 44000 + 101 = 44101 asks for one byte more
    // than the 44100 there are, and 3 bytes are not a whole number of 16-bit mono frames of 2
    // bytes.
    const Refusal refusals[] = {
        {77, 1, 0, 0, "audio_create_buffer_sound: Invalid buffer id: 77\n"},
        {grow, 1, 0, 0, "audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n"},
        {empty, 1, 0, 0, "is empty\n"},
        {mono, 1, 44000, 101, "not enough data in buffer to create sound with offset 44000 length 101"},
        {stereo, 4, 0, 3, "can't create buffer from this data - please check the parameters"},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(create(r.buffer, r.format, 44100, r.offset, r.length, 0), -1) << r.line;
        EXPECT_TRUE(log.Has(r.line)) << r.line;
    }
    // A refused call must not keep a use of the buffer, or the buffer could never be deleted.
    EXPECT_EQ(PendingUses(stereo), 1);
}

TEST_F(AudioBuiltins, PlayQueuesPostAnEventPerFinishedBuffer) {
    Start();
    testsupport::VariableTablesScope tables;
    EXPECT_EQ(ErrorOf([] { CallBuiltin("audio_create_play_queue", {RValue(1), RValue(48000), RValue(5)}); }),
              "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
    EXPECT_EQ(ErrorOf([] { CallBuiltin("audio_create_play_queue", {RValue(8), RValue(48000), RValue(0)}); }),
              "audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
    const double queue = Real(CallBuiltin("audio_create_play_queue", {RValue(1), RValue(48000), RValue(0)}));
    EXPECT_EQ(queue, 200000);
    EXPECT_TRUE(log.Has("create queue 200000\n"));
    // A queue made at 4000 keeps it; its buffer sounds are clamped to 8000.
    const double slow = Real(CallBuiltin("audio_create_play_queue", {RValue(1), RValue(4000), RValue(0)}));
    EXPECT_EQ(Audio_GetSound(static_cast<int32_t>(slow))->sampleRate, 4000);

    // 1600 bytes of 8-bit mono at 48000 Hz last 1/30 of a second, short enough for a buffer to
    // finish within a few periods.
    const int32_t first = FixedBuffer(1600), second = FixedBuffer(1600), third = FixedBuffer(1600);
    auto enqueue = [](double q, int32_t buffer) {
        return Real(CallBuiltin("audio_queue_sound", {RValue(q), RValue(buffer), RValue(0), RValue(0)}));
    };
    EXPECT_EQ(enqueue(200077, first), -1);
    EXPECT_TRUE(log.Has("audio_queue_buffer_sound: Invalid queue id: 200077\n"));
    // This is the first data queued in the test, so its buffer sound gets id 100000, the one
    // looked up in the next line.
    ASSERT_GT(enqueue(slow, third), 400000);
    EXPECT_EQ(Audio_GetSound(100000)->sampleRate, 8000);
    const double voice = enqueue(queue, first);
    ASSERT_GT(voice, 400000);
    // Later data joins the voice that the first call made, so the whole queue plays as one voice.
    EXPECT_EQ(enqueue(queue, second), voice);
    EXPECT_EQ(PendingUses(first), 1);

    // Nothing plays until the queue is played; then each finished buffer posts its event.
    for (int i = 0; i < 3; ++i) Frame(1);
    EXPECT_TRUE(g_events.empty());
    // Looping is asked for on purpose: the source must still not loop, since repeated data would
    // never count as finished and would never be handed back.
    const double played = Real(CallBuiltin("audio_play_sound", {RValue(queue), RValue(1), RValue(true)}));
    ASSERT_GT(played, 400000);
    EXPECT_EQ(SourceOf(played)->looping, 0);
    // Stops at the first event, so that only the first buffer has finished and the second is still
    // queued for the checks on freeing below.
    for (int i = 0; i < 3 && g_events.empty(); ++i) Frame(1);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].subtype, 74);
    EXPECT_EQ(g_events[0].reals.at("queue_id"), 200000);
    EXPECT_EQ(g_events[0].reals.at("buffer_id"), first);
    EXPECT_EQ(g_events[0].reals.at("queue_shutdown"), 0);
    // The use is released by the time the event can be read, so a script may delete or refill the
    // buffer when it gets the event.
    EXPECT_EQ(PendingUses(first), 0);
    EXPECT_EQ(PendingUses(second), 1);

    // Freeing the queue returns what is still queued, with queue_shutdown 1.
    g_events.clear();
    EXPECT_EQ(Real(CallBuiltin("audio_free_play_queue", {RValue(queue)})), 1);
    EXPECT_EQ(Real(CallBuiltin("audio_free_play_queue", {RValue(queue)})), 0);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].reals.at("buffer_id"), second);
    EXPECT_EQ(g_events[0].reals.at("queue_shutdown"), 1);
    EXPECT_EQ(PendingUses(second), 0);
    EXPECT_EQ(Real(CallBuiltin("audio_is_playing", {RValue(played)})), 0);
}

// Freeing a buffer sound still queued on a play queue stops the queue's voice; every buffer is
// handed back once and each buffer's use is released once.
TEST_F(AudioBuiltins, FreeingAQueuedBufferSoundStopsTheQueue) {
    Start();
    const double queue = Real(CallBuiltin("audio_create_play_queue", {RValue(4), RValue(48000), RValue(1)}));
    // 6400 bytes of 16-bit stereo are 1600 frames, again 1/30 of a second.
    const int32_t first = FixedBuffer(6400), second = FixedBuffer(6400);
    CallBuiltin("audio_queue_sound", {RValue(queue), RValue(first), RValue(0), RValue(0)});
    const double voice = Real(CallBuiltin("audio_queue_sound", {RValue(queue), RValue(second), RValue(0), RValue(0)}));
    CallBuiltin("audio_play_sound", {RValue(queue), RValue(1), RValue(false)});
    // A tick without mixing: the queue is started, but neither buffer can have finished, so both
    // are still queued when the sound is freed.
    Frame(0);
    // Makes sure that id 100001, freed in the next line, is the sound made from the second buffer.
    ASSERT_EQ(g_Audio.bufferSounds[1]->bufferIndex, second);
    EXPECT_EQ(Real(CallBuiltin("audio_free_buffer_sound", {RValue(100001)})), 1);
    EXPECT_EQ(PendingUses(first), 0);
    EXPECT_EQ(PendingUses(second), 0);
    // Freeing one queued sound ends the whole queue voice, so the first buffer comes back too,
    // although its own sound was not the one named.
    EXPECT_EQ(g_events.size(), 2u);
    for (const Event& e : g_events) EXPECT_EQ(e.reals.at("queue_shutdown"), 1);
    EXPECT_EQ(Audio_GetSound(100000), nullptr);
    EXPECT_EQ(Real(CallBuiltin("audio_is_playing", {RValue(voice)})), 0);
    for (int i = 0; i < 3; ++i) Frame(1);
    // Running on must not hand the same buffers back a second time.
    EXPECT_EQ(g_events.size(), 2u);
    // The queue takes new data on its voice again.
    EXPECT_GT(Real(CallBuiltin("audio_queue_sound", {RValue(queue), RValue(first), RValue(0), RValue(0)})), 400000);
    // The queue itself outlived the stop, and queuing the first buffer again takes exactly one new
    // use of it.
    EXPECT_EQ(PendingUses(first), 1);
}

}  // namespace
