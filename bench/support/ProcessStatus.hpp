#pragma once

#include <fstream>
#include <string>

#include <sys/types.h>

namespace velmora::bench {

// A field of a process's /proc status in MiB ("VmRSS" resident now, "VmHWM" its peak); 0 when
// the process or the field is not there.
inline double processStatusMiB(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
    }
    return 0;
}

} // namespace velmora::bench
