#include "app/popup/PopupContextMenuLayout.hpp"
#include "app/popup/PopupItemActionCatalogue.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

using Layout = PopupContextMenuLayout;
using Kind = PopupItemAction::Kind;

PopupItemAction layoutAction(Kind kind) { return PopupItemAction::plain(kind); }

// Each row as its title, a submenu row as its id and its items' titles.
std::vector<std::vector<std::string>> layoutGroups(const Layout::Menu& menu) {
    std::vector<std::vector<std::string>> groups;
    for (const auto& group : menu.groups) {
        std::vector<std::string> rows;
        for (const Layout::Row& row : group) {
            if (row.item) {
                rows.push_back(row.item->title);
                continue;
            }
            std::string line = row.id() + "[";
            for (std::size_t i = 0; i < row.items.size(); ++i) line += (i ? "," : "") + row.items[i].title;
            rows.push_back(line + "]");
        }
        groups.push_back(rows);
    }
    return groups;
}

std::vector<std::string> layoutIDs(const std::vector<PopupItemAction>& actions) {
    std::vector<std::string> ids;
    for (const PopupItemAction& action : actions) ids.push_back(PopupItemActionCatalogue::id(action));
    return ids;
}

// Thirteen or fourteen candidate rows, with the three trimmable ones.
std::vector<PopupItemAction> layoutCrowded(bool withSelection, bool fourteen) {
    std::vector<PopupItemAction> actions = {layoutAction(Kind::paste),
                                            layoutAction(Kind::pasteAsPlainText),
                                            PopupItemAction::openLink("https://a.example"),
                                            layoutAction(Kind::saveImage),
                                            layoutAction(Kind::copy),
                                            layoutAction(Kind::edit),
                                            PopupItemAction::togglePin(false),
                                            layoutAction(Kind::rename),
                                            layoutAction(Kind::rewriteWithAI),
                                            layoutAction(Kind::share),
                                            layoutAction(Kind::showInfo),
                                            layoutAction(Kind::deleteItem)};
    if (withSelection)
        actions.push_back(PopupItemAction::deleteSelection(2));
    else
        actions.push_back(PopupItemAction::toggleReveal(true));
    if (fourteen) actions.push_back(PopupItemAction::addNote(false));
    return actions;
}

TEST(ContextMenuLayoutTests, MenusForActionLists) {
    struct Case {
        const char* name;
        std::vector<PopupItemAction> actions;
        std::vector<std::vector<std::string>> groups;
        std::vector<std::string> leftToPalette;
        std::optional<std::string> scopeTitle;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {}, {}, std::nullopt},
        {"one category action is a plain row",
         {PopupItemAction::assignCategory("Home"), layoutAction(Kind::copy)},
         {{"Copy to Clipboard"}, {"Move to Home"}},
         {},
         std::nullopt},
        {"two category actions make the move-to submenu",
         {PopupItemAction::removeCategory("Work"), PopupItemAction::assignCategory("Home"),
          layoutAction(Kind::newCategory)},
         {{"submenu.moveTo[Remove from Work,Home,New Category\u2026]"}},
         {},
         std::nullopt},
        {"one transform is a plain row",
         {PopupItemAction::transform(QuickAction::TextTransform::lowercase)},
         {{"lowercase"}},
         {},
         std::nullopt},
        {"a transform with clean-up makes the transform submenu",
         {PopupItemAction::transform(QuickAction::TextTransform::lowercase), layoutAction(Kind::cleanUpFormatting),
          layoutAction(Kind::showInfo)},
         {{"submenu.transform[lowercase,Clean Up Formatting]", "Show Info"}},
         {},
         std::nullopt},
        {"pasting three leaves paste to the palette",
         {layoutAction(Kind::paste), layoutAction(Kind::pasteAsPlainText), PopupItemAction::pasteSelection(3),
          layoutAction(Kind::copy)},
         {{"Paste 3 Items", "Copy to Clipboard"}},
         {"paste", "pasteAsPlainText"},
         "This Clip (3 Selected)"},
        {"a selection of one changes nothing",
         {layoutAction(Kind::paste), PopupItemAction::pasteSelection(1)},
         {{"Paste 1 Items", "Paste"}},
         {},
         std::nullopt},
        {"the first selection action fixes the count",
         {PopupItemAction::copySelection(4), PopupItemAction::pasteSelection(2), layoutAction(Kind::copy)},
         {{"Paste 2 Items", "Copy 4 Items"}},
         {"copy"},
         "This Clip (4 Selected)"},
        {"queueing a selection leaves the note to the palette",
         {PopupItemAction::addNote(true), PopupItemAction::addSelectionToPasteStack(2), layoutAction(Kind::deleteItem),
          PopupItemAction::deleteSelection(2)},
         {{"Add 2 Items to Paste Stack"}, {"Delete 2 Items"}},
         {"addNote", "delete"},
         "This Clip (2 Selected)"},
        {"palette-only actions get no row",
         {layoutAction(Kind::addToPasteStack), layoutAction(Kind::saveAsSnippet), layoutAction(Kind::edit)},
         {{"Edit"}},
         {"addToPasteStack", "saveAsSnippet"},
         std::nullopt},
        {"same place keeps input order",
         {PopupItemAction::togglePin(true), layoutAction(Kind::paste), PopupItemAction::togglePin(false)},
         {{"Paste"}, {"Unpin", "Pin"}},
         {},
         std::nullopt},
        {"one clip with AI and fourteen rows sheds info, then rename",
         layoutCrowded(false, true),
         {{"Reveal Value", "Paste", "Paste as Plain Text", "Open Link", "Save Image\u2026", "Copy to Clipboard",
           "Edit"},
          {"Pin", "Add Note"},
          {"Rewrite with AI", "Share\u2026", "Delete"}},
         {"showInfo", "rename"},
         std::nullopt},
        {"with thirteen rows only info goes",
         layoutCrowded(false, false),
         {{"Reveal Value", "Paste", "Paste as Plain Text", "Open Link", "Save Image\u2026", "Copy to Clipboard",
           "Edit"},
          {"Pin", "Rename"},
          {"Rewrite with AI", "Share\u2026", "Delete"}},
         {"showInfo"},
         std::nullopt},
        {"with a selection edit goes first",
         layoutCrowded(true, true),
         {{"Paste", "Paste as Plain Text", "Open Link", "Save Image\u2026", "Copy to Clipboard"},
          {"Pin", "Rename", "Add Note"},
          {"Rewrite with AI", "Share\u2026", "Show Info", "Delete 2 Items"}},
         {"delete", "edit"},
         "This Clip (2 Selected)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Layout::Menu menu = Layout::menu(c.actions);
        EXPECT_EQ(layoutGroups(menu), c.groups);
        EXPECT_EQ(layoutIDs(menu.leftToPalette), c.leftToPalette);
        EXPECT_EQ(menu.scopeTitle, c.scopeTitle);
    }
}

