#pragma once

#include "app/settings/DiagnosticsExportSheetModel.hpp"

#include <QDialog>

#include <functional>
#include <memory>

class QFileDialog;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace velmora {

class SettingsBodyText;
class SettingsHelpText;

// "Export diagnostics": the report built on this computer, shown before
// anything leaves it, with Done, Copy, Email to Support… and Save…. A view
// over one DiagnosticsExportSheetModel; at least 560 × 520 points,
// window-modal over the settings window. Escape is Done, Return is Save….
class DiagnosticsExportSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int minimumSheetWidth = 560;
    static constexpr int minimumSheetHeight = 520;

    // `onDismiss` runs when Done (or Escape) closes the sheet.
    explicit DiagnosticsExportSheet(DiagnosticsExportSheetModel::Environment environment,
                                    std::function<void()> onDismiss = {}, QWidget* parent = nullptr);
    ~DiagnosticsExportSheet() override;

    // The save panel, not yet shown: "Save Diagnostics", the suggested name, JSON only.
    static QFileDialog* makeSavePanel(QWidget* parent);
    // The panel the Save… button runs; tests replace it. Gives the chosen path or nothing.
    std::function<std::optional<std::filesystem::path>(QWidget* parent)> chooseSaveDestination;

    DiagnosticsExportSheetModel& model() { return *model_; }
    QPlainTextEdit* reportText() const { return report_; }
    QPushButton* doneButton() const { return done_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* emailButton() const { return email_; }
    QPushButton* saveButton() const { return save_; }

    void reject() override;

private:
    void build();
    void refresh();

    std::unique_ptr<DiagnosticsExportSheetModel> model_;
    std::function<void()> onDismiss_;
    SettingsBodyText* failure_ = nullptr;
    QPlainTextEdit* report_ = nullptr;
    QProgressBar* progress_ = nullptr;
    SettingsHelpText* crashNote_ = nullptr;
    SettingsHelpText* footerMessage_ = nullptr;
    QPushButton* done_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* email_ = nullptr;
    QPushButton* save_ = nullptr;
};

} // namespace velmora
