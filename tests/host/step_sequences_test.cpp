// The game step hands each step event to the room's playing sequences just before the instances
// get it: a sequence's "event_step_begin", "event_step" and "event_step_end" methods run ahead of
// the Begin Step, Step and End Step of the objects, a paused sequence's not at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/game_step.h"
#include "runtime/compiled.h"
#include "runtime/method.h"
#include "runtime/zsc.h"
#include "support/script_errors.h"
#include "support/sequence_room.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/step_handlers.h"

namespace {
std::vector<std::string> g_order;
void F_SequenceBegin(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) { g_order.push_back("sequence begin"); }
void F_SequenceStep(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) { g_order.push_back("sequence step"); }
void F_SequenceEnd(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) { g_order.push_back("sequence end"); }
}  // namespace

ZSC_EVENT(ss_obj, Step, 1) { g_order.push_back("instance begin"); }
ZSC_EVENT(ss_obj, Step, 0) { g_order.push_back("instance step"); }
ZSC_EVENT(ss_obj, Step, 2) { g_order.push_back("instance end"); }

namespace {

const char* const kStepCode[] = {"zsc_Object_ss_obj_Step_1", "zsc_Object_ss_obj_Step_0", "zsc_Object_ss_obj_Step_2"};

class StepSequences : public testsupport::SequenceRoomFixture<kStepCode> {
protected:
    // A method of the built-in registered under the name.
    static RValue MethodOf(const char* name, BuiltinFunction function) {
        Function_Add(name, function, 0);
        int32_t index = -1;
        EXPECT_TRUE(Function_Find(name, &index));
        RValue method;
        EXPECT_TRUE(Method_CreateForFunctionIndex(&method, index, nullptr));
        return method;
    }
};

TEST_F(StepSequences, SequencesHearEachStepEventBeforeTheInstances) {
    const int32_t object = Object_Add();
    // Each event runs the compiled function of its place in kStepCode.
    Object_AddEvent(Object_Find(object), EVENT_STEP, STEP_BEGIN, new CCode(0));
    Object_AddEvent(Object_Find(object), EVENT_STEP, STEP_NORMAL, new CCode(1));
    Object_AddEvent(Object_Find(object), EVENT_STEP, STEP_END, new CCode(2));
    CreateObjectLists();
    live.room->CreateInstance(10, 10, object);

    CSequence* s = NewSequence(60, 1);
    s->PutValue("event_step_begin", MethodOf("test_sequence_begin", F_SequenceBegin));
    s->PutValue("event_step", MethodOf("test_sequence_step", F_SequenceStep));
    s->PutValue("event_step_end", MethodOf("test_sequence_end", F_SequenceEnd));
    CSequenceInstance* instance = InstanceOf(Create(s));
    ASSERT_NE(instance, nullptr);

    g_order.clear();
    DoAStep();
    EXPECT_EQ(g_order, (std::vector<std::string>{"sequence begin", "instance begin", "sequence step", "instance step",
                                                 "sequence end", "instance end"}));

    SequenceInstance_Pause(instance);
    g_order.clear();
    DoAStep();
    EXPECT_EQ(g_order, (std::vector<std::string>{"instance begin", "instance step", "instance end"}));
}

}  // namespace
