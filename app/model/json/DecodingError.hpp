#pragma once

#include <stdexcept>
#include <string>

namespace velmora {

// The failure of reading a record from its JSON form. No partly filled record is ever
// produced: whoever reads a record either gets all of it or this error.
class DecodingError : public std::runtime_error {
public:
    enum class Kind {
        keyNotFound,   // a required key is missing
        valueNotFound, // a required key holds null
        typeMismatch,  // a value of the wrong JSON type
        dataCorrupted, // a value of the right type that does not read (Base64, raw value, URL, ...)
    };

    DecodingError(Kind kind, std::string path, const std::string& detail);

    Kind kind() const { return kind_; }
    // Where the failure is, as dotted keys from the top of the document ("preview.type").
    const std::string& path() const { return path_; }

private:
    Kind kind_;
    std::string path_;
};

} // namespace velmora
