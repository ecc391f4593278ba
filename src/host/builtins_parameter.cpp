#include "host/builtins_parameter.h"

#include <iterator>

#include "data/csv.h"
#include "data/file_locations.h"
#include "data/zip_extract.h"
#include "host/command_line.h"
#include "host/builtins_platform.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"

namespace {

void F_ParameterCount(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    result = static_cast<double>(Parameter_GetCount());
}

// parameter_string(n): parameter n, or "" outside 0..count-1.
void F_ParameterString(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const int32_t n = Arg_GetInt32(Arg_OrUndefined(args, argc, 0), 0);
    const char* parameter = CommandLine_Argument(n);
    RValue_SetString(&result, parameter ? parameter : "");
}

// environment_get_variable(name): the variable's value, or "" when it is not set.
void F_EnvironmentGetVariable(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const char* name = Arg_GetString(Arg_OrUndefined(args, argc, 0), 0);
    char* value = GetEnvUTF8(name);
    RValue_SetString(&result, value ? value : "");
    MemFree(value);
}

// load_csv(file): a new grid of the file's fields, its index or -1.
void F_LoadCsv(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    const RValue* name = Arg_OrUndefined(args, argc, 0);
    if (name->Kind() != KIND_STRING) {
        Runtime_ReportError("load_csv - parameter should be a filename");
        return;
    }
    result = static_cast<double>(CSV_LoadToGrid(name->AsCStringOrEmpty()));
}

// zip_unzip(archive, folder): the archive from the save area, else the program folder; its
// entries land in the folder inside the save area. The archive's entry count, 0 when it cannot
// be opened.
void F_ZipUnzip(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = 0.0;
    const char* archive = Arg_GetString(Arg_OrUndefined(args, argc, 0), 0);
    const char* folder = Arg_GetString(Arg_OrUndefined(args, argc, 1), 0);
    char archivePath[LOADSAVE_MAX_PATH] = {};
    if (LoadSave_SaveFileExists(archive) || !LoadSave_BundleFileExists(archive))
        LoadSave_SavePath(archivePath, sizeof archivePath, archive);
    else
        LoadSave_BundlePath(archivePath, sizeof archivePath, archive);
    char folderPath[LOADSAVE_MAX_PATH] = {};
    LoadSave_SavePath(folderPath, sizeof folderPath, folder);
    if (!folderPath[0]) {
        g_DebugConsole->Output("Unable to open %s for decompression\n", archivePath);
        return;
    }
    result = static_cast<double>(Zip_Extract(archivePath, folderPath));
}

const BuiltinDef kParameterBuiltins[] = {
    {"parameter_count", F_ParameterCount, 0},
    {"parameter_string", F_ParameterString, 1},
    {"environment_get_variable", F_EnvironmentGetVariable, 1},
    {"load_csv", F_LoadCsv, 1},
    {"zip_unzip", F_ZipUnzip, 2},
};

}  // namespace

void ParameterBuiltins_Register() {
    Function_AddGroup(kParameterBuiltins, static_cast<int32_t>(std::size(kParameterBuiltins)));
}

int32_t Parameter_GetCount() { return CommandLine_ArgumentCount(); }

char* Parameter_GetString(int32_t n) {
    const char* parameter = CommandLine_Argument(n);
    return parameter ? MemStrDup(parameter) : nullptr;
}
