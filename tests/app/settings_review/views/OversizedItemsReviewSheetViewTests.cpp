/*
 * Drives the real sheet for oversized items, its table and its delete confirmation over a real
 * manager and storage. Clips are added first, then open refreshes the storage review and builds
 * the sheet on the result, so a clip added later would not be part of that refresh. Selections go
 * through the table's selection model, as a user's would, and the tests read back the footer, the
 * notice, the buttons and the review itself. Work runs on hand-driven executors, so a test can
 * stop between the start of a deletion and its end.
 */
#include "app/design/views/DesignLabel.hpp"
#include "app/settings/OversizedItemsReviewModel.hpp"
#include "app/settings/views/OversizedItemsReviewSheet.hpp"
#include "app/settings/views/OversizedItemsTableModel.hpp"
#include "tests/app/settings_review/views/ReviewViewsSupport.hpp"

#include <QIcon>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>

#include <memory>

namespace velmora {
namespace {

using testing::keepPicture;
using testing::useScheme;

// Holds one sheet at a time together with what its two hooks reported: announcements with their
// priority, and presses of Done.
class OversizedItemsReviewSheetView : public testing::ReviewViewFixture {
protected:
    // 3 * 1024 * 1024 is 3,145,728 bytes. Two such clips make 6,291,456 bytes, which the footer
    // shows as 6.3 MB, counting a megabyte as a million bytes.
    static constexpr std::int64_t large = 3 * 1024 * 1024;

    void SetUp() override {
        ReviewViewFixture::SetUp();
        // The size limit is set before a test adds its clips, so that images of the size above are
        // listed as oversized.
        settings->set("MaxImageSize", std::int64_t{1});
    }
    void TearDown() override {
        // The sheet works on the manager, executor and settings of the base fixture, so it has to
        // go before they are torn down. Left to the member's destructor, it would outlive
        // TearDown.
        sheet.reset();
        ReviewViewFixture::TearDown();
    }
    // Stores the payload before the item enters the history, then runs the pending work, so both
    // are in place when the storage is next measured. A pinned item becomes the protected row that
    // the sheet lists but does not let the user select.
    void addLarge(const std::string& id, double timestamp, bool pinned = false) {
        VelmoraItem item = testing::clip(id, timestamp, large);
        item.isPinned = pinned;
        item.contentTypes = {ClipboardContentType::image};
        storeData(id, textData("large " + id));
        manager->insertIntoHistory(item);
        runAll();
    }
    void open() {
        // The refresh must be complete before the sheet is built, since the sheet shows the
        // oversized list this fills.
        await(parts->storageReview().refresh(settings.get()));
        sheet = std::make_unique<OversizedItemsReviewSheet>(
            sheetsHistory(), main, *settings, nullptr,
            [this](const std::string& text, int priority) { announced.emplace_back(text, priority); },
            [this] { ++dones; });
        // The smallest allowed size is the tightest layout, and so the hardest case for the check
        // that no text is clipped.
        sheet->resize(sheet->minimumSize());
        sheet->show();
        settle();
    }
    int rowOf(const std::string& id) const { return sheet->tableModel()->rowOf(id); }
    // Replaces the table's selection with the given ids. All rows are gathered first and applied
    // in one call, because ClearAndSelect for each row in turn would drop the one before. The Rows
    // flag widens the index in column 0 to its whole row.
    void select(const std::vector<std::string>& ids) {
        auto* selection = sheet->table()->selectionModel();
        QItemSelection rows;
        for (const auto& id : ids) {
            const QModelIndex index = sheet->tableModel()->index(rowOf(id), 0);
            rows.select(index, index);
        }
        selection->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        settle();
    }
    // Translates the selected rows back to ids through the model's items, so the checks do not
    // depend on the order in which the table lists them.
    std::set<std::string> selectedInTable() const {
        std::set<std::string> ids;
        for (const QModelIndex& index : sheet->table()->selectionModel()->selectedRows()) {
            ids.insert(sheet->tableModel()->items()[static_cast<std::size_t>(index.row())].id);
        }
        return ids;
    }
    // Finds a button of the open confirmation by its visible text, or returns null. The
    // confirmation itself must exist, which is why the tests assert that before calling this.
    QAbstractButton* confirmationButton(const QString& text) const {
        for (auto* button : sheet->deleteConfirmation()->buttons()) {
            if (button->text() == text) return button;
        }
        return nullptr;
    }

