#include "app/settings/views/FeedbackWindow.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/qt/FileDialogStartFolder.hpp"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

QString feedbackText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

DesignLabel::StyleSource feedbackStatusStyle(FeedbackFormModel::Outcome::Style style) {
    return [style](const DesignEnvironment&) {
        return ForegroundStyle::of(style == FeedbackFormModel::Outcome::Style::positive ? VLStatus::positive
                                                                                         : VLStatus::critical);
    };
}

} // namespace

FeedbackWindow::FeedbackWindow(FeedbackPreset preset, Sources sources, std::shared_ptr<FeedbackSession> session,
                               std::shared_ptr<FeedbackSendCommand> sendCommand, QWidget* parent)
    : QWidget(parent, Qt::Window), sources_(std::move(sources)) {
    setObjectName(QStringLiteral("feedback.window"));
    setWindowTitle(QStringLiteral("Send Feedback"));
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setMinimumSize(480, 520);
    resize(520, 600);
    if (!sendCommand) sendCommand = std::make_shared<FeedbackSendCommand>();
    model_ = std::make_unique<FeedbackFormModel>(preset, sources_.environment, std::move(session), sendCommand,
                                                 [this] { close(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The toolbar: the Send (or Close) button in the confirmation place.
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(20, 12, 20, 0);
    toolbar->addStretch(1);
    // Without a feedback service: the report to paste into a message, in every category.
    toolbarCopyReport_ = new QPushButton(QStringLiteral("Copy Report"));
    toolbarCopyReport_->setObjectName(QStringLiteral("feedback.toolbar-copy-report-button"));
    connect(toolbarCopyReport_, &QPushButton::clicked, this, [this] { model_->copyReport(); });
    toolbar->addWidget(toolbarCopyReport_);
    send_ = new QPushButton(QStringLiteral("Send"));
    send_->setObjectName(QStringLiteral("feedback.send-button"));
    send_->setToolTip(QStringLiteral("Send (Ctrl+Return)"));
    send_->setDefault(true);
    connect(send_, &QPushButton::clicked, this, [this] {
        if (model_->phase() == FeedbackPhase::sent) {
            model_->close();
        } else if (model_->canSend()) {
            model_->submit();
        }
    });
    toolbar->addWidget(send_);
    layout->addLayout(toolbar);
    // The Send command, Ctrl+Return: sends exactly when the button would.
    auto* sendAction = new QAction(QStringLiteral("Send Feedback"), this);
    sendAction->setObjectName(QStringLiteral("feedback.send-command"));
    sendAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    sendAction->setShortcutContext(Qt::WindowShortcut);
    sendAction->setEnabled(sendCommand->isEnabled());
    sendCommand->setOnEnabledChange([action = QPointer<QAction>(sendAction)](bool enabled) {
        if (action) action->setEnabled(enabled);
    });
    connect(sendAction, &QAction::triggered, this, [command = sendCommand] { command->choose(); });
    addAction(sendAction);

    // The message editor.
    auto* editorBlock = new QWidget;
    auto* editorLayout = new QVBoxLayout(editorBlock);
    editorLayout->setContentsMargins(20, 16, 20, 0);
    editor_ = new QPlainTextEdit;
    editor_->setObjectName(QStringLiteral("feedback.message"));
    editor_->setAccessibleName(QStringLiteral("Your message"));
    editor_->setMinimumHeight(140);
    editor_->setMaximumHeight(280);
    editor_->setStyleSheet(QStringLiteral(
        "QPlainTextEdit { background: palette(base); border: 1px solid palette(mid); border-radius: 10px; padding: 6px; }"));
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        if (!refreshing_) model_->setMessage(editor_->toPlainText().toStdString());
    });
    editorLayout->addWidget(editor_);
    serviceNotice_ = new DesignLabel(QString(), VLFont::help, secondaryTextStyle());
    serviceNotice_->setObjectName(QStringLiteral("feedback.service-notice"));
    serviceNotice_->setWordWrap(true);
    editorLayout->addWidget(serviceNotice_);
    layout->addWidget(editorBlock);

    auto* details = new SettingsForm;
    details_ = details;
    details->setObjectName(QStringLiteral("feedback.details"));
    auto* fields = new SettingsSection(std::nullopt, QString());

    category_ = new QComboBox;
    category_->setObjectName(QStringLiteral("feedback.category"));
    category_->setAccessibleName(QStringLiteral("Category"));
    for (const auto value : FeedbackPresets::all()) category_->addItem(feedbackText(FeedbackPresets::label(value)));
    connect(category_, &QComboBox::activated, this, [this](int index) {
        model_->setIntent(FeedbackPresets::all().at(static_cast<std::size_t>(index)));
    });
    fields->addRow(new SettingsRow(QStringLiteral("Category"), category_));

    topic_ = new QComboBox;
    topic_->setObjectName(QStringLiteral("feedback.topic"));
    topic_->setAccessibleName(QStringLiteral("Topic"));
    for (const auto value : FeedbackPresets::accountBillingTopics()) topic_->addItem(feedbackText(FeedbackClient::label(value)));
    connect(topic_, &QComboBox::activated, this, [this](int index) {
        model_->setTopic(FeedbackPresets::accountBillingTopics().at(static_cast<std::size_t>(index)));
    });
    topicRow_ = new SettingsRow(QStringLiteral("Topic"), topic_);
    fields->addRow(topicRow_);

    auto* diagnosticsControl = new QWidget;
    auto* diagnosticsLayout = new QHBoxLayout(diagnosticsControl);
    diagnosticsLayout->setContentsMargins(0, 0, 0, 0);
    diagnosticsSwitch_ = new VLSwitch;
    diagnosticsSwitch_->setObjectName(QStringLiteral("feedback.include-diagnostics"));
    diagnosticsSwitch_->setAccessibleName(QStringLiteral("Include the diagnostics report"));
    diagnosticsSwitch_->setAccessibleDescription(QStringLiteral(
        "Attaches the on-device diagnostics report, which contains no clipboard contents. Use Preview to read it first."));
    diagnosticsSwitch_->setValueSource([this] { return model_->includeDiagnostics(); });
    diagnosticsSwitch_->setUserFlipHandler([this](bool on) { model_->setIncludeDiagnostics(on); });
    diagnosticsLayout->addWidget(diagnosticsSwitch_);
    diagnosticsRow_ = new SettingsRow(QStringLiteral("Include the diagnostics report"),
                                      QStringLiteral("On-device, with no clipboard contents."), std::nullopt, std::nullopt,
                                      diagnosticsControl);
    fields->addRow(diagnosticsRow_);
    diagnosticsUnavailable_ = new DesignLabel(QString::fromUtf8(FeedbackFormModel::diagnosticsUnavailableText),
                                              VLFont::help, secondaryTextStyle());
    diagnosticsUnavailable_->setObjectName(QStringLiteral("feedback.diagnostics-unavailable"));
    diagnosticsUnavailable_->setWordWrap(true);
    fields->addRow(diagnosticsUnavailable_);

    preview_ = new QPushButton(QStringLiteral("Preview…"));
    preview_->setObjectName(QStringLiteral("feedback.preview-diagnostics-button"));
    connect(preview_, &QPushButton::clicked, this, [this] { previewDiagnostics(); });
    previewRow_ = new SettingsRow(QStringLiteral("Diagnostics report"), preview_);
    fields->addRow(previewRow_);

    attach_ = new QPushButton(QStringLiteral("Attach…"));
    attach_->setObjectName(QStringLiteral("feedback.attach-screenshot-button"));
    attach_->setAccessibleName(QStringLiteral("Attach Screenshot"));
    attach_->setToolTip(QStringLiteral("Attach up to %1 PNG or JPEG screenshots").arg(FeedbackClient::maxAttachments));
    connect(attach_, &QPushButton::clicked, this, [this] { attachScreenshots(); });
    fields->addRow(new SettingsRow(QStringLiteral("Screenshots"), attach_));
    attachmentList_ = new QWidget;
    attachmentList_->setObjectName(QStringLiteral("feedback.attachments"));
    attachmentLayout_ = new QVBoxLayout(attachmentList_);
    attachmentLayout_->setContentsMargins(0, 0, 0, 0);
    fields->addRow(attachmentList_);

    email_ = new QLineEdit;
    email_->setObjectName(QStringLiteral("feedback.email"));
    email_->setFixedWidth(230);
    vlRoundedTextFieldStyle(*email_);
    connect(email_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setEmail(text.toStdString()); });
    connect(email_, &QLineEdit::returnPressed, this, [this] {
        if (model_->canSend()) model_->submit();
    });
    fields->addRow(new SettingsRow(QStringLiteral("Email"), email_));

    disclosure_ = new DesignLabel(QString(), VLFont::help, secondaryTextStyle());
    disclosure_->setObjectName(QStringLiteral("feedback.disclosure"));
    disclosure_->setWordWrap(true);
    fields->setFooterWidget(disclosure_);
    details->addSection(fields);

    outcomeSection_ = new SettingsSection();
    outcomeSection_->setObjectName(QStringLiteral("feedback.outcome"));
    outcomeText_ = new DesignLabel(QString(), VLFont::body);
    outcomeText_->setObjectName(QStringLiteral("feedback.outcome-text"));
    outcomeText_->setWordWrap(true);
    outcomeSection_->addRow(outcomeText_);
    reference_ = new QLabel;
    reference_->setObjectName(QStringLiteral("feedback.reference"));
    reference_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = reference_->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    reference_->setFont(mono);
    referenceRow_ = new SettingsRow(QStringLiteral("Reference"), reference_);
    outcomeSection_->addRow(referenceRow_);
    auto* outcomeButtons = new QWidget;
    auto* outcomeButtonsLayout = new QHBoxLayout(outcomeButtons);
    outcomeButtonsLayout->setContentsMargins(0, 0, 0, 0);
    emailInstead_ = new QPushButton(QStringLiteral("Email Instead"));
    emailInstead_->setObjectName(QStringLiteral("feedback.email-instead-button"));
    connect(emailInstead_, &QPushButton::clicked, this, [this] { model_->emailInstead(); });
    outcomeButtonsLayout->addWidget(emailInstead_);
    copyReport_ = new QPushButton(QStringLiteral("Copy Report"));
    copyReport_->setObjectName(QStringLiteral("feedback.copy-report-button"));
    connect(copyReport_, &QPushButton::clicked, this, [this] { model_->copyReport(); });
    outcomeButtonsLayout->addWidget(copyReport_);
    outcomeButtonsLayout->addStretch(1);
    outcomeSection_->addRow(outcomeButtons);
    details->addSection(outcomeSection_);
    layout->addWidget(details, 1);

    model_->setOnChange([this] { refresh(); });
    refresh();
}

