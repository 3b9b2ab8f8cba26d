#pragma once

#include <QLabel>

namespace velmora {

// Pieces the trust, sharing, sync and finish screens share beyond the step text styles.

// A text that screen readers announce as a heading: the step titles, the captions of the trust
// card's groups and the titles of the sharing questions.
class OnboardingHeadingLabel : public QLabel {
    Q_OBJECT
public:
    explicit OnboardingHeadingLabel(const QString& text, QWidget* parent = nullptr);
};

// `widget` centred in a row as wide as it is offered, so that the layout above it reckons the
// widget's height at the widget's own width (a layout asks a fixed-width widget with a layout of
// its own for its height at the width the layout offers, not at the widget's width).
QWidget* centredInRow(QWidget* widget, QWidget* parent = nullptr);

} // namespace velmora
