/*
 * Derives what the filter menu and its pill show from the current type, the current label and what
 * is available. content combines the offered types with the label lists, which split one offered
 * list into built-in and custom labels. The pill and the spoken texts go through shownLabel, so a
 * custom label is replaced by the placeholder while the screen is observed. Nothing is stored
 * here, so callers must ask again when a filter, the offer or the observed state changes.
 */
#include "app/popup/PopupFilterMenuRules.hpp"

#include "app/popup/PopupFacetTitle.hpp"

#include <algorithm>

namespace velmora {

bool PopupFilterMenuRules::isNativeLabel(std::string_view label) {
    const auto& natives = PopupFacetTitle::referenceTitles();
    return std::find(natives.begin(), natives.end(), label) != natives.end();
}

std::vector<std::string> PopupFilterMenuRules::allOfferedLabels(const std::vector<std::string>& available,
                                                                const std::optional<std::string>& active) {
    // A list that needs no addition keeps the order it came in; sorting happens below only after
    // adding. Prompts, Code with active Work becomes Code, Prompts, Work, while with active Code
    // it stays Prompts, Code.
    if (!active || std::find(available.begin(), available.end(), *active) != available.end()) return available;
    std::vector<std::string> offered = available;
    offered.push_back(*active);
    std::sort(offered.begin(), offered.end());
    return offered;
}

std::vector<std::string> PopupFilterMenuRules::nativeMenuLabels(const std::vector<std::string>& available,
                                                                const std::optional<std::string>& active) {
    std::vector<std::string> native;
    // allOfferedLabels returns its own copy, which lives until the loop ends, so moving strings
    // out of it leaves available untouched.
    for (std::string& label : allOfferedLabels(available, active)) {
        if (isNativeLabel(label)) native.push_back(std::move(label));
    }
    return native;
}

std::vector<std::string> PopupFilterMenuRules::customLabels(const std::vector<std::string>& available,
                                                            const std::optional<std::string>& active) {
    std::vector<std::string> custom;
    for (std::string& label : allOfferedLabels(available, active)) {
        if (!isNativeLabel(label)) custom.push_back(std::move(label));
    }
    return custom;
}

std::string PopupFilterMenuRules::shownLabel(const std::string& label, bool isObserved) {
    if (isObserved && !isNativeLabel(label)) return std::string(customCategoryPlaceholder);
    return label;
}

std::string_view PopupFilterMenuRules::typeTitle(PopupFilterCategory type) {
    switch (type) {
    case PopupFilterCategory::all: return "All";
    case PopupFilterCategory::snippets: return "Snippets";
    case PopupFilterCategory::text: return "Text";
    case PopupFilterCategory::code: return "Code";
    case PopupFilterCategory::images: return "Images";
    case PopupFilterCategory::links: return "Links";
    case PopupFilterCategory::files: return "Files";
    }
    // Reached only by a value that no case names. Leaving out a default case lets the compiler
    // point out a type added without a title.
    return "All";
}

std::string_view PopupFilterMenuRules::typeSymbol(PopupFilterCategory type) {
    switch (type) {
    case PopupFilterCategory::all: return "tray.full";
    case PopupFilterCategory::snippets: return "text.quote";
    case PopupFilterCategory::text: return "doc.text";
    case PopupFilterCategory::code: return "curlybraces";
    case PopupFilterCategory::images: return "photo";
    case PopupFilterCategory::links: return "link";
    case PopupFilterCategory::files: return "doc";
    }
    return "tray.full";
}

std::vector<PopupFilterCategory> PopupFilterMenuRules::offeredTypes(const std::vector<PopupFilterCategory>& available,
                                                                    PopupFilterCategory current) {
    std::vector<PopupFilterCategory> offered;
    for (const PopupFilterCategory type : allPopupFilterCategories) {
        const bool isAvailable = std::find(available.begin(), available.end(), type) != available.end();
        // The current type stays offered even when it is no longer available, so the menu can
        // still show the active choice. Walking the full list of categories also means that
        // duplicates in available have no effect.
        if (type == PopupFilterCategory::all || type == current || isAvailable) offered.push_back(type);
    }
    return offered;
}

bool PopupFilterMenuRules::isFiltering(PopupFilterCategory type, const std::optional<std::string>& label) {
    return type != PopupFilterCategory::all || label.has_value();
}

bool PopupFilterMenuRules::canNarrow(const Inputs& inputs) {
    // An active filter keeps the menu usable even with nothing else on offer; otherwise the user
    // could not turn it off there.
    if (isFiltering(inputs.typeFilter, inputs.labelFilter) || !inputs.availableLabels.empty()) return true;
    const auto narrowing = std::count_if(inputs.availableTypes.begin(), inputs.availableTypes.end(),
                                         [](PopupFilterCategory type) { return type != PopupFilterCategory::all; });
    // A single type besides all gives no real choice: All and Text count 1 and return false, while
    // All, Text and Links count 2 and return true.
    return narrowing >= 2;
}

std::optional<std::string> PopupFilterMenuRules::summary(PopupFilterCategory type,
                                                         const std::optional<std::string>& label, bool isObserved,
                                                         const Shorten& shorten) {
    if (!label) {
        if (type == PopupFilterCategory::all) return std::nullopt;
        return std::string(typeTitle(type));
    }
    // Masking comes before shortening, so a custom label's text does not reach shorten while
    // observed. shorten must hold a function here, as calling an empty std::function throws;
    // without a label it is not called.
    const std::string shown = shorten(shownLabel(*label, isObserved));
    if (type == PopupFilterCategory::all) return shown;
    return std::string(typeTitle(type)) + " " + std::string(middleDot) + " " + shown;
}

PopupFilterTint PopupFilterMenuRules::tint(PopupFilterCategory type, const std::optional<std::string>& label) {
    switch (type) {
    // A chosen type decides the colour; the label counts only when the type is all.
    case PopupFilterCategory::all: return label ? PopupFilterTint::accent : PopupFilterTint::none;
    case PopupFilterCategory::snippets: return PopupFilterTint::green;
    case PopupFilterCategory::text: return PopupFilterTint::accent;
    case PopupFilterCategory::code: return PopupFilterTint::purple;
    case PopupFilterCategory::images: return PopupFilterTint::pink;
    case PopupFilterCategory::links: return PopupFilterTint::blue;
    case PopupFilterCategory::files: return PopupFilterTint::brown;
    }
    return PopupFilterTint::none;
}

std::string_view PopupFilterMenuRules::summarySymbol(PopupFilterCategory type,
                                                     const std::optional<std::string>& label) {
    // The label is tested first because a label has its own icon, with or without a type. A type
    // alone falls through to the icon it has in the menu.
    if (label) return type != PopupFilterCategory::all ? "line.3.horizontal.decrease.circle.fill" : "sparkles";
    if (type == PopupFilterCategory::all) return "line.3.horizontal.decrease.circle";
    return typeSymbol(type);
}

std::string PopupFilterMenuRules::accessibilityDescription(PopupFilterCategory type,
                                                           const std::optional<std::string>& label, bool canNarrow,
                                                           bool isObserved) {
    // This comes before the filter checks, so a false canNarrow hides any active filter from the
    // text. The canNarrow rule returns true whenever a filter is active, so its answer for the
    // same filters avoids that.
    if (!canNarrow) return "Filter clipboard items. Unavailable \u2014 clipboard history holds only one kind of item.";
    const std::string typeText(typeTitle(type));
    if (label) {
        const std::string shown = shownLabel(*label, isObserved);
        if (type != PopupFilterCategory::all) {
            return "Filter clipboard items. Type: " + typeText + ". category: " + shown + ".";
        }
        return "Filter clipboard items. category: " + shown + ".";
    }
    if (type == PopupFilterCategory::all) return "Filter clipboard items. No filter active.";
    return "Filter clipboard items. Type: " + typeText + ".";
}

std::string PopupFilterMenuRules::accessibilityValue(PopupFilterCategory type, const std::optional<std::string>& label,
                                                     bool isObserved) {
    const std::string typeText(typeTitle(type));
    if (!label) return typeText;
    // Unlike the pill's summary, the spoken value carries the label unshortened: links with Work
    // gives "Links · Work".
    const std::string shown = shownLabel(*label, isObserved);
    if (type == PopupFilterCategory::all) return shown;
    return typeText + " " + std::string(middleDot) + " " + shown;
}

std::string PopupFilterMenuRules::helpText(PopupFilterCategory type, const std::optional<std::string>& label,
                                           bool canNarrow, bool isObserved) {
    if (!canNarrow) return "Nothing to filter yet \u2014 copy an image, link or file and this becomes available";
    const std::string typeText(typeTitle(type));
    if (label) {
        const std::string shown = shownLabel(*label, isObserved);
        if (type != PopupFilterCategory::all) {
            return "Filtered by type: " + typeText + " and category: " + shown + ". Click to change.";
        }
        return "Filtered by category: " + shown + ". Click to change.";
    }
    if (type == PopupFilterCategory::all) return "Filter by type or category";
    return "Filtered by type: " + typeText + ". Click to change.";
}

PopupFilterMenuRules::Content PopupFilterMenuRules::content(const Inputs& inputs) {
    Content content;
    content.types = offeredTypes(inputs.availableTypes, inputs.typeFilter);
    content.nativeLabels = nativeMenuLabels(inputs.availableLabels, inputs.labelFilter);
    content.showsCustomCategoryItem =
        !inputs.isObserved && !customLabels(inputs.availableLabels, inputs.labelFilter).empty();
    // The header is needed only where no built-in picker stands above the item. With just Work on
    // offer and the screen not observed, both flags are true; adding Code keeps the item but
    // clears the header flag.
    content.customSectionHasHeader = content.showsCustomCategoryItem && content.nativeLabels.empty();
    content.showsSaveSearchItem = inputs.canSaveSearch;
    return content;
}

} // namespace velmora
