/*
 * Works out which rows are showing, which one is highlighted and what a key, hover, click or drag
 * does to them. A row index refers to the page that page() derives from filter and openSubmenu,
 * except in the root-panel methods, which index the root rows while no filter is set. Because
 * highlighted is a bare index, an operation that changes the page has to re-place or clear it in
 * the same step. Clicks that open or close a submenu stamp rowsChangedByClickAt, and later clicks
 * are checked against it.
 */
#include "app/popup/PopupContextMenuState.hpp"

#include "app/popup/PopupItemActionCatalogue.hpp"
#include "app/popup/PopupKeyboardHandler.hpp"
#include "app/search/SearchText.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Empty text also counts as only spaces, so type() ignores it while the filter is blank.
bool menuStateIsOnlySpaces(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

// The whole rows of `height` below `offset`, when it is not negative and lies
// within `count` rows.
std::optional<int> menuStateRowAt(double offset, double height, std::size_t count) {
    if (offset < 0 || height <= 0) return std::nullopt;
    // With rows 20 high, an offset of 45 gives 2.25 and so row 2. The comparison with count is
    // made on the double, so a huge offset is rejected before the cast to int.
    const double index = std::floor(offset / height);
    if (index >= static_cast<double>(count)) return std::nullopt;
    return static_cast<int>(index);
}

} // namespace

// The member order in the struct matters here: menu is declared before allActions, so the layout
// reads the actions before they are moved away.
PopupContextMenuState::PopupContextMenuState(std::vector<PopupItemAction> actions, PopupPoint anchorPoint)
    : menu(PopupContextMenuLayout::menu(actions)), allActions(std::move(actions)), anchor(anchorPoint) {}

bool PopupContextMenuState::isFilterText(std::string_view text) { return PopupKeyboardHandler::isFilterText(text); }

std::string PopupContextMenuState::trimmedFilter() const { return Text::trimmingSpaces(filter); }

// A filter takes precedence over an open submenu. openSubmenu stays set while the user searches,
// so code that needs the visible page must ask here and not test openSubmenu alone.
PopupContextMenuState::Page PopupContextMenuState::page() const {
    if (!trimmedFilter().empty()) return {Page::Kind::filtered, Submenu::moveTo};
    if (openSubmenu) return {Page::Kind::submenu, *openSubmenu};
    return {};
}

std::vector<PopupContextMenuState::Row> PopupContextMenuState::rows() const {
    const Page current = page();
    switch (current.kind) {
    case Page::Kind::root:
        return menu.rows();
    case Page::Kind::submenu: {
        std::vector<Row> items;
        // Root rows come back flattened across groups, so the submenu's row is found by its kind.
        // If the menu has no such row the page is simply empty.
        for (const Row& row : menu.rows()) {
            if (!row.isSubmenu() || row.submenu != current.submenu) continue;
            for (const auto& item : row.items) items.push_back(Row::itemRow(item));
            break;
        }
        return items;
    }
    case Page::Kind::filtered: {
        const std::string needle = trimmedFilter();
        std::vector<Row> matches;
        // The search runs over the full action list and not the laid-out rows, so it also finds
        // submenu items and actions the menu left out. Matches keep the order of the input.
        for (const PopupItemAction& action : allActions) {
            std::string title = PopupItemActionCatalogue::title(action);
            if (!SearchText::localizedCaseInsensitiveContains(title, needle)) continue;
            matches.push_back(Row::itemRow({action, std::move(title)}));
        }
        return matches;
    }
    }
    return {};
}

// The index counts through all groups without separators, which is the numbering highlighted uses
// on the root page.
std::optional<int> PopupContextMenuState::parentSubmenuRowIndex() const {
    const Page current = page();
    if (current.kind != Page::Kind::submenu) return std::nullopt;
    const std::vector<Row> root = menu.rows();
    for (std::size_t i = 0; i < root.size(); ++i) {
        if (root[i].isSubmenu() && root[i].submenu == current.submenu) return static_cast<int>(i);
    }
    return std::nullopt;
}

