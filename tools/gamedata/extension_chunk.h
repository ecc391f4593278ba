// The extension chunk (EXTN) for game-data fixtures: packages of files with their functions,
// and options (values stored base64-encoded, as the runner reads them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/gamedata/payload_builder.h"

namespace gamedata {

struct ExtensionFunctionDef {
    std::string name;
    std::string externalName;
    int32_t id = 0;
    int32_t kind = 11;
    int32_t returnType = 2;             // 1 text, 2 real
    std::vector<int32_t> argumentTypes;  // 1 text, 2 real
};

struct ExtensionFileDef {
    std::string name;
    std::string initFunction;
    std::string finalFunction;
    int32_t kind = 1;
    std::vector<ExtensionFunctionDef> functions;
};

struct ExtensionOptionDef {
    std::string name;
    std::string value;  // plain text; the chunk stores it base64-encoded
    int32_t kind = 2;   // 0 boolean, 1 real, 2 string
};

struct ExtensionPackageDef {
    std::string folderName = "extensions";
    std::string name;
    std::string version = "1.0.0";
    std::string fourth;
    std::vector<ExtensionFileDef> files;
    std::vector<ExtensionOptionDef> options;
};

// A null entry writes a package offset of 0.
PayloadBuilder BuildExtensionChunk(const std::vector<std::optional<ExtensionPackageDef>>& packages);

}  // namespace gamedata
