#pragma once

#include "app/onboarding/views/OnboardingStepScreen.hpp"

#include <vector>

class QHBoxLayout;
class QLabel;

namespace velmora {

class OnboardingIllustrationHolder;
class OnboardingKeycapView;
class OnboardingTextButton;
class ShortcutRecorderControl;

// The keyboard step: the popup shortcut as keycaps over the popup mock, the headline and subhead
// that change once the shortcut was pressed, and the picker (recorder, "Clear", "Use <default>").
class OnboardingKeyboardScreen : public OnboardingStepScreen {
    Q_OBJECT
public:
    OnboardingKeyboardScreen(OnboardingFlowModel& model, const OnboardingPalette& palette, QWidget* parent = nullptr);

    void refresh() override;
    void setOnboardingPalette(const OnboardingPalette& palette) override;

    // The keycaps' symbols as drawn now.
    std::vector<QString> keycapSymbols() const;
    std::vector<OnboardingKeycapView*> keycaps() const { return keycaps_; }
    // Null when the window has no shortcut store (then `unavailableNote` says so).
    ShortcutRecorderControl* recorder() const { return recorder_; }
    QLabel* headline() const { return headline_; }
    QLabel* subhead() const { return subhead_; }
    QLabel* notice() const { return notice_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildKeycaps();
    void restyle();

    OnboardingIllustrationHolder* demo_;
    bool demoReduceMotion_ = false;
    QWidget* keycapRow_;
    QHBoxLayout* keycapLayout_;
    std::vector<OnboardingKeycapView*> keycaps_;
    std::vector<QLabel*> plusSigns_;
    int builtRevision_ = -1;
    QLabel* headline_;
    QLabel* subhead_;
    ShortcutRecorderControl* recorder_ = nullptr;
    OnboardingTextButton* clear_ = nullptr;
    OnboardingTextButton* useDefault_ = nullptr;
    QLabel* caption_;
    QLabel* notice_;
};

} // namespace velmora
