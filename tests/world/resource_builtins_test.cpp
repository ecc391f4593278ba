// The resource built-ins over the world's tables, through the runner's own registration:
// timelines, object definitions and their parents and events, rooms and their views, calling
// scripts and built-ins by number, and finding world assets by name.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "assets/asset_lookup.h"
#include "assets/sprite.h"
#include "gamedata/gamedata_view.h"
#include "render/background.h"
#include "render/font.h"
#include "render/tpage_entry.h"
#include "render/graphics.h"
#include "runtime/object.h"
#include "runtime/array.h"
#include "runtime/code.h"
#include "runtime/compiled.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/function_table.h"
#include "runtime/script.h"
#include "support/builtin_cases.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/script_errors.h"
#include "support/values.h"
#include "tools/gamedata/gamedata_writer.h"
#include "world/builtins_resource.h"
#include "world/camera.h"
#include "world/commands.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/path.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/timeline.h"

namespace {

using testsupport::CallBuiltin;
using testsupport::ErrorOf;
using testsupport::Str;

// What the last call of the recording script or built-in received.
std::vector<double> g_received;
// The -1 means nothing has been recorded yet. ScriptExecuteExtTakesASliceOfAnArray puts it back
// before each call, so that a call with no arguments, which records 0, can be told from a call
// that never came.
int g_receivedCount = -1;

// Replaces what the last call left, so a test must read both globals before it makes another
// recorded call. The clear comes first so that a call without arguments leaves an empty list and
// not the values of the one before.
void Record(int argc, RValue* const* args) {
    g_receivedCount = argc;
    g_received.clear();
    for (int i = 0; i < argc; ++i) g_received.push_back(static_cast<double>(*args[i]));
}
// The body of scr_sum in the form compiled scripts are called in: the arguments come as an array
// of pointers, which Record takes as it is. The sum lets a test check the result as well as the
// arguments, for example 3 and 4 giving 7.
void ScriptSum(VXObjectBase*, VXObjectBase*, RValue& result, int argc, RValue** args) {
    Record(argc, args);
    double sum = 0;
    for (int i = 0; i < argc; ++i) sum += static_cast<double>(*args[i]);
    result = sum;
}
// A built-in gets its arguments as one contiguous array of values, not as pointers, so a pointer
// is made for each before Record is shared with ScriptSum. The fixed result 42 shows that the
// built-in ran and not the script, which would return the sum.
void F_TestRecord(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    std::vector<RValue*> pointers;
    for (int i = 0; i < argc; ++i) pointers.push_back(&a[i]);
    Record(argc, pointers.data());
    r = 42.0;
}

// The name is the same string LoadScripts gives to AddCode, so the two must be changed together.
// The cast drops the function's type: if the parameters of ScriptSum change, this still compiles
// and the call goes wrong only at run time.
CompiledScriptEntry g_table[] = {
    {"zsc_Script_scr_sum", reinterpret_cast<void*>(&ScriptSum), nullptr},
};

double Num(const RValue& v) { return static_cast<double>(v); }
// A value that is not an array reads as an empty list, so a wrong kind fails a comparison with a
// filled list without a crash. Where an empty list is expected, the kind has to be checked
// separately.
std::vector<double> Reals(const RValue& v) {
    std::vector<double> out;
    if (v.Kind() != KIND_ARRAY) return out;
    for (int32_t i = 0; i < v.arr->Length(); ++i) out.push_back(static_cast<double>(*v.arr->At(i)));
    return out;
}
// Takes the value as its own copy because Arg_GetString wants a pointer to changeable arguments,
// here an array of one read at index 0. The marker text makes a result of another kind fail the
// comparison with a readable message.
std::string Text(RValue v) { return v.Kind() == KIND_STRING ? Arg_GetString(&v, 0) : "<not a string>"; }
// Array_Create stores the new array in v and also returns it, so filling through the pointer fills
// the value that is handed back.
RValue RealArray(std::vector<double> values) {
    RValue v;
    RefDynamicArrayOfRValue* a = Array_Create(&v, static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) *a->At(static_cast<int32_t>(i)) = values[i];
    return v;
}

// Puts the global function, object, room, timeline and script tables into a known state for each
// test and empties them afterwards. The tables are shared by the whole process, so whatever a test
// adds to a table that TearDown does not empty, such as paths, fonts, sprites and cameras, the
// test must remove itself.
class ResourceBuiltins : public ::testing::Test {
protected:
    // The order counts: the format flag is set before the registrations, since
    // ResourceWorld_Register adds the viewport and camera rows only when it is on, and the
    // function table is cleared before anything is added to it.
    void SetUp() override {
        savedFormat = g_NewFormatGame;
        g_NewFormatGame = true;
        Function_Clear();
        // Registered with -1 in place of a fixed count, as the tests call it with anything from no
        // arguments to five.
        Function_Add("test_record", F_TestRecord, -1);
        ResourceFontQuery_Register();
        ResourceWorld_Register();
        ResourceTileset_Register();
        AssetQueryBuiltins_Register();
        savedConsole = g_DebugConsole;
        // Console output goes to the fixture's own capture, which tests empty with Take to read
        // the lines about deprecated functions.
        g_DebugConsole = &console;
        Object_Init();
        Room_Init();
        TimeLine_Init();
        // A failed ASSERT inside the helper returns from the helper alone, but it still counts as
        // a fatal failure of SetUp, so the test body is skipped and TearDown runs.
        LoadScripts();
    }
    void TearDown() override {
        // The global must stop pointing at the capture before the fixture goes, because the
        // capture is one of its members.
        g_DebugConsole = savedConsole;
        g_NewFormatGame = savedFormat;
        TimeLine_FreeAll();
        Background_FreeAll();
        Room_FreeAll();
        ObjectLists_Free();
        Object_FreeAll();
        Script_Free();
        // The script code was given a bare pointer into the bytes of the image member, which is
        // destroyed right after TearDown, so the pointer is taken back here. The compiled table is
        // withdrawn in the same way.
        Script_SetFileImage(nullptr, 0);
        Code_SetCompiledTable(nullptr, 0);
        Function_Clear();
    }
    // Builds a small game data file in memory with one code entry and one script, then loads its
    // SCPT chunk as the runner would. The script becomes index 0, which the tests reach as
    // SCRIPT_ID_BASE.
    void LoadScripts() {
        Code_SetCompiledTable(g_table, static_cast<int32_t>(std::size(g_table)));
        gamedata::GameDataWriter writer;
        writer.AddCode("zsc_Script_scr_sum");
        writer.AddScript({"scr_sum"});
        std::string error;
        auto built = writer.Build(&error);
        ASSERT_TRUE(built) << error;
        // Moved into the member before any pointer is taken, because the script code keeps using
        // these bytes after this function returns. Pointers taken from the local result would not
        // be good for the length of a test.
        image = std::move(*built);
        const gamedata::ChunkInfo* scripts = image.Chunk("SCPT");
        ASSERT_NE(scripts, nullptr);
        // The whole image is announced before the chunk is loaded, and the chunk pointer passed to
        // Script_Load lies inside these same bytes.
        Script_SetFileImage(image.bytes.data(), static_cast<int64_t>(image.bytes.size()));
        Script_Init();
        ASSERT_TRUE(Script_Load(image.bytes.data() + scripts->payloadOffset, scripts->size));
        // Each script is prepared up front, so one that cannot be fails here in the setup and not
        // later as a puzzling error from script_execute.
        for (int32_t i = 0; i < Script_GetCount(); ++i) ASSERT_TRUE(Script_GetByIndex(i)->Prepare());
    }
    // A new object with the name, and its index.
    int32_t NewObject(const char* name) {
        int32_t index = Object_Add();
        Object_SetName(Object_Find(index), name);
        return index;
    }
    static RValue Call(const char* name, std::vector<RValue> args = {}) { return CallBuiltin(name, std::move(args)); }
    // Gives the message of the error the call reports, or an empty string when it reports none,
    // which is how a test states that a call is quietly accepted.
    static std::string Error(const char* name, std::vector<RValue> args) {
        // The arguments are moved out inside the lambda, so it can be run only once.
        return ErrorOf([&] { Call(name, std::move(args)); });
    }

