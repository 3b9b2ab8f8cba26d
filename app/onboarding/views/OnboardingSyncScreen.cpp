/*
 * Builds the sync step from a still vault mark, a title and a choice card, and carries rows and
 * presses between the model and that card. The constructor makes and lays out the parts, then
 * calls refresh, which reads the rows from the model and hands the card a press handler that calls
 * back into it. The screen itself keeps no choice.
 */
#include "app/onboarding/views/OnboardingSyncScreen.hpp"

#include "app/design/views/DesignStyle.hpp"
#include "app/onboarding/OnboardingFlowModel.hpp"
#include "app/onboarding/views/OnboardingScreenParts.hpp"
#include "app/onboarding/views/OnboardingTextStyles.hpp"
#include "app/onboarding/views/OnboardingSyncChoiceCard.hpp"

#include <QLabel>
#include <QVBoxLayout>

namespace velmora {

OnboardingSyncScreen::OnboardingSyncScreen(OnboardingFlowModel& model, const OnboardingPalette& palette,
                                           QWidget* parent)
    : OnboardingStepScreen(model, palette, parent) {
    setObjectName(QStringLiteral("onboarding.screen.sync"));
    illustration_ = makeOnboardingStillVaultMark(model.mainExecutor());
    auto [content, column] = makeOnboardingStepColumn(4);
    title_ = makeOnboardingStepTitle(QString::fromUtf8(OnboardingSyncStep::title), OnboardingTextStyle::screenTitle,
                                     palette, content);
    column->addWidget(title_);
    card_ = new OnboardingSyncChoiceCard(palette, content);
    column->addWidget(card_);

    layOutOnboardingScreen(this, illustration_, content, true);
    // Comes last because refresh uses card_, which has no value until the constructor has made the
    // card.
    refresh();
}

void OnboardingSyncScreen::refresh() {
    card_->setRows(model().syncRows(), [this](const OnboardingSyncStep::OptionRow& row) { model().pressSyncRow(row); });
}

void OnboardingSyncScreen::setOnboardingPalette(const OnboardingPalette& palette) {
    OnboardingStepScreen::setOnboardingPalette(palette);
    applyOnboardingTextStyle(title_, OnboardingTextStyle::screenTitle, palette);
    card_->setOnboardingPalette(palette);
}

} // namespace velmora
