/*
 * Shows one PopupBannerContent at a time as a rounded strip, reusing the same child widgets for
 * each banner. The constructor builds every child once; apply() stores the content and then shows,
 * hides and fills those children. The style closures, the click handler, the painting and the
 * height calculation read the stored content later, so it has to be replaced before anything is
 * refreshed. The inner widget is not in a layout of the frame, so apply() and resizeEvent() set
 * its geometry by hand. Shortening the single line depends on its width and therefore comes after
 * that placement.
 */
#include "app/popup/views/PopupBannerFrame.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/VLTextStyles.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/popup/views/PopupSmallProminentButton.hpp"
#include "app/popup/chrome/PopupStyles.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr FontSpec bannerTitleFont = FontSpec::style(TextStyle::caption, FontWeight::semibold);
constexpr FontSpec bannerMessageFont = FontSpec::style(TextStyle::caption2);

// Only the glassSecondary tint asks the environment for its style here; the other cases name a
// fixed colour or status. The return after the switch covers a value outside the enumerators.
ForegroundStyle bannerTintStyle(PopupBannerContent::Tint tint, const DesignEnvironment& environment) {
    switch (tint) {
    case PopupBannerContent::Tint::attention: return ForegroundStyle::of(VLStatus::attention);
    case PopupBannerContent::Tint::glassSecondary: return VLGlassSecondaryText{false}.resolve(environment);
    case PopupBannerContent::Tint::white: return ForegroundStyle::of(RGBAColor{1, 1, 1, 1});
    case PopupBannerContent::Tint::pinnedAccent: return ForegroundStyle::of(VLAccent::pinned);
    }
    return ForegroundStyle::hierarchical(HierarchyLevel::primary);
}

} // namespace

PopupBannerFrame::PopupBannerFrame(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The row lives on an inner widget: a layout on the frame itself would answer the height for
    // a width in place of `heightForWidth`, which knows the one-line banners.
    body_ = new QWidget(this);
    auto* row = new QHBoxLayout(body_);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);

    // The closure reads the tint through the frame when the style is resolved, so it follows the
    // current content and not the one present at construction.
    icon_ = new SymbolView("exclamationmark.triangle.fill", bannerTitleFont,
                           [this](const DesignEnvironment& e) { return bannerTintStyle(content_.tint, e); }, body_);
    row->addWidget(icon_, 0, Qt::AlignVCenter);

    textColumn_ = new QWidget(body_);
    auto* column = new QVBoxLayout(textColumn_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    title_ = new DesignLabel({}, bannerTitleFont, {}, textColumn_);
    title_->setWordWrap(true);
    message_ = new DesignLabel({}, bannerMessageFont,
                               [](const DesignEnvironment& e) { return VLGlassSecondaryText{false}.resolve(e); },
                               textColumn_);
    message_->setWordWrap(true);
    column->addWidget(title_);
    column->addWidget(message_);
    textColumn_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The text column and the single line both have stretch 1, but apply() shows just one of them.
    // A box layout skips hidden widgets, so the visible one gets all the width that the icon and
    // the button leave.
    row->addWidget(textColumn_, 1, Qt::AlignVCenter);

    single_ = new DesignLabel({}, bannerTitleFont, {}, body_);
    row->addWidget(single_, 1, Qt::AlignVCenter);

    button_ = new PopupSmallProminentButton(body_);
    row->addWidget(button_, 0, Qt::AlignVCenter);
    // Connected once for all banners: the handler looks up the action at click time. A button
    // without an action does nothing.
    connect(button_, &QAbstractButton::clicked, this, [this] {
        if (content_.button && content_.button->action) content_.button->action();
    });

    // Comes last because apply() touches every child created above. It brings them into line with
    // an empty content before the first real banner arrives.
    apply(PopupBannerContent{});
}

QAbstractButton* PopupBannerFrame::actionButton() const { return button_; }

// Every property is set on each call, also to its empty value, because the widgets still carry the
// state of the previous banner.
void PopupBannerFrame::apply(const PopupBannerContent& content) {
    content_ = content;
    const bool column = content_.layout == PopupBannerContent::Layout::textColumn;
    icon_->setSymbolName(content_.symbolName);
    textColumn_->setVisible(column);
    single_->setVisible(!column);
    title_->setText(QString::fromStdString(content_.title));
    message_->setText(QString::fromStdString(content_.message.value_or("")));
    message_->setVisible(content_.message.has_value());
    single_->setFontSpec(content_.singleTextWeight == PopupBannerContent::TextWeight::medium
                             ? FontSpec::style(TextStyle::caption, FontWeight::medium)
                             : bannerTitleFont);
    single_->setWordWrap(!content_.elidesSingleText);
    // With the Ignored policy the long text's width hint no longer counts, so the line can be
    // squeezed to the space left and then elided. The tooltip keeps the full title reachable.
    single_->setSizePolicy(content_.elidesSingleText ? QSizePolicy::Ignored : QSizePolicy::Preferred,
                           QSizePolicy::Preferred);
    single_->setToolTip(content_.elidesSingleText ? QString::fromStdString(content_.title) : QString());

    // Accessibility: the container's label, the text column's own label, and what is hidden.
    setAccessibleName(QString::fromStdString(content_.containerLabel.value_or("")));
    textColumn_->setAccessibleName(QString::fromStdString(content_.textColumnLabel.value_or("")));
    // A title hidden from assistive technologies gets a blank name (an empty one would make them
    // read the text); only the button is read then.
    single_->setAccessibleName(content_.titleIsAccessible ? QString::fromStdString(content_.title) : QString(" "));
    setObjectName(content_.identifierOnButton ? QString() : QString::fromStdString(content_.identifier));

    button_->setVisible(content_.button.has_value());
    if (content_.button) {
        button_->setText(QString::fromStdString(content_.button->label));
        button_->setAccessibleName(button_->text());
        // The identifier goes on the button or on the frame, not on both. If the button gets
        // neither the identifier nor a focus target, the name stays empty, which clears the one a
        // previous banner left.
        QString buttonName;
        if (content_.identifierOnButton) {
            buttonName = QString::fromStdString(content_.identifier);
        } else if (content_.button->focusTarget) {
            buttonName = QString::fromStdString(std::string(PopupFocusOrder::rawValue(*content_.button->focusTarget)));
        }
        button_->setObjectName(buttonName);
    }
    restyle();
    // Texts and visibility have changed, so the layout's cached size hints are dropped here.
    // updateGeometry() below then makes the parent layout ask for the frame's size again.
    body_->layout()->invalidate();
    body_->setGeometry(rect());
    updateElision();
    updateGeometry();
    update();
}