    testsupport::CaptureConsole console;
    testsupport::VariableTablesScope tables;
    tagIConsole* savedConsole = nullptr;
    bool savedFormat = false;
    // Has to stay alive and unmoved while the script table is loaded, since Script_SetFileImage
    // was given the address of its bytes.
    gamedata::GameDataImage image;
};

}  // namespace

TEST_F(ResourceBuiltins, TimelineMomentsByScript) {
    const double t = Num(Call("timeline_add"));
    EXPECT_EQ(Text(Call("timeline_get_name", {RValue(t)})), "__newtimeline" + std::to_string(int(t)));
    EXPECT_EQ(Num(Call("timeline_max_moment", {RValue(t)})), 0.0);
    // The steps are added out of order and 20 twice, to show that the timeline keeps its moments
    // sorted by step and ignores a second script for a step already taken. Four calls leave three
    // moments: 10 with script 1, 20 with 2 and 30 with 3.
    for (auto [step, script] : {std::pair{30, 3}, {10, 1}, {20, 2}, {20, 9}})
        Call("timeline_moment_add_script", {RValue(t), RValue(step), RValue(script)});
    // The pointer is used again after the edits below, which change this timeline in place. It
    // must not be used after timeline_delete.
    CTimeLine* timeline = TimeLine_Get(static_cast<int32_t>(t));
    ASSERT_NE(timeline, nullptr);
    EXPECT_EQ(Num(Call("timeline_size", {RValue(t)})), 3.0);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(timeline->GetMomentTime(i), 10 * (i + 1));
        EXPECT_EQ(Moment_ScriptIndex(timeline->GetMomentEvent(i)), i + 1);  // the step's first script stays
    }
    // The largest moment is the step of the last one, 30, not the number of moments. An empty
    // timeline gives 0, as checked above.
    EXPECT_EQ(Num(Call("timeline_max_moment", {RValue(t)})), 30.0);

    // Clearing a moment removes it; the step can then be used again.
    Call("timeline_moment_clear", {RValue(t), RValue(10)});
    EXPECT_EQ(Num(Call("timeline_size", {RValue(t)})), 2.0);
    EXPECT_EQ(timeline->GetMomentTime(0), 20);
    Call("timeline_moment_add_script", {RValue(t), RValue(10), RValue(5)});
    // Step 10 sorts back to the front although it was added last, so index 0 now holds script 5
    // and not the script 1 that was cleared.
    EXPECT_EQ(Moment_ScriptIndex(timeline->GetMomentEvent(0)), 5);
    Call("timeline_clear", {RValue(t)});
    EXPECT_EQ(Num(Call("timeline_size", {RValue(t)})), 0.0);

    // Missing timelines.
    for (const char* name : {"timeline_size", "timeline_max_moment"}) EXPECT_EQ(Num(Call(name, {RValue(77)})), -1.0);
    EXPECT_EQ(Error("timeline_delete", {RValue(77)}), "Trying to delete non-existing timeline.");
    // The timeline was cleared above but still exists. Clearing removes its moments, deleting
    // removes the timeline itself.
    EXPECT_EQ(Num(Call("timeline_delete", {RValue(t)})), 1.0);
    EXPECT_EQ(Num(Call("timeline_exists", {RValue(t)})), 0.0);

    Call("timeline_moment_add", {RValue(0), RValue(0), RValue(0)});
    EXPECT_EQ(console.Take(), "timeline_moment_add :: deprecated function\n");
}

TEST_F(ResourceBuiltins, ObjectParentsRefuseCyclesAndLeaveTheObjectUnchanged) {
    const int32_t a = NewObject("obj_a"), b = NewObject("obj_b"), c = NewObject("obj_c");
    // The event is added before the parents are set, so b and c have to pick it up when
    // object_set_parent links them.
    Object_AddEvent(Object_Find(a), 3, 0, new CCode(0));  // a step event for its descendants
    Call("object_set_parent", {RValue(b), RValue(a)});
    Call("object_set_parent", {RValue(c), RValue(b)});
    EXPECT_EQ(Num(Call("object_get_parent", {RValue(c)})), double(b));
    EXPECT_NE(Object_GetEvent(Object_Find(c), 3, 0), nullptr);  // inherited down two levels
    EXPECT_EQ(Num(Call("object_is_ancestor", {RValue(c), RValue(a)})), 1.0);
    EXPECT_EQ(Num(Call("object_is_ancestor", {RValue(c), RValue(c)})), 0.0);
    // "No parent" (-1) is no ancestor, of an object with a parent or without one.
    EXPECT_EQ(Num(Call("object_is_ancestor", {RValue(a), RValue(-1)})), 0.0);
    EXPECT_EQ(Num(Call("object_is_ancestor", {RValue(c), RValue(-1)})), 0.0);

    // Errors change nothing: the parent and the inherited events stay.
    EXPECT_EQ(Error("object_set_parent", {RValue(a), RValue(c)}), "Creating a cycle in the parent relation.");
    EXPECT_EQ(Error("object_set_parent", {RValue(b), RValue(99)}), "Setting a non-existing parent.");
    EXPECT_EQ(Num(Call("object_get_parent", {RValue(a)})), -1.0);
    EXPECT_EQ(Num(Call("object_get_parent", {RValue(b)})), double(a));
    // A refused change must not have dropped the inherited events before the error was found, so
    // they are checked along with the parent number.
    EXPECT_NE(Object_GetEvent(Object_Find(b), 3, 0), nullptr);
    EXPECT_EQ(Error("object_set_parent", {RValue(b), RValue(b)}), "");  // itself: nothing happens

    // A negative parent detaches: the inherited events go, down the chain too.
    Call("object_set_parent", {RValue(b), RValue(-1)});
    EXPECT_EQ(Num(Call("object_get_parent", {RValue(b)})), -1.0);
    // The parent of c did not change, yet c loses the event: it came from a by way of b, so
    // detaching b has to refresh the descendants of b too.
    EXPECT_EQ(Object_GetEvent(Object_Find(c), 3, 0), nullptr);
}

