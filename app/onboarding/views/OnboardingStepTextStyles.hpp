#pragma once

#include "app/onboarding/OnboardingPalette.hpp"

#include <QAbstractButton>
#include <QLabel>

#include <functional>

class QVBoxLayout;

namespace velmora {

// The type of the step screens: each style is a font at a fixed size (scaled with the desktop
// font), a tracking and a palette colour.
enum class OnboardingTextStyle {
    welcomeTitle,  // 30 bold, -0.3, heading
    screenTitle,   // 24 semibold, -0.2, heading
    finishTitle,   // 28 bold, -0.2, heading
    subhead,       // 15 regular, muted
    trustCaption,  // 12 semibold, 0.2, accent
    badgeLabel,    // 12 semibold, 0.2, accent
    rowSubtitle,   // 13 regular, muted
};

QFont onboardingTextFont(OnboardingTextStyle style);
QColor onboardingTextColor(OnboardingTextStyle style, const OnboardingPalette& palette);
// Sets the label's font and text colour for the style (again after a palette change).
void applyOnboardingTextStyle(QLabel* label, OnboardingTextStyle style, const OnboardingPalette& palette);

// A text that screen readers announce as a heading: the step titles and the card labels.
class OnboardingHeadingLabel : public QLabel {
    Q_OBJECT
public:
    explicit OnboardingHeadingLabel(const QString& text, QWidget* parent = nullptr);
};

// A wrapping label whose height is worked out at the width it will really have: a layout asks
// for the height at the width it offers, which may be more than the label's maximum width.
class OnboardingWrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit OnboardingWrappingLabel(const QString& text, QWidget* parent = nullptr);
    int heightForWidth(int width) const override;
};

// `widget` centred in a row as wide as it is offered, so that a layout above it reckons its
// height at the widget's own (maximum) width.
QWidget* centredInRow(QWidget* widget, QWidget* parent = nullptr);

// A step's title: a heading, centred, wrapping onto as many lines as it needs.
OnboardingHeadingLabel* makeOnboardingStepTitle(const QString& text, OnboardingTextStyle style,
                                                const OnboardingPalette& palette, QWidget* parent);

// A wrapping text of the given style and alignment that never cuts a line off, at most
// `maximumWidth` points wide (0: no limit).
QLabel* makeOnboardingText(const QString& text, OnboardingTextStyle style, const OnboardingPalette& palette,
                           Qt::Alignment alignment, double maximumWidth, QWidget* parent);

// The place of a step's illustration, `width` × `height` points, named
// "onboarding.illustration.<name>"; the picture's widget takes it over.
QWidget* makeOnboardingIllustrationSlot(const char* name, double width, double height, QWidget* parent = nullptr);

// A disclosure: a label with a chevron that opens and closes the detail text under it. Its
// state comes from its owner (`setExpanded`); a press reports the wanted state to `onToggle`
// and changes nothing by itself. Space and Return press it when it has focus.
class OnboardingDisclosure : public QWidget {
    Q_OBJECT
public:
    OnboardingDisclosure(const QString& label, const QString& detail, const OnboardingPalette& palette,
                         double maximumWidth, std::function<void(bool)> onToggle, QWidget* parent = nullptr);

    void setExpanded(bool expanded);
    bool isExpanded() const { return expanded_; }
    void setOnboardingPalette(const OnboardingPalette& palette);
    QAbstractButton* toggleButton() const { return toggle_; }
    QLabel* detailLabel() const { return detail_; }

private:
    bool expanded_ = false;
    OnboardingPalette palette_;
    QAbstractButton* toggle_;
    QLabel* detail_;
};

} // namespace velmora
