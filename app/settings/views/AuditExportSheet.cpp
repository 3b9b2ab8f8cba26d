/*
 * Shows the audit export form and keeps it in step with a shared model. The controls write the
 * user's choices into the model, and refresh() reads the model and the exporter back into the
 * labels, row visibility and Export button. Export spawns a coroutine on the main executor that
 * co-owns model and exporter, so the work does not depend on the sheet staying open. The model
 * asks for the destination through a callback that opens the save dialog over this sheet.
 */
#include "app/settings/views/AuditExportSheet.hpp"

#include "app/settings/AuditExportSheetModel.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/VLTextStyles.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "platform/qt/FileDialogStartFolder.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The length is passed explicitly because a string_view need not end in a null character.
QString auditSheetText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Runs the sheet's export holding its model and the exporter, so that an export outliving the
// sheet ends safely; the sheet is told only while it still exists.
Task<void> runAuditSheetExport(std::shared_ptr<AuditExportSheetModel> model, std::shared_ptr<AuditLogExporter> exporter,
                               QPointer<AuditExportSheet> sheet, std::function<void()> finished) {
    // Both shared pointers are coroutine parameters, so they live in its frame across the
    // suspension. The exporter has to be held separately because the model was given only a raw
    // pointer to it.
    auto exporting = model->performExport();
    co_await std::move(exporting);
    exporter.reset();
    // The QPointer turns null when the sheet is destroyed, which may have happened during the
    // await.
    if (sheet) finished();
}

QWidget* auditSheetStatusRow(std::string_view symbol, DynamicColor color, DesignLabel* text) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SymbolView(symbol, VLFont::body, [color](const DesignEnvironment&) { return ForegroundStyle::of(color); }));
    // The stretch gives the text all the width the symbol leaves, which the wrapping error label
    // needs to break its lines sensibly.
    layout->addWidget(text, 1);
    return row;
}

} // namespace

AuditExportSheet::AuditExportSheet(Sources sources, QWidget* parent) : QDialog(parent), sources_(std::move(sources)) {
    setWindowTitle("Export Audit Report");
    setModal(true);
    setFixedWidth(420);
    AuditExportSheetModel::Environment environment;
    // A raw pointer: the sheet's sources_ keeps the exporter alive while the sheet exists, and a
    // running export holds its own share.
    environment.exporter = sources_.exporter.get();
    environment.clock = sources_.clock;
    environment.organizationId = sources_.organizationId;
    environment.chooseDestination = [this](const std::string& name) { return chooseDestination(name); };
    model_ = std::make_shared<AuditExportSheetModel>(std::move(environment));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);
    auto* title = new DesignLabel("Export Audit Report", VLFont::sheetTitle);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);

    auto* form = new QFormLayout;
    format_ = new QComboBox;
    for (const auto format : allAuditExportFormats) format_->addItem(auditSheetText(rawValue(format)));
    // The enum's numeric value is used as the row index, so allAuditExportFormats must list the
    // formats in the order of their values, starting at 0. Otherwise the box would show one format
    // while the model holds another. The framework box below relies on the same match.
    format_->setCurrentIndex(static_cast<int>(model_->format));
    form->addRow("Format", format_);
    framework_ = new QComboBox;
    for (const auto framework : allAuditComplianceFrameworks) framework_->addItem(auditSheetText(rawValue(framework)));
    framework_->setCurrentIndex(static_cast<int>(model_->framework));
    form->addRow("Framework", framework_);
    frameworkRow_ = framework_;
    days_ = new QSpinBox;
    // The range has to come before the value: a spin box clamps to its current range, 0 to 99 by
    // default, so a larger day count set first would be cut to 99.
    days_->setRange(AuditExportSheetModel::minimumDays, AuditExportSheetModel::maximumDays);
    days_->setSingleStep(1);
    days_->setValue(model_->days());
    period_ = new DesignLabel(auditSheetText(model_->periodText()), VLFont::body);
    form->addRow(period_, days_);
    integrity_ = new QCheckBox("Include integrity verification");
    integrity_->setChecked(model_->includeIntegrity);
    form->addRow(integrity_);
    layout->addLayout(form);

    result_ = new DesignLabel(QString(), VLFont::body);
    resultRow_ = auditSheetStatusRow("checkmark.circle.fill", VLStatus::positive, result_);
    layout->addWidget(resultRow_);
    error_ = new DesignLabel(QString(), VLFont::help);
    error_->setWordWrap(true);
    errorRow_ = auditSheetStatusRow("exclamationmark.triangle.fill", VLStatus::critical, error_);
    layout->addWidget(errorRow_);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton("Cancel");
    cancel->setAutoDefault(false);
    export_ = new BrandProminentButton("Export");
    export_->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(export_);
    layout->addLayout(buttons);

    // The connections are made after the initial values are set, so filling the controls does not
    // write back into the model or call refresh() on a half-built sheet.
    connect(format_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The row maps straight back to the array entry. at() throws for an index outside the
        // array, including the -1 that an emptied box would report.
        model_->format = allAuditExportFormats.at(static_cast<std::size_t>(index));
        refresh();
    });
    connect(framework_, &QComboBox::currentIndexChanged, this, [this](int index) {
        model_->framework = allAuditComplianceFrameworks.at(static_cast<std::size_t>(index));
    });
    connect(days_, &QSpinBox::valueChanged, this, [this](int value) {
        // The model takes the new count first, because refresh() then rebuilds the period label
        // from it.
        model_->setDays(value);
        refresh();
    });
    connect(integrity_, &QCheckBox::toggled, this, [this](bool on) { model_->includeIntegrity = on; });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(export_, &QPushButton::clicked, this, [this] { startExport(); });
    if (sources_.main && sources_.exporter) {
        QPointer<AuditExportSheet> self(this);
        // Follows the exporter's own flag, so the Export button also reacts to an export this
        // sheet did not start. Notifications arrive on the main executor, where widgets may be
        // touched, and the QPointer drops one that arrives after the sheet is gone.
        exportingWatch_ = sources_.exporter->isExporting.subscribe(*sources_.main, [self](const bool&) {
            if (self) self->refresh();
        });
    }
    // Brings the finished layout to its first state; the result and error rows show only if the
    // model already has something for them.
    refresh();
}

