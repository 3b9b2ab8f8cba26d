#pragma once

// The helper program's side of a HelperProcess exchange: its limits, its input read from
// standard input to the end, its answer written to standard output. Header-only, so that a
// helper program needs no library for it.

#include "platform/foundation/Bytes.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace velmora::HelperProgram {

// Sets both the soft and the hard limit of `resource` (RLIMIT_CPU, RLIMIT_AS...) to `value`,
// so that this process cannot raise it again.
inline void limit(int resource, rlim_t value) {
    rlimit bound{value, value};
    ::setrlimit(resource, &bound);
}

// Standard input to its end; nothing on a read error or once it has grown past `bound` bytes.
inline std::optional<Bytes> readInput(std::size_t bound) {
    Bytes input;
    std::uint8_t buffer[65536];
    for (;;) {
        const auto got = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return input;
        input.insert(input.end(), buffer, buffer + got);
        if (input.size() > bound) return std::nullopt;
    }
}

// Writes all of `answer` to standard output; false when it could not.
inline bool writeAnswer(const std::string& answer) {
    std::size_t written = 0;
    while (written < answer.size()) {
        const auto sent = ::write(STDOUT_FILENO, answer.data() + written, answer.size() - written);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        written += static_cast<std::size_t>(sent);
    }
    return true;
}

} // namespace velmora::HelperProgram
