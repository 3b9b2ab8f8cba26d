/*
 * Shows a pinboard's sharing options in a dialog whose state lives in a SharePinboardModel.
 * Controls write into the model or start one of its tasks; the model's change notice queues a
 * refresh, and refresh copies the whole state back into the widgets. Changes that arrive close
 * together end in one refresh. Failures go the same way and are shown as an alert, one at a time.
 * openShareSheet checks what the constructor needs before it builds the dialog.
 */
#include "app/collaboration/views/ShareSheet.hpp"

#include "app/collaboration/CollaborationError.hpp"
#include "app/collaboration/CollaborationManager.hpp"
#include "app/collaboration/views/MemberSheetStyle.hpp"
#include "app/collaboration/views/ShareListModel.hpp"
#include "app/collaboration/views/ShareRowDelegate.hpp"
#include "app/design/VLColors.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <QDateEdit>
#include <QDateTime>
#include <QHBoxLayout>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmora {

using MemberSheetStyle::text;

namespace {

// Rounds to the nearest millisecond instead of cutting: 12.3456 seconds become 12345.6 and then
// 12346. The result is in local time, which is what the date field shows.
QDateTime localTime(Date date) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(date.timeIntervalSince1970() * 1000.0)));
}

// Makes a button without an icon and leaves the symbol's name in a property, from which refresh
// draws the icon for the current colour scheme. The button has no parent until a layout takes it.
QPushButton* actionButton(std::string_view symbol, const QString& title, const char* objectName) {
    auto* button = new QPushButton(title);
    button->setObjectName(objectName);
    button->setAccessibleName(title);
    // The length is passed along because a string_view need not end in a zero byte.
    button->setProperty("symbol", QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size())));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // one of them.
    button->setAutoDefault(false);
    button->setMinimumHeight(32);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 12px; }"));
    return button;
}

DesignLabel* heading(const QString& title) {
    auto* label = new DesignLabel(title, FontSpec::style(TextStyle::headline));
    label->setAccessibleName(title);
    return label;
}

} // namespace

