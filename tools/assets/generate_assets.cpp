// The build's asset generator: checks the asset table and writes the header of asset constants
// and the stand-in game-data file. A faulty table writes nothing and fails the build.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/assets/asset_table.h"
#include "tools/assets/cutscene_data.h"

namespace {

// Writes the text unless the file holds it already (so the code that includes it is not rebuilt).
bool WriteIfChanged(const std::string& path, const std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (in) {
        std::ostringstream old;
        old << in.rdbuf();
        if (old.str() == text) return true;
    }
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!(out << text) || !out.flush()) return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: generate_assets <header> <stand-in game data> <cutscene code>\n");
        return 2;
    }
    std::string dataError;
    const assets::CutsceneData cutscenes = assets::BuildCutsceneData(&dataError);
    if (!dataError.empty()) {
        std::fprintf(stderr, "generate_assets: %s\n", dataError.c_str());
        return 1;
    }
    const assets::AssetTable table = assets::BuildAssetTable();
    const std::vector<std::string> faults = assets::ValidateAssetTable(table);
    if (!faults.empty()) {
        for (const std::string& fault : faults) std::fprintf(stderr, "asset table: %s\n", fault.c_str());
        return 1;
    }
    std::string error;
    assets::PageFiles pages;
    const gamedata::GameDataWriter game = assets::BuildStandInGame(table, &error, &pages);
    if (!error.empty()) {
        std::fprintf(stderr, "generate_assets: %s\n", error.c_str());
        return 1;
    }
    if (!WriteIfChanged(argv[1], assets::GenerateAssetHeader(table))) {
        std::fprintf(stderr, "generate_assets: cannot write %s\n", argv[1]);
        return 1;
    }
    if (!WriteIfChanged(argv[3], assets::GenerateCutsceneCode(cutscenes))) {
        std::fprintf(stderr, "generate_assets: cannot write %s\n", argv[3]);
        return 1;
    }
    if (!game.WriteFile(argv[2], &error)) {
        std::fprintf(stderr, "generate_assets: %s\n", error.c_str());
        return 1;
    }
    // The pages of the texture groups loaded on demand, beside the game data.
    const std::filesystem::path folder = std::filesystem::path(argv[2]).parent_path();
    for (const auto& [name, bytes] : pages)
        if (!WriteIfChanged((folder / name).string(), std::string(bytes.begin(), bytes.end()))) {
            std::fprintf(stderr, "generate_assets: cannot write %s\n", (folder / name).c_str());
            return 1;
        }
    // The files the game includes beside its data.
    for (const auto& [name, text] : assets::InputIncludedFiles())
        if (!WriteIfChanged((folder / name).string(), text)) {
            std::fprintf(stderr, "generate_assets: cannot write %s\n", (folder / name).c_str());
            return 1;
        }
    return 0;
}
