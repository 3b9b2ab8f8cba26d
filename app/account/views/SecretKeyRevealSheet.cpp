/*
 * Shows a revealed Secret Key with its setup code and offers to copy, save or print it, for as
 * long as the screen is not being observed. The constructor builds the sheet with the code hidden;
 * showEvent() checks the monitor and only then draws the code. Done, Escape, hiding and a report
 * of observation lead to closingStep(), which closes dependent dialogs, tells the owner and hides
 * the sheet. Copying goes through `copySecret_`, while saving and printing render a PDF from
 * sheetSpec().
 */
#include "app/account/views/SecretKeyRevealSheet.hpp"

#include "app/account/RecoveryKitScreen.hpp"
#include "app/account/SecretKeySheetCopy.hpp"
#include "app/account/views/AccountActionButton.hpp"
#include "app/account/views/AccountFormControls.hpp"
#include "app/account/views/RecoveryKitQRView.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SettingsComponents.hpp"
// Its dependencies have a field named like Qt's `signals` keyword.
#pragma push_macro("signals")
#undef signals
#include "app/security/protection/ScreenObservationMonitor.hpp"
#pragma pop_macro("signals")
#include "app/account/SetupCodeLink.hpp"
#include "core/account/service/AccountSupportContact.hpp"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QDialog>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {
namespace {

QString secretKeyRevealText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// AccountCopyFeedback works with plain ints, so these ids stand for the two CopyTarget values.
// copyValue() writes them and copyFeedback() reads them back; the two must stay in step.
constexpr int revealCopyTargetKey = 0;
constexpr int revealCopyTargetLink = 1;

} // namespace

