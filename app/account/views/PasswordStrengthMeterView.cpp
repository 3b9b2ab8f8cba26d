/*
 * Rates a password through PasswordStrengthMeter and shows the result as a painted bar above text
 * labels. Each setPassword stores a new presentation, and apply copies it to the labels and the
 * accessibility texts and asks for a repaint. The bar is no child widget: paintEvent draws it from
 * the stored presentation, so its colours are resolved at each paint.
 */
#include "app/account/views/PasswordStrengthMeterView.hpp"

#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velmora {
namespace {

constexpr double barHeight = 4;
constexpr double segmentGap = 3;
constexpr double cornerRadius = 2;

} // namespace

PasswordStrengthMeterView::PasswordStrengthMeterView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    // The layout knows nothing of the painted bar, so the top margin keeps its height free plus a
    // gap of 4 points. A change to the bar's height must stay in this sum, or the labels would
    // overlap the bar.
    layout->setContentsMargins(0, DesignStyle::points(barHeight) + DesignStyle::points(4), 0, 0);
    layout->setSpacing(DesignStyle::points(4));
    auto* row = new QHBoxLayout;
    row->setSpacing(DesignStyle::points(4));
    const FontSpec caption = FontSpec::style(TextStyle::caption);
    label_ = new DesignLabel(QString(), FontSpec::style(TextStyle::caption, FontWeight::semibold), {}, this);
    crackTime_ = new DesignLabel(QString(), caption, secondaryTextStyle(), this);
    row->addWidget(label_);
    row->addWidget(crackTime_, 1);
    layout->addLayout(row);
    feedback_ = new DesignLabel(QString(), caption, secondaryTextStyle(), this);
    feedback_->setWordWrap(true);
    layout->addWidget(feedback_);
    setObjectName("account.password-strength");
    // Rates an empty password so that the presentation is filled before the first paint. It has to
    // come after the three labels are made, since apply writes to them.
    setPassword({}, {});
}

void PasswordStrengthMeterView::setPassword(const std::string& password, const std::vector<std::string>& userInputs) {
    presentation_ = PasswordStrengthMeter::present(password, userInputs);
    apply();
}

void PasswordStrengthMeterView::apply() {
    const DynamicColor color = presentation_.color;
    label_->setText(QString::fromStdString(presentation_.label));
    // The lambda holds its own copy of the colour, so a later presentation does not change a style
    // source already set.
    label_->setStyleSource([color](const DesignEnvironment&) { return ForegroundStyle::of(color); });
    crackTime_->setText(QString::fromStdString(presentation_.crackTimeLine));
    feedback_->setText(presentation_.feedback ? QString::fromStdString(*presentation_.feedback) : QString());
    feedback_->setVisible(presentation_.feedback.has_value());
    setAccessibleName(QString::fromStdString(presentation_.accessibilityLabel));
    setAccessibleDescription(QString::fromStdString(presentation_.accessibilityValue));
    update();
}

QColor PasswordStrengthMeterView::segmentFill(int index) const {
    return DesignStyle::resolve(presentation_.segmentColor(index), this);
}

QRectF PasswordStrengthMeterView::barRect() const {
    return QRectF(0, 0, width(), DesignStyle::points(barHeight));
}

void PasswordStrengthMeterView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF bar = barRect();
    const double gap = DesignStyle::points(segmentGap);
    const int count = PasswordStrengthMeter::segmentCount;
    // The gaps lie only between segments, one fewer than the segments. With five segments, a bar
    // 212 wide and a gap of 3, each is (212 - 12) / 5 = 40 wide; they start at 0, 43, 86, 129 and
    // 172, and the last ends at 212.
    const double width = (bar.width() - gap * (count - 1)) / count;
    const double radius = DesignStyle::points(cornerRadius);
    for (int index = 0; index < count; ++index) {
        const QRectF segment(bar.left() + index * (width + gap), bar.top(), width, bar.height());
        painter.setBrush(segmentFill(index));
        painter.drawRoundedRect(segment, radius, radius);
    }
}

bool PasswordStrengthMeterView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (DesignStyle::isRestyleEvent(event)) update();
    return handled;
}

} // namespace velmora
