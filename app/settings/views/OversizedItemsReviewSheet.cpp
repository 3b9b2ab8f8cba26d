/*
 * Shows the oversized items in a table and lets the user select and delete them through an
 * OversizedItemsReviewModel. The model holds the items and the selection; the table is a copy that
 * refresh() rewrites after each reported change. A selection made in the table is turned into item
 * ids and passed to the model, and applyingSelection_ stops the table's own updates from
 * travelling back. Deleting first asks in a separate message box. Leaving by Done or reject() is
 * possible only while the model's canFinish() allows it.
 */
#include "app/settings/views/OversizedItemsReviewSheet.hpp"

#include "app/design/views/TintedPushButton.hpp"
#include "app/design/VLTextStyles.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/settings/OversizedItemsReviewModel.hpp"
#include "app/settings/views/OversizedItemsTableModel.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <set>

namespace velmora {

namespace {

// A string_view need not end in a null character, so the length is passed along.
QString oversizedSheetText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

struct ReviewColumnWidth {
    int minimum;
    int ideal;
};

// Widths in design points, indexed by column, so there must be an entry for each column up to
// OversizedItemsTableModel::columnTotal.
constexpr ReviewColumnWidth reviewColumnWidths[] = {{60, 70}, {80, 90}, {140, 170}, {68, 80}};

} // namespace

// The callback given to the model closes the sheet through accept() and does not run onDone_; that
// belongs to the Done button. The change handler is set after build(), because refresh() writes to
// the widgets made there.
OversizedItemsReviewSheet::OversizedItemsReviewSheet(RemovalSheetsHistory history, Executor& main,
                                                     UserDefaults& defaults, QWidget* parent, Announce announce,
                                                     std::function<void()> onDone)
    : QDialog(parent), onDone_(std::move(onDone)) {
    model_ = std::make_unique<OversizedItemsReviewModel>(history, main, defaults, std::move(announce),
                                                         [this] { accept(); });
    setObjectName(QStringLiteral("storage.oversized-sheet"));
    setWindowTitle(oversizedSheetText(OversizedItemsReviewModel::title));
    setWindowModality(Qt::WindowModal);
    build();
    model_->setChangeHandler([this] { refresh(); });
    refresh();
}

// The message box is a child and is destroyed in the base destructor, when model_ no longer
// exists. Its finished handler uses model_, so it is disconnected first.
OversizedItemsReviewSheet::~OversizedItemsReviewSheet() {
    if (confirmation_ != nullptr) disconnect(confirmation_, nullptr, this, nullptr);
    model_->setChangeHandler({});
}

// Two labels share one place in the footer, and refresh() shows one of them by this same test. The
// casts give both branches a common type.
QLabel* OversizedItemsReviewSheet::selectionSummaryLabel() const {
    return model_->selection().empty() ? static_cast<QLabel*>(emptySummary_) : static_cast<QLabel*>(summary_);
}

void OversizedItemsReviewSheet::build() {
    setMinimumSize(DesignStyle::points(minimumWidth), DesignStyle::points(minimumHeight));
    auto* layout = new QVBoxLayout(this);
    const int padding = DesignStyle::points(24);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(DesignStyle::points(16));

    auto* headerBox = new QVBoxLayout;
    headerBox->setSpacing(DesignStyle::points(4));
    headerBox->addWidget(new SettingsSheetTitle(oversizedSheetText(OversizedItemsReviewModel::title)));
    header_ = new SettingsBodyText(QString(), true);
    header_->setObjectName(QStringLiteral("storage.oversized-header"));
    headerBox->addWidget(header_);
    layout->addLayout(headerBox);

    // The colour is resolved from the sheet each time the table model asks, so it is not fixed at
    // the moment of building.
    tableModel_ = new OversizedItemsTableModel(
        [this] { return DesignStyle::foreground(VLSecondaryText::resolve(DesignStyle::environmentOf(this)), this); },
        this);
    table_ = new QTableView;
    table_->setModel(tableModel_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setSortingEnabled(false);
    table_->setWordWrap(false);
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(true);
    table_->setMinimumHeight(DesignStyle::points(240));
    table_->verticalHeader()->hide();
    auto* columns = table_->horizontalHeader();
    // QHeaderView has a single minimum for all its sections, so the smallest one, 60 points, is
    // used. The first three columns start at 70, 90 and 170 points, 330 together, and the last one
    // stretches over the rest.
    columns->setMinimumSectionSize(DesignStyle::points(reviewColumnWidths[0].minimum));
    columns->setStretchLastSection(true);
    for (int column = 0; column < OversizedItemsTableModel::columnTotal; ++column) {
        columns->resizeSection(column, DesignStyle::points(reviewColumnWidths[column].ideal));
    }
    // Connected after setModel(), which gives the view a new selection model; an earlier
    // connection would be to the wrong object.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionChangedInTable(); });
    layout->addWidget(table_, 1);

    auto* footer = new QVBoxLayout;
    footer->setSpacing(DesignStyle::points(4));
    durableNotice_ = new SettingsHelpText(oversizedSheetText(OversizedItemsReviewModel::durableNotice));
    durableNotice_->setObjectName(QStringLiteral("storage.oversized-durable-notice"));
    footer->addWidget(durableNotice_);
    refusal_ = new SettingsHelpText(QString());
    refusal_->setObjectName(QStringLiteral("storage.oversized-refusal-notice"));
    footer->addWidget(refusal_);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    emptySummary_ = new SettingsBodyText(oversizedSheetText(OversizedItemsReviewModel::emptySelectionText), true);
    emptySummary_->setWordWrap(false);
    summary_ = new DesignLabel(QString(), VLFont::body);
    summary_->setObjectName(QStringLiteral("storage.oversized-selection-summary"));
    row->addWidget(emptySummary_);
    row->addWidget(summary_);
    row->addStretch(1);
    done_ = new QPushButton(QStringLiteral("Done"));
    done_->setObjectName(QStringLiteral("storage.oversized-done-button"));
    done_->setAutoDefault(false);
    delete_ = new TintedPushButton(QStringLiteral("Delete Selected\u2026"), OversizedItemsReviewModel::destructiveTint);
    delete_->setObjectName(QStringLiteral("storage.oversized-delete-button"));
    delete_->setAutoDefault(false);
    row->addWidget(done_);
    row->addWidget(delete_);
    footer->addLayout(row);
    layout->addLayout(footer);

    // Checked again at the click, in case the state has moved on since refresh() last enabled the
    // button. onDone_ runs while the sheet is still open.
    connect(done_, &QPushButton::clicked, this, [this] {
        if (!model_->canFinish()) return;
        if (onDone_) onDone_();
        accept();
    });
    connect(delete_, &QPushButton::clicked, this, [this] {
        if (model_->canDelete()) askToDelete();
    });
}

// Opens the question without blocking, so the answer arrives later in the finished handler. Title
// and message are read from the model once, at this moment.
void OversizedItemsReviewSheet::askToDelete() {
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("storage.oversized-delete-confirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    const QString title = QString::fromStdString(model_->deleteConfirmationTitle());
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(QString::fromStdString(model_->deleteConfirmationMessage()));
    auto* confirm = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    auto* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Return and Escape both land on Cancel, so deleting takes a deliberate press of the other
    // button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The box deletes itself after closing, so confirmation_ must not keep pointing at it; the
    // comparison leaves a pointer to a different box alone. Anything but the Delete button leaves
    // the items untouched.
    connect(box, &QMessageBox::finished, this, [this, box, confirm] {
        if (confirmation_ == box) confirmation_ = nullptr;
        if (box->clickedButton() == confirm) model_->deleteSelected();
    });
    confirmation_ = box;
    box->open();
}

// Escape comes through here, and so does closing the window, by way of QDialog::closeEvent().
// Returning early keeps the sheet visible, which makes Qt ignore the close.
void OversizedItemsReviewSheet::reject() {
    if (!model_->canFinish()) return;
    QDialog::reject();
}

// The items go in first, because showSelectionInTable() looks up the row of each selected id among
// them.
void OversizedItemsReviewSheet::refresh() {
    tableModel_->setItems(model_->items());
    showSelectionInTable();
    header_->setText(QString::fromStdString(model_->headerText()));
    durableNotice_->setVisible(model_->showsDurableSelectionNotice());
    const auto& refusal = model_->refusal();
    refusal_->setVisible(refusal.has_value());
    refusal_->setText(refusal ? QString::fromStdString(*refusal) : QString());
    const bool nothingSelected = model_->selection().empty();
    emptySummary_->setVisible(nothingSelected);
    summary_->setVisible(!nothingSelected);
    summary_->setText(QString::fromStdString(model_->selectionSummary()));
    done_->setEnabled(model_->canFinish());
    delete_->setEnabled(model_->canDelete());
}

// Translates rows into ids, since a row number means something only for the current list. Rows
// outside the list are skipped, and an empty selection is passed on as an empty set.
void OversizedItemsReviewSheet::selectionChangedInTable() {
    if (applyingSelection_) return;
    std::set<std::string> ids;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) {
        const auto& items = tableModel_->items();
        if (index.row() >= 0 && index.row() < static_cast<int>(items.size())) {
            ids.insert(items[static_cast<std::size_t>(index.row())].id);
        }
    }
    // The model keeps protected rows out; the table then shows what it kept (in refresh).
    model_->changeSelection(std::move(ids));
}

// Collects everything and applies it in one select() call, so an empty model selection clears the
// table. Each range spans all columns, because selectedRows() reports only rows that are selected
// across their full width. Ids without a row in the table are skipped.
void OversizedItemsReviewSheet::showSelectionInTable() {
    applyingSelection_ = true;
    QItemSelection selection;
    for (const std::string& id : model_->selection()) {
        const int row = tableModel_->rowOf(id);
        if (row < 0) continue;
        selection.select(tableModel_->index(row, 0), tableModel_->index(row, OversizedItemsTableModel::columnTotal - 1));
    }
    // selectionChanged is emitted during this call, so the flag has to stay set until it returns.
    table_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    applyingSelection_ = false;
}

} // namespace velmora
