/*
 * Builds the label of a setting: a title with an optional symbol, info button and subtitle, and
 * the popover the button opens. The popover is created when asked for, placed from the button's
 * global position and deleted on closing. The label takes its height from its layout, since the
 * wrapped title needs more lines as the width shrinks.
 */
#include "app/design/views/SettingLabel.hpp"

#include "app/design/SettingsKitModel.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/VLColors.hpp"
#include "app/design/views/DesignStyle.hpp"


#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

using DesignStyle::points;

// The popover of an info button: the title in `VLFont.popoverTitle` over the explanation, inset
// by 12 points, the content 280 points wide.
class SettingInfoPopover : public QFrame {
public:
    // A Qt::Popup window, which Qt closes on a click outside it. The button is its parent, so it
    // is destroyed with the button and finds the design environment values set on or above it.
    SettingInfoPopover(const QString& title, const QString& text, QWidget* anchor)
        : QFrame(anchor, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint) {
        setAttribute(Qt::WA_DeleteOnClose);
        // The click that closes the popover on its button must not open it again.
        setAttribute(Qt::WA_NoMouseReplay);
        setObjectName("setting-info-popover");
        auto* layout = new QVBoxLayout(this);
        const int inset = points(SettingsMetrics::infoPopoverInset);
        layout->setContentsMargins(inset, inset, inset, inset);
        layout->setSpacing(points(SettingsMetrics::infoPopoverSpacing));
        auto* heading = new DesignLabel(title, VLFont::popoverTitle, {}, this);
        heading->setWordWrap(true);
        auto* body = new SettingsBodyText(text, false, this);
        for (auto* label : {static_cast<QLabel*>(heading), static_cast<QLabel*>(body)}) {
            // With the width fixed, word wrap gives each label a definite height, from which the
            // layout can size the window.
            label->setFixedWidth(points(SettingsMetrics::infoPopoverWidth));
            layout->addWidget(label);
        }
        // Ties the window to the layout's size hint, so it fits its text and cannot be resized.
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = DesignStyle::colorSchemeOf(this) == ColorScheme::dark;
        painter.setPen(QPen(dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 50), 1));
        painter.setBrush(palette().color(QPalette::Window));
        // A pen 1 pixel wide is centred on the outline, so the half-pixel inset keeps the whole
        // stroke inside the widget: at a width of 300 it runs from 0.5 to 299.5.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

} // namespace

// --- SettingInfoButton ---------------------------------------------------------------------------------

SettingInfoButton::SettingInfoButton(const QString& title, const QString& text, QWidget* parent)
    : QAbstractButton(parent), title_(title), text_(text),
      symbol_(new SymbolView("info.circle", VLFont::body, secondaryTextStyle(), this)) {
    setObjectName(QStringLiteral("setting-info.") + title);
    setToolTip(QStringLiteral("More info"));
    setAccessibleName(QStringLiteral("More information about ") + title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // The symbol is laid over the whole button, so it has to let the mouse through for the button
    // to be pressed.
    symbol_->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &QAbstractButton::clicked, this, [this] { setPresented(!isPresented()); });
}

void SettingInfoButton::setPresented(bool presented) {
    // Asking for the present state does nothing, so a second request to open cannot stack another
    // popover, and the closing branch is reached only while one is open.
    if (presented == isPresented()) return;
    if (!presented) {
        popover_->close();
        return;
    }
    auto* popover = new SettingInfoPopover(title_, text_, this);
    popover_ = popover;
    // The popover has not been shown yet, so its size is settled here; the placing below depends
    // on its width and height.
    popover->adjustSize();
    // Beside the button's trailing edge, vertically centred on it, kept on the screen.
    const QPoint trailing = mapToGlobal(QPoint(width(), height() / 2));
    // With a 20 by 20 button at (100, 200) and a popover 100 high, the trailing point is (120,
    // 210) and the origin (124, 160).
    QPoint origin(trailing.x() + 4, trailing.y() - popover->height() / 2);
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // Without room on the right, the popover goes to the left of the button with the same gap
        // of 4. For a button at x 1800, 20 wide, on a screen ending at 1919, a popover 304 wide
        // would reach 1824 + 304 = 2128, so it starts at 1800 - 304 - 4 = 1492.
        if (origin.x() + popover->width() > area.right()) origin.setX(mapToGlobal(QPoint(0, 0)).x() - popover->width() - 4);
        // std::clamp requires its upper bound not to lie below the lower one, which a popover
        // taller than the screen area would cause. The inner max prevents that and lets the top
        // edge win, so the title stays in view.
        origin.setY(std::clamp(origin.y(), area.top(), std::max(area.top(), area.bottom() - popover->height())));
    }
    popover->move(origin);
    popover->show();
}

