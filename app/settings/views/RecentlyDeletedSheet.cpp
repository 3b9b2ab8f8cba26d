/*
 * Builds the sheet's widgets over a sheet model and keeps the two in step. The model reports
 * changes through one handler: changed rows reset the table, and each report brings the buttons,
 * the notice and the empty state up to date. The user's selection travels the other way, into the
 * model as a set of clip ids, and applyingSelection_ tells the sheet's own changes from the
 * user's. Scrolling, resizing, showing and resets work out which rows are on screen and hand them
 * to the list's previews. Erasing takes two steps: a request leaves a pending erase in the model,
 * and the confirmation box then confirms or cancels it.
 */
#include "app/settings/views/RecentlyDeletedSheet.hpp"

#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/security/views/RedactedPreviewText.hpp"
#include "app/settings/RecentlyDeletedList.hpp"
#include "app/settings/views/RecentlyDeletedTableModel.hpp"
#include "platform/foundation/DateFormatter.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <set>

namespace velmora {

namespace {

// The length goes along because a string_view need not end in a null. It counts UTF-8 bytes, so an
// ellipsis counts as three.
QString recentlyDeletedSheetText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A long date and time of the table's format, for its columns' first widths.
QString recentlyDeletedSampleTime() {
    // Built on the first call and kept. The fixed UTC zone makes the sample the same whatever the
    // machine's own zone is. The argument below counts seconds from the start of 2001: 820191480
    // is 9492 days and 82680 seconds, which is 361 days into 2026 at 22:58.
    static const DateFormatter formatter(DateFormatter::Style::mediumStyle, DateFormatter::Style::shortStyle, {},
                                         "UTC");
    // 2026-12-28 22:58 UTC: a long month name's abbreviation, two-digit day and hour.
    return QString::fromStdString(formatter.format(Date(820191480)));
}

} // namespace

RecentlyDeletedSheet::RecentlyDeletedSheet(RemovalSheetsHistory history, Executor& main, UserDefaults& defaults,
                                           QWidget* parent, std::function<void()> onDone)
    : QDialog(parent), model_(std::make_unique<RecentlyDeletedSheetModel>(history, main, defaults)),
      onDone_(std::move(onDone)) {
    setObjectName(QStringLiteral("storage.recently-deleted-sheet"));
    setWindowTitle(recentlyDeletedSheetText(RecentlyDeletedSheetModel::title));
    setWindowModality(Qt::WindowModal);
    // Comes before the handlers are set, since they use the table and its model without a null
    // check. The sheet model already exists by then, from the initializer list, and the table
    // model is built on it.
    build();
    // A report without changed rows leaves the table alone, so it costs no reset and disturbs
    // neither scrolling nor selection.
    model_->setChangeHandler([this](bool rowsChanged) {
        if (rowsChanged) reloadRows();
        refresh();
    });
    // One preview changed, so one row is redrawn and the table is not reset.
    model_->list().previews().setShownChangeHandler([this](const std::string& id) { tableModel_->previewChanged(id); });
    // No change has been reported yet, so the first state of the buttons, the notice and the empty
    // state is set by hand.
    refresh();
}

// Members are destroyed right after this body, but child widgets live on until the QWidget base is
// destroyed. The table would therefore outlast model_, so everything that could still reach the
// sheet model is cut off here. An open confirmation is such a child, and disconnecting it keeps
// its finished signal from running the lambda in askToErase().
RecentlyDeletedSheet::~RecentlyDeletedSheet() {
    // The table model reads the sheet model; the widgets go first.
    if (confirmation_ != nullptr) disconnect(confirmation_, nullptr, this, nullptr);
    // Both handlers capture this and use the table model, so they are emptied before it is
    // deleted.
    model_->setChangeHandler({});
    model_->list().previews().setShownChangeHandler({});
    if (table_ != nullptr) table_->setModel(nullptr);
    // The table model was created without a parent and setModel() takes no ownership, so this is
    // the one place that frees it. The view lets go of it first and never holds a deleted model.
    delete tableModel_;
    tableModel_ = nullptr;
}

// Runs once, from the constructor. Widgets made here without a parent become children of the sheet
// when its layout takes them, so Qt deletes them; the table model is the exception.
void RecentlyDeletedSheet::build() {
    setMinimumSize(DesignStyle::points(minimumWidth), DesignStyle::points(minimumHeight));
    // Opens wider than its minimum, so the preview column has room beside the two dates.
    resize(DesignStyle::points(minimumWidth + 220), DesignStyle::points(minimumHeight + 60));
    auto* layout = new QVBoxLayout(this);
    const int padding = DesignStyle::points(24);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(DesignStyle::points(16));

    layout->addWidget(new SettingsSheetTitle(recentlyDeletedSheetText(RecentlyDeletedSheetModel::title)));
    auto* explanation = new DesignLabel(recentlyDeletedSheetText(RecentlyDeletedSheetModel::explanation), VLFont::body,
                                        secondaryTextStyle());
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    tableModel_ = new RecentlyDeletedTableModel(*model_);
    table_ = new QTableView;
    table_->setModel(tableModel_);
    // The system body font on one line, cut at its end.
    table_->setItemDelegateForColumn(
        RecentlyDeletedTableModel::preview,
        new RedactedPreviewTextDelegate({FontSpec::style(TextStyle::body), 1, PreviewTruncation::tail}, table_));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The table keeps the list's own order. Row n of the table is row n of the list, which idAt()
    // and rowOf() rely on; a sorting proxy in between would make them name the wrong clips.
    table_->setSortingEnabled(false);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Preview takes whatever width the other four columns leave, so resizing one of those leaves
    // no gap at the edge.
    table_->horizontalHeader()->setSectionResizeMode(RecentlyDeletedTableModel::preview, QHeaderView::Stretch);
    table_->horizontalHeader()->setHighlightSections(false);
    // Wide enough for their usual contents at first; the user may resize them.
    const QFontMetrics metrics(table_->font());
    const int cellPadding = DesignStyle::points(16);
    const QString sampleTime = recentlyDeletedSampleTime();
    // Each width is that of a sample text plus the cell padding. Preview has no entry because its
    // section stretches and would not keep a width set here.
    const struct {
        int column;
        QString sample;
    } widths[] = {{RecentlyDeletedTableModel::type, QStringLiteral("Rich Text")},
                  {RecentlyDeletedTableModel::size, QStringLiteral("999.9 MB")},
                  {RecentlyDeletedTableModel::captured, sampleTime},
                  {RecentlyDeletedTableModel::removed, sampleTime}};
    for (const auto& width : widths) {
        table_->horizontalHeader()->resizeSection(width.column, metrics.horizontalAdvance(width.sample) + cellPadding);
    }
    // setModel() creates the selection model, so this connection has to come after it. Giving the
    // table another model later would replace the selection model and lose the connection.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionChangedInTable(); });
    connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateVisiblePreviews(); });
    // A reset can put other rows on screen without moving the scroll bar. The view connected
    // itself in setModel(), so it handles the reset before this slot asks it for rows.
    connect(tableModel_, &QAbstractItemModel::modelReset, this, [this] { updateVisiblePreviews(); });
    table_->viewport()->installEventFilter(this);

    empty_ = new SettingsEmptyState(recentlyDeletedSheetText(RecentlyDeletedSheetModel::emptySymbol),
                                    recentlyDeletedSheetText(RecentlyDeletedSheetModel::emptyTitle));
    empty_->setObjectName(QStringLiteral("storage.recently-deleted-empty"));
    // The empty state lies over the table in the same grid cell; clicks and wheel turns pass
    // through it to the table.
    empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
    empty_->setMinimumWidth(DesignStyle::points(320));
    auto* tableArea = new QGridLayout;
    tableArea->setContentsMargins(0, 0, 0, 0);
    tableArea->addWidget(table_, 0, 0);
    tableArea->addWidget(empty_, 0, 0, Qt::AlignCenter);
    layout->addLayout(tableArea, 1);

    notice_ = new SettingsBodyText(QString(), true);
    notice_->setObjectName(QStringLiteral("storage.recently-deleted-notice"));
    layout->addWidget(notice_);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    restore_ = new QPushButton(QStringLiteral("Restore"));
    deleteNow_ = new QPushButton(QStringLiteral("Delete Now\u2026"));
    emptyBinButton_ = new QPushButton(QStringLiteral("Empty Recently Deleted\u2026"));
    done_ = new QPushButton(QStringLiteral("Done"));
    // Push buttons in a dialog are auto-default, so the one with the focus would take Return. With
    // that off, Return goes to Done even after a click on Restore.
    for (QPushButton* button : {restore_, deleteNow_, emptyBinButton_}) button->setAutoDefault(false);
    done_->setDefault(true);
    buttons->addWidget(restore_);
    buttons->addWidget(deleteNow_);
    buttons->addStretch(1);
    buttons->addWidget(emptyBinButton_);
    buttons->addWidget(done_);
    layout->addLayout(buttons);

    connect(restore_, &QPushButton::clicked, this, [this] {
        model_->restore();
        // The table takes its selection from the model again, so it shows what the model holds
        // after the restore.
        showSelectionInTable();
        refresh();
    });
    connect(deleteNow_, &QPushButton::clicked, this, [this] {
        // When the model turns the request down there is nothing pending, and no box opens.
        if (model_->requestDeleteNow()) askToErase();
    });
    connect(emptyBinButton_, &QPushButton::clicked, this, [this] {
        if (model_->requestEmpty()) askToErase();
    });
    connect(done_, &QPushButton::clicked, this, [this] {
        // Runs while the sheet is still open. Escape and the window's close button end in reject()
        // and so pass this by.
        if (onDone_) onDone_();
        accept();
    });
}

