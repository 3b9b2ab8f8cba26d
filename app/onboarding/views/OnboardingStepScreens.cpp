/*
 * Maps a step to the widget that shows it. Each call builds a new screen and hands the same model,
 * palette and parent to the concrete constructor. A value that matches no case falls through to a
 * small local screen showing just the step's name, so the factory never returns null. Nothing is
 * kept here: a caller that wants one screen per step has to hold on to the pointer.
 */
#include "app/onboarding/views/OnboardingStepScreens.hpp"

#include "app/onboarding/views/OnboardingFinishScreen.hpp"
#include "app/onboarding/views/OnboardingKeyboardScreen.hpp"
#include "app/onboarding/views/OnboardingPermissionScreen.hpp"
#include "app/onboarding/views/OnboardingSharingScreen.hpp"
#include "app/onboarding/views/OnboardingStepScreen.hpp"
#include "app/onboarding/views/OnboardingSyncScreen.hpp"
#include "app/onboarding/views/OnboardingTextStyles.hpp"
#include "app/onboarding/views/OnboardingTrustScreen.hpp"
#include "app/onboarding/views/OnboardingWelcomeScreen.hpp"

#include <QLabel>
#include <QVBoxLayout>

namespace velmora {
namespace {

// A step value outside the eight (never made by the flow): its name as the title, so such a step
// is never a blank page and the window's navigation still works around it.
class OnboardingPlaceholderScreen final : public OnboardingStepScreen {
public:
    OnboardingPlaceholderScreen(OnboardingStep step, OnboardingFlowModel& model, const OnboardingPalette& palette,
                                QWidget* parent)
        : OnboardingStepScreen(model, palette, parent) {
        setObjectName(QStringLiteral("onboarding.screen.") + QString::fromUtf8(name(step)));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        title_ = makeOnboardingStepTitle(QString::fromUtf8(name(step)), OnboardingTextStyle::screenTitle, palette,
                                         this);
        layout->addWidget(title_);
        // The stretch takes the spare height, so the title stays at the top.
        layout->addStretch(1);
    }

    // Nothing to re-read: the title comes from the step given at construction, not from the model.
    void refresh() override {}
    void setOnboardingPalette(const OnboardingPalette& palette) override {
        // The base only stores the palette. The label holds its own copy of the colours and would
        // stay in the old ones until the style is applied again.
        OnboardingStepScreen::setOnboardingPalette(palette);
        applyOnboardingTextStyle(title_, OnboardingTextStyle::screenTitle, palette);
    }

private:
    QLabel* title_;
};

} // namespace

OnboardingStepScreen* makeOnboardingStepScreen(OnboardingStep step, OnboardingFlowModel& model,
                                               const OnboardingPalette& palette, QWidget* parent) {
    switch (step) {
    case OnboardingStep::welcome: return new OnboardingWelcomeScreen(model, palette, parent);
    case OnboardingStep::smartHistory: return new OnboardingSmartHistoryScreen(model, palette, parent);
    case OnboardingStep::keyboard: return new OnboardingKeyboardScreen(model, palette, parent);
    case OnboardingStep::permission: return new OnboardingPermissionScreen(model, palette, parent);
    case OnboardingStep::trust: return new OnboardingTrustScreen(model, palette, parent);
    case OnboardingStep::sharing: return new OnboardingSharingScreen(model, palette, parent);
    case OnboardingStep::sync: return new OnboardingSyncScreen(model, palette, parent);
    case OnboardingStep::finish: return new OnboardingFinishScreen(model, palette, parent);
    }
    // Placed after the switch rather than in a default label, so a compiler that warns about
    // unhandled enumerators can still point at a step added without a case.
    return new OnboardingPlaceholderScreen(step, model, palette, parent);
}

} // namespace velmora
