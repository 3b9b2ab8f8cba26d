/*
 * Builds the blocks that settings pages are made of: rows that pair a label with a control, titled
 * sections, a scrolling form, cards, and the empty and loading states. Sections and cards pad
 * their rows through the row's own contents margins, so a row widget reaches across its insets. In
 * the form, setScrollTarget() and showEvent() pass the target through requests_ to
 * requestScroll(), which runs scrollNow() one event loop turn later to measure, mark and animate.
 * Panels and cards look up their colours while painting, so a restyle needs only a repaint.
 */
#include "app/design/views/SettingsComponents.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/VLPalette.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SettingLabel.hpp"
#include "app/design/views/SettingsControls.hpp"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

using DesignStyle::points;

// Looks the palette up afresh on every call, so a change of colour scheme or contrast shows at the
// next paint.
WindowPalette paletteOf(const QWidget* widget) {
    const DesignEnvironment environment = DesignStyle::environmentOf(widget);
    return VLPalette::forScheme(environment.colorScheme, environment.contrast);
}

// The rounded panel of a section, with a line between each two rows.
class SectionPanel : public QWidget {
public:
    explicit SectionPanel(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const WindowPalette colours = paletteOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal radius = SettingsMetrics::sectionCornerRadius;
        // Half a pixel inwards, so that the one-pixel pen covers whole pixels: on a panel 100 wide
        // the outline runs from 0.5 to 99.5 and its stroke fills 0 to 1 and 99 to 100.
        const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(DesignStyle::toQColor(colours.sectionBorder), 1));
        painter.setBrush(DesignStyle::toQColor(colours.sectionFill));
        painter.drawRoundedRect(outline, radius, radius);
        // Lines between the rows, from the rows' text inset to the trailing edge.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(DesignStyle::toQColor(colours.separator), 1));
        // Hidden rows are left out, so that no line is drawn for them and the last visible row has
        // none beneath it.
        QList<QWidget*> visible;
        for (int i = 0; layout() && i < layout()->count(); ++i) {
            QWidget* row = layout()->itemAt(i)->widget();
            if (row && row->isVisibleTo(this)) visible.append(row);
        }
        const int inset = points(SettingsMetrics::rowHorizontalPadding);
        for (int i = 0; i + 1 < visible.size(); ++i) {
            // bottom() is the row's last pixel, so one more is the gap that the panel layout's
            // spacing of 1 leaves. A row at 0 with height 40 has bottom 39; the line goes to 40
            // and the next row starts at 41.
            const int y = visible[i]->geometry().bottom() + 1;
            painter.drawLine(QPoint(inset, y), QPoint(width() - 1, y));
        }
    }

    bool event(QEvent* event) override {
        const bool handled = QWidget::event(event);
        if (DesignStyle::isRestyleEvent(event)) update();
        return handled;
    }
};

// Kit texts inside a footer widget take the footer's font and style.
void styleFooter(QWidget* footer) {
    // findChildren() does not return the footer itself, so a footer that is a DesignLabel is
    // handled separately from the labels nested in it.
    auto apply = [](DesignLabel* label) {
        label->setFontSpec(VLFont::help);
        label->setStyleSource(secondaryTextStyle());
        label->setWordWrap(true);
    };
    if (auto* label = qobject_cast<DesignLabel*>(footer)) apply(label);
    for (auto* label : footer->findChildren<DesignLabel*>()) apply(label);
}

} // namespace

// --- SettingsRow -------------------------------------------------------------------------------------------

SettingsRow::SettingsRow(const QString& title, const std::optional<QString>& subtitle,
                         const std::optional<QString>& info, const std::optional<QString>& systemImage,
                         QWidget* control, QWidget* parent)
    : QWidget(parent), label_(new SettingLabel(title, subtitle, info, systemImage, this)), control_(control) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(points(SettingsMetrics::labelControlSpacing));
    // The label takes the width that is left, leading-aligned; the control is measured first,
    // at its ideal width, and may grow only vertically.
    label_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    layout->addWidget(label_, 1);
    // The control is optional; without one the label has the whole row. Otherwise the row becomes
    // its parent and so deletes it. The Fixed policy holds the control at its size hint's width,
    // whatever policy it came with.
    if (control_) {
        control_->setParent(this);
        QSizePolicy policy = control_->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Fixed);
        control_->setSizePolicy(policy);
        layout->addWidget(control_, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
}

