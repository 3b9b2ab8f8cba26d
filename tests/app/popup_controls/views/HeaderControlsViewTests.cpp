// The filter menu, the custom category picker, the paste-stack chip, the sort
// menu and the new-snippet button in the popup's root view, over a real view
// model and root model: what each control shows, what its menu writes, and
// Space on a focused control. Pictures on request (VELMORA_SCREENSHOT_DIR).

#include "app/desktop/AppNotifications.hpp"
#include "app/popup/PasteStackManager.hpp"
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/controls/PopupControlAnchors.hpp"
#include "app/popup/views/ClipboardPopupPanel.hpp"
#include "app/popup/views/ClipboardSearchBar.hpp"
#include "app/popup/views/KeyboardNavSearchField.hpp"
#include "app/popup/views/PopupCustomCategoryPicker.hpp"
#include "app/popup/views/PopupFilterMenu.hpp"
#include "app/popup/views/PopupMenuButton.hpp"
#include "app/popup/views/PopupPasteStackMenu.hpp"
#include "app/popup/views/PopupSortMenu.hpp"
#include "app/popup/views/VelmoraClipboardPopup.hpp"
#include "tests/app/design/views/DesignViewsSupport.hpp"
#include "tests/app/popup_root/RootFixture.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QWindow>
#include <QScrollArea>

#include <cstdlib>
#include <filesystem>

namespace velmora::testing {
namespace {

VelmoraItem headerClip(const std::string& id, double timestamp, ClipboardContentType type,
                       std::optional<std::string> label = std::nullopt) {
    VelmoraItem item = clip(id, timestamp);
    item.contentTypes = {type};
    if (type == ClipboardContentType::url) item.content = "https://example.com/" + id;
    // Copied after the url branch has run; taken earlier, a link's preview would still hold the
    // text that clip() gave it.
    item.preview.text = item.content;
    item.contentRuleCategory = std::move(label);
    return item;
}

// A test sets moreClips and withSnippetDrafts first, then calls show() once, and from then on
// works through `view` and `model`. Changes made after show() reach the controls during settle(),
// so an expectation about a control follows a settle().
class HeaderControlsViewTest : public RootFixture {
protected:
    static void SetUpTestSuite() { ensureTestApplication(); }
    void SetUp() override { useScheme(ColorScheme::light); }
    // The panel takes the view down with it while the fixture's model, defaults and stack still
    // exist, since the view was built on references to them. Going back to light keeps a test's
    // scheme from reaching the next one.
    void TearDown() override {
        useScheme(ColorScheme::light);
        panel.reset();
    }

    // The panel with the root view over a history of several kinds and categories.
    void show() {
        // The kinds are text, url and image, with no code clip, so the menu has a known type to
        // leave out. Prompts and Notes are offered in the menu itself, while the two invoice
        // labels and Tax count as custom and make up the picker's three rows below "All
        // Categories".
        std::vector<VelmoraItem> history{headerClip("t1", 50, ClipboardContentType::text, "Prompts"),
                                         headerClip("l1", 40, ClipboardContentType::url, "Client Alpha invoices 2023"),
                                         headerClip("i1", 30, ClipboardContentType::image, "Client Alpha invoices 2024"),
                                         headerClip("t2", 20, ClipboardContentType::text, "Notes"),
                                         headerClip("t3", 10, ClipboardContentType::text, "Tax")};
        // Added before the history is adopted, so a test that wants extra clips must fill
        // moreClips before it calls show().
        history.insert(history.end(), moreClips.begin(), moreClips.end());
        adopt(std::move(history));
        makeModel();
        PopupRootModel::Dependencies dependencies(popupPanesOf(*model), center, clock, main);
        dependencies.userDefaults = defaults.get();
        dependencies.hostLifetime = lifetime;
        // The root works on the test's own stack, so a later stack.append() is seen by the chip
        // without going through the popup.
        dependencies.pasteStack = &stack;
        dependencies.shellRequests = &shellRequests;
        // This assignment replaces the whole environment, so the two changes to single callbacks
        // must come after it or they would be lost.
        dependencies.environment = environment();
        dependencies.environment.pasteStackDispenseShortcut = [] { return std::string("Ctrl+Alt+V"); };
        // An empty callback stands for a shell that cannot start drafts; the new-snippet button
        // reads this as a reason to be disabled.
        if (!withSnippetDrafts) dependencies.environment.beginNewSnippetDraft = nullptr;
        root = std::make_unique<PopupRootModel>(std::move(dependencies));
        runAll();
        panel = std::make_unique<ClipboardPopupPanel>(main);
        // Ownership of the root passes to the view here. Afterwards tests reach it through
        // view->rootModel(), not through the fixture's `root`. The panel is the view's Qt parent
        // and so deletes it.
        view = new VelmoraClipboardPopup(popupPanesOf(*model), std::move(root), main, *defaults, panel.get());
        panel->setContentWidget(view);
        panel->resize(360, 594);
        panel->show();
        panel->activateWindow();
        settle();
    }

