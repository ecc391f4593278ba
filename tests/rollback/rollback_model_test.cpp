// Saving and loading the managed instances of random rooms: a reader of the state's bytes written
// out plainly from the state's layout (frame, room, each instance's record and the graph of its
// variables, the players' inputs, the generator) must find in them exactly what the room holds;
// a load after the room changed (fields and variables rewritten, managed instances destroyed and
// made) must bring the room back to what was saved, leave the other instances alone, and save
// again to the same bytes and checksum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "rollback/capture.h"
#include "rollback/listener.h"
#include "rollback/state_codec.h"
#include "runtime/array.h"
#include "runtime/random.h"
#include "runtime/shared_string.h"
#include "runtime/variables.h"
#include "runtime/zsc.h"
#include "support/capture_console.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "world/commands.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/step.h"
#include "support/model_rng.h"

ZSC_EVENT(rbmodel_obj, Step, 0) {}

// Named, not anonymous: the unity build puts this file beside others whose helpers share names.
namespace rollback_model {

const char* const kCode[] = {"zsc_Object_rbmodel_obj_Step_0"};

std::string Hex(uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(v));
    return text;
}
template <class T>
std::string Bits(T v) {
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof v);
    return Hex(b);
}

// ---- the room described as a state must hold it ------------------------------------------------

// Labels shared arrays and structs by their first appearance, in the order a state meets them:
// the instances in state order, each one's variables by variable id, values depth first.
struct Describer {
    std::map<int32_t, int32_t> position;  // captured instance id -> its place in the state
    std::map<const void*, int32_t> seen;
    int32_t next = 0;
    const CInstance* root = nullptr;
    bool nullAsNew = false;  // a null array as a load gives it back: a new empty array

