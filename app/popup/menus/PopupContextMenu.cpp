/*
 * Works out what a menu card shows from the menu state and the card's role: its lines, its size,
 * the lit row and the colours. The size and offset functions repeat by arithmetic the layout that
 * the line builder produces, so a line added or removed in one must be matched in the others. Root
 * rows are numbered straight through the groups, and that number links lines, offsets and
 * highlight. Highlight colours run from the accent, through an optional contrast adjustment, to
 * black or white ink.
 */
#include "app/popup/menus/PopupContextMenu.hpp"

#include "app/design/VLColors.hpp"
#include "app/popup/PopupItemActionCatalogue.hpp"
#include "app/popup/chrome/PopupStyles.hpp"

#include <algorithm>

namespace velmora {

namespace {

using ContextMenuCardRow = PopupContextMenuLayout::Row;
using ContextMenuCardPageKind = PopupContextMenuState::Page::Kind;
using ContextMenuCardPresentationKind = PopupContextMenu::Presentation::Kind;

// Black text contrasts at least as well as white: (L + 0.05)² ≥ 0.0525.
bool contextMenuBlackWins(double luminance) { return (luminance + 0.05) * (luminance + 0.05) >= 0.0525; }

PopupContextMenu::Line contextMenuRowLine(int index, bool isRoot, ContextMenuCardRow row) {
    PopupContextMenu::Line line;
    line.kind = PopupContextMenu::Line::Kind::row;
    line.index = index;
    line.isRootRow = isRoot;
    line.row = std::move(row);
    return line;
}

PopupContextMenu::Line contextMenuPlainLine(PopupContextMenu::Line::Kind kind, std::string text = {}) {
    PopupContextMenu::Line line;
    line.kind = kind;
    line.text = std::move(text);
    return line;
}

void contextMenuAppendGrouped(std::vector<PopupContextMenu::Line>& lines, const PopupContextMenuState& state) {
    using Kind = PopupContextMenu::Line::Kind;
    if (state.menu.scopeTitle) {
        lines.push_back(contextMenuPlainLine(Kind::scopeHeader, *state.menu.scopeTitle));
        lines.push_back(contextMenuPlainLine(Kind::separator));
    }
    // The index runs on across groups and skips separators, the same numbering that
    // rootRowOffsetFromTop counts; restarting it per group would make rows of different groups
    // share an index.
    int index = 0;
    for (std::size_t group = 0; group < state.menu.groups.size(); ++group) {
        if (group > 0) lines.push_back(contextMenuPlainLine(Kind::separator));
        for (const ContextMenuCardRow& row : state.menu.groups[group]) lines.push_back(contextMenuRowLine(index++, true, row));
    }
}

void contextMenuAppendFlat(std::vector<PopupContextMenu::Line>& lines, const PopupContextMenuState& state) {
    const std::vector<ContextMenuCardRow> rows = state.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Marked as not a root row, so highlightedIndex gives these rows the state's own highlight
        // even on the root card.
        lines.push_back(contextMenuRowLine(static_cast<int>(i), false, rows[i]));
    }
}

} // namespace

PopupSize PopupContextMenu::naturalRootSize(const PopupContextMenuState& state, double width, double rowHeight) {
    if (state.page().kind == ContextMenuCardPageKind::filtered) {
        // Without a match one row is still needed for the empty line; the row added below is the
        // filter line. With rows 24 high, three matches give 24 × 4 + 11 + 10 = 117, and none
        // gives 69.
        const double rows = static_cast<double>(std::max<std::size_t>(state.rows().size(), 1));
        return {width, rowHeight * (rows + 1) + separatorHeight + 2 * verticalPadding};
    }
    // Counted from the whole menu, not the current page, so an open submenu does not resize the
    // root card. A title adds a row and a separator: with it, groups of 2 and 3 rows give 24 × 6 +
    // 11 × 2 + 10 = 176.
    const double title = state.menu.scopeTitle ? 1 : 0;
    const double rows = static_cast<double>(state.menu.rows().size());
    // At least one, or a menu without groups would subtract a separator's height.
    const double groups = static_cast<double>(std::max<std::size_t>(state.menu.groups.size(), 1));
    return {width, rowHeight * (rows + title) + separatorHeight * (groups - 1 + title) + 2 * verticalPadding};
}

