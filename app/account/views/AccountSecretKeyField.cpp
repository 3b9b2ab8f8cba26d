/*
 * Lets the user type a Secret Key or take it from a kit, and explains where to find it. Typed text
 * goes into the sign-in model, and refresh copies the model's value back to the field and decides
 * which notes apply. Return is passed on through submitted, so this widget does not start the
 * sign-in itself.
 */
#include "app/account/views/AccountSecretKeyField.hpp"

#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"

#include <QLineEdit>
#include <QVBoxLayout>

namespace velmora {
namespace {

DesignLabel* secretKeyFootnote(const QString& text, QWidget* parent) {
    auto* label = new DesignLabel(text, FontSpec::style(TextStyle::footnote), secondaryTextStyle(), parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

AccountSecretKeyField::AccountSecretKeyField(AccountWindowContext context, QWidget* parent)
    : AccountWindowForm(std::move(context), parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DesignStyle::points(4));

    field_ = accountTextField(QString::fromUtf8(placeholder), this, true);
    field_->setAccessibleName(QString::fromUtf8(title));
    field_->setObjectName("account.onboarding.secret-key");
    layout->addWidget(field_);
    layout->addWidget(secretKeyFootnote(QString::fromUtf8(whereToFind), this));

    useKit_ = accountLinkButton(QString::fromUtf8(useKitTitle), this, true);
    useKit_->setObjectName("account.onboarding.secret-key-use-kit");
    layout->addWidget(useKit_, 0, Qt::AlignLeft);

    help_ = accountLinkButton(QString::fromUtf8(helpTitle), this, true);
    help_->setObjectName("account.onboarding.cant-find-secret-key");
    help_->setAccessibleDescription(
        QStringLiteral("Explains where to find your Secret Key and what to do if you don't have it"));
    layout->addWidget(help_, 0, Qt::AlignLeft);
    helpUnavailable_ = secretKeyFootnote(QString::fromUtf8(helpUnavailable), this);
    // Starts hidden and appears only when help is asked for and cannot be shown. refresh does not
    // touch it, so it stays once shown.
    helpUnavailable_->hide();
    layout->addWidget(helpUnavailable_);

    setupCodeNote_ = secretKeyFootnote(QString::fromUtf8(setupCodeNote), this);
    layout->addWidget(setupCodeNote_);
    heldKeyNote_ = secretKeyFootnote(QString::fromUtf8(heldKeyNote), this);
    heldKeyNote_->setObjectName("account.onboarding.secret-key-held");
    layout->addWidget(heldKeyNote_);

    // Only the user's own edits arrive here, so a key written by refresh neither loops back into
    // the model nor clears an error.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        signIn().secretKeyInput.set(text.toStdString());
        viewModel().screen().clearErrorMessage();
    });
    connect(field_, &QLineEdit::returnPressed, this, &AccountSecretKeyField::submitted);
    connect(useKit_, &QPushButton::clicked, this, [this] {
        if (this->context().chooseKitFile) this->context().chooseKitFile(AccountOnboardingModel::KitTarget::signIn);
    });
    connect(help_, &QPushButton::clicked, this, [this] {
        // Without a help callback, the fallback note is shown and the window's flag stays unset.
        // Otherwise the flag is set first, so the window already counts help as showing when the
        // callback runs.
        if (!this->context().showSecretKeyHelp) {
            helpUnavailable_->show();
            return;
        }
        window().setShowingSecretKeyHelp(true);
        this->context().showSecretKeyHelp();
    });
    // Drops are accepted on the whole widget, not just on the text field.
    acceptEmergencyKitDrops(*this, this->context(), AccountOnboardingModel::KitTarget::signIn);
    refresh();
}

void AccountSecretKeyField::refresh() {
    const std::string input = signIn().secretKeyInput.get();
    showText(*field_, input);
    const std::optional<std::string>& filled = signIn().setupCodeFilledKey();
    // The note holds only while the input is exactly the key the setup code filled in. Changing
    // one character hides it, and restoring that character brings it back at the next refresh.
    setupCodeNote_->setVisible(filled && *filled == input);
    heldKeyNote_->setVisible(signIn().secretKeyHeldHere.get());
}

} // namespace velmora
