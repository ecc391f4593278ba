// Effect structs: the script objects ("GainEffect", "DelayEffect", ...) whose members hold
// an effect's type, bypass and parameters. Placing one in a bus slot makes an instance from
// its current values; every later parameter write reaches each of its instances.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/audio_effect.h"
#include "runtime/object.h"

struct AudioEffectParamDescriptor {
    const char* name;
    float minimum;
    float maximum;
    float defaultValue;
    int32_t integer;
};

struct AudioEffectStruct : VXObjectBase {
    int32_t type = 0;
    std::vector<float> params;             // index 0 is bypass
    std::vector<AudioEffect*> instances;   // owned

    // Values in parameter order, clamped as SetParam does (AudioEffectStruct_Create reads them).
    AudioEffectStruct(int32_t effectType, const std::vector<float>& initialValues);
    ~AudioEffectStruct() override;

    void Release(bool keepMemberTable) override;
    void ReleaseDeferred(bool keepMemberTable, DeferredFreeList* list) override;

    // Clamps (rounding integer parameters down), stores and passes the value on to every
    // instance. A NaN is stored as it is and reaches no instance.
    virtual void SetParam(int32_t index, float value);
    float GetParam(int32_t index) const;
    const AudioEffectParamDescriptor* Descriptors(int32_t* count) const;
    // Passes a value to every instance without storing it.
    void ForwardParam(int32_t index, float value);
    // A new instance from the current values (the caller holds the mixer lock).
    AudioEffect* CreateInstance();
    // Deletes an instance of this struct's list.
    void DropInstance(AudioEffect* instance);
};

// A new struct of effect type 0-6, its parameters read from `initial` (null: defaults);
// null for any other type. A member that cannot be read as a number raises its conversion
// error before anything is made.
AudioEffectStruct* AudioEffectStruct_Create(int32_t type, VXObjectBase* initial);
// The descriptors of a type (null for unknown types).
const AudioEffectParamDescriptor* AudioEffect_Descriptors(int32_t type, int32_t* count);
