// The popup's root view over a real view model and root model: what the user
// sees in each state, and pictures of it on request (VELMORA_SCREENSHOT_DIR).

#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/popup/list/ClipboardFormatters.hpp"
#include "app/popup/views/ClipboardItemsListView.hpp"
#include "app/popup/views/ClipboardPopupPanel.hpp"
#include "app/popup/views/KeyboardNavSearchField.hpp"
#include "app/popup/views/PopupBannerFrame.hpp"
#include "app/popup/views/PopupEmptyStateView.hpp"
#include "app/popup/views/PopupItemsListModel.hpp"
#include "app/popup/views/VelmoraClipboardPopup.hpp"
#include "tests/app/design/views/DesignViewsSupport.hpp"
#include "tests/app/popup_root/RootFixture.hpp"
#include "tests/support/QtEventPump.hpp"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>

#include <cstdlib>
#include <filesystem>

namespace velmora::testing {
namespace {

class RootViewTest : public RootFixture {
protected:
    static void SetUpTestSuite() { ensureTestApplication(); }
    void SetUp() override { useScheme(ColorScheme::light); }
    void TearDown() override { useScheme(ColorScheme::light); }

    // The panel with the root view over `items`, shown at the popup's default size.
    void show(std::vector<VelmoraItem> items) {
        adopt(std::move(items));
        makeModel();
        buildRoot();
        panel = std::make_unique<ClipboardPopupPanel>(main);
        view = new VelmoraClipboardPopup(popupPanesOf(*model), std::move(root), main, *defaults, panel.get());
        panel->setContentWidget(view);
        panel->resize(360, 594);
        panel->show();
        settle();
    }

    void settle() {
        for (int i = 0; i < 4; ++i) {
            runAll();
            QCoreApplication::processEvents();
        }
    }

    std::vector<QString> rowTexts() const {
        std::vector<QString> texts;
        auto* rows = view->listView()->model();
        for (int row = 0; row < rows->rowCount(); ++row) {
            // Bands stand between the clips' rows.
            const auto index = rows->index(row, 0);
            if (index.data(PopupItemsListModel::EntryKindRole).toInt() !=
                static_cast<int>(ClipboardItemsListEntry::Kind::row)) {
                continue;
            }
            texts.push_back(index.data().toString());
        }
        return texts;
    }

    // Saves a picture of the panel in both schemes when asked to.
    void picture(const std::string& name) {
        const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
        if (folder == nullptr) return;
        for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
            useScheme(scheme);
            settle();
            const auto file = std::filesystem::path(folder) /
                              (name + (scheme == ColorScheme::light ? "-light.png" : "-dark.png"));
            panel->grab().save(QString::fromStdString(file.string()));
        }
        useScheme(ColorScheme::light);
    }

