// The test environment holds against the machine's own programs: with a zenity and an xdg-open of
// the "machine" first on PATH (each writes a mark and answers as a real one would), the dialog
// and URL built-ins still reach only the stand-ins, in a test program and in the runner binary
// an end-to-end test starts, and that runner sees no display of the user's.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/os_info.h"
#include "platform/zenity.h"
#include "support/runner_process.h"
#include "support/scoped_variable.h"
#include "support/script_steps.h"
#include "support/test_environment.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedVariable;

// The stand-in log's text once it holds `part`, waiting for it a while (xdg-open is started
// without waiting for its end).
std::string StandInLogWith(const fs::path& log, const std::string& part) {
    for (int i = 0; i < 1000; ++i) {
        const std::string text = testsupport::ReadText(log);
        if (text.find(part) != std::string::npos) return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return testsupport::ReadText(log);
}

class StandInsE2E : public testsupport::RunnerProcessTest {
protected:
    StandInsE2E() : RunnerProcessTest("zanther_stand_ins_") {}

    void SetUp() override {
        RunnerProcessTest::SetUp();
        const fs::path machine = folder / "machine";
        fs::create_directories(machine);
        for (const char* program : {"zenity", "xdg-open"}) {
            std::ofstream(machine / program) << "#!/bin/sh\necho \"$0 $*\" >> '" << Marks().string()
                                             << "'\necho 'from the machine'\n";
            fs::permissions(machine / program, fs::perms::owner_all);
        }
        const char* path = std::getenv("PATH");
        m_path.emplace("PATH", (machine.string() + ":" + (path ? path : "")).c_str());
        m_display.emplace("DISPLAY", ":98");
        m_log.emplace("ZANTHER_STAND_IN_LOG", Log().c_str());
    }
    void TearDown() override {
        m_log.reset();
        m_display.reset();
        m_path.reset();
        RunnerProcessTest::TearDown();
    }
    fs::path Marks() const { return folder / "machine.txt"; }
    fs::path Log() const { return folder / "stand-ins.txt"; }

private:
    std::optional<ScopedVariable> m_path, m_display, m_log;
};

TEST_F(StandInsE2E, ATestProgramReachesOnlyTheStandIns) {
    testsupport::UseTestEnvironment();
    EXPECT_EQ(std::getenv("DISPLAY"), nullptr);
    std::string answer = "old";
    EXPECT_EQ(Zenity_Run({"--entry", "--text=Name?"}, &answer), ZenityResult::Cancelled);
    EXPECT_EQ(answer, "");
    EXPECT_TRUE(Platform_Spawn("xdg-open", {"http://example.invalid/a"}));
    EXPECT_EQ(StandInLogWith(Log(), "xdg-open"), "zenity --entry --text=Name?\nxdg-open http://example.invalid/a\n");
    EXPECT_FALSE(fs::exists(Marks())) << testsupport::ReadText(Marks());
}

TEST_F(StandInsE2E, TheRunnerReachesOnlyTheStandInsAndNoDisplay) {
    gamedata::GameDataWriter w;
    w.variableCounts = {.globals = 4, .instances = 16, .maxLocals = 8};
    gamedata::BytecodeAssembler create;
    testsupport::Script s{create, w};
    // Arguments are pushed last first.
    s.Step("prompt", [&] {
        s.Text("typed");
        s.Text("Name?");
        s.Call("get_string", 2);
    });
    s.Step("picker", [&] {
        s.Text("a.txt");
        s.Text("Text|*.txt");
        s.Call("get_open_filename", 2);
    });
    s.Step("browser", [&] {
        s.Text("http://example.invalid/b");
        s.Call("url_open", 1);
    });
    for (const char* variable : {"DISPLAY", "SDL_VIDEODRIVER"})
        s.Step(variable, [&] {
            s.Text(variable);
            s.Call("environment_get_variable", 1);
        });
    std::string error;
    w.AddCode(create.Entry("gml_Object_obj_main_Create_0", 8, 0, 0, &error));
    ASSERT_EQ(error, "");
    w.AddObject({.name = "obj_main", .events = {{gamedata::EV_CREATE, 0, "gml_Object_obj_main_Create_0"}}});
    w.AddRoom({.name = "rm_main", .instances = {{.x = 8, .y = 6, .object = 0}}});

    const testsupport::RunResult r = Run({"-game", Write(w), "-headless"});
    EXPECT_EQ(r.exitCode, 0) << r.All();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"prompt", ""}, {"picker", ""}, {"browser", "0"}, {"DISPLAY", ""}, {"SDL_VIDEODRIVER", "offscreen"}};
    EXPECT_EQ(testsupport::Steps(r.out, {"prompt", "picker", "browser", "DISPLAY", "SDL_VIDEODRIVER"}), expected)
        << r.All();
    const std::string log = StandInLogWith(Log(), "xdg-open");
    EXPECT_EQ(log.rfind("zenity --entry ", 0), 0u) << log;
    EXPECT_NE(log.find("--entry-text=typed\nzenity --file-selection "), std::string::npos) << log;
    EXPECT_NE(log.find("\nxdg-open http://example.invalid/b\n"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(Marks())) << testsupport::ReadText(Marks());
}

}  // namespace