PopupSize PopupContextMenu::submenuSize(const PopupContextMenuState& state, double width, double rowHeight) {
    const double rows = static_cast<double>(std::max<std::size_t>(state.rows().size(), 1));
    return {width, rows * rowHeight + 2 * verticalPadding};
}

double PopupContextMenu::rootRowOffsetFromTop(int rowIndex, const PopupContextMenuLayout::Menu& menu,
                                              double rowHeight) {
    // With rows 24 high, a title and groups of 2 and 3 rows, the first row starts at 5 + 24 + 11 =
    // 40. Row 2 opens the second group at 40 + 48 + 11 = 99, and row 3 lies at 123.
    double y = verticalPadding + (menu.scopeTitle ? rowHeight + separatorHeight : 0);
    int index = 0;
    for (std::size_t group = 0; group < menu.groups.size(); ++group) {
        if (group > 0) y += separatorHeight;
        for (std::size_t row = 0; row < menu.groups[group].size(); ++row, ++index) {
            if (index == rowIndex) return y;
            y += rowHeight;
        }
    }
    return y;
}

const char* PopupContextMenu::submenuTitle(PopupContextMenuLayout::Submenu submenu) {
    return submenu == PopupContextMenuLayout::Submenu::moveTo ? "Move to" : "Transform";
}

PopupContextMenu::Look PopupContextMenu::look(const PopupContextMenuLayout::Row& row) {
    if (row.isSubmenu()) {
        const std::string title = submenuTitle(row.submenu);
        return {title, title, false, true};
    }
    // A row that is not a submenu must hold an item, as it is read here without a check.
    const PopupContextMenuLayout::Item& item = *row.item;
    Look result{item.title, item.title, false, false};
    const PopupItemAction& action = item.action;
    if (action.kind == PopupItemAction::Kind::transform && action.textTransform == QuickAction::TextTransform::reverse &&
        item.title != "Reverse text") {
        // Only the spoken title changes; the card still shows the item's own title.
        result.spokenTitle = "Reverse text";
    }
    result.isDestructive =
        action.kind == PopupItemAction::Kind::deleteItem || action.kind == PopupItemAction::Kind::deleteSelection;
    return result;
}

std::vector<PopupContextMenu::Line> PopupContextMenu::lines(const PopupContextMenuState& state,
                                                           const Presentation& presentation) {
    std::vector<Line> lines;
    const ContextMenuCardPageKind page = state.page().kind;
    // The role is tested before the page, so a submenu card lists the state's current rows without
    // a filter line, title or separators.
    if (presentation.kind == ContextMenuCardPresentationKind::submenuCard) {
        contextMenuAppendFlat(lines, state);
        return lines;
    }
    if (page == ContextMenuCardPageKind::filtered) {
        lines.push_back(contextMenuPlainLine(Line::Kind::filter, state.filter));
        lines.push_back(contextMenuPlainLine(Line::Kind::separator));
        if (state.rows().empty()) {
            lines.push_back(contextMenuPlainLine(Line::Kind::empty, emptyText(state.filter)));
        } else {
            contextMenuAppendFlat(lines, state);
        }
        return lines;
    }
    // Only the coordinator replaces its content with the submenu's rows. A root card falls through
    // to the grouped list, so the parent menu stays visible beside the submenu card.
    if (page == ContextMenuCardPageKind::submenu && presentation.kind == ContextMenuCardPresentationKind::coordinator) {
        contextMenuAppendFlat(lines, state);
        return lines;
    }
    contextMenuAppendGrouped(lines, state);
    return lines;
}

std::optional<int> PopupContextMenu::highlightedIndex(const PopupContextMenuState& state,
                                                      const Presentation& presentation, bool isRootRow) {
    // While a submenu is open the root card lights the row that opened it. Filtered rows are not
    // root rows and keep the state's highlight.
    if (presentation.kind == ContextMenuCardPresentationKind::rootCard && isRootRow && state.openSubmenu) {
        return state.parentSubmenuRowIndex();
    }
    return state.highlighted;
}

double PopupContextMenu::lineHeight(const Line& line, double rowHeight) {
    return line.kind == Line::Kind::separator ? separatorHeight : rowHeight;
}

