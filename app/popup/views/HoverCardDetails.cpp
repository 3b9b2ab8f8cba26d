/*
 * Builds the lower parts of a hover card: a column of detail rows and a bar of action buttons that
 * wraps to the card's width. HoverCardDetailsModel decides which rows and buttons there are and
 * what they say, and this code turns them into widgets owned by the parent passed in. Clicks go to
 * the LinkHoverCardActions together with the item's id. The bar relies on the order of insertion,
 * because its layout pushes whichever item was added last to the trailing edge.
 */
#include "app/popup/views/HoverCardDetails.hpp"

#include "app/design/views/SymbolIcons.hpp"
#include "app/popup/hover/HoverCardDetailsModel.hpp"

#include <QLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace velmora {

namespace {

// Lays the card's buttons out left to right and starts a new line where the next one
// would not fit, so a long label never pushes a button past the card's edge; the last
// button ("Details") keeps to the trailing edge of its line.
class HoverCardActionFlow final : public QLayout {
public:
    explicit HoverCardActionFlow(QWidget* parent) : QLayout(parent) {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(6);
    }
    // The layout owns its items but not the widgets inside them, which belong to the bar. takeAt
    // is called with its class name because virtual dispatch no longer reaches further subclasses
    // in a destructor.
    ~HoverCardActionFlow() override {
        while (QLayoutItem* item = HoverCardActionFlow::takeAt(0)) delete item;
    }
    HoverCardActionFlow(const HoverCardActionFlow&) = delete;
    HoverCardActionFlow& operator=(const HoverCardActionFlow&) = delete;

    // QLayout::addWidget wraps the widget in an item and passes it here, and from then on this
    // layout owns the item.
    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    // Qt walks a layout by raising the index until it gets null, so an index out of range must
    // return null rather than fail.
    QLayoutItem* itemAt(int index) const override {
        return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
    }
    // Hands ownership of the item to the caller. Later items move down by one, which is why the
    // destructor can keep taking index 0.
    QLayoutItem* takeAt(int index) override {
        if (index < 0 || index >= count()) return nullptr;
        QLayoutItem* item = items_[static_cast<std::size_t>(index)];
        items_.erase(items_.begin() + index);
        return item;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of the same placement code that setGeometry uses, so the height promised for a
    // width matches the lines really laid out.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }
    // Everything on one line.
    QSize sizeHint() const override {
        int width = 0;
        int height = 0;
        for (const QLayoutItem* item : items_) {
            const QSize size = item->sizeHint();
            // The gap is counted before each button after the first, while arrange counts it
            // before the last one only, so the hint is never narrower than one line needs. Widths
            // 50, 60 and 40 give 50 + 70 + 50 = 170, and arrange needs 166.
            width += size.width() + (width > 0 ? spacing() + detailsGap : 0);
            height = std::max(height, size.height());
        }
        return {width, height};
    }
    // The widest button alone.
    QSize minimumSize() const override {
        QSize least;
        for (const QLayoutItem* item : items_) least = least.expandedTo(item->sizeHint());
        return least;
    }

private:
    // The extra room before the trailing button.
    static constexpr int detailsGap = 4;

    // Places the items line by line and returns the total height; with apply false it only
    // measures. For a width of 200 and buttons 80, 70 and 60 wide, all 20 high, the first two
    // start at 0 and 86. The third would need 162 + 64 = 226, so it moves to y = 26 and is pushed
    // right to x = 140. The height is 26 + 20 = 46. With no items the result is 0.
    int arrange(const QRect& rect, bool apply) const {
        int x = rect.x();
        int y = rect.y();
        int lineHeight = 0;
        for (std::size_t index = 0; index < items_.size(); ++index) {
            const QSize size = items_[index]->sizeHint();
            const bool trailing = index + 1 == items_.size();
            const int needed = size.width() + (trailing ? detailsGap : 0);
            // The first test keeps a button that is wider than the whole line from wrapping, which
            // would leave an empty line above it.
            if (x > rect.x() && x + needed > rect.x() + rect.width()) {
                x = rect.x();
                y += lineHeight + spacing();
                lineHeight = 0;
            }
            // Aligns the last button to the right edge. The max keeps it at the line's start when
            // it is wider than the line, instead of letting it run out on the left.
            const int left = trailing ? std::max(x, rect.x() + rect.width() - size.width()) : x;
            if (apply) items_[index]->setGeometry(QRect(QPoint(left, y), size));
            x = left + size.width() + spacing();
            lineHeight = std::max(lineHeight, size.height());
        }
        return y + lineHeight - rect.y();
    }

    std::vector<QLayoutItem*> items_;
};

} // namespace

HoverCardButton::HoverCardButton(const QString& label, const QString& symbol, const HoverCardColors& colors,
                                 QWidget* parent)
    : QPushButton(label, parent) {
    // Clicking a button must not take the keyboard from the widget that holds it.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(hoverCardFont(TextStyle::caption, FontWeight::medium));
    setIcon(SymbolIcons::icon(symbol.toStdString(), colors.primary));
    setIconSize(QSize(12, 12));
    setAccessibleName(label);
    const bool dark = colors.scheme == ColorScheme::dark;
    // In the dark scheme the white fill grows stronger from rest to hover to press. In the light
    // scheme hover already reaches full white, so a press turns to a faint black instead.
    const QString fill = dark ? QStringLiteral("rgba(255,255,255,0.10)") : QStringLiteral("rgba(255,255,255,0.85)");
    const QString hover = dark ? QStringLiteral("rgba(255,255,255,0.16)") : QStringLiteral("rgba(255,255,255,1.0)");
    const QString pressed = dark ? QStringLiteral("rgba(255,255,255,0.22)") : QStringLiteral("rgba(0,0,0,0.06)");
    const QString border = dark ? QStringLiteral("rgba(255,255,255,0.14)") : QStringLiteral("rgba(0,0,0,0.14)");
    // The arguments follow the placeholder numbers: text colour, fill, border, hover, pressed.
    // HexArgb writes #AARRGGBB, which style sheets accept, so the text colour keeps its alpha.
    setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 5px;"
                                 " padding: 2px 8px; min-height: 18px; }"
                                 "QPushButton:hover { background: %4; }"
                                 "QPushButton:pressed { background: %5; }")
                      .arg(colors.primary.name(QColor::HexArgb), fill, border, hover, pressed));
}

