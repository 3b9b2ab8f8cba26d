/*
 * Runs the import dialog as a view over one HistoryImportViewModel. build() makes the widgets
 * once; after that refresh() reads the model's phase and shows, hides and fills them, so the sheet
 * keeps no import state of its own. Clicks and typed text go into the model, and its change
 * callback leads back to refresh(). That callback is installed after build(), because refresh()
 * needs the widgets, and removed before the sheet is destroyed. reject(), hideEvent() and the
 * destructor each ask the model, if there is one, to cancel or close.
 */
#include "app/settings/views/HistoryImportSheet.hpp"

#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/RevealableSecureField.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/qt/FileDialogStartFolder.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace velmora {

namespace {

constexpr int importSheetSpacing = 14;
constexpr int importSheetPadding = 20;
constexpr int importBlockSpacing = 8;

QString importQString(const std::string& text) { return QString::fromStdString(text); }

} // namespace

// The services are captured by value, so the factory can be kept and called again, and each call
// makes a new model. The lambda is not mutable, so services.run cannot be moved out and is still
// there for the next opening.
HistoryImportSheet::ModelFactory HistoryImportSheet::liveModel(LiveServices services) {
    return [services = std::move(services)]() -> std::shared_ptr<HistoryImportViewModel> {
        if (!services.main) return nullptr;
        return std::make_shared<HistoryImportViewModel>(
            *services.main, [] { return chooseWithOpenPanel(); }, services.run);
    };
}

// One factory serves every opening, while the model itself is made in the sheet's constructor.
// open() returns at once, so nothing here waits for the import. No pointer to the sheet is kept,
// which is why it has to delete itself.
std::function<void(QWidget*)> HistoryImportSheet::opener(LiveServices services) {
    return [model = liveModel(std::move(services))](QWidget* parent) {
        auto* sheet = new HistoryImportSheet(model, {}, parent);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    };
}

HistoryImportSheet::HistoryImportSheet(ModelFactory model, std::function<void()> onDismiss, QWidget* parent)
    : QDialog(parent), onDismiss_(std::move(onDismiss)) {
    if (model) model_ = model();
    if (!model_) {
        // Shown in the sheet as well: "Choose File…" stays off and says why.
        Logger("HistoryImportSheet").error("The import sheet was opened without its model");
    }
    setObjectName("storage.import-sheet");
    setWindowTitle(QStringLiteral("Import history"));
    // setModal(true) picks application modality only when no modality is set yet, so setting
    // window modality first keeps the other windows usable.
    setWindowModality(Qt::WindowModal);
    setModal(true);
    build();
    if (model_) model_->setOnChange([this] { refresh(); });
    refresh();
}

// The callback is cleared first: cancelling may change the phase, and refresh() must not run on a
// sheet that is being destroyed.
HistoryImportSheet::~HistoryImportSheet() {
    if (model_) {
        model_->setOnChange(nullptr);
        model_->cancelOrClose();
    }
}

