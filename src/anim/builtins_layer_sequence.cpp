// The sequence-element built-ins of the layer group: creating, destroying and steering the
// sequence elements of the target room and reading their placement and playback state.
#include "anim/builtins_layer_sequence.h"

#include <cmath>

#include "anim/sequence_model.h"
#include "anim/sequence_playback.h"
#include "anim/sequence_tables.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "world/builtins_layer.h"
#include "world/layer_instances.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"

namespace {

SequenceElement* Element(RValue* args) {
    return Layer_FindElementOfKind<SequenceElement>(LayerArgs_Target(), Arg_GetInt32(args, 0), ELEM_SEQUENCE);
}

CSequenceInstance* InstanceOf(RValue* args) {
    SequenceElement* e = Element(args);
    return e ? SequenceTables::GetInstance(e->instanceId) : nullptr;
}

void F_LayerSequenceCreate(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 4, "layer_sequence_create")) return;
    RoomLayerState* state = LayerArgs_Target();
    RoomLayer* layer = state ? LayerArgs_Layer(state, args, 0) : nullptr;
    if (!layer) {
        Runtime_ReportError("layer_sequence_create() - could not find specified layer in current room");
        return;
    }
    CSequence* sequence = Sequence_FromArg(args[3]);
    if (!sequence) {
        Runtime_ReportError("layer_sequence_create() - couldn't find specified sequence\n");
        return;
    }
    auto* e = static_cast<SequenceElement*>(LayerPool_TakeElement(ELEM_SEQUENCE));
    e->x = static_cast<float>(Arg_GetReal(args, 1));
    e->y = static_cast<float>(Arg_GetReal(args, 2));
    e->sequence = sequence->index;
    result = static_cast<double>(Layer_AddElement(state, layer, e, state == Layer_CurrentState()));
}

void F_LayerSequenceDestroy(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 1, "layer_sequence_destroy")) return;
    RoomLayerState* state = LayerArgs_Target();
    if (!state) return;
    if (CSequenceInstance* instance = InstanceOf(args)) Sequence_CallInstanceEvent(instance, EVENT_DESTROY, 0);
    Layer_DestroyElement(state, Arg_GetInt32(args, 0), true, false);
}

void F_LayerSequenceExists(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = 0.0;
    if (!LayerArgs_Count(argc, 2, "layer_sequence_exists")) return;
    RoomLayerState* state = LayerArgs_Target();
    RoomLayer* layer = state ? LayerArgs_Layer(state, args, 0) : nullptr;
    if (!layer) return;
    const int32_t id = Arg_GetInt32(args, 1);
    for (LayerElement* e = layer->head; e; e = e->next)
        if (e->id == id) {
            result = e->kind == ELEM_SEQUENCE ? 1.0 : 0.0;
            return;
        }
}

// The placement setters: a missing element prints "<name>() - invalid sequence element specified".
template <int Field>
void SetPlacement(RValue& result, int argc, RValue* args, const char* name) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 2, name)) return;
    SequenceElement* e = Element(args);
    if (!e) {
        if (g_DebugConsole) g_DebugConsole->Output("%s() - invalid sequence element specified\n", name);
        return;
    }
    const float value = Arg_GetFloat(args, 1);
    switch (Field) {
    case 0: e->x = value; e->changed |= 0x4000; break;
    case 1: e->y = value; e->changed |= 0x4000; break;
    case 2: e->angle = value; e->changed |= 0x100; break;
    case 3: e->xscale = value; e->changed |= 0x8000; break;
    case 4: e->yscale = value; e->changed |= 0x8000; break;
    default: break;
    }
}

void F_LayerSequenceX(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) { SetPlacement<0>(r, argc, a, "layer_sequence_x"); }
void F_LayerSequenceY(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) { SetPlacement<1>(r, argc, a, "layer_sequence_y"); }
void F_LayerSequenceAngle(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    SetPlacement<2>(r, argc, a, "layer_sequence_angle");
}
void F_LayerSequenceXscale(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    SetPlacement<3>(r, argc, a, "layer_sequence_xscale");
}
void F_LayerSequenceYscale(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    SetPlacement<4>(r, argc, a, "layer_sequence_yscale");
}