// Serves both "Delete Now" and "Empty Recently Deleted": the pending erase in the model says which
// clips are meant, and the title is made from it. Returns at once; the answer arrives through the
// box's finished signal.
void RecentlyDeletedSheet::askToErase() {
    const auto& pending = model_->pendingErase();
    if (!pending) return;
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("storage.recently-deleted-erase-alert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    const QString title = QString::fromStdString(RecentlyDeletedSheetModel::eraseConfirmationTitle(*pending));
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(recentlyDeletedSheetText(RecentlyDeletedSheetModel::eraseMessage));
    auto* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    auto* erase = box->addButton(QStringLiteral("Erase"), QMessageBox::AcceptRole);
    // Return and Escape both lead to Cancel, so erasing takes a deliberate choice of the other
    // button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, erase] {
        // Clears the pointer only if it still names this box, so a box opened since then stays
        // reachable.
        if (confirmation_ == box) confirmation_ = nullptr;
        if (box->clickedButton() == erase) {
            model_->confirmErase();
            showSelectionInTable();
        } else {
            // Every way of closing the box other than Erase lands here, so the pending erase
            // doesn't outlive the question.
            model_->cancelErase();
        }
        refresh();
    });
    confirmation_ = box;
    box->open();
}

void RecentlyDeletedSheet::reloadRows() {
    // The rows are read again; the table stays where the user scrolled it.
    const int scrolled = table_->verticalScrollBar()->value();
    // The reset empties the table's selection without a selectionChanged signal, so the ids in the
    // sheet model survive and can be put back on the next line.
    tableModel_->reload();
    showSelectionInTable();
    table_->verticalScrollBar()->setValue(scrolled);
}