// `monitor` is kept by reference and used on each showing, so it must outlive the sheet. The
// callbacks may be empty and are tested before use.
SecretKeyRevealSheet::SecretKeyRevealSheet(AccountSecretKeyModel::RevealedSecretKey revealed,
                                           ScreenObservationMonitor& monitor, Executor& main, CopySecret copySecret,
                                           std::function<void()> onDismiss, QWidget* parent)
    : QDialog(parent), setupLink([](std::string_view e, std::string_view k) { return SetupCodeLink::make(e, k); }),
      supportEmail(AccountSupportContact::defaultEmail), revealed_(std::move(revealed)), monitor_(monitor),
      copySecret_(std::move(copySecret)), onDismiss_(std::move(onDismiss)), generatedAt_(Date::now()) {
    setObjectName("account.secret-key-reveal");
    setWindowTitle(secretKeyRevealText(SecretKeySheetCopy::revealTitle));
    setModal(true);
    setFixedWidth(DesignStyle::points(460));
    // Both copy buttons share one feedback object, so at most one of them reads "Copied" at a
    // time.
    copyFeedback_ = std::make_unique<AccountCopyFeedback>(main, AccountCopyFeedback::Reset::latestCopy,
                                                          [this] { refreshCopyTitles(); });

    auto* layout = accountFormStack(this);
    layout->addWidget(new OnboardingHeaderIcon(main, secretKeyRevealText(SecretKeySheetCopy::revealTitle), this));
    layout->addWidget(accountExplanation(secretKeyRevealText(SecretKeySheetCopy::revealExplanation), this));

    auto* card = new SettingsCard(this);
    auto* cardRow = new QWidget(card);
    auto* row = new QHBoxLayout(cardRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(DesignStyle::points(12));
    auto* left = new QVBoxLayout;
    left->setSpacing(DesignStyle::points(4));
    left->addStretch(1); // the column stands centred beside the taller code
    left->addWidget(new DesignLabel(QStringLiteral("Secret Key"), FontSpec::style(TextStyle::caption, FontWeight::semibold),
                                    secondaryTextStyle(), cardRow));
    key_ = new DesignLabel(QString::fromStdString(SecretKeySheetCopy::wrappableSecretKey(revealed_.secretKey)),
                           FontSpec::style(TextStyle::body).withMonospaced(), {}, cardRow);
    key_->setObjectName("account.secret-key-reveal.value");
    key_->setWordWrap(true);
    key_->setTextInteractionFlags(Qt::NoTextInteraction); // the key leaves only through the copy buttons
    key_->setAccessibleName(QString::fromStdString(RecoveryKitScreen::secretKeyAccessibilityLabel(revealed_.secretKey)));
    left->addWidget(key_);
    left->addWidget(new DesignLabel(QString::fromStdString(revealed_.email), VLFont::help, secondaryTextStyle(), cardRow));
    left->addStretch(1);
    row->addLayout(left, 1);
    qrColumn_ = new QWidget(cardRow);
    auto* right = new QVBoxLayout(qrColumn_);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(DesignStyle::points(4));
    qr_ = new RecoveryKitQRView(96, qrColumn_);
    qr_->setObjectName("account.secret-key-reveal.qr");
    qr_->setAccessibleName(secretKeyRevealText(SecretKeySheetCopy::setupCodeQRLabel));
    right->addWidget(qr_, 0, Qt::AlignHCenter);
    auto* caption = new DesignLabel(QStringLiteral("Setup Code"), FontSpec::style(TextStyle::caption),
                                    secondaryTextStyle(), qrColumn_);
    caption->setAlignment(Qt::AlignHCenter);
    right->addWidget(caption);
    row->addWidget(qrColumn_, 0, Qt::AlignVCenter);
    // Stays hidden until showEvent() has found that the screen is not observed.
    qrColumn_->hide();
    card->addRow(cardRow);
    layout->addWidget(card);

    copyKey_ = new AccountActionButton(QStringLiteral("Copy Secret Key"), "doc.on.doc", this);
    copyKey_->setObjectName("account.secret-key-reveal.copy-key");
    copyLink_ = new AccountActionButton(QStringLiteral("Copy Setup Code Link"), "link", this);
    copyLink_->setObjectName("account.secret-key-reveal.copy-link");
    save_ = new AccountActionButton(QStringLiteral("Save Setup Code Sheet\u2026"), "square.and.arrow.down", this);
    save_->setObjectName("account.secret-key-reveal.save-pdf");
    print_ = new AccountActionButton(QStringLiteral("Print\u2026"), "printer", this);
    print_->setObjectName("account.secret-key-reveal.print");
    auto* actions = new QVBoxLayout;
    actions->setSpacing(DesignStyle::points(8));
    // Builds two rows of two. Equal stretch gives both buttons in a row the same width.
    for (auto pair : {std::pair{copyKey_, copyLink_}, std::pair{save_, print_}}) {
        auto* line = new QHBoxLayout;
        line->setSpacing(DesignStyle::points(8));
        line->addWidget(pair.first, 1);
        line->addWidget(pair.second, 1);
        actions->addLayout(line);
    }
    layout->addLayout(actions);
    // Four buttons of one width, whichever title is longest.
    int widest = 0;
    // Measures the starting titles and applies the widest as the minimum. With hints of 120, 160,
    // 170 and 90, each button gets at least 170, and the short "Copied" title does not make a
    // button shrink.
    for (QPushButton* button : {copyKey_, copyLink_, save_, print_}) widest = std::max(widest, button->sizeHint().width());
    for (QPushButton* button : {copyKey_, copyLink_, save_, print_}) button->setMinimumWidth(widest);
    // Copies the stored key, not the label's text, which went through wrappableSecretKey() for
    // display.
    connect(copyKey_, &QPushButton::clicked, this, [this] { copyValue(revealed_.secretKey, CopyTarget::secretKey); });
    connect(copyLink_, &QPushButton::clicked, this, [this] { copyValue(revealed_.setupLink, CopyTarget::setupLink); });
    connect(save_, &QPushButton::clicked, this, &SecretKeyRevealSheet::saveSetupCodeSheet);
    connect(print_, &QPushButton::clicked, this, &SecretKeyRevealSheet::printSetupCodeSheet);

    problem_ = new AccountErrorLine(this);
    problem_->setObjectName("account.secret-key-reveal.problem");
    layout->addWidget(problem_);

    auto* doneRow = new QHBoxLayout;
    doneRow->addStretch(1);
    done_ = new BrandProminentButton(QStringLiteral("Done"), this);
    done_->setObjectName("account.secret-key-reveal.done");
    done_->setDefault(true);
    done_->setMinimumWidth(DesignStyle::points(72));
    doneRow->addWidget(done_);
    layout->addLayout(doneRow);
    connect(done_, &QPushButton::clicked, this, &SecretKeyRevealSheet::closingStep);

    // Runs after the last widget is in place, because the height depends on the complete layout.
    fitAccountSheetHeight(this);
    QPointer<SecretKeyRevealSheet> self(this);
    // Reacts to observation that begins while the sheet is open; showEvent() covers observation
    // already under way. A change back to unobserved does nothing here. The QPointer turns a late
    // notification into a no-op.
    observation_ = monitor_.isBeingObserved.subscribe(main, [self](const bool& observed) {
        if (self && observed) self->closingStep();
    });
}

SecretKeyRevealSheet::~SecretKeyRevealSheet() {
    // Ends a print dialog that is still open, so it does not stay behind without its sheet.
    if (printDialog_) printDialog_->reject();
}

// Returns nothing when no copy is current. An id other than the key's is taken as the link's,
// which holds because copyValue() writes just those two.
std::optional<SecretKeyRevealSheet::CopyTarget> SecretKeyRevealSheet::copyFeedback() const {
    const std::optional<int> current = copyFeedback_->current();
    if (!current) return std::nullopt;
    return *current == revealCopyTargetKey ? CopyTarget::secretKey : CopyTarget::setupLink;
}

QPushButton* SecretKeyRevealSheet::copyKeyButton() const { return copyKey_; }
QPushButton* SecretKeyRevealSheet::copyLinkButton() const { return copyLink_; }
QPushButton* SecretKeyRevealSheet::saveButton() const { return save_; }
QPushButton* SecretKeyRevealSheet::printButton() const { return print_; }

// Decides at each showing whether the code may appear. An observed screen returns early, so the
// code is not drawn and the queued close follows.
void SecretKeyRevealSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Replaces the time set in the constructor, so a saved or printed sheet carries the time of
    // this showing.
    generatedAt_ = Date::now();
    // Refreshing first makes the check below use the state at this moment, not the last one
    // reported.
    monitor_.refresh();
    if (monitor_.isBeingObserved.get()) {
        // Ends as soon as the showing is through: no code is made for a watched screen.
        QMetaObject::invokeMethod(this, &SecretKeyRevealSheet::closingStep, Qt::QueuedConnection);
        return;
    }
    // The column appears only if the view accepted the link. The sheet is then fitted again, since
    // the code adds height.
    qrColumn_->setVisible(qr_->setText(revealed_.setupLink));
    fitAccountSheetHeight(this);
}

