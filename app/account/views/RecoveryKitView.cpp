/*
 * Builds the kit page once and afterwards changes it only by copying state into existing widgets.
 * The setters store new values and run the refresh methods those values affect: texts, export
 * controls or QR code. A written PDF or a completed print run goes through recordExport() into
 * export_, and refreshExportControls() reads that object to decide which save button shows and
 * whether the checkbox and the finish button are enabled. Copying uses the same kit data but
 * leaves export_ alone. The page shares a stacked layout with the master password sheet, which
 * takes its place while open.
 */
#include "app/account/views/RecoveryKitView.hpp"

#include "app/account/SecretKeySheetCopy.hpp"
#include "app/account/SetupCodeLink.hpp"
#include "app/account/views/AccountActionButton.hpp"
#include "app/account/views/AccountFormControls.hpp"
#include "app/account/views/RecoveryKitQRView.hpp"
#include "app/design/DesignColor.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "core/account/service/AccountSupportContact.hpp"
#include "core/account/keys/EmergencyKitDocument.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QDialog>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace velmora {
namespace {

// Passes the length explicitly, so the view needs no null terminator.
QString recoveryKitText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The rounded box the Recovery Key sits in, on a faint fill of the label colour.
class RecoveryKeyBox : public QWidget {
public:
    explicit RecoveryKeyBox(QWidget* parent) : QWidget(parent) {}

protected:
    // Resolves the colour at paint time against this widget, so a repaint after a change of
    // appearance uses the new shade. Nothing is cached between paints.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        const qreal radius = DesignStyle::points(10);
        box.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(box, DesignStyle::resolve(SystemColor::quaternaryLabel, this));
    }
};

} // namespace

// The member initialisers fill in the kit data and `setupLink` first, because refreshQRCode() at
// the end of the body already calls the link maker. Assigning another `setupLink` later affects
// the next PDF at once, but the code on screen changes only when refreshQRCode() runs again.
RecoveryKitView::RecoveryKitView(std::string recoveryKeyHex, std::string email, std::optional<std::string> secretKey,
                                 bool hasMasterPassword, std::function<void()> onSaved, Executor& main,
                                 CopySecret copySecret, MasterPasswordSheetFactory addMasterPassword, QWidget* parent)
    : QWidget(parent), setupLink([](std::string_view e, std::string_view k) { return SetupCodeLink::make(e, k); }),
      supportEmail(AccountSupportContact::defaultEmail), recoveryKeyHex_(std::move(recoveryKeyHex)),
      email_(std::move(email)), secretKey_(std::move(secretKey)), hasMasterPassword_(hasMasterPassword),
      onSaved_(std::move(onSaved)), copySecret_(std::move(copySecret)), addMasterPassword_(std::move(addMasterPassword)),
      generatedAt_(Date::now()) {
    setObjectName("account.emergency-kit");
    copyFeedback_ = std::make_unique<AccountCopyFeedback>(main, AccountCopyFeedback::Reset::eachCopy, [this] {
        // One callback serves both directions: it asks whether any copy is still current, so it
        // sets "Copied" after a copy and puts "Copy" back when the feedback ends.
        const bool copied = copyFeedback_ && copyFeedback_->current().has_value();
        // `copy_` is declared as a plain QPushButton. The cast holds because build() creates it as
        // an AccountActionButton, so changing the type there means changing this line too.
        static_cast<AccountActionButton*>(copy_)->setTitle(copied ? QStringLiteral("Copied") : QStringLiteral("Copy"),
                                                           copied ? "checkmark" : "doc.on.doc");
    });
    // build() has to come first, since the refresh methods dereference the widgets it creates
    // without checking for null.
    build(main);
    refreshTexts();
    refreshExportControls();
    refreshQRCode();
}

RecoveryKitView::~RecoveryKitView() {
    // Ends a print dialog that is still open when the view goes away. `printDialog_` is a
    // QPointer, so a dialog that was already deleted reads as null here.
    if (printDialog_) printDialog_->reject();
}

