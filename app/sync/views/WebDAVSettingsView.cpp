/*
 * Builds the WebDAV settings dialog and its certificate prompt, and keeps both in step with the
 * settings model. Typing or clicking calls the model; the model's change counter then runs
 * refresh(), which copies the model's values back into the widgets. refresh() also opens, replaces
 * or removes the trust prompt, and remembers the id of the challenge it has shown so that later
 * changes do not open it again. The prompt reports a choice through two callbacks, and a close
 * without a choice reaches the view through the dialog's rejected signal.
 */
#include "app/sync/views/WebDAVSettingsView.hpp"

#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SettingLabel.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "platform/foundation/DateFormatter.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextOption>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

// Gives the label a function instead of a finished style, so that the style is worked out from the
// environment passed in at the time.
DesignLabel::StyleSource webDAVSecondaryStyle() {
    return [](const DesignEnvironment& environment) { return VLSecondaryText::resolve(environment); };
}

// The field has no parent yet, so the caller has to place it in a widget that takes ownership.
QLineEdit* webDAVField(const QString& placeholder, int minimumWidth) {
    auto* field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    field->setMinimumWidth(minimumWidth);
    field->setClearButtonEnabled(false);
    return field;
}

} // namespace

WebDAVSettingsView::WebDAVSettingsView(WebDAVSettingsModel& model, Executor& main, QWidget* parent)
    : QDialog(parent), model_(model), main_(main) {
    setWindowTitle("WebDAV");
    setMinimumSize(480, 360);

    auto* form = new SettingsForm;

    // What this screen does, before anything is typed.
    auto* purposeSection = new SettingsSection();
    auto* purpose =
        new DesignLabel(WebDAVSettingsModel::purposeText, FontSpec::style(TextStyle::callout), webDAVSecondaryStyle());
    purpose->setObjectName("webdav.purpose");
    purpose->setWordWrap(true);
    purposeSection->addRow(purpose);
    form->addSection(purposeSection);

    auto* serverSection = new SettingsSection(QString("Server"));
    // The placeholder is a hint, not a value: text() stays empty until the user types, and so does
    // the model's address.
    server_ = webDAVField(addressPlaceholder, 420);
    server_->setObjectName("webdav.serverURL");
    serverSection->addRow(server_);
    username_ = webDAVField("Username", 220);
    username_->setObjectName("webdav.username");
    serverSection->addRow(new SettingsRow("Username", username_));
    secret_ = webDAVField("", 220);
    secret_->setObjectName("webdav.secret");
    // Password mode changes what is drawn, not what text() returns, so refresh() can still compare
    // the field with the model's secret.
    secret_->setEchoMode(QLineEdit::Password);
    secretRow_ = new SettingsRow("App password", secret_);
    serverSection->addRow(secretRow_);
    bearer_ = new VLSwitch;
    bearer_->setObjectName("webdav.usesBearerToken");
    // The switch reads the model through this function, which is why refresh() calls update() on
    // it instead of passing a value.
    bearer_->setValueSource([this] { return model_.usesBearerToken(); });
    bearer_->setUserFlipHandler([this](bool value) { model_.setUsesBearerToken(value); });
    serverSection->addRow(new SettingsRow("Use bearer token", bearer_));
    form->addSection(serverSection);

    auto* statusSection = new SettingsSection(QString("Status"));
    // This text and the ones below are starting values; the refresh() at the end of the
    // constructor replaces them with the model's.
    lastSync_ = new DesignLabel("never", VLFont::body, webDAVSecondaryStyle());
    statusSection->addRow(new SettingsRow("Last sync", lastSync_));
    conflicts_ = new DesignLabel("0", VLFont::body, webDAVSecondaryStyle());
    statusSection->addRow(new SettingsRow("Conflicts (last sync)", conflicts_));
    status_ = new DesignLabel("", FontSpec::style(TextStyle::callout), webDAVSecondaryStyle());
    status_->setObjectName("webdav.status");
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The status keeps the room of three lines, shown or not, so that the buttons below stay where
    // they are (under the pointer) as its text comes and grows.
    status_->setMinimumHeight(3 * QFontMetrics(status_->font()).lineSpacing());
    // sizePolicy() returns a copy, so the changed policy has to be set back on the label to take
    // effect.
    QSizePolicy statusPolicy = status_->sizePolicy();
    statusPolicy.setRetainSizeWhenHidden(true);
    status_->setSizePolicy(statusPolicy);
    statusSection->addRow(status_);
    form->addSection(statusSection);

    auto* actions = new QWidget;
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    test_ = new QPushButton("Test connection");
    test_->setObjectName("webdav.testConnection");
    sync_ = new QPushButton("Sync now");
    sync_->setObjectName("webdav.syncNow");
    for (QPushButton* button : {test_, sync_}) {
        // A little air around the title inside the frame.
        button->setMinimumWidth(button->sizeHint().width() + 16);
        actionRow->addWidget(button, 0, Qt::AlignVCenter);
    }
    // The stretch takes the spare width, so the buttons keep their size and stay together at the
    // start of the row.
    actionRow->addStretch(1);
    auto* actionSection = new SettingsSection();
    actionSection->addRow(actions);
    form->addSection(actionSection);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);

    // textEdited reports the user's edits but not setText(). With textChanged, a field written by
    // refresh() would send its value back to the model and raise another change.
    connect(server_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setServerURL(text.toStdString()); });
    connect(username_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setUsername(text.toStdString()); });
    connect(secret_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setSecret(text.toStdString()); });
    // Nothing waits for the task here. Its progress and outcome come back through the model's
    // change counter, and refresh() disables both buttons while the model is working.
    connect(test_, &QPushButton::clicked, this, [this] { spawn(main_, model_.testConnection()); });
    connect(sync_, &QPushButton::clicked, this, [this] { spawn(main_, model_.syncNow()); });

    // The counter's value is ignored: a change just means the model should be read again. This
    // comes last because refresh() uses the widgets made above, and the direct call shows what the
    // model already holds when the dialog is created.
    changes_ = model_.changes.subscribe(main_, [this](const std::uint64_t&) { refresh(); });
    refresh();
}

