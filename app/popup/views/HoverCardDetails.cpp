#include "app/popup/views/HoverCardDetails.hpp"

#include "app/design/views/SymbolIcons.hpp"
#include "app/popup/hover/HoverCardDetailsModel.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora {

HoverCardButton::HoverCardButton(const QString& label, const QString& symbol, const HoverCardColors& colors,
                                 QWidget* parent)
    : QPushButton(label, parent) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(hoverCardFont(TextStyle::caption, FontWeight::medium));
    setIcon(SymbolIcons::icon(symbol.toStdString(), colors.primary));
    setIconSize(QSize(12, 12));
    setAccessibleName(label);
    const bool dark = colors.scheme == ColorScheme::dark;
    const QString fill = dark ? QStringLiteral("rgba(255,255,255,0.10)") : QStringLiteral("rgba(255,255,255,0.85)");
    const QString hover = dark ? QStringLiteral("rgba(255,255,255,0.16)") : QStringLiteral("rgba(255,255,255,1.0)");
    const QString pressed = dark ? QStringLiteral("rgba(255,255,255,0.22)") : QStringLiteral("rgba(0,0,0,0.06)");
    const QString border = dark ? QStringLiteral("rgba(255,255,255,0.14)") : QStringLiteral("rgba(0,0,0,0.14)");
    setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 5px;"
                                 " padding: 2px 8px; min-height: 18px; }"
                                 "QPushButton:hover { background: %4; }"
                                 "QPushButton:pressed { background: %5; }")
                      .arg(colors.primary.name(QColor::HexArgb), fill, border, hover, pressed));
}

QWidget* HoverCardDetails::section(const HoverCardMetadata& metadata, const HoverCardColors& colors, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("vavidiruz-popup.hover-preview.details-section"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    using Kind = HoverCardDetailsModel::Row::Kind;
    for (const auto& row : HoverCardDetailsModel::rows(metadata)) {
        const QString text = QString::fromStdString(row.text);
        HoverCardText* label = nullptr;
        switch (row.kind) {
        case Kind::copyLine:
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
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (const auto& action : HoverCardDetailsModel::shownActions(metadata)) {
        const auto model = HoverCardDetailsModel::button(action);
        auto* button =
            new HoverCardButton(QString::fromStdString(model.label), QString::fromStdString(model.symbol), colors, bar);
        button->setObjectName(QString::fromStdString(model.identifier));
        QObject::connect(button, &QPushButton::clicked, bar,
                         [actions, action, itemID] { actions.perform(action, itemID); });
        row->addWidget(button);
    }
    row->addStretch(1);
    row->addSpacing(4);
    const auto details = HoverCardDetailsModel::detailsButton();
    auto* button =
        new HoverCardButton(QString::fromStdString(details.label), QString::fromStdString(details.symbol), colors, bar);
    button->setObjectName(QString::fromStdString(details.identifier));
    QObject::connect(button, &QPushButton::clicked, bar, [actions, itemID] { actions.show(itemID); });
    row->addWidget(button);
    return bar;
}

} // namespace velmora
