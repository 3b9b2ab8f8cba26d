// The right-click menu's card as data: sizes, row offsets, the lines of each
// page per presentation, how rows look and are spoken, and the colours.

#include "app/popup/PopupItemActionCatalogue.hpp"
#include "app/popup/chrome/PopupStyles.hpp"
#include "app/popup/menus/PopupContextMenu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using Card = PopupContextMenu;
using State = PopupContextMenuState;
using Kind = PopupItemAction::Kind;
using LineKind = Card::Line::Kind;
using Presentation = Card::Presentation;

// Root rows in three groups: 0 Paste, 1 Copy | 2 Pin, 3 Move to (Home, Work)
// | 4 Transform (UPPERCASE, esreveR), 5 Delete.
State cardState() {
    // Eight actions make six root rows: the two categories fold into the Move to row and the two
    // transforms into the Transform row.
    return State({PopupItemAction::plain(Kind::paste), PopupItemAction::plain(Kind::copy),
                  PopupItemAction::togglePin(false), PopupItemAction::assignCategory("Home"),
                  PopupItemAction::assignCategory("Work"),
                  PopupItemAction::transform(QuickAction::TextTransform::uppercase),
                  PopupItemAction::transform(QuickAction::TextTransform::reverse),
                  PopupItemAction::plain(Kind::deleteItem)},
                 {50, 50});
}

// A selection of three: the menu carries a scope title.
State scopedCardState() {
    // Four actions make three rows, since the plain paste gets none beside pasteSelection.
    return State({PopupItemAction::pasteSelection(3), PopupItemAction::plain(Kind::paste),
                  PopupItemAction::togglePin(false), PopupItemAction::deleteSelection(3)},
                 {50, 50});
}

// One word per line: "header", "sep", "filter", "empty", or a row's index and id.
std::vector<std::string> cardLineWords(const std::vector<Card::Line>& lines) {
    std::vector<std::string> words;
    for (const Card::Line& line : lines) {
        switch (line.kind) {
        case LineKind::scopeHeader:
            words.push_back("header " + line.text);
            break;
        case LineKind::separator:
            words.push_back("sep");
            break;
        case LineKind::filter:
            words.push_back("filter " + line.text);
            break;
        case LineKind::empty:
            words.push_back("empty " + line.text);
            break;
        case LineKind::row:
            // The index counts rows only, not separators or headers. "root" marks the rows of the
            // root page; those of a submenu or of filter results go without it, and their indexes
            // start again at 0.
            words.push_back(std::to_string(line.index) + (line.isRootRow ? " root " : " ") + line.row->id());
            break;
        }
    }
    return words;
}

TEST(MenuCardTests, RootSizesCountRowsSeparatorsHeaderAndPadding) {
    struct Case {
        const char* name;
        State state;
        double expectedHeight;
    };
    State filtered = cardState();
    filtered.type("p");
    State unmatched = cardState();
    unmatched.type("zz");
    State spaces = cardState();
    spaces.filter = "   ";
    // A line is 24 high, a separator 11, and the padding 10 for top and bottom together. Six rows
    // in three groups come to 144 + 22 + 10 = 176. Filter results are not grouped, so they have
    // just the one separator below the filter line; without a match the empty line takes a row's
    // place, giving 48 + 11 + 10 = 69.
    const std::vector<Case> cases = {
        {"six rows in three groups", cardState(), 24 * 6 + 11 * 2 + 10},
        {"a scope title adds its row and a separator", scopedCardState(), 24 * (3 + 1) + 11 * (2 + 1) + 10},
        {"no groups, no title", State({}, {0, 0}), 10},
        {"filter results: the filter line, a separator and the matches", filtered,
         24.0 * (static_cast<double>(filtered.rows().size()) + 1) + 11 + 10},
        {"no match still counts one line", unmatched, 24 * 2 + 11 + 10},
        {"only spaces is the root page", spaces, 24 * 6 + 11 * 2 + 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Card::naturalRootSize(c.state, 244, 24), (PopupSize{244, c.expectedHeight}));
        // Adds up the lines as they are drawn, starting from both paddings, and must reach the
        // size computed above. If only one of the two learned of a new kind of line, the card
        // would be cut off or leave a gap.
        double drawn = 2 * Card::verticalPadding;
        for (const Card::Line& line : Card::lines(c.state, {Presentation::Kind::coordinator, true})) {
            drawn += Card::lineHeight(line, 24);
        }
        EXPECT_EQ(drawn, c.expectedHeight) << "the lines drawn fill the size";
    }
    State submenu = cardState();
    submenu.openSubmenu = PopupContextMenuLayout::Submenu::moveTo;
    // Only the open submenu's items count: two categories give 48 + 10 = 58.
    EXPECT_EQ(Card::submenuSize(submenu, 244, 24), (PopupSize{244, 24 * 2 + 10}));
    submenu.openSubmenu.reset();
    // With no submenu open there is nothing to list, and the height still allows for one row: 24 +
    // 10 = 34.
    EXPECT_EQ(Card::submenuSize(State({}, {0, 0}), 244, 24), (PopupSize{244, 24 + 10})) << "at least one row";
}

