// Fuzz harness of the CSV reader behind load_csv: the input is written to a file in a private
// save area and loaded into a grid, which is read back cell by cell and freed.
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "data/csv.h"
#include "data/ds_grid.h"
#include "data/ds_pool.h"
#include "platform/files.h"
#include "tests/fuzz/harnesses.h"
#include "tests/fuzz/loader_support.h"

int fuzz::Csv(const uint8_t* data, size_t size) {
    static const std::string folder = [] {
        const std::filesystem::path path =
            fuzz::ScratchFolder() / ("zanther_fuzz_csv_" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path.string() + "/";
    }();
    Files_SetSaveFolder(folder.c_str());
    const std::string file = folder + "input.csv";
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const int32_t index = CSV_LoadToGrid("input.csv");
    if (index >= 0) {
        CDS_Grid* grid = DsGrid_Get(index);
        if (!grid) __builtin_trap();
        for (int32_t y = 0; y < grid->m_height; ++y)
            for (int32_t x = 0; x < grid->m_width; ++x)
                if (!grid->Cell(x, y)) __builtin_trap();
        int32_t slotCount = 0;
        CDS_Grid** slots = DsGrid_GetPool(&slotCount);
        delete slots[index];
        slots[index] = nullptr;
    }
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::Csv)
