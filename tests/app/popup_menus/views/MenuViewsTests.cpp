// The action overlay over the popup's root view, with a real view model and
// root model: which view it shows for the view model's state, and the road
// of the pointer and the keys through the action panel and the right-click
// menu back to the view model. Pictures on request (VELMORA_SCREENSHOT_DIR).

#include "app/intelligence/transforms/TextTransformService.hpp"
#include "app/popup/PopupActionPanelState.hpp"
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupItemActionCatalogue.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupKeyEvent.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/popup/views/ClipboardItemsListView.hpp"
#include "app/popup/views/ClipboardPopupPanel.hpp"
#include "app/popup/views/MenuOutsideClickCatcher.hpp"
#include "app/popup/views/PopupActionOverlay.hpp"
#include "app/popup/views/PopupActionPanelView.hpp"
#include "app/popup/views/PopupContextMenuPanel.hpp"
#include "app/popup/views/PopupContextMenuView.hpp"
#include "app/popup/views/PopupItemsListModel.hpp"
#include "app/popup/views/VelmoraClipboardPopup.hpp"
#include "app/popup/PopupPanes.hpp"
#include "tests/app/design/views/DesignViewsSupport.hpp"
#include "tests/app/popup_panel/PanelFixture.hpp"
#include "tests/app/popup_root/RootFixture.hpp"
#include "tests/support/QtEventPump.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QCursor>
#include <QScreen>
#include <QScrollBar>
#include <QAbstractButton>
#include <QAccessible>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using Showing = PopupActionOverlay::Showing;

// Builds the popup with real models and widgets over the root fixture's executors. Tests change
// the model or send events and then settle, because the overlay draws a change only in a later
// turn. What ran is read from the recorded action ids.
class MenuViewsTest : public RootFixture {
protected:
    // Qt needs its application object before the first widget is made.
    static void SetUpTestSuite() { ensureTestApplication(); }
    // The colour scheme is shared by the whole process and the picture tests switch it, so it is
    // put back on both sides of a test.
    void SetUp() override { useScheme(ColorScheme::light); }
    void TearDown() override { useScheme(ColorScheme::light); }

    // The popup over text clips; the newest is filed under "Work" and the
    // categories "Home" and "Travel" can take it.
    void show(int count = 6) {
        std::vector<VelmoraItem> items;
        const char* texts[] = {"Quarterly report draft", "https://example.com/roadmap", "Meeting notes for Tuesday",
                               "ssh deploy@staging", "Grocery list: milk, eggs", "Flight AB123 at 9:40"};
        // The clips get the ids r0, r1 and so on, with falling times, so display index 2 is r2.
        // The texts repeat after six, which lets a test ask for more clips than there are texts.
        for (int i = 0; i < count; ++i) {
            VelmoraItem item = clip("r" + std::to_string(i), 100 - i);
            item.content = texts[i % 6];
            items.push_back(item);
        }
        items[0].contentRuleCategory = "Work";
        // The history has to be in place before the model is made over it.
        adopt(std::move(items));
        makeModel();
        // The services object stays shared with the test, which may still change what is offered
        // after show() as long as the menu is not open yet.
        services->affordances.assignableLabels = {"Home", "Travel", "Work"};
        services->affordances.canCreateCategory = true;
        services->transforms = {QuickAction::TextTransform::uppercase, QuickAction::TextTransform::lowercase,
                                QuickAction::TextTransform::reverse};
        model->actionsPane().installActionPanelServices(services);
        // Keeps the id of each action the model reports, in order. The tests compare the whole
        // list, so an action that runs twice fails them as well.
        model->itemActions().recordItemAction = [this](const PopupItemAction& action) {
            ran.push_back(PopupItemActionCatalogue::id(action));
        };
        buildRoot();
        panel = std::make_unique<ClipboardPopupPanel>(main);
        // The root model moves into the view here, so from now on it is reached through the view
        // and no longer through the fixture's own pointer.
        view = new VelmoraClipboardPopup(popupPanesOf(*model), std::move(root), main, *defaults, panel.get());
        panel->setContentWidget(view);
        // Several tests count on this size. At 380 points wide, x 330 lies beside a menu opened at
        // x 30, and a menu opened at x 300 has to leave the popup.
        panel->resize(380, 600);
        // The real pointer stays off the popup: only the events a test sends may move a highlight.
        if (QScreen* screen = QGuiApplication::primaryScreen()) QCursor::setPos(screen->geometry().bottomRight());
        panel->show();
        settle();
    }

