/*
 * Drives the real Recently Deleted sheet over a bin that each test fills beforehand. The tests
 * cover which buttons a selection enables, the erase and restore paths with their messages, the
 * reading of previews for visible rows, and the masking of sensitive text. Rows go into the bin
 * before open, and settle then runs the executors and the event loop so that the preview reads
 * reach the table. Buttons are checked before and after settle where the moment of the change
 * matters.
 */
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/security/secrets/PreviewMask.hpp"
#include "app/security/secrets/SecretRedactionPolicy.hpp"
#include "app/settings/RecentlyDeletedList.hpp"
#include "app/settings/views/RecentlyDeletedSheet.hpp"
#include "app/settings/views/RecentlyDeletedTableModel.hpp"
#include "tests/app/settings_review/views/ReviewViewsSupport.hpp"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

#include <memory>

namespace velmora {
namespace {

using testing::keepPicture;
using testing::paintedTexts;
using testing::useScheme;

// Keeps the current sheet and counts its Done hook. The count runs on through a whole test, even
// when the sheet is opened several times.
class RecentlyDeletedSheetView : public testing::ReviewViewFixture {
protected:
    void TearDown() override {
        sheet.reset();
        ReviewViewFixture::TearDown();
    }
    // A default QSize is invalid, so calling this without a size gives the sheet its minimum size.
    // On a second call the new sheet is built before the assignment destroys the old one, so both
    // exist for a moment.
    void open(QSize size = {}) {
        sheet = std::make_unique<RecentlyDeletedSheet>(sheetsHistory(), main, *settings, nullptr,
                                                       [this] { ++dones; });
        sheet->resize(size.isValid() ? size : sheet->minimumSize());
        sheet->show();
        settle();
    }
    // Takes row positions, not ids, and row 0 is the latest removal. The old selection is cleared
    // first, because each row is then added with Select, which keeps what is already selected.
    void select(const std::vector<int>& rows) {
        auto* selection = sheet->table()->selectionModel();
        selection->clearSelection();
        for (int row : rows) {
            selection->select(sheet->tableModel()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        settle();
    }
    // The ids whose rows have asked for a preview, which stands for the rows the table has on
    // screen.
    std::set<std::string> wanted() const { return sheet->model().list().previews().wanted(); }

    std::unique_ptr<RecentlyDeletedSheet> sheet;
    int dones = 0;
};

TEST_F(RecentlyDeletedSheetView, AnEmptyBinShowsTheEmptyStateAndOnlyDoneWorks) {
    open();
    EXPECT_TRUE(sheet->emptyState()->isVisible());
    EXPECT_EQ(sheet->emptyState()->headline()->text(), QStringLiteral("No Recently Deleted Clips"));
    EXPECT_EQ(sheet->emptyState()->symbol()->symbolName(), QStringLiteral("trash"));
    EXPECT_FALSE(sheet->restoreButton()->isEnabled());
    EXPECT_FALSE(sheet->deleteNowButton()->isEnabled());
    EXPECT_FALSE(sheet->emptyButton()->isEnabled());
    EXPECT_TRUE(sheet->doneButton()->isDefault());
    EXPECT_FALSE(sheet->noticeLabel()->isVisible());
    EXPECT_GE(sheet->width(), 560);
    EXPECT_GE(sheet->height(), 360);
    keepPicture(*sheet, "recently-deleted-empty-light");
    useScheme(ColorScheme::dark);
    settle();
    keepPicture(*sheet, "recently-deleted-empty-dark");

    testing::pressKey(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(dones, 0) << "Escape closes without the Done hook";

    // The closed sheet is replaced by a fresh one, so the press of Done below is the first to
    // reach the hook.
    open();
    sheet->doneButton()->click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(dones, 1);

    // Return is "Done", even with the table focused.
    open();
    // The key event is sent to the table itself, so the test fails if the table keeps Return
    // instead of letting it reach the default button.
    sheet->table()->setFocus();
    testing::pressKey(sheet->table(), Qt::Key_Return);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(dones, 2);
}

TEST_F(RecentlyDeletedSheetView, TheButtonsFollowTheSelectionAndTheErasableRows) {
    // LIVE is removed later than A, at 20 against 10, so it is row 0. A clip with the same id is
    // then added to the history, which makes LIVE a row that can be restored but not erased.
    binRow("A", 10, "alpha");
    binRow("LIVE", 20, "live");
    addText("LIVE", 30, "in the history");
    open({760, 420});
    EXPECT_FALSE(sheet->emptyState()->isVisible());
    ASSERT_EQ(sheet->tableModel()->rowCount(), 2);
    EXPECT_EQ(sheet->tableModel()->idAt(0), "LIVE");
    EXPECT_EQ(sheet->tableModel()->headerData(RecentlyDeletedTableModel::size, Qt::Horizontal, Qt::DisplayRole),
              QStringLiteral("Size"));
    // The row on screen has read its text: "alpha" is 5 bytes, not the 10 its payload was stored as.
    EXPECT_EQ(sheet->tableModel()->data(sheet->tableModel()->index(1, RecentlyDeletedTableModel::size), Qt::DisplayRole),
              QStringLiteral("5 bytes"));
    EXPECT_TRUE(sheet->emptyButton()->isEnabled());
    EXPECT_FALSE(sheet->restoreButton()->isEnabled());

    select({0});
    EXPECT_TRUE(sheet->restoreButton()->isEnabled());
    EXPECT_FALSE(sheet->deleteNowButton()->isEnabled()) << "its clip is in the history";

    // One erasable row in the selection is enough to enable the button. The confirmation then
    // counts just that row: two are selected, but the title says 1 clip.
    select({0, 1});
    EXPECT_TRUE(sheet->deleteNowButton()->isEnabled());
    keepPicture(*sheet, "recently-deleted-filled-light");
    useScheme(ColorScheme::dark);
    settle();
    keepPicture(*sheet, "recently-deleted-filled-dark");
    useScheme(ColorScheme::light);
    settle();

    sheet->deleteNowButton()->click();
    settle();
    ASSERT_NE(sheet->eraseConfirmation(), nullptr);
    EXPECT_EQ(sheet->eraseConfirmation()->text(), QStringLiteral("Erase 1 clip from Recently Deleted?"));
    EXPECT_EQ(sheet->eraseConfirmation()->informativeText(),
              QStringLiteral("They are erased from this computer at once and cannot be restored."));
    QAbstractButton* erase = nullptr;
    for (auto* button : sheet->eraseConfirmation()->buttons()) {
        if (button->text() == QStringLiteral("Erase")) erase = button;
    }
    ASSERT_NE(erase, nullptr);
    erase->click();
    settle();
    EXPECT_EQ(sheet->eraseConfirmation(), nullptr);
    // The selected LIVE row survives the erase because its clip is in the history. As it is the
    // last row left and cannot be erased, the button for emptying the bin goes off too.
    ASSERT_EQ(sheet->tableModel()->rowCount(), 1);
    EXPECT_EQ(sheet->tableModel()->idAt(0), "LIVE");
    EXPECT_TRUE(sheet->table()->selectionModel()->selectedRows().isEmpty());
    EXPECT_FALSE(sheet->restoreButton()->isEnabled());
    EXPECT_FALSE(sheet->emptyButton()->isEnabled());
}

TEST_F(RecentlyDeletedSheetView, ARestoreThatLeavesRowsBehindShowsTheNotice) {
    binRow("A", 10, "alpha");
    // Deletes the stored payload but leaves the row in the bin, so the restore finds a row whose
    // content cannot be read.
    await(storage.eraseStoredFile("A"));
    open({760, 420});
    select({0});
    sheet->restoreButton()->click();
    // Checked before settle on purpose: the button is off while the restore is still pending, so a
    // second press cannot start another one for the same rows.
    EXPECT_FALSE(sheet->restoreButton()->isEnabled()) << "the selection empties at once";
    settle();
    EXPECT_TRUE(sheet->noticeLabel()->isVisible());
    EXPECT_EQ(sheet->noticeLabel()->text(), QStringLiteral("1 not restored: the stored copy could not be read."));
    testing::expectNothingClipped(*sheet);
}

TEST_F(RecentlyDeletedSheetView, OnlyTheRowsOnScreenReadTheirPreviews) {
    // Ids run from R1000 to R1199 and removal times from 10 to 209. The last row added is thus on
    // top with "text 199", and R1000 is at the bottom.
    for (int i = 0; i < 200; ++i) binRow("R" + std::to_string(1000 + i), 10 + i, "text " + std::to_string(i));
    open();
    const auto firstScreen = wanted();
    ASSERT_FALSE(firstScreen.empty());
    // The exact number depends on the row height, so 40 is a loose ceiling. It is still far below
    // 200, which is what reading the whole bin would give.
    EXPECT_LT(firstScreen.size(), 40u);
    EXPECT_TRUE(firstScreen.contains("R1199")) << "the latest removal is on top";
    EXPECT_EQ(sheet->model().previewText("R1199"), "text 199");
    // Equal counts mean that each request has been answered: settle left no read open.
    EXPECT_EQ(sheet->model().list().previews().shown().size(), firstScreen.size());

    // Jumps to the end of the list. The bottom rows ask for their previews, while the top ones
    // withdraw their requests and their texts are dropped, so memory does not grow with scrolling.
    sheet->table()->verticalScrollBar()->setValue(sheet->table()->verticalScrollBar()->maximum());
    settle();
    const auto lastScreen = wanted();
    EXPECT_TRUE(lastScreen.contains("R1000"));
    EXPECT_FALSE(lastScreen.contains("R1199")) << "rows that scrolled away forget their previews";
    EXPECT_EQ(sheet->model().list().previews().preview("R1199"), nullptr);
    EXPECT_LT(sheet->model().list().previews().shown().size(), 40u);

    // Hiding the sheet counts as leaving for the rows still on screen, so no clip text stays in
    // the store of a hidden sheet.
    sheet->hide();
    settle();
    EXPECT_TRUE(sheet->model().list().previews().shown().empty());
}

TEST_F(RecentlyDeletedSheetView, AMaskedPreviewsClearTextIsNeverPaintedNorNamed) {
    const std::string secret = "my very private words";
    // binRow stores an ordinary payload first; storeData then puts the flagged one in its place
    // under the same id. This has to happen before open, which reads the preview.
    binRow("S", 10);
    ClipboardData data = textData(secret);
    data.hasSensitiveData = true;
    storeData("S", data);
    binRow("P", 5, "plain words");
    open({760, 420});
    ASSERT_EQ(sheet->model().previewText("S"), std::string(PreviewMask::text));

    // Collects what the sheet paints together with the name, description and value of each
    // accessible node under the table. A screen reader gets its text by that second route, so
    // looking at the painting alone could miss a leak. The walk is a std::function because it
    // calls itself.
    auto everythingShown = [this] {
        QStringList shown = paintedTexts(*sheet);
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(sheet->table());
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
            if (node == nullptr) return;
            shown << node->text(QAccessible::Name) << node->text(QAccessible::Description)
                  << node->text(QAccessible::Value);
            for (int i = 0; i < node->childCount(); ++i) walk(node->child(i));
        };
        walk(table);
        return shown.join(QStringLiteral("\n"));
    };
    const QString masked = everythingShown();
    // These two checks come first because a missing secret means nothing if the recording saw no
    // cells at all.
    EXPECT_TRUE(masked.contains(QStringLiteral("plain words"))) << "the recording sees the cells";
    EXPECT_TRUE(masked.contains(QString::fromUtf8(PreviewMask::text.data(), static_cast<qsizetype>(PreviewMask::text.size()))));
    EXPECT_FALSE(masked.contains(QString::fromStdString(secret)));
    keepPicture(*sheet, "recently-deleted-masked-light");
    useScheme(ColorScheme::dark);
    settle();
    EXPECT_FALSE(everythingShown().contains(QString::fromStdString(secret))) << "in the dark appearance too";
    keepPicture(*sheet, "recently-deleted-masked-dark");
    useScheme(ColorScheme::light);
    settle();

    // The same open sheet is repainted after the setting changes, without a new read. The clear
    // text now appears, which also proves that the search above would have found it had it been
    // there.
    settings->set(secretRedactionPolicyKey, std::string(rawValue(SecretRedactionPolicy::flagOnly)));
    sheet->table()->viewport()->update();
    settle();
    EXPECT_TRUE(everythingShown().contains(QString::fromStdString(secret))) << "flagOnly shows previews unmasked";
}

} // namespace
} // namespace velmora
