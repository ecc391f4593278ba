// Instance commands, selectors and the room and game built-ins over a live room made at run time
// with objects whose events are compiled functions that log what they see.
#include "world/commands.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/globals.h"
#include "runtime/call.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/scheduler_resolution.h"
#include "runtime/services.h"
#include "runtime/timing.h"
#include "runtime/variables.h"
#include "support/script_errors.h"
#include "support/square_sprite.h"
#include "world/builtins_game.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/selectors.h"
#include "support/capture_console.h"

namespace {

// The event functions append one line per run, in the order they run, and the tests compare the
// whole vector, so a missing, extra or reordered event fails. SetUp empties it; many tests empty
// it again after making their instances, to drop the PreCreate and Create lines.
std::vector<std::string> g_log;
// This switch and the next are read by EvStep and EvDestroy while an event runs. SetUp turns both
// off, so a test that sets one doesn't change the events of the next test.
int32_t g_destroySelfInStep = 0;
bool g_destroyInDestroy = false;

// An unchecked cast, valid only when self really is an instance. The game-end scripts run with the
// global object as self, so they push their own text and stay away from Log, which reads
// objectIndex through this.
CInstance* Self(VXObjectBase* self) { return static_cast<CInstance*>(self); }

// True only for a real hp of exactly 7, so a test that wants the "+hp" mark must put 7. A missing
// member or one of another kind gives false, and the kind is checked before real is read.
bool HasHp(VXObjectBase* self) {
    RValue* hp = self->FindMemberByName("hp");
    return hp && hp->Kind() == KIND_REAL && hp->real == 7.0;
}
// For object 3 the line is "Step:3", or "Create:3+hp" when hp is already there at Create. The
// suffix depends on g_EventType, so it appears only while the Create event is the current one;
// PreCreate carries its mark in the name instead, as "PreCreate+hp:3".
void Log(VXObjectBase* self, const char* what) {
    std::string line = std::string(what) + ":" + std::to_string(Self(self)->objectIndex);
    if (g_EventType == EVENT_CREATE && HasHp(self)) line += "+hp";
    g_log.push_back(line);
}
void EvPreCreate(VXObjectBase* self, VXObjectBase*) { Log(self, HasHp(self) ? "PreCreate+hp" : "PreCreate"); }
void EvCreate(VXObjectBase* self, VXObjectBase*) { Log(self, "Create"); }
// It logs before it asks for the second destroy, so if the nested call ran the event again, a
// second Destroy line would show it.
void EvDestroy(VXObjectBase* self, VXObjectBase*) {
    Log(self, "Destroy");
    if (g_destroyInDestroy) Command_InstanceDestroy(self);  // inside its own Destroy: nothing more happens
}
void EvCleanUp(VXObjectBase* self, VXObjectBase*) { Log(self, "CleanUp"); }
// The destroy comes before the log, so the logged name tells whether the instance was already
// flagged dead while its own Step was still running. The fourth argument, true, lets the Destroy
// event run.
void EvStep(VXObjectBase* self, VXObjectBase* other) {
    if (g_destroySelfInStep) Instance_Destroy(self, other, SELECTOR_SELF, true, false);
    Log(self, (Self(self)->instanceFlags & IFLAG_DEAD) ? "StepAfterDead" : "Step");
}
// The room request is made from inside the script on purpose: its refusal leaves a console line,
// which shows that the ending code was already pending when the script ran.
void EvGameEndScript(VXObjectBase* self, VXObjectBase*) {
    g_log.push_back(self == g_GlobalObject ? "GameEndScript:global" : "GameEndScript:?");
    Command_RoomGoto(0);  // refused: the game is ending
}
// A game-end script that ends the game itself with its own exit code.
void EvGameEndScriptEnding(VXObjectBase*, VXObjectBase*) {
    g_log.push_back("GameEndScript:ending");
    // The arguments go as an array of pointers to values, the way compiled code passes them. Code
    // 9 differs from the code the test gives to game_end, so the exit code afterwards tells which
    // call set it last.
    RValue code(9);
    RValue* args[] = {&code};
    GameEnd_Direct(1, args);
}

// Events refer to these entries by position, through the CODE_ constants below, so both lists must
// keep the same order. A function added in the middle of one needs its partner at the same place
// in the other, or an object would run the wrong event.
CompiledScriptEntry g_table[] = {
    {"zsc_Object_t_PreCreate", reinterpret_cast<void*>(&EvPreCreate), nullptr},
    {"zsc_Object_t_Create", reinterpret_cast<void*>(&EvCreate), nullptr},
    {"zsc_Object_t_Destroy", reinterpret_cast<void*>(&EvDestroy), nullptr},
    {"zsc_Object_t_CleanUp", reinterpret_cast<void*>(&EvCleanUp), nullptr},
    {"zsc_Object_t_Step", reinterpret_cast<void*>(&EvStep), nullptr},
    {"zsc_Object_t_GameEnd", reinterpret_cast<void*>(&EvGameEndScript), nullptr},
    {"zsc_Object_t_GameEndEnding", reinterpret_cast<void*>(&EvGameEndScriptEnding), nullptr},
};
enum { CODE_PRECREATE, CODE_CREATE, CODE_DESTROY, CODE_CLEANUP, CODE_STEP, CODE_GAME_END, CODE_GAME_END_ENDING };

using TextConsole = testsupport::CaptureConsole;

// A new empty struct, as a script's literal makes it.
RValue NewStructValue() {
    RValue value;
    value.obj = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    value.kind = KIND_OBJECT;
    // The value must already hold the object and its kind here, because this call receives the
    // finished value and not the bare object.
    Struct_InitObject(&value);
    return value;
}

// Gives every test a fresh current room, an empty log and captured consoles, and puts the
// process-wide settings back afterwards. The current room is a separate CRoom owned by the
// fixture, set under index 1, and not the one Room_Add made for that index.
class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        // The console pointers are swapped before any other set-up step, so output from those
        // steps goes to the captured text as well.
        savedDebug = g_DebugConsole;
        savedRelease = g_ReleaseConsole;
        g_DebugConsole = &debugText;
        g_ReleaseConsole = &releaseText;
        savedCompiled = g_CompiledCodeMode;
        g_CompiledCodeMode = true;
        Code_SetCompiledTable(g_table, static_cast<int32_t>(std::size(g_table)));
        Variable_Global_CreateObject(1);
        Object_Init();
        Room_Init();
        // Three rooms with the middle one current give both a next and a previous room, while 0
        // and 2 serve as the two ends of the order.
        for (int i = 0; i < 3; ++i) Room_Add();
        const int32_t order[] = {0, 1, 2};
        RoomOrder_Set(order, 3);
        // The first instance of each test therefore gets id 100001, which
        // BuiltinsAnswerWithInstanceReferences relies on. Ids this high also stay clear of the
        // small object indexes, so a selector can't mean both.
        Instance_SetLastId(100000);
        room = new CRoom();
        Room_SetCurrent(room, 1);
        World_Install();
        g_PendingRoom = ROOM_CODE_NONE;
        g_log.clear();
        g_destroySelfInStep = 0;
        g_destroyInDestroy = false;
        // Clears what an earlier game_end left: after the scripts have run the count stands at -1,
        // and a test that registers none must not inherit that.
        GameEnd_SetScripts(nullptr, 0);
    }
    void TearDown() override {
        // The current room is taken away before it is deleted, so no later step finds a pointer to
        // freed memory there.
        Room_SetCurrent(nullptr, -1);
        delete room;
        PendingLists_Clear();
        World_Uninstall();
        Room_FreeAll();
        Object_FreeAll();
        Code_SetCompiledTable(nullptr, 0);
        g_CompiledCodeMode = savedCompiled;
        g_DebugConsole = savedDebug;
        g_ReleaseConsole = savedRelease;
        g_PendingRoom = ROOM_CODE_NONE;
        // Several tests end with dead instances that no sweep has taken out. Without this reset
        // the next test would start with a count above 0, and its first sweep or its check of the
        // count would come out wrong.
        g_DeadInstanceCount = 0;
        g_ExitCode = 0;
    }
    // An object with logging events (a child of `parent` when given).
    int32_t MakeObject(int32_t parent = -1) {
        const int32_t index = Object_Add();
        CObject* object = Object_Find(index);
        if (parent >= 0) {
            // The link is made by hand in both directions: the child gets its parent's index and
            // pointer, and the parent gets the child in its table. The parent must already exist,
            // since the result of Object_Find is used without a check.
            object->parentIndex = parent;
            object->parent = Object_Find(parent);
            object->parent->children.Insert(index, object);
        }
        const std::pair<int32_t, int32_t> events[] = {{EVENT_PRECREATE, CODE_PRECREATE}, {EVENT_CREATE, CODE_CREATE},
                                                      {EVENT_DESTROY, CODE_DESTROY}, {EVENT_CLEANUP, CODE_CLEANUP},
                                                      {EVENT_STEP, CODE_STEP}};
        // Every event of every object gets a CCode of its own that holds just the index into
        // g_table; the event's subtype is 0 throughout.
        for (auto [type, code] : events) Object_AddEvent(object, type, 0, new CCode(code));
        return index;
    }
    // The fixed place (10, 20) and depth 5 are what the first test checks. With no current room
    // this returns null, so a caller that has removed the room must expect that.
    CInstance* Create(int32_t object, VXObjectBase* variables = nullptr) {
        return Command_InstanceCreateDepth(object, 10, 20, 5, nullptr, variables);
    }
    // Collects ids in the order the iterator yields them, until Current gives null. The global
    // object is no instance and has no id to read, so it is recorded as -5.
    std::vector<int32_t> Yielded(int32_t selector, VXObjectBase* self = nullptr, VXObjectBase* other = nullptr,
                                 bool includeDeactivated = false) {
        std::vector<int32_t> ids;
        InstanceIterator it;
        it.Init(selector, self, other, includeDeactivated);
        for (VXObjectBase* o = it.Current(); o; it.Next(), o = it.Current())
            ids.push_back(o == g_GlobalObject ? -5 : InstanceIterator::AsInstance(o)->id);
        return ids;
    }
    // The test must have called Game_Register first, or the name is not found. The one self given
    // here is passed as both self and other, and the arguments live in a vector of this call, so a
    // built-in that alters them changes nothing in the test.
    static RValue Call(const char* name, std::vector<RValue> args, VXObjectBase* self = nullptr) {
        int32_t id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        BuiltinFunctionEntry* entry;
        BuiltinFunction function;
        int32_t count;
        Function_GetEntry(id, &entry, &function, &count);
        RValue result;
        function(result, self, self, static_cast<int>(args.size()), args.data());
        return result;
    }

    // As a member it is built before SetUp and destroyed after TearDown, so it spans the making of
    // the global object and all the clean-up.
    testsupport::VariableTablesScope tables;
    TextConsole debugText, releaseText;
    tagIConsole* savedDebug = nullptr;
    tagIConsole* savedRelease = nullptr;
    bool savedCompiled = true;
    CRoom* room = nullptr;
};