// Makes the phase-dependent parts without deciding which are visible; refresh() does that. The
// width is fixed and the height left free, so adjustSize() can fit the sheet to whatever is shown.
void HistoryImportSheet::build() {
    setFixedWidth(sheetWidth);
    auto* layout = new QVBoxLayout(this);
    const int padding = DesignStyle::points(importSheetPadding);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(DesignStyle::points(importSheetSpacing));

    title_ = new SettingsSheetTitle(QStringLiteral("Import history"), this);
    title_->setObjectName("storage.import-title");
    layout->addWidget(title_);
    auto* body = new SettingsBodyText(QStringLiteral("Adds the items, pins and snippets in a Velmora export to this "
                                                     "computer's history. Items already here are skipped."),
                                      true, this);
    body->setWordWrap(true);
    layout->addWidget(body);

    prompt_ = new QWidget(this);
    prompt_->setObjectName("storage.import-password-prompt");
    auto* promptLayout = new QVBoxLayout(prompt_);
    promptLayout->setContentsMargins(0, 0, 0, 0);
    promptLayout->setSpacing(DesignStyle::points(importBlockSpacing));
    fileLine_ = new DesignLabel(QString(), VLFont::body, {}, prompt_);
    fileLine_->setObjectName("storage.import-file-line");
    fileLine_->setWordWrap(true);
    password_ = new RevealableSecureField(QStringLiteral("Password"), prompt_);
    password_->setObjectName("storage.import-password");
    problem_ = new SettingsHelpText(QString(), prompt_);
    problem_->setObjectName("storage.import-password-problem");
    promptLayout->addWidget(fileLine_);
    promptLayout->addWidget(password_);
    promptLayout->addWidget(problem_);
    // textEdited fires for the user's typing but not for setText(), so refresh() can write the
    // model's password into the field without it coming back here.
    connect(password_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_->setPassword(text.toStdString()); });
    layout->addWidget(prompt_);
    slowNote_ = new SettingsHelpText(QString(), this);
    slowNote_->setObjectName("storage.import-slow-note");
    slowNote_->setWordWrap(true);
    layout->addWidget(slowNote_);

    status_ = new QWidget(this);
    status_->setObjectName("storage.import-status");
    auto* statusLayout = new QVBoxLayout(status_);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(DesignStyle::points(6));
    auto* statusLine = new QWidget(status_);
    auto* lineLayout = new QHBoxLayout(statusLine);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    lineLayout->setSpacing(DesignStyle::points(6));
    spinner_ = new VLSpinner(statusLine);
    statusIcon_ = new SymbolView("checkmark.circle", VLFont::body, {}, statusLine);
    statusText_ = new DesignLabel(QString(), VLFont::body, {}, statusLine);
    statusText_->setObjectName("storage.import-status-text");
    statusText_->setWordWrap(true);
    statusText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lineLayout->addWidget(spinner_, 0, Qt::AlignTop);
    lineLayout->addWidget(statusIcon_, 0, Qt::AlignTop);
    lineLayout->addWidget(statusText_, 1);
    progress_ = new QProgressBar(status_);
    progress_->setObjectName("storage.import-progress");
    progress_->setTextVisible(false);
    statusLayout->addWidget(progress_);
    statusLayout->addWidget(statusLine);
    layout->addWidget(status_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(DesignStyle::points(8));
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName("storage.import-cancel-button");
    // Buttons in a QDialog are auto-default, and such a button takes over Return when it has the
    // focus. With that off on all three, the setDefault() calls in refresh() decide.
    cancel_->setAutoDefault(false);
    import_ = new QPushButton(QStringLiteral("Import"), this);
    import_->setObjectName("storage.import-button");
    import_->setAutoDefault(false);
    choose_ = new QPushButton(QStringLiteral("Choose File…"), this);
    choose_->setObjectName("storage.import-choose-button");
    choose_->setAutoDefault(false);
    buttons->addWidget(cancel_);
    buttons->addWidget(import_);
    buttons->addWidget(choose_);
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &HistoryImportSheet::reject);
    connect(import_, &QPushButton::clicked, this, [this] {
        if (model_) model_->start(HistoryImportViewModel::submitPasswordAction());
    });
    connect(choose_, &QPushButton::clicked, this, [this] {
        if (model_) model_->start(HistoryImportViewModel::chooseAndImportAction());
    });
}

// Can be called any number of times. The optional parts are hidden first, so each branch only
// shows what its phase needs and nothing is left over from the phase before.
void HistoryImportSheet::refresh() {
    using Model = HistoryImportViewModel;
    spinner_->hide();
    progress_->hide();
    statusIcon_->hide();
    slowNote_->hide();
    if (!model_) {
        prompt_->hide();
        import_->hide();
        choose_->setEnabled(false);
        statusIcon_->setSymbolName("xmark.octagon");
        statusIcon_->show();
        statusText_->setText(QStringLiteral("Importing isn't available here."));
        status_->show();
        adjustSize();
        return;
    }
    const Model::Phase& phase = model_->phase();
    const auto* prompt = std::get_if<Model::NeedsPassword>(&phase);
    const bool finished = std::holds_alternative<Model::Finished>(phase);

    // Worked out before setVisible() changes the answer. isVisibleTo() works even while the sheet
    // itself is not on screen yet. Focus moves only when the prompt goes from hidden to shown, so
    // later refreshes do not pull it away from another control.
    const bool promptAppears = prompt != nullptr && !prompt_->isVisibleTo(this);
    prompt_->setVisible(prompt != nullptr);
    // The password is what the sheet now waits for.
    if (promptAppears) password_->setFocus();
    if (prompt) {
        fileLine_->setText(importQString(Model::protectedFileText(prompt->file)));
        problem_->setVisible(prompt->problem.has_value());
        problem_->setText(prompt->problem ? importQString(*prompt->problem) : QString());
    }
    if (const auto note = model_->slowStepNote()) {
        slowNote_->setText(importQString(*note));
        slowNote_->show();
    }
    const QString password = importQString(model_->password());
    // setText() moves the cursor to the end, so an equal text is left alone; otherwise a refresh
    // during typing in the middle of the password would make the cursor jump.
    if (password_->text() != password) password_->setText(password);

    if (const auto* progress = std::get_if<Model::Working>(&phase)) {
        // Without a positive total there is no fraction to show, so the spinner stands in for the
        // bar.
        if (progress->total <= 0) {
            spinner_->show();
            statusText_->setText(QStringLiteral("Checking the file…"));
        } else {
            // QProgressBar counts in int, so the 64-bit total is capped. The range is set first
            // because a value outside the current range is ignored, and done is held to total: 120
            // of 100 sets the bar to 100.
            progress_->setRange(0, static_cast<int>(std::min<std::int64_t>(progress->total, INT32_MAX)));
            progress_->setValue(static_cast<int>(std::min(progress->done, progress->total)));
            progress_->show();
            statusText_->setText(importQString(Model::progressText(progress->done, progress->total)));
        }
    } else if (const auto* done = std::get_if<Model::Finished>(&phase)) {
        statusIcon_->setSymbolName("checkmark.circle");
        statusIcon_->show();
        statusText_->setText(importQString(Model::summaryText(done->summary)));
    } else if (const auto* failure = std::get_if<Model::Failed>(&phase)) {
        statusIcon_->setSymbolName("xmark.octagon");
        statusIcon_->show();
        statusText_->setText(importQString(failure->message));
    }
    status_->setVisible(std::holds_alternative<Model::Working>(phase) || finished ||
                        std::holds_alternative<Model::Failed>(phase));

    cancel_->setText(finished ? QStringLiteral("Done") : QStringLiteral("Cancel"));
    import_->setVisible(prompt != nullptr);
    import_->setEnabled(!model_->password().empty());
    // While working the button stays in place but disabled. It is also shown after a failure, so
    // another file can be tried.
    choose_->setVisible(!prompt && !finished);
    choose_->setEnabled(!model_->isWorking());
    // Return presses the one default button the phase shows: Done once the import has finished.
    import_->setDefault(prompt != nullptr);
    choose_->setDefault(!prompt && !finished);
    cancel_->setDefault(finished);
    adjustSize();
}