SettingsRow::SettingsRow(const QString& title, QWidget* control, QWidget* parent)
    : SettingsRow(title, std::nullopt, std::nullopt, std::nullopt, control, parent) {}

QString SettingsRow::title() const { return label_->titleLabel() ? label_->titleLabel()->text() : QString(); }

void SettingsRow::setMarked(bool marked) {
    // An unchanged state causes no repaint.
    if (marked_ == marked) return;
    marked_ = marked;
    update();
}

void SettingsRow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!marked_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = DesignStyle::toQColor(
        SettingsTheme::accent(DesignStyle::colorSchemeOf(this), DesignStyle::applicationContrast()));
    // The tint is painted before the child widgets, so the label and control are drawn over it;
    // the low alpha lets the panel's fill show through.
    tint.setAlphaF(0.22);
    // Over the row's insets too, so the whole row reads as marked.
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 6, 6);
}

bool SettingsRow::hasHeightForWidth() const { return true; }

// The wrapped label decides the height, so it has to be worked out for the width that the row
// really gets.
int SettingsRow::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

// --- SettingsToggleRow ---------------------------------------------------------------------------------------

SettingsToggleRow::SettingsToggleRow(const QString& title, const std::optional<QString>& subtitle,
                                     const std::optional<QString>& info, const std::optional<QString>& systemImage,
                                     SettingsToggleBinding binding, QWidget* parent)
    : SettingsRow(title, subtitle, info, systemImage, new VLSwitch(), parent), binding_(std::move(binding)) {
    auto* toggle = this->toggle();
    // The switch's own label is empty and hidden; the row's label names it.
    toggle->setText(QString());
    toggle->setAccessibleName(title);
    // The switch is created before binding_ is initialised, so the two are connected only here in
    // the body. Reads go through isOn() and a flip by the user through userFlip(), which keeps the
    // binding as the source of the value.
    toggle->setValueSource([this] { return binding_.isOn(); });
    toggle->setUserFlipHandler([this](bool value) { binding_.userFlip(value); });
}

// The cast relies on the constructor passing a VLSwitch as the control; another kind of control
// there would make it undefined behaviour.
VLSwitch* SettingsToggleRow::toggle() const { return static_cast<VLSwitch*>(control()); }

// --- SettingsSection -------------------------------------------------------------------------------------------

SettingsSection::SettingsSection(const std::optional<QString>& title, const std::optional<QString>& footer,
                                 QWidget* parent)
    : QWidget(parent), panel_(new SectionPanel(this)), panelLayout_(new QVBoxLayout(panel_)),
      layout_(new QVBoxLayout(this)) {
    if (title) model_.title = title->toStdString();
    layout_->setContentsMargins(0, 0, 0, 0);
    // The gaps are separate spacing items, because the one below the header and the one above the
    // footer have their own metrics.
    layout_->setSpacing(0);
    if (title) {
        header_ = new DesignLabel(*title, SettingsMetrics::sectionHeaderFont, {}, this);
        header_->setWordWrap(true);
        header_->setContentsMargins(points(SettingsMetrics::sectionHeaderInset), 0, 0, 0);
        layout_->addWidget(header_);
        layout_->addSpacing(points(SettingsMetrics::sectionHeaderSpacing));
    }
    panelLayout_->setContentsMargins(0, 0, 0, 0);
    // This single pixel is where SectionPanel draws its separator. A change here has to be matched
    // in its paintEvent().
    panelLayout_->setSpacing(1);
    layout_->addWidget(panel_);
    if (footer) setFooterWidget(new DesignLabel(*footer, VLFont::help, secondaryTextStyle()));
}