TEST_F(Commands, CreateRunsPreCreateThenVariablesThenCreate) {
    const int32_t object = MakeObject();
    RValue variables = NewStructValue();
    variables.AsObject()->PutReal("hp", 7);
    CInstance* instance = Create(object, variables.AsObject());
    ASSERT_NE(instance, nullptr);
    // The marks prove the order of the steps: at PreCreate hp is not there yet, so that line has
    // no "+hp", and at Create it has been put on the instance.
    EXPECT_EQ(g_log, (std::vector<std::string>{"PreCreate:" + std::to_string(object),
                                               "Create:" + std::to_string(object) + "+hp"}));
    EXPECT_TRUE(instance->instanceFlags & IFLAG_CREATED);
    EXPECT_EQ(instance->depth, 5.0f);
    EXPECT_EQ(instance->x, 10.0f);
    EXPECT_EQ(CInstance_FindById(instance->id), instance);
    EXPECT_EQ(Yielded(SELECTOR_ALL), std::vector<int32_t>{instance->id});
}

// A method of the struct, bound to the struct, belongs to the new instance afterwards: the
// instance's variable holds a method of its own bound to it, and the struct's method follows.
TEST_F(Commands, AStructsMethodIsBoundToTheInstanceMadeFromIt) {
    const int32_t object = MakeObject();
    RValue variables = NewStructValue();
    RValue method;
    CScriptRef_New(&method);
    auto* original = static_cast<CScriptRef*>(method.AsObject());
    // The method is bound to the same struct that holds it on the next line, so self and holder
    // agree before the instance is made.
    RValue_SetObjectIn(original, &original->boundSelf, variables.AsObject());
    variables.AsObject()->PutValue("act", method);
    CInstance* instance = Create(object, variables.AsObject());
    ASSERT_NE(instance, nullptr);
    RValue* own = instance->FindMemberByName("act");
    ASSERT_NE(own, nullptr);
    // The order of these checks matters: the object must be non-null before its kind is read, and
    // the kind must be a method before the static_cast further down is valid.
    ASSERT_NE(own->AsObject(), nullptr);
    ASSERT_EQ(own->AsObject()->objectKind, OBJECT_KIND_METHOD);
    EXPECT_NE(own->AsObject(), original);
    EXPECT_EQ(static_cast<CScriptRef*>(own->AsObject())->boundSelf.AsObject(), instance);
    EXPECT_EQ(original->boundSelf.AsObject(), instance);
}

