/*
 * Builds the security settings form once, in the constructor, and afterwards only rewrites what
 * its widgets show. The section builders create the rows and store pointers to the ones that can
 * change; refresh() then pulls the current values from the model into them, and it is also the
 * callback the model gets for its changes. Toggles and buttons work the other way, calling the
 * model and leaving the rows to refresh(). So the status section must exist before the first
 * refresh(). The audit log opens in a dialog of its own, with a separate model made by a factory
 * in the sources.
 */
#include "app/settings/views/SecuritySettingsPane.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/design/views/VLBadge.hpp"
#include "app/settings/SecurityAuditViewModel.hpp"
#include "app/settings/views/SecurityAuditView.hpp"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Neutral leaves the switch by break instead of a default label, so a compiler with switch
// warnings on can report an enumerator added later, and an out-of-range value still gets a symbol.
const char* severitySymbolName(PostureSeverity severity) {
    switch (severity) {
    case PostureSeverity::good:
        return "checkmark.circle.fill";
    case PostureSeverity::attention:
        return "exclamationmark.triangle.fill";
    case PostureSeverity::neutral:
        break;
    }
    return "circle";
}

// Gives a function of the design environment, not a finished style. The two status cases ignore
// the environment; neutral takes the same secondary style as the value text, so a neutral symbol
// matches the words beside it.
DesignLabel::StyleSource severityStyle(PostureSeverity severity) {
    switch (severity) {
    case PostureSeverity::good:
        return [](const DesignEnvironment&) { return ForegroundStyle::of(VLStatus::positive); };
    case PostureSeverity::attention:
        return [](const DesignEnvironment&) { return ForegroundStyle::of(VLStatus::attention); };
    case PostureSeverity::neutral:
        break;
    }
    return secondaryTextStyle();
}

QString securityText(const std::string& text) { return QString::fromStdString(text); }

// Takes only the value and severity of the row; its optional detail goes to a separate widget in
// refresh().
SecuritySettingsPaneModel::StatusValue statusOf(const PostureRow& row) { return {row.value, row.severity}; }

} // namespace

SecurityStatusValue::SecurityStatusValue(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DesignStyle::points(6));
    value_ = new DesignLabel(QString(), VLFont::body, secondaryTextStyle(), this);
    value_->setWordWrap(false);
    // severity_ is read here before any setValue() call, so the first symbol follows the severity
    // the member starts with.
    symbol_ = new SymbolView(severitySymbolName(severity_), VLFont::body, severityStyle(severity_), this);
    layout->addWidget(value_, 0, Qt::AlignVCenter);
    layout->addWidget(symbol_, 0, Qt::AlignVCenter);
}

// Text, symbol name and symbol style are set together, since both symbol properties derive from
// severity_ and would disagree with the text if one were left out.
void SecurityStatusValue::setValue(const SecuritySettingsPaneModel::StatusValue& value) {
    value_->setText(securityText(value.value));
    severity_ = value.severity;
    symbol_->setSymbolName(severitySymbolName(severity_));
    symbol_->setStyleSource(severityStyle(severity_));
    setAccessibleName(securityText(value.value));
}

SecuritySettingsPane::SecuritySettingsPane(Sources sources, QWidget* parent)
    : SettingsForm(parent), sources_(std::move(sources)) {
    setObjectName(QStringLiteral("security.pane"));
    // Reads the member because the parameter has already been moved from.
    model_ = std::make_unique<SecuritySettingsPaneModel>(sources_.model);
    // refresh() uses the status row pointers without null checks, so the model must not report a
    // change until makeStatusSection() has run.
    model_->setChanged([this] { refresh(); });
    // The notice section is made only if there is a notice now. Later refreshes can hide or show
    // that section but can't create it.
    if (model_->retirementNotice()) addSection(makeNoticeSection());
    addSection(makeStatusSection());
    // The changing rows were built with empty texts, and this call gives them their first values.
    refresh();
}

SecuritySettingsPane::~SecuritySettingsPane() = default;

