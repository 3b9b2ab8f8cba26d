/*
 * Turns a text style into a font, letter spacing and palette colour, and puts them on labels that
 * wrap inside the step column. Both label makers go through one shared set-up, which sets the
 * text, the wrapping and the width limit before it applies the style, because applying a style
 * ends by measuring the label. The limit stays on the label as a dynamic property, so a later
 * restyle needs only the label.
 */
#include "app/onboarding/views/OnboardingTextStyles.hpp"

#include "app/design/VLFont.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/onboarding/views/OnboardingCardParts.hpp"
#include "app/onboarding/views/OnboardingViewSupport.hpp"

#include <QLabel>
#include <QPalette>
#include <QVariant>

#include <algorithm>

namespace velmora {
namespace {

struct TextStyleSpec {
    double pointSize;
    FontWeight weight;
    double tracking;
    // A pointer to a palette member instead of a colour, so one table serves any palette; the
    // caller resolves it with `palette.*spec.colour`.
    RGBAColor OnboardingPalette::* colour;
};

TextStyleSpec textStyleSpecOf(OnboardingTextStyle style) {
    switch (style) {
    case OnboardingTextStyle::welcomeTitle: return {30, FontWeight::bold, -0.3, &OnboardingPalette::heading};
    case OnboardingTextStyle::screenTitle: return {24, FontWeight::semibold, -0.2, &OnboardingPalette::heading};
    case OnboardingTextStyle::subhead: return {15, FontWeight::regular, 0, &OnboardingPalette::muted};
    case OnboardingTextStyle::trustCaption: return {12, FontWeight::semibold, 0.2, &OnboardingPalette::accent};
    case OnboardingTextStyle::badgeLabel: return {12, FontWeight::semibold, 0.2, &OnboardingPalette::accent};
    case OnboardingTextStyle::rowSubtitle: return {13, FontWeight::regular, 0, &OnboardingPalette::muted};
    }
    // Reached only by a value outside the enumeration, as each of the six styles has its case; it
    // gives the look of rowSubtitle.
    return {13, FontWeight::regular, 0, &OnboardingPalette::muted};
}

} // namespace

QFont onboardingTextFont(double pointSize, FontWeight weight) {
    return DesignStyle::font(FontSpec{std::nullopt, pointSize, weight, false});
}

void setOnboardingTextColour(QWidget* widget, const RGBAColor& colour) {
    QPalette colours = widget->palette();
    colours.setColor(QPalette::WindowText, OnboardingViewSupport::qColor(colour));
    widget->setPalette(colours);
}

void applyOnboardingTextStyle(QLabel* label, OnboardingTextStyle style, const OnboardingPalette& palette) {
    if (label == nullptr) return;
    const TextStyleSpec spec = textStyleSpecOf(style);
    FontSpec fontSpec;
    fontSpec.fixedPointSize = spec.pointSize;
    fontSpec.weight = spec.weight;
    QFont font = DesignStyle::font(fontSpec);
    // AbsoluteSpacing counts in pixels, so -0.3 moves letters 0.3 closer together. A tracking of 0
    // leaves the font as DesignStyle made it.
    if (spec.tracking != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, spec.tracking);
    label->setFont(font);
    QPalette colours = label->palette();
    const QColor colour = OnboardingViewSupport::qColor(palette.*spec.colour);
    colours.setColor(QPalette::WindowText, colour);
    colours.setColor(QPalette::Text, colour);
    label->setPalette(colours);
    // Must follow setFont, since the height a wrapped text needs depends on the font.
    fitOnboardingText(label);
}

void fitOnboardingText(QLabel* label) {
    // A label that does not wrap keeps its own size, so wrapping has to be on before a style is
    // applied.
    if (label == nullptr || !label->wordWrap()) return;
    const int allowed = label->property("onboardingMaxWidth").toInt();
    // A label without the property reads as 0 and gets the whole column, 520 - 2 * 36 = 448. A
    // limit of 430 gives 430, and one of 500 is cut to 448.
    const int width = allowed > 0 ? std::min(allowed, onboardingColumnWidth) : onboardingColumnWidth;
    label->setFixedWidth(width);
    label->setMinimumHeight(label->text().isEmpty() ? 0 : label->heightForWidth(width));
}

namespace {

void setUpOnboardingText(QLabel* label, const QString& text, OnboardingTextStyle style,
                         const OnboardingPalette& palette, int maxWidth) {
    label->setTextFormat(Qt::PlainText);
    if (style == OnboardingTextStyle::subhead && !text.isEmpty()) {
        // 3 points between lines, as the subhead asks; rich text is the only way a label spaces lines.
        label->setTextFormat(Qt::RichText);
        // Escaping shows characters such as < and & as they are instead of reading them as markup.
        label->setText(QStringLiteral("<div style=\"line-height: 120%;\">%1</div>").arg(text.toHtmlEscaped()));
    } else {
        label->setText(text);
    }
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Set before the style is applied, because fitOnboardingText reads it during that call.
    label->setProperty("onboardingMaxWidth", maxWidth);
    // Takes the plain text, so the markup around a subhead does not get into the accessible name.
    label->setAccessibleName(text);
    applyOnboardingTextStyle(label, style, palette);
}

} // namespace

QLabel* makeOnboardingText(const QString& text, OnboardingTextStyle style, const OnboardingPalette& palette,
                           int maxWidth, QWidget* parent) {
    auto* label = new QLabel(parent);
    setUpOnboardingText(label, text, style, palette, maxWidth);
    return label;
}

QLabel* makeOnboardingStepTitle(const QString& text, OnboardingTextStyle style, const OnboardingPalette& palette,
                                QWidget* parent) {
    // A heading to screen readers, so the step's title is found by heading navigation.
    auto* title = new OnboardingHeadingLabel(QString(), parent);
    setUpOnboardingText(title, text, style, palette, 0);
    title->setObjectName(onboardingTitleObjectName);
    // Focus only when the window gives it (a new step); never a Tab stop of its own.
    title->setFocusPolicy(Qt::NoFocus);
    return title;
}

void applyOnboardingFinishTitleStyle(QLabel* title, const OnboardingPalette& palette) {
    // The screen title's colour and fitting, in the finish title's own font.
    applyOnboardingTextStyle(title, OnboardingTextStyle::screenTitle, palette);
    // Replaces the 24 semibold font the call above has just set. The label was measured with that
    // one, so it has to be fitted again.
    QFont font = DesignStyle::font(FontSpec{std::nullopt, 28, FontWeight::bold, false});
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
    title->setFont(font);
    fitOnboardingText(title);
}

} // namespace velmora