TEST_F(Commands, CreateFailures) {
    const int32_t object = MakeObject();
    EXPECT_EQ(testsupport::ErrorOf([] { Command_InstanceCreateDepth(99, 0, 0, 0, nullptr, nullptr); }),
              "Creating instance for non-existing object: 99");
    Room_SetCurrent(nullptr, -1);
    // Having no current room is not an error: the call returns null and raises nothing, unlike an
    // unknown object index.
    EXPECT_EQ(Create(object), nullptr);
    Room_SetCurrent(room, 1);
    // The room has no layers, so any number fails. A layer given by number costs a console line
    // and a null result, while one given by name raises a script error.
    EXPECT_EQ(Command_InstanceCreateLayer(object, 0, 0, 3, nullptr, nullptr), nullptr);
    EXPECT_EQ(debugText.text, "Specified layer does not exist\n");
    EXPECT_EQ(testsupport::ErrorOf([&] { Command_InstanceCreateLayerByName(object, 0, 0, "Top", nullptr, nullptr); }),
              "instance_create_layer :: specified layer \"Top\" does not exist");
    // None of the refused calls may leave a half-made instance on the room's list.
    EXPECT_EQ(room->active.Count(), 0);
}

TEST_F(Commands, BuiltinsAnswerWithInstanceReferences) {
    Game_Register();
    const int32_t object = MakeObject();
    RValue made = Call("instance_create_depth", {RValue(1.0), RValue(2.0), RValue(0.0), RValue(object)});
    ASSERT_EQ(made.Kind(), static_cast<uint32_t>(KIND_REF));
    // A reference keeps the id in its low 32 bits under a fixed upper pattern. SetUp set the last
    // id to 100000, so the first instance is 100001, hexadecimal 186A1, and the whole value is
    // 0x7FF80000000186A1.
    EXPECT_EQ(static_cast<uint64_t>(made.i64), 0x7FF8000000000000ull | 100001u);
    EXPECT_EQ(testsupport::ErrorOf([&] {
                  Call("instance_create_depth", {RValue(1.0), RValue(2.0), RValue(0.0), RValue(-7)});
              }),
              "Creating instance for non-existing object: -7");
    RValue missing;
    Value_SetInstanceRef(missing, -1);  // what the built-in answers when the error returns
    // The -1 fills the low 32 bits only. If it were sign-extended, it would overwrite the upper
    // pattern with ones and the value would no longer read as a reference.
    EXPECT_EQ(static_cast<uint64_t>(missing.i64), 0x7FF8000000000000ull | 0xFFFFFFFFull);
    RValue noLayer = Call("instance_create_layer", {RValue(1.0), RValue(2.0), RValue(4.0), RValue(object)});
    // FFFFFFFC is -4 in 32 bits, so a missing layer answers with a reference to no one. The check
    // further down shows the other form, where a null instance becomes a plain real -4.
    EXPECT_EQ(static_cast<uint64_t>(noLayer.i64), 0x7FF8000000000000ull | 0xFFFFFFFCull);
    // The message counts from 1: the real 3.0 stands at index 4 and is reported as argument 5.
    EXPECT_EQ(testsupport::ErrorOf([&] {
                  Call("instance_create_depth", {RValue(1.0), RValue(2.0), RValue(0.0), RValue(object), RValue(3.0)});
              }),
              "argument 5 needs to be a struct");
    RValue none;
    Value_SetInstanceOrNoone(none, nullptr);
    EXPECT_EQ(none.Kind(), static_cast<uint32_t>(KIND_REAL));
    EXPECT_EQ(none.real, -4.0);
}

TEST_F(Commands, DestroyedInstanceFinishesItsEventAndIsSkippedAfterwards) {
    const int32_t object = MakeObject();
    CInstance* a = Create(object);
    CInstance* b = Create(object);
    g_log.clear();
    g_destroySelfInStep = 1;
    g_destroyInDestroy = true;
    // Control goes from EvStep into Instance_Destroy, from there through the Destroy and CleanUp
    // events, and back into the same EvStep, which logs last.
    PerformInstanceEvent(a, a, EVENT_STEP, 0);
    const std::string o = std::to_string(object);
    // Destroy (which destroys itself again: nothing), CleanUp, then the rest of the Step.
    EXPECT_EQ(g_log, (std::vector<std::string>{"Destroy:" + o, "CleanUp:" + o, "StepAfterDead:" + o}));
    EXPECT_TRUE(a->instanceFlags & IFLAG_DEAD);
    // Destroy was asked for twice, once from Step and once from inside Destroy, yet the death is
    // counted once. The sweep depends on this count.
    EXPECT_EQ(g_DeadInstanceCount, 1);
    g_log.clear();
    Command_InstanceDestroy(a);  // once only
    EXPECT_TRUE(g_log.empty());
    // Still on the room's list until the sweep; the pass skips it.
    EXPECT_EQ(room->active.Count(), 2);
    // Must be off before the pass, or b would destroy itself in its Step and log three lines
    // instead of one.
    g_destroySelfInStep = 0;
    PerformEventAll(EVENT_STEP, 0);
    EXPECT_EQ(g_log, std::vector<std::string>{"Step:" + o});
    // The sweep takes a out of the room, so from here on the test touches b alone.
    room->RemoveDeadInstances(false);
    EXPECT_EQ(room->active.Count(), 1);
    EXPECT_EQ(room->active.Head(), b);
}

// The sweep walks the room's lists only when an instance died since the last one: three live
// instances cost it nothing; with one dead it looks at the three and takes the dead one out.
TEST_F(Commands, TheSweepWalksTheListsOnlyAfterADeath) {
    const int32_t object = MakeObject();
    CInstance* a = Create(object);
    Create(object);
    Create(object);
    // The visit counter keeps growing for the whole process, so the test compares differences and
    // never the raw number.
    const int64_t before = Room_SweepVisitsForTest();
    room->RemoveDeadInstances(false);
    EXPECT_EQ(Room_SweepVisitsForTest() - before, 0);
    Command_InstanceDestroy(a);
    room->RemoveDeadInstances(false);
    // Finding one dead instance costs a walk over the full list: three visits, after which two
    // instances are left. The next sweep adds nothing, so the total stays at 3.
    EXPECT_EQ(Room_SweepVisitsForTest() - before, 3);
    EXPECT_EQ(room->active.Count(), 2);
    room->RemoveDeadInstances(false);
    EXPECT_EQ(Room_SweepVisitsForTest() - before, 3) << "nothing died since";
}

TEST_F(Commands, DestroyBySelectorCoversDescendantsAndCanSkipTheDestroyEvent) {
    const int32_t parent = MakeObject();
    const int32_t child = MakeObject(parent);
    const int32_t other = MakeObject();
    Create(parent);
    Create(child);
    CInstance* kept = Create(other);
    g_log.clear();
    // The fourth argument, false, leaves out the Destroy event, but CleanUp still runs. The
    // selector is the parent's index, so the child's instance goes too, in list order, and the
    // unrelated object's instance stays.
    Instance_Destroy(nullptr, nullptr, parent, false, false);
    EXPECT_EQ(g_log, (std::vector<std::string>{"CleanUp:" + std::to_string(parent), "CleanUp:" + std::to_string(child)}));
    EXPECT_EQ(g_DeadInstanceCount, 2);
    EXPECT_FALSE(kept->instanceFlags & IFLAG_DEAD);
    EXPECT_EQ(testsupport::ErrorOf([] { Command_InstanceDestroy(g_GlobalObject); }), "not an instance");
}