    // Work done by runAll() can post Qt events, and handling those can queue more work, so the two
    // take turns. Four rounds is a fixed count, not a wait for a condition: what depends on the
    // window system, such as activation, goes through waitUntil() instead.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            runAll();
            QCoreApplication::processEvents();
        }
    }

    // Opens a control's menu as a click does, and finds an item in it by text or object name.
    QMenu* open(PopupMenuButton* button) {
        button->click();
        settle();
        QMenu* menu = button->openedMenu();
        return menu != nullptr && menu->isVisible() ? menu : nullptr;
    }
    // Takes the first match among the menu's own actions; submenus are not searched. Headings are
    // actions too, so they can be found by their text. Texts are compared as stored, accelerator
    // marks included, which makes the object name the better key for a label with an ampersand.
    static QAction* item(QMenu* menu, const QString& key) {
        for (QAction* action : menu->actions()) {
            if (action->objectName() == key || action->text() == key) return action;
        }
        return nullptr;
    }
    // The action is triggered directly, without a pointer event, so the menu does not close by
    // itself and is closed here. A failed assertion leaves this helper but not the calling test,
    // which then carries on to its own expectations.
    void trigger(QMenu* menu, const QString& key) {
        QAction* action = item(menu, key);
        ASSERT_NE(action, nullptr) << key.toStdString();
        action->trigger();
        menu->close();
        settle();
    }

    // Saves a picture of a widget in both schemes when asked; `prepare` runs after each change
    // of scheme and gives the widget to grab.
    void picture(const std::string& name, const std::function<QWidget*()>& prepare) {
        const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
        if (folder == nullptr) return;
        std::filesystem::create_directories(folder);
        for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
            useScheme(scheme);
            settle();
            QWidget* shown = prepare();
            settle();
            if (shown == nullptr) continue;
            const auto file = std::filesystem::path(folder) /
                              (name + (scheme == ColorScheme::light ? "-light.png" : "-dark.png"));
            shown->grab().save(QString::fromStdString(file.string()));
        }
        useScheme(ColorScheme::light);
        settle();
    }

    // Built on the fixture's defaults, the same store the view gets, so a setting written from the
    // chip's menu can be read back there.
    PasteStackManager stack{*defaults};
    // Clips a test adds to the history shown.
    std::vector<VelmoraItem> moreClips;
    // Whether the shell can start new snippet drafts.
    bool withSnippetDrafts = true;
    std::unique_ptr<ClipboardPopupPanel> panel;
    // Owned by the panel: null until show(), and not to be used once the panel has been reset.
    VelmoraClipboardPopup* view = nullptr;
};

