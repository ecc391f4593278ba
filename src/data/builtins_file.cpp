#include "data/builtins_file.h"

#include "data/ini_file.h"

void FileBuiltins_Register() {
    IniBuiltins_Register();
}
