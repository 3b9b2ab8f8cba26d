#pragma once

#include "app/onboarding/OnboardingPalette.hpp"

#include <QAbstractButton>
#include <QWidget>

class QLabel;

namespace velmora {

// Small pieces the step screens share: the drawn symbols beside captions and rows, a stand-in
// of fixed size where an illustration goes, and the disclosure of the welcome screen.

enum class OnboardingSymbol { lockShield, lockFill, checkmarkCircleFill, uturnBackwardCircle };

// One symbol drawn in `colour` to a square of `pointSize`; hidden from assistive technology.
class OnboardingSymbolView : public QWidget {
    Q_OBJECT
public:
    OnboardingSymbolView(OnboardingSymbol symbol, const QColor& colour, int pointSize, QWidget* parent = nullptr);

    void setColour(const QColor& colour);
    OnboardingSymbol symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OnboardingSymbol symbol_;
    QColor colour_;
};

// Draws `symbol` into `rect` (also used inside other widgets' paint code).
void paintOnboardingSymbol(QPainter& painter, OnboardingSymbol symbol, const QRectF& rect, const QColor& colour);

// The place of an illustration that is drawn elsewhere: a fixed size, nothing painted, named
// "onboarding.illustration.<name>" so the real one can take its slot.
QWidget* makeOnboardingIllustrationSlot(const char* name, int width, int height, QWidget* parent = nullptr);

// A symbol and a caption side by side, centred: "Access granted", the welcome's trust line.
QWidget* makeOnboardingSymbolCaption(OnboardingSymbol symbol, QLabel* caption, const QColor& colour,
                                     int symbolSize, QWidget* parent = nullptr);

// "How it works": a chevron and the title in the badge style, tinted accent; checked = open.
// Space or Return with the focus, or a click, toggles it.
class OnboardingDisclosureButton : public QAbstractButton {
    Q_OBJECT
public:
    OnboardingDisclosureButton(const QString& title, const OnboardingPalette& palette, QWidget* parent = nullptr);

    void setOnboardingPalette(const OnboardingPalette& palette);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OnboardingPalette palette_;
};

} // namespace velmora
