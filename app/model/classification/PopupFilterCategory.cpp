/*
 * Files a clip under one category through a fixed series of questions in which the first yes wins.
 * The order is therefore the precedence: authorship, image, file, code, link, and text for
 * whatever remains.
 */
#include "app/model/classification/PopupFilterCategory.hpp"

#include "app/model/classification/ContentClassifier.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

namespace {

// Indexed by the enum's numeric value, so the names must stand in the order of the enumerators.
constexpr std::array<std::string_view, 7> categoryNames = {"all", "snippets", "text", "code",
                                                           "images", "links", "files"};

constexpr std::size_t codeTestCharacterLimit = 5000;

} // namespace

std::string_view rawValue(PopupFilterCategory category) {
    // `at` throws std::out_of_range for a value outside the enum.
    return categoryNames.at(static_cast<std::size_t>(category));
}

template <>
std::optional<PopupFilterCategory> fromRawValue<PopupFilterCategory>(std::string_view raw) {
    for (PopupFilterCategory category : allPopupFilterCategories) {
        if (rawValue(category) == raw) {
            return category;
        }
    }
    return std::nullopt;
}

PopupFilterCategory primaryCategory(bool isAuthored, const ClipboardContentTypeSet& contentTypes,
                                    std::string_view text) {
    if (isAuthored) {
        return PopupFilterCategory::snippets;
    }
    if (contentTypes.contains(ClipboardContentType::image)) {
        return PopupFilterCategory::images;
    }
    if (contentTypes.contains(ClipboardContentType::file)) {
        return PopupFilterCategory::files;
    }
    if (contentTypes.contains(ClipboardContentType::code)) {
        return PopupFilterCategory::code;
    }
    if (ContentClassifier::isCode(Text::prefix(text, codeTestCharacterLimit))) {
        return PopupFilterCategory::code;
    }
    if (contentTypes.contains(ClipboardContentType::url) || contentTypes.contains(ClipboardContentType::webLink)) {
        return PopupFilterCategory::links;
    }
    std::string trimmed = Text::trimmingSpacesAndNewlines(text);
    if (trimmed.starts_with("http://") || trimmed.starts_with("https://")) {
        return PopupFilterCategory::links;
    }
    return PopupFilterCategory::text;
}

bool matches(PopupFilterCategory category, const VelmoraItem& item) {
    if (category == PopupFilterCategory::all) {
        return true;
    }
    // The category is worked out anew on each call, code test included.
    return primaryCategory(item.isAuthored(), item.contentTypes, item.content) == category;
}

} // namespace velmora