void SecuritySettingsPane::showEvent(QShowEvent* event) {
    SettingsForm::showEvent(event);
    // A widget can be shown many times, but the notice is reported as shown once per pane. The
    // flag is set before the call, so a nested show can't report it again; appeared() below runs
    // on every show.
    if (noticeSection_ && !noticeMarked_) {
        noticeMarked_ = true;
        model_->retirementNoticeShown();
    }
    model_->appeared();
}

// Call only while the model has a notice, as the text is dereferenced unchecked. It sets
// noticeSection_, which is otherwise null and which refresh() and showEvent() test.
SettingsSection* SecuritySettingsPane::makeNoticeSection() {
    noticeSection_ = new SettingsSection();
    auto* notice = new QWidget;
    notice->setObjectName(QStringLiteral("security.compliance-retirement-notice"));
    auto* layout = new QHBoxLayout(notice);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DesignStyle::points(12));
    auto* symbol = new SymbolView("info.circle.fill", VLFont::body,
                                  [](const DesignEnvironment&) { return ForegroundStyle::of(VLStatus::info); });
    layout->addWidget(symbol, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(DesignStyle::points(4));
    // The text is read once here; refresh() changes the section's visibility, not its wording.
    auto* title = new SettingsBodyText(securityText(*model_->retirementNotice()), true);
    title->setFontSpec(VLFont::body.withWeight(FontWeight::semibold));
    texts->addWidget(title);
    texts->addWidget(new SettingsHelpText(QString::fromUtf8(SecuritySettingsPaneModel::retirementHelp)));
    auto* open = new BrandLinkButton(QStringLiteral("Open History & Storage"));
    open->setFontSpec(VLFont::help);
    open->setObjectName(QStringLiteral("security.compliance-retirement-open-storage"));
    connect(open, &QPushButton::clicked, this, [this] { model_->openHistoryAndStorage(); });
    texts->addWidget(open, 0, Qt::AlignLeft);
    layout->addLayout(texts, 1);
    auto* dismiss = new QPushButton(QStringLiteral("Dismiss"));
    dismiss->setObjectName(QStringLiteral("security.compliance-retirement-notice-dismiss"));
    // The click doesn't hide the section itself: refresh() does so once the model no longer
    // returns a notice.
    connect(dismiss, &QPushButton::clicked, this, [this] { model_->dismissRetirementNotice(); });
    layout->addWidget(dismiss, 0, Qt::AlignTop);
    noticeSection_->addRow(notice);
    return noticeSection_;
}

// Returns the finished row and hands back, through the three reference parameters, the widgets
// that refresh() must update later. The caller passes its members there, so each posture row needs
// its own three.
QWidget* SecuritySettingsPane::makePostureRow(const QString& title, const char* symbol, const char* identifier,
                                              SecurityStatusValue*& value, SettingsHelpText*& detail,
                                              QWidget*& detailBox) {
    auto* posture = new QWidget;
    posture->setObjectName(QString::fromUtf8(identifier));
    auto* layout = new QVBoxLayout(posture);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DesignStyle::points(6));
    value = new SecurityStatusValue;
    layout->addWidget(new SettingsRow(title, std::nullopt, std::nullopt, QString::fromUtf8(symbol), value));
    // Symbol and help text share one box so that refresh() can hide both with one call, and a
    // hidden box takes no space in the layout.
    detailBox = new QWidget;
    auto* detailLayout = new QHBoxLayout(detailBox);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(DesignStyle::points(4));
    detailLayout->addWidget(new SymbolView("info.circle", VLFont::help, secondaryTextStyle()), 0, Qt::AlignTop);
    detail = new SettingsHelpText(QString());
    detailLayout->addWidget(detail, 1);
    layout->addWidget(detailBox);
    return posture;
}

