#pragma once

#include "app/onboarding/VaultMarkModel.hpp"

#include <QWidget>

class QPaintEvent;
class QShowEvent;

namespace velmora {

class Executor;
class OnboardingIllustrationFrames;

// The jade vault-clipboard emblem, drawn from shapes at any size (`size` wide, size × 186 / 172
// high) in the pose its model gives, in the colours of the widget's colour scheme. On every
// appearance it settles into its resting pose (animated when asked and motion is allowed).
// The widget is a little taller than the mark's frame: room above it for the lifted clasp,
// which a widget would otherwise cut off (`markFrame` is where the frame lies).
class VaultMarkView : public QWidget {
    Q_OBJECT
public:
    VaultMarkView(Executor& main, double size, VaultMarkPhase restingPhase, bool animateEntrance = false,
                  bool reduceMotion = false, QWidget* parent = nullptr);
    ~VaultMarkView() override;

    const VaultMarkModel& model() const { return model_; }
    double markSize() const { return size_; }
    QRectF markFrame() const;

    // Draws the mark in `pose` filling `frame` (its 172 × 186 canvas scaled to the frame's width).
    static void paintMark(QPainter& painter, const QRectF& frame, const VaultMarkPose& pose, ColorScheme scheme);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    double size_;
    VaultMarkModel model_;
    OnboardingIllustrationFrames* frames_;
};

} // namespace velmora
