/*
 * Shared building blocks for the collaboration sheets: text and colour conversion, the window
 * frame with its title bar, and two kinds of message box. frameSheet sets up a dialog and puts a
 * titleBar on top of its column; openAlert and openConfirmation both start from makeBox, add their
 * buttons and connect the answer before opening. The boxes open without blocking, so the outcome
 * arrives later through the callbacks. Sheets and boxes delete themselves on close, which is why
 * the boxes are handed out as QPointer.
 */
#include "app/collaboration/views/MemberSheetStyle.hpp"

#include "app/design/views/DesignLabel.hpp"

#include <QDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace velmora::MemberSheetStyle {

// Passes the length explicitly, since a string_view need not end in a null character.
QString text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The match is exact and case-sensitive: "Purple" falls through to gray just as an empty name
// does.
DynamicColor namedColor(std::string_view name) {
    if (name == "purple") return SystemColor::purple;
    if (name == "orange") return SystemColor::orange;
    if (name == "blue") return SystemColor::blue;
    if (name == "cyan") return SystemColor::cyan;
    if (name == "green") return SystemColor::green;
    if (name == "red") return SystemColor::red;
    if (name == "yellow") return SystemColor::yellow;
    if (name == "indigo") return SystemColor::indigo;
    if (name == "pink") return SystemColor::pink;
    if (name == "brown") return SystemColor::brown;
    if (name == "secondary") return SystemColor::secondaryLabel;
    return SystemColor::gray;
}

SheetFrame frameSheet(QDialog& sheet, const char* objectName, const QString& title, int minimumWidth,
                      const QString& buttonText, const char* buttonName) {
    sheet.setObjectName(objectName);
    sheet.setWindowTitle(title);
    // The dialog is deleted once closed, so it must be created with new, and anyone holding on to
    // it needs a guarded pointer.
    sheet.setAttribute(Qt::WA_DeleteOnClose);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.setMinimumWidth(minimumWidth);
    auto* column = new QVBoxLayout(&sheet);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(16);
    auto* leading = new QPushButton(buttonText);
    leading->setObjectName(buttonName);
    leading->setAccessibleName(leading->text());
    // Push buttons in a dialog are auto-default unless told otherwise; without this, Return in a
    // text field could press the leading button.
    leading->setAutoDefault(false);
    column->addWidget(titleBar(title, leading));
    return {column, leading};
}

// The bar is returned without a parent, so the caller has to place it in a layout that takes it
// over.
QWidget* titleBar(const QString& title, QPushButton* leading, QWidget* trailing) {
    auto* bar = new QWidget;
    auto* grid = new QGridLayout(bar);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* heading = new SettingsSheetTitle(title);
    heading->setAlignment(Qt::AlignCenter);
    heading->setObjectName("sheet.title");
    // The title spans all three columns and shares its cells with the buttons, so it is centred on
    // the whole bar however wide they are. It is added first, which keeps the buttons above it and
    // clickable.
    grid->addWidget(heading, 0, 0, 1, 3);
    grid->addWidget(leading, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    if (trailing) grid->addWidget(trailing, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    grid->setColumnStretch(1, 1);
    return bar;
}

namespace {

QMessageBox* makeBox(QWidget* owner, QMessageBox::Icon icon, std::string_view title, std::string_view message) {
    // The title serves as both window title and main text; the message goes below it as
    // informative text, and only when there is one.
    auto* box = new QMessageBox(icon, text(title), text(title), QMessageBox::NoButton, owner);
    box->setTextFormat(Qt::PlainText);
    box->setStyleSheet(QStringLiteral("QLabel { min-width: 260px; }"));
    if (!message.empty()) box->setInformativeText(text(message));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    return box;
}

} // namespace

QPointer<QMessageBox> openAlert(QWidget* owner, const CollaborationAlert& alert, std::function<void()> acknowledged) {
    auto* box = makeBox(owner, QMessageBox::Warning, alert.title, alert.message);
    box->setObjectName("collaboration.alert");
    auto* ok =
        box->addButton(text(alert.button.empty() ? std::string_view{"OK"} : alert.button), QMessageBox::AcceptRole);
    ok->setAccessibleName(ok->text());
    // Escape and the window's close button then count as OK, so the alert can always be dismissed.
    box->setEscapeButton(ok);
    auto done = std::make_shared<std::function<void()>>(std::move(acknowledged));
    // The callback is taken out of the shared holder before it runs, so it runs at most once. With
    // the box as context, the connection ends when the box is destroyed, and a box destroyed
    // without finishing calls nothing.
    QObject::connect(box, &QMessageBox::finished, box, [done] {
        auto run = std::exchange(*done, {});
        if (run) run();
    });
    box->open();
    return box;
}

QPointer<QMessageBox> openConfirmation(QWidget* owner, std::string_view title, std::string_view message,
                                       std::string_view destructiveTitle, std::function<void()> confirmed,
                                       std::function<void()> cancelled) {
    auto* box = makeBox(owner, QMessageBox::Question, title, message);
    box->setObjectName("collaboration.confirmation");
    auto* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    auto* destructive = box->addButton(text(destructiveTitle), QMessageBox::DestructiveRole);
    cancel->setAccessibleName(cancel->text());
    destructive->setAccessibleName(destructive->text());
    // Return and Escape both lead to Cancel, so the destructive action has to be chosen
    // deliberately.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, destructive, confirmed = std::move(confirmed), cancelled = std::move(cancelled)] {
                         // Every way of finishing other than the destructive button counts as
                         // cancelled; at most one of the two callbacks runs.
                         if (box->clickedButton() == destructive) {
                             if (confirmed) confirmed();
                         } else if (cancelled) {
                             cancelled();
                         }
                     });
    box->open();
    return box;
}

} // namespace velmora::MemberSheetStyle
