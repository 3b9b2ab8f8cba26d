#pragma once

#include "app/model/json/RawValue.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace velmora {

// What kind of content a clip carries. The raw values are part of every stored and
// synchronised clip form; the declaration order is the order used wherever a set of
// content types is listed.
enum class ClipboardContentType : std::uint8_t {
    text,
    rtf,
    html,
    richText,
    image,
    file,
    custom,
    mixed,
    webLink,
    url,
    code,
    color,
    unknown,
};

inline constexpr std::array<ClipboardContentType, 13> allClipboardContentTypes = {
    ClipboardContentType::text,   ClipboardContentType::rtf,     ClipboardContentType::html,
    ClipboardContentType::richText, ClipboardContentType::image, ClipboardContentType::file,
    ClipboardContentType::custom, ClipboardContentType::mixed,   ClipboardContentType::webLink,
    ClipboardContentType::url,    ClipboardContentType::code,    ClipboardContentType::color,
    ClipboardContentType::unknown,
};

std::string_view rawValue(ClipboardContentType type);
template <>
std::optional<ClipboardContentType> fromRawValue<ClipboardContentType>(std::string_view raw);

std::string_view displayName(ClipboardContentType type);
// Name of the symbol image shown for the type.
std::string_view iconName(ClipboardContentType type);

} // namespace velmora
