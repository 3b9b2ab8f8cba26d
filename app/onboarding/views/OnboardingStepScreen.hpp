#pragma once

#include "app/onboarding/OnboardingPalette.hpp"

#include <QWidget>

namespace velmora {

class OnboardingFlowModel;

// One step's screen of the first-run window. The window builds each screen once and shows the
// one of the current step. A screen keeps no state of its own beyond what it shows: it reads the
// model in refresh() (called after every change the model reports) and acts only through the
// model's actions.
class OnboardingStepScreen : public QWidget {
public:
    OnboardingStepScreen(OnboardingFlowModel& model, const OnboardingPalette& palette, QWidget* parent = nullptr)
        : QWidget(parent), model_(model), palette_(palette) {}

    // Re-reads the model.
    virtual void refresh() = 0;
    // The appearance changed: redraw in `palette`.
    virtual void setOnboardingPalette(const OnboardingPalette& palette) { palette_ = palette; }
    // The step became the current one (its entrance beats start), or stopped being it.
    virtual void stepShown() {}
    virtual void stepHidden() {}
    // The text a disclosure of the screen shows while it is open; null when there is none or it is
    // closed. The window scrolls it into view as it opens.
    virtual QWidget* openedDetails() const { return nullptr; }

protected:
    OnboardingFlowModel& model() const { return model_; }
    const OnboardingPalette& palette() const { return palette_; }

private:
    OnboardingFlowModel& model_;
    OnboardingPalette palette_;
};

} // namespace velmora
