/*
 * Shows a diagnostics report in a dialog and passes the user's choices to
 * DiagnosticsExportSheetModel. The widgets are created once by build(). After that the model
 * reports its changes through one callback, and refresh() copies the whole state onto the widgets,
 * showing the failure text, the report or the progress bar according to the phase. The buttons
 * call the model and do not touch the widgets themselves, so what they change becomes visible
 * through the same callback.
 */
#include "app/settings/views/DiagnosticsExportSheet.hpp"

#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "platform/qt/FileDialogStartFolder.hpp"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

QString diagnosticsQString(const std::string& text) { return QString::fromStdString(text); }

} // namespace

DiagnosticsExportSheet::DiagnosticsExportSheet(DiagnosticsExportSheetModel::Environment environment,
                                               std::function<void()> onDismiss, QWidget* parent)
    : QDialog(parent), model_(std::make_unique<DiagnosticsExportSheetModel>(std::move(environment))),
      onDismiss_(std::move(onDismiss)) {
    setObjectName("diagnostics.export-sheet");
    setWindowTitle(QStringLiteral("Export diagnostics"));
    setWindowModality(Qt::WindowModal);
    setModal(true);
    // The default destination chooser runs a modal file panel and blocks in a nested event loop
    // until it closes. Cancelling, or accepting with no file selected, gives nothing. The
    // unique_ptr destroys the panel after each use, so panels do not pile up as children of the
    // parent.
    chooseSaveDestination = [](QWidget* parent) -> std::optional<std::filesystem::path> {
        std::unique_ptr<QFileDialog> panel(makeSavePanel(parent));
        if (panel->exec() != QDialog::Accepted || panel->selectedFiles().isEmpty()) return std::nullopt;
        return std::filesystem::path(panel->selectedFiles().constFirst().toStdString());
    };
    // The order matters here. refresh() dereferences the widgets, so build() comes before the
    // callback is set. The first refresh() shows the starting phase, and load() comes last so that
    // a change it reports finds both the widgets and the callback ready.
    build();
    model_->setOnChange([this] { refresh(); });
    refresh();
    model_->load();
}

// Takes the callback back before the members are destroyed, so that the model cannot call
// refresh() on a sheet that is being torn down.
DiagnosticsExportSheet::~DiagnosticsExportSheet() { model_->setOnChange(nullptr); }

// Returns a new panel for the caller to run. The parent, if there is one, would delete it in the
// end, but the caller may delete it sooner.
QFileDialog* DiagnosticsExportSheet::makeSavePanel(QWidget* parent) {
    auto* panel = new QFileDialog(parent, QString::fromUtf8(DiagnosticsExportSheetModel::saveTitle));
    panel->setObjectName("diagnostics.save-panel");
    panel->setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile accepts a name that does not exist yet, which saving a new report needs.
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setNameFilter(QStringLiteral("JSON (*.json)"));
    // Added when the typed name has no suffix: "report" becomes "report.json".
    panel->setDefaultSuffix(QStringLiteral("json"));
    panel->setOption(QFileDialog::ShowDirsOnly, false);
    FileDialogStartFolder::apply(*panel);
    panel->selectFile(QString::fromUtf8(DiagnosticsExportSheetModel::suggestedFileName));
    panel->setWindowModality(Qt::ApplicationModal);
    return panel;
}