WebDAVSettingsView::~WebDAVSettingsView() = default;

const DateFormatter& WebDAVSettingsView::dateFormatter() {
    static const DateFormatter formatter(DateFormatter::Style::mediumStyle, DateFormatter::Style::shortStyle);
    return formatter;
}

QString WebDAVSettingsView::lastSyncText() const { return lastSync_->text(); }
QString WebDAVSettingsView::conflictsText() const { return conflicts_->text(); }

// Rewrites the whole screen without asking what changed, so a repeated call with the same model
// state changes nothing visible. The trust prompt needs its own guard for that, which is
// shownChallenge_.
void WebDAVSettingsView::refresh() {
    // Writes a field only when its text differs, because setText() moves the cursor to the end and
    // this runs after each keystroke. Typing "b" into "ac" makes both model and field "abc", so
    // the cursor stays after the "b".
    auto sync = [](QLineEdit* field, const std::string& value) {
        const QString text = QString::fromStdString(value);
        if (field->text() != text) field->setText(text);
    };
    sync(server_, model_.serverURL());
    sync(username_, model_.username());
    sync(secret_, model_.secret());
    // One field serves both kinds of secret. Flipping the switch changes its caption and leaves
    // the typed text alone.
    secretRow_->label()->titleLabel()->setText(model_.usesBearerToken() ? "Bearer token" : "App password");
    bearer_->update();

    if (const auto& date = model_.lastSyncDate()) {
        lastSync_->setText(QString::fromStdString(dateFormatter().format(*date)));
    } else {
        lastSync_->setText("never");
    }
    conflicts_->setText(QString::number(model_.conflictCount()));
    status_->setText(QString::fromStdString(model_.statusMessage()));
    status_->setVisible(!model_.statusMessage().empty());
    test_->setEnabled(!model_.isWorking());
    sync_->setEnabled(!model_.isWorking());

    const auto& challenge = model_.pendingTrustChallenge();
    if (!challenge) {
        // Forgetting the id goes together with removing the prompt: with no challenge pending,
        // nothing counts as shown.
        shownChallenge_.reset();
        if (prompt_ != nullptr) {
            prompt_->hide();
            // Deletion is left to the event loop, since this may be reached from one of the
            // prompt's own button handlers, where deleting it at once would destroy an object
            // still in use.
            prompt_->deleteLater();
            prompt_ = nullptr;
        }
        return;
    }
    // An empty optional is unequal to any id, so the first challenge passes. Without this check, a
    // change in the model while the prompt is up would replace the prompt under the user's hands.
    if (shownChallenge_ == challenge->id) return;
    shownChallenge_ = challenge->id;
    // A different challenge has arrived while an older prompt exists. The old one goes first, so
    // that two prompts are not shown together.
    if (prompt_ != nullptr) {
        prompt_->hide();
        prompt_->deleteLater();
    }
    // The view is the prompt's parent, so Qt deletes an open prompt along with the view that its
    // callbacks refer to.
    prompt_ = new TrustPromptView(
        *challenge, [this] { model_.acceptPendingCertificate(); }, [this] { model_.rejectPendingCertificate(); }, this);
    auto* prompt = prompt_;
    // The id is copied because the handler runs later, when the model may hold another challenge
    // or none. Comparing it keeps the late close of an older prompt from dropping a newer
    // challenge.
    connect(prompt, &QDialog::rejected, this, [this, id = challenge->id] {
        // Closed without either button (Escape, the window's close): the challenge goes, the text stays.
        const auto& pending = model_.pendingTrustChallenge();
        if (pending && pending->id == id) model_.dismissPendingCertificate();
    });
    // open() returns at once, unlike exec(), so refresh() ends normally and the model's later
    // changes are still handled while the prompt is up.
    prompt->open();
}

