#pragma once

#include "app/model/classification/PopupFilterCategory.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The colour a filter pill and its texts take.
enum class PopupFilterTint { none, accent, green, purple, pink, blue, brown };

// The rules of the popup's filter menu, free of widgets: which category labels
// it offers and which of them are custom, the pill's summary, tint and icon,
// the spoken and help texts, and which sections the menu holds. The type
// filter and the label filter are the view model's; these only read them.
class PopupFilterMenuRules {
public:
    PopupFilterMenuRules() = delete;

    // Shortens a label for the pill (the facet title rule, in the control font).
    using Shorten = std::function<std::string(std::string_view)>;

    // What is on offer and what is chosen.
    struct Inputs {
        std::vector<PopupFilterCategory> availableTypes;
        std::vector<std::string> availableLabels;
        PopupFilterCategory typeFilter = PopupFilterCategory::all;
        std::optional<std::string> labelFilter;
        bool canSaveSearch = false;
        // The screen is being shared or recorded.
        bool isObserved = false;
    };

    // The menu's sections, top to bottom.
    struct Content {
        std::vector<PopupFilterCategory> types;
        // The built-in labels of the "Category" picker (after its "Any" row);
        // empty: no picker.
        std::vector<std::string> nativeLabels;
        bool showsCustomCategoryItem = false;
        // The custom item's section carries the "Category" header (no picker above it).
        bool customSectionHasHeader = false;
        bool showsSaveSearchItem = false;
        bool operator==(const Content&) const = default;
    };

    static constexpr std::string_view customCategoryPlaceholder = "Custom category";
    static constexpr std::string_view middleDot = "\u00b7";

    // A built-in category name, compared exactly (case matters).
    static bool isNativeLabel(std::string_view label);

    // The available labels, with an active label that is no longer available
    // added and the whole list then sorted.
    static std::vector<std::string> allOfferedLabels(const std::vector<std::string>& available,
                                                     const std::optional<std::string>& active);
    static std::vector<std::string> nativeMenuLabels(const std::vector<std::string>& available,
                                                     const std::optional<std::string>& active);
    // The offered labels that are not built in; the custom category picker lists these.
    static std::vector<std::string> customLabels(const std::vector<std::string>& available,
                                                 const std::optional<std::string>& active);
    // The label as shown or spoken: a custom one is masked while the screen is observed.
    static std::string shownLabel(const std::string& label, bool isObserved);

    // "All", "Snippets", "Text", "Code", "Images", "Links", "Files".
    static std::string_view typeTitle(PopupFilterCategory type);
    static std::string_view typeSymbol(PopupFilterCategory type);
    // `all`, the current type and the available ones, in declaration order.
    static std::vector<PopupFilterCategory> offeredTypes(const std::vector<PopupFilterCategory>& available,
                                                         PopupFilterCategory current);
    static bool isFiltering(PopupFilterCategory type, const std::optional<std::string>& label);
    // Whether there is anything to narrow the list by (else the menu is disabled).
    static bool canNarrow(const Inputs& inputs);

    // The pill's text; none for no filter (the pill then reads "Filter").
    static std::optional<std::string> summary(PopupFilterCategory type, const std::optional<std::string>& label,
                                              bool isObserved, const Shorten& shorten);
    static PopupFilterTint tint(PopupFilterCategory type, const std::optional<std::string>& label);
    // The pill's icon.
    static std::string_view summarySymbol(PopupFilterCategory type, const std::optional<std::string>& label);
    static std::string accessibilityDescription(PopupFilterCategory type, const std::optional<std::string>& label,
                                                bool canNarrow, bool isObserved);
    static std::string accessibilityValue(PopupFilterCategory type, const std::optional<std::string>& label,
                                          bool isObserved);
    static std::string helpText(PopupFilterCategory type, const std::optional<std::string>& label, bool canNarrow,
                                bool isObserved);
    static Content content(const Inputs& inputs);
};

} // namespace velmora
