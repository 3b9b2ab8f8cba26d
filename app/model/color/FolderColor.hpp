#pragma once

#include "app/model/json/Json.hpp"
#include "app/model/color/RGBAColor.hpp"
#include "app/model/json/RawValue.hpp"

#include <array>
#include <string>
#include <string_view>

namespace velmora {

// The colour of a shared pinboard. Stored as its raw value, which is the case name.
enum class FolderColor {
    red,
    orange,
    yellow,
    green,
    blue,
    indigo,
    purple,
    pink,
    brown,
    gray,
};

inline constexpr std::array<FolderColor, 10> allFolderColors = {
    FolderColor::red,    FolderColor::orange, FolderColor::yellow, FolderColor::green, FolderColor::blue,
    FolderColor::indigo, FolderColor::purple, FolderColor::pink,   FolderColor::brown, FolderColor::gray,
};

std::string_view rawValue(FolderColor color);
template <>
std::optional<FolderColor> fromRawValue<FolderColor>(std::string_view raw);

// The desktop palette's standard colour of the same name, used to tint views.
RGBAColor color(FolderColor folderColor);

// JSON form: the raw value as a string. Reading any other text throws DecodingError.
Json toJson(FolderColor color);
FolderColor readFolderColor(const Json& value, const std::string& path);

} // namespace velmora
