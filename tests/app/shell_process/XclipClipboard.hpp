#pragma once

#include <cstdio>
#include <string>

namespace velmora::testing {

// The clipboard's text on `display`, as xclip reads it; empty when there is none.
inline std::string clipboardTextWithXclip(const std::string& display) {
    const std::string command = "DISPLAY='" + display + "' timeout 5 xclip -o -selection clipboard 2>/dev/null";
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
        ::pclose(pipe);
    }
    return text;
}

} // namespace velmora::testing