std::optional<int> PopupContextMenuState::rowIndexAtRelativeY(double y, double rowHeight) const {
    const Page current = page();
    if (current.kind == Page::Kind::filtered) {
        // The list starts below one row of filter text and a separator. With rows 20 high that is
        // 5 + 20 + 11 = 36, so y = 60 falls in row 1.
        const double begin = topPadding + rowHeight + separatorHeight;
        return menuStateRowAt(y - begin, rowHeight, rows().size());
    }
    if (current.kind == Page::Kind::submenu) {
        return menuStateRowAt(y - topPadding, rowHeight, rows().size());
    }
    // Root rows are walked one by one because separators shift them. With 20-high rows, no title
    // and groups of two and one, the rows start at 5, 25 and 56; y = 50 lies on the separator and
    // gives no row.
    double cursor = topPadding + (menu.scopeTitle ? rowHeight + separatorHeight : 0);
    int index = 0;
    for (std::size_t group = 0; group < menu.groups.size(); ++group) {
        if (group > 0) cursor += separatorHeight;
        for (std::size_t row = 0; row < menu.groups[group].size(); ++row, ++index) {
            if (y >= cursor && y < cursor + rowHeight) return index;
            cursor += rowHeight;
        }
    }
    return std::nullopt;
}

// Predicts the root card's box, relative to the container, for hit tests made before the view has
// reported a placed box. The height must add up the same paddings, separators and title row that
// rowIndexAtRelativeY walks, or the two would disagree about where rows lie.
PopupRect PopupContextMenuState::estimatedRootBox(const HitGeometry& geometry) const {
    const double h = geometry.rowHeight;
    // Taking at least edgeInset keeps the right and bottom limits from falling below the left and
    // top ones in a tiny container, so width and height cannot turn negative through them.
    const double right = std::max(geometry.containerSize.width - edgeInset, edgeInset);
    const double bottom = std::max(geometry.containerSize.height - edgeInset, edgeInset);
    const double title = menu.scopeTitle ? 1 : 0;
    const double groups = static_cast<double>(menu.groups.size());
    const double rowCount = static_cast<double>(menu.rows().size());
    const double menuHeight =
        separatorHeight * (std::max(groups - 1, 0.0) + title) + h * (rowCount + title) + topPadding + bottomPadding;
    const PopupPoint relative{anchor.x - geometry.containerOrigin.x, anchor.y - geometry.containerOrigin.y};

    const double width = std::min(right - edgeInset, geometry.width);
    const double x0 = std::min(right, std::max(relative.x, edgeInset));
    double x = edgeInset;
    // The card opens to the right of the anchor if it fits, else to its left, else against the
    // edge of the roomier side. With a right limit of 392 and a width of 200, an anchor at 300
    // gives x = 100.
    if (x0 + width <= right) {
        x = x0;
    } else if (x0 - width >= edgeInset) {
        x = x0 - width;
    } else if (right - x0 >= x0 - edgeInset) {
        x = right - width;
    }

    const double height = std::min(bottom - edgeInset, menuHeight);
    const double y0 = std::min(bottom, std::max(relative.y, edgeInset));
    PopupRect box{{x, y0}, {width, height}};
    if (y0 + height <= bottom) return box;
    // Vertically the card flips above the anchor when it does not fit below. If neither side holds
    // it, it is shortened to the larger side instead of being shifted over the anchor.
    if (y0 - height >= edgeInset) {
        box.origin.y = y0 - height;
    } else if (bottom - y0 >= y0 - edgeInset) {
        box.size.height = bottom - y0;
    } else {
        box.origin.y = edgeInset;
        box.size.height = y0 - edgeInset;
    }
    return box;
}