    std::string Members(VXObjectBase* object) {
        std::vector<std::pair<int32_t, const RValue*>> members;
        if (object->members)
            object->members->ForEach([&](int32_t id, RValue*& cell) {
                if (cell && cell->Kind() != KIND_UNSET) members.push_back({id, cell});
            });
        std::sort(members.begin(), members.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string out = "{";
        for (const auto& [id, value] : members) out += std::string(Variable_GetName(id)) + "=" + Value(*value) + ";";
        return out + "}";
    }
    std::string Value(const RValue& v) {
        const uint32_t k = v.kind & KIND_MASK;
        const std::string word = "K" + Hex(v.kind);
        switch (k) {
        case KIND_REAL:
        case KIND_BOOL:
        case KIND_PTR:
        case KIND_INT64: return word + ":" + Hex(v.bits);
        case KIND_INT32: return word + ":" + std::to_string(v.i32);
        case KIND_STRING: return word + ":'" + v.str->TextOrEmpty() + "'";
        case KIND_UNDEFINED:
        case KIND_NULL: return word;
        case KIND_REF: {
            auto it = position.find(static_cast<int32_t>(v.bits & 0xFFFFFFFFu));
            return it == position.end() ? "K5" : word + ":" + std::to_string(it->second);
        }
        case KIND_ARRAY: {
            if (!v.arr) return nullAsNew ? word + ":#" + std::to_string(next++) + "[]" : word + ":E[]";
            if (seen.count(v.arr)) return word + ":@" + std::to_string(seen[v.arr]);
            const int32_t id = seen[v.arr] = next++;
            std::string out = word + ":#" + std::to_string(id) + "[";
            for (int32_t i = 0; i < v.arr->length; ++i) out += Value(v.arr->elements[i]) + ",";
            return out + "]";
        }
        case KIND_OBJECT: {
            VXObjectBase* o = v.obj;
            if (!o) return word + ":null";
            if (o->objectKind == OBJECT_KIND_INSTANCE) {
                const auto* i = static_cast<const CInstance*>(o);
                return word + ":I" + std::to_string(i == root ? -1 : i->id) + "/" + std::to_string(i->objectIndex);
            }
            if (seen.count(o)) return word + ":O" + std::to_string(o->objectKind) + "@" + std::to_string(seen[o]);
            const int32_t id = seen[o] = next++;
            return word + ":O" + std::to_string(o->objectKind) + "#" + std::to_string(id) + Members(o);
        }
        default: return word + ":?";
        }
    }
    std::string Instance(CInstance* i) {
        root = i;
        std::string out = "flags " + Hex(i->instanceFlags & ~(IFLAG_ON_LAYER | IFLAG_IN_COLLISION_TREE)) + " object " +
                          std::to_string(i->objectIndex) + " sprite " + std::to_string(i->spriteIndex) + " f";
        for (float f : {i->sequencePosition, i->sequencePositionPrevious, i->sequenceSpeedFactor, i->imageIndex,
                        i->imageSpeed, i->imageXScale, i->imageYScale, i->imageAngle, i->imageAlpha})
            out += " " + Bits(f);
        out += " blend " + Hex(i->imageBlend) + " mask " + std::to_string(i->maskIndex) + " depth " + Bits(i->depth) + " f";
        for (float f : {i->x, i->y, i->xstart, i->ystart, i->xprevious, i->yprevious, i->direction, i->speed,
                        i->friction, i->gravityDirection, i->gravity, i->hspeed, i->vspeed, i->bboxLeft, i->bboxRight,
                        i->bboxTop, i->bboxBottom})
            out += " " + Bits(f);
        out += " persistent " + std::to_string((i->instanceFlags & IFLAG_PERSISTENT) ? 1 : 0) + " alarms";
        for (int32_t a : i->alarms) out += " " + std::to_string(a);
        out += " path 0 mouse " + std::to_string(static_cast<int16_t>(i->mouseOverState)) + " frames " +
               Bits(i->skeletonFramesSeen) + " vars " + Members(i);
        return out;
    }
};

// ---- a reader of the state's bytes, from its layout ---------------------------------------------

struct Bytes {
    const std::vector<uint8_t>& b;
    size_t at = 0;
    bool ok = true;
    template <class T>
    T Get() {
        T v{};
        if (at + sizeof v > b.size()) {
            ok = false;
            return v;
        }
        std::memcpy(&v, &b[at], sizeof v);
        at += sizeof v;
        return v;
    }
    std::string Text() {
        std::string s;
        while (at < b.size() && b[at]) s += static_cast<char>(b[at++]);
        if (at >= b.size()) ok = false;
        ++at;
        return s;
    }
};

struct Reader {
    Bytes in;
    std::string Members() {
        const int32_t n = in.Get<int32_t>();
        std::string out = "{";
        int32_t lastId = -1;
        for (int32_t k = 0; k < n && in.ok; ++k) {
            const std::string name = in.Text();
            const int32_t id = Variable_Find(name.c_str());
            EXPECT_GT(id, lastId) << "members go by variable id: " << name;
            lastId = id;
            const std::string value = Value();
            out += name + "=" + value + ";";
        }
        return out + "}";
    }
    // A reference tag: first (with its id), seen before, the root, or an empty array without identity.
    std::string Tag(bool* contents) {
        const uint8_t tag = in.Get<uint8_t>();
        *contents = tag == 0 || tag == 3;
        if (tag == 0) return "#" + std::to_string(in.Get<int32_t>());
        if (tag == 1) return "@" + std::to_string(in.Get<int32_t>());
        if (tag == 2) return ":root";
        if (tag == 3) return "E";
        in.ok = false;
        return "?";
    }
    std::string Value() {
        const uint32_t word = in.Get<uint32_t>();
        const uint32_t k = word & 0xFFFFFF;
        const std::string w = "K" + Hex(word);
        switch (k) {
        case 0:
        case 13: return w + ":" + Bits(in.Get<double>());
        case 3:
        case 10: return w + ":" + Hex(in.Get<uint64_t>());
        case 7: return w + ":" + std::to_string(in.Get<int32_t>());
        case 1: return w + ":'" + in.Text() + "'";
        case 5:
        case 12: return w;
        case 15: return w + ":" + std::to_string(in.Get<int32_t>());
        case 2: {
            bool contents = false;
            std::string out = w + ":" + Tag(&contents);
            if (!contents) return out;
            const int32_t n = in.Get<int32_t>();
            out += "[";
            for (int32_t i = 0; i < n && in.ok; ++i) {
                const std::string element = Value();
                out += element + ",";
            }
            return out + "]";
        }
        case 6: {
            if (in.Get<int32_t>() != 0) return w + ":null";
            const int32_t kind = in.Get<int32_t>();
            if (kind == OBJECT_KIND_INSTANCE) {
                const int32_t id = in.Get<int32_t>();
                const int32_t object = in.Get<int32_t>();
                return w + ":I" + std::to_string(id) + "/" + std::to_string(object);
            }
            bool contents = false;
            std::string out = w + ":O" + std::to_string(kind) + Tag(&contents);
            if (contents) out += Members();
            return out;
        }
        default: in.ok = false; return "?";
        }
    }
    // One item after another (the reads must not share an expression: its order is unspecified).
    std::string Instance(int32_t* persistent) {
        std::string out;
        auto put = [&](const char* name, const std::string& item) { out += std::string(*name ? " " : "") + name + (*name ? " " : "") + item; };
        auto f32 = [&] { return " " + Bits(in.Get<float>()); };
        out = "flags " + Hex(in.Get<uint32_t>());
        put("object", std::to_string(in.Get<int32_t>()));
        put("sprite", std::to_string(in.Get<int32_t>()));
        out += " f";
        for (int k = 0; k < 9; ++k) out += f32();
        put("blend", Hex(in.Get<uint32_t>()));
        put("mask", std::to_string(in.Get<int32_t>()));
        out += " depth" + f32() + " f";
        for (int k = 0; k < 17; ++k) out += f32();
        *persistent = in.Get<int32_t>();
        put("persistent", std::to_string(*persistent));
        out += " alarms";
        for (int k = 0; k < 12; ++k) out += " " + std::to_string(in.Get<int32_t>());
        put("path", std::to_string(in.Get<int32_t>()));
        put("mouse", std::to_string(in.Get<int16_t>()));
        out += " frames" + f32();
        out += " vars ";
        return out + Members();
    }
};

// ---- random rooms ----------------------------------------------------------------------------

using testsupport::Rng;

class RollbackModel : public ::testing::Test {
protected:
    void SetUp() override {
        previous = g_DebugConsole;
        g_DebugConsole = &console;
        for (int k = 0; k < 2; ++k) {
            managed[k] = Object_Add();
            Object_Find(managed[k])->flags |= OBJECT_FLAG_MANAGED;
        }
        plain = Object_Add();
        Rollback_Session() = RollbackSessionState{};
        Rollback_Session().inputSize = 3;
        Rollback_MakeInputBuffers(2);
        Rollback_SetManagedMode(true);
    }
    void TearDown() override {
        Rollback_SetManagedMode(false);
        Rollback_SetCurrentFrame(-1);
        Rollback_Session() = RollbackSessionState{};
        g_DebugConsole = previous;
    }

