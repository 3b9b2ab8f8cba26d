/*
 * Shows the sync options as a card of rows, painted and read out as radio buttons. The card's
 * setRows is the way in: it compares the incoming options with the rows it holds, then updates
 * them in place or builds new ones. A row keeps its data in row_, and its painted texts, height,
 * colours, icon and accessible state all follow from that. A click runs from the row to the card's
 * stored callback and selects nothing by itself; the look changes when setRows brings new data.
 */
#include "app/onboarding/views/OnboardingSyncChoiceCard.hpp"

#include "app/design/views/DesignStyle.hpp"
#include "app/onboarding/views/OnboardingTextStyles.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

constexpr double syncCardMaximumWidth = 448;
constexpr double syncRowRadius = 10;
constexpr double syncRowPaddingX = 8;
constexpr double syncRowPaddingY = 4;
constexpr double syncIconSide = 15;
constexpr double syncIconSpacing = 8;

// A row: one button element that reads its title and detail together, selected when chosen.
class SyncRowAccessible final : public QAccessibleWidget {
public:
    explicit SyncRowAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::RadioButton) {}
    QString text(QAccessible::Text t) const override {
        const auto& row = static_cast<OnboardingSyncOptionRow*>(widget())->row();
        // Title and detail are joined into one name, so a title "A" with the detail "B" is read as
        // "A, B" in a single stop.
        if (t == QAccessible::Name) return QString::fromStdString(row.title + ", " + row.detail);
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const auto* rowWidget = static_cast<OnboardingSyncOptionRow*>(widget());
        s.checkable = true;
        // Checked and selected both follow the row's data, not the button's own checked flag,
        // which this code never sets.
        s.checked = rowWidget->isSelected();
        s.selected = rowWidget->isSelected();
        s.disabled = !rowWidget->isAvailable();
        return s;
    }
    QStringList actionNames() const override {
        // An unavailable row offers no action. If one is sent anyway it ends in click(), which
        // QAbstractButton ignores while the button is disabled.
        if (!static_cast<OnboardingSyncOptionRow*>(widget())->isAvailable()) return {};
        return {pressAction()};
    }
    void doAction(const QString& name) override {
        if (name == pressAction()) static_cast<QAbstractButton*>(widget())->click();
    }
};

// The card: a group named "Sync choice" whose rows stay reachable.
class SyncCardAccessible final : public QAccessibleWidget {
public:
    explicit SyncCardAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Grouping) {}
};

// Qt asks with the widget's own class name before those of its base classes, so a row is matched
// here before a factory that answers for the general pressable button. Null passes the widget on.
QAccessibleInterface* syncCardAccessibleFactory(const QString& className, QObject* object) {
    if (object == nullptr || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("velmora::OnboardingSyncOptionRow")) return new SyncRowAccessible(widget);
    if (className == QLatin1String("velmora::OnboardingSyncChoiceCard")) return new SyncCardAccessible(widget);
    return nullptr;
}