FeedbackWindow::~FeedbackWindow() {
    model_->setOnChange(nullptr);
    // Sheets over the window go first, while the model they report to is still here.
    qDeleteAll(findChildren<QDialog*>(Qt::FindDirectChildrenOnly));
}

std::vector<std::filesystem::path> FeedbackWindow::chooseScreenshotsWithPanel(QWidget* parent) {
    const std::filesystem::path pictures(
        QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toStdString());
    const QStringList files = QFileDialog::getOpenFileNames(parent, QStringLiteral("Attach Screenshot"),
                                                            FileDialogStartFolder::folder(pictures),
                                                            QStringLiteral("Images (*.png *.jpg *.jpeg)"));
    std::vector<std::filesystem::path> paths;
    for (const QString& file : files) paths.emplace_back(file.toStdString());
    return paths;
}

void FeedbackWindow::attachScreenshots() {
    const auto choose = sources_.chooseScreenshots ? sources_.chooseScreenshots : &FeedbackWindow::chooseScreenshotsWithPanel;
    const auto files = choose(this);
    if (files.empty()) return;
    model_->addScreenshots(files);
}

void FeedbackWindow::previewDiagnostics() {
    if (!model_->beginDiagnosticsPreview()) return;
    if (sources_.openDiagnosticsPreview) {
        // The preview builds its own report in a sheet over this window; the
        // flag stays set until that sheet is gone.
        const auto before = findChildren<QDialog*>(Qt::FindDirectChildrenOnly);
        sources_.openDiagnosticsPreview(this);
        for (QDialog* sheet : findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
            if (before.contains(sheet)) continue;
            connect(sheet, &QDialog::finished, this, [this] { model_->diagnosticsPreviewClosed(); });
            connect(sheet, &QObject::destroyed, this, [this] { model_->diagnosticsPreviewClosed(); });
            return;
        }
        Logger("Feedback").error("The diagnostics preview opened no sheet over the feedback window");
        model_->diagnosticsPreviewClosed();
        return;
    }
    Logger("Feedback").error("Preview was pressed, but this build has no diagnostics export sheet");
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Diagnostics report"),
                                QStringLiteral("The diagnostics preview isn't available"), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("feedback.preview-unavailable-alert"));
    box->setInformativeText(QStringLiteral("This build of Velmora has no diagnostics export sheet to show it in."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QObject::destroyed, this, [this] { model_->diagnosticsPreviewClosed(); });
    box->open();
}