    std::vector<CInstance*> Managed() {
        std::vector<CInstance*> out;
        for (CInstance* i = live.room->active.Head(); i; i = i->roomNext)
            if (Rollback_IsCaptured(i)) out.push_back(i);
        return out;
    }
    std::vector<CInstance*> Plain() {
        std::vector<CInstance*> out;
        for (CInstance* i = live.room->active.Head(); i; i = i->roomNext)
            if (!(i->instanceFlags & IFLAG_MANAGED) && i->IsAlive()) out.push_back(i);
        return out;
    }
    CInstance* Any(const std::vector<CInstance*>& list) { return list[rng.Int(0, static_cast<int>(list.size()) - 1)]; }

    RValue RefTo(const CInstance* i) {
        RValue r;
        r.kind = KIND_REF;
        r.bits = 0x7ff8000000000000ull | static_cast<uint32_t>(i->id);
        return r;
    }
    // A value of any kind the state carries; containers nest a few levels, and some come from a
    // pool shared between variables and instances (cycles included).
    RValue RandomValue(CInstance* self, int depth) {
        switch (rng.Int(0, depth > 2 ? 7 : 11)) {
        case 0: return RValue(static_cast<double>(rng.Real(-1e6f, 1e6f)));
        case 1: return RValue(rng.Chance(50));
        case 2: return RValue(static_cast<int64_t>(static_cast<uint64_t>(rng.engine()) << 20 | rng.engine()));
        case 3: {
            RValue v;
            v.kind = KIND_INT32;
            v.i32 = rng.Int(-100000, 100000);
            return v;
        }
        case 4: {
            RValue v;
            RValue_SetString(&v, ("text " + std::to_string(rng.Int(0, 999))).c_str());
            return v;
        }
        case 5: {
            RValue v;
            v.kind = rng.Chance(50) ? KIND_UNDEFINED : KIND_NULL;
            return v;
        }
        case 6: {
            const std::vector<CInstance*> kept = Managed(), others = Plain();
            if (rng.Chance(25) && !others.empty()) return RefTo(Any(others));  // goes as undefined
            return RefTo(rng.Chance(20) || kept.empty() ? self : Any(kept));
        }
        case 7: {
            const std::vector<CInstance*> kept = Managed();
            CInstance* target = rng.Chance(30) || kept.empty() ? self : Any(kept);
            if (target != self) objectTargets.push_back(target->id);
            RValue v;
            RValue_SetObject(&v, target);
            return v;
        }
        case 8:
        case 9:
            if (rng.Chance(50) && !pool.empty()) return pool[rng.Int(0, static_cast<int>(pool.size()) - 1)];
            return depth > 2 ? RValue(1.0) : NewContainer(self, depth, rng.Chance(50));
        default: return NewContainer(self, depth, rng.Chance(50));
        }
    }
    RValue NewContainer(CInstance* self, int depth, bool array) {
        RValue v;
        if (array) {
            if (rng.Chance(10)) {
                v.kind = KIND_ARRAY;
                v.arr = nullptr;  // a null array reads back as an empty one
                return v;
            }
            const int n = rng.Int(0, 4);
            Array_Create(&v, n);
            for (int i = 0; i < n; ++i) v.arr->elements[i] = RandomValue(self, depth + 1);
        } else {
            Struct_New(&v);
            Struct_InitObject(&v);
            const int n = rng.Int(0, 3);
            for (int i = 0; i < n; ++i) v.obj->PutValue(("m" + std::to_string(rng.Int(0, 5))).c_str(), RandomValue(self, depth + 1));
        }
        return v;
    }
    void RandomFields(CInstance* i) {
        for (float* f : {&i->x, &i->y, &i->xstart, &i->ystart, &i->xprevious, &i->yprevious, &i->direction, &i->speed,
                         &i->friction, &i->gravityDirection, &i->gravity, &i->hspeed, &i->vspeed, &i->imageIndex,
                         &i->imageSpeed, &i->imageXScale, &i->imageYScale, &i->imageAngle, &i->imageAlpha,
                         &i->sequencePosition, &i->sequencePositionPrevious, &i->sequenceSpeedFactor,
                         &i->skeletonFramesSeen})
            if (rng.Chance(60)) *f = rng.Real(-500, 500);
        i->imageBlend = rng.engine() & 0xFFFFFF;
        for (int32_t& a : i->alarms) a = rng.Chance(70) ? -1 : rng.Int(0, 300);
        i->mouseOverState = static_cast<uint16_t>(rng.Int(0, 3));
        if (rng.Chance(30)) i->instanceFlags ^= IFLAG_PERSISTENT;
        if (rng.Chance(30)) i->instanceFlags ^= IFLAG_VISIBLE;
        if (rng.Chance(30)) i->instanceFlags ^= IFLAG_SOLID;
        i->UpdateSimpleDrawFlag();  // as the setters of those fields keep it
    }
    // New values for variables the instance has: a load reads the saved variables over the
    // instance's own, and leaves alone any it made since.
    void ReassignVariables(CInstance* i) {
        std::vector<int32_t> ids;
        if (i->members)
            i->members->ForEach([&](int32_t id, RValue*& cell) {
                if (cell && cell->Kind() != KIND_UNSET) ids.push_back(id);
            });
        for (int32_t id : ids)
            if (rng.Chance(50)) *i->GetMemberRefByName(Variable_GetName(id)) = RandomValue(i, 0);
    }
    void RandomVariables(CInstance* i) {
        const int n = rng.Int(0, 6);
        for (int k = 0; k < n; ++k) *i->GetMemberRefByName(("v" + std::to_string(rng.Int(0, 7))).c_str()) = RandomValue(i, 0);
    }

