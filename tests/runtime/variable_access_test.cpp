/*
 * Checks how script variables are read and written through a target: an instance id, an object
 * index, a special selector such as self or all, or a value holding an object. A fake world stands
 * behind the world interface and supplies instances, their flags and their lists, while the code
 * under test decides which of them count. The fixture rebuilds the built-in and variable tables
 * for each test and makes script errors arrive as exceptions, whose text ErrorOf returns. Much of
 * the state is global, so the fixture also resets it afterwards.
 */
#include "runtime/variable_access.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/array.h"
#include "runtime/context_vars.h"
#include "runtime/element.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/globals.h"
#include "runtime/object.h"
#include "runtime/protocol.h"
#include "runtime/services.h"
#include "runtime/shared_string.h"
#include "runtime/variables.h"
#include "runtime/world_view.h"

#include "support/script_errors.h"

using testsupport::ErrorOf;

namespace {

// ---- a small world --------------------------------------------------------------------------------

// Objects: 1 is the parent of 2; 3 has no instances; 9 does not exist.
constexpr int32_t kParent = 1, kChild = 2, kEmpty = 3, kNoSuchObject = 9;
// Set on the managed instance in the rollback test; it reaches the code under test through
// InstanceFlags.
constexpr uint32_t kManagedFlag = 0x200000;

// The list an instance sits in: the room's active one, or one of the two pending lists. An
// instance is in exactly one of them.
enum class Where { Room, Activation, ObjectChanged };

// The world's knowledge of an instance, kept outside the VXObjectBase itself. The object therefore
// holds nothing but script members, and x can be shown never to become one.
struct InstanceInfo {
    int32_t id;
    int32_t objectIndex;
    uint32_t flags;
    Where where;
    double x = 0.0;
};

// Instances are visited in the order they were added, through m_order. The map is keyed by pointer
// and has no such order, so walking it instead would make the tests for the first live instance
// depend on addresses.
class FakeWorld final : public IWorldView {
public:
    // The world keeps ownership; the returned pointer stays valid as long as the world does. It is
    // taken before the unique_ptr moves into the vector.
    VXObjectBase* Add(int32_t id, int32_t objectIndex, uint32_t flags = 0, Where where = Where::Room) {
        auto instance = std::make_unique<VXObjectBase>();
        instance->objectKind = OBJECT_KIND_INSTANCE;
        VXObjectBase* raw = instance.get();
        m_info[raw] = InstanceInfo{id, objectIndex, flags, where};
        m_order.push_back(raw);
        m_instances.push_back(std::move(instance));
        return raw;
    }
    // Returns a reference, so a test can change flags or x midway. An instance this world did not
    // add makes at() throw.
    InstanceInfo& Info(const VXObjectBase* instance) { return m_info.at(instance); }

    bool hasRoom = true;

