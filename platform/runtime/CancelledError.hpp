#pragma once

#include <stdexcept>
#include <string>

namespace velmora {

// Thrown where work stops because it was cancelled: a cancelled sleep, a
// CancellationToken checked with throwIfCancelled(), or a task whose executor
// shut down before it finished.
class CancelledError : public std::runtime_error {
public:
    CancelledError() : std::runtime_error("The operation was cancelled") {}
    explicit CancelledError(const std::string& what) : std::runtime_error(what) {}
};

} // namespace velmora
