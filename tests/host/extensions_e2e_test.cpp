// The built runner with an extension package of the test library beside it: the library is
// initialised with the runner interface, its init function runs before the first room, the
// room's bytecode calls an extension function (id 500000, the first one) and its final function
// runs when the game ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/runner_process.h"
#include "tools/gamedata/bytecode_assembler.h"
#include "tools/gamedata/extension_chunk.h"
#include "tools/gamedata/gamedata_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace gamedata;

// As in the other windowed runs of the binary, the sanitizer build's leak report is off: the GL
// driver and the unloaded test library keep blocks past exit.
class ExtensionsE2E : public testsupport::RunnerProcessTest {
protected:
    ExtensionsE2E() : RunnerProcessTest("zanther_ext_e2e_") {}
    // The copy of the runner in the folder, on the game there, from the folder.
    testsupport::RunResult RunCopy(const std::vector<std::string>& arguments) {
        return Run(arguments,
                   {.workingFolder = folder, .program = (folder / "zanther").string(), .mergeOutput = true, .leakCheck = false});
    }
};

TEST_F(ExtensionsE2E, PackageOfTheTestLibraryRunsFromStartToEnd) {
    // Libraries load from the program folder: the runner's own folder.
    fs::copy_file(ZANTHER_BINARY, folder / "zanther");
    fs::copy_file(ZANTHER_EXT_TEST_LIBRARY, folder / "ext_test.so");

    GameDataWriter w;
    ExtensionPackageDef package;
    package.name = "Alpha";
    ExtensionFileDef file;
    file.name = "ext_test.dll";
    file.initFunction = "ext_init";
    file.finalFunction = "ext_final";
    file.functions = {{"add2", "add2", 0, 11, 2, {2, 2}},
                      {"ext_init", "ext_init", 1, 11, 2, {}},
                      {"ext_final", "ext_final", 2, 11, 2, {}}};
    // A script file whose init function is a compiled script, and the maker's own package,
    // whose init function runs too.
    ExtensionFileDef scripts;
    scripts.name = "setup.zsc";
    scripts.initFunction = "pkg_setup";
    package.files = {file, scripts};
    ExtensionPackageDef maker;
    maker.folderName = "VantryGames";
    maker.name = "Maker";
    ExtensionFileDef makerFile;
    makerFile.name = "maker.zscx";
    makerFile.initFunction = "maker_setup";
    maker.files = {makerFile};
    w.AddChunk("EXTN", BuildExtensionChunk({package, maker}));
    for (const char* name : {"pkg_setup", "maker_setup"}) {
        BytecodeAssembler script;
        script.PushS(w.AddString(std::string(name) + " ran"));
        script.Conv(T_S, T_V);
        script.Call("show_debug_message", 1);
        script.Popz(T_V);
        const std::string code = std::string("gml_Script_zsc_Script_") + name;
        w.AddCode(script.Entry(code));
        w.AddScript({.name = std::string("zsc_Script_") + name, .code = code});
    }

    BytecodeAssembler create;  // show_debug_message(add2(2, 3.5))
    create.PushD(2);
    create.Conv(T_D, T_V);
    create.PushD(3.5);
    create.Conv(T_D, T_V);
    create.Call("add2", 2);
    create.Call("show_debug_message", 1);
    create.Popz(T_V);
    create.Call("game_end", 0);
    create.Popz(T_V);
    w.AddCode(create.Entry("gml_Object_obj_main_Create_0"));
    w.AddObject({.name = "obj_main", .events = {{EV_CREATE, 0, "gml_Object_obj_main_Create_0"}}});
    w.AddRoom({.name = "rm_main", .instances = {{.x = 0, .y = 0, .object = 0}}});
    std::string error;
    ASSERT_TRUE(w.WriteFile((folder / "game.win").string(), &error)) << error;

    const testsupport::RunResult r = RunCopy({"-game", "game.win"});
    const std::string& text = r.out;
    EXPECT_EQ(r.exitCode, 0) << text;
    const size_t init = text.find("ext init 1\n");
    const size_t done = text.find("Done Extension_Initialize\n");
    const size_t sum = text.find("5.50\n");
    const size_t final = text.find("ext final\n");
    ASSERT_NE(init, std::string::npos) << text;
    ASSERT_NE(done, std::string::npos) << text;
    ASSERT_NE(sum, std::string::npos) << text;
    ASSERT_NE(final, std::string::npos) << text;
    EXPECT_LT(init, done);
    const size_t setup = text.find("pkg_setup ran\n");
    const size_t makerSetup = text.find("maker_setup ran\n");
    ASSERT_NE(setup, std::string::npos) << text;
    ASSERT_NE(makerSetup, std::string::npos) << text;
    EXPECT_LT(init, setup);
    EXPECT_LT(setup, makerSetup);
    EXPECT_LT(makerSetup, done);
    EXPECT_LT(done, sum);
    EXPECT_LT(sum, final);

    // -ext: plain exports are not entered; the call gives the real 0.
    const testsupport::RunResult suppressed = RunCopy({"-game", "game.win", "-ext"});
    const std::string& quiet = suppressed.out;
    ASSERT_EQ(suppressed.exitCode, 0) << quiet;
    EXPECT_EQ(quiet.find("ext init"), std::string::npos) << quiet;
    EXPECT_EQ(quiet.find("5.50"), std::string::npos) << quiet;
    EXPECT_NE(quiet.find("About to startroom\n0\n"), std::string::npos) << quiet;
}

}  // namespace