std::string PopupContextMenu::emptyText(const std::string& filter) {
    return "No actions match \u201C" + filter + "\u201D";
}

std::string PopupContextMenu::accessibilityLabel(const PopupContextMenuState& state,
                                                 const Presentation& presentation) {
    if (presentation.kind != ContextMenuCardPresentationKind::submenuCard) return "Actions for this clip";
    if (!state.openSubmenu) return "Submenu";
    return submenuTitle(*state.openSubmenu);
}

std::string PopupContextMenu::accessibilityIdentifier(const Presentation& presentation) {
    return presentation.kind == ContextMenuCardPresentationKind::submenuCard ? "popup.context-menu.submenu" : "popup.context-menu";
}

RGBAColor PopupContextMenu::highContrastAccent(const RGBAColor& color, ColorScheme scheme) {
    const double target = scheme == ColorScheme::dark ? 1.0 : 0.0;
    // Moves the colour towards white in the dark scheme or black in the light one, in steps of
    // 1/40, and returns the first candidate that passes, so it changes no more than needed. Step 0
    // is the colour itself, made opaque.
    for (int k = 0; k <= 40; ++k) {
        const double f = k / 40.0;
        const RGBAColor candidate{color.red + (target - color.red) * f, color.green + (target - color.green) * f,
                                  color.blue + (target - color.blue) * f, 1.0};
        const double luminance = candidate.wcagRelativeLuminance();
        if (scheme == ColorScheme::dark) {
            // Luminance 0.3025 gives black text a contrast of 0.3525 / 0.05 = 7.05; the light
            // scheme's limit of 0.0989 gives white text 1.05 / 0.1489, also about 7.05.
            if (contextMenuBlackWins(luminance) && luminance >= 0.3025) return candidate;
        } else if (luminance <= 0.0989 && !contextMenuBlackWins(luminance)) {
            return candidate;
        }
    }
    return {target, target, target, 1.0};
}

RGBAColor PopupContextMenu::resolvedHighlightAccent(ColorScheme scheme, ColorSchemeContrast contrast,
                                                    std::optional<RGBAColor> baseAccent) {
    const RGBAColor accent = baseAccent.value_or(PopupStyles::resolvedAccent(scheme));
    if (contrast == ColorSchemeContrast::increased) return highContrastAccent(accent, scheme);
    return accent;
}

RGBAColor PopupContextMenu::inkOn(const RGBAColor& accent) {
    // The two contrasts are equal at a luminance near 0.179, where (L + 0.05)² reaches 1.05 ×
    // 0.05. A luminance of 0.2 gives 0.0625 and black; 0.15 gives 0.04 and white.
    return contextMenuBlackWins(accent.wcagRelativeLuminance()) ? RGBAColor::blackColor() : RGBAColor::whiteColor();
}

std::optional<RGBAColor> PopupContextMenu::rowForegroundStyle(bool isHighlighted, bool isDestructive,
                                                              ColorScheme scheme, ColorSchemeContrast contrast) {
    // The ink is chosen for the accent after its contrast adjustment, because that step can change
    // whether black or white reads better. It also overrides the destructive red.
    if (isHighlighted) return inkOn(resolvedHighlightAccent(scheme, contrast, std::nullopt));
    if (isDestructive) {
        return scheme == ColorScheme::dark ? RGBAColor{1.0, 0.424, 0.443, 1.0} : RGBAColor{0.753, 0.157, 0.169, 1.0};
    }
    return std::nullopt;
}

std::optional<RGBAColor> PopupContextMenu::submenuChevronStyle(bool isHighlighted, ColorScheme scheme,
                                                               ColorSchemeContrast contrast) {
    if (!isHighlighted) return std::nullopt;
    return inkOn(resolvedHighlightAccent(scheme, contrast, std::nullopt));
}

RGBAColor PopupContextMenu::cardFill(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? RGBAColor{1.0, 1.0, 1.0, 0.12} : RGBAColor{0.946, 0.95, 0.954, 1.0};
}

RGBAColor PopupContextMenu::cardBorder(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? RGBAColor{1.0, 1.0, 1.0, 0.09} : RGBAColor{0.0, 0.0, 0.0, 0.12};
}

} // namespace velmora
