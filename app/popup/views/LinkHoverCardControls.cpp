/*
 * Builds two pieces of the link hover card: a clickable address, and the row that offers to load
 * details or says that none were found. The address is a button that paints its own symbol and
 * leaves the text to a child widget, so its height follows from how the child wraps in the width
 * beside the symbol. The click handlers capture the actions by value, so the references passed in
 * need not outlive the call.
 */
#include "app/popup/views/LinkHoverCardControls.hpp"

#include "app/design/views/SymbolIcons.hpp"
#include "app/popup/views/HoverCardDetails.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <QHBoxLayout>
#include <QPainter>

namespace velmora {

namespace {

// Measuring, child placement and painting share these two widths; together they start the text at
// x = 18.
constexpr int addressSymbolWidth = 12;
constexpr int addressGap = 6;

} // namespace

// text_ is declared before colors_ and so is initialised first, which is why the text takes its
// accent from the parameter and not from the member.
LinkHoverCardAddressLink::LinkHoverCardAddressLink(const LinkHoverCardModel& card, const LinkHoverCardActions& actions,
                                                   const HoverCardColors& colors, QWidget* parent)
    : QAbstractButton(parent), text_(new HoverCardText(QString::fromStdString(card.fullURL),
                                                       hoverCardFont(TextStyle::caption2, std::nullopt, true),
                                                       colors.accent, 3, Qt::ElideMiddle, this)),
      colors_(colors) {
    setObjectName(QStringLiteral("vavidiruz-popup.hover-preview.open-link"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Open in your default browser"));
    setAccessibleName(QString::fromStdString(card.fullURL));
    setAccessibleDescription(QStringLiteral("Opens the link in your default browser"));
    // Fixed vertically but dependent on width: the layout gives the button the height that
    // heightForWidth returns, and it grows no further.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(this, &QAbstractButton::clicked, this, [actions, url = card.fullURL] { actions.open(url); });
}

int LinkHoverCardAddressLink::heightForWidth(int width) const {
    // A width of 200 leaves the text 182. The lower bound of 1 keeps a width of 18 or less from
    // asking for a zero or negative measure.
    return text_->heightForWidth(std::max(1, width - addressSymbolWidth - addressGap));
}

// One line is only the starting height; a wrapped address gets its real height from
// heightForWidth.
QSize LinkHoverCardAddressLink::sizeHint() const { return {200, text_->lineHeight()}; }

void LinkHoverCardAddressLink::resizeEvent(QResizeEvent*) {
    // Must use the same width as heightForWidth, or the text would wrap differently from the
    // height that was measured for it.
    text_->setGeometry(addressSymbolWidth + addressGap, 0, std::max(1, width() - addressSymbolWidth - addressGap),
                       height());
}

void LinkHoverCardAddressLink::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPixmap symbol =
        SymbolIcons::pixmap("link", QSize(addressSymbolWidth, addressSymbolWidth), colors_.accent, devicePixelRatioF());
    painter.drawPixmap(QPoint(0, 2), symbol);
    // The wash covers the symbol but lies beneath the address, because Qt paints child widgets
    // after their parent.
    if (underMouse()) {
        QColor wash = colors_.accent;
        wash.setAlphaF(0.08f);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawRoundedRect(rect(), 4, 4);
    }
}

QWidget* LinkHoverCardDetailsOffer::make(const LinkHoverCardModel& card, const LinkHoverCardActions& actions,
                                         const HoverCardColors& colors, QWidget* parent) {
    // The pointer is tested first because the next condition dereferences it. This branch also
    // comes before the "No details found" text, so the offer wins when both would apply.
    if (actions.defaults != nullptr && card.offersLoadDetails(*actions.defaults)) {
        auto* holder = new QWidget(parent);
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        auto* button = new HoverCardButton(QStringLiteral("Load details"), QStringLiteral("square.and.arrow.down"),
                                           colors, holder);
        button->setObjectName(QStringLiteral("vavidiruz-popup.hover-preview.load-details"));
        button->setToolTip(QStringLiteral("Loads this link's title and description from its website, once"));
        // The holder is the context object, so the connection ends when the holder is destroyed.
        QObject::connect(button, &QPushButton::clicked, holder, [actions] { actions.load(); });
        row->addWidget(button);
        // The stretch takes the spare width, so the button stays at the row's leading edge.
        row->addStretch(1);
        return holder;
    }
    if (card.detailsUnavailable) {
        auto* text = new HoverCardText(QStringLiteral("No details found"), hoverCardFont(TextStyle::subheadline),
                                       colors.secondary, 1, Qt::ElideRight, parent);
        text->setObjectName(QStringLiteral("vavidiruz-popup.hover-preview.no-details"));
        return text;
    }
    return nullptr;
}

} // namespace velmora
