#pragma once

#include "app/settings/HistoryImportViewModel.hpp"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QFileDialog;
class QLabel;
class QProgressBar;
class QPushButton;

namespace velmora {

class DesignLabel;
class Executor;
class RevealableSecureField;
class SettingsHelpText;
class SymbolView;
class VLSpinner;

// The sheet in which the user imports a history export: "Choose File…", the password of a
// protected file, then the progress and a summary of what was added, already there or not kept,
// or the reason the import did not finish. A view over one HistoryImportViewModel, made once when
// the sheet is made and kept for this presentation. 460 points wide; window-modal over its
// parent's window. Escape is Cancel (which, while an import runs, stops it and keeps the sheet
// open for its outcome); Return is "Choose File…" or "Import". However the sheet goes away, a
// running action is cancelled.
class HistoryImportSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 460;
    using ModelFactory = std::function<std::shared_ptr<HistoryImportViewModel>()>;

    // What the composition root gives the live model.
    struct LiveServices {
        Executor* main = nullptr;
        // The history importer (at most 100,000 items).
        HistoryImportViewModel::Run run;
    };
    // The model the application uses: the open panel below, the default header test and the
    // composition's importer. A missing main executor gives no model, which the sheet reports.
    static ModelFactory liveModel(LiveServices services);
    // What the History & Storage pane's "Import History…" runs: a fresh sheet over the live model
    // at each opening, window-modal over `parent`, freeing itself once closed.
    static std::function<void(QWidget* parent)> opener(LiveServices services);

    // `onDismiss` runs after the sheet was closed with its own button (or Escape).
    explicit HistoryImportSheet(ModelFactory model, std::function<void()> onDismiss = {}, QWidget* parent = nullptr);
    ~HistoryImportSheet() override;

    // The open panel, not yet shown: "Import History", the two export types, one existing file.
    static QFileDialog* makeOpenPanel(QWidget* parent);
    // The live chooseFile: runs the open panel modally over the active window.
    static Task<std::optional<std::filesystem::path>> chooseWithOpenPanel();

    HistoryImportViewModel* model() const { return model_.get(); }
    QLabel* titleLabel() const { return title_; }
    QWidget* passwordPrompt() const { return prompt_; }
    DesignLabel* fileLine() const { return fileLine_; }
    RevealableSecureField* passwordField() const { return password_; }
    SettingsHelpText* problemText() const { return problem_; }
    SettingsHelpText* slowNote() const { return slowNote_; }
    QWidget* statusRow() const { return status_; }
    SymbolView* statusIcon() const { return statusIcon_; }
    VLSpinner* spinner() const { return spinner_; }
    QProgressBar* progressBar() const { return progress_; }
    DesignLabel* statusText() const { return statusText_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* importButton() const { return import_; }
    QPushButton* chooseButton() const { return choose_; }

public slots:
    // Escape and "Cancel"/"Done": cancelOrClose(); closes (then onDismiss) unless an import runs.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    void refresh();

    std::shared_ptr<HistoryImportViewModel> model_;
    std::function<void()> onDismiss_;
    bool closingByWindow_ = false;
    QLabel* title_ = nullptr;
    QWidget* prompt_ = nullptr;
    DesignLabel* fileLine_ = nullptr;
    RevealableSecureField* password_ = nullptr;
    SettingsHelpText* problem_ = nullptr;
    SettingsHelpText* slowNote_ = nullptr;
    QWidget* status_ = nullptr;
    SymbolView* statusIcon_ = nullptr;
    VLSpinner* spinner_ = nullptr;
    QProgressBar* progress_ = nullptr;
    DesignLabel* statusText_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* choose_ = nullptr;
};

} // namespace velmora