void DiagnosticsExportSheet::build() {
    setMinimumSize(DesignStyle::points(minimumSheetWidth), DesignStyle::points(minimumSheetHeight));
    // Wide enough that a save failure beside the four buttons reads in two lines.
    resize(DesignStyle::points(680), DesignStyle::points(minimumSheetHeight + 40));
    auto* layout = new QVBoxLayout(this);
    const int padding = DesignStyle::points(24);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(DesignStyle::points(16));

    auto* header = new QVBoxLayout;
    header->setSpacing(DesignStyle::points(4));
    auto* title = new SettingsSheetTitle(QString::fromUtf8(DiagnosticsExportSheetModel::title), this);
    title->setObjectName("diagnostics.title");
    header->addWidget(title);
    auto* introduction = new SettingsBodyText(QString::fromUtf8(DiagnosticsExportSheetModel::introduction), true, this);
    introduction->setWordWrap(true);
    header->addWidget(introduction);
    layout->addLayout(header);

    // The failure text, the report and the progress bar share this minimum height and the same
    // stretch. Only the one for the current phase is visible, so the dialog keeps its shape when
    // they change places.
    const int bodyHeight = DesignStyle::points(200);
    failure_ = new SettingsBodyText(QString(), true, this);
    failure_->setObjectName("diagnostics.failure-message");
    failure_->setAlignment(Qt::AlignCenter);
    failure_->setWordWrap(true);
    failure_->setMinimumHeight(bodyHeight);
    layout->addWidget(failure_, 1);

    report_ = new QPlainTextEdit(this);
    report_->setObjectName("diagnostics.report-text");
    report_->setAccessibleName(QStringLiteral("Diagnostics report"));
    report_->setReadOnly(true);
    // setReadOnly() replaces the interaction flags with mouse selection alone, so keyboard
    // selection has to be added after it.
    report_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    report_->setLineWrapMode(QPlainTextEdit::NoWrap);
    report_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    report_->setFont(DesignStyle::font(VLFont::helpMonospaced));
    report_->setMinimumHeight(bodyHeight);
    report_->document()->setDocumentMargin(DesignStyle::points(8));
    report_->setFrameShape(QFrame::NoFrame);
    // The dot in the object name is escaped because a style sheet would otherwise read what
    // follows it as a class selector and the rule would not match.
    report_->setStyleSheet(QStringLiteral("QPlainTextEdit#diagnostics\\.report-text { background: palette(base); "
                                          "border-radius: %1px; }")
                               .arg(DesignStyle::points(6)));
    layout->addWidget(report_, 1);

    progress_ = new QProgressBar(this);
    progress_->setObjectName("diagnostics.progress");
    // An empty range turns the bar into a busy indicator, which suits work whose length is not
    // known.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setMinimumHeight(bodyHeight);
    progress_->setAccessibleName(QStringLiteral("Building the report"));
    layout->addWidget(progress_, 1);

    crashNote_ = new SettingsHelpText(QString(), this);
    crashNote_->setObjectName("diagnostics.crash-reports-note");
    layout->addWidget(crashNote_);

    auto* disclosure = new QWidget(this);
    disclosure->setObjectName("diagnostics.exclusions");
    auto* disclosureLayout = new QVBoxLayout(disclosure);
    disclosureLayout->setContentsMargins(0, 0, 0, 0);
    disclosureLayout->setSpacing(DesignStyle::points(4));
    disclosureLayout->addWidget(
        new DesignLabel(QString::fromUtf8(DiagnosticsExportSheetModel::neverIncludedHeading), VLFont::helpEmphasis, {},
                        disclosure));
    disclosureLayout->addWidget(
        new SettingsHelpText(QString::fromUtf8(DiagnosticsExportSheetModel::neverIncludedText), disclosure));
    auto* crashesHeading = new DesignLabel(QString::fromUtf8(DiagnosticsExportSheetModel::crashesHeading),
                                           VLFont::helpEmphasis, {}, disclosure);
    crashesHeading->setContentsMargins(0, DesignStyle::points(4), 0, 0);
    disclosureLayout->addWidget(crashesHeading);
    disclosureLayout->addWidget(
        new SettingsHelpText(QString::fromUtf8(DiagnosticsExportSheetModel::crashesText), disclosure));
    layout->addWidget(disclosure);

    auto* footer = new QHBoxLayout;
    footerMessage_ = new SettingsHelpText(QString(), this);
    footerMessage_->setObjectName("diagnostics.footer-message");
    // Room for two lines of text and 2 pixels more: a line spacing of 15 gives a limit of 32. A
    // long message therefore cannot push the footer taller.
    footerMessage_->setMaximumHeight(footerMessage_->fontMetrics().lineSpacing() * 2 + 2);
    footerMessage_->setMinimumWidth(DesignStyle::points(200));
    footerMessage_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    footer->addWidget(footerMessage_, 1);
    done_ = new QPushButton(QStringLiteral("Done"), this);
    done_->setObjectName("diagnostics.done-button");
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // then take Return. Switching it off for Done, Copy and Email leaves Return with Save….
    done_->setAutoDefault(false);
    copy_ = new QPushButton(QStringLiteral("Copy"), this);
    copy_->setObjectName("diagnostics.copy-button");
    copy_->setAutoDefault(false);
    email_ = new QPushButton(QStringLiteral("Email to Support…"), this);
    email_->setObjectName("diagnostics.email-support-button");
    email_->setAutoDefault(false);
    save_ = new QPushButton(QStringLiteral("Save…"), this);
    save_->setObjectName("diagnostics.save-button");
    save_->setDefault(true);
    for (auto* button : {done_, copy_, email_, save_}) footer->addWidget(button);
    layout->addLayout(footer);

    // Done goes through reject(), the same path Escape takes, so onDismiss_ runs for both.
    connect(done_, &QPushButton::clicked, this, &DiagnosticsExportSheet::reject);
    connect(copy_, &QPushButton::clicked, this, [this] { model_->copyReport(); });
    connect(email_, &QPushButton::clicked, this, [this] { model_->emailSupport(); });
    connect(save_, &QPushButton::clicked, this, [this] {
        // The state is checked again at the click, before a panel opens. The chooser is a public,
        // replaceable function, and calling an empty std::function would throw.
        if (!model_->canCopyOrSave() || !chooseSaveDestination) return;
        // The optional is passed on as it is, so saveReport() is also called, with no path, when
        // the user cancels.
        model_->saveReport(chooseSaveDestination(this));
    });
}

