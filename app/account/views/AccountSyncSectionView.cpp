/*
 * Draws the sync choice as a column of rows and, under it, at most one of three blocks: a line, a
 * status row or a first-run wish. The constructor builds the blocks once and hides them; display()
 * then compares the content with the last one, updates or remakes the rows, fills the blocks and
 * shows the one that content.below names. Presses leave through the std::function hooks without
 * changing what is drawn, so a new state appears when the owner calls display() again. The vectors
 * choiceRows_ and shownRows_ run in parallel, and the lookup by row relies on that.
 */
#include "app/account/views/AccountSyncSectionView.hpp"

#include "app/account/views/SyncIssuesListView.hpp"
#include "app/design/VLColors.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/VLTextStyles.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SettingsChoiceRow.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

using DesignStyle::points;

QString syncSectionText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<QString> syncSectionText(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return syncSectionText(*text);
}

// Picks a function that yields the style for an environment, not a fixed colour. secondaryText
// leaves the switch and shares the return at the end, which also gives every path through the
// function a value.
DesignLabel::StyleSource syncSectionStatusStyle(AccountSyncChoice::StatusColour colour) {
    switch (colour) {
    case AccountSyncChoice::StatusColour::positive:
        return [](const DesignEnvironment&) { return ForegroundStyle::of(VLStatus::positive); };
    case AccountSyncChoice::StatusColour::attention:
        return [](const DesignEnvironment&) { return ForegroundStyle::of(VLStatus::attention); };
    case AccountSyncChoice::StatusColour::info:
        return [](const DesignEnvironment&) { return ForegroundStyle::of(VLStatus::info); };
    case AccountSyncChoice::StatusColour::critical:
        return [](const DesignEnvironment&) { return ForegroundStyle::of(VLStatus::critical); };
    case AccountSyncChoice::StatusColour::secondaryText:
        break;
    }
    return secondaryTextStyle();
}

// Rows that differ only in whether they are chosen or enabled are updated in place; anything
// else (a text, a reason) makes the rows again.
bool syncSectionSameRowTexts(const AccountSyncChoice::ChoiceRow& a, const AccountSyncChoice::ChoiceRow& b) {
    // isSelected and isEnabled are left out on purpose: showRows() can set those two on an
    // existing widget. A new field of ChoiceRow that the widget takes at construction belongs in
    // this comparison, or a change to it would not reach the screen.
    return a.row == b.row && a.title == b.title && a.subtitle == b.subtitle && a.disabledReason == b.disabledReason &&
           a.info == b.info && a.identifier == b.identifier;
}

QHBoxLayout* syncSectionLine(QWidget* owner, int spacing) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