// Runs once, from the constructor. Widgets are added from top to bottom in the order they appear,
// and Qt parents own them, so the raw member pointers stay valid as long as the view does. Labels
// created with an empty QString get their text from the refresh methods.
void RecoveryKitView::build(Executor& main) {
    pages_ = new QStackedLayout(this);
    pages_->setContentsMargins(0, 0, 0, 0);
    // The kit itself is the first page and stays in the layout for good; openMasterPasswordSheet()
    // adds a second page beside it and closeMasterPasswordSheet() takes that one out again.
    content_ = new QWidget(this);
    pages_->addWidget(content_);
    auto* stack = accountFormStack(content_);

    stack->addWidget(new OnboardingHeaderIcon(main, recoveryKitText(RecoveryKitScreen::title), content_));
    headline_ = accountExplanation(QString(), content_);
    headline_->setObjectName("account.emergency-kit.headline");
    stack->addWidget(headline_);

    // What made the earlier kit out of date, beside a warning symbol; hidden for a kit of new keys.
    replacedNotice_ = new QWidget(content_);
    replacedNotice_->setObjectName("account.emergency-kit.replaced-notice");
    auto* noticeRow = new QHBoxLayout(replacedNotice_);
    noticeRow->setContentsMargins(0, 0, 0, 0);
    noticeRow->setSpacing(DesignStyle::points(6));
    const FontSpec noticeFont = FontSpec::style(TextStyle::callout, FontWeight::semibold);
    noticeRow->addWidget(new SymbolView(
                             "exclamationmark.triangle.fill", noticeFont,
                             [](const DesignEnvironment&) { return ForegroundStyle::of(SystemColor::orange); },
                             replacedNotice_),
                         0, Qt::AlignTop);
    replacedNoticeText_ =
        new DesignLabel(recoveryKitText(RecoveryKitScreen::secretKeyReplacedNotice), noticeFont, {}, replacedNotice_);
    replacedNoticeText_->setWordWrap(true);
    noticeRow->addWidget(replacedNoticeText_, 1);
    // Gives the row the notice's words as its accessible name, so the symbol and the text are
    // announced as one message. The notice text is fixed, so setting this once is enough.
    replacedNotice_->setAccessibleName(replacedNoticeText_->text());
    replacedNotice_->hide();
    stack->addWidget(replacedNotice_);

    // The label over the key, so that the whole key fits on one line at the window's width.
    secretKeyRow_ = new QWidget(content_);
    auto* secretRow = new QVBoxLayout(secretKeyRow_);
    secretRow->setContentsMargins(0, 0, 0, 0);
    secretRow->setSpacing(DesignStyle::points(2));
    secretRow->addWidget(new DesignLabel(recoveryKitText(RecoveryKitScreen::secretKeyTitle),
                                         FontSpec::style(TextStyle::caption, FontWeight::semibold),
                                         secondaryTextStyle(), secretKeyRow_));
    secretKeyText_ = new DesignLabel(QString(), FontSpec::style(TextStyle::body).withMonospaced(), {}, secretKeyRow_);
    secretKeyText_->setObjectName("account.emergency-kit.secret-key");
    // Wrapping works together with the form of the key that refreshTexts() puts in, which comes
    // from wrappableSecretKey().
    secretKeyText_->setWordWrap(true);
    secretRow->addWidget(secretKeyText_);
    stack->addWidget(secretKeyRow_);

    stack->addWidget(buildKeyBox(content_));

    auto* actions = new QHBoxLayout;
    actions->setSpacing(DesignStyle::points(8));
    copy_ = new AccountActionButton(QStringLiteral("Copy"), "doc.on.doc", content_);
    copy_->setObjectName("account.emergency-kit.copy");
    // Two save buttons sit side by side and refreshExportControls() shows exactly one of them.
    // They share an object name and a slot, so code that needs the button in use should ask
    // saveButton() rather than look it up by name.
    savePrimary_ = new BrandProminentButton(QStringLiteral("Save PDF\u2026"), content_);
    // Inside a QDialog, a push button is an auto-default button and Return can press it. Turning
    // that off keeps Return from opening the save dialog.
    savePrimary_->setAutoDefault(false);
    savePrimary_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    savePrimary_->setMinimumHeight(DesignStyle::points(26));
    savePrimary_->setObjectName("account.emergency-kit.save-pdf");
    savePlain_ = new AccountActionButton(QStringLiteral("Save PDF\u2026"), "square.and.arrow.down", content_);
    savePlain_->setObjectName("account.emergency-kit.save-pdf");
    print_ = new AccountActionButton(QStringLiteral("Print\u2026"), "printer", content_);
    print_->setObjectName("account.emergency-kit.print");
    // Equal stretch divides the row between the visible buttons. A hidden button takes no room, so
    // the four widgets fill the row as three, whichever save button is showing.
    actions->addWidget(copy_, 1);
    actions->addWidget(savePrimary_, 1);
    actions->addWidget(savePlain_, 1);
    actions->addWidget(print_, 1);
    stack->addLayout(actions);
    connect(copy_, &QPushButton::clicked, this, &RecoveryKitView::copyToClipboard);
    connect(savePrimary_, &QPushButton::clicked, this, &RecoveryKitView::saveToFile);
    connect(savePlain_, &QPushButton::clicked, this, &RecoveryKitView::saveToFile);
    connect(print_, &QPushButton::clicked, this, &RecoveryKitView::printKit);

    // Carries failures of copying and of opening the master password sheet. Save and print
    // failures go to an alert instead.
    problem_ = new AccountErrorLine(content_);
    problem_->setObjectName("account.emergency-kit.problem");
    stack->addWidget(problem_);

    masterPasswordBlock_ = new QWidget(content_);
    auto* block = new QVBoxLayout(masterPasswordBlock_);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(DesignStyle::points(4));
    auto* note = new DesignLabel(recoveryKitText(RecoveryKitScreen::noMasterPasswordNote), FontSpec::style(TextStyle::callout),
                                 secondaryTextStyle(), masterPasswordBlock_);
    note->setWordWrap(true);
    block->addWidget(note);
    addMasterPasswordLink_ = new BrandLinkButton(recoveryKitText(RecoveryKitScreen::addMasterPasswordTitle), masterPasswordBlock_);
    addMasterPasswordLink_->setFontSpec(FontSpec::style(TextStyle::callout));
    addMasterPasswordLink_->setObjectName("account.emergency-kit.add-master-password");
    // Left alignment keeps the link at its own width; without it the layout would stretch the
    // clickable area across the page.
    block->addWidget(addMasterPasswordLink_, 0, Qt::AlignLeft);
    stack->addWidget(masterPasswordBlock_);
    connect(addMasterPasswordLink_, &QPushButton::clicked, this, &RecoveryKitView::openMasterPasswordSheet);

    exportFirst_ = new DesignLabel(recoveryKitText(RecoveryKitScreen::exportFirstNote), FontSpec::style(TextStyle::footnote),
                                   secondaryTextStyle(), content_);
    exportFirst_->setWordWrap(true);
    exportFirst_->setObjectName("account.emergency-kit.export-first");
    stack->addWidget(exportFirst_);

    confirm_ = new QCheckBox(recoveryKitText(RecoveryKitScreen::confirmationLabel), content_);
    confirm_->setObjectName("account.emergency-kit.confirm");
    stack->addWidget(confirm_);
    // The tick goes into export_ first and the controls are then derived from it. If export_ ends
    // up with a different value from the box, refreshExportControls() sets the box back to match.
    connect(confirm_, &QCheckBox::toggled, this, [this](bool checked) {
        export_.setConfirmed(checked);
        refreshExportControls();
    });

    finish_ = new BrandProminentButton(recoveryKitText(RecoveryKitScreen::finishTitle), content_);
    finish_->setObjectName("account.emergency-kit.done");
    finish_->setAutoDefault(false);
    finish_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    finish_->setMinimumHeight(DesignStyle::points(30));
    stack->addWidget(finish_);
    // Checks canFinish() again at the click, so the rule does not rest on the button's enabled
    // state alone. The view does not close itself; leaving the screen is up to `onSaved_`.
    connect(finish_, &QPushButton::clicked, this, [this] {
        if (export_.canFinish() && onSaved_) onSaved_();
    });
}