// Builds the model first, then the widgets, then the connections, and fills in the changing parts
// with a first refresh. Name, item count and description are read once here and are not touched by
// refresh.
ShareSheet::ShareSheet(Sources sources, SharedPinboard pinboard, QWidget* parent)
    : QDialog(parent), sources_(std::move(sources)) {
    // start() dereferences this executor for each task, so a missing one is refused before
    // anything is built.
    if (!sources_.main) throw std::invalid_argument("ShareSheet needs a main executor");
    SharePinboardModel::Sources modelSources;
    modelSources.collaborationManager = sources_.collaborationManager;
    modelSources.clock = sources_.clock;
    modelSources.copy = sources_.copy;
    modelSources.draw = sources_.draw;
    model_ = SharePinboardModel::make(std::move(pinboard), std::move(modelSources));

    const auto sheetFrame = MemberSheetStyle::frameSheet(
        *this, "share.sheet", text(SharePinboardModel::navigationTitle), 460, QStringLiteral("Cancel"), "share.cancel");
    auto* layout = sheetFrame.column;
    cancel_ = sheetFrame.leading;

    const auto info = model_->pinboardInfo();
    auto* infoCard = new SettingsCard;
    auto* infoBody = new QWidget;
    auto* infoColumn = new QVBoxLayout(infoBody);
    infoColumn->setContentsMargins(0, 0, 0, 0);
    infoColumn->setSpacing(12);
    auto* identity = new QHBoxLayout;
    identity->setSpacing(10);
    identity->addWidget(
        new SymbolView("pin.circle.fill", FontSpec::style(TextStyle::title2),
                       [](const DesignEnvironment&) { return ForegroundStyle::of(SystemColor::blue); }));
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    name_ = new DesignLabel(QString::fromStdString(info.name), FontSpec::style(TextStyle::headline));
    name_->setObjectName("share.name");
    count_ = new DesignLabel(QString::fromStdString(info.itemCountText), VLFont::help, secondaryTextStyle());
    count_->setObjectName("share.itemCount");
    names->addWidget(name_);
    names->addWidget(count_);
    identity->addLayout(names, 1);
    infoColumn->addLayout(identity);
    description_ =
        new DesignLabel(QString::fromStdString(info.description.value_or("")), VLFont::body, secondaryTextStyle());
    description_->setObjectName("share.description");
    description_->setWordWrap(true);
    // A pinboard without a description gets no empty line; the hidden label takes no room in the
    // column.
    description_->setVisible(info.description.has_value());
    infoColumn->addWidget(description_);
    infoCard->addRow(infoBody);
    layout->addWidget(infoCard);

    auto* optionsCard = new SettingsCard;
    optionsCard->addRow(heading(QStringLiteral("Share Options")));
    allowEdit_ = new VLSwitch;
    allowEdit_->setObjectName("share.allowEdit");
    allowEdit_->setAccessibleName(QStringLiteral("Allow editing"));
    // The switch asks the model for its value and reports a flip back to it, so no second copy of
    // the setting is kept in the sheet.
    allowEdit_->setValueSource([this] { return model_->state().allowEdit; });
    allowEdit_->setUserFlipHandler([this](bool on) { model_->setAllowEdit(on); });
    optionsCard->addRow(new SettingsRow(QStringLiteral("Allow editing"), allowEdit_));
    expiry_ = new QDateEdit;
    expiry_->setObjectName("share.expiry");
    expiry_->setAccessibleName(QStringLiteral("Expires"));
    expiry_->setCalendarPopup(true);
    expiry_->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    optionsCard->addRow(new SettingsRow(QStringLiteral("Expires:"), expiry_));
    layout->addWidget(optionsCard);

    auto* actions = new QVBoxLayout;
    actions->setSpacing(12);
    auto* shareRow = new QHBoxLayout;
    shareLink_ = new BrandProminentButton(QStringLiteral("Share Link"));
    shareLink_->setObjectName("share.shareLink");
    shareLink_->setAccessibleName(QStringLiteral("Share Link"));
    shareLink_->setIcon(SymbolIcons::icon("link", Qt::white));
    shareLink_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    spinner_ = new VLSpinner;
    spinner_->setAccessibleName(QStringLiteral("Creating the link"));
    shareRow->addWidget(shareLink_, 1);
    shareRow->addWidget(spinner_);
    actions->addLayout(shareRow);
    // Starts without a title; refresh sets one when the model has it and hides the button
    // otherwise.
    copyCode_ = actionButton("number", QString(), "share.copyCode");
    actions->addWidget(copyCode_);
    qrCode_ = actionButton("qrcode", QStringLiteral("Show QR Code"), "share.qrCode");
    actions->addWidget(qrCode_);

    notice_ = new QWidget;
    notice_->setObjectName("share.notice");
    auto* noticeRow = new QHBoxLayout(notice_);
    noticeRow->setContentsMargins(0, 0, 0, 0);
    noticeRow->addWidget(new SymbolView("exclamationmark.triangle.fill", VLFont::body, [](const DesignEnvironment&) {
        return ForegroundStyle::of(VLStatus::attention);
    }));
    noticeText_ = new DesignLabel(QString(), VLFont::body);
    noticeText_->setObjectName("share.noticeText");
    noticeText_->setWordWrap(true);
    noticeRow->addWidget(noticeText_, 1);
    noticeClose_ = new QToolButton;
    noticeClose_->setAutoRaise(true);
    noticeClose_->setAccessibleName(QStringLiteral("Dismiss"));
    noticeClose_->setToolTip(QStringLiteral("Dismiss"));
    noticeRow->addWidget(noticeClose_);
    actions->addWidget(notice_);
    layout->addLayout(actions);

    auto* card = new SettingsCard;
    sharesCard_ = card;
    sharesCard_->setObjectName("share.activeShares");
    card->addRow(heading(QStringLiteral("Active Shares")));
    // A view does not take ownership of its model or its delegate, so the model gets the sheet as
    // parent and the delegate below gets the view.
    rows_ = new ShareListModel(this);
    shares_ = new QListView;
    shares_->setObjectName("share.activeSharesList");
    shares_->setAccessibleName(QStringLiteral("Active Shares"));
    shares_->setModel(rows_);
    delegate_ = new ShareRowDelegate(shares_);
    shares_->setItemDelegate(delegate_);
    shares_->setFrameShape(QFrame::NoFrame);
    shares_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows are neither selected nor focused; clicks still reach the delegate, which looks for the
    // trash symbol.
    shares_->setSelectionMode(QAbstractItemView::NoSelection);
    shares_->setFocusPolicy(Qt::NoFocus);
    // Neither the viewport nor the list fills its background, so the card behind shows through.
    shares_->viewport()->setAutoFillBackground(false);
    shares_->setAutoFillBackground(false);
    card->addRow(shares_);
    layout->addWidget(sharesCard_);
    layout->addStretch(1);

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // The field knows only a day, so the time of day is taken from the model's current date: a
    // link that expires on Monday at 17:30 and is moved to Friday still expires at 17:30. Choosing
    // the day already set writes nothing.
    connect(expiry_, &QDateEdit::dateChanged, this, [this](QDate day) {
        const QDateTime current = localTime(model_->state().expirationDate);
        if (current.date() == day) return;
        const QDateTime next(day, current.time());
        model_->setExpirationDate(
            Date::fromTimeIntervalSince1970(static_cast<double>(next.toMSecsSinceEpoch()) / 1000.0));
    });
    connect(shareLink_, &QPushButton::clicked, this, [this] { start(model_->shareLink()); });
    connect(copyCode_, &QPushButton::clicked, this, [this] { model_->copyShareCode(); });
    connect(qrCode_, &QPushButton::clicked, this, [this] { model_->showQRCode(); });
    connect(noticeClose_, &QToolButton::clicked, this, [this] { model_->dismissNotice(); });
    connect(delegate_, &ShareRowDelegate::revokeRequested, this, [this](int row) { revoke(row); });

    // The observer holds a guarded pointer, which turns null with the sheet, so a late notice does
    // nothing.
    QPointer<ShareSheet> self(this);
    changes_ = model_->observeChanges([self] {
        if (self) self->scheduleRefresh();
    });
    // Called directly and not queued, so the sheet is complete before it is first shown.
    refresh();
}

