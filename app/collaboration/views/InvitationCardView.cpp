/*
 * Shows invitations as painted cards in a list view instead of building a widget for each. The
 * nested Rows model holds the cards and turns them into role data, CardDelegate measures and
 * paints them, and the view sends clicks and key presses through tap to the callback. Expiry texts
 * are worked out from the clock whenever they are asked for, and a timer makes the rows ask again.
 * Card height comes from fonts and fixed spacing alone, and sizing, painting and the view's own
 * size hint all rely on that one calculation.
 */
#include "app/collaboration/views/InvitationCardView.hpp"

#include "app/design/DesignColor.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/sync/SyncRelativeDateText.hpp"
#include "platform/runtime/Clock.hpp"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

namespace velmora {

namespace {

// These measures are passed through DesignStyle::points wherever they are used, so a new use
// should convert them too.
constexpr double cardRadius = 12;
constexpr double cardPadding = 12;
constexpr double lineSpacing = 4;
constexpr double cardSpacing = 8;
constexpr double listMaximumHeight = 200;

QFont headlineFont() { return DesignStyle::font(FontSpec::style(TextStyle::headline)); }
QFont captionFont() { return DesignStyle::font(FontSpec::style(TextStyle::caption)); }
QFont caption2Font() { return DesignStyle::font(FontSpec::style(TextStyle::caption2)); }
QFont title2Font() { return DesignStyle::font(FontSpec::style(TextStyle::title2)); }

// Three text lines, the two gaps between them and the padding above and below. With font heights
// of 16, 13 and 12 and points that map one to one, that is 41 + 8 = 49 for the text and 49 + 24 =
// 73 for the card.
int cardHeight() {
    const int lines = QFontMetrics(headlineFont()).height() + QFontMetrics(captionFont()).height() +
                      QFontMetrics(caption2Font()).height() + 2 * DesignStyle::points(lineSpacing);
    return lines + 2 * DesignStyle::points(cardPadding);
}

// Paints one card; the list view's row is the card plus the space under it.
class CardDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // The spacing belongs to the row, so the last card has it underneath as well.
        return {option.rect.width(), cardHeight() + DesignStyle::points(cardSpacing)};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Colours follow the scheme of the window the list is in (the list itself draws no background).
        const QWidget* view = option.widget ? option.widget->window() : nullptr;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QRectF card(option.rect);
        // The row's rectangle includes the space below the card; cutting it to the card's height
        // leaves that strip unpainted.
        card.setHeight(cardHeight());
        const qreal radius = DesignStyle::points(cardRadius);
        QPainterPath shape;
        shape.addRoundedRect(card, radius, radius);
        const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
        painter->fillPath(shape, DesignStyle::resolve(SystemColor::gray.opacity(hovered ? 0.12 : 0.05), view));
        // The ring needs both the item's focus state and real focus in the list, so a current card
        // loses its outline when focus moves to another widget.
        if (option.state.testFlag(QStyle::State_HasFocus) && option.widget && option.widget->hasFocus()) {
            painter->setPen(QPen(DesignStyle::resolve(SystemColor::blue, view), 1.5));
            painter->drawPath(shape);
        }

        const int padding = DesignStyle::points(cardPadding);
        const QRect inner = card.toRect().adjusted(padding, padding, -padding, -padding);
        const int icon = SymbolIcons::symbolSize(title2Font());
        // The pixmap is requested at the painting device's pixel ratio, so the symbol stays sharp
        // on high-density screens.
        const QPixmap envelope =
            SymbolIcons::pixmap(InvitationCardContent::symbolName, QSize(icon, icon),
                                DesignStyle::resolve(SystemColor::blue, view), painter->device()->devicePixelRatioF());
        painter->drawPixmap(QPoint(inner.left(), inner.center().y() - icon / 2), envelope);

        const int chevron = SymbolIcons::symbolSize(captionFont());
        const QColor secondary = DesignStyle::resolve(SystemColor::secondaryLabel, view);
        painter->drawPixmap(QPoint(inner.right() - chevron, inner.center().y() - chevron / 2),
                            SymbolIcons::pixmap(InvitationCardContent::chevronSymbolName, QSize(chevron, chevron),
                                                secondary, painter->device()->devicePixelRatioF()));

        const int spacing = DesignStyle::points(8);
        // The text column is what remains between the two symbols, with a gap of 8 on either side.
        QRect text = inner.adjusted(icon + spacing, 0, -(chevron + spacing), 0);
        // Draws one line at the top of the text column and then moves that top down, so the order
        // of the calls below is the order on the card. The captured rectangle is changed by each
        // call.
        const auto line = [&](const QString& value, const QFont& font, const QColor& colour) {
            painter->setFont(font);
            painter->setPen(colour);
            const QFontMetrics metrics(font);
            // Text too long for the column ends in an ellipsis instead of running under the
            // chevron.
            painter->drawText(QRect(text.left(), text.top(), text.width(), metrics.height()),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              metrics.elidedText(value, Qt::ElideRight, text.width()));
            text.setTop(text.top() + metrics.height() + DesignStyle::points(lineSpacing));
        };
        line(index.data(Qt::DisplayRole).toString(), headlineFont(), DesignStyle::resolve(SystemColor::label, view));
        line(index.data(InvitationCardView::roleTextRole).toString(), captionFont(), secondary);
        line(index.data(InvitationCardView::expiresTextRole).toString(), caption2Font(),
             DesignStyle::resolve(SystemColor::orange, view));
        painter->restore();
    }
};

} // namespace