TEST_F(ResourceBuiltins, ClearingAnOwnEventInheritsTheParentsAgain) {
    const int32_t parent = NewObject("obj_parent"), child = NewObject("obj_child"), grand = NewObject("obj_grand");
    // The events are kept as pointers so that the checks below can tell which of the two an object
    // uses. By type and number, 3 and 0, they are the same.
    CEvent* parentStep = Object_AddEvent(Object_Find(parent), 3, 0, new CCode(0));
    CEvent* childStep = Object_AddEvent(Object_Find(child), 3, 0, new CCode(0));
    Call("object_set_parent", {RValue(child), RValue(parent)});
    Call("object_set_parent", {RValue(grand), RValue(child)});
    // The nearest definition wins: grand has no event of its own and takes that of child, which
    // hides the one of parent.
    EXPECT_EQ(Object_GetEvent(Object_Find(grand), 3, 0), childStep);

    Call("object_event_clear", {RValue(child), RValue(3), RValue(0)});
    // Object_GetOwnEvent looks at the object's own events alone, while Object_GetEvent also gives
    // inherited ones. Null here together with parentStep on the next line shows that the event now
    // comes from the parent.
    EXPECT_EQ(Object_GetOwnEvent(Object_Find(child), 3, 0), nullptr);
    EXPECT_EQ(Object_GetEvent(Object_Find(child), 3, 0), parentStep);
    // Grand was not named in the call, but it had inherited the cleared event and must be moved on
    // to parentStep. Otherwise it would keep pointing at an event its parent no longer has.
    EXPECT_EQ(Object_GetEvent(Object_Find(grand), 3, 0), parentStep);
    // An inherited event is not the object's to clear.
    Call("object_event_clear", {RValue(grand), RValue(3), RValue(0)});
    EXPECT_EQ(Object_GetEvent(Object_Find(grand), 3, 0), parentStep);

    EXPECT_EQ(Call("object_event_add", {RValue(child), RValue(3), RValue(0), RValue(0)}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(console.Take(), "object_event_add :: deprecated function\n");
}

TEST_F(ResourceBuiltins, ObjectFlagsAndMissingObjects) {
    const int32_t o = NewObject("obj_flags");
    // Each flag is set to 1 and then to 0, so the result does not depend on its value in a new
    // object: visible starts on, the other two start off.
    for (const char* flag : {"solid", "visible", "persistent"}) {
        const std::string set = std::string("object_set_") + flag, get = std::string("object_get_") + flag;
        Call(set.c_str(), {RValue(o), RValue(1)});
        EXPECT_EQ(Num(Call(get.c_str(), {RValue(o)})), 1.0) << flag;
        Call(set.c_str(), {RValue(o), RValue(0)});
        EXPECT_EQ(Num(Call(get.c_str(), {RValue(o)})), 0.0) << flag;
    }
    // No sprite is made in this test. The setter stores the number as given, without asking
    // whether there is such a sprite.
    Call("object_set_sprite", {RValue(o), RValue(4)});
    EXPECT_EQ(Num(Call("object_get_sprite", {RValue(o)})), 4.0);
    for (const char* name : {"object_get_sprite", "object_get_mask", "object_get_parent"})
        EXPECT_EQ(Num(Call(name, {RValue(50)})), -1.0) << name;
    EXPECT_EQ(Text(Call("object_get_name", {RValue(50)})), "<undefined>");
    EXPECT_EQ(Error("object_delete", {RValue(50)}), "Trying to delete non-existing object.");
    EXPECT_EQ(Num(Call("object_delete", {RValue(o)})), 1.0);
    EXPECT_EQ(Num(Call("object_exists", {RValue(o)})), 0.0);
}

TEST_F(ResourceBuiltins, RoomViewsAndPlacedInstances) {
    const double r = Num(Call("room_add"));
    CRoom* room = Room_Get(static_cast<int32_t>(r));
    ASSERT_NE(room, nullptr);
    // The views of a room are pointers that may be null, so one is made if the room came without
    // it. The room then holds the pointer.
    if (!room->views[1]) room->views[1] = new RoomView();
    Call("room_set_viewport", {RValue(r), RValue(1), RValue(1), RValue(10), RValue(20), RValue(300), RValue(200)});
    // The getter returns the five values in the order the setter took them after the room and view
    // numbers.
    EXPECT_EQ(Reals(Call("room_get_viewport", {RValue(r), RValue(1)})), (std::vector<double>{1, 10, 20, 300, 200}));
    // The numbers 8 and -1 lie just outside the valid views 0 to 7. The answer is still an array
    // of five, so a game can index it without checking its length.
    for (double view : {8.0, -1.0})
        EXPECT_EQ(Reals(Call("room_get_viewport", {RValue(r), RValue(view)})), (std::vector<double>(5, 0.0)));
    EXPECT_EQ(Reals(Call("room_get_viewport", {RValue(99), RValue(0)})), (std::vector<double>(5, 0.0)));
    EXPECT_EQ(Num(Call("room_get_camera", {RValue(r), RValue(8)})), -1.0);

    Call("room_set_caption", {RValue(r), Str("Lake")});
    Call("room_set_width", {RValue(r), RValue(1024)});
    // The second value decides whether the colour is shown. The colour is stored even when that is
    // 0, as the two checks below show.
    Call("room_set_background_colour", {RValue(r), RValue(0xFF), RValue(0)});
    EXPECT_EQ(room->caption.value_or(""), "Lake");
    EXPECT_EQ(room->width, 1024);
    EXPECT_EQ(room->backgroundColour, 0xFFu);
    EXPECT_FALSE(room->showBackgroundColour);

    const RValue missing = Call("room_instance_add", {RValue(99), RValue(0), RValue(0), RValue(0)});
    EXPECT_EQ(missing.Kind(), KIND_REF);
    // The missing result keeps the reference kind with all 64 bits set, which is -1 as a signed
    // number. Comparing the bits catches a -1 that was widened from 32 bits without its sign.
    EXPECT_EQ(missing.bits, 0xFFFFFFFFFFFFFFFFull);
    const RValue placed = Call("room_instance_add", {RValue(r), RValue(5), RValue(6), RValue(0)});
    EXPECT_EQ(placed.Kind(), KIND_REF);
    // The call adds a record to the stored room, and room_instance_clear empties that same list.
    EXPECT_EQ(room->instanceRecords.size(), 1u);
    Call("room_instance_clear", {RValue(r)});
    EXPECT_TRUE(room->instanceRecords.empty());
    EXPECT_EQ(Error("room_assign", {RValue(99), RValue(r)}), "Error assigning a room.");
}

// The object family: what each setter stores as its getter reads it back, object_add's object,
// and every query and setter of a missing object (the setters then change nothing and report
// nothing).
TEST_F(ResourceBuiltins, ObjectFamilyTable) {
    using testsupport::CallCase;
    using testsupport::Outcome;
    const double o = Num(Call("object_add"));
    const double parent = Num(Call("object_add"));
    EXPECT_EQ(CallCase("object_get_name", {RValue(o)}).result, "\"__VXInternalObject__" + std::to_string(int(o)) + "\"");
    EXPECT_EQ(CallCase("object_exists", {RValue(o)}).result, "1");
    // One row per property, run in order on the same object o. The parent row has an empty "after"
    // because the index is known only at run time, so the loop writes the expected text from the
    // value. That row also leaves o with a parent, which the object_is_ancestor check after the
    // loop needs.
    const struct {
        const char* setter;
        double value;
        const char* getter;
        const char* before;  // what the getter reads of a new object
        const char* after;
        const char* missing;  // what it reads of a missing object
    } cases[] = {
        {"object_set_sprite", 4, "object_get_sprite", "-1", "4", "-1"},
        {"object_set_mask", 7, "object_get_mask", "-1", "7", "-1"},
        {"object_set_solid", 1, "object_get_solid", "0", "1", "0"},
        {"object_set_visible", 0, "object_get_visible", "1", "0", "0"},
        {"object_set_persistent", 1, "object_get_persistent", "0", "1", "0"},
        {"object_set_parent", parent, "object_get_parent", "-1", "", "-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setter);
        EXPECT_EQ(CallCase(c.getter, {RValue(o)}), (Outcome{c.before, ""}));
        EXPECT_EQ(CallCase(c.setter, {RValue(o), RValue(c.value)}), (Outcome{"undefined", ""}));
        const std::string after = *c.after ? c.after : std::to_string(int(c.value));
        EXPECT_EQ(CallCase(c.getter, {RValue(o)}), (Outcome{after, ""}));
        EXPECT_EQ(CallCase(c.getter, {RValue(parent)}), (Outcome{c.before, ""}));  // no other object changed
        // One number beyond the objects made here and one below zero, so both ends of the range
        // check are covered.
        for (double missing : {99.0, -1.0}) {
            EXPECT_EQ(CallCase(c.setter, {RValue(missing), RValue(c.value)}), (Outcome{"undefined", ""}));
            EXPECT_EQ(CallCase(c.getter, {RValue(missing)}), (Outcome{c.missing, ""}));
        }
    }
    // Physics comes from the game data only.
    EXPECT_EQ(CallCase("object_get_physics", {RValue(o)}), (Outcome{"0", ""}));
    Object_Find(static_cast<int32_t>(o))->usesPhysics = true;
    EXPECT_EQ(CallCase("object_get_physics", {RValue(o)}), (Outcome{"1", ""}));
    // All three queries get two arguments so that one loop can serve them. Only object_is_ancestor
    // needs the second, and the other two answer the same with it there.
    for (const char* query : {"object_get_physics", "object_exists", "object_is_ancestor"})
        EXPECT_EQ(CallCase(query, {RValue(99), RValue(parent)}), (Outcome{"0", ""})) << query;
    EXPECT_EQ(CallCase("object_is_ancestor", {RValue(o), RValue(parent)}), (Outcome{"1", ""}));
    EXPECT_EQ(CallCase("object_get_name", {RValue(99)}), (Outcome{"\"<undefined>\"", ""}));
    EXPECT_EQ(CallCase("object_delete", {RValue(99)}), (Outcome{"0", "Trying to delete non-existing object."}));
    EXPECT_EQ(CallCase("object_delete", {RValue(o)}), (Outcome{"1", ""}));
    EXPECT_EQ(CallCase("object_exists", {RValue(o)}), (Outcome{"0", ""}));
}

// The room family: what each setter changes in the stored room, the views' ports and cameras,
// added, duplicated and assigned rooms, and every built-in on a missing room or view.
TEST_F(ResourceBuiltins, RoomFamilyTable) {
    using testsupport::CallCase;
    using testsupport::Outcome;
    const double r = Num(Call("room_add"));
    CRoom* room = Room_Get(static_cast<int32_t>(r));
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(CallCase("room_get_name", {RValue(r)}), (Outcome{"\"__newroom" + std::to_string(int(r)) + "\"", ""}));
    EXPECT_EQ(CallCase("room_exists", {RValue(r)}), (Outcome{"1", ""}));
    EXPECT_EQ(CallCase("room_exists", {RValue(99)}), (Outcome{"0", ""}));
    EXPECT_EQ(CallCase("room_get_name", {RValue(99)}), (Outcome{"\"<undefined>\"", ""}));

    // Each row has the arguments after the room, a function that reads the changed fields from the
    // stored room, and their expected text. The height 768.6 is cut to 768, not rounded. The
    // colours are printed in decimal: 0xFF00FF is 16711935 and 0x00FF00 is 65280.
    const struct {
        const char* setter;
        std::vector<RValue> rest;
        std::function<std::string(const CRoom&)> state;
        const char* after;
    } setters[] = {
        {"room_set_width", {RValue(1024)}, [](const CRoom& x) { return std::to_string(x.width); }, "1024"},
        {"room_set_height", {RValue(768.6)}, [](const CRoom& x) { return std::to_string(x.height); }, "768"},
        {"room_set_caption", {Str("Lake")}, [](const CRoom& x) { return x.caption.value_or("none"); }, "Lake"},
        {"room_set_persistent", {RValue(1)}, [](const CRoom& x) { return std::to_string(x.persistent); }, "1"},
        {"room_set_view_enabled", {RValue(1)}, [](const CRoom& x) { return std::to_string(x.viewsEnabled); }, "1"},
        {"room_set_background_color", {RValue(0xFF00FF), RValue(1)},
         [](const CRoom& x) { return std::to_string(x.backgroundColour) + " " + std::to_string(x.showBackgroundColour); },
         "16711935 1"},
        {"room_set_background_colour", {RValue(0x00FF00), RValue(0)},
         [](const CRoom& x) { return std::to_string(x.backgroundColour) + " " + std::to_string(x.showBackgroundColour); },
         "65280 0"},
    };
    for (const auto& c : setters) {
        SCOPED_TRACE(c.setter);
        std::vector<RValue> args{RValue(r)};
        args.insert(args.end(), c.rest.begin(), c.rest.end());
        EXPECT_EQ(CallCase(c.setter, args), (Outcome{"undefined", ""}));
        // Read from the CRoom itself, since most of these settings are tested here without a
        // getter built-in.
        EXPECT_EQ(c.state(*room), c.after);
        // The same values are sent again with room 99 in place of r. The setter must neither
        // report an error nor return a value.
        args[0] = RValue(99);
        EXPECT_EQ(CallCase(c.setter, args), (Outcome{"undefined", ""}));
    }

    // The views: a port and a camera per view 0 to 7; any other view, or a missing room, has none.
    const CCamera* camera = g_CameraManager.CreateCamera();
    const double cameraId = camera->m_id;
    Call("room_set_viewport", {RValue(r), RValue(7), RValue(1), RValue(10), RValue(20), RValue(300), RValue(200)});
    Call("room_set_camera", {RValue(r), RValue(7), RValue(cameraId)});
    // A null camera stands for the one created above, whose number is known only at run time. View
    // 7 is the last valid one, and view 0 is untouched and shows the defaults, 640 by 480 with no
    // camera.
    const struct {
        double room, view;
        const char* port;
        const char* camera;
    } views[] = {
        {r, 7, "[1, 10, 20, 300, 200]", nullptr},
        {r, 0, "[0, 0, 0, 640, 480]", "-1"},
        {r, 8, "[0, 0, 0, 0, 0]", "-1"},
        {r, -1, "[0, 0, 0, 0, 0]", "-1"},
        {99, 0, "[0, 0, 0, 0, 0]", "-1"},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(std::to_string(v.room) + " view " + std::to_string(v.view));
        EXPECT_EQ(CallCase("room_get_viewport", {RValue(v.room), RValue(v.view)}), (Outcome{v.port, ""}));
        EXPECT_EQ(CallCase("room_get_camera", {RValue(v.room), RValue(v.view)}),
                  (Outcome{v.camera ? v.camera : std::to_string(int(cameraId)), ""}));
        // View 7 is left alone so that its values can show, after the loop, that no write to
        // another view reached it. The other rows are written to after they are read, so view 0
        // still shows its defaults in its own row.
        if (v.view == 7) continue;
        // Setting a view that is not there changes none that is.
        Call("room_set_viewport", {RValue(v.room), RValue(v.view), RValue(1), RValue(1), RValue(1), RValue(1), RValue(1)});
        Call("room_set_camera", {RValue(v.room), RValue(v.view), RValue(5)});
    }
    EXPECT_EQ(CallCase("room_get_viewport", {RValue(r), RValue(7)}).result, "[1, 10, 20, 300, 200]");
    // View 0 does exist, so unlike views 8 and -1 it took the values written in the loop. This
    // shows that the writes worked where they could.
    EXPECT_EQ(CallCase("room_get_viewport", {RValue(r), RValue(0)}).result, "[1, 1, 1, 1, 1]");
    EXPECT_EQ(CallCase("room_get_camera", {RValue(r), RValue(0)}).result, "5");

    // A duplicate takes the next index with the room's settings and clones of its views' cameras,
    // which outlive room visits.
    const bool savedCameras = World_GameFlags().newFormat;
    // This flag is separate from g_NewFormatGame, which the fixture sets. It is on for the
    // duplication alone and put back at once, so that no later test sees it changed.
    World_GameFlags().newFormat = true;
    const Outcome copy = CallCase("room_duplicate", {RValue(r)});
    World_GameFlags().newFormat = savedCameras;
    // The copy takes r + 1 because r was the last room in the table.
    EXPECT_EQ(copy, (Outcome{std::to_string(int(r) + 1), ""}));
    const CRoom* duplicate = Room_Get(static_cast<int32_t>(r) + 1);
    ASSERT_NE(duplicate, nullptr);
    EXPECT_EQ(duplicate->width, 1024);
    EXPECT_EQ(duplicate->caption.value_or("none"), "Lake");
    const double cloneId = Num(Call("room_get_camera", {RValue(r + 1), RValue(7)}));
    // A different number means the copy has a camera of its own, so moving the view of one room
    // does not move that of the other.
    EXPECT_NE(cloneId, cameraId);
    const CCamera* clone = g_CameraManager.GetCamera(static_cast<int32_t>(cloneId));
    ASSERT_NE(clone, nullptr);
    EXPECT_FALSE(clone->m_madeForRoomVisit);
    EXPECT_EQ(CallCase("room_duplicate", {RValue(99)}), (Outcome{"-1", ""}));
    EXPECT_EQ(CallCase("room_assign", {RValue(99), RValue(r)}), (Outcome{"undefined", "Error assigning a room."}));
    // The same message covers a missing destination, in the check before, and a missing source
    // here.
    EXPECT_EQ(CallCase("room_assign", {RValue(r), RValue(99)}), (Outcome{"undefined", "Error assigning a room."}));
    // The camera manager is global and TearDown does not clear it, so the camera made here and its
    // clone are destroyed by hand.
    g_CameraManager.DestroyCamera(static_cast<int32_t>(cloneId));
    g_CameraManager.DestroyCamera(static_cast<int32_t>(cameraId));
}

TEST_F(ResourceBuiltins, NewerFormatRowsExistOnlyInNewerFormatGames) {
    // SetUp has already registered the rows with the flag on, so the table is emptied and filled
    // again with it off. TearDown puts the flag back.
    Function_Clear();
    g_NewFormatGame = false;
    ResourceWorld_Register();
    int32_t id = -1;
    for (const char* name : {"room_set_viewport", "room_get_viewport", "room_get_camera", "room_set_camera"})
        EXPECT_FALSE(Function_Find(name, &id)) << name;
    // These rows must be there in both formats. Without this loop an empty function table would
    // pass the one above.
    for (const char* name : {"room_set_view_enabled", "room_instance_add", "timeline_size", "script_execute"})
        EXPECT_TRUE(Function_Find(name, &id)) << name;
}

TEST_F(ResourceBuiltins, ScriptExecuteByNumber) {
    int32_t record = -1;
    // The number of a built-in depends on the order of registration, so it is looked up by name
    // and not written out.
    ASSERT_TRUE(Function_Find("test_record", &record));
    EXPECT_EQ(Num(Call("script_execute", {RValue(record), RValue(1), RValue(2)})), 42.0);
    EXPECT_EQ(g_received, (std::vector<double>{1, 2}));
    // Numbers from SCRIPT_ID_BASE up mean scripts and lower ones mean built-ins. Adding nothing to
    // the base picks script 0, scr_sum, and 3 + 4 gives 7.
    EXPECT_EQ(Num(Call("script_execute", {RValue(SCRIPT_ID_BASE), RValue(3), RValue(4)})), 7.0);
    EXPECT_EQ(g_received, (std::vector<double>{3, 4}));
    // One past the single loaded script, a number that is neither a script nor a built-in here,
    // and a negative one all give the same error.
    for (int32_t bad : {SCRIPT_ID_BASE + 1, 99999, -3})
        EXPECT_EQ(Error("script_execute", {RValue(bad)}), "Trying to execute non-existing script.") << bad;
}

TEST_F(ResourceBuiltins, ScriptExecuteExtTakesASliceOfAnArray) {
    // The optional arguments are an offset and a count. A count that runs past the end is cut to
    // what is left: offset 2 and count 10 on five elements pass 5 - 2 = 3 of them. An offset equal
    // to the length is allowed and passes nothing.
    const struct {
        std::vector<RValue> extra;  // after the function number and the array
        std::vector<double> passed;
    } cases[] = {
        {{}, {10, 11, 12, 13, 14}},
        {{RValue(2)}, {12, 13, 14}},
        {{RValue(2), RValue(10)}, {12, 13, 14}},
        {{RValue(1), RValue(2)}, {11, 12}},
        {{RValue(5)}, {}},
        {{RValue(0), RValue(-4)}, {}},  // a negative count passes nothing
    };
    // The cases run for a script and for a built-in, as the two receive their arguments in
    // different forms. The -1 only marks the second round, where it is replaced by the number of
    // test_record.
    for (int32_t function : {SCRIPT_ID_BASE, -1}) {
        if (function < 0) {
            ASSERT_TRUE(Function_Find("test_record", &function));
        }
        for (const auto& c : cases) {
            RValue array = RealArray({10, 11, 12, 13, 14});
            std::vector<RValue> args{RValue(function), array};
            args.insert(args.end(), c.extra.begin(), c.extra.end());
            // Some cases expect an empty list, which a call that never happened could also leave.
            // With the count put back to -1, the check for 0 proves that the function was called.
            g_receivedCount = -1;
            Call("script_execute_ext", args);
            EXPECT_EQ(g_received, c.passed);
            EXPECT_EQ(g_receivedCount, static_cast<int>(c.passed.size()));
            // The caller's array is as it was.
            EXPECT_EQ(Reals(array), (std::vector<double>{10, 11, 12, 13, 14}));
        }
    }
    // With five elements the offsets 0 to 5 are accepted, so 6 is the first one refused, where 5
    // passed an empty slice above.
    EXPECT_EQ(Error("script_execute_ext", {RValue(SCRIPT_ID_BASE), RealArray({1, 2, 3, 4, 5}), RValue(6)}),
              "array base offset 6 is out of range 0..5");
    EXPECT_EQ(Error("script_execute_ext", {RValue(SCRIPT_ID_BASE), RealArray({1}), RValue(-1)}),
              "array base offset -1 is out of range 0..1");
    EXPECT_EQ(Error("script_execute_ext", {RValue(SCRIPT_ID_BASE), RValue(3)}),
              "script_execute_ext : argument 2 is not an array");
    // With an offset given, the range is checked first and a value that is not an array counts as
    // length 0. The message is therefore about the offset and not about the kind, as it is without
    // one.
    EXPECT_EQ(Error("script_execute_ext", {RValue(SCRIPT_ID_BASE), RValue(3), RValue(1)}),
              "array base offset 1 is out of range 0..0");
    EXPECT_EQ(Error("script_execute_ext", {RValue(SCRIPT_ID_BASE + 5), RealArray({1})}),
              "Trying to execute non-existing script.");
}

TEST_F(ResourceBuiltins, ScriptNamesAndExistence) {
    int32_t record = -1;
    ASSERT_TRUE(Function_Find("test_record", &record));
    // A negative number gives "<undefined>", while a positive one that matches nothing gives
    // "<unknown>". Scripts and built-ins share the query, told apart by their number.
    const struct {
        double number;
        const char* name;
    } cases[] = {
        {-5, "<undefined>"}, {99999, "<unknown>"}, {SCRIPT_ID_BASE, "scr_sum"}, {double(record), "test_record"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text(Call("script_get_name", {RValue(c.number)})), c.name) << c.number;
    }
    EXPECT_EQ(Num(Call("script_exists", {RValue(SCRIPT_ID_BASE)})), 1.0);
    EXPECT_EQ(Num(Call("script_exists", {RValue(0.7)})), 1.0);  // a bare index, truncated
    // There is one script, so the next number after the base is already free.
    EXPECT_EQ(Num(Call("script_exists", {RValue(SCRIPT_ID_BASE + 1)})), 0.0);
}

TEST_F(ResourceBuiltins, WorldAssetsFoundByName) {
    const int32_t object = NewObject("thing");
    const int32_t timeline = TimeLine_Add();
    // A script is found as its number with SCRIPT_ID_BASE added, ready for script_execute, while
    // objects and timelines give their plain index. An unknown name gives -1 for both the index
    // and the type.
    const struct {
        const char* name;
        double index, type;
    } cases[] = {
        {"thing", double(object), ASSET_OBJECT},
        {"scr_sum", SCRIPT_ID_BASE, ASSET_SCRIPT},
        {TimeLine_GetName(timeline), double(timeline), ASSET_TIMELINE},
        {"nothing", -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Num(Call("asset_get_index", {Str(c.name)})), c.index) << c.name;
        EXPECT_EQ(Num(Call("asset_get_type", {Str(c.name)})), c.type) << c.name;
    }
    // The way back from number to name takes the script number with the base still in it, just as
    // asset_get_index gave it.
    EXPECT_STREQ(Asset_GetName(SCRIPT_ID_BASE, ASSET_SCRIPT), "scr_sum");
    EXPECT_STREQ(Asset_GetName(object, ASSET_OBJECT), "thing");
}

// The world's tables keep the asset names current as assets come, go, move and are renamed.
TEST_F(ResourceBuiltins, AssetNamesFollowRunTimeChanges) {
    // The null says that the type is not wanted. The room check at the end of the test calls the
    // function directly to get it.
    auto found = [](const std::string& name) { return Asset_FindByName(name.c_str(), nullptr); };
    // A renamed object goes by its new name only; a deleted one by none.
    const int32_t object = NewObject("thing");
    Object_SetName(Object_Find(object), "other");
    EXPECT_EQ(found("thing"), -1);
    EXPECT_EQ(found("other"), object);
    Object_Delete(object);
    EXPECT_EQ(found("other"), -1);
    EXPECT_EQ(Asset_GetName(object, ASSET_OBJECT), nullptr);

    // A deleted path loses its name, and comes back through path_assign without one.
    const int32_t first = Path_Create(), second = Path_Create();
    // Copied into a string of its own, since the name is needed after the path it belongs to has
    // been deleted.
    const std::string firstName = Path_GetName(first);
    ASSERT_TRUE(Path_Delete(first));
    EXPECT_EQ(found(firstName), -1);
    EXPECT_EQ(Asset_GetName(first, ASSET_PATH), nullptr);
    ASSERT_TRUE(Path_Assign(first, second));
    EXPECT_STREQ(Asset_GetName(first, ASSET_PATH), "");
    // Assigning second to first must not take the name away from second, which is still found at
    // its own index.
    EXPECT_EQ(found(Path_GetName(second)), second);
    // TearDown does not free paths, so they are removed here.
    Path_FreeAll();

    // Deleting a timeline moves the later ones down a place, their names with them.
    const int32_t t0 = TimeLine_Add(), t1 = TimeLine_Add();
    // Both names are copied before the deletion, because the entries they are read from are
    // removed or moved by it.
    const std::string name0 = TimeLine_GetName(t0), name1 = TimeLine_GetName(t1);
    ASSERT_TRUE(TimeLine_Delete(t0));
    EXPECT_EQ(found(name0), -1);
    // Unlike a path, whose slot stays empty, a deleted timeline closes the gap: the later one is
    // now at t0, and the index t1 names nothing.
    EXPECT_EQ(found(name1), t0);
    EXPECT_EQ(Asset_GetName(t1, ASSET_TIMELINE), nullptr);

    // Added and duplicated rooms are found at once.
    const int32_t room = Room_Add(), copy = Room_Duplicate(room);
    int32_t type = -1;
    EXPECT_EQ(Asset_FindByName(Room_GetName(copy), &type), copy);
    EXPECT_EQ(type, ASSET_ROOM);
    EXPECT_EQ(found(Room_GetName(room)), room);
}

TEST_F(ResourceBuiltins, TilesetInfoListsOnlyAnimatedTiles) {
    // Four tiles of three frames: tile 1 animates 1, 2, 3; tile 2 names only itself; tile 3
    // animates 3, 1 and stops at its 0; tile 0 starts with 0.
    static const uint32_t table[] = {0, 0, 0, 1, 2, 3, 2, 2, 2, 3, 1, 0};
    auto* set = new CBackground();
    set->width = 64;
    set->height = 16;
    set->textureId = 7;
    set->tileWidth = 16;
    set->tileHeight = 16;
    // These numbers have to agree: 64 / 16 gives 4 columns, 16 / 16 gives one row, so there are 4
    // tiles, and 4 tiles of 3 frames need the 12 entries of the table.
    set->tileColumns = 4;
    set->tileCount = 4;
    set->framesPerTile = 3;
    // Stored in microseconds, while the built-in reports milliseconds: 250000 comes back as 250 in
    // frame_length_ms.
    set->frameLength = 250000;
    // The set keeps the bare pointer, so the table is static and outlives it. The background stays
    // in its own table until TearDown frees it.
    set->frameTable = reinterpret_cast<const uint8_t*>(table);
    const int32_t animated = Background_Add(set, "ts_water");
    auto* still = new CBackground();
    still->tileCount = 2;
    const int32_t plain = Background_Add(still, "ts_plain");

    RValue info = Call("tileset_get_info", {RValue(animated)});
    ASSERT_EQ(info.Kind(), KIND_OBJECT);
    const RValue* member = nullptr;
    const struct {
        const char* name;
        double value;
    } fields[] = {{"width", 64}, {"texture", 7}, {"tile_count", 4}, {"frame_count", 3}, {"frame_length_ms", 250}};
    for (const auto& f : fields) {
        // The lookup is assigned inside the assertion so that a missing member ends the test with
        // its name, before the next line reads through the pointer.
        ASSERT_NE(member = info.obj->FindMemberByName(f.name), nullptr) << f.name;
        EXPECT_EQ(static_cast<double>(*member), f.value) << f.name;
    }
    ASSERT_NE(member = info.obj->FindMemberByName("frames"), nullptr);
    ASSERT_EQ(member->Kind(), KIND_OBJECT);
    VXObjectBase* frames = member->obj;
    // The members of frames are named by the tile number written as text, so tile 1 is under "1".
    const RValue* row = frames->FindMemberByName("1");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(Reals(*row), (std::vector<double>{1, 2, 3}));
    ASSERT_NE(row = frames->FindMemberByName("3"), nullptr);
    EXPECT_EQ(Reals(*row), (std::vector<double>{3, 1}));
    // Tile 0 begins with a 0 and so has no frames, and tile 2 repeats itself in all three, so
    // neither gets a row.
    for (const char* tile : {"0", "2"}) EXPECT_FALSE(frames->HasMember(tile)) << tile;

    RValue none = Call("tileset_get_info", {RValue(plain)});
    ASSERT_NE(member = none.obj->FindMemberByName("frames"), nullptr);
    // An object that never had a member may have no member table at all, so both that and an empty
    // table count as no frames. The frames object itself is there even for a still tileset.
    EXPECT_TRUE(!member->obj->members || member->obj->members->Count() == 0);
    EXPECT_EQ(Call("tileset_get_info", {RValue(9)}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Text(Call("tileset_get_name", {RValue(animated)})), "ts_water");
}

TEST_F(ResourceBuiltins, FontQueriesAndSpriteFontErrors) {
    // Missing fonts answer -1 for the character queries, where 0 could be taken for a character
    // code, and 0 for the size and the yes or no queries.
    for (const char* name : {"font_get_first", "font_get_last"}) EXPECT_EQ(Num(Call(name, {RValue(30)})), -1.0);
    for (const char* name : {"font_get_size", "font_get_bold", "font_exists"}) EXPECT_EQ(Num(Call(name, {RValue(30)})), 0.0);
    EXPECT_EQ(Text(Call("font_get_fontname", {RValue(30)})), "");
    EXPECT_EQ(Error("font_add_sprite", {RValue(30), RValue(32), RValue(1), RValue(0)}),
              "Trying to create font from non-existing sprite.");
    EXPECT_EQ(Error("font_add_sprite_ext", {RValue(30), Str("ab"), RValue(1), RValue(0)}),
              "Trying to create font from non-existing sprite.");
    // Both the font and the sprite are missing here. The message names the font, so that is
    // checked before the sprite.
    EXPECT_EQ(Error("font_replace_sprite", {RValue(30), RValue(30), RValue(32), RValue(1), RValue(0)}),
              "Trying to replace non-existing font.");
    EXPECT_EQ(Error("font_delete", {RValue(30)}), "Trying to delete non-existing font.");
}

// The sprite fonts as a table: a font made from a sprite's frames as each query reads it, its
// characters replaced from a first code or a string, and the results and messages for a missing
// font or sprite.
TEST_F(ResourceBuiltins, SpriteFontFamilyTable) {
    using testsupport::CallCase;
    using testsupport::Outcome;
    auto* glyphs = new CSprite();
    glyphs->num_subimages = 3;
    glyphs->width = 8;
    glyphs->height = 10;
    // The sprite is given pointers to these local entries, so it must be freed before the test
    // returns. The Sprite_Free at the end does that.
    TPageEntry entries[3] = {};
    for (TPageEntry& e : entries) {
        e.croppedWidth = e.width = 8;
        e.croppedHeight = e.height = 10;
        glyphs->frames.push_back(&e);
    }
    const double sprite = Sprite_Add(glyphs, "spr_glyphs");
    auto font = [&](double f) {
        std::string out;
        for (const char* q : {"font_exists", "font_get_first", "font_get_last", "font_get_bold", "font_get_italic"})
            out += CallCase(q, {RValue(f)}).result + " ";
        return out;
    };
    // The glyphs sorted by character, a space added when there is none: the first character is
    // the smallest, the last the first plus the glyph count.
    const double f = Num(Call("font_add_sprite", {RValue(sprite), RValue(10), RValue(1), RValue(2)}));
    // Three frames from code 10 give 10, 11 and 12, and the added space makes four glyphs. The
    // first is 10 and the last is reported as 10 + 4 = 14.
    EXPECT_EQ(font(f), "1 10 14 0 0 ");
    const double g = Num(Call("font_add_sprite_ext", {RValue(sprite), Str("x z"), RValue(0), RValue(0)}));
    EXPECT_NE(g, f);
    // The string already has a space, so none is added. Sorted, the characters are 32, 120 and
    // 122, so the first is 32 and the last 32 + 3 = 35, below the codes of x and z.
    EXPECT_EQ(font(g), "1 32 35 0 0 ");
    Font_Get(static_cast<int32_t>(g))->italic = true;  // as a font of the game data may be
    EXPECT_EQ(font(g), "1 32 35 0 1 ");
    // The rows run in order on the same font, so each expects what the ones before it left. From
    // code 5 come 5, 6, 7 and a space, giving 5 and 5 + 4 = 9. "a b" then gives 32 and 35, which
    // the failed calls after it must leave alone. The second delete shows that the first one freed
    // the number.
    const struct {
        const char* builtin;
        std::vector<RValue> args;
        Outcome outcome;
        const char* after;  // font f as font() reads it
    } cases[] = {
        {"font_replace_sprite", {RValue(f), RValue(sprite), RValue(5), RValue(1), RValue(0)}, {"1", ""}, "1 5 9 0 0 "},
        {"font_replace_sprite_ext", {RValue(f), RValue(sprite), Str("a b"), RValue(0), RValue(0)}, {"1", ""}, "1 32 35 0 0 "},
        {"font_replace_sprite_ext", {RValue(f), RValue(40), Str("klm"), RValue(0), RValue(0)},
         {"0", "Trying to replace font from non-existing sprite."}, "1 32 35 0 0 "},
        {"font_replace_sprite", {RValue(f), RValue(40), RValue(5), RValue(0), RValue(0)},
         {"0", "Trying to replace font from non-existing sprite."}, "1 32 35 0 0 "},
        {"font_replace_sprite_ext", {RValue(30), RValue(sprite), Str("klm"), RValue(0), RValue(0)},
         {"0", "Trying to replace non-existing font."}, "1 32 35 0 0 "},
        {"font_replace_sprite", {RValue(30), RValue(sprite), RValue(5), RValue(0), RValue(0)},
         {"0", "Trying to replace non-existing font."}, "1 32 35 0 0 "},
        {"font_add_sprite_ext", {RValue(40), Str("klm"), RValue(0), RValue(0)},
         {"-1", "Trying to create font from non-existing sprite."}, "1 32 35 0 0 "},
        {"font_delete", {RValue(f)}, {"1", ""}, "0 -1 -1 0 0 "},
        {"font_delete", {RValue(f)}, {"0", "Trying to delete non-existing font."}, "0 -1 -1 0 0 "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallCase(c.builtin, c.args), c.outcome) << c.builtin;
        EXPECT_EQ(font(f), c.after) << c.builtin;
    }
    // Font g went through none of the rows and still has its italic flag, so replacing and
    // deleting f did not touch it.
    EXPECT_EQ(font(g), "1 32 35 0 1 ");
    // TearDown frees neither fonts nor sprites, so both are released here, the font made from the
    // sprite first.
    Call("font_delete", {RValue(g)});
    Sprite_Free();
}