// Type and category are two separate filters. The test sets one, then the other, and checks that
// the second choice leaves the first in place, that the summary joins both, and that a single
// click on the clear button resets the two together.
TEST_F(HeaderControlsViewTest, TheFilterMenuWritesBothFiltersAndTheClearButtonResetsThem) {
    show();
    PopupFilterMenu* filter = view->filterMenu();
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(filter->menuButton()->isEnabled());
    EXPECT_EQ(filter->summaryText(), "Filter");
    EXPECT_FALSE(filter->clearButton()->isVisible());
    EXPECT_EQ(filter->menuButton()->objectName(), "velmora-popup.filter-menu");
    EXPECT_EQ(filter->menuButton()->accessibleName(), "Filter clipboard items. No filter active.");
    EXPECT_GE(filter->menuButton()->width(), 28);
    EXPECT_GE(filter->menuButton()->height(), 28);

    // Items are looked up by object name here, so the checks do not depend on the wording shown in
    // the menu.
    QMenu* menu = open(filter->menuButton());
    ASSERT_NE(menu, nullptr);
    // The types in the history, the built-in categories and the way to the custom ones.
    for (const char* key : {"velmora-popup.filter-type.all", "velmora-popup.filter-type.text",
                            "velmora-popup.filter-type.links", "velmora-popup.filter-type.images",
                            "velmora-popup.filter-label.any", "velmora-popup.filter-label.Prompts",
                            "velmora-popup.filter-label.Notes", "velmora-popup.custom-category-filter"}) {
        EXPECT_NE(item(menu, key), nullptr) << key;
    }
    EXPECT_EQ(item(menu, "velmora-popup.filter-type.code"), nullptr) << "no code in the history";
    EXPECT_EQ(item(menu, "velmora-popup.filter-label.Tax"), nullptr) << "custom labels are in the picker";
    EXPECT_EQ(item(menu, "velmora-popup.save-smart-category"), nullptr) << "nothing searched";
    trigger(menu, "velmora-popup.filter-type.links");
    EXPECT_EQ(model->listPane().filters().categoryFilter.get(), PopupFilterCategory::links);
    EXPECT_EQ(filter->summaryText(), "Links");
    EXPECT_TRUE(filter->clearButton()->isVisible());

    // trigger() closed the menu after the last choice, so it is opened again for this one.
    trigger(open(filter->menuButton()), "velmora-popup.filter-label.Prompts");
    EXPECT_EQ(model->listPane().filters().aiCategoryFilter.get(), std::optional<std::string>("Prompts"));
    EXPECT_EQ(filter->summaryText(), "Links \u00b7 Prompts");
    EXPECT_EQ(filter->menuButton()->toolTip(), "Filtered by type: Links and category: Prompts. Click to change.");
    // Opened just to read the check mark; nothing is triggered, so the next line has to close the
    // menu.
    EXPECT_TRUE(item(open(filter->menuButton()), "velmora-popup.filter-label.Prompts")->isChecked());
    filter->menuButton()->openedMenu()->close();

    filter->clearButton()->click();
    settle();
    EXPECT_EQ(model->listPane().filters().categoryFilter.get(), PopupFilterCategory::all);
    EXPECT_EQ(model->listPane().filters().aiCategoryFilter.get(), std::nullopt);
    EXPECT_EQ(filter->summaryText(), "Filter");
}

// The headings are separators that carry text, which is why they are found by "Type" and
// "Category" and not by an object name.
TEST_F(HeaderControlsViewTest, TheFilterMenusHeadingsStandClearOfTheMenuTopAndTheItemsAbove) {
    show();
    QMenu* menu = open(view->filterMenu()->menuButton());
    ASSERT_NE(menu, nullptr);
    QAction* type = item(menu, "Type");
    ASSERT_NE(type, nullptr);
    ASSERT_TRUE(type->isSeparator());
    // Measured from the menu's own font, so the bound moves with whatever font the platform
    // supplies: a font 16 pixels high asks for a heading of at least 24.
    const int textHeight = QFontMetrics(menu->font()).height();
    EXPECT_GE(menu->actionGeometry(type).height(), textHeight + 8) << "room above and below the heading";
    QAction* category = item(menu, "Category");
    ASSERT_NE(category, nullptr);
    EXPECT_GE(menu->actionGeometry(category).height(), textHeight + 8);
    menu->close();
}