// Covers hiding that did not start in closingStep(), such as a parent window being hidden, so the
// owner is told then too.
void SecretKeyRevealSheet::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    closingStep();
}

void SecretKeyRevealSheet::reject() { closingStep(); }

// QDialog::reject() hides the sheet, which brings hideEvent() back here; by then isVisible() is
// false and the recursion stops. On that path `onDismiss_` runs twice, so it must tolerate
// repeats. It must not delete the sheet directly either, because isVisible() is read after it
// returns; deleteLater() would fit.
void SecretKeyRevealSheet::closingStep() {
    // Dependent dialogs go first, so that neither a print dialog nor an alert stays open over a
    // sheet that is gone.
    if (printDialog_) printDialog_->reject();
    if (alert_) alert_->close();
    if (onDismiss_) onDismiss_();
    if (isVisible()) QDialog::reject();
}

// Used for both the key and the link. The height is fitted on either outcome, because the problem
// line gains or loses its text. A failed copy leaves the feedback unchanged, so no button claims a
// copy that did not happen.
void SecretKeyRevealSheet::copyValue(const std::string& value, CopyTarget target) {
    if (!copySecret_ || !copySecret_(value)) {
        problem_->setMessage(std::string(SecretKeySheetCopy::copyFailed));
        fitAccountSheetHeight(this);
        return;
    }
    problem_->setMessage(std::nullopt);
    fitAccountSheetHeight(this);
    copyFeedback_->copied(target == CopyTarget::secretKey ? revealCopyTargetKey : revealCopyTargetLink);
}