// Creates the key label and the QR widgets and stores them in members, so it must run before the
// first refresh. The returned box belongs to `parent`; the caller only has to put it in a layout.
QWidget* RecoveryKitView::buildKeyBox(QWidget* parent) {
    auto* box = new RecoveryKeyBox(parent);
    auto* row = new QHBoxLayout(box);
    const int inset = DesignStyle::points(12);
    row->setContentsMargins(inset, inset, inset, inset);
    row->setSpacing(DesignStyle::points(12));
    // The key under its name, so that it is not taken for what the QR code beside it holds.
    auto* keyColumn = new QVBoxLayout;
    keyColumn->setSpacing(DesignStyle::points(2));
    recoveryKeyTitle_ =
        new DesignLabel(recoveryKitText(RecoveryKitScreen::recoveryKeyTitle),
                        FontSpec::style(TextStyle::caption, FontWeight::semibold), secondaryTextStyle(), box);
    recoveryKeyTitle_->setObjectName("account.emergency-kit.recovery-key-title");
    // This stretch and the one after the key share the spare height, which centres the title and
    // key beside the QR code.
    keyColumn->addStretch(1);
    keyColumn->addWidget(recoveryKeyTitle_);
    key_ = new DesignLabel(QString(), FontSpec::style(TextStyle::body).withMonospaced(), {}, box);
    key_->setObjectName("account.emergency-kit.recovery-key");
    key_->setWordWrap(true);
    key_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    keyColumn->addWidget(key_);
    keyColumn->addStretch(1);
    row->addLayout(keyColumn, 1);
    // The code with a caption that says what it holds.
    qrColumn_ = new QWidget(box);
    auto* qrColumn = new QVBoxLayout(qrColumn_);
    qrColumn->setContentsMargins(0, 0, 0, 0);
    qrColumn->setSpacing(DesignStyle::points(4));
    qr_ = new RecoveryKitQRView(92, qrColumn_);
    qr_->setObjectName("account.emergency-kit.qr");
    qrColumn->addWidget(qr_, 0, Qt::AlignHCenter);
    qrCaption_ = new DesignLabel(QString(), FontSpec::style(TextStyle::caption2), secondaryTextStyle(), qrColumn_);
    qrCaption_->setObjectName("account.emergency-kit.qr-caption");
    qrCaption_->setAlignment(Qt::AlignHCenter);
    qrCaption_->setWordWrap(false); // its lines are given: a wrapping label here would not ask for its height
    qrColumn->addWidget(qrCaption_, 0, Qt::AlignHCenter);
    row->addWidget(qrColumn_, 0, Qt::AlignVCenter);
    return box;
}

