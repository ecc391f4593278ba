// The built runner on games whose sequences come from the game data and whose Create event (of
// the one instance of obj_main, as bytecode) calls the sequence built-ins and reads and writes
// the sequence objects' properties as a game would. Every checked value is printed as one line
// "> <label>: <value>"; an error caught around a statement prints "> <label>: caught <message>".
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/code_builders.h"
#include "support/runner_process.h"
#include "tools/gamedata/bytecode_assembler.h"
#include "tools/gamedata/gamedata_writer.h"
#include "tools/gamedata/sequence_chunk.h"
#include "tools/gamedata/sprite_writer.h"

namespace {

namespace fs = std::filesystem;
using gamedata::AddSequenceChunk;
using gamedata::BytecodeAssembler;
using gamedata::GameDataWriter;
using gamedata::SeqTrack;
using gamedata::SequenceDef;
using gamedata::SpriteDef;
using Asm = gamedata::Var;

using namespace testsupport::code;

// ---- A small expression and statement builder over the assembler ----

// [items...]
Code Array(std::vector<Code> items) { return Call("@@NewZSCArray@@", std::move(items)); }
// object.member[index]
Code Element(Code object, const std::string& member, int32_t index) {
    // The arguments are captured by copy because the returned lambda runs later, when Run emits
    // the statements, long after this call has ended. The same piece can then also be emitted more
    // than once.
    return [object, member, index](BytecodeAssembler& a, GameDataWriter& w) {
        object(a, w);
        // The index has to land above the object on the stack: the indexed stack-top access that
        // follows takes both from there. For Element(s, "tracks", 0) this emits the code of s,
        // then the integer 0, then the read of tracks.
        a.PushInt(index);
        a.PushVar(Asm::On(gamedata::SEL_STACKTOP, member).Indexed());
    };
}

// Each test builds its statements as Code values, which do nothing until Run hands them an
// assembler and a writer. Run judges nothing about the exit code: a test sees only the printed
// lines and the log, and a game that fails to load comes back as an empty list.
class SequenceE2E : public testsupport::RunnerProcessTest {
protected:
    SequenceE2E() : RunnerProcessTest("zanther_seq_") {}

