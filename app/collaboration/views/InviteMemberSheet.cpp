/*
 * Runs the dialog for inviting a member, with InviteMemberModel holding the state. Edits go from
 * the controls into the model, and the model's change notices come back through scheduleRefresh,
 * which queues a single refresh that copies the state into the controls. Comparisons on both sides
 * keep the two directions from echoing each other. Sending is started on the main executor, and
 * its progress, failure or success is shown from the model's state, with the alerts opened by
 * refresh.
 */
#include "app/collaboration/views/InviteMemberSheet.hpp"

#include "app/collaboration/InviteMemberModel.hpp"
#include "app/collaboration/MemberTexts.hpp"
#include "app/collaboration/views/MemberSheetStyle.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <QComboBox>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

namespace velmora {

using MemberSheetStyle::text;

// The model needs a way to close the sheet before the sheet exists, and the sheet needs the
// finished model. The shared pointer holder breaks that circle: the model's callback captures it
// empty, and it is filled once the sheet is made. A close request before then, or after the sheet
// has been deleted, finds null and does nothing.
InviteMemberSheet* InviteMemberSheet::make(Executor& main, const SharedPinboard& pinboard,
                                           CollaborationManager* manager, QWidget* parent) {
    auto sheet = std::make_shared<QPointer<InviteMemberSheet>>();
    auto model = InviteMemberModel::make(pinboard, manager, [sheet] {
        if (*sheet) (*sheet)->close();
    });
    auto* made = new InviteMemberSheet(main, std::move(model), parent);
    *sheet = made;
    return made;
}

InviteMemberSheet::InviteMemberSheet(Executor& main, std::shared_ptr<InviteMemberModel> model, QWidget* parent)
    : QDialog(parent), main_(main), model_(std::move(model)) {
    const auto sheetFrame =
        MemberSheetStyle::frameSheet(*this, "inviteMember.sheet", text(InviteMemberModel::navigationTitle), 440,
                                     QStringLiteral("Close"), "inviteMember.close");
    auto* layout = sheetFrame.column;
    close_ = sheetFrame.leading;

    auto* invite = new SettingsSection(QStringLiteral("Invite"));
    email_ = new QLineEdit;
    email_->setObjectName("inviteMember.email");
    email_->setPlaceholderText(QStringLiteral("Email address"));
    email_->setAccessibleName(QStringLiteral("Email address"));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    vlRoundedTextFieldStyle(*email_);
    invite->addRow(email_);
    role_ = new QComboBox;
    role_->setObjectName("inviteMember.role");
    role_->setAccessibleName(QStringLiteral("Role"));
    // Items are added in the order of allPinboardRoles, so a combo box index is also an index into
    // that list; both the activated handler and refresh depend on this.
    for (const PinboardRole role : allPinboardRoles) role_->addItem(text(MemberTexts::roleTitle(role)));
    invite->addRow(new SettingsRow(QStringLiteral("Role"), role_));
    message_ = new QPlainTextEdit;
    message_->setObjectName("inviteMember.message");
    message_->setPlaceholderText(QStringLiteral("Message (optional)"));
    message_->setAccessibleName(QStringLiteral("Message (optional)"));
    // Tab moves on to the next control instead of being typed into the message.
    message_->setTabChangesFocus(true);
    const int line = QFontMetrics(message_->font()).lineSpacing();
    const int frame = 2 * message_->frameWidth() + 8;
    message_->setFixedHeight(3 * line + frame);
    message_->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid palette(mid); border-radius: 6px;"
                                           " background: palette(base); padding: 2px 4px; }"));
    auto* messageRow = new QWidget;
    auto* messageInset = new QVBoxLayout(messageRow);
    messageInset->setContentsMargins(10, 4, 10, 6);
    messageInset->addWidget(message_);
    invite->addRow(messageRow);
    layout->addWidget(invite);

    auto* permissions = new SettingsSection(QStringLiteral("Role Permissions"));
    permissions_ = new DesignLabel(QString(), VLFont::metadata, secondaryTextStyle());
    permissions_->setObjectName("inviteMember.rolePermissions");
    permissions_->setWordWrap(true);
    permissions->addRow(permissions_);
    layout->addWidget(permissions);

    auto* sendRow = new QHBoxLayout;
    send_ = new BrandProminentButton(QStringLiteral("Send Invitation"));
    send_->setObjectName("inviteMember.send");
    send_->setAccessibleName(QStringLiteral("Send Invitation"));
    send_->setDefault(true);
    send_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    spinner_ = new VLSpinner;
    spinner_->setAccessibleName(QStringLiteral("Sending"));
    sendRow->addWidget(send_, 1);
    sendRow->addWidget(spinner_);
    layout->addLayout(sendRow);
    layout->addStretch(1);

    // Closing goes through the model rather than straight to the dialog.
    connect(close_, &QPushButton::clicked, this, [this] { model_->close(); });
    connect(email_, &QLineEdit::textChanged, this, [this](const QString& value) {
        const std::string typed = value.toStdString();
        // When refresh writes the address into the field, textChanged fires again; the comparison
        // stops that from going back to the model as a new edit.
        if (typed != model_->state().email) model_->setEmail(typed);
    });
    // The activated signal comes only from a user's choice, so the index set by refresh does not
    // call back into the model.
    connect(role_, &QComboBox::activated, this,
            [this](int index) { model_->setSelectedRole(allPinboardRoles.at(static_cast<std::size_t>(index))); });
    connect(message_, &QPlainTextEdit::textChanged, this, [this, line, frame] {
        // For a plain text edit the document height is counted in lines, wrapped ones included.
        // The box grows from three to six lines and scrolls beyond that: with a line of 16 and a
        // frame of 10, one line gives 58 and eight lines give 106.
        const int lines = std::clamp(static_cast<int>(message_->document()->size().height()), 3, 6);
        message_->setFixedHeight(lines * line + frame);
        const std::string typed = message_->toPlainText().toStdString();
        if (typed != model_->state().message) model_->setMessage(typed);
    });
    connect(send_, &QPushButton::clicked, this, [this] { send(); });

    // The guarded pointer lets a late change notice pass without touching a deleted sheet.
    QPointer<InviteMemberSheet> self(this);
    changes_ = model_->observeChanges([self] {
        if (self) self->scheduleRefresh();
    });
    // Fills the controls from the model's starting state, before any change has been reported.
    refresh();
}

