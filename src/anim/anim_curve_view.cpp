// The script view of curves, channels and points: their property tables and accessors.
#include "anim/anim_curve_view.h"

#include <algorithm>

#include "anim/anim_curve.h"
#include "anim/sequence_view.h"
#include "runtime/array.h"
#include "runtime/element.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"

namespace {

// The element index a getter (argument 0) or setter (argument 1) received.
int32_t IndexArg(int argc, RValue* args, int at) {
    if (argc <= at) return WHOLE_VALUE_INDEX;
    const RValue& v = args[at];
    switch (v.Kind()) {
        case KIND_INT64: return static_cast<int32_t>(v.i64);
        case KIND_INT32: return v.i32;
        case KIND_REAL: return static_cast<int32_t>(v.real);
        default: return WHOLE_VALUE_INDEX;
    }
}

// A plain property refuses an element index.
bool Whole(int32_t index) {
    if (index == WHOLE_VALUE_INDEX) return true;
    Runtime_ReportError("trying to index a property which is not an array");
    return false;
}

void SetText(RValue& out, const SeqText& text) { RValue_SetString(&out, text.OrEmpty()); }

void SetObjectOrUndefined(RValue* out, VXObjectBase* object) {
    if (object) RValue_SetObject(out, object);
    else RValue_SetUndefined(out);
}

template <typename T>
T* As(VXObjectBase* self, int32_t kind) {
    return self && self->objectKind == kind ? static_cast<T*>(self) : nullptr;
}

// Reads a list property: the whole list as a new array, or one element.
template <typename T>
void ReadList(RValue& result, const std::vector<T*>& items, int32_t index) {
    const int32_t n = static_cast<int32_t>(items.size());
    if (index == WHOLE_VALUE_INDEX) {
        RefDynamicArrayOfRValue* array = Array_Create(&result, n);
        for (int32_t i = 0; i < n; ++i) SetObjectOrUndefined(array->At(i), items[i]);
        return;
    }
    if (index < 0 || index >= n) {
        Runtime_ReportError("Trying to access entry %d in an array with %d elements", index, n);
        return;
    }
    SetObjectOrUndefined(&result, items[index]);
}

// Checks a whole-list write (see WriteList); null when it is refused or ignored.
template <typename T>
bool CollectList(const RValue& value, int32_t index, int32_t kind, const char* property, const char* entryText,
                 std::vector<T*>* out) {
    if (index != WHOLE_VALUE_INDEX) {
        Runtime_ReportError("Can't currently set an individual element of the %s property", property);
        return false;
    }
    if (value.Kind() != KIND_ARRAY) return false;
    RefDynamicArrayOfRValue* array = value.arr;
    const int32_t n = array ? array->length : 0;
    if (n > 0 && (!array || !array->elements)) {
        Runtime_ReportError("Invalid array passed to %s property", property);
        return false;
    }
    out->clear();
    for (int32_t i = 0; i < n; ++i) {
        const RValue& e = array->elements[i];
        if (e.Kind() != KIND_OBJECT || !e.obj || e.obj->objectKind != kind) {
            Runtime_ReportError("Entry %d in array passed to %s property is not %s", i, property, entryText);
            return false;
        }
        out->push_back(static_cast<T*>(e.obj));
    }
    return true;
}

// With the collector off, the old entries the new list does not hold are destroyed.
template <typename T>
void DropReplaced(const std::vector<T*>& old, const std::vector<T*>& kept) {
    if (GC_IsEnabled()) return;
    for (T* item : old) {
        if (item && std::find(kept.begin(), kept.end(), item) == kept.end()) SequenceObject_Destroy(item);
    }
}

// ---- AnimationCurve ---------------------------------------------------------------------------------

void CurveGetName(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    auto* curve = As<CAnimCurve>(self, OBJECT_KIND_ANIM_CURVE);
    if (!curve || !Whole(IndexArg(argc, args, 0))) return;
    SetText(result, curve->name);
}

void CurveSetName(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    auto* curve = As<CAnimCurve>(self, OBJECT_KIND_ANIM_CURVE);
    if (!curve || argc < 1 || !Whole(IndexArg(argc, args, 1))) return;
    seqview::SetText(curve->name, args[0]);
    AnimCurve_PublishName(curve);
    curve->HasChangedSince(curve->changeStamp);
    curve->MarkChanged();
}

void CurveGetChannels(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    auto* curve = As<CAnimCurve>(self, OBJECT_KIND_ANIM_CURVE);
    if (curve) ReadList(result, curve->channels, IndexArg(argc, args, 0));
}

void CurveSetChannels(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    auto* curve = As<CAnimCurve>(self, OBJECT_KIND_ANIM_CURVE);
    if (!curve || argc < 1) return;
    std::vector<CAnimCurveChannel*> channels;
    if (!CollectList(args[0], IndexArg(argc, args, 1), OBJECT_KIND_ANIM_CURVE_CHANNEL, "channels",
                     "an animation curve channel", &channels))
        return;
    DropReplaced(curve->channels, channels);
    curve->channels.assign(channels.size(), nullptr);
    for (size_t i = 0; i < channels.size(); ++i) curve->SetChannel(static_cast<int32_t>(i), channels[i]);
    curve->HasChangedSince(curve->changeStamp);
    curve->MarkChanged();
}

// ---- AnimationCurveChannel ----------------------------------------------------------------------------

void ChannelGetName(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    auto* channel = As<CAnimCurveChannel>(self, OBJECT_KIND_ANIM_CURVE_CHANNEL);
    if (!channel || !Whole(IndexArg(argc, args, 0))) return;
    SetText(result, channel->name);
}

void ChannelSetName(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    auto* channel = As<CAnimCurveChannel>(self, OBJECT_KIND_ANIM_CURVE_CHANNEL);
    if (!channel || argc < 1 || !Whole(IndexArg(argc, args, 1))) return;
    seqview::SetText(channel->name, args[0]);
    if (channel->NeedsRebuild()) channel->Rebuild();
    channel->MarkChanged();
}

void ChannelGetType(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    auto* channel = As<CAnimCurveChannel>(self, OBJECT_KIND_ANIM_CURVE_CHANNEL);
    if (!channel || !Whole(IndexArg(argc, args, 0))) return;
    result = static_cast<double>(channel->curveType);
}

void ChannelSetType(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    auto* channel = As<CAnimCurveChannel>(self, OBJECT_KIND_ANIM_CURVE_CHANNEL);
    if (!channel || argc < 1 || !Whole(IndexArg(argc, args, 1))) return;
    channel->curveType = RValue_ToInt32(&args[0]);
    channel->EmptyCache();
    channel->MarkChanged();
}

void ChannelGetIterations(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    auto* channel = As<CAnimCurveChannel>(self, OBJECT_KIND_ANIM_CURVE_CHANNEL);
    if (!channel || !Whole(IndexArg(argc, args, 0))) return;
    result = static_cast<double>(channel->iterations);
}

void ChannelSetIterations(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    auto* channel = As<CAnimCurveChannel>(self, OBJECT_KIND_ANIM_CURVE_CHANNEL);
    if (!channel || argc < 1 || !Whole(IndexArg(argc, args, 1))) return;
    channel->iterations = RValue_ToInt32(&args[0]);
    channel->EmptyCache();
    channel->MarkChanged();
}

void ChannelGetPoints(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    auto* channel = As<CAnimCurveChannel>(self, OBJECT_KIND_ANIM_CURVE_CHANNEL);
    if (channel) ReadList(result, channel->points, IndexArg(argc, args, 0));
}

void ChannelSetPoints(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    auto* channel = As<CAnimCurveChannel>(self, OBJECT_KIND_ANIM_CURVE_CHANNEL);
    if (!channel || argc < 1) return;
    std::vector<CCurvePoint*> points;
    if (!CollectList(args[0], IndexArg(argc, args, 1), OBJECT_KIND_CURVE_POINT, "points", "a point", &points)) return;
    DropReplaced(channel->points, points);
    channel->points.assign(points.size(), nullptr);
    for (size_t i = 0; i < points.size(); ++i) channel->SetPoint(static_cast<int32_t>(i), points[i]);
    channel->EmptyCache();
    channel->MarkChanged();
}

// ---- CurvePoint ---------------------------------------------------------------------------------------

void PointGetX(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    auto* point = As<CCurvePoint>(self, OBJECT_KIND_CURVE_POINT);
    if (!point || !Whole(IndexArg(argc, args, 0))) return;
    result = static_cast<double>(point->x);
}

void PointSetX(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    auto* point = As<CCurvePoint>(self, OBJECT_KIND_CURVE_POINT);
    if (!point || argc < 1 || !Whole(IndexArg(argc, args, 1))) return;
    point->x = static_cast<float>(RValue_ToReal(&args[0]));
    point->MarkChanged();
}

void PointGetValue(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    auto* point = As<CCurvePoint>(self, OBJECT_KIND_CURVE_POINT);
    if (!point || !Whole(IndexArg(argc, args, 0))) return;
    result = static_cast<double>(point->value);
}

void PointSetValue(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    auto* point = As<CCurvePoint>(self, OBJECT_KIND_CURVE_POINT);
    if (!point || argc < 1 || !Whole(IndexArg(argc, args, 1))) return;
    point->value = static_cast<float>(RValue_ToReal(&args[0]));
    point->MarkChanged();
}

}  // namespace

const NativePropertyRecord kAnimCurveProperties[] = {
    {"name", CurveGetName, CurveSetName},
    {"channels", CurveGetChannels, CurveSetChannels},
};
const int32_t kAnimCurvePropertyCount = 2;

const NativePropertyRecord kAnimCurveChannelProperties[] = {
    {"name", ChannelGetName, ChannelSetName},
    {"type", ChannelGetType, ChannelSetType},
    {"iterations", ChannelGetIterations, ChannelSetIterations},
    {"points", ChannelGetPoints, ChannelSetPoints},
};
const int32_t kAnimCurveChannelPropertyCount = 4;

const NativePropertyRecord kCurvePointProperties[] = {
    {"posx", PointGetX, PointSetX},
    {"value", PointGetValue, PointSetValue},
};
const int32_t kCurvePointPropertyCount = 2;
