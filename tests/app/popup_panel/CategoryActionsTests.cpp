#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupKeyEvent.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupSelection.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "tests/app/popup_panel/PanelFixture.hpp"

#include <algorithm>

namespace velmora::testing {
namespace {

class CategoryActionsTests : public PanelFixture {};

using Composer = CategoryComposerRequest;
using ComposerAction = CategoryComposerRequest::Action;

// Each case: one category action on r1, then what was written, filed and
// requested, and whether the list was rebuilt.
TEST_F(CategoryActionsTests, EachCategoryAction) {
    struct Case {
        const char* name;
        PopupItemAction action;
        std::vector<std::string> writes;
        std::vector<std::string> rules;
        std::vector<Composer> requests;
        bool rebuilt;
    };
    const std::vector<Case> cases = {
        {"a label is written as given",
         PopupItemAction::assignCategory(" Home "),
         {"r1= Home  persist supersedes"},
         {},
         {},
         true},
        {"a blank label writes nothing but the list is rebuilt",
         PopupItemAction::assignCategory(" \n "),
         {},
         {},
         {},
         true},
        {"remove clears whatever label the action names",
         PopupItemAction::removeCategory("Elsewhere"),
         {"r1=<none> persist supersedes"},
         {},
         {},
         true},
        {"rename asks the shell",
         PopupItemAction::renameCategory("Work"),
         {},
         {},
         {Composer{ComposerAction::rename, "Work", std::nullopt}},
         false},
        {"delete asks the shell",
         PopupItemAction::deleteCategory("Work"),
         {},
         {},
         {Composer{ComposerAction::remove, "Work", std::nullopt}},
         false},
        {"a new category is asked for with the clip",
         PopupItemAction::plain(PopupItemAction::Kind::newCategory),
         {},
         {},
         {Composer{ComposerAction::create, std::nullopt, "r1"}},
         false},
        {"always file here makes a rule and leaves the list",
         PopupItemAction::alwaysFileHere("Mail", "Work"),
         {},
         {"Mail->Work"},
         {},
         false},
        {"other actions are not category actions",
         PopupItemAction::plain(PopupItemAction::Kind::copy),
         {},
         {},
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.reset();
        shellRequestsHeard.composers.clear();
        services->writes.clear();
        services->rules.clear();
        panelRows(3);
        const std::int64_t generation = model->displayList().displayItemsGeneration.get();
        model->actionsPane().handleCategoryAction(c.action, clip("r1", 99));
        EXPECT_EQ(services->writes, c.writes);
        EXPECT_EQ(services->rules, c.rules);
        EXPECT_EQ(shellRequestsHeard.composers, c.requests);
        EXPECT_EQ(model->displayList().displayItemsGeneration.get() != generation, c.rebuilt);
        EXPECT_TRUE(announcements.empty());
    }
}

TEST_F(CategoryActionsTests, WithoutCategoryServicesChangesAreRefusedVisibly) {
    PanelLogCapture log;
    adopt({clip("r0", 100)});
    makeModel();
    model->actionsPane().handleCategoryAction(PopupItemAction::assignCategory("Home"), clip("r0", 100));
    model->actionsPane().handleCategoryAction(PopupItemAction::removeCategory("Home"), clip("r0", 100));
    model->actionsPane().handleCategoryAction(PopupItemAction::alwaysFileHere("Mail", "Home"), clip("r0", 100));
    EXPECT_EQ(announcements, (std::vector<std::string>(3, "The category change was not made")));
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("PopupActionPanelServices: Categories are unavailable") == 0;
                            }),
              1);

    model->selection().setSelectedIndex(0);
    ASSERT_TRUE(model->actionsPane().openActionPanel());
    for (const PopupItemAction& action : model->actionsPane().actionPanel()->allActions) {
        EXPECT_NE(action.kind, PopupItemAction::Kind::newCategory) << "nothing can be created without the services";
    }
}

TEST_F(CategoryActionsTests, CustomCategoryPicker) {
    rules.categories = {"Code", "Zeta", "Alpha", "Links"};
    panelRows(2);
    model->selection().setSelectedIndex(0);
    ASSERT_TRUE(model->actionsPane().openActionPanel());
    model->actionsPane().presentCustomCategoryPicker();
    EXPECT_FALSE(model->actionsPane().actionPanel()) << "the picker closes the panel";
    ASSERT_TRUE(model->actionsPane().customCategoryPicker().get());
    EXPECT_EQ(model->actionsPane().customCategoryPicker().get()->customLabels, (std::vector<std::string>{"Alpha", "Zeta"}));
    EXPECT_EQ(model->actionsPane().customCategoryPicker().get()->highlightedIndex, 0);

    // The picker's keys: Down wraps past the last label, Up wraps back, Enter chooses.
    struct Step {
        PopupKey key;
        std::optional<int> highlighted;
    };
    const std::vector<Step> steps = {{PopupKey::downArrow, 1},
                                     {PopupKey::downArrow, 2},
                                     {PopupKey::downArrow, 0},
                                     {PopupKey::upArrow, 2},
                                     {PopupKey::returnKey, std::nullopt}};
    for (const Step& step : steps) {
        EXPECT_TRUE(model->listPane().handleKeyPress(PopupKeyEvent::named(step.key)));
        const auto picker = model->actionsPane().customCategoryPicker().get();
        EXPECT_EQ(picker ? std::optional<int>(picker->highlightedIndex) : std::nullopt, step.highlighted);
    }
    EXPECT_EQ(model->listPane().filters().aiCategoryFilter.get(), std::optional<std::string>("Zeta"));

    model->actionsPane().presentCustomCategoryPicker();
    ASSERT_TRUE(model->actionsPane().customCategoryPicker().get());
    EXPECT_EQ(model->actionsPane().customCategoryPicker().get()->highlightedIndex, 2) << "the active filter starts highlighted";
    EXPECT_TRUE(model->listPane().handleKeyPress(PopupKeyEvent::named(PopupKey::escape)));
    EXPECT_FALSE(model->actionsPane().customCategoryPicker().get());

    observeScreen();
    model->actionsPane().presentCustomCategoryPicker();
    EXPECT_FALSE(model->actionsPane().customCategoryPicker().get()) << "not while the screen is shared";
}

TEST_F(CategoryActionsTests, NoPickerWithoutCustomLabels) {
    rules.categories = {"Code", "Links"};
    panelRows(1);
    model->selection().setSelectedIndex(0);
    ASSERT_TRUE(model->actionsPane().openActionPanel());
    model->actionsPane().presentCustomCategoryPicker();
    EXPECT_FALSE(model->actionsPane().customCategoryPicker().get());
    EXPECT_TRUE(model->actionsPane().actionPanel()) << "nothing to pick, so the panel stays";
}

} // namespace
} // namespace velmora::testing
