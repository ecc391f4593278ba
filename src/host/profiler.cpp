/*
 * Measures where a frame's time goes, as a tree of nested calls with a count and total time per
 * node. BeginFrame turns measuring on, Push and Pop move down and up the tree, and EndFrame adds
 * up the frame and, depending on the mode set by Init, stores samples or writes a periodic report.
 * The time spent inside Push is gathered in m_overhead and taken out of the measured times. Init
 * has to run before the first frame because it creates the root node. Results leave through Dump,
 * which keeps the totals, or WriteToBuffer, which starts them afresh.
 */
#include "host/profiler.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "data/file_locations.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "runtime/timing.h"

CProfiler g_Profiler;
bool g_Profiling = false;

namespace {

constexpr size_t kStartNodes = 128;
constexpr size_t kStartStack = 10;
constexpr size_t kStartSamples = 32768;

inline int64_t Now() { return Timer_GetMicros(); }

// Indexed directly by section id, so the order must follow the ids; a name in the wrong place
// would mislabel sections in the report.
const char* const kSectionNames[PROFILE_SECTION_COUNT] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse", "HandleOther",
    "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw", "SpriteDrawSimple",
    "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep", "RoundTrip", "ProfileCode",
    "TickDebugger", "Start_Frame", "End_Frame"};

const char* const kOsNames[] = {"Win32", "MacOSX", "PSP", "iOS", "Android", "Symbian", "Linux",
                                "WindowsPhone", "Tizen", "Windows8Native", "WiiU", "3DS", "PSVita",
                                "BB10", "PS4", "XboxOne", "PS3", "Xbox360", "Windows UWP"};
// Scripts see the runner as running on os_type 0.
constexpr int32_t kOsType = 0;

// A node key holds the id in its low 28 bits and the kind in the 4 bits above.
inline uint32_t KindOf(uint64_t key) { return static_cast<uint32_t>(key >> 28) & 0xF; }
inline uint32_t IdOf(uint64_t key) { return static_cast<uint32_t>(key) & 0x0FFFFFFF; }
// Packs kind and id into one decimal-style number for the buffer: kind 2 with id 45 gives 200045.
// The two can be told apart again as long as ids stay below 100000.
inline uint32_t Encoded(uint64_t key) { return IdOf(key) + KindOf(key) * 100000u; }

// One report line: at most 1,022 characters before the line end.
void Line(std::FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(std::FILE* file, const char* format, ...) {
    char text[1023];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fputs(text, file);
    std::fputc('\n', file);
}

}  // namespace

const char* Profiler_SectionName(int32_t id) {
    return id >= 0 && id < PROFILE_SECTION_COUNT ? kSectionNames[id] : "?";
}


void ProfilerByteSink::Write(int32_t type, double value) {
    uint8_t raw[4];
    if (type == 8) {
        const float f = static_cast<float>(value);
        std::memcpy(raw, &f, 4);
    } else if (type == 5) {
        // Goes through a signed 64-bit integer so that the upper half of the unsigned range
        // survives and a negative value wraps: both 4294967295 and -1 store four 0xFF bytes.
        const uint32_t u = static_cast<uint32_t>(static_cast<int64_t>(value));
        std::memcpy(raw, &u, 4);
    } else {
        const int32_t i = static_cast<int32_t>(value);
        std::memcpy(raw, &i, 4);
    }
    bytes.insert(bytes.end(), raw, raw + 4);
}

void CProfiler::Reset() {
    m_stack.clear();
    m_stack.reserve(kStartStack);
    m_nodes.clear();
    m_nodes.reserve(kStartNodes);
    // Node 0 is the root that stands for no call. Lookups start from it when nothing is open, so
    // the list must never be empty while measuring.
    m_nodes.push_back(Node{});
    m_current = 0;
}

