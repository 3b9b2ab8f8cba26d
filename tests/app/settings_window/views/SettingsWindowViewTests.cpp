/*
 * Drives a VelmoraSettingsWindow through its widgets and checks what a user would see. The fixture
 * supplies an in-memory defaults store, a manual executor, an event recorder and a pane factory,
 * so a tab change can come from the store, the sidebar or the model and be followed to the title,
 * the pane and the history buttons. Work may wait on the executor or in the Qt event queue, so the
 * tests act, call settle() and then look at the window.
 */
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/settings/SettingsWindowModel.hpp"
#include "app/settings/views/SettingsHistoryButtons.hpp"
#include "app/settings/views/SettingsSidebar.hpp"
#include "app/settings/views/SettingsWindowScreenObserver.hpp"
#include "app/settings/views/VelmoraSettingsWindow.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/design/views/DesignViewsSupport.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QToolButton>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmora {
namespace {

using testing::keepPicture;
using testing::useScheme;

// The callbacks given to the window capture this fixture, and the window gets bare pointers to the
// executor and the defaults. The fixture must therefore outlive the window it opens.
class SettingsWindowViewTest : public testing::DesignViewTest {
protected:
    void SetUp() override {
        DesignViewTest::SetUp();
        // A value inherited from the shell would otherwise reach the tests and make their outcome
        // depend on who runs them. The variable stays unset for the rest of the process.
        unsetenv("DISABLE_ACCOUNT");
    }
    void TearDown() override {
        // The window has to go before the base class undoes its own set-up, so that none of its
        // widgets is alive by then.
        window.reset();
        DesignViewTest::TearDown();
    }

    // Without an argument the key stays absent, and the window then shows General. A given text is
    // written before the window is built, because it must be there when the window picks its first
    // tab.
    void open(std::optional<std::string> stored = std::nullopt) {
        if (stored) defaults->set(SettingsTabs::selectedTabKey, *stored);
        VelmoraSettingsWindow::Sources sources;
        // The window gets this executor as a bare pointer, so work it posts there runs when
        // settle() drains it.
        sources.main = &main;
        sources.switches = [] { return AdvancedSyncSectionModel::Switches{false, false}; };
        sources.defaults = defaults.get();
        sources.availability = [] { return SettingsSearchAvailability{}; };
        sources.recordTelemetry = [this](std::string_view event) { events.emplace_back(event); };
        sources.makePane = [this](SettingsTab tab) -> SettingsForm* {
            // Counted before the tab is looked at, so panesMade also covers tabs for which the
            // factory returns nullptr.
            ++panesMade[tab];
            // Returning nullptr says there is no pane for this tab, and the window then shows its
            // settings.pane-unavailable view, which unavailableHeadline() reads.
            if (tab != SettingsTab::hotkeys) return nullptr;
            // A pane of its own with the sections a search result can scroll to.
            auto* form = new SettingsForm;
            // The two titles are the anchors that the search tests expect as scroll targets.
            // Renaming one here breaks those expectations.
            for (const char* title : {"Global Shortcuts", "Paste Stack"}) {
                auto* section = new SettingsSection(QString::fromUtf8(title));
                section->addRow(new QLabel(QString::fromUtf8(title)));
                form->addSection(section);
            }
            // The form is handed over without a parent, and the fixture neither keeps a pointer to
            // it nor deletes it.
            return form;
        };
        window = std::make_unique<VelmoraSettingsWindow>(std::move(sources));
        window->present();
        settle();
    }
    // Executor work can post Qt events, and handling those can queue more executor work, so one
    // pass could leave a chain half done. Five rounds cover the chains these tests start; a longer
    // one would need a higher count.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            main.runUntilIdle();
            QApplication::processEvents();
        }
    }
    SettingsSidebar& sidebar() const { return *window->sidebar(); }
    // Setting the text makes the field emit textChanged but not returnPressed, so tests that need
    // Return emit that signal themselves.
    void type(const QString& text) {
        sidebar().searchField()->setText(text);
        settle();
    }
    // Rows without an identifier, such as the gap between two groups, are left out. A position in
    // the returned vector is therefore not always the row number in the model.
    std::vector<QString> identifiers(QListView* list) const {
        std::vector<QString> found;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const auto value = list->model()->index(row, 0).data(SettingsSidebar::identifierRole);
            if (value.isValid()) found.push_back(value.toString());
        }
        return found;
    }
    // Follows the current index, not the selection. With no current row the data is an invalid
    // QVariant, and the result is an empty string.
    QString selectedTabRow() const {
        const auto current = sidebar().tabList()->currentIndex();
        return current.data(SettingsSidebar::identifierRole).toString();
    }
    // An empty string means the pane has no unavailable view in it, which is the case for a pane
    // that came from the factory.
    QString unavailableHeadline() const {
        auto* state = window->pane()->findChild<SettingsEmptyState*>("settings.pane-unavailable");
        return state ? state->headline()->text() : QString();
    }

    // The executor and the members after it are declared before the window. Members are destroyed
    // in reverse order, so what the window points to is still alive while it is destroyed.
    ManualExecutor main;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::vector<std::string> events;
    // Reading a tab that was never built through operator[] gives 0, so a test can compare counts
    // without looking the key up first.
    std::map<SettingsTab, int> panesMade;
    std::unique_ptr<VelmoraSettingsWindow> window;
};