SettingsSection* SecuritySettingsPane::makeStatusSection() {
    auto* section = new SettingsSection(QStringLiteral("Security Status"));
    section->setObjectName(QStringLiteral("security.status-section"));
    // For values that don't change while the pane lives: the severity is always good and no
    // pointer is kept, so refresh() never touches these rows.
    auto fixedRow = [](const QString& title, const char* symbol, const char* value) {
        auto* shown = new SecurityStatusValue;
        shown->setValue({value, PostureSeverity::good});
        return new SettingsRow(title, std::nullopt, std::nullopt, QString::fromUtf8(symbol), shown);
    };
    section->addRow(fixedRow(QStringLiteral("Encryption"), "lock.fill", SecuritySettingsPaneModel::encryptionValue));
    section->addRow(
        fixedRow(QStringLiteral("Key derivation"), "key.horizontal.fill", SecuritySettingsPaneModel::keyDerivationValue));
    section->addRow(makePostureRow(QStringLiteral("Key storage"), "key.fill", "security.key-storage-status", keyStorage_,
                                   keyStorageDetail_, keyStorageDetailBox_));
    threatMonitoring_ = new SecurityStatusValue;
    section->addRow(new SettingsRow(QStringLiteral("Threat monitoring"), std::nullopt, std::nullopt,
                                    QStringLiteral("shield.lefthalf.filled"), threatMonitoring_));

    // The binding reads and writes the model directly, so the pane keeps no copy of the toggle
    // state that could drift from it.
    auto* threatToggle = new SettingsToggleRow(
        QStringLiteral("Enable threat detection"), std::nullopt, QString::fromUtf8(SecuritySettingsPaneModel::threatDetectionInfo),
        QStringLiteral("eye"),
        SettingsToggleBinding([this] { return model_->threatDetectionEnabled(); },
                              [this](bool on) { model_->setThreatDetectionEnabled(on); }));
    threatToggle->setObjectName(QStringLiteral("security.threat-detection-toggle"));
    threatToggle->toggle()->setAccessibleName(QStringLiteral("Enable threat detection"));
    section->addRow(threatToggle);
    threatNote_ = new DesignLabel(QString(), VLFont::help, secondaryTextStyle());
    threatNote_->setObjectName(QStringLiteral("security.threat-detection-note"));
    threatNote_->setWordWrap(true);
    // Starts hidden, as there is no text until refresh() finds a note in the model.
    threatNote_->setVisible(false);
    section->addRow(threatNote_);

    auto* hideToggle = new SettingsToggleRow(
        QStringLiteral("Hide clips while sharing your screen"), std::nullopt,
        QString::fromUtf8(SecuritySettingsPaneModel::hideClipsInfo), QStringLiteral("eye.slash"),
        SettingsToggleBinding([this] { return model_->hidesClipsWhileSharing(); },
                              [this](bool on) { model_->setHidesClipsWhileSharing(on); }));
    hideToggle->setObjectName(QStringLiteral("security.hide-clips-while-sharing-toggle"));
    hideToggle->toggle()->setAccessibleName(QStringLiteral("Hide clips while sharing your screen"));
    section->addRow(hideToggle);

    section->addRow(makePostureRow(QStringLiteral("Disk encryption"), "internaldrive.fill", "security.filevault-status",
                                   diskEncryption_, diskEncryptionDetail_, diskEncryptionDetailBox_));

    auto* badgeBox = new QWidget;
    // Left empty here; refresh() puts the badge in, because it replaces the badge instead of
    // changing it.
    badgeHolder_ = new QHBoxLayout(badgeBox);
    badgeHolder_->setContentsMargins(0, 0, 0, 0);
    section->addRow(new SettingsRow(QStringLiteral("Security Level"), std::nullopt,
                                    QString::fromUtf8(SecuritySettingsPaneModel::securityLevelInfo),
                                    QStringLiteral("checkmark.shield"), badgeBox));

    auto* view = new QPushButton(QStringLiteral("View\u2026"));
    view->setObjectName(QStringLiteral("security.audit-log-view-button"));
    connect(view, &QPushButton::clicked, this, [this] { openAuditLog(); });
    auto* auditRow = new SettingsRow(QStringLiteral("Audit log"),
                                     QString::fromUtf8(SecuritySettingsPaneModel::auditLogSubtitle), std::nullopt,
                                     QStringLiteral("list.bullet.rectangle.portrait"), view);
    auditRow->setObjectName(QStringLiteral("security.audit-log-row"));
    section->addRow(auditRow);
    return section;
}