InviteMemberSheet::~InviteMemberSheet() {
    // An alert that outlives this destructor body would report its destruction to a sheet already
    // partly torn down, so its connections to the sheet are cut first.
    if (alert_) alert_->disconnect(this);
}

void InviteMemberSheet::scheduleRefresh() {
    // Several changes in one pass of the event loop end in a single refresh. The queued call is
    // tied to the sheet and is dropped if the sheet is deleted first.
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
}

void InviteMemberSheet::refresh() {
    // Cleared before the state is read, so a change made during the refresh can queue another one.
    refreshQueued_ = false;
    const auto& state = model_->state();
    // Writing the text moves the cursor to the end, so equal text is left alone while the user is
    // typing.
    if (email_->text().toStdString() != state.email) email_->setText(QString::fromStdString(state.email));
    const auto roleIndex = static_cast<int>(
        std::find(allPinboardRoles.begin(), allPinboardRoles.end(), state.selectedRole) - allPinboardRoles.begin());
    if (role_->currentIndex() != roleIndex) role_->setCurrentIndex(roleIndex);
    permissions_->setText(text(InviteMemberModel::rolePermissionsText(state)));

    const auto button = InviteMemberModel::sendButton(state);
    send_->setEnabled(button.isEnabled);
    send_->setText(button.showsProgress ? QStringLiteral("Sending…") : text(button.title));
    spinner_->setVisible(button.showsProgress);

    // One alert at a time: while one is open, further refreshes leave it alone, and a failure is
    // looked at before a success.
    if (!alert_) {
        if (const auto failure = InviteMemberModel::errorAlert(state); failure.isShown) {
            QPointer<InviteMemberSheet> self(this);
            alert_ = MemberSheetStyle::openAlert(this, failure, [self] {
                if (self) self->model_->acknowledgeError();
            });
            // Once the alert is gone, a queued refresh checks the state again, so a message that
            // arrived meanwhile can still be shown.
            connect(alert_, &QObject::destroyed, this, [this] { scheduleRefresh(); });
        } else if (const auto success = InviteMemberModel::successAlert(state); success.isShown) {
            QPointer<InviteMemberSheet> self(this);
            alert_ = MemberSheetStyle::openAlert(this, success, [self] {
                if (self) self->model_->acknowledgeSuccess();
            });
            connect(alert_, &QObject::destroyed, this, [this] { scheduleRefresh(); });
        }
    }
}

// The spawned work's result is not used here; the outcome reaches the sheet through the observed
// model state.
void InviteMemberSheet::send() {
    auto sending = model_->sendInvitation();
    spawn(main_, std::move(sending));
}

} // namespace velmora
