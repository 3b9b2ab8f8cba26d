/*
 * Draws the advanced sync settings from a model and hosts the WebDAV settings in a sheet. The
 * section makes its item widgets once, in its constructor; after that a model change runs
 * refresh(), which fills and shows the widgets of the listed items, hides the rest and opens or
 * closes the sheet. Presses go to the model, and what they change comes back through refresh().
 * shown_ holds the items of the last refresh: buttons take their action from it, and apply() and
 * applyPeerList() compare with it. A sheet that goes hands its model to a keeper, so running work
 * can finish.
 */
#include "app/sync/views/AdvancedSyncSectionView.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/VLTextStyles.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/SettingLabel.hpp"
#include "app/sync/LocalPairingStrings.hpp"
#include "app/sync/views/WebDAVSettingsView.hpp"
#include "app/sync/webdav/WebDAVSettingsModel.hpp"
#include "app/sync/webdav/WebDAVTrustStore.hpp"
#include "platform/runtime/Executor.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>

namespace velmora {

namespace {

using ItemID = AdvancedSyncSectionModel::ItemID;
using ItemKind = AdvancedSyncSectionModel::ItemKind;
using SectionTextStyle = AdvancedSyncSectionModel::TextStyle;

// The pairing block's items in the order they are laid out; the ones in one inner list share a row.
const std::vector<std::vector<ItemID>>& advancedSectionRows() {
    // An item left out here gets no widget, and refresh() then has nothing to show for it, as it
    // walks the widgets and not the model's list. webDAV is absent because the constructor makes
    // its row outside the pairing block.
    static const std::vector<std::vector<ItemID>> rows{
        {ItemID::intro},
        {ItemID::needsRepair},
        {ItemID::pairedComputers},
        {ItemID::forgetFailed},
        {ItemID::showCode},
        {ItemID::joinPrompt},
        {ItemID::joinCode, ItemID::join},
        {ItemID::joinError},
        {ItemID::code},
        {ItemID::verification},
        {ItemID::waiting},
        {ItemID::codesMatch},
        {ItemID::stop},
        {ItemID::pairedWith},
        {ItemID::pairedVerification},
        {ItemID::pairAnother},
        {ItemID::failed},
        {ItemID::linkUnavailable},
        {ItemID::tryAgain},
    };
    return rows;
}

// Must agree with the kinds the model reports. makeItemWidget() picks the widget class from this
// answer, while apply() casts by item.kind without a check, so a button item missing here would be
// made as a label and then used as a QPushButton.
bool advancedItemIsButton(ItemID id) {
    switch (id) {
    case ItemID::showCode:
    case ItemID::join:
    case ItemID::codesMatch:
    case ItemID::stop:
    case ItemID::pairAnother:
    case ItemID::tryAgain:
        return true;
    default:
        return false;
    }
}

// The critical and secondary styles share the plain help font and differ from it in colour alone
// (see advancedColour).
FontSpec advancedFont(SectionTextStyle style) {
    switch (style) {
    case SectionTextStyle::monospaced:
        return VLFont::helpMonospaced;
    case SectionTextStyle::pairingCode:
        return VLFont::pairingCode;
    case SectionTextStyle::help:
    case SectionTextStyle::helpSecondary:
    case SectionTextStyle::critical:
        break;
    }
    return VLFont::help;
}

DesignLabel::StyleSource advancedColour(SectionTextStyle style) {
    switch (style) {
    case SectionTextStyle::helpSecondary:
        return [](const DesignEnvironment& environment) { return VLSecondaryText::resolve(environment); };
    case SectionTextStyle::critical:
        return [](const DesignEnvironment&) { return ForegroundStyle::of(VLStatus::critical); };
    case SectionTextStyle::help:
    case SectionTextStyle::monospaced:
    case SectionTextStyle::pairingCode:
        break;
    }
    return {};
}

// A closed sheet's model and trust store, kept until the test or sync the screen started has
// come back to the model: those run on the main executor and use the model to their end.
struct WebDAVSheetModelKeeper {
    // The order of the members matters: they are destroyed from last to first, so the subscription
    // ends before the model, and the model goes before the trust store it was built on.
    std::shared_ptr<WebDAVTrustStore> trustStore{};
    std::shared_ptr<WebDAVSettingsModel> model{};
    Subscription changes{};
};

// Takes over the last references to a closed sheet's model. With no work running, the keeper is
// dropped as soon as the posted step returns; otherwise it stays until the model reports that it
// is idle. `main` is captured by reference and must outlive both steps.
void webDAVReleaseWhenIdle(Executor& main, std::shared_ptr<WebDAVSheetModelKeeper> keeper) {
    // Posted: work the screen has already posted starts first and marks the model working.
    main.post([&main, keeper] {
        if (!keeper->model->isWorking()) return;
        // The handler holds the keeper and the keeper holds the subscription, so the two keep each
        // other alive with no outside owner until cancel() ends the subscription.
        keeper->changes = keeper->model->changes.subscribe(main, [keeper](const std::uint64_t&) {
            // The last change of a test or sync comes after its final step on the model.
            if (!keeper->model->isWorking()) keeper->changes.cancel();
        });
    });
}

} // namespace

// --- the WebDAV sheet ----------------------------------------------------------------------

WebDAVSettingsSheet::WebDAVSettingsSheet(const WebDAVSheetSources& sources, Executor& main, QWidget* parent)
    : QDialog(parent), main_(main) {
    // Checked before the pointers are dereferenced below. A constructor that throws does not run
    // its own class's destructor, so the still unset view_ is not deleted; refresh() catches the
    // exception and logs it.
    if (!sources.defaults || !sources.clock || !sources.sessions) {
        throw std::invalid_argument("The WebDAV sheet needs the defaults, a clock and a session factory");
    }
    setWindowTitle("WebDAV");
    setMinimumSize(480, 420);
    // Tall enough for the whole screen, a status of three lines and the buttons below it.
    resize(540, 600);
    trustStore_ = std::make_shared<WebDAVTrustStore>(*sources.defaults);
    model_ = std::make_shared<WebDAVSettingsModel>(*trustStore_, sources.sessions, main, *sources.clock);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    view_ = new WebDAVSettingsView(*model_, main, this);
    // Drawn inside the sheet rather than as a window of its own.
    view_->setWindowFlags(Qt::Widget);
    // A key press that the focused field does not accept travels up to view_, and the filter sees
    // it there before the embedded dialog acts on it.
    view_->installEventFilter(this);
    layout->addWidget(view_, 1);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 12, 12, 12);
    buttons->addStretch(1);
    done_ = new QPushButton("Done");
    done_->setObjectName("settings.sync.webdav-done");
    done_->setDefault(true);
    buttons->addWidget(done_);
    layout->addLayout(buttons);
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
}

