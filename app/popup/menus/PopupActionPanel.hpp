#pragma once

#include "app/design/DesignEnvironment.hpp"
#include "app/model/color/RGBAColor.hpp"
#include "app/popup/PopupItemAction.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// What the keyboard action panel draws, as data: its rows (with the
// separators between palette groups while nothing is typed), how each row is
// named and spoken, the filter bar's texts and the colours. The panel's view
// draws exactly this; the state and the keys live in the popup's view model.
class PopupActionPanel {
public:
    PopupActionPanel() = delete;

    static constexpr double scrimOpacity = 0.18;
    static constexpr double sheetInset = 12;
    static constexpr double sheetCornerRadius = 4;
    static constexpr double listMaximumHeight = 220;
    static constexpr double rowMinimumHeight = 28;
    static constexpr double rowCornerRadius = 6;
    static constexpr double rowSpacing = 2;
    static constexpr double listPadding = 4;

    struct Row {
        PopupItemAction action;
        // The action's identifier: the row keeps it while filtering moves it.
        std::string id;
        std::string title;
        std::string symbol;
        std::optional<std::string> keyEquivalent;
        bool isDestructive = false;
        // A divider is drawn above the row.
        bool separatorBefore = false;
        std::string accessibilityLabel;
        std::string accessibilityIdentifier;
        bool operator==(const Row&) const = default;
    };

    // The rows of the listed actions (already filtered, in palette order);
    // separators only while `filter` is empty.
    static std::vector<Row> rows(const std::vector<PopupItemAction>& actions, const std::string& filter);
    static bool isDestructive(const PopupItemAction& action);
    // The title, and ", " and the shortcut when there is one; the reverse
    // transform reads "Reverse text" whatever its title shows.
    static std::string accessibilityLabel(const PopupItemAction& action);

    // "No actions match “…”", quoting the filter as typed.
    static std::string emptyText(const std::string& filter);
    // The filter bar's count, only while something is typed, and its spoken form.
    static std::optional<std::string> countText(std::size_t listed, const std::string& filter);
    static std::string countAccessibilityLabel(std::size_t listed);

    // Colours; none means the primary text style (a row) or the glass
    // secondary style (a shortcut).
    static std::optional<RGBAColor> rowForegroundStyle(bool isHighlighted, bool isDestructive, ColorScheme scheme);
    static std::optional<RGBAColor> shortcutForegroundStyle(bool isHighlighted, ColorScheme scheme);
    // The highlight behind a row: the settings accent.
    static RGBAColor highlightFill(ColorScheme scheme, ColorSchemeContrast contrast);
    // The sheet's opaque fill and its border.
    static RGBAColor sheetFill(ColorScheme scheme);
    static double sheetBorderOpacity(ColorSchemeContrast contrast);
};

} // namespace velmora
