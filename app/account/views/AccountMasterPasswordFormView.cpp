/*
 * Builds the form that creates an account's master password, and the consent notice under its
 * button. Typing goes out to the shared models at once, and refresh() reads everything back from
 * them, so the widgets hold no state of their own that must be kept in step. Submitting starts a
 * task on the window's context; its progress returns through the signup busy flag, which refresh()
 * turns into disabled fields, a spinner and the returning focus. The notice builds two
 * arrangements of the same sentence up front and switches between them as its width changes.
 */
#include "app/account/views/AccountMasterPasswordFormView.hpp"

#include "app/account/AccountMasterPasswordForm.hpp"
#include "app/account/views/AccountFormControls.hpp"
#include "app/account/views/PasswordStrengthMeterView.hpp"
#include "app/design/VLColors.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/RevealableSecureField.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/design/views/SettingsControls.hpp"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QTimer>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace velmora {
namespace {

using CreateForm = AccountMasterPasswordForm;

// Plain words take the same footnote font as the links, so a sentence split over several widgets
// still looks like one text.
DesignLabel* termsPiece(const std::string& text, QWidget* parent) {
    return new DesignLabel(QString::fromStdString(text), FontSpec::style(TextStyle::footnote), secondaryTextStyle(), parent);
}

// The click handler holds its own copies of the opener and the address, so the link does not
// depend on the caller's arguments staying alive.
BrandLinkButton* inlineTermsLink(const std::string& label, const std::string& url,
                          const std::function<void(const std::string&)>& open, QWidget* parent) {
    auto* link = new BrandLinkButton(QString::fromStdString(label), parent);
    link->setFontSpec(FontSpec::style(TextStyle::footnote));
    link->setAccessibleDescription(QStringLiteral("link"));
    // Inline in a sentence: no room beside the words, so the pieces read as one line of text.
    link->setFixedWidth(link->fontMetrics().horizontalAdvance(link->text()) + 1);
    // As tall as its row, as the words beside it are: each piece centres its line in the same
    // height, so links and words stand on one baseline.
    link->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    QObject::connect(link, &QPushButton::clicked, link, [open, url] {
        // With an empty opener a click does nothing; calling an empty std::function would throw.
        if (open) open(url);
    });
    return link;
}

// terms link, conjunction, privacy link, period: one row without spacing, every piece the row's
// height (a box layout has no baseline alignment of its own).
QWidget* termsLinksRow(const CreateForm::TermsNotice& notice, const std::function<void(const std::string&)>& open,
                  QWidget* parent, BrandLinkButton*& terms, BrandLinkButton*& privacy, const std::string* leadIn) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // This stretch and the equal one at the end centre the pieces and keep them packed together
    // when the row is wider than its text.
    layout->addStretch(1);
    // A null lead-in leaves the row with the links only, for the arrangement that puts the lead-in
    // on a line above.
    if (leadIn) layout->addWidget(termsPiece(*leadIn, row));
    terms = inlineTermsLink(notice.termsLinkLabel, notice.termsURL, open, row);
    layout->addWidget(terms);
    layout->addWidget(termsPiece(notice.conjunction, row));
    privacy = inlineTermsLink(notice.privacyLinkLabel, notice.privacyURL, open, row);
    layout->addWidget(privacy);
    DesignLabel* period = termsPiece(notice.trailingPeriod, row);
    period->setAccessibleName(QString());
    layout->addWidget(period);
    layout->addStretch(1);
    return row;
}

DesignLabel::StyleSource mismatchStyle() {
    return [](const DesignEnvironment&) { return ForegroundStyle::of(VLStatus::critical); };
}

} // namespace

// Index 0 of the link arrays belongs to the one-line arrangement and index 1 to the stacked one;
// termsLinksRow fills them through its reference parameters. Both arrangements live as long as the
// notice, so resizing only changes which one is visible.
AccountTermsNotice::AccountTermsNotice(const std::string& actionTitle,
                                       std::function<void(const std::string&)> openExternalURL, QWidget* parent)
    : QWidget(parent) {
    const CreateForm::TermsNotice notice = CreateForm::termsNotice(actionTitle);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    oneLine_ = termsLinksRow(notice, openExternalURL, this, terms_[0], privacy_[0], &notice.leadIn);
    // The one-line arrangement never holds the notice wider than it is offered: it only shows
    // where it fits.
    oneLine_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(oneLine_);
    twoLines_ = new QWidget(this);
    auto* stacked = new QVBoxLayout(twoLines_);
    stacked->setContentsMargins(0, 0, 0, 0);
    stacked->setSpacing(DesignStyle::points(2));
    DesignLabel* lead = termsPiece(notice.trimmedLeadIn, twoLines_);
    lead->setAlignment(Qt::AlignHCenter);
    stacked->addWidget(lead);
    stacked->addWidget(termsLinksRow(notice, openExternalURL, twoLines_, terms_[1], privacy_[1], nullptr));
    layout->addWidget(twoLines_);
    // The stacked arrangement shows first, since no width is known yet; resizeEvent() moves to one
    // line once it finds room.
    oneLine_->hide();
    // The sentence is cut into several labels and buttons, so the notice as a whole carries the
    // complete text for assistive tools.
    setAccessibleName(QString::fromStdString(notice.sentence()));
}

