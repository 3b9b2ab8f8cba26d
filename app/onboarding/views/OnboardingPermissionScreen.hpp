#pragma once

#include "app/onboarding/views/OnboardingStepScreen.hpp"

#include <vector>

class QLabel;

namespace velmora {

class OnboardingCard;
class OnboardingCardShadowView;
class OnboardingSymbolView;

// Before the auto-paste permission is asked: two reassuring rows on a card, at most 400 wide.
class OnboardingPermissionPrimingCard : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingPermissionPrimingCard(const OnboardingPalette& palette, QWidget* parent = nullptr);

    void setOnboardingPalette(const OnboardingPalette& palette);
    OnboardingCard* card() const { return card_; }
    std::vector<QLabel*> rowTexts() const { return texts_; }

private:
    OnboardingCard* card_;
    OnboardingCardShadowView* shadow_;
    std::vector<OnboardingSymbolView*> symbols_;
    std::vector<QLabel*> texts_;
};

// The permission step: the sealed vault mark, the flow's ask (headline and body), then the priming
// card while the permission is missing, or "Access granted" once it is given.
class OnboardingPermissionScreen : public OnboardingStepScreen {
    Q_OBJECT
public:
    OnboardingPermissionScreen(OnboardingFlowModel& model, const OnboardingPalette& palette,
                               QWidget* parent = nullptr);

    void refresh() override;
    void setOnboardingPalette(const OnboardingPalette& palette) override;

    QLabel* headline() const { return headline_; }
    QLabel* body() const { return body_; }
    OnboardingPermissionPrimingCard* primingCard() const { return priming_; }
    QWidget* grantedCaption() const { return granted_; }

private:
    QLabel* headline_;
    QLabel* body_;
    OnboardingPermissionPrimingCard* priming_;
    QWidget* granted_;
    QLabel* grantedText_;
    OnboardingSymbolView* grantedSymbol_;
};

} // namespace velmora
