/*
 * Builds the onboarding step about the auto-paste permission: a sealed vault mark, a headline and
 * body from the model, and below them either a card of reassuring rows or a "granted" caption.
 * Both lower parts are created once, and refresh() only switches their visibility and replaces the
 * texts. The card turns lightly marked-up row texts into rich text and fixes its own width and row
 * heights while it is constructed. A palette change recolours the existing widgets in place, so it
 * needs no refresh().
 */
#include "app/onboarding/views/OnboardingPermissionScreen.hpp"

#include "app/design/VLFont.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/onboarding/OnboardingFlowModel.hpp"
#include "app/onboarding/OnboardingScreenTexts.hpp"
#include "app/onboarding/views/OnboardingCardShadowView.hpp"
#include "app/onboarding/views/OnboardingComponents.hpp"
#include "app/onboarding/views/OnboardingScreenParts.hpp"
#include "app/onboarding/views/OnboardingTextStyles.hpp"
#include "app/onboarding/views/VaultMarkView.hpp"
#include "app/onboarding/views/OnboardingViewSupport.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velmora {
namespace {

constexpr int permissionMarkSize = 100;
constexpr int permissionCardWidth = 400;

// Every name but the checkmark's gives the U-turn symbol, without an error. A row with a further
// symbol needs its own case here.
OnboardingSymbol permissionSymbolNamed(const std::string& name) {
    return name == "checkmark.circle.fill" ? OnboardingSymbol::checkmarkCircleFill
                                           : OnboardingSymbol::uturnBackwardCircle;
}

// "**bold**" runs as <b>, the rest escaped.
QString permissionMarkdownToHtml(const std::string& markdown) {
    // Each marker toggles bold. For "a & **b**" the first marker is at 4, so "a & " is escaped and
    // an opening tag added; the next is at 7, so "b" is added and the tag closed; the search from
    // 9 finds nothing and the empty rest ends the loop.
    const QString text = QString::fromStdString(markdown);
    QString html;
    bool bold = false;
    int from = 0;
    while (true) {
        const int at = text.indexOf(QStringLiteral("**"), from);
        // Each run is escaped by itself, before a tag is appended. Escaping the finished string
        // would turn the bold tags into visible text. A length of -1 takes everything up to the
        // end.
        html += text.mid(from, at < 0 ? -1 : at - from).toHtmlEscaped();
        if (at < 0) break;
        html += bold ? QStringLiteral("</b>") : QStringLiteral("<b>");
        bold = !bold;
        from = at + 2;
    }
    // An odd number of markers leaves the last run bold to the end of the text; the tag is closed
    // here so the result stays balanced.
    if (bold) html += QStringLiteral("</b>");
    return html;
}

// Drops each marker, paired or not, so the accessible name carries the same words as the label
// without asterisks or tags.
QString permissionPlainText(const std::string& markdown) {
    return QString::fromStdString(markdown).remove(QStringLiteral("**"));
}

} // namespace

// The order matters: the labels need their font, text and word wrap before their heights are
// measured, and the shadow is made last because it is given the finished card.
OnboardingPermissionPrimingCard::OnboardingPermissionPrimingCard(const OnboardingPalette& palette, QWidget* parent)
    : QWidget(parent) {
    setObjectName("onboarding.permission.priming-card");
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    FontSpec textFont;
    textFont.fixedPointSize = 13;
    for (const auto& row : OnboardingPermissionTexts::primingRows()) {
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        auto* symbolColumn = new QVBoxLayout;
        symbolColumn->setContentsMargins(0, 1, 0, 0);
        auto* symbol = new OnboardingSymbolView(permissionSymbolNamed(row.symbol),
                                                OnboardingViewSupport::qColor(palette.accent), 15, rows);
        symbolColumn->addWidget(symbol);
        // Keeps the symbol at the top of its row when the text beside it wraps onto several lines.
        symbolColumn->addStretch(1);
        line->addLayout(symbolColumn);
        auto* text = new QLabel(rows);
        text->setTextFormat(Qt::RichText);
        text->setText(permissionMarkdownToHtml(row.text));
        text->setAccessibleName(permissionPlainText(row.text));
        text->setWordWrap(true);
        text->setFont(DesignStyle::font(textFont));
        setOnboardingTextColour(text, palette.bodyText);
        text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        line->addWidget(text, 1);
        column->addLayout(line);
        symbols_.push_back(symbol);
        texts_.push_back(text);
    }
    card_ = new OnboardingCard(palette, rows, this);
    // The card is as wide as it may be; each row text takes the lines it needs at that width (a
    // card holds no height-for-width layout of its own).
    card_->setFixedWidth(permissionCardWidth);
    // The card's width less both side margins, the symbol and the gap: 400 - 24 - 15 - 12 = 349.
    // These numbers repeat the margins, symbol size and line spacing set above, so a change there
    // must be made here too, or the rows are measured at the wrong width.
    const int textWidth = permissionCardWidth - 2 * 12 - 15 - 12;
    for (auto* text : texts_) text->setMinimumHeight(text->heightForWidth(textWidth));
    auto* layout = new QVBoxLayout(this);
    // Keeps room for the shadow at both sides and below the card; the top margin stays 0.
    const QMargins reach = OnboardingCardShadowView::reachBeyondCard(DesignStyle::colorSchemeOf(this));
    layout->setContentsMargins(reach.left(), 0, reach.right(), reach.bottom());
    layout->addWidget(card_, 0, Qt::AlignHCenter);
    shadow_ = new OnboardingCardShadowView(card_, palette, DesignStyle::colorSchemeOf(this));
}