// Reads everything from the model and changes nothing in it, so an extra call does no harm.
void RecentlyDeletedSheet::refresh() {
    const bool empty = model_->list().rows().empty();
    empty_->setVisible(empty);
    restore_->setEnabled(model_->canRestore());
    deleteNow_->setEnabled(model_->canDeleteNow());
    emptyBinButton_->setEnabled(model_->canEmpty());
    const auto& notice = model_->currentNotice();
    notice_->setVisible(notice.has_value());
    notice_->setText(notice ? QString::fromStdString(*notice) : QString());
}

void RecentlyDeletedSheet::selectionChangedInTable() {
    // Without this check showSelectionInTable() would feed its own change back, and ids that the
    // table has no row for would drop out of the model.
    if (applyingSelection_) return;
    std::set<std::string> ids;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) ids.insert(tableModel_->idAt(index.row()));
    model_->setSelection(std::move(ids));
    refresh();
}

void RecentlyDeletedSheet::showSelectionInTable() {
    // The model keeps the selection by id; the table shows the ids it still lists.
    applyingSelection_ = true;
    QItemSelection selection;
    for (const std::string& id : model_->selection()) {
        const int row = tableModel_->rowOf(id);
        // An id whose row has gone is passed over here but stays in the model's selection.
        if (row < 0) continue;
        // Spans columns 0 to 4, because selectedRows() reports a row only when all of its columns
        // are selected.
        selection.select(tableModel_->index(row, 0),
                         tableModel_->index(row, RecentlyDeletedTableModel::Column::columnTotal - 1));
    }
    table_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    applyingSelection_ = false;
}

// Works out the rows on screen from the viewport's top and bottom pixels and hands their ids to
// the list. A hidden sheet or an empty table gives the empty set.
void RecentlyDeletedSheet::updateVisiblePreviews() {
    std::set<std::string> visible;
    if (isVisible() && tableModel_->rowCount() > 0) {
        const int height = table_->viewport()->height();
        int first = table_->rowAt(0);
        int last = table_->rowAt(height - 1);
        if (first < 0) first = 0;
        // rowAt() gives -1 below the last row. With three rows in a viewport that has room for
        // ten, the bottom pixel hits none, last becomes 2 and all three count as visible.
        if (last < 0) last = tableModel_->rowCount() - 1;
        for (int row = first; row <= last; ++row) {
            if (table_->isRowHidden(row)) continue;
            visible.insert(tableModel_->idAt(row));
        }
    }
    model_->list().setVisiblePreviewRows(visible);
}

// While the sheet was hidden the visible set was empty, so the first previews are asked for here.
void RecentlyDeletedSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    updateVisiblePreviews();
}

// The empty set is passed outright rather than through updateVisiblePreviews(), because a
// minimised window gets a hide event while isVisible() still returns true.
void RecentlyDeletedSheet::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Nothing of a removed clip stays in memory once the sheet is off screen.
    model_->list().setVisiblePreviewRows({});
}

// The event is only observed, and the viewport still handles it afterwards. Its height has already
// changed when the event arrives, so the new rows can be worked out at once.
bool RecentlyDeletedSheet::eventFilter(QObject* watched, QEvent* event) {
    // A taller or shorter table shows other rows.
    if (table_ != nullptr && watched == table_->viewport() && event->type() == QEvent::Resize) updateVisiblePreviews();
    return QDialog::eventFilter(watched, event);
}

} // namespace velmora
