/*
 * Builds the finish step's widgets once, in the constructor, and keeps them in step with the flow
 * model afterwards. Texts that depend on the model start empty; refresh() fills them, fits them
 * and shows or hides the notices, and applyPalette() does the colours and fonts. Both can run
 * again at any time after construction. The launch-at-login value is not copied here: the switch
 * reads it from the model and writes it back there. The two illustrations are replaced as a pair
 * when the reduce-motion setting changes.
 */
#include "app/onboarding/views/OnboardingFinishScreen.hpp"

#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/onboarding/OnboardingFlowModel.hpp"
#include "app/onboarding/views/OnboardingComponents.hpp"
#include "app/onboarding/views/OnboardingCardParts.hpp"
#include "app/onboarding/views/OnboardingScreenParts.hpp"
#include "app/onboarding/views/OnboardingTextStyles.hpp"
#include "app/onboarding/views/FirstItemCardView.hpp"
#include "app/onboarding/views/VaultMarkView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velmora {

namespace {

// In points. The row scales it through DesignStyle::points(), while makeOnboardingText() is handed
// the plain number.
constexpr int finishColumnWidth = 380;
constexpr double finishRowRadius = 10;

// The colours are fixed at the moment of the call, so a palette change reaches the link only when
// applyPalette() sets a new style.
BrandLinkButtonStyle finishLinkStyle(const OnboardingPalette& palette) {
    return BrandLinkButtonStyle{DynamicColor::fixed(palette.accent), DynamicColor::fixed(palette.accentHover)};
}

// The launch-at-login row's ground: `card` in a continuous rounded rectangle of radius 10 with a
// 1-point `cardLine` border inside it.
class FinishLoginRow final : public QWidget {
public:
    FinishLoginRow(const OnboardingPalette& palette, QWidget* parent) : QWidget(parent), palette_(palette) {}
    // Keeps its own copy of the palette and asks for a repaint; the colours are looked up when
    // paintEvent() runs.
    void setOnboardingPalette(const OnboardingPalette& palette) {
        palette_ = palette;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = QRectF(rect());
        painter.fillPath(OnboardingViewSupport::continuousRoundedRect(bounds, finishRowRadius),
                         OnboardingViewSupport::qColor(palette_.card));
        painter.setPen(QPen(OnboardingViewSupport::qColor(palette_.cardLine), 1));
        painter.setBrush(Qt::NoBrush);
        // A 1-wide pen straddles its path, half on each side. Moving the path in by 0.5 keeps the
        // whole line inside the widget, and the radius drops from 10 to 9.5 so that the line's
        // corners stay concentric with the fill's.
        painter.drawPath(
            OnboardingViewSupport::continuousRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), finishRowRadius - 0.5));
    }

private:
    OnboardingPalette palette_;
};

} // namespace