QSize SettingInfoButton::sizeHint() const {
    const int side = std::max(points(SettingsMetrics::infoButtonMinimumSize), symbol_->sizeHint().width());
    return {side, side};
}

void SettingInfoButton::paintEvent(QPaintEvent*) {
    symbol_->setGeometry(rect());
    if (hasFocus()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const DesignEnvironment environment = DesignStyle::environmentOf(this);
        QColor ring = DesignStyle::toQColor(SettingsTheme::accent(environment.colorScheme, environment.contrast));
        ring.setAlphaF(0.6);
        painter.setPen(QPen(ring, 2));
        // The ring leaves 2 pixels around the glyph on each side and is centred: a glyph of 16 in
        // a button of 24 gives a side of 20 and an offset of 2.
        const int side = symbol_->glyphSize() + 4;
        painter.drawEllipse(QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side));
    }
}

bool SettingInfoButton::event(QEvent* event) {
    if (event->type() == QEvent::Resize) symbol_->setGeometry(QRect(QPoint(0, 0), size()));
    const bool handled = QAbstractButton::event(event);
    // New fonts can change the symbol's size and with it sizeHint(), so the surrounding layout is
    // told to ask again.
    if (DesignStyle::isRestyleEvent(event)) updateGeometry();
    return handled;
}

// --- SettingLabel ---------------------------------------------------------------------------------------

SettingLabel::SettingLabel(const QString& title, const std::optional<QString>& subtitle,
                           const std::optional<QString>& info, const std::optional<QString>& systemImage,
                           QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(points(SettingsMetrics::labelSpacing));
    title_ = new DesignLabel(title, VLFont::body,
                             [](const DesignEnvironment&) { return ForegroundStyle::hierarchical(HierarchyLevel::primary); },
                             this);
    title_->setWordWrap(true);
    // Created before the symbol, whose height below depends on the button's size hint.
    if (info) info_ = new SettingInfoButton(title, *info, this);
    if (systemImage) {
        symbol_ = new SymbolView(systemImage->toStdString(), VLFont::body, secondaryTextStyle(), this);
        symbol_->setGlyphAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The frame is 20 points wide and as tall as the title line, so the symbol sits on the
        // title's first line.
        const int lineHeight = std::max(title_->fontMetrics().height(), info_ ? info_->sizeHint().height() : 0);
        symbol_->setFixedSize(points(SettingsMetrics::labelImageWidth), lineHeight);
        row->addWidget(symbol_, 0, Qt::AlignTop);
    }
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(points(SettingsMetrics::labelLineSpacing));
    auto* titleLine = new QHBoxLayout();
    titleLine->setContentsMargins(0, 0, 0, 0);
    titleLine->setSpacing(points(SettingsMetrics::labelTitleSpacing));
    if (info_) {
        // The button follows the title's text, so the title takes only its own width; a wrapping
        // label would otherwise claim a fraction of its text's width and break after every word.
        title_->setMaximumWidth(title_->fontMetrics().horizontalAdvance(title) + 2);
        titleLine->addWidget(title_, 1, Qt::AlignVCenter);
        titleLine->addWidget(info_, 0, Qt::AlignVCenter);
        // Takes the width left over once the title has reached its maximum, which keeps the button
        // next to the text instead of at the far edge.
        titleLine->addStretch(0);
    } else {
        titleLine->addWidget(title_, 1, Qt::AlignVCenter);
    }
    column->addLayout(titleLine);
    if (subtitle) {
        subtitle_ = new SettingsHelpText(*subtitle, this);
        column->addWidget(subtitle_);
    }
    row->addLayout(column, 1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// The constructor always installs a layout, so layout() is not null here or in heightForWidth.
bool SettingLabel::hasHeightForWidth() const { return layout()->hasHeightForWidth(); }

int SettingLabel::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

} // namespace velmora