// Brings every changing widget in line with the model. It keeps no state of its own, so it can run
// any number of times, but it needs the widgets that build() creates.
void DiagnosticsExportSheet::refresh() {
    const auto phase = model_->phase();
    failure_->setVisible(phase == DiagnosticsExportSheetModel::Phase::failed);
    report_->setVisible(phase == DiagnosticsExportSheetModel::Phase::shown);
    progress_->setVisible(phase == DiagnosticsExportSheetModel::Phase::building);
    // The text is replaced only when there is a message. An older one may remain in the label,
    // which is hidden outside the failed phase.
    if (const auto& message = model_->failureMessage()) failure_->setText(diagnosticsQString(*message));
    // setPlainText() would drop the user's selection and scroll position. The comparison avoids
    // that when a change concerns something else, such as the title of the Copy button.
    if (const auto& text = model_->encoded(); text && report_->toPlainText().toStdString() != *text) {
        report_->setPlainText(diagnosticsQString(*text));
    }
    crashNote_->setText(diagnosticsQString(model_->crashReportsNote()));
    crashNote_->setVisible(!model_->crashReportsNote().empty());
    // A save error takes precedence over the status message. With neither, the footer line is
    // emptied.
    const auto& footerText = model_->saveErrorMessage() ? model_->saveErrorMessage() : model_->statusMessage();
    footerMessage_->setText(footerText ? diagnosticsQString(*footerText) : QString());
    copy_->setText(diagnosticsQString(model_->copyButtonTitle()));
    copy_->setEnabled(model_->canCopyOrSave());
    save_->setEnabled(model_->canCopyOrSave());
}

// Done, Escape and closing the window all arrive here, as QDialog turns the last two into
// reject(). onDismiss_ runs first, while the dialog is still open; code that ends the dialog
// through accept() would not run it.
void DiagnosticsExportSheet::reject() {
    if (onDismiss_) onDismiss_();
    QDialog::reject();
}

} // namespace velmora