// The widget pointers in the header have no initial value, so each must be set here before
// applyPalette() and refresh() use it.
OnboardingFinishScreen::OnboardingFinishScreen(OnboardingFlowModel& model, const OnboardingPalette& palette,
                                               QWidget* parent)
    : OnboardingStepScreen(model, palette, parent) {
    setObjectName(QStringLiteral("onboarding.screen.finish"));

    // The vault mark standing open at 92 points (92 × 100) over the first item card (at most 300
    // wide) take these places; the card's look at the clipboard goes to firstItemSnapshot().
    auto* illustration = new QWidget;
    auto* pictures = new QVBoxLayout(illustration);
    pictures->setContentsMargins(0, 0, 0, 0);
    pictures->setSpacing(DesignStyle::points(8));
    vaultMark_ = new OnboardingIllustrationHolder("vault-mark", illustration);
    firstItemCard_ = new OnboardingIllustrationHolder("first-item-card", illustration);
    // Needs both holders to exist, since it fills them straight away.
    holdIllustrations();
    pictures->addWidget(vaultMark_, 0, Qt::AlignHCenter);
    pictures->addWidget(firstItemCard_, 0, Qt::AlignHCenter);
    // The card's shadow at the column's foot falls under the title's gap.
    setOnboardingDrawnBelow(illustration, onboardingDrawnBelow(firstItemCard_));

    auto [content, column] = makeOnboardingStepColumn(8, 380);

    title_ = makeOnboardingStepTitle(QString::fromUtf8(OnboardingFinishStep::title), OnboardingTextStyle::screenTitle,
                                     palette, content);
    column->addWidget(title_);
    shortcutLine_ = makeOnboardingText(QString(), OnboardingTextStyle::subhead, palette, finishColumnWidth, content);
    shortcutLine_->setObjectName(QStringLiteral("onboarding.finish.shortcut-line"));
    column->addWidget(shortcutLine_, 0, Qt::AlignHCenter);
    caption_ = makeOnboardingText(QString(), OnboardingTextStyle::trustCaption, palette, finishColumnWidth, content);
    caption_->setObjectName(QStringLiteral("onboarding.finish.next-step"));
    column->addWidget(caption_, 0, Qt::AlignHCenter);

    // Row, approval and failure notice share a group, so they sit 4 points apart whatever the
    // column's own spacing is. A hidden notice takes no room in the layout.
    auto* loginGroup = new QWidget(content);
    auto* group = new QVBoxLayout(loginGroup);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(DesignStyle::points(4));

    auto* row = new FinishLoginRow(palette, loginGroup);
    // Stored as a plain QWidget because FinishLoginRow is known only inside this source file;
    // applyPalette() casts it back, so nothing else may be put here.
    loginRow_ = row;
    row->setFixedWidth(DesignStyle::points(finishColumnWidth));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(DesignStyle::points(12), DesignStyle::points(8), DesignStyle::points(12),
                                  DesignStyle::points(8));
    rowLayout->setSpacing(DesignStyle::points(12));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(DesignStyle::points(4));
    loginTitle_ = new QLabel(QString::fromUtf8(OnboardingFinishStep::launchAtLoginTitle), row);
    loginTitle_->setFont(onboardingTextFont(12, FontWeight::semibold));
    loginSubtitle_ = new QLabel(QString::fromUtf8(OnboardingFinishStep::launchAtLoginSubtitle), row);
    loginSubtitle_->setFont(onboardingTextFont(11, FontWeight::regular));
    loginSubtitle_->setWordWrap(true);
    texts->addWidget(loginTitle_);
    texts->addWidget(loginSubtitle_);
    // The stretch of 1 gives the texts all the spare width, which holds the switch at the row's
    // right edge.
    rowLayout->addLayout(texts, 1);
    switch_ = new VLSwitch(row);
    switch_->setObjectName(QString::fromUtf8(OnboardingFinishStep::launchAtLoginIdentifier));
    switch_->setAccessibleName(QString::fromUtf8(OnboardingFinishStep::launchAtLoginTitle));
    // The explicit this-> is needed: inside the constructor the parameter `model` hides the
    // model() method.
    switch_->setValueSource([this] { return this->model().finish().launchAtLogin(); });
    // The flip goes to the model alone. The approval and failure notices follow at the next
    // refresh().
    switch_->setUserFlipHandler([this](bool on) { this->model().finish().setLaunchAtLogin(on); });
    rowLayout->addWidget(switch_, 0, Qt::AlignVCenter);
    group->addWidget(centredInRow(row, loginGroup));

    approval_ = new QWidget(loginGroup);
    approval_->setObjectName(QStringLiteral("onboarding.finish.approval"));
    auto* approvalLayout = new QHBoxLayout(approval_);
    approvalLayout->setContentsMargins(0, 0, 0, 0);
    approvalLayout->setSpacing(DesignStyle::points(4));
    approvalLabel_ = new QLabel(QString::fromUtf8(OnboardingFinishStep::approvalLabel), approval_);
    approvalLabel_->setFont(onboardingTextFont(11, FontWeight::medium));
    auto* link = new BrandLinkButton(QString::fromUtf8(OnboardingFinishStep::approvalLink), approval_,
                                     finishLinkStyle(palette));
    link->setFontSpec(FontSpec{std::nullopt, 11, FontWeight::regular, false});
    link->setObjectName(QStringLiteral("onboarding.finish.open-login-items"));
    connect(link, &QAbstractButton::clicked, this, [this] { this->model().finish().openLoginItems(); });
    // Kept under its base type; applyPalette() relies on it being a BrandLinkButton.
    openLoginItems_ = link;
    approvalLayout->addWidget(approvalLabel_);
    approvalLayout->addWidget(link);
    group->addWidget(approval_, 0, Qt::AlignHCenter);

    failure_ = makeOnboardingText(QString(), OnboardingTextStyle::rowSubtitle, palette, finishColumnWidth, loginGroup);
    failure_->setObjectName(QStringLiteral("onboarding.launch-at-login-notice"));
    group->addWidget(failure_, 0, Qt::AlignHCenter);
    column->addWidget(loginGroup);

    layOutOnboardingScreen(this, illustration, content, true);
    // Colours and fonts come first, so that refresh() fits the texts with the fonts they will be
    // shown in.
    applyPalette();
    refresh();
}

