#pragma once

#include <stdexcept>

namespace velmora {

// A JSON text that does not decode as the expected value, or a value that
// cannot be encoded. The message names the fault, never the content.
class ExportCodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace velmora