    // Runs the statements as obj_main's Create event; returns the "> " lines (prefix dropped) and
    // every other output line in *log.
    std::vector<std::string> Run(const std::vector<Code>& statements,
                                 const std::function<void(GameDataWriter&)>& setUp = {}, std::string* log = nullptr) {
        GameDataWriter w;
        w.variableCounts = {.globals = 4, .instances = 32, .maxLocals = 4};
        // An empty std::function throws when it is called, hence the check for tests that pass no
        // setUp. It runs before the Create code and obj_main are added, so the scripts and chunks
        // it brings are already in the writer by then.
        if (setUp) setUp(w);
        BytecodeAssembler create;
        // All statements go into one assembler and so become one event body. A variable set by an
        // early Let is therefore still there for every later statement of the same list.
        for (const Code& s : statements) s(create, w);
        std::string error;
        w.AddCode(create.Entry("zsc_Object_obj_main_Create_0", 0, 0, 0, &error));
        // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and cannot
        // be used in a function that returns a vector.
        EXPECT_EQ(error, "");
        w.AddObject({.name = "obj_main", .events = {{gamedata::EV_CREATE, 0, "zsc_Object_obj_main_Create_0"}}});
        // Object 0 is obj_main only while setUp adds no object of its own; an object added there
        // would take that index, and the statements would not run.
        w.AddRoom({.name = "rm_main", .instances = {{.x = 8, .y = 6, .object = 0}}});
        // The qualification is needed: the Run of this class hides the inherited one, which takes
        // the command line instead of statements.
        const testsupport::RunResult r = RunnerProcessTest::Run({"-game", Write(w), "-headless"});
        // Standard error is appended after standard output, so the log holds both streams, but the
        // order of lines between the two is lost.
        return testsupport::ShownLines(r.out + r.err, log);
    }
};

// The sequences of the game data: seq_game (index 0) with a text track and an event method.
void GameSequences(GameDataWriter& w) {
    SequenceDef s;
    s.name = "seq_game";
    s.length = 30;
    SeqTrack text{.kind = gamedata::SEQ_TEXT, .name = "caption"};
    // The second test reads this keyframe back as a map and checks how many entries it has.
    text.keyframes = {{4, 2, true, false, {{.channel = 0, .text = "hi", .wrap = 1, .alignment = 0x102, .font = 3}}}};
    SeqTrack audio{.kind = gamedata::SEQ_AUDIO, .name = "sound"};
    audio.keyframes = {{1, 1, false, false, {{.channel = 0, .index = 2, .emitter = 5, .mode = 1}}}};
    SeqTrack frames{.kind = gamedata::SEQ_SPRITE_FRAMES, .name = "frames"};
    frames.keyframes = {{0, 1, false, false, {{.channel = 0, .index = 0}}}};
    SeqTrack actors{.kind = gamedata::SEQ_INSTANCE, .name = "actors"};
    // Both channels name object 0. The expected "objects: 1" relies on this repetition:
    // sequence_get_objects lists an object once however many channels use it.
    actors.keyframes = {{0, 1, false, false, {{.channel = 0, .index = 0}, {.channel = 1, .index = 0}}}};
    // The tests index the script's list, which is reversed, so tracks[0] is frames and tracks[3]
    // is actors. Reordering, adding or removing a track here shifts those indexes and changes the
    // 4 in the expected out-of-range message.
    s.tracks = {actors, text, audio, frames};
    // Since the other two keys bind nothing, the entry with key 3 is the one behind event_step
    // reading as a method, while event_create must still read -1.
    s.functions = {{3, "on_step"}, {9, "on_step"}, {-1, "on_step"}};  // 9 and -1 name no event
    // The first moment names a script that exists, the second one that does not. They give the
    // bound and the unbound case of the "event" member.
    s.moments = {{2, 1, false, false, {{0, {"on_step"}}}}, {3, 1, false, false, {{0, {"nothing"}}}}};
    AddSequenceChunk(w, {s});
    BytecodeAssembler body;
    // The script only has to exist so that events and moments can bind to it; no checked line
    // prints its 7. The conversion is there because Ret returns a variable-typed value, not a
    // double.
    body.PushD(7);
    body.Conv(gamedata::T_D, gamedata::T_V);
    body.Ret(gamedata::T_V);
    std::string error;
    w.AddCode(body.Entry("zsc_Script_on_step", 0, 0, 0, &error));
    // This name is what the sequence's functions and moments refer to, while the code name ties
    // the script to the entry added just above. Both have to match exactly.
    w.AddScript({.name = "on_step", .code = "zsc_Script_on_step"});
}

// The game data of the second test: a sprite whose frames are a sequence, and timelines with a hole.
void SpriteAndTimelines(GameDataWriter& w) {
    GameSequences(w);
    SpriteDef sprite{.name = "spr_seq"};
    // This sequence is stored inside the sprite and is not added to the sequence chunk, so index 0
    // still means seq_game. The two origins differ so that a mix-up of x and y would show:
    // sprite_get_xoffset must give 16, not 24.
    sprite.sequence = SequenceDef{.name = "frames", .playbackSpeed = 12, .speedType = 1, .xorigin = 16, .yorigin = 24};
    w.AddChunk("SPRT", gamedata::BuildSpriteChunk({sprite}));
    w.AddTimeline({"tl_a", {}});
    // The hole takes a slot between the two timelines without being one: three slots, but the
    // expected timelineCount is 2.
    w.AddTimelineHole();
    w.AddTimeline({"tl_c", {}});
}

// Covers reads and writes through script properties. A loopmode of 3 is refused with a log line
// and reads back 0, while 2.9 is cut to 2. Before the collection, d and kf are overwritten with 0,
// so the track in r is the only path left to the keyframe; without that, the kept value would
// prove nothing about the collector.
TEST_F(SequenceE2E, ScriptViewsSpriteSequencesAndTheCollector) {
    // These are recipes for reading the variables, not their values. Each use emits a fresh read,
    // which is why they can be made before the Let that fills them.
    const Code s = Self("s"), r = Self("r");
    std::string log;
    const std::vector<std::string> shown = Run(
        {
            Let("s", Call("sequence_get", {Num(0)})),
            SetMember(s, "loopmode", Num(3)),
            Show("loopmode 3", Member(s, "loopmode")),
            SetMember(s, "loopmode", Num(2.9)),
            Show("loopmode 2.9", Member(s, "loopmode")),
            Show("first track", Member(Element(s, "tracks", 0), "name")),
            Try("track 5", Show("no track", Element(s, "tracks", 5))),
            Let("g", Call("sequence_track_new", {Num(11)})),
            Show("group keyframes", Member(Self("g"), "keyframes")),
            Try("group keyframes write", SetMember(Self("g"), "keyframes", Num(3))),
            Let("k", Call("sequence_keyframedata_new", {Num(4)})),
            SetMember(Self("k"), "color", Array({Num(1), Num(1), Num(0), Num(0)})),
            Show("alpha", Element(Self("k"), "color", 0)),
            Show("green", Element(Self("k"), "colour", 2)),
            // A track reachable only from this script keeps its keyframes and keys through a collection.
            Let("r", Call("sequence_track_new", {Num(3)})),
            Let("kf", Call("sequence_keyframe_new", {Num(3)})),
            Let("d", Call("sequence_keyframedata_new", {Num(3)})),
            SetMember(Self("d"), "value", Num(2.5)),
            SetMember(Self("kf"), "channels", Array({Self("d")})),
            SetMember(r, "keyframes", Array({Self("kf")})),
            Let("d", Num(0)),
            Let("kf", Num(0)),
            Do(Call("gc_collect")),
            Show("kept value", Member(Element(Element(r, "keyframes", 0), "channels", 0), "value")),
            // The sprite's own sequence gives its speed and origin.
            Show("sprite speed", Call("sprite_get_speed", {Num(0)})),
            Show("sprite speed type", Call("sprite_get_speed_type", {Num(0)})),
            Do(Call("sprite_set_speed", {Num(0), Num(40), Num(0)})),
            Show("set speed", Call("sprite_get_speed", {Num(0)})),
            Show("sprite origin", Call("sprite_get_xoffset", {Num(0)})),
            Show("timelines", Member(Call("debug_event", {Text("ResourceCounts"), Num(1)}), "timelineCount")),
            // Moments naming a function call it through their "event" member; others keep -1.
            Let("m", Member(Call("sequence_get", {Num(0)}), "momentKeyframes")),
            Show("moment bound", Call("is_method", {Member(Element(At("m", 0), "channels", 0), "event")})),
            Show("moment unbound", Member(Element(At("m", 1), "channels", 0), "event")),
        },
        SpriteAndTimelines, &log);
    // A caught error prints under the label of its Try, and the Show inside it prints nothing, so
    // there is a "track 5" line but no "no track" line. The colour is written through "color" and
    // its third element read through "colour", so both spellings must reach the same data.
    const std::vector<std::string> expected = {
        "loopmode 3: 0",
        "loopmode 2.9: 2",
        "first track: frames",
        "track 5: caught trying to access index 5 from an array with 4 elements",
        "group keyframes: -1",
        "group keyframes write: caught Track data is corrupted",
        "alpha: 1",
        "green: 0",
        "kept value: 2.50",
        "sprite speed: 12",
        "sprite speed type: 1",
        "set speed: 40",
        "sprite origin: 16",
        "timelines: 2",
        "moment bound: 1",
        "moment unbound: -1",
    };
    EXPECT_EQ(shown, expected);
    // The refused loopmode raises no script error, so it can't appear among the shown lines; the
    // log is the place where the refusal is visible.
    EXPECT_NE(log.find("Trying to set loopmode property of sequence to out-of-bounds value 3.000000\n"),
              std::string::npos)
        << log;
}

// Pairs each accepted call with a refused one. A made sequence can be destroyed, one from the game
// data cannot and must still exist afterwards. The override call is tried with two arguments, then
// with three where the first is a sequence and not a running instance of one, to reach two
// different errors.
TEST_F(SequenceE2E, ResourceBuiltinsCreateQueryAndRefuse) {
    const Code s = Self("s");
    const std::vector<std::string> shown = Run(
        {
            Let("s", Call("sequence_create")),
            Show("new name", Call("sequence_get_name", {s})),
            Do(Call("sequence_fps", {s, Num(-5)})),
            Show("fps -5", Call("sequence_get_fps", {s})),
            Do(Call("sequence_length", {s, Num(2.7)})),
            Show("length 2.7", Call("sequence_get_length", {s})),
            Do(Call("sequence_name", {s, Text("made")})),
            Show("exists", Call("sequence_exists", {s})),
            Show("by name", Call("asset_get_index", {Text("seq_game")})),
            Show("type", Call("asset_get_type", {Text("seq_game")})),
            Show("game name", Call("sequence_get_name", {Num(0)})),
            Show("struct not a sequence", Call("sequence_exists", {Call("@@NewObject@@")})),
            Try("destroy game", Do(Call("sequence_destroy", {Num(0)}))),
            Show("still there", Call("sequence_exists", {Num(0)})),
            Try("track 12", Do(Call("sequence_track_new", {Num(12)}))),
            Try("track 15", Do(Call("sequence_track_new", {Num(15)}))),
            Let("tracks", Call("sequence_get_tracks", {Num(0)})),
            Show("track count", Call("array_length", {Self("tracks")})),
            // The list runs in the reverse of the record's order: frames, sound, caption.
            Show("first track", Call("sequence_track_get_name", {At("tracks", 0)})),
            Show("sprite-frames key", Call("sequence_track_get_keyframe", {At("tracks", 0), Num(0)})),
            Show("audio map size",
                 Call("ds_map_size", {Call("sequence_track_get_keyframe", {At("tracks", 1), Num(0)})})),
            Show("text map size",
                 Call("ds_map_size", {Call("sequence_track_get_keyframe", {At("tracks", 2), Num(0)})})),
            Show("step method", Call("is_method", {Member(Call("sequence_get", {Num(0)}), "event_step")})),
            Show("create member", Member(Call("sequence_get", {Num(0)}), "event_create")),
            Try("override count", Do(Call("sequence_instance_override_object", {Num(1), Num(2)}))),
            Try("override instance", Do(Call("sequence_instance_override_object", {s, Num(2), Num(3)}))),
            Show("objects", Call("array_length", {Call("sequence_get_objects", {Num(0)})})),
            Try("destroy made", Do(Call("sequence_destroy", {s}))),
            Show("made gone", Call("sequence_exists", {s})),
        },
        GameSequences);
    // "destroy made" has no line here on purpose: Try prints only when an error is caught, so a
    // line for it would make the comparison fail. The negative fps comes back as 0 and the length
    // 2.7 as 2.
    const std::vector<std::string> expected = {
        "new name: ",
        "fps -5: 0",
        "length 2.7: 2",
        "exists: 1",
        "by name: 0",
        "type: 11",
        "game name: seq_game",
        "struct not a sequence: 0",
        "destroy game: caught sequence_destroy() - can't delete a sequence created in the IDE",
        "still there: 1",
        "track 12: caught Unsupported track type",
        "track 15: caught Unsupported track type",
        "track count: 4",
        "first track: frames",
        "sprite-frames key: -1",
        "audio map size: 7",
        "text map size: 9",
        "step method: 1",
        "create member: -1",
        "override count: caught sequence_instance_override_object() - wrong number of arguments",
        "override instance: caught sequence_instance_override_object() - specified sequence instance is not valid",
        "objects: 1",
        "made gone: 0",
    };
    EXPECT_EQ(shown, expected);
}

// A track of a type no class has stops the load with one line naming it; the game does not start.
TEST_F(SequenceE2E, AnUnknownTrackTypeFailsTheLoad) {
    std::string log;
    const std::vector<std::string> shown = Run({Show("started", Num(1))},
                                               [](GameDataWriter& w) {
                                                   SequenceDef s{.name = "seq_bad"};
                                                   // The type name written into the record decides the
                                                   // outcome, as the expected message quotes it. The
                                                   // group kind given beside it does not rescue the
                                                   // load.
                                                   s.tracks = {{.kind = gamedata::SEQ_GROUP, .typeName = "ZNWobbleTrack"}};
                                                   AddSequenceChunk(w, {s});
                                               },
                                               &log);
    // No "started" line means that the Create event never ran. A crash would leave the list empty
    // as well, so the two log checks below are needed to show that the load was refused for the
    // right reason.
    EXPECT_TRUE(shown.empty());
    EXPECT_NE(log.find("has an unknown type \"ZNWobbleTrack\""), std::string::npos) << log;
    EXPECT_NE(log.find("Failed to load the game"), std::string::npos) << log;
}

}  // namespace
