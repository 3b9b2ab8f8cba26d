#pragma once

#include "app/onboarding/OnboardingPalette.hpp"

#include <QAbstractButton>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace velmora {
class Executor;
class OnboardingFocusRingView;
}

namespace velmora {

// Small pieces the step screens share: the drawn symbols beside captions and rows, the holder
// where an illustration goes (and the still vault mark two steps hold), the content column and
// the screen layout around them, and the disclosure of the welcome screen.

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

// Where a step's illustration sits, named "onboarding.illustration.<name>": it holds one
// illustration (a vault mark, a card), centred, and takes its size. Holding a new one replaces the
// old, which goes once its events are done.
class OnboardingIllustrationHolder : public QWidget {
public:
    explicit OnboardingIllustrationHolder(const char* name, QWidget* parent = nullptr);

    void hold(QWidget* illustration);
    QWidget* illustration() const { return illustration_; }

private:
    QWidget* illustration_ = nullptr;
};

// The sealed vault mark, still, at 92 points in its holder "onboarding.illustration.vault-mark".
OnboardingIllustrationHolder* makeOnboardingStillVaultMark(Executor& main);

// The column beside an illustration: as wide as its widest part (at least `minimumWidth` points,
// none for 0; the scaffold centres it), its rows `spacing` points apart, no margins.
struct OnboardingStepColumn {
    QWidget* content;
    QVBoxLayout* rows;
};
OnboardingStepColumn makeOnboardingStepColumn(int spacing, int minimumWidth = 448);

// Fills `screen` edge to edge with the scaffold of `illustration` over `content`; with
// `stretchBelow` the scaffold keeps its own height and the room under it stays empty.
void layOutOnboardingScreen(QWidget* screen, QWidget* illustration, QWidget* content, bool stretchBelow);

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
    OnboardingFocusRingView* ring_ = nullptr;
};

} // namespace velmora
