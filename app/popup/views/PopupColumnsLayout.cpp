/*
 * Lays out its items as columns, leaving the arithmetic to PopupColumnsArrangement.
 * columnsMeasure() is the bridge: it wraps the Qt items in a callback that answers what size a
 * column takes for a proposed width and height. Size hints call it with no proposal, and
 * setGeometry() uses it to get one frame per item.
 */
#include "app/popup/views/PopupColumnsLayout.hpp"

#include "app/popup/window/PopupColumnsArrangement.hpp"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// What a column takes for a proposal: a proposed width as given (within the item's
// limits), else its ideal width; the proposed height where the item grows vertically,
// else its ideal height within the proposal.
PopupColumnsArrangement::Measure columnsMeasure(const QList<QLayoutItem*>& items, bool minimum) {
    // Holds the item list by reference, so the callback must not outlive the list; the callers
    // here use it within a single call.
    return [&items, minimum](std::size_t column, std::optional<double> width, std::optional<double> height) {
        QLayoutItem* item = items.at(static_cast<qsizetype>(column));
        if (item->isEmpty()) return PopupColumnsArrangement::Size{0, 0};
        // Only the first column gives way to its minimum size. The others keep their size hint
        // even when minimumSize() is asked for.
        const QSize ideal = minimum && column == 0 ? item->minimumSize() : item->sizeHint();
        const QSize least = item->minimumSize();
        const QSize most = item->maximumSize();
        // A proposed width may go below the item's minimum: 300 stays 300 for a minimum of 320.
        // Without a proposal, a later column with a hint of 280 and that minimum takes 320.
        double w = width ? std::clamp<double>(*width, 0, most.width()) : ideal.width();
        if (!width && column > 0) w = std::max<double>(w, least.width());
        double h = ideal.height();
        if (height) {
            const bool grows = item->expandingDirections().testFlag(Qt::Vertical) ||
                               (item->widget() && item->widget()->sizePolicy().verticalPolicy() != QSizePolicy::Fixed);
            h = grows ? std::min<double>(*height, most.height()) : std::min<double>(ideal.height(), *height);
            // The minimum height is honoured only up to the proposal, so a column is not made
            // taller than the height offered: minimum 500 with 400 proposed gives 400.
            h = std::max<double>(h, std::min<double>(least.height(), *height));
        }
        return PopupColumnsArrangement::Size{w, h};
    };
}

} // namespace

PopupColumnsLayout::PopupColumnsLayout(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

// The layout owns its items, and takeAt() removes each one before it is deleted. The loop ends at
// the null returned for an empty list.
PopupColumnsLayout::~PopupColumnsLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void PopupColumnsLayout::addItem(QLayoutItem* item) { items_.append(item); }

int PopupColumnsLayout::count() const { return static_cast<int>(items_.size()); }

QLayoutItem* PopupColumnsLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

// Ownership of the returned item passes to the caller. An index out of range gives null, which
// Qt's layout loops take as the end.
QLayoutItem* PopupColumnsLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize PopupColumnsLayout::measure(bool minimum) const {
    const auto size = PopupColumnsArrangement::sizeThatFits(static_cast<std::size_t>(items_.size()), std::nullopt,
                                                            std::nullopt, columnsMeasure(items_, minimum));
    // Rounds up, so a fractional size such as 200.2 becomes 201 and does not cut off content.
    return {static_cast<int>(std::ceil(size.width)), static_cast<int>(std::ceil(size.height))};
}

QSize PopupColumnsLayout::sizeHint() const { return measure(false); }

QSize PopupColumnsLayout::minimumSize() const { return measure(true); }

void PopupColumnsLayout::setGeometry(const QRect& rect) {
    // The base class records the rectangle, which geometry() reports afterwards.
    QLayout::setGeometry(rect);
    const WindowPositioner::Rect bounds{double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())};
    const auto frames = PopupColumnsArrangement::place(static_cast<std::size_t>(items_.size()), bounds,
                                                       columnsMeasure(items_, false));
    for (qsizetype i = 0; i < items_.size(); ++i) {
        const auto& f = frames[static_cast<std::size_t>(i)];
        // Frames are matched to items by index and rounded to the nearest whole pixel.
        items_.at(i)->setGeometry(QRect(static_cast<int>(std::lround(f.x)), static_cast<int>(std::lround(f.y)),
                                        static_cast<int>(std::lround(f.width)), static_cast<int>(std::lround(f.height))));
    }
}

} // namespace velmora
