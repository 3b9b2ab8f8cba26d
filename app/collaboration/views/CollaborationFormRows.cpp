/*
 * Builds the small widgets that collaboration forms share: label and value rows, flat buttons, the
 * rows around them, and notices. Each builder returns a new widget without a parent, so the caller
 * has to place it in a layout or section that takes it over.
 */
#include "app/collaboration/views/CollaborationFormRows.hpp"

#include "app/design/DesignColor.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/design/views/TintedPushButton.hpp"

#include <QHBoxLayout>
#include <QPushButton>

namespace velmora {

SettingsRow* makeCollaborationLabelValueRow(const CollaborationLabelValueRow& row, const QString& valueName) {
    auto* value = new DesignLabel(QString::fromStdString(row.value), VLFont::body, secondaryTextStyle());
    // A value such as a user's name is shown as written, even if it contains markup.
    value->setTextFormat(Qt::PlainText);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (!valueName.isEmpty()) value->setObjectName(valueName);
    value->setAccessibleName(QString::fromStdString(row.label));
    return new SettingsRow(QString::fromStdString(row.label), value);
}

// Gives null for a null row, and also for a row whose control is not a DesignLabel.
DesignLabel* collaborationRowValue(SettingsRow* row) {
    return row == nullptr ? nullptr : qobject_cast<DesignLabel*>(row->control());
}

QPushButton* makeCollaborationFormButton(const std::string& title, const std::string& symbol,
                                         std::string_view colourName) {
    // The names are compared exactly, and whatever matches none, such as an empty name or "Red",
    // keeps the label colour.
    DynamicColor tint = SystemColor::label;
    if (colourName == "red") tint = SystemColor::red;
    if (colourName == "orange") tint = SystemColor::orange;
    if (colourName == "green") tint = SystemColor::green;
    if (colourName == "blue") tint = SystemColor::blue;
    auto* button = new TintedPushButton(QString::fromStdString(title), tint, symbol);
    button->setFlat(true);
    button->setFont(DesignStyle::font(VLFont::body));
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(QString::fromStdString(title));
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 2px 0px; border: none; }"));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

QWidget* makeCollaborationButtonRow(QPushButton* button) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the button to the layout makes the row its parent, so deleting the row deletes the
    // button too.
    layout->addWidget(button);
    return row;
}

DesignLabel* makeCollaborationNotice(const QString& objectName) {
    auto* notice = new DesignLabel(QString(), VLFont::help,
                                   [](const DesignEnvironment&) { return ForegroundStyle::of(SystemColor::orange); });
    notice->setObjectName(objectName);
    notice->setWordWrap(true);
    notice->setTextFormat(Qt::PlainText);
    // Starts hidden and without text; the caller supplies the text and shows it.
    notice->hide();
    return notice;
}

} // namespace velmora
