/*
 * Shows a collapsible block of sync issues: a toggle line, a list with one two-line row per issue
 * and a menu on each row, then a remainder line and a footnote. Data enters through the block's
 * display(), which updates the toggle and hands the rows to the list's model, from which the
 * delegate paints by role. Choices travel back the other way, from a row's menu through the list's
 * onChoose to the block, which forwards them through onIssueAction. A delete is held back in
 * pendingDelete_ until the confirmation box is answered with its destructive button. Opening and
 * closing is also only requested, through onToggled; the content follows the isOpen value of the
 * next display().
 */
#include "app/design/views/BrandButtons.hpp"
#include "app/account/views/SyncIssuesListView.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/VLTextStyles.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/security/views/RedactedPreviewText.hpp"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace velmora {

namespace {

using DesignStyle::points;

// Row measures before scaling: each goes through points() where it is used, so rowHeight, menuRect
// and paint have to scale the same constants the same way to stay aligned.
constexpr double issueIconColumn = 14;
constexpr double issueSpacing = 8;
constexpr double issueLineSpacing = 1;
constexpr double issueVerticalPadding = 4;
constexpr double issueHorizontalPadding = 4;

// Takes the byte length from the string rather than looking for a terminator, so an embedded zero
// byte does not cut the text short.
QString issueText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QFont issueFirstLineFont() { return DesignStyle::font(VLFont::help); }
QFont issueCaptionFont() { return DesignStyle::font(FontSpec::style(TextStyle::caption2)); }

// The first line drawn on one line: line breaks and tabs read as spaces, the ends trimmed.
QString issueOneLine(const QString& text) {
    // Each break or tab becomes one space and inner runs are not collapsed: "a\r\nb" turns into
    // "a", two spaces, "b", while a trailing newline disappears in the trim.
    QString line = text;
    for (QChar& c : line) {
        if (c == QChar('\n') || c == QChar('\r') || c == QChar('\t')) c = QChar(' ');
    }
    return line.trimmed();
}

// Resolved to a plain colour because the symbol pixmaps are tinted with a QColor, while the labels
// take a style source and resolve it themselves.
QColor issueSecondaryColour(const QWidget* widget) {
    return DesignStyle::foreground(VLSecondaryText::resolve(DesignStyle::environmentOf(widget)), widget);
}

DesignLabel::StyleSource issueAttentionStyle() {
    return [](const DesignEnvironment&) { return ForegroundStyle::of(VLStatus::attention); };
}

} // namespace

// --- the model -----------------------------------------------------------------------------

SyncIssuesListModel::SyncIssuesListModel(QObject* parent) : QAbstractListModel(parent) {}

// Tells the view as little as possible. A different count, order or set of ids resets the model,
// which also makes the list refit its height through modelReset; the same ids in the same order
// keep the current row and just repaint.
void SyncIssuesListModel::setRows(std::vector<AccountSyncSectionContent::IssueRow> rows) {
    const bool sameIDs = rows.size() == rows_.size() &&
                         std::equal(rows.begin(), rows.end(), rows_.begin(),
                                    [](const AccountSyncSectionContent::IssueRow& a,
                                       const AccountSyncSectionContent::IssueRow& b) { return a.id == b.id; });
    if (!sameIDs) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    // Identical rows emit nothing. This also covers going from empty to empty, so the dataChanged
    // range below never starts from an empty list and its last index is at least 0.
    if (rows == rows_) return;
    rows_ = std::move(rows);
    emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
}

// Returns null for a row outside the list. The pointer goes into rows_, so it holds only until the
// next setRows; copy what has to outlive that.
const AccountSyncSectionContent::IssueRow* SyncIssuesListModel::rowAt(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
    return &rows_[static_cast<std::size_t>(row)];
}

int SyncIssuesListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: the rows hang under the invalid root index, and a row itself has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant SyncIssuesListModel::data(const QModelIndex& index, int role) const {
    const AccountSyncSectionContent::IssueRow* row = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!row) return {};
    switch (role) {
    case Qt::DisplayRole:
        return issueText(row->firstLine);
    case RedactedPreviewTextDelegate::maskedRole:
        return row->firstLineMasked;
    case Qt::AccessibleTextRole:
        // Read aloud as the flattened first line, a comma and the reason, for example "Shopping
        // list, Too large".
        return issueOneLine(issueText(row->firstLine)) + ", " + issueText(row->caption);
    case Qt::ToolTipRole:
        // Never the preview: a tooltip would show it whole.
        return issueText(row->caption);
    case idRole:
        return issueText(row->id);
    case iconRole:
        return issueText(row->icon);
    case captionRole:
        return issueText(row->caption);
    case identifierRole:
        return QString(SyncIssuesDisclosure::rowIdentifier);
    default:
        return {};
    }
}

// --- the delegate --------------------------------------------------------------------------

SyncIssueRowDelegate::SyncIssueRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// The one source of the row height: the delegate's size hint and the list's fixed height both come
// from here. It adds padding above and below, the first line's font height, the line gap and the
// caption's font height, which is the stack paint draws.
int SyncIssueRowDelegate::rowHeight(const QWidget*) {
    return points(issueVerticalPadding) * 2 + QFontMetrics(issueFirstLineFont()).height() + points(issueLineSpacing) +
           QFontMetrics(issueCaptionFont()).height();
}

// Where the menu symbol sits, shared by painting, mouse hits and the keyboard so they agree. It is
// a square at the right edge, centred on the first line's height.
QRect SyncIssueRowDelegate::menuRect(const QRect& rowRect, const QWidget*) {
    const int side = SymbolIcons::symbolSize(issueFirstLineFont());
    // QRect::right() is the last pixel inside, hence the + 1. With a row from 0 to 319, padding 4
    // and side 14, x is 302: the symbol covers 302 to 315 and pixels 316 to 319 stay free.
    const int x = rowRect.right() - points(issueHorizontalPadding) - side + 1;
    const int y =
        rowRect.top() + points(issueVerticalPadding) + (QFontMetrics(issueFirstLineFont()).height() - side) / 2;
    return {x, y, side, side};
}

QSize SyncIssueRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Before the view has given the option a width, a nominal 320 points stands in.
    return {option.rect.width() > 0 ? option.rect.width() : points(320), rowHeight(option.widget)};
}

void SyncIssueRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const QWidget* widget = option.widget;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    // Taken from the Active group, so the text keeps its colour when the window is not the active
    // one.
    const QColor text = option.palette.color(QPalette::Active, QPalette::Text);

    // The pointer's row and the keyboard's row are marked with a faint rounded fill.
    const bool focused = (option.state & QStyle::State_HasFocus) && widget && widget->hasFocus();
    // Focus wins when both apply: the highlight colour at 18 percent instead of the text colour at
    // 6 percent.
    if (focused || (option.state & QStyle::State_MouseOver)) {
        QColor fill = focused ? option.palette.color(QPalette::Highlight) : text;
        fill.setAlphaF(focused ? 0.18 : 0.06);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        // The half pixel taken off the top and bottom leaves a one-pixel gap between the fills of
        // neighbouring rows.
        painter->drawRoundedRect(QRectF(rect).adjusted(0, 0.5, 0, -0.5), 5, 5);
    }

    const QFont firstFont = issueFirstLineFont();
    const QFont captionFont = issueCaptionFont();
    const QFontMetrics firstMetrics(firstFont);
    const int left = rect.left() + points(issueHorizontalPadding);
    const int top = rect.top() + points(issueVerticalPadding);
    const QColor secondary = issueSecondaryColour(widget);

    // The symbol, in its column beside the first line.
    const int column = points(issueIconColumn);
    // Capped at the column width, so a large font cannot push the symbol into the text; a smaller
    // symbol is centred in the column.
    const int side = std::min(column, SymbolIcons::symbolSize(firstFont));
    const qreal ratio = widget ? widget->devicePixelRatioF() : 1.0;
    const QString icon = index.data(SyncIssuesListModel::iconRole).toString();
    painter->drawPixmap(QRect(left + (column - side) / 2, top + (firstMetrics.height() - side) / 2, side, side),
                        SymbolIcons::pixmap(icon.toStdString(), QSize(side, side), secondary, ratio));

    const QRect menu = menuRect(rect, widget);
    painter->drawPixmap(menu, SymbolIcons::pixmap("ellipsis.circle", menu.size(), secondary, ratio));

    const int textLeft = left + column + points(issueSpacing);
    // The text runs from the icon column to one spacing before the menu symbol. With the 320-wide
    // row above it starts at 26 and is 302 - 8 - 26 = 268 wide; a row too narrow for any text gets
    // 0 instead of a negative width.
    const int textWidth = std::max(0, menu.left() - points(issueSpacing) - textLeft);

    // The first line: what the content handed over, masked runs set monospaced.
    RedactedPreviewPresentation presentation;
    // Flattened before layout because the row has height for a single first line.
    presentation.text = issueOneLine(index.data(Qt::DisplayRole).toString()).toStdString();
    presentation.isMasked = index.data(RedactedPreviewTextDelegate::maskedRole).toBool();
    painter->setPen(text);
    RedactedPreviewTextLayout::paint(*painter, QRectF(textLeft, top, textWidth, firstMetrics.height()), presentation,
                                     firstFont, 1, PreviewTruncation::tail, false);

    // The reason, in the attention colour.
    const QFontMetrics captionMetrics(captionFont);
    const int captionTop = top + firstMetrics.height() + points(issueLineSpacing);
    painter->setFont(captionFont);
    painter->setPen(DesignStyle::resolve(VLStatus::attention, widget));
    const QString caption =
        captionMetrics.elidedText(index.data(SyncIssuesListModel::captionRole).toString(), Qt::ElideRight, textWidth);
    painter->drawText(QRect(textLeft, captionTop, textWidth, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      caption);
    painter->restore();
}

