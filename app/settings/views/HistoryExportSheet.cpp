/*
 * Shows the history export dialog as a view of a HistoryExportViewModel, and supplies the alert
 * and save panel that the live model calls for. The constructor makes the model, builds the
 * widgets once, then registers refresh() as the change callback and runs it. User edits go to the
 * model and refresh() rewrites the widgets from it, so the setters refresh() uses must not emit
 * the signals that write back to the model. Closing cancels a running export through reject(),
 * hideEvent() and the destructor, so cancelRunning() can be reached several times for one closing.
 */
#include "app/settings/views/HistoryExportSheet.hpp"

#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/RevealableSecureField.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/qt/FileDialogStartFolder.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace velmora {

namespace {

// Raw measures: build() passes each of them through DesignStyle::points before a layout gets it.
constexpr int exportSheetSpacing = 14;
constexpr int exportSheetPadding = 20;
constexpr int exportBlockSpacing = 8;
constexpr const char* exportPlainWarningText =
    "A plain file isn't encrypted. Anyone who opens it can read everything in it, including any passwords you copied. "
    "Keep it somewhere private, and delete it when you're done with it.";

QString exportQString(const std::string& text) { return QString::fromStdString(text); }

// The style draws a radio button's ring in a shade of the window colour, which all but vanishes
// in the dark appearance; these give the ring and its well a visible tone in both.
constexpr DynamicColor exportRadioRingSource{{}, RGBAColor{0.55, 0.55, 0.57, 1.0}, RGBAColor{0.66, 0.66, 0.69, 1.0}};
constexpr DynamicColor exportRadioWell{{}, RGBAColor{1.0, 1.0, 1.0, 1.0}, RGBAColor{0.25, 0.25, 0.27, 1.0}};

// A radio button that carries its ring and well colours in its own palette, under the Window and
// Base roles. The colours are resolved when they are set, so they have to be set again after each
// restyle event.
class ExportKindRadio final : public QRadioButton {
public:
    ExportKindRadio(const QString& text, QWidget* parent) : QRadioButton(text, parent) { retint(); }

protected:
    // The base class handles the event first, so the new colours are put on top of whatever it
    // changed. setPalette() in retint() sends a palette change straight back into this method, and
    // retinting_ stops that from starting another retint without end.
    bool event(QEvent* event) override {
        const bool handled = QRadioButton::event(event);
        if (DesignStyle::isRestyleEvent(event) && !retinting_) retint();
        return handled;
    }

private:
    void retint() {
        retinting_ = true;
        // Starts from a copy of the current palette so that the text and the other roles keep
        // their colours.
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, DesignStyle::resolve(exportRadioRingSource, this));
        palette.setColor(QPalette::Base, DesignStyle::resolve(exportRadioWell, this));
        setPalette(palette);
        retinting_ = false;
    }

    bool retinting_ = false;
};

// The active modal widget comes first because, while the export sheet is open, a panel must belong
// to the sheet and not to the window the sheet blocks. The result is null when the application has
// no active window, and the panel then has no parent.
QWidget* exportWindowForPanels() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return QApplication::activeWindow();
}

void bringExportWindowToFront(QWidget* window) {
    if (!window) return;
    window->raise();
    window->activateWindow();
}

// An icon beside a wrapping text, aligned to the text's first line.
QWidget* exportIconLine(std::string_view symbol, const QString& text, DesignLabel::StyleSource style,
                        SymbolView** icon = nullptr, DesignLabel** label = nullptr) {
    // Made without a parent: the layout the caller adds it to gives it one, and with that an
    // owner.
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DesignStyle::points(6));
    auto* symbolView = new SymbolView(symbol, VLFont::body, style, line);
    auto* textLabel = new DesignLabel(text, VLFont::body, style, line);
    textLabel->setWordWrap(true);
    textLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(symbolView, 0, Qt::AlignTop);
    layout->addWidget(textLabel, 1);
    if (icon) *icon = symbolView;
    if (label) *label = textLabel;
    return line;
}

} // namespace