    // The fixture's tasks and Qt's events can each queue work for the other, so the two take turns
    // for a few rounds. This does not wait out an animation; tests that need a resting sheet pump
    // events until it has appeared.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            runAll();
            QCoreApplication::processEvents();
        }
    }

    PopupActionOverlay& overlay() const { return *view->actionOverlay(); }
    // The panel and the menu do not exist before they first show, and these accessors dereference
    // them without a check. Assert what the overlay is showing before using either one.
    PopupActionPanelView& panelView() const { return *overlay().panelView(); }
    PopupContextMenuView& menuView() const { return *overlay().menuView(); }

    // Goes straight to the root model's key handler, so it needs neither keyboard focus nor an
    // active window. The result tells whether the popup claimed the key.
    bool send(const PopupKeyEvent& event) {
        const bool claimed = view->rootModel().handleKeyPress(event, PopupRootModel::KeyPhase::down);
        settle();
        return claimed;
    }
    bool key(PopupKey which) {
        PopupKeyEvent event;
        event.key = which;
        return send(event);
    }
    void typeText(const std::string& text) {
        // Sends one key per byte, so the text has to be plain ASCII.
        for (char c : text) send(PopupKeyEvent::typing(std::string(1, c)));
    }

    // The event is delivered directly to the given widget, without Qt looking up what lies under
    // the point. The point is in that widget's coordinates, and the held buttons are those after
    // the event: a press includes its own button, a release no longer does.
    void mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
        settle();
    }
    // Settles after the press as well as after the release, so the overlay may redraw in between.
    // A test that must click on the old drawing has to send the two events itself.
    void click(QWidget* widget, QPoint at) {
        mouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }

    // The centre of clip row `displayIndex` in the list's viewport.
    QPoint rowCentre(int displayIndex) const {
        auto* list = view->itemsList();
        // A clip's display index is translated to the list's own row number and not assumed to be
        // the same.
        const int row = list->itemsModel()->rowForDisplayIndex(displayIndex);
        return list->visualRect(list->itemsModel()->index(row)).center();
    }
    // A right press and release on a clip row, without moving, `x` points
    // from its left edge (its centre by default).
    void rightClickRow(int displayIndex, std::optional<int> x = std::nullopt) {
        QWidget* viewport = view->itemsList()->viewport();
        QPoint at = rowCentre(displayIndex);
        // Only the horizontal position changes; the point stays at the row's middle height.
        if (x) at.setX(*x);
        // The press alone opens the menu. The release at the same spot leaves it open, where a
        // release after a drag would choose a row.
        mouse(viewport, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
        mouse(viewport, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    }

    // The card's line showing a row with this id, its centre in the card.
    std::optional<QPoint> cardRowCentre(const std::string& id) const {
        PopupContextMenuCard* card = menuView().card();
        const auto& lines = card->lines();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // The kind is tested first because only row lines are known to carry a row; the filter
            // line, for one, is no row.
            if (lines[i].kind != PopupContextMenu::Line::Kind::row || lines[i].row->id() != id) continue;
            // Line tops count from the top of the whole content, the point from the top of the
            // visible card. With the card scrolled by 30, a line at 90 is drawn at 60. A row
            // scrolled out of sight still gets a point, outside the card.
            const double top = card->lineTop(i) - card->scrollOffset();
            return QPoint(card->width() / 2, static_cast<int>(top + OverlayRowHeight() / 2));
        }
        // Nothing is returned when the card shows no such row, so check the result before
        // dereferencing it. Some tests use this to prove that a row is absent.
        return std::nullopt;
    }
    static double OverlayRowHeight() { return PopupActionOverlay::scaledMenuRowHeight(); }

    // The panel's list row `row`, its centre in the viewport.
    QPoint panelRowCentre(int row) const {
        QListView* list = panelView().list();
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        // The height is measured up from the item's lower edge. QRect's bottom is the last row
        // inside it, so an item from 0 with a height of 30 has its bottom at 29 and gives y 19.
        return {rect.center().x(), rect.bottom() - 10};
    }

    // Does nothing without the folder variable. The keyboard's panel must have been shown once
    // before, also for a picture of the menu, because its animation is asked about first. A failed
    // wait leaves this function only, not the calling test.
    void picture(const std::string& name, QWidget* what = nullptr) {
        const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
        if (folder == nullptr) return;
        ASSERT_TRUE(pumpQtEventsUntil([this] { return !panelView().isAppearing(); }));
        std::filesystem::create_directories(folder);
        // Each picture is taken in both schemes, so "menu-root" becomes menu-root-light.png and
        // menu-root-dark.png. The light scheme is restored for the steps that follow.
        for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
            useScheme(scheme);
            settle();
            const auto file = std::filesystem::path(folder) /
                              (name + (scheme == ColorScheme::light ? "-light.png" : "-dark.png"));
            (what != nullptr ? what : panel.get())->grab().save(QString::fromStdString(file.string()));
        }
        useScheme(ColorScheme::light);
        settle();
    }

    std::shared_ptr<RecordingPanelServices> services = std::make_shared<RecordingPanelServices>();
    std::vector<std::string> ran;
    std::unique_ptr<ClipboardPopupPanel> panel;
    // A plain pointer to the panel's content widget. It must not be used once the panel is gone,
    // so a test that rebuilds the popup clears it first.
    VelmoraClipboardPopup* view = nullptr;
};

TEST_F(MenuViewsTest, WithNothingOpenTheOverlayIsHiddenAndTheListGetsThePointer) {
    show();
    EXPECT_EQ(overlay().showing(), Showing::nothing);
    EXPECT_FALSE(overlay().isVisible());
    EXPECT_EQ(overlay().menuView(), nullptr) << "the menu is built when it first shows";
    EXPECT_EQ(overlay().panelView(), nullptr) << "the panel is built when it first shows";
    QWidget* viewport = view->itemsList()->viewport();
    const QPoint inView = viewport->mapTo(view, rowCentre(1));
    // childAt skips hidden widgets, so getting the list's viewport shows that the overlay above it
    // does not catch the pointer.
    EXPECT_EQ(view->childAt(inView), viewport) << "the hidden overlay takes no click";
}