// The padding goes on the row and not on the panel, so the row fills the panel's width and a
// marked row's tint covers the insets. Adding the row to the layout makes the panel its parent,
// and any margins the row had are replaced.
void SettingsSection::addRow(QWidget* row) {
    const int horizontal = points(SettingsMetrics::rowHorizontalPadding);
    const int vertical = points(SettingsMetrics::rowVerticalPadding);
    row->setContentsMargins(horizontal, vertical, horizontal, vertical);
    panelLayout_->addWidget(row);
    panel_->update();
}

// Takes ownership of the footer. An earlier footer is deleted at once, so pointers to it end here,
// and its replacement uses the gap already in the layout. Null removes the footer and clears
// model_.hasFooter.
void SettingsSection::setFooterWidget(QWidget* footer) {
    if (footer_) {
        layout_->removeWidget(footer_);
        delete footer_;
        footer_ = nullptr;
    } else if (footer) {
        layout_->addSpacing(points(SettingsMetrics::sectionFooterSpacing));
    }
    model_.hasFooter = footer != nullptr;
    if (!footer) return;
    footer_ = footer;
    footer_->setParent(this);
    footer_->setContentsMargins(points(SettingsMetrics::sectionHeaderInset), 0, 0, 0);
    // The footer fills the width so that its text wraps at the section's edge; its vertical policy
    // is kept.
    footer_->setSizePolicy(QSizePolicy::Expanding, footer_->sizePolicy().verticalPolicy());
    styleFooter(footer_);
    layout_->addWidget(footer_);
}

std::optional<SettingsSectionAnchor> SettingsSection::anchor() const {
    if (!model_.isScrollAnchor()) return std::nullopt;
    // Reads the title without a check, so isScrollAnchor() may be true only for a section that has
    // one.
    return SettingsSectionAnchor{*model_.title};
}

QList<QWidget*> SettingsSection::rows() const {
    QList<QWidget*> result;
    // Returns the rows in layout order, hidden ones included.
    for (int i = 0; i < panelLayout_->count(); ++i) {
        if (auto* widget = panelLayout_->itemAt(i)->widget()) result.append(widget);
    }
    return result;
}

// --- SettingsForm ---------------------------------------------------------------------------------------------------

SettingsForm::SettingsForm(QWidget* parent)
    : QScrollArea(parent), content_(new QWidget), layout_(new QVBoxLayout(content_)),
      animation_(new QPropertyAnimation(this)) {
    setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width. With no horizontal scroll bar, long texts have to
    // wrap instead of widening the page.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBackgroundRole(QPalette::Window);
    content_->setBackgroundRole(QPalette::Window);
    content_->setObjectName("settings-form-content");
    const int margin = points(SettingsMetrics::formMargin);
    layout_->setContentsMargins(margin, margin, margin, margin);
    layout_->setSpacing(points(SettingsMetrics::sectionSpacing));
    // The stretch takes the spare height and keeps the sections at the top. It has to stay the
    // last item, because addWidget() inserts just before it.
    layout_->addStretch(1);
    // Called after the content has its layout, as QScrollArea requires. From here the scroll area
    // owns content_, which was created without a parent.
    setWidget(content_);
    animation_->setTargetObject(verticalScrollBar());
    animation_->setPropertyName("value");
    // The duration is in seconds and Qt wants milliseconds: 0.25 would become 250.
    animation_->setDuration(static_cast<int>(std::lround(SettingsScrolling::animation.duration * 1000)));
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    markTimer_ = new QTimer(this);
    // One timer serves all marks. Starting it again restarts the three seconds, so a new mark gets
    // its full time.
    markTimer_->setSingleShot(true);
    markTimer_->setInterval(3000);
    connect(markTimer_, &QTimer::timeout, this, [this] { unmark(); });
}

void SettingsForm::addSection(SettingsSection* section) { addWidget(section); }

void SettingsForm::addWidget(QWidget* widget) {
    // Before the closing stretch.
    layout_->insertWidget(layout_->count() - 1, widget);
}

QList<SettingsSection*> SettingsForm::sections() const {
    QList<SettingsSection*> result;
    for (int i = 0; i < layout_->count(); ++i) {
        // The stretch has no widget and the cast of null gives null, so it is skipped, as are
        // widgets that are not sections.
        if (auto* section = qobject_cast<SettingsSection*>(layout_->itemAt(i)->widget())) result.append(section);
    }
    return result;
}