// Sets both titles on each change. An empty optional equals neither target, so when the feedback
// ends both buttons return to their normal title and symbol.
void SecretKeyRevealSheet::refreshCopyTitles() {
    const std::optional<CopyTarget> shown = copyFeedback();
    const bool key = shown == CopyTarget::secretKey;
    const bool link = shown == CopyTarget::setupLink;
    copyKey_->setTitle(key ? QStringLiteral("Copied") : QStringLiteral("Copy Secret Key"), key ? "checkmark" : "doc.on.doc");
    copyLink_->setTitle(link ? QStringLiteral("Copied") : QStringLiteral("Copy Setup Code Link"), link ? "checkmark" : "link");
}

// Carries the address, key and date but no link. The renderer gets the `setupLink` maker instead,
// while the code on screen and the copied link use the ready-made `revealed_.setupLink`.
SetupCodeSheetSpec SecretKeyRevealSheet::sheetSpec() const {
    return SetupCodeSheetSpec{revealed_.email, revealed_.secretKey, generatedAt_};
}

// Renders before asking for a destination, so a failed PDF is reported without a save dialog.
// Success is silent: nothing in this sheet depends on whether it was saved.
void SecretKeyRevealSheet::saveSetupCodeSheet() {
    const std::optional<Bytes> pdf = SetupCodeSheetRenderer::pdfData(sheetSpec(), setupLink, supportEmail);
    if (!pdf) {
        showAlert(SecretKeySheetCopy::saveAlertTitle.data(), saveErrorMessage_, SecretKeySheetCopy::pdfNotGenerated);
        return;
    }
    const QString suggested = secretKeyRevealText(SecretKeySheetCopy::suggestedFileName);
    const std::optional<std::filesystem::path> destination =
        performSavePDF ? performSavePDF(suggested)
                       : AccountPDFExport::chooseDestination(this, secretKeyRevealText(SecretKeySheetCopy::saveDialogTitle),
                                                             secretKeyRevealText(SecretKeySheetCopy::saveDialogMessage), suggested);
    // A cancelled dialog ends here without an alert.
    if (!destination) return;
    // A returned value is the error text; an empty optional means the file was written.
    if (const std::optional<std::string> failure = RecoveryKitScreen::writeProtected(*pdf, *destination)) {
        showAlert(SecretKeySheetCopy::saveAlertTitle.data(), saveErrorMessage_,
                  std::string(SecretKeySheetCopy::saveFailedPrefix) + *failure);
    }
}

// Follows a fixed order: prepare the page, use a replacement printer if one is set, raise a dialog
// that is already open, and open a new one only for a visible sheet.
void SecretKeyRevealSheet::printSetupCodeSheet() {
    std::optional<AccountPrintPage> page =
        AccountPrintPage::fromPDF(SetupCodeSheetRenderer::pdfData(sheetSpec(), setupLink, supportEmail));
    if (!page) {
        showAlert(SecretKeySheetCopy::printAlertTitle.data(), printErrorMessage_, SecretKeySheetCopy::printPageNotPrepared);
        return;
    }
    if (performPrint) {
        // The outcome is ignored on purpose-built empty callbacks here and below, since no state
        // in this sheet waits for a finished print.
        performPrint(*page, [](bool) {});
        return;
    }
    if (printDialog_) {
        printDialog_->raise();
        return;
    }
    if (!isVisible()) {
        showAlert(SecretKeySheetCopy::printAlertTitle.data(), printErrorMessage_, SecretKeySheetCopy::printPanelUnavailable);
        return;
    }
    printDialog_ = AccountPDFExport::runPrintDialog(this, std::move(*page), [](bool) {});
    // A null result means no dialog could be opened; it is reported with the same text as a sheet
    // that is not visible.
    if (!printDialog_) {
        showAlert(SecretKeySheetCopy::printAlertTitle.data(), printErrorMessage_, SecretKeySheetCopy::printPanelUnavailable);
    }
}

// Callers pass `saveErrorMessage_` or `printErrorMessage_`, which live as long as the sheet.
// Storing the returned alert lets closingStep() close it.
void SecretKeyRevealSheet::showAlert(const char* title, std::optional<std::string>& message, std::string_view text) {
    alert_ = AccountPDFExport::showAlert(this, alert_, QString::fromUtf8(title), message, text);
}

QMessageBox* SecretKeyRevealSheet::openAlert() const { return alert_.data(); }

} // namespace velmora
