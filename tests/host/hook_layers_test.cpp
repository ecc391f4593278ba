// The runner's layers and its late-bound functions. Modules call each other directly, down or
// across the layers; a function-pointer hook stays only where the call goes up (a lower module
// reaching the debugger, rollback, the frame loop...), where a platform driver is chosen at
// start-up, or as a test seam with its reason. Every slot of the start-up census is listed here
// with the module that calls through it and the module it reaches; hooks still waiting to become
// direct calls are listed as such, and that list only shrinks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "host/runner_hooks.h"

namespace fs = std::filesystem;

namespace {

// Low to high: a module may include its own layer and the ones below.
const std::map<std::string, int>& Layers() {
    static const std::map<std::string, int> kLayers = {
        {"platform", 1}, {"gamedata", 1}, {"runtime", 2}, {"data", 3},   {"render", 4},  {"audio", 4},
        {"net", 4},      {"assets", 5},   {"video", 5},   {"world", 6},  {"stdlib", 7},  {"devices", 7},
        {"fx", 7},       {"anim", 8},     {"physics", 8}, {"rollback", 9}, {"host", 10},
        // The skeletal kit is a module below every module that uses it: plain data and functions
        // that include nothing of the runner.
        {"skeleton", 1},
    };
    return kLayers;
}

int LayerOf(const std::string& module) {
    const auto it = Layers().find(module);
    return it == Layers().end() ? -1 : it->second;
}

enum class Route {
    Upcall,     // the target lies above the caller
    Driver,     // a platform driver chosen at start-up
    Seam,       // a test seam: a test cannot use the real module (reason given)
    ToConvert,  // same layer or below: still to become a direct call
};

struct HookRoute {
    const char* name;  // "Struct." for every member, or one "Struct.member"
    const char* caller;
    const char* target;
    Route route;
    const char* reason = "";  // drivers and seams
};

// The most specific entry wins ("Struct.member" over "Struct.").
const std::vector<HookRoute>& Routes() {
    using enum Route;
    static const std::vector<HookRoute> kRoutes = {
        // The runtime's services: dialogs, the message pump, the process end, the collector's
        // engine roots, extensions and the profiler, all in the host; the input reset and the
        // managed-object check above it.
        {"RuntimeServices.", "runtime", "host", Upcall},
        {"RuntimeServices.clearInput", "runtime", "devices", Upcall},
        {"RuntimeServices.managedObject", "runtime", "rollback", Upcall},
        {"DebuggerUpcalls.", "runtime", "host", Upcall},
        {"MemoryManager.failure", "runtime", "host", Upcall},
        {"Timer.source", "runtime", "platform", Seam, "tests step the runner's clock by hand"},
        // Room changes and flushes reach the particle systems and effect layers; room ends the
        // input layer's virtual keys.
        {"WorldUpcalls.", "world", "fx", Upcall},
        {"WorldUpcalls.roomEnded", "world", "devices", Upcall},
        // The asynchronous pass (world) hands its events to the room's sequences first.
        {"StepHooks.sequenceEvent", "world", "anim", Upcall},
        {"InstancePhysicsHooks.", "world", "physics", Upcall},
        {"CommandHooks.", "world", "host", Upcall},
        {"LayerSequenceHooks.", "world", "anim", Upcall},
        {"ImageLoadHooks.", "render", "assets", Upcall},
        {"GestureHooks.displayDpi", "devices", "platform", Seam, "tests give the display a resolution without one"},
        {"IOHooks.keyHeld", "devices", "platform", Seam, "tests hold keys without a keyboard"},
        {"IOHooks.cursorScreen", "devices", "platform", Seam, "tests place the cursor without a desktop"},
        // The surface stack saves and restores camera views and reads the room; the debugger notes
        // surface changes.
        {"SurfaceViewHooks.", "render", "world", Upcall},
        {"SurfaceViewHooks.debugNote", "render", "host", Upcall},
        {"Render.spriteFrames", "render", "assets", Upcall},
        {"Sprite.instanceBoxes", "assets", "world", Upcall},
        // Skeleton sprites are posed by the instance's skeleton animation, which is the world's.
        {"Sprite.skeletonDraw", "assets", "world", Upcall},
        {"SpriteSequenceHooks.", "assets", "anim", Upcall},
        {"DialogBackend.", "devices", "platform", Driver, "the dialog backend: desktop, or scripted without a window"},
        {"DialogHooks.", "devices", "host", Upcall},
        {"CaptureBackend.", "audio", "platform", Driver, "the capture devices: the system's, or a test's"},
        {"RollbackSessionState.advanceFrame", "rollback", "host", Upcall},
        {"ALC.outputOpener", "audio", "platform", Driver, "the sound output chosen at start-up"},
    };
    return kRoutes;
}

const HookRoute* RouteOf(const std::string& slot) {
    const HookRoute* best = nullptr;
    size_t bestLength = 0;
    for (const HookRoute& route : Routes()) {
        const std::string name = route.name;
        const bool prefix = name.back() == '.';
        const bool match = prefix ? slot.compare(0, name.size(), name) == 0 : slot == name;
        if (match && name.size() > bestLength) {
            best = &route;
            bestLength = name.size();
        }
    }
    return best;
}

TEST(HookLayers, EveryHookReachesUpOrIsANamedDriverOrSeam) {
    std::set<std::string> used;
    std::string listing, wrong, unlisted;
    int32_t toConvert = 0, total = 0;
    for (const RunnerHookSlot& slot : Runner_HookSlots()) {
        ++total;
        const HookRoute* route = RouteOf(slot.name);
        if (!route) {
            unlisted += std::string(" ") + slot.name;
            continue;
        }
        used.insert(route->name);
        const int caller = LayerOf(route->caller), target = LayerOf(route->target);
        ASSERT_GT(caller, 0) << route->name << ": no module " << route->caller;
        ASSERT_GT(target, 0) << route->name << ": no module " << route->target;
        const char* kind = "upcall";
        switch (route->route) {
            case Route::Upcall:
                if (target <= caller) wrong += std::string(" ") + slot.name;
                break;
            case Route::Driver:
                kind = "driver";
                EXPECT_STRNE(route->reason, "") << slot.name;
                break;
            case Route::Seam:
                kind = "seam";
                EXPECT_STRNE(route->reason, "") << slot.name;
                break;
            case Route::ToConvert:
                kind = "to convert";
                ++toConvert;
                break;
        }
        char line[256];
        std::snprintf(line, sizeof line, "%-40s %-8s %2d -> %-8s %2d  %s\n", slot.name, route->caller, caller,
                      route->target, target, kind);
        listing += line;
    }
    std::printf("%s%d late-bound functions, %d still to become direct calls\n", listing.c_str(), total, toConvert);
    EXPECT_EQ(unlisted, "") << "hooks with no route here: list each with its caller's and target's modules";
    EXPECT_EQ(wrong, "") << "listed as upcalls, yet the target is not above the caller: call it directly";
    // A route naming no slot is stale: the hook it described went away.
    for (const HookRoute& route : Routes())
        EXPECT_TRUE(used.count(route.name)) << route.name << " names no hook any more: take it off the list";
}

// Every include of another module reaches the same layer or one below.
TEST(HookLayers, IncludesReachOnlyDownOrAcross) {
    const fs::path src = fs::path(ZANTHER_SOURCE_DIR) / "src";
    ASSERT_TRUE(fs::is_directory(src)) << src;
    const std::regex include(R"(^\s*#\s*include\s+"([a-z_]+)/)");
    std::string upward;
    int32_t files = 0;
    for (const auto& [module, moduleLayer] : Layers()) {
        if (!fs::is_directory(src / module)) continue;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src / module)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp") continue;
            ++files;
            std::ifstream in(entry.path());
            std::string line;
            std::smatch m;
            while (std::getline(in, line)) {
                if (!std::regex_search(line, m, include)) continue;
                const int reached = LayerOf(m[1].str());
                if (reached > moduleLayer)
                    upward += "\n" + fs::relative(entry.path(), src).string() + ": " + line;
            }
        }
    }
    EXPECT_GT(files, 100);
    EXPECT_EQ(upward, "") << "includes reaching a higher layer";
}