// Qt reads a single ampersand in an action's text as an accelerator mark and drops it from what is
// shown, so the menu has to escape it. The object name keeps the label as written, and choosing
// the item must put the plain label, with one ampersand, into the filter.
TEST_F(HeaderControlsViewTest, CategoryNamesWithAnAmpersandAreShownAsWrittenInTheFilterMenu) {
    // Timestamps 8 and 6 place these two below the oldest clip of the standard history, which has
    // 10.
    moreClips = {headerClip("e1", 8, ClipboardContentType::text, "Emails & Messages"),
                 headerClip("n1", 6, ClipboardContentType::text, "Numbers & IDs")};
    show();
    QMenu* menu = open(view->filterMenu()->menuButton());
    ASSERT_NE(menu, nullptr);
    // What the menu shows of an item: its text read as Qt reads it, accelerator marks taken out.
    for (const char* label : {"Emails & Messages", "Numbers & IDs"}) {
        QAction* action = item(menu, QStringLiteral("velmora-popup.filter-label.") + QString::fromUtf8(label));
        ASSERT_NE(action, nullptr) << label;
        // iconText() falls back to the text with its accelerator marks removed, so it equals the
        // label if the ampersand was escaped. The mnemonic check that follows makes sure no Alt
        // shortcut was formed from the label.
        EXPECT_EQ(action->iconText().toStdString(), label);
        EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty()) << label;
    }
    trigger(menu, QStringLiteral("velmora-popup.filter-label.Emails & Messages"));
    EXPECT_EQ(model->listPane().filters().aiCategoryFilter.get(), std::optional<std::string>("Emails & Messages"));
}

// The history is swapped after show(), so this also covers a menu button that has to follow a
// change while it is on screen.
TEST_F(HeaderControlsViewTest, TheFilterMenuIsDisabledUntilTheHistoryHoldsSomethingToNarrowBy) {
    show();
    // Two text clips without a category: one type and no label, so no choice in the menu could
    // leave out either of them.
    manager->adoptLoadedItems(
        {headerClip("a", 20, ClipboardContentType::text), headerClip("b", 10, ClipboardContentType::text)});
    settle();
    PopupMenuButton* button = view->filterMenu()->menuButton();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->accessibleName(),
              "Filter clipboard items. Unavailable \u2014 clipboard history holds only one kind of item.");
    // The keyboard presses controls through the anchors, so they must agree with the button's own
    // state.
    EXPECT_FALSE(view->controlAnchors().isEnabled(PopupFocusOrder::Target::filterMenu));

    // A clip gets a category: there is something to narrow by again.
    manager->adoptLoadedItems(
        {headerClip("a", 20, ClipboardContentType::text, "Notes"), headerClip("b", 10, ClipboardContentType::text)});
    settle();
    EXPECT_TRUE(button->isEnabled());
}

// The query is passed on exactly as typed, with the spaces around "invoices" kept. Spaces count
// just for the question whether there is a search to save: a query made of nothing else leaves the
// item out of the menu.
TEST_F(HeaderControlsViewTest, SavingASearchAsksTheShellWithItsQuery) {
    show();
    // A reference to the recorder's list, so requests made later in the test show up in it.
    const auto& saves = shellRequestsHeard.savedSearches;
    search("  invoices ");
    settle();
    QMenu* menu = open(view->filterMenu()->menuButton());
    ASSERT_NE(menu, nullptr);
    trigger(menu, "velmora-popup.save-smart-category");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0], "  invoices ");

    search("   ");
    settle();
    EXPECT_EQ(item(open(view->filterMenu()->menuButton()), "velmora-popup.save-smart-category"), nullptr)
        << "a search of spaces is not saved";
}