// Compiled code's instance_destroy: with no argument self goes with its Destroy event; the first
// argument names the target and the second can skip the event. Each argument is read from where
// its pointer points (here a decoy id lies just before the target's).
TEST_F(Commands, DirectDestroyTakesItsTargetAndEventSwitchFromItsArguments) {
    const int32_t object = MakeObject();
    const std::string o = std::to_string(object);
    struct Case {
        int argc;
        bool runDestroy;
        std::vector<std::string> log;
        bool selfGone, targetGone;
    };
    // With argc 0 the pointers are still passed but must be ignored, so self dies and the target
    // lives. With argc 1 the Destroy event runs by default; only a second argument of 0 leaves
    // CleanUp alone in the log.
    const Case cases[] = {
        {0, true, {"Destroy:" + o, "CleanUp:" + o}, true, false},
        {1, true, {"Destroy:" + o, "CleanUp:" + o}, false, true},
        {2, true, {"Destroy:" + o, "CleanUp:" + o}, false, true},
        {2, false, {"CleanUp:" + o}, false, true},
    };
    for (const Case& k : cases) {
        CInstance* self = Create(object);
        CInstance* target = Create(object);
        CInstance* decoy = Create(object);
        g_log.clear();
        RValue values[] = {RValue(static_cast<double>(decoy->id)), RValue(static_cast<double>(target->id)),
                           RValue(k.runDestroy ? 1.0 : 0.0)};
        RValue* args[] = {&values[1], &values[2]};
        InstanceDestroy_Direct(self, self, k.argc, args);
        EXPECT_EQ(g_log, k.log) << k.argc << " " << k.runDestroy;
        EXPECT_EQ((self->instanceFlags & IFLAG_DEAD) != 0, k.selfGone) << k.argc;
        EXPECT_EQ((target->instanceFlags & IFLAG_DEAD) != 0, k.targetGone) << k.argc;
        EXPECT_FALSE(decoy->instanceFlags & IFLAG_DEAD) << k.argc;
        // Takes out the dead of this case before the next one. The survivors stay in the room,
        // which does no harm because each case checks the three instances it made itself.
        room->RemoveDeadInstances(false);
    }
}

TEST_F(Commands, InstanceChange) {
    const int32_t a = MakeObject();
    const int32_t b = MakeObject();
    const std::string sa = std::to_string(a), sb = std::to_string(b);
    CInstance* live = Create(a);
    CInstance* cleaned = Create(a);
    // Marks the instance as already cleaned up. A change then skips both Destroy and CleanUp of
    // the old object and goes straight to PreCreate and Create of the new one.
    cleaned->instanceFlags |= IFLAG_CLEANED_UP;
    g_log.clear();

    Command_InstanceChange(live, a, true);  // its own object: nothing
    EXPECT_TRUE(g_log.empty());
    Command_InstanceChange(live, b, true);
    // Log reads objectIndex at the time of the event, so the line also shows when the index
    // switches: after the old object's CleanUp and before the new object's PreCreate.
    EXPECT_EQ(g_log, (std::vector<std::string>{"Destroy:" + sa, "CleanUp:" + sa, "PreCreate:" + sb, "Create:" + sb}));
    g_log.clear();
    Command_InstanceChange(cleaned, b, true);
    EXPECT_EQ(g_log, (std::vector<std::string>{"PreCreate:" + sb, "Create:" + sb}));
    // Before the pending list is applied, selector b already yields both from the pending list.
    EXPECT_EQ(Yielded(b), (std::vector<int32_t>{live->id, cleaned->id}));
    EXPECT_EQ(testsupport::ErrorOf([&] { Command_InstanceChange(live, 77, false); }),
              "Asking to change into non-existing object: 77");
    EXPECT_EQ(testsupport::ErrorOf([&] { Command_InstanceChange(g_GlobalObject, a, false); }), "not an instance");
}

TEST_F(Commands, SelectorValues) {
    const int32_t parent = MakeObject();
    const int32_t child = MakeObject(parent);
    const int32_t lone = MakeObject();
    CInstance* p = Create(parent);
    CInstance* c = Create(child);
    CInstance* l = Create(lone);
    // Every selector is run with p as self and l as other. The parent's index yields its own
    // instance and the child's, the child's index yields just its own, and an index or id that
    // matches nothing yields an empty list and no error.
    const struct {
        int32_t selector;
        std::vector<int32_t> ids;
    } cases[] = {
        {SELECTOR_SELF, {p->id}},
        {SELECTOR_OTHER, {l->id}},
        {SELECTOR_ALL, {p->id, c->id, l->id}},
        {SELECTOR_NOONE, {}},
        {SELECTOR_GLOBAL, {-5}},
        {parent, {p->id, c->id}},
        {child, {c->id}},
        {lone + 50, {}},
        {c->id, {c->id}},
        {c->id + 1000, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.selector);
        EXPECT_EQ(Yielded(test.selector, p, l), test.ids);
    }
}

TEST_F(Commands, ActivationRequestsShowThroughSelectorsBeforeTheListsMove) {
    const int32_t object = MakeObject();
    const int32_t other = MakeObject();
    CInstance* a = Create(object);
    CInstance* b = Create(other);
    // The flag changes at once, but the instance stays on its list until ApplyActivationChanges
    // moves it. Selectors have to give the right answer in both states.
    Instance_DeactivateObject(nullptr, nullptr, object);
    EXPECT_TRUE(a->instanceFlags & IFLAG_DEACTIVATED);
    EXPECT_FALSE(b->instanceFlags & IFLAG_DEACTIVATED);
    room->ApplyActivationChanges();
    PendingLists_Clear();  // as the list update after a step phase does
    EXPECT_EQ(room->deactivated.Count(), 1);
    // Once it has moved, a deactivated instance is hidden from its object's selector unless the
    // caller asks for deactivated ones, as the next line does.
    EXPECT_EQ(Yielded(object), std::vector<int32_t>{});
    EXPECT_EQ(Yielded(object, nullptr, nullptr, true), std::vector<int32_t>{a->id});
    InstanceActivateObject_Direct(nullptr, nullptr, object);
    EXPECT_FALSE(a->instanceFlags & IFLAG_DEACTIVATED);
    EXPECT_EQ(Yielded(object), std::vector<int32_t>{a->id});  // from the pending activation list
    room->ApplyActivationChanges();
    PendingLists_Clear();
    EXPECT_EQ(room->active.Count(), 2);

    // With b as the caller and true as the second argument, everything except b is deactivated.
    Instance_DeactivateAll(b, true);
    EXPECT_TRUE(a->instanceFlags & IFLAG_DEACTIVATED);
    EXPECT_FALSE(b->instanceFlags & IFLAG_DEACTIVATED);
    Instance_ActivateAll();
    EXPECT_FALSE(a->instanceFlags & IFLAG_DEACTIVATED);
}

