/*
 * Builds two onboarding screens, the welcome screen and the smart history screen, and the welcome
 * illustration of a vault mark with a secret chip over its lower edge. The flow model holds the
 * state: refresh() reads it and brings the chip, the disclosure and the animated pictures into
 * line, while a click on the disclosure writes to the model. Each screen remembers the
 * reduce-motion value its picture was built with and builds a new picture when the model's value
 * differs. A palette change goes through the base class first and is then applied again to the
 * texts and parts.
 */
#include "app/onboarding/views/OnboardingWelcomeScreen.hpp"

#include "app/design/VLFont.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/onboarding/OnboardingFlowModel.hpp"
#include "app/onboarding/OnboardingScreenTexts.hpp"
#include "app/onboarding/views/OnboardingCardShadowView.hpp"
#include "app/onboarding/views/OnboardingComponents.hpp"
#include "app/onboarding/views/OnboardingScreenParts.hpp"
#include "app/onboarding/views/OnboardingTextStyles.hpp"
#include "app/onboarding/views/OnboardingViewSupport.hpp"
#include "app/onboarding/views/MiniHistoryCardView.hpp"
#include "app/onboarding/views/VaultMarkView.hpp"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velmora {
namespace {

constexpr int welcomeMarkSize = 138;
constexpr int welcomeChipDrop = 6;
constexpr double welcomeChipRadius = 7;
constexpr int welcomeLockSize = 9;

// The chip sets this as its widget font, so that sizeHint() measures with the same font that
// paintEvent() draws with.
QFont welcomeChipFont() {
    return DesignStyle::font(FontSpec::style(TextStyle::caption2).withMonospaced());
}

// The vault mark with the chip over its bottom edge, 6 points lower; the frame leaves the chip's
// shadow its room at the sides and below, so no edge of the shadow is cut.
class WelcomeIllustration : public QWidget {
public:
    // Both widgets are made without a parent and become children of this one here. The mark must
    // already hold its picture and the chip its font, because place() reads both size hints at
    // once.
    WelcomeIllustration(OnboardingIllustrationHolder* mark, OnboardingSecretChipView* chip, QWidget* parent)
        : QWidget(parent), mark_(mark), chip_(chip) {
        mark_->setParent(this);
        chip_->setParent(this);
        place();
    }

    // Sizes the frame to the mark now held and puts the chip over it.
    void place() {
        // With a mark 138 high and a chip 24 high, chipTop is 138 - 24 + 6 = 120, so the chip ends
        // at 144, 6 below the mark. If the shadow reaches 20 down, the frame is 164 high and 20 is
        // reported as lying below what is drawn.
        const QSize markSize = mark_->sizeHint();
        const QSize chipSize = chip_->sizeHint();
        // The room of the wider shadow of the two appearances, so a change of appearance cuts none.
        const QMargins light = OnboardingCardShadowView::reachBeyondCard(ColorScheme::light);
        const QMargins dark = OnboardingCardShadowView::reachBeyondCard(ColorScheme::dark);
        const QMargins reach(std::max(light.left(), dark.left()), std::max(light.top(), dark.top()),
                             std::max(light.right(), dark.right()), std::max(light.bottom(), dark.bottom()));
        const int width = std::max(markSize.width(), chipSize.width() + reach.left() + reach.right());
        const int chipTop = markSize.height() - chipSize.height() + welcomeChipDrop;
        const int drawn = std::max(markSize.height(), chipTop + chipSize.height());
        // A fixed size resizes the widget at once, so height() in the next call already includes
        // the room for the shadow.
        setFixedSize(width, std::max(markSize.height(), chipTop + chipSize.height() + reach.bottom()));
        // The chip's shadow falls under the gap below, as a shadow takes no room.
        setOnboardingDrawnBelow(this, height() - drawn);
        mark_->setGeometry((width - markSize.width()) / 2, 0, markSize.width(), markSize.height());
        chip_->setGeometry((width - chipSize.width()) / 2, chipTop, chipSize.width(), chipSize.height());
        // The two are siblings, so the chip has to be raised to be painted over the mark where
        // they overlap.
        chip_->raise();
    }

private:
    // Owned through the Qt parent; the welcome screen keeps its own pointers to the same two
    // widgets.
    OnboardingIllustrationHolder* mark_;
    OnboardingSecretChipView* chip_;
};

} // namespace