AccountSyncSectionView::AccountSyncSectionView(QWidget* parent)
    : SettingsSection(QString("Sync"), std::nullopt, parent) {
    setObjectName("settings.sync.section");

    choices_ = new QWidget;
    choices_->setObjectName("settings.sync.choice");
    auto* choiceColumn = new QVBoxLayout(choices_);
    choiceColumn->setContentsMargins(0, 0, 0, 0);
    // The rows keep their content inside their focus rings: the gap between them is that much
    // smaller, and the lines below start where the rows' marks do.
    choiceColumn->setSpacing(points(12) - 2 * SettingsChoiceRow::focusRingInset);
    addRow(choices_);

    below_ = new QWidget;
    auto* belowColumn = new QVBoxLayout(below_);
    belowColumn->setContentsMargins(SettingsChoiceRow::focusRingInset, 0, 0, 0);
    belowColumn->setSpacing(0);

    // The waiting or superseded line.
    line_ = new QWidget(below_);
    auto* line = syncSectionLine(line_, points(6));
    lineSymbol_ = new SymbolView("clock", VLFont::help, secondaryTextStyle(), line_);
    lineText_ = new SettingsHelpText(QString(), line_);
    line->addWidget(lineSymbol_, 0, Qt::AlignTop);
    line->addWidget(lineText_, 1);
    belowColumn->addWidget(line_);

    // The status row: label, "Sync Now", the failure detail and the issues.
    status_ = new QWidget(below_);
    status_->setObjectName("settings.sync.status-row");
    auto* statusColumn = new QVBoxLayout(status_);
    statusColumn->setContentsMargins(0, 0, 0, 0);
    statusColumn->setSpacing(points(2));
    auto* statusLine = new QHBoxLayout;
    statusLine->setContentsMargins(0, 0, 0, 0);
    statusLine->setSpacing(points(6));
    statusSymbol_ = new SymbolView("arrow.triangle.2.circlepath", VLFont::help, secondaryTextStyle(), status_);
    statusText_ = new DesignLabel(QString(), VLFont::help, secondaryTextStyle(), status_);
    statusText_->setObjectName("settings.sync.status");
    statusText_->setWordWrap(true);
    syncNow_ = new BrandLinkButton("Sync Now", status_);
    syncNow_->setFontSpec(VLFont::help);
    syncNow_->setObjectName("settings.sync.sync-now");
    statusLine->addWidget(statusSymbol_, 0, Qt::AlignVCenter);
    statusLine->addWidget(statusText_, 1, Qt::AlignVCenter);
    statusLine->addWidget(syncNow_, 0, Qt::AlignVCenter);
    statusColumn->addLayout(statusLine);
    detail_ = new SettingsHelpText(QString(), status_);
    detail_->setObjectName(AccountSyncChoice::failureDetailIdentifier);
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusColumn->addWidget(detail_);
    issues_ = new SyncIssuesBlock(status_);
    statusColumn->addSpacing(points(2));
    statusColumn->addWidget(issues_);
    belowColumn->addWidget(status_);

    // The first-run wish.
    firstRun_ = new QWidget(below_);
    firstRun_->setObjectName("settings.sync.first-run-choice");
    auto* firstRun = syncSectionLine(firstRun_, points(6));
    firstRunSymbol_ = new SymbolView(AccountSyncChoice::firstRunSymbol, VLFont::help, secondaryTextStyle(), firstRun_);
    firstRunText_ = new SettingsHelpText(QString(), firstRun_);
    // One short sentence with its button right after it.
    firstRunText_->setWordWrap(false);
    withdraw_ = new BrandLinkButton(AccountSyncChoice::firstRunWithdrawTitle, firstRun_);
    withdraw_->setFontSpec(VLFont::help);
    withdraw_->setObjectName(AccountSyncChoice::firstRunWithdrawIdentifier);
    firstRun->addWidget(firstRunSymbol_, 0, Qt::AlignVCenter);
    firstRun->addWidget(firstRunText_, 0, Qt::AlignVCenter);
    firstRun->addWidget(withdraw_, 0, Qt::AlignVCenter);
    firstRun->addStretch(1);
    belowColumn->addWidget(firstRun_);
    addRow(below_);

    // Hidden explicitly, so that each block has its own hidden state before the first display().
    // The test for below_ in display() reads those states.
    line_->hide();
    status_->hide();
    firstRun_->hide();
    below_->hide();

    connect(syncNow_, &QPushButton::clicked, this, [this] {
        if (onSyncNow) onSyncNow();
    });
    connect(withdraw_, &QPushButton::clicked, this, [this] {
        if (onWithdrawFirstRunWish) onWithdrawFirstRunWish();
    });
    // The block's callbacks are passed on through this view's hooks, which are looked up at the
    // time of the call. The owner can therefore set or replace them after construction.
    issues_->onIssueAction = [this](const std::string& id, SyncIssuesDisclosure::RowAction action) {
        if (onIssueAction) onIssueAction(id, action);
    };
    issues_->onToggled = [this](bool open) {
        if (onIssuesToggled) onIssuesToggled(open);
    };
}

// Finds the widget through the index of its content in shownRows_. The result is null before the
// first display() or for a row the content leaves out. The pointer lasts until showRows() makes
// the rows again, so it should not be kept across a display().
SettingsChoiceRow* AccountSyncSectionView::choiceRow(AccountSyncChoice::Row row) const {
    for (std::size_t i = 0; i < shownRows_.size(); ++i) {
        if (shownRows_[i].row == row) return choiceRows_[i];
    }
    return nullptr;
}