// Left to Qt, view_ would be deleted with the sheet's other children in the base destructor, after
// model_ and trustStore_ are gone from the sheet. Deleting it here also takes it off the child
// list, so it is not deleted twice.
WebDAVSettingsSheet::~WebDAVSettingsSheet() {
    // The screen reads its model to the end: it goes first.
    delete view_;
    auto keeper = std::make_shared<WebDAVSheetModelKeeper>();
    keeper->trustStore = std::move(trustStore_);
    keeper->model = std::move(model_);
    webDAVReleaseWhenIdle(main_, std::move(keeper));
}

bool WebDAVSettingsSheet::eventFilter(QObject* watched, QEvent* event) {
    // The embedded screen is a dialog too: its Escape and Return belong to the sheet, which
    // would otherwise leave an empty sheet behind a hidden screen.
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the number pad arrives with KeypadModifier set, so it counts as a plain key.
        // With Shift, Control or Alt held, the press goes on to the embedded screen.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (key->key() == Qt::Key_Escape) {
                reject();
                return true;
            }
            // With the focus on a button, Return is not turned into Done: someone who has tabbed
            // to a button means that one.
            const bool onButton = qobject_cast<QAbstractButton*>(QApplication::focusWidget()) != nullptr;
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !onButton) {
                done_->click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// --- the section ---------------------------------------------------------------------------

AdvancedSyncSectionView::AdvancedSyncSectionView(AdvancedSyncSectionModel& model, Executor& main,
                                                 WebDAVSheetSources webDAV, QWidget* parent)
    : SettingsSection(QString("Advanced"), std::nullopt, parent), model_(model), main_(main),
      webDAV_(std::move(webDAV)) {
    setObjectName("settings.sync.advanced");
    pairingBlock_ = new QWidget;
    pairingBlock_->setObjectName("settings.sync.local-pairing");
    auto* block = new QVBoxLayout(pairingBlock_);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(12);
    for (const auto& row : advancedSectionRows()) {
        if (row.size() == 1) {
            QWidget* widget = makeItemWidget(row.front());
            // Without an alignment the layout stretches a widget over the full width. Labels need
            // that width to wrap their text, while buttons keep their own size at the left.
            block->addWidget(widget, 0, advancedItemIsButton(row.front()) ? Qt::AlignLeft : Qt::Alignment());
            continue;
        }
        auto* line = new QWidget;
        auto* lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        lineLayout->setSpacing(8);
        for (const ItemID id : row) lineLayout->addWidget(makeItemWidget(id), 0, Qt::AlignVCenter);
        lineLayout->addStretch(1);
        block->addWidget(line);
        // Remembered so that refresh() can hide the container as well. Left visible with its items
        // hidden, it would still count as a row and leave an extra gap of 12 in the block.
        lines_.emplace_back(line, row);
    }
    addRow(pairingBlock_);

    auto* configure = new QPushButton(AdvancedSyncSectionModel::webDAVConfigure);
    configure->setObjectName(AdvancedSyncSectionModel::webDAVConfigureIdentifier);
    connect(configure, &QPushButton::clicked, this,
            [this] { model_.perform(AdvancedSyncSectionModel::Action::configureWebDAV); });
    webDAVRow_ =
        new SettingsRow(AdvancedSyncSectionModel::webDAVTitle, QString(AdvancedSyncSectionModel::webDAVSubtitle),
                        std::nullopt, std::nullopt, configure);
    // Entered by hand, as makeItemWidget() does for the other items, so that refresh() shows and
    // hides the row with them. Its texts are fixed above, which is why apply() does nothing for a
    // settingsRow.
    widgets_[ItemID::webDAV] = webDAVRow_;
    addRow(webDAVRow_);

    changes_ = model_.changes.subscribe(main_, [this](const std::uint64_t&) { refresh(); });
    // Comes last because refresh() uses the widgets, the lines and the pairing block, and may open
    // the sheet at once if the model already shows it.
    refresh();
}

AdvancedSyncSectionView::~AdvancedSyncSectionView() {
    // Cancelled first: deleting the sheet and calling paneLeft() may change the model, and no
    // refresh() may run on a section that is being taken down.
    changes_.cancel();
    // The sheet is a child of the window, not of this section, so it would stay open over a
    // section that no longer exists. The pointer is null if the sheet has already been deleted.
    if (sheet_) delete sheet_.data();
    // The section goes with its pane (another pane was chosen, or the window itself goes).
    model_.paneLeft();
}

// Picks the widget class from the id alone, before the model has listed the item; apply() later
// relies on that class matching item.kind. The widget starts hidden, and refresh() decides when it
// shows.
QWidget* AdvancedSyncSectionView::makeItemWidget(ItemID id) {
    QWidget* widget = nullptr;
    if (id == ItemID::joinCode) {
        joinCode_ = new QLineEdit;
        joinCode_->setMaxLength(32);
        joinCode_->setMinimumWidth(140);
        joinCode_->setMaximumWidth(180);
        // textEdited is sent for the user's typing and not for setText(), so the code that apply()
        // writes into the field is not reported back to the model as an edit.
        connect(joinCode_, &QLineEdit::textEdited, this,
                [this](const QString& text) { model_.setJoinCode(text.toStdString()); });
        connect(joinCode_, &QLineEdit::returnPressed, this,
                [this] { model_.perform(AdvancedSyncSectionModel::Action::join); });
        widget = joinCode_;
    } else if (id == ItemID::pairedComputers) {
        // Rebuilt line by line from the model's list each time it changes (see applyPeerList).
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(6);
        widget = list;
    } else if (advancedItemIsButton(id)) {
        auto* button = new QPushButton;
        button->setAutoDefault(false);
        // The action is looked up at the moment of the press, since a refresh may have given the
        // same button another one. A button whose item is not listed, or has no action, does
        // nothing.
        connect(button, &QPushButton::clicked, this, [this, id] {
            const auto shown = shown_.find(id);
            if (shown != shown_.end() && shown->second.action) model_.perform(*shown->second.action);
        });
        widget = button;
    } else {
        auto* label = new DesignLabel("", VLFont::help);
        // The pairing code stays on one line; the other texts may wrap.
        label->setWordWrap(id != ItemID::code);
        widget = label;
    }
    widget->setVisible(false);
    widgets_[id] = widget;
    return widget;
}

QWidget* AdvancedSyncSectionView::widgetFor(ItemID id) const {
    const auto found = widgets_.find(id);
    return found == widgets_.end() ? nullptr : found->second;
}

// Must run before refresh() replaces shown_: the entry found there is the item as it was last
// drawn, and the comparisons below depend on that.
void AdvancedSyncSectionView::apply(QWidget* widget, const AdvancedSyncSectionModel::Item& item) {
    widget->setObjectName(QString::fromStdString(item.identifier));
    const QString text = QString::fromStdString(item.text);
    switch (item.kind) {
    case ItemKind::text: {
        auto* label = static_cast<DesignLabel*>(widget);
        const auto before = shown_.find(item.id);
        // Font and colour are set again when the item was not shown last time, when its style
        // changed, or while the label is still empty. Going from help to critical, for example,
        // keeps the font and changes the colour.
        if (before == shown_.end() || before->second.style != item.style || label->text().isEmpty()) {
            label->setFontSpec(advancedFont(item.style));
            label->setStyleSource(advancedColour(item.style));
        }
        if (label->text() != text) label->setText(text);
        label->setTextInteractionFlags(item.selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                                       : Qt::NoTextInteraction);
        label->setCursor(item.selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
        break;
    }
    case ItemKind::button: {
        auto* button = static_cast<QPushButton*>(widget);
        if (button->text() != text) {
            button->setText(text);
            // A little air around the title inside the frame.
            button->setMinimumWidth(0);
            button->setMinimumWidth(button->sizeHint().width() + 16);
        }
        break;
    }
    case ItemKind::codeEntry: {
        auto* field = static_cast<QLineEdit*>(widget);
        field->setPlaceholderText(text);
        const QString typed = QString::fromStdString(model_.joinCode());
        // setText() moves the cursor to the end, so it is called only when the texts differ.
        // Typing has already reached the model through textEdited, and the refresh that follows
        // finds both equal unless the model altered the code.
        if (field->text() != typed) field->setText(typed);
        break;
    }
    case ItemKind::peerList:
        applyPeerList(widget, item);
        break;
    case ItemKind::settingsRow:
        break;
    }
}

void AdvancedSyncSectionView::applyPeerList(QWidget* widget, const AdvancedSyncSectionModel::Item& item) {
    const auto before = shown_.find(item.id);
    // An unchanged list keeps its rows, and with them the keyboard focus on a Forget button. A
    // list without any button is built again even if the item is equal.
    if (before != shown_.end() && before->second == item && !widget->findChildren<QPushButton*>().isEmpty()) return;
    auto* rows = static_cast<QVBoxLayout*>(widget->layout());
    // takeAt() hands over the layout item but not the widget in it, so the two are released
    // separately.
    while (QLayoutItem* old = rows->takeAt(0)) {
        if (QWidget* line = old->widget()) line->deleteLater();
        delete old;
    }
    for (std::size_t index = 0; index < item.peers.size(); ++index) {
        const std::string& peer = item.peers[index];
        auto* line = new QWidget(widget);
        auto* lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        lineLayout->setSpacing(8);
        // The model's ready-made line is used where there is one. With two peers and one line, the
        // second falls back to the item's text: "Paired with" and "Desk" give "Paired with Desk."
        const std::string words = index < item.peerLines.size() ? item.peerLines[index] : item.text + " " + peer + ".";
        const bool refusing =
            std::find(item.refusingPeers.begin(), item.refusingPeers.end(), peer) != item.refusingPeers.end();
        auto* label = new DesignLabel(QString::fromStdString(words), VLFont::help,
                                      advancedColour(refusing ? SectionTextStyle::critical : SectionTextStyle::help));
        label->setWordWrap(true);
        auto* forget = new QPushButton(QString::fromStdString(item.controlTitle));
        forget->setAutoDefault(false);
        forget->setObjectName(QString::fromStdString(AdvancedSyncSectionModel::forgetIdentifierPrefix + peer));
        // The '&' that marks a shortcut letter is taken out of the spoken name, and the peer is
        // added to tell the rows apart: "&Forget" and "Desk" become "Forget Desk".
        forget->setAccessibleName(QString::fromStdString(item.controlTitle).remove('&') + " " +
                                  QString::fromStdString(peer));
        forget->setMinimumWidth(forget->sizeHint().width() + 16);
        // The lines go with deleteLater, so the pressed button outlives its own click.
        connect(forget, &QPushButton::clicked, this, [this, peer] { confirmForget(peer); });
        lineLayout->addWidget(label, 1, Qt::AlignVCenter);
        lineLayout->addWidget(forget, 0, Qt::AlignVCenter);
        rows->addWidget(line);
    }
}

// Does not wait for the answer: the box opens and the method returns, and the finished handler
// below does the forgetting. The handler keeps its own copy of `peer`, since the row whose button
// was pressed may be rebuilt while the question is up.
void AdvancedSyncSectionView::confirmForget(const std::string& peer) {
    // One question at a time: a press on another Forget button is ignored until the open one is
    // answered.
    if (forgetConfirmation_) return;
    auto* box = new QMessageBox(window());
    box->setObjectName(QString::fromUtf8(AdvancedSyncSectionModel::forgetConfirmationIdentifier));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QString::fromStdString(LocalPairingStrings::localized(LocalPairingStrings::forgetQuestionKey)));
    box->setText(QString::fromStdString(LocalPairingStrings::localized(LocalPairingStrings::forgetQuestionKey)) +
                 QStringLiteral("\n\u201C") + QString::fromStdString(peer) + QStringLiteral("\u201D"));
    box->setInformativeText(
        QString::fromStdString(LocalPairingStrings::localized(LocalPairingStrings::forgetMessageKey)));
    auto* confirm =
        box->addButton(QString::fromStdString(LocalPairingStrings::localized(LocalPairingStrings::forgetKey)),
                       QMessageBox::DestructiveRole);
    auto* cancel =
        box->addButton(QString::fromStdString(LocalPairingStrings::localized(LocalPairingStrings::cancelKey)),
                       QMessageBox::RejectRole);
    // Return and Escape both land on Cancel, so forgetting a computer takes a deliberate choice of
    // the other button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // A message box is only as wide as its words, and a window manager cuts a title that does not
    // fit beside its title bar's icon and buttons: the question is made wide enough for its title.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        QFont titleFont = box->font();
        titleFont.setBold(true);
        const int titleBar = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
        // Five title bar heights are allowed for the icon and buttons: a title 200 wide and a bar
        // 24 high ask for 200 + 5 * 24 = 320.
        const int wanted = QFontMetrics(titleFont).horizontalAdvance(box->windowTitle()) + 5 * titleBar;
        // A spacer of no height in a new last row, spanning all columns, widens the box without
        // moving its contents.
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    connect(box, &QMessageBox::finished, this, [this, box, confirm, peer] {
        if (forgetConfirmation_ != box) return;
        // Cleared before the model is told, so that the slot is free again whatever forget() sets
        // off.
        forgetConfirmation_ = nullptr;
        // Cancel, Escape and closing the box all end here, and the peer stays paired.
        if (box->clickedButton() != confirm) return;
        model_.forget(peer);
        // The pressed Forget button goes with its row: the keyboard stays in the pairing controls.
        focusPairingControls();
    });
    forgetConfirmation_ = box;
    box->open();
}

// The code entry comes first, then the first button of the list that shows. If none of them does,
// the focus stays where it is. isVisibleTo(this) asks about the widgets inside the section, so the
// answer does not depend on the window being on screen.
void AdvancedSyncSectionView::focusPairingControls() {
    if (joinCode_ && joinCode_->isVisibleTo(this)) {
        joinCode_->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (const auto id : {ItemID::showCode, ItemID::stop, ItemID::pairAnother, ItemID::tryAgain}) {
        QWidget* widget = widgetFor(id);
        if (widget && widget->isVisibleTo(this)) {
            widget->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void AdvancedSyncSectionView::refresh() {
    const auto items = model_.items();
    // Has to be read before the loop below changes what is visible; it is compared at the end to
    // notice the entry's return.
    const bool entryWasShown = joinCode_ && joinCode_->isVisibleTo(this);
    std::map<ItemID, AdvancedSyncSectionModel::Item> next;
    for (const auto& item : items) next[item.id] = item;
    for (const auto& [id, widget] : widgets_) {
        const auto found = next.find(id);
        if (found == next.end()) {
            widget->setVisible(false);
            continue;
        }
        // Filled before it is shown, so that a widget coming back does not appear with its old
        // text.
        apply(widget, found->second);
        widget->setVisible(true);
    }
    // Replaced only after the loop, because apply() still needs the previous items.
    shown_ = std::move(next);
    // A row of several items shows while one of them does.
    for (const auto& [line, ids] : lines_) {
        bool any = false;
        for (const ItemID id : ids) any = any || shown_.count(id) != 0;
        line->setVisible(any);
    }
    bool pairing = false;
    // The WebDAV row lies outside the pairing block, so it alone does not keep the block visible.
    for (const auto& [id, item] : shown_) pairing = pairing || id != ItemID::webDAV;
    pairingBlock_->setVisible(pairing);
    setVisible(!items.empty());

    // Back in the idle phase, the keyboard returns to the code entry of an active window.
    const bool entryShown = shown_.count(ItemID::joinCode) != 0;
    // Only the step from hidden to shown moves the focus. A refresh while the entry is already up
    // leaves the keyboard where the user put it.
    if (entryShown && !entryWasShown && window()->isActiveWindow()) joinCode_->setFocus(Qt::OtherFocusReason);

    // The model's flag decides and the sheet follows it. sheet_ keeps later refreshes from opening
    // a second sheet while one is up.
    if (model_.isWebDAVSheetShowing() && !sheet_) {
        try {
            auto* sheet = new WebDAVSettingsSheet(webDAV_, main_, window());
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->setWindowModality(Qt::WindowModal);
            // Done and Escape both end in finished. If the model were not told, its flag would
            // stay set, and the first refresh after the sheet is deleted would open another.
            connect(sheet, &QDialog::finished, this, [this] { model_.dismissWebDAVSheet(); });
            sheet_ = sheet;
            sheet->open();
        } catch (const std::exception& error) {
            Logger("Sync").error("The WebDAV settings cannot open: {}", {pub(std::string(error.what()))});
            // Takes the request back, or each later refresh would try to open the sheet again and
            // fail the same way.
            model_.dismissWebDAVSheet();
        }
    } else if (!model_.isWebDAVSheetShowing() && sheet_) {
        sheet_->close();
    }
}

void AdvancedSyncSectionView::focusInitialItem() {
    const auto target = model_.initialFocus();
    if (!target) return;
    // An item without a widget is passed over. In a window that is not active yet, the focus takes
    // effect once it becomes active.
    if (QWidget* widget = widgetFor(*target)) widget->setFocus(Qt::ActiveWindowFocusReason);
}

} // namespace velmora