ShareSheet::~ShareSheet() {
    // Cuts the connection to destroyed made in refresh. If the alert went down while the sheet's
    // base classes were being destroyed, the handler would otherwise run on a sheet whose own
    // members are already gone.
    if (alert_) alert_->disconnect(this);
}

void ShareSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs at each show event, so appear() is started again if the sheet is hidden and shown anew.
    start(model_->appear());
}

void ShareSheet::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // The button icons are drawn for one colour scheme and have to be made again when the palette
    // changes.
    if (event->type() == QEvent::PaletteChange) scheduleRefresh();
}

// Nothing here waits for the task; what it achieves becomes visible through the model's state at
// the next refresh.
void ShareSheet::start(Task<void> task) { spawn(*sources_.main, std::move(task)); }

// The flag lets only one refresh wait in the event queue: three changes in a row lead to a single
// pass, which reads the latest state. The call is bound to the sheet and is dropped if the sheet
// is destroyed first.
void ShareSheet::scheduleRefresh() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
}

void ShareSheet::refresh() {
    // Cleared before the work starts, so a change reported while the widgets are being filled
    // queues another pass and is not lost.
    refreshQueued_ = false;
    const ColorScheme scheme = DesignStyle::colorSchemeOf(this);
    for (QPushButton* button : {copyCode_, qrCode_}) {
        button->setIcon(SymbolIcons::icon(button->property("symbol").toString().toStdString(), scheme));
    }
    noticeClose_->setIcon(SymbolIcons::icon("xmark", scheme));
    const auto& state = model_->state();
    // A repaint is enough, as the value comes from the source set in the constructor.
    allowEdit_->update();
    const QDate day = localTime(state.expirationDate).date();
    if (expiry_->date() != day) {
        // Setting the date would emit dateChanged and send the model's own value back to it as if
        // the user had picked it.
        const QSignalBlocker quiet(expiry_);
        expiry_->setDate(day);
    }
    const auto button = model_->shareLinkButton();
    shareLink_->setEnabled(button.isEnabled);
    spinner_->setVisible(button.showsProgress);
    const auto codeTitle = model_->copyShareCodeTitle();
    copyCode_->setVisible(codeTitle.has_value());
    if (codeTitle) {
        copyCode_->setText(QString::fromStdString(*codeTitle));
        copyCode_->setAccessibleName(QString::fromStdString(*codeTitle));
    }
    // The text is replaced only when there is a notice; the old one stays in the hidden label.
    notice_->setVisible(state.notice.has_value());
    if (state.notice) noticeText_->setText(text(*state.notice));

    // Must come before the height is worked out below, which counts the new rows and measures the
    // first of them.
    rows_->setRows(model_->activeShareRows());
    sharesCard_->setVisible(rows_->rowCount() > 0);
    // One row stands for all, because the delegate's height depends on its fonts and not on the
    // row.
    const int rowHeight = rows_->rowCount() > 0 ? shares_->sizeHintForRow(0) : 0;
    // Shows at most four rows and leaves the others to scrolling. With rows 50 pixels high, two
    // rows give 102 and nine give 202.
    shares_->setFixedHeight(std::min(rows_->rowCount(), 4) * rowHeight + 2);

    // A refresh can run while an alert is still open; the check keeps it from opening a second one
    // over it.
    if (!alert_) {
        if (const auto failure = model_->errorAlert(); failure.isShown) {
            QPointer<ShareSheet> self(this);
            alert_ = MemberSheetStyle::openAlert(this, failure, [self] {
                if (self) self->model_->acknowledgeError();
            });
            // Once the alert is gone another pass runs, which can show a failure that came up in
            // the meantime.
            connect(alert_, &QObject::destroyed, this, [this] { scheduleRefresh(); });
        }
    }
    // Last, because the parts shown or hidden above change the height the sheet needs.
    adjustSize();
}

