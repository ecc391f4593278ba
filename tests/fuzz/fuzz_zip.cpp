// Fuzz harness of zip archives through zip_unzip: the input is put in the save area as an
// archive and extracted into a folder of it. Nothing may be written outside that folder (entry
// names with "..", absolute names, drive letters and backslashes included): after each run the
// harness's whole private tree must hold only the archive and what is under the target folder,
// and the folder beside it that names try to reach must stay empty. The target is emptied after.
#include <filesystem>
#include <string>
#include <system_error>

#include "tests/fuzz/builtin_call.h"
#include "tests/fuzz/harnesses.h"

int fuzz::Zip(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    Builtins();
    const std::string& folder = SaveArea("zip");
    const fs::path save = fs::path(folder).parent_path();
    const fs::path root = save.parent_path();
    const fs::path target = save / "out";
    std::error_code error;
    fs::create_directories(target, error);
    WriteSaveFile(folder, "input.zip", data, size);
    Call("zip_unzip", {Text("input.zip"), Text("out/")});
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const fs::path path = it->path();
        if (path == save || path == save / "input.zip") continue;
        const std::string text = path.string();
        if (text.compare(0, target.string().size(), target.string()) != 0) {
            std::fprintf(stderr, "zip_unzip wrote outside its folder: %s\n", text.c_str());
            __builtin_trap();
        }
    }
    fs::remove_all(target, error);
    CollectNowAndThen();
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::Zip)