// The rows appear in the order the model gives them. With no rows the result is still a widget,
// just an empty one, so callers need no null check.
QWidget* HoverCardDetails::section(const HoverCardMetadata& metadata, const HoverCardColors& colors, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("vavidiruz-popup.hover-preview.details-section"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    using Kind = HoverCardDetailsModel::Row::Kind;
    for (const auto& row : HoverCardDetailsModel::rows(metadata)) {
        const QString text = QString::fromStdString(row.text);
        // Each row kind needs a case below that sets the label. A kind without one would leave it
        // null and crash at setAccessibleName.
        HoverCardText* label = nullptr;
        switch (row.kind) {
        case Kind::copyLine:
            // Eliding in the middle keeps both the start and the end of the text readable when it
            // is too long.
            label =
                new HoverCardText(text, hoverCardFont(TextStyle::caption2), colors.secondary, 1, Qt::ElideMiddle, box);
            break;
        case Kind::size:
            label = new HoverCardText(text, hoverCardFont(TextStyle::caption2), colors.secondary, 1, Qt::ElideRight, box);
            break;
        case Kind::pasteCount:
            label =
                new HoverCardText(text, hoverCardFont(TextStyle::caption2), colors.secondary, 1, Qt::ElideRight, box);
            break;
        case Kind::note:
            label = new HoverCardText(text, hoverCardFont(TextStyle::caption), colors.primary, 2, Qt::ElideRight, box);
            break;
        }
        // Screen readers get the model's own wording, which is separate from the visible text.
        label->setAccessibleName(QString::fromStdString(row.accessibleLabel));
        column->addWidget(label);
    }
    return box;
}

QWidget* HoverCardDetails::actionBar(const HoverCardMetadata& metadata, const std::string& itemID,
                                     const LinkHoverCardActions& actions, const HoverCardColors& colors,
                                     QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("vavidiruz-popup.hover-preview.action-bar"));
    // Constructing the layout with the bar as parent also installs it as the bar's layout.
    auto* row = new HoverCardActionFlow(bar);
    for (const auto& action : HoverCardDetailsModel::shownActions(metadata)) {
        const auto model = HoverCardDetailsModel::button(action);
        auto* button =
            new HoverCardButton(QString::fromStdString(model.label), QString::fromStdString(model.symbol), colors, bar);
        button->setObjectName(QString::fromStdString(model.identifier));
        // The lambda copies the actions, the action and the id, because the references passed in
        // may be gone by the time of a click. With the bar as context, the connection ends when
        // the bar is destroyed.
        QObject::connect(button, &QPushButton::clicked, bar,
                         [actions, action, itemID] { actions.perform(action, itemID); });
        row->addWidget(button);
    }
    const auto details = HoverCardDetailsModel::detailsButton();
    auto* button =
        new HoverCardButton(QString::fromStdString(details.label), QString::fromStdString(details.symbol), colors, bar);
    button->setObjectName(QString::fromStdString(details.identifier));
    QObject::connect(button, &QPushButton::clicked, bar, [actions, itemID] { actions.show(itemID); });
    // Must stay the last widget added, since arrange treats the final item as the trailing one.
    // When the model shows no other actions, this button stands alone at the right edge.
    row->addWidget(button);
    return bar;
}

} // namespace velmora
