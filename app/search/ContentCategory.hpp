#pragma once

#include "app/model/json/RawValue.hpp"

#include <array>
#include <string_view>

namespace velmora {

// The kinds of content search knows. Raw values are capitalised ("Text" is a
// category, "text" a clip content type).
enum class ContentCategory { text, code, url, image, file, password, email, phone, color, command };

inline constexpr std::array<ContentCategory, 10> allContentCategories = {
    ContentCategory::text,  ContentCategory::code,     ContentCategory::url,   ContentCategory::image,
    ContentCategory::file,  ContentCategory::password, ContentCategory::email, ContentCategory::phone,
    ContentCategory::color, ContentCategory::command,
};

std::string_view rawValue(ContentCategory category);
template <>
std::optional<ContentCategory> fromRawValue<ContentCategory>(std::string_view raw);

} // namespace velmora