// --- the list ------------------------------------------------------------------------------

SyncIssuesList::SyncIssuesList(QWidget* parent) : QListView(parent), model_(new SyncIssuesListModel(this)) {
    setModel(model_);
    setItemDelegate(new SyncIssueRowDelegate(this));
    // Every row has the same height, so the view can measure one and reuse it.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    // The list is made as tall as its rows, so there is nothing to scroll here; a surrounding view
    // does any scrolling.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking and hover events, moving the pointer with no button held would not update
    // the row fill that paint draws for State_MouseOver.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    // Drawn on the section's panel.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName("Sync issues");
    // Rows replaced under the same ids skip this signal, which is fine for the height because
    // their count is unchanged.
    connect(model_, &QAbstractItemModel::modelReset, this, &SyncIssuesList::fitToRows);
    fitToRows();
}

void SyncIssuesList::fitToRows() {
    // Row count times row height: three rows of 36 pixels fix the list at 108, and no rows at 0.
    setFixedHeight(model_->rowCount() * SyncIssueRowDelegate::rowHeight(this));
    updateGeometry();
}

QSize SyncIssuesList::sizeHint() const {
    return {points(320), model_->rowCount() * SyncIssueRowDelegate::rowHeight(this)};
}

QSize SyncIssuesList::minimumSizeHint() const { return {points(160), sizeHint().height()}; }

// Shared by mouse, keyboard and context menu. `at` is in viewport coordinates. The call returns
// while the menu is still open, and the choice arrives later through the action's triggered
// signal.
void SyncIssuesList::openMenu(int row, const QPoint& at) {
    const AccountSyncSectionContent::IssueRow* issue = model_->rowAt(row);
    if (!issue) return;
    // One menu at a time: an earlier one closes before its successor is built.
    if (menu_) menu_->close();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName("sync.issue-menu");
    for (const SyncIssuesDisclosure::MenuEntry& entry : issue->menu) {
        if (entry.dividerBefore) menu->addSeparator();
        QAction* action = menu->addAction(issueText(entry.title));
        action->setObjectName(issueText(entry.identifier));
        if (entry.destructive) {
            action->setIcon(SymbolIcons::icon("trash", DesignStyle::resolve(VLStatus::critical, this)));
        }
        // The id and action are captured by value, since setRows may replace the rows, and with
        // them `issue`, while the menu is open.
        connect(action, &QAction::triggered, this, [this, id = issue->id, chosen = entry.action] {
            if (onChoose) onChoose(id, chosen);
        });
    }
    menu_ = menu;
    menu->popup(viewport()->mapToGlobal(at));
}

