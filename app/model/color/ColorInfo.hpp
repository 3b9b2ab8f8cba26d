#pragma once

#include "app/model/json/Json.hpp"
#include "app/model/color/RGBAColor.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Uuid.hpp"

#include <cstddef>
#include <functional>
#include <string>

namespace velmora {

// A colour found in a text, as kept in the colour history and favourites.
// Two records are the same colour when their hex texts match: equality and
// hashing look at `hexString` alone, so alpha and the way the colour was
// written do not count.
struct ColorInfo {
    Uuid id;
    std::string hexString;   // six upper-case hex digits, no "#"
    std::string rgbString;   // "255, 0, 0"
    std::string hslString;   // "0°, 100%, 50%"
    std::string originalText;
    Date createdAt;

    // A fresh record (new id) for `color`, read from `originalText`.
    static ColorInfo from(const RGBAColor& color, std::string originalText, Date createdAt = Date::now());

    // JSON form: "id", "hexString", "rgbString", "hslString", "originalText", "createdAt"
    // in that order; reading requires all six and throws DecodingError otherwise.
    Json toJson() const;
    static ColorInfo fromJson(const Json& value, const std::string& path = "");

    bool operator==(const ColorInfo& other) const { return hexString == other.hexString; }
};

} // namespace velmora

template <>
struct std::hash<velmora::ColorInfo> {
    std::size_t operator()(const velmora::ColorInfo& info) const noexcept {
        return std::hash<std::string>{}(info.hexString);
    }
};