    std::vector<uint8_t> Save(std::vector<uint8_t>* ids) {
        uint8_t *state = nullptr, *list = nullptr;
        int32_t size = 0, listSize = 0;
        EXPECT_TRUE(Rollback::Listener().SaveState(&state, &size, &list, &listSize));
        std::vector<uint8_t> out(state, state + size);
        ids->assign(list, list + listSize);
        Rollback::Listener().FreeBuffer(state);
        Rollback::Listener().FreeBuffer(list);
        return out;
    }
    // The room as a state must hold it, in the order of the given ids (every instance by id
    // when none are given).
    std::vector<std::string> Describe(const std::vector<int32_t>& order, bool nullAsNew = false) {
        Describer d;
        d.nullAsNew = nullAsNew;
        for (size_t k = 0; k < order.size(); ++k) d.position[order[k]] = static_cast<int32_t>(k);
        std::vector<std::string> out;
        for (int32_t id : order) {
            CInstance* i = CInstance_FindById(id);
            out.push_back(i && Rollback_IsCaptured(i) ? "id " + std::to_string(id) + " " + d.Instance(i) : "missing " + std::to_string(id));
        }
        return out;
    }

    testsupport::VariableTablesScope tables;
    testsupport::LiveRoom live{kCode};
    testsupport::CaptureConsole console;
    tagIConsole* previous = nullptr;
    int32_t managed[2] = {0, 0};
    int32_t plain = 0;
    std::vector<RValue> pool;
    // Instances that another's value holds as an object: such a value would not outlive the
    // instance, so these are never destroyed while the value may be read.
    std::vector<int32_t> objectTargets;
    Rng rng{0x7011bac};
};

TEST_F(RollbackModel, StatesHoldTheRoomAndALoadBringsItBack) {
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A room: managed instances of two objects and a few plain ones, then shared containers
        // and the variables that hold them.
        // A plain instance holds the pool, which the collector then leaves alone.
        CInstance* holder = live.room->CreateInstance(0, 0, plain);
        for (int k = rng.Int(0, 2); k > 0; --k) live.room->CreateInstance(rng.Real(0, 100), rng.Real(0, 100), plain);
        for (int k = rng.Int(0, 5); k > 0; --k) live.room->CreateInstance(rng.Real(0, 100), rng.Real(0, 100), managed[rng.Int(0, 1)]);
        pool.clear();
        RValue held;
        Array_Create(&held, 4);
        *holder->GetMemberRefByName("pool") = held;
        for (int k = 0; k < 4; ++k) {
            held.arr->elements[k] = NewContainer(holder, 1, k % 2 == 0);
            pool.push_back(held.arr->elements[k]);
        }
        for (RValue& p : pool)  // the pool's containers hold each other
            if (p.Kind() == KIND_OBJECT && p.obj) p.obj->PutValue("loop", pool[rng.Int(0, 3)]);
        for (CInstance* i : Managed()) RandomFields(i), RandomVariables(i);
        for (CInstance* i : Plain()) RandomVariables(i);
        Rollback_Session().currentFrame = rng.Int(0, 1000);
        Rollback_Session().lastInputs.assign(6, 0);
        for (uint8_t& b : Rollback_Session().lastInputs) b = static_cast<uint8_t>(rng.engine());
        Random_SetSeed(rng.engine());
        RandomState random;
        Random_GetState(&random);

        std::vector<uint8_t> ids;
        const std::vector<uint8_t> state = Save(&ids);
        // The id list: the count, then the captured instances in the room's order.
        std::vector<int32_t> order;
        for (CInstance* i : Managed()) order.push_back(i->id);
        std::vector<int32_t> list(ids.size() / 4);
        std::memcpy(list.data(), ids.data(), list.size() * 4);
        ASSERT_EQ(list.size(), order.size() + 1);
        EXPECT_EQ(list[0], static_cast<int32_t>(order.size()));
        EXPECT_EQ(std::vector<int32_t>(list.begin() + 1, list.end()), order);

        // What the bytes say, read by their layout.
        const std::vector<std::string> saved = Describe(order), savedLoaded = Describe(order, true);
        Reader reader{Bytes{state}};
        EXPECT_EQ(reader.in.Get<uint64_t>(), static_cast<uint64_t>(Rollback_Session().currentFrame));
        EXPECT_EQ(reader.in.Get<int32_t>(), g_CurrentRoomIndex);
        ASSERT_EQ(reader.in.Get<int32_t>(), static_cast<int32_t>(order.size()));
        for (size_t k = 0; k < order.size() && reader.in.ok; ++k) {
            int32_t persistent = -1;
            const std::string record = "id " + std::to_string(order[k]) + " " + reader.Instance(&persistent);
            EXPECT_EQ(record, saved[k]) << "instance " << k;
        }
        std::vector<uint8_t> inputs(6), randomBytes(sizeof(RandomState));
        for (uint8_t& b : inputs) b = reader.in.Get<uint8_t>();
        for (uint8_t& b : randomBytes) b = reader.in.Get<uint8_t>();
        ASSERT_TRUE(reader.in.ok);
        EXPECT_EQ(reader.in.at, state.size()) << "nothing after the generator";
        EXPECT_EQ(inputs, Rollback_Session().lastInputs);
        EXPECT_EQ(std::memcmp(randomBytes.data(), &random, sizeof random), 0);

        // Change the room: fields and variables, instances destroyed and made, the session's
        // frame, inputs and generator; the plain instances change too, and keep their change.
        const std::vector<CInstance*> before = Managed();
        for (CInstance* i : before) {
            if (rng.Chance(50)) RandomFields(i);
            if (rng.Chance(50)) ReassignVariables(i);
        }
        bool destroyed = false;
        for (CInstance* i : before)
            if (rng.Chance(25) && std::find(objectTargets.begin(), objectTargets.end(), i->id) == objectTargets.end()) {
                Instance_Destroy(i, i, -1, false, true);
                destroyed = true;
            }
        live.room->RemoveDeadInstances(false);
        for (CInstance* i : Plain()) i->x += 1, RandomVariables(i);
        // Made after the plain instances changed, so that none of their values holds one.
        for (int k = rng.Int(0, 2); k > 0; --k) {
            CInstance* made = live.room->CreateInstance(5, 5, managed[rng.Int(0, 1)]);
            RandomVariables(made);
        }
        std::vector<int32_t> plainIds;
        for (CInstance* i : Plain()) plainIds.push_back(i->id);
        const std::vector<std::string> plainBefore = [&] {
            std::vector<std::string> out;
            Describer d;
            for (int32_t id : plainIds) out.push_back(d.Instance(CInstance_FindById(id)));
            return out;
        }();
        Rollback_Session().currentFrame += 7;
        Rollback_Session().lastInputs.assign(6, 0xEE);
        Random_SetSeed(rng.engine());

        ASSERT_TRUE(Rollback::Listener().LoadState(state.data(), static_cast<int32_t>(state.size()), ids.data(),
                                                   static_cast<int32_t>(ids.size())));
        EXPECT_EQ(Describe(order), Describe(order, true)) << "no null array is left";
        EXPECT_EQ(Describe(order), savedLoaded);
        std::vector<CInstance*> now = Managed();
        ASSERT_EQ(now.size(), order.size()) << "the managed instances made since are gone";
        std::vector<std::string> plainAfter;
        {
            Describer d;
            for (int32_t id : plainIds) plainAfter.push_back(d.Instance(CInstance_FindById(id)));
        }
        EXPECT_EQ(plainAfter, plainBefore) << "plain instances are not the state's";
        EXPECT_EQ(Rollback_GetCurrentFrame(), Rollback_Session().currentFrame);
        RandomState back;
        Random_GetState(&back);
        EXPECT_EQ(std::memcmp(&back, &random, sizeof back), 0);

        // Saved again: the same bytes, id list and checksum, unless a destroyed instance came back
        // in another place of the room's order (the state then holds the same instances in that
        // order) or a null array came back as an empty array of its own.
        std::vector<uint8_t> againIds;
        const std::vector<uint8_t> again = Save(&againIds);
        std::vector<int32_t> againOrder;
        for (CInstance* i : Managed()) againOrder.push_back(i->id);
        bool nullArray = false;
        for (const std::string& d : saved) nullArray = nullArray || d.find(":E[]") != std::string::npos;
        if (againOrder == order && !nullArray) {
            EXPECT_EQ(again, state);
            EXPECT_EQ(againIds, ids);
            EXPECT_EQ(Rollback_StateChecksum(again.data(), again.size()), Rollback_StateChecksum(state.data(), state.size()));
        } else {
            EXPECT_TRUE(destroyed || nullArray);
            std::sort(againOrder.begin(), againOrder.end());
            std::vector<int32_t> sorted = order;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(againOrder, sorted);
        }
        // One field changed changes the checksum.
        if (!now.empty()) {
            now[0]->x += 1;
            std::vector<uint8_t> changedIds;
            const std::vector<uint8_t> changed = Save(&changedIds);
            EXPECT_NE(Rollback_StateChecksum(changed.data(), changed.size()), Rollback_StateChecksum(again.data(), again.size()));
        }
        // Next round from an empty room.
        for (CInstance* i = live.room->active.Head(); i; i = i->roomNext) Instance_Destroy(i, i, -1, false, true);
        live.room->RemoveDeadInstances(false);
        pool.clear();
        objectTargets.clear();
        if (HasFailure()) return;
    }
}