OnboardingSecretChipView::OnboardingSecretChipView(const OnboardingPalette& palette, bool isLocked, QWidget* parent)
    : QWidget(parent), palette_(palette), locked_(isLocked) {
    setObjectName("onboarding.secret-chip");
    setFont(welcomeChipFont());
    setAccessibleName(QString::fromUtf8(SelfLockingSecretChip::accessibilityLabel(locked_)));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// refresh() calls this each time, so an unchanged state returns before any repaint. The accessible
// name has to change together with the drawn text, since it describes the state.
void OnboardingSecretChipView::setLocked(bool locked) {
    if (locked == locked_) return;
    locked_ = locked;
    setAccessibleName(QString::fromUtf8(SelfLockingSecretChip::accessibilityLabel(locked_)));
    updateGeometry();
    update();
}

QString OnboardingSecretChipView::shownText() const {
    return QString::fromStdString(SelfLockingSecretChip::text(locked_));
}

void OnboardingSecretChipView::setOnboardingPalette(const OnboardingPalette& palette) {
    palette_ = palette;
    update();
}

QSize OnboardingSecretChipView::sizeHint() const {
    const QFontMetrics metrics(font());
    // The width of the longer form, so the chip keeps its place when the key is masked.
    const int text = std::max(metrics.horizontalAdvance(QString::fromStdString(SelfLockingSecretChip::text(false))),
                              metrics.horizontalAdvance(QString::fromStdString(SelfLockingSecretChip::text(true))));
    // From left to right: margin 8, text, gap 8, lock 9, margin 8. A text 100 wide gives 133. The
    // lock's room is counted in the unlocked state too, so locking does not move the text.
    // paintEvent() repeats these numbers, so change both together.
    return {8 + text + 8 + welcomeLockSize + 8, std::max(metrics.height(), welcomeLockSize) + 8};
}

void OnboardingSecretChipView::paintEvent(QPaintEvent*) {
    using OnboardingViewSupport::qColor;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    const QPainterPath shape = OnboardingViewSupport::continuousRoundedRect(bounds, welcomeChipRadius);
    painter.fillPath(shape, qColor(palette_.amberSurface));
    painter.setPen(QPen(qColor(palette_.amberBorder), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen 1 wide reaches half a unit to each side of its path, so the path is inset by 0.5 to
    // keep the border inside the widget. The radius shrinks by the same 0.5, from 7 to 6.5, to
    // follow the filled shape.
    painter.drawPath(OnboardingViewSupport::continuousRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5),
                                                                   welcomeChipRadius - 0.5));
    const QColor ink = qColor(palette_.amberText);
    painter.setPen(ink);
    painter.setFont(font());
    // The reverse of sizeHint(): at a width of 133 the text gets 133 - 16 - 8 - 9 = 100, from 8 to
    // 108, and the lock begins at 116.
    const QRectF textRect(8, 4, width() - 16 - 8 - welcomeLockSize, height() - 8);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, shownText());
    if (locked_) {
        // Dividing by 2.0 keeps the half: a chip 24 high puts the lock at 7.5, where integer
        // division would set it off centre.
        const QRectF lock(width() - 8 - welcomeLockSize, (height() - welcomeLockSize) / 2.0, welcomeLockSize,
                          welcomeLockSize);
        paintOnboardingSymbol(painter, OnboardingSymbol::lockFill, lock, ink);
    }
}