TEST_F(Commands, InstanceNumberCountsLiveInstancesOfObjectsAndTheirDescendants) {
    const int32_t parent = MakeObject();
    const int32_t child = MakeObject(parent);
    const int32_t lone = MakeObject();
    CInstance* p = Create(parent);
    CInstance* c1 = Create(child);
    Create(child);
    CInstance* l = Create(lone);
    CInstance* gone = Create(child);
    CInstance* asleep = Create(child);
    // Six instances were made. One is now dead and one will be asleep, which leaves p, two of the
    // child and l: 4 in all, 3 for the parent with its descendants and 2 for the child.
    Command_InstanceDestroy(gone);
    Instance_DeactivateObject(nullptr, nullptr, asleep->id);
    room->ApplyActivationChanges();
    PendingLists_Clear();

    const struct {
        int32_t selector;
        uint32_t count;
    } cases[] = {
        {SELECTOR_ALL, 4}, {parent, 3}, {child, 2}, {lone, 1}, {lone + 40, 0},
        {p->id, 1},        {gone->id, 0}, {asleep->id, 0}, {l->id + 1000, 0}, {SELECTOR_SELF, 0},
    };
    // The self selector counts 0 here because Command_InstanceNumber gets no self to resolve it
    // with. Exists must agree with the count for every row.
    for (const auto& test : cases) {
        EXPECT_EQ(Command_InstanceNumber(test.selector), test.count) << test.selector;
        EXPECT_EQ(Command_InstanceExists(test.selector), test.count > 0) << test.selector;
    }

    // Changed into an object, or activated, in this step: counted before the lists move.
    Command_InstanceChange(l, child, false);
    // The change moves l from lone to child, so child goes from 2 to 3, the parent's total from 3
    // to 4, and lone from 1 to 0, although no list has been updated yet.
    EXPECT_EQ(Command_InstanceNumber(child), 3u);
    EXPECT_EQ(Command_InstanceNumber(parent), 4u);
    EXPECT_EQ(Command_InstanceNumber(lone), 0u);
    EXPECT_FALSE(Command_InstanceExists(lone));
    InstanceActivateObject_Direct(nullptr, nullptr, asleep->id);
    EXPECT_EQ(Command_InstanceNumber(child), 4u);
    EXPECT_EQ(Command_InstanceNumber(asleep->id), 1u);
    // An instance waiting to be destroyed is left out of the count even though it isn't flagged
    // dead, so the child's count drops from 4 back to 3.
    c1->instanceFlags |= IFLAG_DESTROY_PENDING;
    EXPECT_EQ(Command_InstanceNumber(child), 3u);
    // An object whose only instances arrive by a change or an activation of this step exists.
    const int32_t arriving = MakeObject();
    const int32_t waking = MakeObject();
    EXPECT_FALSE(Command_InstanceExists(arriving));
    Command_InstanceChange(p, arriving, false);
    EXPECT_TRUE(Command_InstanceExists(arriving));
    CInstance* sleeper = Create(waking);
    Instance_DeactivateObject(nullptr, nullptr, sleeper->id);
    // Moves the sleeper to the deactivated list and empties the pending one, so that afterwards
    // only the new activation request can make its object exist.
    room->ApplyActivationChanges();
    PendingLists_Clear();
    EXPECT_FALSE(Command_InstanceExists(waking));
    InstanceActivateObject_Direct(nullptr, nullptr, sleeper->id);
    EXPECT_TRUE(Command_InstanceExists(waking));
    EXPECT_EQ(Command_InstanceNumber(waking), 1u);

    Room_SetCurrent(nullptr, -1);
    EXPECT_EQ(Command_InstanceNumber(SELECTOR_ALL), 0u);
    EXPECT_EQ(Command_InstanceNumber(parent), 0u);
    EXPECT_FALSE(Command_InstanceExists(parent));
    Room_SetCurrent(room, 1);
}

TEST_F(Commands, NearestAndFurthestSearchLiveInstancesInListOrder) {
    const int32_t parent = MakeObject();
    const int32_t child = MakeObject(parent);
    const int32_t lone = MakeObject();
    CInstance* near = Command_InstanceCreateDepth(child, 3, 4, 0, nullptr, nullptr);      // 25
    CInstance* tie = Command_InstanceCreateDepth(parent, -3, -4, 0, nullptr, nullptr);    // 25, after near
    CInstance* far = Command_InstanceCreateDepth(parent, 30, 40, 0, nullptr, nullptr);    // 2500
    CInstance* farther = Command_InstanceCreateDepth(lone, 300, 0, 0, nullptr, nullptr);  // 90000
    CInstance* closest = Command_InstanceCreateDepth(child, 1, 0, 0, nullptr, nullptr);
    CInstance* furthest = Command_InstanceCreateDepth(child, 1000, 0, 0, nullptr, nullptr);
    // The dead instance at distance 1 and the deactivated one at distance 1000 would win both
    // searches for parent if they weren't skipped. The second is merely flagged, as its list move
    // has not been applied.
    Command_InstanceDestroy(closest);
    Instance_DeactivateObject(nullptr, nullptr, furthest->id);

    EXPECT_EQ(Command_InstanceNearest(0, 0, parent), near);  // a descendant, first of the tie
    EXPECT_EQ(Command_InstanceNearest(0, 0, SELECTOR_ALL), near);
    EXPECT_EQ(Command_InstanceFurthest(0, 0, parent), far);
    EXPECT_EQ(Command_InstanceFurthest(0, 0, SELECTOR_ALL), farther);
    // From (-3, -4) the tie instance is at distance 0 and near at a squared distance of 36 + 64 =
    // 100, so list order plays no part here.
    EXPECT_EQ(Command_InstanceNearest(-3, -4, SELECTOR_ALL), tie);
    EXPECT_EQ(Command_InstanceFurthest(30, 40, child), near) << "the only live one of its object";
    // These searches take an object index or the all selector. The id of a live instance finds
    // nothing, though the same id works in Command_InstanceNumber.
    EXPECT_EQ(Command_InstanceNearest(0, 0, near->id), nullptr);
    EXPECT_EQ(Command_InstanceFurthest(0, 0, lone + 40), nullptr);

    // A lone instance at the point is found by both; a distance of 0 still beats furthest's start.
    const int32_t single = MakeObject();
    CInstance* only = Command_InstanceCreateDepth(single, 5, 5, 0, nullptr, nullptr);
    EXPECT_EQ(Command_InstanceNearest(5, 5, single), only);
    EXPECT_EQ(Command_InstanceFurthest(5, 5, single), only);
    // This one and the next, at (5, 15) and (15, 5), both have a squared distance of 100 from (5,
    // 5), so the earlier one must win. A search that replaced its result on equality would return
    // the later one.
    CInstance* first = Command_InstanceCreateDepth(single, 5, 15, 0, nullptr, nullptr);
    Command_InstanceCreateDepth(single, 15, 5, 0, nullptr, nullptr);
    EXPECT_EQ(Command_InstanceFurthest(5, 5, single), first) << "equally far: the first in list order";
    Room_SetCurrent(nullptr, -1);
    EXPECT_EQ(Command_InstanceNearest(0, 0, SELECTOR_ALL), nullptr);
    Room_SetCurrent(room, 1);
}