// The picker's open state lives in the actions pane and its highlight in the view model; the
// widget mirrors them. The test therefore checks both sides after each step: opening, moving the
// highlight, choosing a row, the close button and the backdrop.
TEST_F(HeaderControlsViewTest, TheCustomCategoryPickerChoosesAndCloses) {
    show();
    trigger(open(view->filterMenu()->menuButton()), "velmora-popup.custom-category-filter");
    ASSERT_TRUE(model->actionsPane().customCategoryPicker().get());
    PopupCustomCategoryPicker* picker = view->customCategoryPicker();
    ASSERT_TRUE(picker->isVisible());
    ASSERT_EQ(picker->rows().size(), 4u) << "All Categories and the three custom labels";
    EXPECT_EQ(picker->card()->objectName(), "velmora-popup.custom-category-picker");
    // The two invoice labels keep their different endings.
    EXPECT_NE(static_cast<QAbstractButton*>(picker->rows()[1])->text(),
              static_cast<QAbstractButton*>(picker->rows()[2])->text());
    const QRect card = picker->card()->geometry();
    EXPECT_EQ(card.width(), 220);
    EXPECT_EQ(card.top(), 92);
    // QRect::right() is the last column inside the rectangle, hence the extra 1. In a picker 360
    // wide the card's right() is 343, and 360 - 343 - 1 = 16.
    EXPECT_EQ(picker->width() - card.right() - 1, 16) << "top right, 16 points in";
    EXPECT_EQ(picker->highlightedRow(), 0) << "no filter: All Categories";

    // The keyboard's highlight moves in the view model; the card follows it.
    model->listPane().navigateDown();
    model->listPane().navigateDown();
    settle();
    ASSERT_EQ(model->actionsPane().customCategoryPicker().get()->highlightedIndex, 2);
    EXPECT_EQ(picker->highlightedRow(), 2);
    ASSERT_EQ(picker->rows().size(), 4u) << "the rows are redrawn, not added to";
    for (QWidget* row : picker->rows()) EXPECT_TRUE(row->isVisible());
    picture("header-category-picker", [&] { return static_cast<QWidget*>(panel.get()); });

    // Row 3 is "Tax", the last custom label. One click both writes the filter and closes the
    // picker.
    static_cast<QAbstractButton*>(picker->rows()[3])->click();
    settle();
    EXPECT_EQ(model->listPane().filters().aiCategoryFilter.get(), std::optional<std::string>("Tax"));
    EXPECT_FALSE(model->actionsPane().customCategoryPicker().get());
    EXPECT_FALSE(picker->isVisible());

    // The close button and the backdrop close it and leave the filter as it was.
    model->actionsPane().presentCustomCategoryPicker();
    settle();
    ASSERT_TRUE(picker->isVisible());
    picker->closeButton()->click();
    settle();
    EXPECT_FALSE(model->actionsPane().customCategoryPicker().get());
    model->actionsPane().presentCustomCategoryPicker();
    settle();
    // Sent to the picker itself at a point left of the card. The card starts 236 before the
    // picker's right edge (220 wide plus 16), so at a width of 360 it begins at x = 124, well
    // clear of x = 20.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 300), picker->mapToGlobal(QPointF(20, 300)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(picker, &press);
    settle();
    EXPECT_FALSE(model->actionsPane().customCategoryPicker().get());
    EXPECT_EQ(model->listPane().filters().aiCategoryFilter.get(), std::optional<std::string>("Tax"));
}

TEST_F(HeaderControlsViewTest, TheSortMenuShowsTheChosenOrder) {
    show();
    PopupSortMenu* sort = view->sortMenu();
    EXPECT_EQ(sort->objectName(), "velmora-popup.sort-menu");
    EXPECT_EQ(sort->toolTip(), "Sort clipboard history");
    EXPECT_EQ(sort->accessibleDescription(), "Newest First");
    EXPECT_TRUE(sort->look().text.isEmpty()) << "the default order shows the symbol alone";
    QMenu* menu = open(sort);
    ASSERT_NE(menu, nullptr);
    // actions() counts separators as well as choices, so a heading or divider added to the menu
    // changes this number.
    ASSERT_EQ(menu->actions().size(), 5);
    EXPECT_TRUE(item(menu, "Newest First")->isChecked());
    picture("header-sort-menu", [&]() -> QWidget* { return open(sort); });
    // The pictures may have opened the menu anew in each scheme, so the pointer is fetched again
    // before it is used.
    menu = open(sort);
    trigger(menu, "Oldest First");
    EXPECT_EQ(model->listPane().filters().sortOrder.get(), PopupSortOrder::dateAscending);
    // An order other than the default is named beside the symbol; going back to "Newest First"
    // empties the text again, as the last expectation checks.
    EXPECT_EQ(sort->look().text, "Oldest First");
    EXPECT_EQ(sort->accessibleDescription(), "Oldest First");
    trigger(open(sort), "Newest First");
    EXPECT_EQ(model->listPane().filters().sortOrder.get(), PopupSortOrder::dateDescending);
    EXPECT_TRUE(sort->look().text.isEmpty());
}

