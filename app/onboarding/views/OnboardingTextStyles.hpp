#pragma once

#include "app/design/VLFont.hpp"
#include "app/onboarding/OnboardingPalette.hpp"

#include <QString>

class QFont;
class QLabel;
class QWidget;

namespace velmora {

// The type of every step screen: six styles, each with its font, tracking and palette colour.
enum class OnboardingTextStyle {
    welcomeTitle,  // 30 bold, tracking -0.3, heading
    screenTitle,   // 24 semibold, tracking -0.2, heading
    subhead,       // 15 regular, muted, 3 points between lines
    trustCaption,  // 12 semibold, tracking 0.2, accent
    badgeLabel,    // 12 semibold, tracking 0.2, accent
    rowSubtitle,   // 13 regular, muted
};

// The desktop font at a fixed point size and weight, for the texts outside the six styles (card
// rows, notices, footnotes).
QFont onboardingTextFont(double pointSize, FontWeight weight);
// Sets the colour a text widget draws in.
void setOnboardingTextColour(QWidget* widget, const RGBAColor& colour);

// Gives `label` the style's font, tracking and colour (rich text keeps the colour for its runs).
void applyOnboardingTextStyle(QLabel* label, OnboardingTextStyle style, const OnboardingPalette& palette);

// The finish title: 28 bold, tracking -0.2, in `heading`.
void applyOnboardingFinishTitleStyle(QLabel* title, const OnboardingPalette& palette);

// The width a step screen's texts have at most: the window less its side insets.
inline constexpr int onboardingColumnWidth = 520 - 2 * 36;

// Makes a wrapped label as wide as it may be (`maxWidth`, at most the column) and as tall as its
// text needs at that width, so a screen taller than the window scrolls instead of cutting lines.
// Call again after its text or font changed.
void fitOnboardingText(QLabel* label);

// A wrapped, centred label in `style`, at most `maxWidth` wide (0: as wide as the column).
QLabel* makeOnboardingText(const QString& text, OnboardingTextStyle style, const OnboardingPalette& palette,
                           int maxWidth = 0, QWidget* parent = nullptr);

// A step's title: the style, centred on as many lines as it needs, named "onboarding.title" so the
// window can give it the focus (and the screen reader's cursor) when its step comes on screen.
QLabel* makeOnboardingStepTitle(const QString& text, OnboardingTextStyle style, const OnboardingPalette& palette,
                                QWidget* parent = nullptr);

inline constexpr const char* onboardingTitleObjectName = "onboarding.title";

} // namespace velmora