PopupContextMenuState::Hit PopupContextMenuState::hitRow(const PopupPoint& point) const {
    if (!hitGeometry || hitGeometry->containerSize.width <= 0 || hitGeometry->containerSize.height <= 0) return {};
    const HitGeometry& geometry = *hitGeometry;
    // The page decides which panel's rows an index may refer to. On a submenu page the root panel
    // counts as inside the menu but yields no row, since its index would be read against the
    // submenu's items.
    const bool onSubmenuPage = page().kind == Page::Kind::submenu;
    const auto& submenuBox = geometry.placedSubmenuBoxInContent;
    const auto& rootBox = geometry.placedRootBoxInContent;
    if (submenuBox && onSubmenuPage && submenuBox->contains(point)) {
        return {rowIndexAtRelativeY(point.y - submenuBox->minY(), geometry.rowHeight), true};
    }
    if (rootBox && rootBox->contains(point)) {
        if (onSubmenuPage) return {std::nullopt, true};
        return {rowIndexAtRelativeY(point.y - rootBox->minY(), geometry.rowHeight), true};
    }
    // Once either panel has a placed box, the estimate is no longer consulted and a point outside
    // the boxes is a miss.
    if (rootBox || submenuBox) return {};
    const PopupRect estimate = estimatedRootBox(geometry);
    const PopupPoint relative{point.x - geometry.containerOrigin.x, point.y - geometry.containerOrigin.y};
    if (!estimate.contains(relative)) return {};
    if (onSubmenuPage) return {std::nullopt, true};
    return {rowIndexAtRelativeY(relative.y - estimate.minY(), geometry.rowHeight), true};
}

// Returns true only when the highlight or its source changed. The row range is tested first, so a
// stale index never reaches the hover policy.
bool PopupContextMenuState::hover(int row, const PopupPoint& point) {
    if (row < 0 || row >= static_cast<int>(rows().size())) return false;
    if (!hoverPolicy.admits(point)) return false;
    if (highlighted == row && !highlightCameFromKeyboard) return false;
    highlighted = row;
    highlightCameFromKeyboard = false;
    return true;
}

bool PopupContextMenuState::hoverRoot(int row, const PopupPoint& point) {
    if (page().kind == Page::Kind::filtered) return hover(row, point);
    const std::vector<Row> root = menu.rows();
    if (row < 0 || row >= static_cast<int>(root.size())) return false;
    if (!hoverPolicy.admits(point)) return false;
    const Row& target = root[static_cast<std::size_t>(row)];
    if (target.isSubmenu()) {
        // Hovering the row of the submenu that is already open changes nothing, which keeps the
        // highlight inside that submenu.
        if (openSubmenu == target.submenu) return false;
        openSubmenu = target.submenu;
        highlighted.reset();
        highlightCameFromKeyboard = false;
        // Clearing the click time lets a click on the newly shown items count at once, as the
        // submenu was opened by hovering and not by a first click.
        rowsChangedByClickAt.reset();
        return true;
    }
    if (!openSubmenu && highlighted == row && !highlightCameFromKeyboard) return false;
    // Reaching an ordinary root row closes an open submenu, so the highlight index refers to the
    // root rows again.
    openSubmenu.reset();
    highlighted = row;
    highlightCameFromKeyboard = false;
    return true;
}

void PopupContextMenuState::step(int delta) {
    const int count = static_cast<int>(rows().size());
    if (count == 0) return;
    if (!highlighted || *highlighted < 0 || *highlighted >= count) {
        highlighted = delta <= 0 ? count - 1 : 0;
    } else {
        // Adding count before the second remainder handles a negative step: from row 0 of 3, a
        // delta of -1 gives (-1 + 3) % 3 = 2.
        highlighted = ((*highlighted + delta) % count + count) % count;
    }
    highlightCameFromKeyboard = true;
    resetHover();
}

bool PopupContextMenuState::deleteBackward() {
    if (filter.empty()) return false;
    // The cut is made by character count and not by bytes, so a multi-byte character is not split.
    filter = Text::prefix(filter, Text::characterCount(filter) - 1);
    filterChanged();
    return true;
}

void PopupContextMenuState::type(const std::string& text) {
    // Leading spaces are dropped so that they cannot start a search; once the filter has other
    // text, spaces are kept and can separate words.
    if (trimmedFilter().empty() && menuStateIsOnlySpaces(text)) return;
    filter += text;
    filterChanged();
}