// Called by the constructor and again by refresh() when the setting has changed. The value used is
// remembered first, so a switch from false to true rebuilds once and the next refresh() finds the
// two equal.
void OnboardingFinishScreen::holdIllustrations() {
    illustrationReduceMotion_ = model().reduceMotion();
    Executor& main = model().mainExecutor();
    vaultMark_->hold(new VaultMarkView(main, 92, VaultMarkPhase::open, true, illustrationReduceMotion_));
    // Without a history to ask the card invites a first copy.
    firstItemCard_->hold(new FirstItemCardView(main, model().finish().newestHistoryClip(), palette(), illustrationReduceMotion_,
                                               [this](bool found) { this->model().finish().firstItemSnapshot(found); }));
}

// Each text is set, then fitted, then shown or hidden. An absent caption or notice clears its
// label as well as hiding it, so no old text stays behind.
void OnboardingFinishScreen::refresh() {
    // A changed animation setting makes the illustrations anew, settled or playing as it says.
    if (illustrationReduceMotion_ != model().reduceMotion()) holdIllustrations();
    // The subhead keeps its 3 points between lines as rich text; the line itself is plain.
    const QString line = QString::fromStdString(model().finishShortcutLine());
    shortcutLine_->setTextFormat(Qt::RichText);
    // Escaping keeps characters such as < and & in the line from being read as markup: "A & B"
    // goes in as "A &amp; B" and is shown as written.
    shortcutLine_->setText(QStringLiteral("<div style=\"line-height: 120%;\">%1</div>").arg(line.toHtmlEscaped()));
    shortcutLine_->setAccessibleName(line);
    fitOnboardingText(shortcutLine_);
    const auto caption = model().finishNextStepCaption();
    caption_->setText(caption ? QString::fromStdString(*caption) : QString());
    fitOnboardingText(caption_);
    caption_->setVisible(caption.has_value());
    approval_->setVisible(model().finish().launchAtLoginNeedsApproval());
    const auto& notice = model().finish().launchAtLoginNotice();
    failure_->setText(notice ? QString::fromStdString(*notice) : QString());
    fitOnboardingText(failure_);
    failure_->setVisible(notice.has_value());
    // No value is passed: the switch has its value source, so a repaint is enough.
    switch_->update();
}

// The label's text() would give the div markup and the escapes, so the plain line is read back
// from the accessible name that refresh() sets.
QString OnboardingFinishScreen::shortcutLineText() const { return shortcutLine_->accessibleName(); }

void OnboardingFinishScreen::setOnboardingPalette(const OnboardingPalette& palette) {
    // The base class takes the new palette first, because applyPalette() reads it through
    // palette().
    OnboardingStepScreen::setOnboardingPalette(palette);
    applyPalette();
}

void OnboardingFinishScreen::applyPalette() {
    const OnboardingPalette& p = palette();
    applyOnboardingFinishTitleStyle(title_, p);
    applyOnboardingTextStyle(shortcutLine_, OnboardingTextStyle::subhead, p);
    applyOnboardingTextStyle(caption_, OnboardingTextStyle::trustCaption, p);
    static_cast<FinishLoginRow*>(loginRow_)->setOnboardingPalette(p);
    // The holder may have no illustration. When it has one, the cast holds because
    // holdIllustrations() puts nothing but a FirstItemCardView there.
    if (auto* card = static_cast<FirstItemCardView*>(firstItemCard_->illustration())) card->setOnboardingPalette(p);
    setOnboardingTextColour(loginTitle_, p.heading);
    setOnboardingTextColour(loginSubtitle_, p.muted);
    switch_->setTint(OnboardingViewSupport::qColor(p.accent));
    setOnboardingTextColour(approvalLabel_, p.muted);
    static_cast<BrandLinkButton*>(openLoginItems_)->setLinkStyle(finishLinkStyle(p));
    applyOnboardingTextStyle(failure_, OnboardingTextStyle::rowSubtitle, p);
    // The amber colour and the medium font go on after the shared row style so that they have the
    // last word; the fit comes last because the font decides the room the text needs.
    setOnboardingTextColour(failure_, p.amberText);
    failure_->setFont(onboardingTextFont(11, FontWeight::medium));
    fitOnboardingText(failure_);
}

} // namespace velmora
