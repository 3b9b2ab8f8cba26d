#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velmora {

// One entry of the tray menu as plain data: the Qt view builds its menu from
// it and nothing else. An item without an action is an information line and
// is shown disabled; an item with an action is enabled unless `enabled` says
// otherwise. A submenu's parent has no action.
struct StatusMenuItem {
    enum class Kind { command, information, separator, submenu };

    Kind kind = Kind::command;
    std::string title;
    // A second, smaller line under the title.
    std::string subtitle;
    std::string toolTip;
    // "Ctrl+Q" style shortcut text shown beside the title; the key works while the menu is open.
    std::string shortcut;
    // A count shown as a round badge (0: none).
    int badgeCount = 0;
    bool enabled = true;
    std::function<void()> action;
    std::vector<StatusMenuItem> submenu;

    bool isEnabled() const { return kind == Kind::submenu || (action && enabled); }

    static StatusMenuItem command(std::string title, std::function<void()> action, bool enabled = true) {
        StatusMenuItem item;
        item.title = std::move(title);
        item.action = std::move(action);
        item.enabled = enabled;
        return item;
    }
    static StatusMenuItem information(std::string title, std::string subtitle = {}) {
        StatusMenuItem item;
        item.kind = Kind::information;
        item.title = std::move(title);
        item.subtitle = std::move(subtitle);
        return item;
    }
    static StatusMenuItem separator() {
        StatusMenuItem item;
        item.kind = Kind::separator;
        return item;
    }
    static StatusMenuItem parent(std::string title, std::vector<StatusMenuItem> submenu) {
        StatusMenuItem item;
        item.kind = Kind::submenu;
        item.title = std::move(title);
        item.submenu = std::move(submenu);
        return item;
    }
};

struct StatusMenu {
    // "system", "light" or "dark".
    std::string appearance = "system";
    std::vector<StatusMenuItem> items;
};

} // namespace velmora