TEST(MenuCardTests, RootRowOffsetsAgreeWithTheHitTest) {
    const State state = cardState();
    // 5 for the top padding, then 24 for each row and 11 for each separator above: row 2 starts at
    // 5 + 48 + 11 = 64, and row 4 at 5 + 96 + 22 = 123.
    const std::vector<double> expected = {5, 29, 64, 88, 123, 147};
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Card::rootRowOffsetFromTop(row, state.menu, 24), expected[static_cast<std::size_t>(row)]);
    }
    // An index beyond the rows is accepted and gives the end of row 5, 147 + 24 = 171.
    EXPECT_EQ(Card::rootRowOffsetFromTop(99, state.menu, 24), 171) << "past the last row: its bottom edge";
    EXPECT_EQ(Card::rootRowOffsetFromTop(0, scopedCardState().menu, 24), 5 + 24 + 11) << "below the scope header";
    // With no rows only the top padding remains.
    EXPECT_EQ(Card::rootRowOffsetFromTop(0, State({}, {0, 0}).menu, 24), 5);

    // The state's hit test finds each row at the offset the card draws it.
    State placed = cardState();
    State::HitGeometry geometry;
    geometry.containerSize = {800, 600};
    geometry.width = 244;
    geometry.rowHeight = 24;
    // The hit test gets the box at the card's natural size, with its corner at (100, 100), so a
    // row's top in the container is 100 plus its offset.
    geometry.placedRootBoxInContent = PopupRect{{100, 100}, Card::naturalRootSize(placed, 244, 24)};
    placed.hitGeometry = geometry;
    for (int row = 0; row < 6; ++row) {
        const double top = 100 + Card::rootRowOffsetFromTop(row, placed.menu, 24);
        // One unit below its top edge a point already belongs to the row: row 2 is tried at 100 +
        // 64 + 1 = 165. If the two sides disagreed on a separator's height, the rows after it
        // would no longer match.
        EXPECT_EQ(placed.hitRow({150, top + 1}).row, row);
    }
}