void PopupContextMenuState::filterChanged() {
    if (!trimmedFilter().empty()) {
        highlighted = rows().empty() ? std::nullopt : std::optional<int>(0);
    } else {
        // Without visible filter text the menu returns to the root page, so leftover spaces and a
        // submenu opened before the search are both cleared.
        filter.clear();
        openSubmenu.reset();
        highlighted.reset();
    }
    highlightCameFromKeyboard = true;
    resetHover();
}

void PopupContextMenuState::openSubmenuFromKeyboard(Submenu submenu, bool highlightFirst) {
    openSubmenu = submenu;
    // openSubmenu must be set before this line, because rows() then lists the submenu's items and
    // an empty submenu gets no highlight.
    highlighted = highlightFirst && !rows().empty() ? std::optional<int>(0) : std::nullopt;
    highlightCameFromKeyboard = true;
    resetHover();
}

bool PopupContextMenuState::moveRight() {
    if (page().kind != Page::Kind::root || !highlighted) return false;
    const std::vector<Row> root = menu.rows();
    if (*highlighted < 0 || *highlighted >= static_cast<int>(root.size())) return false;
    const Row& row = root[static_cast<std::size_t>(*highlighted)];
    if (!row.isSubmenu()) return false;
    openSubmenuFromKeyboard(row.submenu, true);
    rowsChangedByClickAt.reset();
    return true;
}

bool PopupContextMenuState::closeSubmenu(std::optional<double> clickTime) {
    if (!openSubmenu || page().kind != Page::Kind::submenu) return false;
    // The parent row has to be looked up before openSubmenu is reset, since the lookup answers
    // only on a submenu page.
    const std::optional<int> parent = parentSubmenuRowIndex();
    openSubmenu.reset();
    highlighted = parent;
    highlightCameFromKeyboard = true;
    resetHover();
    // A keyboard close passes no time and so clears the guard against quick clicks, while a
    // pointer close restarts it.
    rowsChangedByClickAt = clickTime;
    return true;
}

std::optional<PopupContextMenuState::Row> PopupContextMenuState::rowAt(int row, bool onRootPanel) const {
    const std::vector<Row> shown = onRootPanel && page().kind != Page::Kind::filtered ? menu.rows() : rows();
    if (row < 0 || row >= static_cast<int>(shown.size())) return std::nullopt;
    return shown[static_cast<std::size_t>(row)];
}

PopupContextMenuState::Activation PopupContextMenuState::activateHighlighted() {
    // The rows are a local copy, so the row reference stays valid while opening the submenu
    // changes the state.
    const std::vector<Row> current = rows();
    if (!highlighted || *highlighted < 0 || *highlighted >= static_cast<int>(current.size())) {
        return Activation::nothing();
    }
    const Row& row = current[static_cast<std::size_t>(*highlighted)];
    if (row.item) return Activation::run(row.item->action);
    openSubmenuFromKeyboard(row.submenu, true);
    rowsChangedByClickAt.reset();
    return Activation::openedSubmenu();
}

// Guards against the second half of a double-click landing on rows the first half just changed.
// With an interval of 0.5, a change at 10.0 blocks a click at 10.3 but not one at 10.5.
bool PopupContextMenuState::clickIsTooSoon(double at, double doubleClickInterval) const {
    return rowsChangedByClickAt && doubleClickInterval > at - *rowsChangedByClickAt;
}

