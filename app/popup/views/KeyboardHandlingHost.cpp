#include "app/popup/views/KeyboardHandlingHost.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace velmora {

KeyboardHandlingHost::KeyboardHandlingHost(QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content_ != nullptr) layout->addWidget(content_);
}

void KeyboardHandlingHost::keyPressEvent(QKeyEvent* event) {
    if (forwarding_) {
        // The content left the key: it goes on up from here, once.
        event->ignore();
        return;
    }
    if (keyHandler_ && keyHandler_(*event)) {
        event->accept();
        return;
    }
    if (content_ != nullptr) {
        // The hosted content handles the key as if it held the keyboard; a key it leaves travels
        // up through this host to the windows above within that delivery.
        forwarding_ = true;
        event->accept();
        QCoreApplication::sendEvent(content_, event);
        forwarding_ = false;
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace velmora
