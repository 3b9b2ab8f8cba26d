#pragma once

#include "app/onboarding/OnboardingPalette.hpp"

#include <QWidget>

#include <vector>

class QLabel;

namespace velmora {

class OnboardingCard;

// The trust step's card: what Velmora keeps on this computer and what it never does, two
// groups of a caption over a text, in a card at most 448 wide. A screen reader reads each
// group as one element, the caption then the text.
class OnboardingTrustCard : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingTrustCard(const OnboardingPalette& palette, QWidget* parent = nullptr);

    void setOnboardingPalette(const OnboardingPalette& palette);
    OnboardingCard* card() const { return card_; }
    // The groups in order; each holds its caption and its text.
    const std::vector<QWidget*>& groups() const { return groups_; }

private:
    OnboardingCard* card_;
    std::vector<QWidget*> groups_;
    std::vector<QLabel*> captions_;
    std::vector<QLabel*> texts_;
};

} // namespace velmora