TEST_F(SettingsWindowViewTest, OpensOnTheStoredTabWithAFixedSidebar) {
    // One tab goes by three texts: "Storage" in the defaults, "History & Storage" in the title and
    // "settings.storage-tab" as the row identifier. The checks below cover each of them.
    open(std::string("Storage"));
    EXPECT_EQ(window->windowTitle(), "History & Storage");
    EXPECT_EQ(window->paneTab(), SettingsTab::storage);
    EXPECT_EQ(unavailableHeadline(), "History & Storage") << "a pane this build lacks says so, never a blank area";
    EXPECT_EQ(window->pane()->accessibleName(), "History & Storage pane");
    EXPECT_EQ(selectedTabRow(), "settings.storage-tab");
    // Compares the order as well as the content. Gap rows do not show up here because
    // identifiers() skips them.
    EXPECT_EQ(identifiers(sidebar().tabList()),
              (std::vector<QString>{"settings.general-tab", "settings.hotkeys-tab", "settings.security-tab",
                                    "settings.privacy-tab", "settings.enterprise-tab", "settings.accountSync-tab",
                                    "settings.storage-tab", "settings.about-tab"}));
    EXPECT_EQ(sidebar().width(), 240);
    // 900 wide where the screen allows it; on a narrower screen no part lies past its edge.
    const QRect usable = window->screen()->availableGeometry();
    // On a usable width of 1920 the window must be exactly 900 wide. On 800 the frame, borders
    // included, must be at most 800.
    if (usable.width() >= 1000) {
        EXPECT_EQ(window->width(), 900);
    } else {
        EXPECT_LE(window->frameGeometry().width(), usable.width());
    }
    EXPECT_GE(window->height(), 350);
    EXPECT_LE(window->height(), 760);
    // Opening the window already records one event for the tab shown, without anyone picking it.
    EXPECT_EQ(events, std::vector<std::string>{"settings_tab_storage"});
    // The opening tab is the first history entry, so there is nothing to step to in either
    // direction.
    EXPECT_FALSE(window->historyButtons()->backButton()->isEnabled());
    EXPECT_FALSE(window->historyButtons()->forwardButton()->isEnabled());
    EXPECT_EQ(sidebar().searchField()->placeholderText(), "Search");
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        useScheme(scheme);
        settle();
        keepPicture(*window, scheme == ColorScheme::light ? "settings-window-light" : "settings-window-dark");
    }
    // Puts the light scheme back after the dark picture, so the rest of the test does not run in
    // dark.
    useScheme(ColorScheme::light);

    // Resizing the window wider does not widen the sidebar.
    window->resize(1200, window->height());
    settle();
    EXPECT_EQ(sidebar().width(), 240);
}

