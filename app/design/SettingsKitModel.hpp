#pragma once

#include "app/design/VLFont.hpp"

#include <functional>
#include <optional>
#include <string>

namespace velmora {

// The settings form kit: the fixed metrics, the ones left
// to the implementer (marked so), and the little logic of the rows. The widgets are in
// app/design/views/SettingsComponents.
namespace SettingsMetrics {
// SettingsCard.
inline constexpr double cardPadding = 16;
inline constexpr double cardCornerRadius = 16;
inline constexpr double cardBorderWidth = 1;
inline constexpr double cardSpacing = 0;

// The grouped form (its look is ours: only the card's metrics are fixed).
inline constexpr double formMargin = 20;
inline constexpr double sectionSpacing = 22;
inline constexpr double sectionCornerRadius = 10;
inline constexpr double sectionHeaderSpacing = 6;
inline constexpr double sectionFooterSpacing = 6;
inline constexpr double sectionHeaderInset = 2;
inline constexpr double rowHorizontalPadding = 12;
inline constexpr double rowVerticalPadding = 9;
// A card's rows have no padding of their own; they are spaced by this.
inline constexpr double cardRowVerticalPadding = 6;
// Between a row's label and its control (left to the implementer).
inline constexpr double labelControlSpacing = 16;

// SettingLabel and SettingInfoButton (the settings window's kit).
inline constexpr double labelImageWidth = 20;
inline constexpr double labelSpacing = 8;
inline constexpr double labelLineSpacing = 2;
inline constexpr double labelTitleSpacing = 4;
inline constexpr double infoButtonMinimumSize = 28;
inline constexpr double infoPopoverWidth = 280;
inline constexpr double infoPopoverSpacing = 6;
inline constexpr double infoPopoverInset = 12;

// SettingsEmptyState and SettingsLoadingState.
inline constexpr double emptyStateSpacing = 8;
inline constexpr double emptyStateVerticalPadding = 16;
inline constexpr double loadingStateSpacing = 8;
// The small spinner (left to the implementer).
inline constexpr double spinnerSize = 16;

// The mini switch of SettingsToggleRow (left to the implementer).
inline constexpr double switchWidth = 28;
inline constexpr double switchHeight = 16;

// vlRoundedTextFieldStyle (left to the implementer on Linux).
inline constexpr double fieldCornerRadius = 6;
inline constexpr double fieldHorizontalPadding = 7;
inline constexpr double fieldVerticalPadding = 4;

// The section header's font (left to the implementer: the grouped form's header).
inline constexpr FontSpec sectionHeaderFont = FontSpec::style(TextStyle::headline);
} // namespace SettingsMetrics

// What a section shows around its rows.
struct SettingsSectionModel {
    std::optional<std::string> title;
    // Whether a footer was given. A footer that is an absent optional counts as none; one that
    // draws nothing (an empty text) still gets a footer area.
    bool hasFooter = false;

    bool hasHeader() const { return title.has_value(); }
    // Only a titled section can be scrolled to.
    bool isScrollAnchor() const { return title.has_value(); }
};

// The switch of `SettingsToggleRow`, bound to a setting owned by the caller.
// Reading gives the setting; the user's flips write it first and then record a settings change,
// on every flip whether or not the value differs. Changes the caller makes to the setting itself
// go around this and record nothing.
class SettingsToggleBinding {
public:
    SettingsToggleBinding(std::function<bool()> get, std::function<void(bool)> set)
        : get_(std::move(get)), set_(std::move(set)) {}

    bool isOn() const { return get_ ? get_() : false; }
    void userFlip(bool value) const;

private:
    std::function<bool()> get_;
    std::function<void(bool)> set_;
};

} // namespace velmora