void SettingsForm::setScrollTarget(const std::optional<SettingsScrollTarget>& target) {
    // Stored even while the form is hidden, because showEvent() hands it to requests_.
    target_ = target;
    // Before the form is first shown its appearance takes the request.
    if (!isVisible()) return;
    requestScroll(requests_.changed(target_));
}

// Marks nothing by itself: scrollNow() reads the title at the next scroll. Since that runs a turn
// later, a call right after setScrollTarget() is still in time. The title is not cleared by a
// scroll, so it applies to later ones too.
void SettingsForm::setMarkedRow(const std::optional<QString>& title) { markedTitle_ = title; }

SettingsRow* SettingsForm::markedRow() const { return marked_.data(); }

// Searches nested rows too and takes the first visible match, so a hidden row with the same title
// does not get in the way. Returns null when there is none.
SettingsRow* SettingsForm::rowTitled(SettingsSection* section, const QString& title) const {
    for (auto* row : section->findChildren<SettingsRow*>()) {
        if (row->isVisibleTo(content_) && row->title() == title) return row;
    }
    return nullptr;
}

void SettingsForm::unmark() {
    // Stopped here as well, so that a timeout left over from an earlier mark cannot clear the next
    // one too soon.
    markTimer_->stop();
    if (marked_) marked_->setMarked(false);
    marked_ = nullptr;
}

void SettingsForm::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    // Runs each time the form is shown; requests_ decides whether the target calls for a scroll.
    requestScroll(requests_.appeared(target_));
}

void SettingsForm::requestScroll(const std::optional<SettingsScrollTarget>& target) {
    if (!target) return;
    // Never inside the callback that asked: one turn of the event loop later.
    QTimer::singleShot(0, this, [this, request = *target] { scrollNow(request); });
}

void SettingsForm::scrollNow(const SettingsScrollTarget& target) {
    // Applies pending layout changes first; otherwise the positions read below could date from
    // before rows were added or hidden.
    content_->layout()->activate();
    std::vector<SettingsScrolling::SectionPlacement> placements;
    for (auto* section : sections()) {
        // Hidden sections have no meaningful position. Visible ones without an anchor are still
        // passed on, with the title left at its default.
        if (!section->isVisibleTo(content_)) continue;
        SettingsScrolling::SectionPlacement placement;
        if (const auto anchor = section->anchor()) placement.title = anchor->title;
        placement.top = section->mapTo(content_, QPoint(0, 0)).y();
        placements.push_back(placement);
    }
    auto position = SettingsScrolling::scrollPosition(placements, target.anchor, verticalScrollBar()->maximum());
    // Without a position for the anchor nothing changes: an earlier mark and a running animation
    // both carry on.
    if (!position) return;
    // The old mark goes before a new one is set, so at most one row is tinted.
    unmark();
    if (markedTitle_) {
        for (auto* section : sections()) {
            const auto anchor = section->anchor();
            // Only the first visible section with the wanted anchor is searched. If it lacks the
            // row, the loop still ends and the position stays at the section.
            if (!anchor || !(*anchor == target.anchor) || !section->isVisibleTo(content_)) continue;
            if (SettingsRow* row = rowTitled(section, *markedTitle_)) {
                const int top = row->mapTo(content_, QPoint(0, 0)).y();
                // The row's edges are in content coordinates, like the scroll position: a row at
                // 900 with height 44 is passed as 900 and 944. The section's position is then
                // adjusted to bring the row into view.
                position = SettingsScrolling::revealingRow(*position, top, top + row->height(), viewport()->height(),
                                                           verticalScrollBar()->maximum());
                marked_ = row;
                row->setMarked(true);
                markTimer_->start();
            }
            break;
        }
    }
    // Starts from where the bar is now, so a new request during a scroll does not jump: if one
    // from 0 to 600 is interrupted at 250, the next begins at 250.
    animation_->stop();
    animation_->setStartValue(verticalScrollBar()->value());
    animation_->setEndValue(*position);
    animation_->start();
    // Sent as the scroll begins, with the position it is heading for and not the current one.
    emit scrollStarted(QString::fromStdString(target.anchor.title), *position);
}

