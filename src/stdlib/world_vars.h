// The built-in variables of the room, its backgrounds and views, the game's counters and
// identity, input state, frame rate and clock (ids 115-199), and the instance physics
// variables (ids 55-82). The views, backgrounds and input state are read straight from the
// world, renderer and input modules; what belongs to the layers above (the host's header, frame
// timer and folders, the physics world) comes through the hooks below, which answer "not
// present" while nothing is installed.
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

// The calls up into the host and the physics module.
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

// The input variables (mouse_x/y, mouse_button, mouse_lastbutton, keyboard_key, keyboard_lastkey,
// keyboard_lastchar, keyboard_string) are the input module's state of device 0. Score, lives,
// health, their display switches and the cursor sprite live in the runner state
// (world/runner_state.h), which the game's save record also carries.
// The defaults of a start: score 0, lives -1, health 100, captions, cursor -1.
void WorldVars_ResetDefaults();

// The physics group, and the variables between the two context parts (room .. current_second),
// each added to the built-in variable table at its place in id order (see Variable_BuiltIn_Begin).
void WorldVars_RegisterPhysics();
void WorldVars_RegisterRoomToTime();
