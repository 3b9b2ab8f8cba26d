/*
 * Works out what one row of a single-choice list shows and whether a click on it counts, from the
 * row's fields and the environment on each call. choose leaves isSelected as it is, so a new
 * selection has to come from the caller's action.
 */
#include "app/design/SettingsChoiceRowModel.hpp"

#include "app/design/SettingsTelemetry.hpp"
#include "app/design/VLColors.hpp"

namespace velmora {

std::string_view SettingsChoiceRowModel::markSymbol() const {
    return isSelected ? "largecircle.fill.circle" : "circle";
}

ForegroundStyle SettingsChoiceRowModel::markStyle(const DesignEnvironment& environment) const {
    // A selected row that is disabled loses the accent but keeps its filled mark, since markSymbol
    // looks at the selection alone.
    if (isSelected && isEnabled) {
        return ForegroundStyle::of(SettingsTheme::accent(environment.colorScheme, environment.contrast));
    }
    return VLSecondaryText::resolve(environment);
}

ForegroundStyle SettingsChoiceRowModel::titleStyle(const DesignEnvironment& environment) const {
    if (isEnabled) return ForegroundStyle::hierarchical(HierarchyLevel::primary);
    return VLSecondaryText::resolve(environment);
}

std::optional<std::string> SettingsChoiceRowModel::secondaryLine() const {
    // A reason that is given but empty still replaces the subtitle.
    if (!isEnabled && disabledReason) return disabledReason;
    return subtitle;
}

std::string SettingsChoiceRowModel::accessibilityValue() const {
    return secondaryLine().value_or(std::string());
}

bool SettingsChoiceRowModel::choose(const std::function<void()>& action) const {
    // A disabled button does not react to clicks at all.
    if (isSelected || !isEnabled) return false;
    SettingsTelemetry::recordSettingsChanged();
    if (action) action();
    return true;
}

} // namespace velmora