    bool HasRoom() const override { return hasRoom; }
    // Dead and deactivated instances in the room are visited too. Leaving them out is the caller's
    // job, by way of InstanceFlags, and that is part of what the tests check.
    void ForEachActive(Visit visit, void* user) const override {
        for (VXObjectBase* i : m_order)
            if (m_info.at(i).where == Where::Room) visit(i, user);
    }
    // Descendants count: asking for object 1 also visits instances of object 2, but asking for 2
    // does not visit those of 1. Pending instances are left to ForEachPending.
    void ForEachObjectInstance(int32_t objectIndex, Visit visit, void* user) const override {
        for (VXObjectBase* i : m_order) {
            const InstanceInfo& info = m_info.at(i);
            if (info.where == Where::Room && ObjectIsOrDescends(info.objectIndex, objectIndex)) visit(i, user);
        }
    }
    void ForEachPending(PendingList list, Visit visit, void* user) const override {
        const Where wanted = list == PendingList::Activation ? Where::Activation : Where::ObjectChanged;
        for (VXObjectBase* i : m_order)
            if (m_info.at(i).where == wanted) visit(i, user);
    }
    // Object 3 exists though it has no instances, while 9 does not exist; the error texts for the
    // two differ.
    bool ObjectExists(int32_t objectIndex) const override { return objectIndex >= kParent && objectIndex <= kEmpty; }
    bool ObjectIsOrDescends(int32_t instanceObject, int32_t objectIndex) const override {
        return instanceObject == objectIndex || (instanceObject == kChild && objectIndex == kParent);
    }
    // Searches all three lists and ignores flags, so a dead or deactivated instance can be found
    // by its id and the caller has to judge it.
    VXObjectBase* FindInstance(int32_t instanceId) const override {
        for (VXObjectBase* i : m_order)
            if (m_info.at(i).id == instanceId) return i;
        return nullptr;
    }
    uint32_t InstanceFlags(const VXObjectBase* instance) const override { return m_info.at(instance).flags; }
    int32_t InstanceId(const VXObjectBase* instance) const override { return m_info.at(instance).id; }
    int32_t InstanceObjectIndex(const VXObjectBase* instance) const override { return m_info.at(instance).objectIndex; }

private:
    std::vector<std::unique_ptr<VXObjectBase>> m_instances;
    std::vector<VXObjectBase*> m_order;
    std::map<const VXObjectBase*, InstanceInfo> m_info;
};

// The accessors below are plain functions without access to the fixture, so they find the world
// here. SetUp points it at the test's world and TearDown clears it.
FakeWorld* s_world = nullptr;

// Instance built-ins: x (id 0) kept by the fake world, id (1) read-only.
bool GetX(VXObjectBase* self, int32_t, RValue* out) {
    *out = s_world->Info(self).x;
    return true;
}
bool SetX(VXObjectBase* self, int32_t, RValue* value) {
    s_world->Info(self).x = RValue_ToReal(value);
    return true;
}
bool GetId(VXObjectBase* self, int32_t, RValue* out) {
    *out = static_cast<double>(s_world->Info(self).id);
    return true;
}
// Ids follow the order of registration, so x becomes 0 and id becomes 1, as kX and kId assume.
// Adding a built-in ahead of these two would shift both. The null setter is what makes id
// read-only.
void RegisterInstanceVariables() {
    Variable_BuiltIn_Add("x", GetX, SetX);
    Variable_BuiltIn_Add("id", GetId, nullptr);
}
constexpr int32_t kX = 0, kId = 1;


// Only object 1 itself is managed; its child, object 2, is not, which gives the rollback test an
// unmanaged instance to refer to.
bool ParentIsManaged(int32_t objectIndex) {
    return objectIndex == kParent;
}

// The registration order in SetUp matters, because the built-in ids used here depend on the
// instance group coming first.
class TargetAccess : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears whatever an earlier test in the same process left in the tables, before anything
        // is registered again.
        Reset();
        Variable_BuiltIn_Begin();
        RegisterInstanceVariables();  // the instance group first, as in the runner
        ContextVars_RegisterInstanceContext();
        ContextVars_RegisterInstanceMisc();
        Variable_BuiltIn_EndInstanceGroups();
        ContextVars_RegisterScriptContext();
        ContextVars_RegisterEventAndSystem();
        Variable_InitTables(0, 0);  // errors become exceptions
        // Looked up anew for each test, since Reset frees the tables the id came from.
        m_score = Variable_FindOrAdd("score");
        s_world = &m_world;
        World_SetView(&m_world);
        // The names the world's object table would write.
        g_ObjectNames.Set(kParent, "obj_parent");
        g_ObjectNames.Set(kChild, "obj_child");
        g_ObjectNames.Set(kEmpty, "obj_empty");
        m_savedGlobal = g_GlobalObject;
        g_GlobalObject = nullptr;
    }
    void TearDown() override {
        // The view is withdrawn while m_world still exists; the fixture's members are destroyed
        // only after TearDown.
        World_SetView(nullptr);
        s_world = nullptr;
        g_ObjectNames.Clear();
        g_GlobalObject = m_savedGlobal;
        g_CurrentSelf = nullptr;
        // Reset here and not just at the end of the rollback test, so that a failed ASSERT there
        // cannot leave the locks on for later tests.
        g_RollbackMultiplayerActive = false;
        g_ManagedWriteLock = 0;
        Runtime_Services().managedObject = nullptr;
        g_ArrayIndexError.pending = 0;
        g_InstanceNotFound = false;
        Reset();
    }
    static void Reset() {
        Variable_BuiltIn_Clear();
        Variable_FreeTables();
    }

    // The score member of an instance, or -1 when it has none.
    double Score(VXObjectBase* instance) const {
        // A missing member gives a null cell, and -1 keeps that apart from a score of 0.
        const RValue* cell = instance->FindMember(m_score);
        return cell ? cell->real : -1.0;
    }
    void SetScore(VXObjectBase* instance, double v) const { *instance->FindOrAddMember(m_score) = v; }

    FakeWorld m_world;
    int32_t m_score = -1;
    VXObjectBase* m_savedGlobal = nullptr;
};

