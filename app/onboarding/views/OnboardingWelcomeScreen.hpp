#pragma once

#include "app/design/DesignEnvironment.hpp"
#include "app/onboarding/views/OnboardingStepScreen.hpp"

class QLabel;

namespace velmora {

class OnboardingCardShadowView;
class OnboardingDisclosureButton;
class OnboardingIllustrationHolder;
class OnboardingSymbolView;

// The welcome screen's demonstration chip: the demo key on amber, masked by the secret scanner and
// joined by a lock once locked. One static text for assistive technology, labelled by its state.
class OnboardingSecretChipView : public QWidget {
    Q_OBJECT
public:
    OnboardingSecretChipView(const OnboardingPalette& palette, bool isLocked, QWidget* parent = nullptr);

    void setLocked(bool locked);
    bool isLocked() const { return locked_; }
    // The key as drawn now.
    QString shownText() const;
    void setOnboardingPalette(const OnboardingPalette& palette);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OnboardingPalette palette_;
    bool locked_;
};

// Welcome: the vault mark with the self-locking chip over it, the promise, the trust line and the
// "How it works" disclosure.
class OnboardingWelcomeScreen : public OnboardingStepScreen {
    Q_OBJECT
public:
    OnboardingWelcomeScreen(OnboardingFlowModel& model, const OnboardingPalette& palette, QWidget* parent = nullptr);

    void refresh() override;
    void setOnboardingPalette(const OnboardingPalette& palette) override;

    OnboardingSecretChipView* chip() const { return chip_; }
    OnboardingDisclosureButton* disclosure() const { return disclosure_; }
    QLabel* disclosureText() const { return disclosureText_; }
    QWidget* openedDetails() const override;

private:
    void restyle();
    void holdMark();

    OnboardingIllustrationHolder* mark_;
    bool markReduceMotion_ = false;
    QWidget* illustration_;
    OnboardingSecretChipView* chip_;
    OnboardingCardShadowView* chipShadow_;
    QLabel* title_;
    QLabel* subhead_;
    QLabel* trustCaption_;
    OnboardingSymbolView* trustSymbol_;
    OnboardingDisclosureButton* disclosure_;
    QLabel* disclosureText_;
};

// Smart history: the mini history card, then what the history does with secrets.
class OnboardingSmartHistoryScreen : public OnboardingStepScreen {
    Q_OBJECT
public:
    OnboardingSmartHistoryScreen(OnboardingFlowModel& model, const OnboardingPalette& palette,
                                 QWidget* parent = nullptr);

    void refresh() override;
    void setOnboardingPalette(const OnboardingPalette& palette) override;

private:
    void holdCard();

    OnboardingIllustrationHolder* card_;
    bool cardReduceMotion_ = false;
    QLabel* title_;
    QLabel* subhead_;
    QLabel* note_;
};

} // namespace velmora