// Goes from the row number to the share id, and from the id to the model's current share, instead
// of using the row as an index into activeShares. A row out of range, or a share that has left the
// active ones since the list was filled, does nothing.
void ShareSheet::revoke(int row) {
    if (row < 0 || row >= rows_->rowCount()) return;
    const std::string shareID = rows_->row(row).shareID;
    for (const auto& share : model_->activeShares()) {
        if (share.shareID == shareID) {
            start(model_->revokeShare(share));
            return;
        }
    }
}

// Looks the pinboard up by its id text and opens the sheet for it. A missing manager, an id that
// does not parse, an unknown pinboard and a missing executor or clock all end in the same alert
// and a null result, so callers must check what they get.
ShareSheet* openShareSheet(QWidget* parent, ShareSheet::Sources sources, const std::string& pinboardID) {
    std::optional<SharedPinboard> pinboard;
    if (sources.collaborationManager) {
        // Has to happen before sources is moved into the sheet below.
        if (const auto id = Uuid::parse(pinboardID)) pinboard = sources.collaborationManager->getPinboard(*id);
    }
    if (!pinboard || !sources.main || !sources.clock) {
        MemberSheetStyle::openAlert(parent, {true, "Error", CollaborationError::pinboardNotFound().what(), "OK"}, {});
        return nullptr;
    }
    auto* sheet = new ShareSheet(std::move(sources), std::move(*pinboard), parent);
    // open() returns at once, so the caller receives the sheet while it is on screen.
    sheet->open();
    return sheet;
}

} // namespace velmora
