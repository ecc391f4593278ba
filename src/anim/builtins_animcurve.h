// The nine animation-curve built-ins. They belong to the resource group's newer-format block,
// interleaved there with the sequence built-ins (SequenceResource_Register).
#pragma once

#include "runtime/object.h"

void F_AnimcurveCreate(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_AnimcurveDestroy(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_AnimcurveExists(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_AnimcurveGet(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_AnimcurveGetChannel(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_AnimcurveGetChannelIndex(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_AnimcurveChannelNew(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_AnimcurvePointNew(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_AnimcurveChannelEvaluate(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