TEST_F(Commands, PositionChangeAndDestroyActOnInstancesWhoseMaskCoversThePoint) {
    const int32_t a = MakeObject();
    const int32_t b = MakeObject();
    const std::string sa = std::to_string(a), sb = std::to_string(b);
    CInstance* hit1 = Command_InstanceCreateDepth(a, 10, 10, 0, nullptr, nullptr);
    CInstance* hit2 = Command_InstanceCreateDepth(a, 11, 11, 0, nullptr, nullptr);
    CInstance* missed = Command_InstanceCreateDepth(a, 50, 50, 0, nullptr, nullptr);
    g_log.clear();

    Command_PositionChange(10.5f, 10.5f, b, true);  // without a sprite no mask covers it
    EXPECT_TRUE(g_log.empty());
    // A precise 4 by 4 square centred on each instance.
    Sprite_Init();
    // With a 4 by 4 square the instance at 10 covers about 8 to 12 and the one at 11 about 9 to
    // 13. The point 10.5 lies in both, far from the one at 50.
    const int32_t square = testsupport::AddSquareSprite(4, true, 1, 2);
    for (CInstance* i : {hit1, hit2, missed}) i->SetSpriteIndex(square);
    Command_PositionChange(10.5f, 10.5f, b, true);
    // The first instance goes through all four events before the second starts, so the log shows
    // two complete groups and not pairs of the same event.
    EXPECT_EQ(g_log, (std::vector<std::string>{"Destroy:" + sa, "CleanUp:" + sa, "PreCreate:" + sb, "Create:" + sb,
                                               "Destroy:" + sa, "CleanUp:" + sa, "PreCreate:" + sb, "Create:" + sb}));
    EXPECT_EQ(hit1->objectIndex, b);
    EXPECT_EQ(hit2->objectIndex, b);
    EXPECT_EQ(missed->objectIndex, a);
    // No mask covers (0, 0), yet the unknown object still raises the error, so the target object
    // is checked whether or not anything is hit.
    EXPECT_EQ(testsupport::ErrorOf([] { Command_PositionChange(0, 0, 77, false); }),
              "Asking to change into non-existing object: 77");

    g_log.clear();
    Command_PositionDestroy(50, 50);
    EXPECT_EQ(g_log, (std::vector<std::string>{"Destroy:" + sa, "CleanUp:" + sa}));
    EXPECT_TRUE(missed->instanceFlags & IFLAG_DEAD);
    EXPECT_FALSE(hit1->instanceFlags & IFLAG_DEAD);
    // The sprites were set up by this test and not by the fixture, so the test must free them
    // itself.
    Sprite_Free();
}

TEST_F(Commands, RoomRequests) {
    Game_Register();
    const struct {
        int32_t current;
        const char* call;
        int32_t argument;
        int32_t pending;
        const char* error;
        int32_t transition;  // a request through room_goto starts without a transition
    } cases[] = {
        {1, "room_goto", 2, 2, "", 0},
        {1, "room_goto", 99, ROOM_CODE_ERROR_END, "Unexisting room number: 99", 0},
        {1, "room_goto_next", 0, 2, "", 0},
        {2, "room_goto_next", 0, ROOM_CODE_ERROR_END, "Moving to next room after the last room.", 5},
        {1, "room_goto_previous", 0, 0, "", 0},
        {0, "room_goto_previous", 0, ROOM_CODE_ERROR_END, "Moving to previous room before the first room.", 5},
        {1, "room_restart", 0, 1, "", 0},
        {1, "game_restart", 0, ROOM_CODE_RESTART, "", 5},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.call);
        g_PendingRoom = ROOM_CODE_NONE;
        // Starting from 5 shows whether a request resets the transition. room_goto sets it to 0
        // even for room 99, which fails, while going past either end of the order fails before
        // that and leaves 5.
        g_TransitionKind = 5;
        Room_SetCurrent(room, test.current);
        // The argument is passed to every call, also to those that take none. An empty text in the
        // table means that no error was raised.
        EXPECT_EQ(testsupport::ErrorOf([&] { Call(test.call, {RValue(test.argument)}); }), test.error);
        EXPECT_EQ(g_PendingRoom, test.pending);
        EXPECT_EQ(g_TransitionKind, test.transition);
    }
    // Room 2 is last in the order, so nothing follows it. Room 9, asked for below, isn't in the
    // order at all and gets the same -1.
    EXPECT_EQ(Call("room_next", {RValue(2)}).real, -1.0);
    EXPECT_EQ(Call("room_next", {RValue(0)}).real, 1.0);
    EXPECT_EQ(Call("room_previous", {RValue(9)}).real, -1.0);
    EXPECT_EQ(Call("room_previous", {RValue(2)}).real, 1.0);
    // An order naming an index with no room: that index has neither a next nor a previous room.
    const int32_t holed[] = {0, 1, 5, 2};
    RoomOrder_Set(holed, 4);
    EXPECT_EQ(Call("room_next", {RValue(5)}).real, -1.0);
    EXPECT_EQ(Call("room_previous", {RValue(5)}).real, -1.0);
    // The neighbour itself is not checked: room 1 is followed by 5 in this order, and 5 is
    // answered even though no such room exists.
    EXPECT_EQ(Call("room_next", {RValue(1)}).real, 5.0);
    const int32_t order[] = {0, 1, 2};
    RoomOrder_Set(order, 3);
    // The transition built-ins are kept for old games and do nothing: -1, whatever they are given.
    const int32_t pending = g_PendingRoom;
    EXPECT_EQ(Call("transition_define", {RValue(1), RValue(2)}).real, -1.0);
    EXPECT_EQ(Call("transition_exists", {RValue(1)}).real, -1.0);
    EXPECT_EQ(g_PendingRoom, pending);
    // Once the game is ending, room requests are refused on the console.
    for (int32_t ending : {ROOM_CODE_END_GAME, ROOM_CODE_ERROR_END}) {
        g_PendingRoom = ending;
        debugText.text.clear();
        Command_RoomGoto(0);
        EXPECT_EQ(g_PendingRoom, ending);
        EXPECT_EQ(debugText.text, "Unable to change room when exiting the game\n");
    }
}