// The stack is filled directly and the chip has to follow it; then the menu's items are triggered
// and the stack, the defaults or the shell's recorded requests are checked for the effect.
TEST_F(HeaderControlsViewTest, ThePasteStackChipCountsTheStackAndItsItemsAct) {
    show();
    PopupPasteStackMenu* chip = view->pasteStackMenu();
    EXPECT_EQ(chip->objectName(), "velmora-popup.paste-stack-chip");
    EXPECT_EQ(chip->accessibleDescription(), "Empty");
    EXPECT_TRUE(chip->look().text.isEmpty());

    stack.append("t1", "first");
    stack.append("t2", "second");
    settle();
    EXPECT_EQ(chip->look().text, "2");
    // "Ctrl+Alt+V" is what the shortcut callback set in show() returns, so the tooltip is shown to
    // take the shortcut from the environment.
    EXPECT_EQ(chip->toolTip(), "Paste stack (2 queued \u2014 Ctrl+Alt+V to paste next)");
    QMenu* menu = open(chip);
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(item(menu, "Paste Next Clip (Ctrl+Alt+V)"), nullptr);
    // The count is part of the item's text, so finding it at all proves that the menu counted two
    // clips.
    QAction* all = item(menu, "Paste All 2 Queued Items");
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(all->isEnabled());
    trigger(menu, "Start Stack Recording");
    EXPECT_TRUE(stack.isRecording());
    EXPECT_EQ(chip->accessibleDescription(), "2 clips queued, press Ctrl+Alt+V to paste next. Stack recording active.");
    picture("header-paste-stack-menu", [&]() -> QWidget* { return open(chip); });

    // The choice is kept in the defaults, not just in the menu, and the check mark is read from a
    // freshly opened menu to show that it follows the stored value.
    trigger(open(chip), "Paste Newest First");
    EXPECT_TRUE(defaults->boolForKey(PasteStackManager::newestFirstKey));
    EXPECT_TRUE(item(open(chip), "Paste Newest First")->isChecked());
    chip->openedMenu()->close();
    trigger(open(chip), "Clear Paste Stack");
    EXPECT_EQ(stack.count(), 0u);
    EXPECT_TRUE(stack.isRecording()) << "clearing keeps recording on";
    trigger(open(chip), "Paste Stack Shortcuts\u2026");
    // Comparing the whole list also proves that the shortcuts item asked for a settings tab once
    // and no more.
    EXPECT_EQ(shellRequestsHeard.settingsTabs, std::vector{RequestedSettingsTab::hotkeys});
}

// The click itself starts the draft, with no menu item to choose; the fixture counts the calls.
TEST_F(HeaderControlsViewTest, TheNewSnippetButtonStartsADraftOrIsDisabledWithoutOne) {
    show();
    PopupMenuButton* button = view->newSnippetButton();
    EXPECT_EQ(button->objectName(), "velmora-popup.new-snippet");
    EXPECT_EQ(button->toolTip(), "Write a snippet to paste later");
    ASSERT_TRUE(button->isEnabled());
    button->click();
    settle();
    EXPECT_EQ(newSnippetDrafts, 1);
}

TEST_F(HeaderControlsViewTest, WithoutSnippetDraftsTheNewSnippetButtonIsDisabled) {
    // Must be set before show(), which reads it once while it puts the environment together.
    withSnippetDrafts = false;
    show();
    EXPECT_FALSE(view->newSnippetButton()->isEnabled());
    // Clicking a disabled button has no effect, so the count of drafts must stay at zero.
    view->newSnippetButton()->click();
    settle();
    EXPECT_EQ(newSnippetDrafts, 0);
}