// Takes over a complete set of kit values. Calling it again with the same values keeps the export
// state, the date and the QR code. If only `email` changes, `newKey` is false and `newSecretKey`
// is true: the code is redrawn, but an export already made still counts.
void RecoveryKitView::setKit(std::string recoveryKeyHex, std::string email, std::optional<std::string> secretKey) {
    // Both comparisons have to be made before the moves below, which replace the old values and
    // empty the parameters.
    const bool newKey = recoveryKeyHex != recoveryKeyHex_;
    const bool newSecretKey = secretKey != secretKey_ || email != email_;
    recoveryKeyHex_ = std::move(recoveryKeyHex);
    email_ = std::move(email);
    secretKey_ = std::move(secretKey);
    if (newKey) {
        // An export made for the previous Recovery Key must not unlock the finish button for this
        // one. The date is renewed with it because the PDF, the printout and the copied text carry
        // `generatedAt_`.
        export_.restart();
        generatedAt_ = Date::now();
    }
    refreshTexts();
    refreshExportControls();
    if (newKey || newSecretKey) refreshQRCode();
}

// Updates the headline and shows or hides the offer to add a master password; later exports read
// the new value as well. It does not close a sheet that is open, which ends through its own
// dismiss callback.
void RecoveryKitView::setHasMasterPassword(bool hasMasterPassword) {
    hasMasterPassword_ = hasMasterPassword;
    refreshTexts();
}

void RecoveryKitView::setAfterRecovery(bool afterRecovery) {
    afterRecovery_ = afterRecovery;
    refreshTexts();
}

// Takes a snapshot of the current values for the renderer. The fields are filled by position and
// the key and the address are both strings, so swapping those two would still compile.
EmergencyKitSpec RecoveryKitView::kitSpec() const {
    return EmergencyKitSpec{recoveryKeyHex_, email_, generatedAt_, hasMasterPassword_, secretKey_, afterRecovery_};
}

// The sheet is held in a QPointer, so one that was deleted elsewhere counts as not shown.
bool RecoveryKitView::showsMasterPasswordSheet() const {
    return masterPasswordSheet_ && pages_->currentWidget() == masterPasswordSheet_;
}

// Uses the same condition as refreshExportControls() instead of isVisible(), so the answer is also
// right while the window is hidden.
QPushButton* RecoveryKitView::saveButton() const { return export_.hasExportedKit() ? savePlain_ : savePrimary_; }

// Defined here because the header only forward-declares BrandLinkButton, and converting it to a
// QPushButton pointer needs the full type.
QPushButton* RecoveryKitView::addMasterPasswordButton() const { return addMasterPasswordLink_; }

