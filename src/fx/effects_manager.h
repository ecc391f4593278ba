// Layer effects: the effect descriptions read from the game data, the script-visible effect
// instances that layers hold, the filter hosts that run a full-screen shader pass around a layer's
// drawing, and the temporary surfaces filters borrow. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/object.h"
#include "runtime/value.h"

struct CRoom;
struct CInstance;
struct RoomLayer;
struct ShaderRecord;
class GameDataView;
struct GameDataChunk;

enum EffectKind : int32_t { EFFECT_KIND_NONE = 0, EFFECT_KIND_FILTER = 1, EFFECT_KIND_EFFECT = 2 };
enum EffectParamType : int32_t {
    EFFECT_PARAM_OTHER = 0,
    EFFECT_PARAM_FLOAT = 1,
    EFFECT_PARAM_INT = 2,
    EFFECT_PARAM_BOOL = 3,
    EFFECT_PARAM_SAMPLER = 4,
};

// One parameter's values: floats, ints, bools (0/1) or sprite names, by type.
struct EffectValues {
    std::vector<double> numbers;
    std::vector<std::string> texts;
    bool present = false;
};

struct EffectParameter {
    std::string name, displayName;
    int32_t type = EFFECT_PARAM_OTHER;
    int32_t elements = 0;
    int32_t arraySize = 0;
    EffectValues defaults, minimum, maximum;
    bool repeat = false;
    bool filter = false;
    int32_t ValueCount() const { return elements * (arraySize > 1 ? arraySize : 1); }
};

struct EffectDescription {
    std::string name, displayName;
    std::string targetName;  // a filter's shader, an effect's constructor script
    int32_t kind = EFFECT_KIND_NONE;
    std::vector<EffectParameter> parameters;
    const EffectParameter* Find(const char* parameterName) const;
};

// The parameter that makes a filter capture only its own layer.
constexpr const char* kSingleLayerMember = "znAffectsSingleLayerOnly";

struct FilterHost : VXObjectBase {
    ShaderRecord* shader = nullptr;
    const EffectDescription* description = nullptr;
    int32_t capturedSurface = -1;
    int64_t startTime = -1;
    int64_t elapsedTime = 0;
    int32_t uTime = -1, pTime = -1, surfaceDimensions = -1, surfaceTexelSize = -1, camOffset = -1,
            preMultiplyAlpha = -1;
    std::vector<int32_t> paramHandles, paramDimensions, paramTexelSizes;

    FilterHost(ShaderRecord* shader, const EffectDescription* description);
    ~FilterHost() override;
    void Release(bool keepMemberTable) override;
    void ReleaseDeferred(bool keepMemberTable, DeferredFreeList* list) override;
};

struct EffectInstance : VXObjectBase {
    VXObjectBase* host = nullptr;  // a FilterHost, or the struct an effect's constructor made
    const EffectDescription* description = nullptr;
    int32_t lastSteppedFrame = -1;

    EffectInstance();
    bool MarkAndQueue(uint32_t* markBits, int32_t bitCount) override;
    void Release(bool keepMemberTable) override;
    void ReleaseDeferred(bool keepMemberTable, DeferredFreeList* list) override;
    void Detach() override;
};

struct TempSurface {
    int32_t width = 0, height = 0;
    int32_t surface = -1;
    int32_t releasedAt = -1;
    bool inUse = false;
};

class EffectsManager {
public:
    // Reads the "FEDS" chunk; false (with the reason on the view) on a bad offset or count.
    bool LoadChunk(GameDataView& file, const GameDataChunk& chunk);
    // Parses a description text and stores it under the name (replacing one of that name).
    // Raises "JSON parse error" for a text that does not parse.
    EffectDescription* AddDescription(const char* name, const char* text);
    EffectDescription* StoreDescription(const std::string& name, EffectDescription description);
    EffectDescription* FindDescription(const char* name);
    EffectDescription* FindOrCreateDescription(const char* name);
    void Init();
    void Clear();
    // Forgets every description (a new game-data load).
    void ForgetDescriptions();
    void Step(CRoom* room);
    // Null when the name makes no effect (no shader or no constructor).
    EffectInstance* CreateEffectInstance(const char* name);
    int32_t GetTempSurface(int32_t width, int32_t height);
    void ReleaseTempSurface(int32_t surface);
    int32_t TempSurfaceCount() const { return static_cast<int32_t>(m_temp.size()); }
    int32_t FrameCounter() const { return m_frame; }
    bool Initialised() const { return m_initialised; }
    CInstance* Instance() const { return m_instance; }

private:
    std::unordered_map<std::string, std::unique_ptr<EffectDescription>> m_descriptions;
    CInstance* m_instance = nullptr;
    int32_t m_frame = 0;
    std::vector<TempSurface> m_temp;
    bool m_initialised = false;
};

extern EffectsManager g_EffectsManager;

// Parses a description text into a description (the name is kept as given when the text has none).
// False for a text that does not parse.
bool EffectDescription_Parse(const char* text, EffectDescription* out);

// The host of a value holding an effect instance, else null.
VXObjectBase* EffectInstance_GetHost(const RValue& value);
bool Value_IsEffectInstance(const RValue& value);
EffectInstance* EffectInstance_From(const RValue& value);

// Stores a value as a layer's effect; object values stay alive while a layer holds them.
void Layer_SetEffect(RoomLayer* layer, const RValue& value);
// Calls the method of that name on the host of every effect layer of the room (null: current).
void LayerEffects_CallRoomMethod(const char* name, CRoom* room, bool visibleOnly);
// Calls a host member when it holds a method; false when the host has none of that name.
bool FilterHost_CallMethod(VXObjectBase* host, const char* name, int argc, RValue* args);
// The draw's call around a layer: the layer's effect's "layer_begin"/"layer_end" with its id.
bool LayerEffects_CallLayerMethod(RoomLayer* layer, const char* name);

// Parameter access for the fx built-ins.
RValue* Effect_GetParameter(EffectInstance* instance, const char* name);
bool Effect_GetParameterNames(EffectInstance* instance, RValue& result);
bool Effect_GetParameters(EffectInstance* instance, RValue& result);
bool Effect_SetParameter(EffectInstance* instance, const char* name, const RValue& value);
bool Effect_SetParameters(EffectInstance* instance, VXObjectBase* values);
RValue* Effect_GetSingleLayerMember(EffectInstance* instance, const char* name);
// The member := values converted by type (sprite names become sprite indices).
void EffectInstance_SetParameterFromData(VXObjectBase* host, const char* name, int32_t type, const EffectValues& values,
                                         int32_t count);

// The host's layer begin and layer end passes (filters).
void FilterHost_LayerBegin(FilterHost* host);
void FilterHost_LayerEnd(FilterHost* host);

// The effects step (the game step runs it) and the chunk reader the host installs.
void LayerEffects_StepCurrentRoom();
bool LayerEffects_LoadChunk(GameDataView& file, const GameDataChunk& chunk);
// fx_* and layer *_fx built-ins.
void LayerFxBuiltins_Register();
