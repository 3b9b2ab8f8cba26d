#include "app/onboarding/views/OnboardingTrustScreen.hpp"

#include "app/design/views/DesignStyle.hpp"
#include "app/onboarding/OnboardingFlowModel.hpp"
#include "app/onboarding/views/OnboardingComponents.hpp"
#include "app/onboarding/views/OnboardingStepTextStyles.hpp"
#include "app/onboarding/views/OnboardingTrustCard.hpp"

#include <QVBoxLayout>

namespace velmora {

namespace {
constexpr double trustDisclosureWidth = 430;
} // namespace

OnboardingTrustScreen::OnboardingTrustScreen(OnboardingFlowModel& model, const OnboardingPalette& palette,
                                             QWidget* parent)
    : OnboardingStepScreen(model, palette, parent) {
    setObjectName(QStringLiteral("onboarding.screen.trust"));
    // The security seal (120 × 96) takes this place.
    illustration_ = makeOnboardingIllustrationSlot("security-seal", 120, 96);

    auto* content = new QWidget;
    // The column is as wide as its widest part; the scaffold centres it.
    content->setMinimumWidth(DesignStyle::points(448));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(DesignStyle::points(8));
    title_ = makeOnboardingStepTitle(QString::fromUtf8(OnboardingTrustTexts::title), OnboardingTextStyle::screenTitle,
                                     palette, content);
    column->addWidget(title_);
    card_ = new OnboardingTrustCard(palette, content);
    column->addWidget(card_);
    disclosure_ = new OnboardingDisclosure(QString::fromUtf8(OnboardingTrustTexts::disclosureTitle),
                                           QString::fromUtf8(OnboardingTrustTexts::disclosureText), palette,
                                           trustDisclosureWidth,
                                           [this](bool expanded) { this->model().setDisclosureExpanded(expanded); },
                                           content);
    disclosure_->setObjectName(QStringLiteral("onboarding.trust.disclosure"));
    disclosure_->toggleButton()->setObjectName(QStringLiteral("onboarding.trust.disclosure.toggle"));
    disclosure_->setFixedWidth(disclosure_->maximumWidth());
    column->addWidget(centredInRow(disclosure_, content));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new OnboardingScreenScaffold(illustration_, content, this));
    layout->addStretch(1);
    refresh();
}

void OnboardingTrustScreen::refresh() { disclosure_->setExpanded(model().disclosureExpanded()); }

void OnboardingTrustScreen::setOnboardingPalette(const OnboardingPalette& palette) {
    OnboardingStepScreen::setOnboardingPalette(palette);
    applyOnboardingTextStyle(title_, OnboardingTextStyle::screenTitle, palette);
    card_->setOnboardingPalette(palette);
    disclosure_->setOnboardingPalette(palette);
}

} // namespace velmora
