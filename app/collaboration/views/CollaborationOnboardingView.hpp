#pragma once

#include "app/onboarding/OnboardingPalette.hpp"
#include "app/search/ChangeAnnouncer.hpp"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

class QGraphicsOpacityEffect;
class QMessageBox;
class QStackedWidget;

namespace velmora {

class CollaborationFeaturesPage;
class CollaborationOnboardingModel;
class CollaborationSecurityPage;
class CollaborationSetupPage;
class CollaborationWelcomePage;
class Executor;
class OnboardingGhostButton;
class OnboardingPrimaryButton;
class OnboardingProgressDotsView;
class OnboardingWarmBackgroundView;
class UserDefaults;

// The collaboration introduction sheet (CollaborationSheetSize), in the first-run window's look: the progress
// dots over the page area (the three introduction pages, then the setup form) and the row of
// "Back" and "Next" / "Complete Setup". A page change slides in along the page curve, or cuts
// under reduce motion. "Complete Setup" stays dimmed and disabled until the form may be
// completed; completing shows the "Setting up collaboration..." overlay, stores the notifications
// choice and closes the sheet's window. Every state comes from `CollaborationOnboardingModel`.
class CollaborationOnboardingView : public QWidget {
    Q_OBJECT
public:
    // `main` runs the setup; `defaults` is the settings store the choice goes to.
    CollaborationOnboardingView(Executor& main, UserDefaults& defaults, QWidget* parent = nullptr);
    ~CollaborationOnboardingView() override;

    CollaborationOnboardingModel& model() const { return *model_; }
    OnboardingGhostButton* backButton() const { return back_; }
    OnboardingPrimaryButton* primaryButton() const { return primary_; }
    // The primary button's opacity as drawn: 1, or 0.45 while "Complete Setup" is disabled.
    double primaryOpacity() const;
    OnboardingProgressDotsView* progressDots() const { return dots_; }
    // The page on screen (after any running slide).
    QWidget* shownPage() const;
    CollaborationWelcomePage* welcomePage() const { return welcome_; }
    CollaborationFeaturesPage* featuresPage() const { return features_; }
    CollaborationSecurityPage* securityPage() const { return security_; }
    CollaborationSetupPage* setupPage() const { return setup_; }
    QWidget* settingUpOverlay() const { return overlay_; }
    // The "Error" alert while one is up.
    QMessageBox* errorAlert() const;
    bool isSliding() const { return transition_ != nullptr; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    class PageSlide;

    void scheduleRefresh();
    void refresh();
    void showPage(int index);
    void primaryPressed();
    void restyle();

    std::unique_ptr<CollaborationOnboardingModel> model_;
    Executor& main_;
    ObservationToken watch_;
    bool refreshQueued_ = false;
    bool reduceMotion_ = false;
    OnboardingPalette palette_;

    OnboardingWarmBackgroundView* backdrop_ = nullptr;
    QWidget* content_ = nullptr;
    OnboardingProgressDotsView* dots_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    CollaborationWelcomePage* welcome_ = nullptr;
    CollaborationFeaturesPage* features_ = nullptr;
    CollaborationSecurityPage* security_ = nullptr;
    CollaborationSetupPage* setup_ = nullptr;
    QWidget* blank_ = nullptr;
    int shownIndex_ = 0;
    PageSlide* transition_ = nullptr;
    OnboardingGhostButton* back_ = nullptr;
    OnboardingPrimaryButton* primary_ = nullptr;
    QGraphicsOpacityEffect* primaryDimming_ = nullptr;
    QWidget* overlay_ = nullptr;
    QPointer<QMessageBox> alert_;
};

} // namespace velmora
