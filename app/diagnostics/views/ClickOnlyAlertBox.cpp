/*
 * Builds and runs message boxes that Return and Enter cannot answer. Building clears the default
 * flags and puts one key filter on the box and its buttons; the filter clears the flags again on
 * show and swallows the two keys. Running then moves the focus to the Escape button, because Space
 * is not filtered and presses whichever button has the focus.
 */
#include "app/diagnostics/views/ClickOnlyAlertBox.hpp"

#include <QAbstractButton>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

namespace velmora {
namespace {

class ClickOnlyAlertKeyFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                for (auto* button : box->findChildren<QPushButton*>()) button->setDefault(false);
            }
        }
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // For Return, ShortcutOverride gives false and passes on, then the KeyPress that
            // follows gives true and is dropped before a button sees it. Key_Enter is the keypad's
            // key.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) return event->type() == QEvent::KeyPress;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// The caller owns the box even when `parent` is set, so it must be destroyed before the parent,
// which would otherwise delete it too.
std::unique_ptr<QMessageBox> ClickOnlyAlertBox::make(const char* objectName, const std::string& message,
                                                     const std::string& informativeText,
                                                     const std::vector<Button>& buttons, std::size_t escapeButton,
                                                     QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setObjectName(objectName);
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle("Velmora");
    box->setText(QString::fromStdString(message));
    box->setInformativeText(QString::fromStdString(informativeText));
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        auto* button = box->addButton(QString::fromStdString(buttons[i].title), buttons[i].role);
        button->setObjectName(buttons[i].objectName);
        button->setAutoDefault(false);
        button->setDefault(false);
        // An index past the end, such as 1 with a single button, matches nothing and leaves the
        // choice of an Escape button to Qt.
        if (i == escapeButton) box->setEscapeButton(button);
    }
    // Wide enough that a paragraph of explanation reads as lines, not a narrow column.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        grid->addItem(new QSpacerItem(440, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    // The filter is a child of the box and goes with it. The buttons need it as well, since a key
    // event reaches the focused button before the box.
    auto* keys = new ClickOnlyAlertKeyFilter(box.get());
    box->installEventFilter(keys);
    for (auto* button : box->buttons()) button->installEventFilter(keys);
    return box;
}

void ClickOnlyAlertBox::run(QMessageBox& box) {
    // exec() blocks, so this is queued beforehand and runs once its event loop turns, when the box
    // is already showing; a window not yet shown could not be activated.
    QTimer::singleShot(0, &box, [raw = &box] {
        raw->raise();
        raw->activateWindow();
        if (auto* escape = raw->escapeButton()) escape->setFocus(Qt::ActiveWindowFocusReason);
    });
    box.exec();
}

} // namespace velmora