OnboardingWelcomeScreen::OnboardingWelcomeScreen(OnboardingFlowModel& model, const OnboardingPalette& palette,
                                                 QWidget* parent)
    : OnboardingStepScreen(model, palette, parent) {
    setObjectName("onboarding.screen.welcome");
    chip_ = new OnboardingSecretChipView(palette, model.secretChipShowsLocked());
    mark_ = new OnboardingIllustrationHolder("vault-mark");
    // Comes before the illustration is made, whose constructor sizes its frame to the mark being
    // held.
    holdMark();
    auto* illustration = new WelcomeIllustration(mark_, chip_, nullptr);
    illustration_ = illustration;
    chipShadow_ = new OnboardingCardShadowView(chip_, palette, DesignStyle::colorSchemeOf(this), welcomeChipRadius);

    auto [content, column] = makeOnboardingStepColumn(8, 0);
    title_ = makeOnboardingStepTitle(QString::fromUtf8(OnboardingWelcomeTexts::title),
                                     OnboardingTextStyle::welcomeTitle, palette, content);
    subhead_ = makeOnboardingText(QString::fromUtf8(OnboardingWelcomeTexts::subhead), OnboardingTextStyle::subhead,
                                  palette, 360, content);
    trustCaption_ = makeOnboardingText(QString::fromUtf8(OnboardingWelcomeTexts::trustCaption),
                                       OnboardingTextStyle::trustCaption, palette, 0, content);
    QWidget* trustRow = makeOnboardingSymbolCaption(OnboardingSymbol::lockShield, trustCaption_,
                                                    OnboardingViewSupport::qColor(palette.accent), 14, content);
    // The row's maker returns only the row, so the symbol is looked up inside it for later
    // recolouring. The lookup can give null, which restyle() checks.
    trustSymbol_ = trustRow->findChild<OnboardingSymbolView*>();
    disclosure_ = new OnboardingDisclosureButton(QString::fromUtf8(OnboardingWelcomeTexts::disclosureTitle), palette,
                                                 content);
    disclosure_->setObjectName("onboarding.welcome.disclosure");
    // Set before the toggled signal is connected, so taking over the model's state does not write
    // back to the model.
    disclosure_->setChecked(model.disclosureExpanded());
    disclosureText_ = makeOnboardingText(QString::fromUtf8(OnboardingWelcomeTexts::disclosureText),
                                         OnboardingTextStyle::rowSubtitle, palette, 320, content);
    disclosureText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    disclosureText_->setObjectName("onboarding.welcome.disclosure-text");

    column->addWidget(title_);
    column->addWidget(subhead_, 0, Qt::AlignHCenter);
    column->addWidget(trustRow);
    // The disclosure and its text, 4 apart.
    auto* group = new QVBoxLayout;
    group->setSpacing(4);
    group->addWidget(disclosure_, 0, Qt::AlignHCenter);
    group->addWidget(disclosureText_, 0, Qt::AlignHCenter);
    column->addLayout(group);
    column->addStretch(1);

    // Only the model is told here; the text is shown or hidden by refresh(), which reads the state
    // back. The accessor needs this-> because the constructor's parameter of the same name hides
    // it and is not captured.
    connect(disclosure_, &QAbstractButton::toggled, this, [this](bool open) { this->model().setDisclosureExpanded(open); });

    layOutOnboardingScreen(this, illustration, content, false);
    // Gives the disclosure text its first visibility; without it the text would show even while
    // the model says it is collapsed. The mark is not rebuilt, as holdMark() has just recorded the
    // current setting.
    refresh();
}

// Records the setting together with the mark built from it; refresh() compares against this
// record, so the two must change together.
void OnboardingWelcomeScreen::holdMark() {
    markReduceMotion_ = model().reduceMotion();
    mark_->hold(new VaultMarkView(model().mainExecutor(), welcomeMarkSize, VaultMarkPhase::sealed, true,
                                  markReduceMotion_));
}

void OnboardingWelcomeScreen::refresh() {
    // A changed animation setting makes the mark anew, settled or playing as the setting says.
    if (markReduceMotion_ != model().reduceMotion()) {
        holdMark();
        // A new mark may have another size, so the frame is measured again, after the mark is in
        // place. The cast holds because the constructor stores a WelcomeIllustration here and
        // nothing else replaces it.
        static_cast<WelcomeIllustration*>(illustration_)->place();
    }
    chip_->setLocked(model().secretChipShowsLocked());
    const bool open = model().disclosureExpanded();
    // A real change emits toggled, which hands the model the value it already has. By then the
    // button is checked accordingly, so a refresh set off by that would stop here.
    if (disclosure_->isChecked() != open) disclosure_->setChecked(open);
    disclosureText_->setVisible(open);
}

