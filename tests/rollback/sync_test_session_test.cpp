// The sync test end to end on a live room: a test session installs the listener and a sync-test
// back end and steps whole frames; managed instances move and collide every step. Every frame is
// simulated twice, and a step that reads something a state does not hold is caught.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "anim/anim_curve.h"
#include "assets/sprite.h"
#include "rollback/backends.h"
#include "rollback/listener.h"
#include "runtime/compiled.h"
#include "runtime/zsc.h"
#include "support/capture_console.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "host/game_step.h"
#include "world/collision_tree.h"
#include "world/commands.h"
#include "world/event_dispatch.h"
#include "world/object_lists.h"
#include "world/collision.h"
#include "world/step.h"
#include "world/step_handlers.h"

namespace {
int64_t g_steps = 0;
int64_t g_bounces = 0;
std::function<void(CInstance*)> g_onStep;
}  // namespace

ZSC_EVENT(rbs_obj, Step, 0) {
    ++g_steps;
    if (g_onStep) g_onStep(static_cast<CInstance*>(self_ptr));
}
ZSC_EVENT(rbs_obj, Collision, 0) {
    ++g_bounces;
    auto* self = static_cast<CInstance*>(self_ptr);
    self->SetHSpeed(-self->hspeed);
}

namespace {

const char* const kSessionCode[] = {"zsc_Object_rbs_obj_Step_0", "zsc_Object_rbs_obj_Collision_0"};

int32_t AddSessionSquare(int32_t size) {
    auto* s = new CSprite();
    s->width = s->height = size;
    s->bbox_right = s->bbox_bottom = static_cast<float>(size - 1);
    s->num_subimages = 1;
    return Sprite_Add(s, "rbs" + std::to_string(Sprite_Count()));
}

// Drives frames the way a rollback session does: poll, local input, synchronised input, the
// step, the back end's frame end; the listener re-simulates through the same routine.
class TestSession {
public:
    explicit TestSession(int32_t players) : backend(&Rollback::Listener(), "", players, 1, false, false) {
        s_current = this;
        RollbackSessionState& s = Rollback_Session();
        s = RollbackSessionState{};
        s.syncTest = true;
        s.playerCount = players;
        s.inputSize = 1;
        s.advanceFrame = [] { return s_current->Advance(); };
        Rollback_MakeInputBuffers(players);
        Rollback_SetManagedMode(true);
        Rollback_SetCurrentFrame(0);
        Rollback_SetConfirmedFrame(0);
        for (int32_t p = 1; p <= players; ++p) {
            int32_t handle = 0;
            backend.AddPlayer({p == 1 ? 0 : 1, p}, &handle);
        }
    }
    ~TestSession() {
        Rollback_SetManagedMode(false);
        Rollback_SetCurrentFrame(-1);
        Rollback_SetConfirmedFrame(-1);
        Rollback_Session() = RollbackSessionState{};
        s_current = nullptr;
    }
    void Frame(uint8_t localInput) {
        backend.Poll();
        backend.AddLocalInput(0, &localInput, 1);
        Advance();
    }
    bool Advance() {
        RollbackSessionState& s = Rollback_Session();
        int32_t flags = 0;
        backend.SyncInput(s.lastInputs.data(), static_cast<int32_t>(s.lastInputs.size()), &flags);
        DoAStep();
        s.currentFrame += 1;
        Rollback_SetCurrentFrame(s.currentFrame);
        Rollback_SetConfirmedFrame(backend.GetConfirmedFrame());
        backend.AdvanceFrame();
        return true;
    }
    SyncTestBackend backend;
    static TestSession* s_current;
};
TestSession* TestSession::s_current = nullptr;

class SyncTestSession : public ::testing::Test {
protected:
    void SetUp() override {
        savedCompiled = g_CompiledCodeMode;
        g_CompiledCodeMode = true;
        previous = g_DebugConsole;
        g_DebugConsole = &console;
        Sprite_Init();
        CollisionTree_Reset();
        g_steps = 0;
        g_bounces = 0;
        g_onStep = nullptr;
        object = Object_Add();
        CObject* o = Object_Find(object);
        o->flags |= OBJECT_FLAG_MANAGED;
        o->spriteIndex = AddSessionSquare(8);
        Object_AddEvent(o, EVENT_STEP, STEP_NORMAL, new CCode(0));
        Object_AddEvent(o, EVENT_COLLISION, object, new CCode(1));
        CreateObjectLists();
        // Two pairs that meet and bounce apart, and one pair that overlaps and collides every step.
        for (float x : {0.0f, 30.0f, 100.0f, 140.0f, 300.0f, 301.0f}) {
            CInstance* i = live.room->CreateInstance(x, 10, object);
            i->SetHSpeed(x == 0.0f || x == 100.0f ? 2.0f : x >= 300.0f ? 1.0f : -1.5f);
            *i->GetMemberRefByName("hits") = 0.0;
            CollisionTree_AddInstance(i);
        }
    }
    void TearDown() override {
        g_onStep = nullptr;
        CollisionTree_Reset();
        Sprite_Free();
        g_DebugConsole = previous;
        g_CompiledCodeMode = savedCompiled;
    }
    RValue* Var(CInstance* i, const char* name) { return i->GetMemberRefByName(name); }

