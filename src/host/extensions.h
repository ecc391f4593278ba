// Extension packages from the game data: packages of files (native libraries or script files)
// with functions and options. Reading the "EXTN" chunk, binding native functions to their
// exports, the init and final passes at game start and end, calls by function id and the
// option and version queries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/value.h"

class GameDataView;
struct GameDataChunk;
struct VXObjectBase;

struct CExtensionFunction {
    virtual ~CExtensionFunction() = default;
    std::string name;
    std::string externalName;
    int32_t kind = 0;
    int32_t id = 0;
    int32_t argumentCount = 0;
    int32_t argumentTypes[16] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    int32_t returnType = 2;
    struct CExtensionPackage* package = nullptr;

    int32_t ArgumentType(int32_t i) const { return i >= 0 && i < 16 ? argumentTypes[i] : 2; }
};

struct CExtensionFile {
    virtual ~CExtensionFile() = default;
    std::string name;
    int32_t kind = 0;
    std::string initFunction;
    std::string finalFunction;
    std::vector<CExtensionFunction> functions;
};

struct CExtensionOption {
    virtual ~CExtensionOption() = default;
    std::string name;
    std::string value;  // base64
    int32_t kind = 0;   // 0 boolean, 1 real, 2 string
};

struct CExtensionPackage {
    CExtensionPackage();
    virtual ~CExtensionPackage() = default;
    std::string folderName;
    std::string name;
    std::string version;
    std::string fourth;
    std::vector<CExtensionFile> files;
    std::vector<CExtensionOption> options;
};

// The folder name of the maker's own packages: no ids, definitions or initialise call.
constexpr const char* EXTENSION_MAKER_FOLDER = "VantryGames";
// Function ids above this fail the chunk, so the id tables stay small.
constexpr int32_t EXTENSION_MAX_ID = 65535;

// Reads "EXTN" into the package table (replacing it); false with the view's failure on corrupt data.
bool Extension_Load(GameDataView& file, const GameDataChunk& chunk);
// Builds the id tables, defines the native functions and hands each library the runner interface.
void Extension_Prepare();
// The init / final pass; false after a fatal error (a function that cannot be found).
bool Extension_Initialize();
bool Extension_Finalize();
// Calls extension function id (without the 500000 offset); false when no native function has it.
bool Extension_CallFunction(VXObjectBase* self, VXObjectBase* other, int32_t id, int32_t argc, RValue* args,
                            RValue* result);
// The same with a function-table id (500000 + n).
bool Extension_CallById(VXObjectBase* self, VXObjectBase* other, int32_t id, int32_t argc, RValue* args,
                        RValue* result);
int32_t Extension_Find(const char* name);
int32_t Extension_FindFunctionId(const char* name);
void Extension_GetVersion(int32_t index, RValue* out);
void Extension_GetOptionCount(int32_t index, RValue* out);
void Extension_GetOptionNames(int32_t index, RValue* out);
void Extension_GetOptions(int32_t index, RValue* out);
void Extension_GetOptionValue(int32_t index, const char* option, RValue* out);
// "PreGraphicsInitFile" of options.ini: the first listed library that exists gets `function`
// called with the text; 0 when it ran, -1 otherwise.
int32_t Extension_PreGraphicsInit(const char* fileList, const char* function, const char* argument);

int32_t Extension_PackageCount();
CExtensionPackage* Extension_Package(int32_t index);
// Drops every package and the id tables.
void Extension_Clear();
// The id tables: highest id, and per id the native function index (-1 none) and call kind.
int32_t Extension_HighestId();
int32_t Extension_LibraryIndex(int32_t id);
int32_t Extension_CallKind(int32_t id);

// Installs the finder and the callers that reach this module.
void Extension_InstallHooks();

// The runner interface handed to libraries: 99 slots, 792 bytes.
constexpr size_t EXTENSION_INTERFACE_SLOTS = 99;
void Extension_FillRunnerInterface(void** slots);