void CProfiler::Init(const char* dumpFile, int32_t periodSeconds, bool version2) {
    m_initialised = true;
    m_enabled = m_paused = m_inFrame = false;
    m_dumpToFile = dumpFile != nullptr && *dumpFile;
    // Three modes result: a file name selects the report, no file name selects per-frame samples,
    // and version2 without a file keeps just the tree totals. Only the report mode enables
    // measuring right here.
    m_sampling = !m_dumpToFile && !version2;
    m_frameCount = m_frameBegin = m_frameTimeTotal = m_betweenFrameTotal = 0;
    m_rootStart = m_stepTimeTotal = m_lastStepTime = 0;
    m_lastDump = 0;
    m_haveLastDump = false;
    m_overhead = m_handedOverhead = 0;
    m_period = periodSeconds;
    Reset();
    g_Profiling = false;
    m_samples.clear();
    if (m_sampling) m_samples.reserve(kStartSamples);
    m_dumpFile.clear();
    if (m_dumpToFile) {
        m_enabled = true;
        // A bare name such as "prof.txt" is placed in the save area; a name with a slash or
        // backslash is used as given. If the save path cannot be made, the bare name is used too.
        const bool hasFolder = std::strchr(dumpFile, '/') || std::strchr(dumpFile, '\\');
        if (!hasFolder) {
            char path[4096];
            if (LoadSave_SavePath(path, sizeof path, dumpFile) == 0 && path[0]) m_dumpFile = path;
        }
        if (m_dumpFile.empty()) m_dumpFile = dumpFile;
    }
}

// Hands over the overhead of the previous measured frame once; a second call before the next
// BeginFrame gets 0.
int64_t CProfiler::TakeOverheadForFrameLoop() {
    const int64_t handed = m_handedOverhead;
    m_handedOverhead = 0;
    return handed;
}

void CProfiler::BeginFrame() {
    if (!m_enabled || m_paused) {
        g_Profiling = false;
        // Forgets the last start, so that the time spent paused or disabled is not counted as time
        // between frames.
        m_frameBegin = 0;
        return;
    }
    g_Profiling = true;
    m_handedOverhead = m_overhead;
    m_inFrame = true;
    m_overhead = 0;
    // Entries left open by the previous frame are dropped, and the new frame starts at the root
    // again.
    m_stack.clear();
    m_current = 0;
    const int64_t now = Now();
    // This runs from one frame's start to the next, so it includes the frame itself: starts at
    // 1000 and 17000 add 16000 microseconds.
    if (m_frameBegin != 0) m_betweenFrameTotal += now - m_frameBegin;
    m_frameBegin = now;
}

// Finds the current node's child with this key or appends one at the end of the sibling list, so
// siblings stay in the order of their first call. Links are indices, with a negative one ending
// the list, because push_back may move the nodes.
int32_t CProfiler::FindOrAddChild(uint32_t kind, uint32_t id) {
    const uint64_t key = (static_cast<uint64_t>(kind) << 28) | (id & 0x0FFFFFFFu);
    int32_t last = -1;
    for (int32_t c = m_nodes[m_current].firstChild; c >= 0; c = m_nodes[c].nextSibling) {
        if (m_nodes[c].key == key) return c;
        last = c;
    }
    Node node;
    node.key = key;
    m_nodes.push_back(node);
    const int32_t index = static_cast<int32_t>(m_nodes.size() - 1);
    if (last < 0)
        m_nodes[m_current].firstChild = index;
    else
        m_nodes[last].nextSibling = index;
    return index;
}

void CProfiler::Push(uint32_t kind, uint32_t id) {
    const int64_t t0 = Now();
    const int32_t node = FindOrAddChild(kind, id);
    m_current = node;
    const int64_t before = m_overhead;
    m_stack.push_back(Open{kind, id, node, 0});
    const int64_t t1 = Now();
    m_overhead += t1 - t0;
    // The overhead so far is taken off here and the later overhead in Pop, which cancels
    // everything before this call. With t0 = 100, 10 of earlier overhead and t1 = 103, start is 90
    // and the overhead 13; a Pop at 150 gives 150 - 13 - 90 = 47, the time since t1.
    m_stack.back().start = t0 - before;
}

void CProfiler::Pop() {
    if (m_stack.empty()) return;  // nothing open: nothing to close
    const int64_t t = Now();
    const Open top = m_stack.back();
    m_stack.pop_back();
    // The time includes nested calls, less the cost of their pushes. It is kept in 32 bits, which
    // holds about 71 minutes of microseconds.
    const uint32_t d = static_cast<uint32_t>(t - m_overhead - top.start);
    Node& node = m_nodes[static_cast<size_t>(top.node)];
    node.count += 1;
    node.total += d;
    node.frame += d;
    // The new top of the stack is the caller, so later pushes become its children; with nothing
    // open it is the root.
    m_current = m_stack.empty() ? 0 : static_cast<int32_t>(m_stack.back().node);
}