// Modules of one layer may include each other, but never in a loop: the module folders, joined by
// their includes, form no cycle.
TEST(HookLayers, ModuleFoldersIncludeEachOtherInNoLoop) {
    const fs::path src = fs::path(ZANTHER_SOURCE_DIR) / "src";
    ASSERT_TRUE(fs::is_directory(src)) << src;
    const std::regex include(R"(^\s*#\s*include\s+"([a-z_]+)/)");
    std::map<std::string, std::set<std::string>> reaches;
    for (const auto& entry : fs::directory_iterator(src)) {
        if (!entry.is_directory()) continue;
        const std::string module = entry.path().filename().string();
        for (const fs::directory_entry& file : fs::recursive_directory_iterator(entry.path())) {
            const std::string ext = file.path().extension().string();
            if (ext != ".h" && ext != ".cpp") continue;
            std::ifstream in(file.path());
            std::string line;
            std::smatch m;
            while (std::getline(in, line))
                if (std::regex_search(line, m, include) && m[1].str() != module && fs::is_directory(src / m[1].str()))
                    reaches[module].insert(m[1].str());
        }
    }
    ASSERT_TRUE(reaches.count("world")) << "no includes read";
    // Depth-first: a module met again while it is still on the path closes a loop.
    std::map<std::string, int> state;  // 1 on the path, 2 done
    std::vector<std::string> path;
    std::string loop;
    const std::function<void(const std::string&)> visit = [&](const std::string& module) {
        state[module] = 1;
        path.push_back(module);
        for (const std::string& next : reaches[module]) {
            if (!loop.empty()) break;
            if (state[next] == 1) {
                for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it) loop += *it + " -> ";
                loop += next;
            } else if (state[next] == 0) {
                visit(next);
            }
        }
        path.pop_back();
        state[module] = 2;
    };
    for (const auto& [module, _] : reaches)
        if (state[module] == 0 && loop.empty()) visit(module);
    EXPECT_EQ(loop, "") << "module folders that include each other in a loop";
}

}  // namespace