    testsupport::VariableTablesScope tables;
    testsupport::LiveRoom live{kSessionCode};
    testsupport::CaptureConsole console;
    tagIConsole* previous = nullptr;
    bool savedCompiled = true;
    int32_t object = 0;
    int32_t peerId = -1;
};

TEST_F(SyncTestSession, SixHundredFramesRunTwiceWithoutAMismatch) {
    // A curve travels in the state: reading it back must not grow the curve table.
    CAnimCurve* curve = AnimCurveTable::AddCurve();
    RValue curveValue;
    RValue_SetObject(&curveValue, curve);
    *live.room->active.Head()->GetMemberRefByName("curve") = curveValue;
    const int32_t curves = g_AnimCurveTable.count;
    g_onStep = [](CInstance* i) { *i->GetMemberRefByName("hits") += 1; };
    TestSession session(2);
    testing::internal::CaptureStderr();
    for (int32_t f = 0; f < 600; ++f) session.Frame(static_cast<uint8_t>(f & 3));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.find("Checksum for frame"), std::string::npos) << errors;
    // Six instances, 600 forward steps and 599 re-simulated ones.
    EXPECT_EQ(g_steps, 6 * (600 + 599));
    EXPECT_GT(g_bounces, 2 * (600 + 599));
    EXPECT_EQ(g_AnimCurveTable.count, curves);
    EXPECT_FALSE(console.Has("diff in"));
}

// While a rollback game exists managed instances stay out of the collision tree and the pass
// tests their pairs directly: the same bounces and the same positions as through the tree.
TEST_F(SyncTestSession, ManagedInstancesOutOfTheTreeCollideAsInIt) {
    auto run = [&](bool excluded) {
        const float xs[] = {0.0f, 30.0f, 100.0f, 140.0f, 300.0f, 301.0f};
        int32_t k = 0;
        for (CInstance* i = live.room->active.Head(); i; i = i->roomNext, ++k) {
            i->SetPosition(xs[k], 10);
            i->xprevious = xs[k];
            i->SetHSpeed(xs[k] == 0.0f || xs[k] == 100.0f ? 2.0f : xs[k] >= 300.0f ? 1.0f : -1.5f);
        }
        if (excluded) Collision_ExcludeManaged();
        g_bounces = 0;
        std::vector<float> out;
        {
            TestSession session(2);
            for (int32_t f = 0; f < 120; ++f) session.Frame(0);
        }
        for (CInstance* i = live.room->active.Head(); i; i = i->roomNext) {
            out.push_back(i->x);
            if (excluded) {
                EXPECT_FALSE(i->instanceFlags & IFLAG_IN_COLLISION_TREE);
            }
        }
        out.push_back(static_cast<float>(g_bounces));
        if (excluded) Collision_IncludeManaged();
        return out;
    };
    // Games with managed objects keep the set of object pairs that have Collision events.
    ObjectLists_SetHeaderFeatures(1ull << 57);
    CreateObjectLists();
    const std::vector<float> inTree = run(false);
    EXPECT_GT(inTree.back(), 100.0f);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(true), inTree);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("Checksum for frame"), std::string::npos);
    ObjectLists_SetHeaderFeatures(0);
}

TEST_F(SyncTestSession, WallClockInAStepIsReportedAndTheGameGoesOn) {
    g_onStep = [](CInstance* i) {
        *i->GetMemberRefByName("t") =
            static_cast<double>(std::chrono::steady_clock::now().time_since_epoch().count() & 0xFFFFFF);
    };
    TestSession session(2);
    testing::internal::CaptureStderr();
    for (int32_t f = 0; f < 5; ++f) session.Frame(1);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Checksum for frame 2 does not match saved ("), std::string::npos) << errors;
    EXPECT_NE(errors.find("Checksum for frame 5 does not match saved ("), std::string::npos) << errors;
    EXPECT_TRUE(console.Has("** state summary **"));
    EXPECT_TRUE(console.Has("diff in varMap.t"));
    EXPECT_EQ(g_steps, 6 * (5 + 4));
}

// A state that cannot be saved, or a saved one that cannot be read back, ends the step with the
// error that says why: the game never goes on to load an empty frame or from a partly read one.
TEST_F(SyncTestSession, AStateThatFailsToSaveOrLoadEndsTheStepWithItsError) {
    const int32_t plain = Object_Add();
    CreateObjectLists();
    CInstance* first = live.room->active.Head();
    struct Case {
        const char* name;
        std::function<void()> before;          // ahead of the session
        std::function<void(CInstance*)> step;  // in the Step event of the failing frame
        std::function<std::string()> error;
    };
    CInstance* peer = nullptr;
    const Case cases[] = {
        // A value with no encoding: the save of the frame fails.
        {"vec3", [] {},
         [&](CInstance* i) {
             if (i == first) Var(i, "v")->kind = KIND_VEC3;
         },
         [] { return std::string("Can't serialize RValue with kind=4 (vec3)."); }},
        // A reference to an unmanaged instance that is gone by the time the saved frame is loaded.
        {"gone peer",
         [&] {
             peer = live.room->CreateInstance(500, 10, plain);
             RValue ref;
             RValue_SetObject(&ref, peer);
             *Var(first, "peer") = ref;
         },
         [&](CInstance* i) {
             if (i != first || !peer) return;
             Instance_Destroy(peer, peer, -1, false, true);
             RValue_SetUndefined(Var(first, "peer"));
             peer = nullptr;
         },
         [&] {
             return "Couldn't find instance " + std::to_string(peerId) + " of object " + std::to_string(plain) + " (" +
                    Object_GetName(plain) + ") referenced in rollback data.";
         }},
    };
    for (const Case& c : cases) {
        c.before();
        peerId = peer ? peer->id : -1;
        bool failing = false;
        g_onStep = [&](CInstance* i) {
            if (failing) c.step(i);
        };
        TestSession session(2);
        for (int32_t f = 0; f < 3; ++f) session.Frame(0);
        failing = true;
        testing::internal::CaptureStderr();
        EXPECT_EQ(testsupport::ErrorOf([&] { session.Frame(0); }), c.error()) << c.name;
        testing::internal::GetCapturedStderr();
        g_onStep = nullptr;
        *Var(first, "v") = 0.0;
    }
}

}  // namespace
