#include "app/onboarding/OnboardingPalette.hpp"

namespace velmora {

namespace {

RGBAColor hexColor(std::string_view hex) { return OnboardingPalette::colorFromHex(hex); }

OnboardingPalette makeLightPalette() {
    return OnboardingPalette{
        .canvasTop = hexColor("#F4FBF7"),
        .canvasBottom = hexColor("#EAF7F1"),
        .card = hexColor("#FFFFFF"),
        .cardLine = hexColor("#E3F0EA"),
        .chipFill = hexColor("#E6F7ED"),
        .rowLine = hexColor("#F1F7F4"),
        .brandBorder = hexColor("#8BCEB6"),
        .focusRing = hexColor("#26987A"),
        .heading = hexColor("#1D3B31"),
        .bodyText = hexColor("#21201C"),
        .muted = hexColor("#63635E"),
        .stepHint = hexColor("#8AA79B"),
        .accent = hexColor("#1E7A61"),
        .accentHover = hexColor("#1A6F58"),
        .btnFill = hexColor("#208368"),
        .btnLabel = hexColor("#FFFFFF"),
        .btnHover = hexColor("#1A6F58"),
        .btnPressed = hexColor("#155C49"),
        .amberText = hexColor("#A55F00"),
        .amberSurface = hexColor("#FEFBE9"),
        .amberBorder = hexColor("#E2A336"),
        .keycapEdge = hexColor("#DBE9E2"),
        .swatchBorder = RGBAColor{0, 0, 0, 0.08},
        .dotUpcoming = hexColor("#CFE7DB"),
    };
}

OnboardingPalette makeDarkPalette() {
    return OnboardingPalette{
        .canvasTop = hexColor("#152018"),
        .canvasBottom = hexColor("#101911"),
        .card = hexColor("#202E25"),
        .cardLine = hexColor("#31413A"),
        .chipFill = hexColor("#193A2B"),
        .rowLine = hexColor("#26332C"),
        .brandBorder = hexColor("#3A8E74"),
        .focusRing = hexColor("#34CCA0"),
        .heading = hexColor("#ECF5F0"),
        .bodyText = hexColor("#DDE3DE"),
        .muted = hexColor("#9DB0A5"),
        .stepHint = hexColor("#7F9D90"),
        .accent = hexColor("#35CFA2"),
        .accentHover = hexColor("#57DCB4"),
        .btnFill = hexColor("#33C29A"),
        .btnLabel = hexColor("#06251B"),
        .btnHover = hexColor("#40CFA6"),
        .btnPressed = hexColor("#2AAE89"),
        .amberText = hexColor("#FFCE6A"),
        .amberSurface = hexColor("#2B200E"),
        .amberBorder = hexColor("#A67F35"),
        .keycapEdge = hexColor("#0C140F"),
        .swatchBorder = RGBAColor{1, 1, 1, 0.14},
        .dotUpcoming = hexColor("#31413A"),
    };
}

} // namespace

RGBAColor OnboardingPalette::colorFromHex(std::string_view hex) {
    return RGBAColor::fromHex(hex).value_or(RGBAColor::clearColor());
}

const OnboardingPalette& OnboardingPalette::light() {
    static const OnboardingPalette palette = makeLightPalette();
    return palette;
}

const OnboardingPalette& OnboardingPalette::dark() {
    static const OnboardingPalette palette = makeDarkPalette();
    return palette;
}

// The increased-contrast palettes keep the canvas, card, chip and amber surface of their base
// (and, in the light one, the white button label).
OnboardingPalette OnboardingPalette::lightIncreased() {
    OnboardingPalette p = light();
    p.cardLine = hexColor("#5B7A6E");
    p.rowLine = hexColor("#628275");
    p.brandBorder = hexColor("#1E7A61");
    p.focusRing = hexColor("#145946");
    p.heading = hexColor("#0C1F19");
    p.bodyText = hexColor("#141411");
    p.muted = hexColor("#3D423F");
    p.stepHint = hexColor("#3E524A");
    p.accent = hexColor("#145946");
    p.accentHover = hexColor("#0E4233");
    p.btnFill = hexColor("#145946");
    p.btnHover = hexColor("#0E4233");
    p.btnPressed = hexColor("#092E23");
    p.amberText = hexColor("#7A4600");
    p.amberBorder = hexColor("#9E6914");
    p.keycapEdge = hexColor("#5B7A6E");
    p.swatchBorder = RGBAColor{0, 0, 0, 0.28};
    p.dotUpcoming = hexColor("#5B7A6E");
    return p;
}

OnboardingPalette OnboardingPalette::darkIncreased() {
    OnboardingPalette p = dark();
    p.cardLine = hexColor("#7D998B");
    p.rowLine = hexColor("#759183");
    p.brandBorder = hexColor("#5CE6B8");
    p.focusRing = hexColor("#5CE6B8");
    p.heading = hexColor("#FFFFFF");
    p.bodyText = hexColor("#F0F5F2");
    p.muted = hexColor("#CEE0D7");
    p.stepHint = hexColor("#C2D9CE");
    p.accent = hexColor("#5CE6B8");
    p.accentHover = hexColor("#7DF0CA");
    p.btnFill = hexColor("#5CE6B8");
    p.btnLabel = hexColor("#041A12");
    p.btnHover = hexColor("#7DF0CA");
    p.btnPressed = hexColor("#45CCA0");
    p.amberText = hexColor("#FFE094");
    p.amberBorder = hexColor("#DFAD4E");
    p.keycapEdge = hexColor("#7D998B");
    p.swatchBorder = RGBAColor{1, 1, 1, 0.35};
    p.dotUpcoming = hexColor("#7D998B");
    return p;
}

OnboardingPalette OnboardingPalette::current(ColorScheme scheme, ColorSchemeContrast contrast) {
    const bool isDark = scheme == ColorScheme::dark;
    if (contrast == ColorSchemeContrast::increased) return isDark ? darkIncreased() : lightIncreased();
    return isDark ? dark() : light();
}

const RGBAColor& OnboardingPalette::jade() {
    static const RGBAColor color = hexColor("#2DD4A7");
    return color;
}

const RGBAColor& OnboardingPalette::jadeHighlight() {
    static const RGBAColor color = hexColor("#5FEBC9");
    return color;
}

const RGBAColor& OnboardingPalette::jadeDeep() {
    static const RGBAColor color = hexColor("#12876A");
    return color;
}

const RGBAColor& OnboardingPalette::pine() {
    static const RGBAColor color = hexColor("#0E4D3C");
    return color;
}

const RGBAColor& OnboardingPalette::welcomeWash() {
    static const RGBAColor color = hexColor("#5FEBC9");
    return color;
}

const RGBAColor& OnboardingPalette::markCutLight() {
    static const RGBAColor color = hexColor("#04140E");
    return color;
}

const RGBAColor& OnboardingPalette::markCutDark() { return pine(); }

} // namespace velmora
