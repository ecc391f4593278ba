// The profiler: a call tree of timed sections (engine sections, compiled code, built-ins) per
// run, with its own overhead taken out of every measurement, a text report written to the
// -profiledump file every given number of seconds and at the end of the run, and the
// debugger's transfer of the collected data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t PROFILE_KIND_BUILTIN = 0;
constexpr uint32_t PROFILE_KIND_CODE = 1;
constexpr uint32_t PROFILE_KIND_SECTION = 6;

// Engine sections by id.
enum ProfileSection : int32_t {
    PROFILE_HANDLE_COLLISION = 0, PROFILE_COLLISION_INSTANCE, PROFILE_COMPUTE_BOUNDING_BOX, PROFILE_PRECISE_COLLISION,
    PROFILE_HANDLE_STEP, PROFILE_HANDLE_INSTANCE_MOVEMENT, PROFILE_PHYSICS_WORLD_UPDATE, PROFILE_UPDATE_ACTIVE_LISTS,
    PROFILE_HANDLE_ALARM, PROFILE_HANDLE_MOUSE, PROFILE_HANDLE_OTHER, PROFILE_PARTICLES_UPDATE_ALL, PROFILE_DRAW_ROOM,
    PROFILE_DRAW_THE_ROOM, PROFILE_GRAPHICS_FLUSH, PROFILE_SPRITE_DRAW, PROFILE_SPRITE_DRAW_SIMPLE, PROFILE_SOUND_TICK,
    PROFILE_PROCESS_MESSAGES, PROFILE_MAINLOOP_PROCESS, PROFILE_ROOM_SPEED_SYNC, PROFILE_DO_A_STEP, PROFILE_ROUND_TRIP,
    PROFILE_PROFILE_CODE, PROFILE_TICK_DEBUGGER, PROFILE_START_FRAME, PROFILE_END_FRAME,
    PROFILE_SECTION_COUNT
};
const char* Profiler_SectionName(int32_t id);

// Where WriteToBuffer writes: a value of a buffer type (5 u32, 6 s32, 8 f32, all 4 bytes).
struct ProfilerBufferSink {
    virtual ~ProfilerBufferSink() = default;
    virtual void Write(int32_t type, double value) = 0;
};
// A sink into little-endian bytes, as the buffer module lays those types out.
struct ProfilerByteSink : ProfilerBufferSink {
    std::vector<uint8_t> bytes;
    void Write(int32_t type, double value) override;
};

class CProfiler {
public:
    struct Node {
        uint64_t key = 0;
        uint64_t count = 0;
        uint64_t total = 0;
        int32_t firstChild = -1;
        int32_t nextSibling = -1;
        uint32_t frame = 0;
    };
    struct Open {
        uint32_t kind;
        uint32_t id;
        int64_t node;
        int64_t start;
    };

    void Init(const char* dumpFile, int32_t periodSeconds, bool version2);
    void SetEnabled(bool on) { m_enabled = on; }
    void SetPaused(bool on) { m_paused = on; }
    void BeginFrame();
    void EndFrame();
    void BeginRoot();
    void EndRoot();
    void Push(uint32_t kind, uint32_t id);
    void Pop();
    int32_t FindOrAddChild(uint32_t kind, uint32_t id);
    void Dump();
    void DumpAtExit();
    void Free();
    void WriteToBuffer(ProfilerBufferSink& buffer);

    // Names for the report: the game file, the code objects and the built-ins.
    void SetGameFile(const std::string& name) { m_gameFile = name; }

    bool Initialised() const { return m_initialised; }
    bool InFrame() const { return m_inFrame; }
    int64_t FrameCount() const { return m_frameCount; }
    const std::vector<Node>& Nodes() const { return m_nodes; }
    // The overhead of the frame just begun's predecessor, handed to the frame loop.
    int64_t TakeOverheadForFrameLoop();
    const std::string& DumpFileName() const { return m_dumpFile; }

private:
    void Reset();
    std::string NameOf(uint64_t key) const;

    int64_t m_overhead = 0;
    int64_t m_handedOverhead = 0;
    bool m_initialised = false, m_enabled = false, m_paused = false, m_inFrame = false;
    bool m_sampling = false, m_dumpToFile = false;
    std::string m_dumpFile;
    int32_t m_period = 0;
    int64_t m_lastDump = 0;
    bool m_haveLastDump = false;
    std::string m_gameFile;
    int64_t m_frameCount = 0;
    int64_t m_frameBegin = 0;
    int64_t m_frameTimeTotal = 0;
    int64_t m_betweenFrameTotal = 0;
    int64_t m_rootStart = 0;
    int64_t m_stepTimeTotal = 0;
    int64_t m_lastStepTime = 0;
    int32_t m_current = 0;
    std::vector<Node> m_nodes;
    std::vector<Open> m_stack;
    std::vector<uint32_t> m_samples;
};

extern CProfiler g_Profiler;
// True only between BeginFrame and EndFrame of an enabled, unpaused profiler.
extern bool g_Profiling;

// The profiler reads the runner's clock, Timer_GetMicros (tests step it with Timer_SetSource).

// Scope form of Push/Pop for engine sections, active only while profiling.
class ProfileSectionScope {
public:
    explicit ProfileSectionScope(int32_t section) : m_active(g_Profiling) {
        if (m_active) g_Profiler.Push(PROFILE_KIND_SECTION, static_cast<uint32_t>(section));
    }
    ~ProfileSectionScope() {
        if (m_active && g_Profiling) g_Profiler.Pop();
    }
    ProfileSectionScope(const ProfileSectionScope&) = delete;
    ProfileSectionScope& operator=(const ProfileSectionScope&) = delete;

private:
    bool m_active;
};
