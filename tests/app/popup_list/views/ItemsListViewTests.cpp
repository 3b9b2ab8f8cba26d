// The clip list widget over a real view model: bands and rows from one
// model, rows painted rather than built as widgets, and what clicks, right
// clicks and a resting pointer do.

#include "app/crypto/thumbnails/FileThumbnailProvider.hpp"
#include "app/crypto/views/QtThumbnailRenderer.hpp"
#include "app/history/HistoryChangeRoad.hpp"
#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/popup/hover/PopupHoverPreviewPayload.hpp"
#include "app/popup/list/ClipboardItemsList.hpp"
#include "app/popup/list/PopupImageCaches.hpp"
#include "app/popup/views/ClipboardItemsListView.hpp"
#include "app/popup/views/ClipboardPopupItemRowPainter.hpp"
#include "app/popup/views/PopupItemsListDelegate.hpp"
#include "app/popup/views/PopupItemsListModel.hpp"
#include "app/popup/views/PopupRowImageLoader.hpp"
#include "app/popup/views/SourceAppIconCache.hpp"
#include "tests/app/design/views/DesignViewsSupport.hpp"
#include "tests/app/popup/PopupFixture.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

// Noon of the list's reference day.
constexpr double listViewNow = 800'020'800.0;

class ItemsListViewTest : public PopupFixture {
protected:
    static void SetUpTestSuite() { ensureTestApplication(); }

    void SetUp() override {
        std::vector<VelmoraItem> items;
        items.push_back(pinnedClip("pinned-a", listViewNow - 5 * 86400, listViewNow - 100));
        items.push_back(pinnedClip("pinned-b", listViewNow - 9 * 86400, listViewNow - 200));
        for (int i = 0; i < 5; ++i) items.push_back(clip("today-" + std::to_string(i), listViewNow - 60 * (i + 1)));
        for (int i = 0; i < 3; ++i) {
            items.push_back(clip("yesterday-" + std::to_string(i), listViewNow - 86400 - 60 * (i + 1)));
        }
        adopt(std::move(items));
        makeModel();
        view = std::make_unique<ClipboardItemsListView>(popupPanesOf(*model), main);
        view->setOnItemSelected([this](const VelmoraItem& item) { chosen.push_back(item.id); });
        view->setInputs({}, Date(listViewNow), ColorScheme::light, false,
                        [this](const std::optional<PopupHoverPreviewPayload>& payload) { hoverReports.push_back(payload); });
        view->resize(360, 900);
        view->show();
        settle();
    }
    void TearDown() override {
        view.reset();
        runAll();
    }

    void settle() {
        for (int i = 0; i < 4; ++i) {
            runAll();
            QCoreApplication::processEvents();
        }
    }

    // The centre of the clip row at a display index, in viewport coordinates.
    QPoint centreOfClip(int displayIndex) const {
        const int row = view->itemsModel()->rowForDisplayIndex(displayIndex);
        return view->visualRect(view->itemsModel()->index(row)).center();
    }