// The returned factory keeps its own copy of the services and can be called repeatedly, each call
// giving a new model with its own copies of authorize and run. The executor and the defaults store
// are held as plain pointers, so both must still exist whenever the factory is called. The
// password requirement is read at each call, so a change to that setting shows in the next sheet
// and not in one already open.
HistoryExportSheet::ModelFactory HistoryExportSheet::liveModel(LiveServices services) {
    return [services = std::move(services)]() -> std::shared_ptr<HistoryExportViewModel> {
        if (!services.main || !services.defaults) return nullptr;
        HistoryExportViewModel::Operations operations;
        operations.confirm = [](bool isProtected) { return confirmWithAlert(isProtected); };
        operations.authorize = services.authorize;
        operations.chooseDestination = [](std::string suggestedName, bool isProtected) {
            return chooseWithSavePanel(std::move(suggestedName), isProtected);
        };
        operations.run = services.run;
        return std::make_shared<HistoryExportViewModel>(
            *services.main, HistoryExportViewModel::exportRequiresPassword(*services.defaults), std::move(operations));
    };
}

// The model factory is built once here, but it runs anew in each sheet's constructor, so no
// password or outcome carries over from an earlier opening. open() returns at once, which leaves
// nobody to delete the sheet afterwards; WA_DeleteOnClose does it.
std::function<void(QWidget*)> HistoryExportSheet::opener(LiveServices services) {
    return [model = liveModel(std::move(services))](QWidget* parent) {
        auto* sheet = new HistoryExportSheet(model, {}, parent);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    };
}

// The order matters: build() asks the model whether plain files are allowed, and refresh() uses
// the widgets build() creates without checking them. The callback is therefore registered only
// after build(), and the first refresh() is called by hand to show the model's starting state.
HistoryExportSheet::HistoryExportSheet(ModelFactory model, std::function<void()> onDismiss, QWidget* parent)
    : QDialog(parent), onDismiss_(std::move(onDismiss)) {
    if (model) model_ = model();
    if (!model_) {
        // Shown in the sheet as well: the export button stays off and says why.
        Logger("HistoryExportSheet").error("The export sheet was opened without its model");
    }
    setObjectName("storage.export-sheet");
    setWindowTitle(QStringLiteral("Export history"));
    setWindowModality(Qt::WindowModal);
    setModal(true);
    build();
    if (model_) model_->setOnChange([this] { refresh(); });
    refresh();
}

// The model is shared and may outlive the sheet, while its callback holds a bare pointer to the
// sheet. The callback is cleared before cancelling, so that a change reported by the cancellation
// can't run refresh() on a sheet being destroyed.
HistoryExportSheet::~HistoryExportSheet() {
    if (model_) {
        model_->setOnChange(nullptr);
        model_->cancelRunning();
    }
}

