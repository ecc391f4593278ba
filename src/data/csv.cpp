#include "data/csv.h"

#include <cstring>
#include <vector>

#include "data/ds_grid.h"
#include "data/ds_pool.h"
#include "data/file_locations.h"
#include "runtime/memory_manager.h"
#include "runtime/shared_string.h"

namespace {

// Fields of the first line: 1 + the commas outside quoted parts. A quote at the start of
// the line or right after a comma opens a quoted part; inside one, a quote followed by a
// comma or the end of the line closes it.
int32_t CountColumns(const char* line) {
    int32_t columns = 1;
    bool quoted = false;
    for (const char* p = line; *p; ++p) {
        if (*p == '"') {
            if (!quoted) {
                if (p == line || p[-1] == ',') quoted = true;
            } else if (p[1] == ',' || p[1] == '\0') {
                quoted = false;
            }
        } else if (*p == ',' && !quoted) {
            ++columns;
        }
    }
    return columns;
}

// Splits one NUL-terminated line into fields and stores them in row. Field text is
// compacted in place: it only ever loses characters, so writing never overtakes reading.
void FillRow(CDS_Grid* grid, int32_t row, char* line) {
    int32_t column = 0;
    bool quoted = false;
    bool atFieldStart = true;
    bool quoteMark = false;  // a lone quote was dropped; the next one is copied
    char* out = line;
    char* field = line;
    for (const char* p = line; *p; ++p) {
        char c = *p;
        if (c == ',' && !quoted) {
            *out = '\0';
            if (column < grid->m_width) CSV_SetCellString(grid, column, row, field);
            ++column;
            field = ++out;
            atFieldStart = true;
            continue;
        }
        if (c == '"') {
            if (atFieldStart && !quoted) {
                quoted = true;
            } else if (quoted && (p[1] == ',' || p[1] == '\0')) {
                quoted = false;
            } else if (!quoteMark) {
                quoteMark = true;
            } else {
                quoteMark = false;
                *out++ = '"';
            }
            atFieldStart = false;
            continue;
        }
        *out++ = c;
        atFieldStart = false;
    }
    *out = '\0';
    if (column < grid->m_width) CSV_SetCellString(grid, column, row, field);
}

}  // namespace

void CSV_SetCellString(CDS_Grid* grid, int32_t column, int32_t row, const char* text) {
    if (!grid || !text) return;
    RValue* cell = grid->Cell(column, row);
    if (!cell) return;
    RValue_SetString(cell, text);
}

int32_t CSV_LoadToGrid(const char* fileName) {
    int32_t size = 0;
    uint8_t* bytes = nullptr;
    if (LoadSave_SaveFileExists(fileName)) {
        bytes = LoadSave_ReadSaveFile(fileName, &size);
    } else if (LoadSave_BundleFileExists(fileName)) {
        bytes = LoadSave_ReadBundleFile(fileName, &size);
    }
    if (!bytes) return -1;

    char* text = reinterpret_cast<char*>(bytes);
    // The text ends at its length or its first NUL; CR and LF in any mixture end lines, and
    // only non-empty lines count.
    const void* nul = std::memchr(text, '\0', static_cast<size_t>(size));
    const size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : static_cast<size_t>(size);
    std::vector<char*> lines;
    bool inLine = false;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            text[i] = '\0';
            inLine = false;
        } else if (!inLine) {
            inLine = true;
            lines.push_back(text + i);
        }
    }
    text[length] = '\0';

    int32_t index = -1;
    if (!lines.empty()) {
        int32_t rows = static_cast<int32_t>(lines.size());
        index = DsGrid_Create(CountColumns(lines[0]), rows);
        CDS_Grid* grid = DsGrid_Get(index);
        if (grid && grid->HasCells()) {
            for (int32_t row = 0; row < rows; ++row) FillRow(grid, row, lines[row]);
        } else if (index >= 0) {
            // No cells to fill (out of memory): the grid goes again.
            int32_t slotCount = 0;
            CDS_Grid** slots = DsGrid_GetPool(&slotCount);
            delete slots[index];
            slots[index] = nullptr;
            index = -1;
        }
    }
    MemoryManager::Free(bytes);
    return index;
}