TEST_F(HeaderControlsViewTest, SpaceOnAFocusedToolbarMenuOpensIt) {
    show();
    // A widget has Qt focus only in the active window, and activation arrives from the window
    // system in its own time. Without this wait the hasFocus() check further down could fail at
    // random.
    ASSERT_TRUE(waitUntil([&] { return panel->isActiveWindow(); }));
    // Tab from the search field: the operator hint, then the filter menu.
    view->searchField()->setFocus();
    settle();
    for (int i = 0; i < 2; ++i) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
        // The focus widget is asked for again at each step, because the Tab before it may have
        // moved the focus.
        QApplication::sendEvent(QApplication::focusWidget(), &tab);
        settle();
    }
    // The root keeps its own focus target apart from Qt's focus. Both are checked, as keys are
    // sent to the Qt focus widget while the root decides by its target.
    ASSERT_EQ(view->rootModel().focusTarget(), PopupFocusOrder::Target::filterMenu);
    ASSERT_TRUE(view->filterMenu()->menuButton()->hasFocus()) << "the focus ring follows the root's target";
    picture("header-rows-focused", [&] { return static_cast<QWidget*>(panel.get()); });

    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(QApplication::focusWidget(), &space);
    settle();
    ASSERT_TRUE(view->filterMenu()->menuButton()->isMenuOpen());
    view->filterMenu()->menuButton()->openedMenu()->close();
    settle();

    // A disabled control is not pressed: the sort menu opens, the disabled one does not.
    EXPECT_TRUE(view->controlAnchors().isEnabled(PopupFocusOrder::Target::sortMenu));
    // The widget is disabled directly, and the anchors must notice at once: isEnabled() reads the
    // control's present state. press() then returns false and opens nothing.
    view->sortMenu()->setEnabled(false);
    EXPECT_FALSE(view->controlAnchors().isEnabled(PopupFocusOrder::Target::sortMenu));
    EXPECT_FALSE(view->controlAnchors().press(PopupFocusOrder::Target::sortMenu));
    EXPECT_FALSE(view->sortMenu()->isMenuOpen());
    view->sortMenu()->setEnabled(true);
    // press() reports true for a control it did press; the menu is checked after settle().
    EXPECT_TRUE(view->controlAnchors().press(PopupFocusOrder::Target::pasteStackChip));
    settle();
    EXPECT_TRUE(view->pasteStackMenu()->isMenuOpen());
    view->pasteStackMenu()->openedMenu()->close();

    // Once the popup is hidden there is nothing on screen to press.
    panel->hide();
    settle();
    EXPECT_FALSE(view->controlAnchors().isEnabled(PopupFocusOrder::Target::filterMenu));
    EXPECT_FALSE(view->controlAnchors().press(PopupFocusOrder::Target::filterMenu));
    EXPECT_FALSE(view->filterMenu()->menuButton()->isMenuOpen());
}

// Covers the ways a click or a key can reach the button through the popup's event filters, where a
// press might be swallowed or acted on twice.
TEST_F(HeaderControlsViewTest, TheSearchHelpButtonOpensItsHelpOnAClickAndOnSpace) {
    show();
    ASSERT_TRUE(waitUntil([&] { return panel->isActiveWindow(); }));
    auto* bar = view->findChild<ClipboardSearchBar*>();
    ASSERT_NE(bar, nullptr);
    QAbstractButton* button = bar->helpButton();
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Search filters"));
    const auto helpShown = [&] { return bar->helpPopover() != nullptr && bar->helpPopover()->isVisible(); };

    // A click as the pointer makes it: the press and release go through the popup's filters.
    const QPoint centre = button->rect().center();
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // Goes to the native window's handle and not to the button, so Qt finds the widget under
        // the point as it does for real input. The local position is therefore given in window
        // coordinates. On the release the set of held buttons is empty, since the left one has
        // just been let go.
        QMouseEvent press(type, QPointF(button->mapTo(button->window(), centre)), QPointF(button->mapToGlobal(centre)),
                          Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(button->window()->windowHandle(), &press);
        settle();
    }
    ASSERT_TRUE(waitUntil(helpShown)) << "a click on the help button shows the search filters";
    // Hidden from outside, without the button; isHelpShowing() must follow, or the next Space
    // would be taken as a request to close.
    bar->helpPopover()->hide();
    settle();
    EXPECT_FALSE(bar->isHelpShowing());

    // Space on the focused button (reached by Tab from the search field) opens it, and again closes it.
    view->searchField()->setFocus();
    settle();
    // One Tab is enough here, as the help button comes first after the search field and the filter
    // menu second.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QApplication::sendEvent(QApplication::focusWidget(), &tab);
    settle();
    ASSERT_EQ(view->rootModel().focusTarget(), PopupFocusOrder::Target::searchOperatorHint);
    // The focus ring is where the keyboard is: on the help button, no longer in the search field.
    EXPECT_EQ(QApplication::focusWidget(), button);
    EXPECT_FALSE(view->searchField()->hasFocus());
    // Both the press and the release are sent because a Qt button acts on the release of Space. If
    // the popup acted on the press and the button on the release as well, the help would open and
    // close again.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(QApplication::focusWidget(), &space);
    QKeyEvent spaceUp(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(QApplication::focusWidget(), &spaceUp);
    settle();
    EXPECT_TRUE(waitUntil(helpShown)) << "Space on the help button shows the search filters";
    // Gives a late second toggle the time to arrive before the help is checked once more.
    settle();
    EXPECT_TRUE(helpShown()) << "once: the press is not also taken as a second toggle";

    // Shift-Tab takes the focus back to the search field, where typing goes on.
    bar->helpPopover()->hide();
    settle();
    // Qt reports Shift+Tab as Key_Backtab, so a Key_Tab with the shift modifier would not be the
    // event a keyboard sends.
    QKeyEvent backTab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &backTab);
    settle();
    EXPECT_EQ(view->rootModel().focusTarget(), PopupFocusOrder::Target::searchField);
    EXPECT_TRUE(waitUntil([&] { return view->searchField()->hasFocus(); }));
}

