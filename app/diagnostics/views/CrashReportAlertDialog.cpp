#include "app/diagnostics/views/CrashReportAlertDialog.hpp"

#include "app/design/VLFont.hpp"
#include "app/design/views/DesignStyle.hpp"

#include <QGridLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

namespace velmora {
namespace {

// Swallows Return and Enter, which would otherwise press the button a message box makes its default.
class CrashAlertReturnKeyFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) return event->type() == QEvent::KeyPress;
        }
        return QObject::eventFilter(watched, event);
    }
};

const char* const crashAlertButtonNames[] = {"crash-report.send-button", "crash-report.dont-send-button",
                                             "crash-report.show-details-button"};

} // namespace

std::unique_ptr<QMessageBox> CrashReportAlertDialog::make(const CrashReportAlert& alert, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setObjectName("crash-report.alert");
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle("Velmora");
    box->setText(QString::fromStdString(alert.message));
    box->setInformativeText(QString::fromStdString(alert.informativeText));
    const QMessageBox::ButtonRole roles[] = {QMessageBox::AcceptRole, QMessageBox::RejectRole,
                                             QMessageBox::ActionRole};
    for (std::size_t i = 0; i < alert.buttons.size() && i < 3; ++i) {
        auto* button = box->addButton(QString::fromStdString(alert.buttons[i]), roles[i]);
        button->setObjectName(crashAlertButtonNames[i]);
        // Return presses nothing in this alert: no button is a default one.
        button->setAutoDefault(false);
        button->setDefault(false);
        if (i == 1) box->setEscapeButton(button);
    }
    auto* returnFilter = new CrashAlertReturnKeyFilter(box.get());
    box->installEventFilter(returnFilter);
    for (auto* button : box->buttons()) button->installEventFilter(returnFilter);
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
            grid->addWidget(details, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    return box;
}

CrashReportAlertAnswer CrashReportAlertDialog::answer(const QMessageBox& box) {
    const auto* clicked = box.clickedButton();
    if (clicked && clicked->objectName() == crashAlertButtonNames[0]) return CrashReportAlertAnswer::first;
    if (clicked && clicked->objectName() == crashAlertButtonNames[1]) return CrashReportAlertAnswer::second;
    return CrashReportAlertAnswer::other;
}

CrashReportAlertAnswer CrashReportAlertDialog::run(const CrashReportAlert& alert, QWidget* parent) {
    auto box = make(alert, parent);
    QTimer::singleShot(0, box.get(), [raw = box.get()] {
        raw->raise();
        raw->activateWindow();
    });
    box->exec();
    return answer(*box);
}

CrashReportAlertRunner CrashReportAlertDialog::runner() {
    return [](const CrashReportAlert& alert) { return run(alert); };
}

} // namespace velmora