// Asks about visibility relative to the notice, so the answer is right even before the window
// itself is on screen.
BrandLinkButton* AccountTermsNotice::termsLink() const { return terms_[isOneLine() ? 0 : 1]; }
BrandLinkButton* AccountTermsNotice::privacyLink() const { return privacy_[isOneLine() ? 0 : 1]; }

void AccountTermsNotice::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The hint is that of the row's content, whichever arrangement is showing. A row needing 340
    // fits a notice 352 wide; at 330 the lead-in moves above the links.
    const bool fits = oneLine_->sizeHint().width() <= event->size().width();
    // Stopping when nothing changes matters: updateGeometry() below asks the parent for a new
    // layout, which may resize the notice again.
    if (fits == isOneLine()) return;
    oneLine_->setVisible(fits);
    twoLines_->setVisible(!fits);
    updateGeometry();
}

// The e-mail is fixed for the life of the form. The onboarding window compares it when deciding
// what to show, and builds a new form for another address.
AccountMasterPasswordFormView::AccountMasterPasswordFormView(AccountWindowContext context, std::string email,
                                                             QWidget* parent)
    : AccountWindowForm(std::move(context), parent), email_(std::move(email)) {
    QVBoxLayout* layout = accountFormStack(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The constructor's parameter has been moved into the base and hides the accessor of the same
    // name, so the context is reached through `this->` from here on.
    layout->addWidget(new OnboardingHeaderIcon(*this->context().main, QString::fromUtf8(CreateForm::title), this));
    layout->addWidget(accountExplanation(QString::fromUtf8(CreateForm::explanation), this));

    auto* card = new SettingsCard(this);
    QVBoxLayout* column = accountCardColumn(card, 12);
    emailRow_ = new AccountEmailRow(card);
    emailRow_->setAddress(QString::fromStdString(email_));
    column->addWidget(emailRow_);
    password_ = new RevealableSecureField(QString::fromUtf8(CreateForm::passwordTitle), card);
    password_->setObjectName("account.onboarding.new-password");
    vlRoundedTextFieldStyle(*password_);
    column->addWidget(password_);
    meter_ = new PasswordStrengthMeterView(card);
    column->addWidget(meter_);
    confirm_ = new RevealableSecureField(QString::fromUtf8(CreateForm::confirmTitle), card);
    confirm_->setObjectName("account.onboarding.confirm-password");
    vlRoundedTextFieldStyle(*confirm_);
    column->addWidget(confirm_);
    layout->addWidget(card);

    // Both hints share one container, which lets refresh() hide it together with the spacing it
    // would take in the form when neither hint applies.
    auto* hints = new QWidget(this);
    auto* hintColumn = new QVBoxLayout(hints);
    hintColumn->setContentsMargins(0, 0, 0, 0);
    hintColumn->setSpacing(DesignStyle::points(4));
    lengthHint_ = new DesignLabel(QString::fromStdString(CreateForm::lengthHint()), FontSpec::style(TextStyle::caption),
                                  secondaryTextStyle(), hints);
    hintColumn->addWidget(lengthHint_);
    mismatchHint_ = new DesignLabel(QString::fromUtf8(CreateForm::mismatchHint), FontSpec::style(TextStyle::caption),
                                    mismatchStyle(), hints);
    hintColumn->addWidget(mismatchHint_);
    layout->addWidget(hints);

    error_ = new AccountErrorLine(this);
    layout->addWidget(error_);
    bar_ = new AccountSubmitBar(this);
    layout->addWidget(bar_);
    terms_ = new AccountTermsNotice(CreateForm::submitTitle, this->context().openExternalURL, this);
    layout->addWidget(terms_);
    differentEmail_ = accountLinkButton(QString::fromUtf8(CreateForm::differentEmailTitle), this);
    differentEmail_->setObjectName("account.onboarding.different-email");
    layout->addWidget(differentEmail_, 0, Qt::AlignHCenter);
    layout->addWidget(accountFootnote(QString::fromUtf8(CreateForm::footnote), this));

    // QLineEdit emits textEdited for the user's edits and not for setText(), so text written by
    // code does not come back through here. A new password also clears the previous error message.
    connect(password_, &QLineEdit::textEdited, this, [this](const QString& text) {
        signIn().password.set(text.toStdString());
        viewModel().screen().clearErrorMessage();
        refresh();
    });
    // The confirmation is kept by the window model rather than the sign-in model, and editing it
    // leaves the error message in place.
    connect(confirm_, &QLineEdit::textEdited, this, [this](const QString& text) {
        window().setConfirmPassword(text.toStdString());
        refresh();
    });
    // Return in either field and the bar's button share submit(), which makes its own check, so
    // Return cannot get past a disabled button.
    connect(password_, &QLineEdit::returnPressed, this, &AccountMasterPasswordFormView::submit);
    connect(confirm_, &QLineEdit::returnPressed, this, &AccountMasterPasswordFormView::submit);
    connect(bar_, &AccountSubmitBar::primaryPressed, this, &AccountMasterPasswordFormView::submit);
    connect(bar_, &AccountSubmitBar::cancelPressed, this, [this] {
        if (this->context().onCancel) this->context().onCancel();
    });
    connect(differentEmail_, &QPushButton::clicked, this, [this] {
        // Abandoning the signup is refused while a signup operation is running, even if the click
        // arrives before refresh() has disabled the button.
        if (signup().signupBusy.get()) return;
        Task<void> abandon = signup().abandonSignup();
        this->context().start(std::move(abandon));
    });
    // Brings the widgets in line with the models at once, as text may already be held there when
    // the form is built.
    refresh();
}

void AccountMasterPasswordFormView::showEvent(QShowEvent* event) {
    AccountWindowForm::showEvent(event);
    // The focus is requested on the next turn of the event loop, after the show has been handled.
    // With the field as the timer's context object, the call is dropped if the field is destroyed
    // first.
    QTimer::singleShot(0, password_, [field = password_] { field->setFocus(Qt::OtherFocusReason); });
}

void AccountMasterPasswordFormView::submit() {
    if (window().isCreatePasswordDisabled(email_)) return;
    // Both flags are set before the task starts, so a refresh it brings about already finds them.
    // Clearing the second one forgets the busy period of an earlier attempt.
    refocusPassword_ = true;
    busySinceSubmit_ = false;
    Task<void> create = signup().createMasterPassword();
    context().start(std::move(create));
}

void AccountMasterPasswordFormView::refresh() {
    const AccountViewModel& vm = viewModel();
    const std::string password = signIn().password.get();
    const std::string& confirmation = window().confirmPassword();
    showText(*password_, password);
    showText(*confirm_, confirmation);
    const bool busy = signup().signupBusy.get();
    password_->setEnabled(!busy);
    confirm_->setEnabled(!busy);
    meter_->setVisible(CreateForm::showsStrengthMeter(password));
    // The strength is worked out only while the meter shows; the inputs derived from the e-mail go
    // in with the password.
    if (CreateForm::showsStrengthMeter(password)) meter_->setPassword(password, CreateForm::strengthUserInputs(email_));
    const CreateForm::Hints hints = CreateForm::hints(password, confirmation);
    lengthHint_->setVisible(hints.length.has_value());
    mismatchHint_->setVisible(hints.mismatch);
    // The container stays if either hint shows: a length hint without a mismatch keeps it, and
    // neither hides it.
    lengthHint_->parentWidget()->setVisible(hints.length.has_value() || hints.mismatch);
    error_->setMessage(vm.errorMessage.get());
    AccountSubmitBar::State bar;
    bar.title = QString::fromUtf8(CreateForm::submitTitle);
    bar.disabled = window().isCreatePasswordDisabled(email_);
    bar.spinner = busy;
    bar.cancel = context().cancelSlot();
    bar.cancelDisabled = busy;
    bar_->setState(bar);
    differentEmail_->setEnabled(!busy);
    // The focus returns in two steps. After submit() a refresh may come before the signup turns
    // busy, and it must not count as the end. So busy false does nothing, busy true sets the
    // second flag, and the next busy false gives the focus back once. The fields were enabled
    // again above, which has to come first because a disabled widget cannot take the focus.
    if (refocusPassword_ && busy) busySinceSubmit_ = true;
    if (refocusPassword_ && busySinceSubmit_ && !busy) {
        refocusPassword_ = false;
        password_->setFocus(Qt::OtherFocusReason);
    }
}

int AccountMasterPasswordFormView::heightReserve() const {
    // Adds four caption lines and 24 points to the base reserve. The onboarding window adds this
    // to the form's first measured height, so hints and meter can appear without making it grow at
    // once.
    return AccountWindowForm::heightReserve() + accountTextLinesHeight(TextStyle::caption, 4) + DesignStyle::points(24);
}

} // namespace velmora
