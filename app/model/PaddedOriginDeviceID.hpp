#pragma once

#include "app/model/json/Json.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The id of the device that captured a clip payload; always written as 36 characters.
// `normalize` is the one device-id normaliser: everything that stores or compares a
// device id passes it through this function.
class PaddedOriginDeviceID {
public:
    static constexpr std::size_t length = 36;

    PaddedOriginDeviceID() = default;
    PaddedOriginDeviceID(const std::optional<std::string>& value) : wrappedValue_(normalize(value)) {}
    // Stores the normalised value.
    PaddedOriginDeviceID& operator=(const std::optional<std::string>& value) {
        wrappedValue_ = normalize(value);
        return *this;
    }

    // Trims white space, newlines and control characters from both ends and keeps the
    // result, letter case unchanged, only when it is a 36-character UUID text.
    static std::optional<std::string> normalize(const std::optional<std::string>& value);

    const std::optional<std::string>& wrappedValue() const { return wrappedValue_; }

    bool operator==(const PaddedOriginDeviceID&) const = default;

    // The id, or 36 spaces when absent.
    Json toJson() const;
    // A string reads as its normalised value; any other JSON type throws DecodingError.
    static PaddedOriginDeviceID fromJson(const Json& value, const std::string& path = "originDeviceID");

private:
    std::optional<std::string> wrappedValue_;
};

} // namespace velmora

template <>
struct std::hash<velmora::PaddedOriginDeviceID> {
    std::size_t operator()(const velmora::PaddedOriginDeviceID& id) const noexcept {
        return std::hash<std::optional<std::string>>()(id.wrappedValue());
    }
};
