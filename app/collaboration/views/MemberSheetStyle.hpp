#pragma once

#include "app/collaboration/CollaborationAlert.hpp"
#include "app/design/DesignColor.hpp"

#include <QPointer>
#include <QString>

#include <functional>
#include <string_view>

class QBoxLayout;
class QDialog;
class QMessageBox;
class QVBoxLayout;
class QPushButton;
class QWidget;

namespace velmora {

// What the member, invitation and share sheets draw with: their texts as Qt strings, the named
// colours their models carry ("purple", "secondary" …) as the kit's colours, and their alerts.
namespace MemberSheetStyle {

QString text(std::string_view text);
// A named system colour; "secondary" is the secondary label colour, an unknown name gray.
DynamicColor namedColor(std::string_view name);

// The bar at the top of a sheet: the leading button (its cancellation), the title centred in
// the sheet's title style, then `trailing` (none: an empty place as wide as the leading button).
QWidget* titleBar(const QString& title, QPushButton* leading, QWidget* trailing = nullptr);

// Makes `sheet` a window-modal sheet, deleted when closed, at least `minimumWidth` wide, titled
// `title`, with the title bar on top of its column: the leading button (`buttonText`, named
// `buttonName`) is returned with the column the sheet lays its sections into.
struct SheetFrame {
    QVBoxLayout* column;
    QPushButton* leading;
};
SheetFrame frameSheet(QDialog& sheet, const char* objectName, const QString& title, int minimumWidth,
                      const QString& buttonText, const char* buttonName);

// A window-modal alert with the one button the model names; `acknowledged` runs when it closes,
// by the button or by Escape.
QPointer<QMessageBox> openAlert(QWidget* owner, const CollaborationAlert& alert, std::function<void()> acknowledged);
// A window-modal question with a cancel button and a destructive one.
QPointer<QMessageBox> openConfirmation(QWidget* owner, std::string_view title, std::string_view message,
                                       std::string_view destructiveTitle, std::function<void()> confirmed,
                                       std::function<void()> cancelled);

} // namespace MemberSheetStyle

} // namespace velmora