// The prompt does not know the model. It keeps its own copy of the challenge, so challenge() stays
// readable after the model has dropped it.
TrustPromptView::TrustPromptView(const WebDAVSettingsModel::TrustChallenge& challenge, std::function<void()> onAccept,
                                 std::function<void()> onReject, QWidget* parent)
    : QDialog(parent), challenge_(challenge), onAccept_(std::move(onAccept)), onReject_(std::move(onReject)) {
    setWindowTitle("Untrusted certificate");
    // The line count of the fingerprint and the final height below are both worked out for this
    // width, so the three have to change together.
    setFixedWidth(480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    layout->addWidget(new DesignLabel("Untrusted certificate", FontSpec::style(TextStyle::headline)));

    auto* sentence = new QLabel;
    sentence->setObjectName("webdav.trust.sentence");
    sentence->setTextFormat(Qt::RichText);
    sentence->setWordWrap(true);
    sentence->setFont(DesignStyle::font(FontSpec::style(TextStyle::body)));
    // The label reads its text as HTML for the bold host, so the host is escaped: "a<b" becomes
    // "a&lt;b" and is shown as written, not taken as a tag.
    sentence->setText("The server <b>" + QString::fromStdString(challenge.host).toHtmlEscaped() +
                      "</b> presented a certificate that is not in the system trust store.");
    layout->addWidget(sentence);

    auto* fingerprintBlock = new QVBoxLayout;
    fingerprintBlock->setSpacing(4);
    fingerprintBlock->addWidget(
        new DesignLabel("SHA-256 fingerprint", FontSpec::style(TextStyle::caption), webDAVSecondaryStyle()));
    fingerprint_ = new QPlainTextEdit(QString::fromStdString(challenge.fingerprint));
    fingerprint_->setObjectName("webdav.trust.fingerprint");
    fingerprint_->setReadOnly(true);
    // Set after setReadOnly(), which chooses interaction flags itself and would leave out
    // selection by keyboard.
    fingerprint_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    fingerprint_->setFrameShape(QFrame::NoFrame);
    fingerprint_->setFont(DesignStyle::font(FontSpec::style(TextStyle::body).withMonospaced()));
    // Breaking at any character, together with the monospaced font, gives full lines of equal
    // length, which the line count below relies on.
    fingerprint_->setWordWrapMode(QTextOption::WrapAnywhere);
    fingerprint_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fingerprint_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A document margin would take width from the text and make it wrap earlier than the count
    // below assumes.
    fingerprint_->document()->setDocumentMargin(0);
    fingerprint_->viewport()->setAutoFillBackground(false);
    const QFontMetrics metrics(fingerprint_->font());
    // 480 less the two side margins of 24 leaves 432. With digits 8 wide that is 54 characters per
    // line, and 95 characters need (95 + 53) / 54 = 2 lines. The inner max prevents a division by
    // zero, the outer one keeps at least one character per line.
    const int perLine = std::max(1, (480 - 48) / std::max(1, metrics.horizontalAdvance('0')));
    const int lines = (static_cast<int>(challenge.fingerprint.size()) + perLine - 1) / perLine;
    // The scroll bars are off, so the field must be tall enough for its whole text. Two lines with
    // a spacing of 18 give 40; an empty fingerprint counts as 0 lines and still gets the height of
    // one.
    fingerprint_->setFixedHeight(std::max(1, lines) * metrics.lineSpacing() + 4);
    fingerprintBlock->addWidget(fingerprint_);
    layout->addLayout(fingerprintBlock);

    auto* warning = new DesignLabel("Only trust this certificate if you recognize the fingerprint. Trust is scoped to "
                                    "this host and does not affect other connections.",
                                    FontSpec::style(TextStyle::footnote), webDAVSecondaryStyle());
    warning->setWordWrap(true);
    layout->addWidget(warning);

    // Any height beyond what the texts need goes above the buttons.
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    reject_ = new QPushButton("Reject");
    reject_->setObjectName("webdav.trust.reject");
    // Push buttons in a dialog are auto-default unless told otherwise, and this one would then
    // take the Return key whenever it had the focus.
    reject_->setAutoDefault(false);
    trust_ = new QPushButton("Trust this certificate");
    trust_->setObjectName("webdav.trust.accept");
    trust_->setDefault(true);
    buttons->addWidget(reject_);
    buttons->addStretch(1);
    buttons->addWidget(trust_);
    layout->addLayout(buttons);

    // Not QDialog::Rejected: that result means the prompt was closed without a choice.
    constexpr int rejectedByButton = 2;
    // done() emits rejected() for the result 0 and accepted() for 1. With 2 it emits neither, so
    // the view's handler for a close without a choice does not run. The action comes before
    // done(), and an empty callback is skipped because calling it would throw.
    connect(reject_, &QPushButton::clicked, this, [this] {
        if (onReject_) onReject_();
        done(rejectedByButton);
    });
    connect(trust_, &QPushButton::clicked, this, [this] {
        if (onAccept_) onAccept_();
        done(QDialog::Accepted);
    });
    // As tall as its texts need at its width.
    if (const int height = layout->totalHeightForWidth(480); height > 0) setFixedHeight(height);
    // The keyboard starts on the default button, not in the fingerprint.
    fingerprint_->setFocusPolicy(Qt::ClickFocus);
    // Can be set before the prompt is shown: Qt remembers the choice and applies it when the
    // window becomes active.
    trust_->setFocus();
}

} // namespace velmora
