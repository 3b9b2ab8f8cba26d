#include "app/model/PaddedOriginDeviceID.hpp"

#include "app/model/json/JsonCoding.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/Uuid.hpp"

#include <unicode/uchar.h>

namespace velmora {

namespace {

// White space, newlines and control characters (general categories Cc and Cf).
bool isTrimmed(char32_t c) {
    if (Text::isSpaceOrNewline(c)) {
        return true;
    }
    auto category = u_charType(static_cast<UChar32>(c));
    return category == U_CONTROL_CHAR || category == U_FORMAT_CHAR;
}

} // namespace

std::optional<std::string> PaddedOriginDeviceID::normalize(const std::optional<std::string>& optionalValue) {
    if (!optionalValue) {
        return std::nullopt;
    }
    std::string_view value = *optionalValue;
    std::size_t begin = value.size();
    std::size_t end = 0;
    for (std::size_t offset = 0; offset < value.size();) {
        std::size_t start = offset;
        char32_t c = Text::nextCodePoint(value, offset);
        if (!isTrimmed(c)) {
            begin = std::min(begin, start);
            end = offset;
        }
    }
    if (begin >= end) {
        return std::nullopt;
    }
    std::string_view trimmed = value.substr(begin, end - begin);
    // A UUID text is ASCII, so 36 bytes is 36 characters.
    if (trimmed.size() != PaddedOriginDeviceID::length || !Uuid::parse(trimmed)) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

Json PaddedOriginDeviceID::toJson() const {
    std::string text = normalize(wrappedValue_).value_or("");
    text.resize(PaddedOriginDeviceID::length, ' ');
    return text;
}

PaddedOriginDeviceID PaddedOriginDeviceID::fromJson(const Json& value, const std::string& path) {
    return PaddedOriginDeviceID(JsonCoding::readString(value, path));
}

} // namespace velmora
