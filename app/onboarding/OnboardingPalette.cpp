#include "app/onboarding/OnboardingPalette.hpp"

namespace velmora {

namespace {

RGBAColor paletteHexColor(std::string_view hex) { return OnboardingPalette::colorFromHex(hex); }

OnboardingPalette makeLightOnboardingPalette() {
    return OnboardingPalette{
        .canvasTop = paletteHexColor("#F4FBF7"),
        .canvasBottom = paletteHexColor("#EAF7F1"),
        .card = paletteHexColor("#FFFFFF"),
        .cardLine = paletteHexColor("#E3F0EA"),
        .chipFill = paletteHexColor("#E6F7ED"),
        .rowLine = paletteHexColor("#F1F7F4"),
        .brandBorder = paletteHexColor("#8BCEB6"),
        .focusRing = paletteHexColor("#26987A"),
        .heading = paletteHexColor("#1D3B31"),
        .bodyText = paletteHexColor("#21201C"),
        .muted = paletteHexColor("#63635E"),
        .stepHint = paletteHexColor("#8AA79B"),
        .accent = paletteHexColor("#1E7A61"),
        .accentHover = paletteHexColor("#1A6F58"),
        .btnFill = paletteHexColor("#208368"),
        .btnLabel = paletteHexColor("#FFFFFF"),
        .btnHover = paletteHexColor("#1A6F58"),
        .btnPressed = paletteHexColor("#155C49"),
        .amberText = paletteHexColor("#A55F00"),
        .amberSurface = paletteHexColor("#FEFBE9"),
        .amberBorder = paletteHexColor("#E2A336"),
        .keycapEdge = paletteHexColor("#DBE9E2"),
        .swatchBorder = RGBAColor{0, 0, 0, 0.08},
        .dotUpcoming = paletteHexColor("#CFE7DB"),
    };
}

OnboardingPalette makeDarkOnboardingPalette() {
    return OnboardingPalette{
        .canvasTop = paletteHexColor("#152018"),
        .canvasBottom = paletteHexColor("#101911"),
        .card = paletteHexColor("#202E25"),
        .cardLine = paletteHexColor("#31413A"),
        .chipFill = paletteHexColor("#193A2B"),
        .rowLine = paletteHexColor("#26332C"),
        .brandBorder = paletteHexColor("#3A8E74"),
        .focusRing = paletteHexColor("#34CCA0"),
        .heading = paletteHexColor("#ECF5F0"),
        .bodyText = paletteHexColor("#DDE3DE"),
        .muted = paletteHexColor("#9DB0A5"),
        .stepHint = paletteHexColor("#7F9D90"),
        .accent = paletteHexColor("#35CFA2"),
        .accentHover = paletteHexColor("#57DCB4"),
        .btnFill = paletteHexColor("#33C29A"),
        .btnLabel = paletteHexColor("#06251B"),
        .btnHover = paletteHexColor("#40CFA6"),
        .btnPressed = paletteHexColor("#2AAE89"),
        .amberText = paletteHexColor("#FFCE6A"),
        .amberSurface = paletteHexColor("#2B200E"),
        .amberBorder = paletteHexColor("#A67F35"),
        .keycapEdge = paletteHexColor("#0C140F"),
        .swatchBorder = RGBAColor{1, 1, 1, 0.14},
        .dotUpcoming = paletteHexColor("#31413A"),
    };
}

} // namespace

RGBAColor OnboardingPalette::colorFromHex(std::string_view hex) {
    return RGBAColor::fromHex(hex).value_or(RGBAColor::clearColor());
}

const OnboardingPalette& OnboardingPalette::light() {
    static const OnboardingPalette palette = makeLightOnboardingPalette();
    return palette;
}

const OnboardingPalette& OnboardingPalette::dark() {
    static const OnboardingPalette palette = makeDarkOnboardingPalette();
    return palette;
}

// The increased-contrast palettes keep the canvas, card, chip and amber surface of their base
// (and, in the light one, the white button label).
OnboardingPalette OnboardingPalette::lightIncreased() {
    OnboardingPalette p = light();
    p.cardLine = paletteHexColor("#5B7A6E");
    p.rowLine = paletteHexColor("#628275");
    p.brandBorder = paletteHexColor("#1E7A61");
    p.focusRing = paletteHexColor("#145946");
    p.heading = paletteHexColor("#0C1F19");
    p.bodyText = paletteHexColor("#141411");
    p.muted = paletteHexColor("#3D423F");
    p.stepHint = paletteHexColor("#3E524A");
    p.accent = paletteHexColor("#145946");
    p.accentHover = paletteHexColor("#0E4233");
    p.btnFill = paletteHexColor("#145946");
    p.btnHover = paletteHexColor("#0E4233");
    p.btnPressed = paletteHexColor("#092E23");
    p.amberText = paletteHexColor("#7A4600");
    p.amberBorder = paletteHexColor("#9E6914");
    p.keycapEdge = paletteHexColor("#5B7A6E");
    p.swatchBorder = RGBAColor{0, 0, 0, 0.28};
    p.dotUpcoming = paletteHexColor("#5B7A6E");
    return p;
}

OnboardingPalette OnboardingPalette::darkIncreased() {
    OnboardingPalette p = dark();
    p.cardLine = paletteHexColor("#7D998B");
    p.rowLine = paletteHexColor("#759183");
    p.brandBorder = paletteHexColor("#5CE6B8");
    p.focusRing = paletteHexColor("#5CE6B8");
    p.heading = paletteHexColor("#FFFFFF");
    p.bodyText = paletteHexColor("#F0F5F2");
    p.muted = paletteHexColor("#CEE0D7");
    p.stepHint = paletteHexColor("#C2D9CE");
    p.accent = paletteHexColor("#5CE6B8");
    p.accentHover = paletteHexColor("#7DF0CA");
    p.btnFill = paletteHexColor("#5CE6B8");
    p.btnLabel = paletteHexColor("#041A12");
    p.btnHover = paletteHexColor("#7DF0CA");
    p.btnPressed = paletteHexColor("#45CCA0");
    p.amberText = paletteHexColor("#FFE094");
    p.amberBorder = paletteHexColor("#DFAD4E");
    p.keycapEdge = paletteHexColor("#7D998B");
    p.swatchBorder = RGBAColor{1, 1, 1, 0.35};
    p.dotUpcoming = paletteHexColor("#7D998B");
    return p;
}

OnboardingPalette OnboardingPalette::current(ColorScheme scheme, ColorSchemeContrast contrast) {
    const bool isDark = scheme == ColorScheme::dark;
    if (contrast == ColorSchemeContrast::increased) return isDark ? darkIncreased() : lightIncreased();
    return isDark ? dark() : light();
}

const RGBAColor& OnboardingPalette::jade() {
    static const RGBAColor color = paletteHexColor("#2DD4A7");
    return color;
}

const RGBAColor& OnboardingPalette::jadeHighlight() {
    static const RGBAColor color = paletteHexColor("#5FEBC9");
    return color;
}

const RGBAColor& OnboardingPalette::jadeDeep() {
    static const RGBAColor color = paletteHexColor("#12876A");
    return color;
}

const RGBAColor& OnboardingPalette::pine() {
    static const RGBAColor color = paletteHexColor("#0E4D3C");
    return color;
}

const RGBAColor& OnboardingPalette::welcomeWash() {
    static const RGBAColor color = paletteHexColor("#5FEBC9");
    return color;
}

const RGBAColor& OnboardingPalette::markCutLight() {
    static const RGBAColor color = paletteHexColor("#04140E");
    return color;
}

const RGBAColor& OnboardingPalette::markCutDark() { return pine(); }

} // namespace velmora
