// The built-in variables of the room, its backgrounds and views, the game's counters and
// identity, input state, frame rate and clock (ids 115-199), and the instance physics
// variables (ids 55-82). What belongs to modules that do not exist yet (renderer, input,
// physics) comes through the hooks below, which answer "not present" until those modules
// install themselves.
#pragma once

#include <cstdint>
#include <string>

struct CInstance;

// Raw state of an instance's physics body, in the physics world's units (metres, radians,
// seconds). Filled by the physics module.
struct PhysicsBodyState {
    float angle = 0, x = 0, y = 0;
    float angularVelocity = 0, velocityX = 0, velocityY = 0;
    float angularDamping = 0, linearDamping = 0;
    float mass = 0, inertia = 0, localCentreX = 0, localCentreY = 0, worldCentreX = 0, worldCentreY = 0;
    float previousX = 0, previousY = 0;
    bool bullet = false, fixedRotation = false, active = false, awake = false;
    int32_t type = 0;  // 0 static, 1 kinematic, 2 dynamic
};

enum PhysicsFlag { PHYSICS_FLAG_BULLET, PHYSICS_FLAG_FIXED_ROTATION, PHYSICS_FLAG_ACTIVE };

struct WorldVarHooks {
    // Game speed and header (the host).
    bool (*version2)() = nullptr;
    double (*getFps)() = nullptr;          // the frame-rate timer's rate
    void (*setFps)(double fps) = nullptr;
    double (*measuredFps)() = nullptr;     // frames counted in the previous second
    double (*realFps)() = nullptr;
    double (*gameId)() = nullptr;
    std::string (*displayName)() = nullptr;
    std::string (*projectName)() = nullptr;
    std::string (*savePrefix)() = nullptr;
    std::string (*tempFolder)() = nullptr;
    std::string (*workingDirectory)() = nullptr;  // the game file's folder (the loader keeps it)
    // Renderer.
    void (*markViewsDirty)() = nullptr;
    int32_t (*currentView)() = nullptr;
    double (*mouseRoomX)() = nullptr;
    double (*mouseRoomY)() = nullptr;
    bool (*backgroundSize)(int32_t index, double* width, double* height) = nullptr;
    // Physics: the body behind the instance (false: none); the world's scale (false: no world).
    bool (*body)(CInstance* instance, PhysicsBodyState* state) = nullptr;
    bool (*worldScale)(double* metresPerPixel) = nullptr;
    void (*setRotation)(CInstance* instance, float radians) = nullptr;
    void (*setPosition)(CInstance* instance, float x, float y) = nullptr;
    void (*setAngularVelocity)(CInstance* instance, float radiansPerSecond) = nullptr;
    void (*setLinearVelocity)(CInstance* instance, float x, float y) = nullptr;
    void (*setDamping)(CInstance* instance, float angular, float linear) = nullptr;
    void (*setFlag)(CInstance* instance, PhysicsFlag flag, bool on) = nullptr;
    int32_t (*contactPointCount)(CInstance* instance) = nullptr;
    bool (*contactPoint)(CInstance* instance, int32_t index, float* x, float* y) = nullptr;
    bool (*contactNormal)(CInstance* instance, int32_t index, float* x, float* y) = nullptr;
};
WorldVarHooks& WorldVars_Hooks();

// Legacy counters, captions and input state kept here (the input module takes the input part).
// Score, lives, health, their display switches and the cursor sprite live in the runner state
// (world/runner_state.h), which the game's save record also carries.
struct InputVarState {
    int32_t mouseButton = 0, mouseLastButton = 0;
    int32_t key = 0, lastKey = 0;
    char lastChar = 0;
    std::string typed;  // keyboard_string, at most 1,024 characters
};
InputVarState& WorldVars_Input();
// The input module's state behind the input variables; while a slot is unset the variable keeps
// its value in InputVarState.
struct InputVarHooks {
    int32_t (*getMouseButton)() = nullptr;
    void (*setMouseButton)(int32_t button) = nullptr;
    int32_t (*getMouseLastButton)() = nullptr;
    void (*setMouseLastButton)(int32_t button) = nullptr;
    int32_t (*getKey)() = nullptr;
    void (*setKey)(int32_t key) = nullptr;
    int32_t (*getLastKey)() = nullptr;
    void (*setLastKey)(int32_t key) = nullptr;
    int32_t (*getLastChar)() = nullptr;  // a UTF-16 unit
    void (*setLastChar)(int32_t c) = nullptr;
    const char* (*getString)() = nullptr;
    void (*setString)(const char* text) = nullptr;
};
InputVarHooks& WorldVars_InputHooks();
// The defaults of a start: score 0, lives -1, health 100, captions, cursor -1.
void WorldVars_ResetDefaults();

// Registrars: the physics group and the variables between the two context parts.
void WorldVars_RegisterPhysics();
void WorldVars_RegisterRoomToTime();
// Installs both registrars (before Variable_BuiltIn_Init).
void WorldVars_Install();