TEST_F(MenuViewsTest, TheKeyboardPanelFiltersMovesAndRuns) {
    show();
    model->selection().setSelectedIndex(0);
    PopupKeyModifiers ctrl;
    ctrl.ctrl = true;
    ASSERT_TRUE(send(PopupKeyEvent::typing("k", ctrl))) << "Ctrl+K opens the panel";
    ASSERT_EQ(overlay().showing(), Showing::panel);
    EXPECT_TRUE(panelView().isVisible());
    EXPECT_EQ(overlay().menuView(), nullptr) << "the menu was never asked for";
    // Before anything is typed, the list has a row for each action the panel holds.
    const int all = panelView().list()->model()->rowCount();
    EXPECT_EQ(all, static_cast<int>(model->actionsPane().actionPanel()->allActions.size()));
    EXPECT_EQ(panelView().filterText()->text(), QStringLiteral("Type to filter\u2026"));
    EXPECT_FALSE(panelView().countText()->isVisible());

    typeText("pin");
    ASSERT_EQ(panelView().list()->model()->rowCount(), 1);
    EXPECT_EQ(panelView().list()->model()->index(0, 0).data().toString(), QStringLiteral("Pin"));
    EXPECT_EQ(panelView().filterText()->text(), QStringLiteral("pin"));
    EXPECT_EQ(panelView().countText()->text(), QStringLiteral("1"));
    EXPECT_EQ(panelView().countText()->accessibleName(), QStringLiteral("1 matching actions"));

    // Added to the filter already there, this makes "pinzz", which matches nothing. The two
    // backspaces further down bring back "pin" and its single match.
    typeText("zz");
    EXPECT_TRUE(panelView().emptyText()->isVisible());
    EXPECT_EQ(panelView().emptyText()->text(), QStringLiteral("No actions match \u201Cpinzz\u201D"));
    key(PopupKey::returnKey);
    EXPECT_TRUE(ran.empty()) << "nothing listed, nothing runs";

    key(PopupKey::backspace);
    key(PopupKey::backspace);
    key(PopupKey::returnKey);
    EXPECT_EQ(ran, (std::vector<std::string>{"togglePin"}));

    // Running an action leaves the panel ready to be opened anew. It starts on the first row,
    // which is why one arrow press lands on index 1.
    ASSERT_TRUE(send(PopupKeyEvent::typing("k", ctrl)));
    ASSERT_EQ(overlay().showing(), Showing::panel);
    key(PopupKey::downArrow);
    EXPECT_EQ(model->actionsPane().actionPanel()->selectedIndex, 1);
    key(PopupKey::escape);
    EXPECT_FALSE(model->actionsPane().actionPanel()) << "Esc closes the panel";
    EXPECT_EQ(overlay().showing(), Showing::nothing);
    EXPECT_FALSE(overlay().isVisible());
}