void HistoryExportSheet::build() {
    setFixedWidth(sheetWidth);
    auto* layout = new QVBoxLayout(this);
    const int padding = DesignStyle::points(exportSheetPadding);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(DesignStyle::points(exportSheetSpacing));

    title_ = new SettingsSheetTitle(QStringLiteral("Export history"), this);
    title_->setObjectName("storage.export-title");
    layout->addWidget(title_);
    auto* body = new SettingsBodyText(
        QStringLiteral("Saves every item, pin and snippet to one file. Import it on another computer, or keep it as a "
                       "backup."),
        true, this);
    body->setWordWrap(true);
    layout->addWidget(body);

    // Decided once for the life of the sheet. Only one branch's widgets exist and the other's
    // pointers stay null, so code that uses the options or the lock line must check them first. A
    // sheet without a model counts as not allowing plain files and gets the lock line.
    const bool plainAllowed = model_ && model_->plainAllowed();
    if (plainAllowed) {
        picker_ = new QWidget(this);
        picker_->setObjectName("storage.export-kind-picker");
        picker_->setAccessibleName(QStringLiteral("Kind of file"));
        auto* pickerLayout = new QVBoxLayout(picker_);
        pickerLayout->setContentsMargins(0, 0, 0, 0);
        pickerLayout->setSpacing(DesignStyle::points(4));
        protectedOption_ = new ExportKindRadio(QStringLiteral("Password-protected (recommended)"), picker_);
        protectedOption_->setObjectName("storage.export-kind-password");
        plainOption_ = new ExportKindRadio(QStringLiteral("Plain file, not encrypted"), picker_);
        plainOption_->setObjectName("storage.export-kind-plain");
        auto* group = new QButtonGroup(picker_);
        group->addButton(protectedOption_);
        group->addButton(plainOption_);
        pickerLayout->addWidget(protectedOption_);
        pickerLayout->addWidget(plainOption_);
        // clicked comes from the user and not from setChecked(), so the checks refresh() sets
        // don't return here as choices. model_ needs no test because the picker is built only when
        // there is a model.
        connect(protectedOption_, &QRadioButton::clicked, this,
                [this] { model_->setProtection(HistoryExportViewModel::Protection::password); });
        connect(plainOption_, &QRadioButton::clicked, this,
                [this] { model_->setProtection(HistoryExportViewModel::Protection::plain); });
        layout->addWidget(picker_);
    } else {
        lockLine_ = exportIconLine("lock", QStringLiteral("Only password-protected exports are allowed."),
                                   secondaryTextStyle());
        lockLine_->setObjectName("storage.export-lock-line");
        layout->addWidget(lockLine_);
    }

    block_ = new QWidget(this);
    block_->setObjectName("storage.export-protection");
    auto* blockLayout = new QVBoxLayout(block_);
    blockLayout->setContentsMargins(0, 0, 0, 0);
    blockLayout->setSpacing(DesignStyle::points(exportBlockSpacing));
    passwordBox_ = new QWidget(block_);
    auto* passwordLayout = new QVBoxLayout(passwordBox_);
    passwordLayout->setContentsMargins(0, 0, 0, 0);
    passwordLayout->setSpacing(DesignStyle::points(exportBlockSpacing));
    password_ = new RevealableSecureField(QStringLiteral("Password"), passwordBox_);
    password_->setObjectName("storage.export-password");
    confirmation_ = new RevealableSecureField(QStringLiteral("Confirm password"), passwordBox_);
    confirmation_->setObjectName("storage.export-password-confirmation");
    note_ = new SettingsHelpText(QString(), passwordBox_);
    note_->setObjectName("storage.export-password-note");
    passwordLayout->addWidget(password_);
    passwordLayout->addWidget(confirmation_);
    passwordLayout->addWidget(note_);
    // textEdited is emitted for typing but not for setText(), so refresh() can write the fields
    // without calling the model again. Neither handler tests model_: without a model, refresh()
    // disables the whole block, and nothing can be typed.
    connect(password_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_->setPassword(text.toStdString()); });
    connect(confirmation_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_->setConfirmation(text.toStdString()); });
    plainWarning_ = exportIconLine("exclamationmark.triangle", QString::fromUtf8(exportPlainWarningText), {});
    plainWarning_->setObjectName("storage.export-plain-warning");
    blockLayout->addWidget(passwordBox_);
    blockLayout->addWidget(plainWarning_);
    layout->addWidget(block_);

    status_ = new QWidget(this);
    status_->setObjectName("storage.export-status");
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
    statusText_->setObjectName("storage.export-status-text");
    statusText_->setWordWrap(true);
    statusText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lineLayout->addWidget(spinner_, 0, Qt::AlignTop);
    lineLayout->addWidget(statusIcon_, 0, Qt::AlignTop);
    lineLayout->addWidget(statusText_, 1);
    progress_ = new QProgressBar(status_);
    progress_->setObjectName("storage.export-progress");
    progress_->setTextVisible(false);
    statusLayout->addWidget(progress_);
    statusLayout->addWidget(statusLine);
    layout->addWidget(status_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(DesignStyle::points(8));
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName("storage.export-cancel-button");
    // Qt makes push buttons in a dialog auto-default, so Cancel would become the default button on
    // gaining focus. Turning that off leaves the role with Export….
    cancel_->setAutoDefault(false);
    export_ = new QPushButton(QStringLiteral("Export…"), this);
    export_->setObjectName("storage.export-button");
    export_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(export_);
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &HistoryExportSheet::reject);
    // The sheet opens ready for the password, the one thing a protected export needs typed.
    password_->setFocus();
    connect(export_, &QPushButton::clicked, this, [this] {
        if (model_) model_->start();
    });
}

