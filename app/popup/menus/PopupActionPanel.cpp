/*
 * Turns popup actions into ready-to-draw values: rows that gather catalogue text, dividers and
 * spoken labels, the filter bar's wording, and the colours for each state. The results come from
 * the arguments, with no state kept between calls. The row builder uses the same destructive test
 * and label helper that callers can use alone, and the row and shortcut styles share one ink for
 * highlighted rows.
 */
#include "app/popup/menus/PopupActionPanel.hpp"

#include "app/design/VLColors.hpp"
#include "app/popup/PopupContextMenuLayout.hpp"
#include "app/popup/PopupItemActionCatalogue.hpp"

namespace velmora {

namespace {

// The ink on a highlighted row: a deep green on the dark scheme's bright
// accent, white on the light scheme's dark one.
RGBAColor actionPanelHighlightedInk(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? RGBAColor{0.039, 0.122, 0.098, 1.0} : RGBAColor::whiteColor();
}

} // namespace

bool PopupActionPanel::isDestructive(const PopupItemAction& action) {
    return action.kind == PopupItemAction::Kind::deleteItem || action.kind == PopupItemAction::Kind::deleteSelection;
}

std::string PopupActionPanel::accessibilityLabel(const PopupItemAction& action) {
    std::string label = PopupItemActionCatalogue::title(action);
    // Replaced before the shortcut is appended, so a reverse transform that has one still speaks
    // it after "Reverse text, ".
    if (action.kind == PopupItemAction::Kind::transform && action.textTransform == QuickAction::TextTransform::reverse) {
        label = "Reverse text";
    }
    if (const auto key = PopupItemActionCatalogue::keyEquivalent(action)) label += ", " + *key;
    return label;
}

std::vector<PopupActionPanel::Row> PopupActionPanel::rows(const std::vector<PopupItemAction>& actions,
                                                          const std::string& filter) {
    // The positions are worked out on this same vector, so they match the loop's index; dropping
    // or reordering actions inside the loop would put dividers above the wrong rows.
    const std::set<int> separators =
        filter.empty() ? PopupContextMenuLayout::paletteSeparators(actions) : std::set<int>{};
    std::vector<Row> rows;
    rows.reserve(actions.size());
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const PopupItemAction& action = actions[i];
        Row row;
        row.action = action;
        row.id = PopupItemActionCatalogue::id(action);
        row.title = PopupItemActionCatalogue::title(action);
        row.symbol = PopupItemActionCatalogue::systemImage(action);
        row.keyEquivalent = PopupItemActionCatalogue::keyEquivalent(action);
        row.isDestructive = isDestructive(action);
        row.separatorBefore = separators.contains(static_cast<int>(i));
        row.accessibilityLabel = accessibilityLabel(action);
        // Built from the identifier set above, not from the position, so it stays with the action
        // when filtering moves the row.
        row.accessibilityIdentifier = "popup.action-panel." + row.id;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string PopupActionPanel::emptyText(const std::string& filter) {
    return "No actions match \u201C" + filter + "\u201D";
}

std::optional<std::string> PopupActionPanel::countText(std::size_t listed, const std::string& filter) {
    // Only an empty filter hides the count: a filter without matches still gives "0".
    if (filter.empty()) return std::nullopt;
    return std::to_string(listed);
}

std::string PopupActionPanel::countAccessibilityLabel(std::size_t listed) {
    return std::to_string(listed) + " matching actions";
}

std::optional<RGBAColor> PopupActionPanel::rowForegroundStyle(bool isHighlighted, bool isDestructive,
                                                              ColorScheme scheme) {
    // Highlight is tested first, so a highlighted delete row loses its red and takes the ink meant
    // for the accent behind it.
    if (isHighlighted) return actionPanelHighlightedInk(scheme);
    if (isDestructive) {
        // PopupContextMenu::rowForegroundStyle holds its own copy of these two reds, so a change
        // here alone makes the two lists differ.
        return scheme == ColorScheme::dark ? RGBAColor{1.0, 0.424, 0.443, 1.0} : RGBAColor{0.753, 0.157, 0.169, 1.0};
    }
    return std::nullopt;
}

std::optional<RGBAColor> PopupActionPanel::shortcutForegroundStyle(bool isHighlighted, ColorScheme scheme) {
    if (isHighlighted) return actionPanelHighlightedInk(scheme);
    return std::nullopt;
}

RGBAColor PopupActionPanel::highlightFill(ColorScheme scheme, ColorSchemeContrast contrast) {
    return SettingsTheme::accent(scheme, contrast);
}

RGBAColor PopupActionPanel::sheetFill(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? RGBAColor{1.0, 1.0, 1.0, 0.12} : RGBAColor{0.946, 0.95, 0.954, 1.0};
}

double PopupActionPanel::sheetBorderOpacity(ColorSchemeContrast contrast) {
    return contrast == ColorSchemeContrast::increased ? 0.28 : 0.12;
}

} // namespace velmora
