#pragma once

#include "app/model/ClipboardContentTypeSet.hpp"
#include "app/model/json/RawValue.hpp"

#include <array>
#include <string_view>

namespace velmora {

struct VelmoraItem;

// The popup's type filter. Every clip is filed under `all` and exactly one other category.
enum class PopupFilterCategory { all, snippets, text, code, images, links, files };

inline constexpr std::array<PopupFilterCategory, 7> allPopupFilterCategories = {
    PopupFilterCategory::all,    PopupFilterCategory::snippets, PopupFilterCategory::text,
    PopupFilterCategory::code,   PopupFilterCategory::images,   PopupFilterCategory::links,
    PopupFilterCategory::files,
};

// The raw value is also the category's id.
std::string_view rawValue(PopupFilterCategory category);
template <>
std::optional<PopupFilterCategory> fromRawValue<PopupFilterCategory>(std::string_view raw);

// The one category, never `all`, a clip is filed under. Only the first 5000 characters of
// `text` go to the code test.
PopupFilterCategory primaryCategory(bool isAuthored, const ClipboardContentTypeSet& contentTypes,
                                    std::string_view text);

// True for `all`; otherwise whether the clip's primary category is `category`.
bool matches(PopupFilterCategory category, const VelmoraItem& item);

} // namespace velmora