PopupContextMenuState::Activation PopupContextMenuState::activateRoot(int row, double at, double doubleClickInterval) {
    if (page().kind == Page::Kind::filtered) return activateRow(row, at, doubleClickInterval);
    const std::vector<Row> root = menu.rows();
    if (row < 0 || row >= static_cast<int>(root.size())) return Activation::nothing();
    const Row& target = root[static_cast<std::size_t>(row)];
    // An ordinary root action runs without the interval check; only the opening and closing of
    // submenus is held back here.
    if (target.item) return Activation::run(target.item->action);
    if (clickIsTooSoon(at, doubleClickInterval)) return Activation::nothing();
    if (openSubmenu != target.submenu) {
        openSubmenu = target.submenu;
        highlighted.reset();
        highlightCameFromKeyboard = false;
        rowsChangedByClickAt = at;
        return Activation::openedSubmenu();
    }
    // A later click on the row of the open submenu closes it. The interval check above keeps a
    // double-click from opening and closing it in one go.
    closeSubmenu(at);
    return Activation::nothing();
}

PopupContextMenuState::Activation PopupContextMenuState::activateRow(std::optional<int> row, double at,
                                                                     double doubleClickInterval) {
    if (!row) return activateHighlighted();
    if (clickIsTooSoon(at, doubleClickInterval)) return Activation::nothing();
    const std::vector<Row> current = rows();
    if (*row < 0 || *row >= static_cast<int>(current.size())) return Activation::nothing();
    const Row& target = current[static_cast<std::size_t>(*row)];
    if (target.item) return Activation::run(target.item->action);
    openSubmenuFromKeyboard(target.submenu, false);
    rowsChangedByClickAt = at;
    return Activation::openedSubmenu();
}

// The result reports a change of the highlight or of its source, not of the two drag flags.
bool PopupContextMenuState::dragSpring(const PopupPoint& point) {
    if (!hasMovedDuringSpringDrag) {
        // Until the pointer has moved far enough from the anchor, the drag is ignored, so a small
        // jitter during a plain right-click chooses nothing. The flag then stays set until
        // release, even if the pointer returns.
        if (!anchor.isAtLeast(PopupActionHoverPolicy::movementThreshold, point)) return false;
        hasMovedDuringSpringDrag = true;
    }
    const Hit hit = hitRow(point);
    if (hit.insideMenu) hasEnteredMenuDuringSpringDrag = true;
    const int count = static_cast<int>(rows().size());
    if (hit.row && *hit.row < count) {
        const bool changed = highlighted != hit.row || highlightCameFromKeyboard;
        highlighted = hit.row;
        highlightCameFromKeyboard = false;
        return changed;
    }
    if (!highlighted) return false;
    // A separator or padding inside the menu clears the highlight, and so does leaving the menu
    // after having entered it. Before the first entry the highlight is kept and only stops
    // counting as keyboard-made.
    if (hit.insideMenu || hasEnteredMenuDuringSpringDrag) {
        highlighted.reset();
        return true;
    }
    const bool wasKeyboard = highlightCameFromKeyboard;
    highlightCameFromKeyboard = false;
    return wasKeyboard;
}

PopupContextMenuState::SpringRelease PopupContextMenuState::releaseSpring(const PopupPoint& point,
                                                                          std::optional<double> now) {
    // The release point is handled as a last drag step, so the choice matches where the button
    // went up. The entered flag is read before the reset because the decision below needs it.
    dragSpring(point);
    const std::optional<int> chosen = highlighted;
    const bool inside = hitRow(point).insideMenu;
    const bool entered = hasEnteredMenuDuringSpringDrag;
    hasMovedDuringSpringDrag = false;
    hasEnteredMenuDuringSpringDrag = false;
    // With nothing chosen, the menu closes only if the drag entered it and ended outside. A plain
    // right-click with no highlight therefore leaves it open.
    if (!chosen) return entered && !inside ? SpringRelease::close() : SpringRelease::stayOpen();
    const std::vector<Row> current = rows();
    if (*chosen < 0 || *chosen >= static_cast<int>(current.size())) return SpringRelease::select(Activation::nothing());
    const Row& row = current[static_cast<std::size_t>(*chosen)];
    if (row.item) return SpringRelease::select(Activation::run(row.item->action));
    openSubmenuFromKeyboard(row.submenu, false);
    rowsChangedByClickAt = now;
    return SpringRelease::select(Activation::openedSubmenu());
}

} // namespace velmora
