#pragma once

#include "platform/foundation/ProgramLibrary.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// libphonenumber's matcher, in a library of its own (libvelmora_phonenumber.so
// beside the program) that is loaded with the first text searched for a
// telephone number. Linked in, libphonenumber brings Protocol Buffers and
// Abseil into every launch, though few sessions look for a number.
class PhoneNumberLibrary {
public:
    // The library's search function: the raw texts of the possible numbers in
    // `text` (UTF-8, `size` bytes), in text order, each handed to `found`;
    // `region` is the two-letter region of numbers without a country code.
    using Search = void (*)(const char* text, std::size_t size, const char* region,
                            void (*found)(void* context, const char* raw, std::size_t rawSize), void* context);

    PhoneNumberLibrary(std::filesystem::path library, std::string function);

    // The library beside the running program.
    static PhoneNumberLibrary& beside();

    // The raw texts of the possible numbers in `text`, in text order. None,
    // with `failure` saying why, when the library cannot be loaded (every call
    // then fails the same way; it is tried once).
    std::optional<std::vector<std::string>> matches(std::string_view text, const std::string& region,
                                                    std::string& failure);

private:
    ProgramLibrary::LoadedFunction search_;
};

} // namespace velmora