void SecuritySettingsPane::refresh() {
    if (noticeSection_) noticeSection_->setVisible(model_->retirementNotice().has_value());
    auto showPosture = [](const PostureRow& row, SecurityStatusValue* value, SettingsHelpText* detail, QWidget* box) {
        value->setValue(statusOf(row));
        // The settings link is never offered here: this desktop has no settings page to open.
        box->setVisible(row.detail.has_value());
        // Clears the text when there is no detail, so the hidden label doesn't keep an old
        // explanation.
        detail->setText(row.detail ? securityText(*row.detail) : QString());
    };
    showPosture(model_->keyStorageRow(), keyStorage_, keyStorageDetail_, keyStorageDetailBox_);
    showPosture(model_->diskEncryptionRow(), diskEncryption_, diskEncryptionDetail_, diskEncryptionDetailBox_);
    threatMonitoring_->setValue(model_->threatMonitoring());
    const auto threatNote = model_->threatDetectionNote();
    threatNote_->setText(threatNote ? securityText(*threatNote) : QString());
    threatNote_->setVisible(threatNote.has_value());
    const QString text = securityText(model_->securityLevelText());
    const bool positive = model_->securityLevelIsPositive();
    // The badge is rebuilt only when its look would change. If the text stays the same but
    // positive goes from true to false, the last test holds and an info badge replaces the
    // positive one; if neither differs, the existing badge stays. The null test covers the first
    // run.
    if (!badge_ || text != badgeText_ || positive != badgePositive_) {
        // Deletion waits for the event loop, so the old badge outlives this call; badge_ is
        // pointed at the new one straight away.
        if (badge_) badge_->deleteLater();
        badge_ = new VLBadge(text, positive ? VLStatus::positive : VLStatus::info, VLBadgeStyle::Variant::state);
        badge_->setObjectName(QStringLiteral("security.level-badge"));
        badge_->setAccessibleName(text);
        badgeHolder_->addWidget(badge_);
        badgeText_ = text;
        badgePositive_ = positive;
    }
    // No pointers to the switches are kept, so they are found by type. update() only schedules a
    // repaint and passes no value; the state comes through their bindings.
    for (auto* toggle : findChildren<VLSwitch*>()) toggle->update();
}

// Returns the dialog it opened, either the message box or the log sheet. Both delete themselves on
// close, so a caller must not keep the plain pointer beyond that.
QWidget* SecuritySettingsPane::openAuditLog() {
    // A factory that isn't set and one that returns null end alike, in the message below.
    std::unique_ptr<SecurityAuditViewModel> viewer = sources_.makeAuditViewer ? sources_.makeAuditViewer() : nullptr;
    if (!viewer) {
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Audit log"),
                                    QStringLiteral("The audit log isn't available in this build."), QMessageBox::Ok,
                                    window());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return box;
    }
    auto* sheet = new QDialog(window());
    sheet->setObjectName(QStringLiteral("security.audit-log-sheet"));
    sheet->setWindowTitle(QStringLiteral("Security Audit Log"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setModal(true);
    sheet->setFixedSize(DesignStyle::points(700), DesignStyle::points(500));
    auto* layout = new QVBoxLayout(sheet);
    // The view takes over the model and the layout gives the view to the sheet, so closing the
    // sheet destroys all three. viewer is null from here on.
    layout->addWidget(new SecurityAuditView(std::move(viewer)), 1);
    auto* buttons = new QDialogButtonBox;
    auto* done = buttons->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
    done->setObjectName(QStringLiteral("security.audit-log-done"));
    done->setDefault(true);
    // accept() closes the sheet, which also triggers its deletion; the result code isn't read.
    connect(done, &QPushButton::clicked, sheet, &QDialog::accept);
    layout->addWidget(buttons);
    // open() returns at once instead of waiting for the user, which is why the sheet lives on the
    // heap.
    sheet->open();
    return sheet;
}

} // namespace velmora
