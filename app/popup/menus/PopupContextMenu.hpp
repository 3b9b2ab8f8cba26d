#pragma once

#include "app/design/DesignEnvironment.hpp"
#include "app/model/color/RGBAColor.hpp"
#include "app/popup/PopupContextMenuState.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// What the right-click menu's card draws, as data: its sizes, the lines of a
// page (scope header, separators, rows, filter line, empty line), how each
// row looks and is spoken, and its colours. The card's view draws exactly
// this, and the menu state's hit test counts with the same metrics.
class PopupContextMenu {
public:
    PopupContextMenu() = delete;

    // At the body text's standard size; both grow and shrink with it.
    static constexpr double baseWidth = 244;
    static constexpr double baseRowHeight = 24;
    static constexpr double verticalPadding = 5;
    static constexpr double separatorHeight = 11;
    static constexpr double cornerRadius = 8;
    static constexpr double rowCornerRadius = 6;
    // The highlight sits this far in from the card's sides.
    static constexpr double rowInset = 4;
    static constexpr double rowPadding = 8;
    static constexpr double textPadding = 12;

    // The three roles one card view plays.
    struct Presentation {
        enum class Kind { rootCard, submenuCard, coordinator };
        Kind kind = Kind::coordinator;
        bool overlapsParent = false;
        bool operator==(const Presentation&) const = default;
    };

    // The root card's natural size for the state's page.
    static PopupSize naturalRootSize(const PopupContextMenuState& state, double width, double rowHeight);
    // A submenu card's size: its rows (at least one) and the padding.
    static PopupSize submenuSize(const PopupContextMenuState& state, double width, double rowHeight);
    // From the root card's top edge to the top of root row `rowIndex`; for a
    // row that does not exist, to the bottom of the last row.
    static double rootRowOffsetFromTop(int rowIndex, const PopupContextMenuLayout::Menu& menu, double rowHeight);

    // How one row shows and is spoken.
    struct Look {
        std::string visibleTitle;
        std::string spokenTitle;
        bool isDestructive = false;
        bool isSubmenu = false;
        bool operator==(const Look&) const = default;
    };
    static Look look(const PopupContextMenuLayout::Row& row);
    // "Move to", "Transform".
    static const char* submenuTitle(PopupContextMenuLayout::Submenu submenu);

    // One line of a card, top to bottom.
    struct Line {
        enum class Kind { scopeHeader, separator, row, filter, empty };
        Kind kind = Kind::row;
        // For a row: its index in the callbacks' terms (a root row's global
        // index, else the index into the state's current rows).
        int index = -1;
        // For a row: whether it is a root row of the grouped list.
        bool isRootRow = false;
        std::optional<PopupContextMenuLayout::Row> row;
        // The scope header's title, or the filter or empty line's text.
        std::string text;
        bool operator==(const Line&) const = default;
    };
    // The lines a card of this presentation shows for the state's page.
    static std::vector<Line> lines(const PopupContextMenuState& state, const Presentation& presentation);
    // Which row a list of lines lights: for the root card's grouped rows the
    // open submenu's own row, else the state's highlight.
    static std::optional<int> highlightedIndex(const PopupContextMenuState& state, const Presentation& presentation,
                                               bool isRootRow);
    // The height of a line.
    static double lineHeight(const Line& line, double rowHeight);
    // "No actions match “…”", quoting the filter as typed.
    static std::string emptyText(const std::string& filter);
    // The card's spoken name and identifier for its presentation.
    static std::string accessibilityLabel(const PopupContextMenuState& state, const Presentation& presentation);
    static std::string accessibilityIdentifier(const Presentation& presentation);

    // Colours. None means the primary text style (for a row) or the glass
    // secondary style (for a chevron).
    static RGBAColor highContrastAccent(const RGBAColor& color, ColorScheme scheme);
    static RGBAColor resolvedHighlightAccent(ColorScheme scheme, ColorSchemeContrast contrast,
                                             std::optional<RGBAColor> baseAccent);
    // Black when black text contrasts at least as well as white on it.
    static RGBAColor inkOn(const RGBAColor& accent);
    static std::optional<RGBAColor> rowForegroundStyle(bool isHighlighted, bool isDestructive, ColorScheme scheme,
                                                       ColorSchemeContrast contrast);
    static std::optional<RGBAColor> submenuChevronStyle(bool isHighlighted, ColorScheme scheme,
                                                        ColorSchemeContrast contrast);
    // The card's opaque fill and its 1-point border.
    static RGBAColor cardFill(ColorScheme scheme);
    static RGBAColor cardBorder(ColorScheme scheme);
};

} // namespace velmora
