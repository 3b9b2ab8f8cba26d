/*
 * Builds a separator and a column of sign-in buttons from the providers the sign-in model offers,
 * and hides itself when there are none. A click creates the sign-in task and hands it to the
 * window context to run. The buttons are kept in a list so that refresh can switch them on and off
 * together.
 */
#include "app/account/views/AccountProviderRow.hpp"

#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {
namespace {

QFrame* providerDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return line;
}

} // namespace

AccountProviderRow::AccountProviderRow(AccountWindowContext context, QWidget* parent)
    : AccountWindowForm(std::move(context), parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DesignStyle::points(8));
    const std::vector<AccountOAuthProvider>& providers = signIn().availableProviders();
    // Returning here leaves buttons_ empty, so a later refresh loops over nothing.
    if (providers.empty()) {
        hide();
        return;
    }
    auto* separator = new QWidget(this);
    auto* row = new QHBoxLayout(separator);
    row->setContentsMargins(0, DesignStyle::points(4), 0, DesignStyle::points(4));
    row->setSpacing(DesignStyle::points(8));
    // Both dividers have stretch 1 and the label has none, so they share the spare width equally
    // and keep the word centred.
    row->addWidget(providerDivider(separator), 1);
    row->addWidget(new DesignLabel(QStringLiteral("or"), FontSpec::style(TextStyle::caption), secondaryTextStyle(), separator));
    row->addWidget(providerDivider(separator), 1);
    layout->addWidget(separator);

    for (const AccountOAuthProvider provider : providers) {
        auto* button = new QPushButton(QString::fromStdString(AccountOnboardingModel::providerButtonTitle(provider)), this);
        button->setObjectName(QStringLiteral("account.onboarding.provider.") + QString::fromUtf8(rawValue(provider)));
        // Keeps Return in an enclosing dialog from pressing a provider button.
        button->setAutoDefault(false);
        button->setFixedHeight(DesignStyle::points(40));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The provider is captured by value because the loop variable is gone by the time of a
        // click.
        connect(button, &QPushButton::clicked, this, [this, provider] {
            Task<void> attempt = signIn().signInWith(provider);
            this->context().start(std::move(attempt));
        });
        layout->addWidget(button);
        buttons_.push_back(button);
    }
    refresh();
}

void AccountProviderRow::refresh() {
    // Either condition alone is enough to switch the buttons off, so one sign-in cannot be started
    // from here while another is shown as running.
    const bool off = viewModel().phase.get().is(AccountViewModel::Phase::Kind::working) || signIn().providerBusy.get();
    for (QPushButton* button : buttons_) button->setEnabled(!off);
}

} // namespace velmora
