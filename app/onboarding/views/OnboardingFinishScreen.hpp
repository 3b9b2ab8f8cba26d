#pragma once

#include "app/onboarding/views/OnboardingStepScreen.hpp"

class QAbstractButton;
class QLabel;

namespace velmora {

class OnboardingIllustrationHolder;
class VLSwitch;

// The finish step: the vault mark standing open over the first item card, "Your vault's
// open.", how to bring the history up, what happens next when account sync was chosen, and the
// launch-at-login switch with its notices (the system's approval with "Open Login Items…", and
// why a change could not be made).
class OnboardingFinishScreen : public OnboardingStepScreen {
    Q_OBJECT
public:
    OnboardingFinishScreen(OnboardingFlowModel& model, const OnboardingPalette& palette, QWidget* parent = nullptr);

    void refresh() override;
    void setOnboardingPalette(const OnboardingPalette& palette) override;

    QLabel* heading() const { return title_; }
    OnboardingIllustrationHolder* vaultMark() const { return vaultMark_; }
    OnboardingIllustrationHolder* firstItemCard() const { return firstItemCard_; }
    QLabel* shortcutLine() const { return shortcutLine_; }
    // The shortcut line as read (the label holds it as rich text for its line spacing).
    QString shortcutLineText() const;
    QLabel* nextStepCaption() const { return caption_; }
    VLSwitch* launchAtLoginSwitch() const { return switch_; }
    QWidget* approvalNotice() const { return approval_; }
    QAbstractButton* openLoginItemsLink() const { return openLoginItems_; }
    QLabel* failureNotice() const { return failure_; }

private:
    void applyPalette();
    void holdIllustrations();

    OnboardingIllustrationHolder* vaultMark_;
    OnboardingIllustrationHolder* firstItemCard_;
    bool illustrationReduceMotion_ = false;
    QLabel* title_;
    QLabel* shortcutLine_;
    QLabel* caption_;
    QWidget* loginRow_;
    QLabel* loginTitle_;
    QLabel* loginSubtitle_;
    VLSwitch* switch_;
    QWidget* approval_;
    QLabel* approvalLabel_;
    QAbstractButton* openLoginItems_;
    QLabel* failure_;
};

} // namespace velmora