void AccountSyncSectionView::display(const AccountSyncSectionContent::Content& content) {
    // The whole content is compared, including flags and hidden parts. Without this early return,
    // each periodic refresh would set every text and ask for a new layout.
    if (shown_ && *shown_ == content) return;
    showRows(content.rows);

    // The line must be both named by content.below and present. Content that carries a line while
    // below says statusRow still updates the texts here, but the widget stays hidden.
    line_->setVisible(content.below == AccountSyncSectionContent::Below::line && content.line);
    if (content.line) {
        lineSymbol_->setSymbolName(content.line->symbol);
        lineText_->setText(syncSectionText(content.line->text));
        lineText_->setAccessibleName(syncSectionText(content.line->text));
    }

    const bool showsStatus = content.below == AccountSyncSectionContent::Below::statusRow && content.statusRow;
    // The status row is filled before it is shown, and left as it was when it is not wanted. Its
    // old texts then remain in the hidden widgets.
    if (showsStatus) showStatusRow(*content.statusRow, content.issues);
    status_->setVisible(showsStatus);
    // With the status row gone or no issues in the content, the issues block is told to drop its
    // confirmation, because showStatusRow() gives it no new content in that case.
    if (!showsStatus || !content.issues) issues_->dropConfirmation();

    const bool showsFirstRun = content.below == AccountSyncSectionContent::Below::firstRunPending && content.firstRun;
    firstRun_->setVisible(showsFirstRun);
    if (content.firstRun) {
        firstRunSymbol_->setSymbolName(content.firstRun->symbol);
        firstRunText_->setText(syncSectionText(content.firstRun->text));
        withdraw_->setText(syncSectionText(content.firstRun->withdrawTitle));
        withdraw_->setAccessibleName(syncSectionText(content.firstRun->withdrawTitle));
        withdraw_->setObjectName(syncSectionText(content.firstRun->withdrawIdentifier));
    }

    // isVisibleTo(below_) asks whether a block would show if below_ were shown. isVisible() would
    // not do: it is false for every child while below_ is hidden, so below_ could never come back
    // once it had been hidden.
    below_->setVisible(line_->isVisibleTo(below_) || status_->isVisibleTo(below_) || firstRun_->isVisibleTo(below_));
    shown_ = content;
    panel()->update();
    updateGeometry();
}

void AccountSyncSectionView::showRows(const std::vector<AccountSyncChoice::ChoiceRow>& rows) {
    // The sizes are compared first, which keeps shownRows_[i] in range. Rows are compared by
    // position, so the same rows in another order count as different and are made again.
    bool sameTexts = rows.size() == shownRows_.size();
    for (std::size_t i = 0; sameTexts && i < rows.size(); ++i)
        sameTexts = syncSectionSameRowTexts(rows[i], shownRows_[i]);
    if (sameTexts) {
        // The widgets survive here, so the keyboard focus stays where it is when just the choice
        // or the enabled state changes.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            choiceRows_[i]->setSelected(rows[i].isSelected);
            choiceRows_[i]->setRowEnabled(rows[i].isEnabled);
        }
        shownRows_ = rows;
        return;
    }

    // Made again: the keyboard goes back to the row of the same name.
    QString focusedName;
    // Read before the old rows are deleted, since the focus goes with them. The focus may sit on a
    // part inside a row, so the search climbs from there and stops at the first widget with a
    // name. Without focus in the group, focusedName stays empty and no row takes the keyboard.
    if (QWidget* focused = QApplication::focusWidget(); focused && choices_->isAncestorOf(focused)) {
        for (QWidget* w = focused; w && w != choices_; w = w->parentWidget()) {
            if (!w->objectName().isEmpty()) {
                focusedName = w->objectName();
                break;
            }
        }
    }
    // Deleted at once rather than later, which also takes the rows out of the layout before the
    // new ones go in. display() must therefore not be called directly from within a row's own
    // press handling, or the row would be destroyed while its code still runs.
    for (SettingsChoiceRow* old : choiceRows_) delete old;
    choiceRows_.clear();
    // The cast holds because the constructor gives choices_ a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(choices_->layout());
    for (const AccountSyncChoice::ChoiceRow& row : rows) {
        // Copied for the press handler below: `row` refers into the caller's vector, which may be
        // gone by the time of the press.
        const AccountSyncChoice::Row which = row.row;
        auto* widget = new SettingsChoiceRow(syncSectionText(row.title), syncSectionText(row.subtitle),
                                             syncSectionText(row.disabledReason), syncSectionText(row.info),
                                             row.isSelected, row.isEnabled, [this, which] {
                                                 if (onChoose) onChoose(which);
                                             });
        widget->setObjectName(syncSectionText(row.identifier));
        // This brings the row's key presses to eventFilter().
        widget->installEventFilter(this);
        if (row.disabledReason) widget->setToolTip(syncSectionText(*row.disabledReason));
        column->addWidget(widget);
        // Shown now rather than by the layout later, so that it can take the keyboard at once.
        widget->show();
        choiceRows_.push_back(widget);
        if (!focusedName.isEmpty() && widget->objectName() == focusedName) widget->setFocus();
    }
    // Stored with the same order and length as choiceRows_, which choiceRow() and the next
    // comparison depend on.
    shownRows_ = rows;
}