// Rewrites the texts and visibility that depend on the keys and the two flags. The QR code and the
// export controls have their own refresh methods, which callers run when needed.
void RecoveryKitView::refreshTexts() {
    headline_->setText(
        QString::fromStdString(RecoveryKitScreen::headline(secretKey_, hasMasterPassword_, afterRecovery_)));
    replacedNotice_->setVisible(afterRecovery_);
    secretKeyRow_->setVisible(secretKey_.has_value());
    if (secretKey_) {
        // The label gets a form made for line wrapping, while the accessible name is built from
        // the key itself. Exports and copies read `secretKey_`, not the label, so display changes
        // do not reach them.
        secretKeyText_->setText(QString::fromStdString(SecretKeySheetCopy::wrappableSecretKey(*secretKey_)));
        secretKeyText_->setAccessibleName(QString::fromStdString(RecoveryKitScreen::secretKeyAccessibilityLabel(*secretKey_)));
    }
    // Grouping is for reading only; `recoveryKeyHex_` stays ungrouped and is what the exports are
    // given.
    key_->setText(QString::fromStdString(EmergencyKitDocument::grouped(recoveryKeyHex_)));
    key_->setAccessibleName(QString::fromStdString(RecoveryKitScreen::recoveryKeyAccessibilityLabel(recoveryKeyHex_)));
    masterPasswordBlock_->setVisible(!hasMasterPassword_);
}

// Derives the controls from export_ and keeps no state of its own, so it can be run after any
// change. Before the first export the prominent save button and the note are visible; once
// hasExportedKit() is true both are hidden and the plain button takes over.
void RecoveryKitView::refreshExportControls() {
    const bool exported = export_.hasExportedKit();
    savePrimary_->setVisible(!exported);
    savePlain_->setVisible(exported);
    exportFirst_->setVisible(!exported);
    confirm_->setEnabled(export_.confirmationEnabled());
    if (confirm_->isChecked() != export_.hasConfirmedSaved()) {
        // setChecked() would otherwise emit toggled, whose handler calls setConfirmed() and then
        // this method again. Blocking the signal keeps this a one-way copy from export_ to the
        // box.
        const QSignalBlocker quiet(confirm_);
        confirm_->setChecked(export_.hasConfirmedSaved());
    }
    finish_->setEnabled(export_.canFinish());
}

// The payload, the accessible name and the caption come from one `content` value, so the words
// describe what was encoded. If setText() returns false, the whole column is hidden, caption
// included.
void RecoveryKitView::refreshQRCode() {
    const RecoveryKitScreen::QRContent content =
        RecoveryKitScreen::qrContent(recoveryKeyHex_, email_, secretKey_, setupLink);
    qrColumn_->setVisible(qr_->setText(content.payload));
    qr_->setAccessibleName(recoveryKitText(RecoveryKitScreen::qrAccessibilityLabel(content)));
    qrCaption_->setText(QString::fromStdString(RecoveryKitScreen::qrCaption(content)));
}

// Reached after a successful write and after a completed print run of the current key. It is the
// one place where an export is counted.
void RecoveryKitView::recordExport() {
    export_.recordExport();
    refreshExportControls();
}

// Copies the whole kit as plain text, not just the Recovery Key. It does not call recordExport(),
// so a copy alone leaves the checkbox and the finish button as they were.
void RecoveryKitView::copyToClipboard() {
    const std::string text = EmergencyKitDocument::plainText(recoveryKeyHex_, email_, generatedAt_, hasMasterPassword_,
                                                             secretKey_, afterRecovery_);
    // Tests the function before calling it, because calling an empty std::function throws. A
    // missing function and a refused copy give the same message.
    if (!copySecret_ || !copySecret_(text)) {
        problem_->setMessage(std::string(RecoveryKitScreen::copyFailed));
        return;
    }
    problem_->setMessage(std::nullopt);
    // There is a single copy target here, so the id is a constant and the callback checks only
    // whether one is current.
    copyFeedback_->copied(0);
}

// Renders the PDF before asking for a place, so a rendering failure is reported without sending
// the user through the dialog. The export is recorded last, after the write has succeeded.
void RecoveryKitView::saveToFile() {
    const std::optional<Bytes> pdf = EmergencyKitRenderer::pdfData(kitSpec(), setupLink, supportEmail);
    if (!pdf) {
        showAlert(RecoveryKitScreen::saveAlertTitle.data(), saveErrorMessage_, RecoveryKitScreen::pdfNotGenerated);
        return;
    }
    const QString suggested = recoveryKitText(RecoveryKitScreen::suggestedFileName);
    const std::optional<std::filesystem::path> destination =
        performSavePDF ? performSavePDF(suggested)
                       : AccountPDFExport::chooseDestination(window(), recoveryKitText(RecoveryKitScreen::saveDialogTitle),
                                                             recoveryKitText(RecoveryKitScreen::saveDialogMessage), suggested);
    // Cancelling is not an error: no alert appears and the export state stays the same.
    if (!destination) return;
    // The result reads the other way round from a success flag: a value is the failure text, and
    // an empty optional means the file was written.
    if (const std::optional<std::string> failure = RecoveryKitScreen::writeProtected(*pdf, *destination)) {
        showAlert(RecoveryKitScreen::saveAlertTitle.data(), saveErrorMessage_,
                  std::string(RecoveryKitScreen::saveFailedPrefix) + *failure);
        return;
    }
    recordExport();
}

