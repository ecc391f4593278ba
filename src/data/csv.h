// The CSV reader behind load_csv: a text file of comma-separated fields into a new grid.
#pragma once

#include <cstdint>

class CDS_Grid;

// Reads the file (from the save area when it is there, else from the program folder) into a
// new grid of (fields of the first line) x (non-empty lines) string cells and returns the
// grid's index; -1 when the file is missing, empty or has no lines.
int32_t CSV_LoadToGrid(const char* fileName);

// Stores a string value holding a copy of text into cell (column, row), releasing the old
// value; a null grid, a null text or a position outside the grid is ignored.
void CSV_SetCellString(CDS_Grid* grid, int32_t column, int32_t row, const char* text);