void SyncIssuesList::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && event->button() == Qt::LeftButton) {
        const QRect menu = SyncIssueRowDelegate::menuRect(visualRect(index), this);
        // The target is 4 pixels larger on each side than the drawn symbol, so a 14-pixel symbol
        // answers over 22 pixels. Presses elsewhere, and other buttons, go on to QListView.
        if (menu.adjusted(-4, -4, 4, 4).contains(event->position().toPoint())) {
            setCurrentIndex(index);
            openMenu(index.row(), menu.bottomLeft());
            event->accept();
            return;
        }
    }
    QListView::mousePressEvent(event);
}

void SyncIssuesList::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // The keyboard's way to the same menu, opened under the current row's symbol. Without a
    // current row, and for other keys such as the arrows, QListView handles the press.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Menu) &&
        currentIndex().isValid()) {
        const QRect rect = visualRect(currentIndex());
        openMenu(currentIndex().row(), SyncIssueRowDelegate::menuRect(rect, this).bottomLeft());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void SyncIssuesList::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(viewport()->mapFrom(this, event->pos()));
    if (!index.isValid()) return;
    // Makes the clicked row current, so keyboard use continues from the row whose menu was shown.
    setCurrentIndex(index);
    openMenu(index.row(), viewport()->mapFrom(this, event->pos()));
}

// --- the toggle ----------------------------------------------------------------------------

SyncIssuesToggle::SyncIssuesToggle(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(SyncIssuesDisclosure::identifier);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 4, 2);
    layout->setSpacing(points(4));
    chevron_ = new SymbolView("chevron.right", VLFont::help, secondaryTextStyle(), this, 0.8);
    symbol_ = new SymbolView(SyncIssuesDisclosure::labelSymbol, VLFont::help, issueAttentionStyle(), this);
    label_ = new DesignLabel(QString(), VLFont::help, issueAttentionStyle(), this);
    for (QWidget* part :
         {static_cast<QWidget*>(chevron_), static_cast<QWidget*>(symbol_), static_cast<QWidget*>(label_)}) {
        // Lets presses on the chevron, symbol and label fall through to the button, so the whole
        // line is clickable.
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(part, 0, Qt::AlignVCenter);
    }
}

// Brings text, symbols, checked state and accessibility into line with the content. A click alone
// leaves the chevron as it is; it turns when the new state comes back through here.
void SyncIssuesToggle::setState(const QString& label, const std::string& symbol, bool open) {
    open_ = open;
    label_->setText(label);
    symbol_->setSymbolName(symbol);
    chevron_->setSymbolName(open ? "chevron.down" : "chevron.right");
    // setChecked would otherwise emit toggled for a change the user did not make. The earlier
    // blocking state is put back rather than simply cleared.
    const bool blocked = blockSignals(true);
    setChecked(open);
    blockSignals(blocked);
    setAccessibleName(label);
    setAccessibleDescription(open ? "Expanded" : "Collapsed");
    updateGeometry();
}

QSize SyncIssuesToggle::sizeHint() const { return layout()->sizeHint(); }

void SyncIssuesToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The child views draw themselves, so the button adds nothing but the focus ring.
    drawKeyboardFocusRing(painter, *this, QRectF(rect()), 4);
}

// --- the block -----------------------------------------------------------------------------

