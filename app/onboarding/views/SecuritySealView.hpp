#pragma once

#include "app/onboarding/OnboardingPalette.hpp"
#include "app/onboarding/SecuritySealModel.hpp"

#include <QWidget>

class QPaintEvent;
class QShowEvent;

namespace velmora {

class Executor;
class OnboardingIllustrationFrames;

// The trust step's picture, 120 × 96: a jade outline with pins for the vault, a small card for
// the copied item and a padlock; when first shown the item drops in and the padlock settles on a
// spring (still, sealed, under reduce motion). Shapes only; one image to assistive technology.
class SecuritySealView : public QWidget {
    Q_OBJECT
public:
    SecuritySealView(Executor& main, const OnboardingPalette& palette, bool reduceMotion, QWidget* parent = nullptr);
    ~SecuritySealView() override;

    void setOnboardingPalette(const OnboardingPalette& palette);
    const SecuritySealModel& model() const { return model_; }

    static void paintSeal(QPainter& painter, const QPointF& origin, const SecuritySealPose& pose,
                          const OnboardingPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The three layers, back to front, drawn about the picture's centre.
    static void enclaveOutline(QPainter& painter, const OnboardingPalette& palette);
    static void sealingItem(QPainter& painter, const SecuritySealPose& pose, const OnboardingPalette& palette);
    static void padlock(QPainter& painter, const SecuritySealPose& pose, const OnboardingPalette& palette);

    OnboardingPalette palette_;
    SecuritySealModel model_;
    OnboardingIllustrationFrames* frames_;
};

} // namespace velmora
