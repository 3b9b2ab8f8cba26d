#pragma once

#include "app/collaboration/FeatureRow.hpp"
#include "app/onboarding/OnboardingPalette.hpp"

#include <QWidget>

class QLabel;

namespace velmora {

// One titled line of the introduction's cards: the title (14 semibold, `heading`) over the
// description (12, `muted`, wrapping), 3 apart, inset 16 at the sides and 11 above and below, on
// the card's own surface. The security card's rows are drawn with it too.
class FeatureRowView : public QWidget {
    Q_OBJECT
public:
    FeatureRowView(const FeatureRow& row, const OnboardingPalette& palette, QWidget* parent = nullptr);

    void setOnboardingPalette(const OnboardingPalette& palette);
    QLabel* titleLabel() const { return title_; }
    QLabel* descriptionLabel() const { return description_; }

private:
    QLabel* title_;
    QLabel* description_;
};

// The 1-point line between two rows of a card, in `rowLine`; nothing to assistive technology.
class CollaborationRowDivider : public QWidget {
    Q_OBJECT
public:
    explicit CollaborationRowDivider(const OnboardingPalette& palette, QWidget* parent = nullptr);
    void setOnboardingPalette(const OnboardingPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OnboardingPalette palette_;
};

} // namespace velmora