// Rewrites everything that can change from the model's current state, whatever was shown before,
// so it may be called at any time after build(). The phase picks what the status row shows, and
// the protection picks between the password fields and the plain-file warning.
void HistoryExportSheet::refresh() {
    using Model = HistoryExportViewModel;
    if (!model_) {
        block_->setEnabled(false);
        export_->setEnabled(false);
        statusIcon_->setSymbolName("xmark.octagon");
        statusText_->setText(QStringLiteral("Exporting isn't available here."));
        spinner_->hide();
        progress_->hide();
        status_->show();
        adjustSize();
        return;
    }
    const Model::Phase& phase = model_->phase();
    const bool working = model_->isWorking();
    const bool finished = std::holds_alternative<Model::Finished>(phase);
    const bool isPassword = model_->protection() == Model::Protection::password;

    // Qt won't uncheck the checked button of an exclusive group, so the call passing false has no
    // effect on it. The call passing true makes the switch and unchecks the other button, which is
    // why both are called whatever the choice.
    if (protectedOption_) {
        protectedOption_->setChecked(isPassword);
        plainOption_->setChecked(!isPassword);
    }
    block_->setEnabled(!working);
    passwordBox_->setVisible(isPassword);
    plainWarning_->setVisible(!isPassword);
    const QString password = exportQString(model_->password());
    // Written only when different, because setText() moves the cursor to the end and drops the
    // selection. Without the test, correcting a character in the middle of the password would
    // throw the cursor to the end at each change.
    if (password_->text() != password) password_->setText(password);
    const QString confirmation = exportQString(model_->confirmation());
    if (confirmation_->text() != confirmation) confirmation_->setText(confirmation);
    note_->setText(exportQString(model_->passwordNote()));

    // All three indicators are hidden first, so each phase below shows only its own and nothing
    // remains from the phase before.
    spinner_->hide();
    progress_->hide();
    statusIcon_->hide();
    if (const auto* progress = std::get_if<Model::Working>(&phase)) {
        // A total of zero or less means the amount isn't known yet, so the spinner stands in for
        // the bar. With a total of 200 and 50 done, the bar runs from 0 to 200 and stands at 50.
        if (progress->total <= 0) {
            spinner_->show();
            statusText_->setText(QStringLiteral("Preparing the file…"));
        } else {
            progress_->setRange(0, static_cast<int>(std::min<std::int64_t>(progress->total, INT32_MAX)));
            progress_->setValue(static_cast<int>(std::min(progress->done, progress->total)));
            progress_->show();
            statusText_->setText(exportQString(Model::progressText(progress->done, progress->total)));
        }
    } else if (const auto* done = std::get_if<Model::Finished>(&phase)) {
        statusIcon_->setSymbolName("checkmark.circle");
        statusIcon_->show();
        statusText_->setText(exportQString(Model::finishedText(done->summary, done->fileName)));
    } else if (const auto* failure = std::get_if<Model::Failed>(&phase)) {
        statusIcon_->setSymbolName("xmark.octagon");
        statusIcon_->show();
        statusText_->setText(exportQString(failure->message));
    }
    // While editing, the entire row is hidden, so the text left in it from an earlier phase
    // doesn't show.
    status_->setVisible(!std::holds_alternative<Model::Editing>(phase));

    // After success the one button left reads "Done", though it still goes through reject(). After
    // a failure Export… stays visible, and canExport() decides whether it can be pressed again.
    cancel_->setText(finished ? QStringLiteral("Done") : QStringLiteral("Cancel"));
    export_->setVisible(!finished);
    export_->setEnabled(model_->canExport());
    // The width is fixed, so this refits the height to the rows that were just shown or hidden.
    adjustSize();
}

void HistoryExportSheet::stopRunning() {
    if (model_) model_->cancelRunning();
}

// The export is cancelled before onDismiss_ runs, so the callback never finds the sheet still
// exporting on its own account. QDialog::reject() then hides the sheet, which brings hideEvent()
// and a second, repeated cancel.
void HistoryExportSheet::reject() {
    stopRunning();
    if (!closingByWindow_ && onDismiss_) onDismiss_();
    QDialog::reject();
}

// QDialog::closeEvent() calls reject() on a visible dialog before it returns, so the flag must be
// set beforehand for reject() to skip onDismiss_. It is cleared afterwards because a sheet that
// isn't deleted on closing can be shown again, and its Cancel button must then report the
// dismissal.
void HistoryExportSheet::closeEvent(QCloseEvent* event) {
    // Closed by the window manager: the sheet goes away, but not through its own button.
    closingByWindow_ = true;
    QDialog::closeEvent(event);
    closingByWindow_ = false;
}

// Catches the ways of disappearing that don't pass through reject(), such as a plain hide().
void HistoryExportSheet::hideEvent(QHideEvent* event) {
    stopRunning();
    QDialog::hideEvent(event);
}

