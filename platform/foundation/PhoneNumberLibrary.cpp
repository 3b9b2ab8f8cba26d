/*
 * Finds telephone numbers through a function looked up on first use: matches gets its address from
 * search_, calls it with a callback and collects the reported texts.
 */
#include "platform/foundation/PhoneNumberLibrary.hpp"

#include "platform/foundation/ProgramLibrary.hpp"

namespace velmora {

PhoneNumberLibrary::PhoneNumberLibrary(std::filesystem::path library, std::string function)
    : search_(std::move(library), std::move(function), "the telephone number library") {}

PhoneNumberLibrary& PhoneNumberLibrary::beside() {
    static PhoneNumberLibrary library(ProgramLibrary::programFolder() / "libvelmora_phonenumber.so",
                                      "velmora_phone_number_matches");
    return library;
}

std::optional<std::vector<std::string>> PhoneNumberLibrary::matches(std::string_view text, const std::string& region,
                                                                    std::string& failure) {
    const auto found = reinterpret_cast<Search>(search_.address(failure));
    // Nullopt means no search ran; an empty vector means it ran and found nothing.
    if (found == nullptr) return std::nullopt;
    std::vector<std::string> raws;
    // The lambda captures nothing so that it converts to a plain function pointer; the vector
    // travels through context instead.
    found(text.data(), text.size(), region.c_str(),
          [](void* context, const char* raw, std::size_t rawSize) {
              // Copied by length, so raw needs no terminating null and may be reused after the
              // callback.
              static_cast<std::vector<std::string>*>(context)->emplace_back(raw, rawSize);
          },
          &raws);
    return raws;
}

} // namespace velmora