    void press(Qt::MouseButton button, const QPoint& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF local(at);
        const QPointF global(view->viewport()->mapToGlobal(at));
        QMouseEvent down(QEvent::MouseButtonPress, local, global, button, button, modifiers);
        QApplication::sendEvent(view->viewport(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, modifiers);
        QApplication::sendEvent(view->viewport(), &up);
        settle();
    }

    void moveTo(const QPoint& at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(view->viewport()->mapToGlobal(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
    }

    std::unique_ptr<ClipboardItemsListView> view;
    std::vector<std::string> chosen;
    std::vector<std::optional<PopupHoverPreviewPayload>> hoverReports;
};

TEST_F(ItemsListViewTest, BandsAndRowsShareOneModelAndNoRowIsAWidget) {
    PopupItemsListModel& entries = *view->itemsModel();
    int pinnedBands = 0;
    int dayBands = 0;
    int rows = 0;
    std::vector<QString> identifiers;
    for (int row = 0; row < entries.rowCount(); ++row) {
        const auto kind = static_cast<ClipboardItemsListEntry::Kind>(
            entries.index(row).data(PopupItemsListModel::EntryKindRole).toInt());
        identifiers.push_back(entries.index(row).data(PopupItemsListModel::IdentifierRole).toString());
        if (kind == ClipboardItemsListEntry::Kind::pinnedBand) ++pinnedBands;
        if (kind == ClipboardItemsListEntry::Kind::dateBand) ++dayBands;
        if (kind == ClipboardItemsListEntry::Kind::row) ++rows;
    }
    EXPECT_EQ(pinnedBands, 1);
    EXPECT_EQ(dayBands, 2);
    EXPECT_EQ(rows, 10);
    EXPECT_EQ(entries.rowCount(), 13);
    ASSERT_FALSE(identifiers.empty());
    EXPECT_EQ(identifiers.front(), "items-list.pinned-header");
    EXPECT_EQ(identifiers[1], "items-list.item-0");
    EXPECT_EQ(entries.index(0).data(Qt::AccessibleTextRole).toString(), "Pinned, 2 items");
    EXPECT_TRUE(identifiers[3].startsWith("items-list.date-header.")) << identifiers[3].toStdString();
    EXPECT_TRUE(view->viewport()->findChildren<QWidget*>().isEmpty()) << "rows are painted, never widgets";
    if (const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR")) {
        EXPECT_TRUE(view->grab().save(QString::fromUtf8(folder) + "/items-list-bands.png"));
    }
}

TEST_F(ItemsListViewTest, APlainClickSelectsAndChoosesTheClipAndShiftOrCtrlClicksOnlyMultiSelect) {
    press(Qt::LeftButton, centreOfClip(4));
    EXPECT_EQ(model->selection().selectedIndex(), 4);
    EXPECT_EQ(chosen, (std::vector<std::string>{model->displayList().displayItems()[4].id}));

    press(Qt::LeftButton, centreOfClip(6), Qt::ControlModifier);
    EXPECT_EQ(model->selection().multiSelectedItemIDs.get().count(model->displayList().displayItems()[6].id), 1u);
    EXPECT_EQ(chosen.size(), 1u) << "a Ctrl-click chooses nothing";

    press(Qt::LeftButton, centreOfClip(8), Qt::ShiftModifier);
    EXPECT_GT(model->selection().multiSelectedItemIDs.get().count(model->displayList().displayItems()[8].id), 0u);
    EXPECT_EQ(chosen.size(), 1u) << "a Shift-click chooses nothing";
}

TEST_F(ItemsListViewTest, TheHoveredRowsPinButtonPinsTheClipWithoutChoosingIt) {
    const int displayIndex = 5;
    const std::string id = model->displayList().displayItems()[displayIndex].id;
    const QModelIndex entry = view->itemsModel()->index(view->itemsModel()->rowForDisplayIndex(displayIndex));
    const QPoint pin = ClipboardPopupItemRowPainter::pinButtonRect(
                           PopupItemsListDelegate::rowRect(view->visualRect(entry), entry), view->font())
                           .center();
    moveTo(pin);
    press(Qt::LeftButton, pin);
    ASSERT_TRUE(model->itemActions().lastPinToggle.get().has_value());
    EXPECT_EQ(model->itemActions().lastPinToggle.get()->itemID, id);
    EXPECT_TRUE(chosen.empty()) << "the pin button chooses nothing";
}

TEST_F(ItemsListViewTest, ASelectionMoveRedrawsOnlyTheRowsItLeftAndReached) {
    view->viewport()->repaint();
    std::vector<int> redrawn;
    QObject::connect(view->itemsModel(), &QAbstractItemModel::dataChanged,
                     [&redrawn](const QModelIndex& from, const QModelIndex& to) {
                         for (int row = from.row(); row <= to.row(); ++row) {
                             redrawn.push_back(from.model()->index(row, 0).data(PopupItemsListModel::DisplayIndexRole).toInt());
                         }
                     });
    const int before = model->selection().selectedIndex();
    model->selection().moveSelectionDown();
    settle();
    std::sort(redrawn.begin(), redrawn.end());
    EXPECT_EQ(redrawn, (std::vector<int>{before, before + 1}));
}

// Clips that arrive while the popup is away move the selected clip down the list, and the list
// follows it out of sight. The next showing selects the first clip and draws the list again for
// the time it opens at: the new list must start at that first clip, not where the old one was.
TEST_F(ItemsListViewTest, AShowingThatDrawsTheListAgainStartsAtTheFirstClip) {
    std::vector<VelmoraItem> items;
    for (int i = 0; i < 60; ++i) items.push_back(clip("many-" + std::to_string(i), listViewNow - 60 * (i + 1)));
    adopt(std::move(items));
    makeModel();
    view = std::make_unique<ClipboardItemsListView>(popupPanesOf(*model), main);
    view->setInputs({}, Date(listViewNow), ColorScheme::light, false, nullptr);
    settle();
    model->selection().setSelectedIndex(59);
    settle();
    ASSERT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    popupVisibility.popupWillShow(PopupShowing{});
    // The showing draws the list for the time it opens at.
    view->setInputs({}, Date(listViewNow + 60), ColorScheme::light, false, nullptr);
    view->resize(360, 400);
    view->show();
    settle();
    EXPECT_EQ(model->selection().selectedIndex(), 0);
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->minimum());
}

TEST_F(ItemsListViewTest, ARightPressOpensTheMenuForThatClip) {
    press(Qt::RightButton, centreOfClip(3));
    ASSERT_TRUE(model->actionsPane().actionPanel().has_value());
    EXPECT_EQ(model->actionsPane().actionPanel()->itemID, model->displayList().displayItems()[3].id);
    EXPECT_TRUE(model->actionsPane().actionPanel()->pointerMenu.has_value());
    EXPECT_EQ(model->selection().selectedIndex(), 3);
    EXPECT_TRUE(chosen.empty()) << "a right press chooses nothing";
}

TEST_F(ItemsListViewTest, APointerRestingOnARowReportsItsCardAfter700Milliseconds) {
    moveTo(centreOfClip(2));
    main.advance(650ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(hoverReports.empty());
    main.advance(50ms);
    QCoreApplication::processEvents();
    ASSERT_EQ(hoverReports.size(), 1u);
    ASSERT_TRUE(hoverReports[0].has_value());
    EXPECT_EQ(hoverReports[0]->itemID, model->displayList().displayItems()[2].id);
    EXPECT_GT(hoverReports[0]->rowFrame.height, 0);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.get(), &leave);
    ASSERT_EQ(hoverReports.size(), 2u);
    EXPECT_FALSE(hoverReports[1].has_value());
}

TEST_F(ItemsListViewTest, TheCollapsedPinnedBandStandsForTheHiddenClipsAndAClickExpandsThem) {
    model->displayList().setPinnedSectionCollapsed(true);
    settle();
    PopupItemsListModel& entries = *view->itemsModel();
    ASSERT_GT(entries.rowCount(), 0);
    EXPECT_EQ(entries.index(0).data(Qt::AccessibleTextRole).toString(), "Pinned, 2 items");
    EXPECT_EQ(entries.index(0).data(Qt::AccessibleDescriptionRole).toString(), "Collapsed");
    EXPECT_EQ(entries.rowCount(), 1 + 2 + 8);
    press(Qt::LeftButton, view->visualRect(entries.index(0)).center());
    EXPECT_FALSE(model->displayList().isPinnedSectionCollapsed.get());
    EXPECT_EQ(view->itemsModel()->rowCount(), 13);
}

// The view reads the display list again one turn after it changes. What the pointer does to a
// row in between acts on the clip the row showed when it was drawn, wherever that clip stands in
// the new list; a clip the list no longer shows is told of, and no other clip is acted on.
TEST_F(ItemsListViewTest, APointerActionRightAfterTheListChangedActsOnTheClipTheRowShowed) {
    struct Case {
        const char* name;
        // What the pointer does at the row's centre (or its pin button).
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        bool onPinButton;
        // Changes the list under the drawn row (the display list only: the view's rows wait a turn).
        bool deletesTheClip;
        // What the click did to which clip, as the model tells it.
        std::function<std::string()> actedOn;
    };
    const std::function<std::string()> chosenClip = [this] { return chosen.empty() ? std::string() : chosen.back(); };
    const std::vector<Case> cases = {
        {"a plain click", Qt::LeftButton, Qt::NoModifier, false, false, chosenClip},
        {"a right press", Qt::RightButton, Qt::NoModifier, false, false,
         [this] { return model->actionsPane().actionPanel() ? model->actionsPane().actionPanel()->itemID : ""; }},
        {"a Ctrl-click", Qt::LeftButton, Qt::ControlModifier, false, false,
         [this] {
             const auto& ids = model->selection().multiSelectedItemIDs.get();
             return ids.size() == 1 ? *ids.begin() : std::to_string(ids.size()) + " clips";
         }},
        {"the pin button", Qt::LeftButton, Qt::NoModifier, true, false,
         [this] {
             const auto& toggle = model->itemActions().lastPinToggle.get();
             return toggle ? toggle->itemID : std::string();
         }},
        {"a plain click on a clip deleted meanwhile", Qt::LeftButton, Qt::NoModifier, false, true, chosenClip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases.front()) {
            view.reset();
            model.reset();
            useHistory(nullptr);
            runAll();
            SetUp();
        }
        chosen.clear();
        const int displayIndex = 4;
        const std::string drawn = model->displayList().displayItems()[displayIndex].id;
        const int row = view->itemsModel()->rowForDisplayIndex(displayIndex);
        const QModelIndex entry = view->itemsModel()->index(row);
        const QPoint at = c.onPinButton ? ClipboardPopupItemRowPainter::pinButtonRect(
                                              PopupItemsListDelegate::rowRect(view->visualRect(entry), entry), view->font())
                                              .center()
                                        : centreOfClip(displayIndex);
        if (c.onPinButton) {
            moveTo(at);
            settle();
        }
        if (c.deletesTheClip) {
            (void)model->itemActions().deleteItem(model->displayList().displayItems()[displayIndex]);
        } else {
            manager->insertIntoHistory(clip("fresh-copy", listViewNow - 1));
            manager->historyChanges().historyDidChange({});
        }
        for (int step = 0; step < 1000 && model->displayList().displayItems()[displayIndex].id == drawn; ++step) {
            ASSERT_TRUE(main.runOne()) << "the display list never changed";
        }
        ASSERT_NE(model->displayList().displayItems()[displayIndex].id, drawn);
        ASSERT_EQ(view->itemsModel()->rowForDisplayIndex(displayIndex), row) << "the view's rows are still the drawn ones";

        if (c.button == Qt::RightButton) {
            press(c.button, at, c.modifiers);
        } else {
            // The press alone, before the view reads the new list.
            QMouseEvent down(QEvent::MouseButtonPress, QPointF(at), QPointF(view->viewport()->mapToGlobal(at)), c.button,
                             c.button, c.modifiers);
            QApplication::sendEvent(view->viewport(), &down);
            settle();
        }
        if (c.deletesTheClip) {
            EXPECT_TRUE(chosen.empty()) << "nothing is chosen in the deleted clip's place, chose " << chosenClip();
            ASSERT_TRUE(model->itemActions().actionConfirmationBanner.get().has_value());
            EXPECT_EQ(model->itemActions().actionConfirmationBanner.get()->message,
                      PopupItemActions::clickedClipGoneMessage);
            if (const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR")) {
                EXPECT_TRUE(view->grab().save(QString::fromUtf8(folder) + "/items-list-clicked-clip-gone.png"));
            }
        } else {
            EXPECT_EQ(c.actedOn(), drawn);
            if (c.button == Qt::RightButton) {
                EXPECT_TRUE(model->actionsPane().actionPanel()->pointerMenu.has_value());
            }
        }
    }
}

// A long list of image clips: pictures are asked for the rows in view only.
class ItemsListPicturesTest : public PopupFixture {
protected:
    static void SetUpTestSuite() { ensureTestApplication(); }
    void TearDown() override {
        view.reset();
        loader.reset();
        runAll();
    }
    std::unique_ptr<PopupRowImageLoader> loader;
    std::unique_ptr<ClipboardItemsListView> view;
};

TEST_F(ItemsListPicturesTest, OnlyTheImageRowsInViewAskForTheirPicturesAndRowsThatLeaveGiveThemUp) {
    std::vector<VelmoraItem> items;
    for (int i = 0; i < 60; ++i) {
        VelmoraItem item = clip("image-" + std::to_string(i), listViewNow - 60 * (i + 1));
        item.contentTypes = {ClipboardContentType::image};
        item.content.clear();
        items.push_back(std::move(item));
    }
    adopt(std::move(items));
    makeModel();
    PopupRowImageLoader::Services services;
    services.clips = model->sharedClipList();
    services.main = &main;
    services.background = &background;
    loader = std::make_unique<PopupRowImageLoader>(services);
    view = std::make_unique<ClipboardItemsListView>(popupPanesOf(*model), main);
    view->setInputs({}, Date(listViewNow), ColorScheme::light, false, nullptr);
    view->setImageLoader(loader.get());
    view->resize(360, 400);
    view->show();
    for (int i = 0; i < 4; ++i) {
        runAll();
        QCoreApplication::processEvents();
    }

    const auto firstScreen = view->requestedPictures();
    ASSERT_FALSE(firstScreen.empty());
    EXPECT_LT(firstScreen.size(), 20u) << "only the rows in view";
    EXPECT_EQ(firstScreen.count("image-0"), 1u);
    EXPECT_EQ(firstScreen.count("image-59"), 0u);

    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const auto lastScreen = view->requestedPictures();
    EXPECT_EQ(lastScreen.count("image-59"), 1u);
    EXPECT_EQ(lastScreen.count("image-0"), 0u) << "a row that left gave its request up";
}

// Pictures the trimmer let go while the popup was hidden are read again for the rows that show
// them: a row that asked once must not stay without its picture for good.
TEST_F(ItemsListPicturesTest, PicturesTrimmedWhileHiddenAreAskedForAgainByTheRowsInView) {
    TemporaryFolder folder;
    std::vector<VelmoraItem> items;
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        const auto path = (folder.path() / ("photo-" + std::to_string(i) + ".png")).string();
        QImage picture(120, 60, QImage::Format_RGB32);
        picture.fill(QColor(40 * i, 120, 200));
        ASSERT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
        paths.push_back(path);
        VelmoraItem item = clip("file-" + std::to_string(i), listViewNow - 60 * (i + 1));
        item.contentTypes = {ClipboardContentType::file};
        item.content = path;
        items.push_back(std::move(item));
    }
    adopt(std::move(items));
    makeModel();
    QtThumbnailRenderer renderer;
    TemporaryFolder thumbnails;
    FileThumbnailProvider provider{renderer, background, thumbnails.path()};
    PopupImageCacheTrimmer trimmer{main};
    PopupRowImageLoader::Services services;
    services.clips = model->sharedClipList();
    services.main = &main;
    services.background = &background;
    services.fileThumbnails = &provider;
    services.trimmer = &trimmer;
    loader = std::make_unique<PopupRowImageLoader>(
        services, std::make_unique<SourceAppIconCache>([] { return std::vector<DesktopEntryResolver::Entry>(); },
                                                       [](const QString&) { return QIcon(); }));
    view = std::make_unique<ClipboardItemsListView>(popupPanesOf(*model), main);
    view->setInputs({}, Date(listViewNow), ColorScheme::light, false, nullptr);
    view->setImageLoader(loader.get());
    view->resize(360, 400);
    view->show();
    const auto settle = [&] {
        for (int i = 0; i < 4; ++i) {
            runAll();
            QCoreApplication::processEvents();
        }
    };
    settle();
    for (const auto& path : paths) ASSERT_FALSE(loader->fileThumbnail(path).isNull()) << path;

    trimmer.popupDidHide(60s);
    main.advance(60s);
    for (const auto& path : paths) ASSERT_TRUE(loader->fileThumbnail(path).isNull()) << "the trimmer emptied it";

    // Shown again: the rows in view ask for their pictures once more.
    view->resize(360, 401);
    settle();
    for (const auto& path : paths) EXPECT_FALSE(loader->fileThumbnail(path).isNull()) << path;
    // The view and its loader go before the provider and trimmer they were given.
    view.reset();
    loader.reset();
    runAll();
}

} // namespace
} // namespace velmora::testing