AuditExportSheet::~AuditExportSheet() = default;

// Can be called at any time after the layout is built, and repeatedly, since it derives everything
// from current state and keeps none of its own.
void AuditExportSheet::refresh() {
    const bool showsFramework = model_->showsFramework();
    // Item 1 of the outer layout is the form, after the title at 0. Inserting anything above the
    // form shifts that index, the cast then yields null and the framework row silently stops
    // following the format. Hiding through the form takes the row's "Framework" label along with
    // the box.
    if (auto* form = qobject_cast<QFormLayout*>(layout()->itemAt(1)->layout())) form->setRowVisible(frameworkRow_, showsFramework);
    period_->setText(auditSheetText(model_->periodText()));
    const auto& result = model_->exportResult();
    resultRow_->setVisible(result.has_value());
    if (result) result_->setText(auditSheetText(AuditExportSheetModel::resultText(*result)));
    const auto& error = model_->exportError();
    errorRow_->setVisible(error.has_value());
    if (error) error_->setText(auditSheetText(*error));
    // Two conditions block a second export: the exporter being busy for anyone, and this sheet's
    // own model still running.
    export_->setEnabled(!sources_.exporter->isExporting.get() && !model_->isRunning());
    // Rows may just have appeared or gone. The width is fixed at 420, so only the height adapts.
    adjustSize();
}

void AuditExportSheet::startExport() {
    if (!sources_.main) {
        // Written directly to the label, not to the model, so the next refresh() replaces or hides
        // this message according to the model's own error.
        error_->setText("The export cannot start: the settings window has no main executor.");
        errorRow_->setVisible(true);
        return;
    }
    QPointer<AuditExportSheet> self(this);
    // The callback's refresh, run after the export has ended, is what puts its result or error on
    // screen.
    spawn(*sources_.main, runAuditSheetExport(model_, sources_.exporter, self, [self] {
              if (self) self->refresh();
          }));
    refresh();
}

// Runs the dialog modally and returns only once the user has answered. Cancelling, or accepting
// with nothing selected, gives nullopt; otherwise the first selected path is returned.
std::optional<std::filesystem::path> AuditExportSheet::chooseDestination(const std::string& suggestedName) {
    QFileDialog panel(this, "Save Audit Report");
    panel.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile accepts a name that does not exist yet, as a new report's usually does not.
    panel.setFileMode(QFileDialog::AnyFile);
    FileDialogStartFolder::apply(panel);
    panel.selectFile(QString::fromStdString(suggestedName));
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(panel.selectedFiles().constFirst().toStdString());
}

} // namespace velmora