TEST_F(Commands, GameEndRunsItsScriptsOnce) {
    Game_Register();
    const int32_t scripts[] = {CODE_GAME_END};
    GameEnd_SetScripts(scripts, 1);
    Call("game_end", {RValue(3)});
    EXPECT_EQ(g_log, std::vector<std::string>{"GameEndScript:global"});
    // This line comes from the script's own Command_RoomGoto, so the ending code was set before
    // the scripts were run.
    EXPECT_EQ(debugText.text, "Unable to change room when exiting the game\n");
    EXPECT_EQ(g_PendingRoom, ROOM_CODE_END_GAME);
    // The count drops to -1 once the scripts have run, which is why the second game_end below adds
    // nothing to the log. That call still stores its exit code and still writes its console line.
    EXPECT_EQ(GameEnd_ScriptCount(), -1);
    EXPECT_FALSE(GameEnd_ScriptsRunning());
    Call("game_end", {RValue(4)});
    EXPECT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_ExitCode, 4);
    EXPECT_EQ(releaseText.text, "###game_end###3\n###game_end###4\n");
}

TEST_F(Commands, GameEndFromAGameEndScriptOnlySetsTheExitCode) {
    Game_Register();
    const int32_t scripts[] = {CODE_GAME_END_ENDING, CODE_GAME_END};
    GameEnd_SetScripts(scripts, 2);
    Call("game_end", {RValue(3)});
    EXPECT_EQ(g_log, (std::vector<std::string>{"GameEndScript:ending", "GameEndScript:global"}));
    // The first script's nested call replaces 3 with 9 and does not run the scripts again; the
    // outer call then goes on to the second script. Its console line shows 9, so it is written
    // after the scripts and reads the stored code.
    EXPECT_EQ(g_ExitCode, 9);
    EXPECT_EQ(releaseText.text, "###game_end###9\n") << "one line, from the outer call";
    EXPECT_EQ(g_PendingRoom, ROOM_CODE_END_GAME);
}

TEST_F(Commands, SchedulerResolutionBuiltinsActOnTheRunnersSetting) {
    Game_Register();
    const int32_t savedMargin = Timing_GetSleepMargin();
    // A margin of 10 is set first so the test can tell when it comes back. Setting a period
    // replaces the margin, here with 5, and releasing the period restores the 10.
    Timing_SetSleepMargin(10);
    SetSchedulerResolution(kMinimumTimerPeriod);  // as the entry does at start
    // Drops the text of the first setting, so the comparison at the end covers just the two calls
    // made through the built-ins.
    debugText.text.clear();
    EXPECT_EQ(Call("scheduler_resolution_get", {}).real, 1.0) << "the period the runner set";
    Call("scheduler_resolution_set", {RValue(5)});
    EXPECT_EQ(GetSchedulerResolution(), 5);
    EXPECT_EQ(Call("scheduler_resolution_get", {}).real, 5.0);
    EXPECT_EQ(Timing_GetSleepMargin(), 5);
    Call("scheduler_resolution_set", {RValue(0)});  // only releases
    // Zero is not stored as a period: after the release both the function and the built-in report
    // -1.
    EXPECT_EQ(GetSchedulerResolution(), -1);
    EXPECT_EQ(Call("scheduler_resolution_get", {}).real, -1.0);
    EXPECT_EQ(Timing_GetSleepMargin(), 10) << "the margin from before the first period";
    EXPECT_EQ(debugText.text,
              "Unsetting previous scheduler resolution of 1\nSetting scheduler resolution to 5\n"
              "Unsetting previous scheduler resolution of 5\n");
    // The margin belongs to the whole process, so the value found at the start is put back for
    // later tests.
    Timing_SetSleepMargin(savedMargin);
}

TEST_F(Commands, RoomInstanceRecordsCarryNoCreationCode) {
    // This is a room made by Room_Add in SetUp and not the current one, so adding a record here
    // doesn't touch the live instances.
    CRoom* target = Room_Get(2);
    ASSERT_NE(target, nullptr);
    const int32_t object = MakeObject();
    const int32_t id = target->AddInstanceRecord(3.7f, 4.2f, object);
    ASSERT_EQ(target->instanceRecords.size(), 1u);
    const RoomInstanceRecord& record = target->instanceRecords.back();
    EXPECT_EQ(record.id, id);
    EXPECT_EQ(record.creationCode, -1);
    EXPECT_EQ(record.preCreationCode, -1);
    // The record keeps whole coordinates and drops the fraction: 3.7 becomes 3, where rounding
    // would have given 4.
    EXPECT_EQ(record.x, 3);
    EXPECT_EQ(record.y, 4);
}

}  // namespace

TEST_F(Commands, InstanceCopyTakesTheCallersStateUnderANewId) {
    Game_Register();
    const int32_t object = MakeObject();
    CInstance* source = Create(object);
    source->PutReal("hp", 7);
    source->SetAlarm(3, 5);
    source->SetPosition(30, 40);
    source->imageXScale = 2;
    source->imageYScale = 3;
    source->imageAngle = 45;
    source->imageAlpha = 0.5f;
    source->imageSpeed = 0.25f;
    source->gravity = 0.125f;
    g_log.clear();

    RValue made = Call("instance_copy", {RValue(true)}, source);
    ASSERT_EQ(made.Kind(), static_cast<uint32_t>(KIND_REF));
    // The low 32 bits of the reference are the id; the mask removes the upper pattern before the
    // lookup.
    CInstance* copy = CInstance_FindById(static_cast<int32_t>(made.i64 & 0xFFFFFFFF));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->id, source->id + 1);
    // Unlike a normal creation, where the variables arrive after PreCreate, the copy already holds
    // hp when its PreCreate runs, so both lines carry the mark.
    EXPECT_EQ(g_log, (std::vector<std::string>{"PreCreate+hp:" + std::to_string(object),
                                               "Create:" + std::to_string(object) + "+hp"}));
    EXPECT_TRUE(HasHp(copy));
    EXPECT_EQ(copy->GetAlarm(3), 5);
    EXPECT_EQ(copy->x, 30.0f);
    EXPECT_EQ(copy->y, 40.0f);
    EXPECT_EQ((std::vector<float>{copy->imageXScale, copy->imageYScale, copy->imageAngle, copy->imageAlpha,
                                  copy->imageSpeed, copy->gravity}),
              (std::vector<float>{2, 3, 45, 0.5f, 0.25f, 0.125f}));
    EXPECT_EQ(room->active.Count(), 2);
    EXPECT_EQ(Command_InstanceNumber(object), 2u);
    // The copy is an instance of its own: destroying it leaves the source alone.
    Command_InstanceDestroy(copy);
    EXPECT_TRUE(source->IsAlive());

    g_log.clear();
    RValue quiet = Call("instance_copy", {RValue(false)}, source);
    // With false the copy is still made and returned as a reference; only the PreCreate and Create
    // events are left out.
    EXPECT_EQ(quiet.Kind(), static_cast<uint32_t>(KIND_REF));
    EXPECT_TRUE(g_log.empty());

    EXPECT_EQ(testsupport::ErrorOf([&] { Call("instance_copy", {RValue(false)}, g_GlobalObject); }),
              "current self is not an instance");
    Room_SetCurrent(nullptr, -1);
    RValue noRoom = Call("instance_copy", {RValue(false)}, source);
    // Without a room the answer is a plain real -1 and not a reference, so a caller has to look at
    // the kind before taking an id from it.
    EXPECT_EQ(noRoom.Kind(), static_cast<uint32_t>(KIND_REAL));
    EXPECT_EQ(noRoom.real, -1.0);
    Room_SetCurrent(room, 1);
}

