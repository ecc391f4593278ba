#include "platform/machine_id.h"

#include <fstream>

namespace {

std::string& MachineIdFile() {
    static std::string path = "/etc/machine-id";
    return path;
}

}  // namespace

std::string OS_GetMachineGuid() {
    std::ifstream in(MachineIdFile(), std::ios::binary);
    std::string line;
    if (in) std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    return line.empty() ? std::string("NOT SUPPORTED") : line;
}

void OS_SetMachineIdFile(const char* path) { MachineIdFile() = path ? path : "/etc/machine-id"; }