class InvitationCardView::Rows final : public QAbstractListModel {
public:
    Rows(const Clock& clock, QObject* parent) : QAbstractListModel(parent), clock_(clock) {}

    void setCards(std::vector<InvitationCardContent> cards) {
        // A model reset makes the view forget its current item, so an unchanged list returns early
        // and keeps the keyboard position.
        if (cards == cards_) return;
        beginResetModel();
        cards_ = std::move(cards);
        endResetModel();
    }
    const std::vector<InvitationCardContent>& cards() const { return cards_; }
    // The relative expiry keeps counting: every row's data is read again.
    void tick() {
        // An empty list has no first or last index to report, so the signal is skipped.
        if (!cards_.empty()) emit dataChanged(index(0), index(rowCount() - 1), {expiresTextRole});
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // The list is flat: rows exist only under the invalid root index, and a card has no
        // children.
        return parent.isValid() ? 0 : static_cast<int>(cards_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const auto& card = cards_[static_cast<std::size_t>(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(card.fromText);
        case roleTextRole:
            return QString::fromStdString(card.roleText);
        case expiresTextRole:
            return expiresText(card);
        case invitationIdRole:
            return QString::fromStdString(card.invitationId.uuidString());
        case Qt::AccessibleTextRole:
            // The three lines are joined into one text for assistive technology, since the card is
            // only painted and has no labels of its own to read.
            return QString::fromStdString(card.fromText + ", " + card.roleText + ", ") + expiresText(card);
        default:
            return {};
        }
    }

private:
    // "Expires " and how far off that is, told from now.
    QString expiresText(const InvitationCardContent& card) const {
        // The clock is read on every request and the text is not stored, which is why signalling a
        // data change is enough to refresh it.
        const Date now = Date::fromTimePoint(clock_.wallNow());
        return QString::fromUtf8(InvitationCardContent::expiresPrefix) +
               QString::fromStdString(SyncRelativeDateText::format(card.expiresAt, now));
    }

    // Held by reference, so the clock must outlive the view.
    const Clock& clock_;
    std::vector<InvitationCardContent> cards_;
};

// The model, the delegate and the timer are children of the view and go away with it.
InvitationCardView::InvitationCardView(const Clock& clock, std::function<void(const Uuid&)> onTap, QWidget* parent)
    : QListView(parent), onTap_(std::move(onTap)), rows_(new Rows(clock, this)) {
    setObjectName("collaboration.pending-invitations");
    setAccessibleName(QStringLiteral("Pending Invitations"));
    setModel(rows_);
    setItemDelegate(new CardDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, mouse moves are reported only while a button is held, and the hover tint
    // would not follow the pointer.
    setMouseTracking(true);
    // Valid because the row height does not depend on a card's content; it lets the view measure
    // one row and use that for the rest.
    setUniformItemSizes(true);
    // The cards lie on the window's own background.
    viewport()->setAutoFillBackground(false);
    setMaximumHeight(DesignStyle::points(listMaximumHeight));
    connect(this, &QListView::clicked, this, &InvitationCardView::tap);
    auto* clockTick = new QTimer(this);
    // Every 30 seconds, so a relative expiry on screen can lag by about that long.
    clockTick->setInterval(30000);
    connect(clockTick, &QTimer::timeout, this, [this] { rows_->tick(); });
    clockTick->start();
}

void InvitationCardView::setCards(std::vector<InvitationCardContent> cards) {
    rows_->setCards(std::move(cards));
    // The size hint depends on the number of rows, so the enclosing layout has to be told to ask
    // for it again.
    updateGeometry();
}

const std::vector<InvitationCardContent>& InvitationCardView::cards() const { return rows_->cards(); }

QSize InvitationCardView::sizeHint() const {
    const int rows = rows_->rowCount();
    const int content = rows * (cardHeight() + DesignStyle::points(cardSpacing));
    // With cards of 73 and a space of 8, two rows ask for 162, while three would need 243 and are
    // held at 200, where scrolling starts. No rows ask for no height.
    return {QListView::sizeHint().width(), std::min(content, DesignStyle::points(listMaximumHeight))};
}

void InvitationCardView::keyPressEvent(QKeyEvent* event) {
    // Space opens the current card as well. Without a current card these keys go to the base class
    // like any other.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        currentIndex().isValid()) {
        tap(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}

void InvitationCardView::tap(const QModelIndex& index) {
    // An empty callback is allowed and makes taps do nothing.
    if (!index.isValid() || !onTap_) return;
    const auto& cards = rows_->cards();
    // The row is checked against the stored cards again before it is used to index them.
    if (index.row() >= static_cast<int>(cards.size())) return;
    onTap_(cards[static_cast<std::size_t>(index.row())].invitationId);
}

} // namespace velmora