SyncIssuesBlock::SyncIssuesBlock(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toggle_ = new SyncIssuesToggle(this);
    layout->addWidget(toggle_, 0, Qt::AlignLeft);
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    // The gap under the toggle belongs to the content widget, so it goes away with it when the
    // block is collapsed.
    column->setContentsMargins(0, points(6), 0, 0);
    column->setSpacing(points(8));
    list_ = new SyncIssuesList(content_);
    column->addWidget(list_);
    const FontSpec small = FontSpec::style(TextStyle::caption2);
    remainder_ = new DesignLabel(QString(), small, secondaryTextStyle(), content_);
    remainder_->setObjectName("sync.issues-remainder");
    column->addWidget(remainder_);
    footnote_ = new DesignLabel(QString(), small, secondaryTextStyle(), content_);
    footnote_->setObjectName("sync.issues-footnote");
    footnote_->setWordWrap(true);
    column->addWidget(footnote_);
    layout->addWidget(content_);
    content_->hide();

    // Asks for the opposite of the state last shown and changes no visibility itself; whoever
    // handles onToggled answers with a display() carrying the new isOpen.
    connect(toggle_, &QAbstractButton::clicked, this, [this] {
        if (onToggled) onToggled(!toggle_->isOpen());
    });
    list_->onChoose = [this](const std::string& id, SyncIssuesDisclosure::RowAction action) { choose(id, action); };
}

void SyncIssuesBlock::display(const AccountSyncSectionContent::Issues& issues) {
    // Content equal to what is already on show is dropped, so repeated updates cost no relayout.
    if (shown_ && *shown_ == issues) return;
    shown_ = issues;
    toggle_->setState(issueText(issues.label), issues.symbol, issues.isOpen);
    list_->issuesModel()->setRows(issues.rows);
    // Called explicitly as well, because setRows resets the model, and so triggers the refit, only
    // when the ids differ.
    list_->fitToRows();
    remainder_->setText(issues.remainder ? issueText(*issues.remainder) : QString());
    remainder_->setVisible(issues.remainder.has_value());
    footnote_->setText(issueText(issues.footnote));
    content_->setVisible(issues.isOpen);
    updateGeometry();
}

// Deleting needs an answer first; the other actions go straight out.
void SyncIssuesBlock::choose(const std::string& id, SyncIssuesDisclosure::RowAction action) {
    if (action == SyncIssuesDisclosure::RowAction::deleteItem) {
        askToDelete(id);
        return;
    }
    if (onIssueAction) onIssueAction(id, action);
}

void SyncIssuesBlock::askToDelete(const std::string& id) {
    // Must come before pendingDelete_ is set below: closing the old box runs its finished handler,
    // which empties pendingDelete_ and would take the new id with it.
    if (confirmation_) confirmation_->close();
    auto* box = new QMessageBox(this);
    box->setObjectName("sync.issue-delete-confirmation");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(SyncIssuesDisclosure::deleteDialogTitle);
    box->setText(SyncIssuesDisclosure::deleteDialogTitle);
    box->setInformativeText(SyncIssuesDisclosure::deleteDialogMessage);
    auto* confirm = box->addButton(SyncIssuesDisclosure::deleteDialogConfirm, QMessageBox::DestructiveRole);
    auto* cancel = box->addButton(SyncIssuesDisclosure::deleteDialogCancel, QMessageBox::RejectRole);
    // Both Return on the freshly opened box and Escape cancel, so deleting takes a deliberate
    // choice of the other button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    pendingDelete_ = id;
    connect(box, &QMessageBox::finished, this, [this, box, confirm] {
        // A box that dropConfirmation has let go of no longer matches and ends without any action.
        if (confirmation_ != box) return;
        confirmation_ = nullptr;
        // Box and id are cleared before the callback runs, so the callback may open another
        // confirmation without this handler wiping it afterwards. Cancelling or closing the box
        // discards the id too.
        const std::optional<std::string> pending = std::exchange(pendingDelete_, std::nullopt);
        if (box->clickedButton() == confirm && pending && onIssueAction) {
            onIssueAction(*pending, SyncIssuesDisclosure::RowAction::deleteItem);
        }
    });
    confirmation_ = box;
    // Shows the box without blocking; the answer comes through the finished handler.
    box->open();
}

// Withdraws an open question without acting on it, and does nothing more than clear the id when no
// box is open.
void SyncIssuesBlock::dropConfirmation() {
    pendingDelete_.reset();
    if (!confirmation_) return;
    QMessageBox* box = confirmation_.data();
    // Cleared before close(), which runs the finished handler at once: the handler then sees a
    // mismatch and returns early.
    confirmation_ = nullptr;
    box->close();
}

} // namespace velmora
