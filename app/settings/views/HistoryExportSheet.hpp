#pragma once

#include "app/settings/HistoryExportViewModel.hpp"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QFileDialog;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace velmora {

class DesignLabel;
class Executor;
class RevealableSecureField;
class SettingsHelpText;
class SymbolView;
class UserDefaults;
class VLSpinner;

// The sheet in which the user exports the whole history: the kind of file (unless passwords are
// required), the password typed twice, then the progress and the outcome. A view over one
// HistoryExportViewModel, made once when the sheet is made and kept for this presentation; the
// model asks for the confirmation, the authentication and the destination and runs the export.
// 460 points wide; window-modal over its parent's window. Escape is Cancel, Return is Export….
// However the sheet goes away, a running export is cancelled.
class HistoryExportSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 460;
    using ModelFactory = std::function<std::shared_ptr<HistoryExportViewModel>()>;

    // What the composition root gives the live model.
    struct LiveServices {
        Executor* main = nullptr;
        // "exportRequiresPassword" is read once, when the model is made.
        UserDefaults* defaults = nullptr;
        // The device owner's fresh authentication for exporting the history.
        HistoryExportViewModel::Authorize authorize;
        // The history exporter.
        HistoryExportViewModel::Run run;
    };
    // The model the application uses: the confirmation alert and the save panel below, the
    // composition's authentication and exporter. A missing main executor or defaults store
    // gives no model, which the sheet reports.
    static ModelFactory liveModel(LiveServices services);
    // What the History & Storage pane's "Export History…" runs: a fresh sheet over the live model
    // at each opening, window-modal over `parent`, freeing itself once closed.
    static std::function<void(QWidget* parent)> opener(LiveServices services);

    // `onDismiss` runs when the user closes the sheet with its own button (or Escape).
    explicit HistoryExportSheet(ModelFactory model, std::function<void()> onDismiss = {}, QWidget* parent = nullptr);
    ~HistoryExportSheet() override;

    // The confirmation alert, not yet shown: warning style, "Export" (which Return does not
    // press) then "Cancel" (Escape).
    static QMessageBox* makeConfirmationAlert(bool isProtected, QWidget* parent);
    static QPushButton* confirmationExportButton(const QMessageBox& alert);
    // The save panel, not yet shown: "Export History", the suggested name, only the one type.
    static QFileDialog* makeSavePanel(const std::string& suggestedName, bool isProtected, QWidget* parent);
    // The chosen path with the type's extension (added when the user typed another one).
    static std::filesystem::path withExportExtension(std::filesystem::path chosen, bool isProtected);
    // The live confirm and chooseDestination: each runs its window modally over the active window.
    static Task<bool> confirmWithAlert(bool isProtected);
    static Task<std::optional<std::filesystem::path>> chooseWithSavePanel(std::string suggestedName, bool isProtected);

    HistoryExportViewModel* model() const { return model_.get(); }
    QLabel* titleLabel() const { return title_; }
    QWidget* kindPicker() const { return picker_; }
    QRadioButton* protectedOption() const { return protectedOption_; }
    QRadioButton* plainOption() const { return plainOption_; }
    QWidget* lockLine() const { return lockLine_; }
    QWidget* protectionBlock() const { return block_; }
    QWidget* passwordFields() const { return passwordBox_; }
    RevealableSecureField* passwordField() const { return password_; }
    RevealableSecureField* confirmationField() const { return confirmation_; }
    SettingsHelpText* passwordNote() const { return note_; }
    QWidget* plainWarning() const { return plainWarning_; }
    QWidget* statusRow() const { return status_; }
    SymbolView* statusIcon() const { return statusIcon_; }
    VLSpinner* spinner() const { return spinner_; }
    QProgressBar* progressBar() const { return progress_; }
    DesignLabel* statusText() const { return statusText_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* exportButton() const { return export_; }

public slots:
    // Escape and "Cancel"/"Done": cancels a running export, calls onDismiss and closes.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    void refresh();
    void stopRunning();

    std::shared_ptr<HistoryExportViewModel> model_;
    std::function<void()> onDismiss_;
    bool closingByWindow_ = false;
    QLabel* title_ = nullptr;
    QWidget* picker_ = nullptr;
    QRadioButton* protectedOption_ = nullptr;
    QRadioButton* plainOption_ = nullptr;
    QWidget* lockLine_ = nullptr;
    QWidget* block_ = nullptr;
    QWidget* passwordBox_ = nullptr;
    RevealableSecureField* password_ = nullptr;
    RevealableSecureField* confirmation_ = nullptr;
    SettingsHelpText* note_ = nullptr;
    QWidget* plainWarning_ = nullptr;
    QWidget* status_ = nullptr;
    SymbolView* statusIcon_ = nullptr;
    VLSpinner* spinner_ = nullptr;
    QProgressBar* progress_ = nullptr;
    DesignLabel* statusText_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* export_ = nullptr;
};

} // namespace velmora
