#pragma once

#include "app/design/DesignEnvironment.hpp"
#include "app/design/VLTextStyles.hpp"

#include <functional>
#include <optional>
#include <string>

namespace velmora {

// One option of a single-choice list. The widget is app/design/views/SettingsChoiceRow;
// everything it decides is here.
struct SettingsChoiceRowModel {
    std::string title;
    std::optional<std::string> subtitle;
    // Why the option cannot be chosen; shown instead of `subtitle` while the row is disabled.
    std::optional<std::string> disabledReason;
    std::optional<std::string> info;
    bool isSelected = false;
    bool isEnabled = true;

    static constexpr double markWidth = 20;
    static constexpr double spacing = 8;
    static constexpr double lineSpacing = 2;
    static constexpr double titleSpacing = 4;

    // "largecircle.fill.circle" when selected, "circle" otherwise.
    std::string_view markSymbol() const;
    // The accent when selected and enabled, the secondary text style otherwise.
    ForegroundStyle markStyle(const DesignEnvironment& environment) const;
    // The primary level when enabled, the secondary text style when not.
    ForegroundStyle titleStyle(const DesignEnvironment& environment) const;
    // `disabledReason` when disabled and given, else `subtitle`; none with neither.
    std::optional<std::string> secondaryLine() const;
    // The accessibility value: the secondary line, or the empty string.
    std::string accessibilityValue() const;

    // The button's action. Nothing happens on a selected (or disabled) row; otherwise the
    // settings change is recorded, then `action` is called.
    bool choose(const std::function<void()>& action) const;
};

} // namespace velmora