TEST_F(SettingsWindowViewTest, AWriteToTheStoredTabSwitchesTheOpenWindow) {
    open();
    EXPECT_EQ(window->windowTitle(), "General");
    // Writes to the store directly, bypassing the window, so the window can only learn of it by
    // observing the key.
    defaults->set(SettingsTabs::selectedTabKey, std::string("Hotkeys"));
    settle();
    EXPECT_EQ(window->paneTab(), SettingsTab::hotkeys);
    EXPECT_EQ(window->windowTitle(), "Hotkeys");
    EXPECT_EQ(selectedTabRow(), "settings.hotkeys-tab");
    EXPECT_EQ(window->pane()->findChild<SettingsEmptyState*>("settings.pane-unavailable"), nullptr)
        << "the factory's own pane";
    // A switch that came from the store enters the history just like one made in the window.
    EXPECT_TRUE(window->historyButtons()->backButton()->isEnabled());

    // An unknown text shows General and is left as it is.
    defaults->set(SettingsTabs::selectedTabKey, std::string("general"));
    settle();
    EXPECT_EQ(window->windowTitle(), "General");
    EXPECT_EQ(selectedTabRow(), "settings.general-tab");
    // The fallback to General must not be written back, or the window would overwrite a value it
    // merely failed to recognise.
    EXPECT_EQ(defaults->stringForKey(SettingsTabs::selectedTabKey), "general");
}

TEST_F(SettingsWindowViewTest, PickingATabInTheSidebarBuildsItsPaneAfresh) {
    open();
    auto* list = sidebar().tabList();
    // Looks the row up by identifier because gap rows shift the row numbers. An unknown identifier
    // gives an invalid index, which would leave no row current.
    const auto rowOf = [&](const QString& identifier) {
        for (int row = 0; row < list->model()->rowCount(); ++row)
            if (list->model()->index(row, 0).data(SettingsSidebar::identifierRole).toString() == identifier)
                return list->model()->index(row, 0);
        return QModelIndex();
    };
    list->setCurrentIndex(rowOf("settings.hotkeys-tab"));
    settle();
    // Picking a row stores the tab's defaults text, which is neither the row identifier nor always
    // the window title.
    EXPECT_EQ(defaults->stringForKey(SettingsTabs::selectedTabKey), "Hotkeys");
    list->setCurrentIndex(rowOf("settings.about-tab"));
    settle();
    list->setCurrentIndex(rowOf("settings.hotkeys-tab"));
    settle();
    // Hotkeys is visited, left for About and visited again, which makes two factory calls. A pane
    // kept alive between visits would leave the count at 1.
    EXPECT_EQ(panesMade[SettingsTab::hotkeys], 2);
    EXPECT_EQ(window->windowTitle(), "Hotkeys");

    // The gap between two groups cannot be selected; one tab always stays selected.
    list->clearSelection();
    settle();
    EXPECT_EQ(selectedTabRow(), "settings.hotkeys-tab");
}

TEST_F(SettingsWindowViewTest, SearchShowsResultsOrTheEmptyViewAndReturnOpensTheFirst) {
    open();
    type("   ");
    EXPECT_FALSE(sidebar().showsResults()) << "spaces alone keep the tab list";
    type("paste");
    ASSERT_TRUE(sidebar().showsResults());
    const auto rows = identifiers(sidebar().resultList());
    // Stops the test here when there are fewer than two rows, since the next lines index rows 0
    // and 1.
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], "settings.search-result-0");
    EXPECT_EQ(rows[1], "settings.search-result-1");
    EXPECT_EQ(sidebar().resultList()->model()->index(0, 0).data().toString(), "Paste item 1–9");
    // isVisibleTo asks whether the view would show if the window did, so the answer does not
    // depend on the window itself being on screen.
    EXPECT_FALSE(sidebar().emptyView()->isVisibleTo(window.get()));
    keepPicture(*window, "settings-window-search");

    emit sidebar().searchField()->returnPressed();
    settle();
    EXPECT_EQ(window->paneTab(), SettingsTab::hotkeys);
    // The first result is "Paste item 1–9", whose section is "Global Shortcuts". The 1 is the
    // token of the first scroll request made in this window.
    EXPECT_EQ(window->pane()->scrollTarget(), (SettingsScrollTarget{{"Global Shortcuts"}, 1}));
    EXPECT_EQ(sidebar().resultList()->currentIndex().row(), 0) << "the chosen result is highlighted";

    type("zzzq");
    EXPECT_TRUE(sidebar().emptyView()->isVisibleTo(window.get()));
    EXPECT_EQ(sidebar().emptyView()->headline()->text(), "No Results for \u201Czzzq\u201D");
    emit sidebar().searchField()->returnPressed();
    settle();
    EXPECT_EQ(window->paneTab(), SettingsTab::hotkeys) << "Return without results changes nothing";
    keepPicture(*window, "settings-window-search-empty");

    // Clearing brings back the tabs with the one reached through the result highlighted.
    type("");
    EXPECT_FALSE(sidebar().showsResults());
    EXPECT_EQ(selectedTabRow(), "settings.hotkeys-tab");
}