TEST_F(TargetAccess, ReadsFindTheFirstLiveInstanceOfEachTarget) {
    VXObjectBase* dead = m_world.Add(100001, kChild, WORLD_IFLAG_DEAD);
    VXObjectBase* asleep = m_world.Add(100002, kChild, WORLD_IFLAG_DEACTIVATED);
    VXObjectBase* child = m_world.Add(100003, kChild);
    VXObjectBase* waiting = m_world.Add(100004, kEmpty, 0, Where::Activation);
    for (VXObjectBase* i : {dead, asleep, child, waiting}) {
        // Scores become 1 to 4 and x becomes 10 to 40, so the value read tells which instance
        // answered.
        SetScore(i, m_world.Info(i).id - 100000);
        m_world.Info(i).x = 10.0 * (m_world.Info(i).id - 100000);
    }

    struct Case {
        int32_t target;
        int32_t id;
        double expected;
    } cases[] = {
        {TARGET_ALL, m_score, 3},                        // the dead and the deactivated are skipped
        {kParent, m_score, 3},                           // an object index reaches its descendants
        {kChild, kX, 30},                                // through x's getter
        {100002, m_score, 2},                            // by id, a deactivated instance is still there
        {100002, kX, 20},         {kEmpty, m_score, 4},  // only instance waiting for activation
    };
    for (const Case& c : cases) {
        // When an instance is found, the plain form and the VM form must agree and the not-found
        // flag must stay clear.
        RValue out;
        ASSERT_TRUE(Variable_GetFromId(c.target, c.id, ARRAY_INDEX_NONE, &out)) << c.target;
        EXPECT_EQ(out.real, c.expected) << c.target << "." << c.id;
        ASSERT_TRUE(Variable_VM_GetFromId(c.target, c.id, ARRAY_INDEX_NONE, &out)) << c.target;
        EXPECT_EQ(out.real, c.expected) << c.target << "." << c.id;
        EXPECT_FALSE(g_InstanceNotFound);
    }
    EXPECT_EQ(child->FindMember(kX), nullptr);  // x lives behind its accessors, not in a member

    // Through a target value: an instance, a struct (id 0 is its own member there), a number.
    VXObjectBase structure;
    *structure.FindOrAddMember(kX) = 5.0;
    RValue out, target;
    target.obj = child;
    target.kind = KIND_OBJECT;
    ASSERT_TRUE(Variable_GetFromTarget(&target, kX, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 30.0);
    // The kind is still object from before, so only the pointer changes. Id 0 now means the
    // struct's own member, giving 5 and not the 30 from x's getter.
    target.obj = &structure;
    ASSERT_TRUE(Variable_GetFromTarget(&target, kX, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 5.0);
    // Assigning a number also changes the kind, so the target is now looked up as an instance id.
    target = 100003.0;
    ASSERT_TRUE(Variable_GetFromTarget(&target, m_score, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 3.0);
}

TEST_F(TargetAccess, MissingInstancesReadAsNothingExceptInTheVMForms) {
    m_world.Add(100001, kChild, WORLD_IFLAG_DESTROY_PENDING);  // destroyed this step
    // 77 is a mark: it shows whether a read wrote to the output at all.
    RValue out(77.0);

    // The noone target does write: the mark is replaced by undefined, whereas the missing targets
    // below leave it standing.
    EXPECT_TRUE(Variable_GetFromId(TARGET_NOONE, m_score, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.Kind(), KIND_UNDEFINED);

    // In turn: an object without instances, an object that does not exist, an instance waiting to
    // be destroyed, and an id nobody has.
    for (int32_t target : {kEmpty, kNoSuchObject, 100001, 100999}) {
        out = 77.0;
        EXPECT_TRUE(Variable_GetFromId(target, m_score, ARRAY_INDEX_NONE, &out)) << target;
        EXPECT_EQ(out.real, 77.0) << target;  // untouched
        // Cleared on each pass, otherwise the flag set by the previous VM read would satisfy the
        // check.
        g_InstanceNotFound = false;
        EXPECT_FALSE(Variable_VM_GetFromId(target, m_score, ARRAY_INDEX_NONE, &out)) << target;
        EXPECT_TRUE(g_InstanceNotFound) << target;
    }
    EXPECT_EQ(ErrorOf([&] { Variable_ReportGetError(kEmpty, m_score, ARRAY_INDEX_NONE, &out); }),
              "Unable to find any instance for object index '3' name 'obj_empty'");

    // Without a room, all reads nothing (and is silent); the VM form fails.
    m_world.hasRoom = false;
    // Without a room the plain form returns false, unlike the missing targets above, for which it
    // returns true.
    EXPECT_FALSE(Variable_GetFromId(TARGET_ALL, m_score, ARRAY_INDEX_NONE, &out));
    EXPECT_FALSE(Variable_VM_GetFromId(TARGET_ALL, m_score, ARRAY_INDEX_NONE, &out));
    EXPECT_TRUE(g_InstanceNotFound);
}

TEST_F(TargetAccess, FailedReadsAreReportedWithTheirCause) {
    VXObjectBase* a = m_world.Add(100001, kParent);
    SetScore(a, 1.0);
    // The id depends on how many names were added before, so the expected texts are built from it.
    const int32_t list = Variable_FindOrAdd("list");
    RValue one(1.0);
    // The member did not exist, so storing at index 1 creates an array of length 2. That 2 is the
    // size the range errors report.
    ASSERT_TRUE(Variable_SetValue(a, list, 1, &one));  // list = [0, 1]
    RValue out;

    EXPECT_EQ(
        ErrorOf([&] { Variable_GetFromId(100001, list, 5, &out); }),
        "Variable Index [5] out of range [2] - 100001." + std::to_string(list) + "(" + std::to_string(list) + ",5)");
    EXPECT_EQ(
        ErrorOf([&] { Variable_ReportGetError(100001, list, 7, &out); }),
        "Variable Index [7] out of range [2] - 100001." + std::to_string(list) + "(" + std::to_string(list) + ",7)");

    // A later failure of another kind is not taken for the old index error.
    const int32_t missing = Variable_FindOrAdd("missing");
    // TARGET_SELF resolves through this global. It stays set for the rest of the test and also
    // shows up in the message for the undefined target further down.
    g_CurrentSelf = a;
    EXPECT_EQ(ErrorOf([&] { Variable_GetFromId(TARGET_SELF, missing, ARRAY_INDEX_NONE, &out); }),
              "Variable Get 100001 (" + std::to_string(missing) + ", -2147483648)");
    EXPECT_EQ(ErrorOf([&] { Variable_GetFromId(100001, missing, ARRAY_INDEX_NONE, &out); }),
              "Variable Get 100001 (" + std::to_string(missing) + ", -2147483648)");

    VXObjectBase structure;
    RValue target;
    target.obj = &structure;
    target.kind = KIND_OBJECT;
    char expected[128];
    // The pointer is formatted with the same %p on the running platform, as its printed form
    // differs between C libraries.
    std::snprintf(expected, sizeof expected, "Unable to get variable missing from object %p\n",
                  static_cast<void*>(&structure));
    EXPECT_EQ(ErrorOf([&] { Variable_GetFromTarget(&target, missing, ARRAY_INDEX_NONE, &out); }), expected);

    // Values that are neither objects nor numbers name no target: undefined is not object 0.
    RValue undefined;
    RValue_SetUndefined(&undefined);
    // The target names no object, so the message prints the current self, which is a.
    std::snprintf(expected, sizeof expected, "Unable to get variable score from object %p\n", static_cast<void*>(a));
    EXPECT_EQ(ErrorOf([&] { Variable_GetFromTarget(&undefined, m_score, ARRAY_INDEX_NONE, &out); }), expected);
    RValue five(5.0);
    // Both setters only return false here; a raised error would leave the test as an exception.
    EXPECT_FALSE(Variable_SetOnTarget(&undefined, m_score, ARRAY_INDEX_NONE, &five));
    EXPECT_FALSE(Variable_SetOnTargetChecked(&undefined, m_score, ARRAY_INDEX_NONE, &five));
}

// A store into a struct member: a whole value replaces the member's, releasing what it held and
// sharing what it takes; a store through an index makes a member that is not an array into one.
TEST_F(TargetAccess, StoresIntoAMemberReplaceOrIndexItsValue) {
    RValue text;
    RValue_InitString(&text, "kept");
    // A plain pointer used to watch the count. The reference held by text keeps the record alive,
    // so the count is 1 whenever no member shares it.
    SharedString* record = text.str;
    const RValue seven(7.0);
    enum class Holds { Number, Text, Array };
    const struct {
        const char* what;
        Holds before;
        const RValue* stored;
        int32_t index;
    } cases[] = {
        {"a number over a number", Holds::Number, &seven, ARRAY_INDEX_NONE},
        {"a number over a text", Holds::Text, &seven, ARRAY_INDEX_NONE},
        {"a number over an array", Holds::Array, &seven, ARRAY_INDEX_NONE},
        {"a text over a number", Holds::Number, &text, ARRAY_INDEX_NONE},
        {"a number into a number at 2", Holds::Number, &seven, 2},
        {"a number into an array at 2", Holds::Array, &seven, 2},
    };
    for (const auto& c : cases) {
        VXObjectBase holder;
        RValue* cell = holder.FindOrAddMember(m_score);
        if (c.before == Holds::Number) *cell = 3.0;
        if (c.before == Holds::Text) *cell = text;
        // The array starts with length 1 and 3 at index 0; the store at index 2 has to grow it to
        // 3 and keep that element.
        if (c.before == Holds::Array) *Array_Create(cell, 1)->At(0) = 3.0;
        ASSERT_TRUE(Variable_SetValue(&holder, m_score, c.index, c.stored)) << c.what;
        cell = holder.FindMember(m_score);
        if (c.index == ARRAY_INDEX_NONE) {
            EXPECT_EQ(cell->Kind(), c.stored->Kind()) << c.what;
            if (c.stored == &text) EXPECT_EQ(cell->str, record) << c.what;
            else EXPECT_EQ(cell->real, 7.0) << c.what;
        } else {
            ASSERT_EQ(cell->Kind(), KIND_ARRAY) << c.what;
            ASSERT_EQ(cell->arr->Length(), 3) << c.what;
            EXPECT_EQ(cell->arr->At(2)->real, 7.0) << c.what;
            // A number turned into an array is not carried over as the first element: the old 3 is
            // lost and index 0 reads 0. An existing array keeps its 3.
            EXPECT_EQ(cell->arr->At(0)->real, c.before == Holds::Array ? 3.0 : 0.0) << c.what;
        }
        // A text over a number gives 2, one for text and one for the member. A number over a text
        // started at 2 and must fall back to 1.
        EXPECT_EQ(record->refCount, c.stored == &text ? 2 : 1) << c.what;  // the member's share, or none
        // Drops the member's share, so each case starts again from a count of 1.
        holder.ClearMembers(false, nullptr);
        EXPECT_EQ(record->refCount, 1) << c.what;
    }
}

TEST_F(TargetAccess, WritesReachEveryLiveInstanceOfTheTarget) {
    VXObjectBase* a = m_world.Add(100001, kParent);
    VXObjectBase* b = m_world.Add(100002, kChild);
    VXObjectBase* asleep = m_world.Add(100003, kChild, WORLD_IFLAG_DEACTIVATED);
    VXObjectBase* dead = m_world.Add(100004, kParent, WORLD_IFLAG_DEAD);
    VXObjectBase* changed = m_world.Add(100005, kChild, 0, Where::ObjectChanged);
    VXObjectBase* waiting = m_world.Add(100006, kChild, 0, Where::Activation);
    // The expected vectors below list scores in this order: a, b, asleep, dead, changed, waiting.
    VXObjectBase* all[] = {a, b, asleep, dead, changed, waiting};
    auto scores = [&] {
        std::vector<double> v;
        for (VXObjectBase* i : all) v.push_back(Score(i));
        return v;
    };
    auto clear = [&] {
        // Every instance gets a score of 0 first, so a 1 marks exactly those the next write
        // reached.
        for (VXObjectBase* i : all) SetScore(i, 0.0);
    };
    RValue one(1.0);

    clear();
    EXPECT_TRUE(Variable_SetOnId(TARGET_ALL, m_score, ARRAY_INDEX_NONE, &one));
    // The all target stays within the room: the deactivated and dead instances are passed over,
    // and neither pending list is touched.
    EXPECT_EQ(scores(), (std::vector<double>{1, 1, 0, 0, 0, 0}));

    clear();
    // An object target reaches the child's instances too, and the list of instances whose object
    // has changed.
    EXPECT_TRUE(Variable_SetOnId(kParent, m_score, ARRAY_INDEX_NONE, &one));
    EXPECT_EQ(scores(), (std::vector<double>{1, 1, 0, 0, 1, 0}));  // not the activation list

    clear();
    EXPECT_TRUE(Variable_SetOnIdChecked(kParent, m_score, ARRAY_INDEX_NONE, &one));
    EXPECT_EQ(scores(), (std::vector<double>{1, 1, 0, 0, 1, 1}));  // both pending lists

    clear();
    EXPECT_TRUE(Variable_SetOnId(100003, m_score, ARRAY_INDEX_NONE, &one));  // deactivated, by id
    EXPECT_TRUE(Variable_SetOnId(100004, m_score, ARRAY_INDEX_NONE, &one));  // dead: nothing
    // The dead instance separates the two forms: the plain one reports success without writing,
    // the checked one returns false, yet neither raises an error.
    EXPECT_FALSE(Variable_SetOnIdChecked(100004, m_score, ARRAY_INDEX_NONE, &one));
    EXPECT_FALSE(Variable_SetOnId(TARGET_NOONE, m_score, ARRAY_INDEX_NONE, &one));
    EXPECT_EQ(scores(), (std::vector<double>{0, 0, 1, 0, 0, 0}));

    // Missing targets: silent for the plain form, reported by the checked one.
    EXPECT_TRUE(Variable_SetOnId(100999, m_score, ARRAY_INDEX_NONE, &one));
    EXPECT_TRUE(Variable_SetOnId(kEmpty, m_score, ARRAY_INDEX_NONE, &one));
    // An unknown instance id is reported by number alone, while an object index also gets a name,
    // printed as (null) when the object does not exist.
    EXPECT_EQ(ErrorOf([&] { Variable_SetOnIdChecked(100999, m_score, ARRAY_INDEX_NONE, &one); }),
              "Unable to find any instance for object index '100999'");
    EXPECT_EQ(ErrorOf([&] { Variable_SetOnIdChecked(kEmpty, m_score, ARRAY_INDEX_NONE, &one); }),
              "Unable to find any instance for object index '3' name 'obj_empty'");
    EXPECT_EQ(ErrorOf([&] { Variable_SetOnIdChecked(kNoSuchObject, m_score, ARRAY_INDEX_NONE, &one); }),
              "Unable to find any instance for object index '9' name '(null)'");
    m_world.hasRoom = false;
    EXPECT_TRUE(Variable_SetOnId(TARGET_ALL, m_score, ARRAY_INDEX_NONE, &one));
    EXPECT_FALSE(Variable_SetOnIdChecked(TARGET_ALL, m_score, ARRAY_INDEX_NONE, &one));
    m_world.hasRoom = true;
    // Every instance is still in the room or a pending list but none is alive, so the checked
    // write to all reports an error, with the selector printed as -3.
    for (VXObjectBase* i : all) m_world.Info(i).flags |= WORLD_IFLAG_DEAD;
    EXPECT_EQ(ErrorOf([&] { Variable_SetOnIdChecked(TARGET_ALL, m_score, ARRAY_INDEX_NONE, &one); }),
              "Unable to find any instance for object index '-3'");
}

TEST_F(TargetAccess, BuiltInsWrittenThroughAnyTargetUseTheirAccessors) {
    VXObjectBase* a = m_world.Add(100001, kParent);
    VXObjectBase* b = m_world.Add(100002, kChild);
    RValue value(12.0);
    // The lambdas capture value by reference, so each one writes whatever the loop assigned just
    // before calling it.
    const std::function<bool()> writes[] = {
        [&] { return Variable_SetOnId(kParent, kX, ARRAY_INDEX_NONE, &value); },
        [&] { return Variable_SetOnId(TARGET_ALL, kX, ARRAY_INDEX_NONE, &value); },
        [&] {
            return Variable_SetOnId(100002, kX, ARRAY_INDEX_NONE, &value) &&
                   Variable_SetOnId(100001, kX, ARRAY_INDEX_NONE, &value);
        },
        [&] { return Variable_SetOnIdChecked(kParent, kX, ARRAY_INDEX_NONE, &value); },
    };
    for (size_t w = 0; w < std::size(writes); ++w) {
        // Both x are zeroed and the value changes with each path, 12 to 15, so a result left from
        // the previous path cannot pass.
        m_world.Info(a).x = m_world.Info(b).x = 0.0;
        value = 12.0 + static_cast<double>(w);
        EXPECT_TRUE(writes[w]()) << w;
        EXPECT_EQ(m_world.Info(a).x, value.real) << w;
        EXPECT_EQ(m_world.Info(b).x, value.real) << w;
        // A member under this id would mean the write went past the setter and stored its own copy
        // on the instance.
        EXPECT_EQ(a->FindMember(kX), nullptr) << w;  // no member shadows the built-in
        RValue out;
        ASSERT_TRUE(Variable_GetFromId(100002, kX, ARRAY_INDEX_NONE, &out));
        EXPECT_EQ(out.real, value.real) << w;
    }

    // A read-only built-in is refused on every path.
    EXPECT_EQ(ErrorOf([&] { Variable_SetOnId(100001, kId, ARRAY_INDEX_NONE, &value); }),
              "unable to set built in variable id\n");
    EXPECT_EQ(ErrorOf([&] { Variable_SetOnIdChecked(kParent, kId, ARRAY_INDEX_NONE, &value); }),
              "unable to set built in variable id\n");
    // The refused write must not fall back to creating an ordinary member.
    EXPECT_EQ(a->FindMember(kId), nullptr);
}

TEST_F(TargetAccess, InstanceRefsResolveSelfAndOther) {
    VXObjectBase* a = m_world.Add(100001, kParent);
    VXObjectBase* b = m_world.Add(100002, kChild);
    SetScore(a, 1.0);
    SetScore(b, 2.0);
    VXObjectBase structure;
    *structure.FindOrAddMember(m_score) = 3.0;

    // -1 selects self and -2 other, so the first two cases differ only in which score comes back.
    // Self may be a struct, and an id or an object index needs neither of the two.
    struct Case {
        double target;
        VXObjectBase* self;
        VXObjectBase* other;
        double expected;
    } cases[] = {
        {-1, a, b, 1}, {-2, a, b, 2}, {-1, &structure, b, 3}, {100002, nullptr, nullptr, 2}, {kChild, a, a, 2},
    };
    for (const Case& c : cases) {
        RValue target(c.target), out;
        ASSERT_TRUE(Variable_GetFromInstanceRef(&target, m_score, ARRAY_INDEX_NONE, &out, c.self, c.other)) << c.target;
        EXPECT_EQ(out.real, c.expected) << c.target;
    }
    RValue text, out;
    // Text is not converted to a number: the digits name an existing instance, but the read still
    // fails.
    RValue_SetString(&text, "100001");
    EXPECT_FALSE(Variable_GetFromInstanceRef(&text, m_score, ARRAY_INDEX_NONE, &out, a, b));
    RValue gone(100999.0);
    EXPECT_EQ(ErrorOf([&] { Variable_GetFromInstanceRef(&gone, m_score, ARRAY_INDEX_NONE, &out, a, b); }),
              "Unable to find any instance for object index '100999' name '<undefined>'");
}

// Gives the test a native function object to name; its body does nothing.
void NoOp(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}

TEST_F(TargetAccess, ObjectNamesForErrorTexts) {
    VXObjectBase* a = m_world.Add(100001, kChild);
    VXObjectBase script, anonymous, plain;
    script.className = "zsc_Script_player_state";
    // Contains the script prefix as well, but starts as an anonymous struct, so the result is the
    // general word and not "make".
    anonymous.className = "___struct___12_zsc_Script_make";
    VXObjectBase* method = JS_NewNativeFunction(NoOp, 0, false);
    struct Case {
        VXObjectBase* self;
        int32_t selector;
        const char* expected;
        bool notFound;
    } cases[] = {
        {a, TARGET_SELF, "obj_child", false},
        {&script, TARGET_SELF, "player_state", false},
        {&anonymous, TARGET_SELF, "struct", false},
        {method, TARGET_SELF, "function", false},
        {nullptr, 100001, "obj_child", false},
        {nullptr, kParent, "obj_child", false},
        {&plain, TARGET_SELF, "<unknown_object>", true},
        {nullptr, kEmpty, "<unknown_object>", true},
    };
    // With no self, the selector picks an instance and the name is that of its own object: object
    // 1 finds the child's instance and gives obj_child, not obj_parent.
    for (const Case& c : cases) {
        g_InstanceNotFound = false;
        EXPECT_STREQ(Variable_VM_ObjectName(c.self, nullptr, c.selector), c.expected) << c.expected;
        EXPECT_EQ(g_InstanceNotFound, c.notFound) << c.expected;
    }
}

TEST_F(TargetAccess, ManagedInstancesRefuseWritesDuringARollbackGame) {
    VXObjectBase* managed = m_world.Add(100001, kParent, kManagedFlag);
    VXObjectBase* unmanaged = m_world.Add(100002, kChild);
    Runtime_Services().managedObject = ParentIsManaged;
    RValue five(5.0), ref;
    // The reference holds an instance id, so the check has to look that instance up in the world
    // to learn whether it is managed.
    ref.i32 = 100002;
    ref.kind = KIND_REF;

    // The lock alone does not refuse a write; the rollback flag must be set too, as the successful
    // store below shows.
    g_ManagedWriteLock = 1;
    ASSERT_TRUE(Variable_SetValue(managed, m_score, ARRAY_INDEX_NONE, &five));  // no rollback game yet
    EXPECT_EQ(Score(managed), 5.0);
    g_RollbackMultiplayerActive = true;
    // This text is appended to the read-only message, naming where the write was attempted.
    std::snprintf(g_RollbackErrorText, sizeof g_RollbackErrorText, "Draw event");
    // The value is itself a reference to an unmanaged instance, yet the read-only refusal is the
    // error reported.
    EXPECT_EQ(ErrorOf([&] { Variable_SetValue(managed, m_score, ARRAY_INDEX_NONE, &ref); }),
              "Writing to variable 'score' in managed object 'obj_parent' which is read-only. Draw event");
    // With errors captured, the refused store returns true instead of throwing, so only the
    // unchanged score shows that nothing was written. The pending mark is then cleared, so the
    // checks that follow start without it.
    g_ErrorsCaptured = true;
    EXPECT_TRUE(Variable_SetValue(managed, m_score, ARRAY_INDEX_NONE, &ref));
    g_ErrorsCaptured = false;
    g_ErrorPending = false;
    EXPECT_EQ(Score(managed), 5.0);  // refused, but not a failure

    // With the lock off, managed instances can be written again, but a rollback game still rejects
    // a reference to an unmanaged instance.
    g_ManagedWriteLock = 0;
    EXPECT_EQ(ErrorOf([&] { Variable_SetOnIdChecked(100001, m_score, ARRAY_INDEX_NONE, &ref); }),
              "Writing reference to unmanaged object 'obj_child' to variable 'score' in managed object 'obj_parent'.");
    ref.i32 = 100001;  // a managed instance may be referenced
    ASSERT_TRUE(Variable_SetValue(managed, m_score, ARRAY_INDEX_NONE, &ref));
    EXPECT_EQ(managed->FindMember(m_score)->Kind(), KIND_REF);
    ASSERT_TRUE(Variable_SetValue(unmanaged, m_score, ARRAY_INDEX_NONE, &five));  // not managed: no checks
    EXPECT_EQ(Score(unmanaged), 5.0);
    // TearDown does not touch this text, so it is replaced here before other tests run.
    std::snprintf(g_RollbackErrorText, sizeof g_RollbackErrorText, "No error");
}

}  // namespace