bool AccountSyncSectionView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Compares pointers, so an event from an object that is not one of the rows gives end()
        // and goes on to the base class.
        const auto at = std::find(choiceRows_.begin(), choiceRows_.end(), watched);
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && at != choiceRows_.end()) {
            const int step = key == Qt::Key_Up ? -1 : 1;
            // Walks from the neighbour in the key's direction to the first enabled row and does
            // not wrap round. With three rows and the middle one disabled, Down on row 0 skips 1
            // and focuses 2; Up on row 0 starts at -1 and the loop ends at once. The index is
            // signed so that -1 can be tested.
            for (auto i = static_cast<int>(at - choiceRows_.begin()) + step;
                 i >= 0 && i < static_cast<int>(choiceRows_.size()); i += step) {
                SettingsChoiceRow* next = choiceRows_[static_cast<std::size_t>(i)];
                if (!next->isEnabled()) continue;
                // Moves the focus without calling onChoose.
                next->setFocus(Qt::TabFocusReason);
                break;
            }
            // The key is consumed even when no enabled row lies that way, so an arrow at the end
            // of the group is not passed on, for instance to scroll the pane.
            return true;
        }
    }
    return SettingsSection::eventFilter(watched, event);
}

// Needs a status row that is present, which display() checks first. The symbol and the text get
// the same colour, chosen from row.colour.
void AccountSyncSectionView::showStatusRow(const AccountSyncChoice::StatusRow& row,
                                           const std::optional<AccountSyncSectionContent::Issues>& issues) {
    statusSymbol_->setSymbolName(row.symbol);
    statusSymbol_->setStyleSource(syncSectionStatusStyle(row.colour));
    statusText_->setText(syncSectionText(row.text));
    statusText_->setStyleSource(syncSectionStatusStyle(row.colour));
    statusText_->setAccessibleName(syncSectionText(row.text));
    syncNow_->setText(syncSectionText(row.buttonTitle));
    syncNow_->setAccessibleName(syncSectionText(row.buttonTitle));
    syncNow_->setEnabled(row.buttonEnabled);
    // Without a detail the label is hidden and also emptied. The pane reads this label's
    // visibility and text to tell a new failure from one it has already scrolled to, so both must
    // follow the content.
    detail_->setVisible(row.detail.has_value());
    detail_->setText(row.detail ? syncSectionText(*row.detail) : QString());
    // The row must ask for the issues and the content must hold them. Otherwise the block is
    // hidden and keeps what it last displayed.
    const bool showsIssues = row.showsIssues && issues.has_value();
    if (showsIssues) issues_->display(*issues);
    issues_->setVisible(showsIssues);
}

} // namespace velmora