void CProfiler::BeginRoot() {
    m_rootStart = Now() - m_overhead;
    // Cleared so that a frame whose step is not closed by EndRoot does not report the previous
    // step's time.
    m_lastStepTime = 0;
    Push(PROFILE_KIND_SECTION, PROFILE_DO_A_STEP);
}

void CProfiler::EndRoot() {
    Pop();
    m_lastStepTime = Now() - (m_overhead + m_rootStart);
    m_stepTimeTotal += m_lastStepTime;
}

void CProfiler::EndFrame() {
    // Cleared even when measuring is off, since WriteToBuffer gives out no data while a frame is
    // open.
    m_inFrame = false;
    if (!g_Profiling) return;
    ++m_frameCount;
    const int64_t now = Now();
    // BeginFrame set the overhead to 0, so just this frame's share comes off: a start at 1000, an
    // end at 9000 and 200 of overhead give 7800.
    const int64_t f = now - m_overhead - m_frameBegin;
    m_frameTimeTotal += f;
    if (m_sampling) {
        const size_t n = m_nodes.size();
        // A sample is three words (frame time, step time, node count) followed by three words per
        // node. With the root alone no node words follow, so a reader has to test the count for
        // being above 1.
        m_samples.push_back(static_cast<uint32_t>(f));
        m_samples.push_back(static_cast<uint32_t>(m_lastStepTime));
        m_samples.push_back(static_cast<uint32_t>(n));
        if (n > 1) {
            for (Node& node : m_nodes) {
                m_samples.push_back(Encoded(node.key));
                m_samples.push_back(node.frame);
                // The per-frame time starts over for the next sample, while count and total keep
                // growing.
                node.frame = 0;
                // Two 16-bit links share a word, with -1 becoming 0xFFFF: first child 3 and no
                // sibling gives 0xFFFF0003.
                m_samples.push_back((static_cast<uint32_t>(node.firstChild) & 0xFFFFu) |
                                    (static_cast<uint32_t>(node.nextSibling) << 16));
            }
        }
    }
    if (m_dumpToFile && m_period > 0) {
        // The first measured frame just starts the clock, so the first report comes after a full
        // period. With a period of 0 or less no report is written here.
        if (!m_haveLastDump) {
            m_lastDump = now;
            m_haveLastDump = true;
        } else if (now - m_lastDump > static_cast<int64_t>(m_period) * 1000000) {
            Dump();
            m_lastDump = now;
        }
    }
}

std::string CProfiler::NameOf(uint64_t key) const {
    const uint32_t kind = KindOf(key);
    const uint32_t id = IdOf(key);
    if (kind == PROFILE_KIND_SECTION) return std::string("[") + Profiler_SectionName(static_cast<int32_t>(id)) + "]";
    if (kind == PROFILE_KIND_CODE) {
        const char* name = Code_EntryName(static_cast<int32_t>(id));
        return name ? name : "<?>";
    }
    if (kind == PROFILE_KIND_BUILTIN && static_cast<int32_t>(id) < Function_GetCount()) {
        const BuiltinFunctionEntry* entry = Function_EntryAt(static_cast<int32_t>(id));
        if (entry) return entry->Name();
    }
    return "<?>";
}