// Bounds: a state cut anywhere short of its end is refused, however far its instances read, and
// the whole state still loads afterwards.
TEST_F(RollbackModel, EveryCutOfAStateIsRefused) {
    for (int k = 0; k < 3; ++k) {
        CInstance* i = live.room->CreateInstance(static_cast<float>(k), 2, managed[k % 2]);
        RandomVariables(i);
    }
    Rollback_Session().lastInputs.assign(6, 0x5a);
    std::vector<uint8_t> ids;
    const std::vector<uint8_t> state = Save(&ids);
    std::vector<int32_t> order;
    for (CInstance* i : Managed()) order.push_back(i->id);
    const std::vector<std::string> saved = Describe(order, true);
    for (size_t cut = 1; cut < state.size(); ++cut) {
        const std::vector<uint8_t> part(state.begin(), state.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(Rollback::Listener().LoadState(part.data(), static_cast<int32_t>(cut), ids.data(),
                                                    static_cast<int32_t>(ids.size())))
            << "cut at " << cut << " of " << state.size();
    }
    ASSERT_TRUE(Rollback::Listener().LoadState(state.data(), static_cast<int32_t>(state.size()), ids.data(),
                                               static_cast<int32_t>(ids.size())));
    EXPECT_EQ(Describe(order), saved);
}

// The log of a state, written out from its layout: a rule, the summary (frame, room, size, each
// instance's object and place, the inputs, the generator), a blank line, every byte in rows of
// 32, and a closing rule.
TEST_F(RollbackModel, ALoggedStateShowsItsSummaryAndEveryByte) {
    const std::string name = Object_GetName(managed[0]);
    const float places[][2] = {{12.5f, -3}, {200, 40.25f}};
    for (const auto& p : places) live.room->CreateInstance(p[0], p[1], managed[0]);
    Rollback_Session().currentFrame = 17;
    Rollback_Session().lastInputs = {0x01, 0xab, 0x00, 0xff, 0x10, 0x7e};
    Random_SetSeed(4242);
    RandomState random;
    Random_GetState(&random);
    std::vector<uint8_t> ids;
    const std::vector<uint8_t> state = Save(&ids);
    char line[256];
    std::string want = "--------------------------\n** state summary **\n";
    std::snprintf(line, sizeof line, "current frame: 17, current room: %d\nsize: %d bytes\n\n", g_CurrentRoomIndex,
                  static_cast<int32_t>(state.size()));
    want += line;
    want += "number of instances: 2\n";
    for (const auto& p : places) {
        std::snprintf(line, sizeof line, "- %s, x: %4f, y: %4f\n", name.c_str(), static_cast<double>(p[0]), static_cast<double>(p[1]));
        want += line;
    }
    want += "\n\ninput data:\n01 ab 00 ff 10 7e \nrandom state:\n";
    std::snprintf(line, sizeof line, "seed: %d\nindex: %d\nstate: ", static_cast<int32_t>(random.seed),
                  static_cast<int32_t>(random.index));
    want += line;
    for (uint32_t w : random.state) {
        std::snprintf(line, sizeof line, "%04x ", w);
        want += line;
    }
    want += "\n\n";
    for (size_t k = 0; k < state.size(); ++k) {
        std::snprintf(line, sizeof line, "%02x ", state[k]);
        want += line;
        if ((k + 1) % 32 == 0) want += "\n";
    }
    want += "\n--------------------------\n";
    console.Take();
    EXPECT_FALSE(Rollback::Listener().LogState("ignored.log", state.data(), static_cast<int32_t>(state.size())));
    EXPECT_EQ(console.Take(), want);
}

// The session events by their table: what each prints, the members of the struct a script gets
// in rollback_event_param (none for the two that fire no script event), and what it does to the
// player table and the session.
TEST_F(RollbackModel, SessionEventsPrintSetAndReportAsTheirTableSays) {
    const struct {
        int32_t code, p1, p2, p3;
        const char* text;  // the payload from its first byte (chat)
        const char* printed;
        const char* members;  // "" for an empty struct, nullptr when no script event follows
        const char* status;   // of player p1 afterwards, nullptr when unchanged
        bool reset;
    } cases[] = {
        {1000, 4, 0, 0, "", "Connected to player 4.\n", "player_id=4;", nullptr, false},
        {1001, 4, 1, 5, "", "Synchronizing with player 4, progress: 20%\n", "count=1;player_id=4;total=5;", nullptr, false},
        {1001, 4, 3, 5, "", "", "count=3;player_id=4;total=5;", nullptr, false},
        {1002, 4, 0, 0, "", "Synchronized with player 4.\n", "player_id=4;", nullptr, false},
        {1005, 2, 0, 0, "", "", nullptr, nullptr, false},
        {1006, 4, 750, 0, "", "Connection to player 4 interrupted, timeout: 750\n", "player_id=4;timeout=750;", "INTERRUPTED", false},
        {1007, 4, 0, 0, "", "Connection to player 4 resumed.\n", "player_id=4;", "RESUMED", false},
        {1004, 4, 0, 0, "", "Disconnected from player 4.\n", "player_id=4;", "DISCONNECTED", false},
        {1008, 0, 0, 0, "", "Game is full!\n", "", nullptr, true},
        {1010, 0, 0, 0, "", "Client version unsupported\n", "", nullptr, true},
        {1013, 3, -1, 0, "hello", "Received chat message from player 3 to everyone: \"hello\".\n", "from=3;message=hello;to=-1;", nullptr, false},
        {1013, 3, 1, 0, "hi one", "Received chat message from player 3 to 1: \"hi one\".\n", "from=3;message=hi one;to=1;", nullptr, false},
        {1015, 0, 0, 0, "", "Latency too high, not allowed to join game.\n", "", nullptr, true},
        {9999, 1, 2, 3, "", "", "", nullptr, false},
    };
    Rollback_PlayerEntry(4).status = "JOINED";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        RollbackSessionState& s = Rollback_Session();
        s.resetRequested = false;
        s.lastEventId = -7;
        s.lastEventParam = RValue(0.0);
        RollbackEvent e;
        e.code = c.code, e.p1 = c.p1, e.p2 = c.p2;
        std::memcpy(e.payload, &c.p3, 4);
        if (*c.text) std::memcpy(e.payload, c.text, std::strlen(c.text) + 1);
        const size_t connected = s.playerInstances.size();
        console.Take();
        EXPECT_TRUE(Rollback::Listener().OnEvent(e));
        EXPECT_EQ(console.Take(), c.printed);
        EXPECT_EQ(s.resetRequested, c.reset);
        if (c.status) { EXPECT_EQ(Rollback_PlayerEntry(4).status, c.status); }
        if (c.code == 1000) { EXPECT_EQ(s.playerInstances.size(), connected + 1); }
        if (!c.members) {
            EXPECT_EQ(s.lastEventId, -7) << "no script event";
            continue;
        }
        EXPECT_EQ(s.lastEventId, c.code);
        VXObjectBase* param = s.lastEventParam.AsObject();
        ASSERT_NE(param, nullptr);
        std::map<std::string, std::string> members;
        if (param->members)
            param->members->ForEach([&](int32_t id, RValue*& cell) {
                if (!cell || cell->Kind() == KIND_UNSET) return;
                members[Variable_GetName(id)] = cell->Kind() == KIND_STRING ? cell->str->TextOrEmpty()
                                                                            : std::to_string(static_cast<int64_t>(RValue_ToReal(cell)));
            });
        std::string got;
        for (const auto& [name, value] : members) got += name + "=" + value + ";";
        EXPECT_EQ(got, c.members);
    }
    EXPECT_TRUE(Rollback_Session().playerInstances.empty() ||
                std::none_of(Rollback_Session().playerInstances.begin(), Rollback_Session().playerInstances.end(),
                             [](const auto& e) { return e.first == 4; }))
        << "a disconnected player leaves the player instances";
}

}  // namespace rollback_model