// Both filters, a sort order other than the default, a search and a queued clip are set together,
// so every optional part of the header is on screen and the rows are at their fullest when
// clipping and sizes are checked.
TEST_F(HeaderControlsViewTest, PicturesOfTheRowsAndTheFilterMenu) {
    show();
    stack.append("t1", "first");
    model->listPane().filters().setCategoryFilter(PopupFilterCategory::text);
    model->listPane().filters().setAICategoryFilter(std::string("Prompts"));
    model->listPane().filters().setSortOrder(PopupSortOrder::sizeDescending);
    search("invoice");
    settle();
    expectNothingClipped(*panel);
    const QRect title = view->sortMenu()->parentWidget()->geometry();
    EXPECT_GE(title.height(), 28);
    // Every control: a hit area of at least 28 points square, a tooltip, a spoken name and an id.
    for (PopupMenuButton* control : {view->filterMenu()->menuButton(), static_cast<PopupMenuButton*>(
                                         view->filterMenu()->clearButton()),
                                     static_cast<PopupMenuButton*>(view->pasteStackMenu()),
                                     static_cast<PopupMenuButton*>(view->sortMenu()), view->newSnippetButton()}) {
        const std::string id = control->objectName().toStdString();
        EXPECT_TRUE(control->isVisible()) << id;
        EXPECT_GE(control->width(), 28) << id;
        EXPECT_GE(control->height(), 28) << id;
        EXPECT_FALSE(control->toolTip().isEmpty()) << id;
        EXPECT_FALSE(control->accessibleName().isEmpty()) << id;
        // Starting rfind() at position 0 tests for a prefix: it gives 0 if the id begins with the
        // text and npos otherwise.
        EXPECT_EQ(id.rfind("velmora-popup.", 0), 0u) << id;
    }
    picture("header-rows", [&] { return static_cast<QWidget*>(panel.get()); });
    picture("header-filter-menu", [&]() -> QWidget* { return open(view->filterMenu()->menuButton()); });
    // Opened again because the menu above exists only if pictures were asked for. The save item is
    // there because "invoice" is being searched.
    QMenu* menu = open(view->filterMenu()->menuButton());
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(item(menu, "velmora-popup.save-smart-category"), nullptr);
}

// Works on the title rules alone, without a panel. The cap and the measure come from the same
// font, so the result fits the font the control draws with.
TEST_F(HeaderControlsViewTest, NoBuiltInCategoryIsShortenedInTheControlFont) {
    ensureTestApplication();
    const double cap = PopupFacetFont::maxWidth();
    EXPECT_GT(cap, 0);
    for (const std::string& title : PopupFacetTitle::referenceTitles()) {
        EXPECT_EQ(PopupFacetTitle::display(title, cap, PopupFacetFont::measure()), title);
    }
    // A title that is too long must come back changed; otherwise the loop above would also pass if
    // nothing were ever shortened.
    EXPECT_NE(PopupFacetTitle::display("Emails & Messages and more", cap, PopupFacetFont::measure()),
              "Emails & Messages and more");
}

} // namespace
} // namespace velmora::testing