void F_LayerSequenceHeadpos(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 2, "layer_sequence_headpos")) return;
    SequenceElement* e = Element(args);
    CSequenceInstance* s = e ? SequenceTables::GetInstance(e->instanceId) : nullptr;
    if (!s) return;
    const float position = Arg_GetFloat(args, 1);
    float p = position > 0.0f ? position : 0.0f;
    if (const CSequence* q = SequenceTables::GetSequence(s->sequenceIndex))
        if (!(p < q->length)) p = q->length;
    if (s->headPosition == p && s->previousHeadPosition == p) return;
    s->headPosition = s->previousHeadPosition = p;
    e->changed |= 0x4000000;
}

void F_LayerSequenceHeaddir(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 2, "layer_sequence_headdir")) return;
    CSequenceInstance* s = InstanceOf(args);
    if (!s) return;
    const float d = Arg_GetFloat(args, 1);
    if (d > 0.0f) s->headDirection = 1.0f;
    else if (d < 0.0f) s->headDirection = -1.0f;
}

void F_LayerSequencePause(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 1, "layer_sequence_pause")) return;
    SequenceInstance_Pause(InstanceOf(args));
}

void F_LayerSequencePlay(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 1, "layer_sequence_play")) return;
    CSequenceInstance* s = InstanceOf(args);
    if (!s) return;
    SequenceInstance_Play(s);
    if (s->finished) {
        const CSequence* q = SequenceTables::GetSequence(s->sequenceIndex);
        if (s->headDirection < 0.0f) {
            if (q) s->headPosition = s->previousHeadPosition = q->length - 1.0f;
        } else {
            s->headPosition = s->previousHeadPosition = 0.0f;
        }
        s->finished = 0;
    }
}

void F_LayerSequenceSpeedscale(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 2, "layer_sequence_speedscale")) return;
    if (CSequenceInstance* s = InstanceOf(args)) s->speedScale = Arg_GetFloat(args, 1);
}

template <int Field>
void GetPlacement(RValue& result, int argc, RValue* args, const char* name) {
    result = -1.0;
    if (!LayerArgs_Count(argc, 1, name)) return;
    const SequenceElement* e = Element(args);
    if (!e) return;
    const float values[5] = {e->x, e->y, e->angle, e->xscale, e->yscale};
    result = static_cast<double>(values[Field]);
}

void F_LayerSequenceGetX(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) { GetPlacement<0>(r, argc, a, "layer_sequence_get_x"); }
void F_LayerSequenceGetY(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) { GetPlacement<1>(r, argc, a, "layer_sequence_get_y"); }
void F_LayerSequenceGetAngle(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    GetPlacement<2>(r, argc, a, "layer_sequence_get_angle");
}
void F_LayerSequenceGetXscale(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    GetPlacement<3>(r, argc, a, "layer_sequence_get_xscale");
}
void F_LayerSequenceGetYscale(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    GetPlacement<4>(r, argc, a, "layer_sequence_get_yscale");
}

// The instance getters: (name, default, reader).
template <typename Read>
void GetFromInstance(RValue& result, int argc, RValue* args, const char* name, double fallback, Read read) {
    result = fallback;
    if (!LayerArgs_Count(argc, 1, name)) return;
    if (CSequenceInstance* s = InstanceOf(args)) read(result, s);
}