void CProfiler::Dump() {
    std::FILE* file = std::fopen(m_dumpFile.c_str(), "w");
    g_DebugConsole->Output("Dumping profile data to %s\n", m_dumpFile.c_str());
    if (!file) {
        g_DebugConsole->Output("...FAILED to open file\n");
        return;
    }
    struct Entry {
        uint64_t key, count, total;
    };
    std::vector<Entry> merged;
    // Skips the root and merges nodes of the same key, because a function called from several
    // places has a node under each caller.
    for (size_t i = 1; i < m_nodes.size(); ++i) {
        const Node& node = m_nodes[i];
        auto found = std::find_if(merged.begin(), merged.end(), [&](const Entry& e) { return e.key == node.key; });
        if (found == merged.end())
            merged.push_back(Entry{node.key, node.count, node.total});
        else {
            found->count += node.count;
            found->total += node.total;
        }
    }
    // Most expensive first; the stable sort leaves equal totals in the order they entered the
    // tree.
    std::stable_sort(merged.begin(), merged.end(), [](const Entry& a, const Entry& b) { return a.total > b.total; });
    // With no frame measured the averages are 0, never a division by zero.
    const double frames = static_cast<double>(m_frameCount);
    const auto perFrame = [&](double v) { return frames > 0 ? v / frames : 0.0; };
    Line(file, "%s (%s)", m_gameFile.c_str(), kOsType <= 18 ? kOsNames[kOsType] : "?");
    Line(file, "%-30s %d", "Frame Count:", static_cast<int>(m_frameCount));
    Line(file, "%-30s %d", "Frame total ms:", static_cast<int>(m_frameTimeTotal / 1000));
    Line(file, "%-30s %.2f", "Average frame time(ms):", perFrame(static_cast<double>(m_frameTimeTotal) / 1000.0));
    Line(file, "%-30s %.2f", "Average step time(ms):", perFrame(static_cast<double>(m_stepTimeTotal) / 1000.0));
    Line(file, "%s", "");
    Line(file, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    for (const Entry& e : merged) {
        const double total = static_cast<double>(e.total);
        // Totals are microseconds. With 48000 over 60 frames and 120 calls the line shows 0.800 ms
        // per frame, 0.400 ms per call and 2.000 calls per frame.
        Line(file, "%-50s %-12.3f %-12.3f %.3f", NameOf(e.key).c_str(), perFrame(total) * 0.001,
             e.count > 0 ? total / static_cast<double>(e.count) * 0.001 : 0.0, perFrame(static_cast<double>(e.count)));
    }
    std::fclose(file);
}

// Has to run before Free, which clears m_initialised and the tree the report is made from.
void CProfiler::DumpAtExit() {
    if (m_initialised && m_dumpToFile && !m_dumpFile.empty()) Dump();
}

// The root node goes too, so Init must run again before anything is measured.
void CProfiler::Free() {
    m_nodes.clear();
    m_nodes.shrink_to_fit();
    m_stack.clear();
    m_samples.clear();
    m_samples.shrink_to_fit();
    m_initialised = m_enabled = false;
    g_Profiling = false;
}

void CProfiler::WriteToBuffer(ProfilerBufferSink& buffer) {
    // In mid-frame the stack still refers to nodes that the Reset below would remove, so the
    // reader gets a single 0 and the data stays for a later call.
    if (m_inFrame || m_frameCount == 0) {
        buffer.Write(6, 0);
        return;
    }
    buffer.Write(6, static_cast<double>(m_frameCount));
    buffer.Write(8, static_cast<double>(m_frameTimeTotal) / 1000.0);
    buffer.Write(8, static_cast<double>(m_stepTimeTotal) / 1000.0);
    buffer.Write(8, static_cast<double>(m_betweenFrameTotal) / 1000.0);
    buffer.Write(6, static_cast<double>(m_nodes.size()));
    if (m_nodes.size() > 1) {
        for (const Node& node : m_nodes) {
            buffer.Write(5, Encoded(node.key));
            buffer.Write(5, static_cast<double>(static_cast<uint32_t>(node.count)));
            buffer.Write(5, static_cast<double>(static_cast<uint32_t>(node.total)));
            buffer.Write(6, node.firstChild);
            buffer.Write(6, node.nextSibling);
        }
    }
    // The word before the samples says whether there are any. No sample length is written; it
    // follows from the node counts inside the samples.
    if (m_sampling) {
        buffer.Write(5, 1);
        for (uint32_t word : m_samples) buffer.Write(5, word);
        m_samples.clear();
    } else {
        buffer.Write(5, 0);
    }
    // Starting over here makes the next call report just the frames measured since this one.
    m_frameCount = 0;
    m_frameTimeTotal = m_stepTimeTotal = m_betweenFrameTotal = 0;
    Reset();
}
