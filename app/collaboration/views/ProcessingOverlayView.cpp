/*
 * Covers a widget with a dimmed layer and a centred progress panel that exist from construction on
 * and are only shown, hidden and refitted. setMessage is the switch: a text fits the overlay to
 * its parent, centres the panel, raises and shows it; no text hides it. An event filter on the
 * covered widget keeps size and stacking order right in between, and each resize leads back to
 * centrePanel.
 */
#include "app/collaboration/views/ProcessingOverlayView.hpp"

#include "app/collaboration/ProcessingOverlayContent.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/GlassBackground.hpp"
#include "app/design/views/SettingsControls.hpp"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace velmora {

namespace {

// The content's colours carry no alpha, so they become fully opaque.
RGBAColor rgba(const ProcessingOverlayContent::Rgb& rgb) { return RGBAColor{rgb.red, rgb.green, rgb.blue, 1.0}; }

// The panel's fill where the desktop draws no glass: one value per colour scheme.
DynamicColor panelFill() {
    using Scheme = ProcessingOverlayContent::ColorScheme;
    // The content is asked once per scheme, and the resulting colour holds both answers.
    return DynamicColor{{},
                        rgba(ProcessingOverlayContent::of({}, Scheme::light).opaquePanelFill),
                        rgba(ProcessingOverlayContent::of({}, Scheme::dark).opaquePanelFill)};
}

} // namespace

ProcessingOverlayView::ProcessingOverlayView(QWidget* covered) : QWidget(covered) {
    setObjectName("collaboration.processing-overlay");
    // Keeps mouse events that reach the overlay from travelling on to the covered widget, which is
    // its parent.
    setAttribute(Qt::WA_NoMousePropagation);
    setAccessibleName(QStringLiteral("Progress"));
    panel_ = new GlassBackground(
        GlassBackground::roundedRectangle(DesignStyle::points(ProcessingOverlayContent::cornerRadius)), panelFill(),
        VLSurfaceLayer::content, {}, this);
    auto* column = new QVBoxLayout(panel_);
    const int padding = DesignStyle::points(ProcessingOverlayContent::padding);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(DesignStyle::points(ProcessingOverlayContent::spacing));
    spinner_ = new VLSpinner(panel_);
    const QSize spinnerSize = spinner_->sizeHint() * ProcessingOverlayContent::spinnerScale;
    spinner_->setFixedSize(spinnerSize);
    column->addWidget(spinner_, 0, Qt::AlignHCenter);
    label_ = new DesignLabel(QString(), FontSpec::style(TextStyle::headline), {}, panel_);
    label_->setObjectName("collaboration.processing-overlay.message");
    label_->setAlignment(Qt::AlignCenter);
    column->addWidget(label_, 0, Qt::AlignHCenter);

    // Installed after the panel is built, since a resize seen by the filter ends in centrePanel,
    // which uses panel_.
    covered->installEventFilter(this);
    setGeometry(covered->rect());
    // A child that is not hidden explicitly would appear together with its parent, before there is
    // a message.
    hide();
}

void ProcessingOverlayView::setMessage(const std::optional<std::string>& message) {
    if (!message) {
        hide();
        return;
    }
    label_->setText(QString::fromStdString(*message));
    setAccessibleDescription(label_->text());
    // Fitted again before showing. The explicit centring is needed because a new text changes the
    // panel's size even when the overlay's own size stays the same and no resize event comes.
    if (auto* covered = parentWidget()) setGeometry(covered->rect());
    centrePanel();
    raise();
    show();
}

// Asks whether the overlay would show if its parent did, so the message is also reported while the
// window itself is not on screen. The label keeps its old text after hiding, hence the empty
// answer then.
QString ProcessingOverlayView::message() const { return isVisibleTo(parentWidget()) ? label_->text() : QString(); }

// A child added later is stacked above its siblings, so a visible overlay has to be raised again.
// The event is only watched and still reaches the covered widget.
bool ProcessingOverlayView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        setGeometry(parentWidget()->rect());
        if (isVisible()) raise();
    }
    return QWidget::eventFilter(watched, event);
}

void ProcessingOverlayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The alpha is cut to a whole number: at 30 % it is 255 * 0.3 = 76.5, drawn as 76.
    painter.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(255 * ProcessingOverlayContent::dimmingOpacity)));
}

void ProcessingOverlayView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    centrePanel();
}

void ProcessingOverlayView::centrePanel() {
    // The panel is shrunk or grown to its contents first; centring with the old size would leave
    // it off the middle.
    panel_->adjustSize();
    panel_->move((width() - panel_->width()) / 2, (height() - panel_->height()) / 2);
}

// Clicks end here: nothing under the overlay may be pressed while it shows.
void ProcessingOverlayView::mousePressEvent(QMouseEvent* event) { event->accept(); }
void ProcessingOverlayView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void ProcessingOverlayView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void ProcessingOverlayView::wheelEvent(QWheelEvent* event) { event->accept(); }

} // namespace velmora
