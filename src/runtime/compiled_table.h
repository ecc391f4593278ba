// The compiled-code table the loader builds from the game data's code names, and the check of the
// registries for names registered twice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/compiled.h"

// Names registered more than once (a build fault).
std::vector<std::string> Compiled_Duplicates();

// Builds the index-ordered compiled-code table from the game data's code names. Names that
// have no registered function get an entry with a null function and are listed in `missing`.
// The table stays valid until the next build.
CompiledScriptEntry* Compiled_BuildCodeTable(const char* const* codeNames, int32_t count,
                                             std::vector<std::string>* missing);