TEST_F(MenuViewsTest, ThePointerHoversAfterRealMovementAndClicksRun) {
    show();
    model->selection().setSelectedIndex(0);
    ASSERT_TRUE(model->actionsPane().openActionPanel());
    settle();
    // Points are read against the panel: while the sheet slides in, one spot of the list is a
    // different point each time, as a moving pointer would be.
    ASSERT_TRUE(pumpQtEventsUntil([&] { return !panelView().isAppearing(); }));
    QWidget* viewport = panelView().list()->viewport();
    const QPoint second = panelRowCentre(1);
    // The first move only tells the panel where the pointer rests. Measured from there, 2 points
    // down change nothing, while 3 across and 2 down, about 3.6 points, select the row.
    mouse(viewport, QEvent::MouseMove, second, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(model->actionsPane().actionPanel()->selectedIndex, 0) << "a resting pointer takes nothing";
    mouse(viewport, QEvent::MouseMove, second + QPoint(0, 2), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(model->actionsPane().actionPanel()->selectedIndex, 0) << "2 points are not enough";
    mouse(viewport, QEvent::MouseMove, second + QPoint(3, 2), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(model->actionsPane().actionPanel()->selectedIndex, 1);
    EXPECT_EQ(model->actionsPane().actionPanel()->selectionSource, PopupActionPanelState::SelectionSource::pointer);

    // The id is read before the click, since running the action may take the panel's state away.
    const std::string expected = PopupItemActionCatalogue::id(model->actionsPane().actionPanel()->actions()[2]);
    click(viewport, panelRowCentre(2));
    EXPECT_EQ(ran, (std::vector<std::string>{expected}));
}

TEST_F(MenuViewsTest, TheSheetComesUpFromTheBottomUnlessMotionIsReduced) {
    show();
    model->selection().setSelectedIndex(0);
    ASSERT_TRUE(model->actionsPane().openActionPanel());
    settle();
    QWidget* sheet = panelView().sheet();
    // The sheet rests 12 points above the lower edge. One is added to the bottom in the
    // comparisons because QRect's bottom is the last row inside the rectangle.
    const int restingBottom = panelView().height() - 12;
    // This relies on settle() returning before the animation is over.
    ASSERT_TRUE(panelView().isAppearing());
    EXPECT_GT(sheet->geometry().bottom() + 1, restingBottom) << "it starts below its place";
    ASSERT_TRUE(pumpQtEventsUntil([this] { return !panelView().isAppearing(); }));
    EXPECT_EQ(sheet->geometry().bottom() + 1, restingBottom);
    // The fade's graphics effect must be gone once the sheet has arrived.
    EXPECT_EQ(sheet->graphicsEffect(), nullptr);

    model->actionsPane().closeActionPanel(true);
    settle();
    // Set while the panel is closed, so that the next opening reads it. The same sheet widget is
    // used again, which keeps the pointer taken above usable.
    model->listPane().setReduceMotion(true);
    ASSERT_TRUE(model->actionsPane().openActionPanel());
    settle();
    EXPECT_TRUE(panelView().isAppearing()) << "it still fades in";
    EXPECT_EQ(sheet->geometry().bottom() + 1, restingBottom) << "but does not move";
}

TEST_F(MenuViewsTest, TheScrimAndTheBackButtonClose) {
    show();
    model->selection().setSelectedIndex(0);
    ASSERT_TRUE(model->actionsPane().openActionPanel());
    settle();
    // The point is near the top left corner of the panel view, outside the sheet at the bottom, so
    // the scrim gets the click.
    click(&panelView(), QPoint(20, 20));
    EXPECT_FALSE(model->actionsPane().actionPanel()) << "a click on the scrim closes";
    EXPECT_EQ(overlay().showing(), Showing::nothing);
    EXPECT_FALSE(overlay().isVisible());

    ASSERT_TRUE(model->actionsPane().openActionPanel());
    settle();
    panelView().backButton()->click();
    settle();
    EXPECT_FALSE(model->actionsPane().actionPanel());
    EXPECT_TRUE(ran.empty());
}

TEST_F(MenuViewsTest, ARightClickOpensTheMenuAtThePointerAndItsRowsRun) {
    show();
    rightClickRow(2, 30);
    ASSERT_EQ(overlay().showing(), Showing::menu);
    ASSERT_TRUE(model->actionsPane().actionPanel() && model->actionsPane().actionPanel()->pointerMenu);
    EXPECT_EQ(model->actionsPane().actionPanel()->itemID, "r2");
    const PopupContextMenuState& menu = *model->actionsPane().actionPanel()->pointerMenu;
    // The state keeps its anchor in the popup window's coordinates, so the clicked point is mapped
    // from the list's viewport to the panel and not to the view.
    const QPoint anchor = view->itemsList()->viewport()->mapTo(panel.get(), QPoint(30, rowCentre(2).y()));
    EXPECT_EQ(menu.anchor, (PopupPoint{static_cast<double>(anchor.x()), static_cast<double>(anchor.y())}));
    ASSERT_TRUE(menu.hitGeometry) << "the card reports where the menu may go";
    EXPECT_EQ(menu.hitGeometry->rowHeight, PopupActionOverlay::scaledMenuRowHeight());
    const QRect card = menuView().card()->geometry();
    const QPoint anchorInMenu = menuView().mapFrom(panel.get(), anchor);
    EXPECT_EQ(card.left(), anchorInMenu.x()) << "to the right of the pointer";
    // Whether the card goes below or above depends on the room under the row, so both are
    // accepted. One of its edges must touch the pointer's height either way.
    EXPECT_TRUE(card.top() == anchorInMenu.y() || card.bottom() + 1 == anchorInMenu.y()) << "below or above it";
    // The card keeps 8 points from the upper and lower edges of the menu view.
    EXPECT_GE(card.top(), 8);
    EXPECT_LE(card.bottom(), menuView().height() - 8);

    const auto pin = cardRowCentre("togglePin");
    ASSERT_TRUE(pin);
    click(menuView().card(), *pin);
    EXPECT_EQ(ran, (std::vector<std::string>{"togglePin"}));
}

// The overlay draws the panel and its menu a turn after they change. A line clicked in between
// acts on what the line showed, for the clip the drawn menu was open for, wherever that clip
// stands now; a clip the list no longer shows is told of, and no other clip or action is run.
TEST_F(MenuViewsTest, ALineChosenRightAfterTheMenuOrTheListChangedActsOnWhatItShowed) {
    struct Case {
        const char* name;
        // The right-click menu, else the keyboard's panel.
        bool pointerMenu;
        // Changes the model under the drawn lines (the overlay's refresh waits for the next turn).
        std::function<void()> change;
        // The banner the click raises; none: the drawn clip's pin toggles.
        const char* banner;
    };
    // Opens the menu or the panel for another clip through the model alone. Nothing settles
    // afterwards, so the widgets still show the clip from before.
    const auto openFor = [this](int displayIndex, bool atPoint) {
        const VelmoraItem other = model->displayList().displayItems()[static_cast<std::size_t>(displayIndex)];
        ASSERT_TRUE(
            model->actionsPane().openActionPanel(other, atPoint ? std::optional(PopupPoint{40, 40}) : std::nullopt));
    };
    // Deleting works through queued tasks. They are run singly, only until the list has dropped
    // the clip; settle() would let the overlay redraw too and spoil the case.
    const auto deleteDrawnClip = [this] {
        (void)model->itemActions().deleteItem(model->displayList().displayItems()[2]);
        // One task at a time, so that the overlay reads nothing new before the click.
        for (int step = 0; step < 1000 && model->displayList().displayItems()[2].id == "r2"; ++step) {
            // A main task goes first, and a background task runs only if there was none. When both
            // queues are empty while the clip is still listed, no further step can help and the
            // test fails.
            ASSERT_TRUE(main.runOne() || background.runOne()) << "the deleted clip stayed in the list";
        }
        // The loop also ends after 1000 steps, so the result is checked once more.
        ASSERT_NE(model->displayList().displayItems()[2].id, "r2");
    };
    const std::vector<Case> cases = {
        {"the menu opened for another clip", true, [&] { openFor(4, true); }, nullptr},
        {"a typed character filtered the menu", true,
         [this] { model->actionsPane().updatePointerMenu([](PopupContextMenuState& menu) { menu.type("c"); }); },
         nullptr},
        {"the menu's clip deleted", true, deleteDrawnClip, PopupItemActions::clickedClipGoneMessage},
        {"the panel opened for another clip", false, [&] { openFor(4, false); }, nullptr},
        {"the panel's clip deleted", false, deleteDrawnClip, PopupItemActions::clickedClipGoneMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case after the first starts from a new popup, since the clicks and deletions
        // before it changed the clips. The view pointer and the panel go before the model they
        // show, and the pending work is run between the steps so that none of it reaches the next
        // case.
        if (&c != &cases.front()) {
            view = nullptr;
            panel.reset();
            runAll();
            model.reset();
            runAll();
            useHistory(nullptr);
            runAll();
            ran.clear();
        }
        show();
        QWidget* target = nullptr;
        QPoint at;
        if (c.pointerMenu) {
            rightClickRow(2);
            ASSERT_EQ(overlay().showing(), Showing::menu);
            const auto pin = cardRowCentre("togglePin");
            ASSERT_TRUE(pin);
            target = menuView().card();
            at = *pin;
        } else {
            model->selection().setSelectedIndex(2);
            ASSERT_TRUE(model->actionsPane().openActionPanel());
            settle();
            ASSERT_TRUE(pumpQtEventsUntil([&] { return !panelView().isAppearing(); }));
            const auto offered = model->actionsPane().actionPanel()->actions();
            // The panel's rows stand in the order of its actions, so the distance to the found
            // action is also its row number. This holds here because no filter is typed.
            const auto pin = std::find_if(offered.begin(), offered.end(), [](const PopupItemAction& action) {
                return PopupItemActionCatalogue::id(action) == "togglePin";
            });
            ASSERT_NE(pin, offered.end());
            target = panelView().list()->viewport();
            at = panelRowCentre(static_cast<int>(pin - offered.begin()));
        }
        // Makes sure that the drawn lines belong to r2 before the model is changed under them.
        ASSERT_EQ(model->actionsPane().actionPanel()->itemID, "r2");
        c.change();
        // The press and release before the overlay reads the new state.
        for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // Sent without the mouse helpers, because those settle after each event and the
            // overlay would read the new state between press and release.
            QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(target, &event);
        }
        settle();
        const auto& toggled = model->itemActions().lastPinToggle.get();
        const auto& shownBanner = model->itemActions().actionConfirmationBanner.get();
        if (c.banner == nullptr) {
            // When the menu was reopened for display index 4 the model already stands on r4, yet
            // the toggled clip must be r2, whose line was drawn.
            EXPECT_EQ(toggled ? toggled->itemID : "no clip", "r2");
            EXPECT_EQ(ran, (std::vector<std::string>{"togglePin"}));
        } else {
            // With the drawn clip gone, another clip has moved up to index 2. Acting on the
            // position instead of the clip would toggle that one.
            EXPECT_EQ(toggled ? toggled->itemID : "no clip", "no clip") << "another clip's pin toggled";
            EXPECT_TRUE(ran.empty());
            EXPECT_EQ(shownBanner ? shownBanner->message : "no banner", c.banner);
        }
    }
}

TEST_F(MenuViewsTest, MenuKeysHoverAndTheSubmenuInTheWindow) {
    show();
    rightClickRow(0);
    ASSERT_EQ(overlay().showing(), Showing::menu);
    PopupContextMenuCard* card = menuView().card();

    // Nothing is lit after a right-click, so the first arrow press lights row 0.
    key(PopupKey::downArrow);
    EXPECT_EQ(model->actionsPane().actionPanel()->pointerMenu->highlighted, 0);
    const auto moveTo = cardRowCentre("submenu.moveTo");
    ASSERT_TRUE(moveTo);
    // As in the panel, the first move only sets the resting point and the second, 4 points across,
    // takes the highlight.
    mouse(card, QEvent::MouseMove, *moveTo, Qt::NoButton, Qt::NoButton);
    mouse(card, QEvent::MouseMove, *moveTo + QPoint(4, 0), Qt::NoButton, Qt::NoButton);
    const auto rows = model->actionsPane().actionPanel()->pointerMenu->rows();
    const auto lit = model->actionsPane().actionPanel()->pointerMenu->highlighted;
    ASSERT_TRUE(lit);
    EXPECT_EQ(rows[static_cast<std::size_t>(*lit)].id(), "submenu.moveTo") << "the pointer took the highlight";

    // Inside the popup there is one card, so clicking the submenu's row replaces the page in
    // place. The root's rows disappear with it.
    click(card, *cardRowCentre("submenu.moveTo"));
    ASSERT_EQ(model->actionsPane().actionPanel()->pointerMenu->page().kind, PopupContextMenuState::Page::Kind::submenu);
    EXPECT_TRUE(cardRowCentre("assignCategory.Home")) << "the card shows the submenu's items";
    EXPECT_FALSE(cardRowCentre("togglePin"));

    key(PopupKey::escape);
    EXPECT_EQ(model->actionsPane().actionPanel()->pointerMenu->page().kind, PopupContextMenuState::Page::Kind::root)
        << "Esc leaves the submenu first";
    // Typing on the root page also searches the submenus' items: "trav" finds the category Travel,
    // which the root page lists only under "Move to". The filter text becomes the card's first
    // line.
    typeText("trav");
    EXPECT_EQ(card->lines().front().kind, PopupContextMenu::Line::Kind::filter);
    key(PopupKey::returnKey);
    EXPECT_EQ(ran, (std::vector<std::string>{"assignCategory.Travel"}));
}

TEST_F(MenuViewsTest, ACutShortCardScrollsForTheKeyboardOnly) {
    show();
    // The popup is made low before the menu opens, so the card is cut from the start.
    panel->resize(380, 300);
    settle();
    rightClickRow(0, 30);
    ASSERT_EQ(overlay().showing(), Showing::menu);
    PopupContextMenuCard* card = menuView().card();
    const auto& menu = *model->actionsPane().actionPanel()->pointerMenu;
    const double natural =
        PopupContextMenu::naturalRootSize(menu, PopupActionOverlay::scaledMenuWidth(), OverlayRowHeight()).height;
    // Checks the premise: if the whole card fitted, there would be nothing to scroll and the rest
    // would prove nothing.
    ASSERT_LT(card->height(), natural) << "the popup is too low for the whole card";
    EXPECT_EQ(card->scrollOffset(), 0);

    // With nothing lit, the up arrow goes to the last row. The down arrow below then wraps from
    // the last row to the first.
    key(PopupKey::upArrow);
    ASSERT_EQ(model->actionsPane().actionPanel()->pointerMenu->highlighted,
              static_cast<int>(model->actionsPane().actionPanel()->pointerMenu->rows().size()) - 1);
    const std::size_t last = card->lines().size() - 1;
    const double bottom = card->lineTop(last) + OverlayRowHeight();
    // The offset is rounded up so that the last row is not cut by a fraction. With its lower edge
    // at 340.5 and a card height of 284, the offset is 57.
    EXPECT_EQ(card->scrollOffset(), static_cast<int>(std::ceil(bottom - card->height())))
        << "just enough to show the last row";

    key(PopupKey::downArrow);
    EXPECT_EQ(card->scrollOffset(), 0) << "back to the first row";
    const int before = card->scrollOffset();
    // A point 6 points above the card's lower edge, on the last line in sight. Scrolling for the
    // pointer as well would move another row under it while it rests.
    const QPoint low(card->width() / 2, card->height() - 6);
    mouse(card, QEvent::MouseMove, low, Qt::NoButton, Qt::NoButton);
    mouse(card, QEvent::MouseMove, low + QPoint(5, 0), Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(model->actionsPane().actionPanel()->pointerMenu->highlightCameFromKeyboard) << "the pointer took the highlight";
    EXPECT_EQ(card->scrollOffset(), before) << "a pointer highlight never scrolls";
}

TEST_F(MenuViewsTest, TheCardsRowsAreSpokenWithTheirTitles) {
    show();
    // Replaced after the popup is built but before the menu opens. The reversed entry comes first
    // so that it is the submenu's child 0 below.
    services->transforms = {QuickAction::TextTransform::reverse, QuickAction::TextTransform::uppercase};
    rightClickRow(1, 30);
    ASSERT_EQ(overlay().showing(), Showing::menu);
    key(PopupKey::downArrow);
    QAccessibleInterface* card = QAccessible::queryAccessibleInterface(menuView().card());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->text(QAccessible::Name), QStringLiteral("Actions for this clip"));
    const auto rows = model->actionsPane().actionPanel()->pointerMenu->rows();
    // Only rows are children for a screen reader, so the child numbers are the state's row numbers
    // and not the card's line numbers.
    ASSERT_EQ(card->childCount(), static_cast<int>(rows.size()));
    std::vector<QString> spoken;
    for (int i = 0; i < card->childCount(); ++i) spoken.push_back(card->child(i)->text(QAccessible::Name));
    EXPECT_EQ(spoken.front(), QString::fromStdString(rows.front().item->title));
    EXPECT_NE(std::find(spoken.begin(), spoken.end(), QStringLiteral("Move to, submenu")), spoken.end());
    EXPECT_NE(std::find(spoken.begin(), spoken.end(), QStringLiteral("Transform, submenu")), spoken.end());
    EXPECT_TRUE(card->child(0)->state().selected) << "the lit row";
    EXPECT_FALSE(card->child(1)->state().selected);
    // The way from number to child and back must agree.
    EXPECT_EQ(card->indexOfChild(card->child(2)), 2);

    // The submenu is opened in the state directly, without pointer or keys. The accessible object
    // taken earlier is kept and must follow to the new page with its two transforms.
    model->actionsPane().updatePointerMenu([](PopupContextMenuState& menu) {
        menu.openSubmenu = PopupContextMenuLayout::Submenu::transform;
        menu.highlighted = 0;
    });
    settle();
    ASSERT_EQ(card->childCount(), 2);
    EXPECT_EQ(card->child(0)->text(QAccessible::Name), QStringLiteral("Reverse text"))
        << "the backwards title is spoken forwards";
}

TEST_F(MenuViewsTest, OutsideClicksCloseOrMoveTheMenu) {
    show();
    rightClickRow(0, 30);
    ASSERT_EQ(overlay().showing(), Showing::menu);
    MenuOutsideClickCatcher* catcher = menuView().catcher();
    const QRect card = menuView().card()->geometry();

    // A right press beside the card on another row reopens the menu there.
    const QPoint rowFour =
        catcher->mapFrom(view, view->itemsList()->viewport()->mapTo(view, QPoint(330, rowCentre(4).y())));
    // Checks the premise that the point at x 330 lies beside the card; inside it, the press would
    // belong to a row.
    ASSERT_FALSE(card.contains(rowFour));
    // The catcher lies over the list while the menu is open and so gets the press. It has to find
    // the clip underneath and open the menu for r4 in the same press, without a second click.
    mouse(catcher, QEvent::MouseButtonPress, rowFour, Qt::RightButton, Qt::RightButton);
    ASSERT_TRUE(model->actionsPane().actionPanel() && model->actionsPane().actionPanel()->pointerMenu);
    EXPECT_EQ(model->actionsPane().actionPanel()->itemID, "r4");
    mouse(catcher, QEvent::MouseButtonRelease, rowFour, Qt::RightButton, Qt::NoButton);
    EXPECT_TRUE(model->actionsPane().actionPanel()) << "a release without moving keeps it open";
    // The catcher follows the right button from press to release, so that a drag can choose a row.
    // After the release it must have let go.
    EXPECT_FALSE(catcher->isTrackingSecondaryPress());

    // Scrolling beside the card changes nothing.
    QWheelEvent wheel(QPointF(rowFour), QPointF(catcher->mapToGlobal(rowFour)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // An angle of -120 is one notch of an ordinary wheel, turned towards the user.
    QApplication::sendEvent(catcher, &wheel);
    settle();
    EXPECT_TRUE(model->actionsPane().actionPanel());

    // A left press beside it closes it, and nothing opens.
    click(catcher, QPoint(4, 4));
    EXPECT_FALSE(model->actionsPane().actionPanel());
    EXPECT_FALSE(overlay().isVisible());
    EXPECT_TRUE(ran.empty());
}

TEST_F(MenuViewsTest, APressDragReleaseChoosesTheRowUnderThePointer) {
    show();
    QWidget* viewport = view->itemsList()->viewport();
    const QPoint start = rowCentre(1);
    // From the press to the release the mouse events keep going to the list's viewport, as Qt does
    // for the widget that got the press. The menu never receives the drag itself and is reached
    // through the model.
    mouse(viewport, QEvent::MouseButtonPress, start, Qt::RightButton, Qt::RightButton);
    ASSERT_EQ(overlay().showing(), Showing::menu);
    const auto copy = cardRowCentre("copy");
    ASSERT_TRUE(copy);
    // The row's centre is turned from the card's coordinates into the viewport's by way of their
    // common parent, the view.
    const QPoint onCopy = viewport->mapFrom(view, menuView().card()->mapTo(view, *copy));
    // A move names no button of its own; the right one is passed as held, which makes it a drag.
    mouse(viewport, QEvent::MouseMove, onCopy, Qt::NoButton, Qt::RightButton);
    mouse(viewport, QEvent::MouseButtonRelease, onCopy, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(ran, (std::vector<std::string>{"copy"}));
}

TEST_F(MenuViewsTest, InWindowsBesideThePopupTheMenuReachesPastItsEdges) {
    show();
    panel->move(40, 40);
    settle();
    auto panels = std::make_shared<PopupContextMenuPanels>(panel.get(), main);
    // The windows are handed over before the menu opens, so the overlay uses them instead of the
    // card from the first moment.
    overlay().setMenuPanels(panels);
    rightClickRow(5, 300);
    ASSERT_EQ(overlay().showing(), Showing::menu);
    PopupContextMenuPanel* rootPanel = panels->rootPanel();
    ASSERT_TRUE(rootPanel->isVisible());
    // The menu view itself stays in use for its catcher; only its card gives way to the window.
    EXPECT_FALSE(menuView().card()->isVisible()) << "no card inside the popup";
    EXPECT_TRUE(menuView().catcher()->isVisible()) << "outside clicks are still caught";
    EXPECT_TRUE(rootPanel->isWindow());
    // The window takes no focus, so the keys keep going to the popup.
    EXPECT_TRUE(rootPanel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));

    const PopupContextMenuState& menu = *model->actionsPane().actionPanel()->pointerMenu;
    const QPoint anchor = panel->mapToGlobal(QPointF(menu.anchor.x, menu.anchor.y).toPoint());
    EXPECT_EQ(rootPanel->geometry().topLeft(), anchor) << "right of and below the pointer, past the popup's edges";
    EXPECT_GT(rootPanel->geometry().right(), panel->geometry().right());
    // The state works in the popup's coordinates although the menu is a window of its own. The box
    // may therefore reach past the popup's size, and mapped to the screen it must meet the window
    // exactly.
    ASSERT_TRUE(menu.hitGeometry && menu.hitGeometry->placedRootBoxInContent);
    const PopupRect box = *menu.hitGeometry->placedRootBoxInContent;
    EXPECT_EQ(panel->mapToGlobal(QPointF(box.minX(), box.minY()).toPoint()), rootPanel->geometry().topLeft())
        << "the state hit-tests where the window is";
    EXPECT_EQ(box.size.width, rootPanel->width());

    // Hovering "Move to" opens its submenu in the second window, beside the first.
    PopupContextMenuCard* rootCard = rootPanel->card();
    std::optional<QPoint> moveTo;
    // Searched by hand because the fixture's helper reads the card inside the popup. The card is
    // not scrolled here, so the line's top plus 5 is a point on the row.
    for (std::size_t i = 0; i < rootCard->lines().size(); ++i) {
        const auto& line = rootCard->lines()[i];
        if (line.kind == PopupContextMenu::Line::Kind::row && line.row->id() == "submenu.moveTo") {
            moveTo = QPoint(rootCard->width() / 2, static_cast<int>(rootCard->lineTop(i) + 5));
        }
    }
    ASSERT_TRUE(moveTo);
    mouse(rootCard, QEvent::MouseMove, *moveTo, Qt::NoButton, Qt::NoButton);
    // With windows, hovering the row is enough to open the submenu; the card inside the popup
    // needed a click.
    mouse(rootCard, QEvent::MouseMove, *moveTo + QPoint(5, 0), Qt::NoButton, Qt::NoButton);
    ASSERT_EQ(model->actionsPane().actionPanel()->pointerMenu->openSubmenu, PopupContextMenuLayout::Submenu::moveTo);
    PopupContextMenuPanel* submenuPanel = panels->submenuPanel();
    ASSERT_TRUE(submenuPanel->isVisible());
    const QRect rootFrame = rootPanel->geometry();
    const QRect submenuFrame = submenuPanel->geometry();
    // One is added because QRect's right is the last column inside it. The gap may be off by one
    // point from rounding.
    const int gapRight = submenuFrame.left() - (rootFrame.right() + 1);
    const int gapLeft = rootFrame.left() - (submenuFrame.right() + 1);
    EXPECT_TRUE(std::abs(gapRight - 4) <= 1 || std::abs(gapLeft - 4) <= 1)
        << "4 points beside the root, whichever side has room";
    EXPECT_FALSE(submenuFrame.intersects(rootFrame));
    // The state must know the second window's place too, or it could not tell which submenu row
    // lies under the pointer.
    EXPECT_TRUE(model->actionsPane().actionPanel()->pointerMenu->hitGeometry->placedSubmenuBoxInContent);

    PopupContextMenuCard* submenuCard = submenuPanel->card();
    // The fourth line is there because show() allows creating a category.
    ASSERT_EQ(submenuCard->lines().size(), 4u) << "Home, Travel, Work, New Category";
    EXPECT_EQ(submenuCard->lines()[0].row->id(), "assignCategory.Home");
    click(submenuCard, QPoint(submenuCard->width() / 2, static_cast<int>(submenuCard->lineTop(0) + 5)));
    EXPECT_EQ(ran, (std::vector<std::string>{"assignCategory.Home"}));

    // Closing the menu must hide both windows, not just the root's.
    model->actionsPane().closeActionPanel(true);
    settle();
    EXPECT_FALSE(rootPanel->isVisible());
    EXPECT_FALSE(submenuPanel->isVisible());
}

TEST_F(MenuViewsTest, ScrollingTheListClosesTheMenuInWindows) {
    // Enough clips to overflow the list, so that there is something to scroll.
    show(24);
    auto panels = std::make_shared<PopupContextMenuPanels>(panel.get(), main);
    // Ties the windows to the list's scrolling: they stand apart from the list and would otherwise
    // stay where they are while the clicked row moves away.
    panels->closeOnScrolling(view->itemsList());
    overlay().setMenuPanels(panels);
    rightClickRow(1, 40);
    ASSERT_TRUE(panels->rootPanel()->isVisible());
    QWheelEvent wheel(QPointF(5, 5), QPointF(panels->rootPanel()->mapToGlobal(QPoint(5, 5))), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent to the card in the window, to show that a wheel turn there does not count as scrolling
    // the list.
    QApplication::sendEvent(panels->rootPanel()->card(), &wheel);
    settle();
    EXPECT_TRUE(model->actionsPane().actionPanel()) << "scrolling inside the menu keeps it";
    QScrollBar* bar = view->itemsList()->verticalScrollBar();
    // Without a scroll range setValue would change nothing, and the check after it would fail for
    // the wrong reason.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->value() + 40);
    settle();
    EXPECT_FALSE(model->actionsPane().actionPanel());
    EXPECT_FALSE(panels->rootPanel()->isVisible());
}

TEST_F(MenuViewsTest, Pictures) {
    if (std::getenv("VELMORA_SCREENSHOT_DIR") == nullptr) GTEST_SKIP() << "no pictures asked for";
    show();
    model->selection().setSelectedIndex(0);
    ASSERT_TRUE(model->actionsPane().openActionPanel());
    settle();
    key(PopupKey::downArrow);
    key(PopupKey::downArrow);
    picture("action-panel");
    typeText("to");
    picture("action-panel-filtered");
    // Added to the "to" already typed, which leaves no match and shows the empty text.
    typeText("zzz");
    picture("action-panel-empty");
    key(PopupKey::escape);

    rightClickRow(0);
    key(PopupKey::downArrow);
    picture("menu-root");
    click(menuView().card(), *cardRowCentre("submenu.moveTo"));
    key(PopupKey::downArrow);
    picture("menu-submenu");
    key(PopupKey::escape);
    typeText("ca");
    picture("menu-filtered");
    key(PopupKey::escape);
    // The right-clicked row, r2, is part of the selection, so this menu is the one for several
    // clips.
    model->selection().setMultiSelection({"r1", "r2", "r3"});
    settle();
    rightClickRow(2, 40);
    picture("menu-selection");
    key(PopupKey::escape);
    rightClickRow(5);
    picture("menu-near-bottom");
    key(PopupKey::escape);

    // From here on the menu stands in windows. The popup is moved in from the screen's corner so
    // that the margin of the picture below stays on the screen.
    panel->move(40, 40);
    auto panels = std::make_shared<PopupContextMenuPanels>(panel.get(), main);
    overlay().setMenuPanels(panels);
    rightClickRow(4, 300);
    // Opens the submenu from the keyboard's side; the state is then set to the transforms
    // directly, with the second entry lit.
    model->actionsPane().updatePointerMenu([](PopupContextMenuState& menu) { menu.moveRight(); });
    key(PopupKey::downArrow);
    model->actionsPane().updatePointerMenu([](PopupContextMenuState& menu) {
        menu.openSubmenu = PopupContextMenuLayout::Submenu::transform;
        menu.highlighted = 1;
    });
    settle();
    const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        useScheme(scheme);
        settle();
        // The smallest rectangle around the popup and both menu windows, widened by 10 points on
        // each side.
        const QRect area = panel->geometry().united(panels->rootPanel()->geometry()).united(
            panels->submenuPanel()->geometry()).adjusted(-10, -10, 10, 10);
        const auto file = std::filesystem::path(folder) /
                          (std::string("menu-windows") + (scheme == ColorScheme::light ? "-light.png" : "-dark.png"));
        // Grabs the screen itself, because grabbing one widget would leave out the other two
        // windows.
        QGuiApplication::primaryScreen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .save(QString::fromStdString(file.string()));
    }
}

TEST_F(MenuViewsTest, TransformPictures) {
    if (std::getenv("VELMORA_SCREENSHOT_DIR") == nullptr) GTEST_SKIP() << "no pictures asked for";
    // Every transform a text rich in links, addresses, numbers and dates offers.
    VelmoraItem rich = clip("rich", 1);
    // The text mixes an address, a link, a date and a phone number, since the transforms offered
    // depend on what a clip contains.
    rich.content = "Write to ann@example.org or see https://example.com/a on Dec 17, 2026; call 555-123-4567.";
    const std::vector<QuickAction::TextTransform> offered = TextTransformService::applicableTransforms(rich);
    // Guards the picture: with fewer transforms it would no longer show a long list.
    ASSERT_GE(offered.size(), 10u);
    show();
    // The menu opens for the first ordinary clip; only the list of transforms comes from the rich
    // text, which is not in the history.
    services->transforms = offered;
    model->selection().setSelectedIndex(0);
    ASSERT_TRUE(model->actionsPane().openActionPanel());
    settle();
    // Narrows the panel to the transforms with this word, so that they fit into one picture.
    typeText("extract");
    picture("action-panel-transforms");
    key(PopupKey::escape);
    rightClickRow(0);
    model->actionsPane().updatePointerMenu([](PopupContextMenuState& menu) {
        menu.openSubmenu = PopupContextMenuLayout::Submenu::transform;
        menu.highlighted = 0;
    });
    settle();
    picture("menu-transforms");
}

} // namespace
} // namespace velmora::testing