    std::unique_ptr<OversizedItemsReviewSheet> sheet;
    std::vector<std::pair<std::string, int>> announced;
    // Counts presses of Done alone. Tests compare it after other ways of closing to show that
    // those do not call the hook.
    int dones = 0;
};

TEST_F(OversizedItemsReviewSheetView, TheFooterAndTheDeleteButtonFollowTheSelection) {
    addLarge("A", 10);
    addLarge("B", 11);
    addLarge("PIN", 12, true);
    open();
    // The expected text is computed from the same review data, so this checks that the label is
    // connected to it, not the wording.
    EXPECT_EQ(sheet->headerLabel()->text().toStdString(),
              OversizedItemsReviewModel::headerText(parts->storageReview().review.get().oversized,
                                                    parts->storageReview().review.get().automaticRemovalActive));
    EXPECT_EQ(sheet->selectionSummaryLabel()->text(), QStringLiteral("Select items to remove."));
    EXPECT_FALSE(sheet->deleteButton()->isEnabled());
    EXPECT_TRUE(sheet->doneButton()->isEnabled());
    EXPECT_FALSE(sheet->durableNotice()->isVisible());
    EXPECT_EQ(sheet->deleteButton()->objectName(), QStringLiteral("storage.oversized-delete-button"));
    EXPECT_EQ(sheet->doneButton()->objectName(), QStringLiteral("storage.oversized-done-button"));
    EXPECT_EQ(sheet->durableNotice()->objectName(), QStringLiteral("storage.oversized-durable-notice"));
    keepPicture(*sheet, "oversized-light");

    // The protected row: secondary text, a lock and "Kept" with its label and tooltip.
    auto* table = sheet->tableModel();
    const int pin = rowOf("PIN");
    const QModelIndex kept = table->index(pin, OversizedItemsTableModel::retention);
    EXPECT_EQ(table->data(kept, Qt::DisplayRole), QStringLiteral("Kept"));
    EXPECT_EQ(table->data(kept, Qt::AccessibleTextRole), QStringLiteral("Kept, protected from bulk removal"));
    EXPECT_EQ(table->data(kept, Qt::ToolTipRole),
              QStringLiteral("Pinned or written in Velmora \u2014 never deleted automatically."));
    EXPECT_FALSE(table->data(kept, Qt::DecorationRole).value<QIcon>().isNull());
    // Only the protected row brings its own text colour. An ordinary row returns no value for the
    // role, which leaves the view's default colour in place.
    EXPECT_TRUE(table->data(table->index(pin, OversizedItemsTableModel::type), Qt::ForegroundRole).isValid());
    EXPECT_FALSE(table->data(table->index(rowOf("A"), OversizedItemsTableModel::type), Qt::ForegroundRole).isValid());
    EXPECT_FALSE(table->data(table->index(rowOf("A"), OversizedItemsTableModel::retention), Qt::DisplayRole).isValid());
    EXPECT_EQ(table->data(table->index(rowOf("A"), OversizedItemsTableModel::type), Qt::DisplayRole),
              QStringLiteral("Image"));

    // Selecting everything keeps the protected row out, shows the notice and says it once.
    sheet->table()->selectAll();
    settle();
    EXPECT_EQ(selectedInTable(), (std::set<std::string>{"A", "B"}));
    EXPECT_TRUE(sheet->durableNotice()->isVisible());
    EXPECT_EQ(announced.size(), 1u);
    EXPECT_TRUE(sheet->deleteButton()->isEnabled());
    // Both ordinary items are counted and the pinned one is not: with it, the text would be 3
    // selected and 9.4 MB.
    EXPECT_EQ(sheet->selectionSummaryLabel()->text(), QStringLiteral("2 selected \u00B7 6.3 MB"));
    keepPicture(*sheet, "oversized-notice-light");
    useScheme(ColorScheme::dark);
    settle();
    keepPicture(*sheet, "oversized-notice-dark");

    // A selection without the protected row hides the notice again, and hiding it announces
    // nothing, so the count stays at 1.
    select({"A"});
    EXPECT_FALSE(sheet->durableNotice()->isVisible());
    EXPECT_EQ(announced.size(), 1u);

    // Trying to select just the protected row ends with an empty selection. The notice explains
    // why, and the delete button and summary go back to their state with nothing selected.
    select({"PIN"});
    EXPECT_TRUE(selectedInTable().empty());
    EXPECT_TRUE(sheet->durableNotice()->isVisible());
    EXPECT_FALSE(sheet->deleteButton()->isEnabled());
    EXPECT_EQ(sheet->selectionSummaryLabel()->text(), QStringLiteral("Select items to remove."));
}

TEST_F(OversizedItemsReviewSheetView, DeletingEveryListedItemClosesTheSheetAndNothingClosesItMeanwhile) {
    addLarge("A", 10);
    addLarge("B", 11);
    open();
    select({"A", "B"});
    sheet->deleteButton()->click();
    settle();
    ASSERT_NE(sheet->deleteConfirmation(), nullptr);
    EXPECT_EQ(sheet->deleteConfirmation()->text(), QStringLiteral("Delete 2 items?"));
    EXPECT_TRUE(sheet->deleteConfirmation()->informativeText().startsWith(
        QStringLiteral("The clipboard content is moved to Recently Deleted.")));
    confirmationButton(QStringLiteral("Delete"))->click();
    // The run is started; the executor has not run it yet.
    QApplication::processEvents();
    // With the deletion pending, both buttons are off and neither Escape nor close may hide the
    // sheet. Processing events without running the executor is what keeps the test in this state.
    EXPECT_FALSE(sheet->doneButton()->isEnabled());
    EXPECT_FALSE(sheet->deleteButton()->isEnabled());
    testing::pressKey(sheet.get(), Qt::Key_Escape);
    sheet->close();
    EXPECT_TRUE(sheet->isVisible()) << "no close while the deletion runs";

    // Now the executor runs and the deletion finishes. The list becomes empty, and the sheet
    // closes by itself.
    settle();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(dones, 0) << "closing after the run is not the Done button";
    EXPECT_TRUE(parts->storageReview().review.get().oversized.empty());
}

TEST_F(OversizedItemsReviewSheetView, AnEmptyReviewOffersOnlyDone) {
    open();
    EXPECT_EQ(sheet->tableModel()->rowCount(), 0);
    EXPECT_TRUE(sheet->headerLabel()->text().startsWith(QStringLiteral("0 items are using 0 bytes.")));
    EXPECT_FALSE(sheet->deleteButton()->isEnabled());
    keepPicture(*sheet, "oversized-empty-light");
    useScheme(ColorScheme::dark);
    settle();
    keepPicture(*sheet, "oversized-empty-dark");
    // With nothing running, Escape closes the sheet at once; no settle is needed before the check.
    testing::pressKey(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(dones, 0);
}

TEST_F(OversizedItemsReviewSheetView, CancelKeepsTheSelectionAndDoneCallsItsHook) {
    addLarge("A", 10);
    addLarge("B", 11);
    open();
    select({"A"});
    sheet->deleteButton()->click();
    settle();
    ASSERT_NE(sheet->deleteConfirmation(), nullptr);
    EXPECT_EQ(sheet->deleteConfirmation()->text(), QStringLiteral("Delete this item?"));
    // Cancel must leave both the selected row and the two oversized items as they were, so the
    // user can press Delete again without choosing anew.
    confirmationButton(QStringLiteral("Cancel"))->click();
    settle();
    EXPECT_EQ(selectedInTable(), (std::set<std::string>{"A"}));
    EXPECT_EQ(parts->storageReview().review.get().oversized.size(), 2u);
    testing::expectNothingClipped(*sheet);

    sheet->doneButton()->click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(dones, 1);
}

} // namespace
} // namespace velmora