TEST(MenuCardTests, LinesOfEachPageAndPresentation) {
    struct Case {
        const char* name;
        State state;
        Presentation presentation;
        std::vector<std::string> expected;
    };
    State moveTo = cardState();
    moveTo.openSubmenu = PopupContextMenuLayout::Submenu::moveTo;
    State typed = cardState();
    typed.type("  Pa");
    State unmatched = cardState();
    unmatched.type("zz ");
    // The coordinator has a single page, so an open submenu takes the place of the root rows. The
    // other two presentations share the work: the root card keeps the root rows and the submenu
    // card lists the submenu's items.
    const Presentation coordinator{Presentation::Kind::coordinator, true};
    const Presentation rootCard{Presentation::Kind::rootCard, false};
    const Presentation submenuCard{Presentation::Kind::submenuCard, false};
    const std::vector<std::string> grouped = {
        "0 root paste", "1 root copy", "sep", "2 root togglePin", "3 root submenu.moveTo", "sep",
        "4 root submenu.transform", "5 root delete"};
    // Matching ignores case and the spaces around the filter, while the shown text keeps both: "
    // Pa" finds Paste, and its filter line still has the two leading spaces. The empty line quotes
    // the trailing space of "zz " in the same way.
    const std::vector<Case> cases = {
        {"the root page in the window", cardState(), coordinator, grouped},
        {"a scope header, a separator, then the first group",
         scopedCardState(),
         coordinator,
         {"header This Clip (3 Selected)", "sep", "0 root pasteSelection", "sep", "1 root togglePin", "sep",
          "2 root deleteSelection"}},
        {"a submenu in the window shows its items",
         moveTo,
         coordinator,
         {"0 assignCategory.Home", "1 assignCategory.Work"}},
        {"the root card keeps its rows while a submenu is open", moveTo, rootCard, grouped},
        {"the submenu card shows the submenu", moveTo, submenuCard,
         {"0 assignCategory.Home", "1 assignCategory.Work"}},
        {"filter results quote the filter as typed", typed, coordinator,
         {"filter   Pa", "sep", "0 paste"}},
        {"no match: the empty line", unmatched, rootCard,
         {"filter zz ", "sep", "empty No actions match \u201Czz \u201D"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cardLineWords(Card::lines(c.state, c.presentation)), c.expected);
    }
}

TEST(MenuCardTests, TheRootCardLightsTheOpenSubmenusRow) {
    State state = cardState();
    state.hoverRoot(3, {0, 0});
    // The pointer is reported at a second point on the same row, so it has really moved over Move
    // to before its submenu must be open.
    state.hoverRoot(3, {0, 10});
    ASSERT_EQ(state.openSubmenu, PopupContextMenuLayout::Submenu::moveTo);
    // Stepping now moves within the submenu, so the highlighted 0 means Home, not the root row
    // Paste.
    state.step(1);
    ASSERT_EQ(state.highlighted, 0);
    // The root card can't use the highlighted index while a submenu is open: 0 would light Paste.
    // It lights row 3, the one the submenu belongs to. The submenu card and the coordinator show
    // the submenu's own rows and use the index as it is.
    EXPECT_EQ(Card::highlightedIndex(state, {Presentation::Kind::rootCard, false}, true), 3);
    EXPECT_EQ(Card::highlightedIndex(state, {Presentation::Kind::submenuCard, true}, false), 0);
    EXPECT_EQ(Card::highlightedIndex(state, {Presentation::Kind::coordinator, true}, false), 0);
}

TEST(MenuCardTests, RowLooksAndNames) {
    const State state = cardState();
    const auto rows = state.menu.rows();
    // A look holds the title, the spoken title, whether the row is destructive, and whether it
    // leads to a submenu.
    EXPECT_EQ(Card::look(rows[3]), (Card::Look{"Move to", "Move to", false, true}));
    EXPECT_EQ(Card::look(rows[5]), (Card::Look{"Delete", "Delete", true, false}));
    // A submenu row holds its entries in items; here 0 is UPPERCASE and 1 is esreveR.
    const auto reverse = rows[4].items[1];
    EXPECT_EQ(Card::look(PopupContextMenuLayout::Row::itemRow(reverse)),
              (Card::Look{"esreveR", "Reverse text", false, false}));
    // The spoken title is the same whether the item carries the backwards title or the readable
    // one.
    EXPECT_EQ(Card::look(PopupContextMenuLayout::Row::itemRow({reverse.action, "Reverse text"})).spokenTitle,
              "Reverse text");
    EXPECT_EQ(Card::look(PopupContextMenuLayout::Row::itemRow(
                             {PopupItemAction::deleteSelection(2), "Delete 2 Items"}))
                  .isDestructive,
              true);

    State moveTo = cardState();
    // With no submenu open there is no name to take, so a general one is used.
    EXPECT_EQ(Card::accessibilityLabel(moveTo, {Presentation::Kind::submenuCard, false}), "Submenu");
    moveTo.openSubmenu = PopupContextMenuLayout::Submenu::transform;
    EXPECT_EQ(Card::accessibilityLabel(moveTo, {Presentation::Kind::submenuCard, false}), "Transform");
    // The root card keeps its own name while a submenu is open, so the two cards are told apart
    // when read aloud.
    EXPECT_EQ(Card::accessibilityLabel(moveTo, {Presentation::Kind::rootCard, false}), "Actions for this clip");
    EXPECT_EQ(Card::accessibilityIdentifier({Presentation::Kind::submenuCard, false}), "popup.context-menu.submenu");
    EXPECT_EQ(Card::accessibilityIdentifier({Presentation::Kind::coordinator, false}), "popup.context-menu");
}

TEST(MenuCardTests, HighlightInkAndHighContrastAccents) {
    const auto luminance = [](const RGBAColor& c) { return c.wcagRelativeLuminance(); };
    // Black text has the contrast (L + 0.05) / 0.05 and white text 1.05 / (L + 0.05). Black is at
    // least as good when (L + 0.05) squared reaches 0.05 * 1.05 = 0.0525, which is from a
    // luminance of about 0.179 upward.
    const auto blackWins = [&](const RGBAColor& c) {
        return (luminance(c) + 0.05) * (luminance(c) + 0.05) >= 0.0525;
    };

    // A dark accent in the dark scheme: the first mix toward white bright enough for black text.
    const RGBAColor darkAccent{0.1, 0.2, 0.4, 1};
    const RGBAColor lifted = Card::highContrastAccent(darkAccent, ColorScheme::dark);
    // At this luminance black text has a contrast of 0.3525 / 0.05 = 7.05.
    EXPECT_GE(luminance(lifted), 0.3025);
    EXPECT_TRUE(blackWins(lifted));
    // Works the mixed share back out of the red channel: mixing a share t of white turns red r
    // into r + (1 - r) * t. If red had gone from 0.1 to 0.55, t would be 0.45 / 0.9 = 0.5.
    const double step = (lifted.red - darkAccent.red) / (1 - darkAccent.red);
    // The same mix with one step of 1/40 less white. It must still fail, or the search went
    // further from the accent than it had to.
    const RGBAColor previous{darkAccent.red + (1 - darkAccent.red) * (step - 1.0 / 40),
                             darkAccent.green + (1 - darkAccent.green) * (step - 1.0 / 40),
                             darkAccent.blue + (1 - darkAccent.blue) * (step - 1.0 / 40), 1};
    EXPECT_TRUE(luminance(previous) < 0.3025 || !blackWins(previous)) << "the first accepted mix, not a later one";

    // A light accent in the light scheme darkens until white text wins and it is dark enough.
    const RGBAColor darkened = Card::highContrastAccent({0.9, 0.9, 0.5, 1}, ColorScheme::light);
    // The mirror image for white text: 1.05 / (0.0989 + 0.05) is a contrast of about 7.05.
    EXPECT_LE(luminance(darkened), 0.0989);
    EXPECT_FALSE(blackWins(darkened));
    // A colour that meets the limit from the start comes back unchanged.
    EXPECT_EQ(Card::highContrastAccent({0, 0, 0, 1}, ColorScheme::light), (RGBAColor{0, 0, 0, 1}))
        << "black already qualifies";

    // Standard contrast keeps the badge accent; increased contrast moves it.
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const RGBAColor accent = PopupStyles::resolvedAccent(scheme);
        EXPECT_EQ(Card::resolvedHighlightAccent(scheme, ColorSchemeContrast::standard, std::nullopt), accent);
        EXPECT_EQ(Card::resolvedHighlightAccent(scheme, ColorSchemeContrast::increased, std::nullopt),
                  Card::highContrastAccent(accent, scheme));
        // A highlighted row has an ink of its own, so the optional is read directly.
        const RGBAColor ink = *Card::rowForegroundStyle(true, true, scheme, ColorSchemeContrast::standard);
        // The ink follows from the accent's luminance, not from the scheme, so a changed accent
        // may switch it between black and white. Red plays no part while the row is highlighted.
        EXPECT_EQ(ink, blackWins(accent) ? RGBAColor::blackColor() : RGBAColor::whiteColor())
            << "a highlighted destructive row takes the accent's ink";
        // Without the highlight, an ordinary row and a submenu's chevron ask for no colour of
        // their own, whatever the scheme.
        EXPECT_EQ(Card::rowForegroundStyle(false, false, scheme, ColorSchemeContrast::standard), std::nullopt);
        EXPECT_EQ(Card::submenuChevronStyle(false, scheme, ColorSchemeContrast::increased), std::nullopt);
    }
    // The red of a destructive row does depend on the scheme: lighter on dark, darker on light.
    EXPECT_EQ(Card::rowForegroundStyle(false, true, ColorScheme::dark, ColorSchemeContrast::standard),
              (RGBAColor{1.0, 0.424, 0.443, 1.0}));
    EXPECT_EQ(Card::rowForegroundStyle(false, true, ColorScheme::light, ColorSchemeContrast::standard),
              (RGBAColor{0.753, 0.157, 0.169, 1.0}));
}

} // namespace
} // namespace velmora::testing