QMessageBox* HistoryExportSheet::makeConfirmationAlert(bool isProtected, QWidget* parent) {
    const auto texts = HistoryExportViewModel::confirmationTexts(isProtected);
    auto* alert = new QMessageBox(parent);
    alert->setObjectName("storage.export-confirmation");
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QStringLiteral("Export history"));
    alert->setText(exportQString(texts.message));
    alert->setInformativeText(exportQString(texts.informativeText));
    // Not an accept role: the button box would make the first accepting button the default, and
    // Return must not export. Return cancels instead, so that the key does what the alert's
    // default button says rather than nothing.
    QPushButton* exportButton = alert->addButton(QStringLiteral("Export"), QMessageBox::ActionRole);
    exportButton->setObjectName("storage.export-confirm-button");
    exportButton->setAutoDefault(false);
    exportButton->setDefault(false);
    QPushButton* cancelButton = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancelButton->setAutoDefault(false);
    alert->setDefaultButton(cancelButton);
    // Closing the alert by its window frame counts as this button too, so confirmation takes
    // pressing Export itself.
    alert->setEscapeButton(cancelButton);
    return alert;
}

// Finds the button by the object name makeConfirmationAlert() gives it, so the two strings must
// stay equal. The result is null for an alert without such a button.
QPushButton* HistoryExportSheet::confirmationExportButton(const QMessageBox& alert) {
    return alert.findChild<QPushButton*>("storage.export-confirm-button");
}

QFileDialog* HistoryExportSheet::makeSavePanel(const std::string& suggestedName, bool isProtected, QWidget* parent) {
    auto* panel = new QFileDialog(parent, QStringLiteral("Export History"));
    panel->setObjectName("storage.export-save-panel");
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setNameFilter(isProtected ? QStringLiteral("Password-protected export (*.vxexport)")
                                     : QStringLiteral("Plain export (*.jsonl)"));
    // The panel adds this suffix only to a name typed without one; withExportExtension() deals
    // with a name that has a different one.
    panel->setDefaultSuffix(isProtected ? QStringLiteral("vxexport") : QStringLiteral("jsonl"));
    FileDialogStartFolder::apply(*panel);
    panel->selectFile(exportQString(suggestedName));
    return panel;
}

// Appends instead of replacing, so nothing the user typed is lost: for a protected export
// "notes.v2" becomes "notes.v2.vxexport", while "notes.vxexport" stays as it is. The comparison is
// case-sensitive, so "notes.VXEXPORT" gets the extension added as well.
std::filesystem::path HistoryExportSheet::withExportExtension(std::filesystem::path chosen, bool isProtected) {
    const std::string extension = isProtected ? ".vxexport" : ".jsonl";
    if (chosen.extension() != extension) chosen += extension;
    return chosen;
}

// exec() runs its own event loop and returns once the alert is closed, so nothing is awaited here.
// The alert is deleted at the end of each call and doesn't pile up as a child of the window.
Task<bool> HistoryExportSheet::confirmWithAlert(bool isProtected) {
    QWidget* window = exportWindowForPanels();
    bringExportWindowToFront(window);
    std::unique_ptr<QMessageBox> alert(makeConfirmationAlert(isProtected, window));
    alert->exec();
    // exec() gives no meaningful standard value for buttons added by hand, so the answer is read
    // from the button that was clicked. Cancel and Escape both give false.
    co_return alert->clickedButton() == confirmationExportButton(*alert);
}

// The name is taken by value so that the coroutine has its own copy, whatever becomes of the
// caller's string. A cancelled panel, or one accepted without a file, gives an empty result
// instead of an empty path.
Task<std::optional<std::filesystem::path>> HistoryExportSheet::chooseWithSavePanel(std::string suggestedName,
                                                                                   bool isProtected) {
    QWidget* window = exportWindowForPanels();
    bringExportWindowToFront(window);
    std::unique_ptr<QFileDialog> panel(makeSavePanel(suggestedName, isProtected, window));
    if (panel->exec() != QDialog::Accepted || panel->selectedFiles().isEmpty()) co_return std::nullopt;
    co_return withExportExtension(std::filesystem::path(panel->selectedFiles().constFirst().toStdString()), isProtected);
}

} // namespace velmora
