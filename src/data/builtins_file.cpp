#include "data/builtins_file.h"

#include "data/builtins_http.h"
#include "data/file_handles.h"
#include "data/file_system.h"
#include "data/ini_file.h"

void FileBuiltins_Register() {
    IniBuiltins_Register();
    FileHandleBuiltins_Register();
    FileSystemBuiltins_Register();
    HttpBuiltins_Register();
}