// Reached from Cancel, from Escape and, through QDialog::closeEvent(), from closing the window;
// closingByWindow_ tells the last one apart. A false answer from cancelOrClose() keeps the sheet
// open for Cancel and Escape, but is ignored for a window close, which also skips onDismiss_.
void HistoryImportSheet::reject() {
    if (!model_) {
        if (!closingByWindow_ && onDismiss_) onDismiss_();
        QDialog::reject();
        return;
    }
    const bool mayClose = model_->cancelOrClose();
    if (closingByWindow_) {
        // The window is going away whatever the phase; the cancelled import ends on its own.
        QDialog::reject();
        return;
    }
    if (!mayClose) return; // the import stops; its outcome shows here
    QDialog::reject();
    if (onDismiss_) onDismiss_();
}

// QDialog::closeEvent() calls reject() and ignores the event if the dialog is still visible
// afterwards. The flag makes reject() hide it in any phase, so the close goes through.
void HistoryImportSheet::closeEvent(QCloseEvent* event) {
    closingByWindow_ = true;
    QDialog::closeEvent(event);
    closingByWindow_ = false;
}

// Covers hiding that does not pass through reject(). After a normal reject() this is a second
// cancelOrClose(), and the destructor makes another, so the model must accept repeated calls.
void HistoryImportSheet::hideEvent(QHideEvent* event) {
    if (model_) model_->cancelOrClose();
    QDialog::hideEvent(event);
}

QFileDialog* HistoryImportSheet::makeOpenPanel(QWidget* parent) {
    auto* panel = new QFileDialog(parent, QStringLiteral("Import History"));
    panel->setObjectName("storage.import-open-panel");
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setNameFilter(QStringLiteral("Velmora export (*.vxexport *.jsonl)"));
    FileDialogStartFolder::apply(*panel);
    return panel;
}

// Never suspends: exec() runs a nested event loop until the panel closes. An active modal widget
// is preferred as parent, because a panel opened over a window it blocks could end up behind it.
Task<std::optional<std::filesystem::path>> HistoryImportSheet::chooseWithOpenPanel() {
    QWidget* window = QApplication::activeModalWidget();
    if (!window) window = QApplication::activeWindow();
    if (window) {
        window->raise();
        window->activateWindow();
    }
    std::unique_ptr<QFileDialog> panel(makeOpenPanel(window));
    // Cancelling and an accepted but empty selection both give nullopt, and the unique_ptr deletes
    // the panel on either return.
    if (panel->exec() != QDialog::Accepted || panel->selectedFiles().isEmpty()) co_return std::nullopt;
    co_return std::filesystem::path(panel->selectedFiles().constFirst().toStdString());
}

} // namespace velmora