void installSyncCardAccessibleFactory() {
    // Rows and cards both call this from their constructors; the static makes the installation
    // happen once.
    static const bool installed = [] {
        QAccessible::installFactory(syncCardAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

// --- OnboardingSyncOptionRow -------------------------------------------------------------------------

OnboardingSyncOptionRow::OnboardingSyncOptionRow(const OnboardingPalette& palette,
                                                 const OnboardingSyncStep::OptionRow& row,
                                                 std::function<void()> action, QWidget* parent)
    : OnboardingPressableButton(palette, OnboardingPressStyle::Surface::none,
                                OnboardingFocusRing::Shape::roundedRectangle, syncRowRadius, std::move(action), parent),
      titleFont_(onboardingTextFont(13, FontWeight::semibold)), detailFont_(onboardingTextFont(11, FontWeight::regular)) {
    installSyncCardAccessibleFactory();
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Layouts consult heightForWidth only when the size policy carries this flag. Without it a row
    // narrower than its size hint would keep the hint's height, and texts that wrap onto more
    // lines would be cut off.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setRow(row);
}

void OnboardingSyncOptionRow::setRow(const OnboardingSyncStep::OptionRow& row) {
    // Both comparisons need the old data, so they come before row_ is overwritten.
    const bool geometryChanges = row.title != row_.title || row.detail != row_.detail;
    const bool selectionChanges = row.isSelected != row_.isSelected;
    row_ = row;
    setObjectName(OnboardingSyncChoiceCard::identifierOf(row.option));
    setText(QString::fromStdString(row.title));
    // Not available: no click, no key, no focus, and the reason stays readable (drawn at full
    // strength, not faded) in the detail and the tooltip.
    setEnabled(row.isAvailable);
    setCursor(row.isAvailable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setToolTip(row.isAvailable ? QString() : QString::fromStdString(row.detail));
    // Only the two texts affect the height. A change of selection or availability alters just
    // colours and icon, for which the repaint is enough.
    if (geometryChanges) updateGeometry();
    update();
    if (selectionChanges) {
        // These bits name what changed. The new values are read back through
        // SyncRowAccessible::state(), which is why the event goes out after row_ has been
        // replaced.
        QAccessible::State changed;
        changed.checked = true;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

QColor OnboardingSyncOptionRow::iconColor() const {
    return OnboardingViewSupport::qColor(row_.isSelected ? onboardingPalette().accent : onboardingPalette().muted);
}

QColor OnboardingSyncOptionRow::titleColor() const {
    // Follows availability alone: a selected row and an unselected one have the same title colour,
    // whereas the icon's colour follows the selection.
    return OnboardingViewSupport::qColor(row_.isAvailable ? onboardingPalette().heading : onboardingPalette().muted);
}

QColor OnboardingSyncOptionRow::backgroundColor() const {
    // An invalid colour means no fill at all; paintContent tests for it with isValid().
    return row_.isSelected ? OnboardingViewSupport::qColor(onboardingPalette().chipFill) : QColor();
}

// The text starts 8 + 15 + 8 = 31 from the left and ends 8 before the right edge. heightForWidth
// subtracts the same 39 in all, and the two have to stay in step, or the text would wrap
// differently from how it was measured.
QRectF OnboardingSyncOptionRow::textArea(const QRectF& bounds) const {
    return bounds.adjusted(syncRowPaddingX + syncIconSide + syncIconSpacing, syncRowPaddingY, -syncRowPaddingX,
                           -syncRowPaddingY);
}

int OnboardingSyncOptionRow::heightForWidth(int width) const {
    // The floor of 40 applies to widths under 79 and keeps the text width positive however little
    // is offered.
    const double textWidth = std::max(40.0, width - 2 * syncRowPaddingX - syncIconSide - syncIconSpacing);
    const QFontMetricsF title(titleFont_);
    const QFontMetricsF detail(detailFont_);
    // The height of 10000 is there so that wrapping at textWidth alone decides the result. With a
    // title 16 high and a detail 14 high, the row comes to max(15, 30) + 2 * 4 = 38.
    const double titleHeight =
        title.boundingRect(QRectF(0, 0, textWidth, 10000), Qt::TextWordWrap, QString::fromStdString(row_.title)).height();
    const double detailHeight =
        detail.boundingRect(QRectF(0, 0, textWidth, 10000), Qt::TextWordWrap, QString::fromStdString(row_.detail))
            .height();
    return static_cast<int>(std::ceil(std::max(syncIconSide, titleHeight + detailHeight) + 2 * syncRowPaddingY));
}

QSize OnboardingSyncOptionRow::sizeHint() const {
    // The 16 stands for the two side margins of 8 in the card's stack: 448 - 16 = 432.
    const int width = DesignStyle::points(syncCardMaximumWidth - 16);
    return {width, heightForWidth(width)};
}

QSize OnboardingSyncOptionRow::minimumSizeHint() const {
    // The height follows the width (heightForWidth); the least is one line of each text.
    const QFontMetricsF title(titleFont_);
    const QFontMetricsF detail(detailFont_);
    return {DesignStyle::points(160),
            static_cast<int>(std::ceil(std::max(syncIconSide, title.height() + detail.height()) + 2 * syncRowPaddingY))};
}

void OnboardingSyncOptionRow::paintEvent(QPaintEvent*) {
    // The kit's press scale, without the faded look of a disabled control: an option that is
    // not available has a look of its own (struck icon, muted title).
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    const double scale = currentScale();
    if (scale != 1.0) {
        // Moving the origin to the centre and back makes the row shrink evenly: at a scale of
        // 0.98, a row 400 wide draws in by 4 on each side.
        painter.translate(bounds.center());
        painter.scale(scale, scale);
        painter.translate(-bounds.center());
    }
    paintContent(painter, bounds);
}

// The fill goes first, since the icon and both texts are drawn over it.
void OnboardingSyncOptionRow::paintContent(QPainter& painter, const QRectF& bounds) {
    const QColor background = backgroundColor();
    if (background.isValid()) {
        painter.fillPath(OnboardingViewSupport::continuousRoundedRect(bounds, syncRowRadius), background);
    }

    // The icon, top-aligned with the title.
    const QFontMetricsF title(titleFont_);
    const double iconTop = bounds.top() + syncRowPaddingY + std::max(0.0, (title.height() - syncIconSide) / 2);
    const QRectF icon(bounds.left() + syncRowPaddingX, iconTop, syncIconSide, syncIconSide);
    // Inset by 1.5 on each side, the ring is 15 - 3 = 12 across.
    const QRectF ring = icon.adjusted(1.5, 1.5, -1.5, -1.5);
    const QColor iconColour = iconColor();
    painter.setPen(QPen(iconColour, 1.3));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
    // Availability is tested before selection, so a row that is selected but unavailable shows the
    // bar and not the dot. The bar is 12 - 2 * 3.5 = 5 long; the dot's radius is 12 * 0.27 = 3.24.
    if (!row_.isAvailable) {
        painter.setPen(QPen(iconColour, 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(ring.left() + 3.5, ring.center().y()), QPointF(ring.right() - 3.5, ring.center().y()));
    } else if (row_.isSelected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(iconColour);
        painter.drawEllipse(ring.center(), ring.width() * 0.27, ring.height() * 0.27);
    }

    const QRectF text = textArea(bounds);
    painter.setFont(titleFont_);
    painter.setPen(titleColor());
    const QString titleText = QString::fromStdString(row_.title);
    // Measured with the painter's current font, so the title font has to be set first. The height
    // places the detail directly under the title however many lines that takes: a title 32 high
    // moves the detail down by 32.
    const QRectF titleRect = painter.boundingRect(text, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, titleText);
    painter.drawText(text, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, titleText);
    painter.setFont(detailFont_);
    painter.setPen(OnboardingViewSupport::qColor(onboardingPalette().muted));
    painter.drawText(text.adjusted(0, titleRect.height(), 0, 0), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                     QString::fromStdString(row_.detail));
}

// --- OnboardingSyncChoiceCard ---------------------------------------------------------------------------

OnboardingSyncChoiceCard::OnboardingSyncChoiceCard(const OnboardingPalette& palette, QWidget* parent)
    : QWidget(parent) {
    installSyncCardAccessibleFactory();
    setObjectName(QStringLiteral("onboarding.sync-choice"));
    setAccessibleName(QString::fromUtf8(OnboardingSyncStep::cardLabel));
    auto* content = new QWidget;
    stack_ = new QVBoxLayout(content);
    stack_->setContentsMargins(DesignStyle::points(8), DesignStyle::points(4), DesignStyle::points(8),
                               DesignStyle::points(4));
    stack_->setSpacing(DesignStyle::points(4));
    card_ = new OnboardingCard(palette, content, this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card_);
    setMaximumWidth(DesignStyle::points(syncCardMaximumWidth));
    // The card takes the width it is offered, up to the maximum set above.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// The object name depends on the option alone, so it stays the same when a row's texts or position
// change.
QString OnboardingSyncChoiceCard::identifierOf(OnboardingSyncChoice option) {
    switch (option) {
    case OnboardingSyncChoice::keepOnThisMac: return QStringLiteral("onboarding.sync.keep-local");
    case OnboardingSyncChoice::velmoraAccount: return QStringLiteral("onboarding.sync.account");
    }
    return QStringLiteral("onboarding.sync.option");
}

void OnboardingSyncChoiceCard::setRows(const std::vector<OnboardingSyncStep::OptionRow>& rows,
                                       std::function<void(const OnboardingSyncStep::OptionRow&)> onPress) {
    // Stored before the comparison, so the new callback also takes effect when the rows are only
    // updated.
    onPress_ = std::move(onPress);
    bool sameOptions = rows.size() == rows_.size();
    // The options must match in the same order; two swapped ones count as different and lead to a
    // rebuild. The size check before the loop keeps the index inside rows_.
    for (std::size_t i = 0; sameOptions && i < rows.size(); ++i) sameOptions = rows_[i]->row().option == rows[i].option;
    if (sameOptions) {
        // Updating in place keeps the widgets, and with them the keyboard focus on the row that
        // was just pressed.
        for (std::size_t i = 0; i < rows.size(); ++i) rows_[i]->setRow(rows[i]);
        return;
    }
    // A row may be the sender of the press that led here: it goes once its event is done.
    for (auto* row : rows_) {
        // Out of the layout and hidden at once, the old rows leave no gap beside the new ones
        // while they wait for deletion.
        stack_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    // Emptied now, so that a palette change or the next comparison does not reach rows that are
    // about to be deleted.
    rows_.clear();
    QWidget* content = card_->content();
    for (const auto& row : rows) {
        // No action is passed to the button, because the press is taken from the clicked signal
        // below. That handler looks up onPress_ and the row's data at the time of the click, so
        // later updates need no new connection.
        auto* widget = new OnboardingSyncOptionRow(card_->onboardingPalette(), row, nullptr, content);
        connect(widget, &QAbstractButton::clicked, this, [this, widget] {
            // A row that is not available never gets here (it is disabled); the owner decides anyway.
            if (onPress_) onPress_(widget->row());
        });
        stack_->addWidget(widget);
        rows_.push_back(widget);
    }
}

void OnboardingSyncChoiceCard::setOnboardingPalette(const OnboardingPalette& palette) {
    // The card's palette is also the one that rows built later start with, so both the card and
    // the present rows have to be given the new one.
    card_->setOnboardingPalette(palette);
    for (auto* row : rows_) row->setOnboardingPalette(palette);
}

} // namespace velmora