TEST_F(Commands, InstanceIdGetIndexesTheActiveListCountingDeadEntries) {
    Game_Register();
    const int32_t object = MakeObject();
    CInstance* a = Create(object);
    CInstance* b = Create(object);
    Command_InstanceDestroy(a);
    struct Case {
        double n, expected;
    } cases[] = {{0, static_cast<double>(a->id)}, {1, static_cast<double>(b->id)}, {2, -4}, {-1, -4}};
    for (const Case& c : cases) {
        RValue r = Call("instance_id_get", {RValue(c.n)});
        EXPECT_EQ(r.Kind(), static_cast<uint32_t>(KIND_REAL)) << c.n;
        EXPECT_EQ(r.real, c.expected) << c.n;
    }
    Room_SetCurrent(nullptr, -1);
    EXPECT_EQ(Call("instance_id_get", {RValue(0.0)}).real, -4.0);
    Room_SetCurrent(room, 1);
}

TEST_F(Commands, RegionActivationUsesClosedEdges) {
    Game_Register();
    const int32_t object = MakeObject();
    CInstance* in = Command_InstanceCreateDepth(object, 10, 10, 0, nullptr, nullptr);
    CInstance* edge = Command_InstanceCreateDepth(object, 50, 50, 0, nullptr, nullptr);
    CInstance* out = Command_InstanceCreateDepth(object, 100, 100, 0, nullptr, nullptr);
    auto deactivated = [](const CInstance* i) { return (i->instanceFlags & IFLAG_DEACTIVATED) != 0; };

    // Outside [0, 50] x [0, 50]: only the far one.
    Call("instance_deactivate_region", {RValue(0.0), RValue(0.0), RValue(50.0), RValue(50.0), RValue(false), RValue(false)});
    EXPECT_FALSE(deactivated(in));
    // The instance at exactly 50 counts as inside, so deactivating the outside spares it. The next
    // call, on the inside, then catches it at the same edge.
    EXPECT_FALSE(deactivated(edge));
    EXPECT_TRUE(deactivated(out));

    // Inside, but not the caller.
    Call("instance_deactivate_region", {RValue(0.0), RValue(0.0), RValue(50.0), RValue(50.0), RValue(true), RValue(true)},
         in);
    // The last argument, true, spares the caller, which is why in is passed as self although it
    // lies well inside the region.
    EXPECT_FALSE(deactivated(in));
    EXPECT_TRUE(deactivated(edge));

    // Sprite-less instances are activated by position: a region ending at 49 misses the edge one.
    Call("instance_activate_region", {RValue(0.0), RValue(0.0), RValue(49.0), RValue(49.0), RValue(true)});
    EXPECT_TRUE(deactivated(edge));
    // With false the same region wakes what lies outside it: edge at 50 and out at 100 are both
    // beyond 49.
    Call("instance_activate_region", {RValue(0.0), RValue(0.0), RValue(49.0), RValue(49.0), RValue(false)});
    EXPECT_FALSE(deactivated(edge));
    EXPECT_FALSE(deactivated(out));

    // After a region activation that activates nothing, activate_all still activates everything.
    Instance_DeactivateAll(nullptr, false);
    Call("instance_activate_region", {RValue(1000.0), RValue(1000.0), RValue(1.0), RValue(1.0), RValue(true)});
    EXPECT_TRUE(deactivated(in));
    Call("instance_activate_all", {});
    EXPECT_FALSE(deactivated(in) || deactivated(edge) || deactivated(out));

    // A region to the right of two of them, as tall as all three: the one left of it stays off.
    Instance_DeactivateAll(nullptr, false);
    Call("instance_activate_region", {RValue(60.0), RValue(0.0), RValue(100.0), RValue(200.0), RValue(true)});
    EXPECT_TRUE(deactivated(in));
    EXPECT_TRUE(deactivated(edge));
    // Only out, at x 100, lies right of the region's left edge at 60; the other two stand at 10
    // and 50, so a matching height alone is not enough.
    EXPECT_FALSE(deactivated(out));
}

#include "world/runner_state.h"

namespace {

// The run values start as the runner's early initialisation sets them, whatever a previous run
// left; a restart releases the captions and forgets the game id.
TEST(RunnerState, StartValuesAndRestart) {
    // Every field first gets a value other than its start value, so one that Runner_InitState
    // forgot would keep the wrong value and fail below.
    g_RunnerState.score = 9;
    g_RunnerState.lives = 9;
    g_RunnerState.health = 9;
    g_RunnerState.showScore = false;
    g_RunnerState.showScoreWritten = true;
    g_RunnerState.showLives = g_RunnerState.showHealth = true;
    g_RunnerState.captionScore = g_RunnerState.captionLives = g_RunnerState.captionHealth = "x";
    g_RunnerState.cursorSprite = g_RunnerState.transitionKind = g_RunnerState.viewCurrent = g_RunnerState.gameId = 9;
    g_RunnerState.frameCounter = 9;
    Runner_InitState();
    // A reference and not a copy, so the checks after RunnerState_Reset read the changed state
    // through the same name.
    const RunnerState& s = g_RunnerState;
    EXPECT_EQ(s.score, 0);
    EXPECT_EQ(s.lives, -1);
    EXPECT_EQ(s.health, 100.0);
    EXPECT_TRUE(s.showScore);
    EXPECT_FALSE(s.showScoreWritten);
    EXPECT_FALSE(s.showLives);
    EXPECT_FALSE(s.showHealth);
    EXPECT_EQ(s.captionScore, "Score: '");
    EXPECT_EQ(s.captionLives, "Lives: ");
    EXPECT_EQ(s.captionHealth, "Health: ");
    EXPECT_EQ(s.cursorSprite, -1);
    EXPECT_EQ(s.transitionKind, 0);
    EXPECT_EQ(s.viewCurrent, 0);
    EXPECT_EQ(s.gameId, 0);
    EXPECT_EQ(s.frameCounter, 0);
    // Runner_InitState has already set the id to 0, so it needs another value here for the reset
    // to be visible.
    g_RunnerState.gameId = 4;
    RunnerState_Reset();
    // The reset leaves the captions empty; it does not bring back the starting texts.
    EXPECT_EQ(s.captionScore, "");
    EXPECT_EQ(s.captionLives, "");
    EXPECT_EQ(s.captionHealth, "");
    EXPECT_EQ(s.gameId, 0);
    EXPECT_EQ(s.lives, -1);  // the counters stay
    // The state is shared by the whole process, so the start values are restored for whatever test
    // runs next.
    Runner_InitState();
}

}  // namespace