    std::unique_ptr<ClipboardPopupPanel> panel;
    VelmoraClipboardPopup* view = nullptr;
};

VelmoraItem textClip(const std::string& id, double timestamp, const std::string& text) {
    VelmoraItem item = clip(id, timestamp);
    item.content = text;
    item.preview.text = text;
    return item;
}

TEST_F(RootViewTest, TheListShowsEachClipsFirstLineAndNeverASecretsText) {
    const std::string token = "ghp_ZYxwvutsrqponmlkjihgfedcba0987654321";
    show({textClip("note", 300, "\n  Meeting notes from Tuesday\nsecond line"),
          textClip("secret", 200, "deploy token: " + token), textClip("named", 100, "body text")});

    const auto texts = rowTexts();
    ASSERT_EQ(texts.size(), 3u);
    // The painter draws the text on one line; the preview holds it whole.
    EXPECT_EQ(texts[0].trimmed().section(QLatin1Char('\n'), 0, 0), "Meeting notes from Tuesday");
    EXPECT_FALSE(texts[1].contains(QString::fromStdString(token))) << texts[1].toStdString();
    EXPECT_FALSE(texts[1].isEmpty());
    EXPECT_EQ(texts[2], "body text");
    const auto* entries = view->itemsList()->itemsModel();
    const QRect selected =
        view->listView()->visualRect(entries->index(entries->rowForDisplayIndex(model->selection().selectedIndex())));
    EXPECT_TRUE(view->listView()->viewport()->rect().intersects(selected)) << "the selected row is in view";
    EXPECT_FALSE(view->bannerFrame()->isVisible()) << "no banner condition holds";
    EXPECT_TRUE(view->listView()->isVisible());
    expectNothingClipped(*panel);
    picture("popup-clips");
}

TEST_F(RootViewTest, AnEmptyHistoryAndASearchWithoutMatchesShowTheirEmptyStates) {
    show({});
    ASSERT_TRUE(view->emptyStateView()->isVisible());
    EXPECT_EQ(view->emptyStateView()->titleText(), "No Clipboard Items");
    picture("popup-empty");

    manager->adoptLoadedItems({textClip("a", 10, "alpha")});
    type("zebra");
    settle();
    EXPECT_TRUE(view->emptyStateView()->isVisible());
    EXPECT_TRUE(view->emptyStateView()->titleText().contains("zebra") ||
                view->emptyStateView()->messageText().contains("zebra"))
        << view->emptyStateView()->titleText().toStdString();
    type("");
    settle();
    EXPECT_TRUE(view->listView()->isVisible());
    EXPECT_EQ(rowTexts().size(), 1u);
}

TEST_F(RootViewTest, TheBannerSlotShowsTheFirstConditionThatHolds) {
    keyUnavailable = true;
    keystrokesAllowed = false;
    show({textClip("a", 10, "alpha")});
    postWillShow();
    settle();
    ASSERT_TRUE(view->bannerFrame()->isVisible());
    EXPECT_EQ(view->bannerFrame()->content().identifier, "velmora-popup.encryption-key-banner");
    picture("popup-banner");

    keyUnavailable = false;
    postWillShow({.alreadyVisible = true});
    settle();
    ASSERT_TRUE(view->bannerFrame()->isVisible());
    EXPECT_EQ(view->bannerFrame()->content().identifier, "velmora-popup.accessibility-banner");
}

// A confirmation ("Pinned", "Added #2 to stack") stands in a strip above the list: the
// date band and the rows move down under it, and come back up when it goes.
TEST_F(RootViewTest, AConfirmationStandsAboveTheListNeverOverItsBandOrRows) {
    show({textClip("a", 30, "alpha"), textClip("b", 20, "beta")});
    QListView* list = view->listView();
    const auto* entries = view->itemsList()->itemsModel();
    ASSERT_EQ(entries->index(0, 0).data(PopupItemsListModel::EntryKindRole).toInt(),
              static_cast<int>(ClipboardItemsListEntry::Kind::dateBand))
        << "the list opens with its date band";
    auto topOfBand = [&] { return list->viewport()->mapTo(view, list->visualRect(entries->index(0, 0)).topLeft()).y(); };
    const int bandTopBefore = topOfBand();

    model->itemActions().showConfirmation("Pinned", "alpha", "pin.fill", false);
    settle();
    QWidget* banner = view->itemsList()->bannerFrame();
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(banner->isVisible());
    const QRect bannerArea(banner->mapTo(view, QPoint(0, 0)), banner->size());
    EXPECT_GT(topOfBand(), bannerArea.bottom()) << "the date band is below the confirmation";
    const QRect viewportArea(list->viewport()->mapTo(view, QPoint(0, 0)), list->viewport()->size());
    EXPECT_FALSE(viewportArea.intersects(bannerArea)) << "no row lies beneath the confirmation";
    expectNothingClipped(*panel);
    picture("popup-confirmation");

    model->itemActions().showConfirmation("Unpinned", "", "pin.slash", true);
    settle();
    model->itemActions().dismissConfirmation();
    settle();
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(topOfBand(), bandTopBefore) << "the list takes its place back";
}

// The rows' copy times are taken against the moment the popup shows, again at every showing.
TEST_F(RootViewTest, CopyTimesAreTakenAgainEachTimeThePopupShows) {
    const Date shown = Date::fromTimePoint(clock.wallNow());
    const Date copied(shown.timeIntervalSinceReferenceDate() - 6);
    show({textClip("a", copied.timeIntervalSinceReferenceDate(), "alpha")});
    postWillShow();
    settle();
    auto copyTime = [&] {
        const auto* entries = view->itemsList()->itemsModel();
        return entries->index(entries->rowForDisplayIndex(0), 0).data(Qt::AccessibleDescriptionRole).toString().toStdString();
    };
    const std::string atFirst = "Created " + ClipboardFormatters::relativeTime(copied, shown);
    EXPECT_EQ(copyTime().rfind(atFirst, 0), 0u) << copyTime();

    clock.advance(std::chrono::seconds(90));
    postDidHide();
    postWillShow();
    settle();
    const std::string later = "Created " + ClipboardFormatters::relativeTime(copied, Date(shown.timeIntervalSinceReferenceDate() + 90));
    ASSERT_NE(later, atFirst);
    EXPECT_EQ(copyTime().rfind(later, 0), 0u) << copyTime();
}

TEST_F(RootViewTest, TypingFiltersTheListAndEnterPastesTheSelectedClip) {
    show({textClip("a", 30, "alpha"), textClip("b", 20, "beta"), textClip("c", 10, "gamma")});
    semanticAnswers["bet"] = {"b"};
    auto* field = view->searchField();
    field->setFocus();
    for (const QChar c : QStringLiteral("bet")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
    main.advance(PopupListSearch::searchPause);
    settle();
    main.advance(std::chrono::milliseconds(100));
    settle();
    EXPECT_EQ(model->listPane().search().searchText.get(), "bet");
    ASSERT_EQ(rowTexts(), std::vector<QString>{"beta"});

    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    settle();
    EXPECT_EQ(pasteRequests, 1);
}

} // namespace
} // namespace velmora::testing