// --- SettingsCard --------------------------------------------------------------------------------------------------

SettingsCard::SettingsCard(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    const int padding = points(SettingsMetrics::cardPadding);
    layout_->setContentsMargins(padding, padding, padding, padding);
    layout_->setSpacing(points(SettingsMetrics::cardSpacing));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void SettingsCard::addRow(QWidget* row) {
    const int vertical = points(SettingsMetrics::cardRowVerticalPadding);
    // No horizontal margin, because the card's own padding already insets the rows, unlike a
    // section's panel.
    row->setContentsMargins(0, vertical, 0, vertical);
    layout_->addWidget(row);
}

QColor SettingsCard::fillColor() const { return DesignStyle::toQColor(paletteOf(this).cardFill); }

QColor SettingsCard::borderColor() const { return DesignStyle::toQColor(paletteOf(this).cardBorder); }

void SettingsCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = SettingsMetrics::cardCornerRadius;
    // The fill is painted first, without a pen, right up to the card's edge; the border follows as
    // a second pass on a smaller outline.
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    // The border lies inside the card: inset by half its width.
    const qreal inset = SettingsMetrics::cardBorderWidth / 2.0;
    painter.setPen(QPen(borderColor(), SettingsMetrics::cardBorderWidth));
    painter.setBrush(Qt::NoBrush);
    // The radius shrinks with the inset, so the stroke's outer edge follows the fill's corner.
    // With a border of 1 and a radius of 12 the path has radius 11.5, and half the pen's width
    // brings it back to 12.
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
}

bool SettingsCard::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Colours are not stored, so a repaint is enough to pick up the new ones.
    if (DesignStyle::isRestyleEvent(event)) update();
    return handled;
}

// --- SettingsEmptyState ------------------------------------------------------------------------------------------

SettingsEmptyState::SettingsEmptyState(const QString& systemImage, const QString& headline,
                                       const std::optional<QString>& caption, QWidget* parent)
    : QWidget(parent), symbol_(new SymbolView(systemImage.toStdString(), VLFont::lockupGlyph, secondaryTextStyle(), this)),
      headline_(new DesignLabel(headline, VLFont::body, secondaryTextStyle(), this)) {
    auto* layout = new QVBoxLayout(this);
    const int vertical = points(SettingsMetrics::emptyStateVerticalPadding);
    layout->setContentsMargins(0, vertical, 0, vertical);
    layout->setSpacing(points(SettingsMetrics::emptyStateSpacing));
    layout->addWidget(symbol_, 0, Qt::AlignHCenter);
    headline_->setAlignment(Qt::AlignHCenter);
    headline_->setWordWrap(true);
    layout->addWidget(headline_);
    // Without a caption no label is made, so no empty line or extra spacing appears below the
    // headline.
    if (caption) {
        caption_ = new SettingsHelpText(*caption, this);
        caption_->setAlignment(Qt::AlignHCenter);
        layout->addWidget(caption_);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

bool SettingsEmptyState::hasHeightForWidth() const { return true; }

// Headline and caption can wrap, so the height depends on the width.
int SettingsEmptyState::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

// --- SettingsLoadingState ------------------------------------------------------------------------------------------

SettingsLoadingState::SettingsLoadingState(const QString& text, QWidget* parent)
    : QWidget(parent), spinner_(new VLSpinner(this)), text_(new SettingsHelpText(text, this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(points(SettingsMetrics::loadingStateSpacing));
    layout->addWidget(spinner_, 0, Qt::AlignVCenter);
    // The text takes the width left by the spinner and is centred against it vertically.
    layout->addWidget(text_, 1, Qt::AlignVCenter);
    // One element for assistive technology, named by the text; the spinner is not announced.
    setAccessibleName(text);
    spinner_->setAccessibleName(QString());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

bool SettingsLoadingState::hasHeightForWidth() const { return true; }

int SettingsLoadingState::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

} // namespace velmora