QColor PopupBannerFrame::backgroundColor() const {
    const auto environment = DesignStyle::environmentOf(this);
    // The opacity scales the alpha the colour already has instead of replacing it: alpha 0.8 with
    // opacity 0.5 paints at 0.4.
    const double opacity = PopupBannerModel::backgroundOpacity(
        content_.background, environment.contrast == ColorSchemeContrast::increased);
    QColor color;
    switch (content_.background) {
    case PopupBannerContent::Background::neutral: color = palette().color(QPalette::WindowText); break;
    case PopupBannerContent::Background::attention: color = DesignStyle::resolve(VLStatus::attention, this); break;
    case PopupBannerContent::Background::critical: color = DesignStyle::resolve(VLStatus::critical, this); break;
    }
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

int PopupBannerFrame::heightForWidth(int width) const {
    // The insets, then the tallest of the icon, the text (wrapped to what the icon and the
    // button leave of the width) and the button.
    const QMargins margins = body_->layout()->contentsMargins();
    const int spacing = body_->layout()->spacing();
    // For a width of 300, an icon 14 wide and a button 60 wide, the text gets 300 - 16 - 16 - 14 -
    // 8 = 246, and then 246 - 8 - 60 = 178 with the button shown.
    int textWidth = width - margins.left() - margins.right() - icon_->sizeHint().width() - spacing;
    int tallest = icon_->sizeHint().height();
    // Tests isHidden() and not isVisible(), because a child counts as not visible until its
    // ancestors are shown, and a height can be asked for before that.
    if (!button_->isHidden()) {
        textWidth -= spacing + button_->sizeHint().width();
        tallest = std::max(tallest, button_->sizeHint().height());
    }
    if (!textColumn_->isHidden()) {
        // The lower bound of 1 keeps a very narrow frame from passing a zero or negative width to
        // the text layout.
        tallest = std::max(tallest, textColumn_->layout()->totalHeightForWidth(std::max(textWidth, 1)));
    } else {
        tallest = std::max(tallest, single_->sizeHint().height());
    }
    return tallest + margins.top() + margins.bottom();
}

QSize PopupBannerFrame::sizeHint() const {
    const QSize hint = body_->layout()->totalSizeHint();
    // The height comes from heightForWidth() and not from the layout's hint, so both questions get
    // the same answer for the same width.
    return {hint.width(), heightForWidth(hint.width())};
}

void PopupBannerFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(backgroundColor());
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
}

void PopupBannerFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    body_->setGeometry(rect());
    // Places the children at once. Otherwise updateElision() could still measure the width from
    // before the resize.
    body_->layout()->activate();
    updateElision();
}

bool PopupBannerFrame::event(QEvent* event) {
    // The base class handles the event first, so the styles are renewed after the widget has taken
    // in the change.
    const bool handled = QWidget::event(event);
    if (DesignStyle::isRestyleEvent(event)) restyle();
    return handled;
}

void PopupBannerFrame::restyle() {
    // Setting styles can lead to further style events that come back through event(). The flag
    // turns such a nested call into a no-op.
    if (restyling_) return;
    restyling_ = true;
    // The title follows the label colour around it; on the critical background it is white.
    const bool onCritical = content_.background == PopupBannerContent::Background::critical;
    // An empty source is set for the other backgrounds too, since it removes the white that an
    // earlier critical banner put on the reused label.
    const DesignLabel::StyleSource primary =
        onCritical ? DesignLabel::StyleSource([](const DesignEnvironment&) {
            return ForegroundStyle::of(RGBAColor{1, 1, 1, 1});
        })
                   : DesignLabel::StyleSource();
    single_->setStyleSource(primary);
    icon_->setStyleSource([this](const DesignEnvironment& e) { return bannerTintStyle(content_.tint, e); });
    restyling_ = false;
}

// Starts from the stored title and not from the text on screen, so a line that was shortened gets
// its words back when the frame widens.
void PopupBannerFrame::updateElision() {
    const QString full = QString::fromStdString(content_.title);
    // Before the first layout the width can be zero; the full title is kept then, as eliding to
    // nothing would blank the line.
    if (!content_.elidesSingleText || single_->width() <= 0) {
        if (single_->text() != full) single_->setText(full);
        return;
    }
    const QString shown = single_->fontMetrics().elidedText(full, Qt::ElideRight, single_->width());
    // The label is touched only when its text differs, so a resize that changes nothing does not
    // set off another layout pass.
    if (single_->text() != shown) single_->setText(shown);
}

} // namespace velmora