void FeedbackWindow::rebuildAttachments() {
    while (QLayoutItem* item = attachmentLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto& attachments = model_->attachments();
    for (std::size_t i = 0; i < attachments.size(); ++i) {
        const QString name = QString::fromStdString(attachments[i].fileName);
        auto* remove = new QPushButton(QStringLiteral("Remove"));
        remove->setObjectName(QStringLiteral("feedback.remove-attachment-button"));
        remove->setAccessibleName(QStringLiteral("Remove ") + name);
        connect(remove, &QPushButton::clicked, this, [this, i] { model_->removeAttachment(i); });
        auto* row = new SettingsRow(name, std::nullopt, std::nullopt, QStringLiteral("photo"), remove);
        row->setObjectName(QStringLiteral("feedback.attachment"));
        attachmentLayout_->addWidget(row);
    }
    attachmentList_->setVisible(!attachments.empty());
    shownAttachments_ = attachments.size();
}

void FeedbackWindow::refresh() {
    refreshing_ = true;
    const auto& model = *model_;
    const bool busy = model.busy();
    const QString message = QString::fromStdString(model.message());
    if (editor_->toPlainText() != message) editor_->setPlainText(message);
    editor_->setPlaceholderText(QString::fromStdString(model.placeholder()));
    editor_->setReadOnly(busy);
    const auto notice = model.serviceNotice();
    serviceNotice_->setVisible(notice.has_value());
    if (notice) serviceNotice_->setText(QString::fromStdString(*notice));

    const auto& presets = FeedbackPresets::all();
    category_->setCurrentIndex(static_cast<int>(std::find(presets.begin(), presets.end(), model.intent()) - presets.begin()));
    category_->setEnabled(!busy);
    topicRow_->setVisible(model.showsTopicRow());
    const auto& topics = FeedbackPresets::accountBillingTopics();
    const auto topicAt = std::find(topics.begin(), topics.end(), model.topic());
    if (topicAt != topics.end()) topic_->setCurrentIndex(static_cast<int>(topicAt - topics.begin()));
    topic_->setEnabled(!busy);

    const bool diagnosticsRows = model.showsDiagnosticsRows();
    diagnosticsRow_->setVisible(diagnosticsRows && model.diagnosticsAvailable());
    diagnosticsUnavailable_->setVisible(diagnosticsRows && !model.diagnosticsAvailable());
    diagnosticsSwitch_->setEnabled(!busy);
    diagnosticsSwitch_->update();
    previewRow_->setVisible(diagnosticsRows && model.includeDiagnostics() && model.diagnosticsAvailable());
    preview_->setEnabled(!busy);

    attach_->setEnabled(model.canAttachMoreScreenshots());
    if (shownAttachments_ != model.attachments().size()) rebuildAttachments();
    attachmentList_->setEnabled(!busy);

    const QString email = QString::fromStdString(model.email());
    if (email_->text() != email) email_->setText(email);
    email_->setPlaceholderText(QString::fromStdString(model.emailPrompt()));
    email_->setAccessibleName(QString::fromStdString(model.emailAccessibilityLabel()));
    email_->setEnabled(!busy);
    disclosure_->setText(QString::fromStdString(model.disclosure()));

    outcomeSection_->setVisible(model.hasOutcome());
    const auto outcome = model.outcome();
    const QString outcomeText = outcome.text ? QString::fromStdString(*outcome.text) : QString();
    if (model.hasOutcome() && outcomeText != outcomeText_->text()) {
        // A new outcome is scrolled into view once laid out: the form may be taller than the window.
        QTimer::singleShot(0, this, [this] { details_->ensureWidgetVisible(outcomeSection_, 0, 0); });
    }
    outcomeText_->setVisible(outcome.text.has_value());
    outcomeText_->setText(outcomeText);
    outcomeText_->setStyleSource(feedbackStatusStyle(outcome.style));
    referenceRow_->setVisible(outcome.reference.has_value());
    reference_->setText(outcome.reference ? QString::fromStdString(*outcome.reference) : QString());
    emailInstead_->setVisible(outcome.offersEmailInstead);
    copyReport_->setVisible(outcome.offersCopyReport);
    emailInstead_->parentWidget()->setVisible(outcome.offersEmailInstead || outcome.offersCopyReport);

    toolbarCopyReport_->setVisible(model.copyReportInToolbar() && model.phase() != FeedbackPhase::sent);
    toolbarCopyReport_->setEnabled(!busy);
    send_->setText(QString::fromStdString(model.sendButtonTitle()));
    send_->setEnabled(model.phase() == FeedbackPhase::sent || model.canSend());
    refreshing_ = false;
}

void FeedbackWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_->viewShown();
    editor_->setFocus();
}

