#pragma once

#include "app/onboarding/OnboardingPalette.hpp"
#include "app/onboarding/OnboardingStep.hpp"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace velmora {

class ChordKeyEventFilter;
class ChordKeyRelay;
class OnboardingAnimator;
class OnboardingFlowModel;
class OnboardingGhostButton;
class OnboardingPrimaryButton;
class OnboardingProgressDotsView;
class OnboardingStepScreen;
class OnboardingTextButton;
class OnboardingWarmBackgroundView;

// The first-run window: 520 × 480, titled "Welcome to Velmora", the warm backdrop, the current
// step's screen (each built once), the progress dots and the navigation bar (Back, the quiet
// button, the primary), with the terms sentence under the bar on the welcome step. It shows the
// model and runs its actions: every change the model reports refreshes the screen and the bar; a
// new step slides in (a cut under reduce motion) and its title takes the focus. Return presses
// the primary button, Ctrl+[ Back, Tab walks the controls. The close button works once the terms
// are accepted or the onboarding was completed before.
class OnboardingWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int contentWidth = 520;
    static constexpr int contentHeight = 480;
    static constexpr const char* title = "Welcome to Velmora";

    // `chordKeys`: the relay the chord monitor listens to; the window's key presses are offered to it.
    explicit OnboardingWindow(OnboardingFlowModel& model, ChordKeyRelay* chordKeys = nullptr,
                              QWidget* parent = nullptr);
    // The window keeps the model for its life.
    explicit OnboardingWindow(std::unique_ptr<OnboardingFlowModel> model, ChordKeyRelay* chordKeys = nullptr,
                              QWidget* parent = nullptr);
    ~OnboardingWindow() override;

    OnboardingFlowModel& model() const { return model_; }
    // Asked before the user's close goes ahead (after the window's own rule); false keeps it open.
    void setCloseGuard(std::function<bool()> mayClose) { mayClose_ = std::move(mayClose); }
    // Closes the window because the onboarding is complete: no rule is asked.
    void closeCompleted();
    bool closeButtonEnabled() const;

    OnboardingStepScreen* screen(OnboardingStep step) const;
    OnboardingStepScreen* currentScreen() const;
    OnboardingPrimaryButton* primaryButton() const { return primary_; }
    OnboardingGhostButton* backButton() const { return back_; }
    OnboardingTextButton* quietButton() const { return quiet_; }
    OnboardingProgressDotsView* progressDots() const { return dots_; }
    QLabel* termsNotice() const { return termsNotice_; }
    QLabel* closeNotice() const { return closeNotice_; }
    OnboardingWarmBackgroundView* backdrop() const { return backdrop_; }
    // Whether a page transition is running now.
    bool isTransitioning() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    class Transition;
    class StepFrame;
    class StepEdgeFade;

    void build(ChordKeyRelay* chordKeys);
    void refresh();
    // Scrolls a disclosure's text into view the moment it opens, and keeps it there while the page
    // settles.
    void revealOpenedDetails();
    void scrollToRevealedDetails();
    void refreshBar();
    void refreshCloseButton();
    void showStep(OnboardingStep step);
    void focusHeading();
    void restyle();

    std::unique_ptr<OnboardingFlowModel> ownedModel_;
    OnboardingFlowModel& model_;
    OnboardingPalette palette_;
    std::function<bool()> mayClose_;
    bool closingCompleted_ = false;
    bool closeEnabledShown_ = false;

    OnboardingWarmBackgroundView* backdrop_ = nullptr;
    QWidget* content_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    StepFrame* stepFrame_ = nullptr;
    StepEdgeFade* edgeFade_ = nullptr;
    QWidget* blankPage_ = nullptr;
    std::array<OnboardingStepScreen*, 8> screens_{};
    OnboardingStep shownStep_ = OnboardingStep::welcome;
    int shownFocusRevision_ = -1;
    // The disclosures' open state last shown: opening one scrolls its text into view.
    bool shownDisclosureExpanded_ = false;
    QPointer<QWidget> revealedDetails_;
    // What the log last said the window shows.
    std::string loggedState_;
    Transition* transition_ = nullptr;
    OnboardingProgressDotsView* dots_ = nullptr;
    OnboardingGhostButton* back_ = nullptr;
    OnboardingTextButton* quiet_ = nullptr;
    OnboardingPrimaryButton* primary_ = nullptr;
    QLabel* termsNotice_ = nullptr;
    QLabel* closeNotice_ = nullptr;
    ChordKeyEventFilter* chordFilter_ = nullptr;
};

} // namespace velmora
