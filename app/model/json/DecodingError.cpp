/*
 * Builds the text of a decoding failure from its kind, path and detail, as in: Type mismatch at
 * "metadata.keyId": Expected a string.
 */
#include "app/model/json/DecodingError.hpp"

namespace velmora {

namespace {

const char* kindText(DecodingError::Kind kind) {
    switch (kind) {
    case DecodingError::Kind::keyNotFound: return "Key not found";
    case DecodingError::Kind::valueNotFound: return "Value not found";
    case DecodingError::Kind::typeMismatch: return "Type mismatch";
    case DecodingError::Kind::dataCorrupted: return "Data corrupted";
    }
    return "Decoding failed";
}

} // namespace

// The base class is initialised before the members, so the message has copied `path` before path_
// takes it by move.
DecodingError::DecodingError(Kind kind, std::string path, const std::string& detail)
    : std::runtime_error(std::string(kindText(kind)) + " at \"" + path + "\": " + detail),
      kind_(kind), path_(std::move(path)) {}

} // namespace velmora
