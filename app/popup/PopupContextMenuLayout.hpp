#pragma once

#include "app/popup/PopupItemAction.hpp"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

// Lays out a clip's actions as the right-click menu: up to three groups of
// rows, the "Move to" and "Transform" submenus, the actions the menu leaves to
// the keyboard action panel, and a scope title for a multi-selection. Also
// fixes the order in which the action panel lists the same actions and where
// it draws separators. Pure functions of the action list.
class PopupContextMenuLayout {
public:
    PopupContextMenuLayout() = delete;

    struct Item {
        PopupItemAction action;
        std::string title;

        // The action's identifier.
        std::string id() const;
        bool operator==(const Item&) const = default;
    };

    enum class Submenu { moveTo, transform };
    static const char* rawValue(Submenu submenu);

    // An item row, or a submenu row holding its items.
    struct Row {
        std::optional<Item> item;
        Submenu submenu = Submenu::moveTo;
        std::vector<Item> items;

        static Row itemRow(Item item) { return Row{std::move(item), Submenu::moveTo, {}}; }
        static Row submenuRow(Submenu submenu, std::vector<Item> items) {
            return Row{std::nullopt, submenu, std::move(items)};
        }
        bool isSubmenu() const { return !item.has_value(); }
        // The item's action identifier, or "submenu." and the submenu's raw value.
        std::string id() const;
        bool operator==(const Row&) const = default;
    };

    struct Menu {
        // Never an empty group.
        std::vector<std::vector<Row>> groups;
        // Actions of the input that the menu shows no row for.
        std::vector<PopupItemAction> leftToPalette;
        std::optional<std::string> scopeTitle;

        // Every group's rows, in order; row indexes everywhere index this.
        std::vector<Row> rows() const;
        bool operator==(const Menu&) const = default;
    };

    // The menu for these actions; their order matters only among actions of
    // the same place and for the order of leftToPalette.
    static Menu menu(const std::vector<PopupItemAction>& actions);
    // The same actions in the menu's order, none dropped.
    static std::vector<PopupItemAction> paletteOrder(const std::vector<PopupItemAction>& actions);
    // The indexes (of a list in palette order) before which a separator is drawn.
    static std::set<int> paletteSeparators(const std::vector<PopupItemAction>& actions);
};

} // namespace velmora
