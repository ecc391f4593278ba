// The file built-ins, registered in the "File.." start-up group: INI files, text and binary
// file handles, and the file, folder and file-name built-ins.
#pragma once

void FileBuiltins_Register();