void FeedbackWindow::hideEvent(QHideEvent* event) {
    model_->viewDisappeared();
    QWidget::hideEvent(event);
}

void FeedbackWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted()) emit closed();
}

// --- the controller ------------------------------------------------------------------

FeedbackWindowController::FeedbackWindowController(SourcesFactory makeSources,
                                                   std::function<void(std::string_view)> recordEvent)
    : makeSources_(std::move(makeSources)), recordEvent_(std::move(recordEvent)) {
    if (!recordEvent_) Logger("Feedback").notice("No usage telemetry here: opening the feedback window records no event");
}

FeedbackWindowController::~FeedbackWindowController() {
    if (window_) {
        QObject::disconnect(window_, nullptr, nullptr, nullptr);
        delete window_.data();
    }
}

void FeedbackWindowController::presentFeedbackWindow(FeedbackPreset preset) {
    if (recordEvent_) recordEvent_(FeedbackPresets::openedEvent(preset));
    if (window_) {
        window_->show();
        window_->raise();
        window_->activateWindow();
        return;
    }
    FeedbackWindow::Sources sources = makeSources_ ? makeSources_() : FeedbackWindow::Sources{};
    if (!sources.environment.main) {
        Logger("Feedback").error("The feedback window was asked for without the main executor: it cannot open");
        QMessageBox::information(nullptr, QStringLiteral("Send Feedback"),
                                 QStringLiteral("Send Feedback isn't available in this build."));
        return;
    }
    session_ = std::make_shared<FeedbackSession>();
    auto* window = new FeedbackWindow(preset, std::move(sources), session_, sendCommand_);
    window->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(window, &FeedbackWindow::closed, window, [this] { windowClosed(); });
    window_ = window;
    // Centred on the screen the user is working on and never taller than it, so its buttons
    // are not left below the screen's edge wherever the window manager would put it.
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        window->resize(window->width(), std::min(window->height(), area.height() - 80));
        window->move(area.center() - window->rect().center());
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void FeedbackWindowController::windowClosed() {
    if (session_) session_->cancel();
    sendCommand_->clear();
    session_.reset();
    window_.clear();
}

} // namespace velmora
