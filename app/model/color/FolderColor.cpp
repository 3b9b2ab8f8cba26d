/*
 * Maps each folder colour to its stored name and its display colour, and reads it back from JSON.
 * The names in rawValue() serve both directions, since toJson() writes them and fromRawValue()
 * searches by them; changing one makes values already stored under it unreadable.
 */
#include "app/model/color/FolderColor.hpp"

#include "app/model/json/JsonCoding.hpp"

namespace velmora {

namespace {

RGBAColor fromChannels(int r, int g, int b) {
    // Dividing by 255.0 keeps the fraction: 149 becomes about 0.584, where integer division would
    // give 0.
    return {r / 255.0, g / 255.0, b / 255.0, 1.0};
}

} // namespace

std::string_view rawValue(FolderColor color) {
    switch (color) {
    case FolderColor::red: return "red";
    case FolderColor::orange: return "orange";
    case FolderColor::yellow: return "yellow";
    case FolderColor::green: return "green";
    case FolderColor::blue: return "blue";
    case FolderColor::indigo: return "indigo";
    case FolderColor::purple: return "purple";
    case FolderColor::pink: return "pink";
    case FolderColor::brown: return "brown";
    case FolderColor::gray: return "gray";
    }
    // Reached only by a value outside the listed cases, such as one cast from an integer.
    return {};
}

template <>
std::optional<FolderColor> fromRawValue<FolderColor>(std::string_view raw) {
    // A new case must also be added to allFolderColors, or it could be written but not read back.
    // The match is exact, so "Red" gives nullopt.
    for (FolderColor color : allFolderColors) {
        if (rawValue(color) == raw) return color;
    }
    return std::nullopt;
}

RGBAColor color(FolderColor folderColor) {
    switch (folderColor) {
    case FolderColor::red: return fromChannels(255, 59, 48);
    case FolderColor::orange: return fromChannels(255, 149, 0);
    case FolderColor::yellow: return fromChannels(255, 204, 0);
    case FolderColor::green: return fromChannels(52, 199, 89);
    case FolderColor::blue: return fromChannels(0, 122, 255);
    case FolderColor::indigo: return fromChannels(88, 86, 214);
    case FolderColor::purple: return fromChannels(175, 82, 222);
    case FolderColor::pink: return fromChannels(255, 45, 85);
    case FolderColor::brown: return fromChannels(162, 132, 94);
    case FolderColor::gray: return fromChannels(142, 142, 147);
    }
    return RGBAColor::grayColor();
}

Json toJson(FolderColor color) {
    return std::string(rawValue(color));
}

FolderColor readFolderColor(const Json& value, const std::string& path) {
    return JsonCoding::readRawValue<FolderColor>(value, path);
}

} // namespace velmora
