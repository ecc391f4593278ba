// The animation-curve built-ins.
#include "anim/builtins_animcurve.h"

#include <cstring>
#include <iterator>

#include "anim/anim_curve.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"

namespace {

bool IsStruct(const RValue& v) { return v.Kind() == KIND_OBJECT && v.obj; }

CAnimCurve* CurveOf(const RValue& v) {
    return IsStruct(v) && v.obj->objectKind == OBJECT_KIND_ANIM_CURVE ? static_cast<CAnimCurve*>(v.obj) : nullptr;
}

void ReturnObject(RValue& result, VXObjectBase* object) { RValue_SetObject(&result, object); }

}  // namespace

void F_AnimcurveCreate(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    result = -1.0;
    CAnimCurve* curve = AnimCurveTable::AddCurve();
    if (!curve) {
        Runtime_ReportError("animcurve_create() - could not create new curve");
        return;
    }
    ReturnObject(result, curve);
}

void F_AnimcurveDestroy(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (argc != 1) {
        Runtime_ReportError("animcurve_destroy() - requires a curve ID or object");
        return;
    }
    CAnimCurve* curve = nullptr;
    if (IsStruct(args[0])) curve = CurveOf(args[0]);
    else curve = AnimCurveTable::GetCurve(Arg_GetInt32(args, 0));
    if (!curve) {
        Runtime_ReportError("animcurve_destroy() - specified curve not valid");
        return;
    }
    if (curve->fromGameData) {
        Runtime_ReportError("animcurve_destroy() - can't delete a curve created in the IDE");
        return;
    }
    AnimCurveTable::RemoveCurve(curve);
}

void F_AnimcurveExists(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (argc != 1) {
        Runtime_ReportError("animcurve_exists() - requires an animcurve ID or struct");
        return;
    }
    bool exists;
    if (IsStruct(args[0])) exists = AnimCurveTable::ContainsCurve(CurveOf(args[0]));
    else exists = AnimCurve_Exists(Arg_GetInt32(args, 0));
    result = exists ? 1.0 : 0.0;
}

void F_AnimcurveGet(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (argc != 1) {
        Runtime_ReportError("animcurve_get() - requires a curve ID");
        return;
    }
    CAnimCurve* curve = IsStruct(args[0]) ? CurveOf(args[0]) : AnimCurveTable::GetCurve(Arg_GetInt32(args, 0));
    if (!curve) {
        Runtime_ReportError("animcurve_get() - specified curve not valid");
        return;
    }
    ReturnObject(result, curve);
}

void F_AnimcurveGetChannel(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (argc != 2) {
        Runtime_ReportError("animcurve_get_channel() - wrong number of arguments");
        return;
    }
    CAnimCurve* curve;
    if (IsStruct(args[0])) {
        curve = CurveOf(args[0]);
        if (!curve) {
            Runtime_ReportError(
                "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
            return;
        }
    } else {
        curve = AnimCurveTable::GetCurve(Arg_GetInt32(args, 0));
        if (!curve) return;
    }
    if (args[1].Kind() == KIND_STRING) {
        const char* wanted = args[1].AsCStringOrEmpty();
        for (CAnimCurveChannel* channel : curve->channels) {
            if (channel && channel->name.Get() && std::strcmp(channel->name.Get(), wanted) == 0) {
                ReturnObject(result, channel);
                return;
            }
        }
        return;
    }
    const int32_t index = Arg_GetInt32(args, 1);
    if (index < 0 || index >= static_cast<int32_t>(curve->channels.size())) {
        Runtime_ReportError("animcurve_get_channel() - specified channel index out of range");
        return;
    }
    CAnimCurveChannel* channel = curve->channels[index];
    if (!channel) {
        Runtime_ReportError("animcurve_get_channel() - specified channel is invalid");
        return;
    }
    ReturnObject(result, channel);
}

void F_AnimcurveGetChannelIndex(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (argc != 2) {
        Runtime_ReportError("animcurve_get_channel_index() - wrong number of arguments");
        return;
    }
    CAnimCurve* curve = IsStruct(args[0]) ? CurveOf(args[0]) : AnimCurveTable::GetCurve(Arg_GetInt32(args, 0));
    if (!curve) {
        Runtime_ReportError("animcurve_get() - specified curve not valid");
        return;
    }
    if (args[1].Kind() != KIND_STRING) {
        Runtime_ReportError("animcurve_get_channel() - second parameter must be channel name");
        return;
    }
    const char* wanted = args[1].AsCStringOrEmpty();
    for (size_t i = 0; i < curve->channels.size(); ++i) {
        const CAnimCurveChannel* channel = curve->channels[i];
        if (channel && channel->name.Get() && std::strcmp(channel->name.Get(), wanted) == 0) {
            result = static_cast<double>(i);
            return;
        }
    }
}

void F_AnimcurveChannelNew(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    ReturnObject(result, new CAnimCurveChannel);
}

void F_AnimcurvePointNew(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    ReturnObject(result, new CCurvePoint);
}

void F_AnimcurveChannelEvaluate(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = 0.0;
    if (argc != 2) {
        Runtime_ReportError("animcurvechannel_evaluate() - wrong number of arguments");
        return;
    }
    if (!IsStruct(args[0]) || args[0].obj->objectKind != OBJECT_KIND_ANIM_CURVE_CHANNEL) {
        Runtime_ReportError("animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
        return;
    }
    auto* channel = static_cast<CAnimCurveChannel*>(args[0].obj);
    const float at = Arg_GetFloat(args, 1);
    result = static_cast<double>(channel->Evaluate(at));
}