// The window scrolls the returned widget into view when the disclosure opens; null means there is
// nothing to reveal.
QWidget* OnboardingWelcomeScreen::openedDetails() const {
    return model().disclosureExpanded() ? disclosureText_ : nullptr;
}

// The base class goes first, because restyle() takes its colours from palette() and not from the
// argument.
void OnboardingWelcomeScreen::setOnboardingPalette(const OnboardingPalette& palette) {
    OnboardingStepScreen::setOnboardingPalette(palette);
    restyle();
}

void OnboardingWelcomeScreen::restyle() {
    const OnboardingPalette& p = palette();
    chip_->setOnboardingPalette(p);
    chipShadow_->setAppearance(p, DesignStyle::colorSchemeOf(this));
    applyOnboardingTextStyle(title_, OnboardingTextStyle::welcomeTitle, p);
    applyOnboardingTextStyle(subhead_, OnboardingTextStyle::subhead, p);
    applyOnboardingTextStyle(trustCaption_, OnboardingTextStyle::trustCaption, p);
    if (trustSymbol_ != nullptr) trustSymbol_->setColour(OnboardingViewSupport::qColor(p.accent));
    disclosure_->setOnboardingPalette(p);
    applyOnboardingTextStyle(disclosureText_, OnboardingTextStyle::rowSubtitle, p);
}

// The card's holder is itself the illustration, with no frame around it. Nothing here starts
// hidden or depends on other model state, so no closing refresh() is needed.
OnboardingSmartHistoryScreen::OnboardingSmartHistoryScreen(OnboardingFlowModel& model,
                                                           const OnboardingPalette& palette, QWidget* parent)
    : OnboardingStepScreen(model, palette, parent) {
    setObjectName("onboarding.screen.smart-history");
    card_ = new OnboardingIllustrationHolder("mini-history-card");
    holdCard();

    auto [content, column] = makeOnboardingStepColumn(8, 0);
    title_ = makeOnboardingStepTitle(QString::fromUtf8(OnboardingSmartHistoryTexts::title),
                                     OnboardingTextStyle::screenTitle, palette, content);
    subhead_ = makeOnboardingText(QString::fromUtf8(OnboardingSmartHistoryTexts::subhead),
                                  OnboardingTextStyle::subhead, palette, 400, content);
    note_ = makeOnboardingText(QString::fromUtf8(OnboardingSmartHistoryTexts::note), OnboardingTextStyle::rowSubtitle,
                               palette, 400, content);
    column->addWidget(title_);
    column->addWidget(subhead_, 0, Qt::AlignHCenter);
    column->addWidget(note_, 0, Qt::AlignHCenter);
    column->addStretch(1);

    layOutOnboardingScreen(this, card_, content, false);
}

// Uses the screen's current palette, so a card rebuilt after a change of appearance starts in the
// right colours.
void OnboardingSmartHistoryScreen::holdCard() {
    cardReduceMotion_ = model().reduceMotion();
    card_->hold(new MiniHistoryCardView(model().mainExecutor(), palette(), cardReduceMotion_, model().announcer()));
}

void OnboardingSmartHistoryScreen::refresh() {
    // A changed animation setting makes the card anew, settled or playing as the setting says.
    if (cardReduceMotion_ != model().reduceMotion()) holdCard();
}

void OnboardingSmartHistoryScreen::setOnboardingPalette(const OnboardingPalette& palette) {
    OnboardingStepScreen::setOnboardingPalette(palette);
    applyOnboardingTextStyle(title_, OnboardingTextStyle::screenTitle, palette);
    applyOnboardingTextStyle(subhead_, OnboardingTextStyle::subhead, palette);
    applyOnboardingTextStyle(note_, OnboardingTextStyle::rowSubtitle, palette);
    // The cast relies on holdCard() being the one place that fills the holder, always with a
    // MiniHistoryCardView. An empty holder is skipped.
    if (auto* card = static_cast<MiniHistoryCardView*>(card_->illustration())) card->setOnboardingPalette(palette);
}

} // namespace velmora
