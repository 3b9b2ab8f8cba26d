#pragma once

#include "app/popup/PopupContextMenuLayout.hpp"
#include "app/popup/PopupGeometry.hpp"
#include "app/popup/PopupItemAction.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The right-click (pointer) menu as a value: the laid-out root rows, the two
// submenus, a type-to-filter search over every action, one highlight shared
// by keyboard and pointer, and the spring-loaded mode in which the user holds
// the right button, drags onto a row and releases to choose it. Each operation
// changes the value and says what the caller must do next; the caller keeps
// the value and republishes it only when it changed.
struct PopupContextMenuState {
    using Menu = PopupContextMenuLayout::Menu;
    using Row = PopupContextMenuLayout::Row;
    using Submenu = PopupContextMenuLayout::Submenu;

    // The menu as last laid out by its view, in the anchor's coordinates.
    struct HitGeometry {
        PopupPoint containerOrigin;
        PopupSize containerSize;
        double width = 0;
        // Always positive.
        double rowHeight = 0;
        std::optional<PopupRect> placedRootBoxInContent;
        std::optional<PopupRect> placedSubmenuBoxInContent;
        bool operator==(const HitGeometry&) const = default;
    };

    // What activating a row asks of the caller.
    struct Activation {
        enum class Kind { run, openedSubmenu, nothing };
        Kind kind = Kind::nothing;
        // The action to perform, for `run`.
        PopupItemAction action;

        static Activation run(PopupItemAction action) { return {Kind::run, std::move(action)}; }
        static Activation openedSubmenu() { return {Kind::openedSubmenu, {}}; }
        static Activation nothing() { return {}; }
        bool operator==(const Activation&) const = default;
    };

    // What the end of a spring drag asks of the caller.
    struct SpringRelease {
        enum class Kind { select, stayOpen, close };
        Kind kind = Kind::stayOpen;
        // The chosen row's activation, for `select`.
        Activation activation;

        static SpringRelease select(Activation activation) { return {Kind::select, std::move(activation)}; }
        static SpringRelease stayOpen() { return {}; }
        static SpringRelease close() { return {Kind::close, {}}; }
        bool operator==(const SpringRelease&) const = default;
    };

    // The page the menu shows: the root rows, an open submenu's rows, or the
    // actions matching the filter.
    struct Page {
        enum class Kind { root, submenu, filtered };
        Kind kind = Kind::root;
        Submenu submenu = Submenu::moveTo;
        bool operator==(const Page&) const = default;
    };

    struct Hit {
        std::optional<int> row;
        bool insideMenu = false;
        bool operator==(const Hit&) const = default;
    };

    // Card metrics the hit test shares with the menu's view.
    static constexpr double topPadding = 5;
    static constexpr double separatorHeight = 11;
    static constexpr double bottomPadding = 5;
    static constexpr double edgeInset = 8;

    Menu menu;
    std::vector<PopupItemAction> allActions;
    PopupPoint anchor;
    std::string filter;
    std::optional<Submenu> openSubmenu;
    std::optional<int> highlighted;
    bool highlightCameFromKeyboard = true;
    PopupActionHoverPolicy hoverPolicy;
    // When a click or release last opened or closed a submenu (seconds of uptime).
    std::optional<double> rowsChangedByClickAt;
    std::optional<HitGeometry> hitGeometry;
    bool hasMovedDuringSpringDrag = false;
    bool hasEnteredMenuDuringSpringDrag = false;

    PopupContextMenuState() = default;
    // Lays the actions out as the menu, anchored at the point.
    PopupContextMenuState(std::vector<PopupItemAction> actions, PopupPoint anchor);

    // True when no scalar is a line or paragraph separator, a control,
    // a surrogate, private use or unassigned.
    static bool isFilterText(std::string_view text);

    Page page() const;
    // The rows of the current page.
    std::vector<Row> rows() const;
    // The row a click at this index chooses: on the root panel's rows (`onRootPanel`) a root
    // row unless the menu is filtered, else a row of the current page.
    std::optional<Row> rowAt(int row, bool onRootPanel) const;
    // On a submenu page, the index of that submenu's own row in the root rows.
    std::optional<int> parentSubmenuRowIndex() const;
    Hit hitRow(const PopupPoint& point) const;

    // Pointer over a row of the submenu panel or the filtered list.
    bool hover(int row, const PopupPoint& point);
    // Pointer over a row of the root panel; a submenu row opens its submenu.
    bool hoverRoot(int row, const PopupPoint& point);
    // Up (-1) and Down (+1), wrapping.
    void step(int delta);
    bool deleteBackward();
    void type(const std::string& text);
    // Re-places the highlight after the filter changed.
    void filterChanged();
    bool moveRight();
    // Keyboard callers pass no time, pointer callers the click's.
    bool closeSubmenu(std::optional<double> clickTime);
    Activation activateHighlighted();
    // A click on a root-panel row.
    Activation activateRoot(int row, double at, double doubleClickInterval);
    // A click on a row of the current page (none: the highlighted row).
    Activation activateRow(std::optional<int> row, double at, double doubleClickInterval);
    bool dragSpring(const PopupPoint& point);
    SpringRelease releaseSpring(const PopupPoint& point, std::optional<double> now);

    bool operator==(const PopupContextMenuState&) const = default;

private:
    std::string trimmedFilter() const;
    std::optional<int> rowIndexAtRelativeY(double y, double rowHeight) const;
    PopupRect estimatedRootBox(const HitGeometry& geometry) const;
    bool clickIsTooSoon(double at, double doubleClickInterval) const;
    void openSubmenuFromKeyboard(Submenu submenu, bool highlightFirst);
    void resetHover() { hoverPolicy = {}; }
};

} // namespace velmora