// A replacement `performPrint` is used before the checks on the open dialog and on visibility, so
// it also works for a view that is not on screen. The real dialog has to pass both.
void RecoveryKitView::printKit() {
    std::optional<AccountPrintPage> page =
        AccountPrintPage::fromPDF(EmergencyKitRenderer::pdfData(kitSpec(), setupLink, supportEmail));
    if (!page) {
        showAlert(RecoveryKitScreen::printAlertTitle.data(), printErrorMessage_, RecoveryKitScreen::printPageNotPrepared);
        return;
    }
    QPointer<RecoveryKitView> self(this);
    // Copies the key because the run can finish much later. If key A is printed and setKit()
    // brings key B meanwhile, the comparison in `done` fails and B stays unexported. A change of
    // address or Secret Key alone does not matter here, which matches setKit().
    const std::string printedKey = recoveryKeyHex_;
    // A run that ends after a newer kit arrived does not count for the newer one.
    auto done = [self, printedKey](bool printed) {
        if (self && printed && self->recoveryKeyHex_ == printedKey) self->recordExport();
    };
    if (performPrint) {
        performPrint(*page, done);
        return;
    }
    if (printDialog_) {
        printDialog_->raise(); // one print dialog at a time
        return;
    }
    if (!isVisible()) {
        showAlert(RecoveryKitScreen::printAlertTitle.data(), printErrorMessage_, RecoveryKitScreen::printPanelUnavailable);
        return;
    }
    // The page is moved because this is its last use. The QPointer clears itself when the dialog
    // is deleted, which lets the next call open a new one.
    printDialog_ = AccountPDFExport::runPrintDialog(window(), std::move(*page), done);
    if (!printDialog_) {
        showAlert(RecoveryKitScreen::printAlertTitle.data(), printErrorMessage_, RecoveryKitScreen::printPanelUnavailable);
    }
}

// `message` is kept by reference while the alert is up, so callers must pass a member, not a local
// variable. The current alert is handed in and replaced by the returned one. `title` is read up to
// its null terminator, `text` by its length.
void RecoveryKitView::showAlert(const char* title, std::optional<std::string>& message, std::string_view text) {
    alert_ = AccountPDFExport::showAlert(this, alert_, QString::fromUtf8(title), message, text);
}

void RecoveryKitView::openMasterPasswordSheet() {
    if (!addMasterPassword_) {
        problem_->setMessage(std::string(RecoveryKitScreen::addMasterPasswordUnavailable));
        return;
    }
    // The sheet may call back after this view has been destroyed; the QPointer then reads as null
    // and the call does nothing.
    QPointer<RecoveryKitView> self(this);
    QWidget* sheet = addMasterPassword_([self] {
        if (self) self->closeMasterPasswordSheet();
    });
    if (!sheet) {
        problem_->setMessage(std::string(RecoveryKitScreen::addMasterPasswordUnavailable));
        return;
    }
    problem_->setMessage(std::nullopt);
    masterPasswordSheet_ = sheet;
    // Adding the sheet to the layout makes this view its parent, so a sheet still open when the
    // view is destroyed goes with it.
    pages_->addWidget(sheet);
    pages_->setCurrentWidget(sheet);
}

// Runs from the sheet's own callback, and a second call finds no sheet and just shows the kit page
// again.
void RecoveryKitView::closeMasterPasswordSheet() {
    pages_->setCurrentWidget(content_);
    if (masterPasswordSheet_) {
        pages_->removeWidget(masterPasswordSheet_);
        masterPasswordSheet_->hide();
        // removeWidget() takes the sheet out of the layout but does not delete it. Deletion is
        // deferred because the sheet's own code may still be on the call stack.
        masterPasswordSheet_->deleteLater();
        masterPasswordSheet_ = nullptr;
    }
    refreshQRCode();
}

QMessageBox* RecoveryKitView::openAlert() const { return alert_.data(); }

} // namespace velmora