void F_LayerSequenceGetHeadpos(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    GetFromInstance(r, argc, a, "layer_sequence_get_headpos", -1.0,
                    [](RValue& out, CSequenceInstance* s) { out = static_cast<double>(s->headPosition); });
}
void F_LayerSequenceGetHeaddir(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    GetFromInstance(r, argc, a, "layer_sequence_get_headdir", 1.0,
                    [](RValue& out, CSequenceInstance* s) { out = static_cast<double>(s->headDirection); });
}
void F_LayerSequenceGetSequence(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    GetFromInstance(r, argc, a, "layer_sequence_get_sequence", -1.0, [](RValue& out, CSequenceInstance* s) {
        if (CSequence* q = SequenceTables::GetSequence(s->sequenceIndex)) RValue_SetObject(&out, q);
    });
}
void F_LayerSequenceGetInstance(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    GetFromInstance(r, argc, a, "layer_sequence_get_instance", -1.0,
                    [](RValue& out, CSequenceInstance* s) { RValue_SetObject(&out, s); });
}
void F_LayerSequenceIsPaused(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    GetFromInstance(r, argc, a, "layer_sequence_is_paused", -1.0,
                    [](RValue& out, CSequenceInstance* s) { out = s->paused ? 1.0 : 0.0; });
}
void F_LayerSequenceIsFinished(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    GetFromInstance(r, argc, a, "layer_sequence_is_finished", -1.0,
                    [](RValue& out, CSequenceInstance* s) { out = s->finished ? 1.0 : 0.0; });
}
void F_LayerSequenceGetSpeedscale(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    GetFromInstance(r, argc, a, "layer_sequence_get_speedscale", -1.0,
                    [](RValue& out, CSequenceInstance* s) { out = static_cast<double>(s->speedScale); });
}
void F_LayerSequenceGetLength(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* a) {
    GetFromInstance(r, argc, a, "layer_sequence_get_length", -1.0, [](RValue& out, CSequenceInstance* s) {
        if (const CSequence* q = SequenceTables::GetSequence(s->sequenceIndex)) out = static_cast<double>(q->length);
    });
}

void F_SequenceInstanceExists(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = false;
    if (!LayerArgs_Count(argc, 1, "sequence_instance_exists")) return;
    const int32_t index = Arg_GetInt32(args, 0);
    RoomLayerState* state = LayerArgs_Target();
    CRoom* room = g_CurrentRoom && &g_CurrentRoom->layers == state ? g_CurrentRoom : nullptr;
    if (!room) return;
    for (int32_t id : room->sequenceElementIds) {
        auto* e = Layer_FindElementOfKind<SequenceElement>(state, id, ELEM_SEQUENCE);
        if (e && e->sequence == index) {
            result = true;
            return;
        }
    }
}

const BuiltinDef kLayerSequenceBuiltins[] = {
    {"layer_sequence_create", F_LayerSequenceCreate, 4},
    {"layer_sequence_destroy", F_LayerSequenceDestroy, 1},
    {"layer_sequence_exists", F_LayerSequenceExists, 2},
    {"layer_sequence_x", F_LayerSequenceX, 2},
    {"layer_sequence_y", F_LayerSequenceY, 2},
    {"layer_sequence_angle", F_LayerSequenceAngle, 2},
    {"layer_sequence_xscale", F_LayerSequenceXscale, 2},
    {"layer_sequence_yscale", F_LayerSequenceYscale, 2},
    {"layer_sequence_headpos", F_LayerSequenceHeadpos, 2},
    {"layer_sequence_headdir", F_LayerSequenceHeaddir, 2},
    {"layer_sequence_pause", F_LayerSequencePause, 1},
    {"layer_sequence_play", F_LayerSequencePlay, 1},
    {"layer_sequence_speedscale", F_LayerSequenceSpeedscale, 2},
    {"layer_sequence_get_x", F_LayerSequenceGetX, 1},
    {"layer_sequence_get_y", F_LayerSequenceGetY, 1},
    {"layer_sequence_get_angle", F_LayerSequenceGetAngle, 1},
    {"layer_sequence_get_xscale", F_LayerSequenceGetXscale, 1},
    {"layer_sequence_get_yscale", F_LayerSequenceGetYscale, 1},
    {"layer_sequence_get_headpos", F_LayerSequenceGetHeadpos, 1},
    {"layer_sequence_get_headdir", F_LayerSequenceGetHeaddir, 1},
    {"layer_sequence_get_sequence", F_LayerSequenceGetSequence, 1},
    {"layer_sequence_get_instance", F_LayerSequenceGetInstance, 1},
    {"layer_sequence_is_paused", F_LayerSequenceIsPaused, 1},
    {"layer_sequence_is_finished", F_LayerSequenceIsFinished, 1},
    {"layer_sequence_get_speedscale", F_LayerSequenceGetSpeedscale, 1},
    {"layer_sequence_get_length", F_LayerSequenceGetLength, 1},
    {"sequence_instance_exists", F_SequenceInstanceExists, 1},
};

}  // namespace

void LayerSequence_RegisterBuiltins() {
    Function_AddGroup(kLayerSequenceBuiltins,
                      static_cast<int32_t>(sizeof(kLayerSequenceBuiltins) / sizeof(kLayerSequenceBuiltins[0])));
}
