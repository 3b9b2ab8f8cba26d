// The action panel's rows and texts, and the catalogue's identifiers.

#include "app/popup/PopupContextMenuLayout.hpp"
#include "app/popup/PopupItemActionCatalogue.hpp"
#include "app/popup/menus/PopupActionPanel.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using Kind = PopupItemAction::Kind;
using Panel = PopupActionPanel;

TEST(CatalogueIdentifierTests, PayloadsJoinedByDotsCannotCollide) {
    using Catalogue = PopupItemActionCatalogue;
    // Joined without escaping, both would end in A.B.C. A dot inside a payload is written with a
    // backslash before it, giving A\.B.C and A.B\.C.
    EXPECT_NE(Catalogue::id(PopupItemAction::alwaysFileHere("A.B", "C")),
              Catalogue::id(PopupItemAction::alwaysFileHere("A", "B.C")));
    // Backslashes have to be doubled as well. Left single, the first id would end in A\.B, where
    // the separating dot reads as an escaped one; doubled, it ends in A\\.B and the other in
    // A.\\B.
    EXPECT_NE(Catalogue::id(PopupItemAction::alwaysFileHere("A\\", "B")),
              Catalogue::id(PopupItemAction::alwaysFileHere("A", "\\B")));
    struct Case {
        PopupItemAction action;
        std::string id;
    };
    // The C++ literals double every backslash once more: the category v1.2\x is expected as
    // v1\.2\\x. Only payloads are escaped; the dot after the action's name stays plain, and
    // actions without a payload are the bare name.
    const std::vector<Case> cases = {
        {PopupItemAction::alwaysFileHere("Mail", "Work"), "alwaysFileHere.Mail.Work"},
        {PopupItemAction::alwaysFileHere("A.B", "C"), "alwaysFileHere.A\\.B.C"},
        {PopupItemAction::alwaysFileHere("A", "B.C"), "alwaysFileHere.A.B\\.C"},
        {PopupItemAction::assignCategory("v1.2\\x"), "assignCategory.v1\\.2\\\\x"},
        {PopupItemAction::removeCategory("."), "removeCategory.\\."},
        {PopupItemAction::renameCategory("Work"), "renameCategory.Work"},
        {PopupItemAction::deleteCategory("a.b"), "deleteCategory.a\\.b"},
        {PopupItemAction::plain(Kind::showInfo), "showInfo"},
        {PopupItemAction::plain(Kind::rename), "rename"},
        {PopupItemAction::plain(Kind::edit), "edit"},
        {PopupItemAction::transform(QuickAction::TextTransform::urlEncodeComponent), "transform.urlEncodeComponent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Catalogue::id(c.action), c.id);
    }
    // The category rows of one menu keep distinct identities.
    const auto menu = PopupContextMenuLayout::menu({PopupItemAction::alwaysFileHere("A.B", "C"),
                                                    PopupItemAction::alwaysFileHere("A", "B.C"),
                                                    PopupItemAction::plain(Kind::showInfo)});
    // A set drops duplicates, so if the two category actions shared an identity, fewer than two
    // entries would be left.
    std::set<std::string> ids;
    for (const auto& row : menu.rows()) {
        for (const auto& item : row.items) ids.insert(item.id());
    }
    EXPECT_EQ(ids.size(), 2u);
}

// A palette-ordered list: Paste, Copy | Pin, Add to Paste Stack | esreveR, Delete.
std::vector<PopupItemAction> panelActions() {
    // The actions go in out of order, so the row indexes used in the tests below rest on the order
    // paletteOrder gives.
    return PopupContextMenuLayout::paletteOrder(
        {PopupItemAction::plain(Kind::deleteItem), PopupItemAction::plain(Kind::copy),
         PopupItemAction::transform(QuickAction::TextTransform::reverse), PopupItemAction::togglePin(false),
         PopupItemAction::plain(Kind::paste), PopupItemAction::plain(Kind::addToPasteStack)});
}

// Puts "| " before each title that has a separator above it, so one comparison checks order,
// titles and grouping together.
std::vector<std::string> panelRowWords(const std::vector<Panel::Row>& rows) {
    std::vector<std::string> words;
    for (const Panel::Row& row : rows) words.push_back((row.separatorBefore ? "| " : "") + row.title);
    return words;
}

TEST(ActionPanelRowsTests, SeparatorsOnlyWhileNothingIsTyped) {
    const auto actions = panelActions();
    // The first row has no separator above it, so three groups give two.
    EXPECT_EQ(panelRowWords(Panel::rows(actions, "")),
              (std::vector<std::string>{"Paste", "Copy to Clipboard", "| Pin", "Add to Paste Stack", "| esreveR",
                                        "Delete"}));
    // Spaces count as typed text here, so the grouping goes. The context menu differs: there a
    // filter of only spaces keeps the root page with its separators.
    EXPECT_EQ(panelRowWords(Panel::rows(actions, "   ")),
              (std::vector<std::string>{"Paste", "Copy to Clipboard", "Pin", "Add to Paste Stack", "esreveR",
                                        "Delete"}))
        << "spaces list everything, without separators";
    EXPECT_TRUE(Panel::rows({}, "").empty());
}

TEST(ActionPanelRowsTests, NamesShortcutsAndSpokenLabels) {
    const auto rows = Panel::rows(panelActions(), "");
    // Rows by index: 0 Paste, 1 Copy, 2 Pin, 3 Add to Paste Stack, 4 esreveR, 5 Delete.
    const Panel::Row& pin = rows[2];
    EXPECT_EQ(pin.id, "togglePin");
    EXPECT_EQ(pin.symbol, "pin");
    EXPECT_EQ(pin.keyEquivalent, "Ctrl+P");
    // The spoken label is the title followed by the shortcut, if there is one.
    EXPECT_EQ(pin.accessibilityLabel, "Pin, Ctrl+P");
    EXPECT_EQ(pin.accessibilityIdentifier, "popup.action-panel.togglePin");
    const Panel::Row& reverse = rows[4];
    EXPECT_EQ(reverse.title, "esreveR");
    // The visible title is itself written backwards, so the spoken label uses readable words
    // instead. No shortcut follows, as this action has none.
    EXPECT_EQ(reverse.accessibilityLabel, "Reverse text");
    const Panel::Row& remove = rows[5];
    EXPECT_TRUE(remove.isDestructive);
    EXPECT_EQ(remove.accessibilityLabel, "Delete, Ctrl+Del");
    EXPECT_FALSE(rows[0].isDestructive);
    // Deleting a selection is a different action from deleting one item, but counts as destructive
    // too.
    EXPECT_TRUE(Panel::isDestructive(PopupItemAction::deleteSelection(3)));

    // The text is quoted as typed, with its leading space.
    EXPECT_EQ(Panel::emptyText(" zz"), "No actions match \u201C zz\u201D");
    // The count is absent while nothing is typed, as the list is then not narrowed.
    EXPECT_EQ(Panel::countText(3, ""), std::nullopt);
    EXPECT_EQ(Panel::countText(3, "pin"), "3");
    EXPECT_EQ(Panel::countAccessibilityLabel(3), "3 matching actions");
}

TEST(ActionPanelRowsTests, Colours) {
    // The first flag is the highlight, the second a destructive action. The highlight wins: a
    // highlighted destructive row takes the highlight's ink, and red shows only once the highlight
    // is gone.
    EXPECT_EQ(Panel::rowForegroundStyle(true, true, ColorScheme::dark), (RGBAColor{0.039, 0.122, 0.098, 1.0}));
    EXPECT_EQ(Panel::rowForegroundStyle(true, false, ColorScheme::light), RGBAColor::whiteColor());
    EXPECT_EQ(Panel::rowForegroundStyle(false, true, ColorScheme::light), (RGBAColor{0.753, 0.157, 0.169, 1.0}));
    // nullopt means the row asks for no colour of its own.
    EXPECT_EQ(Panel::rowForegroundStyle(false, false, ColorScheme::dark), std::nullopt);
    EXPECT_EQ(Panel::shortcutForegroundStyle(false, ColorScheme::dark), std::nullopt);
    EXPECT_EQ(Panel::shortcutForegroundStyle(true, ColorScheme::dark), (RGBAColor{0.039, 0.122, 0.098, 1.0}));
    // Compared exactly, so the opacity has to be returned as this very value, not computed with a
    // rounding error.
    EXPECT_EQ(Panel::sheetBorderOpacity(ColorSchemeContrast::increased), 0.28);
    EXPECT_EQ(Panel::sheetBorderOpacity(ColorSchemeContrast::standard), 0.12);
}

} // namespace
} // namespace velmora::testing
