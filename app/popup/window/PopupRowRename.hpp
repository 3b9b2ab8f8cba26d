#pragma once

#include <functional>
#include <optional>
#include <string>

namespace velmora {

// What the list tells a row's inline name field: how to commit and cancel, where the
// field is, and whether this row's rename is still the popup's current one.
struct PopupRowRename {
    std::function<void(const std::string&)> onCommit;
    std::function<void()> onCancel;
    std::function<void(bool inWindow)> onFieldInWindow;
    std::function<void()> onKeyboardRefused;
    std::function<bool()> isCurrent;
};

// Turns the name field's key commands and end of editing into exactly one commit or
// cancel; after that nothing more is reported.
class PopupInlineNameCoordinator {
public:
    enum class Command { commit, cancel, other };

    explicit PopupInlineNameCoordinator(PopupRowRename rename) : rename_(std::move(rename)) {}

    // Every update of the row hands the newest callbacks over; the field's text stays.
    void update(PopupRowRename rename) { rename_ = std::move(rename); }
    bool isFinished() const { return finished_; }

    // Return, a line break, Tab and Shift+Tab commit the whole text; Escape cancels.
    // True when the command was handled here.
    bool perform(Command command, const std::string& text);
    // Editing ended some other way (a click elsewhere): what was typed is committed.
    void editingEnded(const std::string& text);
    // Whether the rename still holds the keyboard: not finished and still current.
    bool isRenameCurrent() const;

    const PopupRowRename& rename() const { return rename_; }

private:
    PopupRowRename rename_;
    bool finished_ = false;
};

// Whether the rename field lets the keyboard go now: always once its rename is no
// longer current or the field is leaving its window; otherwise only to a mouse press
// (any button) at most `maximumAge` seconds old.
struct PopupNameFieldKeyboardGuard {
    static constexpr double maximumAge = 1.0;

    struct PointerPress {
        double uptime = 0;
    };

    static bool allowsKeyboardToLeave(bool isRenameCurrent, bool isLeavingWindow,
                                      std::optional<PointerPress> currentPress, double now);
};

} // namespace velmora