TEST_F(SettingsWindowViewTest, ChoosingResultsSwitchesPanesAndScrollsAndArrowsOpenEach) {
    open();
    type("paste stack");
    const auto* results = sidebar().resultList();
    ASSERT_GE(results->model()->rowCount(), 2);
    // Moving through the results opens each in turn.
    sidebar().resultList()->setCurrentIndex(results->model()->index(0, 0));
    settle();
    const auto first = window->pane()->scrollTarget();
    // The optional must hold a value before the next line dereferences it.
    ASSERT_TRUE(first);
    EXPECT_EQ(first->anchor.title, "Paste Stack");
    sidebar().resultList()->setCurrentIndex(results->model()->index(1, 0));
    settle();
    ASSERT_TRUE(window->pane()->scrollTarget());
    // The token rises from 1 to 2 with the second result, so two requests can be told apart even
    // when they name the same section.
    EXPECT_EQ(window->pane()->scrollTarget()->token, 2);
    EXPECT_EQ(panesMade[SettingsTab::hotkeys], 1) << "a result on the pane shown only scrolls";

    // Editing the query removes the highlight and leaves the pane where it is.
    type("paste stac");
    EXPECT_FALSE(sidebar().resultList()->currentIndex().isValid());
    EXPECT_EQ(window->paneTab(), SettingsTab::hotkeys);

    // Clicking another tab clears the target.
    type("");
    // Goes through the model and not the sidebar, so the target has to be cleared by the tab
    // change itself.
    window->model().selectTab(SettingsTab::privacy);
    settle();
    EXPECT_EQ(window->pane()->scrollTarget(), std::nullopt);
}

TEST_F(SettingsWindowViewTest, BackAndForwardStepThroughThePanesVisited) {
    open();
    // With the opening tab the history is now General, Privacy, Storage, and the position is at
    // its end.
    window->model().selectTab(SettingsTab::privacy);
    window->model().selectTab(SettingsTab::storage);
    settle();
    auto* back = window->historyButtons()->backButton();
    auto* forward = window->historyButtons()->forwardButton();
    EXPECT_EQ(back->objectName(), "settings.history-back");
    EXPECT_EQ(back->toolTip(), "Back");
    EXPECT_EQ(back->accessibleName(), "Back");
    EXPECT_EQ(back->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    EXPECT_EQ(forward->objectName(), "settings.history-forward");
    EXPECT_EQ(forward->toolTip(), "Forward");
    EXPECT_EQ(forward->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
    ASSERT_TRUE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());
    back->click();
    settle();
    EXPECT_EQ(window->windowTitle(), "Privacy");
    // Back moves the position from Storage to Privacy and leaves the three entries in place.
    // Dropping or adding one would break the Forward step that follows.
    EXPECT_EQ(window->model().history()->stack.size(), 3u) << "Back adds no entry";
    ASSERT_TRUE(forward->isEnabled());
    forward->click();
    settle();
    EXPECT_EQ(window->windowTitle(), "History & Storage");
}

TEST_F(SettingsWindowViewTest, TheWindowFitsItsScreenAndListensOnlyWhileShown) {
    open();
    auto* observer = window->findChild<SettingsWindowScreenObserver*>();
    ASSERT_NE(observer, nullptr);
    // Kept as a baseline because the number of registrations is the observer's own business. The
    // test needs it to be above zero, to drop to zero and to come back the same.
    const int listening = observer->registrations();
    EXPECT_GT(listening, 0);
    const QRect usable = window->screen()->availableGeometry();
    // The height the window frame adds around the content. With a frame of 430 and a content
    // height of 400, chrome is 30.
    const int chrome = window->frameGeometry().height() - window->geometry().height();
    // The content height must be what the fitting rule gives for this screen and this chrome, so
    // the test holds on any screen size.
    EXPECT_EQ(window->contentSize().height, SettingsWindowFit::fitted({usable.width(), usable.height(), 0, chrome}).height);

    window->hide();
    settle();
    EXPECT_EQ(observer->registrations(), 0) << "nothing is observed while the window is not shown";
    window->present();
    settle();
    EXPECT_EQ(observer->registrations(), listening) << "showing it again registers as many, never more";
}

} // namespace
} // namespace velmora