TEST(ContextMenuLayoutTests, WithoutAnAIActionNothingIsTrimmed) {
    std::vector<PopupItemAction> actions = layoutCrowded(false, true);
    std::erase_if(actions, [](const PopupItemAction& action) { return action.kind == Kind::rewriteWithAI; });
    const Layout::Menu menu = Layout::menu(actions);
    EXPECT_EQ(menu.rows().size(), actions.size());
    EXPECT_TRUE(menu.leftToPalette.empty());
}

TEST(ContextMenuLayoutTests, RowIdentifiers) {
    const Layout::Menu menu = Layout::menu({PopupItemAction::assignCategory("A"), PopupItemAction::deleteCategory("B"),
                                            PopupItemAction::togglePin(false)});
    const auto rows = menu.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id(), "togglePin");
    EXPECT_EQ(rows[1].id(), "submenu.moveTo");
}

TEST(ContextMenuLayoutTests, PaletteOrderAndSeparators) {
    const std::vector<PopupItemAction> input = {
        layoutAction(Kind::deleteItem),      layoutAction(Kind::cleanUpFormatting),
        layoutAction(Kind::addToPasteStack), PopupItemAction::assignCategory("Home"),
        layoutAction(Kind::saveAsSnippet),   PopupItemAction::transform(QuickAction::TextTransform::uppercase),
        layoutAction(Kind::paste),           PopupItemAction::togglePin(false),
        layoutAction(Kind::rewriteWithAI),   PopupItemAction::assignCategory("Away"),
    };
    const std::vector<PopupItemAction> ordered = Layout::paletteOrder(input);
    EXPECT_EQ(layoutIDs(ordered),
              (std::vector<std::string>{"paste", "saveAsSnippet", "togglePin", "addToPasteStack", "assignCategory.Home",
                                        "assignCategory.Away", "rewriteWithAI", "cleanUpFormatting",
                                        "transform.uppercase", "delete"}));
    EXPECT_EQ(Layout::paletteSeparators(ordered), (std::set<int>{2, 6}));
    EXPECT_TRUE(Layout::paletteOrder({}).empty());

    struct Case {
        std::vector<PopupItemAction> actions;
        std::set<int> separators;
    };
    const std::vector<Case> cases = {
        {{}, {}},
        {{layoutAction(Kind::copy)}, {}},
        {{layoutAction(Kind::copy), PopupItemAction::togglePin(false), layoutAction(Kind::deleteItem)}, {1, 2}},
        {{layoutAction(Kind::paste), layoutAction(Kind::copy)}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Layout::paletteSeparators(c.actions), c.separators);
}

} // namespace
} // namespace velmora::testing