void OnboardingPermissionPrimingCard::setOnboardingPalette(const OnboardingPalette& palette) {
    card_->setOnboardingPalette(palette);
    shadow_->setAppearance(palette, DesignStyle::colorSchemeOf(this));
    for (auto* symbol : symbols_) symbol->setColour(OnboardingViewSupport::qColor(palette.accent));
    for (auto* text : texts_) setOnboardingTextColour(text, palette.bodyText);
}

OnboardingPermissionScreen::OnboardingPermissionScreen(OnboardingFlowModel& model, const OnboardingPalette& palette,
                                                       QWidget* parent)
    : OnboardingStepScreen(model, palette, parent) {
    setObjectName("onboarding.screen.permission");
    // Kept only in a local variable, since neither refresh() nor a palette change touches the mark
    // again.
    auto* mark = new OnboardingIllustrationHolder("vault-mark");
    mark->hold(new VaultMarkView(model.mainExecutor(), permissionMarkSize, VaultMarkPhase::sealed));

    auto [content, column] = makeOnboardingStepColumn(8, 0);
    headline_ = makeOnboardingStepTitle(QString(), OnboardingTextStyle::screenTitle, palette, content);
    body_ = makeOnboardingText(QString(), OnboardingTextStyle::subhead, palette, 400, content);
    body_->setTextFormat(Qt::PlainText);
    body_->setObjectName("onboarding.permission.body");
    priming_ = new OnboardingPermissionPrimingCard(palette, content);
    grantedText_ = makeOnboardingText(QString::fromUtf8(OnboardingPermissionTexts::grantedCaption),
                                      OnboardingTextStyle::trustCaption, palette, 0, content);
    granted_ = makeOnboardingSymbolCaption(OnboardingSymbol::checkmarkCircleFill, grantedText_,
                                           OnboardingViewSupport::qColor(palette.accent), 14, content);
    granted_->setObjectName("onboarding.permission.granted");
    // The caption helper returns a plain widget, so its symbol is looked up among the children.
    // findChild() gives null when there is none, hence the check before recolouring.
    grantedSymbol_ = granted_->findChild<OnboardingSymbolView*>();
    column->addWidget(headline_);
    column->addWidget(body_, 0, Qt::AlignHCenter);
    column->addWidget(priming_, 0, Qt::AlignHCenter);
    column->addWidget(granted_);
    column->addStretch(1);

    layOutOnboardingScreen(this, mark, content, false);
    refresh();
}

void OnboardingPermissionScreen::refresh() {
    // Headline, body and card visibility come from this one answer, so they agree with each other
    // within a refresh.
    const OnboardingPermissionAsk ask = model().permissionAsk();
    const QString headline = QString::fromStdString(ask.headline);
    headline_->setText(headline);
    fitOnboardingText(headline_);
    headline_->setAccessibleName(headline);
    const QString body = QString::fromStdString(ask.body);
    body_->setText(body);
    fitOnboardingText(body_);
    body_->setAccessibleName(body);
    // The card and the caption are never both shown, because the caption requires that the ask
    // shows no card.
    priming_->setVisible(ask.showsPrimingCard);
    // Nothing was asked for (this desktop cannot send keystrokes): neither card nor "granted".
    granted_->setVisible(!ask.showsPrimingCard && model().hasAccessibility());
}

// Texts and visibility do not depend on the palette, so only colours and text styles are applied
// again. The base class is updated first so that palette() also gives the new colours.
void OnboardingPermissionScreen::setOnboardingPalette(const OnboardingPalette& palette) {
    OnboardingStepScreen::setOnboardingPalette(palette);
    applyOnboardingTextStyle(headline_, OnboardingTextStyle::screenTitle, palette);
    applyOnboardingTextStyle(body_, OnboardingTextStyle::subhead, palette);
    applyOnboardingTextStyle(grantedText_, OnboardingTextStyle::trustCaption, palette);
    if (grantedSymbol_ != nullptr) grantedSymbol_->setColour(OnboardingViewSupport::qColor(palette.accent));
    priming_->setOnboardingPalette(palette);
}

} // namespace velmora
