/*
 * Shows the crash-report alert and turns the button that closed it into an answer. The alert's
 * titles are paired by position with fixed roles and object names, the shared click-only box is
 * built from them, and a details area is added when the alert carries details. After the modal run
 * the answer is read back from the clicked button's object name, so titles can change without
 * affecting it.
 */
#include "app/diagnostics/views/CrashReportAlertDialog.hpp"

#include "app/design/VLFont.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/diagnostics/views/ClickOnlyAlertBox.hpp"

#include <QGridLayout>
#include <QMessageBox>
#include <QTextEdit>

namespace velmora {
namespace {

// The order is shared by three places: the roles in make(), the titles in the alert, and the
// indexes 0 and 1 that answer() compares with. Change them together.
const char* const crashAlertButtonNames[] = {"crash-report.send-button", "crash-report.dont-send-button",
                                             "crash-report.show-details-button"};

} // namespace

std::unique_ptr<QMessageBox> CrashReportAlertDialog::make(const CrashReportAlert& alert, QWidget* parent) {
    const QMessageBox::ButtonRole roles[] = {QMessageBox::AcceptRole, QMessageBox::RejectRole,
                                             QMessageBox::ActionRole};
    std::vector<ClickOnlyAlertBox::Button> buttons;
    // The bound of 3 keeps the index inside both arrays. An alert with two titles gets no third
    // button, and titles after the third are ignored.
    for (std::size_t i = 0; i < alert.buttons.size() && i < 3; ++i) {
        buttons.push_back({alert.buttons[i], roles[i], crashAlertButtonNames[i]});
    }
    // Index 1 makes the second button, the one with RejectRole, the Escape button and so the one
    // that starts with the focus.
    auto box = ClickOnlyAlertBox::make("crash-report.alert", alert.message, alert.informativeText, buttons, 1, parent);
    if (alert.details) {
        auto* details = new QTextEdit(box.get());
        details->setObjectName("crash-report.details");
        details->setAccessibleName("Crash report details");
        details->setReadOnly(true);
        details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        details->setLineWrapMode(QTextEdit::WidgetWidth);
        details->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        details->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        // The small system size (11 of the platform's 13-point body), fixed pitch, regular weight.
        details->setFont(DesignStyle::font(FontSpec{std::nullopt, 11, FontWeight::regular, true}));
        details->setFixedSize(460, 240);
        details->setPlainText(QString::fromStdString(*alert.details));
        // The message box lays itself out on a grid: the details go below everything else.
        if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
            // rowCount() is the first free row, so the area lands under the spacer row the box
            // builder added, across the full width.
            grid->addWidget(details, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    return box;
}

CrashReportAlertAnswer CrashReportAlertDialog::answer(const QMessageBox& box) {
    const auto* clicked = box.clickedButton();
    if (clicked && clicked->objectName() == crashAlertButtonNames[0]) return CrashReportAlertAnswer::first;
    if (clicked && clicked->objectName() == crashAlertButtonNames[1]) return CrashReportAlertAnswer::second;
    // Reached for the third button and when no button was clicked. The third button closes the box
    // like the others; details appear only in a box built again from an alert that has them.
    return CrashReportAlertAnswer::other;
}

CrashReportAlertAnswer CrashReportAlertDialog::run(const CrashReportAlert& alert, QWidget* parent) {
    // The box has to live until answer() has read its clicked button.
    auto box = make(alert, parent);
    ClickOnlyAlertBox::run(*box);
    return answer(*box);
}

CrashReportAlertRunner CrashReportAlertDialog::runner() {
    return [](const CrashReportAlert& alert) { return run(alert); };
}

} // namespace velmora
